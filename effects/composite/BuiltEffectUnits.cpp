/*
 * Runs the register function of each effect unit family once per process, then loads the ranking
 * data. A single once flag guards the work, so a later call returns at once and a call made
 * meanwhile from another thread waits until the first has finished.
 */
#include "effects/composite/BuiltEffectUnits.h"

#include "effects/composite/AerinUnits.h"
#include "effects/composite/BrakkenUnits.h"
#include "effects/composite/DelvinUnits.h"
#include "effects/composite/DizudodaUnits.h"
#include "effects/composite/DizurezezUnits.h"
#include "effects/composite/QuaddonUnits.h"
#include "effects/composite/RefractionAndChannelUnits.h"
#include "effects/composite/ShimmerReverbUnits.h"
#include "effects/composite/MurkelUnits.h"
#include "effects/rack/RankingDatabase.h"
#include "effects/rack/units/AmplifierUnits.h"
#include "effects/rack/units/ChorusUnits.h"
#include "effects/rack/units/DelayAndReverbUnits.h"
#include "effects/rack/units/FilterModuleUnits.h"
#include "effects/rack/units/FilterUnits.h"
#include "effects/rack/units/InnerspaceUnits.h"
#include "effects/rack/units/MagneticEchoUnit.h"
#include "effects/rack/units/ModelWrapperUnits.h"
#include "effects/rack/units/ModulationUnits.h"
#include "effects/rack/units/MultibandCompressors.h"
#include "effects/rack/units/MultibandDistortion.h"
#include "effects/rack/units/ReverbUnits.h"
#include "effects/rack/units/SolidStateBussUnits.h"
#include "effects/rack/units/StompWrapperUnits.h"
#include "effects/rack/units/StudioTableUnit.h"
#include "effects/rack/units/TubeTapeUnits.h"
#include "effects/zuzir/ZuzirUnits.h"

#include <mutex>

namespace
{
// One line per unit family; each family's register function sits beside its units.
void registerAllFamilies()
{
    // A family whose register function is not called in this list gets no factory from
    // registerBuiltEffectUnits, so a new family needs its own line here.
    registerFilterModuleUnits();
    registerModelWrapperUnits();
    registerFilterUnits();
    registerModulationUnits();
    registerInnerspaceUnits();
    registerDelayAndReverbUnits();
    registerCompressorUnits();
    registerDistortionUnits();
    registerDizurezezUnits();
    // Adds types 95 and 96; their factories use nothrow new, so a failed allocation of the unit
    // object itself gives null and not an exception.
    registerBrakkenUnits();
    registerDizudodaUnits();
    registerStompWrapperUnits();
    registerReverbUnits();
    registerMagneticEchoUnit();
    registerSolidStateBussUnits();
    registerZuzirUnits();
    registerColourAndOrganUnits();
    registerChorusUnits();
    registerAmplifierUnits();
    registerStudioUnits();
    registerAerinUnits();
    registerQuaddonUnits();
    registerRefractionAndChannelUnits();
    registerDelvinUnits();
    registerShimmerReverbUnits();
    registerMurkelUnits();
}
} // namespace

void registerBuiltEffectUnits()
{
    static std::once_flag once;
    // If the callable throws, the flag stays unset and the next call runs the whole list again. A
    // register function must not call registerBuiltEffectUnits itself: it would wait on the flag
    // that its own caller holds.
    std::call_once(once, []
    {
        registerAllFamilies();
        // Flex learns ask the rankings on the audio thread: the file is read here, before any.
        RankingDatabase::instance();
    });
}
