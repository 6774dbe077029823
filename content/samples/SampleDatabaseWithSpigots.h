#pragma once

#include "content/index/SampleLoadService.h"
#include "content/index/ThinningRule.h"
#include "content/samples/SampleDatabase.h"
#include "foundation/XjStringList.h"

#include <atomic>
#include <mutex>

/**
    The one sample database of the process (every plug-in instance shares it): the
    catalogue plus the pool of spigots through which voices read samples. Loading a
    soundsource attaches a spigot to every sample waveform it needs (thinned by a
    ThinningRule) under the sample memory limit; the release pass closes the spigots
    and drops the records that no client plays any more.

    Locks, always taken in this order: the database mutex (loads, releases), the
    attach mutex (each pass of a progressive load), the client mutex. Voices read
    spigots without them; the release pass closes only spigots without readers.
*/
class SampleDatabaseWithSpigots : public SampleDatabase, public SampleLoadService
{
public:
    static constexpr int kPoolSize = 2000;
    static constexpr float kUsableSampleMemory = 68419477504.0f;

    SampleDatabaseWithSpigots();
    /** Deletes every spigot of the pool under the database mutex. */
    ~SampleDatabaseWithSpigots() override;

    /** The process-wide database, created on first use and deleted when the program ends. */
    static SampleDatabaseWithSpigots* getInstance();

    /**
        Adds the client; the first registration also fills the spigot pool and adds a
        library for every subfolder of each root (except "Factory") and of each root's
        "Factory" folder, then resolves them. The roots are kept: a library folder that
        appears in one later is added by the first load that names it.
    */
    void registerClient(const XjStringList& roots, SampleDatabaseClient* client);
    /**
        preloadFrames (> 0: at least 1000), readSize (> 0: 100..480000), the disk-cache
        pre-read flag, and the memory limit in bytes (negative: the usable maximum).
    */
    void applySettings(int preloadFrames, int readSize, bool diskCachePreRead, float memoryLimit);

    /**
        Finds or loads the multisample and attaches its spigots: with a throttler and
        spigot mode 1 or 3 in progressive passes, else at once; with a reversed layer
        (mode 3) or a client asking for reverse, a second pass adds reversed copies.
        Null when disabled or when the record cannot be found; a record whose attach
        failed (memory limit, missing files, cancel) is still returned, with
        spigotsAttached 0. Ends with a release pass.
    */
    InstrumentMultisample* LoadKitOrIM(const char* libraryName, const char* name, SampleLoadThrottler* throttler,
                                       SoundsourceLoadRequest* request, bool enabled, int spigotMode,
                                       int roundRobinMode, int* found, bool reportAtEnd, const ThinningRule* rule,
                                       const ArchiveElement* embedded);
    /**
        The same load for a drum kit: finds or reads the kit, resolves its modules and
        loads their pieces' sounds. A kit load attaches no streams (see attachKitModule).
    */
    DrumKit* LoadKit(const char* libraryName, const char* name, SoundsourceLoadRequest* request, bool enabled,
                     int roundRobinMode, int* found, bool reportAtEnd);
    /**
        Attaches a stream (spigot mode) to every waveform of the group's sounds at the
        given level; the number of waveforms newly attached, or -1 at the first failure.
    */
    int attachSoundGroup(SoundGroup* group, int mode, float level, SoundsourceLoadRequest* request);
    /** attachSoundGroup for each resolved piece of the module at the module's level; -1 at the first failure. */
    int attachKitModule(DrumKitModule* module, int mode, SoundsourceLoadRequest* request);
    /**
        Adds the audio file to the multisample of library libraryName (a placeholder one
        when null) and attaches a streamed spigot to the new waveform.
    */
    void insertSampleIntoInstrument(const char* libraryName, InstrumentMultisample* multisample, int pitch,
                                    int velocity, const char* path, int flag);
    /** addLibraryFolder under the database mutex: loads may run meanwhile. */
    SampleLibrary* addLibraryFolder(const char* path);

    // SampleLoadService
    InstrumentMultisample* loadInstrumentMultisample(const char* library, const char* name, const char* folder,
                                                     SampleLoadThrottler* throttler, SoundsourceLoadRequest* request,
                                                     int spigotMode, int roundRobinMode,
                                                     const ThinningRule& rule) override;
    /**
        Unless a load runs: closes every assigned spigot that no multisample in use
        needs and no reader is attached to, then drops the unused records.
    */
    void releaseUnused() override { releaseUnused(true); }
    /**
        Closes the streams no part plays; with deleteRecords also deletes the records nothing uses.
        A load's own release keeps the records, since it hands its record to the caller.
    */
    void releaseUnused(bool deleteRecords);
    /** The read and the pin under the database mutex: no release runs between them. */
    InstrumentMultisample* pinMultisample(InstrumentMultisample* (*read)(void* context), void* context) override;
    void unpinMultisample(InstrumentMultisample* multisample) override;
    /**
        Gives every multisample in memory the round-robin mode algorithm, under the database
        mutex: a load meanwhile may add records (the arrays may move).
    */
    void setRoundRobinModeOfAll(int algorithm);

    float getMemoryLimit() const { return memoryLimit; }
    /** True while a load runs. */
    bool isLoading() const { return loadsInProgress.load() > 0; }
    /** Resident bytes of the assigned spigots, as of the last attach or release. */
    float getSpigotBytes() const { return spigotBytes; }
    int getPreloadFrames() const { return preloadFrames; }
    int getPoolSize();
    /** Rule that replaces the combined one while useDefaultThinning is set. */
    ThinningRule defaultThinningRule;
    int32_t useDefaultThinning = 0;

private:
    std::atomic<int32_t> attachedReaders{0};
    float memoryLimit = 0.0f;
    float spigotBytes = 0.0f;
    XjPointerArray spigots;
    int32_t preloadFrames = 50000;
    int32_t readSize = 240000;
    std::atomic<int32_t> loadsInProgress{0};
    int32_t memoryWarningShown = 0;
    int32_t spigotsSinceRefresh = 0;
    int32_t librariesLoaded = 0;
    /** The root folders of the first registration, where libraries added at run time appear. */
    XjStringList libraryRoots;

    std::mutex databaseMutex;
    std::mutex attachMutex;

    SampleFileSpigot* spigotAt(int i) const { return static_cast<SampleFileSpigot*>(spigots.get(i)); }
    void recomputeSpigotBytes();
    /**
        With the database mutex held, for a name no library has: the folder of that name in a
        root becomes a library, with its index member. The library, or null when none is added.
    */
    SampleLibrary* addLibraryThatAppeared(const char* name);
    /** LoadKitOrIM and LoadKit: the record, or null when disabled or not found. */
    LoadableDBobject* loadRecord(bool isKit, const char* libraryName, const char* name,
                                 SampleLoadThrottler* throttler, SoundsourceLoadRequest* request, bool enabled,
                                 int mode, int roundRobinMode, int* found, bool reportAtEnd, const ThinningRule* rule,
                                 const ArchiveElement* embedded);
    /** One attach pass over the record (a drum kit attaches nothing); 1 on success. */
    int attachNode(LoadableDBobject* record, int mode, const ThinningRule& rule,
                   SampleLoadThrottler* throttler, SoundsourceLoadRequest* request,
                   std::unique_lock<std::mutex>& databaseLock);
    int attachToMultisample(InstrumentMultisample* multisample, const ThinningRule& rule,
                            SampleLoadThrottler* throttler, int mode, SoundsourceLoadRequest* request,
                            std::unique_lock<std::mutex>& databaseLock);
    int attachZones(InstrumentMultisample* multisample, const ThinningRule& rule, int mode,
                    SoundsourceLoadRequest* request);
    /** The number of waveforms that had no spigot before, or -1 on failure or cancel. */
    int attachSpigotsToSingleSound(SingleSound* sound, const ThinningRule& rule, int mode, float pitchFactor,
                                   float level, InstrumentMultisample* multisample, bool whole,
                                   SoundsourceLoadRequest* request);
    /** attachSoundGroup with the mutexes held. */
    int attachGroup(SoundGroup* group, int mode, float level, SoundsourceLoadRequest* request);
    /** 1 when the waveform has an open spigot and the memory limit holds; 0 otherwise. */
    int attachSpigot(SampleWaveform* waveform, int mode, float pitchFactor, float level, bool whole,
                     SoundsourceLoadRequest* request);
    /** The memory test after an attach; false (message to the handler) when the limit is reached. */
    bool memoryAllows(SoundsourceLoadRequest* request);
};
