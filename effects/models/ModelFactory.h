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
    kModelStompComp = 17,
    kModelPrecisionCompressor = 18,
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
    kModelConsoleTape = 53,
    kModelModulation = 57,
    kModelProgramEq = 60,
    kModelEchoPitchShift = 100,
    kModelPlateReverb = 101
};

/**
    A new model for a model id, owned by the caller (normally handed at once to a
    TPublicEffect, which then gives it its sample rate); null for an id without a
    model, an id whose model class is not built, or when memory runs out.
*/
TEffect* createTEffectModel (int id);
