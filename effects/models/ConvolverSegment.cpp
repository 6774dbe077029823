/*
 * Convolves a stream with a long impulse in the frequency domain, one sub-block per call to
 * process. The window of the last two input blocks is transformed in work, multiplied by every
 * partition's spectrum and summed into a ring of K accumulators, partition p landing p periods
 * ahead; the slot due now is transformed back and its second half is the output. setup must
 * succeed before loadImpulse or reset does anything, and it fixes the schedule that process
 * follows. loadImpulse fills back, and process swaps it with front.
 */
#include "effects/models/ConvolverSegment.h"

#include "effects/models/AlignedMemory.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace
{
bool isPowerOfTwo(int x)
{
    return x > 0 && (x & (x - 1)) == 0;
}

/** Floats rounded up to a multiple of four, so every carved buffer stays 16-byte aligned. */
size_t roundUp4(size_t floats)
{
    return (floats + 3) & ~size_t(3);
}

/** Partitions from this size on have their FFTs cut into stages. */
constexpr int kStagedPartitionSize = 2048;
} // namespace

ConvolverSegment::ConvolverSegment() = default;

ConvolverSegment::~ConvolverSegment()
{
    release();
}

void ConvolverSegment::release()
{
    if (memory != nullptr) DspMemory::alignedFree(memory);
    memory = nullptr;
    inputBuffers[0] = inputBuffers[1] = outputBuffer = work = ring = front = back = nullptr;
    fft.reset();
    partitionCount = 0;
    schedule.clear();
}

bool ConvolverSegment::setup(int b, int impulseLength, int c)
{
    // The old buffers go first, so a failed setup leaves memory null, which process, loadImpulse
    // and reset all test. As this frees them, neither process nor loadImpulse may be running.
    release();
    pending.store(false);
    // Because b is a power of two, b % c == 0 admits only powers of two up to b for c. The limit
    // of 2^24 keeps 2 * b inside an int.
    if (!isPowerOfTwo(b) || c < 1 || b % c != 0 || impulseLength < 1 || b > (1 << 24)) return false;

    // Rounded up: 1000 samples in partitions of 256 give k = 4 and tail = 24, so loadImpulse
    // copies only 232 samples into the last partition.
    const int k = (impulseLength + b - 1) / b;
    const size_t block = roundUp4(size_t(b));
    const size_t transform = size_t(2) * size_t(b);
    // Two input blocks and one output block, one transform for work, then k transforms each for
    // ring, front and back. b = 1024 with k = 3 takes 23552 floats.
    const size_t total = 3 * block + transform + 3 * size_t(k) * transform;
    memory = static_cast<float*>(DspMemory::alignedAlloc(total * sizeof(float), 16));
    try
    {
        if (memory != nullptr) fft = std::make_unique<RealFft>(2 * b);
    }
    catch (const std::bad_alloc&)
    {
        fft.reset();
    }
    if (memory == nullptr || fft == nullptr)
    {
        release();
        return false;
    }
    std::memset(memory, 0, total * sizeof(float));
    inputBuffers[0] = memory;
    inputBuffers[1] = memory + block;
    outputBuffer = memory + 2 * block;
    work = memory + 3 * block;
    ring = work + transform;
    front = ring + size_t(k) * transform;
    back = front + size_t(k) * transform;

    partitionSize = b;
    fftSize = 2 * b;
    partitionCount = k;
    subBlock = c;
    subBlocksPerPartition = b / c;
    length = impulseLength;
    tail = b * k - impulseLength;
    buildSchedule();
    rewind(); // the buffers are zero already
    return true;
}

void ConvolverSegment::buildSchedule()
{
    const int m = subBlocksPerPartition;
    schedule.assign(static_cast<size_t>(m), Step{});
    // The stages occupy one sub-block each at both ends of the period, and at least one must
    // remain between them for the products.
    staged = partitionSize >= kStagedPartitionSize && m > 2 * fft->getStageCount() && buildStagedSchedule();
    if (staged || m == 1) return;

    // Whole FFTs at the ends of the period; the multiply-accumulates spread evenly, the
    // remainder on sub-blocks 1, 1 + s, 1 + 2s ...
    schedule.assign(static_cast<size_t>(m), Step{});
    const int each = partitionCount / m;
    const int remainder = partitionCount % m;
    for (Step& step : schedule)
    {
        step.kind = kWholePartitions;
        step.argument = each;
    }
    if (remainder != 0)
    {
        // With K = 10 and m = 8 each sub-block gets one partition, and the two left over go to
        // sub-blocks 1 and 5; sub-block 0 already carries the forward FFT.
        const int spacing = m / remainder;
        for (int j = 0; j < remainder; ++j)
            ++schedule[static_cast<size_t>(1 + j * spacing)].argument;
    }
}

bool ConvolverSegment::buildStagedSchedule()
{
    const int m = subBlocksPerPartition;
    const int stages = fft->getStageCount();
    const int middle = m - 2 * stages;
    // The products need the finished spectrum in work, and the inverse needs the finished sum in
    // its slot, hence forward stages first and inverse stages last.
    for (int i = 0; i < stages; ++i)
    {
        schedule[static_cast<size_t>(i)] = {kForwardStage, i, 0, 0};
        schedule[static_cast<size_t>(m - stages + i)] = {kInverseStage, i, 0, 0};
    }

    // The K x B complex bins of the multiply-accumulates, in chunks of d bins up to bin v and
    // of 2d bins after it, so that they just fill the middle sub-blocks.
    const long long bins = static_cast<long long>(partitionCount) * partitionSize;
    const long long perStep = bins / middle;
    long long d = 1;
    while (d * 2 <= perStep)
        d *= 2;
    // The split is rounded down to whole partitions, so no chunk crosses a partition border. For B
    // = 4096, K = 8 and 40 middle sub-blocks, perStep is 819, d is 512 and split is 4096 * (8 / 4)
    // = 8192: 16 chunks of 512, then 24 of 1024.
    long long split = 0;
    if (2 * d <= partitionSize)
        split = static_cast<long long>(partitionSize) * ((middle - bins / (2 * d)) / (partitionSize / (2 * d)));

    auto fill = [&](auto chunkAt) {
        long long p = 0;
        int index = stages;
        while (p < bins && index < m - stages)
        {
            const long long chunk = std::min(chunkAt(p), bins - p);
            const int offset = static_cast<int>(p % partitionSize);
            schedule[static_cast<size_t>(index++)] = {offset == 0 ? kPartitionStart : kPartitionChunk,
                                                      static_cast<int>(chunk), offset,
                                                      static_cast<int>(p / partitionSize)};
            p += chunk;
        }
        for (; index < m - stages; ++index)
            schedule[static_cast<size_t>(index)] = Step{};
        return p >= bins;
    };
    if (2 * d <= partitionSize && fill([&](long long p) { return p < split ? d : 2 * d; })) return true;
    // Sizes the power-of-two chunks do not fit: equal chunks of an even bin count.
    const long long even = ((bins + middle - 1) / middle + 1) & ~1LL;
    // Rounding up lets the middle sub-blocks hold every bin. B = 2048, K = 64 and 50 middle
    // sub-blocks give chunks of 2622 bins; the second starts at bin 574 of partition 1 and runs on
    // into partition 2.
    return fill([&](long long) { return even; });
}

void ConvolverSegment::loadImpulse(const float* h)
{
    if (memory == nullptr || h == nullptr) return;
    pending.store(false, std::memory_order_relaxed);
    for (int p = 0; p < partitionCount; ++p)
    {
        float* block = back + static_cast<size_t>(p) * fftSize;
        const int count = p == partitionCount - 1 ? partitionSize - tail : partitionSize;
        std::memcpy(block, h + static_cast<size_t>(p) * partitionSize, sizeof(float) * size_t(count));
        // At least the second half of each block is zero, which keeps circular wrap-around out of
        // the last B samples of the inverse.
        std::memset(block + count, 0, sizeof(float) * size_t(fftSize - count));
        fft->forward(block);
    }
    // Release order publishes the transforms written above to the acquire load in process.
    pending.store(true, std::memory_order_release);
}

void ConvolverSegment::reset()
{
    if (memory == nullptr) return;
    std::memset(inputBuffers[0], 0, sizeof(float) * size_t(partitionSize));
    std::memset(inputBuffers[1], 0, sizeof(float) * size_t(partitionSize));
    std::memset(outputBuffer, 0, sizeof(float) * size_t(partitionSize));
    std::memset(ring, 0, sizeof(float) * size_t(partitionCount) * size_t(fftSize));
    // From position 0 the next call refills work before using it, so work needs no clearing.
    rewind();
}

void ConvolverSegment::rewind()
{
    accumulatorIndex = 0;
    position = 0;
    currentInput = 0;
    partitionCursor = 0;
}

void ConvolverSegment::multiplyAccumulate(float* a, const float* h, int firstBin, int bins) const
{
    int k = firstBin;
    const int end = firstBin + bins;
    // Bin 0 packs two real values, DC and Nyquist, which multiply separately; a complex product
    // would mix them.
    if (k == 0)
    {
        a[0] += h[0] * work[0];
        a[1] += h[1] * work[1];
        k = 1;
    }
    const float* x = work;
    for (; k < end; ++k)
    {
        const float hr = h[2 * k], hi = h[2 * k + 1];
        const float xr = x[2 * k], xi = x[2 * k + 1];
        a[2 * k] += hr * xr - hi * xi;
        a[2 * k + 1] += hr * xi + hi * xr;
    }
}

void ConvolverSegment::runStep(const Step& step)
{
    switch (step.kind)
    {
        case kForwardStage: fft->runStage(1, work, step.argument); break;
        case kInverseStage:
        {
            float* s = slot(accumulatorIndex);
            if (step.argument == 0)
            {
                // The stage-by-stage inverse is scaled once, before its first stage: B = 2048
                // gives 2 / 4096.
                const float scale = 2.0f / static_cast<float>(fftSize);
                for (int i = 0; i < fftSize; ++i)
                    s[i] *= scale;
            }
            fft->runStage(-1, s, step.argument);
            break;
        }
        case kPartitionStart:
        case kPartitionChunk:
        {
            // A chunk may run on into the next partition when the sizes call for long chunks.
            int partition = step.partition;
            int bin = step.offset;
            int remaining = step.argument;
            while (remaining > 0 && partition < partitionCount)
            {
                const int n = std::min(remaining, partitionSize - bin);
                multiplyAccumulate(slot(accumulatorIndex + partition), impulse(partition), bin, n);
                remaining -= n;
                bin = 0;
                ++partition;
            }
            break;
        }
        case kWholePartitions:
            // The cursor carries over between sub-blocks, and process returns it to 0 at each
            // period start.
            for (int r = 0; r < step.argument && partitionCursor < partitionCount; ++r, ++partitionCursor)
                multiplyAccumulate(slot(accumulatorIndex + partitionCursor), impulse(partitionCursor), 0,
                                   partitionSize);
            break;
        default: break;
    }
}

void ConvolverSegment::processDirect(float* out, const float* in)
{
    std::memcpy(work, inputBuffers[0], sizeof(float) * size_t(partitionSize));
    std::memcpy(work + partitionSize, in, sizeof(float) * size_t(partitionSize));
    std::memcpy(inputBuffers[0], in, sizeof(float) * size_t(partitionSize));
    fft->forward(work);
    // This slot was played out in the previous call. It now becomes the farthest one ahead, so its
    // old sum must go before anything is added.
    std::memset(slot(accumulatorIndex + partitionCount - 1), 0, sizeof(float) * size_t(fftSize));
    for (int p = 0; p < partitionCount; ++p)
        multiplyAccumulate(slot(accumulatorIndex + p), impulse(p), 0, partitionSize);
    float* s = slot(accumulatorIndex);
    fft->inverse(s);
    std::memcpy(out, s + partitionSize, sizeof(float) * size_t(partitionSize));
    accumulatorIndex = (accumulatorIndex + 1) % partitionCount;
}

void ConvolverSegment::process(float* out, const float* in)
{
    if (memory == nullptr)
    {
        std::memset(out, 0, sizeof(float) * size_t(subBlock));
        return;
    }
    if (pending.load(std::memory_order_acquire))
    {
        // Sums already in the ring keep the earlier impulse; only products from here on use the
        // new one.
        std::swap(front, back);
        pending.store(false, std::memory_order_relaxed);
    }
    if (subBlocksPerPartition == 1)
    {
        processDirect(out, in);
        return;
    }

    if (position == 0)
    {
        // The window: the block before last and the block just completed.
        std::memcpy(work, inputBuffers[1 - currentInput], sizeof(float) * size_t(partitionSize));
        std::memcpy(work + partitionSize, inputBuffers[currentInput], sizeof(float) * size_t(partitionSize));
        // The older block is already copied into work, so its buffer can take the new input.
        currentInput = 1 - currentInput;
        std::memset(slot(accumulatorIndex + partitionCount - 1), 0, sizeof(float) * size_t(fftSize));
        partitionCursor = 0;
        if (!staged) fft->forward(work);
    }
    const size_t at = static_cast<size_t>(subBlock) * size_t(position);
    // in may be out: take the input before the output is written.
    std::memcpy(inputBuffers[currentInput] + at, in, sizeof(float) * size_t(subBlock));
    runStep(schedule[static_cast<size_t>(position)]);
    // These samples were computed during the previous period from input collected in the one
    // before it, which makes the delay 2B.
    std::memcpy(out, outputBuffer + at, sizeof(float) * size_t(subBlock));

    if (position == subBlocksPerPartition - 1)
    {
        float* s = slot(accumulatorIndex);
        if (!staged) fft->inverse(s);
        std::memcpy(outputBuffer, s + partitionSize, sizeof(float) * size_t(partitionSize));
    }
    if (++position == subBlocksPerPartition)
    {
        position = 0;
        accumulatorIndex = (accumulatorIndex + 1) % partitionCount;
    }
}
