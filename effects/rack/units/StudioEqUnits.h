#pragma once

#include "effects/rack/units/StudioTableUnit.h"
#include "foundation/Polyline2D.h"

/*
    The studio equaliser and console units: table units around the two console equaliser
    models and the passive program equaliser. "Classic AP-550 EQ" (type 101) and
    "Ravedav Iziz Udidude" (type 82) are plain table units.
*/

/** "1970s Class-A Console" (type 70): the console equaliser with all bands on, value texts in
    dB and Hz, and a "Quality" switch for its oversampling. */
class Eff1970sClassAConsole : public StudioTableUnit
{
public:
    Eff1970sClassAConsole();

    void getParameterDisplay (int index, char* text, float value) override;
    void getParameterLabel (int index, char* text) override;

private:
    Polyline2D freqLoCurve, freqMidCurve, freqHiCurve;
};

/** The channel-strip equaliser units ("Classic NV-1084 EQ", type 103, and the base of
    "Vintage British Desk"): "Input" and "Mic Pre" set the model's gain together, and the
    ends of the "HPF" and "LPF" knobs mute their filters. */
class BritishDeskEq : public StudioTableUnit
{
public:
    explicit BritishDeskEq (const StudioUnitTable& table);

    void setParameter (int index, float value) override;
};

/** "Vintage British Desk" (type 72): the channel strip with value texts in dB and Hz and a
    "Quality" switch for its oversampling. */
class EffVintageBritishDesk : public BritishDeskEq
{
public:
    EffVintageBritishDesk();

    void getParameterDisplay (int index, char* text, float value) override;
    void getParameterLabel (int index, char* text) override;

private:
    Polyline2D freqLoCurve, freqMidCurve, freqHiCurve, hpfCurve, lpfCurve;
};

/** "Rovadev Aruz 2-Oviz" (type 81): the program equaliser's two-band section; the low boost
    and attenuation knobs reach the model through a curve. */
class EffClassicTube2Band : public StudioTableUnit
{
public:
    EffClassicTube2Band();

    void setParameter (int index, float value) override;
    void getParameterDisplay (int index, char* text, float value) override;

    /** The model's 0..1 value for a low boost or attenuation knob value. */
    float boostValue (float value) const { return boostCurve.valueAt (value); }

private:
    Polyline2D boostCurve;
};

/** "Voduviz Ezed Idevizu" (type 83): the program equaliser's cut filters, with an input
    clipper that is off at the knob's minimum. */
class EffClassicTubeFilters : public StudioTableUnit
{
public:
    EffClassicTubeFilters();

    void setParameter (int index, float value) override;
    void getParameterDisplay (int index, char* text, float value) override;
    void getParameterLabel (int index, char* text) override;
};

/** Registers types 70, 72, 81, 82, 83, 101 and 103. */
void registerStudioEqUnits();
