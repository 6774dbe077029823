#pragma once

#include "content/samples/SampleDatabaseClient.h"
#include "content/samples/SampleLibrary.h"

#include <memory>
#include <mutex>
#include <vector>

class ArchiveElement;

/**
    The catalogue through which soundsources reach the voices: one SampleLibrary per
    library folder, multisamples and sampled instruments found by name, loaded on
    demand, their name references resolved into pointers, the soundsource index,
    and the release of what no client plays any more.

    The catalogue itself takes no lock: SampleDatabaseWithSpigots holds its database
    mutex around loads and releases. Only the client list has a lock of its own.
*/
class SampleDatabase
{
public:
    explicit SampleDatabase(bool wholeInMemory);
    /** Deletes the indexes, then the libraries. */
    virtual ~SampleDatabase();
    SampleDatabase(const SampleDatabase&) = delete;
    SampleDatabase& operator=(const SampleDatabase&) = delete;

    //==============================================================================
    /** Registers a client (once); the database does not own it. */
    void addClient(SampleDatabaseClient* client);
    /** Removes the client when it is registered. */
    void unregisterClient(SampleDatabaseClient* client);

    /**
        The library at path: read-only ones are only listed; existing folders are read
        (resolved with resolveNow); a missing folder is created and saved empty. Null
        (reported) without a path or when the folder cannot be read or created.
    */
    SampleLibrary* addLibrary(const char* path, bool resolveNow, XjStringList* unresolved, bool readOnly);
    /** addLibrary for every subfolder of folder except excludedName. */
    void addLibrariesIn(const char* folder, const char* excludedName);
    /**
        Adds the library of folder (created with its parents) at run time unless one of
        its name is present, resolved, and gives it a member of the soundsource index
        (when that is built) whose index file is built from the folder. The library, or
        null when it is present already or cannot be added.
    */
    SampleLibrary* addLibraryFolder(const char* path);
    SampleLibrary* libraryAt(int i) const { return libraries.at<SampleLibrary>(i); }
    int libraryCount() const { return libraries.size(); }
    /** The first library named name (byte for byte). */
    SampleLibrary* findLibrary(const char* name) const;
    /** The owner of record in the first library that holds it, that library to libraryOut. */
    DatabaseRecord* findLibraryHolding(const DatabaseRecord* record, SampleLibrary** libraryOut) const;
    /** The i-th multisample counted through all libraries in order. */
    InstrumentMultisample* multisampleAt(int i) const;
    /** The i-th kit recording counted through all libraries in order. */
    DrumKitSession* drumKitSessionAt(int i) const;
    bool isWholeInMemory() const { return wholeInMemory; }
    /** The soundsource index over every library's ".zmap" files, built on the first call. */
    SimpleProjectObjectIndex* getMultisampleIndex(const char* supplementalFolder);
    /** The index over every library's DrumKits folder (".xml" kits), built on the first call. */
    SimpleProjectObjectIndex* getKitIndex();

    /**
        The multisample name of library libraryName: found in memory (found = 1), else
        read from its ".zmap" file through the soundsource index, resolved and its sounds
        loaded (progress up to span through the request's handler). An embedded
        instrument element (with a request) first becomes a generated instrument and
        multisample, named into name. Null with a message to the request's handler.
    */
    InstrumentMultisample* loadMultisample(const char* libraryName, XjString& name, int roundRobinMode, float span,
                                           int* found, SoundsourceLoadRequest* request,
                                           const ArchiveElement* embedded);
    /**
        The drum kit name of library libraryName: found in memory (found = 1), else read
        from {library}/DrumKits/{name}.xml, its modules resolved and their pieces' sounds
        loaded. Null when the library or the document is missing or the load fails.
    */
    DrumKit* loadKit(const char* libraryName, const char* name, int roundRobinMode, float span, int* found);
    /**
        The kit module name of library libraryName; with partial matches allowed the
        first module of that name in any library (partial = 1). Null when none.
    */
    DrumKitModule* findDrumKitModule(const char* name, const char* libraryName, int* partial) const;
    /**
        The piece of recording recordingName of library libraryName. With partial matches
        allowed, else the best piece of that name: one of a recording of that name before
        one of another recording (partial = 1). Null when none.
    */
    DrumKitSessionPiece* findSessionPiece(const char* pieceName, const char* recordingName,
                                          const char* libraryName, int* partial) const;
    /** The kit recording of library libraryName, or (partial matches allowed) the first of that name. */
    DrumKitSession* findDrumKitSession(const char* name, const char* libraryName, int* partial) const;
    /** The keymap of library libraryName, else the first of that name in any library. */
    DrumKitKeymap* findKeymap(const char* libraryName, const char* name) const;
    /** The sampled instrument by name (see the steps in the implementation); null when none. */
    SampledInstrument* findSampledInstrument(const char* instrumentName, const char* libraryName,
                                             const char* multisampleFolder, SampleLibrary* owner);
    /** Resolves every multisample, drum kit and kit module of every library. */
    void resolveAll(XjStringList* unresolved);
    /** The multisamples every client plays now and the pinned ones, each once. */
    void collectMultisamplesInUse(ListOfInstrumentMultisamplePointers& list);
    void saveAllLibraries(bool onlyModified);
    /** printf into 512 bytes (cut) to the first client's showDatabaseMessage. */
    void report(const char* format, ...) __attribute__((format(printf, 2, 3)));

    //==============================================================================
    /** Resolves the zones and loads their sounds, reporting progress; 0 when cancelled. */
    virtual int resolveRecord(LoadableDBobject* record, SampleLibrary* library, float span,
                              SoundsourceLoadRequest* request);
    /** Resolves one zone and loads its sounds; 0 when its instrument or piece is not found. */
    virtual int resolveZone(MultisampleZone* zone, InstrumentMultisample* multisample, SampleLibrary* library);
    /** Loads the sounds of the module's resolved pieces; 1. */
    virtual int resolveKitModule(DrumKitModule* module);
    /** Loads the piece's sounds from its recording's folder; 0 when its recording or library is not found. */
    virtual int resolveSessionPiece(DrumKitSessionPiece* piece);
    /**
        Drops the sounds and records of instruments and multisamples that no client
        plays. Records with unsaved changes are kept, and so are pinned ones.
    */
    virtual void releaseUnused();
    /** Keeps the multisample from releaseUnused until as many unpins; under the lock that guards the catalogue. */
    void pin(const InstrumentMultisample* multisample);
    /** Undoes one pin of the multisample. */
    void unpin(const InstrumentMultisample* multisample);

protected:
    /** The soundsource index's name for a generated instrument of a patch. */
    static void embeddedName(const SoundsourceLoadRequest& request, XjString& out);
    /** Sets every zone's group by name; stops (reported) at the first instrument that is not found. */
    void resolveZones(InstrumentMultisample* multisample, SampleLibrary* library, XjStringList* unresolved,
                      const char* referrer);
    /** Sets every module reference of the kit by name (the missing ones reported). */
    void resolveKitModules(DrumKit* kit, XjStringList* unresolved, const char* referrer);
    /** Sets every piece reference of the module by name (the missing ones reported). */
    void resolveModulePieces(DrumKitModule* module, XjStringList* unresolved, const char* referrer);
    void loadInstrumentSounds(SampledInstrument* instrument);
    /** Loads the piece's sounds from {library}/DrumKitSessions/{recording}/{piece}; false without its recording. */
    bool loadPieceSounds(DrumKitSessionPiece* piece);
    /** Turns the instrument a patch carries inline into records; false when its library is missing. */
    bool buildEmbeddedInstrument(const char* libraryName, XjString& name, const ArchiveElement& element,
                                 const SoundsourceLoadRequest& request);
    /** The first client, called under the client mutex; nothing without one. */
    template <class Call>
    void withFirstClient(Call&& call);
    /** The request's handler, or null. */
    static SampleDatabaseClient* handlerOf(const SoundsourceLoadRequest* request);

    XjPointerArray clients;
    DatabaseRecordArray libraries;
    int32_t partialMatch = 1;
    bool wholeInMemory;
    std::unique_ptr<SimpleProjectObjectIndex> multisampleIndex;
    std::unique_ptr<SimpleProjectObjectIndex> kitIndex;
    std::mutex clientMutex;
    /** The pinned multisamples, once per pin. */
    std::vector<const InstrumentMultisample*> pinned;
};
