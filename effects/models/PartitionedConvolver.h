#pragma once

#include "effects/models/ConvolverSegment.h"

#include <memory>
#include <vector>

/**
    Non-uniformly partitioned convolution: up to eight ConvolverSegments whose
    partitions grow along the impulse, so that a long impulse costs little per
    call. With a first partition equal to the sub-block every segment's output
    falls in place and the whole convolver has no latency.

    Call configure, then loadImpulse, then process any number of times; reset
    and loadImpulse may follow at any time (loadImpulse also from another thread
    while process runs); configure again needs a new loadImpulse.
*/
class PartitionedConvolver
{
public:
    static constexpr int kMaxSegments = 8;

    PartitionedConvolver();
    ~PartitionedConvolver();
    PartitionedConvolver(const PartitionedConvolver&) = delete;
    PartitionedConvolver& operator=(const PartitionedConvolver&) = delete;

    /**
        Segment 0 has partitions of firstPartition samples, segment i those of segment i-1 times
        multipliers[i-1] (each a power of two of at least 2); impulseLength samples, sub-blocks of
        subBlock samples. Fewer segments are built when the impulse ends early. False (and a
        silent convolver) for sizes it cannot run or when memory runs out.
    */
    bool configure(int firstPartition, int segmentCount, const int* multipliers, int impulseLength, int subBlock);
    /** h holds the configured impulse length in samples. Allocates; not for the audio thread. */
    void loadImpulse(const float* h);
    /** One sub-block from in to out (they may be the same). */
    void process(float* out, const float* in);
    void reset();

    int getSegmentCount() const { return segmentCount; }
    int getPartitionSize(int i) const { return i >= 0 && i < segmentCount ? partitionSizes[i] : 0; }
    /** The first impulse sample segment i covers. */
    int getSegmentStart(int i) const { return i >= 0 && i < segmentCount ? starts[i] : 0; }
    const ConvolverSegment* getSegment(int i) const
    {
        return i >= 0 && i < segmentCount ? segments[i].get() : nullptr;
    }
    /** Zeros behind the impulse so that the last segment reads whole partitions. */
    int getZeroTail() const { return zeroTail; }
    int getImpulseLength() const { return impulseLength; }
    int getSubBlock() const { return subBlock; }
    /** 0 when the first partition is the sub-block, else twice the first partition. */
    int getLatency() const { return latency; }

private:
    int segmentCount = 0;
    int subBlock = 0;
    int impulseLength = 0;
    int zeroTail = 0;
    int latency = 0;
    int partitionSizes[kMaxSegments] = {};
    int starts[kMaxSegments] = {};
    std::unique_ptr<ConvolverSegment> segments[kMaxSegments];
    /** The input of the current call and one segment's output. */
    std::vector<float> input;
    std::vector<float> scratch;

    bool plan(int firstPartition, int count, const int* multipliers, int lengths[kMaxSegments]);
};
