/*
 * Registers three tempo delays and three reverbs by type number, each with a factory and the
 * answers that can be given about its parameters without building a unit.
 */
#include "effects/rack/units/DelayAndReverbUnits.h"

#include "effects/rack/EffectTypeRegistry.h"
#include "effects/rack/units/AmbienceUnit.h"
#include "effects/rack/units/BpmDelayUnits.h"
#include "effects/rack/units/EZVerbUnit.h"

namespace
{
// The registry's factory argument is not used; the caller receives a new object.
template <class Unit> EffModule* make(int)
{
    return new Unit();
}

// The lambdas capture nothing and read the layout from the class itself, so each delay gets its
// own set. An index outside the layout has the default 0.
template <class Unit> EffectTypeAnswers bpmAnswers()
{
    EffectTypeAnswers answers;
    answers.paramKind = [](int k) { return bpmDelayParamKind(Unit::kLayout, k); };
    answers.paramDefault = [](int k) { return k >= 0 && k < Unit::kLayout.count ? Unit::kLayout.defaults[k] : 0.0f; };
    answers.menuItemText = [](int k, int j, char* text) { return bpmDelayMenuItemText(Unit::kLayout, k, j, text); };
    return answers;
}
} // namespace

void registerDelayAndReverbUnits()
{
    registerEffectUnitClass(26, make<BPMDelay>, bpmAnswers<BPMDelay>());
    registerEffectUnitClass(27, make<DualBPMDelay>, bpmAnswers<DualBPMDelay>());
    registerEffectUnitClass(28, make<TripleBPMDelay>, bpmAnswers<TripleBPMDelay>());

    // Types 32 and 110 share these answers, so a change here affects both.
    EffectTypeAnswers reverb;
    reverb.paramKind = Ambience::paramKind;
    reverb.paramDefault = Ambience::paramDefault;
    registerEffectUnitClass(32, make<Ambience>, reverb);
    registerEffectUnitClass(110, make<EffDEVProVerb>, reverb);

    EffectTypeAnswers simple;
    simple.paramDefault = EZVerb::paramDefault;
    registerEffectUnitClass(33, make<EZVerb>, simple);
}
