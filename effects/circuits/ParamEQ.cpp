/*
 * Filters each channel through two sections in series and scales the result by a smoothed level. A
 * parameter change is stored in its band and redesigns that band at once; the design is made for
 * channel 0 and copied to channel 1, so the channels share coefficients but keep their own filter
 * state. A new sample rate or voiced rate redesigns both bands from the stored settings.
 */
#include "effects/circuits/ParamEQ.h"

#include <cmath>
#include <iterator>

namespace
{
constexpr int kEqCategory = 6;

const ParamDesc kParamEqParams[] = {
    {{0, -18.0f, 18.0f}, "P1 Gain", nullptr}, {{1, 20.0f, 20000.0f}, "P1 Freq", nullptr}, {{1, 0.2f, 8.0f}, "P1 Q", nullptr},
    {{2, 0.0f, 2.0f}, "P1 Mode", nullptr},    {{0, -18.0f, 18.0f}, "P2 Gain", nullptr},   {{1, 20.0f, 20000.0f}, "P2 Freq", nullptr},
    {{1, 0.2f, 8.0f}, "P2 Q", nullptr},       {{2, 0.0f, 2.0f}, "P2 Mode", nullptr},      {{3, -40.0f, 12.0f}, "Out Level", "dB"},
};
} // namespace

ParamEQ::ParamEQ() : TableModel (kParamEqParams, int (std::size (kParamEqParams)), kEqCategory, 0)
{
    level.jump (1.0f);
    bands[1].frequency = 4000.0f;
    // The sampleRate member starts at 1000, so this call gets past the equality test and gives
    // both bands their first design.
    setSampleRate (44100.0f, 2, 2);
    reset();
}

void ParamEQ::reset()
{
    for (auto& band : sections)
        for (auto& section : band)
            section.clearState();
}

void ParamEQ::setSampleRate (float rate, int numInputs, int)
{
    inChannels = numInputs;
    if (rate == sampleRate) return;
    sampleRate = rate;
    for (auto& band : sections)
        for (auto& section : band)
            section.fs = rate;
    designBand (0);
    designBand (1);
}

void ParamEQ::setVoicedRate (float rate)
{
    voicedRate = rate > 0.0f ? rate : 0.0f;
    designBand (0);
    designBand (1);
}

float ParamEQ::designFrequency (float hz) const
{
    if (voicedRate <= 0.0f || voicedRate == sampleRate) return hz;
    // The analog frequency is taken at voicedRate and mapped back through the inverse warp of the
    // running rate. A 10 kHz band voiced at 44.1 kHz lies near 12.1 kHz analog, so at 96 kHz it is
    // designed at about 11.5 kHz.
    const double analog = prewarpDesignFrequency (hz, voicedRate);
    return float (std::atan (analog * 3.141592653589793 / sampleRate) * sampleRate / 3.141592653589793);
}

void ParamEQ::designBand (int b)
{
    // Works on a copy: writing the mapped frequency back into bands would warp it again at the
    // next redesign.
    Band band = bands[b];
    band.frequency = designFrequency (band.frequency);
    BiquadSection& s = sections[b][0];
    if (band.mode == 0)
    {
        if (b == 0)
            s.setLowShelfPrewarped (band.gain, band.frequency, band.q, band.q);
        else
            s.setHighShelfPrewarped (band.gain, band.frequency, band.q, band.q);
    }
    else if (band.mode == 2)
    {
        if (b == 0)
            s.setHighPassPrewarped (band.frequency, 1.0f / band.q);
        else
            s.setLowPassPrewarped (band.frequency, 1.0f / band.q);
    }
    else
        s.setPeakPrewarped (band.gain, band.frequency, band.q);
    copySectionDesign (sections[b][1], s);
}

void ParamEQ::applyParameter (int index, float v, float)
{
    if (index == 8)
    {
        level.set (std::pow (10.0f, v * 0.05f));
        return;
    }
    // Four parameters per band: index 6 is band 1, item 2, its q.
    Band& band = bands[index / 4];
    switch (index % 4)
    {
        case 0: band.gain = v; break;
        case 1: band.frequency = v; break;
        case 2: band.q = v; break;
        default: band.mode = int (v); break;
    }
    designBand (index / 4);
}

void ParamEQ::process (SampleBlock* outputs, SampleBlock* inputs, int)
{
    const float g = level.step();
    for (int c = 0; c < 2 && (c == 0 || inChannels >= 2); ++c)
    {
        sections[0][c].processBlock (outputs[c], inputs[c]);
        sections[1][c].process (outputs[c]);
        scaleBlock (outputs[c], g);
    }
}
