#pragma once

#include "effects/models/BilinSection.h"
#include "effects/models/Resampler.h"

#include <cstdint>
#include <vector>

/**
    Pitch of a signal by normalised autocorrelation over a set of lags, on 16-bit
    samples at a quarter (an eighth above 48 kHz) of the rate. Update and analysis
    alternate block by block, so the estimate changes every second block.
*/
class PitchDetector
{
public:
    /** Allocates for the rate; lowestHz sets the longest lag, threshold is halved. */
    void setup (float sampleRate, int decimation, float lowestHz, float threshold);
    void reset();
    /** Takes one 32-frame block; returns the pitch in Hz or -1 for none. */
    float analyze (const float* block);

    int getMaxLag() const { return maxLag; }

private:
    /** Adds history position k's terms to the sums and, unless leaving is negative, takes away those of
        position leaving, in one pass. */
    void addPosition (int k, int leaving);
    float findPitch() const;

    int decimation = 4;
    int framesPerBlock = 8;
    float decimatedRate = 11025.0f;
    BilinSection lowPass;
    std::vector<int> lags;
    int maxLag = 0;
    int window = 0;
    std::vector<int16_t> history;
    int size = 0;
    int mask = 0;
    /** Samples written and samples already counted in the sums, as running counts. */
    int64_t written = 0;
    int64_t counted = 0;
    std::vector<int64_t> cross;
    std::vector<int64_t> energy;
    float threshold = 0.15f;
    float result = -1.0f;
    int phase = 0;
};

/**
    Pitch-synchronous time stretching followed by resampling, for up to two
    channels in 32-frame blocks: whole periods are repeated or skipped with
    raised-cosine crossfades so that 32 input frames become 32 x ratio frames,
    which the resamplers turn back into 32 frames at the shifted pitch.
*/
class PitchShiftCore
{
public:
    static constexpr int kNoCrossfade = 0x1000000;

    /** Allocates the rings for the rate and resets. */
    void setup (float sampleRate, int channelCount);
    void reset();
    /** Sets the pitch ratio (0.5..2) of both resamplers; ratio 1 also zeroes their phases. */
    void setRatio (float ratio);
    /** One block from inputs to outputs (channelCount channels). */
    void process (float* const* outputs, const float* const* inputs);

    /** The delay of the stretch stage while no splices happen. */
    int getStartDelay() const { return -((-halfPeriod - maxPeriod) / 2); }
    /** The delay of the shifted signal while no splices happen: the stretch stage's, and the three
        frames by which the resamplers' four-frame history trails their input. */
    int getLatency() const { return getStartDelay() + 3; }

private:
    void stretch (const float* const* inputs, int n);
    void splice (int dir, float f);

    int channels = 2;
    float sampleRate = 44100.0f;
    int maxPeriod = 1102;
    int halfPeriod = 551;
    std::vector<float> ring[2];
    int mask = 0;
    int writePos = 0;
    int readOffset = 0;
    int upper = 0;
    int lower = 0;
    int oldPos = 0;
    int fadePhase = kNoCrossfade;
    int fadeIncrement = 0;
    float window[257] = {};
    float analysisBlock[32] = {};
    float stretchBuffer[2][132] = {};
    Resampler resampler[2];
    PitchDetector detector;
};
