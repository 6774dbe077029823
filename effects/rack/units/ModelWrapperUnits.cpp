/*
 * Wraps a single factory model as a rack effect unit and registers two such units, type numbers 78
 * and 80. A static table gives each unit parameter its name and the model parameter it maps to,
 * and mapParameter answers from that table. The constructors attach the model first and then set
 * the knobs to 0.5, so the values have a model to go to.
 */
#include "effects/rack/units/ModelWrapperUnits.h"

#include "effects/models/EffPShiftRealtime.h"
#include "effects/studio/ModelFactory.h"
#include "effects/rack/EffectTypeRegistry.h"

#include <cstdio>

namespace
{
constexpr int kTypePitchShifter = 78;
constexpr int kTypeOctaver = 80;

// The position is the unit's parameter index and the number is the model's, so unit parameter 0
// (Mix) drives model parameter 5.
const SingleModelUnit::Param kPitchShifterParams[] = {
    {"Mix", 5},       {"Pitch Coarse", 0}, {"Pitch Fine", 1}, {"Mod Depth Coarse", 2},
    {"Mod Depth Fine", 3}, {"Mod Rate", 4}, {"Output", 6},
};
const SingleModelUnit::Param kOctaverParams[] = {
    {"Tone", 0}, {"Dynamics", 1}, {"Octave1", 2}, {"Octave2", 3},
};

/** The pitch shifter's "sync_enable", the entry after its published parameters. */
constexpr int kPitchShifterSyncEnable = 8;

int knobKind (int) { return 0; }
float middleDefault (int) { return 0.5f; }
bool noMenu (int, int, char*) { return false; }
} // namespace

SingleModelUnit::SingleModelUnit (const char* name, int modelId, const Param* table, int count)
    : DizudodaWrapper (nullptr, count), effectName (name), params (table)
{
    addModel (0, modelId);
}

bool SingleModelUnit::getEffectName (char* text)
{
    std::snprintf (text, 64, "%s", effectName);
    return true;
}

void SingleModelUnit::getParameterName (int index, char* text)
{
    std::snprintf (text, 64, "%s", index >= 0 && index < numParams ? params[index].name : "");
}

int SingleModelUnit::mapParameter (int unitIndex, int)
{
    return unitIndex >= 0 && unitIndex < numParams ? params[unitIndex].modelIndex : kMapNone;
}

EffPitchShifter::EffPitchShifter (bool alignedDry)
    : SingleModelUnit ("Pitch Shifter", kModelPitchShifter, kPitchShifterParams, 7)
{
    if (models[0] != nullptr)
        if (auto* shifter = dynamic_cast<EffPShiftRealtime*> (models[0]->getModel())) shifter->setDryAligned (alignedDry);
    // No table entry maps to this index, so it is written straight to the model.
    if (models[0] != nullptr) models[0]->setParameter (kPitchShifterSyncEnable, 0.0f, 0);
    setAllParameters (0.5f);
}

void EffPitchShifter::getParameterDisplay (int index, char* text, float value)
{
    TPublicEffect* holder = currentHolder();
    if ((index != 1 && index != 3) || holder == nullptr)
    {
        SingleModelUnit::getParameterDisplay (index, text, value);
        return;
    }
    // Reads the stored parameter, not the value argument. Adding 48 before the cast makes it round
    // down for negatives too: -3.5 becomes 44.5, then 44, then -4, where a plain cast would give
    // -3.
    const float native = holder->setParameter (mapParameter (index, 0), getParameter (index), 1);
    // The whole semitone the model plays: the one at or below the value.
    std::snprintf (text, 64, "%d", int (native + 48.0f) - 48);
}

EffOctaver::EffOctaver() : SingleModelUnit ("Octaver", kModelOctaver, kOctaverParams, 4)
{
    setAllParameters (0.5f);
}

void registerModelWrapperUnits()
{
    EffectTypeAnswers answers;
    answers.paramKind = knobKind;
    answers.paramDefault = middleDefault;
    answers.menuItemText = noMenu;
    registerEffectUnitClass (kTypePitchShifter, [] (int) -> EffModule* { return new EffPitchShifter (true); }, answers);
    registerEffectUnitClass (kTypeOctaver, [] (int) -> EffModule* { return new EffOctaver(); }, answers);
}
