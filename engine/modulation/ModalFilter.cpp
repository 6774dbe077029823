/*
 * Filters stereo blocks in place along a path chosen by mode. Mode 4 runs a limiter, a notch and
 * an output gain at the base rate; in the derived filter the other nonzero modes go to
 * processBlock, which doubles each sample, feeds the engine blocks of 64 and decimates the result.
 * Samples that do not fill a block wait in the work buffers for the next call, tracked by
 * pendingCount and historyCount. Those modes need buffers adopted first, and setMode clears the
 * state of both paths.
 */
#include "engine/modulation/ModalFilter.h"

#include "dsp/DenormalFlush.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// While this constructor runs, the virtual reset inside setMode reaches only the base version, so
// a derived class sets up its own state afterwards.
ModalFilter::ModalFilter()
{
    for (auto& section : notch)
        section.reset(44100.0f);
    for (auto& l : limiter)
        l.reset(0.5f);
    ModalFilter::setMode(0);
    poles = 4;
    ModalFilter::setDrive(0.0f);
}

// setCutoffAndResonance leaves the notch alone outside mode 4, so entering mode 4 must bring it up
// to date from the stored values.
void ModalFilter::setMode(int newMode)
{
    mode = newMode;
    setSampleRateAndReset(sampleRate);
    if (mode == 4)
        for (auto& section : notch)
            section.setNotch(cutoffHz, resonance);
}

void ModalFilter::setPoles(int p)
{
    poles = p == 4 ? 4 : 2;
}

void ModalFilter::setDrive(float x)
{
    for (auto& l : limiter)
        l.setAmount(1.0f - x);
}

void ModalFilter::setCutoffAndResonance(float x, float res)
{
    // Squaring gives low frequencies more of the knob: 0.5 gives 50 + 20050 * 0.25 = 5062.5 Hz,
    // and 1 gives 20100 Hz.
    cutoffHz = 50.0f + 20050.0f * x * x;
    resonance = res;
    if (mode == 4)
        for (auto& section : notch)
            section.setNotch(cutoffHz, res);
}

void ModalFilter::setSampleRateAndReset(float fs)
{
    for (auto& section : notch)
        section.reset(fs);
}

void ModalFilter::flushDenormals()
{
    if (mode != 4) return;
    for (auto& s : notch)
        ::flushDenormals(s.x1, s.x2, s.y1, s.y2);
}

// The envelope lives in s between samples, so each channel needs its own limiter and must pass its
// samples in order.
float ModalFilter::limitSample(SoftSaturator& s, float xIn)
{
    const float L = s.level;
    const float x = xIn * (1.0f - L + s.makeup);
    if (x < 0.0f)
    {
        s.attackFlag = 0;
        return x;
    }
    float out;
    if (x > L)
    {
        // A new attack starts from decayFactor, which is multiplied in once more before use: with
        // decayFactor 0.9, level 0.5 and x 1, the factor is 0.81 and the output 0.19 * 0.5 + 0.81
        // * 1 = 0.905.
        if (s.attackFlag == 0) s.attackFactor = s.decayFactor;
        if (double(s.attackFactor) > 0.01)
        {
            s.attackFactor *= s.decayFactor;
            out = (1.0f - s.attackFactor) * L + s.attackFactor * x;
        }
        else
            out = L;
        s.attackFlag = 1;
        s.lastOutput = out;
        return out;
    }
    float c;
    if (s.attackFlag != 0)
    {
        s.releaseFactor = s.decayFactor;
        s.releaseOffset = s.lastOutput - x;
        c = 1.0f;
    }
    else
    {
        c = s.attackFactor;
        // The negated test also catches a NaN factor, which then ends the release and lets x
        // through.
        if (!(double(c) > 0.01))
        {
            s.lastOutput = x;
            return x;
        }
    }
    // R shrinks along with the blend factor, so the release speeds up: with decayFactor 0.9 the
    // factor runs 0.9, 0.729, 0.531.
    const float R = s.releaseFactor;
    s.attackFactor = c * R;
    out = (s.lastOutput - s.releaseOffset) * (c * R) + (1.0f - c * R) * x;
    s.releaseFactor = R * s.decayFactor;
    // Needs the previous output, so it comes before lastOutput is overwritten.
    s.releaseOffset = s.lastOutput - out;
    s.attackFlag = 0;
    s.lastOutput = out;
    return out;
}

void ModalFilter::process(float* ch1, float* ch2, int n)
{
    float* channels[2] = {ch1, ch2};
    for (int c = 0; c < 2; ++c)
    {
        float* s = channels[c];
        if (limiter[c].enabled)
            for (int j = 0; j < n; ++j)
                s[j] = limitSample(limiter[c], s[j]);
        notch[c].process(s, n);
        // A gain of 0.99 or more counts as unity and skips the multiplication.
        if (outputGain < 0.99f)
            for (int j = 0; j < n; ++j)
                s[j] *= outputGain;
    }
}

ZovidiraModalFilter::WorkBuffers ZovidiraModalFilter::WorkBuffers::make(int frames)
{
    if (frames < 1) frames = 1;
    WorkBuffers made;
    // adoptBuffers clears the block.
    made.allocation = std::make_unique_for_overwrite<float[]>(size_t(4 * (2 * frames + 130)));
    // One word per engine block. Fewer than 64 samples can be waiting when a call adds 2 * frames,
    // so 64 frames need at most 191 / 64 = 2 words.
    made.controlWords = std::make_unique<uint32_t[]>(size_t((2 * frames + 63) / 64));
    made.decimator = std::make_unique<HalfBandDecimator>();
    made.dualFilter = std::make_unique<DualFilterSseIntrinsic>();
    made.maxFrames = frames;
    return made;
}

ZovidiraModalFilter::ZovidiraModalFilter()
{
    setKind(9);
    // Every filter starts at 44.1 kHz.
    coefficientTable = sharedCoefficientTable(44100.0f);
    sampleRate = 44100.0f;
}

ZovidiraModalFilter::~ZovidiraModalFilter()
{
    decimator.reset();
    ZovidiraModalFilter::freeBuffers();
}

void ZovidiraModalFilter::setPoles(int p)
{
    if (p == poles) return;
    poles = p == 4 ? 4 : 2;
    const int m = mode;
    // Passing through mode 0 and back resets the filter state for the new pole count.
    setMode(0);
    setMode(m);
}

void ZovidiraModalFilter::setSpread(float x)
{
    setParam(2, (x + 1.0f) * 0.5f);
}

void ZovidiraModalFilter::setDrive(float x)
{
    ModalFilter::setDrive(x);
    // processBlock multiplies the input by twice this value, so the floor keeps a drive of 0 from
    // silencing the signal; 0.5 is unity.
    parameters[0] = std::fmax(x, 0.01f);
}

void ZovidiraModalFilter::setCutoffAndResonance(float x, float res)
{
    ModalFilter::setCutoffAndResonance(x, res);
    setParam(1, x);
    setParam(3, res);
}

void ZovidiraModalFilter::setSampleRate(float fs)
{
    coefficientTable = sharedCoefficientTable(fs);
    if (dualFilter) dualFilter->setCoefficientTable(coefficientTable);
    sampleRate = fs;
}

void ZovidiraModalFilter::setSampleRateAndReset(float fs)
{
    ZovidiraModalFilter::setSampleRate(fs);
    ModalFilter::setSampleRateAndReset(fs);
    if (allocation)
    {
        historyCount = 64;
        pendingCount = 0;
        std::memset(allocation.get(), 0, size_t(bufferBytes));
        dualFilter->requestReset(1);
        if (decimator) decimator->clear();
    }
}

void ZovidiraModalFilter::setParam(int index, float x)
{
    if (index < 0 || index >= kParameterCount) return;
    // NaN needs its own test because fmin(NaN, 1) would return 1.
    const float value = (std::isnan(x) || x < 0.0f) ? 0.0f : std::fmin(x, 1.0f);
    parameters[index] = value;
    if (index == 4) kind = int(9.0f * value);
}

void ZovidiraModalFilter::setMaxBlockSize(int frames)
{
    if (frames < 1) frames = 1;
    if (allocation && frames == maxFrames)
    {
        resetBuffers();
        return;
    }
    adoptBuffers(WorkBuffers::make(frames));
}

// Does nothing when made holds no allocation. The engine, decimator, table and bufferBytes must
// all be in place before resetBuffers uses them.
void ZovidiraModalFilter::adoptBuffers(WorkBuffers&& made)
{
    if (!made.allocation) return;
    freeBuffers();
    const int stride = 2 * made.maxFrames + 130;
    allocation = std::move(made.allocation);
    bufferBytes = int32_t(16 * stride);
    // Each pointer starts 64 floats into its stretch, leaving room in front for the history that
    // processBlock keeps there.
    for (int k = 0; k < 4; ++k)
        buffers[k] = allocation.get() + 64 + k * stride;
    controlWords = std::move(made.controlWords);
    decimator = std::move(made.decimator);
    dualFilter = std::move(made.dualFilter);
    dualFilter->setCoefficientTable(coefficientTable);
    maxFrames = made.maxFrames;
    resetBuffers();
}

void ZovidiraModalFilter::resetBuffers()
{
    if (!allocation) return;
    decimator->clear();
    historyCount = 64;
    pendingCount = 0;
    std::memset(allocation.get(), 0, size_t(bufferBytes));
    dualFilter->requestReset(1);
}

void ZovidiraModalFilter::freeBuffers()
{
    if (!allocation) return;
    allocation.reset();
    controlWords.reset();
    for (auto& b : buffers)
        b = nullptr;
    maxFrames = 0;
}

void ZovidiraModalFilter::setType(int type, int frames)
{
    if (type == mode) return;
    // Buffers come first, so the new type finds them ready; type 0 needs none.
    if (type != 0) setMaxBlockSize(frames);
    selectType(type);
}

void ZovidiraModalFilter::selectType(int type)
{
    if (type == mode) return;
    setMode(type);
    if (type == 0)
        kind = 9;
    else
    {
        resetBuffers();
        // Types 1 to 3 map to kinds 3 to 5 with 2 poles and 0 to 2 with 4; types 5 to 13 map to 0
        // to 8. Type 4 leaves kind alone, as the base class runs the notch.
        if (type >= 1 && type <= 3)
            kind = poles == 2 ? type + 2 : type - 1;
        else if (type >= 5 && type <= 13)
            kind = type - 5;
    }
    setParam(5, std::fmin(1.0f, (1.0f - parameters[0]) * 0.2f + 0.025f));
}

float ZovidiraModalFilter::cutoffToHz(float x)
{
    if (!(x >= 0.0f)) x = 0.0f;
    if (x > 1.0f) x = 1.0f;
    return dualFilterFrequency(int(255.0f * x));
}

// Packs cutoff minus spread, resonance, cutoff plus spread and resonance again, low byte first.
// Cutoff 0.5, spread 0.75 and resonance 0.25 give c 127, s 16 and r 192, so the bytes are 111,
// 192, 143, 192. Without limit, a value outside 0..255 would spill into its neighbours.
uint32_t ZovidiraModalFilter::controlWord() const
{
    const int c = int(255.0f * parameters[1]);
    const int s = int(64.0f * parameters[2] + 0.5f) - 32;
    const int r = 255 - int(255.0f * parameters[3]);
    auto limit = [](int v) { return uint32_t(v < 0 ? 0 : (v > 255 ? 255 : v)); };
    return limit(c - s) | uint32_t(r) << 8 | limit(c + s) << 16 | uint32_t(r) << 24;
}

void ZovidiraModalFilter::processBlock(float* const* inputs, float* const* outputs, int n, int replace)
{
    if (!allocation || n <= 0) return;
    // Longer calls than the buffers hold run in pieces.
    if (n > maxFrames)
    {
        for (int done = 0; done < n; done += maxFrames)
        {
            const int count = n - done < maxFrames ? n - done : maxFrames;
            float* in[2] = {inputs[0] + done, inputs[1] + done};
            float* out[2] = {outputs[0] + done, outputs[1] + done};
            processBlock(in, out, count, replace);
        }
        return;
    }
    // Between calls the two counts add up to 64.
    const int W = pendingCount, H = historyCount;
    const int blocks = (W + 2 * n) / 64;
    const float drive = 2.0f * parameters[0];
    for (int c = 0; c < 2; ++c)
    {
        float* in = buffers[c] + W;
        const float* src = inputs[c];
        // Both channels are copied before any output is written, which lets process pass the same
        // arrays as input and output.
        for (int i = 0; i < n; ++i)
            in[2 * i] = in[2 * i + 1] = drive * src[i];
    }
    if (blocks > 0)
    {
        const uint32_t word = controlWord();
        for (int b = 0; b < blocks; ++b)
            controlWords[b] = word;
        // The engine takes each channel's input and output as a pair, unlike the order in buffers.
        float* engineBuffers[4] = {buffers[0], buffers[2], buffers[1], buffers[3]};
        const uint32_t* words[2] = {controlWords.get(), controlWords.get()};
        dualFilter->process(engineBuffers, words, 3, blocks, kind);
    }
    const float* filtered[2] = {buffers[2], buffers[3]};
    decimator->process(filtered, H, outputs, n, parameters[5], replace != 0);
    // From a fresh reset, 100 frames make 200 samples: 3 blocks use 192, leaving 8 pending and a
    // history of 56.
    const int P = 64 * blocks;
    pendingCount = W + 2 * n - P;
    historyCount = H + P - 2 * n;
    // Shifts the last 64 samples back by P, so history ends just before b and the pending samples
    // start at b.
    for (auto* b : buffers)
        std::memmove(b - historyCount, b + (P - historyCount), sizeof(float) * 64);
}

void ZovidiraModalFilter::processAdding(float* const* inputs, float* const* outputs, int n)
{
    if (allocation) processBlock(inputs, outputs, n, 0);
}

void ZovidiraModalFilter::processReplacing(float* const* inputs, float* const* outputs, int n)
{
    if (allocation) processBlock(inputs, outputs, n, 1);
}

void ZovidiraModalFilter::process(float* ch1, float* ch2, int n)
{
    // Replaces the value selectType gave parameter 5, which therefore counts only for direct calls
    // to the processing methods.
    setParam(5, 0.33f * outputGain);
    if (mode == 4)
        ModalFilter::process(ch1, ch2, n);
    else if (mode != 0)
    {
        float* channels[2] = {ch1, ch2};
        processReplacing(channels, channels, n);
    }
    // Muting comes after filtering, so the filter state keeps advancing under the silence.
    if (muteBlocks > 0)
    {
        std::memset(ch1, 0, sizeof(float) * size_t(n > 0 ? n : 0));
        std::memset(ch2, 0, sizeof(float) * size_t(n > 0 ? n : 0));
        --muteBlocks;
    }
}

// With the counter cleared on each call, the silencing step in the base process is not reached.
void ZovidiraModalFilterPoly::process(float* ch1, float* ch2, int n)
{
    muteBlocks = 0;
    ZovidiraModalFilter::process(ch1, ch2, n);
}
