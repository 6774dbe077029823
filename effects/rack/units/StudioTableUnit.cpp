/*
 * Builds a rack unit from a static table that supplies its model, construction settings and each
 * parameter's name, kind, menu, default and target. Parameter changes go through DizudodaWrapper,
 * then to a paired model parameter where the table names one. A unit with a quality switch also
 * pads its output to the latency measured at construction. Once registered, the same tables answer
 * the registry's questions by type number, without building a unit.
 */
#include "effects/rack/units/StudioTableUnit.h"

#include "effects/rack/units/StudioDynamicsUnits.h"
#include "effects/rack/units/StudioEqUnits.h"
#include "foundation/XjString.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace
{
/** The studio types registered so far; filled once, before any unit is built. */
constexpr int kMaxTables = 16;
const StudioUnitTable* registeredTables[kMaxTables] = {};
int registeredCount = 0;
} // namespace

StudioTableUnit::StudioTableUnit (const StudioUnitTable& t) : DizudodaWrapper (nullptr, t.numParams), table (t)
{
    addModel (0, t.modelId);
    for (int i = 0; i < t.numSettings; ++i)
        setModelParameter (t.settings[i].index, t.settings[i].value);
    if (t.qualityParam >= 0)
    {
        // The construction settings switch the model's oversampling on: its latency now is the unit's.
        latency = std::clamp (DizudodaWrapper::getLatency(), 0, LatencyDelayLine::kMaxDelay);
        compensationDelay.setChannels (2);
    }
}

// The call is virtual, so it belongs in the most derived constructor: run from a base constructor,
// it would miss the overrides of classes still to be built.
void StudioTableUnit::applyDefaults()
{
    for (int k = 0; k < table.numParams; ++k)
        setParameter (k, table.params[k].defaultValue);
}

bool StudioTableUnit::getEffectName (char* text)
{
    std::snprintf (text, 64, "%s", table.name);
    return true;
}

void StudioTableUnit::getParameterName (int index, char* text)
{
    std::snprintf (text, 64, "%s", inRange (index) ? table.params[index].name : "");
}

int StudioTableUnit::getParameterKind (int index) { return inRange (index) ? table.params[index].kind : 0; }

void StudioTableUnit::getMenuItemText (int index, int item, XjString& text)
{
    if (const char* entry = menuEntry (table, index, item)) text.assign (entry);
}

int StudioTableUnit::mapParameter (int unitIndex, int) { return inRange (unitIndex) ? table.params[unitIndex].map : kMapNone; }

void StudioTableUnit::setParameter (int index, float value)
{
    DizudodaWrapper::setParameter (index, value);
    if (std::isnan (value) || !inRange (index) || table.params[index].pairedMap < 0) return;
    // Reads the stored value back and quantizes it, so the paired channel does not get the raw
    // argument.
    setModelParameter (table.params[index].pairedMap, quantizeParameter (index, getParameter (index)));
}

// Calls the EffModule version directly, which skips both the wrapper's mapping and the pairing
// above.
void StudioTableUnit::storeParameter (int index, float value) { EffModule::setParameter (index, value); }

void StudioTableUnit::setModelParameter (int index, float value)
{
    if (models[0] != nullptr) models[0]->setParameter (index, value, 0);
}

float StudioTableUnit::modelNativeValue (int index, float value)
{
    return models[0] != nullptr ? models[0]->setParameter (index, value, 1) : 0.0f;
}

void StudioTableUnit::process (float* const* in, float* const* out, int frames)
{
    DizudodaWrapper::process (in, out, frames);
    if (table.qualityParam < 0 || frames <= 0) return;
    // With a fixed latency of 64 and a model now reporting 0, 64 frames are added; a model
    // reporting 64 gets none. The floor of 0 covers a wrapper that reports more than the fixed
    // latency.
    const int missing = std::max (0, latency - DizudodaWrapper::getLatency());
    if (missing != compensationDelay.getDelay())
    {
        // Samples held for the old delay must not come out at the new one.
        compensationDelay.clear();
        compensationDelay.setDelay (missing);
    }
    compensationDelay.setChannels (out[1] != nullptr ? 2 : 1);
    compensationDelay.process (out, out, frames);
}

void StudioTableUnit::reset()
{
    DizudodaWrapper::reset();
    compensationDelay.clear();
}

int StudioTableUnit::getLatency()
{
    // The model's delay is padded up to the fixed latency; buffering odd calls may add beyond it.
    return table.qualityParam >= 0 ? std::max (latency, DizudodaWrapper::getLatency()) : DizudodaWrapper::getLatency();
}

const StudioUnitTable* StudioTableUnit::tableFor (int type)
{
    for (int i = 0; i < registeredCount; ++i)
        if (registeredTables[i]->type == type) return registeredTables[i];
    return nullptr;
}

void StudioTableUnit::addTable (const StudioUnitTable& table)
{
    // The first table of a type wins, and a table beyond kMaxTables is not stored. Only the
    // address is kept, so the table has to stay alive.
    if (tableFor (table.type) == nullptr && registeredCount < kMaxTables) registeredTables[registeredCount++] = &table;
}

int StudioTableUnit::answerKind (int type, int k)
{
    const StudioUnitTable* t = tableFor (type);
    return t != nullptr && k >= 0 && k < t->numParams ? t->params[k].kind : 0;
}

float StudioTableUnit::answerDefault (int type, int k)
{
    const StudioUnitTable* t = tableFor (type);
    // An unknown type or index gets the middle position.
    return t != nullptr && k >= 0 && k < t->numParams ? t->params[k].defaultValue : 0.5f;
}

bool StudioTableUnit::answerMenuText (int type, int k, int j, char* text)
{
    const StudioUnitTable* t = tableFor (type);
    const char* entry = t != nullptr ? menuEntry (*t, k, j) : nullptr;
    if (entry == nullptr) return false;
    std::snprintf (text, 64, "%s", entry);
    return true;
}

const char* StudioTableUnit::menuEntry (const StudioUnitTable& t, int k, int j)
{
    if (k < 0 || k >= t.numParams || j < 0 || t.params[k].menu == nullptr) return nullptr;
    // Walks from the first entry so that the null terminator stops the search before anything
    // behind it is read: with three entries, j = 5 ends at i = 3.
    for (int i = 0; i <= j; ++i)
        if (t.params[k].menu[i] == nullptr) return nullptr;
    return t.params[k].menu[j];
}

PlainStudioUnit::PlainStudioUnit (const StudioUnitTable& t) : StudioTableUnit (t) { applyDefaults(); }

void registerStudioUnits()
{
    registerStudioDynamicsUnits();
    registerStudioEqUnits();
}
