#pragma once

#include "content/index/ThinningRule.h"

class InstrumentMultisample;
class SampleDatabaseClient;

/** A part's record of one soundsource load, handed through the database to its throttler. */
struct SoundsourceLoadRequest
{
    /** The layer of the part (0..3). */
    int layer = 0;
    /** The segue slot: 0 main, 1 release, 2 legato. */
    int slot = 0;
    /** The requesting part engine. */
    void* engine = nullptr;
    /** Where the database reports progress, messages and failures. */
    SampleDatabaseClient* handler = nullptr;
};

/**
    Asked by the sample database before each pass of a progressive load.
    Answers 0 stop with failure, 1 load this pass with the (adjusted) rule,
    2 stop, anything else skip the pass.
*/
class SampleLoadThrottler
{
public:
    virtual ~SampleLoadThrottler() = default;
    virtual int beforePass(int pass, void* database, InstrumentMultisample* multisample, ThinningRule& rule,
                           SoundsourceLoadRequest* request) = 0;
};

/**
    What a part engine needs of the sample database to load soundsources: the
    narrow face of the process-wide database, which implements it.
*/
class SampleLoadService
{
public:
    virtual ~SampleLoadService() = default;

    /**
        Loads (or finds in memory) the multisample name of library: one pass, or the
        progressive passes 0..3 through throttler when one is given. Completion is
        reported to the request's handler. Answers the multisample, or null on failure.
        spigotMode: 0 whole sample in memory, 1 streamed, 3 whole plus reversed copy.
    */
    virtual InstrumentMultisample*
    loadInstrumentMultisample(const char* library, const char* name, const char* folder,
                              SampleLoadThrottler* throttler, SoundsourceLoadRequest* request, int spigotMode,
                              int roundRobinMode, const ThinningRule& rule) = 0;

    /** Releases what no loaded multisample uses any more. */
    virtual void releaseUnused() = 0;

    /**
        Reads a multisample through read(context) and keeps it from every release until
        unpinMultisample: a loader that holds a record outside the slots that release passes
        look at pins it. Answers what read answered (null: nothing pinned). Never on the audio
        thread. Without release passes of its own, a service only reads.
    */
    virtual InstrumentMultisample* pinMultisample(InstrumentMultisample* (*read)(void* context), void* context)
    {
        return read(context);
    }
    /** Lets go of a multisample that pinMultisample answered. */
    virtual void unpinMultisample(InstrumentMultisample* multisample) { (void)multisample; }
};
