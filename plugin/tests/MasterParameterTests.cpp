/*
 * Checks what a write to a master parameter does beyond storing the value. Effects take three
 * routes: some happen inside setParameter, some wait for the next rendered block, and some go to
 * the engine's background worker. A test has to take the step its route needs, block() or
 * waitForBackgroundJobs(), before it looks at the parts or racks, or it may see the old state. The
 * fixture gives each test its own engine, but preferences and the effect type registry are shared
 * between engines.
 */
#include "effects/rack/EffModule.h"
#include "effects/rack/EffRack.h"
#include "effects/rack/EffectTypeRegistry.h"
#include "foundation/ChoiceValues.h"
#include "foundation/PreferencesStore.h"
#include "plugin/tests/MasterTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
class MasterParameters : public ::testing::Test
{
protected:
    void SetUp() override
    {
        master = std::make_unique<ToneMaster>();
        master->initialize(nullptr);
    }
    /** Runs one block so that the deferred parameter changes apply. */
    void block()
    {
        OutputPairs out(64);
        master->processReplacing(nullptr, out.pointers(), 64);
    }
    std::unique_ptr<ToneMaster> master;
};
} // namespace

TEST_F(MasterParameters, ModeButtonTogglesMapMode)
{
    // Id 1 acts as a push button: it flips the mode in id 5 between 1 and 0 and reads back 0
    // itself, so writing 1.0 again counts as another press.
    master->setParameter(1, 1.0f);
    EXPECT_EQ(paramToInt(master->getParameter(5)), 1);
    EXPECT_EQ(master->getParameter(1), 0.0f);
    master->setParameter(1, 1.0f);
    EXPECT_EQ(paramToInt(master->getParameter(5)), 0);
    EXPECT_EQ(master->getParameter(1), 0.0f);
    master->setParameter(3, 1.0f);
    EXPECT_EQ(paramToInt(master->getParameter(5)), 3);
    // The mode changed three times, to 1, to 0 and to 3, and each change sent every part one stop
    // with code 2.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(master->part(i).stops, (std::vector<int>{2, 2, 2}));
}

TEST_F(MasterParameters, ChannelSixteenMeansAllChannels)
{
    master->setParameter(ZuzavUvivurEngine::kChannelId + 2, intToParam(16));
    master->setParameter(ZuzavUvivurEngine::kChannelId + 3, intToParam(9));
    block();
    EXPECT_EQ(master->part(2).channel, -1);
    EXPECT_EQ(master->part(3).channel, 9);
}

TEST_F(MasterParameters, PartStripSwitchesApplyOnTheAudioSide)
{
    master->setParameter(ZuzavUvivurEngine::kLatchId + 1, 1.0f);
    master->setParameter(ZuzavUvivurEngine::kTriggerId + 1, intToParam(2));
    master->setParameter(ZuzavUvivurEngine::kSustainId + 1, 0.0f);
    master->setParameter(ZuzavUvivurEngine::kExpressionId + 1, 1.0f);
    // The stored value is ahead of the part here: the part keeps its old switch until a block
    // runs.
    EXPECT_FALSE(master->part(1).latch);
    block();
    EXPECT_TRUE(master->part(1).latch);
    EXPECT_EQ(master->part(1).trigger, 2);
    EXPECT_FALSE(master->part(1).sustain);
    EXPECT_TRUE(master->part(1).expression);
    master->setParameter(ZuzavUvivurEngine::kLatchId + 1, 0.0f);
    block();
    EXPECT_FALSE(master->part(1).latch);
    // Only switching the latch off sent a stop; had switching it on done so too, the list would
    // hold two entries.
    EXPECT_EQ(master->part(1).stops, (std::vector<int>{0}));
}

TEST_F(MasterParameters, PanicStopsEveryNoteAndStoresZero)
{
    master->setParameter(ZuzavUvivurEngine::kPanicId, 1.0f);
    EXPECT_EQ(master->getParameter(ZuzavUvivurEngine::kPanicId), 0.0f);
    // No block has run, so the stop, code 3, is sent within setParameter itself.
    EXPECT_EQ(master->part(7).stops, (std::vector<int>{3}));
}

TEST_F(MasterParameters, PartIdsGoToTheOwningPart)
{
    // The flat id is 662 + 4 * 2936 + 100 = 12506; the owning part sees only the local 100.
    const int id = ZuzavUvivurEngine::partFlatId(4) + 100;
    master->setParameter(id, 0.3f);
    EXPECT_FLOAT_EQ(master->part(4).getParameter(100), 0.3f);
    EXPECT_FLOAT_EQ(master->getParameter(id), 0.3f);
    EXPECT_EQ(master->part(3).getParameter(100), 0.0f);
    EXPECT_EQ(master->getParameter(-5), 0.0f);
    EXPECT_EQ(master->getParameter(ZuzavUvivurEngine::partFlatId(8)), 0.0f); // no ninth part
}

TEST_F(MasterParameters, LinkedCustomControlsFollowInEveryPart)
{
    const int local = 2560;
    master->setParameter(ZuzavUvivurEngine::partFlatId(0) + local, 0.4f);
    EXPECT_EQ(master->part(1).getParameter(local), 0.0f);
    master->setParameter(ZuzavUvivurEngine::kLinkCustomId, 1.0f, 0, 1);
    master->setParameter(ZuzavUvivurEngine::partFlatId(0) + local, 0.6f);
    // The write named part 0 only; the link carries it to the other seven, which part 1 showed did
    // not happen before the switch was on.
    for (int i = 0; i < 8; ++i)
        EXPECT_FLOAT_EQ(master->part(i).getParameter(local), 0.6f) << i;
}

TEST_F(MasterParameters, ResetMultiKeepsLinkCustom)
{
    master->setParameter(ZuzavUvivurEngine::kLinkCustomId, 1.0f, 0, 1);
    master->setParameter(ZuzavUvivurEngine::kLevelId + 2, 0.2f);
    master->setParameter(ZuzavUvivurEngine::kSoloId + 2, 1.0f);
    master->setParameter(ZuzavUvivurEngine::kMasterGainId, 0.1f);
    master->resetMulti();
    // The reset passes over the link switch, while the level, solo and gain set above go back to
    // 0.75, 0 and 0.75.
    EXPECT_EQ(master->getParameter(ZuzavUvivurEngine::kLinkCustomId), 1.0f);
    EXPECT_EQ(master->getParameter(ZuzavUvivurEngine::kLevelId + 2), 0.75f);
    EXPECT_EQ(master->getParameter(ZuzavUvivurEngine::kSoloId + 2), 0.0f);
    EXPECT_EQ(master->getParameter(ZuzavUvivurEngine::kMasterGainId), 0.75f);
    EXPECT_EQ(master->getParameter(306), intToParam(60));
    EXPECT_EQ(master->getParameter(297), 1.0f);
}

TEST_F(MasterParameters, UnusedIdsStoreButHaveNoNames)
{
    master->setParameter(660, 0.5f);
    master->setParameter(661, 0.25f);
    EXPECT_EQ(master->getParameter(660), 0.5f);
    EXPECT_EQ(master->getParameter(661), 0.25f);
    XjString text;
    master->getParameterText(661, text, true);
    EXPECT_STREQ(text.getText(), "");
}

TEST_F(MasterParameters, EngineWideSettingsNeedPersist)
{
    const float before = master->getParameter(288);
    master->setParameter(288, 0.9f);
    // Without a last argument of 1 the write is dropped entirely, not just kept out of the
    // preferences.
    EXPECT_EQ(master->getParameter(288), before);
    master->setParameter(288, 0.5f, 0, 1);
    EXPECT_EQ(master->getParameter(288), 0.5f);
    XjString text;
    ASSERT_NE(getPreference("XjEngine", "MaxSampleMemory", text), 0);
    EXPECT_STREQ(text.getText(), "0.500000000");
    // A second engine reads the setting back from the preferences at start-up.
    ToneMaster other;
    other.initialize(nullptr);
    EXPECT_EQ(other.getParameter(288), 0.5f);
    EXPECT_EQ(other.getParameter(280), intToParam(1)); // always 1 after a read
}

TEST_F(MasterParameters, RackTypeChangesRunOffTheCallersThread)
{
    registerEffectUnitClass(1, [](int) { return new EffModule(EffModule::kMaxParameters); });
    // A rack slot spans 17 ids, so slot 2 starts at offset 34: its type comes first and its on
    // switch next, at offset 35.
    master->setParameter(ZuzavUvivurEngine::kMasterRackId + 17 * 2, intToParam(1));
    master->waitForBackgroundJobs();
    EXPECT_EQ(master->getMasterRack().getSlotType(2), 1);
    master->setParameter(ZuzavUvivurEngine::kMasterRackId + 17 * 2 + 1, 1.0f); // slot 2 active
    EXPECT_TRUE(master->getMasterRack().isSlotActive(2));
    // The registry outlives this test's engine, so the factory is taken out again to keep it from
    // reaching other tests.
    registerEffectUnitClass(1, nullptr);
    master->setParameter(ZuzavUvivurEngine::kAuxRackId + 69 * 3, intToParam(0));
    master->waitForBackgroundJobs();
    EXPECT_EQ(master->getAuxRack(3).getSlotType(0), 0);
    // Local 68 of a rack has no slot: storing it touches no rack.
    master->setParameter(ZuzavUvivurEngine::kAuxRackId + 68, intToParam(3));
    // Four slots of 17 ids cover locals 0 to 67, which leaves 68 as a plain stored value.
    EXPECT_EQ(master->getParameter(ZuzavUvivurEngine::kAuxRackId + 68), intToParam(3));
}

TEST_F(MasterParameters, VariationAlgorithmReachesThePartsFromTheWorker)
{
    master->setParameter(289, intToParam(2), 0, 1);
    master->waitForBackgroundJobs();
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(master->part(i).variation, 2);
}

TEST_F(MasterParameters, StepButtonsMoveTheLiveSwitchThroughTheHost)
{
    RecordingHost host(master.get());
    master->setHostCallback(&host);
    for (int position = 0; position < 7; ++position)
        master->setParameter(27 + position, 0.0f);
    master->setParameter(27 + 7, 1.0f); // single group: only position 7 on
    master->setParameter(21, 1.0f);     // step up: wraps to position 0
    // The step runs on the worker, so the switch positions are settled only after this wait.
    master->waitForBackgroundJobs();
    EXPECT_EQ(master->getParameter(27), 1.0f);
    EXPECT_EQ(master->getParameter(34), 0.0f);
    ASSERT_FALSE(host.changes.empty());
    EXPECT_EQ(host.changes.back().id, 27);
    EXPECT_EQ(host.changes.back().gesture, 1);
    // The left dual half (positions 0..3) steps down from 0 to 3.
    master->setParameter(52 + 0, 1.0f);
    // This half spans ids 52 to 55, so the step down from 52 wraps to 55 rather than leaving the
    // half.
    master->setParameter(47, 1.0f);
    master->waitForBackgroundJobs();
    EXPECT_EQ(master->getParameter(52 + 3), 1.0f);
    EXPECT_EQ(master->getParameter(52 + 0), 0.0f);
    // host is a local that dies before the fixture's engine, so the engine must let go of it here.
    master->setHostCallback(nullptr);
}

TEST_F(MasterParameters, EngineParamChangeMarksTheOwner)
{
    const int id = ZuzavUvivurEngine::partFlatId(2) + 7;
    master->applyEngineParamChange(id, 0.5f);
    // The change is charged to the part that owns the id; the master's own flag rises only with
    // the level change that follows.
    EXPECT_EQ(master->part(2).isModified(), 1);
    EXPECT_EQ(master->isModified(), 0);
    master->applyEngineParamChange(ZuzavUvivurEngine::kLevelId, 0.5f);
    EXPECT_EQ(master->isModified(), 1);
    float value = 0.7f;
    EXPECT_EQ(master->hostAutomationSlotFor(ZuzavUvivurEngine::kLevelId, value), -1);
}
