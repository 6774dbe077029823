#include "plugin/ZuzavUvivurEngine.h"

#include "engine/part/PresetDocument.h"
#include "foundation/ObjectArchive.h"

int ZuzavUvivurEngine::rackOfFirstId(int base)
{
    if (base == kMasterRackId) return 0;
    for (int k = 0; k < kAuxRackCount; ++k)
        if (base == kAuxRackId + k * kRackStride) return k + 1;
    return -1;
}

void ZuzavUvivurEngine::archiveEffectRack(ArchiveElement& archive, int base, bool writing, int)
{
    const int rack = rackOfFirstId(base);
    if (rack >= 0) archiveMasterRack(archive, rack, writing);
}

int ZuzavUvivurEngine::loadEffectRackPresetFile(const char* path, int base, int)
{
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
                                  archiveEffectUnit(e, base, true, false, 0);
                                  e.endStartTag();
                              });
    return PresetDocument::saveText(path, text) ? 1 : 0;
}
