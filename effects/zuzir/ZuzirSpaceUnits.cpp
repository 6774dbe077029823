#include "effects/zuzir/ZuzirUnits.h"

void registerZuzirSpaceUnits()
{
}
