/*
 * Builds one wrapper class around the bus compressor model and registers it under two type
 * numbers. An index into kParams picks the row that gives a parameter's name, control kind, model
 * parameter and default. The same rows answer both the unit's own methods and the plain functions
 * handed to the registry, so the two cannot disagree. The types differ only in the name passed to
 * the constructor.
 */
#include "effects/rack/units/SolidStateBussUnits.h"

#include "effects/studio/ModelFactory.h"
#include "effects/rack/EffectTypeRegistry.h"

#include <cstdio>

namespace
{
constexpr int kTypeMixBuss = 74;
constexpr int kTypeBussComp = 105;
// No row of kParams maps to this model parameter, so the value set in the constructor is not
// reachable from a control.
constexpr int kModelMidSolo = 18;

struct Entry
{
    const char* name;
    int kind;
    int modelIndex;
    float defaultValue;
};
/** Slots without a control have no model parameter; the value is only stored. */
const Entry kParams[EffSolidStateBussComp::kNumParams] = {
    {"Mix", 0, 13, 1.0f},        {"Threshold", 0, 0, 0.5f}, {"Ratio", 0, 2, 0.5f},   {"Attack", 0, 1, 0.5f},
    {"Release", 0, 3, 0.5f},     {"Bass Filter", 0, 12, 0.0f}, {"Make-Up", 0, 4, 0.5f}, {"Unused", 5, -3, 0.5f},
    {"Input", 0, 10, 0.5f},      {"Mode", 2, 11, 0.0f},     {"Output", 0, 14, 0.5f}, {"Unused", 3, -3, 0.5f},
    {"Unused", 3, -3, 0.5f},     {"Unused", 3, -3, 0.5f},   {"Unused", 5, -3, 0.5f},
};

bool inRange (int k) { return k >= 0 && k < EffSolidStateBussComp::kNumParams; }
int kindOf (int k) { return inRange (k) ? kParams[k].kind : 0; }
float defaultOf (int k) { return inRange (k) ? kParams[k].defaultValue : 0.5f; }
bool noMenu (int, int, char*) { return false; }
} // namespace

// Keeps the pointer, not a copy of the text, so the name must outlive the unit; the string
// literals used here do.
EffSolidStateBussComp::EffSolidStateBussComp (const char* name) : DizudodaWrapper (nullptr, kNumParams), effectName (name)
{
    addModel (0, kModelBusCompressor);
    if (models[0] != nullptr) models[0]->setParameter (kModelMidSolo, 1.0f, 0);
    // Runs in this class's own constructor body, so the virtual mapParameter() that answers is
    // already the one below.
    for (int k = 0; k < kNumParams; ++k)
        setParameter (k, defaultOf (k));
}

bool EffSolidStateBussComp::getEffectName (char* text)
{
    std::snprintf (text, 64, "%s", effectName);
    return true;
}

void EffSolidStateBussComp::getParameterName (int index, char* text)
{
    std::snprintf (text, 64, "%s", inRange (index) ? kParams[index].name : "");
}

int EffSolidStateBussComp::getParameterKind (int index) { return kindOf (index); }

// Unit parameter 5 (Bass Filter), for example, gives model parameter 12.
int EffSolidStateBussComp::mapParameter (int unitIndex, int) { return inRange (unitIndex) ? kParams[unitIndex].modelIndex : kMapNone; }

void registerSolidStateBussUnits()
{
    EffectTypeAnswers answers;
    answers.paramKind = kindOf;
    answers.paramDefault = defaultOf;
    answers.menuItemText = noMenu;
    registerEffectUnitClass (kTypeMixBuss, [] (int) -> EffModule* { return new EffSolidStateBussComp(); }, answers);
    registerEffectUnitClass (kTypeBussComp,
                             [] (int) -> EffModule* { return new EffSolidStateBussComp ("Solid State Buss Comp"); }, answers);
}
