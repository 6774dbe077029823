#pragma once

class XjStringList;

/** One sample of the sample database, as the master sees it. */
class DatabaseRecord
{
public:
    virtual ~DatabaseRecord() = default;
    /** The sample-variation (round robin) algorithm of the sample. */
    virtual void setVariationAlgorithm(int algorithm) = 0;
    /** Whether loads that use the sample are still waiting for it. */
    virtual bool hasPendingUsers() const { return false; }
};

/**
    What the sample database reports to its client, the master engine of an
    instance. The database calls the first client of its list.
*/
class SampleDatabaseClientCallbacks
{
public:
    virtual ~SampleDatabaseClientCallbacks() = default;

    /** A notice the master leaves alone. */
    virtual void onDatabaseNotice() {}
    /** An entry (soundsource) of a library changed. */
    virtual void onEntryChanged(const char* library, const char* name) = 0;
    /** A sample changed. */
    virtual void onSampleChanged(DatabaseRecord* sample) = 0;
    /**
        Loading progress x of sample: below 0 asks whether loading goes on (the
        answer); above 0.999 the sample is complete; above 1.9 is ignored.
    */
    virtual bool onLoadingProgress(float x, DatabaseRecord* sample) = 0;
    /** Every load finished. */
    virtual void onLoadingFinished() = 0;
    /** A failure to show to the user. */
    virtual void onDatabaseError(const char* text) = 0;
    /** The memory in use changed; now asks for the new fraction at once. */
    virtual void onMemoryUseChanged(bool now) = 0;
    /** Offered the soundsource library list before the soundsource index is built. */
    virtual void filterLibraryList(XjStringList& libraries) { (void)libraries; }
};

/**
    The narrow face of the process-wide sample database that the master engine
    uses: clients, streaming settings, the sample records, saving and the
    soundsource index. Until the database exists no instance is installed and
    the master runs without one.
*/
class SampleDatabaseService
{
public:
    virtual ~SampleDatabaseService() = default;

    /** The process-wide database, null when none is installed. */
    static SampleDatabaseService* getInstance();
    /** Installs (or, with null, removes) the process-wide database; not owned. */
    static void setInstance(SampleDatabaseService* database);

    /** Fraction 0..1 of the bytes per read, shared by every stream of the process. */
    static void setReadSizeFactor(float factor);
    static float getReadSizeFactor();
    /** Fraction 0..1 of the streaming brake, shared by every stream of the process. */
    static void setBrakeFactor(float factor);
    static float getBrakeFactor();

    virtual void addClient(SampleDatabaseClientCallbacks* client) = 0;
    /** Removes a client; one that is not listed is ignored. */
    virtual void removeClient(SampleDatabaseClientCallbacks* client) = 0;
    virtual void setStreamSettings(int bufferSize, int bytesPerRead, bool lockMemory, float brakeTime,
                                   bool retainSharedMemory, bool diskCache, float memoryMaximum) = 0;
    /** Sample record n counted over all libraries; null past the last. */
    virtual DatabaseRecord* getSampleRecord(int n) = 0;
    virtual void saveAllLibraries(bool onlyModified) = 0;
    /** Opens (building when needed) the soundsource index with the user-tags folder. */
    virtual void openMultisampleIndex(const char* userTagsFolder) = 0;
    /** Whether the database is loading. */
    virtual bool isBusy() = 0;
    /** Whether the database loads whole soundsources at once (no per-sample progress). */
    virtual bool loadsEverythingAtOnce() { return false; }
    /** Fraction of the sample-memory budget in use. */
    virtual float getMemoryFraction() { return 0.0f; }
    /** The flag the editor sets and a host chunk clears. */
    virtual void setOverrideFlag(int value) { (void)value; }
};
