#include "effects/rack/BandSplitter.h"

#include "effects/models/BilinSection.h"
#include "effects/models/SampleBlock.h"
#include "dsp/XjAudioBuffer.h"

#include <algorithm>
#include <cmath>
#include <cstring>


BandSplitter::BandSplitter(int bandCount, bool compensation)
    : bands(std::clamp(bandCount, 2, 4)), compensationOnly(compensation)
{
    reset();
}

void BandSplitter::designEdge(double fs, float f, const Section* lowPass, const Section* highPass,
                              const Section* allPass, int allPassCount)
{
    f = std::max(clampDesignFrequency(f, float(fs)), 1.0f);
    const double K = std::tan(double(f * 3.1415927f) / fs);
    const double K2 = K * K;
    // Slightly more damping than the square root of 2, as the units were voiced with.
    const double c = K * 1.4144271226587684;
    const double u = 1.0 / (1.0 + c + K2);
    const float a1 = float((2.0 - 2.0 * K2) * u);
    const float a2 = float(-(1.0 - c + K2) * u);
    for (auto& channel : sections)
    {
        for (int k = 0; k < 2 && lowPass != nullptr; ++k)
        {
            BiquadSection& s = channel[lowPass[k]];
            s.b0 = s.b2 = float(K2 * u);
            s.b1 = float(2.0 * K2 * u);
            s.a1 = a1;
            s.a2 = a2;
            BiquadSection& h = channel[highPass[k]];
            h.b0 = h.b2 = float(u);
            h.b1 = float(-2.0 * u);
            h.a1 = a1;
            h.a2 = a2;
        }
        for (int k = 0; k < allPassCount; ++k)
        {
            BiquadSection& s = channel[allPass[k]];
            s.b0 = float((1.0 - c + K2) * u);
            s.b1 = float((2.0 * K2 - 2.0) * u);
            s.b2 = float((1.0 + c + K2) * u);
            s.a1 = a1;
            s.a2 = a2;
        }
    }
}

void BandSplitter::setup(float sampleRate, float f1, float f2, float f3)
{
    if (!(sampleRate > 0.0f) || !std::isfinite(sampleRate)) return;
    const double fs = sampleRate;
    static constexpr Section lp1[] = {LP1a, LP1b}, hp1[] = {HP1a, HP1b}, ap1[] = {AP1};
    static constexpr Section lp2[] = {LP2a, LP2b}, hp2[] = {HP2a, HP2b}, ap2[] = {AP2, AP2c};
    static constexpr Section lp3[] = {LP3a, LP3b}, hp3[] = {HP3a, HP3b}, ap3[] = {AP3, AP3m, AP3c};
    const bool split = !compensationOnly;
    designEdge(fs, f1, split ? lp1 : nullptr, hp1, ap1, 1);
    if (bands >= 3) designEdge(fs, f2, split ? lp2 : nullptr, hp2, split ? ap2 : ap2 + 1, split ? 2 : 1);
    if (bands >= 4) designEdge(fs, f3, split ? lp3 : nullptr, hp3, split ? ap3 : ap3 + 2, split ? 3 : 1);
}

void BandSplitter::run(int channel, float* block, int frames, std::initializer_list<Section> chain)
{
    for (Section s : chain)
    {
        BiquadSection& section = sections[channel][s];
        if (frames == kBlockSize)
            section.process(block);
        else
            for (int i = 0; i < frames; ++i)
                block[i] = section.processSample(block[i]);
    }
}

void BandSplitter::split(float* const* buffers, int frames)
{
    frames = std::clamp(frames, 0, int(kBlockSize));
    if (compensationOnly || frames == 0) return;
    const size_t bytes = sizeof(float) * size_t(frames);
    float* const* compensation = buffers + 2 * bands;
    for (int c = 0; c < kChannels; ++c)
    {
        float* band0 = buffers[c];
        float* band1 = buffers[2 + c];
        if (bands == 2)
        {
            run(c, band0, frames, {LP1a, LP1b});
            run(c, band1, frames, {HP1a, HP1b});
            run(c, compensation[c], frames, {AP1});
        }
        else if (bands == 3)
        {
            float* band2 = buffers[4 + c];
            run(c, band0, frames, {LP1a, LP1b, AP2});
            run(c, band1, frames, {HP1a, HP1b});
            std::memcpy(band2, band1, bytes);
            run(c, band1, frames, {LP2a, LP2b});
            run(c, band2, frames, {HP2a, HP2b});
            run(c, compensation[c], frames, {AP1, AP2c});
        }
        else
        {
            float* band2 = buffers[4 + c];
            float* band3 = buffers[6 + c];
            run(c, band0, frames, {LP1a, LP1b, AP2, AP3});
            run(c, band1, frames, {HP1a, HP1b});
            std::memcpy(band2, band1, bytes);
            run(c, band2, frames, {HP2a, HP2b});
            std::memcpy(band3, band2, bytes);
            run(c, band1, frames, {LP2a, LP2b, AP3m});
            run(c, band2, frames, {LP3a, LP3b});
            run(c, band3, frames, {HP3a, HP3b});
            run(c, compensation[c], frames, {AP1, AP2c, AP3c});
        }
    }
}

void BandSplitter::applyCompensation(XjAudioBuffer& block)
{
    const int frames = std::min(int(block.frameCount), XjAudioBuffer::kMaxFrames);
    const int channels = block.isMono() ? 1 : kChannels;
    for (int c = 0; c < channels; ++c)
    {
        float* samples = c == 0 ? block.left() : block.right();
        for (int start = 0; start < frames; start += kBlockSize)
        {
            // A short last chunk runs sample by sample: padding it would push zeros through the
            // filters' state and put the next block off.
            const int n = std::min(kBlockSize, frames - start);
            for (int edge = 0; edge < bands - 1; ++edge)
            {
                BiquadSection& section = sections[c][kCompensationChain[edge]];
                if (n == kBlockSize)
                    section.process(samples + start);
                else
                    for (int i = 0; i < n; ++i)
                        samples[start + i] = section.processSample(samples[start + i]);
            }
        }
    }
}

void BandSplitter::reset()
{
    for (auto& channel : sections)
        for (BiquadSection& s : channel)
            s.clearState();
}
