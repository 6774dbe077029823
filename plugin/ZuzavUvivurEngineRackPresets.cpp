/*
 * Maps parameter ids to the effect racks that hold them, and reads or writes racks and single
 * effects as preset files. A rack's first id stands for the whole rack, while an id inside a rack
 * is resolved to its slot and unit. The preset methods hand PresetDocument a callback, and one
 * archive method serves both directions, told apart by its writing flag.
 */
#include "plugin/ZuzavUvivurEngine.h"

#include "engine/part/PresetDocument.h"
#include "engine/part/SynthEngine.h"
#include "foundation/ObjectArchive.h"

// Gives 0 for the master rack, 1 and up for the aux racks, and -1 for an id that does not start a
// rack: kAuxRackId + 2 * kRackStride gives 3.
int ZuzavUvivurEngine::rackOfFirstId(int base)
{
    if (base == kMasterRackId) return 0;
    for (int k = 0; k < kAuxRackCount; ++k)
        if (base == kAuxRackId + k * kRackStride) return k + 1;
    return -1;
}

EffRack* ZuzavUvivurEngine::getEffectRackAt(int base)
{
    return rackOfFirstId(base) >= 0 ? getEffectSlotForParameter(base, nullptr, nullptr, nullptr) : nullptr;
}

EffRack* ZuzavUvivurEngine::getEffectSlotForParameter(int id, EffModule** unit, int* slot, int* slotLocal)
{
    // Cleared before the range check, so a caller that gets nullptr holds no stale unit; slot and
    // slotLocal keep their old values then.
    if (unit != nullptr) *unit = nullptr;
    if (id < kMasterRackId || id >= kAuxRackId + kAuxRackCount * kRackStride || id == kMasterRackId + kRackStride)
        return nullptr;
    // With a stride above 5, the id kAuxRackId + kRackStride + 5 gives rack 2 and local 5, which
    // is held in auxRacks[1].
    const int rack = id < kAuxRackId ? 0 : (id - kAuxRackId) / kRackStride + 1;
    const int local = rack == 0 ? id - kMasterRackId : (id - kAuxRackId) % kRackStride;
    EffRack& found = rack == 0 ? masterRack : auxRacks[rack - 1];
    if (slot != nullptr) *slot = local / EffRack::kSlotParameterCount;
    if (slotLocal != nullptr) *slotLocal = local % EffRack::kSlotParameterCount;
    if (unit != nullptr) *unit = found.getUnit(local / EffRack::kSlotParameterCount);
    return &found;
}

EffRack* ZuzavUvivurEngine::getEffectSlotForAnyParameter(int id, EffModule** unit, int* slot, int* slotLocal,
                                                         int* rackKind, bool* isMaster)
{
    const bool master = id < kMasterParameterCount;
    if (isMaster != nullptr) *isMaster = master;
    if (master)
    {
        if (rackKind != nullptr) *rackKind = -1;
        return getEffectSlotForParameter(id, unit, slot, slotLocal);
    }
    // From here the id belongs to a part. If that part is no SynthEngine, the result is nullptr
    // and slot and slotLocal stay untouched.
    const MasterParamLocation where = locateParameter(id);
    if (auto* part = dynamic_cast<SynthEngine*>(getPart(where.part)))
        return part->locateEffectSlot(where.local, unit, slot, slotLocal, rackKind);
    if (unit != nullptr) *unit = nullptr;
    if (rackKind != nullptr) *rackKind = -1;
    return nullptr;
}

void ZuzavUvivurEngine::archiveEffectRack(ArchiveElement& archive, int base, bool writing, int)
{
    const int rack = rackOfFirstId(base);
    if (rack >= 0) archiveMasterRack(archive, rack, writing);
}

int ZuzavUvivurEngine::loadEffectRackPresetFile(const char* path, int base, int)
{
    // Refused before the file is read, because archiveEffectRack skips a wrong base silently and
    // the callback would still return 1.
    if (rackOfFirstId(base) < 0) return 0;
    return PresetDocument::readFile(*this, path, "TESSELEffectRack",
                                    [&](ArchiveElement& root)
                                    {
                                        archiveEffectRack(root, base, false, 0);
                                        return 1;
                                    });
}

int ZuzavUvivurEngine::saveEffectRackPresetFile(const char* path, int base)
{
    if (rackOfFirstId(base) < 0) return 0;
    XjString text;
    PresetDocument::writeText(text, "TESSELEffectRack",
                              [&](ArchiveElement& e) { archiveEffectRack(e, base, true, 0); });
    return PresetDocument::saveText(path, text) ? 1 : 0;
}

int ZuzavUvivurEngine::loadEffectPresetFile(const char* path, int base, int mask, int option)
{
    return PresetDocument::readFile(*this, path, "TESSELEffect",
                                    [&](ArchiveElement& root)
                                    {
                                        archiveEffectUnit(root, base, false, (mask & 1) != 0, option);
                                        return 1;
                                    });
}

int ZuzavUvivurEngine::saveEffectPresetFile(const char* path, int base)
{
    XjString text;
    PresetDocument::writeText(text, "TESSELEffect",
                              [&](ArchiveElement& e)
                              {
                                  // The start tag is ended only after the unit is written, so the
                                  // unit can still add attributes to it.
                                  archiveEffectUnit(e, base, true, false, 0);
                                  e.endStartTag();
                              });
    return PresetDocument::saveText(path, text) ? 1 : 0;
}
