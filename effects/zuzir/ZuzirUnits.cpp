/*
 * Registers the whole Zuzir family by calling its three group functions.
 */
#include "effects/zuzir/ZuzirUnits.h"

void registerZuzirUnits()
{
    registerZuzirDynamicsUnits();
    registerZuzirToneUnits();
    registerZuzirSpaceUnits();
}
