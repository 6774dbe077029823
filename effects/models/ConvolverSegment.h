#pragma once

#include "effects/models/RealFft.h"

#include <atomic>
#include <memory>
#include <vector>

/**
    One uniformly partitioned overlap-save convolution stage: an impulse range cut
    into K partitions of B samples, run in sub-blocks of c samples.

    With B == c the stage is direct (no latency); otherwise its output is delayed
    by 2B and the work of one period (an FFT, K multiply-accumulates, an inverse
    FFT) is spread over the B / c sub-blocks of the period. From B = 2048 on even
    the FFTs are cut into their stages, so that every sub-block does about the
    same amount of work.

    The audio thread calls process; loadImpulse may run on another thread at the
    same time: it writes only the back transforms and hands them over through an
    atomic flag, which process picks up at its next call.
*/
class ConvolverSegment
{
public:
    /** Step kinds of the per-sub-block schedule. */
    enum StepKind
    {
        kIdle = 0,
        kForwardStage = 1,
        kInverseStage = 2,
        /** A chunk of bins that starts a partition (includes the DC and Nyquist terms). */
        kPartitionStart = 3,
        kPartitionChunk = 4,
        /** Small partitions: argument whole partitions, one after another. */
        kWholePartitions = 5
    };
    /** What one sub-block of a period does. */
    struct Step
    {
        int kind = kIdle;
        /** Stage number, bin count or partition count. */
        int argument = 0;
        /** First bin inside the partition. */
        int offset = 0;
        /** The partition the chunk starts in. */
        int partition = 0;
    };

    ConvolverSegment();
    ~ConvolverSegment();
    ConvolverSegment(const ConvolverSegment&) = delete;
    ConvolverSegment& operator=(const ConvolverSegment&) = delete;

    /**
        Partitions of B samples (a power of two, a multiple of subBlock) over length samples, run in
        sub-blocks of subBlock samples. Reallocates everything, builds the schedule and resets.
        False (and a silent stage) for other sizes or when memory runs out.
    */
    bool setup(int partitionSize, int length, int subBlock);
    /** Reads `length` samples of h into the back transforms and marks them pending. */
    void loadImpulse(const float* h);
    /** One sub-block: c samples from in to out (they may be the same). */
    void process(float* out, const float* in);
    /** Silences the ring, the input and output buffers; the impulse stays. */
    void reset();

    int getPartitionSize() const { return partitionSize; }
    int getPartitionCount() const { return partitionCount; }
    int getSubBlocksPerPartition() const { return subBlocksPerPartition; }
    /** 0 for a direct stage, else 2B. */
    int getLatency() const { return subBlocksPerPartition > 1 ? 2 * partitionSize : 0; }
    /** The schedule, one step per sub-block of a period. */
    const std::vector<Step>& getSchedule() const { return schedule; }

private:
    std::unique_ptr<RealFft> fft;
    int partitionSize = 0;
    int fftSize = 0;
    int partitionCount = 0;
    int subBlock = 0;
    int subBlocksPerPartition = 0;
    int length = 0;
    int tail = 0;
    bool staged = false;

    int accumulatorIndex = 0;
    int currentInput = 0;
    int position = 0;
    int partitionCursor = 0;

    /** One aligned block that holds every buffer below. */
    float* memory = nullptr;
    float* inputBuffers[2] = {};
    float* outputBuffer = nullptr;
    float* work = nullptr;
    float* ring = nullptr;
    float* front = nullptr;
    float* back = nullptr;
    std::atomic<bool> pending{false};
    std::vector<Step> schedule;

    void release();
    /** Puts the input, output and partition positions back to the start. */
    void rewind();
    void buildSchedule();
    bool buildStagedSchedule();
    float* slot(int index) const { return ring + static_cast<size_t>(index % partitionCount) * fftSize; }
    float* impulse(int partition) const { return front + static_cast<size_t>(partition) * fftSize; }
    void multiplyAccumulate(float* accumulator, const float* partition, int firstBin, int bins) const;
    void runStep(const Step& step);
    void processDirect(float* out, const float* in);
};
