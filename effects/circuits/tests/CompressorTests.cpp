// The compressor core's detector laws against their closed forms, and the two compressor models.

#include "effects/circuits/CompressorModels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace
{
constexpr float kRate = 48000.0f;

/** A core with the neper law, flat filters except the 200 Hz sidechain high-pass. */
CompressorCore neperCore (int channels, float ratioTerm)
{
    CompressorCore core;
    core.setSampleRate (kRate, channels);
    core.threshold = 0.354813367f;
    core.attack = std::pow (10.0f, -2.0f / (0.02f * kRate));
    core.release = std::pow (2.718f, -1.0f / (0.5f * kRate));
    core.ratioTerm = ratioTerm;
    for (BilinSection& s : core.sidechain)
    {
        s.fs = kRate;
        s.setHighPass (200.0f);
    }
    core.setMode (CompressorCore::kNeperLaw);
    core.reset();
    return core;
}

/** Runs blocks of a Nyquist-rate square (+a, -a, ...) per channel; returns the last output peak per channel. */
void runSquare (CompressorCore& core, const float* amplitude, int blocks, float* peakOut)
{
    SampleBlock in[2], out[2];
    for (int b = 0; b < blocks; ++b)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < kBlockSize; ++i)
                in[c][i] = (i % 2 == 0 ? 1.0f : -1.0f) * amplitude[c];
        core.process (out, in, 0);
    }
    for (int c = 0; c < 2; ++c)
        peakOut[c] = blockPeak (out[c]);
}

/**
    The neper law's static curve: at rest the detector satisfies D = K (T - y) with
    y = x e^-D the level after the gain, so y solves y = T + ln(x / y) / |K|.
*/
double staticOutput (double x, double T, double K)
{
    if (x <= T) return x;
    double lo = T, hi = x;
    for (int i = 0; i < 200; ++i)
    {
        const double y = 0.5 * (lo + hi);
        if (y - T - std::log (x / y) / -K > 0.0) hi = y; else lo = y;
    }
    return 0.5 * (lo + hi);
}
} // namespace

TEST (CompressorCore, NeperLawSettlesOnItsStaticCurve)
{
    const struct { float amplitude, ratioTerm; } cases[] = {
        {0.2f, -3.0f}, {0.5f, -1.0f}, {0.5f, -5.0f}, {1.0f, -3.0f}, {4.0f, -5.0f},
    };
    for (const auto& tc : cases)
    {
        CompressorCore core = neperCore (1, tc.ratioTerm);
        const float amplitude[2] = {tc.amplitude, 0.0f};
        float peak[2];
        runSquare (core, amplitude, 3000, peak);
        const double expected = staticOutput (tc.amplitude, 0.354813367, tc.ratioTerm);
        EXPECT_NEAR (20.0 * std::log10 (peak[0]), 20.0 * std::log10 (expected), 0.1)
            << "amplitude " << tc.amplitude << " K " << tc.ratioTerm;
    }
}

TEST (CompressorCore, StereoGainIsLinkedToTheMeanOfBothSidechains)
{
    CompressorCore stereo = neperCore (2, -3.0f);
    const float pair[2] = {1.6f, 0.4f};
    float peak[2];
    runSquare (stereo, pair, 3000, peak);

    CompressorCore mono = neperCore (1, -3.0f);
    const float mean[2] = {1.0f, 0.0f};
    float monoPeak[2];
    runSquare (mono, mean, 3000, monoPeak);

    // Both channels take the gain that a mono core gives the mean level.
    EXPECT_NEAR (peak[0] / 1.6f, peak[1] / 0.4f, 1e-6f);
    EXPECT_NEAR (peak[0] / 1.6f, monoPeak[0], 1e-4f);
    EXPECT_LT (monoPeak[0], 0.9f);
}

TEST (CompressorCore, NeperDetectorReleasesGeometricallyDownToItsFloor)
{
    CompressorCore core = neperCore (1, -3.0f);
    core.detector = 2.0f;
    SampleBlock in[2], out[2];
    in[0].fill (0);
    in[1].fill (0);
    core.process (out, in, 0);
    // One block of silence: 32 release steps.
    EXPECT_NEAR (core.detector, 2.0 * std::pow (std::exp (-1.0 / (0.5 * kRate)), 32), 1e-4);
    for (int b = 0; b < 200000 && core.detector > CompressorCore::kNeperFloor; ++b)
        core.process (out, in, 0);
    EXPECT_EQ (core.detector, CompressorCore::kNeperFloor);
    EXPECT_NEAR (core.currentGain(), 1.0f, 1e-5f);
}

TEST (CompressorCore, SidechainBlocksDriveTheDetectorInsteadOfTheInput)
{
    CompressorCore core = neperCore (2, -3.0f);
    SampleBlock in[4], out[2];
    for (int b = 0; b < 200; ++b)
    {
        for (int i = 0; i < kBlockSize; ++i)
        {
            in[0][i] = in[1][i] = 0.01f;
            in[2][i] = in[3][i] = i % 2 == 0 ? 2.0f : -2.0f;
        }
        core.process (out, in, 2);
    }
    EXPECT_GT (core.detector, 0.1f);
    EXPECT_NEAR (out[0][31], 0.01f * core.currentGain(), 2e-4f);
}

TEST (AltecCompr, ParametersGiveTheirCoefficients)
{
    AltecCompr model;
    model.setSampleRate (kRate, 2, 2);
    model.setNativeParameter (2, 0.0f, 0);
    EXPECT_FLOAT_EQ (model.getCore().ratioTerm, -1.0f);
    model.setNativeParameter (2, 10.0f, 0);
    EXPECT_FLOAT_EQ (model.getCore().ratioTerm, -5.0f);
    EXPECT_FLOAT_EQ (model.setParameter (1, 1.0f, 0), 2.5f);
    EXPECT_NEAR (model.getCore().release, std::pow (2.718, -1.0 / (2.5 * kRate)), 1e-7);
    EXPECT_NEAR (model.setParameter (0, 0.5f, 0), 18.0f, 1e-5f);
    EXPECT_NEAR (model.getCore().inputGain.target, std::pow (10.0, 0.9), 1e-4);

    // The release time follows a later rate change.
    model.setSampleRate (96000.0f, 2, 2);
    EXPECT_NEAR (model.getCore().release, std::pow (2.718, -1.0 / (2.5 * 96000.0)), 1e-7);

    // Indexes past the list and NaN change nothing.
    const float before = model.getCore().outputGain.target;
    EXPECT_EQ (model.setParameter (4, 0.0f, 0), 0.0f);
    EXPECT_EQ (model.setNativeParameter (-1, -24.0f, 0), 0.0f);
    EXPECT_EQ (model.setNativeParameter (3, std::nanf (""), 0), 0.0f);
    EXPECT_EQ (model.getCore().outputGain.target, before);
}

TEST (AltecCompr, QuietSignalPassesThroughThePostEqualiserOnly)
{
    AltecCompr model;
    model.setSampleRate (kRate, 2, 2);
    model.setNativeParameter (0, 0.0f, 0);
    model.setNativeParameter (3, 0.0f, 0);
    model.reset();
    // A 1 kHz tone far below the threshold: the gain is 1, so the output follows the shelf pair's response.
    SampleBlock in[2], out[2];
    double peak = 0.0;
    for (int b = 0; b < 600; ++b)
    {
        for (int i = 0; i < kBlockSize; ++i)
            in[0][i] = in[1][i] = 0.01f * std::sin (2.0 * M_PI * 1000.0 * (b * kBlockSize + i) / kRate);
        model.process (out, in, 0);
        if (b > 300) peak = std::max (peak, double (blockPeak (out[1])));
    }
    BiquadSection shelf;
    shelf.fs = kRate;
    shelf.setShelfRatio (100.0f, 0.85f, 18000.0f, 0.85f);
    EXPECT_NEAR (peak / 0.01, shelf.magnitudeAt (1000.0f), 0.002);
}

TEST (RossCompr, MixZeroPassesTheInputAndFullMixCompresses)
{
    for (float mixPercent : {0.0f, 100.0f})
    {
        RossCompr model;
        model.setSampleRate (kRate, 2, 2);
        model.setNativeParameter (0, 24.0f, 0);
        model.setNativeParameter (2, 0.0f, 0);
        model.setNativeParameter (3, mixPercent, 0);
        SampleBlock in[2], out[2];
        for (int b = 0; b < 1000; ++b)
        {
            for (int i = 0; i < kBlockSize; ++i)
                in[0][i] = in[1][i] = 0.3f * std::sin (2.0 * M_PI * 1000.0 * (b * kBlockSize + i) / kRate);
            model.process (out, in, 0);
        }
        if (mixPercent == 0.0f)
        {
            for (int i = 0; i < kBlockSize; ++i)
                EXPECT_EQ (out[0][i], in[0][i]);
        }
        else
        {
            // 24 dB of input gain would give 4.7; the detector holds it near the -8 dB threshold.
            EXPECT_LT (blockPeak (out[0]), 1.0f);
            EXPECT_GT (blockPeak (out[0]), 0.1f);
        }
    }
}

TEST (CompressorCore, SideBySideMatchesEachCoreOnItsOwn)
{
    // Each case: cores run together, channels, side channels (per core), blocks.
    struct Case
    {
        int count;
        int channels;
        int side[4];
    };
    const Case cases[] = {
        {2, 2, {0, 0}},       {4, 2, {0, 0, 0, 0}}, {2, 2, {2, 1}},    {4, 2, {2, 0, 1, 2}},
        {2, 1, {0, 1}},       {4, 1, {1, 0, 0, 1}}, {3, 2, {0, 2, 0}}, {1, 2, {2}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.count << " cores, " << c.channels << " channels");
        CompressorCore together[4], alone[4];
        for (int k = 0; k < c.count; ++k)
        {
            // Different settings per core, some in the gain-factor law, with post-equalisers that do something.
            CompressorCore core = neperCore (c.channels, -1.0f - float (k));
            core.inputGain.target = 1.0f + 0.5f * float (k);
            core.outputGain.target = 0.8f;
            if (k == 3)
            {
                core.setMode (CompressorCore::kGainFactorLaw);
                core.gainSmoother.setLowPass (157.0f);
            }
            for (BiquadSection& post : core.post)
            {
                post.fs = kRate;
                post.setShelfRatio (100.0f, 0.85f, 18000.0f, 0.85f);
            }
            core.reset();
            together[k] = alone[k] = core;
        }
        // Four channels of input per core: main channels, then side channels; a burst, then quiet.
        SampleBlock in[4][4], outTogether[4][2], outAlone[4][2];
        std::uint32_t seed = 12345;
        for (int block = 0; block < 40; ++block)
        {
            const float level = block < 20 ? 2.0f : 0.05f;
            for (int k = 0; k < c.count; ++k)
                for (SampleBlock& channel : in[k])
                    for (int i = 0; i < kBlockSize; ++i)
                    {
                        seed = seed * 1664525u + 1013904223u;
                        channel[i] = level * (float (seed >> 8) / 8388608.0f - 1.0f);
                    }
            CompressorCore* cores[4] = {};
            SampleBlock* outs[4] = {};
            const SampleBlock* ins[4] = {};
            for (int k = 0; k < c.count; ++k)
            {
                cores[k] = &together[k];
                outs[k] = outTogether[k];
                ins[k] = in[k];
                alone[k].process (outAlone[k], in[k], c.side[k]);
            }
            CompressorCore::processSideBySide (cores, outs, ins, c.side, c.count);
            for (int k = 0; k < c.count; ++k)
                for (int ch = 0; ch < c.channels; ++ch)
                    for (int i = 0; i < kBlockSize; ++i)
                        ASSERT_EQ (outTogether[k][ch][i], outAlone[k][ch][i]) << "core " << k << " block " << block;
        }
        for (int k = 0; k < c.count; ++k)
            EXPECT_EQ (together[k].detector, alone[k].detector);
    }
}
