#include "effects/zuzir/ZuzirUnits.h"

void registerZuzirToneUnits()
{
}
