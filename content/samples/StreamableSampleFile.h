#pragma once

#include "content/samples/SampleFileBuffer.h"
#include "foundation/XjString.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <mutex>

class XjIFStreamAPI;

/** Format kinds of sample files (0 only from sniffing). */
enum SampleFileKind : uint32_t
{
    kNotASampleFile = 0,
    kSampleFileAIFF = 1,
    kSampleFileWAV = 4,
    kSampleFileFLAC = 6,
};

/** Error codes of opening a sample file; appendSampleFileError gives their texts. */
enum SampleFileError : int
{
    kSampleFileOk = 0,
    kSampleFileNotFound = 1,
    kSampleFileNoPermission = 2,
    kSampleFileTooManyOpen = 4,
    kSampleFileNotASampleFile = 5,
    kSampleFileUnsupported = 6,
    kSampleFileOutOfMemory = 7,
    kSampleFileCorrupt = 9,
};

/** Results of readFrames. */
enum SampleReadResult : int
{
    kSampleReadDone = 0,
    /** The frames could not all be read: the file could not be reopened, or its data is
        damaged or ends early. What was not decoded is cleared in the caller's arrays and is
        never counted as filled. */
    kSampleReadFailed = 1,
    /** The thread pool refused the fill job; the caller may ask again. */
    kSampleReadJobRefused = 10,
    /** Another decode of this file is running; nothing was read and the arrays are untouched. */
    kSampleReadBusy = 11,
};

/** Sets the process-wide pause between background-fill steps (clamped to 0..1). */
void setStreamBrake(float value);
float getStreamBrake();
/** Sets the process-wide read size of background-fill steps (clamped to 0..1). */
void setStreamReadSize(float value);
float getStreamReadSize();

/**
    One audio file that can be opened, described, read as float channel arrays,
    filled into memory in the background and written out again.

    Subclasses read the concrete formats. After a successful open the callers read
    the description fields directly, and `buffer` under its mutex.
*/
class StreamableSampleFile
{
public:
    /** Scratch space for the chunk identifier being compared. */
    char chunkId[5] = {};
    /** The owned input stream; null until the first read or open. */
    XjIFStreamAPI* stream = nullptr;
    /** The file's path (UTF-8, "/" separators). */
    XjString path;
    int32_t frameCount = 0;
    int16_t channels = 2;
    float sampleRate = 44100.0f;
    int16_t bytesPerSample = 2;
    /** Non-zero only for the system's scrambled variants, which this build does not open. */
    uint32_t scrambleMask = 0;
    uint8_t interleaved = 1;
    uint32_t formatKind = kNotASampleFile;
    /** Byte order of the samples; also selects unsigned (1) or signed (0) 8-bit samples. */
    uint32_t littleEndian = 0;
    /** The samples are 32-bit IEEE floats instead of integers. */
    uint32_t floatSamples = 0;
    /** Byte offset of the first sample frame in the stream. */
    uint32_t dataStart = 0;
    uint32_t fromResource = 0;
    XjString resourceName;
    XjString resourceType;
    /** Pause between background-fill steps, in milliseconds. */
    std::atomic<float> throttle{0.0f};
    /** 1 for a forward sustain loop (AIFF may give 2 for forward/backward). */
    int32_t hasLoop = 0;
    int32_t loopStart = 0;
    int32_t loopEnd = 0;
    uint32_t baseNote = 60;
    double pitchFactor = 1.0;
    std::atomic<uint32_t> stopRequested{0};
    std::atomic<uint32_t> fillWanted{0};
    uint32_t fillJobActive = 0;
    std::mutex fillJobMutex;
    uint32_t releaseJobQueued = 0;
    std::mutex releaseJobMutex;
    SampleFileBuffer buffer;
    /** Serialises positioning and reading of the stream between the threads that read
        (loader, fill job, offline render) and its closing and reopening. */
    std::mutex streamMutex;

    explicit StreamableSampleFile(const char* filePath);
    virtual ~StreamableSampleFile();
    StreamableSampleFile(const StreamableSampleFile&) = delete;
    StreamableSampleFile& operator=(const StreamableSampleFile&) = delete;

    /** Opens the stream and parses the header; returns a SampleFileError. */
    virtual int open(int flag) = 0;

    /**
        Reads frames startFrame..endFrame (-1: to the end) into channelArrays + startFrame,
        cut to availableFrames. Null arrays read into the whole-file buffer. With queueFill
        only a background fill is queued. throttle >= 0 replaces the fill pause.
        Returns a SampleReadResult.
    */
    virtual int readFrames(int channelCount, float* const* channelArrays, int availableFrames, int startFrame,
                           int endFrame, bool queueFill, unsigned char* scratch, float throttle);

    /** Asks for the whole-file arrays to be dropped on the general-purpose pool. */
    virtual void requestRelease();

    /** The body of a fill job: fills the whole-file arrays from the end of the head. */
    virtual void fillInBackground();

    /** The body of a release job; returns 1. */
    virtual int releaseFullBuffer();

    /** Writes the file as a FLAC file; 1 on success. The PCM formats rewind with open(0)
        and encode themselves. */
    virtual int writeAsFLAC(const char* destination, int packParameter);

    /** Reads whole raw frames from startFrame; frameCountInOut becomes the frames read.
        Returns 1 when nothing was read. The PCM formats read their interleaved frames. */
    virtual int readRawFrames(int startFrame, unsigned char* destination, int* frameCountInOut);

    /** 1: the owner keeps the file and lets it fill in the background. */
    virtual int canStream(int frames);

    /** Writes a new file from float arrays; 0 here (only AIFF writes). */
    virtual int writeSamples(const float* const* channelArrays, int channelCount, int frames, double rate);

    /** Writes a plain copy of the file to destination (temporary file and rename); 1 on success.
        sampleWidth -1 (or the file's own width) keeps the encoding; other widths are refused. */
    virtual int writeCopy(const char* destination, int sampleWidth);

    /** Writes the format's header for writeCopy; false when it could not be written. */
    virtual bool writeHeader(FILE* output, int scrambled, int sampleWidth, int scrambleParameter) = 0;

    /** The shared low-level read: bytes of sound data from byteOffset into destination,
        never beyond the sound data. byteCountInOut becomes the bytes actually read. */
    void readRawBytes(int64_t byteOffset, int64_t* byteCountInOut, void* destination);

    /** The physical file holding the data and this file's byte offset in it. */
    void getArchiveLocation(XjString& physicalPath, uint64_t& offset);

    /** Bytes of one interleaved frame. */
    int64_t frameBytes() const { return int64_t(channels) * int64_t(bytesPerSample); }

protected:
    /** Makes and opens the input stream over path (or the resource); false when not open. */
    bool openStream();
    /** Closes and reopens an existing stream, positioned at dataStart; false when not open. */
    bool reopenAtData();
    /** Reads up to count bytes; the number read. */
    int64_t streamRead(void* destination, int64_t count);
    bool streamSeek(int64_t position);
    int64_t streamTell();
    /** Bytes in the stream (0 when closed); the position is kept. */
    int64_t streamLength();
    /** Gives the OS file back; the stream object stays. */
    void closeStream();
    void deleteStream();

    /** Keeps the declared loop only when it lies inside the data: 0 <= start < end < frameCount. */
    void validateLoop();

    /** Converts `frames` interleaved frames in `bytes` into channelArrays[c] + offset. */
    void convertToFloat(unsigned char* bytes, int frames, int channelCount, float* const* channelArrays,
                        int offset) const;

    /** Reads and converts frames startFrame..endFrame (cut to the data and availableFrames)
        into channelArrays + startFrame and advances the buffer's filled count over them.
        Returns the frames actually read. */
    int readIntoArrays(int channelCount, float* const* channelArrays, int availableFrames, int startFrame,
                       int endFrame, unsigned char* scratch);

    /** Queues the fill job on the streaming pool unless one is queued or running;
        false when the pool refused it. */
    bool queueFillJob(bool waitForPool);

    /** Stops and waits for this file's jobs; every subclass destructor calls it first. */
    void stopJobs();

    /** Thread-pool entries of the fill and release jobs. */
    static void fillJob(void* file);
    static void releaseJob(void* file);

private:
    bool jobsStopped = false;
};

/** Sleeps for a fill pause in milliseconds: at least 1 ms for any positive value, none otherwise. */
void sleepForThrottle(float milliseconds);

/**
    Opens a sample file of any known kind; null on failure, the code in errorOut when
    given. wholeFile: the caller reads the file whole into memory, so a WAV file may
    have any number of channels and a stated rate of 0.
*/
StreamableSampleFile* openSampleFile(const char* path, int* errorOut, bool wholeFile = false);

/** The format kind (0, 1, 4 or 6) by name and first bytes; keeps nothing open. */
uint32_t sniffSampleFileKind(const char* path);

/** Appends the text of an open error code (nothing for 0). */
void appendSampleFileError(int code, XjString& text);
