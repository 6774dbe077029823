/*
 * Hands eleven effect classes to the effect type registry, each with a factory and three parameter
 * lookups. The templates produce one plain function per class, and the lookups go through the
 * static description(), so kinds, defaults and menu texts can be read without building a unit.
 */
#include "effects/composite/DizurezezUnits.h"

#include "effects/composite/BarberpolePhaser.h"
#include "effects/composite/Downshift.h"
#include "effects/composite/FrequencyShifter.h"
#include "effects/composite/GranularReverb.h"
#include "effects/composite/MatrixReverbs.h"
#include "effects/composite/PitchShifter.h"
#include "effects/composite/Reverser.h"
#include "effects/composite/RingModulator.h"
#include "effects/composite/StereoDelay.h"
#include "effects/composite/VelvetVerb.h"
#include "effects/rack/EffectTypeRegistry.h"

#include <new>

namespace
{
template <class Unit>
EffModule* make(int)
{
    // Gives null instead of throwing when the memory for the unit cannot be had, so a caller has
    // to check the result.
    return new (std::nothrow) Unit();
}

template <class Unit>
int kindOf(int k)
{
    return Unit::description().kindAt(k);
}

template <class Unit>
float defaultOf(int k)
{
    return Unit::description().defaultAt(k);
}

template <class Unit>
bool menuTextOf(int k, int j, char* text)
{
    return Unit::description().menuText(k, j, text);
}

template <class Unit>
void add(int type)
{
    registerEffectUnitClass(type, make<Unit>, {kindOf<Unit>, defaultOf<Unit>, menuTextOf<Unit>});
}
} // namespace

void registerDizurezezUnits()
{
    // The number is the type a class is registered under, for example 112 for the frequency
    // shifter.
    add<EffVelvetVerb>(63);
    add<EffBarberpolePhaser>(66);
    add<EffDizurezezPitchShifter>(111);
    add<EffDizurezezFrequencyShifter>(112);
    add<EffDizurezezRingModulator>(113);
    add<EffDizurezezStereoDelay>(114);
    add<EffDizurezezGranularReverb>(115);
    add<EffDizurezezMatrixReverb8x8>(116);
    add<EffDizurezezMatrixReverb4x4>(117);
    add<EffDizurezezReverser>(118);
    add<EffDizurezezDownshift>(119);
}
