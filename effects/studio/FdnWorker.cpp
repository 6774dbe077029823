#include "effects/studio/FdnWorker.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include <emmintrin.h>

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
    distinctTaps = true;
    for (int line = 1; line < lineCount; ++line)
        if (*sortedTaps[line] == *sortedTaps[line - 1]) distinctTaps = false;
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

void WorkerFpu::runPair(LinePair& p, float* mem, float s, float gl, float gr, float& accL, float& accR)
{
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

void WorkerFpu::scaleInput(float left, float right, float& gl, float& gr)
{
    gl = inputGain * left;
    gr = inputGain * right;
    if (gainRampLeft > 0)
    {
        inputGain += inputStep;
        outputGain += outputStep;
        --gainRampLeft;
    }
}

void WorkerFpu::rebase(int frames)
{
    base -= frames;
    for (int k = 0; k < lineCount / 2; ++k)
    {
        pairs[k].tapOffset[0] += frames;
        pairs[k].tapOffset[1] += frames;
    }
}

void WorkerFpu::advanceTaps()
{
    // Only the tap nearest the end of the memory can cross it next: the taps stay sorted.
    ++base;
    while (base + *sortedTaps[wrapCursor] >= totalLength)
    {
        *sortedTaps[wrapCursor] -= totalLength;
        if (--wrapCursor < 0) wrapCursor = lineCount - 1;
    }
}

template <bool prefetch>
void WorkerFpu::run(int frames, const float* inLeft, const float* inRight, float* outLeft, float* outRight)
{
    const int pairCount = lineCount / 2;
    if (coefRampLeft == 0 && distinctTaps && pairCount >= 2)
    {
        runGrouped<prefetch>(frames, inLeft, inRight, outLeft, outRight);
        return;
    }
    for (int i = 0; i < frames; ++i)
    {
        float gl, gr;
        scaleInput(inLeft[i], inRight[i], gl, gr);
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
            runPair(p, mem, (k & 1) == 0 ? 1.0f : -1.0f, gl, gr, accL, accR);
        }
        advanceTaps();
        outLeft[i] = accL * outputGain;
        outRight[i] = accR * outputGain;
    }
    rebase(frames);
}

template <bool prefetch>
void WorkerFpu::runGrouped(int frames, const float* inLeft, const float* inRight, float* outLeft, float* outRight)
{
    // The lines' coefficients and states side by side, line 2k + j at 2k + j, so that four lines (two pairs)
    // fill one register. Every lane does the arithmetic of run in the same order; the output sums are still
    // added line by line in line order.
    const int pairCount = lineCount / 2;
    const int groups = pairCount / 2;
    const int grouped = 4 * groups;
    alignas(16) float gain1[kMaxLines], lowZeroSum[kMaxLines], lowPole[kMaxLines], gain2[kMaxLines],
        highZeroSum[kMaxLines], highPole[kMaxLines], lowState[kMaxLines], highState[kMaxLines],
        allpassState[kMaxLines], left[kMaxLines], right[kMaxLines];
    for (int line = 0; line < grouped; ++line)
    {
        const LinePair& p = pairs[line / 2];
        const int j = line & 1;
        gain1[line] = p.gain1[j];
        lowZeroSum[line] = p.lowZeroSum[j];
        lowPole[line] = p.lowPole[j];
        gain2[line] = p.gain2[j];
        highZeroSum[line] = p.highZeroSum[j];
        highPole[line] = p.highPole[j];
        lowState[line] = p.lowState[j];
        highState[line] = p.highState[j];
        allpassState[line] = p.allpassState[j];
        left[line] = p.outLeft[j];
        right[line] = p.outRight[j];
    }
    // Lines a and b of an even pair mix as e + f and f - e, of an odd pair as e - f and f + e.
    const __m128 signs = _mm_setr_ps(1.0f, -1.0f, -1.0f, 1.0f);
    const __m128 d = _mm_set1_ps(diffusion);
    for (int i = 0; i < frames; ++i)
    {
        float gl, gr;
        scaleInput(inLeft[i], inRight[i], gl, gr);
        const __m128 in = _mm_setr_ps(gl, gr, gl, gr);
        float* const mem = memory + base;
        float accL = 0.0f, accR = 0.0f;
        for (int g = 0; g < groups; ++g)
        {
            const int line = 4 * g;
            const LinePair& p = pairs[2 * g];
            const LinePair& q = pairs[2 * g + 1];
            if constexpr (prefetch)
                if (g + 1 < groups)
                    for (int k = 2 * g + 2; k < 2 * g + 4; ++k)
                    {
                        __builtin_prefetch(mem + pairs[k].tapOffset[0] + 6, 1, 3);
                        __builtin_prefetch(mem + pairs[k].tapOffset[1] + 6, 1, 3);
                    }
            float* const taps[4] = {mem + p.tapOffset[0], mem + p.tapOffset[1], mem + q.tapOffset[0],
                                    mem + q.tapOffset[1]};
            const __m128 v = _mm_setr_ps(*taps[0], *taps[1], *taps[2], *taps[3]);
            alignas(16) float products[2][4];
            _mm_store_ps(products[0], _mm_mul_ps(v, _mm_load_ps(left + line)));
            _mm_store_ps(products[1], _mm_mul_ps(v, _mm_load_ps(right + line)));
            for (int k = 0; k < 4; k += 2)
            {
                accL = (accL + products[0][k]) + products[0][k + 1];
                accR = (accR + products[1][k]) + products[1][k + 1];
            }
            const __m128 swapped = _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 3, 0, 1));
            const __m128 h =
                _mm_mul_ps(_mm_add_ps(_mm_add_ps(v, _mm_mul_ps(signs, swapped)), in), _mm_load_ps(gain1 + line));
            __m128 low = _mm_load_ps(lowState + line);
            __m128 high = _mm_load_ps(highState + line);
            __m128 allpass = _mm_load_ps(allpassState + line);
            const __m128 u = _mm_mul_ps(_mm_add_ps(_mm_mul_ps(low, _mm_load_ps(lowZeroSum + line)), h),
                                        _mm_load_ps(gain2 + line));
            low = _mm_add_ps(_mm_mul_ps(low, _mm_load_ps(lowPole + line)), h);
            const __m128 y = _mm_add_ps(u, _mm_mul_ps(high, _mm_load_ps(highZeroSum + line)));
            high = _mm_add_ps(_mm_mul_ps(high, _mm_load_ps(highPole + line)), u);
            const __m128 w = _mm_sub_ps(allpass, _mm_mul_ps(d, y));
            allpass = _mm_add_ps(_mm_mul_ps(w, d), y);
            _mm_store_ps(lowState + line, low);
            _mm_store_ps(highState + line, high);
            _mm_store_ps(allpassState + line, allpass);
            alignas(16) float written[4];
            _mm_store_ps(written, w);
            for (int k = 0; k < 4; ++k)
                *taps[k] = written[k];
        }
        // An odd last pair, as run does it; its index is even, so its lines mix as e + f and f - e.
        if (grouped < lineCount) runPair(pairs[pairCount - 1], mem, 1.0f, gl, gr, accL, accR);
        advanceTaps();
        outLeft[i] = accL * outputGain;
        outRight[i] = accR * outputGain;
    }
    rebase(frames);
    for (int line = 0; line < grouped; ++line)
    {
        LinePair& p = pairs[line / 2];
        const int j = line & 1;
        p.lowState[j] = lowState[line];
        p.highState[j] = highState[line];
        p.allpassState[j] = allpassState[line];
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
