#pragma once

#include "effects/rack/units/DizudodaWrapper.h"
#include "dsp/LatencyDelayLine.h"

/*
    The three reverb units around the plate, spring and inverse reverb models.
    Each holds its model in slot 0 and rings on after its input stops.
*/

/** "Plate Reverb" (type 106): the plate model with a dry/wet crossfade of its own. */
class EffPlateReverb : public DizudodaWrapper
{
public:
    static constexpr int kNumParams = 15;

    EffPlateReverb();

    void process (float* const* in, float* const* out, int frames) override;
    void setParameter (int index, float value) override;
    void reset() override;
    void setSampleRate (float rate) override;
    bool getEffectName (char* text) override;
    void getParameterName (int index, char* text) override;
    int getParameterKind (int) override { return 0; }
    void getMenuItemText (int, int, XjString&) override {}
    int mapParameter (int unitIndex, int modelIndex) override;
    int getTailKind() const override { return 1; }

    /** A gain that glides toward its target by a fixed step per sample; -1 means unset. */
    struct Ramp
    {
        float target = -1.0f;
        float step = 0.001f;
        float current = -1.0f;
        void retarget (float t);
        float next();
    };

    const Ramp& getWetGain() const { return wetGain; }
    const Ramp& getDryGain() const { return dryGain; }

private:
    void processChunk (float* const* in, float* const* out, int frames);

    float dryBuffer[2][128] = {};
    /** Keeps the dry signal in line with the model's output, whatever the model's delay. */
    LatencyDelayLine dryDelay;
    Ramp wetGain, dryGain;
};

/** "Spring Verb 2" (type 107): the spring model with a menu of springs and three stage switches. */
class EffDizudodaSpringVerb : public DizudodaWrapper
{
public:
    static constexpr int kNumParams = 13;

    EffDizudodaSpringVerb();

    /** The wrapper's, and for the three stage switches (10..12) the model's stages, each on above 0.5. */
    void setParameter (int index, float value) override;
    /** Model and Tension load a spring response. */
    bool parameterLoads (int index) const override { return index == 1 || index == 5; }
    /** Loads the response of a model or tension off the audio thread; the setting then only switches. */
    void prepareParameter (int index, float value) override;
    bool getEffectName (char* text) override;
    void getParameterName (int index, char* text) override;
    int getParameterKind (int index) override;
    void getMenuItemText (int index, int item, XjString& text) override;
    int mapParameter (int unitIndex, int modelIndex) override;
    int getTailKind() const override { return 1; }
};

/** "Inverse Reverb" (type 79): the reverse-envelope reverb model with a plain parameter map. */
class EffReverbInverse : public DizudodaWrapper
{
public:
    static constexpr int kNumParams = 9;

    EffReverbInverse();

    bool getEffectName (char* text) override;
    void getParameterName (int index, char* text) override;
    int getParameterKind (int) override { return 0; }
    void getMenuItemText (int, int, XjString&) override {}
    int mapParameter (int unitIndex, int modelIndex) override;
    int getTailKind() const override { return 1; }
};

/** Registers the plate, spring and inverse reverb types. */
void registerReverbUnits();
