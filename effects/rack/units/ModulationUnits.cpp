/*
 * Turns a rate knob into an LFO frequency and registers the modulation units under their type
 * numbers. Each registration pairs a factory from the make template with the unit's own static
 * answer functions.
 */
#include "effects/rack/units/ModulationUnits.h"

#include "effects/rack/EffectTypeRegistry.h"
#include "effects/rack/EffectValueTexts.h"
#include "effects/rack/units/EffChorus.h"
#include "effects/rack/units/EffFlanger.h"
#include "effects/rack/units/EffPhaser.h"
#include "effects/rack/units/VOdizOvuvor.h"
#include "effects/rack/units/VintageTremolo.h"
#include "effects/rack/units/ZazeradHalcyraVST.h"

#include <cmath>

float modulationRateHz(float x, bool synced, float tempo)
{
    // Written as a negated test so that a NaN tempo, which fails the comparison, also stops the
    // LFO.
    if (synced && !(tempo > 0.0f && std::isfinite(tempo))) return 0.0f;
    const float hz = rateInHz(x, synced, tempo);
    // A NaN rate fails the comparison and gives 0 as well.
    return hz > 0.0f ? std::min(hz, 100.0f) : 0.0f;
}

namespace
{
template <class Unit>
EffModule* make(int)
{
    return new Unit();
}
} // namespace

void registerModulationUnits()
{
    // The answers are in the order kind, default, menu text; a null marks one that the class does
    // not supply here.
    registerEffectUnitClass(17, make<ZazeradHalcyraVST>,
                            {ZazeradHalcyraVST::paramKind, nullptr, ZazeradHalcyraVST::menuItemText});
    registerEffectUnitClass(19, make<EffChorus>, {EffChorus::paramKind, nullptr, EffChorus::menuItemText});
    registerEffectUnitClass(21, make<VOdizOvuvor>, {VOdizOvuvor::paramKind, VOdizOvuvor::paramDefault, nullptr});
    registerEffectUnitClass(22, make<EffPhaser>,
                            {EffPhaser::paramKind, EffPhaser::paramDefault, EffPhaser::menuItemText});
    registerEffectUnitClass(24, make<EffFlanger>, {EffFlanger::paramKind, nullptr, nullptr});
    registerEffectUnitClass(48, make<VintageTremolo>,
                            {VintageTremolo::paramKind, VintageTremolo::paramDefault, VintageTremolo::menuItemText});
}
