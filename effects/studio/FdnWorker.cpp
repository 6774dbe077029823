/*
 * Runs a stereo feedback delay network whose lines share one circular memory. In a frame, a line
 * reads the sample under its tap, mixes it with its partner's and the input, filters it and writes
 * it back to the same place, which the tap behind reaches later: the distance between them is the
 * delay. configure lays out the taps, the setters start ramps, and process renders a block through
 * run. Where the taps lie far enough apart, run takes a stretch of frames group by group,
 * otherwise frame by frame; sumOutputs then mixes the samples read into the two outputs.
 */
#include "effects/studio/FdnWorker.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>

#include <immintrin.h>

// The memory must come from the malloc family, because the destructor frees it. sortedTaps points
// into this object's own array, so the worker has to stay at its address.
WorkerFpu::WorkerFpu(float* zeroedMemory) : memory(zeroedMemory)
{
    __builtin_cpu_init();
    // The AVX functions are compiled whatever the build's target, so they may run only where the
    // processor reports the feature.
    wideLanes = __builtin_cpu_supports("avx");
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
    // Until the worker exists nothing owns the memory, so a failed allocation of the object has to
    // free it here. The caller gets an empty pointer after either failure.
    if (worker == nullptr) std::free(memory);
    return std::unique_ptr<WorkerFpuWithSsePrefetch>(worker);
}

// Starts a new layout: the filter states are zeroed and a running coefficient ramp is dropped,
// while the stored samples, coefficients and input and output gains stay. Call clear afterwards,
// or samples of the former layout sound at the new taps. An odd count loses a line (7 becomes 6),
// and a count of 0 still reads two entries of the arrays.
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
    // Only the pointers are reordered. A line's index ties it to its partner, coefficients and
    // states, so the offsets themselves must stay where they are.
    for (int a = 0; a < lineCount; ++a)
        for (int b = a + 1; b < lineCount; ++b)
            if (*sortedTaps[b] < *sortedTaps[a]) std::swap(sortedTaps[a], sortedTaps[b]);
    // Taps move together, so the distances between them around the memory never change.
    int64_t gap = totalLength - (*sortedTaps[lineCount - 1] - *sortedTaps[0]);
    // The starting value is the gap from the last tap over the end of the memory to the first.
    // Taps 0, 50, 200 and 290 in a length of 300 have gaps of 10, 50, 150 and 90; the smallest,
    // 10, rounds down to a lineRun of 8. Within that many frames no line reads what another has
    // just written, which lets runLines finish one group before it starts the next.
    for (int a = 0; a + 1 < lineCount; ++a)
        gap = std::min(gap, *sortedTaps[a + 1] - *sortedTaps[a]);
    // Whole groups of four frames, which the groups of lines run side by side.
    lineRun = int(std::clamp<int64_t>(gap, 0, kRunFrames)) & ~3;
    coefRampLeft = 0;
    // The tap with the highest offset is the first to reach the end.
    wrapCursor = lineCount - 1;
}

// Steps start from the present coefficients, so a call during a ramp turns towards the new targets
// without a jump. From 0.5 to 0.9 over 100 frames the step is 0.004. Without smoothing, or with no
// ramp frames, the targets hold at once and a running ramp ends. Call it after configure, whose
// line count decides how many entries are set.
void WorkerFpu::setLineCoefficients(const float* gain1, const float* zero1, const float* pole1, const float* gain2,
                                    const float* zero2, const float* pole2, int rampFrames)
{
    const bool ramp = smoothing && rampFrames > 0;
    const float scale = ramp ? 1.0f / float(rampFrames) : 0.0f;
    for (int line = 0; line < lineCount; ++line)
    {
        float targets[kRamped];
        targets[kGain1] = gain1[line];
        // A shelf's output is its input plus (zero + pole) times its state, so keeping the sum
        // saves a multiplication per frame. The pole alone is still needed to update the state.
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

// These gains ramp whatever the smoothing flag says. From 1 to 0 over 200 frames the step is
// -0.005, and a call during a ramp goes on from the gain reached so far.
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

// The caller keeps coefRampLeft and must not ask for more steps than remain, or the coefficients
// run past their targets.
void WorkerFpu::advanceCoefficients(int steps)
{
    const float n = float(steps);
    for (int j = 0; j < kRamped; ++j)
        for (int line = 0; line < lineCount; ++line)
            lines.coef[j][line] += steps == 1 ? coefSteps[j][line] : coefSteps[j][line] * n;
}

// Lets the ramps go on over a block that is not rendered; taps, samples and filter states stand
// still. The steps are capped at what is left: with 50 frames of a ramp to go, skipping 64 takes
// 50 steps and lands on the target.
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

// Only the length in use is zeroed, so it has to follow a configure that lengthens the memory. The
// states are zeroed over their whole arrays, including the spare entries behind a lone last pair.
// Taps, coefficients and ramps stay as they are.
void WorkerFpu::clear()
{
    std::memset(memory, 0, sizeof(float) * size_t(totalLength));
    std::fill(std::begin(lines.lowState), std::end(lines.lowState), 0.0f);
    std::fill(std::begin(lines.highState), std::end(lines.highState), 0.0f);
    std::fill(std::begin(lines.allpassState), std::end(lines.allpassState), 0.0f);
}

// Renders frame i of a run; gl and gr already carry the input gain. base plus a tap's offset must
// lie inside the memory, which advanceBase restores after the frame.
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
        // Asks for the next group's places while this group is computed, for writing as well as
        // reading. A tap moves one sample per frame, so 6 floats further on is where it will be
        // six frames later. The inner test leaves out taps 6 and 7 when the next group is a lone
        // pair.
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
        alignas(16) float read[4];
        _mm_store_ps(read, own);
        // The outputs are made from the samples as read, before mixing and input, so new input is
        // heard only once another tap has reached it.
        for (int k = 0; k < 4; ++k)
            reads[line + k][i] = read[k];
        // In the first pair, samples 3 and 1 mix to 4 and -2. The energy doubles from 10 to 20, so
        // the line gains have to take that factor back for the loop not to grow.
        const __m128 partner = _mm_shuffle_ps(own, own, _MM_SHUFFLE(2, 3, 0, 1));
        const __m128 h = _mm_mul_ps(_mm_add_ps(_mm_add_ps(own, _mm_mul_ps(sign, partner)), full ? in : inTail),
                                    _mm_load_ps(&lines.coef[kGain1][line]));
        const __m128 low = _mm_load_ps(&lines.lowState[line]);
        // With s' as the old state, the new state is s = pole * s' + h, and h + (zero + pole) * s'
        // equals s + zero * s': a first-order section with one stored value. The second shelf
        // below works alike.
        const __m128 u = _mm_mul_ps(_mm_add_ps(_mm_mul_ps(low, _mm_load_ps(&lines.coef[kLowZeroSum][line])), h),
                                    _mm_load_ps(&lines.coef[kGain2][line]));
        _mm_store_ps(&lines.lowState[line],
                     _mm_add_ps(_mm_mul_ps(low, _mm_load_ps(&lines.coef[kLowPole][line])), h));
        const __m128 high = _mm_load_ps(&lines.highState[line]);
        const __m128 y = _mm_add_ps(u, _mm_mul_ps(high, _mm_load_ps(&lines.coef[kHighZeroSum][line])));
        _mm_store_ps(&lines.highState[line],
                     _mm_add_ps(_mm_mul_ps(high, _mm_load_ps(&lines.coef[kHighPole][line])), u));
        // First-order all-pass. With d = 0.5 a single 1 comes out as -0.5, 0.75, 0.375 and so on.
        // With d = 0 it passes on the previous frame's y, so it still adds one frame to the delay.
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

// Cuts the block into runs no longer than a row of reads. A run's input is read in full before its
// output is stored, so the output buffers may be the input buffers.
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
                // Input takes its gain before the frame's step, while the coefficients and output
                // gain are used after theirs. runLines and runGroup keep the same order, so a ramp
                // is the same on both paths.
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
    // Moves the block's advance from base into the offsets, so base does not grow from block to
    // block; the sums and the sorted order stay the same. In a length of 300, a tap at 290 wraps
    // to offset -10 during a block of 64 and ends here at 54.
    base -= frames;
    for (int line = 0; line < lineCount; ++line)
        lines.tapOffset[line] += frames;
}

// Keeps base plus offset below totalLength. A wrapped tap turns from the highest into the lowest,
// so stepping the cursor down one place replaces a new sort. The inner loop is needed for taps on
// the same position, which cross in the same frame.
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

// Must not get more than lineRun frames. The gains are worked out for the whole stretch first,
// because the groups then pass over the same frames one after another.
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
    // The counter is lowered once for the stretch, and the groups get the same number of ramped
    // frames, over which they step their own coefficients.
    const int ramp = std::min(frames, coefRampLeft);
    coefRampLeft -= ramp;
    int line = 0;
    if (wideLanes)
        for (; line + 8 <= lineCount; line += 8)
            runWideGroup(line, frames, ramp);
    for (; line < lineCount; line += 4)
        runGroup(line, frames, ramp);
    // Has to wait for the last group: startSpans works from the base and offsets of the stretch's
    // first frame.
    advanceBase(frames);
}

// wrapAt is the frame at which a line's place passes the end of the memory: from 290 in a length
// of 300 it is 10, and frame 10 lies at place 0.
void WorkerFpu::startSpans(int line, int lanes, int64_t* start, int64_t* wrapAt) const
{
    for (int k = 0; k < lanes; ++k)
    {
        start[k] = base + lines.tapOffset[line + k];
        wrapAt[k] = totalLength - start[k];
    }
}

// Returns the end of the longest stretch from i in which no line wraps and the ramp neither runs
// out nor starts, so the inner loops need no such tests. With 64 frames, 20 of them ramped, and a
// wrap at 10, the spans are 0 to 10, 10 to 20 and 20 to 64. One wrap per line is enough, as a run
// is no longer than the smallest gap. The pointers in at are indexed by the run's frame number,
// not from the span's start.
int WorkerFpu::nextSpan(int i, int frames, int rampFrames, int lanes, const int64_t* start,
                        const int64_t* wrapAt, float** at) const
{
    int end = i < rampFrames ? rampFrames : frames;
    for (int k = 0; k < lanes; ++k)
    {
        if (wrapAt[k] > i) end = int(std::min<int64_t>(end, wrapAt[k]));
        at[k] = memory + start[k] - (i >= wrapAt[k] ? totalLength : 0);
    }
    return end;
}

// The line count is even, so a group has four lanes or two. States and coefficients live in locals
// until the end of the stretch, and the arrays in lines are out of date until then.
void WorkerFpu::runGroup(int line, int frames, int rampFrames)
{
    // The same arithmetic as runFrame, with the group's coefficients and states held in registers.
    const int lanes = std::min(4, lineCount - line);
    const bool full = lanes == 4;
    __m128 coef[kRamped], step[kRamped];
    for (int j = 0; j < kRamped; ++j)
    {
        coef[j] = _mm_load_ps(&lines.coef[j][line]);
        step[j] = _mm_load_ps(&coefSteps[j][line]);
    }
    __m128 low = _mm_load_ps(&lines.lowState[line]);
    __m128 high = _mm_load_ps(&lines.highState[line]);
    __m128 allpass = _mm_load_ps(&lines.allpassState[line]);
    const __m128 sign = _mm_setr_ps(1.0f, -1.0f, -1.0f, 1.0f);
    const __m128 d = _mm_set1_ps(diffusion);
    const __m128 zero = _mm_setzero_ps();

    // Moves the captured registers on by one frame, so it must be called once per frame and in
    // frame order.
    auto runOne = [&](__m128 own, int i, bool ramping)
    {
        if (ramping)
            for (int j = 0; j < kRamped; ++j)
                coef[j] = _mm_add_ps(coef[j], step[j]);
        // A lone pair takes no input in its upper lanes.
        const __m128 inputs = _mm_load_ps(frameInput[i]);
        const __m128 in = full ? inputs : _mm_movelh_ps(inputs, zero);
        const __m128 partner = _mm_shuffle_ps(own, own, _MM_SHUFFLE(2, 3, 0, 1));
        const __m128 h = _mm_mul_ps(_mm_add_ps(_mm_add_ps(own, _mm_mul_ps(sign, partner)), in), coef[kGain1]);
        // Uses low from the frame before, so it has to come ahead of the update below; the same
        // holds for y and high.
        const __m128 u = _mm_mul_ps(_mm_add_ps(_mm_mul_ps(low, coef[kLowZeroSum]), h), coef[kGain2]);
        low = _mm_add_ps(_mm_mul_ps(low, coef[kLowPole]), h);
        const __m128 y = _mm_add_ps(u, _mm_mul_ps(high, coef[kHighZeroSum]));
        high = _mm_add_ps(_mm_mul_ps(high, coef[kHighPole]), u);
        const __m128 w = _mm_sub_ps(allpass, _mm_mul_ps(d, y));
        allpass = _mm_add_ps(_mm_mul_ps(w, d), y);
        return w;
    };

    int64_t start[4] = {}, wrapAt[4] = {};
    startSpans(line, lanes, start, wrapAt);
    for (int i = 0; i < frames;)
    {
        float* at[4] = {};
        const int end = nextSpan(i, frames, rampFrames, lanes, start, wrapAt, at);
        const bool ramping = i < rampFrames;
        // Reading four frames before writing the first is right only because the taps lie at least
        // lineRun frames apart: none of the four reads depends on a write of another line in this
        // step.
        if (full)
            for (; i + 4 <= end; i += 4)
            {
                // Four frames of the four lines at once: rows of lines, transposed to rows of frames.
                __m128 r0 = _mm_loadu_ps(at[0] + i), r1 = _mm_loadu_ps(at[1] + i);
                __m128 r2 = _mm_loadu_ps(at[2] + i), r3 = _mm_loadu_ps(at[3] + i);
                // Stored before the transposition, since reads holds a row per line.
                _mm_storeu_ps(&reads[line][i], r0);
                _mm_storeu_ps(&reads[line + 1][i], r1);
                _mm_storeu_ps(&reads[line + 2][i], r2);
                _mm_storeu_ps(&reads[line + 3][i], r3);
                _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
                __m128 w0 = runOne(r0, i, ramping);
                __m128 w1 = runOne(r1, i + 1, ramping);
                __m128 w2 = runOne(r2, i + 2, ramping);
                __m128 w3 = runOne(r3, i + 3, ramping);
                _MM_TRANSPOSE4_PS(w0, w1, w2, w3);
                _mm_storeu_ps(at[0] + i, w0);
                _mm_storeu_ps(at[1] + i, w1);
                _mm_storeu_ps(at[2] + i, w2);
                _mm_storeu_ps(at[3] + i, w3);
            }
        // Takes the frames left over before the span's end, or the whole span for a lone pair. A
        // full group's span of 10 frames is two steps of four above and two frames here.
        for (; i < end; ++i)
        {
            const __m128 own = full ? _mm_setr_ps(at[0][i], at[1][i], at[2][i], at[3][i])
                                    : _mm_setr_ps(at[0][i], at[1][i], 0.0f, 0.0f);
            for (int k = 0; k < lanes; ++k)
                reads[line + k][i] = at[k][i];
            alignas(16) float written[4];
            _mm_store_ps(written, runOne(own, i, ramping));
            for (int k = 0; k < lanes; ++k)
                at[k][i] = written[k];
        }
    }

    _mm_store_ps(&lines.lowState[line], low);
    _mm_store_ps(&lines.highState[line], high);
    _mm_store_ps(&lines.allpassState[line], allpass);
    if (rampFrames > 0)
        for (int j = 0; j < kRamped; ++j)
        {
            // Lanes past the last line keep their coefficients, as the frame-by-frame run leaves them.
            alignas(16) float ramped[4];
            _mm_store_ps(ramped, coef[j]);
            std::copy(ramped, ramped + lanes, &lines.coef[j][line]);
        }
}

namespace
{
/** Eight lines' registers: two groups of four, one in each half. */
struct WideState
{
    // The entries follow the order of runGroup's named coefficients, but runWideFrame uses bare
    // numbers: 0 is the first gain, 1 and 2 the low zero sum and pole, 3 the second gain, 4 and 5
    // the high zero sum and pole. A change to that order has to be made there too.
    __m256 coef[6], step[6], low, high, allpass;
};

/** One frame of eight lines: the arithmetic of a group of four in each half of the registers. */
__attribute__((target("avx"), always_inline)) inline __m256 runWideFrame(WideState& s, __m256 own, __m256 in,
                                                                         __m256 d, bool ramping)
{
    if (ramping)
        for (int j = 0; j < 6; ++j)
            s.coef[j] = _mm256_add_ps(s.coef[j], s.step[j]);
    const __m256 sign = _mm256_setr_ps(1.0f, -1.0f, -1.0f, 1.0f, 1.0f, -1.0f, -1.0f, 1.0f);
    // This permutation stays within each half, so lanes 4 to 7 swap partners among themselves just
    // as 0 to 3 do.
    const __m256 partner = _mm256_permute_ps(own, _MM_SHUFFLE(2, 3, 0, 1));
    const __m256 h =
        _mm256_mul_ps(_mm256_add_ps(_mm256_add_ps(own, _mm256_mul_ps(sign, partner)), in), s.coef[0]);
    const __m256 u = _mm256_mul_ps(_mm256_add_ps(_mm256_mul_ps(s.low, s.coef[1]), h), s.coef[3]);
    s.low = _mm256_add_ps(_mm256_mul_ps(s.low, s.coef[2]), h);
    const __m256 y = _mm256_add_ps(u, _mm256_mul_ps(s.high, s.coef[4]));
    s.high = _mm256_add_ps(_mm256_mul_ps(s.high, s.coef[5]), u);
    const __m256 w = _mm256_sub_ps(s.allpass, _mm256_mul_ps(d, y));
    s.allpass = _mm256_add_ps(_mm256_mul_ps(w, d), y);
    return w;
}

/** Transposes four registers within each half: rows of lines to rows of frames, and back. */
__attribute__((target("avx"), always_inline)) inline void transposeHalves(__m256& a, __m256& b, __m256& c,
                                                                          __m256& e)
{
    // In the lower half t0 becomes a0 b0 a1 b1 and t1 becomes c0 e0 c1 e1; their first pairs make
    // a0 b0 c0 e0, the first frame. A second pass restores the rows.
    const __m256 t0 = _mm256_unpacklo_ps(a, b), t1 = _mm256_unpacklo_ps(c, e);
    const __m256 t2 = _mm256_unpackhi_ps(a, b), t3 = _mm256_unpackhi_ps(c, e);
    a = _mm256_shuffle_ps(t0, t1, _MM_SHUFFLE(1, 0, 1, 0));
    b = _mm256_shuffle_ps(t0, t1, _MM_SHUFFLE(3, 2, 3, 2));
    c = _mm256_shuffle_ps(t2, t3, _MM_SHUFFLE(1, 0, 1, 0));
    e = _mm256_shuffle_ps(t2, t3, _MM_SHUFFLE(3, 2, 3, 2));
}
} // namespace

// Needs AVX and eight lines in use from line on; runLines checks both, so there is no case for a
// partly filled group.
__attribute__((target("avx"))) void WorkerFpu::runWideGroup(int line, int frames, int rampFrames)
{
    // Lanes 0-3 are lines line..line+3 and lanes 4-7 the next four: each half does what runGroup does.
    WideState s;
    for (int j = 0; j < kRamped; ++j)
    {
        s.coef[j] = _mm256_loadu_ps(&lines.coef[j][line]);
        s.step[j] = _mm256_loadu_ps(&coefSteps[j][line]);
    }
    s.low = _mm256_loadu_ps(&lines.lowState[line]);
    s.high = _mm256_loadu_ps(&lines.highState[line]);
    s.allpass = _mm256_loadu_ps(&lines.allpassState[line]);
    const __m256 d = _mm256_set1_ps(diffusion);

    int64_t start[8] = {}, wrapAt[8] = {};
    startSpans(line, 8, start, wrapAt);
    for (int i = 0; i < frames;)
    {
        float* at[8] = {};
        const int end = nextSpan(i, frames, rampFrames, 8, start, wrapAt, at);
        const bool ramping = i < rampFrames;
        for (; i + 4 <= end; i += 4)
        {
            __m256 r0 = _mm256_loadu2_m128(at[4] + i, at[0] + i),
                   r1 = _mm256_loadu2_m128(at[5] + i, at[1] + i);
            __m256 r2 = _mm256_loadu2_m128(at[6] + i, at[2] + i),
                   r3 = _mm256_loadu2_m128(at[7] + i, at[3] + i);
            _mm256_storeu2_m128(&reads[line + 4][i], &reads[line][i], r0);
            _mm256_storeu2_m128(&reads[line + 5][i], &reads[line + 1][i], r1);
            _mm256_storeu2_m128(&reads[line + 6][i], &reads[line + 2][i], r2);
            _mm256_storeu2_m128(&reads[line + 7][i], &reads[line + 3][i], r3);
            transposeHalves(r0, r1, r2, r3);
            // Both halves get the same input row, because lanes 0 and 4 are both even lines and
            // take the left channel.
            __m256 w0 = runWideFrame(
                s, r0, _mm256_broadcast_ps(reinterpret_cast<const __m128*>(frameInput[i])), d, ramping);
            __m256 w1 = runWideFrame(
                s, r1, _mm256_broadcast_ps(reinterpret_cast<const __m128*>(frameInput[i + 1])), d, ramping);
            __m256 w2 = runWideFrame(
                s, r2, _mm256_broadcast_ps(reinterpret_cast<const __m128*>(frameInput[i + 2])), d, ramping);
            __m256 w3 = runWideFrame(
                s, r3, _mm256_broadcast_ps(reinterpret_cast<const __m128*>(frameInput[i + 3])), d, ramping);
            transposeHalves(w0, w1, w2, w3);
            _mm256_storeu2_m128(at[4] + i, at[0] + i, w0);
            _mm256_storeu2_m128(at[5] + i, at[1] + i, w1);
            _mm256_storeu2_m128(at[6] + i, at[2] + i, w2);
            _mm256_storeu2_m128(at[7] + i, at[3] + i, w3);
        }
        for (; i < end; ++i)
        {
            const __m256 own = _mm256_setr_ps(at[0][i], at[1][i], at[2][i], at[3][i], at[4][i], at[5][i],
                                              at[6][i], at[7][i]);
            for (int k = 0; k < 8; ++k)
                reads[line + k][i] = at[k][i];
            alignas(32) float written[8];
            _mm256_store_ps(written,
                            runWideFrame(s, own,
                                         _mm256_broadcast_ps(reinterpret_cast<const __m128*>(frameInput[i])),
                                         d, ramping));
            for (int k = 0; k < 8; ++k)
                at[k][i] = written[k];
        }
    }

    _mm256_storeu_ps(&lines.lowState[line], s.low);
    _mm256_storeu_ps(&lines.highState[line], s.high);
    _mm256_storeu_ps(&lines.allpassState[line], s.allpass);
    // The eight lanes belong to lines in use, so whole registers can be stored, unlike in
    // runGroup.
    if (rampFrames > 0)
        for (int j = 0; j < kRamped; ++j)
            _mm256_storeu_ps(&lines.coef[j][line], s.coef[j]);
}

namespace
{
/** Each frame's reads by the lines' output coefficients, summed in line order, by the frame's gain; the
    frames side by side, sixteen at a time so that the sums stay in registers. Frames past the last are
    summed from stale reads and never stored. */
__attribute__((always_inline)) inline void sumLines(int lineCount, int frames, const float (*reads)[64],
                                                    const float* coefLeft, const float* coefRight,
                                                    const float* gain, float* outLeft, float* outRight)
{
    // Four spans of 16 fill a row of 64, so a last span that is rounded up stays inside the row:
    // 20 frames read up to index 31 and store up to 19.
    constexpr int kSpan = 16;
    for (int at = 0; at < frames; at += kSpan)
    {
        float left[kSpan] = {}, right[kSpan] = {};
        for (int line = 0; line < lineCount; ++line)
        {
            const float l = coefLeft[line], r = coefRight[line];
            const float* read = reads[line] + at;
            for (int i = 0; i < kSpan; ++i)
            {
                left[i] += read[i] * l;
                right[i] += read[i] * r;
            }
        }
        const int count = std::min(kSpan, frames - at);
        for (int i = 0; i < count; ++i)
        {
            outLeft[at + i] = left[i] * gain[at + i];
            outRight[at + i] = right[i] * gain[at + i];
        }
    }
}

// Inlined into a function built for AVX, the same loops can be compiled to eight-lane registers,
// with the lines still added in the same order.
__attribute__((target("avx"))) void sumLinesWide(int lineCount, int frames, const float (*reads)[64],
                                                 const float* coefLeft, const float* coefRight,
                                                 const float* gain, float* outLeft, float* outRight)
{
    sumLines(lineCount, frames, reads, coefLeft, coefRight, gain, outLeft, outRight);
}
} // namespace

void WorkerFpu::sumOutputs(int frames, float* outLeft, float* outRight)
{
    // Ties the run length to the row length in the parameter type of sumLines, on which its spans
    // of 16 rely.
    static_assert(kRunFrames == 64);
    if (wideLanes)
        sumLinesWide(lineCount, frames, reads, lines.outLeft, lines.outRight, frameGain, outLeft, outRight);
    else
        sumLines(lineCount, frames, reads, lines.outLeft, lines.outRight, frameGain, outLeft, outRight);
}

void WorkerFpu::process(int frames, const float* inLeft, const float* inRight, float* outLeft, float* outRight)
{
    run<false>(frames, inLeft, inRight, outLeft, outRight);
}

// The prefetch acts only on the frame-by-frame path; runLines, which goes through a line's samples
// in sequence, is the same for both workers.
void WorkerFpuWithSsePrefetch::process(int frames, const float* inLeft, const float* inRight, float* outLeft,
                                       float* outRight)
{
    run<true>(frames, inLeft, inRight, outLeft, outRight);
}
