#pragma once

#include <vector>

class ArchiveElement;
class XjString;

/** What the controller parser of the learn table makes of one controller event. */
struct LearnControllerParse
{
    /** The parameter number (controller, NRPN or RPN number) and its value. */
    int number = 0;
    int value = 0;
    /** Whether the master goes on with the event. */
    bool processIt = true;
    /** An MPE configuration message (asked only while MPE is enabled). */
    bool mpeConfiguration = false;
    /** The number is an NRPN number. */
    bool fourteenBit = false;
    /** The 14-bit value when the parser formed one (NRPN with 38, controller pairs), else -1. */
    int nrpn = -1;
    /** Advice for the user, shown as an error when not empty. */
    const char* message = nullptr;
};

/**
    The MIDI learn table as the master's dispatch uses it: controller parsing
    (NRPN, RPN, 14-bit pairs), learn capture, applying learned controls and the
    host-automation bindings. The master runs without one until the control
    input subsystem provides it; it then passes every event on untouched.
    The audio thread calls parseController, capture, applyControllerInput and
    the host-automation lookups; an implementation must not block it.
*/
class MidiLearnTable
{
public:
    virtual ~MidiLearnTable() = default;

    /** Parses controller d1 with value d2 on channel. */
    virtual void parseController(int channel, int d1, int d2, bool mpeEnabled, LearnControllerParse& out) = 0;
    /** Offers an event to a waiting learn; true when the learn took it. */
    virtual bool capture(int channel, int d1, int kind, int value, bool fourteenBit) = 0;
    /** Applies every learn of the event to its parameters; true when the event is consumed. */
    virtual bool applyControllerInput(int channel, int d1, int value, int kind, bool fourteenBit) = 0;
    /**
        As applyControllerInput, for a controller the parser has seen: wideValue tells that value is a
        14-bit value the parser formed (NRPN data with its 38, a controller pair), not a 7-bit one.
    */
    virtual bool applyParsedControllerInput(int channel, int d1, int value, int kind, bool fourteenBit,
                                            bool wideValue)
    {
        (void)wideValue;
        return applyControllerInput(channel, d1, value, kind, fourteenBit);
    }
    /**
        Clears the GUI links of the learns on the event's control. Called on the audio thread: false when
        the table was busy and nothing changed (the caller tries again with the next event).
    */
    virtual bool resetLearnValues(int kind, int channel, int d1, bool fourteenBit)
    {
        (void)kind, (void)channel, (void)d1, (void)fourteenBit;
        return true;
    }
    /** The parameter bound to host automation slot, -1 when none. */
    virtual int getParamForHostAutomationId(int slot) = 0;
    /** The host automation slot bound to a parameter, -1 when none. */
    virtual int getHostAutomationIdForParam(int id) = 0;
    /** A parameter was touched: completes a pending learn. */
    virtual void learnParameter(int id) { (void)id; }
    /**
        The controller parser's settings of a hardware profile: controller 38
        required after 6, 38 arriving before 6, the high-resolution coarse
        minimum (-1 none) and whether values outside a learned range count.
    */
    virtual void setParserSettings(bool require38, bool sixAfter38, int hiResCoarseMin, bool outside)
    {
        (void)require38, (void)sixAfter38, (void)hiResCoarseMin, (void)outside;
    }
    /** The table's channel operation for hardware-synth learns. */
    virtual void setLearnChannels(int flag, int flag2) { (void)flag, (void)flag2; }
    /** Maps a value back to 0..1 through the host-automation learn's choices. */
    virtual float choiceToNormalized(int id, float value)
    {
        (void)id;
        return value;
    }
    /** A host-automation value for a menu parameter in the engine's choice encoding (the reverse of choiceToNormalized). */
    virtual float normalizedToChoice(int id, float value)
    {
        (void)id;
        return value;
    }
    /** Copies the learns on channel 0 in firstId..lastId to channel j with the id moved by j x stride. */
    virtual void copyLearnsToParts(int firstId, int lastId, int stride, int parts)
    {
        (void)firstId, (void)lastId, (void)stride, (void)parts;
    }
    /** Clears every learn whose target lies in firstId..lastId. */
    virtual void resetLearnsInRange(int firstId, int lastId) { (void)firstId, (void)lastId; }
    /** Appends the rows of the learn report (an HTML table body) to html. */
    virtual void writeReportRows(XjString& html) { (void)html; }
    /** Writes the learns as attributes and children of the multi's "MIDIlearn" element. */
    virtual void writeLearns(ArchiveElement& element) { (void)element; }
    /** Removes every learn, or only the host-automation learns, before a multi is read. */
    virtual void clearForMultiRead(bool hostAutomationOnly) { (void)hostAutomationOnly; }
    /** Replaces the learns by those of a "MIDIlearn" element; invalid ones are dropped. */
    virtual void readLearns(const ArchiveElement& element) { (void)element; }
    /** The kind of the first learn of param, -1 when it has none. Never blocks. */
    virtual int firstLearnKind(int param)
    {
        (void)param;
        return -1;
    }
    /** Switches the first learn of param of kind (-1 any) on or off. Never blocks. */
    virtual void setFirstLearnEnabled(int param, int kind, bool on) { (void)param, (void)kind, (void)on; }
    /** Moves the learns of base + oldIds[i] to base + newIds[i], clearing what the targets had. */
    virtual void remapParams(int base, const std::vector<int>& oldIds, const std::vector<int>& newIds)
    {
        (void)base, (void)oldIds, (void)newIds;
    }
    /**
        The entry that a browser learn loads: that of the learn in runtime slot,
        or of its capture (capture >= 0). False when there is none.
    */
    virtual bool getTriggeredEntry(int slot, int capture, XjString& name, XjString& library)
    {
        (void)slot, (void)capture, (void)name, (void)library;
        return false;
    }
    /** Sets toggled on every learn of param (all learns when param < 0). */
    virtual void setToggled(bool on, int param) { (void)on, (void)param; }
};
