#pragma once

/** Frequencies handed to a design are kept at or below this fraction of the sample rate
    (a NaN frequency too), so that no design reaches or passes half the rate. */
constexpr float kMaxDesignFraction = 0.49f;

/** Limits a design frequency in Hz to 0.49 of the sample rate. */
float clampDesignFrequency (float frequency, float sampleRate);
/** The analog frequency whose bilinear image lies at frequency (limited to 0.49 of the rate first):
    tan (pi f / fs) fs / pi, which may lie past half the rate. */
float prewarpDesignFrequency (float frequency, float sampleRate);

/** A first-order IIR section with its own sample rate: y = b0 x + b1 x1 + a1 y1 (a1 stored
    with the sign with which it is added). Designs map an analog prototype by the bilinear
    transform s = 2 fs (1 - z^-1) / (1 + z^-1), without prewarping. */
struct BilinSection
{
    float fs = 44100.0f;
    float x1 = 0.0f;
    float y1 = 0.0f;
    float b0 = 1.0f;
    float b1 = 0.0f;
    float a1 = 0.0f;

    /** The three coefficients (b0, b1, a1), in the order the filter stacks load them. */
    const float* coefficients() const { return &b0; }

    /** Filters 32 samples in place. */
    void process (float* block);
    /** Filters 32 samples from in to out. */
    void processBlock (float* out, const float* in);
    /** Zeroes x1 and y1. */
    void clearState() { x1 = y1 = 0.0f; }
    /** Filters one sample, for owners that change coefficients or feed back within a block. */
    float processSample (float x)
    {
        const float y = b0 * x + b1 * x1 + a1 * y1;
        x1 = x;
        y1 = y;
        return y;
    }
    /** The first-order all-pass (k + z^-1) / (1 + k z^-1). */
    void setAllPass (float k)
    {
        b0 = k;
        b1 = 1.0f;
        a1 = -k;
    }
    /** b0 = 1, b1 = a1 = 0; the state is left alone. */
    void setIdentity();

    /** Magnitude of the response at f Hz. */
    float magnitudeAt (float f) const;
    /** Scales b0 and b1 by 10^(dB/20); cumulative. */
    void setGainDb (float dB);

    /** (A s + B) / (C s + D) by the plain bilinear transform; identity when C is 0. */
    void setAnalogCoefficients (float A, float B, float C, float D);
    /** As setAnalogCoefficients, after matchAnalog has corrected the prototype. */
    void setAnalog (float A, float B, float C, float D);
    /** Turns (A, B, C, D) into a prototype (A', B', 1, D') whose digital response keeps the
        analog magnitude at half the sample rate. */
    void matchAnalog (float A, float B, float C, float D, float& outA, float& outB, float& outD) const;

    void setLowPass (float f);
    void setHighPass (float f);
    /** Corrected low-pass w / (s + w). */
    void setLowPassAnalog (float f);
    /** Gain 1 at DC and ratio at high frequencies. */
    void setHighShelf (float f, float ratio);
    /** Gain ratio at DC and 1 at high frequencies. */
    void setLowShelf (float f, float ratio);
    /** Stores the sample rate, then a low-pass at 1 / (2 pi seconds). */
    void setTimeConstant (float sampleRate, float seconds);
    /** Gain 1/sqrt(ratio) at DC, sqrt(ratio) at high frequencies, 1 at f. */
    void setTilt (float f, float ratio);
};
