#pragma once

#include "effects/rack/DelayBuffer.h"
#include "effects/zuzir/ZuzirSpaceParts.h"

/**
    The flanger kernel: per channel a line whose length is the longest delay (5 to 50 ms scaled by
    the Delay setting), swept by a raised-cosine LFO in hertz or at a note value of the tempo, read
    with Catmull-Rom interpolation, with feedback of either sign, a soft saturation, a two-pole tone
    filter on the wet signal or the whole output and a width control.
*/
class CFlanger
{
public:
    /** Lines of one second at the rate (0 meaning 44100) are allocated here. */
    explicit CFlanger(int rate);

    /** Sizes the lines for one second at the rate (0 or less refused) and recomputes rates and range. */
    void setSampleRate(float rate);
    /** Zeroes lines and tone states; indexes and phases stay. */
    void reset();
    /**
        0 mix, 1 sync, 2 rate ((fs div 1000) x^2 0.2 Hz, or a note item with sync), 3 depth, 4 delay,
        5 feedback, 6 polarity, 7 width, 8 processing, 9 tone, 10 tone position (x is the menu index).
    */
    void setParameter(int k, float x);
    /** 0 mix, 1 sync, 2 LFO Hz (the raw rate with sync), 4 delay scale x 0.5, 5 feedback ... 10 tone
     * position. */
    float getParameter(int k) const;
    /** Beats per second; values that are not positive and finite are ignored. */
    void setTempo(float beatsPerSecond);
    /** One sample of channel ch into pair[ch] and out (see CChorus::process). */
    void process(int ch, float x, float& out, float* pair);

    int getSampleRate() const { return fs; }
    int getMinimumDelay() const { return minDelay; }
    int getMaximumDelay() const { return maxDelay; }
    int getWriteIndex(int ch) const { return writeIndex[ch & 1]; }
    float getLfoHz() const { return lfoHz; }
    double getSyncFactor() const { return syncFactor; }
    float getDelayScale() const { return delayScale; }

private:
    int fs = 44100;
    DelayBuffer lines[2];
    int writeIndex[2] = {};
    double phase[2] = {};
    const float* table;
    /** Feedback, width, saturation and tone (coefficient 0.5 + 0.49 tone). */
    zuzir::WetStages stages{0.5, 0.49};

    float mix = 0.0f;
    float dryGain = 1.0f;
    float wetGain = 0.0f;
    float depth = 0.0f;
    float syncFlag = 0.0f;
    float lfoHz = 0.0f;
    float rawRate = 0.0f;
    float beatsPerSecond = 2.0f;
    double syncFactor = 0.25;
    float delayScale = 0.01f;
    float lfoValue = 0.5f;
    int minDelay = 0;
    int maxDelay = 1;

    void setRate(float x);
    void setRange(float x);
};
