#pragma once

#include "effects/rack/DelayBuffer.h"
#include "effects/zuzir/ZuzirSpaceParts.h"
#include "dsp/LinearRamp.h"

/**
    The chorus-echo kernel: per channel a long line read at a delay that a raised-cosine LFO
    sweeps between a minimum and a maximum (inverted on the right), with Catmull-Rom reads,
    feedback of either sign, an optional soft saturation, a two-pole tone filter on the wet
    signal or the whole output, a width control and ramped dry/wet gains. Modes: two chorus
    ranges, an echo range and an echo of a note value at the tempo. Range changes glide.
*/
class CChorus
{
public:
    /** Line length at 44.1 kHz; the lines scale with the rate. */
    static constexpr int kBaseLineLength = 200000;

    /** Lines for the rate (0 meaning 44100) are allocated here; reset clears them. */
    explicit CChorus(int rate);

    /**
        0 mix, 1 sync flag, 2 LFO rate ((fs div 1000) x^2 0.2 Hz), 3 depth, 4 mode trunc(3x), 5 delay,
        6 feedback, 7 polarity, 8 width, 9 processing, 10 tone, 11 tone position. Every call starts a glide.
    */
    void setParameter(int k, float x);
    /** 0 mix, 1 sync, 2 LFO Hz, 5 the delay in ms of modes 0 to 2, 6 feedback ... 11 tone position. */
    float getParameter(int k) const;
    /** Beats per second; values that are not positive and finite are ignored. Recomputes the BPM range. */
    void setTempo(float beatsPerSecond);
    /** Sizes the lines for the rate (0 or less refused) and restarts the range glide. */
    void setSampleRate(float rate);
    /** Zeroes lines, indexes, phases and tone states; the next range change jumps. */
    void reset();
    /**
        One sample of channel ch: writes pair[ch] (the unit's frame pair, which also carries the left
        output into the right channel's width step) and returns it through out.
    */
    void process(int ch, float x, float& out, float* pair);

    int getSampleRate() const { return fs; }
    int getLineLength() const { return lineLength; }
    int getMode() const { return mode; }
    float getCurrentMinimum() const { return currentMin; }
    float getCurrentMaximum() const { return currentMax; }
    int getMinimumTarget() const { return minTarget; }
    int getMaximumTarget() const { return maxTarget; }
    float getBeatsPerSecond() const { return beatsPerSecond; }

private:
    int fs = 44100;
    float rateScale = 1.0f;
    float beatsPerSecond = 2.0f;
    int lineLength = kBaseLineLength;
    DelayBuffer lines[2];
    double phase[2] = {};
    const float* table;
    /** Feedback, width, saturation and tone (coefficient 0.1 + 0.89 tone). */
    zuzir::WetStages stages{0.1, 0.89};

    float mix = 0.0f;
    float depth = 0.0f;
    float syncFlag = 0.0f;
    float rawRate = 0.0f;
    float lfoHz = 0.0f;
    int mode = 0;
    float delaySetting = 0.0f;
    float delayScale = 0.01f;

    int minTarget = 0;
    int maxTarget = 0;
    float currentMin = 0.0f;
    float currentMax = 0.0f;
    float minStep = 0.0f;
    float maxStep = 0.0f;
    int glideCount = 0;
    LinearRamp wetRamp, dryRamp;
    bool processed = false;

    void setDelay(float x);
    void startGlide();
};
