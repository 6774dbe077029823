/*
 * Registers five dynamics units under the numbers 1 to 5, each through the same template, when
 * registerZuzirDynamicsUnits is called.
 */
#include "effects/zuzir/ZuzirUnits.h"

#include "effects/zuzir/ZuzirGate.h"
#include "effects/zuzir/ZuzirModernCompressor.h"
#include "effects/zuzir/ZuzirPeakRmsUnits.h"
#include "effects/zuzir/ZuzirTapeSlammer.h"

void registerZuzirDynamicsUnits()
{
    registerZuzirUnit<CZuzir_FA770>(1);
    registerZuzirUnit<CZuzir_TapeSlammer>(2);
    registerZuzirUnit<CZuzir_ModernCP>(3);
    registerZuzirUnit<CZuzir_CP2S>(4);
    registerZuzirUnit<CZuzir_Gate201>(5);
}
