// The orb inside a part: the dice and its variations, morphing as the angle moves, switching off,
// a recorded gesture turned into looping envelopes, one-step modulation assignment, and the
// orb's per-pass work without allocation.

#include "engine/modulation/ModMatrix.h"
#include "engine/part/PartQueries.h"
#include "engine/part/XjEngineCB.h"
#include "engine/part/XjEngineListeners.h"
#include "engine/part/tests/ModulationTestPart.h"
#include "engine/part/tests/PartTestSupport.h"
#include "foundation/DiagnosticsLog.h"
#include "foundation/testing/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace
{
constexpr int kAngle = SynthEngine::kOrbAngleId;
constexpr int kRadius = SynthEngine::kOrbRadiusId;
constexpr int kDepth = SynthEngine::kOrbDepthId;
constexpr int kDice = SynthEngine::kOrbDiceId;
constexpr int kSwitch = SynthEngine::kOrbSwitchId;
constexpr int kRecord = SynthEngine::kOrbRecordId;
constexpr int kLayerB = kLayerBase + kLayerStride;
constexpr int kRate = 48000;

/** A seed with the given fields: strength, variation kind, the two effect choices and the table. */
int seedOf(int sub, int kind, int c, int d, int table)
{
    return sub | (kind << 2) | (c << 4) | (d << 7) | (table << 10);
}

class OrbPart : public ::testing::Test
{
protected:
    void SetUp() override
    {
        part = std::make_unique<ModulationTestPart>();
        part->setSampleRate(static_cast<float>(kRate));
        change(PartQueries::kTimeScaleId, intToParam(3)); // the host's own tempo and positions
    }

    /** Stores and applies a change as the render's drain would. */
    void change(int id, float value) { part->change(id, value); }
    float base(int id) { return part->findParameterTarget(id)->base; }
    void switchOn() { change(kSwitch, 1.0f); }
    /** Every stored value, to see what a change left alone. */
    std::vector<float> snapshot()
    {
        std::vector<float> values(static_cast<size_t>(part->getParameterCount()));
        for (int id = 0; id < part->getParameterCount(); ++id)
            values[static_cast<size_t>(id)] = part->getParameter(id);
        return values;
    }

    std::unique_ptr<ModulationTestPart> part;
};
} // namespace

TEST_F(OrbPart, TheOrbSourceSeedLeavesOneComponentDrivingTheOrbSource)
{
    change(kDice, intToParam(seedOf(0, 0, 0, 0, 1)));
    switchOn();
    const std::vector<float> before = snapshot();
    change(kDice, intToParam(SynthEngine::kOrbSourceSeed));

    OrbSceneManager& orb = part->getOrb();
    ASSERT_EQ(orb.getComponentCount(), 1);
    EXPECT_EQ(orb.getEntryCount(0), 1);
    EXPECT_EQ(orb.getEntryId(0, 0), OrbSceneManager::kModSourceEntry);
    EXPECT_EQ(orb.getModSource(), &part->getModSources().sceneSelect);
    EXPECT_EQ(part->getDiceCount(), 0);
    const std::vector<float> after = snapshot();
    for (int id = 0; id < part->getParameterCount(); ++id)
    {
        if (id == kDice) continue;
        EXPECT_EQ(after[static_cast<size_t>(id)], before[static_cast<size_t>(id)]) << id;
    }

    // The orb at corner 2 with full reach drives the source to that corner's 0.5.
    change(kDepth, 1.0f);
    change(kRadius, 1.0f);
    change(kAngle, 0.5f);
    part->updateOrb(false);
    EXPECT_FLOAT_EQ(part->getModSources().sceneSelect.value, 0.5f);

    // A routing that takes the orb's source asks for this seed by itself.
    change(kDice, intToParam(5));
    part->route(3, "SceneSel", kLayerBase + 11);
    EXPECT_EQ(paramToInt(part->getParameter(kDice)), SynthEngine::kOrbSourceSeed);
}

TEST_F(OrbPart, DiceVariesLayersAndTakesTheVariationBack)
{
    switchOn();
    // Kind 1 (wave shaper on layers B and D), strength 2, table 0, effect choices 1 and 2.
    const int seed = seedOf(2, 1, 1, 2, 0);
    change(kDice, intToParam(seed));
    EXPECT_EQ(paramToInt(part->getParameter(kDice)), seed);
    EXPECT_FLOAT_EQ(part->getParameter(kLayerB + 409), 1.0f);
    EXPECT_FLOAT_EQ(part->getParameter(kLayerB + 414), 0.6f);
    // Unit 4 of layer A takes effect 21 with P14 = 0.8737, layer B's effect 19 with P12 = 1.0.
    EXPECT_EQ(part->stepped(kLayerBase + 249), 21);
    EXPECT_FLOAT_EQ(part->getParameter(kLayerBase + 251 + 14), 0.8737f);
    EXPECT_EQ(part->stepped(kLayerB + 249), 19);
    EXPECT_FLOAT_EQ(part->getParameter(kLayerB + 251 + 12), 1.0f);
    for (int c = 0; c < 4; ++c)
        EXPECT_TRUE(part->getOrb().isComponentEnabled(c)) << c;

    // The same kind again: the switch goes off first and on again with the new strength.
    change(kDice, intToParam(seedOf(1, 1, 0, 0, 0)));
    EXPECT_FLOAT_EQ(part->getParameter(kLayerB + 409), 1.0f);
    EXPECT_FLOAT_EQ(part->getParameter(kLayerB + 414), 0.3f);
    EXPECT_EQ(part->stepped(kLayerBase + 249), 0);

    // Switching the orb off takes the variation back and leaves no dice.
    change(kSwitch, 0.0f);
    EXPECT_FLOAT_EQ(part->getParameter(kLayerB + 409), 0.0f);
    EXPECT_EQ(part->getDiceCount(), 0);
}

TEST_F(OrbPart, DiceKeepsWhatTheUserChoseAndASeedRebuildsTheSameOrb)
{
    change(kLayerBase + 249, intToParam(30)); // layer A's unit 4 holds an effect already
    change(kLayerB + 409, 1.0f);              // layer B's wave shaper is on
    switchOn();
    change(kDice, intToParam(0));
    const int seed = paramToInt(part->getParameter(kDice));
    EXPECT_GE(seed, 0);
    EXPECT_LT(seed, 8192);

    change(kDice, intToParam(seedOf(3, 1, 4, 4, 3)));
    EXPECT_EQ(part->stepped(kLayerBase + 249), 30);
    for (int i = 0; i < part->getDiceCount(); ++i)
        EXPECT_NE(part->getDiceId(i), kLayerBase + 249);
    change(kDice, intToParam(0));
    EXPECT_EQ(part->stepped(kLayerBase + 249), 30);
    EXPECT_FLOAT_EQ(part->getParameter(kLayerB + 409), 1.0f);

    // A seed gives the same components and variation each time.
    auto components = [&]
    {
        std::vector<float> all;
        OrbSceneManager& orb = part->getOrb();
        for (int c = 0; c < orb.getComponentCount(); ++c)
            for (int j = 0; j < orb.getEntryCount(c); ++j)
            {
                all.push_back(static_cast<float>(orb.getEntryId(c, j)));
                for (int k = 0; k < 4; ++k)
                    all.push_back(orb.getCorner(c, j, k));
            }
        return all;
    };
    change(kDice, intToParam(seed));
    const std::vector<float> first = components();
    const std::vector<float> values = snapshot();
    change(kDice, intToParam(seed));
    EXPECT_EQ(components(), first);
    EXPECT_EQ(snapshot(), values);
}

TEST_F(OrbPart, TheTablesGiveTheirCornersAndEntries)
{
    struct Case
    {
        int table, component, entry, id;
        float corners[4];
    };
    const int modEnv3 = part->modEnvelopeBase(2) + 7;
    const Case cases[] = {
        {0, 0, 0, 18, {1.0f, 0.0f, 0.4f, 0.2f}},      {3, 0, 0, 18, {0.2f, 1.0f, 0.0f, 0.4f}},
        {0, 0, 4, 25, {1.0f, 0.0f, 0.4f, 0.2f}},      {1, 0, 4, 2061, {1.0f, 0.0f, 0.4f, 0.2f}},
        {2, 0, 4, 22, {1.0f, 0.0f, 0.4f, 0.2f}},      {1, 0, 10, 424, {0.0f, 0.125f, 0.225f, 0.175f}},
        {2, 1, 0, 310, {0.5f, 0.9f, 0.01f, 0.02f}},   {0, 2, 15, 1524, {0.9f, 0.5f, 0.05f, 0.3f}},
        {3, 2, 2, 259, {0.05f, 0.3f, 0.5f, 0.4f}},    {0, 3, 3, modEnv3, {0.9f, 0.1f, 0.4f, 0.3f}},
        {0, 3, 6, 2187, {0.1f, 0.9f, 0.6f, 0.8f}},    {3, 3, 0, -128, {0.2f, 0.5f, 0.8f, 0.25f}},
    };
    for (const Case& c : cases)
    {
        part->buildOrbComponents(1, c.table);
        OrbSceneManager& orb = part->getOrb();
        EXPECT_EQ(orb.getEntryCount(0) + orb.getEntryCount(1) + orb.getEntryCount(2) + orb.getEntryCount(3),
                  12 + 6 + 16 + 13);
        EXPECT_EQ(orb.getEntryId(c.component, c.entry), c.id) << c.table << " " << c.component << " " << c.entry;
        for (int k = 0; k < 4; ++k)
            EXPECT_FLOAT_EQ(orb.getCorner(c.component, c.entry, k), c.corners[k])
                << c.table << " " << c.component << " " << c.entry << " corner " << k;
        EXPECT_EQ(orb.getModSource(), &part->getModSources().controllers[0]);
    }
}

TEST_F(OrbPart, MorphingIsContinuousAsTheAngleGoesRound)
{
    change(kDepth, 1.0f);
    change(kRadius, 1.0f);
    change(kAngle, 0.0f);
    switchOn();
    change(kDice, intToParam(seedOf(0, 0, 0, 0, 1)));
    OrbSceneManager& orb = part->getOrb();

    // Between two corners a value moves by n x (its corner difference) x the angle's step, at most.
    constexpr int kSteps = 400;
    const float step = 1.0f / kSteps;
    std::vector<float> previous;
    for (int s = 0; s <= kSteps + 1; ++s)
    {
        change(kAngle, static_cast<float>(s % kSteps) * step);
        part->updateOrb(false);
        std::vector<float> now;
        for (int j = 0; j < orb.getEntryCount(1); ++j)
            now.push_back(base(orb.getEntryId(1, j)));
        for (size_t j = 0; j < previous.size() && s > 0; ++j)
        {
            float limit = 0.0f;
            for (int k = 0; k < 4; ++k)
                limit = std::max(limit, std::fabs(orb.getCorner(1, static_cast<int>(j), (k + 1) % 4) -
                                                  orb.getCorner(1, static_cast<int>(j), k)));
            EXPECT_LE(std::fabs(now[j] - previous[j]), 4.0f * step * limit + 1e-5f) << "step " << s << " entry " << j;
        }
        // At every corner the values are the corner's.
        if ((s % kSteps) % (kSteps / 4) == 0)
        {
            for (size_t j = 0; j < now.size(); ++j)
                EXPECT_NEAR(now[j], orb.getCorner(1, static_cast<int>(j), (s % kSteps) / (kSteps / 4)), 1e-5f);
        }
        previous = now;
    }

    // Half the depth moves a value only half way from its stored value; the stored value stays.
    change(kLayerBase + 11, 0.2f);
    change(kDepth, 0.5f);
    change(kAngle, 0.0f);
    part->updateOrb(true);
    EXPECT_NEAR(base(kLayerBase + 11), 0.5f * 1.0f + 0.5f * 0.2f, 1e-6f);
    EXPECT_FLOAT_EQ(part->getParameter(kLayerBase + 11), 0.2f);
}

TEST_F(OrbPart, SwitchingOffWritesTheStoredValuesBackAtTheNextPass)
{
    change(kLayerBase + 11, 0.3f);
    change(kDepth, 1.0f);
    change(kRadius, 1.0f);
    change(kAngle, 0.25f);
    switchOn();
    change(kDice, intToParam(seedOf(0, 0, 0, 0, 1)));
    part->updateOrb(false);
    EXPECT_FLOAT_EQ(base(kLayerBase + 11), 0.0f); // layer A's pan at corner 1
    part->getModSources().controllers[0].setValue(0.7f, -1);

    change(kSwitch, 0.0f);
    EXPECT_EQ(part->getOrbActivityCount(), -1);
    part->updateOrb(false);
    EXPECT_EQ(part->getOrbActivityCount(), 0);
    EXPECT_FLOAT_EQ(base(kLayerBase + 11), 0.3f);
    EXPECT_FLOAT_EQ(part->getModSources().controllers[0].value, 0.0f);
}

//==============================================================================
namespace
{
/** Feeds the recorder a gesture through the parameters, one change every 1/32 beat from beat 0. */
void performGesture(ModulationTestPart& part, const std::vector<float>& angles, float radius)
{
    for (size_t k = 0; k < angles.size(); ++k)
    {
        const float beats = static_cast<float>(k) / 32.0f;
        part.setTransport(0, 0, kRate / 2, 2 * kRate, 120.0f, beats);
        part.change(kAngle, angles[k]);
        part.change(kRadius, radius);
    }
}

/** The points of modulation envelope k's shape as (time, level). */
std::vector<std::pair<float, float>> shapePoints(ModulationTestPart& part, int k)
{
    Stage8& shape = part.getModEnvelopeShape(k);
    std::vector<std::pair<float, float>> points;
    for (int p = 0; p <= shape.segmentCount; ++p)
        points.emplace_back(shape.times[p], shape.levels[p]);
    return points;
}
} // namespace

TEST_F(OrbPart, ARecordedGestureReplaysClosedAtTheTempo)
{
    for (auto [id, value] : sineLayerValues())
        change(id, value);
    change(kDepth, 1.0f);
    switchOn();
    change(kRecord, intToParam(3)); // one step of 4 beats
    EXPECT_EQ(part->getOrbRecorder().getState(), OrbRecorder::armed);

    // The angle rises steadily, passing from 0.95 to 0.05 once, over a little more than 4 beats.
    std::vector<float> angles;
    for (int k = 0; k < 4 * 32 + 8; ++k)
        angles.push_back(std::fmod(0.5f + static_cast<float>(k) * 0.9f / 128.0f, 1.0f));
    performGesture(*part, angles, 0.75f);
    ASSERT_GT(part->getParameter(SynthEngine::kOrbAnimatedId), 0.01f);
    part->applyDeferredParameters();
    part->applyDeferredParameters();

    // Envelope 5 holds the closed path's angles (the recording continued until it met its start), an
    // edge from 1 to 0 where the angle wrapped, the closing point back at the first angle and, after it,
    // the release point where a held loop wraps.
    const XjFloatArray& closed = part->getOrbRecorder().getPoints(0);
    const int n = closed.count;
    ASSERT_GE(n, 32);
    const auto points = shapePoints(*part, 4);
    ASSERT_EQ(points.size(), static_cast<size_t>(n + 2 + 2));
    const float unit = 0.125f * 0.01f;
    size_t edge = 0;
    for (size_t p = 1; p < points.size(); ++p)
        if (points[p].first == points[p - 1].first) edge = p - 1;
    ASSERT_GE(edge, 1u);
    EXPECT_FLOAT_EQ(points[edge].second, 1.0f);
    EXPECT_FLOAT_EQ(points[edge + 1].second, 0.0f);
    EXPECT_GT(points[edge - 1].second, 0.9f);
    EXPECT_LT(points[edge + 2].second, 0.1f);
    EXPECT_NEAR(points[edge].first, 0.5f * (points[edge - 1].first + points[edge + 2].first), 1e-6f);
    const auto& closing = points[points.size() - 2];
    EXPECT_NEAR(closing.first, static_cast<float>(n) * unit, 1e-6f);
    EXPECT_FLOAT_EQ(closing.second, points.front().second);
    EXPECT_NEAR(points.back().first, static_cast<float>(n + 1) * unit, 1e-6f);
    EXPECT_FLOAT_EQ(points.back().second, closing.second);
    // Envelope 6 holds the radius, steady.
    for (auto [t, level] : shapePoints(*part, 5))
        EXPECT_NEAR(level, 0.75f, 1e-6f);

    // Played with a note at 120 BPM, the orb's angle follows the recording, one point every 1/8 beat
    // (3000 frames), and comes round: the envelope loops at the closing point, back at the start after
    // n intervals.
    part->setTransport(0, 0, kRate / 2, 2 * kRate, 120.0f, 0.0f);
    queueNoteOn(*part, 60, 100);
    int rendered = 0;
    auto angleAt = [&](int frame)
    {
        static_cast<void>(renderLeft(*part, (frame - rendered) / 128));
        rendered += (frame - rendered) / 128 * 128;
        return part->getModSources().modEnvelopes[4].value;
    };
    const int loopFrames = n * 3000;
    for (int frame : {128, 3000 * 4, 3000 * 9 + 1280, 3000 * 30, loopFrames + 3000 * 4})
    {
        const int j = (frame % loopFrames) / 3000;
        const float fraction = static_cast<float>(frame % 3000) / 3000.0f;
        const float expected = closed.get(j) + fraction * (closed.get((j + 1) % n) - closed.get(j));
        EXPECT_NEAR(angleAt(frame), expected, 0.02f) << frame;
    }
}

TEST_F(OrbPart, ALongGestureIsThinnedToTheEnvelopesCapacityKeepingItsWrapEdges)
{
    switchOn();
    change(kRecord, intToParam(5)); // four steps: 128 points
    std::vector<float> angles;
    for (int k = 0; k < 16 * 32 + 8; ++k)
        angles.push_back(std::fmod(static_cast<float>(k) * 3.0f / 512.0f, 1.0f)); // three turns
    performGesture(*part, angles, 0.5f);
    ASSERT_GT(part->getParameter(SynthEngine::kOrbAnimatedId), 0.01f);

    const XjFloatArray& closed = part->getOrbRecorder().getPoints(0);
    int wrapsRecorded = 0;
    for (int j = 1; j < closed.count; ++j)
        wrapsRecorded += std::fabs(closed.get(j) - closed.get(j - 1)) > 0.5f ? 1 : 0;
    ASSERT_GE(wrapsRecorded, 3);
    // The loop's way back from its last point to its first wraps like any other step.
    wrapsRecorded += std::fabs(closed.get(0) - closed.get(closed.count - 1)) > 0.5f ? 1 : 0;

    const auto points = shapePoints(*part, 4);
    EXPECT_EQ(points.size(), static_cast<size_t>(Stage8::kMaxSegments + 1));
    int edges = 0;
    for (size_t p = 1; p + 2 < points.size(); ++p)
    {
        EXPECT_GE(points[p].first, points[p - 1].first);
        if (points[p].first == points[p - 1].first && points[p - 1].second == 1.0f && points[p].second == 0.0f)
            ++edges;
        else
            // Between the edges the angle only rises: thinning keeps the path's direction.
            EXPECT_GE(points[p].second + 1e-6f, points[p - 1].second) << p;
    }
    EXPECT_EQ(edges, wrapsRecorded);
    // The loop keeps its length: it wraps at the closing point, before the release point.
    EXPECT_NEAR(points[points.size() - 2].first, static_cast<float>(closed.count) * 0.125f * 0.01f, 1e-6f);
}

//==============================================================================
TEST_F(OrbPart, QuickAssignmentRoutesTheKindsSourceToTheFirstFreeRow)
{
    const ModMatrix& matrix = part->getModMatrix();
    int editBase = 0;
    int routingId = 0;
    // A modulation envelope on layer B's cutoff takes the filter envelope's depth away.
    change(kLayerB + 308, 0.8f);
    EXPECT_EQ(part->assignModulation(kLayerB + 303, 1, editBase, routingId), 1);
    EXPECT_FLOAT_EQ(part->getParameter(kLayerB + 308), 0.0f);
    EXPECT_EQ(routingId, kRoutingBase);
    EXPECT_EQ(editBase, part->modEnvelopeBase(0));
    part->applyDeferredParameters();
    EXPECT_EQ(matrix.getSlotSource(0), matrix.indexOfSource(&part->getModSources().modEnvelopes[0]));
    EXPECT_EQ(matrix.getSlotTarget(0), matrix.indexOfTargetId(kLayerB + 303));

    // Kind 10005 routes the source numbered 5.
    EXPECT_EQ(part->assignModulation(kLayerBase + 11, 10005, editBase, routingId), 1);
    EXPECT_EQ(routingId, kRoutingBase + 7);
    EXPECT_EQ(paramToInt(part->getParameter(routingId)), 6);

    // With every LFO routed, LFO 1 is taken again and the answer says so.
    for (int k = 0; k < 8; ++k)
        part->route(2 + k, ("LFO" + std::to_string(k + 1)).c_str(), kLayerBase + 6);
    EXPECT_EQ(part->assignModulation(kLayerBase + 7, 0, editBase, routingId), 2);
    EXPECT_EQ(editBase, kLfoBase);
    EXPECT_EQ(paramToInt(part->getParameter(routingId)), 1 + matrix.indexOfSourceName("LFO1"));

    // With all 48 rows routed there is no room: nothing changes.
    for (int r = 11; r < 48; ++r)
        part->route(r, "Velo", kLayerBase + 6);
    const std::vector<float> before = snapshot();
    EXPECT_EQ(part->assignModulation(kLayerBase + 7, 2, editBase, routingId), 0);
    EXPECT_EQ(snapshot(), before);
}

TEST_F(OrbPart, ClearingAUnitsModulationTakesEachParametersFirstRoute)
{
    const int unit = kPartRackBase + 17;
    part->route(0, "LFO1", unit + 2);
    part->route(1, "LFO2", unit + 2);
    part->route(2, "Velo", unit + 16);
    part->route(3, "Key", kLayerBase + 11);
    part->clearUnitModulation(unit);
    for (int r : {0, 2})
    {
        EXPECT_EQ(paramToInt(part->getParameter(kRoutingBase + 7 * r)), 0) << r;
        EXPECT_EQ(paramToInt(part->getParameter(kRoutingBase + 7 * r + 1)), 0) << r;
    }
    for (int r : {1, 3})
        EXPECT_GT(paramToInt(part->getParameter(kRoutingBase + 7 * r)), 0) << r;
}

//==============================================================================
TEST_F(OrbPart, DiceOnTheAudioThreadLeavesThePresetToAWorker)
{
    switchOn();
    {
        const AudioThreadLogScope audioThread;
        change(kDice, intToParam(seedOf(0, 0, 3, 5, 0)));
        // The unit is chosen at once; its values follow when the worker has read the preset.
        EXPECT_EQ(part->stepped(kLayerBase + 249), 30);
        EXPECT_EQ(part->stepped(kLayerB + 249), 33);
    }
    part->waitForOrbPresetLoads();
    EXPECT_EQ(part->pendingOrbPresetLoads(), 0);
    EXPECT_FLOAT_EQ(part->getParameter(kLayerBase + 251 + 11), 0.5f);
    EXPECT_FLOAT_EQ(part->getParameter(kLayerB + 251 + 5), 0.75f);

    // Switching the orb off takes the diced units back, after the worker has filled them too.
    {
        const AudioThreadLogScope audioThread;
        change(kDice, intToParam(seedOf(0, 0, 3, 5, 0)));
    }
    part->waitForOrbPresetLoads();
    change(kSwitch, 0.0f);
    EXPECT_EQ(part->stepped(kLayerBase + 249), 0);
    EXPECT_EQ(part->stepped(kLayerB + 249), 0);
}

TEST_F(OrbPart, TheOrbsPassesAllocateNothingWhileItMorphsAndAnimates)
{
    for (auto [id, value] : sineLayerValues())
        change(id, value);
    change(kDepth, 1.0f);
    change(kRadius, 1.0f);
    switchOn();
    change(kDice, intToParam(seedOf(0, 0, 0, 0, 1)));
    queueNoteOn(*part, 60, 100);
    static_cast<void>(renderLeft(*part, 4));

    // A recording ends, is converted and replayed inside the counted passes.
    change(kRecord, intToParam(3));
    std::vector<float> angles;
    for (int k = 0; k < 4 * 32 + 4; ++k)
        angles.push_back(std::fmod(static_cast<float>(k) / 100.0f, 1.0f));
    std::vector<float> recorded(angles.begin(), angles.end() - 1);
    performGesture(*part, recorded, 0.5f);
    part->setTransport(0, 0, kRate / 2, 2 * kRate, 120.0f, 4.2f);

    XjAudioBufferStereoBundle bundle;
    bundle.resizeAndClear(128);
    XjAudioBufferStereoBundle* list[1] = {&bundle};
    AllocationCounter counter;
    part->setParameter(kAngle, angles.back());
    for (int block = 0; block < 40; ++block)
    {
        part->setParameter(kDepth, 0.5f + 0.01f * static_cast<float>(block));
        part->render(list, 128, 1, nullptr, 1.0f, 0.5f, 0, 0);
    }
    EXPECT_EQ(counter.allocations(), 0);
    EXPECT_GT(part->getParameter(SynthEngine::kOrbAnimatedId), 0.01f);
}

//==============================================================================
namespace
{
/** The last value posted for each watched parameter. */
class PostedValues : public XjEngineParamObserver
{
public:
    void parameterChanged(int id, float value, void*, int) override { last[id] = value; }
    std::map<int, float> last;
};
} // namespace

TEST_F(OrbPart, TheRecordDisplayBlinksWhileArmedShowsRecordingAndFollowsTheAnimation)
{
    PostedValues posted;
    for (int id : {kAngle, kRadius, kRecord})
        part->addParameterObserver(&posted, id, nullptr);
    EXPECT_EQ(part->refreshOrbDisplay(), 0);
    EXPECT_TRUE(posted.last.empty());

    switchOn();
    change(kRecord, intToParam(3));
    // Armed: the process-wide counter blinks between 1024 and 1025 over 32 refreshes.
    std::set<int> shown;
    for (int k = 0; k < 32; ++k)
    {
        EXPECT_EQ(part->refreshOrbDisplay(), 1);
        shown.insert(paramToInt(posted.last[kRecord]));
    }
    EXPECT_EQ(shown, (std::set<int>{1024, 1025}));

    part->setTransport(0, 0, kRate / 2, 2 * kRate, 120.0f, 0.0f);
    change(kAngle, 0.3f);
    part->setTransport(0, 0, kRate / 2, 2 * kRate, 120.0f, 0.5f);
    change(kAngle, 0.35f);
    EXPECT_EQ(part->refreshOrbDisplay(), 2);
    EXPECT_EQ(paramToInt(posted.last[kRecord]), 256);
    // While recording, the orb stays on.
    change(kSwitch, 0.0f);
    EXPECT_FLOAT_EQ(part->getParameter(kSwitch), 1.0f);

    std::vector<float> angles(4 * 32 + 8, 0.6f);
    performGesture(*part, angles, 0.4f);
    ASSERT_GT(part->getParameter(SynthEngine::kOrbAnimatedId), 0.01f);
    part->applyDeferredParameters();
    static_cast<void>(renderLeft(*part, 8));
    EXPECT_EQ(part->refreshOrbDisplay(), 3);
    EXPECT_EQ(paramToInt(posted.last[kRecord]), 128);
    // The posted radius is where the replay has moved the orb (the gesture's 0.4, or on its way back to
    // the gesture's first value while no key holds the replay's loop), not the resting base of 0.
    float angleNow = 0.0f, radiusNow = 0.0f;
    ASSERT_EQ(part->getOrbState(angleNow, radiusNow), 3);
    EXPECT_NEAR(posted.last[kRadius], radiusNow, 1e-4f);
    EXPECT_GT(posted.last[kRadius], 0.1f);
    EXPECT_LT(posted.last[kRadius], 0.41f);

    // Record 1 takes the animation away: the routes lose their sources and the orb rests again.
    change(kRecord, intToParam(1));
    EXPECT_LT(part->getParameter(SynthEngine::kOrbAnimatedId), 0.01f);
    EXPECT_EQ(part->getModMatrix().findSlotForParam(kAngle, 0, true), -1);
    EXPECT_EQ(part->getModMatrix().findSlotForParam(kRadius, 0, true), -1);
    for (int id : {kAngle, kRadius, kRecord})
        part->removeParameterObserver(&posted, id);
}

//==============================================================================
namespace
{
/** A host at 120 BPM, asked for its tempo during the render as the plug-in's shell is. */
class ScalingHost : public XjEngineCB
{
public:
    float getTempo() override { return 120.0f; }
    void getTimeSignature(int& n, int& d) override { n = d = 4; }
    double getTransport(XjHostTransport& t, float speed) override
    {
        t.tempo = 120.0f * speed;
        return 0.0;
    }
    void paramTitlesChanged() override {}
    void latencyChanged() override {}
};
} // namespace

TEST(OrbPartDefaults, ARecordingAtTheDefaultTimeScaleLastsItsStep)
{
    // A fresh part keeps its default time scale (a quarter of the host's tempo): one step of 4 beats
    // lasts 8 seconds at 120 BPM, rendered in blocks of several passes.
    ModulationTestPart part;
    ScalingHost host;
    part.setHostCallback(&host);
    part.setSampleRate(static_cast<float>(kRate));
    ASSERT_EQ(paramToInt(part.getParameter(PartQueries::kTimeScaleId)), 0);
    part.change(kDepth, 1.0f);
    part.change(kSwitch, 1.0f);
    part.change(kRecord, intToParam(3));
    ASSERT_EQ(part.getOrbRecorder().getState(), OrbRecorder::armed);

    XjAudioBufferStereoBundle bundle;
    XjAudioBufferStereoBundle* list[1] = {&bundle};
    constexpr int kBlock = 512;
    const int blocks = 9 * kRate / kBlock;
    int endedAt = -1;
    for (int block = 0; block < blocks && endedAt < 0; ++block)
    {
        // The master hands each part the host's transport before its render; the part scales it.
        const float hostBeats = static_cast<float>(block) * kBlock / kRate * 2.0f;
        part.setTransport(0, 0, kRate / 2, 2 * kRate, 120.0f, hostBeats);
        part.change(kAngle, std::fmod(0.3f + static_cast<float>(block) * 0.001f, 1.0f));
        bundle.resizeAndClear(kBlock);
        part.render(list, kBlock, 1, nullptr, 1.0f, 0.5f, 0, 0);
        if (part.getOrbRecorder().getState() == OrbRecorder::complete) endedAt = block;
    }
    ASSERT_GE(endedAt, 0) << "the recording never ended";
    // It ends with its last point (at 3.875 of its 4 scaled beats: 7.75 s), not at once.
    EXPECT_NEAR(static_cast<double>(endedAt) * kBlock / kRate, 7.75, 0.05);
    EXPECT_GE(part.getOrbRecorder().getPoints(0).count, 32);
    EXPECT_GT(part.getParameter(SynthEngine::kOrbAnimatedId), 0.01f);
    part.setHostCallback(nullptr);
}
