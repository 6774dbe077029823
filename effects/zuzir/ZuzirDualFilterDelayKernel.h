#pragma once

#include "effects/models/BiquadSection.h"
#include "effects/rack/DelayBuffer.h"
#include "effects/zuzir/ZuzirSpaceParts.h"
#include "dsp/LinearRamp.h"

/**
    The radio delay's kernel: per channel a line of ten seconds, read at a time in milliseconds
    and filtered by a high-pass and a low-pass section with a shared Q; a drive stage can sit in
    front, and the loop switch chooses whether the driven signal enters the line. Dry and wet
    gains move at 0.001 per call.
*/
class CDualFilterDelay
{
public:
    /** Longest delay in milliseconds; the lines hold ten seconds at the rate. */
    static constexpr float kMaxDelayMs = 10000.0f;

    /** Lines for the rate (0 meaning 44100) are allocated here. */
    explicit CDualFilterDelay(int rate);

    /**
        0 mix, 1 left and 2 right delay in ms (0..10000; infinite or NaN taken as 10000), 3 feedback,
        4 low-pass 21900x^2 + 100 Hz, 5 high-pass 9980x^2 + 20 Hz, 6 Q 2.5x + 0.5, 7 drive, 8 loop switch.
    */
    void setParameter(int k, float x);
    /** 0 mix, 1 and 2 the delays, 3 feedback, 4 to 6 low-pass, high-pass and Q times 0.01, 7 drive, 8 loop.
     */
    float getParameter(int k) const;
    /** One sample of channel ch. */
    float process(int ch, float x);
    /** Zeroes lines and filter states when anything ran since the last clear. */
    void clear();
    /**
        Sizes the lines for ten seconds at the rate and redesigns the filters. A rate that is not a
        positive number is refused (false) and the kernel keeps its rate and lines.
    */
    bool setSampleRate(float rate);
    /** Both sections of a channel from the stored frequencies and Q. */
    void designFilters(int ch);

    int getSampleRate() const { return fs; }
    int getLineLength() const { return lines[0].length; }
    const BiquadSection& getSection(int ch, int k) const { return sections[ch & 1][k & 1]; }

private:
    int fs = 44100;
    DelayBuffer lines[2];
    float delayMs[2] = {};
    BiquadSection sections[2][2];
    double q = 0.5;
    double highPassHz = 100.0;
    double lowPassHz = 2000.0;
    float mix = 0.0f;
    float feedback = 0.0f;
    zuzir::DriveStage drive;
    float loop = 0.0f;
    LinearRamp wetRamp, dryRamp;
    bool processed = true;
};
