/*
 * Drives the voice multiplier and the stereo spread unit with a fake voice source, so that gains,
 * segment lengths and frequencies can be computed by hand. The rig binds the parameter targets,
 * sets the pitch step mode and initialises the voices in that order; each render then advances the
 * 48 voice slots, whose state the tests read directly. The spread test follows a similar path:
 * bind a source, apply settings, render, then compare the block and what the source recorded with
 * the expected values.
 */
#include "FakeVoiceSource.h"

#include "engine/modulation/ModMatrix.h"
#include "dsp/FaderTaper.h"
#include "engine/voice/StereoSpreadUnit.h"
#include "engine/voice/VoiceMixerSettings.h"
#include "engine/voice/VoiceMultiplier.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{

// Keeps the targets beside the multiplier, which receives pointers to them, so a test can still
// change a base value after construction. Step, walk and glide start at 0, and the interval is
// just under 7 / 12.
struct MultiplierRig
{
    explicit MultiplierRig(float depth, float count, float phase = 0.0f)
    {
        depthTarget.base = depth;
        countTarget.base = count;
        phaseTarget.base = phase;
        fadeTarget.base = 0.5f;
        glideTarget.base = 0.0f;
        stepTarget.base = 0.0f;
        walkTarget.base = 0.0f;
        intervalTarget.base = 7.0f / 12.0f - 0.01f;
        multiplier.bindParameters(&depthTarget, &countTarget, &stepTarget, &walkTarget, &glideTarget,
                                  &fadeTarget, &intervalTarget, &phaseTarget, nullptr, nullptr, 0, 0);
        multiplier.setPitchStepMode(0, 0, 0);
        multiplier.initVoices(&source);
    }

    int activeVoices() const
    {
        int n = 0;
        for (const MultiplierVoice& v : multiplier.voices)
            n += v.state != MultiplierVoice::free && v.state != MultiplierVoice::parked ? 1 : 0;
        return n;
    }

    // peak grows over successive calls and follows the left channel alone, so it covers everything
    // a rig has rendered this way. A failed ASSERT leaves this helper but not the calling test.
    void renderBlocks(int blocks)
    {
        for (int b = 0; b < blocks; ++b)
        {
            multiplier.render(left, right, 128, 0, nullptr, 1.0f, 0, 0);
            for (int k = 0; k < 128; ++k)
            {
                ASSERT_TRUE(std::isfinite(left[k]) && std::isfinite(right[k]));
                peak = std::max(peak, std::fabs(left[k]));
            }
        }
    }

    FakeVoiceSource source;
    VoiceMultiplier multiplier;
    ModTarget depthTarget, countTarget, stepTarget, walkTarget, glideTarget, fadeTarget, intervalTarget,
        phaseTarget;
    float left[128] = {}, right[128] = {};
    float peak = 0.0f;
};

} // namespace

TEST(VoiceMultiplier, SemitoneRatiosAndWindow)
{
    // Equality is exact because rounded ratios are expected: 1.05946 is one semitone, 1.4142 six,
    // 1.49831 seven and 2 twelve. An input of -1 gives the same as 0.
    EXPECT_EQ(VoiceMultiplier::semitoneRatio(0.0f), 1.05946f);
    EXPECT_EQ(VoiceMultiplier::semitoneRatio(-1.0f), 1.05946f);
    EXPECT_EQ(VoiceMultiplier::semitoneRatio(1.0f), 2.0f);
    EXPECT_EQ(VoiceMultiplier::semitoneRatio(0.5f), 1.49831f); // s = 7
    EXPECT_EQ(VoiceMultiplier::semitoneRatio(0.45f), 1.4142f); // s = 6
    const float* w = VoiceMultiplier::fadeWindow();
    EXPECT_EQ(w[0], 0.0f);
    for (int i = 0; i < 1024; i += 31)
        EXPECT_NEAR(w[i], std::sin(M_PI * i / 2048.0), 1e-6) << i;
    EXPECT_EQ(w[1024], 1.0f);
    EXPECT_EQ(w[1025], 1.0f);
}

TEST(VoiceMultiplier, BindingAndLayout)
{
    MultiplierRig rig(0.5f, 0.0f);
    EXPECT_EQ(rig.multiplier.enabled, 1);
    EXPECT_FLOAT_EQ(rig.multiplier.intervalValue, 7.0f / 12.0f - 0.01f);
    EXPECT_EQ(rig.multiplier.initialised, 1);
    // The 48 slots form 24 pairs: the even one starts out triggered, and the odd one is free.
    for (int i = 0; i < 48; ++i)
        EXPECT_EQ(rig.multiplier.voices[i].state,
                  i % 2 == 0 ? MultiplierVoice::triggered : MultiplierVoice::free);
    EXPECT_EQ(rig.multiplier.voices[0].baseLength, 40000);
    EXPECT_EQ(rig.multiplier.voices[1].baseLength, rig.multiplier.voices[0].baseLength);
    // Voice 47 gets 40000 + 80000 * 47 / 48, about 118333, while voice 1 shares voice 0's 40000.
    EXPECT_NEAR(rig.multiplier.voices[47].baseLength, 80000.0 * 47 / 48 + 40000, 2.0);
    EXPECT_EQ(rig.multiplier.voices[2].lengthDrift, 0.05f);
    EXPECT_EQ(rig.multiplier.voices[3].lengthDrift, -0.05f);

    // Without a depth target the multiplier stays disabled, even with a count target. The 9s in
    // the buffers show that render clears its output all the same.
    VoiceMultiplier unbound;
    unbound.bindParameters(nullptr, &rig.countTarget, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                           nullptr, nullptr, 0, 0);
    EXPECT_EQ(unbound.enabled, 0);
    float l[4] = {9, 9, 9, 9}, r[4] = {9, 9, 9, 9};
    unbound.render(l, r, 4, 0, nullptr, 1.0f, 0, 0); // not initialised: silence, no callback
    EXPECT_EQ(l[0], 0.0f);
}

TEST(VoiceMultiplier, SegmentLengthAtDepthOneHalf)
{
    // depth = 1.091 x handle value; voice 0's first segment: int(2 x 2^-1 x 40000 x 0.008443 + 0.5) = 338.
    MultiplierRig rig(0.5f / 1.091f, 0.0f);
    rig.renderBlocks(1);
    const MultiplierVoice& v0 = rig.multiplier.voices[0];
    EXPECT_EQ(v0.end, 338);
    EXPECT_EQ(v0.delay, 0);
    EXPECT_EQ(v0.fadeInLength, 1); // the very first grain starts at full level
    // The fade-out takes max(int(338 * 0.25), 6) = 84 samples, so it starts at 254. One block of
    // 128 frames ends within this first segment.
    EXPECT_EQ(v0.fadeOutStart, 338 - std::max(int(338 * 0.5f * 0.5f), 6));
}

TEST(VoiceMultiplier, CountHandleSetsVoicesAndScale)
{
    // N = 1: after the first render only the chain started by voice 0 sounds, at full scale.
    MultiplierRig one(0.5f / 1.091f, 0.0f);
    one.renderBlocks(1);
    EXPECT_EQ(one.activeVoices(), 1);
    one.renderBlocks(40);
    EXPECT_LE(one.activeVoices(), 2);             // a segment and its fading successor
    EXPECT_LE(one.peak, std::sqrt(2.0f) + 1e-5f); // equal-power overlap of two segments
    EXPECT_GT(one.peak, 0.3f);

    // N = 24: output scaled by 1/sqrt(24); never more than 48 segments.
    MultiplierRig many(0.5f / 1.091f, 1.0f);
    many.renderBlocks(1);
    EXPECT_EQ(many.activeVoices(), 24);
    many.renderBlocks(100);
    EXPECT_LE(many.activeVoices(), 48);
    // The bound assumes all 48 segments at full level at once: 48 / sqrt(24) is about 9.8.
    EXPECT_LE(many.peak, 48.0f / std::sqrt(24.0f));
}

TEST(VoiceMultiplier, PhaseOneSilencesFirstSegments)
{
    MultiplierRig rig(0.5f / 1.091f, 1.0f, 1.0f);
    rig.renderBlocks(1);
    for (const MultiplierVoice& v : rig.multiplier.voices)
        if (v.state == MultiplierVoice::playing)
        {
            EXPECT_EQ(v.leftGain, 0.0f);
            EXPECT_EQ(v.rightGain, 0.0f);
        }
    for (int k = 0; k < 128; ++k)
        ASSERT_EQ(rig.left[k], 0.0f);
}

TEST(VoiceMultiplier, PitchStepsStayInTheModeRange)
{
    for (int mode : {0, 1})
    {
        MultiplierRig rig(0.5f / 1.091f, 1.0f);
        rig.stepTarget.base = 1.0f; // 10 % chance each way per segment
        rig.multiplier.setPitchStepMode(mode, 0, 0);
        bool stepped = false;
        for (int b = 0; b < 200; ++b)
        {
            rig.renderBlocks(1);
            for (const MultiplierVoice& v : rig.multiplier.voices)
            {
                ASSERT_GE(v.pitchSteps, mode == 0 ? 0 : -1);
                ASSERT_LE(v.pitchSteps, mode == 0 ? 1 : 0);
                stepped = stepped || v.pitchSteps != 0;
                if (v.pitchSteps == 1)
                {
                    EXPECT_FLOAT_EQ(v.levelTarget, 1.49831f); // a fifth, the stored ratio
                }
            }
        }
        EXPECT_TRUE(stepped) << mode;
    }
}

TEST(VoiceMultiplier, AddsIntoTheOutput)
{
    MultiplierRig rig(0.5f / 1.091f, 0.0f);
    float l[128], r[128];
    for (int k = 0; k < 128; ++k)
        l[k] = r[k] = 10.0f;
    rig.multiplier.render(l, r, 128, 0, nullptr, 1.0f, 0, 1);
    // With the last argument 1 the voices are added to the 10.0 already there; with 0, as in the
    // rig, the block is overwritten.
    EXPECT_FLOAT_EQ(l[0], 10.0f + rig.multiplier.voices[0].leftGain * 1.0f);
}

TEST(StereoSpread, LevelsPansAndRatios)
{
    FakeVoiceSource source;
    VoiceMixerSettings settings;
    settings.enabled[0] = 1;
    settings.level[0] = 0.75f;
    settings.pan[0] = 0.0f;
    settings.ratioA[0] = 2.0f;
    settings.ratioB[0] = 1.5f;
    settings.enabled[2] = 1;
    settings.level[2] = 0.75f;
    settings.pan[2] = 1.0f;
    settings.ratioA[2] = 0.5f;

    StereoSpreadUnit unit;
    XjAudioBuffer block;
    block.clear(64);
    EXPECT_EQ(unit.render(block, 0, nullptr, 1.0f), 0); // nothing bound yet
    unit.bind(&source);
    unit.setSettings(&settings, 1.0f);
    float list[64];
    for (float& f : list)
        f = 100.0f;
    EXPECT_EQ(unit.render(block, 1, list, 1.0f), 1);
    // The two ratios of a voice multiply: 2.0 * 1.5 = 3 for voice 0, so the list value 100 becomes
    // 300. Voice 2 leaves ratioB at its default and gets 0.5.
    EXPECT_EQ(source.frequencies[0], 440.0f * 3.0f);
    EXPECT_EQ(source.frequencies[2], 440.0f * 0.5f);
    EXPECT_EQ(source.lastListValue[0], 300.0f);
    EXPECT_EQ(source.lastListValue[2], 50.0f);
    EXPECT_EQ(source.phaseCalls, 0); // phase sync 1: phases untouched

    // Voice 0 hard left (left gain 1 - 0 = 1, right 0), voice 2 hard right.
    const float unity = faderToGain(0.75f);
    EXPECT_FLOAT_EQ(block.left()[10], unity * 1.0f);
    EXPECT_FLOAT_EQ(block.right()[10], unity * 2.0f);
    EXPECT_EQ(block.left()[64], 0.0f); // beyond the block's frames

    // A lower mix ramps from the previous spread gain.
    block.clear(64);
    unit.render(block, 0, nullptr, 0.0f);
    // The gain runs from 1 towards 0 over 64 frames as 1 - i / 64, so the last frame still has
    // 1/64; zero belongs to the next block.
    EXPECT_FLOAT_EQ(block.left()[0], unity);
    EXPECT_NEAR(block.left()[63], unity * (1.0f - 63.0f / 64.0f), 1e-6f);

    // With phase sync 0 the render does set phases; the count is the source's running total.
    unit.setSettings(&settings, 0.0f);
    unit.render(block, 0, nullptr, 1.0f);
    EXPECT_EQ(source.phaseCalls, 4);
}
