#pragma once

#include "platform/vst2/Vst2Interface.h"

#include <memory>

/**
    A preallocated list of events in the engines' event form, for one host
    block: MIDI records are copied in, system-exclusive records keep pointing at
    the caller's bytes (valid for the block). Adding never allocates; past the
    capacity an event is refused. asVstEvents hands the list to an engine.
*/
class MasterEventList
{
public:
    /** Events one host block can carry. */
    static constexpr int kCapacity = 2048;

    MasterEventList();
    MasterEventList(const MasterEventList&) = delete;
    MasterEventList& operator=(const MasterEventList&) = delete;

    void clear() { list->numEvents = 0; }
    int size() const { return list->numEvents; }
    /** Keeps the first n events. */
    void truncate(int n) { list->numEvents = n < list->numEvents ? (n > 0 ? n : 0) : list->numEvents; }
    /** Copies an event record (MIDI or system exclusive); false when the list is full. */
    bool add(const Vst2::VstEvent& event);
    /** Adds a three-byte MIDI event at a frame offset; false when the list is full. */
    bool addMidi(int status, int data1, int data2, int frame);
    /** Adds a system-exclusive event over the caller's bytes; false when the list is full. */
    bool addSysEx(const char* bytes, int length, int frame);
    Vst2::VstEvent* at(int i) { return Vst2::eventSlots(*list)[i]; }
    Vst2::VstEvents* asVstEvents() { return list; }

private:
    std::unique_ptr<Vst2::VstEvent[]> records;
    std::unique_ptr<char[]> storage;
    Vst2::VstEvents* list = nullptr;
};
