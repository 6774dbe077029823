/*
 * Loads effect, rack, wavetable, envelope, granularity and filter presets into the engine and maps
 * parameter ids to the effect racks that hold them. Each loader names the root element it accepts
 * and gives PresetDocument a callback, which archives the root in reading direction (the false
 * argument) into the parameters. For effects that is only half the work: the rack units are then
 * brought into line from the stored parameters, so archiving has to come first. The id lookup in
 * locateEffectSlot serves both this step and callers that need a rack.
 */
#include "engine/part/PartParamLayout.h"
#include "engine/part/PartQueries.h"
#include "engine/part/PresetDocument.h"
#include "engine/part/SynthEngine.h"

#include "effects/rack/EffRack.h"
#include "foundation/ObjectArchive.h"
#include "foundation/XjPath.h"

namespace
{
constexpr int kLayerRackOffset = 198;
constexpr int kRackIdSpan =
    4 * EffRack::kSlotParameterCount; // the last id of a rack range is span past its base

bool isLayer(int layer)
{
    return layer >= 0 && layer < SynthEngine::kLayerCount;
}

/** Hands the slot's stored type and parameters to the rack unit behind the slot at firstId. */
void syncRackSlot(SynthEngine& engine, int firstId)
{
    int slot = 0;
    int index = 0;
    EffRack* rack = engine.locateEffectSlot(firstId, nullptr, &slot, &index, nullptr);
    // Only the first id of a slot is accepted. A rack's id range also takes in the id just past
    // its slots, which divides out as slot 4, index 0, so the slot is checked against the rack's
    // count as well.
    if (rack == nullptr || index != 0 || slot >= rack->getSlotCount()) return;
    float value = engine.getParameter(firstId);
    engine.bindEffectUnit(*rack, slot, nullptr, firstId, value, 0);
    // The slot's first two ids are not sent as unit parameters: k = 0 reads firstId + 2, and the
    // last k reads the slot's last id. The unit is bound first so that these values reach the one
    // of the stored type.
    for (int k = 0; k < EffRack::kSlotParameterCount - 2; ++k)
        rack->setUnitParameter(slot, k, engine.getParameter(firstId + 2 + k));
}
/** Replaces the stage list of the envelope at base by the one an "ENV" root holds. */
int readEnvelopeRoot(SynthEngine& engine, int base, ArchiveElement& root)
{
    MultiModeEnvelopeInitializer list;
    // The list starts from the envelope's current stages, the root is read into it, and the part
    // changes only when setEnvelopeShape hands the result back.
    engine.getEnvelopeStages(base, list);
    list.serialize(root, false);
    engine.setEnvelopeShape(base, list);
    return 1;
}
} // namespace

//==============================================================================
int SynthEngine::loadEffectPreset(const char* path, int unitFirstId, int source, int flags)
{
    return PresetDocument::readFile(*this, path, "TESSELEffect",
                                    [&](ArchiveElement& root)
                                    {
                                        // Only bit 0 of flags counts here. The parameters must be
                                        // in place before syncRackSlot, which reads them back
                                        // through getParameter.
                                        archiveEffectUnit(root, unitFirstId, false, (flags & 1) != 0, source);
                                        syncRackSlot(*this, unitFirstId);
                                        return 1;
                                    });
}

int SynthEngine::loadEffectRackPreset(const char* path, int rackFirstId, int)
{
    return PresetDocument::readFile(*this, path, "TESSELEffectRack",
                                    [&](ArchiveElement& root)
                                    {
                                        archiveEffectRack(root, rackFirstId, false, 0);
                                        // Slots lie kSlotParameterCount ids apart. Without this
                                        // pass the parameters would hold the new rack while its
                                        // units kept the old types and values.
                                        for (int u = 0; u < 4; ++u)
                                            syncRackSlot(*this,
                                                         rackFirstId + EffRack::kSlotParameterCount * u);
                                        return 1;
                                    });
}

int SynthEngine::loadWavetablePreset(int layer, const char* path)
{
    if (!isLayer(layer)) return 0;
    return PresetDocument::readFile(*this, path, "MorphableTableOfWaveforms",
                                    [&](ArchiveElement& root)
                                    {
                                        archiveWaveformList(root, layer, false, -1);
                                        return 1;
                                    });
}

int SynthEngine::loadEnvelopePreset(int base, const char* path)
{
    // A base that names no envelope gives 0 before the file is read.
    if (findEnvelopeShape(base) == nullptr) return 0;
    return PresetDocument::readFile(
        *this, path, "ENV", [&](ArchiveElement& root) { return readEnvelopeRoot(*this, base, root); });
}

int SynthEngine::loadEnvelopeText(int base, const char* text)
{
    if (findEnvelopeShape(base) == nullptr) return 0;
    return PresetDocument::readText(
        text, "ENV", [&](ArchiveElement& root) { return readEnvelopeRoot(*this, base, root); });
}

int SynthEngine::loadGranularityPreset(int layer, const char* path)
{
    if (!isLayer(layer)) return 0;
    return PresetDocument::readFile(*this, path, "Granularity",
                                    [&](ArchiveElement& root)
                                    {
                                        archiveGranular(root, kLayerBaseId(layer), false);
                                        return 1;
                                    });
}

int SynthEngine::loadGranularityText(int layer, const char* text)
{
    if (!isLayer(layer)) return 0;
    return PresetDocument::readText(text, "Granularity",
                                    [&](ArchiveElement& root)
                                    {
                                        archiveGranular(root, kLayerBaseId(layer), false);
                                        return 1;
                                    });
}

int SynthEngine::loadFilterModulePreset(int base, const char* path, XjEngine& engine, int flags)
{
    // The document is read for the engine passed in, and base is an id of that engine, which need
    // not be this part.
    return PresetDocument::readFile(engine, path, "FilterModule",
                                    [&](ArchiveElement& root)
                                    {
                                        archiveFilterModule(root, base, false, engine, (flags & 1) != 0);
                                        return 1;
                                    });
}

//==============================================================================
EffRack* SynthEngine::getEffectRackAt(int base)
{
    // Both start at 0 because locateEffectSlot leaves them alone when it finds no rack. Only a
    // rack's very first id passes the test below; the next id has index 1 and gives null.
    int unitIndex = 0, index = 0;
    EffRack* rack = locateEffectSlot(base, nullptr, &unitIndex, &index, nullptr);
    return rack != nullptr && unitIndex == 0 && index == 0 ? rack : nullptr;
}

// Every output pointer may be null. The kind is 0 for the part rack, 1 for the aux rack, layer + 2
// for a layer's rack and -1 when no rack holds the id. In that last case unit becomes null, but
// unitIndex and index keep what the caller put there.
EffRack* SynthEngine::locateEffectSlot(int id, EffModule** unit, int* unitIndex, int* index, int* rackKind)
{
    EffRack* rack = nullptr;
    int kind = -1;
    int base = 0;
    if (id >= kPartRackBase && id <= kPartRackBase + kRackIdSpan)
    {
        rack = &partRack;
        kind = 0;
        base = kPartRackBase;
    }
    else if (id >= kAuxRackBase && id <= kAuxRackBase + kRackIdSpan)
    {
        rack = &auxRack;
        kind = 1;
        base = kAuxRackBase;
    }
    else
        for (int layer = 0; layer < kLayerCount; ++layer)
        {
            const int first = kLayerBaseId(layer) + kLayerRackOffset;
            if (id >= first && id <= first + kRackIdSpan)
            {
                rack = &layers[layer]->getRack();
                kind = layer + 2;
                base = first;
                break;
            }
        }
    // With S parameters to a slot, the id base + 2 * S + 3 is slot 2 here and index 3 by the
    // remainder below.
    const int slot = rack != nullptr ? (id - base) / EffRack::kSlotParameterCount : 0;
    if (rackKind != nullptr) *rackKind = kind;
    if (rack == nullptr)
    {
        if (unit != nullptr) *unit = nullptr;
        return nullptr;
    }
    if (unitIndex != nullptr) *unitIndex = slot;
    if (index != nullptr) *index = (id - base) % EffRack::kSlotParameterCount;
    if (unit != nullptr) *unit = rack->getUnit(slot);
    return rack;
}

//==============================================================================
void SynthEngine::getBundleArchivesFolder(XjString& path)
{
    PartQueries::getWavetablesFolder(*this, path);
    appendPathComponent(path, "~BundleArchives");
}

int& SynthEngine::getWatchedSourceNumber()
{
    // One number for the whole process, shared by every engine instance, and handed out by
    // reference so that callers can change it.
    static int number = 0;
    return number;
}

//==============================================================================
int SynthEngine::loadEffectRackPresetFile(const char* path, int base, int mask)
{
    return loadEffectRackPreset(path, base, mask);
}

int SynthEngine::saveEffectRackPresetFile(const char* path, int base)
{
    return saveEffectRackPreset(path, base);
}

int SynthEngine::loadEffectPresetFile(const char* path, int base, int mask, int option)
{
    // The last two arguments change places: option goes in as the source and mask as the flags.
    return loadEffectPreset(path, base, option, mask);
}

int SynthEngine::saveEffectPresetFile(const char* path, int base)
{
    return saveEffectPreset(path, base);
}
