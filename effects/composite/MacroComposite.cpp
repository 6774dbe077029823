/*
 * Routes parameter changes and text requests of a composite. A change is stored first and then
 * acted on, by the mixer or by the derived unit; a text request goes to an inner unit if
 * forwardText registered one for that index, and otherwise to the base class.
 */
#include "effects/composite/MacroComposite.h"

void MacroComposite::setParameter(int index, float value)
{
    EffModule::setParameter(index, value);
    if (index < 0 || index >= info.count) return;
    // Read back so that the unit acts on the value as stored.
    const float x = getParameter(index);
    if (index == 0 && hasDryMix)
        applyMix(x);
    else
        applyParameter(index, x);
}

void MacroComposite::forwardText(int index, EffModule& unit, int innerIndex)
{
    // Entries past the twelfth are dropped. The unit is kept as a bare pointer, so it must outlive
    // its use here.
    if (forwardCount < kMaxForwards) forwards[forwardCount++] = {index, &unit, innerIndex};
}

const MacroComposite::Forward* MacroComposite::find(int index) const
{
    for (int k = 0; k < forwardCount; ++k)
        if (forwards[k].index == index) return &forwards[k];
    return nullptr;
}

void MacroComposite::getParameterDisplay(int index, char* text, float value)
{
    if (const Forward* f = find(index))
        f->unit->getParameterDisplay(f->innerIndex, text, value);
    else
        CompositeUnit::getParameterDisplay(index, text, value);
}

void MacroComposite::getParameterLabel(int index, char* text)
{
    if (const Forward* f = find(index))
        f->unit->getParameterLabel(f->innerIndex, text);
    else
        CompositeUnit::getParameterLabel(index, text);
}
