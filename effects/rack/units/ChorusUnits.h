#pragma once

#include "effects/rack/units/StompWrapperUnits.h"

/*
    The two units around the multi-mode chorus model: "Dimension Chorus" exposes its
    dimension section; "Chameleon Chorus" spreads one rate, depth and colour over the
    dimension, ensemble and symphonic sections and picks the section with "Mode".
*/

/** "Dimension Chorus" (type 85): "Mode" 1 to 4 presses one of the section's four mode buttons. */
class EffDimensionChorus : public RateSyncTableUnit
{
public:
    EffDimensionChorus();
    void setParameter (int index, float value) override;
};

/** "Chameleon Chorus" (type 86): every section follows "Rate", "Depth", "Color" and "Sync";
    "Mode" chooses the sounding section, whose values the value texts show. */
class EffChameleonChorus : public RateSyncTableUnit
{
public:
    EffChameleonChorus();
    void setParameter (int index, float value) override;
    void getParameterDisplay (int index, char* text, float value) override;

    /** The section of the current "Mode", 0..2 (larger items play the last section, as the model clamps them). */
    int currentSection();
};

/** Registers the two chorus types. */
void registerChorusUnits();
