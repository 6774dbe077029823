#include "effects/zuzir/ZuzirUnits.h"

void registerZuzirDynamicsUnits()
{
}
