/*
 * Sends each channel through a chain of swept allpass stages and a low-pass, then mixes it with
 * the dry source. PhaserCore::process takes the envelope once per block, forms a common depth and
 * rate from it, steps both LFOs and hands each chain one sweep position, so the allpass
 * coefficients stay constant within a block. Design values live in the chains and are read afresh
 * by every AllpassChain::process call, while the filter states carry over until reset.
 */
#include "effects/circuits/PhaserCore.h"

#include <algorithm>
#include <cmath>
#include <iterator>

void AllpassChain::setSampleRate (float rate)
{
    sampleRate = rate;
    outputHighPass.fs = rate;
    outputHighPass.setHighPass (35.0f);
    inputSection.fs = rate;
}

// Returns the factor on both time constants; a larger factor lowers the corner frequencies. From x
// = -1 to 1, law 0 falls from about 21.1 to 3.7 divided by sweepDivisor, law 1 rises from 1 to
// about 11.1 and the remaining law from about 1.05 to 17.
float AllpassChain::sweepMultiplier (float x) const
{
    if (sweepLaw == 0)
    {
        const float e = std::exp (x - 2.0f);
        return (e + 1.0f) / (sweepDivisor * e);
    }
    const float y = (x + 1.0f) * 0.5f;
    if (sweepLaw == 1)
    {
        // The quotient below reaches 9.749 at y = 0.95, so the straight line takes over without a
        // jump.
        if (y > 0.95f) return (y - 0.95f) * 26.5f + 9.749f;
        return ((0.8191f * y - 1.098f) * y + 1.153f) / ((y - 2.072f) * y + 1.153f);
    }
    return (((13.938f * y - 7.025f) * y + 8.72f) * y + 0.3383f) * y + 1.0468f;
}

void AllpassChain::process (float* out, const float* in, float x)
{
    const float b = sweepMultiplier (x);
    const float d = b * timeConstant1;
    const float e = b * timeConstant2;
    const double c = resonance, dd = d;
    // With resonance 0 the two triples are d², -2d, 1 and d², 2d, 1, which is a pair of equal
    // first-order allpasses. This section thus stands for two of the stages.
    inputSection.setAnalogCoefficients ((c + 1.0) * dd * dd, -(2.0 + c) * dd, 1.0, (c + 1.0) * dd * dd, 2.0 * (1.0 - c) * dd, c + 1.0);
    inputSection.processBlock (out, in);

    // Bilinear form of a first-order allpass; a positive time constant keeps the coefficient
    // between -1 and 1, hence stable. At 44100 Hz a constant of 0.000159 s (1 kHz) gives about
    // 0.867.
    const float hA = (2.0f * sampleRate * d - 1.0f) / (2.0f * sampleRate * d + 1.0f);
    const float hB = (2.0f * sampleRate * e - 1.0f) / (2.0f * sampleRate * e + 1.0f);
    // The input section covers two stages and the loop the rest: 4 stages need one pair, 6 need
    // two. The clamp keeps the loop inside the state arrays.
    const int pairs = std::clamp ((stageCount - 1) / 2, 0, kMaxPairs);
    // The input is negated once and each pair negates again, so for 6 stages (two pairs) one
    // inversion is left over and undone here, while for 4 the signs cancel.
    const bool flip = (stageCount & 2) != 0;
    BilinSection& hp = outputHighPass;
    for (int i = 0; i < kBlockSize; ++i)
    {
        float o = -out[i];
        for (int j = 0; j < pairs; ++j)
        {
            const float u = hA * (outputA[j] - o) + inputA[j];
            inputA[j] = o;
            outputA[j] = u;
            const float t = hB * (outputB[j] - u) + inputB[j];
            inputB[j] = u;
            outputB[j] = t;
            o = -t - nonlinearity * t * t;
        }
        if (flip) o = -o;
        // The squared term in the pairs adds a constant offset, which this high-pass removes.
        out[i] = hp.processSample (o);
    }
    lastOutput = out[kBlockSize - 1];
}

void AllpassChain::clear()
{
    std::fill (std::begin (inputA), std::end (inputA), 0.0f);
    std::fill (std::begin (outputA), std::end (outputA), 0.0f);
    std::fill (std::begin (inputB), std::end (inputB), 0.0f);
    std::fill (std::begin (outputB), std::end (outputB), 0.0f);
    inputSection.clearState();
    outputHighPass.clearState();
    lastOutput = 0.0f;
}

//==============================================================================
PhaserCore::PhaserCore()
{
    for (auto& lfo : lfos)
        lfo.setModulationDefaults();
    mix.jump (1.0f);
    level.jump (1.0f);
}

void PhaserCore::setSampleRate (float rate, int newIn, int newOut)
{
    inChannels = newIn;
    outChannels = newOut;
    if (rate == sampleRate) return;
    sampleRate = rate;
    for (auto& lfo : lfos)
        lfo.setSampleRate (rate);
    for (auto& chain : chains)
        chain.setSampleRate (rate);
    envelope.setSampleRate (rate);
    for (auto& filter : outputFilters)
        filter.fs = rate;
    // Has to follow the loop above, because the low-pass design depends on the filters' new fs.
    setOutputCutoff (outputCutoff);
}

void PhaserCore::setOutputCutoff (float hz)
{
    outputCutoff = hz;
    outputFilters[0].setLowPassAnalog (hz);
    copySectionDesign (outputFilters[1], outputFilters[0]);
}

void PhaserCore::process (SampleBlock* out, const SampleBlock* in, int mono)
{
    // The filtered input lands in out[0] before the chains read their source, so outputs and
    // inputs must be separate blocks.
    const float env = envelope.follow (out[0], in, inChannels, 0.5f);

    const float a = mix.step();
    const float b = level.step();
    const float effectiveDepth = std::min (env * routing.toDepth + depth.step(), 1.0f);
    const float rate = (env * routing.toRate + 1.0f) * baseRate;
    for (auto& lfo : lfos)
        lfo.setRate (rate);
    const float values[2] = {lfos[0].nextValue(), lfos[1].nextValue()};

    for (int c = 0; c < outChannels && c < 2; ++c)
    {
        const SampleBlock& source = c < inChannels ? in[c] : in[0];
        const float v = mono != 0 ? values[0] : values[c];
        chains[c].process (out[c], source, effectiveDepth * v);
        outputFilters[c].process (out[c]);
        scaleBlock (out[c], (routing.toLevel * env + a) * b);
        // The dry part shrinks as mix rises: with dryReduction 0.5 and mix 1 it is half the
        // source, times the output level.
        mixScaledBlock (out[c], out[c], source, (1.0f - a * dryReduction) * b);
    }
}

void PhaserCore::reset()
{
    lfos[0].restart (0.0f);
    lfos[1].restart (stereoOffset);
    for (auto& chain : chains)
        chain.clear();
    for (auto& filter : outputFilters)
        filter.clearState();
    envelope.clear();
}

void PhaserCore::setMode (bool sineLfos, int sweepLaw)
{
    for (auto& lfo : lfos)
        lfo.kind = sineLfos ? 3 : 0;
    for (auto& chain : chains)
        chain.sweepLaw = sweepLaw;
}

void PhaserCore::setTempo (float bpm)
{
    for (auto& lfo : lfos)
        lfo.setTempo (bpm);
}

void PhaserCore::setSyncPeriod (float wholeNotes)
{
    for (auto& lfo : lfos)
        lfo.setSyncPeriod (wholeNotes);
}

void PhaserCore::setSync (bool on)
{
    for (auto& lfo : lfos)
        lfo.setSync (on);
}

void PhaserCore::setSongPosition (double position)
{
    for (auto& lfo : lfos)
        lfo.setSongPosition (position);
}

void PhaserCore::setChains (int stages, float tau1, float tau2, float k, float c)
{
    for (auto& chain : chains)
    {
        // The limit corresponds to kMaxPairs pairs plus the two stages of the input section. No
        // state is cleared, so a change takes effect in the next block on running filters.
        chain.stageCount = std::clamp (stages, 0, 2 * AllpassChain::kMaxPairs + 2);
        chain.timeConstant1 = tau1;
        chain.timeConstant2 = tau2;
        chain.nonlinearity = k;
        chain.resonance = c;
    }
}
