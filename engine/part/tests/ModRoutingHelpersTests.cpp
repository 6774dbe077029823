/*
 * Checks the helpers that translate between parameter ids, modulation routings and effect racks.
 * The fixture registers named sources and targets in a real matrix, and its route() writes a
 * routing's parameters into the engine, which the helpers then read back, clear, swap or describe.
 * Envelope sources and racks come from a fake host. The plain test at the top pins the id
 * arithmetic that the later ones rely on, and the last two tests put a rack behind the host to
 * list effect parameters beside their targets.
 */
#include "effects/rack/EffRack.h"
#include "engine/part/tests/TestEffectUnit.h"
#include "effects/rack/EffectTypeRegistry.h"
#include "engine/modulation/ModMatrix.h"
#include "engine/part/ModRoutingHelpers.h"
#include "engine/part/tests/PartTestSupport.h"
#include "foundation/ChoiceValues.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
// Answers only what the tests set up: envelope sources stay null until SetUp fills the first two,
// and rack 4 is the one rack that can exist. Other rack numbers give null, which the listing has
// to tolerate.
class FakeRoutingHost : public ModRoutingHost
{
public:
    ModSource* getModEnvelopeSource(int k) override { return k >= 0 && k < 6 ? envelopeSources[k] : nullptr; }
    int getModEnvelopeStageCount(int k) override { return k == 1 ? 4 : 6; }
    EffRack* getRack(int rack) override { return rack == 4 ? partRack : nullptr; }
    ModSource* envelopeSources[6] = {};
    EffRack* partRack = nullptr;
};

/** A part-sized engine with a matrix of named sources and targets. */
class RoutingFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const char* name : {"LFO1", "LFO2", "LFO3", "Random", "Random2", "Velo", "Bias2", "Layer B FENV",
                                 "Layer C AENV", "ModEnv1", "ModEnv2", "Wheel", "Legato", "Hold2", "SceneSel"})
            addSource(name);
        // These indexes follow the order of the name list above: ModEnv1 is the tenth name and
        // ModEnv2 the eleventh. Inserting a name before them shifts both.
        host.envelopeSources[0] = sources[9].get();
        host.envelopeSources[1] = sources[10].get();
        for (auto [name, id] : std::vector<std::pair<const char*, int>>{
                 {"B Cutoff", 500}, {"Bright", 2400}, {"A Pan", 20}, {"E1 P3", 2340}, {"E2 P3", 2357}})
            addTarget(name, id);
    }

    void addSource(const char* name)
    {
        // Each source is allocated on its own because the matrix is given its address; growing the
        // vector moves the owning pointers, not the sources.
        sources.push_back(std::make_unique<ModSource>());
        matrix.addSource(sources.back().get(), name);
    }
    void addTarget(const char* name, int id)
    {
        targets.push_back(std::make_unique<ModTarget>());
        matrix.addTarget(targets.back().get(), name, id, nullptr, 0);
    }
    int sourceNumber(const char* name)
    {
        for (int i = 0; i < matrix.getSourceCount(); ++i)
            if (std::string(matrix.getSourceName(i)) == name)
                return i;
        return -1;
    }
    /** Routes source to the target with parameter id, in routing r. */
    void route(int r, const char* source, int targetId)
    {
        // A routing's first field holds the source and the next one the target, both stored one
        // up. A name or id that is not found (-1) is therefore stored as 0.
        engine.setParameter(ModRoutingHelpers::routingFirstId(r), intToParam(sourceNumber(source) + 1));
        engine.setParameter(ModRoutingHelpers::routingFirstId(r) + 1, intToParam(matrix.indexOfTargetId(targetId) + 1));
    }
    int targetIdOf(int r)
    {
        // The helper answers with a matrix index, which depends on registration order, so tests
        // compare the parameter id behind it. A cleared routing gives -1.
        const int t = helpers.routingTarget(r);
        return t >= 0 ? matrix.getTargetParamId(t) : -1;
    }

    RecordingEngine engine{2936};
    ModMatrix matrix;
    FakeRoutingHost host;
    // Built from the engine, matrix and host above, so those must stay declared before it.
    ModRoutingHelpers helpers{engine, matrix, host};
    std::vector<std::unique_ptr<ModSource>> sources;
    std::vector<std::unique_ptr<ModTarget>> targets;
};
} // namespace

TEST(ModRoutingHelpers, IdsAndBases)
{
    // Routings take seven ids each from 1695 on, and results are clamped to 0..47. So 1702 opens
    // routing 1, 2031 lies one past the last routing and still gives 47, and index 60 gives 1695 +
    // 7 x 47 = 2024.
    EXPECT_EQ(ModRoutingHelpers::routingIndexOf(2031), 47);
    EXPECT_EQ(ModRoutingHelpers::routingIndexOf(1694), 0);
    EXPECT_EQ(ModRoutingHelpers::routingIndexOf(1702), 1);
    EXPECT_EQ(ModRoutingHelpers::routingIndexOf(9999), 47);
    EXPECT_EQ(ModRoutingHelpers::routingFirstId(-4), 1695);
    EXPECT_EQ(ModRoutingHelpers::routingFirstId(60), 2024);
    // The first envelope stands apart at 2298; the other five follow from 2716 in steps of 37. An
    // index past the sixth gives -1.
    const int modBases[] = {2298, 2716, 2753, 2790, 2827, 2864, -1};
    for (int k = 0; k < 7; ++k)
        EXPECT_EQ(ModRoutingHelpers::modEnvBase(k), modBases[k]) << k;
    EXPECT_EQ(ModRoutingHelpers::ampEnvBase(1), 173 + 422);
    EXPECT_EQ(ModRoutingHelpers::filterEnvBase(3), 277 + 3 * 422);
    EXPECT_EQ(ModRoutingHelpers::pitchEnvBase(0), 386);
    EXPECT_EQ(ModRoutingHelpers::pitchEnvBase(4), -1);
    int a = 0;
    int b = 0;
    // A negative layer code and an effect unit's first id are both accepted: -999 gives the pair
    // in the layer block at 429, while 2352 gives the ids two and three above it.
    ModRoutingHelpers::controlPairIds(-999, a, b);
    EXPECT_EQ(a, 429 + 301);
    EXPECT_EQ(b, 429 + 302);
    ModRoutingHelpers::controlPairIds(2352, a, b);
    EXPECT_EQ(a, 2354);
    EXPECT_EQ(b, 2355);
}

TEST_F(RoutingFixture, ClearLayerRoutingsNeedsTheLetterAndABlank)
{
    route(0, "LFO1", 500);  // "B Cutoff"
    route(1, "LFO2", 2400); // "Bright"
    route(2, "Velo", 20);   // "A Pan"
    // "Bright" also begins with B but has no blank after it, so its routing stays. The call
    // returns 0 although it cleared routing 0, so the result does not report a change.
    EXPECT_EQ(helpers.clearLayerRoutings(1), 0);
    EXPECT_EQ(helpers.routingSource(0), -1);
    EXPECT_EQ(helpers.routingTarget(0), -1);
    EXPECT_EQ(targetIdOf(1), 2400);
    EXPECT_EQ(targetIdOf(2), 20);
}

TEST_F(RoutingFixture, ClearRoutingOfALayerCodeResetsTheResonance)
{
    engine.setParameter(429 + 304, 0.7f);
    route(0, "LFO1", 500);
    // A layer code resets the parameter at offset 304 of that layer and leaves the routings alone.
    // The three calls here all return 1, including the one that does nothing.
    EXPECT_EQ(helpers.clearRouting(-999), 1);
    EXPECT_FLOAT_EQ(engine.getParameter(429 + 304), 0.0f);
    EXPECT_EQ(targetIdOf(0), 500);
    EXPECT_EQ(helpers.clearRouting(1600), 1); // below the routings: nothing
    EXPECT_EQ(targetIdOf(0), 500);
    EXPECT_EQ(helpers.clearRouting(1700), 1); // any field of routing 0
    EXPECT_EQ(targetIdOf(0), -1);
}

TEST_F(RoutingFixture, SwapModulationTargetsExchangesUnits)
{
    route(0, "LFO1", 2340);
    route(1, "LFO2", 2357);
    route(2, "LFO3", 500);
    // A target keeps its offset within the unit: 2340 - 2335 = 5, so it becomes 2352 + 5 = 2357,
    // and the reverse. Target 500 lies in neither unit and stays.
    helpers.swapModulationTargets(2335, 2352);
    EXPECT_EQ(targetIdOf(0), 2357);
    EXPECT_EQ(targetIdOf(1), 2340);
    EXPECT_EQ(targetIdOf(2), 500);
}

TEST_F(RoutingFixture, DescribeRoutingSourceGivesThePageOfTheSource)
{
    struct Case
    {
        const char* source;
        int kind;
        int base;
    };
    // LFO2's base is 16 above 2169, the base also given for sources such as Wheel and Velo. Wheel
    // and Hold2 share kind 11 as well, so only the name tells those two apart.
    const Case cases[] = {{"LFO2", 0, 2185},    {"ModEnv1", 1, 2298}, {"ModEnv2", 211, 2716}, {"Wheel", 11, 2169},
                          {"Legato", 20, 2169}, {"Velo", 2, 2169},    {"Bias2", 9, 2169},     {"Random2", 5, 2169},
                          {"SceneSel", 10, 2169}, {"Hold2", 11, 2169}};
    int r = 0;
    for (const Case& c : cases)
        route(r++, c.source, 500);
    // A routing in use that aims at another target. It must not be counted, which is why asking
    // for match number 10 below gives 0.
    route(r, "LFO1", 20);
    for (int n = 0; n < int(std::size(cases)); ++n)
    {
        int kind = -1;
        int base = -1;
        int routingId = -1;
        XjString name;
        ASSERT_EQ(helpers.describeRoutingSource(500, kind, base, routingId, n, name), 1) << n;
        EXPECT_EQ(kind, cases[n].kind) << cases[n].source;
        EXPECT_EQ(base, cases[n].base) << cases[n].source;
        // The matches come in routing order, so match n is routing n here; match 3 has the id 1695
        // + 21 = 1716.
        EXPECT_EQ(routingId, 1695 + 7 * n);
        EXPECT_STREQ(name.getText(), cases[n].source);
    }
    int kind = 0;
    int base = 0;
    int routingId = 0;
    XjString name;
    EXPECT_EQ(helpers.describeRoutingSource(500, kind, base, routingId, int(std::size(cases)), name), 0);
}

TEST_F(RoutingFixture, LocateModSourceAndUnusedSources)
{
    int family = -1;
    int index = -1;
    const auto locate = [&](const char* name) {
        // Reset before each lookup so that an answer left from the previous name cannot pass for a
        // new one. The number goes in one up, as a routing stores it.
        family = index = -1;
        return helpers.locateModSource(sourceNumber(name) + 1, family, index);
    };
    EXPECT_EQ(locate("LFO3"), 1);
    EXPECT_EQ(family, 0);
    EXPECT_EQ(index, 2);
    EXPECT_EQ(locate("Layer B FENV"), 1);
    // Family and index are checked as one number: 13 for ModEnv2 below reads as family 1, index 3.
    EXPECT_EQ(family * 10 + index, 10);
    EXPECT_EQ(locate("Layer C AENV"), 1);
    EXPECT_EQ(family * 10 + index, 11);
    EXPECT_EQ(locate("ModEnv2"), 1);
    EXPECT_EQ(family * 10 + index, 13);
    EXPECT_EQ(locate("Velo"), 0);

    // The answers are zero-based positions within each kind of source, and -1 once every
    // registered one is routed. Envelopes past the second have no source here, so they do not
    // count as unused.
    EXPECT_EQ(helpers.firstUnusedRandomSource(), 0);
    EXPECT_EQ(helpers.firstUnusedLfo(), 0);
    EXPECT_EQ(helpers.firstUnusedModEnv(), 0);
    route(0, "Random", 500);
    route(1, "LFO1", 500);
    route(2, "ModEnv1", 500);
    EXPECT_EQ(helpers.firstUnusedRandomSource(), 1);
    EXPECT_EQ(helpers.firstUnusedLfo(), 1);
    EXPECT_EQ(helpers.firstUnusedModEnv(), 1);
    route(3, "Random2", 500); // "Random3" and "Random4" are not registered here
    route(4, "ModEnv2", 500);
    EXPECT_EQ(helpers.firstUnusedRandomSource(), -1);
    EXPECT_EQ(helpers.firstUnusedModEnv(), -1);
}

TEST_F(RoutingFixture, ModulationStateAndSyncedEnvelopeTimes)
{
    // Both flags start true so that the false results prove the call writes them.
    bool isTarget = true;
    bool isRouted = true;
    EXPECT_FLOAT_EQ(helpers.getModulationState(501, isTarget, isRouted), 0.0f);
    EXPECT_FALSE(isTarget);
    matrix.setTargetBase(500, 0.3f);
    EXPECT_FLOAT_EQ(helpers.getModulationState(500, isTarget, isRouted), 0.3f);
    EXPECT_TRUE(isTarget);
    EXPECT_FALSE(isRouted);
    route(5, "LFO1", 500);
    helpers.getModulationState(500, isTarget, isRouted);
    EXPECT_TRUE(isRouted);

    const int filterB = ModRoutingHelpers::filterEnvBase(1);
    int syncId = 0;
    // The switch eleven ids above an envelope's base decides whether its times are synced; syncId
    // receives that switch's id.
    EXPECT_FALSE(helpers.isSyncedEnvelopeTime(filterB + 21, syncId));
    engine.setParameter(filterB + 11, 1.0f);
    EXPECT_TRUE(helpers.isSyncedEnvelopeTime(filterB + 21, syncId));
    EXPECT_EQ(syncId, filterB + 11);
    EXPECT_FALSE(helpers.isSyncedEnvelopeTime(filterB + 20, syncId)); // hold is never synced
    engine.setParameter(2716 + 11, 1.0f);
    EXPECT_TRUE(helpers.isSyncedEnvelopeTime(2716 + 23, syncId));
    engine.setParameter(2827 + 11, 1.0f); // the fifth envelope is not tried
    EXPECT_FALSE(helpers.isSyncedEnvelopeTime(2827 + 23, syncId));

    engine.setParameter(2504, intToParam(2));
    EXPECT_TRUE(helpers.isPolyModEnv(2));
    EXPECT_FALSE(helpers.isPolyModEnv(1));
    EXPECT_FALSE(helpers.setWaveformData(4, 0, nullptr, 0));
}

TEST_F(RoutingFixture, EffectParameterNamesAndTheirTargets)
{
    registerEffectType(117, "Lister", false, TestEffectUnit::make);
    EffRack rack(4);
    rack.setUnitType(0, 117);
    host.partRack = &rack;
    // Hidden first, so that the last check on this target proves that listing the parameters shows
    // it again.
    matrix.setTargetHidden(2340, 1);
    XjStringList names;
    XjStringList targetNames;
    helpers.listEffectParameterNames(4, names, targetNames);
    ASSERT_EQ(names.count, EffModule::kMaxParameters);
    // The two lists run in parallel. A parameter with no registered target gets an empty name,
    // which keeps the indexes aligned.
    ASSERT_EQ(targetNames.count, names.count);
    EXPECT_STREQ(names.at(3)->getText(), "Lister - P3");
    EXPECT_STREQ(targetNames.at(3)->getText(), "E1 P3");
    EXPECT_STREQ(targetNames.at(4)->getText(), "");
    EXPECT_GE(matrix.indexOfVisibleTargetId(2340), 0);

    XjStringList none;
    helpers.listEffectParameterNames(5, none, none); // no aux rack
    helpers.listEffectParameterNames(9, none, none);
    EXPECT_EQ(none.count, 0);
}

namespace
{
/** Control kinds of the mixed unit's parameters: P1 a menu, P2 a switch, P4 a file menu; the rest knobs. */
int mixedKind(int k)
{
    return k == 1 ? 1 : (k == 2 ? 2 : (k == 4 ? 4 : 0));
}

/** A unit whose P4 (a file menu) and P5 (a knob that builds memory) load. */
class MixedControlsUnit : public TestEffectUnit
{
public:
    explicit MixedControlsUnit(int typeId) : TestEffectUnit(typeId) {}
    // P5 counts as a knob by its kind, so this answer alone keeps it out of the list; P4 is ruled
    // out by its kind too.
    bool parameterLoads(int index) const override { return index == 4 || index == 5; }
};
} // namespace

TEST_F(RoutingFixture, OnlyContinuousParametersThatLoadNothingAreListedAsEffectTargets)
{
    constexpr int kMixedKind = 114;
    registerEffectType(kMixedKind, "Mixed", false, [](int t) -> EffModule* { return new MixedControlsUnit(t); });
    EffectTypeAnswers answers;
    answers.paramKind = mixedKind;
    registerEffectUnitClass(kMixedKind, [](int t) -> EffModule* { return new MixedControlsUnit(t); }, answers);
    EffRack rack(4);
    rack.setUnitType(0, kMixedKind);
    host.partRack = &rack;
    // Targets of P0, P1 (a menu) and P5 (it loads) beside the fixture's P3 (id 2340).
    for (auto [name, id] : std::vector<std::pair<const char*, int>>{{"E1 P0", 2337}, {"E1 P1", 2338}, {"E1 P5", 2342}})
        addTarget(name, id);

    XjStringList names, targetNames;
    helpers.listEffectParameterNames(4, names, targetNames);
    std::vector<std::string> listed;
    for (int i = 0; i < names.count; ++i) listed.emplace_back(names.at(i)->getText());
    std::vector<std::string> expected;
    for (int k = 0; k < EffModule::kMaxParameters; ++k)
        if (k != 1 && k != 2 && k != 4 && k != 5) expected.push_back("Mixed - P" + std::to_string(k));
    EXPECT_EQ(listed, expected);
    ASSERT_EQ(targetNames.count, names.count);
    EXPECT_STREQ(targetNames.at(0)->getText(), "E1 P0");
    // Parameters left out take no entry in either list, so index 1 is P3 and not P1.
    EXPECT_STREQ(targetNames.at(1)->getText(), "E1 P3");
    // The targets of the parameters left out hide; the listed ones show.
    EXPECT_GE(matrix.indexOfVisibleTargetId(2337), 0);
    EXPECT_GE(matrix.indexOfVisibleTargetId(2340), 0);
    EXPECT_LT(matrix.indexOfVisibleTargetId(2338), 0);
    EXPECT_LT(matrix.indexOfVisibleTargetId(2342), 0);
}
