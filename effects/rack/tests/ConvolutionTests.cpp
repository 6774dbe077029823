/*
 * Tests the FFT, the partitioned convolver built on it and the resampling convolver on top, from
 * the bottom up. The FFT is measured against FFTW, the long convolution against a direct sum, and
 * the remaining cases mostly against unit impulses, whose output is simply a delayed copy of the
 * input. Random signals use fixed seeds, so a failure repeats. Exact comparisons stand where two
 * routes must do identical arithmetic, and tolerances where rounding may differ.
 */
#include "effects/models/PartitionedConvolver.h"
#include "effects/models/ResamplingConvolver.h"
#include "effects/models/RealFft.h"

#include <gtest/gtest.h>

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace
{
std::vector<float> randomSignal(size_t n, unsigned seed)
{
    std::mt19937 generator(seed);
    std::uniform_real_distribution<float> distribution(-1.0f, 1.0f);
    std::vector<float> x(n);
    for (float& v : x)
        v = distribution(generator);
    return x;
}

/** FFTW's real-to-complex transform of x in this FFT's packed layout (DC, Nyquist, then bins). */
std::vector<float> referenceForward(const std::vector<float>& x)
{
    const int n = static_cast<int>(x.size());
    std::vector<float> in(x);
    // A real transform of n samples has n / 2 + 1 bins, one more than half the input length.
    fftwf_complex* out = fftwf_alloc_complex(static_cast<size_t>(n / 2 + 1));
    // FFTW_ESTIMATE leaves the arrays alone while planning, so the input can be filled beforehand.
    fftwf_plan plan = fftwf_plan_dft_r2c_1d(n, in.data(), out, FFTW_ESTIMATE);
    fftwf_execute(plan);
    std::vector<float> packed(static_cast<size_t>(n));
    // DC and Nyquist have no imaginary part for real input. Storing their real parts in the first
    // two places lets n / 2 + 1 bins fit into n floats.
    packed[0] = out[0][0];
    packed[1] = out[n / 2][0];
    for (int k = 1; k < n / 2; ++k)
    {
        packed[static_cast<size_t>(2 * k)] = out[k][0];
        packed[static_cast<size_t>(2 * k + 1)] = out[k][1];
    }
    fftwf_destroy_plan(plan);
    fftwf_free(out);
    return packed;
}

float maxAbs(const std::vector<float>& x)
{
    float m = 0.0f;
    for (float v : x)
        m = std::max(m, std::fabs(v));
    return m;
}

float maxDifference(const float* a, const float* b, size_t n)
{
    float m = 0.0f;
    for (size_t i = 0; i < n; ++i)
        m = std::max(m, std::fabs(a[i] - b[i]));
    return m;
}

/** Runs x through the convolver in sub-blocks; x.size() must be a multiple of the sub-block. */
std::vector<float> convolve(PartitionedConvolver& convolver, const std::vector<float>& x)
{
    const size_t c = static_cast<size_t>(convolver.getSubBlock());
    std::vector<float> y(x.size());
    // Each process call reads and writes a full sub-block, so a partial last one would run past
    // the end of both vectors.
    for (size_t i = 0; i < x.size(); i += c)
        convolver.process(y.data() + i, x.data() + i);
    return y;
}

// One convolver plan. A multiplier takes the partition size from one segment to the next: 32 with
// {8, 16, 8} gives 256 in segment 1 and 4096 in segment 2.
struct Layout
{
    int firstPartition;
    int segments;
    int multipliers[3];
    int length;
    int subBlock;
};

/** The layouts the cabinet and the resampling convolver use. */
const Layout kLayouts[] = {
    {32, 2, {2, 2}, 512, 32},       {32, 2, {4, 2}, 1024, 32},       {32, 2, {4, 4}, 2048, 32},
    {32, 3, {4, 4, 2}, 4096, 32},   {32, 3, {4, 4, 4}, 8192, 32},    {32, 3, {8, 16, 8}, 131072, 32},
    {16, 3, {4, 4, 4}, 8192, 16},   {16, 3, {8, 16, 8}, 131072, 16},
};
} // namespace

TEST(RealFft, ForwardAndInverseMatchFftwAtEverySize)
{
    // Covers the powers of two from 4 to 131072, sixteen sizes. The size also serves as the seed.
    for (int n = 4; n <= 131072; n *= 2)
    {
        SCOPED_TRACE(n);
        RealFft fft(n);
        const std::vector<float> x = randomSignal(static_cast<size_t>(n), static_cast<unsigned>(n));
        const std::vector<float> expected = referenceForward(x);
        // Rounding error grows with the number of butterfly levels and with the size of the
        // spectrum's values, so the tolerance scales with both.
        const float tolerance = 4e-7f * std::log2(static_cast<float>(n)) * maxAbs(expected);

        // Stage by stage, in separate calls, as the convolution schedule runs it.
        std::vector<float> staged(x);
        for (int s = 0; s < fft.getStageCount(); ++s)
            fft.runStage(1, staged.data(), s);
        EXPECT_LE(maxDifference(staged.data(), expected.data(), x.size()), tolerance);

        std::vector<float> whole(x);
        fft.forward(whole.data());
        // The staged and the whole transform must agree bit for bit, since the convolver spreads
        // the stages over many calls and relies on getting the same spectrum.
        EXPECT_EQ(whole, staged);

        // The inverse of FFTW's spectrum gives the signal back.
        std::vector<float> back(expected);
        fft.inverse(back.data());
        // FFTW's forward transform is unscaled, so the inverse has to contain the division by n
        // for the signal to come back at its own level. The signal lies within -1..1, hence an
        // absolute tolerance.
        EXPECT_LE(maxDifference(back.data(), x.data(), x.size()), 4e-7f * std::log2(static_cast<float>(n)) * 4.0f);
    }
}

TEST(RealFft, StageCountsOfThePartitionSizes)
{
    // Pairs of transform size and stage count. A stage is added for about every two doublings:
    // 4096 and 8192 both take 6, and 16384 takes 7.
    const int sizes[][2] = {{2048, 5}, {4096, 6}, {8192, 6}, {16384, 7}, {32768, 7}, {65536, 8}, {131072, 8}};
    for (const auto& row : sizes)
        EXPECT_EQ(RealFft(row[0]).getStageCount(), row[1]) << row[0];
}

TEST(ConvolverSegment, ScheduleOfA4096PartitionWith30Partitions)
{
    ConvolverSegment segment;
    ASSERT_TRUE(segment.setup(4096, 30 * 4096, 32));
    const auto& steps = segment.getSchedule();
    // One step runs per sub-block, and 4096 / 32 = 128 sub-blocks pass while a partition fills.
    ASSERT_EQ(steps.size(), 128u);
    int forward = 0, inverse = 0, small = 0, large = 0, idle = 0;
    for (size_t i = 0; i < steps.size(); ++i)
    {
        const auto& step = steps[i];
        // The transform is twice the partition, 8192 points, and has 6 stages. The forward ones
        // must fill steps 0 to 5 in order and the inverse ones steps 122 to 127.
        if (step.kind == ConvolverSegment::kForwardStage && i < 6 && step.argument == int(i)) ++forward;
        if (step.kind == ConvolverSegment::kInverseStage && i >= 122 && step.argument == int(i) - 122) ++inverse;
        if (step.kind == ConvolverSegment::kPartitionStart || step.kind == ConvolverSegment::kPartitionChunk)
        {
            (step.argument == 1024 ? small : step.argument == 2048 ? large : idle) += 1;
            EXPECT_EQ(step.kind == ConvolverSegment::kPartitionStart, step.offset == 0);
        }
        if (step.kind == ConvolverSegment::kIdle) ++idle;
    }
    EXPECT_EQ(forward, 6);
    EXPECT_EQ(inverse, 6);
    // The 116 steps between the transforms cover all partitions: 112 x 1024 + 4 x 2048 = 122880 =
    // 30 x 4096.
    EXPECT_EQ(small, 112);
    EXPECT_EQ(large, 4);
    // This counter also took chunks of any size other than 1024 and 2048, so zero rules out those
    // as well as idle steps.
    EXPECT_EQ(idle, 0);
    // The small chunks come first.
    EXPECT_EQ(steps[6].argument, 1024);
    // Steps 6 to 117 are the 112 small chunks, which puts the four large ones at 118 to 121, just
    // before the inverse transform.
    EXPECT_EQ(steps[117].argument, 1024);
    EXPECT_EQ(steps[118].argument, 2048);
}

TEST(PartitionedConvolver, LongImpulseEqualsDirectConvolution)
{
    const int length = 131072;
    const int burst = 512;
    const int multipliers[] = {8, 16, 8};
    PartitionedConvolver convolver;
    ASSERT_TRUE(convolver.configure(32, 3, multipliers, length, 32));
    EXPECT_EQ(convolver.getSegmentCount(), 3);
    EXPECT_EQ(convolver.getLatency(), 0);

    std::vector<float> h = randomSignal(static_cast<size_t>(length), 7);
    // The envelope falls from 1 to e^-4, about 0.018, at the last sample.
    for (int i = 0; i < length; ++i) // a decaying room-like response
        h[static_cast<size_t>(i)] *= std::exp(-4.0f * float(i) / float(length));
    convolver.loadImpulse(h.data());

    // The full result has 131072 + 512 - 1 samples, so this length takes in the entire tail and
    // some silence after it. It is also a multiple of the 32-sample sub-block, as convolve
    // requires.
    std::vector<float> x(static_cast<size_t>(length + burst + 64), 0.0f);
    const std::vector<float> noise = randomSignal(burst, 11);
    std::copy(noise.begin(), noise.end(), x.begin());
    const std::vector<float> y = convolve(convolver, x);

    double peak = 0.0, worst = 0.0;
    for (size_t t = 0; t < y.size(); ++t)
    {
        double expected = 0.0;
        // Only the burst is non-zero, which limits the direct sum to 512 products per output
        // sample.
        for (size_t k = 0; k < size_t(burst) && k <= t; ++k)
            if (t - k < size_t(length)) expected += double(x[k]) * double(h[t - k]);
        peak = std::max(peak, std::fabs(expected));
        worst = std::max(worst, std::fabs(expected - double(y[t])));
    }
    // The error limit below is relative to the peak, so the peak must first be shown to be of real
    // size.
    EXPECT_GT(peak, 1.0);
    EXPECT_LT(worst, 1e-5 * peak) << "peak " << peak;
}

TEST(PartitionedConvolver, UnitImpulsesComeOutAtTheirDelayInEveryLayout)
{
    for (const Layout& layout : kLayouts)
    {
        SCOPED_TRACE(layout.length);
        PartitionedConvolver convolver;
        ASSERT_TRUE(convolver.configure(layout.firstPartition, layout.segments, layout.multipliers, layout.length,
                                        layout.subBlock));
        std::vector<int> delays;
        for (int i = 0; i < convolver.getSegmentCount(); ++i)
            delays.push_back(convolver.getSegmentStart(i));
        // The first tap of each segment and the very last tap are where a wrong segment offset
        // would show. For the longest layout these are 0, 512, 8192 and 131071.
        delays.push_back(layout.length - 1);

        const std::vector<float> x = randomSignal(size_t(layout.length) + 4096, 3);
        for (int delay : delays)
        {
            SCOPED_TRACE(delay);
            std::vector<float> h(static_cast<size_t>(layout.length), 0.0f);
            h[static_cast<size_t>(delay)] = 1.0f;
            // Drops the signal history of the previous delay, which would otherwise ring into this
            // run.
            convolver.reset();
            convolver.loadImpulse(h.data());
            const std::vector<float> y = convolve(convolver, x);
            float worst = 0.0f;
            for (size_t t = 0; t < y.size(); ++t)
                worst = std::max(worst, std::fabs(y[t] - (t >= size_t(delay) ? x[t - size_t(delay)] : 0.0f)));
            EXPECT_LT(worst, 1e-5f);
        }
    }
}

TEST(PartitionedConvolver, SegmentPlansFollowTheImpulseLength)
{
    const int multipliers[] = {8, 16, 8};
    PartitionedConvolver convolver;
    // Shorter than the first segment's range: one segment, padded to whole partitions.
    ASSERT_TRUE(convolver.configure(32, 3, multipliers, 300, 32));
    // 300 samples need ten partitions of 32, which hold 320, so 20 zeros pad the end.
    EXPECT_EQ(convolver.getSegmentCount(), 1);
    EXPECT_EQ(convolver.getZeroTail(), 20);
    // Ends inside segment 1 (which covers 512 .. 8191): two segments.
    ASSERT_TRUE(convolver.configure(32, 3, multipliers, 5000, 32));
    EXPECT_EQ(convolver.getSegmentCount(), 2);
    EXPECT_EQ(convolver.getPartitionSize(1), 256);
    // Behind the first 512 samples 4488 remain, which take 18 partitions of 256. The plan thus
    // reaches 512 + 4608 = 5120.
    EXPECT_EQ(convolver.getZeroTail(), 5120 - 5000);
    ASSERT_TRUE(convolver.configure(32, 3, multipliers, 131072, 32));
    EXPECT_EQ(convolver.getSegmentStart(1), 512);
    EXPECT_EQ(convolver.getSegmentStart(2), 8192);
    // (131072 - 8192) / 4096 = 30, the same segment that the schedule test examines.
    EXPECT_EQ(convolver.getSegment(2)->getPartitionCount(), 30);

    // Sizes it cannot run leave it silent instead of half built.
    const int bad[] = {3, 2};
    // A multiplier of 3 and a first partition of 48 are not powers of two. The plan that worked
    // before must be gone after the failure, so the segment count drops to 0.
    EXPECT_FALSE(convolver.configure(32, 3, bad, 4096, 32));
    EXPECT_FALSE(convolver.configure(48, 1, nullptr, 4096, 32));
    EXPECT_EQ(convolver.getSegmentCount(), 0);
    float block[32];
    std::fill(block, block + 32, 1.0f);
    // Input and output are the same buffer here, so silence means that the ones were overwritten,
    // not just left unread.
    convolver.process(block, block);
    EXPECT_EQ(maxAbs(std::vector<float>(block, block + 32)), 0.0f);
}

TEST(PartitionedConvolver, ALargerFirstPartitionDelaysByTwiceIt)
{
    const int multipliers[] = {4};
    PartitionedConvolver convolver;
    ASSERT_TRUE(convolver.configure(128, 2, multipliers, 2048, 32));
    // The 128-sample first partition is larger than the 32-sample sub-block, so input has to be
    // gathered first. The taps at 0 and 1500 must both arrive late by the same 256 samples.
    EXPECT_EQ(convolver.getLatency(), 256);
    std::vector<float> h(2048, 0.0f);
    h[0] = 1.0f;
    h[1500] = 0.5f;
    convolver.loadImpulse(h.data());
    std::vector<float> x(4096, 0.0f);
    x[0] = 1.0f;
    const std::vector<float> y = convolve(convolver, x);
    EXPECT_NEAR(y[256], 1.0f, 1e-5f);
    EXPECT_NEAR(y[256 + 1500], 0.5f, 1e-5f);
    EXPECT_NEAR(std::fabs(y[255]) + std::fabs(y[257]), 0.0f, 1e-5f);
}

TEST(PartitionedConvolver, ResetSilencesAndANewImpulseTakesOver)
{
    const int multipliers[] = {4, 4, 2};
    PartitionedConvolver convolver;
    ASSERT_TRUE(convolver.configure(32, 3, multipliers, 4096, 32));
    std::vector<float> h(4096, 0.0f);
    h[3000] = 1.0f;
    convolver.loadImpulse(h.data());
    std::vector<float> x(8192, 0.0f);
    x[0] = 1.0f;
    // Stops while the impulse is still on its way to sample 3000. Without the reset it would come
    // out at 3000 - 1024 = 1976 of the silent run.
    convolve(convolver, std::vector<float>(x.begin(), x.begin() + 1024));
    convolver.reset();
    const std::vector<float> silent = convolve(convolver, std::vector<float>(8192, 0.0f));
    EXPECT_EQ(maxAbs(silent), 0.0f);

    // The impulse stays after a reset.
    std::vector<float> y = convolve(convolver, x);
    EXPECT_NEAR(y[3000], 1.0f, 1e-5f);

    // A new impulse applies from the next call; the old one's tails ring out.
    h[3000] = 0.0f;
    h[10] = 2.0f;
    convolver.reset();
    convolver.loadImpulse(h.data());
    y = convolve(convolver, x);
    EXPECT_NEAR(y[10], 2.0f, 1e-5f);
    // The old tap must be replaced, not added to.
    EXPECT_NEAR(y[3000], 0.0f, 1e-5f);
}

namespace
{
std::vector<float> runBlocks(ResamplingConvolver& convolver, const std::vector<float>& x)
{
    std::vector<float> y(x.size(), 0.0f);
    SampleBlock in, out;
    // Only whole blocks are processed; samples beyond the last one leave zeros in the result.
    for (size_t i = 0; i + kBlockSize <= x.size(); i += kBlockSize)
    {
        in.assign(x.data() + i);
        convolver.process(out, in);
        std::copy(out.data(), out.data() + kBlockSize, y.begin() + long(i));
    }
    return y;
}
} // namespace

TEST(ResamplingConvolver, PlaysTheStoredImpulseOneSampleLateWithItsLastQuarterFaded)
{
    ResamplingConvolver convolver;
    EXPECT_EQ(maxAbs(runBlocks(convolver, std::vector<float>(64, 1.0f))), 0.0f); // silent before an impulse
    std::vector<float> h(900, 0.0f);
    h[0] = 1.0f;
    h[100] = 0.5f;
    h[448] = 0.25f; // inside the faded last quarter of the 512 class
    convolver.setImpulse(h.data(), int(h.size()), 1.0f, 512);
    EXPECT_EQ(convolver.getLengthClass(), 512);
    // The 512 class starts with partitions of 32 and a multiplier of 2, which gives 64 in segment
    // 1.
    EXPECT_EQ(convolver.getConvolver().getPartitionSize(1), 64);

    std::vector<float> x(2048, 0.0f);
    x[0] = 1.0f;
    const std::vector<float> y = runBlocks(convolver, x);
    // The store begins with two zeros, of which the resampler keeps one.
    const float faded = 0.25f * (std::cos(float(449 - 384) * 3.1415f / 128.0f) + 1.0f) * 0.5f;
    EXPECT_NEAR(y[1], 1.0f, 1e-5f);
    EXPECT_NEAR(y[101], 0.5f, 1e-5f);
    // The fade covers the store's last 128 places, from 384 on. Tap 448 sits at place 449 because
    // of the extra zero, where the cosine gives about 0.488, so roughly 0.122 is left of 0.25.
    EXPECT_NEAR(y[449], faded, 1e-5f);
    EXPECT_NEAR(maxAbs(std::vector<float>(y.begin() + 512, y.end())), 0.0f, 1e-6f); // cut at the class

    // Classes above 8192 use 8192; a class without a scheme stays silent.
    convolver.setImpulse(h.data(), int(h.size()), 1.0f, 20000);
    EXPECT_EQ(convolver.getLengthClass(), 8192);
    convolver.setImpulse(h.data(), int(h.size()), 1.0f, 3000);
    EXPECT_EQ(maxAbs(runBlocks(convolver, x)), 0.0f);
}

TEST(ResamplingConvolver, SmallRateChangesRebuildNothingAndHighRatesRunAtHalfRate)
{
    std::vector<float> h(600, 0.0f);
    h[0] = 1.0f;
    const std::vector<float> x = randomSignal(4096, 5);
    // Two convolvers with the same impulse and the same first half of the signal hold equal state,
    // so any later difference comes from the rate change alone.
    ResamplingConvolver a, b;
    for (ResamplingConvolver* c : {&a, &b})
        c->setImpulse(h.data(), int(h.size()), 1.0f, 1024);
    const std::vector<float> first(x.begin(), x.begin() + 2048), second(x.begin() + 2048, x.end());
    runBlocks(a, first);
    runBlocks(b, first);
    b.setSampleRate(44101.0f); // within 1 Hz: the running state stays
    // The second half still contains the tail of the first, so a rebuild that cleared the history
    // of b would break the exact match.
    EXPECT_EQ(runBlocks(a, second), runBlocks(b, second));

    a.setSampleRate(96000.0f);
    EXPECT_TRUE(a.isHalfRate());
    // At half rate a 32-sample block holds only 16 samples for the inner convolver, so its
    // sub-block is halved too.
    EXPECT_EQ(a.getConvolver().getSubBlock(), 16);
    EXPECT_EQ(a.getConvolver().getPartitionSize(1), 64); // half of the 44.1 kHz layout's 128
    std::vector<float> tone(9600);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = std::sin(6.283185307f * 1000.0f * float(i) / 96000.0f);
    // The tone lasts 0.1 s. The peak below is taken from the second half, after the response has
    // settled.
    const std::vector<float> y = runBlocks(a, tone);
    // A low tone passes at about unity (the resampled unit impulse is not band-limited, so not exactly).
    EXPECT_NEAR(maxAbs(std::vector<float>(y.begin() + 4800, y.end())), 1.0f, 0.15f);

    // Rates and speeds that would read past the store stay finite.
    a.setImpulse(h.data(), int(h.size()), 8.0f, 8192);
    // The impulse has only 600 samples while the class asks for 8192, and the rate and speed are
    // far from normal. Only finite output is required here, not a particular sound.
    a.setSampleRate(8000.0f);
    for (float v : runBlocks(a, tone))
        ASSERT_TRUE(std::isfinite(v));
}
