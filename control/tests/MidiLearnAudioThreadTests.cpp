// The learn table's audio-thread side beside an editor that holds the table: decoding and capturing
// never wait for the editor's lock and never allocate.

#include "control/MidiLearnManager.h"
#include "control/tests/LearnTestSupport.h"
#include "foundation/testing/AllocationCounter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

namespace
{
/** Holds the table's lock (from inside a change notice) until released. */
class HoldingListener : public MidiLearnAssignmentListener
{
public:
    void learnAssignmentChanged(int, const MidiParamCtrlTableEntry*, MidiLearnManager&, int) override
    {
        std::unique_lock<std::mutex> guard(mutex);
        if (!armed) return;
        holding = true;
        changed.notify_all();
        changed.wait(guard, [this] { return !armed; });
    }
    void arm()
    {
        std::lock_guard<std::mutex> guard(mutex);
        armed = true;
    }
    void waitUntilHolding()
    {
        std::unique_lock<std::mutex> guard(mutex);
        changed.wait(guard, [this] { return holding; });
    }
    void release()
    {
        std::lock_guard<std::mutex> guard(mutex);
        armed = false;
        changed.notify_all();
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    bool armed = false, holding = false;
};

constexpr int kNrpn = 3 * 128 + 10;

/** One NRPN message (99, 98, 6) as the master's dispatch hands it over; true when a learn took it. */
bool sendNrpn(MidiLearnManager& table, int data)
{
    LearnControllerParse parse;
    bool taken = false;
    for (const auto& [number, value] : {std::pair{99, 3}, std::pair{98, 10}, std::pair{6, data}})
    {
        table.parseController(0, number, value, false, parse);
        if (!parse.processIt) continue;
        taken = table.capture(0, parse.number, kLearnController, parse.nrpn >= 0 ? parse.nrpn : parse.value,
                              parse.fourteenBit);
    }
    return taken;
}
} // namespace

TEST(MidiLearnAudioThread, ThreadedRangeTrainingNeverWaitsForTheEditor)
{
    FakeLearnOwner owner;
    MidiLearnManager table(owner);
    HoldingListener listener;
    table.addListener(&listener);
    table.setParserSettings(false, false, -1, true); // NRPN without 38
    table.startRangeTrainingLearn(700, 0, false, 0);

    listener.arm();
    std::thread editor([&] { table.setToggled(false, 900); });
    listener.waitUntilHolding();
    // The audio thread decodes an NRPN that ends the training while the editor holds the table.
    auto audio = std::async(std::launch::async, [&] { return sendNrpn(table, 40); });
    const bool returned = audio.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    listener.release();
    editor.join();
    EXPECT_TRUE(returned) << "the audio thread waited for the editor's lock";
    EXPECT_FALSE(audio.get()) << "a busy table lets the event pass";

    // The next message completes the learn as a plain NRPN learn over the full range.
    EXPECT_TRUE(sendNrpn(table, 40));
    MidiParamCtrlTableEntry learn;
    ASSERT_EQ(table.getLearnOfParam(0, 700, &learn), kNrpn);
    EXPECT_TRUE(learn.nrpn);
    EXPECT_FALSE(learn.rangeEnabled);
    table.removeListener(&listener);
}

TEST(MidiLearnAudioThread, CapturingValuesNeitherAllocatesNorKeepsStaleCaptures)
{
    FakeLearnOwner owner;
    MidiLearnManager table(owner);
    owner.values[700] = 0.25f;
    table.startCaptureLearn(700, nullptr, 0, nullptr);
    long allocations = 0;
    {
        AllocationCounter counter;
        for (int value : {0, 40, 90})
            EXPECT_TRUE(table.capture(0, 20, kLearnController, value, false)) << value;
        allocations = counter.allocations();
    }
    EXPECT_EQ(allocations, 0);
    // The window's last value wins: one capture, at 90, that sets the value the parameter had.
    MidiParamCtrlTableEntry learn;
    ASSERT_EQ(table.getLearnOfParam(0, 700, &learn), 20);
    ASSERT_EQ(learn.captures.size(), 1u);
    EXPECT_EQ(learn.captures[0].midiValue, 90);
    EXPECT_FLOAT_EQ(learn.captures[0].paramValue, 0.25f);
}
