#pragma once

#include <string>

class UndoManager;
class XjEngine;
class XjString;

/**
    What the top pane asks of the master engine beyond the engine base: the
    parts, the multi and the commands of the main menu. The plug-in implements
    it over its master engine; the top pane runs every call on the editor's
    thread and never holds an engine lock the audio thread waits for.
*/
class MasterEngineAccess
{
public:
    virtual ~MasterEngineAccess() = default;

    /** The master engine (its parameters and message slots). */
    virtual XjEngine* getMasterEngine() = 0;
    virtual int getPartCount() = 0;
    /** Part engine i, null out of range or when it does not exist. */
    virtual XjEngine* getPartEngine (int part) = 0;
    /** Link state of a parameter: -1 shared by all layers, a mask of linked layers (bits 0..3), 0 none. */
    virtual int getLinkState (int id) = 0;
    virtual void getMultiName (XjString& name) = 0;
    /** The patch name of a part (empty when none). */
    virtual void getPatchName (int part, XjString& name) = 0;

    /** Loads the initial multi; false when it could not be read. */
    virtual bool loadInitialMulti() = 0;
    /** Loads the initial multi, sets every part to its part "Empty" and names the multi "Empty". */
    virtual bool clearMulti() = 0;
    /** Replaces the part's state by the initial multi's part "Default" (clear: "Empty"). */
    virtual bool resetPatch (int part, bool clear) = 0;
    /** Replaces one layer's state from the initial multi (clear: the empty layer). */
    virtual bool resetLayer (int part, int layer, bool clear) = 0;
    /** Writes the current multi to path; false on failure. */
    virtual bool saveMultiToFile (const char* path) = 0;
    /** Writes layer's state of part to path, or reads it from path; false on failure. */
    virtual bool copyLayer (int part, int layer, const char* path) = 0;
    virtual bool pasteLayer (int part, int layer, const char* path) = 0;

    /** The instance's undo history (null: none). */
    virtual UndoManager* getUndoManager() { return nullptr; }

    /**
        Queues the audition note (the browsers' audition key, velocity 100) into part, every part with -1:
        state 1 starts it, 2 stops it, 0 plays it for the audition time.
    */
    virtual void auditionPart (int part, int state) { (void) part; (void) state; }

    /** Notes started on a part since the last call (read and cleared). */
    virtual int takeNotesStarted (int part) { (void) part; return 0; }
    /**
        A part's output peaks (each 0 to 1) since the last call, read and cleared; false for a part that does
        not exist.
    */
    virtual bool takePartLevels (int part, float& left, float& right) { (void) part; left = right = 0.0f; return false; }
    /** Whether sample memory ran out since the last call (read and cleared). */
    virtual bool takeOutOfMemory() { return false; }
    /** A warning the engine held back until an editor shows it (read and cleared). */
    virtual bool takeDeferredWarning (XjString& text) { (void) text; return false; }

    /** Whether the HOARD folder exists and may be written. */
    virtual bool isHoardWritable() { return true; }
    /** Whether the instance still plays the user's default multi it started from. */
    virtual bool isPlayingDefaultMulti() { return false; }
    /** The version text stored in a multi file ("2.8.7c"), empty when it has none or cannot be read. */
    virtual std::string readMultiVersion (const char* path) { (void) path; return {}; }
    /**
        Installs the factory default multi as the user's, keeping the classes of settings whose bits are set
        (29 learns, 2 tuning scales, 4 velocity curves, 9 mod matrix, 1 arpeggiator, 12 envelopes); false with
        the user's file untouched when it cannot.
    */
    virtual bool installDefaultMulti (int keepMask) { (void) keepMask; return false; }
    /** Writes the engine's diagnostics into a new file at path (never over an existing one); false on failure. */
    virtual bool writeDiagnostics (const char* path) { (void) path; return false; }
    /** Stores the default multi's version after an upgrade check. */
    virtual void setDefaultMultiVersion (const char* text) { (void) text; }
};
