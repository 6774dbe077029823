/*
 * Builds a VST 2 event list inside one allocation: the header with its pointer table, then the
 * fixed-size records. The constructor ties each pointer to its record once; adding copies into the
 * next record and raises the count, so clearing or truncating only has to change numEvents.
 */
#include "plugin/MasterEventList.h"

#include "platform/vst2/Vst2Events.h"

#include <cstring>

namespace
{
/** Room for the largest event record (the system-exclusive one). */
struct alignas(8) EventRecord
{
    char bytes[sizeof(Vst2::VstMidiSysexEvent) > sizeof(Vst2::VstEvent) ? sizeof(Vst2::VstMidiSysexEvent)
                                                                        : sizeof(Vst2::VstEvent)];
};
} // namespace

MasterEventList::MasterEventList()
{
    // VstEvents already declares two pointers, so the table needs room for kCapacity - 2 more.
    const size_t header = sizeof(Vst2::VstEvents) + (kCapacity - 2) * sizeof(Vst2::VstEvent*);
    const size_t records = sizeof(EventRecord) * kCapacity;
    storage = std::make_unique<char[]>(header + records + alignof(EventRecord));
    list = new (storage.get()) Vst2::VstEvents();
    list->numEvents = 0;
    list->reserved = 0;
    char* base = storage.get() + header;
    // With an alignment of 8, a remainder of 4 skips 4 bytes; a remainder of 0 gives 8 % 8, so
    // nothing is skipped.
    base += (alignof(EventRecord) - reinterpret_cast<uintptr_t>(base) % alignof(EventRecord)) %
            alignof(EventRecord);
    for (int i = 0; i < kCapacity; ++i)
        Vst2::eventSlots(*list)[i] = reinterpret_cast<Vst2::VstEvent*>(base + i * sizeof(EventRecord));
}

bool MasterEventList::add(const Vst2::VstEvent& event)
{
    if (list->numEvents >= kCapacity) return false;
    // A system-exclusive record is copied at its own size, because VstEvent's size need not cover
    // its fields.
    const size_t bytes =
        event.type == Vst2::kVstSysExType ? sizeof(Vst2::VstMidiSysexEvent) : sizeof(Vst2::VstEvent);
    std::memcpy(Vst2::eventSlots(*list)[list->numEvents], &event, bytes);
    ++list->numEvents;
    return true;
}

bool MasterEventList::addMidi(int status, int data1, int data2, int frame)
{
    Vst2::VstMidiEvent event;
    makeVstMidiEvent(event, status, data1, data2, frame);
    return add(*reinterpret_cast<const Vst2::VstEvent*>(&event));
}

bool MasterEventList::addSysEx(const char* bytes, int length, int frame)
{
    Vst2::VstMidiSysexEvent event{};
    event.type = Vst2::kVstSysExType;
    event.byteSize = static_cast<Vst2::VstInt32>(sizeof(event));
    event.deltaFrames = frame;
    event.dumpBytes = length;
    event.sysexDump = const_cast<char*>(bytes);
    return add(*reinterpret_cast<const Vst2::VstEvent*>(&event));
}
