#pragma once

#include "effects/composite/MacroComposite.h"

class EffDizurezezGranularReverb;
class EffDizurezezMatrixReverb4x4;
class EffMagneticEcho;
class EffPitchShifter;
class EffTubeSaturator;

/**
    The solar shimmer (type 64): a pitch shifter (an octave up), a tape echo, the granular reverb and
    the small matrix reverb in that order, a level compensation for "Decay", "Density" and "Tone", a
    tube saturator that "Quality" switches in, the output level and the dry/wet mix.
*/
class EffSolarShimmer : public MacroComposite
{
public:
    EffSolarShimmer();

    /** 2 when "Decay" or "Trails" is above its middle, else 1. */
    int getTailKind() const override;

    static const DizurezezDescription& description();

    /** The target of the level compensation gain. */
    float getLevelGain() const { return level.target(); }
    bool usesSaturator() const { return saturatorOn; }

protected:
    void applyParameter(int index, float x) override;
    void processWet(float* const* channels, int frames) override;
    bool displayText(int index, float x, char* text) override;

private:
    void updateLevelCompensation();

    EffPitchShifter& pitchShifter;
    EffMagneticEcho& echo;
    EffDizurezezGranularReverb& granular;
    EffDizurezezMatrixReverb4x4& matrix;
    EffTubeSaturator& saturator;
    MacroCurve curves[7];
    bool saturatorOn = false;
    CompositeRamp level, output;
};
