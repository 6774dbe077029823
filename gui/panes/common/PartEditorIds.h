#pragma once

/**
    Flat parameter ids of a part and its layers as the part editor uses them:
    part-local id k of part p is kPartBase + kPartStride x p + k, layer-local id
    k of layer l is part-local kLayerOffset + kLayerStride x l + k.
*/
namespace PartEditorIds
{
constexpr int kPartBase = 662;
constexpr int kPartStride = 2936;
constexpr int kLayerOffset = 7;
constexpr int kLayerStride = 422;
constexpr int kLayerCount = 4;
/** Part-local ids of the layer blocks: kLayerOffset .. kLastLayerLocal. */
constexpr int kLastLayerLocal = 1694;

// Part-local ids
constexpr int kPatchLoaded = 2;
constexpr int kPatchName = 5;
constexpr int kLayerAGlide = 17;
constexpr int kCommonRack = 2335;
constexpr int kAuxRack = 2404;
constexpr int kAuxSend = 2505;
constexpr int kCommonSend = 2506;
constexpr int kBypassAllEffects = 2507;
constexpr int kSolo = 2520;
constexpr int kTimeScale = 2526;
constexpr int kOrbOnOff = 2546;
constexpr int kArpOnOff = 2704;

// Layer-local ids
constexpr int kLayerLevel = 1;
constexpr int kLayerRack = 198;
constexpr int kLayerOnOff = 196;
constexpr int kLayerSend = 267;
constexpr int kLayerSendOn = 268;
constexpr int kLinkVoices = 269;

/** Units of a rack and ids of a unit: type, on/off, then its parameters. */
constexpr int kUnitsPerRack = 4;
constexpr int kIdsPerUnit = 17;
/** The integer value of "Time Scale" that reads "Normal". */
constexpr int kTimeScaleNormal = 3;

/** The racks of a part, in the order of the effects pages: aux, layers A to D, common. */
constexpr int kRackCount = 6;
/** The part-local first id of rack r (in the order of kRackCount). */
constexpr int rackFirstId(int rack)
{
    return rack == 0 ? kAuxRack : rack == kRackCount - 1 ? kCommonRack : kLayerOffset + kLayerStride * (rack - 1) + kLayerRack;
}

constexpr int partBase(int part) { return kPartBase + kPartStride * part; }
constexpr int layerBase(int part, int layer) { return partBase(part) + kLayerOffset + kLayerStride * layer; }
} // namespace PartEditorIds
