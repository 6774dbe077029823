/*
 * Builds a SynthEngine and checks the layout that presets and routes rely on: parameter bases,
 * block names, modulation-source numbers, pool sizes and default controllers. The engines come
 * from one helper in which the tests vary just the number of modulation envelopes. Most checks
 * read a newly built engine; the thinning test instead changes parameters step by step, and each
 * step builds on the ones before.
 */
#include "engine/part/PartParamLayout.h"
#include "engine/part/SynthEngine.h"

#include <gtest/gtest.h>

namespace
{
// The tests here pass 4 or 2 for modEnvCount and leave skip at its default.
std::unique_ptr<SynthEngine> makePart(int modEnvCount, bool skip = true)
{
    return std::make_unique<SynthEngine>(nullptr, 128, kPartParameterCount, skip, kModEnvelope2Base, true,
                                         modEnvCount);
}
} // namespace

TEST(SynthEngine, LayersGetTheirBasesAndNames)
{
    auto part = makePart(4);
    // Layers are 422 ids apart: 7, 7 + 422 = 429, 851, 1273. Each filter block sits 300 ids into
    // its layer, so layer 1's starts at 729.
    const int bases[] = {7, 429, 851, 1273};
    const char* names[] = {"Voice1", "Voice2", "Voice3", "Voice4"};
    XjString name;
    for (int layer = 0; layer < 4; ++layer)
    {
        VoiceParamBlock& block = part->getLayer(layer).getBlock();
        EXPECT_EQ(block.getBaseIndex(), bases[layer]);
        EXPECT_EQ(block.getFilterBlock().getBaseIndex(), bases[layer] + 300);
        block.getName(name);
        EXPECT_STREQ(name.getText(), names[layer]);
        EXPECT_TRUE(part->getLayer(layer).getRack().isReblocking());
    }
    part->getEngineBlock().getName(name);
    EXPECT_STREQ(name.getText(), "SynthEngine");
    EXPECT_EQ(part->getEngineBlock().getBaseIndex(), 2473);
    EXPECT_EQ(part->getParameterCount(), 2936);
    EXPECT_TRUE(part->getPartRack().isReblocking());
    EXPECT_TRUE(part->getAuxRack().isEmpty());
}

// Source numbers have to stay fixed because routes store them as number + 1; inserting a source
// would make stored routes point at its neighbours.
TEST(SynthEngine, RegistersFiftySixSourcesInTheirFixedOrder)
{
    auto part = makePart(4);
    ModMatrix& m = part->getModMatrix();
    ASSERT_EQ(m.getSourceCount(), 56);
    // Samples of the order, not the full list. The layer envelopes come in pairs from 29, FENV
    // before AENV, so layer D's AENV is 29 + 2 * 3 + 1 = 36.
    const std::pair<int, const char*> expected[] = {
        {0, "LFO1"},          {7, "LFO8"},          {8, "Alt"},
        {12, "Random"},       {15, "Random4"},      {16, "Random Unipolar"},
        {17, "Bias1"},        {25, "Constant"},     {26, "ConstantBi"},
        {28, "Key"},          {29, "Layer A FENV"}, {30, "Layer A AENV"},
        {36, "Layer D AENV"}, {37, "ModEnv1"},      {40, "ModEnv4"},
        {41, "xModEnv5"},     {43, "SceneSel"},     {44, "Wheel"},
        {50, "Sustain"},      {54, "Hold2"},        {55, "DualSource"},
    };
    for (const auto& [number, name] : expected)
        EXPECT_STREQ(m.getSourceName(number), name) << number;
    EXPECT_EQ(m.isSourceBipolar(0), 1);
    EXPECT_EQ(m.isSourceBipolar(12), 1);
    EXPECT_EQ(part->getModSources().constantBipolar.bipolar, 2);
    EXPECT_GE(m.indexOfTargetName("Note volume", false), 0);
}

// Unused envelopes keep their numbers under an x name, so 37 to 42 stay filled. SceneSel, number
// 43 in an engine with four envelopes, is gone: Wheel moves from 44 to 43 and the total drops from
// 56 to 55.
TEST(SynthEngine, TwoModulationEnvelopesRenameTheRestAndDropSceneSelect)
{
    auto part = makePart(2);
    ModMatrix& m = part->getModMatrix();
    EXPECT_EQ(m.getSourceCount(), 55);
    EXPECT_STREQ(m.getSourceName(38), "ModEnv2");
    EXPECT_STREQ(m.getSourceName(39), "xModEnv3");
    EXPECT_STREQ(m.getSourceName(42), "xModEnv6");
    EXPECT_STREQ(m.getSourceName(43), "Wheel");
}

TEST(SynthEngine, PoolsTextParametersAndControllerDefaults)
{
    auto part = makePart(4);
    EXPECT_EQ(part->getSlicedLoopOscPool().getCount(), 0); // made with the first layer groove
    EXPECT_EQ(part->getSampledWaveOscPool().getCount(), 0);
    EXPECT_EQ(part->getNotePool().getCount(), 65); // every note is made before the first render
    // Middle of the 14-bit range 0 to 16383, so no bend is applied at the start.
    EXPECT_EQ(part->getPitchBendValue(), 8192.0f);
    // Six envelopes exist although the engine was built with a count of four.
    for (int k = 0; k < 6; ++k)
        EXPECT_NE(part->getModEnvelope(k), nullptr);
    EXPECT_NE(part->getLayer(3).getEnvelopeShape(3), nullptr);
    EXPECT_NE(part->getLayer(3).getFilterEnvelopeSource(), nullptr);
    // 317 and 739 are offset 310 in layers 0 and 1, the filter-module name; 427 and 1693 are
    // offset 420 in layers 0 and 3; 2513 is 40 past the engine block's base of 2473.
    for (int id : {2513, 317, 427, 739, 1693})
        EXPECT_TRUE(part->isStringParameter(id)) << id;

    ModControllerMap& map = part->getControllerMap();
    EXPECT_EQ(map.getEntry(0).kind, 0xB0);
    EXPECT_EQ(map.getEntry(0).number, 1);
    EXPECT_EQ(map.getEntry(2).kind, 0xE0);
    map.setEntry(6, 0xB0, 20);
    map.setEntry(7, 0xB0, 21);
    // Called with 6, this resets entry 6 from 20 to 64 but leaves entry 7 at 21.
    setDefaultControllerAssignments(map, 6);
    EXPECT_EQ(map.getEntry(6).number, 64);
    EXPECT_EQ(map.getEntry(7).number, 21);
}

// Derives the thinning in effect for layer 1 from a requested rule and that layer's sound
// parameters. One effective object is reused, so each call has to overwrite the previous result.
TEST(SynthEngine, EffectiveThinningFollowsTheLayerSoundParameters)
{
    auto part = makePart(4);
    const int base = kMultisampleBase + 34 * 1;
    ThinningRule requested(1), effective;
    requested.ThinRelRR = 0;

    part->setParameter(base + 26, 0.0f); // thinning off
    part->deriveEffectiveThinning(1, 0, requested, effective);
    EXPECT_EQ(effective.ThinV + effective.ThinP + effective.ThinRR + effective.ThinL, 0);

    part->setParameter(base + 26, 1.0f);
    for (int sublayer = 0; sublayer < 4; ++sublayer) // only sublayer 2 active
        part->setParameter(base + 5 + sublayer, sublayer == 2 ? 1.0f : 0.0f);
    part->deriveEffectiveThinning(1, 0, requested, effective);
    EXPECT_EQ(effective.ThinV, 5);
    EXPECT_TRUE(effective.isSublayerEnabled(2));
    EXPECT_FALSE(effective.isSublayerEnabled(0));

    // Thinning is still on and sublayer 2 still the active one. A request of 0 must come out as 1
    // here.
    requested.ThinRR = 0;
    part->deriveEffectiveThinning(1, 1, requested, effective);
    EXPECT_EQ(effective.ThinRR, 1);

    // Reverse changes ThinV from 5 to 4 for the same sublayer setting.
    part->setParameter(base + 28, 1.0f); // reverse
    part->deriveEffectiveThinning(1, 0, requested, effective);
    EXPECT_EQ(effective.ThinV, 4);
    EXPECT_EQ(effective.ThinP, 36);
}
