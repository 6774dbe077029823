#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <thread>

/** Waits (1 ms polls) until the flag, guarded by mutex, is 0, then sets it to 1. */
template <typename Flag> void waitAndSetFlag(Flag& flag, std::mutex& mutex)
{
    for (;;)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (flag == 0)
            {
                flag = 1;
                return;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

/**
    The frames of one sample file in memory, one float array per channel.

    The head arrays are lent by the owner and never freed here; the whole-file
    arrays are allocated by ensureFull and freed by release or the destructor.
    Readers take the pointers and filledFrames under the mutex and read only below
    filledFrames.
*/
class SampleFileBuffer
{
public:
    /** Frames that the arrays in use can hold. */
    uint32_t capacityFrames = 0;
    /** Frames of the head that the owner preloaded. */
    uint32_t headFrames = 0;
    /** The lent head arrays; headRight is null for a mono file. */
    float* headLeft = nullptr;
    float* headRight = nullptr;
    /** The whole-file arrays; fullRight exists only when headRight does (or, without head, for stereo). */
    float* fullLeft = nullptr;
    float* fullRight = nullptr;
    /** Guards the six values above and filledFrames. */
    std::mutex mutex;
    /** A head was set. */
    uint32_t hasHead = 0;
    /** Frames from 0 that are valid in the arrays in use. */
    uint32_t filledFrames = 0;

    SampleFileBuffer() = default;
    ~SampleFileBuffer();
    SampleFileBuffer(const SampleFileBuffer&) = delete;
    SampleFileBuffer& operator=(const SampleFileBuffer&) = delete;

    /** Lends the head arrays; the whole-file arrays are forgotten (not freed). */
    void setHead(float* left, float* right, uint32_t frames);

    /** Makes whole-file arrays of `frames` frames, the head copied in front.
        `stereo` asks for a right array when no head tells. Returns 1 when it allocated,
        0 when the head or existing arrays already hold that many frames or memory ran out. */
    int ensureFull(uint32_t frames, bool stereo);

    /** Drops the whole-file arrays and goes back to the head. With a guard flag it waits
        (1 ms polls, under guardMutex) until the flag is 0 and holds it set meanwhile. */
    void release(uint32_t* guard = nullptr, std::mutex* guardMutex = nullptr);

    /** Frees the whole-file arrays and forgets the head (deletion of the file). */
    void clear();

    /** The arrays in use (whole-file, else head) and their capacity, read under the mutex. */
    void getArrays(float** left, float** right, uint32_t* capacity);

    /** Raises filledFrames to `frames` when that continues the filled range (from at most
        the current count), never beyond the capacity. */
    void advanceFilled(uint32_t fromFrame, uint32_t frames);
};
