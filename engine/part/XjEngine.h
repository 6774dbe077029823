#pragma once

#include "content/index/ObjectLoader.h"
#include "engine/part/GUI_MessageDisplayer.h"
#include "engine/part/GuiMessageSlots.h"
#include "engine/part/ParamArchiver.h"
#include "effects/rack/ProcessingClientCallback.h"
#include "engine/part/VstEventQueue.h"
#include "engine/part/XjEngineListeners.h"
#include "foundation/XjArray.h"
#include "foundation/XjString.h"

#include <cstdio>
#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class ArchiveElement;
class EffRack;
class MidiLearnManager;
class XjAudioBufferStereoBundle;
class XjEngineCB;
class XjDynArray;

/** Reads or writes one object of a preset document (see readPresetFromFile). */
class PresetReaderWriter
{
public:
    virtual ~PresetReaderWriter() = default;
    virtual int readPreset(ArchiveElement& root, int id) = 0;
    virtual void writePreset(ArchiveElement& element, int id, const char* rootName) = 0;
};

/**
    The root of every engine: the flat parameter table (one normalised float per
    id, dirty flags, observers and listeners), the queue of incoming events, the
    output bundles, the program list, the transport clock, the three engine locks,
    the message slots and the common archiving of parameters.

    A parameter change has two halves: setParameter stores the value and marks it
    dirty on whatever thread makes it, without a lock; applyDeferredParameters,
    called on the audio thread at the start of a block, applies the dirty ones
    through applyParameter, at most 160 per call, under a lock that it only tries.
*/
class XjEngine : public ParamArchiver, public ProcessingClientCallback, public GUI_MessageDisplayer
{
public:
    /** Output bundles (stereo pairs). */
    static constexpr int kOutputBundles = 9;
    /** Most parameters applied by one drain. */
    static constexpr int kMaxAppliedPerDrain = 160;
    /** Characters of a name buffer. */
    static constexpr int kNameLength = 32;
    /** Largest host block the output bundles are laid out for. */
    static constexpr int kMaxBlockFrames = 4096;

    /** plug: the owning shell object or null. */
    XjEngine(void* plug, int programCount, int parameterCount);
    /**
        While on, engines constructed on the calling thread are rendered by their owner through render()
        only: they lay out no output bundles of their own, and processReplacing outputs silence.
    */
    static void setRenderedByOwner(bool on);
    ~XjEngine() override;
    XjEngine(const XjEngine&) = delete;
    XjEngine& operator=(const XjEngine&) = delete;

    //==============================================================================
    // Archiving (the protocol of XjEngineArchive.cpp)
    int archiveParameter(ArchiveElement& archive, const char* key, int id, float def, bool writing,
                         const char* alternateKey, int apply) override;
    void archiveStringParameter(ArchiveElement& archive, const char* key, XjString& text, bool writing,
                                const char* defaultText, int id) override;
    int beginSubPresetLoad() override;
    /** Reads an archive inside a LoadScope, with the loading flag set. */
    virtual void readArchiveLocked(ArchiveElement& archive, int flags, void* extra);
    /** Sets the load mask and hands the text to setChunk. */
    virtual int readArchiveText(const char* text, int mask);
    /** getChunk's text into text (when it has one). */
    virtual int writeArchiveText(XjString& text);
    /** Reads a file and hands its text to readArchiveText; 0 when the file cannot be read. */
    virtual int readArchiveFile(const char* path, int mask);
    /** writeArchiveText, then replaces the file with the text (temporary file and rename); 0 on failure. */
    virtual int writeArchiveFile(const char* path);
    virtual void archiveContents(ArchiveElement& archive, int flags, bool writing, void* extra);
    virtual int beforeArchiveRead(int flags);
    virtual int afterArchiveRead(int flags);
    virtual int getChunk(XjString& text);
    virtual int setChunk(const char* text, int length);
    /** Writes the engine's state for a diagnostics report (index: the part's number); nothing here. */
    virtual void writeDebugDump(FILE* /*file*/, int /*index*/) {}
    void clearArchivedName() { archivedNameFlag = 0; }
    int getArchivedName(XjString& text) const;
    void setArchivedNameText(const char* text);
    virtual void setArchivedName(const XjString& text);
    virtual void writeFloatParameter(ArchiveElement& archive, const char* key, int id);
    /** 1 found under the first key, 2 under the second, 0 not found; applies when apply is 1. */
    virtual int readFloatParameter(ArchiveElement& archive, const char* key, int id, float def,
                                   const char* alternateKey, int apply);
    virtual void writeSteppedParameter(ArchiveElement& archive, const char* key, int id);
    virtual int readSteppedParameter(ArchiveElement& archive, const char* key, int id, int def,
                                     const char* alternateKey);
    virtual int archiveSteppedParameter(ArchiveElement& archive, const char* key, int id, int def,
                                        bool writing, const char* alternateKey);
    /** archiveParameter with default 0 and apply 0: read and reported, never applied. */
    virtual int archiveTextParameter(ArchiveElement& archive, const char* key, int id, bool writing,
                                     const char* alternateKey);
    virtual void archiveCustomControlKeys(ArchiveElement& archive, const char* key, int id, bool writing,
                                          int a, int b);
    virtual void afterParameterArchived() {}
    virtual void setPreferAlternateKeys(int flag) { preferAlternateKeys = flag; }
    virtual int getPreferAlternateKeys() const { return preferAlternateKeys; }
    virtual void setArchiveListener(XjArchiveListener* listener) { archiveListener = listener; }
    virtual XjArchiveListener* getArchiveListener() const { return archiveListener; }
    /** Called with each parameter archived, in its element (null: none). */
    void setParameterAttributeHook(XjParameterAttributeHook* hook) { attributeHook = hook; }

    //==============================================================================
    // Effect slots and presets
    /** Archives one effect slot of 17 parameters from base (type, active, P0..P14). */
    virtual void archiveEffectUnit(ArchiveElement& archive, int base, bool writing, bool keepHeaderValue,
                                   int option);
    virtual void archiveEffectRack(ArchiveElement& archive, int base, bool writing, int mask);
    virtual int loadDefaultEffectPreset(int effectType, int base);
    virtual int loadEffectRackPresetFile(const char* path, int base, int mask);
    virtual int saveEffectRackPresetFile(const char* path, int base);
    virtual int loadEffectPresetFile(const char* path, int base, int mask, int option);
    virtual int saveEffectPresetFile(const char* path, int base);
    /** The rack whose slot 0 kind has the engine-local id base; null when none (the base has no racks). */
    virtual EffRack* getEffectRackAt(int /*base*/) { return nullptr; }
    /** Tells listener of every parameter a modulation routing targets now, as (id, -1); none here. */
    virtual void reportModulationTargets(XjEngineParamListener* /*listener*/) {}
    /**
        Ties a rack slot to the engine's parameters. which 0: the slot's type (id
        is the slot's type id; text, when it names a type, changes it and loads the
        type's default preset); which 2..16: parameter which - 2 (text names a
        preset); which 1 does nothing. value is the normalised value, in and out.
    */
    virtual void bindEffectUnit(EffRack& rack, int slot, const char* text, int id, float& value, int which);
    /**
        Loads the default preset of type into the slot whose type id is id and tells the listeners every value
        of the slot (the second half of a type chosen by name; never on the audio thread: it reads a file).
    */
    void loadEffectTypeDefaults(int type, int id);
    /** The path loadDefaultEffectPreset loads for a type. */
    void getDefaultEffectPresetPath(int effectType, XjString& path);
    /**
        Builds a unit of type in the rack slot whose type parameter is first; never on the audio thread (it
        allocates and waits for the rack). The unit takes the engine's stored values of the slot before it
        enters it; values stored meanwhile are passed to it until none changed, the switch last.
    */
    void buildRackSlotUnit(EffRack& rack, int slot, int type, int first);
    /** The value a new rack unit takes for the parameter id (an engine that modulates its units gives the
        modulated one); the stored value. */
    virtual float getRackUnitValue(int id) { return getParameter(id); }
    /**
        Whether a value of the slot whose type parameter is first, stored by the caller, is for the unit in the
        slot; false while a unit of the stored type is still to be built (buildRackSlotUnit passes it then).
    */
    bool rackValueReachesUnit(const EffRack& rack, int slot, int first);

    //==============================================================================
    // Parameters
    virtual void setParameter(int id, float value);
    void setParameterSimple(int id, float value) { setParameter(id, value); }
    virtual void setParameterAndNotify(int id, float value, int notify);
    /** The audio-side effect of a change, called only by applyDeferredParameters. */
    virtual void applyParameter(int id, float value) = 0;
    /** The stored value; 0 for an id out of range. */
    virtual float getParameter(int id)
    {
        return id < 0 || id >= parameterCount ? 0.0f : values[id].load(std::memory_order_relaxed);
    }
    virtual float getParameterForDisplay(int id) { return getParameter(id); }
    /** The values a document may give id: 0..1 (every value is stored normalised) unless a class says more. */
    virtual void getParameterRange(int id, float& low, float& high) const;
    /** value limited to id's range (a NaN reads as the range's low end). */
    float limitToParameterRange(int id, float value) const;
    /** The stored value without a range check. */
    float getParameterValueAt(int id) const { return values[id].load(std::memory_order_relaxed); }
    int getParameterCount() const { return parameterCount; }
    /** int(clamp(value, 0, 1) x 100000 + 0.5). */
    int getParameterAsInteger(int id);
    virtual const char* getParameterName(int id, XjString& text);
    virtual void getParameterShortName(int id, char* buffer);
    virtual void getParameterLabel(int id, XjString& text);
    /** The value with three decimals; the smallest normal float stands for the current value. */
    virtual void getParameterDisplay(int id, XjString& text, float value);
    /** The normalised value in low..high whose displayed number equals target. */
    float findValueForDisplay(float target, int id, float low, float high);
    /** Applies the dirty parameters (audio thread); see the class comment. */
    void applyDeferredParameters();
    /**
        Applies every deferred parameter change now, batch after batch, on the calling thread. Only for an
        engine the audio thread cannot render meanwhile (under construction, inside a load scope or its
        render lock, or before audio starts).
    */
    void applyAllDeferredParameters();
    virtual int applyControllerValue(int* id, float* value);
    /** Marks a parameter to be applied again with its stored value on the next drain; no one is told. */
    void reapplyParameter(int id);
    /** Applies the controller-source assignments again (any thread; the audio thread applies them). Nothing
        here: an engine with a modulation matrix re-applies its routes. */
    virtual void reapplyControllerSources() {}
    /** Drains skipped because the drain lock was busy, since the last call of logSkippedDrains. */
    int getSkippedDrainCount() const { return skippedDrains.load(std::memory_order_relaxed); }
    /** Writes the skipped drains to the diagnostics log and resets the count (not on the audio thread). */
    void logSkippedDrains();

    void notifyParameterListeners(int id, float value, int flag);
    void notifyParameterObservers(int id, float value);
    /** Fills the first hole, else a new slot; any thread. Ignored when all slots are taken. */
    virtual void addParameterListener(XjEngineParamListener* listener);
    /** Leaves a null hole; returns the entry's index, or the listener count when absent. Any thread but the
        audio thread: returns once no other thread runs a call into the listener, so the caller may delete it
        (a call the calling thread itself is inside goes on). */
    virtual int removeParameterListener(XjEngineParamListener* listener);
    virtual void addParameterObserver(XjEngineParamObserver* observer, int id, void* data);
    virtual void removeParameterObserver(XjEngineParamObserver* observer, int id);
    void notifyControllerAssignmentObservers(int a, int b);

    //==============================================================================
    // Load mask
    virtual void setLoadMaskForArchiveKind(int kind);
    bool testLoadMask(int bits) const { return (loadMask & bits) != 0; }
    bool testLoadMaskBase() const { return (loadMask & 1) != 0; }
    void setLoadMask(int mask) { loadMask = mask; }
    int getLoadMask() const { return loadMask; }
    int orLoadMask(int bits) { return loadMask |= bits; }
    int clearLoadMaskBits(int bits) { return loadMask &= ~bits; }
    void copyLoadMaskFrom(const XjEngine& other) { loadMask = other.loadMask; }
    bool isLoading() const { return loading.load(std::memory_order_relaxed) != 0; }

    /**
        Keeps the render out of the engine while something is loaded into it: holds
        the state lock, sets the loading state to 1 and holds the render lock (so a
        block in flight ends first, and the render, which only tries that lock, stays
        silent until the scope ends). Scopes nest; when the outermost ends, the state
        returns to what it was (a patch read still pending its silent block stays 2), or
        stays 2 when a patch archive was read.
    */
    class LoadScope
    {
    public:
        explicit LoadScope(XjEngine& engine);
        ~LoadScope();
        LoadScope(const LoadScope&) = delete;
        LoadScope& operator=(const LoadScope&) = delete;

    private:
        XjEngine& engine;
        std::lock_guard<std::recursive_mutex> state;
        int previous;
        std::lock_guard<std::recursive_mutex> render;
    };
    /** 0 ready, 1 something is being loaded, 2 a patch archive has just been read (the next render is silent). */
    void setLoadingState(int state) { loadingState.store(state); }
    int getLoadingState() const { return loadingState.load(); }
    /**
        Drops the silent block owed to a patch read once nothing that the read deferred is left to
        apply (state 2 becomes 0); for a load finished before audio starts.
    */
    void settlePatchRead()
    {
        int expected = 2;
        if (pendingUpdates.load() <= 0) loadingState.compare_exchange_strong(expected, 0);
    }

    //==============================================================================
    // Events, render and transport
    virtual int processEvents(const Vst2::VstEvents* events);
    virtual int processEvent(const Vst2::VstEvent& event, int lateness);
    virtual int dispatchQueuedEvents(int advanceFrames);
    virtual void onNoteOnDispatched(int) {}
    /** Queues an event for dispatchQueuedEvents; never waits. */
    int queueEvent(const Vst2::VstEvent& event, int delay, void* originator)
    {
        return eventQueue.push(event, delay, originator);
    }
    VstEventQueue& getEventQueue() { return eventQueue; }
    virtual void process(float** inputs, float** outputs, int frames)
    {
        processReplacing(inputs, outputs, frames);
    }
    virtual void processReplacing(float** inputs, float** outputs, int frames);
    virtual int render(XjAudioBufferStereoBundle** bundles, int frames, int a, void* work, float level,
                       float second, int c, int d) = 0;
    virtual void reset() {}
    /** The host stopped rendering (deactivated): work left for the audio thread may be done on the caller's. */
    virtual void onAudioStopped() {}
    virtual int getOutputBundleCount() const { return kOutputBundles; }
    virtual void setOutputChannelCount(int n) { outputChannelCount = n; }
    virtual int getOutputChannelCount() const { return outputChannelCount; }
    virtual int getOutputPairCount() const { return outputChannelCount / 2; }
    virtual void setSampleRate(float rate);
    virtual float getSampleRate() const { return sampleRate; }
    virtual void getTimeSignature(int& numerator, int& denominator);
    /** The host's tempo, at least 10; 120 without a host callback. */
    virtual float getTempo();
    virtual void setTransport(int samplesToNextBeat, int samplesToNextBar, int samplesPerBeat,
                              int samplesPerBar, float tempo, float songPosition);
    virtual void updateHostTransport(int frames, float speed);
    virtual int onTempoChanged(float) { return 1; }
    virtual int onTransportStateChanged(int) { return 1; }
    float getSongPosition() const { return transport.songPosition.load(std::memory_order_relaxed); }
    virtual int getLatency() const { return 0; }
    /** The part of getLatency that comes from processing in fixed blocks (a host mixing parts lines them up
        on it); any thread. */
    virtual int getBlockingDelay() const { return 0; }
    virtual void notifyParameterTitlesChanged();
    virtual void notifyLatencyChanged();
    virtual void setHostCallback(XjEngineCB* callback) { hostCallback = callback; }
    XjEngineCB* getHostCallback() const { return hostCallback; }
    virtual int canDo(const char* text) const;
    virtual int getPartCount() const { return 0; }
    virtual int toFlatId(int, int id) const { return id; }
    virtual MidiLearnManager* getMidiLearnManager() { return nullptr; }
    virtual int hostIndexToParameter(int index) { return index; }
    virtual int parameterToHostIndex(int id) { return id; }

    /** The render lock: held by the part render for a whole block. */
    int enterRenderLock();
    void leaveRenderLock();
    std::recursive_mutex& getStateLock() { return stateLock; }

    //==============================================================================
    // Programs
    virtual bool getProgramNameIndexed(int category, int index, XjString& text);
    virtual void selectProgram(int) {}
    virtual void storeProgramName();
    virtual int nextProgram();
    virtual void previousProgram();
    virtual int getMidiProgramName(int channel, Vst2::MidiProgramName& record);
    virtual int getCurrentMidiProgram(int channel, Vst2::MidiProgramName& record);
    int getProgramCount() const { return programCount; }
    int getCurrentProgram() const { return currentProgram; }
    /** Sets a program's name (at most 31 characters). */
    void setProgramName(int index, const char* text);

    //==============================================================================
    // Messages and clients
    void displayMessage(const char* text, int slot) override;
    void postRequest(void* object, int slot, int value) override;
    /** Takes a pending message of a slot (the editor's idle); false when none is pending. */
    bool takeMessage(int slot, XjString& text) { return messages.take(slot, text); }
    /** takeMessage, also giving the record and value of the last postRequest. */
    bool takeMessage(int slot, XjString& text, void*& object, float& value)
    {
        return messages.take(slot, text, object, value);
    }
    /** Whether a slot holds a message the editor has not taken yet. */
    bool isMessagePending(int slot) const { return messages.isPending(slot); }
    void clientParameterChanged(int index, float value, int base) override;
    void addClient(void* client) override;
    void removeClient(void* client) override;
    int getSongPositionSamples() override;
    bool isPlaying() override { return transport.stopped == 0; }

    //==============================================================================
    // Paths, names and preferences
    virtual void getDataFolder(XjString& path);
    virtual void getImagesFolder(XjString& path);
    virtual int getProductInfo(XjString* name, XjString* version, XjString* extension, XjString* folder,
                               int* kind, XjString* multiWord, XjString* libraryName);
    virtual void getDefaultMultiPath(XjString& path, int kind);
    /**
        The installed content records (LibraryProperties) of a kind: 0 the product's factory patch
        library, 1 the other libraries, 2 the add-on titles. False when the list could not be made (the
        product's own library is missing). Nothing is installed here.
    */
    virtual bool getInstalledContent(int kind, XjDynArray& records);
    void getInitialMultiPath(XjString& path) { getDefaultMultiPath(path, 1); }
    void getDefaultMidiLearnPath(XjString& path, bool withFile);
    void setFactoryRelativeNames(const char* path, bool isMulti);
    void getFactoryFolder(XjString& text) const { text = factoryFolder; }
    void getFactoryFileName(XjString& text) const { text = factoryFileName; }
    void getPresetTitle(XjString& text, bool markModified);
    void setSourceNames(const char* library, const char* patch);
    /** The source patch name (any thread but the audio thread: read under the state lock). */
    void getSourcePatchName(XjString& text);
    void getPatchLibraryName(XjString& text);
    void setLoadedLibraryName(const char* library) { loadedLibraryName = library; }
    /** The library the last patch was loaded from (read under the state lock). */
    void getLoadedLibraryName(XjString& text);
    virtual void setModified(int flag) { modified.store(flag); }
    int isModified() const { return modified.load(); }
    void syncParameterPreference(const char* name, int id, float def, bool writing);
    void syncTextPreference(const char* name, XjString& text, bool writing);
    int readPresetFromFile(PresetReaderWriter& reader, int id, const char* path, const char* rootName);
    int writePresetToFile(PresetReaderWriter& writer, int id, const char* path, const char* rootName);
    /**
        The browser that lists this engine's objects (the part's patch browser, the master's multi
        browser), registered by the editor while it is open. It takes a lock: never from the audio thread.
    */
    ObjectLoaderSlot& getBrowserLoaderSlot() { return browserLoaderSlot; }
    /** Up to n names of the browser's list, from its first row (none without a browser). */
    void collectGuiListNames(std::vector<std::string>& names, int n);
    /** Steps the browser: -2 previous entry, -1 next entry (wrapping around), n >= 0 loads entry n. */
    void stepGuiList(int command);
    int getPartIndex() const { return partIndex; }

protected:
    /** Processes event, taken from the queue, and every further due one; then reports a note-on taken. */
    void processDueEvents(Vst2::VstEvent& event, int lateness);
    /** The part of applyDeferredParameters that runs when changes wait: one batch under the lock. */
    void drainDeferredParameters();
    /** The common body of archiveParameter (float) and archiveSteppedParameter (stepped). */
    int archiveKeyed(ArchiveElement& archive, const char* key, int id, bool writing, const char* alternateKey,
                     bool stepped, float def, int apply);
    /** Reads a float or an integer under key or alternateKey; 1, 2 or 0 as readFloatParameter. */
    int readKeyed(ArchiveElement& archive, const char* key, const char* alternateKey, bool stepped,
                  float* floatValue, int* intValue, float def);

    struct TransportClock
    {
        int samplesToNextBeat = 0;
        int samplesToNextBar = 0;
        int samplesPerBeat = 0;
        int samplesPerBar = 0;
        float tempo = 120.0f;
        /** Read by other threads (the editor, background jobs) while the audio thread moves it. */
        std::atomic<float> songPosition{0.0f};
        int appliedTempo = 0;
        int subBlockIndex = 0;
        int stopped = 1;
        int blockFrames = 0;
        int lastSamplesToNextBeat = 0;
        double lastPosition = 0.0;
        int hostSamplesToNextBeat = 0;
    };

    struct ObserverEntry
    {
        XjEngineParamObserver* observer = nullptr;
        void* data = nullptr;
    };

    GuiMessageSlots messages;
    XjEngineCB* hostCallback = nullptr;
    std::unique_ptr<XjAudioBufferStereoBundle> outputBundles[kOutputBundles];
    VstEventQueue eventQueue;
    float sampleRate = 44100.0f;
    int currentProgram = 0;
    int transportValid = 0;
    std::atomic<int> loading{0};
    std::atomic<int> loadingState{0};
    int archivedNameFlag = 0;
    XjString archivedName;
    int partIndex = -1;
    char currentProgramName[kNameLength] = {};
    int outputChannelCount = 2 * kOutputBundles;
    int programCount;
    int parameterCount;
    std::unique_ptr<std::atomic<float>[]> values;
    std::vector<char> programNames;
    /** Per parameter the observers; the lists are made when the first observer is added (most parts have
        none), then published through observerLists. */
    std::unique_ptr<std::vector<ObserverEntry>[]> observerStore;
    std::atomic<std::vector<ObserverEntry>*> observerLists{nullptr};
    std::mutex observerStoreLock;
    /** The observer list of id, made with the others on first use. */
    std::vector<ObserverEntry>& makeObserverList(int id);
    std::recursive_mutex renderLock;
    std::recursive_mutex stateLock;
    std::mutex deferredLock;
    std::unique_ptr<std::atomic<unsigned char>[]> dirty;
    std::atomic<int> pendingUpdates{0};
    std::atomic<int> skippedDrains{0};
    int loadMask = 0;
    /** Set by edits on the editor's thread and by the audio thread's parameter pass. */
    std::atomic<int> modified{0};
    XjString factoryFolder;
    XjString factoryFileName;
    XjString sourceLibraryName;
    XjString sourcePatchName;
    XjString loadedLibraryName;
    XjArchiveListener* archiveListener = nullptr;
    XjParameterAttributeHook* attributeHook = nullptr;
    int customControlArchiving = 0;
    /**
        Parameter listeners. An editor adds and removes itself on the user-interface
        thread while engine threads notify: slots are atomic and never move, and the
        count (slots ever used) only grows. A notification counts itself in its slot's
        calls before it reads the slot, so a remover that has emptied the slot waits
        for the calls that read it still full.
    */
    static constexpr int kMaxParameterListeners = 32;
    std::array<std::atomic<XjEngineParamListener*>, kMaxParameterListeners> listeners{};
    std::array<std::atomic<int>, kMaxParameterListeners> listenerCalls{};
    std::atomic<int> listenerCount{0};
    int preferAlternateKeys = 0;
    TransportClock transport;
    ObjectLoaderSlot browserLoaderSlot;
    void* plug = nullptr;
    XjPointerArray clients;
    std::vector<float*> bundleChannels;
};
