#include "engine/part/XjEngine.h"

#include "effects/rack/EffModule.h"
#include "effects/rack/EffRack.h"
#include "foundation/ChoiceValues.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>

namespace
{
/** The bit patterns of a slot's values last passed to its unit, by slot-local id. */
struct HandedSlotValues
{
    uint32_t bits[EffRack::kSlotParameterCount] = {};
};

/**
    Passes the engine's values of a slot (first: its type id) that differ from handed to the rack, and the
    switch, again while they change; for a unit that has just entered the slot with handed.
*/
void handSlotValues(XjEngine& engine, EffRack& rack, int slot, int first, HandedSlotValues& handed)
{
    // A value is stored before it is passed to the rack. One stored after the unit took the engine's
    // settings may have gone to the leaving unit, or may reach the rack after an older one passed here: the
    // values are passed again until a pass finds none changed. The rack hands them to the unit.
    bool switchPassed = false;
    for (bool changed = true; changed;)
    {
        changed = false;
        std::atomic_thread_fence(std::memory_order_seq_cst);
        // The settings first, then the switch, which passes the tempo to a unit it turns on.
        for (int k = 2; k <= EffRack::kSlotParameterCount; ++k)
        {
            const int local = k < EffRack::kSlotParameterCount ? k : 1;
            const float value = engine.getParameter(first + local);
            const auto bits = std::bit_cast<uint32_t>(value);
            if (bits == handed.bits[local] && (local != 1 || switchPassed)) continue;
            handed.bits[local] = bits;
            changed = true;
            if (local == 1)
            {
                switchPassed = true;
                rack.setSlotActive(slot, value > 0.01f);
            }
            else
                rack.setUnitParameter(slot, local - 2, value);
        }
    }
}
} // namespace

void XjEngine::buildRackSlotUnit(EffRack& rack, int slot, int type, int first)
{
    // The new unit takes the engine's settings before it enters the slot, where no other thread reaches it: the
    // latest modulated values where they are modulated (a value that loads is never modulated).
    HandedSlotValues handed;
    auto prepare = [&](EffModule& unit)
    {
        std::atomic_thread_fence(std::memory_order_seq_cst);
        for (int k = 2; k < EffRack::kSlotParameterCount; ++k)
        {
            const float value = getParameter(first + k);
            handed.bits[k] = std::bit_cast<uint32_t>(value);
            if (k - 2 < unit.getNumParams())
                unit.setParameter(k - 2, unit.parameterLoads(k - 2) ? value : getRackUnitValue(first + k));
        }
        // Only once it holds every saved value: a correction made between two of them (a crossover passing
        // one not yet set) would overwrite the saved value of a neighbour.
        unit.setEngineCallback(this, first + 2);
    };
    if (rack.setUnitType(slot, std::max(type, 0), prepare)) handSlotValues(*this, rack, slot, first, handed);
}

bool XjEngine::rackValueReachesUnit(const EffRack& rack, int slot, int first)
{
    // Stored (by the caller) before this look: a unit being built meanwhile either reads the value or is
    // already in the slot, where this look finds its type.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    return rack.getSlotType(slot) == std::max(paramToInt(XjEngine::getParameter(first)), 0);
}
