#pragma once

#include "effects/rack/EffModule.h"
#include "effects/rack/units/EffFlanger.h"
#include "dsp/GainRampState.h"
#include "dsp/XjAudioBuffer.h"

/**
    "Quad Resonators" (type 49): four flangers at their least modulation depth, each tuned by
    a delay from a root note plus its own pitch offset, sharing feedback, polarity and tone,
    panned apart and added to the dry signal. The unit rings on after its input stops.
*/
class QuadResonators : public EffModule
{
public:
    static constexpr int kNumParams = 15;
    static constexpr int kResonators = 4;
    /** Items of the "Root Note" menu: C1 .. C6. */
    static constexpr int kRootItems = 61;

    QuadResonators();

    void process(float* const* in, float* const* out, int frames) override;
    void setSampleRate(float hz) override;
    void getParameterDisplay(int index, char* text, float value) override;
    void setParameter(int index, float value) override;
    bool getEffectName(char* text) override;
    void getParameterName(int index, char* text) override;
    void reset() override;

    /** Semitone offset of a "Pitch" value: -24 at 0, floor(49 x) - 24 inside, +24 at 1. */
    static int pitchOffset(float x);
    /** The MIDI note resonator k is tuned to. */
    int noteOf(int k) const;
    /** The "maximum delay" value resonator k was last given. */
    float delayValueOf(int k) const { return resonators[k].getParameter(4); }

    /** Registry answers. */
    static int paramKind(int k);
    static float paramDefault(int k);
    static bool menuItemText(int k, int j, char* text);

private:
    void tune(int k);

    EffFlanger resonators[kResonators];
    /** Each resonator's output block. */
    XjAudioBuffer buffers[kResonators];
    GainRampState dryGain;
    /** The root menu item in force; a value past the menu leaves it. */
    int rootItem = 0;
    float lastToneCutoff = 10000.0f;
    /** Second channel of a mono call. */
    float spare[128] = {};
};
