/*
 * Checks what a parameter change sets off inside a part beyond storing the value: wrapped or
 * refused values, changes passed on to layers and targets, and settings handed to filters, LFOs,
 * wave shaper and harmonia. The fixture builds a fresh part for each of its tests, and values go
 * in through setParameter or change and are read back from the parameters or from the settings
 * object they feed. The filter's effect is also measured on rendered audio. The harmonia tests at
 * the end call the free functions on plain settings, without a part.
 */
#include "engine/part/HarmoniaSettings.h"
#include "engine/part/tests/ModulationTestPart.h"
#include "engine/voice/TuningTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>

namespace
{
constexpr int kLayerA = kLayerBase;
constexpr int kRouteSource = kRoutingBase;
constexpr int kRouteTarget = kRoutingBase + 1;

/** A part whose output stage a test can drive directly. */
class OutputTestPart : public ModulationTestPart
{
public:
    using SynthEngine::processPartOutput;
};

class ParamChange : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A new part for each test keeps routes, custom controls and filter state from leaking
        // between tests. The rate must match the 48000 used to generate the sine in outputRms.
        part = std::make_unique<OutputTestPart>();
        part->setSampleRate(48000.0f);
    }
    float get(int id) { return part->getParameter(id); }
    std::unique_ptr<OutputTestPart> part;
};

/** RMS of the part's output for a sine of hz pushed through the output stage in 128-frame blocks. */
float outputRms(OutputTestPart& part, float hz)
{
    XjAudioBuffer buffer;
    double sum = 0.0;
    int frames = 0;
    for (int block = 0; block < 40; ++block)
    {
        buffer.clear(128);
        for (int i = 0; i < 128; ++i)
        {
            // The phase counts frames across blocks (128 * block + i). Restarting it in each block
            // would add clicks, whose wide spectrum would spoil the measured level.
            const float v = 0.5f * std::sin(2.0f * std::numbers::pi_v<float> * hz *
                                            static_cast<float>(128 * block + i) / 48000.0f);
            buffer.left()[i] = buffer.right()[i] = v;
        }
        part.processPartOutput(128, buffer, 1);
        // Blocks 20 to 39 are measured, which is 2560 frames or about 53 ms. The skipped half also
        // absorbs what an earlier call left in the filter.
        if (block < 20) continue; // the crossfade and the filter settle first
        for (int i = 0; i < 128; ++i, ++frames)
            sum += static_cast<double>(buffer.left()[i]) * buffer.left()[i];
    }
    return static_cast<float>(std::sqrt(sum / frames));
}
} // namespace

// When a text comes with the change, it decides the step and the 0.5 beside it does not. An
// unknown source falls back to step 1, but an unknown target falls back to 0.
TEST_F(ParamChange, RoutesAcceptSourceAndTargetNames)
{
    ModMatrix& matrix = part->getModMatrix();
    part->setParameter(kRouteSource, 0.5f, "LFO2", 1);
    EXPECT_EQ(part->stepped(kRouteSource), 2);
    part->setParameter(kRouteSource, 0.5f, "off", 1);
    EXPECT_EQ(part->stepped(kRouteSource), 0);
    part->setParameter(kRouteSource, 0.5f, "no such source", 1);
    EXPECT_EQ(part->stepped(kRouteSource), 1);

    const char* name = matrix.getTargetName(matrix.indexOfTargetId(kLayerA + 6));
    part->setParameter(kRouteTarget + 7, 0.0f, name, 1);
    // Targets are stored as index + 1, which leaves 0 for no target. Routes lie 7 ids apart, so +
    // 7 is the second route's target.
    EXPECT_EQ(part->stepped(kRouteTarget + 7), 1 + matrix.indexOfTargetId(kLayerA + 6));
    part->setParameter(kRouteTarget + 7, 0.5f, "no such target", 1);
    EXPECT_EQ(part->stepped(kRouteTarget + 7), 0);
}

TEST_F(ParamChange, OrbCoordinatesWrapIntoTheUnitRange)
{
    const struct
    {
        // 2.3 and -0.25 wrap by whole turns to 0.3 and 0.75. Values as far out as -10.5 give 0
        // instead; plain wrapping would have made that one 0.5.
        float in, out;
    } cases[] = {{2.3f, 0.3f}, {-0.25f, 0.75f}, {11.0f, 0.0f}, {-10.5f, 0.0f}, {0.4f, 0.4f}};
    for (const auto& c : cases)
        for (int id : {2536, 2537})
        {
            part->setParameter(id, c.in);
            EXPECT_NEAR(get(id), c.out, 1e-5f) << c.in;
        }
    part->setParameter(2536, 0.6f);
    part->setParameter(2544, 1.0f); // the orb animates: the angle is not stored
    part->setParameter(2536, 0.2f);
    EXPECT_FLOAT_EQ(get(2536), 0.6f);
}

TEST_F(ParamChange, SceneButtonsSelectTheSceneAndSpringBack)
{
    // The buttons 2681 to 2688 stand for scenes 0 to 7, so 2684 selects 2684 - 2681 = 3. The
    // button itself reads 0 again afterwards.
    part->setParameter(2684, 1.0f);
    EXPECT_EQ(part->stepped(2690), 3);
    for (int id = 2681; id <= 2688; ++id)
        EXPECT_EQ(get(id), 0.0f) << id;
    part->setParameter(2690, intToParam(5));
    // Writing 0 is a release and must not select a scene; otherwise 2690 would change from 5 to 1.
    part->setParameter(2682, 0.0f);
    EXPECT_EQ(part->stepped(2690), 5);
}

TEST_F(ParamChange, CustomControlsMoveTheirTargets)
{
    // Knob 0 drives the glide time through a half-height curve, and custom control 1 (not moved).
    CustomControlInfo knob;
    knob.kind = 1;
    for (int id : {2551, kCustomControlBase + 1})
    {
        CustomParameterTarget t;
        t.parameterId = id;
        // Halving the height of point 1 makes the curve reach 0.5 at full travel, so the knob at
        // 0.6 gives 0.6 * 0.5 = 0.3.
        t.pointAt(1)->y = 0.5f;
        knob.addTargetCurve(t, false);
    }
    ASSERT_TRUE(part->storeCustomControl(0, knob));
    // Step selector 2 drives two layer parameters by position.
    CustomControlInfo selector;
    selector.kind = 10;
    for (int id : {kLayerA + 26, kLayerA + kLayerStride + 26})
    {
        CustomParameterTarget t;
        t.parameterId = id;
        // A selector takes its target value straight from the entry for its step: step 0 gives 0.1
        // to both, step 1 gives 0.7 to layer A and 0.2 to layer B.
        t.positions[0] = 0.1f;
        t.positions[1] = id == kLayerA + 26 ? 0.7f : 0.2f;
        selector.addTargetCurve(t, false);
    }
    ASSERT_TRUE(part->storeCustomControl(2, selector));

    part->setParameter(kCustomControlBase, 0.6f);
    EXPECT_FLOAT_EQ(get(kCustomControlBase), 0.6f);
    EXPECT_FLOAT_EQ(get(2551), 0.3f);
    for (int layer = 0; layer < 4; ++layer) // the target's own side effects ran too
        EXPECT_FLOAT_EQ(get(kLayerBase + kLayerStride * layer + 13), 0.3f) << layer;
    // A custom control does not move another one, even when that one is listed among its targets.
    // This also rules out controls that drive each other in a loop.
    EXPECT_FLOAT_EQ(get(kCustomControlBase + 1), 0.0f);

    part->setParameter(kCustomControlBase + 2, intToParam(1));
    EXPECT_FLOAT_EQ(get(kLayerA + 26), 0.7f);
    EXPECT_FLOAT_EQ(get(kLayerA + kLayerStride + 26), 0.2f);
    part->setParameter(kCustomControlBase + 2, intToParam(0));
    EXPECT_FLOAT_EQ(get(kLayerA + 26), 0.1f);

    // A control without targets only stores its value.
    part->setParameter(kCustomControlBase + 3, 0.9f);
    EXPECT_FLOAT_EQ(get(kCustomControlBase + 3), 0.9f);
    EXPECT_FLOAT_EQ(get(kLayerA + 26), 0.1f);
}

// A part-wide parameter is copied into the matching parameter of the four layers: glide time into
// layer offset 13, thinning into offset 26 of the multisample blocks, which lie 34 ids apart.
TEST_F(ParamChange, SharedChangesReachEveryLayer)
{
    part->setParameter(2551, 0.4f); // glide time
    part->setParameter(3, 1.0f);    // thinning
    for (int layer = 0; layer < 4; ++layer)
    {
        EXPECT_FLOAT_EQ(get(kLayerBase + kLayerStride * layer + 13), 0.4f) << layer;
        EXPECT_FLOAT_EQ(get(kMultisampleBase + 34 * layer + 26), 1.0f) << layer;
    }
    EXPECT_FLOAT_EQ(get(2551), 0.4f);

    // While an archive is read the thinning switch stays on its own.
    part->setReadingArchive(true);
    // The switch is not passed on during a read, so the layer keeps the 1.0 set above.
    part->setParameter(3, 0.0f);
    part->setReadingArchive(false);
    EXPECT_FLOAT_EQ(get(kMultisampleBase + 26), 1.0f);
    // A patch read that has ended leaves the next render silent, and changes act as usual meanwhile.
    part->setLoadingState(2);
    // Loading state 2 must not be mistaken for a read in progress: here the same change does reach
    // the layer.
    part->setParameter(3, 0.0f);
    EXPECT_FLOAT_EQ(get(kMultisampleBase + 26), 0.0f);
}

// Switching layer offset 31 on redirects routes aimed at that layer's offset 6 to its offset 18,
// and switching it off brings them back. Routes of other layers must keep their target.
TEST_F(ParamChange, PitchSyncToggleMovesTheLayersTuneRoutes)
{
    ModMatrix& matrix = part->getModMatrix();
    part->route(0, "LFO1", kLayerA + 6);
    part->route(1, "LFO2", kLayerA + kLayerStride + 6); // layer B's tune stays
    part->setParameter(kLayerA + 31, 1.0f);
    EXPECT_EQ(part->stepped(kRouteTarget), 1 + matrix.indexOfTargetId(kLayerA + 18));
    EXPECT_EQ(part->stepped(kRouteTarget + 7), 1 + matrix.indexOfTargetId(kLayerA + kLayerStride + 6));
    part->setParameter(kLayerA + 31, 0.0f);
    EXPECT_EQ(part->stepped(kRouteTarget), 1 + matrix.indexOfTargetId(kLayerA + 6));
}

TEST_F(ParamChange, VelocityCurveAtItsCentreIsTheIdentity)
{
    for (int id = 2514; id <= 2517; ++id)
        part->setParameter(id, 0.5f);
    for (int v = 0; v < 128; ++v)
        EXPECT_EQ(part->velocityCurveValue(v), v) << v;
    // At full gain even velocity 0 reaches 127, and velocity 127 stays there, so the result does
    // not leave the 0 to 127 range.
    part->setParameter(2516, 1.0f); // gain lifts the whole curve
    EXPECT_EQ(part->velocityCurveValue(0), 127);
    EXPECT_EQ(part->velocityCurveValue(127), 127);
}

TEST_F(ParamChange, MasterFilterBypassesAtItsOpenEnds)
{
    // A low-pass is bypassed near the top of its travel and a high-pass near the bottom, since
    // there each would pass the whole band. The last row shows that the end depends on the mode:
    // 1.0 does not bypass a high-pass.
    const struct
    {
        float cutoff;
        bool highPass, bypassed;
    } cases[] = {{1.0f, false, true},  {0.995f, false, true}, {0.5f, false, false},
                 {0.005f, true, true}, {0.5f, true, false},   {1.0f, true, false}};
    for (const auto& c : cases)
    {
        part->change(2525, c.highPass ? 1.0f : 0.0f);
        part->change(2523, c.cutoff);
        EXPECT_EQ(part->isMasterFilterBypassed(), c.bypassed) << c.cutoff << " " << c.highPass;
    }
    part->change(2525, 0.0f);
    part->change(2524, 0.25f);
    part->change(2523, 0.3f);
    // The low-pass uses the lower half of the filter's travel, so 0.3 becomes position 0.15, and
    // on the filter's -1 to 1 scale that is 2 * 0.15 - 1 = -0.7.
    EXPECT_FLOAT_EQ(part->getToneFilter(1).getParameter(0), 0.3f - 1.0f); // low-pass half: position 0.15
    EXPECT_FLOAT_EQ(part->getToneFilter(0).getParameter(1), 0.25f);
}

TEST_F(ParamChange, MasterFilterDampsTheOutputOnlyWhileEngaged)
{
    const float open = outputRms(*part, 8000.0f);
    // A sine of amplitude 0.5 has an RMS of 0.5 / sqrt(2), about 0.354, so the untouched output
    // stage passes the signal at unity gain.
    EXPECT_NEAR(open, 0.5f / std::sqrt(2.0f), 0.02f);
    part->change(2525, 0.0f);
    part->change(2523, 0.2f); // low-pass far below 8 kHz
    EXPECT_LT(outputRms(*part, 8000.0f), 0.1f * open);
    part->change(2523, 1.0f); // bypassed again: the crossfade returns to the dry signal
    EXPECT_NEAR(outputRms(*part, 8000.0f), open, 0.01f);
}

TEST_F(ParamChange, LfoParametersReachThePartLfo)
{
    LFOModSource& lfo = part->getModSources().lfos[3];
    // Each LFO owns 16 consecutive ids, so the fourth one starts 48 after the base.
    const int base = kLfoBase + 16 * 3;
    // This float acts as a switch: 0.3 selects bipolar and 0.7 unipolar. The second change must
    // reach both the mod source and the LFO inside it.
    part->change(base + 15, 0.3f);
    EXPECT_EQ(lfo.source.bipolar, 1);
    part->change(base + 15, 0.7f);
    EXPECT_EQ(lfo.source.bipolar, 0);
    EXPECT_EQ(lfo.lfo.unipolar, 1);
    part->change(base + 7, 0.25f); // pulse mix
    EXPECT_EQ(lfo.lfo.secondOn, 1);
    EXPECT_FLOAT_EQ(lfo.lfo.secondDepth, 0.25f);
    part->change(base + 9, 1.0f);
    EXPECT_FLOAT_EQ(lfo.lfo.scale, 10.0f);
    part->change(base + 3, 0.5f);
    EXPECT_FLOAT_EQ(lfo.lfo.rate, 6.0f);
}

TEST_F(ParamChange, LayerSettingsTakeTheirBlocks)
{
    // The layer's blocks start at fixed offsets from b: harmonia at 102, filter at 300, wave
    // shaper at 409.
    const int b = kLayerBase + kLayerStride * 2;
    part->change(b + 300 + 5, 0.7f); // filter key tracking
    EXPECT_FLOAT_EQ(part->getFilterSettings(2).ownerValues[0], 0.7f);

    WaveShaperSettings& shaper = part->getWaveShaper(2);
    part->change(b + 409, intToParam(1));
    part->change(b + 409 + 5, 0.6f);
    part->change(b + 409 + 10, 0.9f);
    EXPECT_EQ(shaper.on, 1);
    EXPECT_FLOAT_EQ(shaper.mix, 0.6f);
    EXPECT_FLOAT_EQ(shaper.mogrify2, 0.9f);

    HarmoniaSettings& harmonia = part->getHarmonia(2);
    part->change(b + 102 + 1, 1.0f);            // voice 2 on
    part->change(b + 102 + 16, 0.5f);           // voice 2 tune centred
    // Steps are offset by 24 so that a parameter can express downward shifts: 31 - 24 = 7
    // semitones.
    part->change(b + 102 + 21, intToParam(31)); // voice 2: a fifth up
    EXPECT_EQ(harmonia.on[1], 1);
    EXPECT_EQ(harmonia.tune[1], 1.0f);
    EXPECT_EQ(harmonia.semitones[1], 7);
    part->change(b + 102 + 17, 1.0f);
    // Tune is kept as a frequency ratio. The centre gives 1.0 and the top end 2^(1/12) = 1.059463,
    // one semitone up.
    EXPECT_NEAR(harmonia.tune[2], 1.059463f, 1e-6f);
}

TEST(HarmoniaTest, IgnoresIndexesOutsideItsBlock)
{
    HarmoniaSettings h;
    // These indexes fall in gaps around the harmonia parameters. They must leave the changed flag
    // at 0, while 45, the mode, sets it.
    for (int k : {4, 9, 44, 46, 47})
        applyHarmoniaParameter(k, 1.0f, h);
    EXPECT_EQ(h.changed, 0);
    applyHarmoniaParameter(45, intToParam(1), h);
    EXPECT_EQ(h.mode, 1);
    EXPECT_EQ(h.changed, 1);
}

TEST(HarmoniaTest, SemitonesOutsideTheRangeStopAtItsEnds)
{
    HarmoniaSettings h;
    // Converting a float this large to int is undefined in C++, so it has to be limited to the
    // parameter range first. The low end then gives 0 - 24 = -24.
    applyHarmoniaParameter(20, -1.0e30f, h);
    EXPECT_EQ(h.semitones[0], -24);
    applyHarmoniaParameter(21, 1.0e30f, h);
    EXPECT_EQ(h.semitones[1], paramToInt(1.0f) - 24);
    applyHarmoniaParameter(22, intToParam(31), h);
    EXPECT_EQ(h.semitones[2], 7);
}

TEST(HarmoniaTest, ScaleStepsWalkTheScaleBothWays)
{
    // The eighth entry repeats the root an octave higher. Larger step counts go on into the next
    // octave: 9 steps are 7 + 2, so 12 + 4 = 16.
    const int major[8] = {0, 2, 4, 5, 7, 9, 11, 12};
    const struct
    {
        // The result is relative to the key played, not to the scale's root. For D up two steps
        // the scale moves from 2 to 5, giving 3. For E down nine steps, degree 2 - 9 = -7 is the
        // root an octave down, so -12 - 4 = -16.
        int keyClass, degrees, expected;
    } cases[] = {
        {0, 2, 4},   // C up a third: E
        {2, 2, 3},   // D up a third: F
        {1, 2, 4},   // C# counts from C: F
        {0, 7, 12},  // an octave
        {0, 9, 16},  // a tenth
        {0, -1, -1}, // down a step: B
        {4, -9, -16} // E down a tenth: C
    };
    for (const auto& c : cases)
        EXPECT_EQ(scaleStep(c.keyClass, c.degrees, major), c.expected) << c.keyClass << " " << c.degrees;
}

TEST(HarmoniaTest, RatiosFollowTheTuning)
{
    TuningTable tuning;
    HarmoniaSettings h;
    h.semitones[0] = 7;
    h.semitones[1] = 0;
    h.semitones[2] = -12;
    h.semitones[3] = 2;
    float ratios[4];
    // In mode 0 the entries are plain semitones, and each ratio is 2^(semitones / 12) under the
    // default tuning.
    computeHarmoniaRatios(h, 60, tuning, ratios);
    EXPECT_NEAR(ratios[0], std::pow(2.0f, 7.0f / 12.0f), 1e-4f);
    EXPECT_FLOAT_EQ(ratios[1], 1.0f);
    EXPECT_NEAR(ratios[2], 0.5f, 1e-5f);

    // The mode packs scale and key as 1 + 12 * scale + key, here 1 + 12 + 9 = 22. With a scale
    // chosen, semitones[3] = 2 counts scale steps instead, and two steps up in minor are 3
    // semitones.
    h.mode = 1 + 12 * 1 + 9; // minor from A
    computeHarmoniaRatios(h, 69, tuning, ratios);
    EXPECT_NEAR(ratios[3], std::pow(2.0f, 3.0f / 12.0f), 1e-4f); // two degrees up from A minor's root: C
}
