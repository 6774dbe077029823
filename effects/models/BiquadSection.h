#pragma once

/** A second-order IIR section in direct form I with its own sample rate:
    y = b0 x + b1 x1 + b2 x2 + a1 y1 + a2 y2 (a1, a2 stored with the sign with which they
    are added). Designs map an analog prototype by the bilinear transform without
    prewarping; design frequencies are kept at or below 0.49 of the sample rate. */
struct BiquadSection
{
    float x1 = 0.0f;
    float x2 = 0.0f;
    float y1 = 0.0f;
    float y2 = 0.0f;
    float b0 = 1.0f;
    float b1 = 0.0f;
    float b2 = 0.0f;
    float a1 = 0.0f;
    float a2 = 0.0f;
    float fs = 44100.0f;

    /** The five coefficients (b0, b1, b2, a1, a2), in the order the filter stacks load them. */
    const float* coefficients() const { return &b0; }

    /** Filters 32 samples in place. */
    void process (float* block);
    /** Filters 32 samples of blockA through a and of blockB through b in place at once, each exactly as
        process would (two channels' sections side by side run about twice as fast). */
    static void processPair (BiquadSection& a, float* blockA, BiquadSection& b, float* blockB);
    /** As processPair, for four sections and blocks (all four distinct). */
    static void processQuad (BiquadSection* const s[4], float* const blocks[4]);
    /** Filters 32 samples from in to out. */
    void processBlock (float* out, const float* in);
    /** In place, for a section made by setBandPass: y = b0 (x - x2) + a1 y1 + a2 y2. */
    void processBandPass (float* block);
    void clearState() { x1 = x2 = y1 = y2 = 0.0f; }
    /** Filters one sample, for owners that change coefficients or feed back within a block. */
    float processSample (float x)
    {
        const float y = b0 * x + b1 * x1 + b2 * x2 + a1 * y1 + a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
    /** b0 = 1, every other coefficient 0; the state is left alone. */
    void setIdentity();

    /** Magnitude of the response at f Hz, evaluated in double precision. */
    float magnitudeAt (float f) const;
    /** Scales b0, b1 and b2 by 10^(dB/20); cumulative. */
    void setGainDb (float dB);

    /** (a s^2 + b s + c) / (d s^2 + e s + f) by the plain bilinear transform. */
    void setAnalogCoefficients (double a, double b, double c, double d, double e, double f);
    /** w^2 / (s^2 + damping w s + w^2). */
    void setLowPass (float f, float damping);
    /** s^2 / (s^2 + damping w s + w^2). */
    void setHighPass (float f, float damping);
    /** damping w s / (s^2 + damping w s + w^2): unity gain at f. */
    void setBandPass (float f, float damping);
    void setNotch (float f, float damping);
    /** Peak of +-dB at f, symmetric for boost and cut; identity within 0.01 dB. */
    void setPeak (float dB, float f, float Q);
    /** The boost form of setPeak for any sign of dB. */
    void setPeakBoost (float dB, float f, float Q);
    /** Gain 1 at DC and 10^(dB/20) at high frequencies. */
    void setHighShelf (float dB, float f, float Qb, float Qc);
    /** Gain 10^(dB/20) at DC and 1 at high frequencies. */
    void setLowShelf (float dB, float f, float Qb, float Qc);
    /** Gain 10^(-dB/40) at DC, 10^(dB/40) at high frequencies, 1 at f. */
    void setTilt (float dB, float f, float Qb, float Qc);
    /** Two first-order shelves: DC gain ratio1, a step by ratio2 at f2. */
    void setShelfRatio (float f1, float ratio1, float f2, float ratio2);
    /** Band pass between fLow and fHigh (the upper edge prewarped). */
    void setBandPassEdges (float fLow, float fHigh);
    /** (A s + B) / (C s + D) by the plain bilinear transform; identity when C is 0. */
    void setFirstOrder (float A, float B, float C, float D);
    /** Product of two corrected first-order designs. */
    void setFromPoles (float A1, float B1, float C1, float D1, float A2, float B2, float C2, float D2);
    /** Product of two plain first-order designs. */
    void setFromFirstOrderPair (float A1, float B1, float C1, float D1, float A2, float B2, float C2, float D2);
    /** (a s^2 + b s + c) / (d s^2 + e s + f); real roots are designed as corrected
        first-order pairs, complex ones by the plain transform. d must be non-zero. */
    void setFromQuadratics (float a, float b, float c, float d, float e, float f);

    /** The gain and pass designs matched to the analog response at f: f is limited to 0.49
        of the sample rate, then prewarped to tan (pi f / fs) fs / pi, which may lie past
        half the rate (the designs then take it as it is). */
    void setPeakPrewarped (float dB, float f, float Q);
    void setHighShelfPrewarped (float dB, float f, float Qb, float Qc);
    void setLowShelfPrewarped (float dB, float f, float Qb, float Qc);
    void setLowPassPrewarped (float f, float damping);
    void setHighPassPrewarped (float f, float damping);
    void setTiltPrewarped (float dB, float f, float Qb, float Qc);

private:
    /** The analog frequency whose plain bilinear image lies at f (f limited first). */
    float prewarp (float f) const;
    /** The designs at an analog frequency taken as given. */
    void designPeak (float dB, float f, float Q);
    void designHighShelf (float dB, float f, float Qb, float Qc);
    void designLowShelf (float dB, float f, float Qb, float Qc);
    void designLowPass (float f, float damping);
    void designHighPass (float f, float damping);
    void designTilt (float dB, float f, float Qb, float Qc);

    struct PoleTerms
    {
        double w2, kk, dwk, v;
    };
    PoleTerms setPoles (float f, float damping);
    template <bool bandPass>
    void processInPlace (float* block);
    /** Identity for a gain within 0.01 dB of unity; true when it was set. */
    bool setIdentityWhenFlat (float dB);
    void setProduct (const float* first, const float* second);
};
