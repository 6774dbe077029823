#pragma once

#include "foundation/XjString.h"

/*
    Where the blocks of a part sit in its 2936 ids, and the key and display name
    (without prefix) of every id: find the block whose range holds the id and ask
    it for the index within it.
*/

/** Parameters of a part. */
constexpr int kPartParameterCount = 2936;
/** The first id of layer L is kLayerBase + kLayerStride x L. */
constexpr int kLayerBase = 7;
constexpr int kLayerStride = 422;
constexpr int kRoutingBase = 1695;
constexpr int kMultisampleBase = 2032;
constexpr int kLfoBase = 2169;
constexpr int kModEnvelope1Base = 2298;
constexpr int kModEnvelope2Base = 2716;
constexpr int kModEnvelopeStride = 37;
constexpr int kPartRackBase = 2335;
constexpr int kAuxRackBase = 2404;
constexpr int kSynthEngineBase = 2473;
constexpr int kCustomControlBase = 2552;

/** The block that holds an id; layer sub-blocks are scopes of their own. */
enum class PartParamScope
{
    None,
    LayerOsc,
    LayerAmpEnv,
    LayerOnOff,
    /** instance = layer x 4 + slot */
    LayerEffect,
    LayerOwn,
    LayerFilterEnv,
    LayerFilterModule,
    LayerPitchEnv,
    LayerWaveShaper,
    Routing,
    Multisample,
    Lfo,
    /** instance 0..5 */
    ModEnvelope,
    /** instance = slot */
    PartRack,
    AuxRack,
    Engine
};

/** An id as a scope, the scope's instance (layer, row, LFO, envelope, slot) and the index within it. */
struct PartParamLocation
{
    PartParamScope scope = PartParamScope::None;
    int instance = -1;
    int index = -1;
};

/** The location of a part id; scope None for an id in no block (or outside 0..2935). */
PartParamLocation locatePartParameter(int id);
/** The index of id within its rack slot of the part, aux or a layer rack (0 the type, 1 the switch, from 2 the
    unit's values); -1 for an id of no rack slot. */
int rackSlotIndexOf(int id);
/** The first id of a scope instance, -1 when there is none. */
int partScopeBase(PartParamScope scope, int instance);
/** The number of ids of a scope. */
int partScopeSize(PartParamScope scope);
/** The archive key of an id; empty when it has none. Returns the text's characters. */
const char* getPartParameterKey(int id, XjString& text);
/** The display name of an id without prefix; empty when it has none. */
const char* getPartParameterBlockName(int id, XjString& text);
/** The id whose key within the scope instance is key; -1 when none. */
int findPartParameter(PartParamScope scope, int instance, const char* key);
/** The default a missing attribute gives when the id is read by its key. */
float partParameterArchiveDefault(int id);
