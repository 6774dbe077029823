#pragma once

#include "platform/vst2/Vst2Interface.h"

#include <atomic>
#include <cstddef>
#include <memory>

/** One queued event: the first 32 bytes of the event record, a delay in frames and its originator. */
struct VstQueueItem
{
    Vst2::VstEvent event;
    int delay = 0;
    void* originator = nullptr;

    const Vst2::VstMidiEvent& midi() const { return *reinterpret_cast<const Vst2::VstMidiEvent*>(&event); }
    int status() const { return static_cast<unsigned char>(midi().midiData[0]); }
    int data1() const { return static_cast<unsigned char>(midi().midiData[1]); }
    int data2() const { return static_cast<unsigned char>(midi().midiData[2]); }
    /** The source tag: 0 for host events. */
    int tag() const { return static_cast<unsigned char>(midi().reserved2); }
};

/** Visits the MIDI items that forEachMatching finds. */
class VstEventVisitor
{
public:
    virtual ~VstEventVisitor() = default;
    virtual void visit(int data1, int data2, int extra) = 0;
};

/**
    The events waiting to be dispatched by an engine.

    Any thread may push: a push goes into a lock-free inbox and never waits, so
    the audio thread can queue its own events safely. The other operations run
    on the consumer's side under a busy flag that they only try; when another
    thread holds it they do nothing and the caller tries again at its next call.
    Every item is preallocated; nothing allocates after construction.
*/
class VstEventQueue
{
public:
    /** Events the inbox and the item list can each hold. */
    static constexpr int kCapacity = 1024;

    VstEventQueue();
    VstEventQueue(const VstEventQueue&) = delete;
    VstEventQueue& operator=(const VstEventQueue&) = delete;

    /** Queues the event's first 32 bytes; 1, or 0 when the queue is full (the event is dropped). */
    int push(const Vst2::VstEvent& event, int delay, void* originator);
    /**
        Subtracts advance (when above 0) from every item's delay, then takes the
        first item whose delay is 0 or less: its event goes to out and lateness
        is minus its delay. 1 when an item was taken; 0 when none is due or the
        queue is busy.
    */
    int popDue(Vst2::VstEvent& out, int advance, int& lateness);
    /** Removes the MIDI items of that status, tag and first data byte (any when data1 < 0). */
    void removeMatching(int data1, int tag, int status);
    /** Makes those items due at once. */
    void cancelMatching(int data1, int tag, int status);
    /** Calls the visitor with (data 1, data 2, 0) for each of those items. */
    void forEachMatching(int data1, int tag, int status, VstEventVisitor& visitor);
    /** Items waiting (inbox and list); a snapshot. */
    int pendingCount() const;

private:
    struct Cell
    {
        std::atomic<size_t> sequence;
        VstQueueItem item;
    };

    bool tryEnter();
    void leave();
    void drainInbox();
    void compact();
    bool matches(const VstQueueItem& item, int data1, int tag, int status) const;
    void removeAt(int i);
    /** Hands item i, which is due, to out with its lateness and removes it. */
    void takeAt(int i, Vst2::VstEvent& out, int& lateness);

    std::unique_ptr<Cell[]> cells;
    alignas(64) std::atomic<size_t> enqueuePos{0};
    alignas(64) std::atomic<size_t> dequeuePos{0};

    std::unique_ptr<VstQueueItem[]> items;
    int used = 0;
    int first = 0;
    std::atomic<bool> busy{false};
};
