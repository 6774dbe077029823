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

/** The plain scalar worker. Its delay memory is one separately allocated, zeroed block. */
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
    /** Two lines a = 2k and b = 2k + 1; index 0 is a, 1 is b. */
    struct LinePair
    {
        int64_t tapOffset[2] = {};
        float gain1[2] = {};
        float lowState[2] = {};
        float lowPole[2] = {};
        float lowZeroSum[2] = {};
        float gain2[2] = {};
        float highState[2] = {};
        float highPole[2] = {};
        float highZeroSum[2] = {};
        float allpassState[2] = {};
        float outLeft[2] = {};
        float outRight[2] = {};
    };
    static constexpr int kRampedPerPair = 12;

    template <bool prefetch> void run(int frames, const float* inLeft, const float* inRight, float* outLeft,
                                      float* outRight);
    /** As run, two pairs at a time in SSE lanes; for settled coefficients and distinct taps only. */
    template <bool prefetch> void runGrouped(int frames, const float* inLeft, const float* inRight, float* outLeft,
                                             float* outRight);
    /** One frame of pair p: reads its taps into the output sums, filters and writes them back; s is the sign
        of its mix, +1 for an even pair and -1 for an odd one. */
    void runPair(LinePair& p, float* mem, float s, float gl, float gr, float& accL, float& accR);
    /** The input frame at the input gain, which then takes a step of its ramp (and the output gain with it). */
    void scaleInput(float left, float right, float& gl, float& gr);
    /** After a block of frames: the base goes back to 0 and the taps carry the frames instead. */
    void rebase(int frames);
    /** Moves the taps on by a frame, wrapping the one that crosses the end of the memory. */
    void advanceTaps();
    /** The 12 ramped coefficients of a pair, in the order of coefSteps. */
    static void rampedOf(LinePair& p, float* values[kRampedPerPair]);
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
    /** No two lines share a tap, so a pair's writes never reach another pair's reads in the same frame. */
    bool distinctTaps = true;
    int64_t* sortedTaps[kMaxLines] = {};
    float coefSteps[kMaxLines / 2][kRampedPerPair] = {};
    LinePair pairs[kMaxLines / 2];
    float* memory;
};

/** The worker the reverb unit builds: the same arithmetic with cache prefetches of the next pair's taps. */
class WorkerFpuWithSsePrefetch : public WorkerFpu
{
public:
    using WorkerFpu::WorkerFpu;
    void process(int frames, const float* inLeft, const float* inRight, float* outLeft, float* outRight) override;

    /** A new worker with zeroed memory (2 lines, length 1, gains 0); null when the memory cannot be had. */
    static std::unique_ptr<WorkerFpuWithSsePrefetch> create();
};
