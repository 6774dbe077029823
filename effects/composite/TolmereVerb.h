#pragma once

#include "effects/composite/MacroComposite.h"

class EffClassicTubeFilters;
class EffSolarShimmer;
class EffVelvetVerb;

/**
    The T-verb (type 98): a velvet reverb or a solar shimmer, as the "Type" preset picks, then the
    preset's level, tube cut filters, the output level on the wet path and the dry/wet mix. A preset
    rewrites a row of the chosen reverb's parameters; "Decay" and "Sauce" act on both reverbs on top.
*/
class EffTolmereVerb : public MacroComposite
{
public:
    static constexpr int kPresets = 11;

    EffTolmereVerb();

    /** The longer of the two reverbs' tail kinds. */
    int getTailKind() const override;

    static const DizurezezDescription& description();

    /** The preset now in use, 0..10. */
    int getPreset() const { return presetIndex; }
    /** True while the velvet reverb runs (presets 0 to 7), false for the shimmer. */
    bool usesVelvet() const { return useVelvet; }

protected:
    void applyParameter(int index, float x) override;
    void processWet(float* const* channels, int frames) override;
    bool displayText(int index, float x, char* text) override;

private:
    void applyPreset(float x);

    EffVelvetVerb& velvet;
    EffSolarShimmer& shimmer;
    EffClassicTubeFilters& filters;
    MacroCurve curves[3];
    CompositeRamp output;
    int presetIndex = 0;
    bool useVelvet = true;
};
