/*
 * Registers ten unit classes, each under its own numeric type between 6 and 20. The list skips 14,
 * 15 and 17 to 19; of these, 18 is used by registerZuzirSpaceUnits, so look there before numbering
 * a new unit.
 */
#include "effects/zuzir/ZuzirAutoWah.h"
#include "effects/zuzir/ZuzirGraphicEqUnits.h"
#include "effects/zuzir/ZuzirImager.h"
#include "effects/zuzir/ZuzirParametricEqUnits.h"
#include "effects/zuzir/ZuzirPhaser.h"
#include "effects/zuzir/ZuzirUnits.h"
#include "effects/zuzir/ZuzirValveRadio.h"
#include "effects/zuzir/ZuzirVintageEqUnits.h"

void registerZuzirToneUnits()
{
    registerZuzirUnit<CZuzir_Imager> (6);
    registerZuzirUnit<CZuzir_PEQ2B> (7);
    registerZuzirUnit<CZuzir_PEQ2A> (8);
    registerZuzirUnit<CZuzir_EQ7> (9);
    registerZuzirUnit<CZuzir_EQ12> (10);
    registerZuzirUnit<CZuzir_PEQ2> (11);
    registerZuzirUnit<CZuzir_PEQ3> (12);
    registerZuzirUnit<CZuzir_AutoWah> (13);
    registerZuzirUnit<CZuzir_ValveRadio> (16);
    registerZuzirUnit<CZuzir_Phaser> (20);
}
