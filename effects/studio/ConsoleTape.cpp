/*
 * Runs each block through an input console, the tape machine, a smoothed gain and an output
 * console, using the output blocks and then the local ones as stage buffers. setNativeParameter
 * spreads one parameter set over these models; some settings go to several of them at once. Power
 * settings are stored as requests and combined with the active state, so setActive can apply them
 * again later. A separate detector measures the tape's result in process, and getMeterValue reads
 * the stored copy.
 */
#include "effects/studio/ConsoleTape.h"

#include "effects/studio/StudioModelSupport.h"

#include <algorithm>
#include <cmath>

namespace
{
const ParamDesc kParams[ConsoleTape::kParamCount] = {
    {{2, 0.0f, 1.0f}, "Console Power", nullptr},
    {{2, 0.0f, 2.0f}, "Console model", nullptr},
    {{0, -6.0f, 6.0f}, "Input Trim", "dB"},
    {{2, 0.0f, 1.0f}, "Mic Pre On/Off", nullptr},
    {{3, -24.0f, 6.0f}, "Mix Level", "dB"},
    {{2, 0.0f, 1.0f}, "Tolerance On/Off", nullptr},
    {{2, 0.0f, 15.0f}, "Instance count", nullptr},
    {{2, 0.0f, 1.0f}, "Meter Input VU/PPM", nullptr},
    {{2, 0.0f, 1.0f}, "Meter Output VU/PPM", nullptr},
    {{2, 0.0f, 1.0f}, "Tape Power", nullptr},
    {{0, -24.0f, 24.0f}, "Rec Level", "dB"},
    {{0, -24.0f, 24.0f}, "Play Back Level", "dB"},
    {{2, 0.0f, 2.0f}, "Tape Speed", nullptr},
    {{2, 0.0f, 1.0f}, "Bias", nullptr},
    {{0, 0.0f, 100.0f}, "Wow", nullptr},
    {{2, 0.0f, 1.0f}, "Meter Tape VU/PPM", nullptr},
    {{2, 0.0f, 1.0f}, "Meter Tape In/Out", nullptr},
    {{0, -36.0f, 0.0f}, "Meter calibration", "dB"},
    {{0, 0.0f, 24.0f}, "Fondo scala meter", "dB"},
    {{2, 0.0f, 1.0f}, "Oversampling", nullptr},
    {{0, 0.0f, 100.0f}, "Flutter", nullptr},
};

/** Native fallbacks for NaN values: the settings the model starts with. */
const float kDefaults[ConsoleTape::kParamCount] = {1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f,
                                                   0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                                   0.0f, 0.0f, 0.0f, -14.0f, 0.0f, 0.0f, 0.0f};
} // namespace

const ParamDesc* ConsoleTape::parameterTable() { return kParams; }

ConsoleTape::ConsoleTape()
{
    mixLevel.jump (1.0f);
    tapeOutput.setMode (0);
    // None of this model's own parameters reaches the tape's noise level, so the value set here
    // stays in force.
    tape.setParameter (CakeTapeSim::kNoiseLevel, 0.0f, 0);
    inConsole.setParameter (MixBusDSP::kChannelBus, 0.0f, 0);
    // The two consoles are the same class and differ by this setting: 0 before the tape, 1 after
    // it.
    outConsole.setParameter (MixBusDSP::kChannelBus, 1.0f, 0);
    setSampleRate (44100.0f, 2, 2);
    reset();
}

void ConsoleTape::reset()
{
    inConsole.reset();
    outConsole.reset();
    tape.reset();
    tapeOutput.reset();
    reading = 0.0f;
}

void ConsoleTape::setSampleRate (float rate, int numInputs, int)
{
    channels = std::clamp (numInputs, 1, 2);
    // Written as a negated comparison so that NaN is rejected along with zero and negative rates.
    // The channel count above is stored even then, but the inner models keep their former rate and
    // channels.
    if (! (rate > 0.0f)) return;
    fs = rate;
    inConsole.setSampleRate (rate, channels, -1);
    outConsole.setSampleRate (rate, channels, -1);
    tape.setSampleRate (rate, channels, -1);
    tapeOutput.setSampleRate (rate);
}

void ConsoleTape::getInfo (ModelInfo& info)
{
    info.params = kParams;
    info.numParams = kParamCount;
    info.category = 1;
    info.flags = 0;
    info.latency = oversample ? 4 : 0;
}

float ConsoleTape::setParameter (int index, float value, int convertOnly)
{
    return setParameterByTable (kParams, kParamCount, index, value, convertOnly);
}

float ConsoleTape::setNativeParameter (int index, float v, int convertOnly)
{
    if (index < 0 || index >= kParamCount) return -1.0f;
    const float norm = clampNativeValue (kParams[index], v, kDefaults[index]);
    // A conversion-only call ends here, before any inner model or stored request changes.
    if (convertOnly != 0) return norm;
    // Settings that both consoles share go through this helper, which keeps the pair in step.
    const auto both = [&] (int param, float value) {
        inConsole.setNativeParameter (param, value, 0);
        outConsole.setNativeParameter (param, value, 0);
    };
    switch (index)
    {
        case kConsolePower:
            // The request is kept apart from the effective state: while the model is inactive the
            // consoles get power 0, yet the user's choice is remembered for setActive.
            consolePowerRequested = v > 0.5f;
            consolePowerEffective = consolePowerRequested && active != 0;
            both (MixBusDSP::kPower, consolePowerEffective ? 1.0f : 0.0f);
            break;
        case kConsoleModel: both (MixBusDSP::kConsoleModel, v); break;
        case kInputTrim:
            // The trim is spread over two controls of the input console: 6 dB sends 6 to its mix
            // level and 2 to its input trim.
            inConsole.setNativeParameter (MixBusDSP::kMixLevel, v, 0);
            inConsole.setNativeParameter (MixBusDSP::kInputTrim, v / 3.0f, 0);
            break;
        // The mic preamp switch is a 6 dB step on the output console's mix level, separate from
        // this model's own Mix Level.
        case kMicPre: outConsole.setNativeParameter (MixBusDSP::kMixLevel, v >= 0.5f ? 6.0f : 0.0f, 0); break;
        case kMixLevel:
            // The output console's own trim is held at 0 because process applies this level
            // itself, between the tape and that console.
            outConsole.setNativeParameter (MixBusDSP::kInputTrim, 0.0f, 0);
            mixLevel.target = decibelsToGain (v);
            break;
        case kTolerance: both (MixBusDSP::kTolerance, v); break;
        case kInstance: both (MixBusDSP::kInstance, v); break;
        case kInputMeterMode: inConsole.setNativeParameter (MixBusDSP::kMeterMode, v, 0); break;
        case kOutputMeterMode: outConsole.setNativeParameter (MixBusDSP::kMeterMode, v, 0); break;
        case kTapePower:
            tapePowerRequested = v > 0.5f;
            // The tape runs only when it is both requested and allowed by the model's active
            // state.
            tape.setActive (tapePowerRequested && active != 0 ? 1 : 0);
            break;
        case kRecLevel: tape.setNativeParameter (CakeTapeSim::kRecLevel, v, 0); break;
        case kPlayBackLevel: tape.setNativeParameter (CakeTapeSim::kPlayBackLevel, v, 0); break;
        case kTapeSpeed: tape.setNativeParameter (CakeTapeSim::kTapeSpeed, v, 0); break;
        case kBias: tape.setNativeParameter (CakeTapeSim::kBias, v, 0); break;
        case kWow: tape.setNativeParameter (CakeTapeSim::kWow, v, 0); break;
        case kTapeMeterMode:
            tape.setNativeParameter (CakeTapeSim::kMeterMode, v, 0);
            // The tape's own meters and the detector on its output must change mode together,
            // since getMeterValue can show either one.
            tapeOutput.setMode (v >= 0.5f ? 1 : 0);
            break;
        case kMeterTapeInOut: meterTapeInOut = v > 0.5f; break;
        case kMeterCalibration:
            // Calibration, like the full scale below, goes to all four metering places so that
            // their readings stay comparable.
            tapeOutput.setThresholdFromDb (v);
            inConsole.setNativeParameter (MixBusDSP::kMeterCalibration, v, 0);
            tape.setNativeParameter (CakeTapeSim::kMeterCalibration, v, 0);
            outConsole.setNativeParameter (MixBusDSP::kMeterCalibration, v, 0);
            break;
        case kMeterFullScale:
            tapeOutput.setMaximumDb (v);
            inConsole.setNativeParameter (MixBusDSP::kMeterFullScale, v, 0);
            tape.setNativeParameter (CakeTapeSim::kMeterFullScale, v, 0);
            outConsole.setNativeParameter (MixBusDSP::kMeterFullScale, v, 0);
            break;
        case kOversampling:
            oversample = v > 0.5f;
            tape.setParameter (CakeTapeSim::kOversampling, v, 0);
            break;
        case kFlutter: tape.setNativeParameter (CakeTapeSim::kFlutter, v, 0); break;
        default: break;
    }
    return norm;
}

void ConsoleTape::setActive (int isActive)
{
    // Must be stored first, as the two calls below combine it with the requests. With the tape
    // requested on, setActive (0) switches the tape off but passes 1 again as the request, so
    // setActive (1) brings it back.
    active = isActive;
    setNativeParameter (kConsolePower, consolePowerRequested ? 1.0f : 0.0f, 0);
    setNativeParameter (kTapePower, tapePowerRequested ? 1.0f : 0.0f, 0);
}

float ConsoleTape::getMeterValue (int kind)
{
    // Each console or tape reading is the louder of its two meters.
    const auto larger = [] (TEffect& m) { return std::max (m.getMeterValue (0), m.getMeterValue (1)); };
    switch (kind)
    {
        case 0: return larger (inConsole);
        case 1: return meterTapeInOut ? levelToDb (reading) : larger (tape);
        case 2: return larger (outConsole);
        case 3: return larger (tape);
        // A reading of 0 (just after a reset) reads as the floor, never as log10(0).
        case 4: return levelToDb (reading);
        default: return 0.0f;
    }
}

void ConsoleTape::decayMeters (int elapsedMs)
{
    tapeOutput.decay (float (elapsedMs));
    inConsole.decayMeters (elapsedMs);
    outConsole.decayMeters (elapsedMs);
    tape.decayMeters (elapsedMs);
}

void ConsoleTape::process (SampleBlock* outputs, SampleBlock* inputs, int)
{
    // Stepped even while console power is off, so the level keeps moving towards its target and
    // does not resume from an old value when power returns.
    float m = mixLevel.next();
    if (! consolePowerEffective) m = 1.0f;
    const float g = 1.02f * m;
    // The output blocks hold the input console's result until the last stage overwrites them.
    inConsole.process (outputs, inputs, 0);
    tape.process (local, outputs, 0);
    // With the tape off its detector is only decayed, so the reading falls away instead of
    // following the signal.
    if (tape.active == 0) tapeOutput.decayBlock();
    else if (channels < 2) tapeOutput.process (local[0]);
    else tapeOutput.processStereo (local[0], local[1]);
    // Taken before the gain below, so the tape output meter does not react to the mix level.
    reading = tapeOutput.output;
    for (int c = 0; c < channels; ++c)
        scaleBlock (local[c], g);
    outConsole.process (outputs, local, 0);
}
