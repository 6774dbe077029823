#include "effects/models/ModelFactory.h"

#include "effects/models/CompressorAdapters.h"
#include "effects/models/EffPShiftRealtime.h"
#include "effects/models/Octaver.h"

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
            case kModelStompComp: return new LumoraRSS();
            case kModelPrecisionCompressor: return new LumoraVariMu();
            default: return nullptr;
        }
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
}
