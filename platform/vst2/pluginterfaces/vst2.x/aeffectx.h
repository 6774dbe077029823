#pragma once

#include "aeffect.h"

/*
    Event records of the VST 2 binary interface: the engines queue their MIDI
    and system-exclusive input in this form.
*/
namespace Vst2
{

/** Event kinds. */
enum
{
    kVstMidiType = 1,
    kVstSysExType = 6
};

/** Flags of a MIDI event. */
enum
{
    kVstMidiEventIsRealtime = 1 << 0
};

/** The common head of every event: 32 bytes. */
struct VstEvent
{
    VstInt32 type;
    /** Size of the record after the first eight bytes. */
    VstInt32 byteSize;
    /** Frame offset within the current block. */
    VstInt32 deltaFrames;
    VstInt32 flags;
    char data[16];
};

/** A MIDI event of up to three bytes: 32 bytes. */
struct VstMidiEvent
{
    VstInt32 type;
    VstInt32 byteSize;
    VstInt32 deltaFrames;
    VstInt32 flags;
    /** Note length in frames, 0 when unknown. */
    VstInt32 noteLength;
    /** Frames of the note already played before this block. */
    VstInt32 noteOffset;
    /** Status, data 1, data 2 and a fourth byte that is 0. */
    char midiData[4];
    /** Cents of detune, -64..63. */
    char detune;
    char noteOffVelocity;
    char reserved1;
    char reserved2;
};

/** A system-exclusive message. */
struct VstMidiSysexEvent
{
    VstInt32 type;
    VstInt32 byteSize;
    VstInt32 deltaFrames;
    VstInt32 flags;
    /** Bytes at sysexDump. */
    VstInt32 dumpBytes;
    VstIntPtr resvd1;
    char* sysexDump;
    VstIntPtr resvd2;
};

/** A block of events handed to a plug-in; events has numEvents entries. */
struct VstEvents
{
    VstInt32 numEvents;
    VstIntPtr reserved;
    VstEvent* events[2];
};

/**
    The event pointers of a block. A block is allocated with room for numEvents
    pointers, more than the two the record declares, so walk it through this
    pointer rather than by subscripting the member array.
*/
inline VstEvent** eventSlots(VstEvents& block) { return block.events; }
inline VstEvent* const* eventSlots(const VstEvents& block) { return block.events; }

/** Name and bank of one MIDI program. */
struct MidiProgramName
{
    VstInt32 thisProgramIndex;
    char name[64];
    char midiProgram;
    char midiBankMsb;
    char midiBankLsb;
    char reserved;
    VstInt32 parentCategoryIndex;
    VstInt32 flags;
};

static_assert(sizeof(VstEvent) == 32, "VstEvent is 32 bytes");
static_assert(sizeof(VstMidiEvent) == 32, "VstMidiEvent is 32 bytes");

} // namespace Vst2
