#pragma once

#include "effects/rack/EffModule.h"

#include <memory>

/*
    Inner units whose headers bring in the voice engine's LFO, made where the composite frame's
    headers are not seen (both declare a SineTable). Each is built with a null host and seeded:
    parameter j takes seeds[j], or the registry default of its type where the seed is not >= 0.
*/

/** Sets parameter j of unit to seeds[j], or to defaultOf(j) where the seed is not >= 0. */
void seedInnerUnit(EffModule& unit, const float* seeds, float (*defaultOf)(int));

/** The chorus unit (13 parameters), reset once before its seeds. */
std::unique_ptr<EffModule> makeSeededChorus(const float* seeds);
/** The multi-mode power filter (13 parameters). */
std::unique_ptr<EffModule> makeSeededPowerFilter(const float* seeds);
