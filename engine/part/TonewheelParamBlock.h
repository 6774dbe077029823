#pragma once

#include "engine/part/ParamBlock.h"
#include "engine/part/XjEngine.h"

class ArchiveElement;

/**
    The drawbar organ's 29 parameters of a sampled layer: nine drawbars, two
    pedal drawbars, speaker, vibrato, percussion and the wear settings. The
    tonewheel voice reads the 29 values as one array.
*/
class TonewheelParamBlock : public DefinedParamBlock, public PresetReaderWriter
{
public:
    static constexpr int kParameterCount = 29;

    TonewheelParamBlock();
    int getParameterCount() const override { return kParameterCount; }

    /** The archived default of index (0 for the unnamed indexes 9 and 12). */
    static float getDefault(int index);
    /** True for the indexes that have a key and are archived. */
    static bool isArchived(int index);

    /** Preset reading and writing forward to archiveTonewheelParams with the block's base id. */
    int readPreset(ArchiveElement& root, int id) override;
    void writePreset(ArchiveElement& element, int id, const char* rootName) override;

    /** The engine whose parameters the preset operations archive; null until set. */
    void setEngine(XjEngine* owner) { engine = owner; }

protected:
    void fillDefinitions(ParamBlockDefinitions& defs) override;

private:
    XjEngine* engine = nullptr;
};

/**
    Reads or writes the organ parameters under their keys, with id = baseId +
    index and the table's defaults; when writing, ends the element's start tag.
    Returns the number of values read (0 when writing).
*/
int archiveTonewheelParams(ArchiveElement& element, int baseId, bool writing, XjEngine& engine);
