#pragma once

#include "content/samples/SampleDatabaseClient.h"
#include "content/samples/SampleLibrary.h"

#include <memory>
#include <mutex>

class ArchiveElement;

/**
    The catalogue through which soundsources reach the voices: one SampleLibrary per
    library folder, multisamples and sampled instruments found by name, loaded on
    demand, their name references resolved into pointers, the soundsource index,
    and the release of what no client plays any more.

    The catalogue itself takes no lock: SampleDatabaseWithSpigots holds its database
    mutex around loads and releases. Only the client list has a lock of its own.
    Drum kits, kit modules and kit recordings are not loaded through it.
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
    SampleLibrary* libraryAt(int i) const { return libraries.at<SampleLibrary>(i); }
    int libraryCount() const { return libraries.size(); }
    /** The first library named name (byte for byte). */
    SampleLibrary* findLibrary(const char* name) const;
    /** The owner of record in the first library that holds it, that library to libraryOut. */
    DatabaseRecord* findLibraryHolding(const DatabaseRecord* record, SampleLibrary** libraryOut) const;
    /** The i-th multisample counted through all libraries in order. */
    InstrumentMultisample* multisampleAt(int i) const;
    bool isWholeInMemory() const { return wholeInMemory; }
    /** The soundsource index over every library's ".zmap" files, built on the first call. */
    SimpleProjectObjectIndex* getMultisampleIndex(const char* supplementalFolder);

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
    /** The sampled instrument by name (see the steps in the implementation); null when none. */
    SampledInstrument* findSampledInstrument(const char* instrumentName, const char* libraryName,
                                             const char* multisampleFolder, SampleLibrary* owner);
    /** Resolves every multisample of every library. */
    void resolveAll(XjStringList* unresolved);
    /** The multisamples every client plays now, each once. */
    void collectMultisamplesInUse(ListOfInstrumentMultisamplePointers& list);
    void saveAllLibraries(bool onlyModified);
    /** printf into 512 bytes (cut) to the first client's showDatabaseMessage. */
    void report(const char* format, ...) __attribute__((format(printf, 2, 3)));

    //==============================================================================
    /** Resolves the zones and loads their sounds, reporting progress; 0 when cancelled. */
    virtual int resolveRecord(LoadableDBobject* record, SampleLibrary* library, float span,
                              SoundsourceLoadRequest* request);
    /** Resolves one instrument zone and loads its sounds; 0 when its instrument is not found. */
    virtual int resolveZone(MultisampleZone* zone, InstrumentMultisample* multisample, SampleLibrary* library);
    /**
        Drops the sounds and records of instruments and multisamples that no client
        plays. Records with unsaved changes are kept.
    */
    virtual void releaseUnused();

protected:
    /** The soundsource index's name for a generated instrument of a patch. */
    static void embeddedName(const SoundsourceLoadRequest& request, XjString& out);
    /** Sets every zone's group by name; stops (reported) at the first instrument that is not found. */
    void resolveZones(InstrumentMultisample* multisample, SampleLibrary* library, XjStringList* unresolved,
                      const char* referrer);
    void loadInstrumentSounds(SampledInstrument* instrument);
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
    std::mutex clientMutex;
};
