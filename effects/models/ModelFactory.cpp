/*
 * Maps a numeric model id to a newly allocated effect object. Stomp ids share one class and differ
 * by a variant number from a table; the other known ids each select a class in a switch. An
 * unknown id and a failed allocation look the same to the caller: both give null, so the result
 * must be tested before use.
 */
#include "effects/models/ModelFactory.h"

#include "effects/circuits/AmpVoicings.h"
#include "effects/circuits/DistortionComplete.h"
#include "effects/circuits/DistortionStomp.h"
#include "effects/circuits/PedalHush.h"
#include "effects/models/CompressorAdapters.h"
#include "effects/models/EffPShiftRealtime.h"
#include "effects/models/Octaver.h"
#include "effects/studio/BinsonEchorec.h"
#include "effects/studio/ConsoleTape.h"
#include "effects/studio/EQPultecDSP.h"
#include "effects/studio/Neve1084.h"
#include "effects/studio/TAPI550A.h"
#include "effects/studio/TTCultureVulture.h"
#include "effects/studio/EchoRecPitchShift.h"
#include "effects/studio/GemModulaDSP.h"
#include "effects/studio/InverseReverb.h"
#include "effects/studio/PlateReverb.h"
#include "effects/studio/SpringReverb.h"

#include <new>

namespace
{
/** The distortion-stomp variant of each stomp model id (the grunge id has its own model). */
constexpr int kStompVariants[kModelLastStomp + 1] = {1, 0, 13, 11, 2, 3, 4, -1, 8, 9, 6, 7, 10};
} // namespace

TEffect* createTEffectModel (int id)
{
    // The try covers the constructors as well as the allocations, so a model that runs out of
    // memory while building itself also ends in null. Other exceptions pass through to the caller.
    try
    {
        // Ids whose model classes are not built yet answer null: their wrapper slots stay empty.
        if (id >= kModelFirstStomp && id <= kModelLastStomp && id != kModelGrungeStomp)
            return new DistortionStomp (kStompVariants[id]);
        // Reached by id 7 and by ids outside 0 to 12. Id 7 has to be kept from the table above,
        // where its entry is -1; id 2, for example, has already returned there with variant 13.
        switch (id)
        {
            case kModelGrungeStomp: return new LumoraDiode69();
            case kModelAmpSimulator: return new BSansAmpGT2();
            case kModelNoiseReducer: return new PedalHush();
            case kModelPitchShifter: return new EffPShiftRealtime();
            case kModelOctaver: return new Octaver();
            case kModelStompComp: return new LumoraRSS();
            case kModelPrecisionCompressor: return new LumoraVariMu();
            case kModelAmpBassman: return new LumoraBassman();
            case kModelAmpTwin: return new TwinReverb();
            case kModelAmpBritNormal: return new VoxAC30Normal();
            case kModelAmpBrit: return new VoxAC30();
            case kModelAmpRockStack: return new JTM45();
            case kModelAmpBoutique: return new DumbleODSa();
            case kModelAmpHiwattA: return new HiWattCustoma();
            case kModelAmpHiwattB: return new HiWattCustomb();
            case kModelTapeEcho: return new BinsonEchorec();
            case kModelModulation: return new GemModulaDSP();
            case kModelEchoPitchShift: return new EchoRecPitchShift();
            case kModelSpringReverb: return new SpringReverb2();
            case kModelInverseReverb: return new InverseReverb();
            case kModelPlateReverb: return new PlateReverb();
            case kModelTubeSaturator: return new TTCultureVulture();
            case kModelConsoleChannelEq: return new Neve1084();
            case kModelConsoleEq: return new TAPI550A();
            case kModelConsoleTape: return new ConsoleTape();
            case kModelProgramEq: return new EQPultecDSP();
            // Ids need not be contiguous: gaps such as 13 to 16, and negative values, end here.
            default: return nullptr;
        }
    }
    catch (const std::bad_alloc&)
    {
        // When a constructor throws, the new expression releases the object's storage itself, so
        // there is nothing to delete here.
        return nullptr;
    }
}
