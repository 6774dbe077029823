#pragma once

#include "effects/rack/EffModule.h"
#include "engine/modulation/FilterModule.h"
#include "engine/modulation/FilterModuleSettings.h"
#include "dsp/WaveShaperCore.h"
#include "dsp/XjAudioBuffer.h"

/**
    "Toxic Smasher" (type 51): per channel a sample-rate reducer, bit crusher and waveshaper
    (the layer waveshaper core), with one of the instrument's filter types before or after it,
    and an unramped dry/wet mix.
*/
class ToxicSmasher : public EffModule
{
public:
    static constexpr int kNumParams = 14;

    ToxicSmasher();

    void processBuffers(XjAudioBuffer& block) override;
    void setSampleRate(float hz) override;
    void getParameterDisplay(int index, char* text, float value) override;
    void setParameter(int index, float value) override;
    bool getEffectName(char* text) override;
    void getParameterName(int index, char* text) override;

    /** Shaper type and kind of a shaper menu choice m: type 2 for odd m, 1 for even; kind (5 m) mod 6 + 1. */
    static void shaperFor(int m, int& type, int& kind);

    /** Registry answers. */
    static int paramKind(int k);
    static float paramDefault(int k);
    static bool menuItemText(int k, int j, char* text);

private:
    void runCores(XjAudioBuffer& block);
    void runFilter(XjAudioBuffer& block);

    FilterModuleSettings settings;
    FilterModule filter;
    WaveShaperCore cores[2];
    int shaperMode = 1;
    float depth = 1.0f, gain = 1.0f, shaperMix = 1.0f, crush = 1.0f, reduce = 1.0f, animation = 1.0f, force = 1.0f;
    XjAudioBuffer dry{2};
};
