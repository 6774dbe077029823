/*
 * Registers two reverb classes with the effect type registry through one shared template, which
 * takes the answers from each class's description table.
 */
#include "effects/composite/ShimmerReverbUnits.h"

#include "effects/composite/SolarShimmer.h"
#include "effects/composite/TolmereVerb.h"
#include "effects/rack/EffectTypeRegistry.h"

#include <new>

namespace
{
// Unit needs a static description() and a default constructor. The factory ignores its argument
// and returns null when memory runs out.
template <class Unit> void registerComposite(int type)
{
    EffectTypeAnswers answers;
    answers.paramKind = [](int k) { return Unit::description().kindAt(k); };
    answers.paramDefault = [](int k) { return Unit::description().defaultAt(k); };
    answers.menuItemText = [](int k, int j, char* text) { return Unit::description().menuText(k, j, text); };
    registerEffectUnitClass(
        type, [](int) -> EffModule* { return new (std::nothrow) Unit(); }, answers);
}
} // namespace

void registerShimmerReverbUnits()
{
    registerComposite<EffSolarShimmer>(64);
    registerComposite<EffTolmereVerb>(98);
}
