#include "effects/models/ModelFactory.h"

#include "effects/models/EffPShiftRealtime.h"
#include "effects/models/Octaver.h"
#include "effects/studio/InverseReverb.h"
#include "effects/studio/PlateReverb.h"
#include "effects/studio/SpringReverb.h"

#include <new>

TEffect* createTEffectModel (int id)
{
    try
    {
        // Ids whose model classes are not built yet answer null: their wrapper slots stay empty.
        switch (id)
        {
            case kModelPitchShifter: return new EffPShiftRealtime();
            case kModelOctaver: return new Octaver();
            case kModelSpringReverb: return new SpringReverb2();
            case kModelInverseReverb: return new InverseReverb();
            case kModelPlateReverb: return new PlateReverb();
            default: return nullptr;
        }
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
}
