#pragma once

#include "effects/rack/units/DizudodaWrapper.h"

/** "Magnetic Echo" (type 77): the multi-head tape echo model, its delay time optionally following the tempo. */
class EffMagneticEcho : public DizuDodaWrapperWithRateSync
{
public:
    static constexpr int kNumParams = 14;

    EffMagneticEcho();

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
    /** A tempo of 0, below or NaN is refused: the last good tempo stays. */
    void setTempo (float bpm) override;
    void getParameterDisplay (int index, char* text, float value) override;
    void getParameterLabel (int index, char* text) override;
    /** 2 (long) while noise or strong feedback keeps it sounding, else 1. */
    int getTailKind() const override;
    unsigned char* getTailFlag() override { return &tailFlag; }

private:
    unsigned char tailFlag = 0;
};

/** Registers the "Magnetic Echo" type. */
void registerMagneticEchoUnit();
