#pragma once

#include "effects/models/LevelDetector.h"
#include "effects/models/TEffect.h"
#include "effects/studio/BlockSmoother.h"
#include "effects/studio/CakeTapeSim.h"
#include "effects/studio/MixBusDSP.h"

/**
    An input console, the tape machine and an output console in one stereo model with one
    parameter set; the mix level sits between the tape and the output console.
*/
class ConsoleTape : public TEffect
{
public:
    static constexpr int kParamCount = 21;
    enum Param
    {
        kConsolePower,
        kConsoleModel,
        kInputTrim,
        kMicPre,
        kMixLevel,
        kTolerance,
        kInstance,
        kInputMeterMode,
        kOutputMeterMode,
        kTapePower,
        kRecLevel,
        kPlayBackLevel,
        kTapeSpeed,
        kBias,
        kWow,
        kTapeMeterMode,
        kMeterTapeInOut,
        kMeterCalibration,
        kMeterFullScale,
        kOversampling,
        kFlutter
    };

    ConsoleTape();

    void reset() override;
    void setSampleRate (float sampleRate, int numInputs, int numOutputs) override;
    void getInfo (ModelInfo& info) override;
    float setParameter (int index, float value, int convertOnly) override;
    float setNativeParameter (int index, float native, int convertOnly) override;
    void process (SampleBlock* outputs, SampleBlock* inputs, int sideChannels) override;
    /** 0 input console, 1 tape (or the tape output with Meter Tape In/Out), 2 output console,
        3 tape, 4 tape output; dB. */
    float getMeterValue (int kind) override;
    /** Stores the state and re-applies the console and tape power requests (no reset). */
    void setActive (int isActive) override;
    void decayMeters (int elapsedMs) override;

    static const ParamDesc* parameterTable();

    const MixBusDSP& inputConsole() const { return inConsole; }
    const MixBusDSP& outputConsole() const { return outConsole; }
    const CakeTapeSim& tapeMachine() const { return tape; }

private:
    float fs = 0.0f;
    int channels = 2;
    MixBusDSP inConsole, outConsole;
    CakeTapeSim tape;
    LevelDetector tapeOutput;
    float reading = 0.01f;
    BlockSmoother mixLevel;
    bool consolePowerRequested = true, consolePowerEffective = true, tapePowerRequested = true;
    bool meterTapeInOut = false, oversample = false;
    SampleBlock local[2];
};
