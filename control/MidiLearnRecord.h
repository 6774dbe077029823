#pragma once

#include "foundation/XjString.h"

#include <optional>
#include <vector>

/** A browser entry that a learn loads: its name and library. */
struct LearnEntry
{
    XjString name;
    XjString library;

    bool operator==(const LearnEntry& other) const
    {
        return name.compare(other.name) == 0 && library.compare(other.library) == 0;
    }
};

/** One value of a captured value list. */
struct MidiLearnCapture
{
    /** The controller or note value that selects this capture; -1 while it is being made. */
    int midiValue = -1;
    /** The normalized target value; -1 none. */
    float paramValue = -1.0f;
    /** A text value (text-capture learns). */
    XjString text;
    int guiValue = 255;
    int guiPane = 0;
    std::optional<LearnEntry> entry;
};

/** Learn kinds. Note-off (128) is stored as a note learn. */
enum MidiLearnKind
{
    kLearnHostAutomation = 16,
    kLearnNoteOff = 128,
    kLearnNote = 144,
    kLearnController = 176,
    kLearnProgramChange = 192
};

/** Browser-entry targets: above kLearnEntryBase. */
constexpr int kLearnEntryBase = 888888886;
constexpr int kLearnMultiTarget = 888888887;
constexpr int kLearnPatchTarget = 888888888;
constexpr int kLearnSoundsourceTarget = 888888938;
/** The choice count that marks a text-capture learn. */
constexpr int kTextCaptureChoices = 9999888;

/**
    One MIDI learn: which control (controller, NRPN, note, program change or
    host automation slot) drives which engine parameter or browser entry, and
    the options that shape the value. Held by value in the learn table.
*/
struct MidiParamCtrlTableEntry
{
    int param = -1;
    int kind = kLearnController;
    int controller = -1;
    /** 0..15; -1 any channel; below -1 a channel temporarily freed (channel - 100). */
    int channel = 0;
    bool inverted = false;
    bool toggled = false;
    int choices = 0;
    std::optional<LearnEntry> entry;
    /** Sorted by midiValue ascending. */
    std::vector<MidiLearnCapture> captures;
    bool rangeEnabled = false;
    int rangeMin = 0;
    int rangeMax = 127;
    bool nrpn = false;
    int activation = 0;
    /** 0 an ordinary learn; n > 0 a flex learn that follows rank n - 1 of its effect slot's unit. */
    int flex = 0;
    int guiValue = 255;
    int guiPane = 0;
    bool endless = false;
    bool showsNumbers = true;
    /**
        The record's runtime slot in the table (creation order): enabled flag and
        endless encoder state live there, where the audio thread changes them.
    */
    int slot = -1;

    /** Back to the cleared state; keeps the slot. */
    void clear();
    /** Both a target and a control. */
    bool isComplete() const { return param >= 0 && controller >= 0; }
    bool isEntryTarget() const { return param > kLearnEntryBase; }
    /** A 14-bit controller pair learn for the given coarse minimum. */
    bool isFourteenBit(int hiResCoarseMin) const
    {
        return hiResCoarseMin >= 0 && !nrpn && controller >= hiResCoarseMin && controller < 32;
    }

    /** The learn text; enabled is the runtime flag kept by the table. */
    void describe(XjString& out, bool shortForm, int hiResCoarseMin, bool enabled,
                  const LearnEntry* entryFilter = nullptr) const;
    /** Appends a capture (a text makes paramValue -1) and returns it. */
    MidiLearnCapture& addCapture(int midiValue, float paramValue, const char* text, int guiPane, int guiValue,
                                 const LearnEntry* entry);
    void sortCaptures();
    /** Menu learns: value -> the choice's encoded value. False (value unchanged) for continuous learns. */
    bool quantizeToChoices(float& value) const;
    /** The reverse of quantizeToChoices. */
    bool choiceToValue(float& value) const;
};

/**
    The control of one incoming MIDI event as the master hands it to the editor
    (learn activity, GUI-link training): status kind (176, 144, 192), channel
    0..15, controller or note number, and whether the number is an NRPN number.
*/
struct MidiLearnEvent
{
    int kind = 0;
    int channel = 0;
    int number = 0;
    bool fourteenBit = false;
};

/** Splits an entry target: multi, part and layer (-1 when none). False for parameter ids. */
bool decodeEntryTarget(int param, int& isMulti, int& part, int& layer);
