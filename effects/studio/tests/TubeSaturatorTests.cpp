// The tube distortion model: the start-up pass-through and fade, the dry path of the 4x
// resamplers, the silent wet path at construction, the type-switch fade timing, the filter
// edges, and the meter with a single channel.

#include "effects/models/Oversampler.h"
#include "effects/studio/TTCultureVulture.h"
#include "effects/studio/tests/StudioTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace
{
using SaturatorParam = TTCultureVulture::Param;
constexpr float kSaturatorRate = 48000.0f;

std::unique_ptr<TTCultureVulture> saturator()
{
    auto m = std::make_unique<TTCultureVulture>();
    m->setSampleRate (kSaturatorRate, 2, 2);
    return m;
}

double maxDifference (const std::vector<float>& a, const std::vector<float>& b, size_t from, size_t to)
{
    double worst = 0.0;
    for (size_t i = from; i < to; ++i)
        worst = std::max (worst, double (std::fabs (a[i] - b[i])));
    return worst;
}
} // namespace

TEST (TubeSaturator, StartsAsThePlainInputForTwoHundredBlocksThenFadesIn)
{
    auto m = saturator();
    m->setNativeParameter (SaturatorParam::kLevel, 0.0f, 0);
    const std::vector<float> in = sine (kSaturatorRate, 200.0, 0.3, 32 * 400);
    const std::vector<float> out = runModel (*m, in);
    EXPECT_EQ (maxDifference (in, out, 0, 32 * 199), 0.0) << "unprocessed while starting up";
    EXPECT_GT (maxDifference (in, out, 32 * 300, 32 * 400), 0.05) << "processed after the fade";

    // A reset after the fade has finished starts it again.
    m->reset();
    const std::vector<float> again = runModel (*m, in);
    EXPECT_EQ (maxDifference (in, again, 0, 32 * 199), 0.0);
}

TEST (TubeSaturator, ParallelZeroIsTheDryPathThroughTheResamplers)
{
    auto m = saturator();
    m->setNativeParameter (SaturatorParam::kParallel, 0.0f, 0);
    m->setNativeParameter (SaturatorParam::kLevel, 6.0f, 0);
    m->reset();
    const std::vector<float> in = sine (kSaturatorRate, 440.0, 0.5, 32 * 400);
    const std::vector<float> out = runModel (*m, in);

    // The reference: the toolkit's 4x cubic upsampler and 4x decimator, nothing else.
    float state[3] = {};
    Oversampler down;
    down.mode = 4;
    alignas (16) float up[128];
    std::vector<float> dry (in.size());
    for (size_t at = 0; at < in.size(); at += kBlockSize)
    {
        upsample4xCubic (state, up, &in[at]);
        down.decimate4x (&dry[at], up);
    }
    EXPECT_LT (maxDifference (dry, out, 32 * 260, 32 * 400), 1e-5);
}

TEST (TubeSaturator, LevelAtItsStartValueSilencesTheWetPath)
{
    auto m = saturator();
    const std::vector<float> out = runModel (*m, sine (kSaturatorRate, 300.0, 0.5, 32 * 400));
    EXPECT_LT (maxDifference (out, std::vector<float> (out.size(), 0.0f), 32 * 330, 32 * 400), 1e-6);
}

TEST (TubeSaturator, TypeChangeFadesOutForTwentyAndInForThreeHundredMilliseconds)
{
    auto m = saturator();
    m->setNativeParameter (SaturatorParam::kDistType, 4.0f, 0);
    EXPECT_EQ (m->typeFadeState(), 0) << "right after a reset the change is immediate";
    EXPECT_NEAR (m->toneSection().magnitudeAt (450.0f), std::pow (10.0f, 3.0f / 20.0f), 1e-3f);
    runSilence (*m, 1);
    m->setNativeParameter (SaturatorParam::kDistType, 6.0f, 0);
    int outBlocks = 0, inBlocks = 0;
    while (m->typeFadeState() == 1 && outBlocks < 1000)
        runSilence (*m, 1), ++outBlocks;
    EXPECT_NEAR (m->toneSection().magnitudeAt (2000.0f), std::pow (10.0f, 4.0f / 20.0f), 1e-3f) << "swapped at silence";
    while (m->typeFadeState() == 2 && inBlocks < 2000)
        runSilence (*m, 1), ++inBlocks;
    EXPECT_NEAR (outBlocks * 32 / kSaturatorRate, 0.020, 32 / kSaturatorRate);
    EXPECT_NEAR (inBlocks * 32 / kSaturatorRate, 0.300, 32 / kSaturatorRate);
    EXPECT_EQ (m->typeFadeLevel(), 1.0f);
}

TEST (TubeSaturator, FilterEdgesAreFlatOrFirstOrder)
{
    auto m = saturator();
    // LPF Cutoff at its top: the treble cut is flat; below, a -15 dB x (1 - n) dip at the cutoff.
    EXPECT_EQ (m->trebleCutSection().b0, 1.0f);
    EXPECT_EQ (m->trebleCutSection().a1, 0.0f);
    m->setNativeParameter (SaturatorParam::kLpfCutoff, 6500.0f, 0);
    EXPECT_NEAR (toDb (m->trebleCutSection().magnitudeAt (6500.0f)), -15.0, 0.05);
    // HPF at its bottom: a first-order 30 Hz high-pass (no second-order terms).
    EXPECT_EQ (m->highPassSection().b2, 0.0f);
    EXPECT_EQ (m->highPassSection().a2, 0.0f);
    EXPECT_NEAR (toDb (m->highPassSection().magnitudeAt (30.0f)), -3.01, 0.05);
    m->setNativeParameter (SaturatorParam::kHpfCutoff, 4000.0f, 0);
    m->reset();
    EXPECT_NE (m->highPassSection().a2, 0.0f);
    EXPECT_NEAR (toDb (m->highPassSection().magnitudeAt (40000.0f)), 9.0, 0.2) << "+9 dB at the top";
}

TEST (TubeSaturator, MonoMeterUsesItsOwnScratchAndReadsTheInput)
{
    auto m = std::make_unique<TTCultureVulture>();
    m->setSampleRate (kSaturatorRate, 1, 1);
    EXPECT_EQ (m->getMeterValue (0), -10000.0f);
    EXPECT_EQ (m->getMeterValue (1), 0.0f);
    // Exactly one block in and one out, as a mono host gives them.
    auto in = std::make_unique<SampleBlock>();
    auto out = std::make_unique<SampleBlock>();
    for (int b = 0; b < 100; ++b)
    {
        for (int i = 0; i < kBlockSize; ++i)
            (*in)[i] = 0.5f * std::sin (0.2f * float (b * kBlockSize + i));
        m->process (out.get(), in.get(), 0);
    }
    EXPECT_GT (m->getMeterValue (0), -60.0f);
    EXPECT_TRUE (std::isfinite ((*out)[31]));
    m->setActive (0);
    const float before = m->getMeterValue (0);
    for (int b = 0; b < 1000; ++b) // 0.67 s: one release time
        m->process (out.get(), in.get(), 0);
    EXPECT_LT (m->getMeterValue (0), before - 6.0f) << "bypassed, the meter only falls";
}
