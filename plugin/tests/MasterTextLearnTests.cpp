// Learns that capture a menu entry's name, played through the master's learn owner: a rack slot's type is
// chosen by the captured name on the audio thread without allocating there (the part's job builds the unit),
// names that must be looked up (files, routes, waveforms) are handed to the part's job (a master rack unit's
// file names to the master's worker), and targets that cannot take a name are refused when the learn starts,
// with the engine's notice.

#include "control/MidiLearnManager.h"
#include "effects/rack/EffRack.h"
#include "effects/rack/EffectTypeRegistry.h"
#include "engine/modulation/ModMatrix.h"
#include "engine/part/PartParamLayout.h"
#include "foundation/ChoiceValues.h"
#include "foundation/DiagnosticsLog.h"
#include "foundation/ThreadPool.h"
#include "foundation/testing/AllocationCounter.h"
#include "plugin/KestrinEngine.h"
#include "plugin/KestrinMasterEngine.h"
#include "plugin/tests/MasterTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

namespace
{
constexpr int kTextLearnCc = 20;
const char* const kNoNamesRefusal =
    "Unable to capture-learn this control: its entries cannot be chosen by a MIDI control.";

/** The allocations of the calling thread while it runs work as the audio thread. */
template <class Work>
long audioThreadAllocations(Work&& work)
{
    const AudioThreadLogScope audio;
    AllocationCounter::markThisThread(true);
    AllocationCounter counter(true);
    work();
    const long allocations = counter.allocations();
    AllocationCounter::markThisThread(false);
    return allocations;
}

class MasterTextLearns : public ::testing::Test
{
protected:
    void SetUp() override
    {
        useFreshXdgFolders();
        // Started once per process, as the instance's first background load does; starting it allocates.
        ThreadPool::initialize();
        master.initialize(nullptr);
        XjString startup;
        master.takeMessage(1, startup); // a fresh data folder has no default multi
    }
    void TearDown() override { master.waitForBackgroundJobs(); }

    KestrinEngine& part() { return *static_cast<KestrinEngine*>(master.getPart(0)); }
    MidiLearnManager& table() { return *master.getMidiLearnManager(); }

    KestrinMasterEngine master{nullptr};
};
} // namespace

TEST_F(MasterTextLearns, ACapturedTypeNameIsChosenOnTheAudioThreadWithoutAllocatingAndBuiltOffIt)
{
    const int flat = ZuzavUvivurEngine::partFlatId(0) + kPartRackBase;
    const struct
    {
        const char* name;
        int value;
    } types[] = {{"Foxxy Fuzz", 10}, {"Octaver", 100}};
    for (const auto& t : types)
    {
        ASSERT_TRUE(table().startCaptureLearn(flat, t.name, 0, nullptr)) << t.name;
        ASSERT_TRUE(table().capture(0, kTextLearnCc, kLearnController, t.value, false)) << t.name;
        table().cancelCapture();
    }
    EffRack& rack = part().getPartRack();
    for (int round = 0; round < 2; ++round)
        for (const auto& t : types)
        {
            SCOPED_TRACE(t.name);
            const int type = findEffectTypeByName(t.name);
            const long allocations = audioThreadAllocations(
                [&] { EXPECT_TRUE(table().applyControllerInput(0, kTextLearnCc, t.value, kLearnController, false)); });
            EXPECT_EQ(allocations, 0) << "the audio thread allocated";
            EXPECT_EQ(paramToInt(part().getParameter(kPartRackBase)), type) << "stored at once, never -1";
            bool built = false;
            for (int tries = 0; tries < 500 && !built; ++tries)
            {
                built = rack.getSlotType(0) == type && rack.getUnit(0) != nullptr;
                if (!built) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            EXPECT_TRUE(built) << "the part's job builds the named type";
        }
}

TEST_F(MasterTextLearns, TargetsChosenByNameTakeALearnByNameAndOthersAreRefusedWithANotice)
{
    const int part0 = ZuzavUvivurEngine::partFlatId(0);
    const struct
    {
        const char* what;
        int id;
        bool taken;
    } cases[] = {
        {"part rack slot 0 type", part0 + kPartRackBase, true},
        {"aux rack slot 3 type", part0 + kAuxRackBase + 3 * 17, true},
        {"layer D rack slot 2 type", part0 + kLayerBase + 3 * kLayerStride + 198 + 2 * 17, true},
        {"a part rack unit's file choice", part0 + kPartRackBase + 2, true},
        {"an aux rack unit's file choice", part0 + kAuxRackBase + 17 + 4, true},
        {"layer A's waveform", part0 + kLayerBase, true},
        {"layer B's third harmonia voice's waveform", part0 + kLayerBase + kLayerStride + 144, true},
        {"route 0's source", part0 + kRoutingBase, true},
        {"route 47's target", part0 + kRoutingBase + 7 * 47 + 1, true},
        {"the master rack's slot 0 type", ZuzavUvivurEngine::kMasterRackId, true},
        {"a master rack unit's file choice", ZuzavUvivurEngine::kMasterRackId + 17 + 4, true},
        {"an aux rack unit's value", ZuzavUvivurEngine::kAuxRackId + 2, true},
        {"the master rack slot 1 switch", ZuzavUvivurEngine::kMasterRackId + 17 + 1, false},
        {"route 0's amount", part0 + kRoutingBase + 2, false},
        {"the part rack slot 0 switch", part0 + kPartRackBase + 1, false},
        {"the master level", ZuzavUvivurEngine::kLevelId, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(table().startCaptureLearn(c.id, "Foxxy Fuzz", 0, nullptr), c.taken);
        EXPECT_EQ(table().isLearning(), c.taken);
        XjString notice;
        EXPECT_EQ(master.takeMessage(1, notice), !c.taken);
        if (c.taken)
        {
            // The controller completes it: a learn by name of that target.
            EXPECT_TRUE(table().capture(0, kTextLearnCc, kLearnController, 5, false));
            MidiParamCtrlTableEntry learn;
            ASSERT_EQ(table().getLearnOfParam(0, c.id, &learn), kTextLearnCc);
            EXPECT_EQ(learn.choices, kTextCaptureChoices);
            table().cancelCapture();
            table().clearLearns(false, false);
        }
        else
        {
            EXPECT_STREQ(notice.getText(), kNoNamesRefusal);
            EXPECT_FALSE(table().capture(0, kTextLearnCc, kLearnController, 5, false)) << "nothing was armed";
            EXPECT_EQ(table().getLearnOfParam(0, c.id), -1);
        }
    }
}

TEST_F(MasterTextLearns, NamesThatNeedALookUpArePostedWithoutAllocatingAndChosenByThePartsJobOrTheMastersWorker)
{
    const int part0 = ZuzavUvivurEngine::partFlatId(0);
    ModMatrix& matrix = part().getModMatrix();
    ASSERT_GT(matrix.getSourceCount(), 3);
    ASSERT_GT(matrix.getTargetCount(), 4);
    part().setParameter(kRoutingBase + 7, intToParam(2)); // route 1 starts with a source, chosen off by name
    // Slot 1 of the master rack holds the convolution unit, its first file choice at entry 2; the menu of that
    // choice begins with "Bypass" (entry 0), which needs no file.
    constexpr int kConvolution = 53;
    const int masterSlot1 = ZuzavUvivurEngine::kMasterRackId + EffRack::kSlotParameterCount;
    master.setParameter(masterSlot1, intToParam(kConvolution));
    master.setParameter(masterSlot1 + 2 + 2, intToParam(2));
    const struct
    {
        const char* what;
        int flat;
        std::string name;
        int expected;
    } cases[] = {
        {"route 0's source", part0 + kRoutingBase, matrix.getSourceName(2), 3},
        {"route 0's target", part0 + kRoutingBase + 1, matrix.getTargetName(4), 5},
        {"route 1's source off", part0 + kRoutingBase + 7, "OFF", 0},
        {"layer A's waveform", part0 + kLayerBase, "Triangle", 3},
        {"a master rack unit's file choice", masterSlot1 + 2 + 2, "Bypass", 0},
    };
    int cc = kTextLearnCc;
    for (const auto& c : cases)
    {
        ASSERT_TRUE(table().startCaptureLearn(c.flat, c.name.c_str(), 0, nullptr)) << c.what;
        ASSERT_TRUE(table().capture(0, cc++, kLearnController, 5, false)) << c.what;
        table().cancelCapture();
    }
    cc = kTextLearnCc;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const long allocations = audioThreadAllocations(
            [&] { EXPECT_TRUE(table().applyControllerInput(0, cc++, 5, kLearnController, false)); });
        EXPECT_EQ(allocations, 0) << "the audio thread allocated";
        bool chosen = false;
        for (int tries = 0; tries < 500 && !chosen; ++tries)
        {
            chosen = paramToInt(master.getParameterValue(c.flat)) == c.expected;
            if (!chosen) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_TRUE(chosen) << "the part's job or the master's worker chooses the named entry";
    }
}
