#include "effects/studio/FdnWorker.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>

#include <xmmintrin.h>

WorkerFpu::WorkerFpu(float* zeroedMemory) : memory(zeroedMemory)
{
    for (int line = 0; line < kMaxLines; ++line)
        sortedTaps[line] = &lines.tapOffset[line];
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

void WorkerFpu::configure(int count, int length, const int64_t* positions, const float* left, const float* right)
{
    // The planner keeps these limits; holding them here keeps every tap inside the memory.
    lineCount = std::clamp(count & ~1, 2, kMaxLines);
    totalLength = std::clamp(length, 1, kMemorySize);
    base = 0;
    for (int line = 0; line < lineCount; ++line)
    {
        lines.tapOffset[line] = std::clamp<int64_t>(positions[line], 0, totalLength - 1);
        lines.outLeft[line] = left[line];
        lines.outRight[line] = right[line];
        lines.lowState[line] = lines.highState[line] = lines.allpassState[line] = 0.0f;
    }
    for (int line = 0; line < lineCount; ++line)
        sortedTaps[line] = &lines.tapOffset[line];
    for (int a = 0; a < lineCount; ++a)
        for (int b = a + 1; b < lineCount; ++b)
            if (*sortedTaps[b] < *sortedTaps[a]) std::swap(sortedTaps[a], sortedTaps[b]);
    // Taps move together, so the distances between them around the memory never change.
    int64_t gap = totalLength - (*sortedTaps[lineCount - 1] - *sortedTaps[0]);
    for (int a = 0; a + 1 < lineCount; ++a)
        gap = std::min(gap, *sortedTaps[a + 1] - *sortedTaps[a]);
    lineRun = int(std::clamp<int64_t>(gap, 0, kRunFrames));
    coefRampLeft = 0;
    wrapCursor = lineCount - 1;
}

void WorkerFpu::setLineCoefficients(const float* gain1, const float* zero1, const float* pole1, const float* gain2,
                                    const float* zero2, const float* pole2, int rampFrames)
{
    const bool ramp = smoothing && rampFrames > 0;
    const float scale = ramp ? 1.0f / float(rampFrames) : 0.0f;
    for (int line = 0; line < lineCount; ++line)
    {
        float targets[kRamped];
        targets[kGain1] = gain1[line];
        targets[kLowZeroSum] = zero1[line] + pole1[line];
        targets[kLowPole] = pole1[line];
        targets[kGain2] = gain2[line];
        targets[kHighZeroSum] = zero2[line] + pole2[line];
        targets[kHighPole] = pole2[line];
        for (int j = 0; j < kRamped; ++j)
        {
            if (ramp)
                coefSteps[j][line] = (targets[j] - lines.coef[j][line]) * scale;
            else
                lines.coef[j][line] = targets[j];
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
    for (int j = 0; j < kRamped; ++j)
        for (int line = 0; line < lineCount; ++line)
            lines.coef[j][line] += steps == 1 ? coefSteps[j][line] : coefSteps[j][line] * n;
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
    std::fill(std::begin(lines.lowState), std::end(lines.lowState), 0.0f);
    std::fill(std::begin(lines.highState), std::end(lines.highState), 0.0f);
    std::fill(std::begin(lines.allpassState), std::end(lines.allpassState), 0.0f);
}

template <bool prefetch>
void WorkerFpu::runFrame(int i, float gl, float gr)
{
    float* const mem = memory + base;
    // Within a group of four lines (two pairs, the first of even index) line a of the even pair mixes in
    // its partner's sample, line b subtracts it; the odd pair the other way round.
    const __m128 sign = _mm_setr_ps(1.0f, -1.0f, -1.0f, 1.0f);
    const __m128 in = _mm_setr_ps(gl, gr, gl, gr);
    const __m128 inTail = _mm_setr_ps(gl, gr, 0.0f, 0.0f);
    const __m128 d = _mm_set1_ps(diffusion);
    for (int line = 0; line < lineCount; line += 4)
    {
        const int64_t* tap = &lines.tapOffset[line];
        // A count of lines that is not a multiple of four leaves one pair in the last group: its
        // upper lanes run silent on spare entries and touch no memory.
        const bool full = line + 4 <= lineCount;
        if constexpr (prefetch)
            if (line + 4 < lineCount)
            {
                __builtin_prefetch(mem + tap[4] + 6, 1, 3);
                __builtin_prefetch(mem + tap[5] + 6, 1, 3);
                if (line + 8 <= lineCount)
                {
                    __builtin_prefetch(mem + tap[6] + 6, 1, 3);
                    __builtin_prefetch(mem + tap[7] + 6, 1, 3);
                }
            }
        const __m128 own = full ? _mm_setr_ps(mem[tap[0]], mem[tap[1]], mem[tap[2]], mem[tap[3]])
                                : _mm_setr_ps(mem[tap[0]], mem[tap[1]], 0.0f, 0.0f);
        _mm_store_ps(&reads[i][line], own);
        const __m128 partner = _mm_shuffle_ps(own, own, _MM_SHUFFLE(2, 3, 0, 1));
        const __m128 h = _mm_mul_ps(_mm_add_ps(_mm_add_ps(own, _mm_mul_ps(sign, partner)), full ? in : inTail),
                                    _mm_load_ps(&lines.coef[kGain1][line]));
        const __m128 low = _mm_load_ps(&lines.lowState[line]);
        const __m128 u = _mm_mul_ps(_mm_add_ps(_mm_mul_ps(low, _mm_load_ps(&lines.coef[kLowZeroSum][line])), h),
                                    _mm_load_ps(&lines.coef[kGain2][line]));
        _mm_store_ps(&lines.lowState[line],
                     _mm_add_ps(_mm_mul_ps(low, _mm_load_ps(&lines.coef[kLowPole][line])), h));
        const __m128 high = _mm_load_ps(&lines.highState[line]);
        const __m128 y = _mm_add_ps(u, _mm_mul_ps(high, _mm_load_ps(&lines.coef[kHighZeroSum][line])));
        _mm_store_ps(&lines.highState[line],
                     _mm_add_ps(_mm_mul_ps(high, _mm_load_ps(&lines.coef[kHighPole][line])), u));
        const __m128 w = _mm_sub_ps(_mm_load_ps(&lines.allpassState[line]), _mm_mul_ps(d, y));
        _mm_store_ps(&lines.allpassState[line], _mm_add_ps(_mm_mul_ps(w, d), y));
        alignas(16) float written[4];
        _mm_store_ps(written, w);
        mem[tap[0]] = written[0];
        mem[tap[1]] = written[1];
        if (full)
        {
            mem[tap[2]] = written[2];
            mem[tap[3]] = written[3];
        }
    }
}

template <bool prefetch>
void WorkerFpu::run(int frames, const float* inLeft, const float* inRight, float* outLeft, float* outRight)
{
    for (int at = 0; at < frames;)
    {
        int n = std::min(kRunFrames, frames - at);
        if (lineRun >= kMinLineRun)
        {
            n = std::min(n, lineRun);
            runLines(n, inLeft + at, inRight + at);
        }
        else
            for (int i = 0; i < n; ++i)
            {
                const float gl = inputGain * inLeft[at + i];
                const float gr = inputGain * inRight[at + i];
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
                runFrame<prefetch>(i, gl, gr);
                frameGain[i] = outputGain;
                advanceBase(1);
            }
        sumOutputs(n, outLeft + at, outRight + at);
        at += n;
    }
    base -= frames;
    for (int line = 0; line < lineCount; ++line)
        lines.tapOffset[line] += frames;
}

void WorkerFpu::advanceBase(int frames)
{
    for (int i = 0; i < frames; ++i)
    {
        // Only the tap nearest the end of the memory can cross it next: the taps stay sorted.
        ++base;
        while (base + *sortedTaps[wrapCursor] >= totalLength)
        {
            *sortedTaps[wrapCursor] -= totalLength;
            if (--wrapCursor < 0) wrapCursor = lineCount - 1;
        }
    }
}

void WorkerFpu::runLines(int frames, const float* inLeft, const float* inRight)
{
    for (int i = 0; i < frames; ++i)
    {
        const float gl = inputGain * inLeft[i];
        const float gr = inputGain * inRight[i];
        frameInput[i][0] = frameInput[i][2] = gl;
        frameInput[i][1] = frameInput[i][3] = gr;
        if (gainRampLeft > 0)
        {
            inputGain += inputStep;
            outputGain += outputStep;
            --gainRampLeft;
        }
        frameGain[i] = outputGain;
    }
    const int ramp = std::min(frames, coefRampLeft);
    coefRampLeft -= ramp;
    int line = 0;
    for (; line + 8 <= lineCount; line += 8)
        runGroups<2>(line, frames, ramp);
    for (; line < lineCount; line += 4)
        runGroups<1>(line, frames, ramp);
    advanceBase(frames);
}

template <int groups>
void WorkerFpu::runGroups(int line, int frames, int rampFrames)
{
    // The same arithmetic as runFrame, with the groups' coefficients and states held in registers; two
    // groups side by side keep the processor busy while each waits on its own filters.
    constexpr int lanesMax = 4 * groups;
    const int lanes = std::min(lanesMax, lineCount - line);
    const bool full = lanes == lanesMax;
    __m128 coef[groups][kRamped], step[groups][kRamped], low[groups], high[groups], allpass[groups];
    for (int g = 0; g < groups; ++g)
    {
        const int first = line + 4 * g;
        for (int j = 0; j < kRamped; ++j)
        {
            coef[g][j] = _mm_load_ps(&lines.coef[j][first]);
            step[g][j] = _mm_load_ps(&coefSteps[j][first]);
        }
        low[g] = _mm_load_ps(&lines.lowState[first]);
        high[g] = _mm_load_ps(&lines.highState[first]);
        allpass[g] = _mm_load_ps(&lines.allpassState[first]);
    }
    const __m128 sign = _mm_setr_ps(1.0f, -1.0f, -1.0f, 1.0f);
    const __m128 d = _mm_set1_ps(diffusion);
    const __m128 zero = _mm_setzero_ps();

    auto runOne = [&](int g, __m128 own, int i, bool ramping)
    {
        if (ramping)
            for (int j = 0; j < kRamped; ++j)
                coef[g][j] = _mm_add_ps(coef[g][j], step[g][j]);
        // A lone pair takes no input in its upper lanes.
        const __m128 inputs = _mm_load_ps(frameInput[i]);
        const __m128 in = full ? inputs : _mm_movelh_ps(inputs, zero);
        const __m128 partner = _mm_shuffle_ps(own, own, _MM_SHUFFLE(2, 3, 0, 1));
        const __m128 h = _mm_mul_ps(_mm_add_ps(_mm_add_ps(own, _mm_mul_ps(sign, partner)), in), coef[g][kGain1]);
        const __m128 u = _mm_mul_ps(_mm_add_ps(_mm_mul_ps(low[g], coef[g][kLowZeroSum]), h), coef[g][kGain2]);
        low[g] = _mm_add_ps(_mm_mul_ps(low[g], coef[g][kLowPole]), h);
        const __m128 y = _mm_add_ps(u, _mm_mul_ps(high[g], coef[g][kHighZeroSum]));
        high[g] = _mm_add_ps(_mm_mul_ps(high[g], coef[g][kHighPole]), u);
        const __m128 w = _mm_sub_ps(allpass[g], _mm_mul_ps(d, y));
        allpass[g] = _mm_add_ps(_mm_mul_ps(w, d), y);
        return w;
    };

    // Each lane reads and writes frame i at start + i, wrapping to the memory's start once it reaches
    // the end; the frames are run in spans that no wrap and no ramp end cuts.
    int64_t start[lanesMax] = {}, wrapAt[lanesMax] = {};
    for (int k = 0; k < lanes; ++k)
    {
        start[k] = base + lines.tapOffset[line + k];
        wrapAt[k] = totalLength - start[k];
    }
    for (int i = 0; i < frames;)
    {
        int end = i < rampFrames ? rampFrames : frames;
        float* at[lanesMax] = {};
        for (int k = 0; k < lanes; ++k)
        {
            if (wrapAt[k] > i) end = int(std::min<int64_t>(end, wrapAt[k]));
            at[k] = memory + start[k] - (i >= wrapAt[k] ? totalLength : 0);
        }
        const bool ramping = i < rampFrames;
        if (full)
            for (; i + 4 <= end; i += 4)
            {
                // Four frames of four lines at once: rows of lines, transposed to rows of frames.
                __m128 r[groups][4], w[groups][4];
                for (int g = 0; g < groups; ++g)
                {
                    for (int k = 0; k < 4; ++k)
                        r[g][k] = _mm_loadu_ps(at[4 * g + k] + i);
                    _MM_TRANSPOSE4_PS(r[g][0], r[g][1], r[g][2], r[g][3]);
                    for (int f = 0; f < 4; ++f)
                        _mm_store_ps(&reads[i + f][line + 4 * g], r[g][f]);
                }
                for (int f = 0; f < 4; ++f)
                    for (int g = 0; g < groups; ++g)
                        w[g][f] = runOne(g, r[g][f], i + f, ramping);
                for (int g = 0; g < groups; ++g)
                {
                    _MM_TRANSPOSE4_PS(w[g][0], w[g][1], w[g][2], w[g][3]);
                    for (int k = 0; k < 4; ++k)
                        _mm_storeu_ps(at[4 * g + k] + i, w[g][k]);
                }
            }
        for (; i < end; ++i)
            for (int g = 0; g < groups; ++g)
            {
                const int k = 4 * g;
                const __m128 own = lanes >= k + 4 ? _mm_setr_ps(at[k][i], at[k + 1][i], at[k + 2][i], at[k + 3][i])
                                                  : _mm_setr_ps(at[k][i], at[k + 1][i], 0.0f, 0.0f);
                _mm_store_ps(&reads[i][line + k], own);
                alignas(16) float written[4];
                _mm_store_ps(written, runOne(g, own, i, ramping));
                for (int lane = 0; lane < std::min(4, lanes - k); ++lane)
                    at[k + lane][i] = written[lane];
            }
    }

    for (int g = 0; g < groups; ++g)
    {
        const int first = line + 4 * g;
        _mm_store_ps(&lines.lowState[first], low[g]);
        _mm_store_ps(&lines.highState[first], high[g]);
        _mm_store_ps(&lines.allpassState[first], allpass[g]);
        if (rampFrames > 0)
            for (int j = 0; j < kRamped; ++j)
            {
                // Lanes past the last line keep their coefficients, as the frame-by-frame run leaves them.
                alignas(16) float ramped[4];
                _mm_store_ps(ramped, coef[g][j]);
                std::copy(ramped, ramped + std::min(4, lanes - 4 * g), &lines.coef[j][first]);
            }
    }
}

void WorkerFpu::sumOutputs(int frames, float* outLeft, float* outRight)
{
    // Four frames side by side, each summed over the lines in line order. Past the last frame the
    // lanes sum stale reads that are never stored.
    for (int i = 0; i < frames; i += 4)
    {
        __m128 accL = _mm_setzero_ps(), accR = _mm_setzero_ps();
        for (int line = 0; line < lineCount; line += 4)
        {
            __m128 r[4] = {_mm_load_ps(&reads[i][line]), _mm_load_ps(&reads[i + 1][line]),
                           _mm_load_ps(&reads[i + 2][line]), _mm_load_ps(&reads[i + 3][line])};
            _MM_TRANSPOSE4_PS(r[0], r[1], r[2], r[3]);
            const int count = std::min(4, lineCount - line);
            for (int j = 0; j < count; ++j)
            {
                accL = _mm_add_ps(accL, _mm_mul_ps(r[j], _mm_set1_ps(lines.outLeft[line + j])));
                accR = _mm_add_ps(accR, _mm_mul_ps(r[j], _mm_set1_ps(lines.outRight[line + j])));
            }
        }
        const __m128 gain = _mm_load_ps(&frameGain[i]);
        alignas(16) float left[4], right[4];
        _mm_store_ps(left, _mm_mul_ps(accL, gain));
        _mm_store_ps(right, _mm_mul_ps(accR, gain));
        const int count = std::min(4, frames - i);
        std::copy(left, left + count, outLeft + i);
        std::copy(right, right + count, outRight + i);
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
