/*
 * Checks the queue that holds MIDI events until their frame comes. Events enter with a delay in
 * frames through push, queueEvent or processEvents, and leave through popDue or
 * dispatchQueuedEvents, whose frame count moves time forward. The engine tests read what reached
 * processEvent, and the queue tests look at the popped records. The last two tests cover a full
 * queue and several producer threads with one consumer.
 */
#include "engine/part/tests/PartTestSupport.h"
#include "platform/vst2/Vst2Events.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

namespace
{
// The tag travels in reserved2, the byte the matching calls compare. The MIDI record is copied
// whole over the generic event, so both structs must have the same layout size.
Vst2::VstEvent midiEvent(int status, int data1, int data2, int tag = 0)
{
    Vst2::VstMidiEvent m;
    makeVstMidiEvent(m, status, data1, data2, 0);
    m.reserved2 = static_cast<char>(tag);
    Vst2::VstEvent e;
    std::memcpy(&e, &m, sizeof(e));
    return e;
}

int keyOf(const Vst2::VstEvent& e)
{
    return reinterpret_cast<const Vst2::VstMidiEvent&>(e).midiData[1];
}

// Records the events and lateness the engine is handed.
struct DispatchEngine : RecordingEngine
{
    // Both vectors grow together, so index i in keys and in latenesses is the same event.
    int processEvent(const Vst2::VstEvent& event, int lateness) override
    {
        keys.push_back(keyOf(event));
        latenesses.push_back(lateness);
        return 1;
    }
    void onNoteOnDispatched(int which) override { noteOnCalls.push_back(which); }
    std::vector<int> keys, latenesses, noteOnCalls;
};
} // namespace

TEST(VstEventQueue, DelayedEventsAreDispatchedWhenDueWithTheirLateness)
{
    DispatchEngine engine;
    engine.queueEvent(midiEvent(0x90, 60, 100), 0, nullptr);
    engine.queueEvent(midiEvent(0x90, 62, 100), 300, nullptr);
    // No frames pass here, so the event with delay 0 is due and the one with delay 300 stays
    // queued.
    engine.dispatchQueuedEvents(0);
    EXPECT_EQ(engine.keys, (std::vector<int>{60}));
    EXPECT_EQ(engine.noteOnCalls, (std::vector<int>{-1}));

    engine.dispatchQueuedEvents(128);
    engine.dispatchQueuedEvents(128);
    EXPECT_EQ(engine.keys.size(), 1u); // 256 frames: not yet due
    engine.dispatchQueuedEvents(128);
    ASSERT_EQ(engine.keys.size(), 2u);
    EXPECT_EQ(engine.keys[1], 62);
    EXPECT_EQ(engine.latenesses[1], 84); // 384 - 300
}

TEST(VstEventQueue, HostEventsGetSourceTagZeroAndNoteOffsDoNotCountAsNoteOns)
{
    DispatchEngine engine;
    // Tag 35 is set on purpose: the search below asks for tag 0 and finds the event, so
    // processEvents must have overwritten it.
    Vst2::VstEvent e = midiEvent(0x80, 64, 0, 35);
    Vst2::VstEvents block{};
    block.numEvents = 1;
    block.events[0] = &e;
    EXPECT_EQ(engine.processEvents(&block), 1);
    int found = 0;
    struct Counter : VstEventVisitor
    {
        int* n;
        void visit(int, int, int) override { ++*n; }
    } counter;
    counter.n = &found;
    // This count has to come before the dispatch, which takes the event out of the queue.
    engine.getEventQueue().forEachMatching(-1, 0, 0x80, counter);
    EXPECT_EQ(found, 1);
    engine.dispatchQueuedEvents(0);
    EXPECT_TRUE(engine.noteOnCalls.empty());
}

TEST(VstEventQueue, RemoveAndCancelMatchOnStatusTagAndFirstDataByte)
{
    VstEventQueue queue;
    // The other three events differ from this one in key, tag and status in turn, so the removal
    // below may take this one alone.
    queue.push(midiEvent(0x90, 60, 1, 54), 500, nullptr);
    queue.push(midiEvent(0x90, 61, 1, 54), 500, nullptr);
    queue.push(midiEvent(0x90, 60, 1, 0), 500, nullptr);
    queue.push(midiEvent(0x80, 60, 1, 54), 500, nullptr);
    queue.removeMatching(60, 54, 0x90);
    EXPECT_EQ(queue.pendingCount(), 3);
    // A key of -1 matches any key. Cancelling makes the event due at once: it pops after 0 frames
    // with lateness 0 despite its delay of 500.
    queue.cancelMatching(-1, 54, 0x80);
    Vst2::VstEvent out;
    int lateness = -1;
    ASSERT_EQ(queue.popDue(out, 0, lateness), 1);
    EXPECT_EQ(reinterpret_cast<Vst2::VstMidiEvent&>(out).midiData[0], static_cast<char>(0x80));
    EXPECT_EQ(lateness, 0);
    EXPECT_EQ(queue.popDue(out, 0, lateness), 0);
    // What is left is key 61 with tag 54 and key 60 with tag 0, so one call per tag is needed.
    queue.removeMatching(-1, 0, 0x90);
    queue.removeMatching(-1, 54, 0x90);
    EXPECT_EQ(queue.pendingCount(), 0);
}

TEST(VstEventQueue, AFullQueueRefusesInsteadOfWaiting)
{
    VstEventQueue queue;
    // push answers 1 or 0, so the sum counts the accepted events. The delay of 1000 keeps the
    // drain below from releasing one.
    int accepted = 0;
    for (int i = 0; i < 2 * VstEventQueue::kCapacity; ++i)
        accepted += queue.push(midiEvent(0x90, i & 127, 1), 1000, nullptr);
    // The inbox and the list each hold kCapacity; the list fills when the consumer drains.
    EXPECT_EQ(accepted, VstEventQueue::kCapacity);
    Vst2::VstEvent out;
    int lateness = 0;
    EXPECT_EQ(queue.popDue(out, 0, lateness), 0); // drains the inbox into the list
    EXPECT_EQ(queue.push(midiEvent(0x90, 1, 1), 0, nullptr), 1);
}

TEST(VstEventQueue, ConcurrentProducersLoseNothingAndKeepTheirOrder)
{
    VstEventQueue queue;
    constexpr int kPerProducer = 300;
    std::atomic<bool> go{false};
    std::vector<std::thread> producers;
    for (int p = 0; p < 3; ++p)
        producers.emplace_back(
            [&queue, &go, p]
            {
                // Producers spin until all three exist, so that their pushes really overlap.
                while (!go.load())
                    std::this_thread::yield();
                // The status carries the producer and two 7-bit data bytes carry the counter: i =
                // 299 is sent as 43 and 2, and 43 + 128 * 2 gives 299 again.
                for (int i = 0; i < kPerProducer; ++i)
                    while (queue.push(midiEvent(0x90 + p, i & 127, i >> 7), 0, nullptr) == 0)
                        std::this_thread::yield();
            });
    go.store(true);
    int next[3] = {0, 0, 0};
    int taken = 0;
    // Without a deadline a lost event would keep this loop running for good; with it the count
    // below fails instead.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (taken < 3 * kPerProducer && std::chrono::steady_clock::now() < deadline)
    {
        Vst2::VstEvent out;
        int lateness = 0;
        if (queue.popDue(out, 0, lateness) == 0) continue;
        const auto& m = reinterpret_cast<const Vst2::VstMidiEvent&>(out);
        const int p = static_cast<unsigned char>(m.midiData[0]) - 0x90;
        const int i = m.midiData[1] + 128 * m.midiData[2];
        // Order is checked per producer, since the threads may interleave freely.
        ASSERT_EQ(i, next[p]) << "producer " << p;
        ++next[p];
        ++taken;
    }
    for (auto& t : producers)
        t.join();
    EXPECT_EQ(taken, 3 * kPerProducer);
}
