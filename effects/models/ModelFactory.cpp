#include "effects/models/ModelFactory.h"

#include "effects/models/EffPShiftRealtime.h"
#include "effects/models/Octaver.h"
#include "effects/studio/BinsonEchorec.h"
#include "effects/studio/EchoRecPitchShift.h"
#include "effects/studio/GemModulaDSP.h"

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
            case kModelTapeEcho: return new BinsonEchorec();
            case kModelModulation: return new GemModulaDSP();
            case kModelEchoPitchShift: return new EchoRecPitchShift();
            default: return nullptr;
        }
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
}
