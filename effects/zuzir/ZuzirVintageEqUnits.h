#pragma once

#include "effects/zuzir/ZuzirUnit.h"
#include "effects/zuzir/ZuzirVintageEq.h"

/**
    The vintage two-band equalizer (effect type 7): low boost and attenuation at one of seven
    frequencies, a high boost of adjustable width at one of ten, and a high attenuation at its
    own frequency. No output level.
*/
class CZuzir_PEQ2B : public ZuzirUnit
{
public:
    CZuzir_PEQ2B();
    static const ZuzirDescription& description();

    /** Zeroes the section histories. */
    void reset() override { eq.clear(); }
    const C_PEQ2B& kernel() const { return eq; }

protected:
    void applyParameter (int index, float x) override;
    void displayText (int index, char* text) override;
    void render (float* const* in, float* const* out, int frames, int channels, bool replacing) override;
    void sampleRateChanged (int rate) override { eq.setSampleRate (rate); }

private:
    C_PEQ2B eq {kZuzirReferenceRate};
    int lowItem = 0;
    int highItem = 0;
};

/**
    The vintage three-band equalizer (effect type 8): low shelf, mid peak and high shelf, each
    at a frequency chosen from a menu, Q 1, and an output level. The low gain's range follows
    the low frequency at the moment the gain is set.
*/
class CZuzir_PEQ2A : public ZuzirUnit
{
public:
    CZuzir_PEQ2A();
    static const ZuzirDescription& description();

    /** Zeroes the section histories. */
    void reset() override { eq.clear(); }
    float getFrequency (int band) const { return frequencies[band]; }
    float getGainDb (int band) const { return gains[band]; }
    float getOutputGain() const { return outputGain; }

protected:
    void applyParameter (int index, float x) override;
    void displayText (int index, char* text) override;
    void render (float* const* in, float* const* out, int frames, int channels, bool replacing) override;
    void sampleRateChanged (int rate) override { eq.setSampleRate (rate); }

private:
    C_PEQ2A eq {kZuzirReferenceRate};
    /** Low, mid and high section frequencies (Hz) and gains (dB). */
    float frequencies[3] = {};
    float gains[3] = {};
    float outputGain = 0.0f;
};
