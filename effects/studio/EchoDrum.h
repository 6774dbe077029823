#pragma once

#include "effects/models/BilinSection.h"
#include "effects/models/BiquadSection.h"
#include "effects/models/Clipper.h"
#include "effects/models/DelayItem.h"
#include "effects/models/DspLfo.h"
#include "effects/models/LevelDetector.h"
#include "effects/models/Oversampler.h"
#include "effects/models/Resampler.h"
#include "effects/models/SampleBlock.h"
#include "effects/studio/BlockSmoother.h"

#include <cstdint>

/**
    One drum of the multi-head tape echo: the signal is filtered, pre-emphasised, saturated at
    twice the rate and de-emphasised onto a long ring, which four heads read back at 0.261, 0.503,
    0.745 and 1.0 times the drum period. Head delays glide toward their targets (at most 32
    samples longer or 96 shorter per block) and wobble with two slow sines.
*/
class EchoDrum
{
public:
    static constexpr int kHeads = 4;
    /** The longest period in samples at any rate. */
    static constexpr int kMaxPeriodSamples = 262144;
    /** Stored noise: 16-bit samples at 44.1 kHz played in a loop. */
    static constexpr int kNoiseLength = 76709;
    /** An LFO override at or below this leaves the drum's own LFO in charge. */
    static constexpr float kNoOverride = -1000.0f;

    EchoDrum();

    void setSampleRate(float rate);
    /** Clears every state and the ring; heads keep their times. */
    void reset();
    /** Head targets for a period of T seconds (limited to the ring and to 0.07 s). */
    void setTime(float seconds);
    /** One block: out receives the heads that play, recirculation the heads that record. */
    void processBlock(float* out, const float* in, float* recirculation, bool inputOn, float overrideA,
                      float overrideB);

    /** The shared loop of noise samples (RMS about 10000), made once. */
    static const int16_t* noiseTable();

    float getHeadTime(int head) const { return current[head]; }
    float getHeadTarget(int head) const { return target[head]; }
    float getLfoValueA() const { return lfoValueA; }
    float getLfoValueB() const { return lfoValueB; }
    float getLevel() const { return detector.output; }

    BlockSmoother inputLevel, feedback;
    float feedbackSetting = 0.0f;
    int selector = 0;
    int playMask = 8;
    int recMask = 8;
    float wowAmount = 0.1f;
    float noiseGain = 0.0f;
    bool jump = true;

private:
    float fs = 44100.0f;
    DspLfo wowA, wowB;
    float lfoValueA = 0.0f, lfoValueB = 0.0f;
    BiquadSection feedbackFilter;
    BilinSection highPass132, preEmphasis, deEmphasis, highPass170;
    Clipper clipper;
    float upState[3] = {};
    float oversampled[64] = {};
    Oversampler decimator;
    LevelDetector detector;
    BasicDelay drum;
    /** Head read positions in 1/8192 samples: 64 bits, since the longest delays pass 2^31. */
    int64_t position[kHeads] = {};
    float current[kHeads] = {};
    float target[kHeads] = {};
    BilinSection smoothing[kHeads];
    float step = 32.0f / 44100.0f;
    int muteCounter = 128;
    int noiseIndex = 0;
    Resampler noiseResampler;
    float noiseSource[4 + 512] = {};
};
