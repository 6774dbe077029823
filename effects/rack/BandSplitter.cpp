/*
 * Cascades of second-order sections cut a stereo signal into two to four bands whose phases match
 * when they are summed again. setup turns each edge frequency into coefficients through
 * designEdge; split then filters the caller's buffers in place, copying a high band onward before
 * its next edge is cut. Each section keeps state per channel, so it must see one continuous signal
 * in order. applyCompensation uses the same sections as split's last buffer pair, so a given
 * stream should go through one or the other.
 */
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

// Bilinear design with K = tan(pi f / fs), scaled by u so the leading denominator term is 1. Only
// coefficients are written here, not filter state. For f = fs / 4, K is 1 and u about 0.2929: the
// low-pass becomes 0.2929, 0.5858, 0.2929 with a1 = 0 and a2 about -0.1715.
void BandSplitter::designEdge(double fs, float f, const Section* lowPass, const Section* highPass,
                              const Section* allPass, int allPassCount)
{
    // K is 0 at 0 Hz and grows without bound toward half the rate, so the edge must stay between
    // the two.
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
        // A null lowPass skips the high-pass pair too, so highPass is not read then.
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
            // The numerator is the denominator reversed (b0 = -a2, b1 = -a1, b2 = 1), which gives
            // unit gain at every frequency and shifts only the phase.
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
    // ap2 + 1 steps past AP2, which serves the split low band, and leaves just AP2c; ap3 + 2
    // likewise leaves AP3c.
    if (bands >= 3) designEdge(fs, f2, split ? lp2 : nullptr, hp2, split ? ap2 : ap2 + 1, split ? 2 : 1);
    if (bands >= 4) designEdge(fs, f3, split ? lp3 : nullptr, hp3, split ? ap3 : ap3 + 2, split ? 3 : 1);
}

// The loop counts chainA and walks chainB by a bare pointer, so a shorter chainB would be read
// past its end. processQuad gets no frame count, so only blocks of kBlockSize may come here.
void BandSplitter::runSideBySide(float* const* buffers, int a, std::initializer_list<Section> chainA, int b,
                                 std::initializer_list<Section> chainB)
{
    const Section* other = chainB.begin();
    for (Section s : chainA)
    {
        BiquadSection* const four[4] = {&sections[0][s], &sections[1][s], &sections[0][*other], &sections[1][*other]};
        float* const blocks[4] = {buffers[2 * a], buffers[2 * a + 1], buffers[2 * b], buffers[2 * b + 1]};
        BiquadSection::processQuad(four, blocks);
        ++other;
    }
}

void BandSplitter::run(float* left, float* right, int frames, std::initializer_list<Section> chain)
{
    for (Section s : chain)
    {
        if (frames == kBlockSize)
        {
            BiquadSection::processPair(sections[0][s], left, sections[1][s], right);
            continue;
        }
        float* blocks[kChannels] = {left, right};
        for (int c = 0; c < kChannels; ++c)
            for (int i = 0; i < frames; ++i)
                blocks[c][i] = sections[c][s].processSample(blocks[c][i]);
    }
}

void BandSplitter::split(float* const* buffers, int frames)
{
    frames = std::clamp(frames, 0, int(kBlockSize));
    if (compensationOnly || frames == 0) return;
    const size_t bytes = sizeof(float) * size_t(frames);
    // Band b of channel c is buffers[2 b + c], the compensation copy follows the last band; the two
    // channels run side by side.
    const auto band = [&](int b, std::initializer_list<Section> chain)
    { run(buffers[2 * b], buffers[2 * b + 1], frames, chain); };
    const auto copyBand = [&](int to, int from)
    {
        for (int c = 0; c < kChannels; ++c)
            std::memcpy(buffers[2 * to + c], buffers[2 * from + c], bytes);
    };
    if (bands == 2)
    {
        // The low and high chains side by side: neither waits on the other.
        if (frames == kBlockSize)
            runSideBySide(buffers, 0, {LP1a, LP1b}, 1, {HP1a, HP1b});
        else
        {
            band(0, {LP1a, LP1b});
            band(1, {HP1a, HP1b});
        }
        band(2, {AP1});
    }
    else if (bands == 3)
    {
        // Band 0 skips the edge 2 low- and high-pass, so AP2 gives it the phase shift the upper
        // two bands pick up there.
        band(0, {LP1a, LP1b, AP2});
        band(1, {HP1a, HP1b});
        // The copy has to sit between the two edges: both upper bands start from the same
        // high-passed signal, and the next call overwrites band 1.
        copyBand(2, 1);
        band(1, {LP2a, LP2b});
        band(2, {HP2a, HP2b});
        band(3, {AP1, AP2c});
    }
    else if (frames == kBlockSize)
    {
        // The chains below, two bands at a time wherever neither waits on the other: each section sees
        // the same samples in the same order.
        runSideBySide(buffers, 0, {LP1a, LP1b}, 1, {HP1a, HP1b});
        copyBand(2, 1);
        // Paired chains need equal length, so the compensation chain is cut in two: AP3c waits to
        // run beside band 1's AP3m.
        runSideBySide(buffers, 0, {AP2, AP3}, 4, {AP1, AP2c});
        runSideBySide(buffers, 2, {HP2a, HP2b}, 1, {LP2a, LP2b});
        copyBand(3, 2);
        runSideBySide(buffers, 2, {LP3a, LP3b}, 3, {HP3a, HP3b});
        runSideBySide(buffers, 1, {AP3m}, 4, {AP3c});
    }
    else
    {
        // AP3, AP3m and AP3c share one design but filter three different signals, so each needs
        // its own state.
        band(0, {LP1a, LP1b, AP2, AP3});
        band(1, {HP1a, HP1b});
        copyBand(2, 1);
        band(2, {HP2a, HP2b});
        copyBand(3, 2);
        band(1, {LP2a, LP2b, AP3m});
        band(2, {LP3a, LP3b});
        band(3, {HP3a, HP3b});
        band(4, {AP1, AP2c, AP3c});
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
            // Two bands run AP1 alone; four run AP1, AP2c and AP3c.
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
