#include "engine/part/BrumeLFO.h"
#include "engine/part/LfoParams.h"
#include "engine/part/tests/ModulationTestPart.h"
#include "foundation/testing/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <thread>

namespace
{
constexpr int kLayerA = kLayerBase;

int lfoParam(int n, int k)
{
    return kLfoBase + 16 * n + k;
}

class Modulation : public ::testing::Test
{
protected:
    void SetUp() override
    {
        part = std::make_unique<ModulationTestPart>();
        part->setSampleRate(48000.0f);
        part->change(kLayerBase + 12, intToParam(2)); // no octave shift
    }
    PartModSources& sources() { return part->getModSources(); }
    std::unique_ptr<ModulationTestPart> part;
};
} // namespace

TEST(BrumeLFOTest, MixesTheSecondLfoByItsDepthAndScalesTheOutput)
{
    BrumeLFO lfo;
    lfo.setup(0.5f, 0.4f, 3.0f);
    lfo.scale = 2.0f;
    LFO plain = lfo; // the base LFO alone, from the same state
    for (int i = 0; i < 5; ++i)
        EXPECT_FLOAT_EQ(lfo.tick(100), 2.0f * plain.tick(100)) << i;

    // Depth 1 with the second LFO resting at 0 silences the output.
    lfo.secondOn = 1;
    lfo.secondDepth = 1.0f;
    lfo.second.setup(0.0f, 0.0f, 1.0f);
    EXPECT_FLOAT_EQ(lfo.second.tick(1), 0.0f);
    EXPECT_FLOAT_EQ(lfo.tick(100), 0.0f);
    EXPECT_FLOAT_EQ(lfo.output, 0.0f);
}

TEST(BrumeLFOTest, HalfDepthFollowsTheMixFormula)
{
    BrumeLFO lfo;
    lfo.setup(0.5f, 0.5f, 2.0f);
    lfo.secondOn = 1;
    lfo.secondDepth = 0.5f;
    lfo.second.setup(0.5f, 0.5f, 7.0f);
    lfo.scale = 1.5f;
    LFO base = lfo;
    LFO second = lfo.second;
    for (int i = 0; i < 4; ++i)
    {
        const float v = base.tick(64);
        const float s = second.tick(64);
        EXPECT_NEAR(lfo.tick(64), 1.5f * (0.5f * v * s + 0.5f * v), 1e-6f) << i;
    }
}

TEST_F(Modulation, LfoSourcePublishesItsValueGlobally)
{
    LFOModSource& lfo = sources().lfos[0];
    const float v = lfo.tick(256);
    EXPECT_FLOAT_EQ(lfo.source.value, v);
    EXPECT_EQ(lfo.source.perVoice, 0);
}

TEST_F(Modulation, UnroutedLfoFollowsItsDepthAndRateTargetsWithoutAdvancing)
{
    BrumeLFO& lfo = sources().lfos[2].lfo;
    const float phase = lfo.phase;
    part->change(lfoParam(2, 2), 0.6f); // swing
    part->change(lfoParam(2, 3), 0.5f); // rate: 0.5^3 x 48 = 6 Hz, free running
    part->tickModulationSources(128, false, true);
    EXPECT_FLOAT_EQ(lfo.depth, 0.3f);
    EXPECT_FLOAT_EQ(lfo.rate, 6.0f);
    EXPECT_FLOAT_EQ(lfo.phase, phase);

    // Routed, it advances and publishes.
    part->route(0, "LFO3", kLayerA + 6);
    part->tickModulationSources(128, false, true);
    EXPECT_NE(lfo.phase, phase);
    EXPECT_FLOAT_EQ(sources().lfos[2].source.value, lfo.output);
}

TEST_F(Modulation, RoutesReportTheLargestUpdateKindOfTheirTargets)
{
    ModMatrix& matrix = part->getModMatrix();
    int kind = -1;
    EXPECT_FALSE(matrix.routeKindOfSource(&sources().lfos[0].source, kind));
    part->route(0, "LFO1", kLayerA + 6); // tune: once per block
    ASSERT_TRUE(matrix.routeKindOfSource(&sources().lfos[0].source, kind));
    EXPECT_EQ(kind, 1);
    part->route(1, "LFO1", kLayerA + 15); // symmetry: several times per block
    ASSERT_TRUE(matrix.routeKindOfSource(&sources().lfos[0].source, kind));
    EXPECT_EQ(kind, 2);
}

TEST_F(Modulation, DualSourceCrossfadesItsTwoInputs)
{
    part->route(0, "DualSource", kLayerA + 6);
    part->change(2527, 0.8f);
    part->change(2528, 0.2f);
    const struct
    {
        float mix, expected;
    } cases[] = {{1.0f, 0.8f}, {0.0f, 0.2f}, {0.5f, 0.5f}};
    for (const auto& c : cases)
    {
        part->change(2529, c.mix);
        part->tickModulationSources(128, false, true);
        EXPECT_NEAR(sources().dualSource.value, c.expected, 1e-6f) << c.mix;
    }
}

TEST_F(Modulation, BiasSourcesFollowTheKeyAgainstTheirSplit)
{
    // Split key = trunc(br x 255.99) mod 128; below 0.5 the source rises under the split, above it over it.
    const struct
    {
        float br;
        bool times4;
        int key;
        float expected;
    } cases[] = {
        {0.25f, false, 60, 3.0f / 64.0f}, // split 63, three keys below
        {0.25f, false, 70, 0.0f},         // above the split: not triggered
        {0.75f, false, 70, 7.0f / 64.0f}, // split 63 again (191 mod 128), seven keys above
        {0.75f, true, 70, 28.0f / 64.0f}, // times four
        {0.75f, false, 63, 0.0f},         // on the split
    };
    for (const auto& c : cases)
    {
        part->change(2478, c.br);
        part->change(2486, intToParam(c.times4 ? 1 : 0));
        part->updateBiasSources(c.key, -1);
        EXPECT_FLOAT_EQ(sources().bias[0].value, c.expected) << c.br << " " << c.key;
    }
    // The octave step of layer A moves the split: step 1 shifts by 12.
    part->change(kLayerBase + 12, intToParam(1));
    part->change(2478, 0.25f);
    part->change(2486, intToParam(0));
    part->updateBiasSources(60, 5);
    EXPECT_FLOAT_EQ(sources().bias[0].value, 0.0f); // d = 12 - 63 + 60 = 9, above the split
    EXPECT_EQ(sources().bias[0].perVoice, 1);
}

TEST_F(Modulation, LfosRestartOnlyWhenSyncedAndByTheirResetMode)
{
    part->change(lfoParam(1, 3), 0.5f);
    part->change(lfoParam(1, 11), intToParam(3));
    EXPECT_EQ(part->restartLfos(1, 0), 0); // sync index 0: never

    part->change(lfoParam(1, 10), intToParam(12)); // synced
    EXPECT_EQ(part->restartLfos(1, 10), 1);
    EXPECT_FLOAT_EQ(sources().lfos[1].lfo.rate, lfoRateToHz(0.5f, true, part->getTempo()));

    part->change(lfoParam(1, 11), intToParam(2));
    EXPECT_EQ(part->restartLfos(1, -1), 0); // mode 2 needs a frame position
    EXPECT_EQ(part->restartAllLfos(0), 1);
    part->change(lfoParam(1, 11), intToParam(1));
    EXPECT_EQ(part->restartLfos(-1, 0), 0);
}

TEST(ModulationNames, PartsMadeTogetherNameEveryTargetAlike)
{
    // Two parts made at once on two threads name their targets side by side; a third is made after them.
    std::unique_ptr<ModulationTestPart> together[2];
    std::thread second([&] { together[1] = std::make_unique<ModulationTestPart>(); });
    together[0] = std::make_unique<ModulationTestPart>();
    second.join();
    ModulationTestPart after;

    const ModMatrix& reference = after.getModMatrix();
    ASSERT_GT(reference.getTargetCount(), 700);
    for (auto& part : together)
    {
        const ModMatrix& matrix = part->getModMatrix();
        ASSERT_EQ(matrix.getTargetCount(), reference.getTargetCount());
        for (int i = 0; i < reference.getTargetCount(); ++i)
        {
            EXPECT_EQ(matrix.getTargetParamId(i), reference.getTargetParamId(i)) << i;
            EXPECT_STREQ(matrix.getTargetName(i), reference.getTargetName(i)) << reference.getTargetParamId(i);
        }
        // Each id under its own key.
        const struct
        {
            int id;
            const char* name;
        } keys[] = {{kLayerA + 6, "A tune"}, {kLayerA + kLayerStride + 304, "B res"}, {kLayerA + 43, "A Toneped2"}};
        for (const auto& key : keys)
            EXPECT_STREQ(matrix.getTargetName(matrix.indexOfTargetId(key.id)), key.name);
    }
}

TEST_F(Modulation, PartParametersAreRegisteredOnceUnderTheirNames)
{
    ModMatrix& matrix = part->getModMatrix();
    const int count = matrix.getTargetCount();
    part->registerParameterTargets();
    EXPECT_EQ(matrix.getTargetCount(), count);

    const int ids[] = {2061,          2063,         2042,          kLayerA + 6,  kLayerA + 11,
                       kLayerA + 16,  kLayerA + 90, kLayerA + 151, kLayerA + 99, kLayerA + 414,
                       kLayerA + 148, 2494,         2505,          2527,         lfoParam(7, 3),
                       2536,          2537};
    for (int id : ids)
    {
        const int i = matrix.indexOfTargetId(id);
        ASSERT_GE(i, 0) << id;
        EXPECT_GT(std::strlen(matrix.getTargetName(i)), 0u) << id;
        EXPECT_EQ(matrix.getTarget(i)->paramId, id);
    }
    // Rack unit parameters (named by the unit a slot holds).
    for (int id :
         {kPartRackBase + 2, kAuxRackBase + 17 * 3 + 16, kLayerA + 3 * kLayerStride + 200 + 17 * 3 + 14})
        EXPECT_GE(matrix.indexOfTargetId(id), 0) << id;
    // The organ block's targets take its keys under the layer's "Tone" prefix.
    EXPECT_STREQ(matrix.getTargetName(matrix.indexOfTargetId(kLayerA + 43)), "A Toneped2");
    // A target is named by its parameter's key with the layer letter, as stored routes name it.
    EXPECT_STREQ(matrix.getTargetName(matrix.indexOfTargetId(kLayerA + 6)), "A tune");
    EXPECT_STREQ(matrix.getTargetName(matrix.indexOfTargetId(kLayerA + kLayerStride + 304)), "B res");
    // Names are unique, so routes can be stored by name.
    EXPECT_EQ(matrix.indexOfTargetName(matrix.getTargetName(matrix.indexOfTargetId(kLayerA + 6)), false),
              matrix.indexOfTargetId(kLayerA + 6));
    // Unit type and switch are not modulated; neither is the wave shaper's switch.
    for (int id : {kPartRackBase, kPartRackBase + 1, kLayerA + 409})
        EXPECT_LT(matrix.indexOfTargetId(id), 0) << id;
    EXPECT_GE(matrix.indexOfTargetName("FilterEnvDepth", false), 0);
    EXPECT_EQ(part->findParameterTarget(kLayerA + 15)->updateKind, 2);
    EXPECT_EQ(part->findParameterTarget(kLayerA + 11)->updateKind, 1);

    // A target takes the parameter's applied value as its base.
    part->change(kLayerA + 414, 0.3f);
    EXPECT_FLOAT_EQ(part->findParameterTarget(kLayerA + 414)->base, 0.3f);
}

TEST_F(Modulation, APassWithEverySourceRoutedAllocatesNothing)
{
    part->route(0, "LFO1", kLayerA + 15); // 32-frame chunks
    part->route(1, "ModEnv2", kLayerA + 6);
    part->route(2, "DualSource", kLayerA + 7);
    part->change(2503, intToParam(3)); // LFO 4 runs per voice
    part->route(3, "LFO4", kLayerA + 11);
    part->change(lfoParam(0, 7), 0.5f); // pulse LFO on
    part->tickModulationSources(128, true, false);

    AllocationCounter counter;
    for (int pass = 0; pass < 50; ++pass)
    {
        part->change(lfoParam(0, 2), 0.01f * static_cast<float>(pass)); // depth target changes every pass
        part->tickModulationSources(128, pass % 2 == 0, pass % 2 == 1);
    }
    EXPECT_EQ(counter.allocations(), 0);
}

TEST_F(Modulation, ControllerSourcesReapplyTheStoredRoutesToAMatrixOutOfStep)
{
    // The wheel drives layer A's tune through route 5; the matrix then loses the route's source, target and
    // depth behind the parameters' back. Re-applying restores it from the stored parameters once the audio
    // side drains.
    ModMatrix& matrix = part->getModMatrix();
    part->route(5, "Wheel", kLayerA + 6, 0.25f);
    const int source = matrix.getSlotSource(5);
    const int target = matrix.getSlotTarget(5);
    ASSERT_GE(source, 0);
    ASSERT_GE(target, 0);
    matrix.setSlotSource(-1, 5);
    matrix.setSlotTarget(-1, 5);
    matrix.setSlotDepth(5, 1.0f);
    ASSERT_LT(matrix.getSlotSource(5), 0);

    part->reapplyControllerSources();
    EXPECT_LT(matrix.getSlotSource(5), 0) << "applied by the audio side, not by the caller";
    part->drainAll();
    EXPECT_EQ(matrix.getSlotSource(5), source);
    EXPECT_EQ(matrix.getSlotTarget(5), target);
    EXPECT_FLOAT_EQ(matrix.getSlot(5)->hi, 0.25f);
    EXPECT_FLOAT_EQ(part->getParameter(kRoutingBase + 7 * 5 + 3), 0.25f);
}
