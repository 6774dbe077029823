#include "effects/studio/FdnWorker.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

WorkerFpu::WorkerFpu(float* zeroedMemory) : memory(zeroedMemory)
{
    for (int k = 0; k < kMaxLines / 2; ++k)
    {
        sortedTaps[2 * k] = &pairs[k].tapOffset[0];
        sortedTaps[2 * k + 1] = &pairs[k].tapOffset[1];
    }
    wrapCursor = lineCount - 1;
}

WorkerFpu::~WorkerFpu()
{
    std::free(memory);
}

std::unique_ptr<WorkerFpuWithSsePrefetch> WorkerFpuWithSsePrefetch::create()
{
    // calloc hands out zeroed pages without touching them, so an idle reverb costs no resident memory.
    float* memory = static_cast<float*>(std::calloc(size_t(kMemorySize), sizeof(float)));
    if (memory == nullptr) return nullptr;
    auto* worker = new (std::nothrow) WorkerFpuWithSsePrefetch(memory);
    if (worker == nullptr) std::free(memory);
    return std::unique_ptr<WorkerFpuWithSsePrefetch>(worker);
}

void WorkerFpu::configure(int lines, int length, const int64_t* positions, const float* left, const float* right)
{
    // The planner keeps these limits; holding them here keeps every tap inside the memory.
    lineCount = std::clamp(lines & ~1, 2, kMaxLines);
    totalLength = std::clamp(length, 1, kMemorySize);
    base = 0;
    for (int line = 0; line < lineCount; ++line)
    {
        LinePair& p = pairs[line / 2];
        const int j = line & 1;
        p.tapOffset[j] = std::clamp<int64_t>(positions[line], 0, totalLength - 1);
        p.outLeft[j] = left[line];
        p.outRight[j] = right[line];
        p.lowState[j] = p.highState[j] = p.allpassState[j] = 0.0f;
    }
    for (int line = 0; line < lineCount; ++line)
        sortedTaps[line] = &pairs[line / 2].tapOffset[line & 1];
    for (int a = 0; a < lineCount; ++a)
        for (int b = a + 1; b < lineCount; ++b)
            if (*sortedTaps[b] < *sortedTaps[a]) std::swap(sortedTaps[a], sortedTaps[b]);
    coefRampLeft = 0;
    wrapCursor = lineCount - 1;
}

void WorkerFpu::rampedOf(LinePair& p, float* v[kRampedPerPair])
{
    float* all[kRampedPerPair] = {&p.gain1[0],       &p.gain1[1],       &p.lowZeroSum[0], &p.lowZeroSum[1],
                                  &p.lowPole[0],     &p.lowPole[1],     &p.gain2[0],      &p.gain2[1],
                                  &p.highZeroSum[0], &p.highZeroSum[1], &p.highPole[0],   &p.highPole[1]};
    std::memcpy(v, all, sizeof(all));
}

void WorkerFpu::setLineCoefficients(const float* gain1, const float* zero1, const float* pole1, const float* gain2,
                                    const float* zero2, const float* pole2, int rampFrames)
{
    const bool ramp = smoothing && rampFrames > 0;
    const float scale = ramp ? 1.0f / float(rampFrames) : 0.0f;
    for (int k = 0; k < lineCount / 2; ++k)
    {
        const int a = 2 * k, b = a + 1;
        const float targets[kRampedPerPair] = {gain1[a],           gain1[b],           zero1[a] + pole1[a],
                                               zero1[b] + pole1[b], pole1[a],           pole1[b],
                                               gain2[a],           gain2[b],           zero2[a] + pole2[a],
                                               zero2[b] + pole2[b], pole2[a],           pole2[b]};
        float* v[kRampedPerPair];
        rampedOf(pairs[k], v);
        for (int j = 0; j < kRampedPerPair; ++j)
        {
            if (ramp)
                coefSteps[k][j] = (targets[j] - *v[j]) * scale;
            else
                *v[j] = targets[j];
        }
    }
    coefRampLeft = ramp ? rampFrames : 0;
}

void WorkerFpu::setInOutGain(float input, float output, int rampFrames)
{
    if (rampFrames < 1)
    {
        inputGain = input;
        outputGain = output;
        gainRampLeft = 0;
        return;
    }
    const float scale = 1.0f / float(rampFrames);
    inputStep = (input - inputGain) * scale;
    outputStep = (output - outputGain) * scale;
    gainRampLeft = rampFrames;
}

void WorkerFpu::advanceCoefficients(int steps)
{
    const float n = float(steps);
    for (int k = 0; k < lineCount / 2; ++k)
    {
        float* v[kRampedPerPair];
        rampedOf(pairs[k], v);
        for (int j = 0; j < kRampedPerPair; ++j)
            *v[j] += steps == 1 ? coefSteps[k][j] : coefSteps[k][j] * n;
    }
}

void WorkerFpu::skip(int frames)
{
    const int k = std::min(frames, gainRampLeft);
    if (k > 0)
    {
        inputGain += inputStep * float(k);
        outputGain += outputStep * float(k);
        gainRampLeft -= k;
    }
    const int k2 = std::min(frames, coefRampLeft);
    if (k2 > 0)
    {
        advanceCoefficients(k2);
        coefRampLeft -= k2;
    }
}

void WorkerFpu::clear()
{
    std::memset(memory, 0, sizeof(float) * size_t(totalLength));
    for (LinePair& p : pairs)
        for (int j = 0; j < 2; ++j)
            p.lowState[j] = p.highState[j] = p.allpassState[j] = 0.0f;
}

template <bool prefetch>
void WorkerFpu::run(int frames, const float* inLeft, const float* inRight, float* outLeft, float* outRight)
{
    const int pairCount = lineCount / 2;
    for (int i = 0; i < frames; ++i)
    {
        const float gl = inputGain * inLeft[i];
        const float gr = inputGain * inRight[i];
        if (gainRampLeft > 0)
        {
            inputGain += inputStep;
            outputGain += outputStep;
            --gainRampLeft;
        }
        if (coefRampLeft > 0)
        {
            --coefRampLeft;
            advanceCoefficients(1);
        }
        float* const mem = memory + base;
        float accL = 0.0f, accR = 0.0f;
        for (int k = 0; k < pairCount; ++k)
        {
            LinePair& p = pairs[k];
            if constexpr (prefetch)
                if (k + 1 < pairCount)
                {
                    __builtin_prefetch(mem + pairs[k + 1].tapOffset[0] + 6, 1, 3);
                    __builtin_prefetch(mem + pairs[k + 1].tapOffset[1] + 6, 1, 3);
                }
            const float s = (k & 1) == 0 ? 1.0f : -1.0f;
            const float e = mem[p.tapOffset[0]];
            const float f = mem[p.tapOffset[1]];
            accL = (accL + e * p.outLeft[0]) + f * p.outLeft[1];
            accR = (accR + e * p.outRight[0]) + f * p.outRight[1];
            const float h[2] = {((e + s * f) + gl) * p.gain1[0], ((f - s * e) + gr) * p.gain1[1]};
            for (int j = 0; j < 2; ++j)
            {
                const float u = (p.lowState[j] * p.lowZeroSum[j] + h[j]) * p.gain2[j];
                p.lowState[j] = p.lowState[j] * p.lowPole[j] + h[j];
                const float y = u + p.highState[j] * p.highZeroSum[j];
                p.highState[j] = p.highState[j] * p.highPole[j] + u;
                const float w = p.allpassState[j] - diffusion * y;
                mem[p.tapOffset[j]] = w;
                p.allpassState[j] = w * diffusion + y;
            }
        }
        // Only the tap nearest the end of the memory can cross it next: the taps stay sorted.
        ++base;
        while (base + *sortedTaps[wrapCursor] >= totalLength)
        {
            *sortedTaps[wrapCursor] -= totalLength;
            if (--wrapCursor < 0) wrapCursor = lineCount - 1;
        }
        outLeft[i] = accL * outputGain;
        outRight[i] = accR * outputGain;
    }
    base -= frames;
    for (int k = 0; k < pairCount; ++k)
    {
        pairs[k].tapOffset[0] += frames;
        pairs[k].tapOffset[1] += frames;
    }
}

void WorkerFpu::process(int frames, const float* inLeft, const float* inRight, float* outLeft, float* outRight)
{
    run<false>(frames, inLeft, inRight, outLeft, outRight);
}

void WorkerFpuWithSsePrefetch::process(int frames, const float* inLeft, const float* inRight, float* outLeft,
                                       float* outRight)
{
    run<true>(frames, inLeft, inRight, outLeft, outRight);
}
