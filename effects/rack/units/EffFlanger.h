#pragma once

#include "effects/models/BiquadSection.h"
#include "effects/rack/EffModule.h"
#include "engine/modulation/FilterEffectUnits.h"
#include "engine/modulation/LFO.h"

#include <algorithm>
#include <cmath>
#include <vector>

/**
    The flanger: one delay line of 44100 samples per channel read at two or four taps that an LFO
    moves, the second tap mirrored around the centre by the phase control, feedback (optionally
    inverted, optionally through a low-pass) into the line. Parameters 0..7 reach the rack
    (mix, rate, depth, sync, max delay, feedback, invert, volume); 9 phase, 10 LFO shape and
    11 poles serve the chorus and the units that build a flanger. Every buffer is made by the
    constructor, so the unit processes from the start; reset clears the lines. A flanger used
    as a tuned comb (shallow depth) can be made with short lines (see combLineLength).
*/
class EffFlanger : public EffModule, public FlangerDampingControl
{
public:
    static constexpr int kLineLength = 44100;
    /** Samples over which the delay offset ramps to a new length. */
    static constexpr int kDelayRamp = 500;

    /** The flanger itself has 8 parameters; a derived unit passes its own count. */
    explicit EffFlanger(int params = 8);
    /** A flanger whose lines hold lineLength samples and whose delay stays at most delayLimit samples.
        With comb set, a tap never reads ahead of the newest sample: where the delay grows faster than
        the taps follow, they read that sample, not the oldest one in the line. */
    EffFlanger(int params, int lineLength, float delayLimit, bool comb = false);

    /** The line length for a comb (depth near 0) whose delay reaches 50 ms at sampleRate: the delay
        plus room for the taps while the delay ramps to a new length. */
    static int combLineLength(float sampleRate);
    /** The longest delay a comb line of that length serves. */
    static float combDelayLimit(int lineLength);

    void process(float* const* in, float* const* out, int frames) override;
    void setSampleRate(float rate) override;
    void setTempo(float bpm) override;
    void getParameterDisplay(int index, char* text, float value) override;
    void setParameter(int index, float value) override;
    float getParameter(int index) const override;
    bool getEffectName(char* text) override;
    void getParameterName(int index, char* text) override;
    /** Clears both delay lines. */
    void reset() override;

    /** Processes frames; with write false the output is added to what out holds. */
    void processBlock(float* const* in, float* const* out, int frames, bool write);
    /** One line and two taps (mono) or two lines; clears the lines. */
    void prepare(bool monoUse);
    /** The feedback low-pass: cutoff 19500 x^3 + 50 Hz, off within 0.001 of 1. */
    void setFeedbackTone(float x);
    void setDampingKnob(float x) override { setFeedbackTone(x); }

    /** Delay length D in samples and its integer part N (at least 2). */
    float getDelayLength() const { return delayLength; }
    int getIntegerDelay() const { return integerDelay; }
    /** Depth in samples: the taps swing by up to this around D / 2. */
    float getDepthSamples() const { return depthSamples; }
    float getLfoRateHz() const { return lfoHz; }
    bool usesFourTaps() const { return !mono && poles > 0.5f; }

    static int paramKind(int k);

protected:
    /** Runs c samples that neither index wraps within. */
    virtual void processChunk(float* const* in, float* const* out, int c, bool write);
    /** Sets the rate from the knob and re-derives the delay set-up. */
    void setRate(float x);
    void setDelayTime(float x);
    /** The line read at (fractional) position p relative to the write index w, wrapping. */
    float tap(const float* line, int w, float p) const
    {
        // Positions stay within one line length, so one wrap keeps every read inside the line.
        p = std::clamp(p, tapLimit, tapCeiling);
        float q = float(w) + p;
        if (q < 0.0f) q += float(lineLength);
        if (q >= float(lineLength)) q -= float(lineLength);
        const int i0 = int(q);
        const float f = q - float(i0);
        const int i1 = i0 + 1 < lineLength ? i0 + 1 : 0;
        return line[i0] + (line[i1] - line[i0]) * f;
    }
    /** Advances the delay-offset ramp by one sample. */
    void stepDelayRamp()
    {
        if (rampCounter > 0)
        {
            offsetTotal += rampIncrement;
            --rampCounter;
        }
    }
    /** The part of a tap fed back into the line: flushed, and filtered when the low-pass is on. */
    float feedbackPart(int channel, float x)
    {
        if (std::fabs(x) <= 1.1754944e-38f) x = 0.0f;
        return feedbackFilterOn ? feedbackSection[channel].processSample(x) : x;
    }

    float maxDelayKnob = 0.02f;
    float rateKnob = 0.195f;
    float rate = 0.195f;
    float depth = 1.0f;
    float feedback = 0.75f;
    float volume = 1.0f;
    float mix = 1.0f;
    float phase = 1.0f;
    float lfoShape = 1.0f;
    float poles = 1.0f;
    float sync = 1.0f;
    float invert = 1.0f;
    float lfoHz = 0.0f;
    float delayLength = 2.0f;
    int integerDelay = 2;
    float depthSamples = 0.0f;
    int lineLength = kLineLength;
    /** The longest delay D (samples). */
    float delayLimit = float(kLineLength - 1);
    /** The farthest tap position back from the write index: -(lineLength - 2). */
    float tapLimit = float(2 - kLineLength);
    /** The farthest tap position ahead: lineLength - 2; a comb's taps stop at its newest sample (-1). */
    float tapCeiling = float(kLineLength - 2);
    std::vector<float> lines[2];
    int writeIndex = 0;
    int readIndex = 0;
    float currentDelay = 2.0f;
    float currentDepth = 0.0f;
    float currentPosition = 0.0f;
    int rampCounter = 0;
    float offsetTotal = 0.0f;
    float rampIncrement = 0.0f;
    LFO lfo;
    BiquadSection feedbackSection[2];
    bool feedbackFilterOn = false;
    bool mono = false;
};
