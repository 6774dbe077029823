/*
 * Shifts the spectrum of each channel by a smoothed number of hertz. render fills the shift values
 * once per block and both channels read the same ones. Each channel sends a sample through its
 * allpass network, weights the two halves by the cosine and sine of its phase, and only then
 * advances that phase.
 */
#include "effects/composite/FrequencyShifter.h"

namespace
{
const DizurezezParam kParams[] = {
    {"Mix", 0, 1.0f, "%"},
    {"Frequency", 0, 0.5f, "Hz"},
};
const DizurezezDescription kDescription{"Dizurezez Frequency Shifter", 2, kParams};

const ParamRange kShiftRange{0, -10000.0f, 10000.0f};
constexpr double kTwoPi = 2.0 * M_PI;
} // namespace

const DizurezezDescription& EffDizurezezFrequencyShifter::description()
{
    return kDescription;
}

EffDizurezezFrequencyShifter::EffDizurezezFrequencyShifter() : DizurezezUnit(kDescription)
{
    addSmoother(shiftSmoother);
    applyDefaults();
}

void EffDizurezezFrequencyShifter::setParameter(int index, float value)
{
    EffModule::setParameter(index, value);
    const float x = getParameter(index);
    if (index == 0) mixer.setMix(x);
    else if (index == 1) shift = kShiftRange.toNative(x);
}

bool EffDizurezezFrequencyShifter::displayText(int index, float x, char* text)
{
    formatFixed(text, index == 1 ? double(kShiftRange.toNative(x)) : x * 100.0, 2);
    return true;
}

void EffDizurezezFrequencyShifter::prepare(float rate)
{
    left.setSampleRate(rate);
    right.setSampleRate(rate);
}

void EffDizurezezFrequencyShifter::clearSignal()
{
    left.clear();
    right.clear();
}

void EffDizurezezFrequencyShifter::render(const float* dryLeft, const float* dryRight, float* outLeft,
                                          float* outRight, int frames)
{
    const float* shifts = shiftSmoother.fill(shift, frames);
    left.process(dryLeft, shifts, outLeft, frames);
    if (outRight != nullptr) right.process(dryRight, shifts, outRight, frames);
}

void EffDizurezezFrequencyShifter::Channel::setSampleRate(double rate)
{
    // Radians per frame for 1 Hz: at a rate of 48000 this is about 0.000131, so a shift of 100 Hz
    // steps by 0.0131 and completes a turn in 480 frames.
    omega = kTwoPi / rate;
    network.design(rate);
}

void EffDizurezezFrequencyShifter::Channel::clear()
{
    network.clear();
    phase = 0.0;
}

void EffDizurezezFrequencyShifter::Channel::process(const float* input, const float* shift, float* output, int frames)
{
    for (int n = 0; n < frames; ++n)
    {
        double yA = 0.0, yB = 0.0;
        network.process(double(input[n]), yA, yB);
        output[n] = quadratureSum(phase, float(yA), float(yB));
        // A negative shift turns the phase backwards, which moves the sound the other way. The
        // single wrap is enough while the shift stays below the sample rate.
        advanceRadians(phase, omega * double(shift[n]));
    }
    // States fading towards zero can become very slow to compute with, and a NaN would circulate
    // for good; one pass per block removes both.
    network.flush();
}
