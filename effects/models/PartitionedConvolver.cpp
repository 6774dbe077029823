/*
 * Splits a long impulse into segments and sums their convolutions with the same input. configure
 * checks the sizes, has plan lay out the segments and allocates them; loadImpulse hands each one
 * its stretch of the impulse, and process adds up their outputs. segmentCount is the common
 * switch: a failed configure leaves it at 0, and then loadImpulse and reset do nothing and process
 * writes silence.
 */
#include "effects/models/PartitionedConvolver.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace
{
bool isPowerOfTwo(long long x)
{
    return x > 0 && (x & (x - 1)) == 0;
}

long long roundUpTo(long long x, long long step)
{
    return (x + step - 1) / step * step;
}
} // namespace

PartitionedConvolver::PartitionedConvolver() = default;
PartitionedConvolver::~PartitionedConvolver() = default;

bool PartitionedConvolver::plan(int a, int count, const int* mult, int lengths[kMaxSegments])
{
    const long long length = impulseLength;
    long long sizes[kMaxSegments] = {a};
    long long begin[kMaxSegments] = {0};
    // Segments after the first start at twice their partition size minus the overall latency. With
    // a = 64 and a multiplier of 4, partitions of 256 start at 512 if the sub-block is 64 too;
    // with a smaller sub-block the latency is 128 and they start at 384. An end of length + 1
    // makes the last segment take all that is left.
    long long next = count > 1 ? (a == subBlock ? 2LL * mult[0] * a : (2LL * mult[0] - 2) * a) : length + 1;
    if (length < next)
    {
        // Segment 0 reaches the end alone: 1000 samples in partitions of 64 round up to 1024, with
        // a zero tail of 24.
        const long long covered = roundUpTo(length, a);
        segmentCount = 1;
        lengths[0] = static_cast<int>(covered);
        zeroTail = static_cast<int>(covered - length);
    }
    else
    {
        lengths[0] = static_cast<int>(next);
        segmentCount = count;
        for (int i = 1; i < count; ++i)
        {
            sizes[i] = sizes[i - 1] * mult[i - 1];
            begin[i] = next;
            if (sizes[i] > (1 << 24)) return false;
            next = i < count - 1 ? begin[i] + (2LL * mult[i] - 2) * sizes[i] : length + 1;
            if (length < next)
            {
                const long long end = roundUpTo(length, sizes[i]);
                segmentCount = i + 1;
                lengths[i] = static_cast<int>(end - begin[i]);
                zeroTail = static_cast<int>(end - length);
                if (lengths[i] <= 0) // the earlier segments cover the impulse exactly
                {
                    segmentCount = i;
                    zeroTail = 0;
                }
                break;
            }
            lengths[i] = static_cast<int>(next - begin[i]);
        }
    }
    for (int i = 0; i < segmentCount; ++i)
    {
        partitionSizes[i] = static_cast<int>(sizes[i]);
        starts[i] = static_cast<int>(begin[i]);
    }
    return true;
}

bool PartitionedConvolver::configure(int a, int count, const int* mult, int length, int c)
{
    for (auto& segment : segments)
        segment.reset();
    segmentCount = 0;
    zeroTail = 0;
    latency = 0;
    // Set ahead of the checks, because process sizes its silence by subBlock even when configure
    // fails.
    subBlock = std::max(c, 1);
    impulseLength = std::max(length, 0);
    input.clear();
    scratch.clear();

    bool valid = count >= 1 && count <= kMaxSegments && c >= 1 && isPowerOfTwo(a) && a % c == 0 && length >= 1 &&
                 length <= (1 << 26) && (count == 1 || mult != nullptr);
    for (int i = 0; valid && i < count - 1; ++i)
        valid = mult[i] >= 2 && isPowerOfTwo(mult[i]);
    int lengths[kMaxSegments] = {};
    if (!valid || !plan(a, count, mult, lengths))
    {
        segmentCount = 0;
        return false;
    }
    try
    {
        input.assign(static_cast<size_t>(c), 0.0f);
        scratch.assign(static_cast<size_t>(c), 0.0f);
        for (int i = 0; i < segmentCount; ++i)
        {
            segments[i] = std::make_unique<ConvolverSegment>();
            // A refused setup is handled like a failed allocation, so one handler drops all the
            // segments.
            if (!segments[i]->setup(partitionSizes[i], lengths[i], c)) throw std::bad_alloc();
        }
    }
    catch (const std::bad_alloc&)
    {
        for (auto& segment : segments)
            segment.reset();
        segmentCount = 0;
        return false;
    }
    latency = a == c ? 0 : 2 * a;
    return true;
}

void PartitionedConvolver::loadImpulse(const float* h)
{
    if (segmentCount == 0 || h == nullptr) return;
    std::vector<float> padded;
    if (zeroTail > 0)
    {
        // The caller's array ends at impulseLength, while the last segment reads on to the rounded
        // end.
        padded.assign(static_cast<size_t>(impulseLength) + size_t(zeroTail), 0.0f);
        std::copy(h, h + impulseLength, padded.begin());
        h = padded.data();
    }
    for (int i = 0; i < segmentCount; ++i)
        segments[i]->loadImpulse(h + starts[i]);
}

void PartitionedConvolver::process(float* out, const float* in)
{
    if (segmentCount == 0)
    {
        std::memset(out, 0, sizeof(float) * size_t(subBlock));
        return;
    }
    const size_t bytes = sizeof(float) * size_t(subBlock);
    // out may be the same memory as in, and segment 0 overwrites out before the later segments
    // have read the input, so all of them read this copy.
    std::memcpy(input.data(), in, bytes);
    segments[0]->process(out, input.data());
    for (int i = 1; i < segmentCount; ++i)
    {
        segments[i]->process(scratch.data(), input.data());
        for (int j = 0; j < subBlock; ++j)
            out[j] += scratch[static_cast<size_t>(j)];
    }
}

void PartitionedConvolver::reset()
{
    for (int i = 0; i < segmentCount; ++i)
        segments[i]->reset();
}
