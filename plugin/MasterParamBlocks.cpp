/*
 * Supplies names for the master's parameter blocks from one flat table and maps ids onto nested
 * blocks. Base ids pass down from the master block to racks and from racks to slots, while name
 * requests follow the same nesting with local indices.
 */
#include "plugin/MasterParamBlocks.h"

#include "plugin/MasterParamTable.h"

namespace
{
// One definition list per class, shared by all its instances.
ParamBlockDefinitions singleEffectDefinitions;
ParamBlockDefinitions rackDefinitions;
ParamBlockDefinitions masterBaseDefinitions;
ParamBlockDefinitions masterDefinitions;

/** Copies count definitions of the flat table from firstId into a block class's lists. */
void copyDefinitions(ParamBlockDefinitions& defs, int firstId, int count)
{
    for (int i = 0; i < count; ++i)
    {
        const MasterParamEntry& entry = masterParamEntry(firstId + i);
        // An undefined entry is skipped but still uses up its index, so local index i keeps
        // matching firstId + i.
        if (entry.isDefined()) defs.set(i, entry.key.getText(), entry.name.getText());
    }
}
} // namespace

SingleEffectParamBlock::SingleEffectParamBlock() : DefinedParamBlock(kCount, singleEffectDefinitions) {}

void SingleEffectParamBlock::fillDefinitions(ParamBlockDefinitions& defs)
{
    // Each slot takes its names from the entries starting at 314, whatever its own base id is.
    copyDefinitions(defs, 314, kCount);
}

EffectsRackParamBlock::EffectsRackParamBlock() : DefinedParamBlock(kCount, rackDefinitions) {}

void EffectsRackParamBlock::setBaseIndex(int id)
{
    ParamBlock::setBaseIndex(id);
    for (int s = 0; s < 4; ++s)
        slots[s].setBaseIndex(id + SingleEffectParamBlock::kCount * s);
}

const char* EffectsRackParamBlock::getParameterName(int index, XjString& text, int which, const char* prefix)
{
    if (index < 0 || index >= 4 * SingleEffectParamBlock::kCount)
    {
        text = "";
        return text.getText();
    }
    // The quotient picks the slot and the remainder the parameter: index kCount + 3 is parameter 3
    // of slot 1.
    return slots[index / SingleEffectParamBlock::kCount].getParameterName(
        index % SingleEffectParamBlock::kCount, text, which, prefix);
}

MasterEngineBaseParamBlock::MasterEngineBaseParamBlock() : DefinedParamBlock(kCount, masterBaseDefinitions)
{
    setBaseIndex(kFirstId);
}

void MasterEngineBaseParamBlock::setBaseIndex(int id)
{
    ParamBlock::setBaseIndex(id);
    // Rack 0 is the master rack and racks 1 to 4 are the aux racks, an order getParameterName
    // relies on.
    racks[0].setBaseIndex(id + kMasterRackLocal);
    for (int k = 0; k < 4; ++k)
        racks[k + 1].setBaseIndex(id + kAuxRackLocal + EffectsRackParamBlock::kCount * k);
}

const char* MasterEngineBaseParamBlock::getParameterName(int index, XjString& text, int which,
                                                         const char* prefix)
{
    if (index >= kMasterRackLocal && index < kAuxRackLocal)
        return racks[0].getParameterName(index - kMasterRackLocal, text, which, prefix);
    if (index >= kAuxRackLocal && index < kAuxRackLocal + 4 * EffectsRackParamBlock::kCount)
    {
        const int local = index - kAuxRackLocal;
        return racks[1 + local / EffectsRackParamBlock::kCount].getParameterName(
            local % EffectsRackParamBlock::kCount, text, which, prefix);
    }
    // Indices outside both rack ranges use the block's own definitions.
    return DefinedParamBlock::getParameterName(index, text, which, prefix);
}

void MasterEngineBaseParamBlock::fillDefinitions(ParamBlockDefinitions& defs)
{
    // Copies only the block's own entries, since rack names come from the rack blocks.
    copyDefinitions(defs, kFirstId, kOwnCount);
}

ZuzavUvivurEngineParamBlock::ZuzavUvivurEngineParamBlock() : DefinedParamBlock(kCount, masterDefinitions)
{
    setBaseIndex(0);
}

void ZuzavUvivurEngineParamBlock::fillDefinitions(ParamBlockDefinitions& defs)
{
    copyDefinitions(defs, 0, kCount);
}
