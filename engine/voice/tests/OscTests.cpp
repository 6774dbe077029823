/*
 * Checks the base oscillator through a minimal subclass whose output is a ramp, so each sample
 * value tells how many times generate() has run. The tests read the public fields directly after
 * construction, after rendering and after binding modulation targets.
 */
#include "engine/modulation/ModMatrix.h"
#include "engine/voice/Osc.h"

#include <gtest/gtest.h>

namespace
{

/** A ramp 0, 1, 2, ... as the simplest subclass. */
class CountingOsc : public Osc
{
public:
    float generate() override { return next++; }
    float next = 0.0f;
};

} // namespace

TEST(Osc, ConstructionAndFrequency)
{
    CountingOsc osc;
    EXPECT_EQ(osc.frequency, 440.0f);
    EXPECT_EQ(osc.baseFrequency, 440.0f);
    EXPECT_EQ(osc.sampleRate, 44100.0f);
    EXPECT_NEAR(osc.period, 100.227f, 1e-3f);
    EXPECT_EQ(osc.panPosition, 0.5f);
    EXPECT_EQ(osc.getPlayState(), 0);
    EXPECT_EQ(osc.isReady(), 1);
    EXPECT_FALSE(osc.usesUserTables());

    osc.setFrequency(3.0f);
    // 3 Hz is raised to a floor of 10 Hz, and the period follows the limited value: 44100 / 10 =
    // 4410 samples.
    EXPECT_EQ(osc.getFrequency(), 10.0f);
    EXPECT_EQ(osc.period, 4410.0f);
}

TEST(Osc, RenderAndSamples)
{
    CountingOsc osc;
    float left[4], right[4];
    const float frequencies[4] = {100.0f, 200.0f, 5.0f, 441.0f};
    // The array gives one frequency per frame, so the oscillator ends on the fourth entry, 441 Hz.
    // Four frames consume ramp values 0 to 3.
    osc.render(left, right, 4, 0.0f, 0.0f, 0.0f, 1, frequencies);
    EXPECT_EQ(left[3], 3.0f);
    EXPECT_EQ(right[3], 3.0f);
    EXPECT_EQ(osc.frequency, 441.0f);
    EXPECT_EQ(osc.frameCounter, 0);
    EXPECT_EQ(osc.lastLeft, 3.0f);

    float l = 0.0f, r = 0.0f;
    // The ramp continues at 4 in both channels, so a stereo frame draws one generated value and
    // shares it.
    EXPECT_EQ(osc.nextStereoSample(l, r), 1);
    EXPECT_EQ(l, 4.0f);
    EXPECT_EQ(r, 4.0f);
    EXPECT_EQ(osc.lastRight, 4.0f);
}

TEST(Osc, ModulationTargets)
{
    CountingOsc osc;
    ModTarget target;
    target.base = 0.3f;
    osc.setModulation(&target, 2, nullptr);
    EXPECT_EQ(osc.modulationTarget, &target);
    EXPECT_EQ(osc.modulationMode, 0); // depth 0: target kept, mode cleared
    EXPECT_EQ(osc.modulationOn, 0);
    EXPECT_FLOAT_EQ(osc.modulationLevel, 0.8f);
    EXPECT_EQ(osc.dryShare, 1.0f);

    osc.modulationDepth = 0.25f;
    // The same call now takes effect because the depth is no longer zero: dryShare becomes 1 -
    // 0.25 = 0.75.
    osc.setModulation(&target, 2, &osc);
    EXPECT_EQ(osc.modulationMode, 2);
    EXPECT_EQ(osc.modulationOn, 1);
    EXPECT_EQ(osc.modulationExtra, &osc);
    EXPECT_EQ(osc.dryShare, 0.75f);

    ModTarget first, weak;
    first.base = 0.5f;
    weak.base = 0.005f;
    osc.setSecondaryModulation(&first, 0);
    // With mode 0 the target with base 0.005 does not displace the one already bound; with mode 1
    // the same target replaces it.
    osc.setSecondaryModulation(&weak, 0);
    EXPECT_EQ(osc.secondaryTarget, &first);
    osc.setSecondaryModulation(&weak, 1);
    EXPECT_EQ(osc.secondaryTarget, &weak);
    EXPECT_EQ(osc.secondaryMode, 1);
}
