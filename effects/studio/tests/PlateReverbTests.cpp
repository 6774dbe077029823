// The plate reverb: its decay time against the Time setting by Schroeder integration, the
// damping shelf, the fade-out, rebuild, fade-in cycle of a Size change (also with the idle
// thread rebuilding while audio runs), the predelay and the damping design at rates where a
// corner passes half the rate.

#include "effects/studio/PlateReverb.h"
#include "effects/studio/tests/ReverbTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
/** A plate with the reverb alone: no dry path, flat damping, no tank low-pass. */
void setWetOnlyFlat (PlateReverb& plate)
{
    plate.setNativeParameter (PlateReverb::kDry, 0.0f, 0);
    plate.setNativeParameter (PlateReverb::kHigh, 1.0f, 0);
    plate.setNativeParameter (PlateReverb::kLow, 1.0f, 0);
    plate.setNativeParameter (PlateReverb::kRtHC, 18000.0f, 0);
}

/** Left plus right response to an impulse, after the smoothed gains have settled. */
std::vector<float> impulseResponse (PlateReverb& plate, size_t frames)
{
    renderModel (plate, std::vector<float> (20 * kBlockSize, 0.0f));
    const StereoSignal s = renderModel (plate, impulse (frames));
    std::vector<float> sum (s.left.size());
    for (size_t i = 0; i < sum.size(); ++i)
        sum[i] = s.left[i] + s.right[i];
    return sum;
}

/** The signal through an RBJ band-pass (0 dB peak) at f Hz, Q 1.41 (an octave), in double. */
std::vector<float> octaveBand (const std::vector<float>& x, double f, double rate)
{
    const double w = 2.0 * 3.14159265358979 * f / rate, alpha = std::sin (w) / (2.0 * 1.41), a0 = 1.0 + alpha;
    const double b0 = alpha / a0, a1 = -2.0 * std::cos (w) / a0, a2 = (1.0 - alpha) / a0;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    std::vector<float> y (x.size());
    for (size_t i = 0; i < x.size(); ++i)
    {
        const double v = b0 * (x[i] - x2) - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x[i];
        y2 = y1;
        y1 = v;
        y[i] = float (v);
    }
    return y;
}
} // namespace

// The tank loses 60 dB per 0.3 s of half loop at the reference size, and its half loops last
// 0.952 (B) and 0.979 (A) of that, whatever the size and rate; the all-passes in the loop ring
// a little longer, which shows most at short Times. Measured over -5..-35 dB.
TEST (PlateReverb, SchroederDecayFollowsTheTimeSetting)
{
    struct Case
    {
        float time;
        double atLeast, atMost;
    };
    const Case cases[] = {{2.0f, 0.95, 1.05}, {2.5f, 0.95, 1.05}, {6.0f, 0.95, 1.0}, {12.0f, 0.95, 1.0}};
    for (float rate : {44100.0f, 48000.0f, 96000.0f})
        for (const Case& c : cases)
        {
            PlateReverb plate;
            plate.setSampleRate (rate, 2, 2);
            plate.setNativeParameter (PlateReverb::kTime, c.time, 0);
            setWetOnlyFlat (plate);
            const auto h = impulseResponse (plate, size_t (rate * c.time * 1.5f));
            const double ratio = schroederDecayMs (h, rate, -5.0, -35.0) / 1000.0 / c.time;
            EXPECT_GE (ratio, c.atLeast) << rate << " Hz, " << c.time << " s";
            EXPECT_LE (ratio, c.atMost) << rate << " Hz, " << c.time << " s";
        }
}

// With flat damping the modulated all-passes must not dull the tail: the highs decay as long as
// the mids, also at long Times where a small loss per loop would add up.
TEST (PlateReverb, FlatDampingDecaysTheHighsAsLongAsTheMids)
{
    for (float rate : {44100.0f, 48000.0f})
    {
        const float time = 12.0f;
        PlateReverb plate;
        plate.setSampleRate (rate, 2, 2);
        plate.setNativeParameter (PlateReverb::kTime, time, 0);
        setWetOnlyFlat (plate);
        const auto h = impulseResponse (plate, size_t (rate * time * 1.5f));
        const double mid = schroederDecayMs (octaveBand (h, 1000.0, rate), rate, -5.0, -35.0);
        for (double f : {8000.0, 16000.0})
            EXPECT_NEAR (schroederDecayMs (octaveBand (h, f, rate), rate, -5.0, -35.0) / mid, 1.0, 0.05)
                << f << " Hz at " << rate << " Hz";
    }
}

TEST (PlateReverb, HighMultiplierShortensTheDecayAboveHighFreq)
{
    const float rate = 48000.0f;
    PlateReverb plate;
    plate.setSampleRate (rate, 2, 2);
    plate.setNativeParameter (PlateReverb::kTime, 3.0f, 0);
    setWetOnlyFlat (plate);
    plate.setNativeParameter (PlateReverb::kHigh, 0.5f, 0);
    plate.setNativeParameter (PlateReverb::kHighFreq, 2000.0f, 0);
    const auto h = impulseResponse (plate, size_t (rate * 4.0f));
    const double low = schroederDecayMs (octaveBand (h, 250.0, rate), rate, -5.0, -35.0);
    const double high = schroederDecayMs (octaveBand (h, 8000.0, rate), rate, -5.0, -35.0);
    EXPECT_NEAR (high / low, 0.5, 0.08);
}

TEST (PlateReverb, SizeChangeFadesOutRebuildsOnSilentLinesAndFadesIn)
{
    const float rate = 44100.0f;
    PlateReverb plate;
    plate.setSampleRate (rate, 2, 2);
    // Before the first block a change rebuilds at once.
    plate.setNativeParameter (PlateReverb::kSize, 0.0f, 0);
    EXPECT_EQ (plate.getTankDelay (2), int (0.36f * rate * 0.14942953f));
    EXPECT_EQ (plate.getRebuildFade().getState(), ReverbRebuildFade::kIdle);

    const std::vector<float> noise = [] {
        std::vector<float> x (kBlockSize);
        for (float& v : x)
            v = nextNoiseSample() * 0.5f;
        return x;
    }();
    // The dry gain glides to exactly 0 before the change, so that only the wet path is heard.
    plate.setNativeParameter (PlateReverb::kDry, 0.0f, 0);
    for (int i = 0; i < 200; ++i)
        renderModel (plate, noise);
    plate.setNativeParameter (PlateReverb::kSize, 100.0f, 0);
    const int fadeBlocks = int (std::ceil (1.0f / (457.14285f / rate)));
    int blocks = 0;
    while (plate.getRebuildFade().getState() != ReverbRebuildFade::kDue && blocks < 1000)
    {
        renderModel (plate, noise);
        ++blocks;
    }
    EXPECT_NEAR (blocks, fadeBlocks, 1);
    EXPECT_EQ (plate.getTankDelay (2), int (0.36f * rate * 0.14942953f)) << "the old geometry until the fade ends";

    const StereoSignal silentBlock = renderModel (plate, noise);
    EXPECT_EQ (plate.getTankDelay (2), int (1.13f * rate * 0.14942953f));
    EXPECT_EQ (plate.getRebuildFade().getState(), ReverbRebuildFade::kFadingIn);
    EXPECT_EQ (blockPeak (silentBlock.left.data()), 0.0f) << "no wet output while the lines are rebuilt";

    blocks = 0;
    while (plate.getRebuildFade().getState() != ReverbRebuildFade::kIdle && blocks < 1000)
    {
        renderModel (plate, noise);
        ++blocks;
    }
    EXPECT_NEAR (blocks, fadeBlocks, 1);
    EXPECT_EQ (plate.getRebuildFade().gain(), 1.0f);
}

// The idle thread may find a rebuild due while the audio thread runs: exactly one of them
// rebuilds, and the audio thread never reads the lines meanwhile.
TEST (PlateReverb, IdleRebuildsWhileAudioRuns)
{
    PlateReverb plate;
    plate.setSampleRate (48000.0f, 2, 2);
    EXPECT_TRUE (playWhileIdleRebuilds (plate, [&] (int round) {
        plate.setNativeParameter (PlateReverb::kSize, float (round % 2) * 100.0f, 0);
    }));
    EXPECT_EQ (plate.getRebuildFade().getState(), ReverbRebuildFade::kIdle);
    EXPECT_EQ (plate.getTankDelay (2), int (1.13f * 48000.0f * 0.14942953f));
}

TEST (PlateReverb, PredelayLengths)
{
    struct Case
    {
        float rate, seconds, sync, beatsEntry, tempo;
        int expected;
    };
    const Case cases[] = {
        {44100.0f, 0.0f, 0.0f, 6.0f, 120.0f, 32},       // never below 32 samples
        {48000.0f, 0.25f, 0.0f, 6.0f, 120.0f, 12000},
        {48000.0f, 0.0f, 1.0f, 8.0f, 20.0f, 72000},     // 2 beats at 20 BPM: 288,000 halved twice
        {384000.0f, 0.5f, 0.0f, 6.0f, 120.0f, 96000},   // 192,000 halved once
        {48000.0f, 0.0f, 1.0f, 4.0f, 0.0f, 12000},      // a tempo of 0 is ignored: half a beat at 120
    };
    for (const Case& c : cases)
    {
        PlateReverb plate;
        plate.setSampleRate (c.rate, 2, 2);
        plate.setTempo (c.tempo);
        plate.setNativeParameter (PlateReverb::kPredelay, c.seconds, 0);
        plate.setNativeParameter (PlateReverb::kPredelayBeats, c.beatsEntry, 0);
        plate.setNativeParameter (PlateReverb::kPredelaySync, c.sync, 0);
        EXPECT_EQ (plate.getPredelaySamples(), c.expected) << c.rate << " " << c.seconds << " " << c.tempo;
    }
}

// Prewarping a corner above half the rate turned its tangent negative and the damping shelf
// unstable inside the feedback loop.
TEST (PlateReverb, CornersAboveHalfTheRateKeepTheTankStable)
{
    for (float rate : {8000.0f, 22050.0f, 32000.0f})
    {
        PlateReverb plate;
        plate.setSampleRate (rate, 2, 2);
        plate.setNativeParameter (PlateReverb::kHighFreq, 18000.0f, 0);
        plate.setNativeParameter (PlateReverb::kHigh, 0.25f, 0);
        plate.setNativeParameter (PlateReverb::kLowFreq, 960.0f, 0);
        plate.setNativeParameter (PlateReverb::kTime, 20.0f, 0);
        const auto h = impulseResponse (plate, size_t (rate * 3.0f));
        double early = 0.0, late = 0.0;
        bool finite = true;
        for (size_t i = 0; i < h.size(); ++i)
        {
            finite = finite && std::isfinite (h[i]);
            (i < h.size() / 2 ? early : late) += double (h[i]) * h[i];
        }
        EXPECT_TRUE (finite) << rate;
        EXPECT_LT (late, early) << rate;
        EXPECT_GT (plate.getDamping().magnitudeAt (100.0f), 0.0f);
    }
}
