#pragma once

class TEffect;

/** Model ids that units pass to createTEffectModel. */
enum ModelId
{
    kModelFirstStomp = 0,
    kModelGrungeStomp = 7,
    kModelLastStomp = 12,
    kModelAmpSimulator = 29,
    kModelNoiseReducer = 40,
    kModelEnsembleChorus = 13,
    kModelChorusCE2 = 14,
    kModelChorusCE5 = 15,
    kModelStereoChorus = 16,
    kModelStompComp = 17,
    kModelPrecisionCompressor = 18,
    kModelParamEq = 19,
    kModelAnalogFlanger = 20,
    kModelFlanger2 = 21,
    kModelPhaser2 = 22,
    kModelPhaser3 = 23,
    kModelPhaser4 = 24,
    kModelVibrato1 = 25,
    kModelVibrato2 = 26,
    kModelWah = 27,
    kModelAmpBassman = 30,
    kModelAmpTwin = 31,
    kModelAmpBritNormal = 32,
    kModelAmpBrit = 33,
    kModelAmpRockStack = 34,
    kModelAmpBoutique = 35,
    kModelAmpHiwattA = 36,
    kModelAmpHiwattB = 37,
    kModelPitchShifter = 38,
    kModelOctaver = 39,
    kModelSpringReverb = 41,
    kModelInverseReverb = 42,
    kModelTubeSaturator = 45,
    kModelTapeEcho = 46,
    kModelConsoleChannelEq = 47,
    kModelConsoleEq = 48,
    kModelVariMuLimiter = 50,
    kModelFetCompressor = 51,
    kModelBusCompressor = 52,
    kModelConsoleTape = 53,
    kModelProgramCompressor = 54,
    kModelModulation = 57,
    kModelProgramEq = 60,
    kModelOpticalLeveller = 61,
    kModelEchoPitchShift = 100,
    kModelPlateReverb = 101,
    kModelFetCompressorLater = 102
};

/**
    A new model for a model id, owned by the caller (normally handed at once to a
    TPublicEffect, which then gives it its sample rate); null for an id without a
    model, an id whose model class is not built, or when memory runs out.
*/
TEffect* createTEffectModel (int id);
