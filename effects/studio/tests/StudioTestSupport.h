#pragma once

#include "effects/models/SampleBlock.h"
#include "effects/models/TEffect.h"

#include <cmath>
#include <complex>
#include <vector>

// Independent references for the console, tape and equaliser model tests: analog transfer
// functions evaluated in double precision, and single-frequency amplitudes of signals.

constexpr double kTwoPi = 6.283185307179586;

/** |N(jw) / D(jw)| in dB for coefficient lists in ascending powers of s. */
inline double analogDb (const std::vector<double>& num, const std::vector<double>& den, double hz)
{
    const std::complex<double> s (0.0, kTwoPi * hz);
    const auto eval = [&s] (const std::vector<double>& c) {
        std::complex<double> v = 0.0, p = 1.0;
        for (double k : c)
            v += k * p, p *= s;
        return v;
    };
    return 20.0 * std::log10 (std::abs (eval (num) / eval (den)));
}

inline double toDb (double gain)
{
    return 20.0 * std::log10 (gain);
}

/** The amplitude of the hz component of x[from..], through a Hann window (so that strong
    neighbours leak next to nothing into the measured frequency). */
inline double toneAmplitude (const std::vector<float>& x, double rate, double hz, size_t from = 0)
{
    const size_t n = x.size() - from;
    double re = 0.0, im = 0.0, weight = 0.0;
    for (size_t i = 0; i < n; ++i)
    {
        const double w = 0.5 - 0.5 * std::cos (kTwoPi * double (i) / double (n));
        const double phase = kTwoPi * hz * double (i) / rate;
        re += w * double (x[from + i]) * std::cos (phase);
        im += w * double (x[from + i]) * std::sin (phase);
        weight += w;
    }
    return 2.0 * std::hypot (re, im) / weight;
}

inline std::vector<float> sine (double rate, double hz, double amplitude, size_t frames)
{
    std::vector<float> x (frames);
    for (size_t i = 0; i < frames; ++i)
        x[i] = float (amplitude * std::sin (kTwoPi * hz * double (i) / rate));
    return x;
}

/** Runs a model over whole blocks of one signal on every input channel; returns channel 0
    (and fills right with channel 1 when given). */
inline std::vector<float> runModel (TEffect& model, const std::vector<float>& in, std::vector<float>* right = nullptr)
{
    std::vector<float> out (in.size() / kBlockSize * kBlockSize);
    if (right) right->assign (out.size(), 0.0f);
    SampleBlock ins[2], outs[2];
    for (size_t at = 0; at < out.size(); at += kBlockSize)
    {
        ins[0].assign (&in[at]);
        ins[1].assign (&in[at]);
        model.process (outs, ins, 0);
        for (int i = 0; i < kBlockSize; ++i)
        {
            out[at + size_t (i)] = outs[0][i];
            if (right) (*right)[at + size_t (i)] = outs[1][i];
        }
    }
    return out;
}

/** The index of the largest magnitude. */
inline size_t peakIndex (const std::vector<float>& x)
{
    size_t best = 0;
    for (size_t i = 1; i < x.size(); ++i)
        if (std::fabs (x[i]) > std::fabs (x[best])) best = i;
    return best;
}

/** Runs n silent blocks (both channels). */
inline void runSilence (TEffect& model, int blocks)
{
    SampleBlock ins[2], outs[2];
    ins[0].fill (0);
    ins[1].fill (0);
    for (int b = 0; b < blocks; ++b)
        model.process (outs, ins, 0);
}
