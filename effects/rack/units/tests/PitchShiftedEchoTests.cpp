// The pitch-shifted echo unit with its model: repeats at the tempo-synced drum period, the first
// unshifted and each later one shifted once more, measured by the tone's strength at both pitches.

#include "effects/rack/units/EffPitchShiftedEcho.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace
{
constexpr double kFs = 44100.0;

/** Magnitude of the f Hz component over [from, to). */
double toneAt(const std::vector<float>& s, size_t from, size_t to, double f)
{
    double re = 0.0, im = 0.0;
    for (size_t n = from; n < to; ++n)
    {
        const double w = 2.0 * std::numbers::pi * f * double(n) / kFs;
        re += s[n] * std::cos(w);
        im += s[n] * std::sin(w);
    }
    return std::hypot(re, im) / double(to - from);
}
} // namespace

TEST(EffPitchShiftedEcho, RepeatsComeAtTheSyncedTimeShiftedOnceMoreEachRound)
{
    EffPitchShiftedEcho unit;
    unit.setSampleRate(float(kFs));
    unit.setTempo(120.0f);
    const struct
    {
        int index;
        float value;
    } settings[] = {{0, 1.0f},   // echo only
                    {1, 0.5f},   // drive 0 dB
                    {3, 0.6f},   // 1/4 bar: 0.5 s at 120 BPM
                    {4, 1.0f},   // sync on: the first sync change moves the heads at once
                    {5, 0.5f},   // feedback
                    {6, 0.0f},   // no noise
                    {7, 0.0f},   // least wow
                    {8, 0.0f},   // low cut at 40 Hz: EQ off
                    {11, 0.0f},  // head 4 plays and records
                    {12, 0.5f},  // master 0 dB
                    {13, 1.0f},  // shifted signal only
                    {14, 1.0f}}; // one octave up
    for (const auto& s : settings)
        unit.setParameter(s.index, s.value);

    const size_t total = size_t(1.25 * kFs);
    std::vector<float> left(total, 0.0f), right(total, 0.0f);
    // The burst starts after the drums' start-up mute of 128 samples.
    const size_t start = 1024, burst = start + size_t(0.1 * kFs);
    for (size_t i = start; i < burst; ++i)
        left[i] = right[i] = float(0.4 * std::sin(2.0 * std::numbers::pi * 440.0 * double(i) / kFs));
    for (size_t at = 0; at + 128 <= total; at += 128)
    {
        float* io[2] = {left.data() + at, right.data() + at};
        unit.process(io, io, 128);
    }

    // The first repeat starts one period after the burst (plus the holder's 32 frames and the
    // head's 3).
    const size_t period = size_t(0.5 * kFs);
    double peak = 0.0;
    for (size_t i = start + period - 2000; i < start + period + 2000; ++i)
        peak = std::max(peak, double(std::fabs(left[i])));
    ASSERT_GT(peak, 0.02);
    size_t onset = start + period - 2000;
    while (std::fabs(left[onset]) < 0.2 * peak)
        ++onset;
    EXPECT_NEAR(double(onset), double(start + period + 35), 0.001 * double(period) + 16.0);
    EXPECT_LT(peak, 1e3);
    for (size_t i = burst + 1000; i < start + period - 2000; ++i)
        ASSERT_LT(std::fabs(left[i]), 0.05 * peak) << "nothing between the dry burst and the first repeat";

    const size_t first = start + period + 1500, second = start + 2 * period + 2500;
    const size_t window = size_t(0.05 * kFs);
    EXPECT_GT(toneAt(left, first, first + window, 440.0), 5.0 * toneAt(left, first, first + window, 880.0));
    EXPECT_GT(toneAt(left, second, second + window, 880.0), 5.0 * toneAt(left, second, second + window, 440.0));
    EXPECT_GT(toneAt(left, second, second + window, 880.0), 0.1 * toneAt(left, first, first + window, 440.0));
}
