#pragma once

#include "effects/rack/units/DizudodaWrapper.h"

/**
    "Pitch Shifted Echo": a tape-style multi-head echo whose repeats pass through
    the pitch shifter once more on every round. Not a rack type: the composite
    echo unit owns one and drives its 15 parameters.
*/
class EffPitchShiftedEcho : public DizuDodaWrapperWithRateSync
{
public:
    static constexpr int kNumParams = 15;

    EffPitchShiftedEcho();

    bool getEffectName (char* text) override;
    void getParameterName (int index, char* text) override;
    int getParameterKind (int index) override;
    void getMenuItemText (int, int, XjString&) override {}
    int mapParameter (int unitIndex, int modelIndex) override;
    int getRateParameter() override { return 3; }
    int getSyncParameter() override { return 4; }
    int getSyncTable() override { return 0; }
    int getModelRateParameter (int) override { return 4; }
    void setParameter (int index, float value) override;
    int getTailKind() const override;

    /** The 0..1 values of the model's "Pitch" and "Pitch Fine" for a "Pitch" value (+-1200 cents). */
    static void pitchToModelValues (float value, float& semitoneValue, float& fineValue);
};
