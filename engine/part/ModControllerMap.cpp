/*
 * Holds the slot table behind index checks, so a read outside it gives kind 0 and number 0.
 */
#include "engine/part/ModControllerMap.h"

void ModControllerMap::setEntry(int index, int kind, int number)
{
    if (index < 0 || index >= kSlotCount) return;
    slots[index].kind = kind;
    slots[index].number = number;
}

ModControllerMap::Entry ModControllerMap::getEntry(int index) const
{
    return index >= 0 && index < kSlotCount ? slots[index] : Entry{};
}
