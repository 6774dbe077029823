#pragma once

#include "effects/rack/ImpulseLoader.h"

class LumoraSampleFileLooper;
class XjString;

/**
    Loads sample files chosen from a folder of the factory impulse data into a looper, on the
    thread pool. The choice list is the impulse loaders' ("Bypass", then the folder's WAV files,
    then its AIF files, extensions matched case-insensitively); the record's busy flag guards the
    looper: a job holds it while it swaps the clip, and the audio thread only ever tries it.
*/
class SampleFileLoader
{
public:
    SampleFileLoader(const char* folderName, LumoraSampleFileLooper& looper);
    /** Drops queued jobs and waits for a running one. */
    ~SampleFileLoader();
    SampleFileLoader(const SampleFileLoader&) = delete;
    SampleFileLoader& operator=(const SampleFileLoader&) = delete;

    /**
        Chooses list index `index` and queues its load (replacing a queued one); nothing when the index
        is already chosen, and no job for "Bypass" or an index past the list. Not for the audio thread.
    */
    void request(int index, float sampleRate);
    /** The job's work, run directly (what the pool runs). */
    static void loadJob(void* loader);

    /** The choice, busy flag and file list. */
    ImpulseLoader record;

private:
    LumoraSampleFileLooper& target;
};

/**
    The menu document of a loader's choices: a "menu" element named after its folder whose items are
    firstItem for entry 0, then the base names of the files in the loader's order, so that menu item k
    is list entry k.
*/
void writeLoaderMenu(const ImpulseLoader& loader, const char* firstItem, XjString& text);
