/*
 * Joins two effects into one model by splitting parameter indices and by running the shifter on
 * the echo's feedback blocks ahead of the echo. Reset and rate go to both, tempo to the echo
 * alone. The parameter table is a merged copy shared by all instances.
 */
#include "effects/studio/EchoRecPitchShift.h"

#include <algorithm>
#include <array>

namespace
{
/** The echo's entries followed by the shifter's published ones. */
const ParamDesc* combinedTable()
{
    // Built on the first call and kept until the program ends, so the pointer that getInfo hands
    // out stays valid.
    static const auto table = [] {
        std::array<ParamDesc, EchoRecPitchShift::kTableSize> t{};
        const ParamDesc* echo = BinsonEchorec::parameterTable();
        const ParamDesc* shifter = EffPShiftRealtime::parameterTable();
        std::copy(echo, echo + BinsonEchorec::kParamCount, t.begin());
        std::copy(shifter, shifter + EffPShiftRealtime::kPublishedParams, t.begin() + BinsonEchorec::kParamCount);
        return t;
    }();
    return table.data();
}
} // namespace

// Builds the table now, so that getInfo later only reads it.
EchoRecPitchShift::EchoRecPitchShift() { combinedTable(); }

void EchoRecPitchShift::reset()
{
    shifter.reset();
    echo.reset();
}

void EchoRecPitchShift::setSampleRate(float rate, int numInputs, int numOutputs)
{
    shifter.setSampleRate(rate, numInputs, numOutputs);
    echo.setSampleRate(rate, numInputs, numOutputs);
}

void EchoRecPitchShift::getInfo(ModelInfo& info)
{
    info.params = combinedTable();
    info.numParams = kTableSize;
    info.category = 6;
    info.latency = 0;
}

float EchoRecPitchShift::setParameter(int index, float value, int convertOnly)
{
    return index < kShifterFirst ? echo.setParameter(index, value, convertOnly)
                                 : shifter.setParameter(index - kShifterFirst, value, convertOnly);
}

float EchoRecPitchShift::setNativeParameter(int index, float native, int convertOnly)
{
    // Index 39 becomes the shifter's 0, and 38 is still the echo's.
    return index < kShifterFirst ? echo.setNativeParameter(index, native, convertOnly)
                                 : shifter.setNativeParameter(index - kShifterFirst, native, convertOnly);
}

void EchoRecPitchShift::setTempo(float bpm) { echo.setTempo(bpm); }

void EchoRecPitchShift::process(SampleBlock* outputs, SampleBlock* inputs, int)
{
    SampleBlock* feedback = echo.feedbackBlocks();
    // The shifter writes into the feedback blocks, so it reads from this copy.
    SampleBlock source[2] = {feedback[0], feedback[1]};
    shifter.process(feedback, source, 0);
    echo.process(outputs, inputs, 0);
}
