#pragma once

#include "foundation/LockedAlignedBuffer.h"
#include "foundation/XjString.h"

#include <atomic>
#include <cstdint>
#include <mutex>

class SampleFileSpigotClone;
class StreamableSampleFile;

/** What a spigot holds of its sample. */
enum SpigotMode : int32_t
{
    /** The whole sample, read at open. */
    kSpigotWhole = 0,
    /** The head, read at open; the rest filled in the background while readers are attached. */
    kSpigotStreamed = 1,
    /** The whole sample plus a reversed copy. */
    kSpigotWholeAndReversed = 3,
    /** The whole sample, read at open (raw sources). */
    kSpigotRaw = 4,
};

/** Spigot states. */
enum SpigotState : int32_t
{
    kSpigotClosed = 0,
    kSpigotOpen = 1,
    kSpigotClosing = 2,
};

/** Source format kinds beyond the sample-file kinds: raw 16-bit samples in host order. */
constexpr uint32_t kSpigotRawPcm16 = 5;

/**
    The shared source of one sample for every voice that plays it.

    The spigot owns the resident data: the whole sample, or in streamed mode its head while
    the sample file fills the rest into its own memory in the background for as long as
    readers (SampleFileSpigotClone) are attached. The first reader starts the fill, the last
    one to leave lets the filled memory go.

    Threads: opening and closing run on loader threads (close waits for the mutex and for
    readers to leave the data). Registration, unregistration and spans run on audio threads;
    they only try the mutex and never allocate. Starting and releasing fills is done by the
    spigot service thread. Freed data is always unpublished first and freed only after
    synchronizeSpigotReaders(), so a span obtained inside a SpigotReadScope stays readable
    until the scope ends.
*/
class SampleFileSpigot
{
public:
    SampleFileSpigot();
    /** Closes the spigot first. */
    virtual ~SampleFileSpigot();
    SampleFileSpigot(const SampleFileSpigot&) = delete;
    SampleFileSpigot& operator=(const SampleFileSpigot&) = delete;

    /** Marks of the sample database; nothing else reads them. */
    int32_t assigned = 0;
    int32_t keep = 1;

    std::atomic<int32_t> state{kSpigotClosed};
    int32_t mode = kSpigotWhole;
    /** How far into the sample (seconds) a reader may start unless it asks for more. */
    float maxStartSeconds = 0.5f;
    uint32_t channels = 2;
    /** MIDI note at which the sample sounds at its own rate; -1: unpitched. */
    int32_t rootNote = -1;
    float referencePitch = 440.0f;
    /** Gain applied to everything the readers render. */
    float level = 1.0f;
    float sampleRate = 44100.0f;

    /** Without buffer until a file is opened: the pool holds thousands of spigots that never open one. */
    XjString physicalPath = nullptr;
    XjString sourcePath = nullptr;
    /** Frames preloaded in streamed mode. */
    uint32_t headFrames = 49992;
    uint64_t dataOffset[2] = {0, 0};
    int32_t bytesPerSample = 2;
    uint32_t formatKind = kSpigotRawPcm16;
    uint8_t interleaved = 0;
    uint32_t littleEndian = 1;
    uint32_t scrambleMask = 0;

    /** Loop and frame count (loopStart <= loopEnd <= frameCount - 1 after setLoop). */
    uint32_t getFrameCount() const { return frameCount.load(std::memory_order_relaxed); }
    uint32_t getLoopStart() const { return loopStart.load(std::memory_order_relaxed); }
    uint32_t getLoopEnd() const { return loopEnd.load(std::memory_order_relaxed); }

    /**
        Opens over a sample file and takes ownership of it (also on failure). Returns 0, 9
        without file or when the data could not be read, 7 when memory ran out.
        attachedCounter (owned by the caller, may be null) counts the registered readers.
    */
    int openFromSampleFile(StreamableSampleFile* file, int mode, int preloadFrames, int rootNote,
                           float referencePitch, float level, float maxStartSeconds,
                           std::atomic<int32_t>* attachedCounter);

    /**
        Opens one channel of raw sample data inside a file (one call per channel). Streamed
        16-bit data keeps its head and fills the rest from the file in the background like a
        sample file; a right channel (channelIndex 1) joins the left one opened just before
        when both have the same length in the same file. Other raw kinds are read whole.
        Returns 0, or the error of the read: 9 for no frames or a short read (streamed: a
        region past the file's end), 4 when the file cannot be opened, 7 when memory ran
        out; the spigot is then closed.
    */
    int openFromRawRegion(const char* path, uint64_t byteOffset, uint64_t channelBytes, int channelIndex,
                          int frames, int loopStart, int loopEnd, int rootNote, float referencePitch,
                          float sampleRate, uint32_t formatKind, int mode, int preloadFrames, float level);

    /** Copies one channel of float samples held elsewhere. Returns 0; 9 for no samples or
        no frames, 7 when memory ran out. */
    int openFromSamples(const float* samples, int channelIndex, int frames, int loopStart, int loopEnd,
                        int rootNote, float referencePitch, float sampleRate);

    /** Sets the frame count and loop and marks the spigot open. Loop points beyond the data
        are clamped to the last frame; a start after the end means no loop. Returns 1. */
    int setLoop(int frames, int loopStart, int loopEnd, int rootNote);

    /** Detaches every reader, waits until none reads the data, frees it. Returns 1. */
    int close();
    /**
        Closes the spigot unless a reader is attached (0 then). No reader can attach
        between the check and the close. Returns 1 when closed.
    */
    int closeIfUnused();

    bool isOpen() const { return state.load() == kSpigotOpen; }
    /** Registered readers. */
    int cloneCount();
    /** Bytes of the resident data (0 unless open). */
    int64_t memoryBytes();

    /** Registers a reader (its attach). 0 when the mutex is busy or the spigot is not open. */
    int registerClone(SampleFileSpigotClone* clone);
    /** Unregisters a reader (its detach); 1 also when it was not registered here. Without
        wait, 0 when the mutex is busy: the reader then stays registered. */
    int unregisterClone(SampleFileSpigotClone* clone, bool wait = false);

    /**
        The resident data from `frame` on: pointers to it in the left and right arrays (the
        same array twice for mono) and the number of frames that follow, or -1. `reversed`
        asks for the reversed copy. Call it inside a SpigotReadScope; the pointers are valid
        until the scope ends.
    */
    int getSpan(int frame, const float** leftOut, const float** rightOut, bool reversed = false);

    /** While set (offline rendering), fills run at once on the registering thread. */
    static void setSynchronousFill(int flag);
    static int getSynchronousFill();
    /** While set, raw reads also read the rest of their source once to warm the file cache. */
    static void setDiskCachePreRead(bool flag);
    /** Bytes of sample data resident in spigots. */
    static int64_t sampleMemoryBytes();
    /** Reads that asked for frames not yet in memory. */
    static int32_t underrunCount();
    /** Hands out the text of the first underrun since the last call ("UR %d %d") and forgets
        it; false when there was none. */
    static bool takeUnderrunText(XjString& text);

    /** One step of the spigot service (its thread only): starts or releases the background
        fill as the readers want it; true while the spigot needs more steps. */
    bool serviceStep();

    /** Links of the service's notification stack. */
    std::atomic<SampleFileSpigot*> serviceNext{nullptr};
    std::atomic<bool> serviceQueued{false};

private:
    std::atomic<uint32_t> frameCount{0};
    std::atomic<uint32_t> loopStart{0};
    std::atomic<uint32_t> loopEnd{0};

    /** Whole sample per channel (sample files and raw sources). */
    LockedAlignedBuffer wholeRecord[2];
    /** Plain copies of in-memory samples (not counted as resident sample memory). */
    float* plainData[2] = {nullptr, nullptr};
    LockedAlignedBuffer reversedRecord[2];
    LockedAlignedBuffer headRecord[2];
    StreamableSampleFile* file = nullptr;
    std::atomic<int32_t>* attachedCounter = nullptr;

    /** Guards the reader list, the fill bookkeeping and close. */
    std::mutex mutex;
    SampleFileSpigotClone* firstClone = nullptr;
    /** Registered readers of a streamed file; the fill is wanted while above 0. */
    int32_t fillRequests = 0;
    /** A fill was asked of the file and its memory not yet released. */
    bool fillActive = false;
    /** The filled memory is unpublished and waits for the fill job to end before it goes. */
    bool releasePending = false;
    /** The pending release has unpublished the memory and waited out its readers: it may go now. */
    bool releaseReady = false;
    /** The head does not hold the whole file. */
    bool needsFill = false;
    /** 10 when the last fill request was refused; 0 otherwise. */
    int32_t lastFillResult = 0;

    // What readers see, published as a sequence lock: writers hold snapshotMutex and make
    // the sequence odd while they change the fields.
    std::mutex snapshotMutex;
    std::atomic<uint32_t> snapshotSequence{0};
    std::atomic<const float*> spanLeft{nullptr};
    std::atomic<const float*> spanRight{nullptr};
    std::atomic<uint32_t> spanFrames{0};
    std::atomic<const float*> reversedLeft{nullptr};
    std::atomic<const float*> reversedRight{nullptr};
    /** Readers may publish the file's whole-file arrays (a fill is on). */
    std::atomic<bool> fullAllowed{false};

    void publishLocked(const float* left, const float* right, uint32_t frames, const float* revLeft,
                       const float* revRight);
    /** Publishes the data the spigot itself holds (whole, plain or head arrays). */
    void publishOwnData();
    /** Tries to publish the file's latest fill state; never waits unless asked. */
    void refreshFromFile(bool wait);
    /** Reads the published forward or reversed span; false when torn by a writer. */
    bool readSnapshot(bool reversed, const float*& left, const float*& right, uint32_t& frames);

    /** Takes every reader off the list (they see no spigot any more), under the mutex. */
    void severClonesLocked();
    /** Marks the spigot closing, cuts every reader off and waits until none reads the data. */
    void severReadersAndWait();
    /** Frees every data block and the file; readers must be gone. */
    void freeAllData();
    void freeChannel(int channel);
    /** Frees the unpublished memory of a ready release unless a fill job still runs; true when none is pending. */
    bool finishReleaseLocked();
    /** Asks the file for the rest of its frames: queued, or at once while synchronousFill is set. */
    void requestFillLocked(bool synchronous);
    /** openFromRawRegion for streamed 16-bit data: opens it as a SampleFileRawRegion. */
    int openStreamedRegion(const char* path, uint64_t byteOffset, uint64_t channelBytes, int channel,
                           int frames, int loopStart, int loopEnd, int rootNote, float referencePitch,
                           float sampleRate, int preloadFrames, float level);
    int readRawRegion(const char* path, uint64_t byteOffset, int frames, int channelIndex, uint32_t kind,
                      uint64_t channelBytes);
    uint32_t headRule(int preloadFrames, float rate) const;
    /** setLoop without opening. */
    void applyLoop(int frames, int loopStart, int loopEnd, int rootNote);
    void countAttached(int delta);

    friend class SampleFileSpigotClone;
};
