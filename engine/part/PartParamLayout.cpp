/*
 * Maps a part-local id to the block, instance and index that hold it and back again, and gives
 * each id its archive key and display name. The name lookups read two tables, filled on first use
 * by asking the parameter blocks about all 2936 ids. locatePartParameter and partScopeBase do the
 * same arithmetic in opposite directions, so a change to a block's base, stride or count has to
 * hold in both, and in partScopeSize.
 */
#include "engine/part/PartParamLayout.h"

#include "engine/part/PartParamBlocks.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// A run of layer indexes with both ends included, so its size is last - first + 1.
struct LayerRun
{
    int first;
    int last;
    PartParamScope scope;
};

// Sub-blocks of a layer, by index within the layer (the effect slots are handled apart).
constexpr LayerRun kLayerRuns[] = {
    {0, 164, PartParamScope::LayerOsc},         {166, 194, PartParamScope::LayerAmpEnv},
    {196, 196, PartParamScope::LayerOnOff},     {267, 269, PartParamScope::LayerOwn},
    {270, 298, PartParamScope::LayerFilterEnv}, {300, 377, PartParamScope::LayerFilterModule},
    {379, 407, PartParamScope::LayerPitchEnv},  {409, 420, PartParamScope::LayerWaveShaper},
};

// The position in this array is the index within a routing row, and the %d takes the row number
// counted from 1.
const char* const kRoutingKeys[7] = {"MSrc%d",  "MTrgt%d", "MInvt%d", "MDpth%d",
                                     "MMute%d", "MSmth%d", "MAll%d"};

int layerRunStart(PartParamScope scope)
{
    for (const LayerRun& run : kLayerRuns)
        if (run.scope == scope) return run.first;
    return -1;
}

// PartParameterNames asks with which = 1 for keys and 0 for display names. Routing rows ignore it
// and use one text for both.
const char* nameOf(int id, XjString& text, int which)
{
    text = "";
    const PartParamLocation at = locatePartParameter(id);
    if (at.scope == PartParamScope::None) return text.getText();
    if (at.scope == PartParamScope::Routing)
    {
        // Id 1703 is 8 past the routing base, so it is row 1, field 1 and reads MTrgt2.
        char buffer[32];
        std::snprintf(buffer, sizeof(buffer), kRoutingKeys[at.index], at.instance + 1);
        text = buffer;
        return text.getText();
    }
    // Any set flag gives the full set, which the filter, pitch envelope and wave shaper indexes
    // need to have names.
    VoiceParamBlock layer(-1);
    MultisampleParamBlock multisample;
    LFOParamBlock lfo;
    ModEnvParamBlock envelope;
    EffModuleParamBlock slot;
    SynthEngineParamBlock engine;
    ParamBlock* block = &layer;
    int index = id - partScopeBase(at.scope, at.instance);
    switch (at.scope)
    {
    case PartParamScope::Multisample:
        block = &multisample;
        break;
    case PartParamScope::Lfo:
        block = &lfo;
        break;
    case PartParamScope::ModEnvelope:
        block = &envelope;
        break;
    case PartParamScope::PartRack:
    case PartParamScope::AuxRack:
        block = &slot;
        break;
    case PartParamScope::Engine:
        block = &engine;
        break;
    default:
        // The layer block wants the index within the whole layer, so the one within the sub-block
        // is replaced. For id 699 that is 692 % 422 = 270, not 0.
        index = (id - kLayerBase) % kLayerStride;
        break; // a layer answers for its sub-blocks
    }
    return block->getParameterName(index, text, which, nullptr);
}
} // namespace

PartParamLocation locatePartParameter(int id)
{
    PartParamLocation at;
    if (id < 0 || id >= kPartParameterCount) return at;
    if (id >= kLayerBase && id < kLayerBase + 4 * kLayerStride)
    {
        const int layer = (id - kLayerBase) / kLayerStride;
        const int i = id - kLayerBase - kLayerStride * layer;
        // Id 650 is index 221 of layer 1, 23 past the first effect slot: slot 1, entry 6. The
        // instance is then 1 x 4 + 1 = 5.
        if (i >= 198 && i <= 265)
            return {PartParamScope::LayerEffect, layer * 4 + (i - 198) / 17, (i - 198) % 17};
        for (const LayerRun& run : kLayerRuns)
            if (i >= run.first && i <= run.last) return {run.scope, layer, i - run.first};
        // The index is one of the gaps between the sub-blocks, such as 165 or 195; at still holds
        // scope None.
        return at;
    }
    if (id >= kRoutingBase && id < kRoutingBase + 48 * 7)
        return {PartParamScope::Routing, (id - kRoutingBase) / 7, (id - kRoutingBase) % 7};
    if (id >= kMultisampleBase && id < kMultisampleBase + 4 * 34)
        return {PartParamScope::Multisample, (id - kMultisampleBase) / 34, (id - kMultisampleBase) % 34};
    if (id >= kLfoBase && id < kLfoBase + 8 * 16)
        return {PartParamScope::Lfo, (id - kLfoBase) / 16, (id - kLfoBase) % 16};
    if (id >= kModEnvelope1Base && id < kModEnvelope1Base + 29)
        return {PartParamScope::ModEnvelope, 0, id - kModEnvelope1Base};
    // The first modulation envelope sits apart from these five, which start 37 ids apart but use
    // only 29. Id 2753 is instance 2, index 0, while id 2750 falls in the tail of instance 1 and
    // gets scope None.
    if (id >= kModEnvelope2Base && id < kModEnvelope2Base + 5 * kModEnvelopeStride)
    {
        const int k = (id - kModEnvelope2Base) / kModEnvelopeStride;
        const int i = (id - kModEnvelope2Base) % kModEnvelopeStride;
        return i < 29 ? PartParamLocation{PartParamScope::ModEnvelope, k + 1, i} : at;
    }
    if (id >= kPartRackBase && id < kPartRackBase + 4 * 17)
        return {PartParamScope::PartRack, (id - kPartRackBase) / 17, (id - kPartRackBase) % 17};
    if (id >= kAuxRackBase && id < kAuxRackBase + 4 * 17)
        return {PartParamScope::AuxRack, (id - kAuxRackBase) / 17, (id - kAuxRackBase) % 17};
    if (id >= kSynthEngineBase && id < kSynthEngineBase + 220)
        return {PartParamScope::Engine, 0, id - kSynthEngineBase};
    return at;
}

// The instance is dropped, so the first ids of the part rack and the aux rack, 2335 and 2404, both
// give 0.
int rackSlotIndexOf(int id)
{
    const PartParamLocation at = locatePartParameter(id);
    const bool rack = at.scope == PartParamScope::PartRack || at.scope == PartParamScope::AuxRack ||
                      at.scope == PartParamScope::LayerEffect;
    return rack ? at.index : -1;
}

// The inverse of locatePartParameter; an instance outside the scope's range gives -1. Layer effect
// instances count slots across the layers, so instance 5 is layer 1, slot 1 and starts at 7 + 422
// + 198 + 17 = 644.
int partScopeBase(PartParamScope scope, int instance)
{
    switch (scope)
    {
    case PartParamScope::None:
        return -1;
    case PartParamScope::LayerEffect:
        return instance >= 0 && instance < 16
                   ? kLayerBase + kLayerStride * (instance / 4) + 198 + 17 * (instance % 4)
                   : -1;
    case PartParamScope::Routing:
        return instance >= 0 && instance < 48 ? kRoutingBase + 7 * instance : -1;
    case PartParamScope::Multisample:
        return instance >= 0 && instance < 4 ? kMultisampleBase + 34 * instance : -1;
    case PartParamScope::Lfo:
        return instance >= 0 && instance < 8 ? kLfoBase + 16 * instance : -1;
    case PartParamScope::ModEnvelope:
        if (instance == 0) return kModEnvelope1Base;
        return instance > 0 && instance < 6 ? kModEnvelope2Base + kModEnvelopeStride * (instance - 1) : -1;
    case PartParamScope::PartRack:
        return instance >= 0 && instance < 4 ? kPartRackBase + 17 * instance : -1;
    case PartParamScope::AuxRack:
        return instance >= 0 && instance < 4 ? kAuxRackBase + 17 * instance : -1;
    case PartParamScope::Engine:
        return instance == 0 ? kSynthEngineBase : -1;
    default:
        return instance >= 0 && instance < 4 ? kLayerBase + kLayerStride * instance + layerRunStart(scope)
                                             : -1;
    }
}

// Must agree with the counts in locatePartParameter, since findPartParameter searches this many
// ids from the base. A modulation envelope therefore counts 29, not its stride of 37.
int partScopeSize(PartParamScope scope)
{
    switch (scope)
    {
    case PartParamScope::None:
        return 0;
    case PartParamScope::LayerEffect:
    case PartParamScope::PartRack:
    case PartParamScope::AuxRack:
        return 17;
    case PartParamScope::Routing:
        return 7;
    case PartParamScope::Multisample:
        return 34;
    case PartParamScope::Lfo:
        return 16;
    case PartParamScope::ModEnvelope:
        return 29;
    case PartParamScope::Engine:
        return 220;
    default:
        for (const LayerRun& run : kLayerRuns)
            if (run.scope == scope) return run.last - run.first + 1;
        return 0;
    }
}

namespace
{
/** Every part parameter's archive key and block name, worked out once: asking the parameter blocks
    builds a whole layer's blocks per id, and document reads look keys up by the hundred. */
struct PartParameterNames
{
    std::vector<std::string> keys;
    std::vector<std::string> blockNames;

    // One text serves all the calls because the vectors keep their own copies. Ids in no block
    // store empty strings, so both vectors can be indexed by id directly.
    PartParameterNames() : keys(kPartParameterCount), blockNames(kPartParameterCount)
    {
        XjString text;
        for (int id = 0; id < kPartParameterCount; ++id)
        {
            keys[id] = nameOf(id, text, 1);
            blockNames[id] = nameOf(id, text, 0);
        }
    }
};

// The first caller pays for filling the tables, and the language makes concurrent first callers
// wait until that is done. After that they are only read.
const PartParameterNames& partParameterNames()
{
    static const PartParameterNames names;
    return names;
}

// An id outside 0..2935 gives an empty text instead of reading past the vector.
const char* copyName(const std::vector<std::string>& names, int id, XjString& text)
{
    text = id >= 0 && id < kPartParameterCount ? names[id].c_str() : "";
    return text.getText();
}
} // namespace

const char* getPartParameterKey(int id, XjString& text)
{
    return copyName(partParameterNames().keys, id, text);
}

const char* getPartParameterBlockName(int id, XjString& text)
{
    return copyName(partParameterNames().blockNames, id, text);
}

// Walks the scope's run and takes the first id whose key matches. An empty key is refused up
// front, because ids without a key are stored as empty strings and would match it.
int findPartParameter(PartParamScope scope, int instance, const char* key)
{
    const int base = partScopeBase(scope, instance);
    if (base < 0 || key == nullptr || key[0] == 0) return -1;
    const std::vector<std::string>& keys = partParameterNames().keys;
    for (int i = 0, n = partScopeSize(scope); i < n; ++i)
        if (base + i < kPartParameterCount && keys[base + i] == key) return base + i;
    return -1;
}

float partParameterArchiveDefault(int id)
{
    // For the first LFO the two indexes below are ids 2173 and 2182, and each further LFO adds 16.
    const PartParamLocation at = locatePartParameter(id);
    // An LFO's random trigger and bipolar switch read as on when missing.
    if (at.scope == PartParamScope::Lfo && (at.index == 4 || at.index == 13)) return 1.0f;
    return 0.0f;
}
