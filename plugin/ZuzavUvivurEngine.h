#pragma once

#include "engine/part/HeldNoteSnapshot.h"
#include "engine/part/LearnRemapListener.h"
#include "engine/part/NamedChoiceQueue.h"

#include <array>

#include "engine/part/UndoManager.h"
#include "engine/voice/MPE.h"
#include "engine/voice/TuningTable.h"
#include "dsp/LatencyDelayLine.h"
#include "dsp/XjAudioBuffer.h"
#include "plugin/BlockAdapter32.h"
#include "plugin/HardwareSynthInput.h"
#include "plugin/InputMapperWithoutGUI.h"
#include "plugin/MasterEngineBase.h"
#include "plugin/MasterEventList.h"
#include "plugin/ProjectObjectIndex.h"
#include "plugin/SoundsourceLoadCoordinator.h"
#include "content/samples/SampleDatabaseWithSpigots.h"
#include "content/groove/SampleProject.h"

#include <atomic>
#include <cstdio>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class MasterPartLink;
class TiXmlDocument;
class MasterMidiLearn;
class MidiLearnTable;
class ZuzavUvivurEngineParamBlock;
class SimpleProjectObjectIndex;

/** Names the current multi: in the browser, in messages and in its file's place. */
struct MultiEntryDescriptor
{
    XjString name;
    XjString library;
    /** The folder of the multi file, with a trailing "/". */
    XjString folder;
    /** The attribute text: "%s=%s;" pairs. */
    XjString attributes;

    /** Sets (or adds) the pair key=value in the attribute text. */
    void setAttribute(const char* key, const char* value);
};

/** Where a flat parameter id lives (see ZuzavUvivurEngine::locateParameter). */
struct MasterParamLocation
{
    /** The owning part, -1 for a master id. */
    int part = -1;
    /** The id inside the part, or inside the rack for rack ids. */
    int local = -1;
    /** 0 the master rack, 1..4 aux rack 1..4, -1 none. */
    int rackGroup = -1;
};

/**
    The multi-timbral master of one plug-in instance: eight part engines, the
    master parameters (mixer, master gain, racks, engine-wide settings), the
    master and aux effect racks, the MIDI dispatch in front of the parts and
    the instance's undo history, which its parts record into.

    The host-facing shell uses it in this order: construct, setHostCallback,
    initialize, setSampleRate and setMaximumBlockSize (not on the audio
    thread), then per block processEvents with the block's events followed by
    processReplacing with nine stereo output pairs (18 channel arrays) of any
    length; blocks longer than 4096 frames are rendered in slices. getChunk and
    setChunk (engine base) carry the state; cleanup before deletion.
*/
class ZuzavUvivurEngine : public MasterEngineBase,
                          public XjEngineParamListener,
                          public SampleDatabaseClient,
                          public UndoManager
{
public:
    /** Parts a master can hold. */
    static constexpr int kPartCountMax = 8;
    /** Frames the parts render in one pass; longer host blocks are sliced. */
    static constexpr int kMaxSliceFrames = 4096;
    /** Events held for later slices of one host block. */
    static constexpr int kMaxPendingEvents = MasterEventList::kCapacity;

    // Master ids the engine reads.
    static constexpr int kMasterGainId = 115;
    static constexpr int kPanId = 123, kLevelId = 132, kLatchId = 141, kTriggerId = 150, kSustainId = 159;
    static constexpr int kMuteId = 168, kSoloId = 177, kExpressionId = 186, kAuxSendId = 195;
    static constexpr int kOutputId = 228, kChannelId = 237;
    static constexpr int kTuneId = 121, kPanicId = 119, kLinkCustomId = 296, kLoadingId = 295;
    static constexpr int kMasterRackId = 314, kAuxRackId = 384, kRackStride = 69;

    /** The rack element of the master or an aux rack (base: the rack's first id). */
    void archiveEffectRack(ArchiveElement& archive, int base, bool writing, int mask) override;
    /** Rack and effect preset files of the master and aux racks: 0 when the file cannot be read or written. */
    int loadEffectRackPresetFile(const char* path, int base, int mask) override;
    int saveEffectRackPresetFile(const char* path, int base) override;
    int loadEffectPresetFile(const char* path, int base, int mask, int option) override;
    int saveEffectPresetFile(const char* path, int base) override;
    EffRack* getEffectRackAt(int base) override;
    /**
        The master or aux rack behind a master id (314..382 the master rack, 384..659 aux rack
        (id - 384) / 69), with the slot (rack-local id / 17), the slot-local id (rack-local id % 17)
        and the slot's unit (null when empty); null for other ids. Any out-parameter may be null.
    */
    EffRack* getEffectSlotForParameter(int id, EffModule** unit, int* slot, int* slotLocal);
    /**
        As getEffectSlotForParameter, and for part ids the owning part's rack lookup, which also
        tells the rack kind (0 part, 1 part aux, 2 + layer; -1 for master racks). isMaster tells
        whether id is a master id.
    */
    EffRack* getEffectSlotForAnyParameter(int id, EffModule** unit, int* slot, int* slotLocal, int* rackKind,
                                          bool* isMaster);

    ZuzavUvivurEngine(void* plug, int partCount);
    ~ZuzavUvivurEngine() override;

    //==============================================================================
    // Life cycle
    /** Creates the parameter blocks and the parts, once; later calls return 1 at once. */
    virtual int initialize(void* plug);
    bool isInitialized() const { return initialized; }
    /** Stops background work and deletes the parts and blocks; call before deletion. */
    virtual void cleanup();
    /** Resets every part, the racks and the bus adapters. */
    void reset() override;
    /** Sets the rate on every part, the racks and the engine base; nothing before initialize. */
    void setSampleRate(float rate) override;
    /**
        Lays out the bus scratch arrays for host blocks up to frames long (never on the audio thread): the
        render takes one slice at a time, so arrays of one slice serve any length.
    */
    void setMaximumBlockSize(int frames);
    int getMaximumBlockSize() const { return scratchFrames; }
    void setHostCallback(XjEngineCB* callback) override;
    /** Waits until the deferred parameter side effects and the parts' background loads have stopped. */
    void waitForBackgroundJobs();

    /** Writes the host name and the thread pool's status lines. */
    void writeDiagnostics(FILE* file);
    /** The editor's link switch (preference "GUI_LinkEnabled" of scope "General"). */
    bool isGuiLinkEnabled() const { return guiLinkEnabled; }
    /** Sets the switch and stores it as "yes" or "no". */
    void setGuiLinkEnabled(bool on);

    //==============================================================================
    // Parts
    XjEngine* getPart(int i) const override;
    /** The groove library every part's envelopes take their grooves from (null before initialize). */
    SampleProject* getGrooveProject() const { return grooveProject.get(); }
    /** The part's link to the mixer, null when the part has none. */
    MasterPartLink* getPartLink(int i) const;
    int toFlatId(int part, int id) const override { return part < 0 ? id : id + partFlatId(part); }
    static int partFlatId(int i) { return i * kParamsPerPart + kMasterParameterCount; }
    /** Clears both 128-entry tables and merges every part's keyboard state (later parts win keys). */
    void collectNoteStates(int* keys, int* sounding) const;
    /** Queues an audition note (60 when negative) into part, or every part with -1. */
    void triggerNote(int note, int part, int mode);

    /**
        Finds the index-th element named element at depth (0: the document's top
        level, at most 7) of file and reads it into part as a whole (whole true,
        named name) or into one layer. False when the file or element is missing;
        nothing changes then.
    */
    bool loadDocumentElement(bool whole, int part, int layer, const char* name, const char* file, int index,
                             int depth, const char* element, int mask);
    /** Part i takes the initial multi's second part ("Empty"). */
    bool clearPart(int i);
    /** Part i takes the initial multi's first part ("Default"). */
    bool loadDefaultPatch(int i);
    /** Layer l of part i is reset, then takes the initial multi's layer l ("Empty"). */
    bool clearLayer(int i, int layer);
    /** Layer l of part i is reset, then takes the initial multi's first layer. */
    bool loadDefaultLayer(int i, int layer);

    /** A part's change made through its listeners reaches the master's listeners under the flat id. */
    void parameterChanged(int id, float value, XjEngine* engine, int flag) override;

    //==============================================================================
    // Events and render (audio thread)
    /** Dispatches the block's events at once (learns, commands) and hands them to the parts; returns 1. */
    int processEvents(const Vst2::VstEvents* events) override;
    /** The dispatch itself: may neutralise consumed note-ons (status 0) in list. */
    void processMidiEvents(Vst2::VstEvents* list);
    /** Recognises the standalone program's command (10 bytes, xx 00 96 97 01 ...); true when consumed. */
    bool handleStandaloneCommand(const Vst2::VstMidiSysexEvent& event);
    void handleSysEx(const Vst2::VstMidiSysexEvent& event);
    /** Renders any number of frames into 18 channel arrays, in slices of at most 4096 frames. */
    void processReplacing(float** inputs, float** outputs, int frames) override;
    /** One slice (at most 4096 frames) into the nine output bundles, already sized and cleared. */
    int render(XjAudioBufferStereoBundle** outputs, int frames, int a, void* work, float level, float second,
               int c, int d) override;
    /** Whether part i is heard: not empty, not muted, and soloed when any part is. */
    bool isPartAudible(int i);
    bool hasRenderStarted() const { return renderStarted.load(std::memory_order_relaxed); }
    /**
        Frames by which the output comes out late: the 32-frame blocking of the master buses, the most any part
        delays its output, and the latencies of the master rack's units, as the last render found them.
        Any thread.
    */
    int getLatency() const override { return latencyFrames.load(std::memory_order_relaxed); }
    /** The parts (bit i for part i) whose output the render silenced since the last call, as it clears them. */
    unsigned takeSilencedParts() { return silencedParts.exchange(0, std::memory_order_relaxed); }
    /** The master meters since the last call; resets them. */
    void takeMasterMeters(float& left, float& right);
    /** Part i's output peaks since the last call, each 0 to 1; resets them (0 and 0 for i out of range). */
    void takePartMeters(int i, float& left, float& right);
    int onTempoChanged(float tempo) override;
    /** The host processing level the last rendered block published for the sample streaming. */
    static int getOfflineReadLevel();
    int onTransportStateChanged(int stopped) override;

    //==============================================================================
    // Parameters
    /** setParameter(id, value, 0, 0). */
    void setParameter(int id, float value) override { setParameter(id, value, 0, 0); }
    /** Stores a master or part parameter with its side effects; persist writes engine-wide settings. */
    virtual void setParameter(int id, float value, int source, int persist);
    void applyParameter(int id, float value) override;
    float getParameter(int id) override { return getParameterValue(id); }
    /** Part ids go to the part; negative ids give 0. */
    float getParameterValue(int id);
    /** The master tune in Hz (220..880) and the browser steppers (-1..1) beside the normalised rest. */
    void getParameterRange(int id, float& low, float& high) const override;
    /** Key (key true) or shown name of any flat id. */
    void getParameterText(int id, XjString& text, bool key);
    /** At most 50 characters; part ids read "<part> <name>"; browser-learn ids name the browser. */
    const char* getParameterName(int id, XjString& text) override;
    /** The host's title of a flat id; a part id gets its getParameterName text (kNameLength bytes). */
    void getParameterShortName(int id, char* buffer) override;
    /** value 1.1754944e-38 means the current value. */
    void getParameterDisplay(int id, XjString& text, float value) override;
    static MasterParamLocation locateParameter(int id);
    /**
        Chooses the entry named name of a master or aux rack unit's value id (its file menu), as a controller
        does. On the audio thread the name waits for the worker, which looks it up; elsewhere it is looked up
        at once. False when the name cannot wait (too long, or the waiting room is full) or, off the audio
        thread, names no entry of the value's menu; a later choice of the value by number replaces a waiting one.
    */
    bool chooseRackEntryByName(int id, const char* name);
    /** The part strip of a mixer id (level, pan, latch, mute, solo, aux send), else -1. */
    static int mixerStripOfParameter(int id);
    /** Master and every part's mixer strip to their defaults; "LinkCustom" is kept. */
    void resetMulti();
    void resetPartMixer(int i);
    /** Steps the live part switches of group 0 (single) or 1 (dual: half 1 left, 0 right). */
    void stepLivePart(int group, int half, bool up);

    /**
        Engine-wide settings (ids 272..313) from (write false) or into the
        preferences, scope "XjEngine". Reading sets each value with persist.
    */
    void syncSettings(bool write);
    void syncBrowserSettings(bool write);
    /** A read when write is false or a read is running; else a write, once the settings were read. */
    void loadSettings(bool write);
    /** Passes the streaming settings to the sample streaming (none is attached yet). */
    void pushStreamSettings();

    //==============================================================================
    // For the shells' host callbacks
    /**
        The engine half of a parameter change made inside the engine: records it
        as an undo step with the old value (mergeUndo folds repeats of the same
        parameter during one edit gesture; the browse buttons 264 and 265 record
        nothing), marks the owning part (or the master) modified, sets the value
        with persist and tells the learn table the parameter was touched.
    */
    void applyEngineParamChange(int id, float value, bool mergeUndo = false);
    /**
        Closes the newest undo step: a parameter change whose new value is still
        open takes the parameter's current value; object edits as the history does.
    */
    void completeLastRecord(const char* afterFile) override;
    /** The host automation slot of id (-1 when none) and the value mapped back to 0..1 for it. */
    int hostAutomationSlotFor(int id, float& value);

    //==============================================================================
    // MIDI learn, MPE and messages
    /** The learn table (not owned); null runs without learns. */
    void setMidiLearnTable(MidiLearnTable* table);
    /**
        A browser learn acted (on the audio thread): queues the load of the
        multi, patch or soundsource its entry names. Never blocks or allocates;
        triggers beyond the queue's room are dropped.
    */
    void loadEntryFromMidiEvent(int param, int slot, int capture);
    /** Waits until the queued learned loads have run (tests and shutdown). */
    void waitForEntryLoads();
    MidiLearnTable* getLearnTable() const { return learnTable; }
    /** Writes and reads the learns of parameters beside each parameter of a multi (null: none). */
    void setLearnPersistence(MasterMidiLearn* persistence) { learnPersistence = persistence; }
    MasterMidiLearn* getLearnPersistence() const { return learnPersistence; }
    int getParamForHostAutomationId(int slot);
    int getHostAutomationIdForParam(int id);
    /** The HTML page of the learn table that the editor shows. */
    void writeMidiLearnReport(XjString& html);
    /** Gives every part the learns of part 1, each on its own channel (part i on channel i). */
    void copyPartLearns();
    /** 0 off, 1 show every event, 2 reset the learns of the next controller. */
    void setControllerMonitorMode(int mode) { monitorMode.store(mode); }
    int getControllerMonitorMode() const { return monitorMode.load(); }
    MPE& getMpe() { return mpe; }
    bool isMpeEnabled() const { return mpe.enabled != 0; }
    void setMpeEnabled(bool on) { mpe.enabled = on ? 1 : 0; }

    //==============================================================================
    // Input mapper
    /** The live and stack mapper in front of the parts; null before initialize and with no parts. */
    InputMapperWithoutGUI* getInputMapper() const { return inputMapper.get(); }
    /** The keys held at the input, as the last block saw them; asks for the next (editor thread). */
    bool readInputNotes(HeldNoteSnapshot& out) { return inputNotes.read(out); }
    /**
        A control change from the editor, a learn or the remote control: a live
        part switch tells the mapper the source and goes through the host (0, or
        a fresh value between 0.6 and 1.0 so every press is new); everything else
        is setParameter.
    */
    void setControlParameter(int source, int id, float value);

    //==============================================================================
    // Tuning
    /** Sets the tune ratio (f / 440) of the master's and every part's table; 220 Hz or less does nothing. */
    void setMasterTune(float frequency);
    /** The master's A4 in Hz. */
    float getMasterTuneFrequency() const { return masterTuning.referenceFrequency(); }
    /** Applies the scale "ScaleScope" names: 0 "ScaleName", 1 the multi's, 2 none (parts keep theirs). */
    void applyScaleScope();
    /** Every part loads the tuning file name. */
    void applyScaleToParts(const char* name);

    //==============================================================================
    // Folders and shared loading
    /**
        When the data folder exists, makes sure "User" exists in "Settings
        Library/Patches", "Settings Library/Multis" and "Soundsources"; answers
        whether the data folder and those three are writable.
    */
    bool ensureUserFolders();
    /** What the last ensureUserFolders answered (the editor warns when false). */
    bool areUserFoldersWritable() const { return userFoldersWritable; }
    /** The data folder's "Settings Library/User Tags". */
    void getUserTagsFolder(XjString& path);
    //==============================================================================
    // Search indexes (process-wide, built once in the background for every instance)
    /**
        Makes this instance a user of the multi and patch indexes and, once per process, lists their
        libraries and starts building them on a thread of their own; returns at once. When they are
        built, the parts of every user receive the patch index.
    */
    void buildSearchIndexes();
    /**
        Waits until a running build has ended (or this instance closes); true when the indexes are built.
        Never on the audio thread, never holding a lock the audio thread takes.
    */
    bool waitForSearchIndexes();
    /** The indexes; null until built. They never wait for a build. */
    static ProjectObjectIndex* getMultiIndex();
    /** The multi index shared with the multi browser, null while none is built. */
    static std::shared_ptr<SimpleProjectObjectIndex> getMultiBrowserIndex();
    static ProjectObjectIndex* getPatchIndex();
    /** The patch index as the editor's browsers read it (they share it), or null until built. */
    static std::shared_ptr<SimpleProjectObjectIndex> getPatchBrowserIndex();
    /** Stops a running build, deletes both indexes and clears the built flag (process end). */
    static void releaseSearchIndexes();

    //==============================================================================
    // Sample database (the process-wide one; null before initialize and after cleanup)
    SampleDatabaseWithSpigots* getSampleDatabase() const { return sampleDatabase; }
    /** Saves every sample library. */
    void saveSampleLibraries();
    /** The fraction of the sample-memory budget in use, as last recomputed. */
    float getMemoryFraction() const { return memoryFraction.load(); }
    /** An entry (soundsource) of a library changed: every part is told. */
    void onEntryChanged(const char* library, const char* name);
    /** A sample changed: every part is told. */
    void onSampleChanged(DatabaseRecord* sample);
    /**
        Loading progress x of sample: below 0 asks whether loading goes on (the
        answer); above 0.999 the sample is complete; above 1.9 is ignored.
    */
    bool onLoadingProgress(float x, DatabaseRecord* sample);
    void onLoadingFinished();
    /** A failure to show to the user. */
    void onDatabaseError(const char* text);
    /** The memory in use changed; now recomputes the fraction at once, else queues it. */
    void onMemoryUseChanged(bool now);

    // SampleDatabaseClient
    void collectMultisamplesInUse(ListOfInstrumentMultisamplePointers& list) override;
    int reportProgress(float fraction, InstrumentMultisample* multisample, SoundsourceLoadRequest* request) override;
    void showDatabaseMessage(const char* text, int flag) override;
    void refreshMemoryUsage(int flag) override;

    /** The soundsource loading every part shares; null before initialize and after cleanup. */
    SoundsourceLoadCoordinator* getLoadCoordinator() const { return loadCoordinator.get(); }

    //==============================================================================
    // Hardware-synth profiles
    /** What a profile's "attrib.txt" says (defaults when missing). */
    struct HardwareProfile
    {
        XjString prefix, url;
        XjString nrpn{"yes"}, hiRes{"no"}, outside{"yes"}, sysex{"no"};
        XjString manufacturerIdCode, synthDeviceName;
        XjString sixAfter38{"no"};
    };
    /** The data folder's "Settings Library/Presets/Factory/Hardware Profiles". */
    void getHardwareProfilesFolder(XjString& path);
    /**
        Finds the profile named by the multi below the profiles folder, reads and applies it; without
        one (no name, or no such profile installed) the learn parser takes its defaults and the
        converter closes.
    */
    void openHardwareSynthPort();
    /** Applies the installed profile of hardwareProfileName; false when none is installed. */
    bool applyInstalledHardwareProfile();
    /** Reads folder/"attrib.txt" into profile; false, with the error shown, when it cannot. */
    bool readHardwareProfile(const char* folder, HardwareProfile& profile);
    /** Sets the learn parser and, for "sysex" = "yes", opens the device; 0 when that fails. */
    int applyHardwareProfile(const char* name, const HardwareProfile& profile);
    /** Deletes the device's converter (the device stays). */
    void closeHardwareSynthConverter();
    const XjString& getHardwareProfileName() const { return hardwareProfileName; }
    /** The profile name as a multi stores it ("HWprofile"); openHardwareSynthPort opens it. */
    void setHardwareProfileName(const char* name) { hardwareProfileName = name != nullptr ? name : ""; }
    /** The high-resolution coarse minimum of a "hiRes" text: 0 yes, -1 no, 1..31, else -1. */
    static int hiResCoarseMinimum(const char* hiRes);
    /** The editor's learn-channel switch; goes to the learn table only while a profile is active. */
    void setLearnChannels(int flag2);

    //==============================================================================
    // Multi document, host chunk and multi files
    /** The multi document's whole text (root "ZuzavUvivur") into text; its length plus one. */
    int getChunk(XjString& text) override;
    /** Reads a host chunk (every aspect, descriptor included); 1 when it held a multi, else 0. */
    int setChunk(const char* text, int length) override;
    /**
        Reads a multi from text in a load mode (0 everything, 1 all but MIDI
        learns, 3, 4, 6 partial loads, 5 as the preference "LoadNoMIDILearn"
        says). 1 when a "ZuzavUvivur" element was read; 0, with the error
        message and nothing changed, when the text holds none.
    */
    int readMulti(const char* text, int length, int mode, bool readDescriptor);
    /** Writes (writing) or reads the "ZuzavUvivur" element; flags bit 0 reads the descriptor. */
    void archiveContents(ArchiveElement& archive, int flags, bool writing, void* extra) override;
    /** Applies the deferred changes of a restored chunk from the calling thread until audio starts. */
    void finishSetChunk();
    /** Until the next render, restored changes (rack units included) are applied where they are made. */
    void onAudioStopped() override;
    /**
        The instance is activated: the parts make the notes and streaming threads they held back since
        they were constructed, in the background. Not on the audio thread.
    */
    void onAudioStarting();
    /** A render that may wait (offline) is about to run: the parts make the notes their background growth
        still owes now. */
    void makeOwedNotes();
    /** 0 no multi yet, 1 the default multi was loaded, 2 a multi document was read. */
    int getMultiState() const { return multiState; }
    /** The current multi's name, library, folder and attribute text ("%s=%s;" pairs). */
    MultiEntryDescriptor& getMultiDescriptor() { return multiDescriptor; }
    /** The "vers" of the last multi read whole. */
    const XjString& getMultiVersionText() const { return multiVersionText; }
    /**
        Saves the multi as folder/name.mlt_nbr of the descriptor (path, when
        given, sets both first). 1 on success; 0 with the error message, the old
        file intact, when it cannot be written.
    */
    int saveMultiToFile(const char* path, const char* attributes, bool storeSize);
    /** Loads a multi file in a load mode; failures are messages. 1 when a multi was read. */
    int loadMultiFromFile(const char* path, const char* library, int mode);
    /** Stores the engine-wide settings, then loads the file in mode 5. */
    int loadMultiFileByPath(const char* path);
    /** The user's default multi text (copied from the factory one when missing); 1 on success. */
    int readDefaultMultiText(XjString& text);
    /** The user's default multi file into path, copied from the factory one when missing; false, with a
        message, when there is none. */
    bool findDefaultMulti(XjString& path);
    /** Loads the default multi unless force is 0 and a multi is loaded; 1 loaded, 0 declined or failed. */
    int loadDefaultMulti(int force);
    /** Loads the initial multi file. */
    int reloadDefaultMulti();
    /** The initial multi, then every part emptied; the multi is named "Empty". */
    void clearMulti();
    /** The text from the first "vers=\"" on within the file's first 512 bytes; empty when absent. */
    static void readMultiVersion(const char* path, XjString& text);
    /** Whether the instance still plays the user's default multi it started from (no other multi read since). */
    bool isPlayingDefaultMulti() const { return multiState == 1; }
    /** The default multi's version as last stored by an upgrade check; empty when none was. */
    const XjString& getDefaultMultiVersion() const { return defaultMultiVersion; }
    void setDefaultMultiVersion(const char* text) { defaultMultiVersion = text != nullptr ? text : ""; }
    /**
        Installs the factory default multi as the user's default multi, keeping the classes of settings whose
        bits are set in keepMask (29 learns and automation, 2 tuning scales, 4 velocity curves, 9 mod matrix,
        1 arpeggiator, 12 envelopes; bit 0, the base, is always taken from the factory multi): only while the
        instance plays the user's default multi, the factory multi is read into it with those classes left
        as they are, and the result replaces the user's file. False, with the user's file untouched, when the
        instance plays another multi, the factory file holds no multi or the user's file cannot be replaced.
    */
    bool installDefaultMulti(int keepMask);
    /** Whether this process may write into the HOARD folder (or make it, while it does not exist yet). */
    static bool isHoardWritable();
    /**
        Resolves the descriptor's folder: from the file being loaded when there
        is one, else from the multi index. False (folder cleared) when unknown.
    */
    virtual bool getEntryPath(const char* library, const char* name, XjString& path);

protected:
    /** The product adds the libraries of its own and its sibling products (kind 1 multis, 0 patches). */
    virtual void addLibraryIndexes(LibraryList& list, int kind, const char* folder)
    {
        (void)list, (void)kind, (void)folder;
    }
    /**
        Removes libraries before an index is built: where the full edition of a sibling product's
        library is present, the last library of its lighter edition goes (one at most).
    */
    virtual void pruneLibraryList(LibraryList& list);
    /** Creates part i; the product class makes its part engines. Null leaves the entry empty. */
    virtual XjEngine* newPart(int index);
    /** Per-event hook before anything else; does nothing in the master. */
    virtual void onMidiEvent(int kind, int d1, int d2, int channel)
    {
        (void)kind, (void)d1, (void)d2, (void)channel;
    }

private:
    /** Moves the learns of a part's custom controls when the part moves them to other slots. */
    class PartLearnRemap : public LearnRemapListener
    {
    public:
        PartLearnRemap(ZuzavUvivurEngine& owner, int part) : master(owner), partIndex(part) {}
        void remapLearnedIds(const XjIntArray& oldIds, const XjIntArray& newIds) override;

    private:
        ZuzavUvivurEngine& master;
        int partIndex;
    };

    struct EntryTrigger
    {
        int param, slot, capture;
        /** The incoming MIDI message that triggered it (midiMessageSerial). */
        uint32_t message;
    };
    struct EntryLoadJob
    {
        ZuzavUvivurEngine* master;
        int part;
        XjString name, library;
    };
    /** This instance stops using the indexes; the last one to go stops a running build. */
    void leaveSearchIndexes();
    /** Every part takes index as its patch index. */
    void handPatchIndexToParts(ProjectObjectIndex* index);
    /** The build thread: makes both indexes and, unless stopped, publishes them. */
    static void runSearchIndexBuild(ObjectIndexBuilder* builder, LibraryList multis, LibraryList patches);
    /** Gives every part a copy of part 1's learned controls (kind 8) in a free slot, with its learn. */
    void copyLearnedControls(int parts);
    /** Takes the queued triggers and starts their loads (the deferred worker). */
    void runEntryLoads();
    static void loadEntryJob(void* job);
    uint64_t entryLoadKey() const { return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(this)); }
    static constexpr int kEntryTriggerRoom = 32;
    std::array<EntryTrigger, kEntryTriggerRoom> entryTriggers{};
    std::atomic<int> entryTriggerHead{0}, entryTriggerTail{0};
    /** Counts the MIDI messages the audio thread handled (never 0); stamps the entry triggers. */
    uint32_t midiMessageSerial = 0;
    /** Per part, the message whose first layer load cancelled the part's earlier loads, 0 for none (the
        worker's). */
    std::array<uint32_t, kPartCountMax> entryLoadsCancelledFor{};
    std::mutex entryLoadLock;
    std::condition_variable entryLoadDone;
    int entryLoadsPending = 0;
    bool entryLoadsClosing = false;

    struct Part
    {
        /** Declared first: outlives the engine that calls it. */
        std::unique_ptr<PartLearnRemap> learnRemap;
        std::unique_ptr<XjEngine> engine;
        MasterPartLink* link = nullptr;
    };

    void buildRenderState();
    bool loadInitialLayer(int i, int layer, int index, const char* name);
    void forwardEvents(int sliceStart, int sliceFrames, bool last);
    void applyRackParameter(int id, float value);
    void queueDeferred(int job);
    /** The deferred job that prepares rack values whose change loads, posted on the audio thread. */
    static constexpr int kJobRackLoads = 30;
    /** The deferred job that makes the choices by entry name the audio thread left in namedChoices. */
    static constexpr int kJobNamedChoices = 31;
    /** The value of the entry named name in the file menu of master or aux rack value id; false when none. */
    bool findRackEntryValue(int id, const char* name, float& value);
    /** Makes the choices by name that wait in namedChoices (the worker). */
    void makeNamedChoices();
    void deferredWorker();
    void runDeferredJobs();
    /** Builds the units of the master and aux rack slots whose type changed (off the audio thread). */
    void applyPendingRackTypes();
    /** The work of applyPendingRackTypes, for a caller that holds rackTypeLock. */
    void buildPendingRackUnits();
    /** Applies the deferred parameters and, while no audio runs, builds the rack units they asked for. */
    void applyRestoredChanges();
    void setStoredValue(int id, float value) { values[id].store(value, std::memory_order_relaxed); }
    void syncPartStrip(int i);
    void syncSetting(const char* key, float def, bool write);
    float masterValue(int id) const { return getParameterValueAt(id); }

    bool initialized = false;
    /** The groove library: declared before the parts, so that it outlives every envelope playing its loops. */
    std::unique_ptr<SampleProject> grooveProject;
    Part parts[kPartCountMax];
    std::unique_ptr<ZuzavUvivurEngineParamBlock> paramBlock;
    MidiLearnTable* learnTable = nullptr;
    MasterMidiLearn* learnPersistence = nullptr;
    /** Hands the learn persistence to engine (flat ids from base) for one archive pass, or takes it back. */
    void attachLearnPersistence(XjEngine& engine, int base, bool on);
    std::unique_ptr<InputMapperWithoutGUI> inputMapper;
    /** The keys held at the input, for the stack page's markers. */
    HeldNoteRecorder inputNotes;
    TuningTable masterTuning;
    std::unique_ptr<SoundsourceLoadCoordinator> loadCoordinator;
    SampleDatabaseWithSpigots* sampleDatabase = nullptr;
    std::atomic<float> memoryFraction{0.0f};
    void attachSampleDatabase();
    void detachSampleDatabase();
    void notifyLayerProgress(DatabaseRecord* sample, float x, int variation);
    /** The fraction of the sample-memory budget the database's streams use now. */
    float sampleMemoryFraction() const;
    bool userFoldersWritable = false;
    HardwareSynthInput hardwareDevice;
    std::atomic<bool> hardwareProfileActive{false};
    bool dispatchingConverted = false;
    MasterEventList converterEvents;
    void applyTuneParameter();
    unsigned controlSeed = 12345u;
    MPE mpe;
    std::atomic<int> monitorMode{0};
    bool hostIsDigital = false;
    bool guiLinkEnabled = true;

    // Render state
    XjAudioBufferStereoBundle partBundle;
    XjAudioBufferStereoBundle auxBundles[kAuxRackCount];
    XjAudioBuffer mainWork;
    XjAudioBuffer auxWork[kAuxRackCount];
    BlockAdapter32 mainAdapter;
    BlockAdapter32 auxAdapters[kAuxRackCount];
    /** The pairs after the main one wait as long as the main pair's blocking, so every pair keeps time. */
    LatencyDelayLine pairDelays[kOutputBundles];
    /** Each part waits for the longest blocking of the parts, so the parts keep time with each other. */
    LatencyDelayLine partDelays[kPartCountMax];
    int scratchFrames = 0;
    std::vector<float> scratch;
    float* mainIn[2] = {};
    float* mainOut[2] = {};
    float* auxChannels[kAuxRackCount][2] = {};
    std::atomic<float> meterLeft{0.0f};
    std::atomic<float> meterRight{0.0f};
    std::atomic<int> latencyFrames{BlockAdapter32::kLatency};
    /** Each part's output peaks, raised by the render and taken by the editor: atomics, no lock. */
    std::array<std::atomic<float>, kPartCountMax> partMeterLeft{};
    std::array<std::atomic<float>, kPartCountMax> partMeterRight{};
    std::atomic<bool> renderStarted{false};
    /** Set once initialize has made every part: the worker reads the parts only then. */
    std::atomic<bool> partsReady{false};
    std::atomic<unsigned> silencedParts{0};
    /** Audio thread: the frames in a row of each part that held faulty samples. */
    std::array<int, kPartCountMax> faultyFrames{};
    /** Seconds of faulty output in a row after which a part is reset. */
    static constexpr float kFaultySecondsBeforeReset = 0.25f;

    // Events kept for later slices of a long host block
    MasterEventList pendingEvents;
    MasterEventList sliceEvents;
    MasterEventList forwardScratch;

    // Side effects that create objects or walk content run on the worker
    std::thread worker;
    std::mutex workerLock;
    std::condition_variable workerWake;
    std::condition_variable workerIdle;
    bool workerStop = false;
    bool workerBusy = false;
    std::atomic<unsigned> deferredMask{0};
    std::atomic<int> pendingVariation{-1};
    std::atomic<int> pendingRackType[5 * 4];
    /** Held through a pass of applyPendingRackTypes: a caller returns only once every taken type is built. */
    std::mutex rackTypeLock;
    /** Choices of rack entries by name that the audio thread leaves for the worker. */
    NamedChoiceQueue namedChoices;
    /** Set on the worker while it makes a choice by name (its own store cancels no later choice). */
    static thread_local bool makingNamedChoice;
    bool settingsReadInProgress = false;
    bool settingsReadOnce = false;

    // Multi document state
    /**
        Reads a multi document in a load mode, or with mask when it is not 0. shared: the parsed document
        is shared with the other instances that read the same text (the starting multi) and kept in
        startingMultiDocument.
    */
    int readMultiText(const char* text, int length, int mode, bool readDescriptor, bool resetFirst, int mask = 0,
                      bool shared = false);
    /** The starting multi's parsed document, shared with the other instances that read the same one. */
    std::shared_ptr<TiXmlDocument> startingMultiDocument;
    /** The starting multi's text, shared likewise while its file stays as it was read. */
    std::shared_ptr<const std::string> startingMultiText;
    void archiveMasterBlocks(ArchiveElement& archive, bool writing);
    void archiveBaseBlock(ArchiveElement& archive, bool writing);
    void archiveMasterRack(ArchiveElement& archive, int rack, bool writing);
    /** The rack (0 master, 1..4 aux) whose first id is base, -1 for any other id. */
    static int rackOfFirstId(int base);
    void readDescriptorAttributes(const ArchiveElement& element);
    void archivePart(int i, ArchiveElement& archive, bool writing);
    int multiState = 0;
    MultiEntryDescriptor multiDescriptor;
    XjString multiVersionText;
    XjString defaultMultiVersion;
    XjString rackPresetNames[1 + kAuxRackCount]{"Rack Presets", "Rack Presets", "Rack Presets", "Rack Presets",
                                                "Rack Presets"};
    XjString knownSourceLibrary;
    XjString knownSourcePath;
    XjString scaleName{"Settings Library/Presets/Tuning File/Western/Equal Temperament.tun"};
    XjString hardwareProfileName;
};
