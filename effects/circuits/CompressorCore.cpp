/*
 * Runs a compressor over one block for one or two channels, alone or interleaved with other cores.
 * framesOf collects the block pointers, stepFrame advances detector and gain one sample at a time,
 * endDetector closes the block, and finish applies the post-equaliser and the smoothed output gain
 * to the outputs. processSideBySide follows the same order for two or four cores, sharing the
 * sample loop and, if all are stereo, the equaliser passes. Detector, smoother and filter states
 * carry over from block to block until reset.
 */
#include "effects/circuits/CompressorCore.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <utility>

CompressorCore::CompressorCore()
{
    setSampleRate (44100.0f, 2);
}

void CompressorCore::setSampleRate (float rate, int numChannels)
{
    // The channel count is taken even when the rate is then refused as invalid or unchanged.
    channels = numChannels >= 2 ? 2 : 1;
    if (!(rate > 0.0f) || !std::isfinite (rate) || rate == sampleRate) return;
    sampleRate = rate;
    sidechain[0].fs = sidechain[1].fs = gainSmoother.fs = rate;
}

void CompressorCore::setMode (int newLaw)
{
    law = newLaw == kGainFactorLaw ? kGainFactorLaw : kNeperLaw;
    detector = law == kGainFactorLaw ? 1.0f : kNeperFloor;
}

void CompressorCore::reset()
{
    detector = law == kGainFactorLaw ? 1.0f : 0.0f;
    for (int c = 0; c < 2; ++c)
    {
        sidechain[c].clearState();
        post[c].clearState();
    }
    // Both smoother memories start at the detector's rest value, so the first block does not begin
    // with a glide from an old gain.
    gainSmoother.x1 = gainSmoother.y1 = detector;
    // Pending gain ramps are cut short by jumping to their targets.
    inputGain.current = inputGain.target;
    outputGain.current = outputGain.target;
}

CompressorCore::Frames CompressorCore::framesOf (SampleBlock* outputs, const SampleBlock* inputs, int sideChannels) const
{
    const bool stereo = channels == 2;
    Frames frames;
    frames.in0 = inputs[0];
    frames.in1 = stereo ? inputs[1].data() : nullptr;
    frames.out0 = outputs[0];
    frames.out1 = stereo ? outputs[1].data() : nullptr;
    // Where the detector listens: the sidechain blocks after the main inputs, or the inputs themselves.
    frames.side0 = frames.in0;
    frames.side1 = frames.in1;
    if (sideChannels > 0)
    {
        // Sidechain blocks start after the main inputs, at index 1 in mono and 2 in stereo. In
        // stereo a single side channel feeds both detectors; otherwise the right one uses the last
        // side block, index 3 for two side channels.
        frames.side0 = inputs[stereo ? 2 : 1];
        if (stereo) frames.side1 = inputs[sideChannels == 1 ? 2 : sideChannels + 1];
    }
    return frames;
}

void CompressorCore::finish (SampleBlock* outputs)
{
    const bool stereo = channels == 2;
    if (stereo) BiquadSection::processPair (post[0], outputs[0], post[1], outputs[1]);
    else post[0].process (outputs[0]);
    finishGains (outputs);
}

void CompressorCore::finishGains (SampleBlock* outputs)
{
    const bool stereo = channels == 2;
    float* out0 = outputs[0];
    float* out1 = stereo ? outputs[1].data() : nullptr;
    // A local copy: the blocks' stores cannot then alias the gain, which stays in a register.
    SmoothedGain gain = outputGain;
    // A trial step on a copy shows whether the ramp still moves. Comparing bits rather than values
    // also treats an unchanged NaN as settled.
    SmoothedGain next = gain;
    next.step();
    if (std::bit_cast<uint32_t> (next.current) == std::bit_cast<uint32_t> (gain.current))
    {
        // Settled: every step of the block leaves the gain as it is.
        const float g = gain.current;
        for (int i = 0; i < kBlockSize; ++i)
            out0[i] *= g;
        if (stereo)
            for (int i = 0; i < kBlockSize; ++i)
                out1[i] *= g;
        return;
    }
    for (int i = 0; i < kBlockSize; ++i)
    {
        const float g = gain.step();
        out0[i] *= g;
        if (stereo) out1[i] *= g;
    }
    outputGain = gain;
}

void CompressorCore::process (SampleBlock* outputs, const SampleBlock* inputs, int sideChannels)
{
    const Frames frames = framesOf (outputs, inputs, sideChannels);
    // A local copy: the blocks' stores cannot alias it, so its state stays in registers.
    CompressorCore local = *this;
    for (int i = 0; i < kBlockSize; ++i)
        local.stepFrame (frames, i);
    *this = local;
    // Both calls work on this object's members, so they must come after the local copy is written
    // back.
    endDetector();
    finish (outputs);
}

namespace
{
template <size_t... K>
void runSideBySide (CompressorCore* const* cores, const CompressorCore::Frames* frames, std::index_sequence<K...>)
{
    // Local copies: the blocks' stores cannot alias them, so the cores' states stay in registers.
    CompressorCore local[] = {*cores[K]...};
    // All cores advance by one sample before any moves on. They must be distinct objects, because
    // each is written back from its own copy, and none may take another's output as input, since
    // finish has not yet processed it.
    for (int i = 0; i < kBlockSize; ++i)
        for (CompressorCore* core = local; core != local + sizeof...(K); ++core)
            core->stepFrame (frames[core - local], i);
    ((*cores[K] = local[K]), ...);
}
} // namespace

void CompressorCore::processSideBySide (CompressorCore* const* cores, SampleBlock* const* outputs,
                                        const SampleBlock* const* inputs, const int* sideChannels, int count)
{
    // The interleaved loop is instantiated for two and four cores only; other counts run one by
    // one. This also keeps count within the frames array below.
    if (count != 2 && count != 4)
    {
        for (int k = 0; k < count; ++k)
            cores[k]->process (outputs[k], inputs[k], sideChannels[k]);
        return;
    }
    Frames frames[4];
    for (int k = 0; k < count; ++k)
        frames[k] = cores[k]->framesOf (outputs[k], inputs[k], sideChannels[k]);
    if (count == 2)
        runSideBySide (cores, frames, std::make_index_sequence<2>());
    else
        runSideBySide (cores, frames, std::make_index_sequence<4>());
    // One mono core is enough to send all of them through finish separately, as a four-lane pass
    // needs both channels of both cores.
    bool stereo = true;
    for (int k = 0; k < count; ++k)
    {
        cores[k]->endDetector();
        stereo = stereo && cores[k]->channels == 2;
    }
    if (!stereo)
    {
        for (int k = 0; k < count; ++k)
            cores[k]->finish (outputs[k]);
        return;
    }
    // Two stereo cores' post-equalisers fill the four lanes of one pass.
    for (int k = 0; k < count; k += 2)
    {
        BiquadSection* const sections[4] = {&cores[k]->post[0], &cores[k]->post[1], &cores[k + 1]->post[0],
                                            &cores[k + 1]->post[1]};
        float* const blocks[4] = {outputs[k][0], outputs[k][1], outputs[k + 1][0], outputs[k + 1][1]};
        BiquadSection::processQuad (sections, blocks);
    }
    // The gains come last, as in finish, after the equalisers have filtered the blocks.
    for (int k = 0; k < count; ++k)
        cores[k]->finishGains (outputs[k]);
}
