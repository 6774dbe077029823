#pragma once

#include <cstdint>

class Worker;

/** True for n below 4 and for primes (trial division). */
bool isPrime(int32_t n);
/** First-order all-pass coefficient for a corner of f Hz at fs (corner at most 0.49 fs). */
float diffusionCoefficient(float f, float fs);

/**
    Turns the musical settings of the feedback-delay-network reverb (room size, decay time,
    band multipliers, line count, seed, diffusion, hold) into the worker's configuration:
    the circular memory's length, the tap positions, the order of the lines, the per-line
    loss and shelves and the output coefficients. It does not own the worker.
*/
class Planner
{
public:
    static constexpr int kMaxLines = 128;

    /** Defaults, then a plan (the base plan, also inside a derived constructor). */
    Planner(float sampleRate, Worker* worker);
    virtual ~Planner() = default;

    virtual void setSampleRate(float hz) { sampleRate = hz; }
    virtual float getSampleRate() const { return sampleRate; }
    /** Empties the network unless hold is on. */
    virtual void clearNetwork();
    /** Mean delay of one line in ms; re-plans. */
    virtual void setSize(float ms);
    virtual float getSize() const { return size; }
    /** Pairs clamped to 1..64; re-plans when the line count changes. */
    virtual void setLinePairs(int32_t pairs);
    virtual int32_t getLinePairs() const { return lineCount / 2; }
    virtual void setSeed(int32_t value);
    virtual int32_t getSeed() const { return seed; }
    /** Mid-band time for a 60 dB fall, ms. */
    virtual void setDecayTime(float ms);
    virtual float getDecayTime() const { return decayTime; }
    virtual void setLowCrossover(float hz);
    virtual float getLowCrossover() const { return lowCrossover; }
    virtual void setLowMultiplier(float factor);
    virtual float getLowMultiplier() const { return lowMultiplier; }
    /** Values of 0 or less are ignored. */
    virtual void setHighCrossover(float hz);
    virtual float getHighCrossover() const { return highCrossover; }
    virtual void setHighMultiplier(float factor);
    virtual float getHighMultiplier() const { return highMultiplier; }
    /** Freeze: a lossless network with its input closed. */
    virtual void setHold(bool on);
    virtual bool getHold() const { return hold; }
    virtual void setDiffusion(float hz);
    virtual float getDiffusion() const { return diffusion; }
    /** Lengths, taps, order and output coefficients; configures and clears the worker. */
    virtual void plan();
    /** Per-line gains and shelves, ramped over rampSeconds. */
    virtual void updateLineGains(float rampSeconds);
    /** Input and output gains, ramped over rampSeconds. */
    virtual void updateInOutGain(float rampSeconds);

    int32_t getTotalLength() const { return totalLength; }
    int getLineCount() const { return lineCount; }
    int64_t getTapPosition(int line) const { return tapPosition[line]; }
    int64_t getNextLine(int line) const { return nextLine[line]; }
    float getOutLeft(int line) const { return outLeft[line]; }
    float getOutRight(int line) const { return outRight[line]; }
    /** The loop gain of the line that writes line n's signal: gain1 x gain2 at DC. */
    float getLineGainProduct(int line) const { return gain1[line] * gain2[line]; }
    float getLowZero(int line) const { return zero1[line]; }
    float getHighPole(int line) const { return pole2[line]; }

protected:
    /** The xorshift generator of the tap positions and panning angles. */
    struct TapGenerator
    {
        uint32_t x, y, z, w;
        explicit TapGenerator(int32_t seed);
        uint32_t next();
    };

    Worker* worker;
    float sampleRate;
    float lowCrossover = 60.0f;
    float lowMultiplier = 0.5f;
    float highCrossover = 6000.0f;
    float highMultiplier = 0.5f;
    float decayTime = 1500.0f;
    float size = 1.0f;
    int32_t seed = 1000;
    int32_t lineCount = 2;
    bool hold = false;
    float diffusion = 0.0f;
    int32_t totalLength = 1;
    int64_t nextLine[kMaxLines] = {};
    int64_t tapPosition[kMaxLines] = {};
    float gain1[kMaxLines] = {}, zero1[kMaxLines] = {}, pole1[kMaxLines] = {};
    float gain2[kMaxLines] = {}, zero2[kMaxLines] = {}, pole2[kMaxLines] = {};
    float outLeft[kMaxLines] = {}, outRight[kMaxLines] = {};
};

/**
    The planner the reverb unit builds: a structural re-plan first fades the network's input
    and output out over a short time, then lays the network out anew and fades it back in.
    Under hold a re-plan waits until hold is switched off.
*/
class ClickFreePlanner : public Planner
{
public:
    ClickFreePlanner(float sampleRate, Worker* worker);

    void setHold(bool on) override;
    void plan() override;
    void updateLineGains(float rampSeconds) override;
    void updateInOutGain(float rampSeconds) override;

    /** Counts a fade down after every processed or skipped block; runs the re-plan at its end. */
    void tick(int frames);
    /** Ends a running fade at once with its re-plan. */
    void finishFade() { tick(fadeCountdown); }
    void setFadeTime(float ms) { fadeTime = ms; }
    bool isFading() const { return fadeCountdown > 0; }

private:
    float fadeTime = 20.0f;
    int32_t fadeCountdown = 0;
    bool replanPending = false;
};
