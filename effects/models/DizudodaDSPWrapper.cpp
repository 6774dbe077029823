/*
 * Feeds caller audio through the virtual block hooks of a stereo processor, using scratch pairs
 * that share one aligned allocation. Noise is added as samples are copied in, and results are
 * copied back to the caller's buffers afterwards. The base hooks are empty, so the actual
 * processing comes from subclasses.
 */
#include "effects/models/DizudodaDSPWrapper.h"

#include "effects/models/AlignedMemory.h"
#include "effects/models/TEffect.h"

#include <cstring>
#include <new>

DizudodaDSPWrapper::DizudodaDSPWrapper()
{
    antiDenormalNoise();
    storage = static_cast<float*> (DspMemory::alignedAlloc (4 * kBlockSize * sizeof (float), 16));
    if (storage == nullptr) throw std::bad_alloc();
    std::memset (storage, 0, 4 * kBlockSize * sizeof (float));
    inputPair = storage;
    outputPair = storage + 2 * kBlockSize;
}

DizudodaDSPWrapper::~DizudodaDSPWrapper()
{
    DspMemory::alignedFree (storage);
}

void DizudodaDSPWrapper::processMono (const float* a, float* b)
{
    // b is the second input as well as the destination, so it is read in full before the final
    // copy overwrites it.
    const SampleBlock& noise = antiDenormalNoise();
    for (int i = 0; i < kBlockSize; ++i)
    {
        inputPair[i] = a[i] + noise[i];
        inputPair[kBlockSize + i] = b[i] + noise[i];
    }
    processBlock (inputPair, outputPair);
    std::memcpy (b, outputPair, kBlockSize * sizeof (float));
}

void DizudodaDSPWrapper::processStereo (float** channels)
{
    // The output pair doubles as the work buffer here; inputPair keeps its contents.
    const SampleBlock& noise = antiDenormalNoise();
    for (int i = 0; i < kBlockSize; ++i)
    {
        outputPair[i] = channels[0][i] + noise[i];
        outputPair[kBlockSize + i] = channels[1][i] + noise[i];
    }
    float* pair[2] = {outputPair, outputPair + kBlockSize};
    processInPlace (pair);
    std::memcpy (channels[0], outputPair, kBlockSize * sizeof (float));
    std::memcpy (channels[1], outputPair + kBlockSize, kBlockSize * sizeof (float));
}
