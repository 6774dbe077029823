#pragma once

#include "effects/rack/units/StudioTableUnit.h"
#include "foundation/Polyline2D.h"

/*
    The studio compressor and limiter units: each a table unit around one dynamics model.
    "Fairchild 670 Comp" (type 102) and "U-1176 Limiter" (type 104) are plain table units;
    the three below add their own parameter handling and a "Quality" switch.
*/

/** "1950s Tube Compressor" (type 71): the variable-mu limiter with both sections linked,
    a "Studio" selector and a "Quality" switch for its oversampling. */
class Eff1950sTubeCompressor : public StudioTableUnit
{
public:
    Eff1950sTubeCompressor();

    void setParameter (int index, float value) override;
};

/** "Classic 1176 Limiter" (type 73): the FET limiter with inverted attack and release knobs,
    a make-up curve, a revision selector and a "Quality" switch. */
class EffClassicU1176Limiter : public StudioTableUnit
{
public:
    EffClassicU1176Limiter();

    void setParameter (int index, float value) override;
    void getParameterDisplay (int index, char* text, float value) override;
    void getParameterLabel (int index, char* text) override;

    /** The model's 0..1 "Output" for a "Make-Up Gain" value. */
    float makeUpValue (float value) const { return makeUpCurve.valueAt (value); }

private:
    Polyline2D makeUpCurve;
};

/** "Optical Leveling Amp" (type 84): the optical leveller in stereo with a model switch and a
    "Quality" switch. */
class EffOpticalLevelingAmp : public StudioTableUnit
{
public:
    EffOpticalLevelingAmp();

    void setParameter (int index, float value) override;
};

/** Registers types 71, 73, 84, 102 and 104. */
void registerStudioDynamicsUnits();
