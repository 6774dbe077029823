/*
 * Checks the band splitter against theory by feeding it unit impulses and examining the responses.
 * One helper collects the response of each band and of the compensation signal. The tests then
 * compare these with the ideal magnitudes, with their own sum, with a compensation-only splitter
 * and with the same split done in shorter calls. Both channels get the same input and must give
 * identical output.
 */
#include "effects/rack/BandSplitter.h"
#include "dsp/XjAudioBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

namespace
{
constexpr float kRate = 48000.0f;
constexpr int kBlock = 32;
// 16384 frames, about a third of a second at 48 kHz, leave the filters time to ring out, so that
// cutting the response here hardly alters its spectrum.
constexpr int kLength = 512 * kBlock;
const double kPi = std::acos(-1.0);

/** The fourth-order Linkwitz-Riley magnitudes under the bilinear transform: 1 / (1 + r^4) and r^4 / (1 + r^4). */
double linkwitzRiley(double f, double edge, bool high)
{
    // The bilinear transform bends the frequency axis, so the ratio is taken between tangents, not
    // between plain frequencies. At the edge itself r is 1 and both the low and the high side give
    // 0.5, which add up to 1.
    const double r = std::tan(kPi * f / kRate) / std::tan(kPi * edge / kRate);
    const double r4 = r * r * r * r;
    return (high ? r4 : 1.0) / (1.0 + r4);
}

std::complex<double> dft(const std::vector<float>& x, double f)
{
    // A direct sum accepts any frequency, where an FFT would tie the sweep to multiples of kRate /
    // kLength.
    std::complex<double> sum = 0.0;
    for (size_t n = 0; n < x.size(); ++n)
        sum += double(x[n]) * std::polar(1.0, -2.0 * kPi * f * double(n) / kRate);
    return sum;
}

/** Impulse responses of every band (left channel) and of the compensation signal, last, split in calls of chunk frames. */
std::vector<std::vector<float>> splitImpulse(BandSplitter& splitter, int chunk = kBlock)
{
    const int bands = splitter.getBands();
    std::vector<std::vector<float>> responses(size_t(bands + 1));
    // One buffer of kBlock frames per channel: left and right of band b are buffers 2b and 2b + 1,
    // and the compensation pair follows the last band. Four bands therefore need ten buffers.
    std::vector<float> storage(size_t(2 * (bands + 1) * kBlock));
    std::vector<float*> buffers;
    for (int k = 0; k < 2 * (bands + 1); ++k)
        buffers.push_back(storage.data() + k * kBlock);
    for (int start = 0; start < kLength; start += chunk)
    {
        const int n = std::min(chunk, kLength - start);
        // The split works in place, so the previous call's output must be wiped before the buffers
        // serve as input again.
        std::fill(storage.begin(), storage.end(), 0.0f);
        if (start == 0)
            for (int k : {0, 1, 2, 3, 2 * bands, 2 * bands + 1}) // bands 0 and 1 and the compensation pair
                buffers[size_t(k)][0] = 1.0f;
        // A call handles n frames, which must not exceed kBlock, the room each buffer has.
        splitter.split(buffers.data(), n);
        for (int b = 0; b <= bands; ++b)
            for (int i = 0; i < n; ++i)
            {
                EXPECT_EQ(buffers[size_t(2 * b)][i], buffers[size_t(2 * b + 1)][i]) << "channels differ";
                responses[size_t(b)].push_back(buffers[size_t(2 * b)][i]);
            }
    }
    return responses;
}
} // namespace

TEST(BandSplitter, BandsFollowTheLinkwitzRileyResponseAndSumToTheCompensationAllPass)
{
    struct Case
    {
        int bands;
        float f1, f2, f3;
    };
    // The two-band case passes edges it must ignore.
    const Case cases[] = {{2, 1000.0f, 5000.0f, 9000.0f}, {3, 200.0f, 2500.0f, 0.0f}, {4, 100.0f, 1000.0f, 10000.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.bands);
        BandSplitter splitter(c.bands, false);
        splitter.setup(kRate, c.f1, c.f2, c.f3);
        const auto responses = splitImpulse(splitter);
        const float edges[] = {c.f1, c.f2, c.f3};

        std::vector<float> sum(kLength, 0.0f);
        for (int b = 0; b < c.bands; ++b)
            for (int n = 0; n < kLength; ++n)
                sum[size_t(n)] += responses[size_t(b)][size_t(n)];
        // The sections' damping of 1.41443 (not the square root of 2) leaves a difference of the order
        // of 1e-4 of full scale between the bands' sum and the all-pass.
        for (int n = 0; n < kLength; ++n)
            ASSERT_NEAR(sum[size_t(n)], responses.back()[size_t(n)], 1e-3f) << n;

        for (double f = 20.0; f < 20000.0; f *= 1.25)
        {
            for (int b = 0; b < c.bands; ++b)
            {
                // Band b lies above the edges below it and below the edges above it.
                double expected = 1.0;
                // Three bands with edges at 200 and 2500 Hz give band 1 the high side of the first
                // edge times the low side of the second. The loop stops at bands - 1 edges, so the
                // two-band case uses f1 alone.
                for (int e = 0; e < c.bands - 1; ++e)
                    expected *= linkwitzRiley(f, edges[e], b > e);
                EXPECT_NEAR(std::abs(dft(responses[size_t(b)], f)), expected, 1e-3) << "band " << b << " at " << f;
            }
            // Flat within 0.01 dB.
            EXPECT_NEAR(std::abs(dft(sum, f)), 1.0, 1e-3) << f;
        }
    }
}

TEST(BandSplitter, CompensationOnlyMatchesTheSplittersChainOnBlocksOfAnyLength)
{
    BandSplitter full(4, false);
    full.setup(kRate, 150.0f, 1500.0f, 6000.0f);
    // The last response is the compensation signal, the reference for the splitter that computes
    // nothing else.
    const std::vector<float> expected = splitImpulse(full).back();

    BandSplitter compensation(4, true);
    compensation.setup(kRate, 150.0f, 1500.0f, 6000.0f);
    XjAudioBuffer block(2);
    int n = 0;
    // The first four lengths are multiples of 32; 37, 1 and 30 then shift the block borders off
    // that grid, so filter state must carry over at any position. Together they make 452 frames,
    // well within the reference.
    for (int frames : {32, 64, 128, 96, 37, 1, 30, 64})
    {
        block.clear(frames);
        if (n == 0) block.left()[0] = block.right()[0] = 1.0f;
        compensation.applyCompensation(block);
        for (int i = 0; i < frames; ++i, ++n)
        {
            // Equality is exact, so both routes must do the same arithmetic in the same order,
            // whatever the block lengths.
            ASSERT_EQ(block.left()[i], expected[size_t(n)]) << n;
            ASSERT_EQ(block.right()[i], expected[size_t(n)]) << n;
        }
    }
    // A split of a compensation-only splitter leaves the buffers alone.
    std::vector<float> storage(10 * kBlock, 0.5f);
    std::vector<float*> buffers;
    for (int k = 0; k < 10; ++k)
        buffers.push_back(storage.data() + k * kBlock);
    // Ten buffers cover four bands and the compensation pair, all filled with 0.5 so that any
    // write would show.
    compensation.split(buffers.data());
    for (float x : storage)
        ASSERT_EQ(x, 0.5f);
}

TEST(BandSplitter, EdgesOutsideTheBandAndBadRatesKeepTheOutputFinite)
{
    BandSplitter splitter(3, false);
    // The rate is valid here, so these edges do reach the filter design. The test asks only for
    // finite output and does not fix which edge is used instead.
    splitter.setup(kRate, std::nanf(""), -10.0f, 1e9f);
    splitter.setup(0.0f, 100.0f, 200.0f, 300.0f);       // ignored
    splitter.setup(std::nanf(""), 100.0f, 200.0f, 0.0f); // ignored
    const auto responses = splitImpulse(splitter);
    for (const auto& band : responses)
        for (float x : band)
            ASSERT_TRUE(std::isfinite(x));
}

TEST(BandSplitter, ShortCallsSplitLikeWholeBlocks)
{
    for (int bands : {2, 3, 4})
    {
        BandSplitter whole(bands, false), chunked(bands, false);
        whole.setup(kRate, 200.0f, 2000.0f, 9000.0f);
        chunked.setup(kRate, 200.0f, 2000.0f, 9000.0f);
        const auto expected = splitImpulse(whole);
        // Calls of 7 frames do not divide 16384, so the last one has 4. State lost or advanced too
        // far at a call border would show as a difference from the whole blocks.
        const auto got = splitImpulse(chunked, 7);
        for (size_t b = 0; b < expected.size(); ++b)
            for (size_t i = 0; i < expected[b].size(); ++i)
                ASSERT_NEAR(got[b][i], expected[b][i], 1e-6f) << bands << " bands, band " << b << ", frame " << i;
    }
}
