#pragma once

#include "effects/rack/units/ModelWrapperUnits.h"

/**
    "Precision Compressor" (type 40): the studio compressor model behind an input
    trim. Parameters: 0 "Input", 1 "Ratio", 2 "Sustain", 3 "Release", 4 "Level".
    The multiband compressors use it for each band.
*/
class EffVariMUCompressor : public SingleModelUnit
{
public:
    static constexpr int kNumParams = 5;
    static constexpr int kRatio = 1;
    static constexpr int kLevel = 4;

    EffVariMUCompressor();

    /** "Ratio" shows 1 + 9 x its current value as "%.1f" (the passed value plays no part). */
    void getParameterDisplay (int index, char* text, float value) override;
    /** "Level" is in "dB"; the others as the wrapper labels them. */
    void getParameterLabel (int index, char* text) override;

    /** The registry's default of parameter k (1.0 for "Level", else 0.5). */
    static float paramDefault (int k);
};
