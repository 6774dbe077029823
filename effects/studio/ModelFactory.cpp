/*
 * Turns a numeric model id into a newly allocated effect. Most stomp ids share one class and
 * differ only in the variant number looked up in a table, while the other ids each choose a class
 * in a switch. An id without a case and a failed allocation both end in null, so a caller has to
 * test the result and cannot tell the two apart. Adding a model takes an enum value in the header
 * and a case here, or a table entry if it is another stomp variant.
 */
#include "effects/studio/ModelFactory.h"

#include "effects/circuits/AmpVoicings.h"
#include "effects/circuits/ChorusModels.h"
#include "effects/circuits/DistortionComplete.h"
#include "effects/circuits/DistortionStomp.h"
#include "effects/circuits/FlangerModels.h"
#include "effects/circuits/ParamEQ.h"
#include "effects/circuits/PedalHush.h"
#include "effects/circuits/PhaserModels.h"
#include "effects/circuits/WahModel.h"
#include "effects/studio/CompressorAdapters.h"
#include "effects/models/EffPShiftRealtime.h"
#include "effects/models/Octaver.h"
#include "effects/studio/BinsonEchorec.h"
#include "effects/studio/ConsoleTape.h"
#include "effects/studio/EQPultecDSP.h"
#include "effects/studio/Neve1084.h"
#include "effects/studio/TAPI550A.h"
#include "effects/studio/TTCultureVulture.h"
#include "effects/studio/EchoRecPitchShift.h"
#include "effects/studio/DynamicsLA2A.h"
#include "effects/studio/DynamicsSSL4000.h"
#include "effects/studio/Fairchild670.h"
#include "effects/studio/GemDopamine.h"
#include "effects/studio/Urei1176.h"
#include "effects/studio/Urei1176r2019.h"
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

// The range test runs first, so a stomp id never reaches the switch unless it is the grunge one.
// For example, id 2 looks up variant 13 and returns a DistortionStomp built with it, while id 13
// lies past the range and goes on to the switch. The table is indexed by the id itself, so moving
// kModelLastStomp also changes its length.
TEffect* createTEffectModel (int id)
{
    // The try block covers the constructors as well as the new expressions. If a constructor runs
    // out of memory part way, the language destroys the members already built and releases the
    // object's storage before the handler runs, so returning null leaks nothing held by those
    // members.
    try
    {
        // Ids whose model classes are not built yet answer null: their wrapper slots stay empty.
        if (id >= kModelFirstStomp && id <= kModelLastStomp && id != kModelGrungeStomp)
            return new DistortionStomp (kStompVariants[id]);
        switch (id)
        {
            // This id lies inside the stomp range but is excluded by the test above, so its table
            // entry of -1 is never passed to a constructor.
            case kModelGrungeStomp: return new LumoraDiode69();
            case kModelAmpSimulator: return new BSansAmpGT2();
            case kModelNoiseReducer: return new PedalHush();
            case kModelEnsembleChorus: return new Solina();
            case kModelChorusCE2: return new BossCE2();
            case kModelChorusCE5: return new LumoraCE5();
            case kModelStereoChorus: return new Chorus3();
            case kModelParamEq: return new ParamEQ();
            case kModelAnalogFlanger: return new LumoraAnalogFlanger();
            case kModelFlanger2: return new Flanger2();
            case kModelPhaser2: return new Phaser2();
            case kModelPhaser3: return new Phaser3();
            case kModelPhaser4: return new Phaser4();
            case kModelVibrato1: return new Vibrato1();
            case kModelVibrato2: return new Vibrato2();
            case kModelWah: return new CryBaby();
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
            // Studio dynamics.
            case kModelVariMuLimiter: return new Fairchild670();
            case kModelFetCompressor: return new Urei1176();
            case kModelFetCompressorLater: return new Urei1176_r2019();
            case kModelBusCompressor: return new DynamicsSSL4000();
            case kModelProgramCompressor: return new GemDopamine();
            case kModelOpticalLeveller: return new DynamicsLA2A();
            // Studio EQs, tube and tape.
            case kModelTubeSaturator: return new TTCultureVulture();
            case kModelConsoleChannelEq: return new Neve1084();
            case kModelConsoleEq: return new TAPI550A();
            case kModelConsoleTape: return new ConsoleTape();
            case kModelProgramEq: return new EQPultecDSP();
            // The ids have gaps, such as 28, 43, 44 and 49, and these arrive here together with
            // negative and too large values.
            default: return nullptr;
        }
    }
    catch (const std::bad_alloc&)
    {
        // Only memory exhaustion becomes null; an exception of another type still reaches the
        // caller.
        return nullptr;
    }
}
