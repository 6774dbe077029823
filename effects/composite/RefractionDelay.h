#pragma once

#include "effects/composite/CompositeUnit.h"

class CZuzir_Chorus;
class CZuzir_Imager;
class EffClassicTubeFilters;
class EffDizurezezStereoDelay;
class EffReverbInverse;

/**
    The refraction delay (type 65): an inverse reverb, a chorus, the stereo delay and the tube
    cut filters in series, then, unless "Spread" offsets the right channel, the stereo imager; an
    output level and the dry/wet mix close it. In "Center" mode a "Spread" above its middle delays
    the right channel by up to 100 ms in place of the imager.
*/
class EffRefractionDelay : public CompositeUnit
{
public:
    EffRefractionDelay();

    void setParameter(int index, float value) override;
    /** Stores the tempo and passes it to the stereo delay. */
    void setTempo(float bpm) override;
    void getParameterDisplay(int index, char* text, float value) override;
    void getParameterLabel(int index, char* text) override;
    /** 2 when "Time" or "Feedback" is above its middle, else 1. */
    int getTailKind() const override;

    static const DizurezezDescription& description();

    /** The right channel's extra delay in milliseconds for a "Spread" value s above its middle. */
    static int spreadMilliseconds(float s);
    /** Whether the imager runs (it does unless the right channel takes the spread offset). */
    bool isImagerOn() const { return imagerOn; }
    /** The output gain's target. */
    float getOutputGain() const { return output.target(); }

protected:
    void processWet(float* const* channels, int frames) override;

private:
    void updateSpread();
    /** Whether the stereo delay follows the tempo: it reads its switch as on above 0.01. */
    bool delaySynced() const;
    /** True with the spread offset's text when "Center" mode delays the right channel. */
    bool spreadOffsetShown() const;
    /** The inner unit and index that show the value text of parameter index; null for the unit's own. */
    EffModule* forwardedText(int index, int& innerIndex) const;

    EffReverbInverse& inverse;
    CZuzir_Chorus& chorus;
    EffDizurezezStereoDelay& delay;
    EffClassicTubeFilters& filters;
    CZuzir_Imager& imager;
    MacroCurve curves[2];
    CompositeRamp output;
    bool imagerOn = false;
};
