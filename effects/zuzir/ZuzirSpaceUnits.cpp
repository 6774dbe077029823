/*
 * Registers six unit classes, each under its own numeric type; the numbers have gaps (18, 23, 25,
 * then 29 to 31), so a type cannot be derived from list position.
 */
#include "effects/zuzir/ZuzirUnits.h"

#include "effects/zuzir/ZuzirChorus.h"
#include "effects/zuzir/ZuzirDualFilterDelay.h"
#include "effects/zuzir/ZuzirFlanger.h"
#include "effects/zuzir/ZuzirGuitarAmp.h"
#include "effects/zuzir/ZuzirOilCan.h"
#include "effects/zuzir/ZuzirSpringVerb.h"

void registerZuzirSpaceUnits()
{
    registerZuzirUnit<CZuzir_GAmp>(18);
    registerZuzirUnit<CZuzir_Flanger>(23);
    registerZuzirUnit<CZuzir_Chorus>(25);
    registerZuzirUnit<CZuzir_OilCan>(29);
    registerZuzirUnit<CZuzir_DualFilterDelay>(30);
    registerZuzirUnit<CZuzir_SpringVerb>(31);
}
