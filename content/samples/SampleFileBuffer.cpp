#include "content/samples/SampleFileBuffer.h"

#include <cstdlib>
#include <cstring>

SampleFileBuffer::~SampleFileBuffer()
{
    clear();
}

void SampleFileBuffer::setHead(float* left, float* right, uint32_t frames)
{
    std::lock_guard<std::mutex> lock(mutex);
    headLeft = left;
    headRight = right;
    headFrames = capacityFrames = filledFrames = frames;
    hasHead = 1;
    fullLeft = fullRight = nullptr;
}

int SampleFileBuffer::ensureFull(uint32_t frames, bool stereo)
{
    std::unique_lock<std::mutex> lock(mutex);
    if (hasHead && headFrames >= frames) return 0;
    if (fullLeft != nullptr && capacityFrames >= frames) return 0;
    if (frames == 0) return 0;

    const bool wantRight = hasHead ? headRight != nullptr : stereo;
    const size_t bytes = size_t(frames) * sizeof(float);
    // Whole-file arrays stay uninitialised beyond the head: readers never look past filledFrames.
    float* left = static_cast<float*>(std::malloc(bytes));
    float* right = wantRight ? static_cast<float*>(std::malloc(bytes)) : nullptr;
    if (left == nullptr || (wantRight && right == nullptr))
    {
        std::free(left);
        std::free(right);
        return 0;
    }
    const uint32_t head = hasHead ? (headFrames < frames ? headFrames : frames) : 0;
    if (head > 0)
    {
        std::memcpy(left, headLeft, size_t(head) * sizeof(float));
        if (right != nullptr) std::memcpy(right, headRight, size_t(head) * sizeof(float));
    }
    float* oldLeft = fullLeft;
    float* oldRight = fullRight;
    fullLeft = left;
    fullRight = right;
    capacityFrames = frames;
    filledFrames = head;
    lock.unlock();
    std::free(oldLeft);
    std::free(oldRight);
    return 1;
}

void SampleFileBuffer::release(uint32_t* guard, std::mutex* guardMutex)
{
    if (guard != nullptr && guardMutex != nullptr) waitAndSetFlag(*guard, *guardMutex);
    float* left = nullptr;
    float* right = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex);
        left = fullLeft;
        right = fullRight;
        fullLeft = fullRight = nullptr;
        capacityFrames = filledFrames = hasHead ? headFrames : 0;
    }
    std::free(left);
    std::free(right);
    if (guard != nullptr && guardMutex != nullptr)
    {
        std::lock_guard<std::mutex> lock(*guardMutex);
        *guard = 0;
    }
}

void SampleFileBuffer::clear()
{
    release();
    std::lock_guard<std::mutex> lock(mutex);
    headLeft = headRight = nullptr;
    hasHead = 0;
    headFrames = capacityFrames = filledFrames = 0;
}

void SampleFileBuffer::getArrays(float** left, float** right, uint32_t* capacity)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (fullLeft != nullptr)
    {
        *left = fullLeft;
        *right = fullRight;
        *capacity = capacityFrames;
    }
    else
    {
        *left = headLeft;
        *right = headRight;
        *capacity = headLeft != nullptr ? headFrames : 0;
    }
}

void SampleFileBuffer::advanceFilled(uint32_t fromFrame, uint32_t frames)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (fromFrame > filledFrames) return;
    if (capacityFrames > 0 && frames > capacityFrames) frames = capacityFrames;
    if (frames > filledFrames) filledFrames = frames;
}
