#include "effects/rack/DryWetMixer.h"
#include "effects/rack/SwitchFader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
/** Mixes constant dry 1 and wet 2 over frames; the last output sample (left). */
float mixConstant(DryWetMixer& mixer, int frames, bool withSide = false)
{
    std::vector<float> dryL(size_t(frames), 1.0f), dryR(dryL), wetL(size_t(frames), 2.0f), wetR(wetL);
    const float* dry[2] = {dryL.data(), dryR.data()};
    float* wet[2] = {wetL.data(), wetR.data()};
    if (withSide)
        mixer.processWithSide(dry, wet, frames);
    else
        mixer.process(dry, wet, frames);
    EXPECT_EQ(wetL, wetR);
    return wetL.back();
}

int64_t fakeNow = 0;
int64_t fakeClock()
{
    return fakeNow;
}
} // namespace

TEST(DryWetMixer, TheMixLawAndItsRamps)
{
    DryWetMixer jumped(false);
    jumped.jumpToTargets(); // on a new mixer: the next mix is taken at once
    jumped.setMix(0.5f);
    EXPECT_EQ(jumped.getWetGain(), 0.75f);
    EXPECT_EQ(jumped.getDryGain(), 0.75f);
    EXPECT_FLOAT_EQ(mixConstant(jumped, 1), 0.75f + 2.0f * 0.75f);

    jumped.setMix(1.0f); // now ramps by 0.001 per sample
    EXPECT_NEAR(mixConstant(jumped, 100), (0.75f - 0.1f) + 2.0f * (0.75f + 0.1f), 1e-5f);
    mixConstant(jumped, 1000);
    EXPECT_EQ(jumped.getWetGain(), 1.0f);
    EXPECT_EQ(jumped.getDryGain(), 0.0f);
    EXPECT_EQ(mixConstant(jumped, 4), 2.0f);

    DryWetMixer fresh(false); // without the jump the gains ramp up from 0
    fresh.setMode(1);         // which halves the mix
    fresh.setMix(1.0f);
    EXPECT_FLOAT_EQ(mixConstant(fresh, 10), 0.01f + 2.0f * 0.01f);
    mixConstant(fresh, 1000);
    EXPECT_EQ(fresh.getWetGain(), 0.75f);
    EXPECT_EQ(fresh.getDryGain(), 0.75f);
    fresh.setMix(std::nanf("")); // ignored
    EXPECT_EQ(fresh.getWetGain(), 0.75f);
}

TEST(DryWetMixer, TheSideGainScalesTheWetTerm)
{
    DryWetMixer mixer(true);
    mixer.setMix(1.0f);
    mixer.setSideGain(0.5f);
    mixer.jumpToTargets();
    EXPECT_FLOAT_EQ(mixConstant(mixer, 4, true), 2.0f * 0.5f);
    EXPECT_FLOAT_EQ(mixConstant(mixer, 4, false), 2.0f);
    mixer.setSideGain(0.25f);
    EXPECT_NEAR(mixConstant(mixer, 100, true), 2.0f * 0.4f, 1e-5f);

    DryWetMixer plain(false); // no side gain: processWithSide mixes as process does
    plain.jumpToTargets();
    plain.setMix(1.0f);
    plain.setSideGain(0.5f);
    EXPECT_EQ(mixConstant(plain, 4, true), 2.0f);
}

TEST(SwitchFader, FadesOutSignalsTheSwitchAndFadesBackIn)
{
    fakeNow = 0;
    SwitchFader fader(&fakeClock);
    EXPECT_FALSE(fader.advance(480, 48000.0f));
    fader.requestSwitch();
    // 1200 frames at 48 kHz are a quarter of the 0.1 s fade.
    for (int b = 1; b < 4; ++b)
    {
        EXPECT_FALSE(fader.advance(1200, 48000.0f)) << b;
        EXPECT_EQ(fader.getGain(), 1.0f - 0.25f * float(b)) << b;
    }
    EXPECT_TRUE(fader.advance(1200, 48000.0f));
    EXPECT_EQ(fader.getState(), 1);
    EXPECT_EQ(fader.getGain(), 0.0f);
    EXPECT_TRUE(fader.advance(1200, 48000.0f)); // until the owner has switched
    fader.startFadeIn();
    for (int b = 0; b < 4; ++b)
        EXPECT_FALSE(fader.advance(1200, 48000.0f));
    EXPECT_EQ(fader.getState(), 0);
    EXPECT_EQ(fader.getGain(), 1.0f);
}

TEST(SwitchFader, ARequestWhileAudioIsStoppedSwitchesAtOnce)
{
    fakeNow = 0;
    SwitchFader fader(&fakeClock);
    fader.requestSwitch();
    fakeNow = 150000; // 150 ms later the next block comes
    EXPECT_TRUE(fader.advance(128, 48000.0f));
    EXPECT_EQ(fader.getGain(), 1.0f);
    EXPECT_EQ(fader.getState(), 0);
    fader.startFadeIn();
    EXPECT_FALSE(fader.advance(128, 48000.0f));

    fader.requestSwitch(); // within 100 ms: the fade runs
    fakeNow += 100000;
    EXPECT_FALSE(fader.advance(480, 48000.0f));
    EXPECT_EQ(fader.getState(), 2);
}

TEST(SwitchFader, ApplyJumpsToTheGainOnFirstUseThenRamps)
{
    fakeNow = 0;
    SwitchFader fader(&fakeClock);
    std::vector<float> left(48, 1.0f), right(48, 1.0f);
    float* channels[2] = {left.data(), right.data()};
    fader.apply(channels, 48); // gain 1: untouched
    EXPECT_EQ(left[47], 1.0f);

    fader.requestSwitch();
    fader.advance(4800, 48000.0f); // a whole fade in one block: gain 0, per-sample step 1/4800
    fader.startFadeIn();
    fader.advance(2400, 48000.0f); // gain 0.5
    fader.apply(channels, 48);
    EXPECT_EQ(left[0], 0.5f);
    EXPECT_EQ(right[47], 0.5f);
    fader.advance(480, 48000.0f); // gain 0.6: the ramp climbs by 1/4800 per sample
    std::fill(left.begin(), left.end(), 1.0f);
    fader.apply(channels, 48);
    EXPECT_NEAR(left[47], 0.5f + 48.0f / 4800.0f, 1e-5f);

    // Bad block sizes and rates neither divide by zero nor stall the fade.
    fader.requestSwitch();
    EXPECT_FALSE(fader.advance(0, 48000.0f));
    EXPECT_TRUE(fader.advance(32, 0.0f));
}
