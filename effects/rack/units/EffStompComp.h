#pragma once

#include "effects/models/Clipper.h"
#include "effects/rack/units/DizudodaWrapper.h"
#include "dsp/GainRampState.h"

/**
    "Stomp Comp": the compressor-pedal wrapper unit ("Input", "Sustain", "Release" drive the
    model; "Level" is the unit's own ramped output gain). It passes audio through to its level
    stage while its model is not built. The output swings no further than the pedal's rails
    (+-kRail, soft from half of it): a transient that meets the compressor fully open, before
    its detector reacts, would otherwise leave with up to 48 dB of gain. It starts at the
    registry's defaults. The envelope filter and "Crying Wah" own one.
*/
class EffStompComp : public DizudodaWrapper
{
public:
    static constexpr int kNumParams = 4;
    /** The largest output magnitude. */
    static constexpr float kRail = 8.0f;

    EffStompComp();

    void process(float* const* in, float* const* out, int frames) override;
    void getParameterDisplay(int index, char* text, float value) override;
    bool getEffectName(char* text) override;
    void getParameterName(int index, char* text) override;
    int getParameterKind(int) override { return 0; }
    void getMenuItemText(int, int, XjString&) override {}
    int mapParameter(int unitIndex, int modelIndex) override;

private:
    GainRampState levelRamp;
    Clipper rail;
    /** Second channel of a mono call. */
    float spare[128] = {};
};
