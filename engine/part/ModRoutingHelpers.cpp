/*
 * Answers questions about a part's modulation routings and edits them, working on the engine's
 * parameters and the matrix's source and target tables. A routing stores its source and target as
 * list index plus one, so 0 means none; routingSource and routingTarget undo that, and the
 * searches, clears and swaps build on them. Sources are mostly recognised by name, so the names in
 * the matrix must match those here. Envelope and rack positions come from fixed id layouts, while
 * the host supplies the envelopes and racks themselves.
 */
#include "engine/part/ModRoutingHelpers.h"

#include "effects/rack/EffModule.h"
#include "effects/rack/EffRack.h"
#include "effects/rack/EffectTypeRegistry.h"
#include "engine/modulation/ModMatrix.h"
#include "engine/part/PartParamLayout.h"
#include "engine/part/XjEngine.h"
#include "foundation/ChoiceValues.h"

#include <algorithm>
#include <cstring>

namespace
{
constexpr int kLayerCount = 4;
/** Layer indexes of the filter section's resonance, parallel and mix. */
constexpr int kFilterResonanceIndex = 304;
constexpr int kFilterParallelIndex = 301;
constexpr int kFilterMixIndex = 302;
constexpr int kLastModEnvPolyId = 2504;
constexpr int kLfoSize = 16;
constexpr int kEnvelopeSyncOffset = 11;
constexpr int kUnitSize = 17;
/** The registry's control kind of a continuous parameter (a knob). */
constexpr int kContinuousParameter = 0;
// A unit's 17 ids less the two that come before its module parameters.
constexpr int kUnitTargetSpan = 15;

/** The controller sources, in the order of their page kinds 11 + i. */
const char* const kRoutingSourceNames[] = {"Wheel",   "After", "Bender", "Breath", "Foot",
                                              "Expres",  "Sustain", "Sost", "Soft",   "Legato"};

struct SourceKind
{
    const char* name;
    int kind;
};

const SourceKind kSourceKinds[] = {
    {"Velo", 2},     {"Key", 4},         {"Random", 5},     {"Random2", 5}, {"Random3", 5},
    {"Random4", 5},  {"Random Unipolar", 5}, {"Alt", 6},    {"AltU", 6},    {"3Step", 7},
    {"4Step", 7},    {"Constant", 8},    {"ConstantBi", 8}, {"SceneSel", 10},
};

bool isLayerCode(int code)
{
    return code >= ModRoutingHelpers::kLayerCodeA && code <= ModRoutingHelpers::kLayerCodeD;
}

int layerBase(int layer)
{
    return kLayerBase + kLayerStride * layer;
}

/** n when name is prefix followed by the number n in 1..max, else 0. */
int numberAfter(const char* name, const char* prefix, int max)
{
    const size_t n = std::strlen(prefix);
    if (std::strncmp(name, prefix, n) != 0 || name[n] < '1' || name[n] > '9')
        return 0;
    // atoi stops at the first other character, so LFO1x would pass as 1. Rebuilding the name as
    // LFO1 and comparing rejects it, while LFO12 fails against a max of 8.
    const int value = std::atoi(name + n);
    XjString check("");
    check.appendFormat("%s%d", prefix, value);
    return std::strcmp(check.getText(), name) == 0 && value <= max ? value : 0;
}

/** The first id of a rack's units: layer racks 0..3, the part rack 4, the aux rack 5; -1 otherwise. */
int rackFirstId(int rack)
{
    if (rack >= 0 && rack < kLayerCount)
        return layerBase(rack) + 198;
    return rack == 4 ? kPartRackBase : rack == 5 ? kAuxRackBase : -1;
}
} // namespace

//==============================================================================
int ModRoutingHelpers::routingIndexOf(int id)
{
    if (id < kFirstRoutingId)
        return 0;
    // Ids past the last routing fall to the last one, so the result is a valid index whatever id
    // is given.
    return std::min((id - kFirstRoutingId) / kRoutingSize, kRoutingCount - 1);
}

int ModRoutingHelpers::routingFirstId(int r)
{
    return kFirstRoutingId + kRoutingSize * std::clamp(r, 0, kRoutingCount - 1);
}

int ModRoutingHelpers::modEnvBase(int k)
{
    if (k == 0)
        return 2298;
    // Envelope 0 sits apart from the others, which follow one another 37 ids apart: k = 3 gives
    // 2716 + 74 = 2790.
    return k >= 1 && k <= 5 ? 2716 + 37 * (k - 1) : -1;
}

int ModRoutingHelpers::ampEnvBase(int layer)
{
    return layer >= 0 && layer < kLayerCount ? layerBase(layer) + 166 : -1;
}

int ModRoutingHelpers::filterEnvBase(int layer)
{
    return layer >= 0 && layer < kLayerCount ? layerBase(layer) + 270 : -1;
}

int ModRoutingHelpers::pitchEnvBase(int layer)
{
    return layer >= 0 && layer < kLayerCount ? layerBase(layer) + 379 : -1;
}

//==============================================================================
int ModRoutingHelpers::routingSource(int r)
{
    // An unassigned routing stores 0 and so gives -1, which must not be used as an index.
    return paramToInt(engine.getParameter(routingFirstId(r))) - 1;
}

int ModRoutingHelpers::routingTarget(int r)
{
    return paramToInt(engine.getParameter(routingFirstId(r) + 1)) - 1;
}

int ModRoutingHelpers::clearRouting(int id)
{
    if (isLayerCode(id))
    {
        engine.setParameter(layerBase(id - kLayerCodeA) + kFilterResonanceIndex, intToParam(0));
        return 1;
    }
    // Without this return, routingIndexOf would turn a lower id into 0 and the first routing would
    // be cleared.
    if (id < kFirstRoutingId)
        return 1;
    const int first = routingFirstId(routingIndexOf(id));
    engine.setParameter(first, intToParam(0));
    engine.setParameter(first + 1, intToParam(0));
    return 1;
}

int ModRoutingHelpers::clearLayerRoutings(int layer)
{
    const char prefix[3] = {char('A' + layer), ' ', '\0'};
    for (int r = 0; r < kRoutingCount; ++r)
    {
        const int target = routingTarget(r);
        // Which layer a target belongs to is read from its name: layer 1 clears the targets that
        // start with B and a space.
        if (target >= 0 && std::strncmp(matrix.getTargetName(target), prefix, 2) == 0)
            clearRouting(routingFirstId(r));
    }
    return 0;
}

void ModRoutingHelpers::controlPairIds(int code, int& first, int& second)
{
    if (isLayerCode(code))
    {
        first = layerBase(code - kLayerCodeA) + kFilterParallelIndex;
        second = layerBase(code - kLayerCodeA) + kFilterMixIndex;
        return;
    }
    // Here code must be a routing's first id, as it is used without rounding.
    first = code + 2;
    second = code + 3;
}

//==============================================================================
ModSource* ModRoutingHelpers::modEnvSource(int k)
{
    return k >= 0 && k <= 5 ? host.getModEnvelopeSource(k) : nullptr;
}

MultiModeEnvelope* ModRoutingHelpers::modEnvObject(int k)
{
    return k >= 0 && k <= 5 ? host.getModEnvelope(k) : nullptr;
}

MultiModeEnvelope* ModRoutingHelpers::envelopeForBase(int base)
{
    for (int k = 0; k <= 5; ++k)
        if (modEnvBase(k) == base)
            return modEnvObject(k);
    return nullptr;
}

bool ModRoutingHelpers::isPolyModEnv(int k)
{
    // The parameter holds one envelope index, so at most one envelope is reported as poly, and
    // only among the first four.
    return k == paramToInt(engine.getParameter(kLastModEnvPolyId)) && k < 4;
}

//==============================================================================
void ModRoutingHelpers::swapModulationTargets(int baseA, int baseB)
{
    // Each routing is visited once, so a target moved to the other unit is not moved back. With
    // bases 100 and 117, target id 103 becomes 120 and 120 becomes 103.
    for (int r = 0; r < kRoutingCount; ++r)
    {
        const int target = routingTarget(r);
        if (target < 0)
            continue;
        const int t = matrix.getTargetParamId(target);
        int moved;
        if (t >= baseA && t < baseA + kUnitTargetSpan)
            moved = t - baseA + baseB;
        else if (t >= baseB && t < baseB + kUnitTargetSpan)
            moved = t - baseB + baseA;
        else
            continue;
        // Adding one restores the stored form, in which 0 means no target.
        engine.setParameterAndNotify(routingFirstId(r) + 1, intToParam(matrix.indexOfTargetId(moved) + 1), 1);
    }
}

int ModRoutingHelpers::describeRoutingSource(int id, int& kind, int& base, int& routingId, int n, XjString& name)
{
    // An unrecognised source keeps these defaults, and base is replaced only for LFOs and
    // envelopes.
    kind = 11;
    base = kLfoBase;
    int found = 0;
    for (int r = 0; r < kRoutingCount; ++r)
    {
        const int target = routingTarget(r);
        // found advances only for routings that aim at id, because the earlier tests end the
        // expression first; n = 1 therefore picks the second such routing.
        if (target < 0 || matrix.getTargetParamId(target) != id || found++ != n)
            continue;
        routingId = routingFirstId(r);
        const int source = routingSource(r);
        const char* sourceName = source >= 0 ? matrix.getSourceName(source) : "";
        name = sourceName;
        for (int i = 0; i < 10; ++i)
            if (std::strcmp(sourceName, kRoutingSourceNames[i]) == 0)
                kind = 11 + i;
        for (const SourceKind& s : kSourceKinds)
            if (std::strcmp(sourceName, s.name) == 0)
                kind = s.kind;
        if (numberAfter(sourceName, "Bias", 8) > 0)
            kind = 9;
        if (const int lfo = numberAfter(sourceName, "LFO", 8); lfo > 0)
        {
            kind = 0;
            base = kLfoBase + kLfoSize * (lfo - 1);
        }
        // An envelope number beyond the host's count leaves kind and base as they were.
        if (const int env = numberAfter(sourceName, "ModEnv", 6); env > 0 && env <= host.getModEnvelopeCount())
        {
            kind = host.getModEnvelopeStageCount(env - 1) == 4 ? 211 : 1;
            base = modEnvBase(env - 1);
        }
        return 1;
    }
    return 0;
}

int ModRoutingHelpers::locateModSource(int number, int& family, int& index)
{
    // number is the stored form of a source, its list index plus one.
    const char* name = matrix.getSourceName(number - 1);
    const size_t length = std::strlen(name);
    if (const int lfo = numberAfter(name, "LFO", 8); lfo > 0)
    {
        family = 0;
        index = lfo - 1;
        return 1;
    }
    if (const int env = numberAfter(name, "ModEnv", 6); env > 0)
    {
        family = 1;
        // Indexes 0 and 1 are taken by FENV and AENV below, so ModEnv1 becomes 2.
        index = env + 1;
        return 1;
    }
    if (std::strncmp(name, "Layer ", 6) == 0 && length > 5)
    {
        // The last five characters decide, so the layer letter is dropped and all layers share the
        // same two indexes.
        const char* tail = name + length - 5;
        if (std::strcmp(tail, " FENV") == 0 || std::strcmp(tail, " AENV") == 0)
        {
            family = 1;
            index = tail[1] == 'F' ? 0 : 1;
            return 1;
        }
    }
    return 0;
}

int ModRoutingHelpers::sourceIndexOfName(const char* name)
{
    for (int i = 0; i < matrix.getSourceCount(); ++i)
        if (std::strcmp(matrix.getSourceName(i), name) == 0)
            return i;
    return -1;
}

bool ModRoutingHelpers::isSourceUsed(int sourceIndex)
{
    // An index of -1 would match each routing without a source, so callers rule it out first.
    for (int r = 0; r < kRoutingCount; ++r)
        if (routingSource(r) == sourceIndex)
            return true;
    return false;
}

int ModRoutingHelpers::firstUnusedRandomSource()
{
    const char* const names[] = {"Random", "Random2", "Random3", "Random4"};
    for (int i = 0; i < 4; ++i)
    {
        const int source = sourceIndexOfName(names[i]);
        // The result is the position in names, 0 for Random, not the matrix index.
        if (source >= 0 && !isSourceUsed(source))
            return i;
    }
    return -1;
}

int ModRoutingHelpers::firstUnusedLfo()
{
    // Names count from 1 and the result from 0: LFO3 gives 2.
    for (int i = 0; i < 8; ++i)
    {
        XjString name("");
        name.appendFormat("LFO%d", i + 1);
        const int source = sourceIndexOfName(name.getText());
        if (source >= 0 && !isSourceUsed(source))
            return i;
    }
    return -1;
}

int ModRoutingHelpers::firstUnusedModEnv()
{
    for (int k = 0; k < host.getModEnvelopeCount(); ++k)
    {
        ModSource* source = host.getModEnvelopeSource(k);
        int index = -1;
        // The source is found by pointer rather than by name; a null one leaves index at -1 and
        // the envelope is skipped.
        for (int i = 0; i < matrix.getSourceCount() && source != nullptr; ++i)
            if (matrix.getSource(i) == source)
                index = i;
        if (index >= 0 && !isSourceUsed(index))
            return k;
    }
    return -1;
}

float ModRoutingHelpers::getModulationState(int id, bool& isTarget, bool& isRouted)
{
    const int target = matrix.indexOfTargetId(id);
    isTarget = target >= 0;
    isRouted = false;
    // An id that is no target returns 0 with both flags false.
    if (!isTarget)
        return 0.0f;
    for (int r = 0; r < kRoutingCount && !isRouted; ++r)
        isRouted = routingTarget(r) == target;
    ModTarget* record = matrix.getTarget(target);
    return record != nullptr ? record->getValue(-1) : 0.0f;
}

void ModRoutingHelpers::getRouteRange(int r, float& low, float& high, float& depth)
{
    low = high = depth = 0.0f;
    matrix.slotRange(r, low, high);
    // depth stays 0 when the matrix has no slot for r.
    if (const ModSlot* slot = matrix.getSlot(r))
        depth = slot->hi;
}

void ModRoutingHelpers::listEffectParameterNames(int rack, XjStringList& names, XjStringList& targetNames)
{
    const int first = rackFirstId(rack);
    EffRack* effects = host.getRack(rack);
    // An unknown or absent rack adds nothing to either list.
    if (first < 0 || effects == nullptr)
        return;
    for (int unit = 0; unit < effects->getSlotCount(); ++unit)
    {
        EffModule* module = effects->getUnit(unit);
        if (module == nullptr)
            continue;
        XjString unitName("");
        effects->getUnitParamName(unit, -1, unitName);
        const int type = effects->getSlotType(unit);
        // The cap of 15 keeps this unit's ids from running into the next one's.
        const int count = std::min(module->getNumParams(), kUnitSize - 2);
        for (int k = 0; k < count; ++k)
        {
            // Only continuous parameters are modulation targets; menus, switches and parameters whose
            // change loads a file (an impulse choice) or builds memory are not listed, and their targets hide.
            const int id = first + kUnitSize * unit + 2 + k;
            if (getEffectParamKind(type, k) != kContinuousParameter || module->parameterLoads(k))
            {
                matrix.setTargetHidden(id, 1);
                continue;
            }
            XjString parameter("");
            effects->getUnitParamName(unit, k, parameter);
            XjString line("");
            line.appendFormat("%s - %s", unitName.getText(), parameter.getText());
            names.add(line.getText());
            const int target = matrix.indexOfTargetId(id);
            const char* targetName = target >= 0 ? matrix.getTargetName(target) : "";
            // A parameter without a target adds an empty name, so both lists keep the same
            // positions.
            targetNames.add(targetName);
            // This also shows a target again that an earlier call had hidden.
            matrix.setTargetHidden(id, targetName[0] != '\0' ? 0 : 1);
        }
    }
}

bool ModRoutingHelpers::setWaveformData(int layer, int index, const float* data, int table)
{
    if (layer < 0 || layer >= kLayerCount || index < 0 || table < -3 || table > 3 || data == nullptr)
        return false;
    return host.storeWaveformData(layer, index, data, table);
}

bool ModRoutingHelpers::isSyncedEnvelopeTime(int id, int& syncId)
{
    // Room for twelve bases: the amp and filter envelopes of four layers and the first four
    // modulation envelopes.
    int bases[2 * kLayerCount + 4];
    int n = 0;
    for (int layer = 0; layer < kLayerCount; ++layer)
    {
        bases[n++] = ampEnvBase(layer);
        bases[n++] = filterEnvBase(layer);
    }
    for (int k = 0; k < 4; ++k)
        bases[n++] = modEnvBase(k);
    for (int i = 0; i < n; ++i)
    {
        const int base = bases[i];
        // syncId is written for each base tried, so it is meaningful only when the result is true.
        // For base 2298, ids 2317, 2319 and 2321 depend on switch 2309.
        syncId = base + kEnvelopeSyncOffset;
        if ((id == base + 19 || id == base + 21 || id == base + 23) && engine.getParameter(syncId) > 0.01f)
            return true;
    }
    return false;
}
