#pragma once

/** Four-stage ladder low-pass tuned by a cubic polynomial and a resonance table, with a
    morphing form that crossfades between five response taps (low-pass, band-pass-like,
    high-pass, a notch-like tap and the low-pass again). Filters one channel in place. */
class LadderFilter
{
public:
    /** Sets the sample rate and clears the state. */
    void setSampleRate(float sr);
    /** Coefficients for a cutoff in Hz and a resonance 0..1. */
    void setCutoff(float cutoffHz, float resonance);
    /** In place; morph above 0.001 runs processMorph, else the plain low-pass. */
    void process(float* samples, int n, float morph);
    /** In place: morph 0 low-pass, 0.25 tap 1, 0.5 high-pass, 0.75 tap 3, 1 low-pass. */
    void processMorph(float* samples, int n, float morph);

    float g = 0.0f;
    float k = 0.0f;
    float s1 = 0.0f;
    float s2 = 0.0f;
    float s3 = 0.0f;
    float s4 = 0.0f;
    float fb = 0.0f;
    float c = 0.0f;
    float sampleRate = 44100.0f;
    float outputGain = 1.0f;

private:
    void flushState();
    /** One sample through the four stages: the third stage's output t3 and the ladder output o;
        updates the stage states and the feedback. */
    void step(float x, float& t3, float& o)
    {
        const float u = (0.257f * x - fb) * 0.25f;
        const float t1 = u + (u - s1) * g;
        const float e2 = t1 + s1;
        const float t2 = e2 + (e2 - s2) * g;
        const float e3 = t2 + s2;
        t3 = e3 + (e3 - s3) * g;
        const float e4 = t3 + s3;
        const float t4 = e4 + (e4 - s4) * g;
        o = t4 + s4;
        fb = o * k;
        s1 = t1;
        s2 = t2;
        s3 = t3;
        s4 = t4;
    }
};
