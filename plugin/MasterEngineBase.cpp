/*
 * Sets up the master's parameter engine, switches its racks to chunked processing and names its
 * controllers by index.
 */
#include "plugin/MasterEngineBase.h"

MasterEngineBase::MasterEngineBase(void* plug, int parts)
    : XjSynthEngine(plug, 1, kMasterParameterCount, -1, -1), partCount(parts)
{
    // The racks process in 32-frame chunks that the master's bus adapters feed.
    masterRack.setReblocking(true);
    for (EffRack& rack : auxRacks)
        rack.setReblocking(true);
}

MasterEngineBase::~MasterEngineBase() = default;

const char* MasterEngineBase::getControllerName(int index)
{
    static const char* const names[] = {"Wheel",   "After", "Bender", "Breath", "Foot",   "Expres",
                                        "Sustain", "Sost",  "Soft",   "Legato", "User CC"};
    // The bound comes from the array, so a name added there needs no change here; negative indices
    // also give an empty string.
    if (index < 0 || index >= static_cast<int>(sizeof(names) / sizeof(names[0]))) return "";
    return names[index];
}
