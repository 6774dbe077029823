#pragma once

#include "effects/rack/EffModule.h"
#include "engine/modulation/LFO.h"
#include "engine/modulation/ModalFilter.h"

/**
    "Power Filter" (type 14): the dual resonant modal filter in one of nine configurations
    (types 5..13), with cutoff, resonance, width, drive and level, and two sine LFOs that
    raise the cutoff and swing the width once per block, free or synced to the tempo.
*/
class PowerFilter : public EffModule
{
public:
    static constexpr int kNumParams = 13;
    /** Items of the "Type" menu. */
    static constexpr int kNumTypes = 9;

    PowerFilter();

    void process(float* const* in, float* const* out, int frames) override;
    void setSampleRate(float hz) override;
    /** A synced LFO follows the new tempo. */
    void setTempo(float bpm) override;
    void getParameterDisplay(int index, char* text, float value) override;
    void setParameter(int index, float value) override;
    float getParameter(int index) const override;
    bool getEffectName(char* text) override;
    void getParameterName(int index, char* text) override;
    void reset() override;
    /** The modal filter's 32-sample lag plus its own delay. */
    int getLatency() override { return 35; }

    /** Registry answers. */
    static int paramKind(int k);
    static float paramDefault(int k);
    static bool menuItemText(int k, int j, char* text);

    /** The filter, for tests that read its settings. */
    const ZovidiraModalFilter& getFilter() const { return filter; }

private:
    void setupCutoffLfo();
    void setupWidthLfo();

    ZovidiraModalFilter filter;
    float cutoff = 1.0f, resonance = 0.2f, width = 0.5f, drive = 0.5f, level = 0.5f;
    float cutoffRate = 0.5f, cutoffDepth = 0.0f, widthRate = 0.5f, widthDepth = 0.0f;
    int filterType = 0;
    int cutoffSync = 1, widthSync = 1;
    LFO cutoffLfo, widthLfo;
    /** Second channel of a mono call. */
    float spare[128] = {};
};
