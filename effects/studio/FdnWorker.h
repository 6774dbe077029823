#pragma once

#include <cstdint>
#include <memory>

/**
    The sample processor of the feedback-delay-network reverb. Up to 128 lines share one
    circular delay memory; each line reads the sample under its tap, mixes it with its pair
    partner and the input, runs it through a low shelf, a high shelf and a first-order
    all-pass and writes it back under the same tap. The decay planner chooses the taps, gains
    and coefficients.
*/
class Worker
{
public:
    virtual ~Worker() = default;
    /** Lines (even, 2..128), used length, tap positions and output coefficients per line. */
    virtual void configure(int lineCount, int totalLength, const int64_t* positions, const float* outLeft,
                           const float* outRight) = 0;
    /** Per-line shelf coefficients, ramped over rampFrames when smoothing is on. */
    virtual void setLineCoefficients(const float* gain1, const float* zero1, const float* pole1, const float* gain2,
                                     const float* zero2, const float* pole2, int rampFrames) = 0;
    /** Input and output gains, ramped over rampFrames (at once below 1). */
    virtual void setInOutGain(float input, float output, int rampFrames) = 0;
    virtual void setDiffusion(float coefficient) = 0;
    /** Runs the network over frames (at most 64 per call in the reverb unit). */
    virtual void process(int frames, const float* inLeft, const float* inRight, float* outLeft, float* outRight) = 0;
    /** Advances the gain and coefficient ramps by frames without running the network. */
    virtual void skip(int frames) = 0;
    /** Empties the used memory and the filter states. */
    virtual void clear() = 0;
    virtual void setSmoothing(bool on) = 0;
};

/** The worker: four lines side by side in SSE registers, eight in 256-bit registers where the processor
    has them. Its delay memory is one separately allocated, zeroed block. */
class WorkerFpu : public Worker
{
public:
    /** Samples of the delay memory: the longest network the planner lays out. */
    static constexpr int kMemorySize = 4718592;
    static constexpr int kMaxLines = 128;

    /** Takes ownership of a zero-filled memory of kMemorySize floats. */
    explicit WorkerFpu(float* zeroedMemory);
    ~WorkerFpu() override;
    WorkerFpu(const WorkerFpu&) = delete;
    WorkerFpu& operator=(const WorkerFpu&) = delete;

    void configure(int lineCount, int totalLength, const int64_t* positions, const float* outLeft,
                   const float* outRight) override;
    void setLineCoefficients(const float* gain1, const float* zero1, const float* pole1, const float* gain2,
                             const float* zero2, const float* pole2, int rampFrames) override;
    void setInOutGain(float input, float output, int rampFrames) override;
    void setDiffusion(float coefficient) override { diffusion = coefficient; }
    void process(int frames, const float* inLeft, const float* inRight, float* outLeft, float* outRight) override;
    void skip(int frames) override;
    void clear() override;
    void setSmoothing(bool on) override { smoothing = on; }

    float getInputGain() const { return inputGain; }
    float getOutputGain() const { return outputGain; }
    int getLineCount() const { return lineCount; }
    int getTotalLength() const { return totalLength; }

protected:
    enum Coefficient
    {
        kGain1,
        kLowZeroSum,
        kLowPole,
        kGain2,
        kHighZeroSum,
        kHighPole,
        kRamped
    };
    /** The lines' state, one entry a line; lines 2k and 2k + 1 are a pair. Kept one array a field so
        that four lines run side by side. */
    struct Lines
    {
        alignas(16) int64_t tapOffset[kMaxLines] = {};
        /** The ramped coefficients, one row a kind (kGain1 .. kHighPole). */
        alignas(16) float coef[kRamped][kMaxLines] = {};
        alignas(16) float lowState[kMaxLines] = {};
        alignas(16) float highState[kMaxLines] = {};
        alignas(16) float allpassState[kMaxLines] = {};
        alignas(16) float outLeft[kMaxLines] = {};
        alignas(16) float outRight[kMaxLines] = {};
    };
    /** Frames the network runs before it sums their outputs. */
    static constexpr int kRunFrames = 64;
    /** Below this many frames between two taps the lines run frame by frame. */
    static constexpr int kMinLineRun = 8;

    template <bool prefetch> void run(int frames, const float* inLeft, const float* inRight, float* outLeft,
                                      float* outRight);
    /** One frame of the network on frame i of the run: each line's read is kept in reads[line][i]. */
    template <bool prefetch> void runFrame(int i, float gl, float gr);
    /** frames (at most the gap between two taps) with each group of four lines run through all of them
        before the next group: no line reads what another wrote in that span, so the result is the same. */
    void runLines(int frames, const float* inLeft, const float* inRight);
    /** The four lines from line (or the lone pair there) through frames of the run, their coefficients
        ramping before each of the first rampFrames. */
    void runGroup(int line, int frames, int rampFrames);
    /** The same for eight lines at once, on processors with 256-bit registers. */
    void runWideGroup(int line, int frames, int rampFrames);
    /** Where each of lanes lines from line reads frame 0 of the run, and the frame at which it wraps. */
    void startSpans(int line, int lanes, int64_t* start, int64_t* wrapAt) const;
    /** For the span of frames that starts at frame i: each lane's memory, indexed by frame (at[lane][i]),
        and the frame the span ends at: a lane's wrap, the ramp's end or the run's end. */
    int nextSpan(int i, int frames, int rampFrames, int lanes, const int64_t* start, const int64_t* wrapAt,
                 float** at) const;
    /** The frame-by-frame bookkeeping of frames that have run: taps that reach the end of the memory
        wrap to its start. */
    void advanceBase(int frames);
    /** The outputs of the run's frames: each line's read by its output coefficients, summed in line
        order, by the frame's output gain. */
    void sumOutputs(int frames, float* outLeft, float* outRight);
    void advanceCoefficients(int steps);

    bool smoothing = true;
    int lineCount = 2;
    int totalLength = 1;
    int64_t base = 0;
    float inputGain = 0.0f, inputStep = 0.0f;
    float outputGain = 0.0f, outputStep = 0.0f;
    float diffusion = 0.0f;
    int gainRampLeft = 0;
    int coefRampLeft = 0;
    int wrapCursor = 0;
    /** The frames the lines may run one group after another: the shortest distance between two taps
        around the memory, at most kRunFrames, down to a multiple of four. */
    int lineRun = 0;
    /** True when the processor runs eight lines at once. */
    bool wideLanes = false;
    int64_t* sortedTaps[kMaxLines] = {};
    alignas(16) float coefSteps[kRamped][kMaxLines] = {};
    Lines lines;
    /** What each line read in each frame of the run, and the output gain of each frame. */
    alignas(32) float reads[kMaxLines][kRunFrames] = {};
    alignas(16) float frameGain[kRunFrames] = {};
    /** The input of each frame of the run by the input gain: left, right, left, right. */
    alignas(16) float frameInput[kRunFrames][4] = {};
    float* memory;
};

/** The worker the reverb unit builds: the same arithmetic with cache prefetches of the next group's taps. */
class WorkerFpuWithSsePrefetch : public WorkerFpu
{
public:
    using WorkerFpu::WorkerFpu;
    void process(int frames, const float* inLeft, const float* inRight, float* outLeft, float* outRight) override;

    /** A new worker with zeroed memory (2 lines, length 1, gains 0); null when the memory cannot be had. */
    static std::unique_ptr<WorkerFpuWithSsePrefetch> create();
};
