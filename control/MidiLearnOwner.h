#pragma once

#include "foundation/XjString.h"

/** What a learn hands to its owner when it acts on a parameter. */
struct MidiLearnAction
{
    int param = -1;
    /** The event kind: 16, 128, 144, 176 or 192. */
    int kind = 0;
    /** The learn listens on every channel. */
    bool anyChannel = false;
    /** 0 an ordinary learn; n > 0 a flex learn on rank n - 1 of its effect slot's unit. */
    int flex = 0;
    /** The learn's choice count (menus); 0 or 1 continuous. */
    int choices = 0;
    /**
        A text-capture learn's captured entry name, null otherwise. It lives in the table's played copy and
        stays valid only for the call.
    */
    const char* text = nullptr;
};

/**
    The engine side of the learn table: the master engine implements it. The
    audio thread calls applyLearn and triggerEntryLearn; the others run where
    the table's edits run.
*/
class MidiLearnOwner
{
public:
    virtual ~MidiLearnOwner() = default;

    /** The normalized value of a flat parameter id. */
    virtual float learnTargetValue(int param) = 0;
    /** Sets the learned parameter (value may be transformed); the id set, or -1 when filtered out. */
    virtual int applyLearn(const MidiLearnAction& action, float& value) = 0;
    /** A browser-entry learn acted: load its entry (capture index, -1 the learn's own). */
    virtual void triggerEntryLearn(int param, int slot, int capture) { (void)param, (void)slot, (void)capture; }
    /** The display text of a parameter at a value. */
    virtual void learnTargetText(int param, float value, XjString& text) { (void)param, (void)value, text = ""; }
    /** The name of a target for the learn report. */
    virtual void learnTargetName(int param, XjString& text) { text = ""; text.appendFormat("%d", param); }
    /**
        For the report of a flex learn: the kind of effect rack ("Common", "Aux", "Voice A" ...) and the
        slot (0..3) that param lies in; false when it lies in none.
    */
    virtual bool learnFlexSlot(int param, XjString& rack, int& slot)
    {
        (void)param, (void)rack, (void)slot;
        return false;
    }
    /**
        Whether param takes an entry's name when a learn plays it (a text-capture learn): false for targets
        whose name would be looked up in files or that take no name at all.
    */
    virtual bool acceptsLearnText(int param) { (void)param; return true; }
    /** Tells the user why a learn was refused (not called on the audio thread). */
    virtual void learnRefused(const char* text) { (void)text; }
    /** The table's learns changed (may be called on the audio thread: keep it cheap). */
    virtual void learnsChanged() {}
    /** The flat id of a part's parameter; -1 when the owner has no parts. */
    virtual int learnPartParamId(int part, int localId) const { (void)part, (void)localId; return -1; }
    /** Parameter ids are 0..count-1 (reading learns drops others). */
    virtual int learnTargetCount() const { return 24150; }
};
