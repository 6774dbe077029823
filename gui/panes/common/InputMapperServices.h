#pragma once

#include "engine/part/HeldNoteSnapshot.h"

#include <array>

/**
    What the live and stack pages ask of the master engine's input mapper
    beyond its parameters: the stack zones, the "StackRamps" files and the
    order of the parts on the live pages. The plug-in implements it beside its
    MasterEngineAccess; every call runs on the editor's thread.
*/
class InputMapperServices
{
public:
    /** One part's zone: its bar (0..7, -1 out of the stack), the values left <= v < right and the two ramps. */
    struct Zone
    {
        int bar = -1;
        int left = 0;
        int right = 128;
        int leftRamp = 0;
        int rightRamp = 0;

        bool operator== (const Zone&) const = default;
    };
    using Zones = std::array<Zone, 8>;

    virtual ~InputMapperServices() = default;

    /** The eight zones as stored. */
    virtual Zones getStackZones() = 0;
    /** The zones as notes are routed by them: overlapping zones of one bar give way to each other. */
    virtual Zones getAlignedStackZones() = 0;
    /** Replaces the eight zones, each kept inside itself; the audio thread gets the new set whole. */
    virtual void setStackZones (const Zones& zones) = 0;
    /** Writes the zones as a "StackRamps" document to path; false when it could not be written. */
    virtual bool writeStackRamps (const char* path) = 0;
    /** Replaces the zones by a "StackRamps" document; false (zones unchanged) when it cannot be read as one. */
    virtual bool readStackRamps (const char* path) = 0;

    /** The part shown in row position (0..7) of live page (0 Live, 1 Dual). */
    virtual int livePartAt (int page, int position) = 0;
    /** Swaps the parts shown in rows a and b of live page. */
    virtual void swapLiveRows (int page, int a, int b) = 0;

    /** The keys held at the input into out (and asks for the next); false, nothing held, when none came yet. */
    virtual bool readInputNotes (HeldNoteSnapshot& out)
    {
        out = {};
        return false;
    }
    /** The last value (0..127) of controller number at the input, -1 when none came. */
    virtual int inputControllerValue (int number)
    {
        (void) number;
        return -1;
    }
};
