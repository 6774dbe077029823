#pragma once

#include "effects/rack/units/DizudodaWrapper.h"

/** "Solid State Mix Buss" (type 74) and "Solid State Buss Comp" (type 105): the bus compressor model with a
    plain parameter map; the two differ only in their name. */
class EffSolidStateBussComp : public DizudodaWrapper
{
public:
    static constexpr int kNumParams = 15;

    explicit EffSolidStateBussComp (const char* effectName = "Solid State Mix Buss");

    bool getEffectName (char* text) override;
    void getParameterName (int index, char* text) override;
    int getParameterKind (int index) override;
    void getMenuItemText (int, int, XjString&) override {}
    int mapParameter (int unitIndex, int modelIndex) override;

private:
    const char* effectName;
};

/** Registers the two bus compressor types. */
void registerSolidStateBussUnits();
