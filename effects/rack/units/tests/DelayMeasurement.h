#pragma once

// How the unit tests measure the delay a unit adds: the cross-correlation of its input and output
// (computed through an FFT, so that every lag up to half the signal costs little), and the first lag
// where it rises to a given share of its peak.

#include "effects/rack/units/tests/EffectUnitTestSupport.h"

#include <complex>
#include <vector>

/** The delay seen in a cross-correlation: where it peaks, where it first rises to a share of the peak,
    and how large the peak is against the signals' energies (1: the output is the input, delayed). */
struct MeasuredDelay
{
    int peakLag = -1;
    int onsetLag = -1;
    double peakShare = 0.0;
};

namespace delay_measurement
{
/** In-place radix-2 FFT of a power-of-two length; inverse when sign is +1. Its twiddle factors are made
    once for each size and direction, stage by stage as the butterflies would make them, so that every
    transform of one size gives the same bits. */
void fft(std::vector<std::complex<double>>& a, int sign);
} // namespace delay_measurement

/**
    Measures delays from one input: its transforms are made once, so that measuring the outputs of
    many units fed the same input costs one forward and one inverse transform per channel each.
    Measures over frames [from, size) of both channels, at lags 0..maxLag (less than from).
*/
class DelayMeter
{
public:
    DelayMeter(const StereoSignal& in, size_t from, int maxLag);

    /** The delay of out (as long as the input); the onset is the first lag whose correlation reaches
        onsetShare of the peak's. */
    MeasuredDelay measure(const StereoSignal& out, double onsetShare = 0.25);

private:
    size_t frames;
    size_t from;
    int maxLag;
    size_t n = 1;
    double inEnergy = 0.0;
    /** The input's transforms, left and right, and the output's (reused). */
    std::vector<std::complex<double>> inputs[2], b;
};
