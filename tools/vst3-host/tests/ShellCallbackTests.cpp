// Parameter changes made inside the engine reach the plug-in's shell through the engine's host
// callback: the shell applies them to the master (with an undo step and the learn table's touch) and
// tells the host about those bound to an automation slot. The instances here run in-process so that
// the tests can give the master a learn table and look at its parameters and undo history.

#include "tools/vst3-host/tests/InProcessShell.h"

#include "control/MidiLearnManager.h"
#include "control/remote/tests/RemoteTestClient.h"
#include "foundation/ChoiceValues.h"
#include "foundation/DiagnosticsLog.h"
#include "foundation/testing/AllocationCounter.h"
#include "plugin/InputMapperWithoutGUI.h"
#include "plugin/KestrinMasterEngine.h"
#include "plugin/MasterRemoteControl.h"
#include "tools/vst3-host/tests/SlotLearnTable.h"
#include "plugin/tests/MultiSinePatch.h"
#include "plugin/vst3/Vst3Processor.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace Steinberg;

namespace
{
constexpr int kLiveModeId = 1 + InputMapperWithoutGUI::kLiveModeIndex;
constexpr int kLiveStepNextId = 1 + InputMapperWithoutGUI::kBlockFirst[0] + InputMapperBehavior::kStepNext;

/** Peak magnitude of output bus b over a block. */
float busPeak(const Vst3HostPlugin& plugin, int bus, int frames)
{
    float peak = 0.0f;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < frames; ++i)
            peak = std::max(peak, std::fabs(plugin.getOutput(bus, c)[i]));
    return peak;
}

/** The calls the host heard for one host parameter, as their kinds ("bpe") and the performed values. */
struct HeardCalls
{
    std::string kinds;
    std::vector<double> values;
};

HeardCalls heardFor(const std::vector<Vst3HostComponentHandler::Call>& calls, Vst::ParamID id)
{
    HeardCalls heard;
    for (const auto& call : calls)
    {
        if (call.id != id || call.kind == 'r') continue;
        heard.kinds += call.kind;
        if (call.kind == 'p') heard.values.push_back(call.value);
    }
    return heard;
}
} // namespace

class Vst3ShellCallbacks : public InProcessShellTest
{
protected:
    void TearDown() override
    {
        if (learns != nullptr) master().setMidiLearnTable(nullptr);
        InProcessShellTest::TearDown();
    }
    /** Gives the master a learn table that binds these automation slots (slot, engine parameter). */
    SlotLearnTable& bindSlots(std::map<int, int> slots)
    {
        learns = std::make_unique<SlotLearnTable>(std::move(slots));
        master().setMidiLearnTable(learns.get());
        return *learns;
    }
    /** The undo step the editor would undo, taken back as it would: the parameter gets its old value. */
    void undoLastStep()
    {
        UndoRecord* record = master().getUndoRecord();
        ASSERT_NE(record, nullptr);
        master().completeLastRecord(nullptr);
        master().setParameter(record->id, record->oldValue);
        master().setPosition(record, 0);
    }

    std::unique_ptr<SlotLearnTable> learns;
};

TEST_F(Vst3ShellCallbacks, LivePartStepOfTheEngineIsPlayedAndHeardByTheHost)
{
    // Parts 1 and 2 play a sine, on output buses A and B; the Live mode plays part 1 only. Host
    // automation slot 10 is the Live page's "step next" button; slots 11 and 12 are the live switches
    // of parts 1 and 2. The step is the engine's own change: the master makes it off the audio thread.
    ZuzavUvivurEngine& engine = master();
    SlotLearnTable& learns = bindSlots({{10, kLiveStepNextId}, {11, 27}, {12, 28}});
    for (int p = 0; p < 2; ++p)
    {
        makeSinePatch(*static_cast<KestrinEngine*>(engine.getPart(p)));
        engine.setParameter(ZuzavUvivurEngine::kOutputId + p, intToParam(p));
    }
    engine.setParameter(kLiveModeId, intToParam(InputMapperWithoutGUI::kModeLive));
    engine.setParameter(27, 1.0f);
    ASSERT_EQ(plugin->process(kBlock), kResultOk);
    // A value the host set on the controller is its answer until the engine reports its own.
    ASSERT_EQ(controller()->setParamNormalized(12, 0.25), kResultOk);
    EXPECT_EQ(controller()->getParamNormalized(12), 0.25);
    plugin->getComponentHandler().takeCalls();

    plugin->getParameterChanges().set(10, 0, 1.0);
    ASSERT_EQ(plugin->process(kBlock), kResultOk);
    engine.waitForBackgroundJobs();
    EXPECT_EQ(engine.getParameter(27), 0.0f);
    EXPECT_EQ(engine.getParameter(28), 1.0f);

    plugin->getEvents().addNoteOn(0, 0, 69, 0.9f);
    float peakA = 0.0f, peakB = 0.0f;
    for (int block = 0; block < 8; ++block)
    {
        ASSERT_EQ(plugin->process(kBlock), kResultOk);
        peakA = std::max(peakA, busPeak(*plugin, 0, kBlock));
        peakB = std::max(peakB, busPeak(*plugin, 1, kBlock));
    }
    EXPECT_GT(peakB, 0.01f) << "part 2 is live now";
    EXPECT_EQ(peakA, 0.0f) << "part 1 no longer takes notes";

    // The host hears both switches, each change wrapped in an edit, on its own thread's run loop.
    context->runTimers();
    const auto calls = plugin->getComponentHandler().takeCalls();
    const HeardCalls first = heardFor(calls, 11), second = heardFor(calls, 12);
    ASSERT_FALSE(first.values.empty());
    ASSERT_FALSE(second.values.empty());
    EXPECT_EQ(first.values.back(), 0.0);
    EXPECT_EQ(second.values.back(), 1.0);
    for (const HeardCalls* heard : {&first, &second})
        for (size_t i = 0; i < heard->kinds.size(); i += 3)
            EXPECT_EQ(heard->kinds.substr(i, 3), "bpe");
    for (const auto& call : calls)
        EXPECT_EQ(call.thread, std::this_thread::get_id());
    EXPECT_EQ(controller()->getParamNormalized(12), 1.0);

    EXPECT_TRUE(learns.wasTouched(27));
    EXPECT_TRUE(learns.wasTouched(28));
}

TEST_F(Vst3ShellCallbacks, EngineChangesAreUndoStepsAndBoundOnesReachTheHost)
{
    // Slot 3 is part 1's level (master 132), slot 4 the browser's "BrowseUp" (264); part 2's level
    // (133) has no slot.
    ZuzavUvivurEngine& engine = master();
    bindSlots({{3, ZuzavUvivurEngine::kLevelId}, {4, 264}});
    struct Case
    {
        int id;
        float value;
        int gesture;
        const char* heard; // calls on the bound slot, "" when the host hears nothing
        bool undoStep;
    };
    const Case cases[] = {
        {ZuzavUvivurEngine::kLevelId, 0.3f, 1, "bpe", true},
        {ZuzavUvivurEngine::kLevelId, 0.4f, 0, "p", true},
        {ZuzavUvivurEngine::kLevelId + 1, 0.2f, 1, "", true},
        {264, 1.0f, 1, "bpe", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.id);
        const float before = engine.getParameter(c.id);
        engine.clearHistory(-1);
        const int slot = engine.getHostAutomationIdForParam(c.id);
        shell().engineParamChanged(c.id, c.value, 1, c.gesture);
        context->runTimers();
        const auto calls = plugin->getComponentHandler().takeCalls();
        EXPECT_EQ(heardFor(calls, static_cast<Vst::ParamID>(slot)).kinds, c.heard);
        EXPECT_EQ(calls.size(), std::string(c.heard).size());
        EXPECT_EQ(engine.getRecordCount(), c.undoStep ? 1 : 0);
        if (!c.undoStep) continue;
        EXPECT_FLOAT_EQ(engine.getParameter(c.id), c.value);
        UndoRecord* step = engine.getUndoRecord();
        ASSERT_NE(step, nullptr);
        EXPECT_EQ(step->id, c.id);
        EXPECT_EQ(step->part, -1) << "a master parameter";
        EXPECT_FLOAT_EQ(step->oldValue, before);
        undoLastStep();
        EXPECT_FLOAT_EQ(step->newValue, c.value);
        EXPECT_FLOAT_EQ(engine.getParameter(c.id), before) << "undo restores the old value";
        engine.setParameter(c.id, c.value);
    }
}

TEST_F(Vst3ShellCallbacks, PartParameterStepsNameTheirPart)
{
    ZuzavUvivurEngine& engine = master();
    const int id = ZuzavUvivurEngine::partFlatId(2) + 2499; // part 3's engine gain
    const float before = engine.getParameter(id);
    engine.getPart(2)->setModified(0);
    shell().engineParamChanged(id, 0.25f, 1, 1);
    EXPECT_FLOAT_EQ(engine.getParameter(id), 0.25f);
    UndoRecord* step = engine.getUndoRecord();
    ASSERT_NE(step, nullptr);
    EXPECT_EQ(step->part, 2);
    EXPECT_FLOAT_EQ(step->oldValue, before);
    EXPECT_EQ(engine.getPart(2)->isModified(), 1);
}

TEST_F(Vst3ShellCallbacks, EveryBoundSlotIsTitledByItsParameter)
{
    // Slot s is bound to master parameter s for every master id, the slots above to part parameters:
    // each title is the parameter's name as the editor gives it, never blank; the short title equals it.
    ZuzavUvivurEngine& engine = master();
    std::map<int, int> slots;
    for (int id = 0; id < ZuzavUvivurEngine::kMasterParameterCount; ++id)
        slots[id] = id;
    const int partGain = ZuzavUvivurEngine::partFlatId(2) + 2499;
    slots[700] = partGain;
    bindSlots(slots);
    for (const auto& [slot, param] : slots)
    {
        Vst::ParameterInfo info{};
        ASSERT_EQ(controller()->getParameterInfo(slot, info), kResultOk) << slot;
        const std::string title = toUtf8(info.title);
        XjString name;
        engine.getParameterName(param, name);
        const std::string expected = name.getLength() > 0 ? std::string(name.getText()) : "Param " + std::to_string(param);
        EXPECT_EQ(title, expected.substr(0, 31)) << "slot " << slot;
        EXPECT_FALSE(title.empty()) << "slot " << slot;
        EXPECT_EQ(toUtf8(info.shortTitle), title) << "slot " << slot;
        EXPECT_EQ(info.flags, Vst::ParameterInfo::kCanAutomate) << "slot " << slot;
    }
    // Names written independently of the master's table.
    const std::pair<int, const char*> known[] = {
        {115, "Master Gain"}, {132, "1 Level"}, {139, "8 Level"}, {0, "Param 0"}, {700, "3 Engine Gain"}};
    for (const auto& [slot, title] : known)
    {
        Vst::ParameterInfo info{};
        ASSERT_EQ(controller()->getParameterInfo(slot, info), kResultOk);
        EXPECT_EQ(toUtf8(info.title), title) << "slot " << slot;
    }
}

TEST_F(Vst3ShellCallbacks, RemoteChangesAllocateNothingOnTheAudioThreadAndBecomeUndoSteps)
{
    // A remote client sets part 1's level 200 times. The service's queue is applied where the master's
    // block starts, on the audio thread, through the shell's engine callback: nothing is allocated there
    // (no undo record, lock or file), and the history holds the changes as steps afterwards.
    ZuzavUvivurEngine& engine = master();
    MasterRemoteControl remote(engine, nullptr);
    ASSERT_TRUE(remote.start(0));
    RemoteTestClient client(remote.getPort());
    client.readGreetingAndValues();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(plugin->process(kBlock), kResultOk);
    engine.clearHistory(-1);

    constexpr int kLevel = 132; // table index 32
    std::vector<float> values;
    std::vector<uint8_t> messages;
    for (int i = 0; i < 200; ++i)
    {
        values.push_back(0.2f + 0.003f * float(i));
        uint32_t bits = 0;
        std::memcpy(&bits, &values.back(), 4);
        messages.insert(messages.end(), {0x02, 0x0A, 32, 0, 0, 0, uint8_t(bits), uint8_t(bits >> 8),
                                         uint8_t(bits >> 16), uint8_t(bits >> 24)});
    }
    client.write(messages);
    long allocations = 0;
    for (int block = 0; block < 400 && engine.getParameterValue(kLevel) != values.back(); ++block)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const AudioThreadLogScope audio;
        AllocationCounter::markThisThread(true);
        AllocationCounter counter(true);
        remote.applyQueuedChanges();
        allocations += counter.allocations();
        AllocationCounter::markThisThread(false);
    }
    ASSERT_EQ(engine.getParameterValue(kLevel), values.back());
    EXPECT_EQ(allocations, 0);

    ASSERT_EQ(engine.getRecordCount(), UndoManager::kMaxKeptRecords + 1);
    const UndoRecord* last = engine.getUndoRecord();
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->id, kLevel);
    EXPECT_FLOAT_EQ(last->oldValue, values[values.size() - 2]);
    undoLastStep();
    EXPECT_FLOAT_EQ(engine.getParameterValue(kLevel), values[values.size() - 2]);
}

TEST_F(Vst3ShellCallbacks, ALearnedLiveSwitchAllocatesNothingInProcessAndIsAnUndoStep)
{
    // The host's MIDI controller parameter (CC 20 of channel 1, through IMidiMapping's id) drives part 2's
    // live switch through a learn: the block that applies it allocates nothing, and the history holds the
    // switch's change as a step afterwards.
    auto& product = static_cast<KestrinMasterEngine&>(master());
    product.getMidiLearnManager()->addLearn(28, kLearnController, 20, -1, false, false, false, nullptr, 0);
    ASSERT_EQ(plugin->process(kBlock), kResultOk);
    product.clearHistory(-1);
    const float before = product.getParameterValue(28);

    plugin->getParameterChanges().set(Vst::ParamID(1001 + 20), 0, 1.0);
    AllocationCounter::markThisThread(true);
    long allocations = 0;
    {
        AllocationCounter counter(true);
        ASSERT_EQ(plugin->process(kBlock), kResultOk);
        allocations = counter.allocations();
    }
    AllocationCounter::markThisThread(false);
    EXPECT_EQ(allocations, 0);
    EXPECT_GT(product.getParameterValue(28), 0.5f);
    const UndoRecord* step = product.getUndoRecord();
    ASSERT_NE(step, nullptr);
    EXPECT_EQ(step->id, 28);
    EXPECT_FLOAT_EQ(step->oldValue, before);
}

TEST_F(Vst3ShellCallbacks, RemoteClientsAreServedSideBySide)
{
    // A client that connected first and stays silent keeps its place; a second client is greeted at
    // once beside it and its change reaches the engine.
    ZuzavUvivurEngine& engine = master();
    MasterRemoteControl remote(engine, nullptr);
    ASSERT_TRUE(remote.start(0));
    RemoteTestClient silent(remote.getPort());
    silent.readGreetingAndValues();
    ASSERT_FALSE(HasFatalFailure());
    const auto start = std::chrono::steady_clock::now();
    RemoteTestClient good(remote.getPort());
    good.readGreetingAndValues();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    good.write({0x02, 0x0A, 0x05, 0, 0, 0, 0x00, 0x00, 0x80, 0x3F}); // table index 5: master 146 to 1
    for (int i = 0; i < 300 && engine.getParameterValue(146) != 1.0f; ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        remote.applyQueuedChanges();
    }
    EXPECT_EQ(engine.getParameterValue(146), 1.0f);
    // Both hear a change made in the engine.
    engine.setParameterAndNotify(132, 0.25f, 0);
    for (RemoteTestClient* client : {&silent, &good})
    {
        const std::vector<uint8_t> reply = client->readReply();
        ASSERT_EQ(reply.size(), 11u);
        EXPECT_EQ(reply[3], 32); // table index of master 132
    }
}
