// The standalone program's two equalizers measured with sine tones against their analog and cookbook
// designs, their delay in whole and odd blocks, blocks longer than the holder's buffers, frequencies at
// and above half the rate, and band-one settings made from another thread while audio runs.

#include "standalone/core/DizudodaPEQAudioProcessor.h"
#include "standalone/core/PEQ2BAudioProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <complex>
#include <thread>
#include <vector>

namespace
{

/** The amplitude of the tone at hz in x[from..], by projection onto a sine and a cosine. */
double toneAmplitudeOf(const std::vector<float>& x, size_t from, double hz, double rate)
{
    std::complex<double> sum = 0.0;
    for (size_t n = from; n < x.size(); ++n)
        sum += double(x[n]) * std::polar(1.0, -2.0 * M_PI * hz * double(n) / rate);
    return 2.0 * std::abs(sum) / double(x.size() - from);
}

/** Runs a stereo signal (both channels x) through the processor in blocks of block frames; answers the left output. */
std::vector<float> runProcessor(juce::AudioProcessor& processor, const std::vector<float>& x, int block)
{
    std::vector<float> out(x.size());
    juce::MidiBuffer midi;
    for (size_t at = 0; at < x.size(); at += size_t(block))
    {
        const int n = int(std::min(size_t(block), x.size() - at));
        juce::AudioBuffer<float> buffer(2, n);
        for (int c = 0; c < 2; ++c)
            std::copy(x.begin() + long(at), x.begin() + long(at) + n, buffer.getWritePointer(c));
        processor.processBlock(buffer, midi);
        std::copy(buffer.getReadPointer(0), buffer.getReadPointer(0) + n, out.begin() + long(at));
    }
    return out;
}

/** The processor's measured gain in dB at hz: a sine of amplitude 0.25 over a second and a half, the
    last second measured. */
double measuredGainDb(juce::AudioProcessor& processor, double hz, double rate)
{
    const size_t frames = size_t(1.5 * rate);
    std::vector<float> x(frames);
    for (size_t n = 0; n < frames; ++n)
        x[n] = 0.25f * float(std::sin(2.0 * M_PI * hz * double(n) / rate));
    const std::vector<float> y = runProcessor(processor, x, 512);
    const size_t from = size_t(0.5 * rate);
    return 20.0 * std::log10(toneAmplitudeOf(y, from, hz, rate) / toneAmplitudeOf(x, from, hz, rate));
}

double toDb(double magnitude) { return 20.0 * std::log10(magnitude); }

/**
    The gain in dB at hz of an analog prototype (a s^2 + b s + c) / (d s^2 + e s + f) mapped by the
    bilinear transform at rate: the analog response at the frequency that the transform maps to hz.
*/
double bilinearGainDb(double hz, double rate, double a, double b, double c, double d, double e, double f)
{
    const std::complex<double> s(0.0, 2.0 * rate * std::tan(M_PI * hz / rate));
    return toDb(std::abs((a * s * s + b * s + c) / (d * s * s + e * s + f)));
}

/** The analog low shelf of gain dB, corner hz0 (prewarped at rate) and quality q, at hz. */
double lowShelfGainDb(double hz, double rate, double dB, double hz0, double q)
{
    const double A = std::pow(10.0, dB / 40.0), w = 2.0 * rate * std::tan(M_PI * hz0 / rate);
    if (A > 1.0) return bilinearGainDb(hz, rate, 1.0, A * w / q, A * A * w * w, 1.0, w / q, w * w);
    return bilinearGainDb(hz, rate, A * A, A * A * w / q, A * A * w * w, A * A, A * w / q, w * w);
}

/** The cookbook peaking section of gain dB at hz0 with quality q, at hz (rate in Hz). */
double cookbookPeakGainDb(double hz, double rate, double dB, double hz0, double q)
{
    const double A = std::pow(10.0, dB / 40.0), w0 = 2.0 * M_PI * hz0 / rate, alpha = std::sin(w0) / (2.0 * q);
    const std::complex<double> z = std::polar(1.0, -2.0 * M_PI * hz / rate);
    const std::complex<double> num = (1.0 + alpha * A) - 2.0 * std::cos(w0) * z + (1.0 - alpha * A) * z * z;
    const std::complex<double> den = (1.0 + alpha / A) - 2.0 * std::cos(w0) * z + (1.0 - alpha / A) * z * z;
    return toDb(std::abs(num / den));
}

/** The left output of an impulse at frame at, in blocks of the given lengths (the last repeated). */
std::vector<float> impulseResponseIn(juce::AudioProcessor& processor, size_t at, const std::vector<int>& blocks,
                                     size_t frames)
{
    std::vector<float> x(frames, 0.0f);
    x[at] = 0.5f;
    std::vector<float> out;
    juce::MidiBuffer midi;
    size_t done = 0;
    for (size_t k = 0; done < frames; ++k)
    {
        const int n = int(std::min(size_t(blocks[std::min(k, blocks.size() - 1)]), frames - done));
        juce::AudioBuffer<float> buffer(2, n);
        for (int c = 0; c < 2; ++c)
            std::copy(x.begin() + long(done), x.begin() + long(done) + n, buffer.getWritePointer(c));
        processor.processBlock(buffer, midi);
        out.insert(out.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + n);
        done += size_t(n);
    }
    return out;
}

size_t peakFrame(const std::vector<float>& x)
{
    size_t best = 0;
    for (size_t n = 1; n < x.size(); ++n)
        if (std::fabs(x[n]) > std::fabs(x[best])) best = n;
    return best;
}

} // namespace

TEST(VintageEq, DefaultCurveIsAPeakOf2Point2DbAt50HzAtEveryRate)
{
    PEQ2BAudioProcessor eq;
    EXPECT_EQ(eq.getName(), "Vintage EQ2");
    // Before the first prepareToPlay the audio passes unchanged.
    EXPECT_NEAR(measuredGainDb(eq, 1000.0, 44100.0), 0.0, 1e-6);
    // A second prepareToPlay at another rate starts again with the same curve there.
    for (double rate : {44100.0, 96000.0, 48000.0})
    {
        SCOPED_TRACE(rate);
        eq.prepareToPlay(rate, 512);
        for (double hz : {20.0, 35.0, 50.0, 70.0, 100.0, 200.0, 1000.0, 10000.0})
            EXPECT_NEAR(measuredGainDb(eq, hz, rate), cookbookPeakGainDb(hz, rate, 2.2, 50.0, 1.0), 0.01) << hz;
        EXPECT_NEAR(measuredGainDb(eq, 50.0, rate), 2.2, 0.01);
        EXPECT_NEAR(measuredGainDb(eq, 5000.0, rate), 0.0, 0.01);
    }
}

TEST(VintageEq, SilenceStaysSilentAndAPrepareClearsTheHistory)
{
    PEQ2BAudioProcessor eq;
    eq.prepareToPlay(48000.0, 512);
    const std::vector<float> silence(4096, 0.0f);
    for (float y : runProcessor(eq, silence, 512))
        EXPECT_LT(std::fabs(y), 1e-20f);
    // A loud tone, a new prepare and silence: nothing of the tone rings on.
    std::vector<float> tone(4096);
    for (size_t n = 0; n < tone.size(); ++n)
        tone[n] = 0.9f * float(std::sin(2.0 * M_PI * 50.0 * double(n) / 48000.0));
    runProcessor(eq, tone, 512);
    eq.prepareToPlay(48000.0, 512);
    for (float y : runProcessor(eq, silence, 512))
        EXPECT_LT(std::fabs(y), 1e-20f);
}

TEST(StudioEq, DefaultCurveIsALowShelfOf2Point2DbAt49HzWithQ0Point2)
{
    DizudodaPEQAudioProcessor eq;
    EXPECT_EQ(eq.getName(), "Studio EQ");
    for (double rate : {44100.0, 48000.0, 96000.0})
    {
        SCOPED_TRACE(rate);
        eq.prepareToPlay(rate, 512);
        // Band 2, a bell of 0 dB, and the output level of 0 dB change nothing.
        for (double hz : {20.0, 30.0, 49.1, 100.0, 200.0, 400.0, 1000.0, 5000.0, 15000.0})
            EXPECT_NEAR(measuredGainDb(eq, hz, rate), lowShelfGainDb(hz, rate, 2.2, 49.1, 0.2), 0.01) << hz;
        // The shelf's far end is its gain.
        EXPECT_NEAR(lowShelfGainDb(1.0, rate, 2.2, 49.1, 0.2), 2.2, 0.01);
    }
}

TEST(StudioEq, BandOneTakesGainFrequencyAndQUntilTheNextPrepare)
{
    DizudodaPEQAudioProcessor eq;
    const double rate = 48000.0;
    eq.prepareToPlay(rate, 512);
    struct Setting
    {
        float dB, hz, q;
    };
    // A boost, a cut and values beyond the ranges, which are kept within them (18 dB, 0.2).
    for (const Setting& s : {Setting{6.0f, 200.0f, 0.707f}, Setting{-9.0f, 1000.0f, 2.0f}, Setting{30.0f, 100.0f, 0.01f}})
    {
        SCOPED_TRACE(s.dB);
        eq.setBandOne(s.dB, s.hz, s.q);
        const double dB = std::clamp(double(s.dB), -18.0, 18.0), q = std::max(double(s.q), 0.2);
        for (double hz : {30.0, 100.0, 200.0, 1000.0, 4000.0, 12000.0})
            EXPECT_NEAR(measuredGainDb(eq, hz, rate), lowShelfGainDb(hz, rate, dB, s.hz, q), 0.02) << hz;
    }
    // A value that is no number leaves the band as it was.
    eq.setBandOne(std::nanf(""), 500.0f, 1.0f);
    EXPECT_NEAR(measuredGainDb(eq, 30.0, rate), lowShelfGainDb(30.0, rate, 18.0, 100.0, 0.2), 0.02);
    eq.prepareToPlay(rate, 512);
    EXPECT_NEAR(measuredGainDb(eq, 100.0, rate), lowShelfGainDb(100.0, rate, 2.2, 49.1, 0.2), 0.01);
}

TEST(StudioEq, FrequenciesAtAndAboveHalfTheRateStayStable)
{
    // 20 kHz lies above half of 22.05 and 32 kHz: the band is designed just below half the rate.
    for (double rate : {22050.0, 32000.0, 44100.0})
    {
        SCOPED_TRACE(rate);
        DizudodaPEQAudioProcessor eq;
        eq.prepareToPlay(rate, 512);
        eq.setBandOne(-18.0f, 20000.0f, 8.0f);
        juce::Random random(7);
        std::vector<float> noise(static_cast<size_t>(rate));
        for (float& v : noise)
            v = 0.5f * (2.0f * random.nextFloat() - 1.0f);
        float peak = 0.0f;
        for (float y : runProcessor(eq, noise, 512))
        {
            ASSERT_TRUE(std::isfinite(y));
            peak = std::max(peak, std::fabs(y));
        }
        EXPECT_LT(peak, 2.0f);
        // The lows meet the shelf's far end: the cut, with its corner kept below half the rate.
        const double corner = std::min(20000.0, double(0.49f * float(rate)));
        EXPECT_NEAR(measuredGainDb(eq, 1000.0, rate), lowShelfGainDb(1000.0, rate, -18.0, corner, 8.0), 0.05);
    }
}

TEST(StudioEq, WholeBlocksAddNoDelayAndAnOddBlockDelaysBy32FramesForGood)
{
    const double rate = 48000.0;
    {
        DizudodaPEQAudioProcessor eq;
        eq.prepareToPlay(rate, 512);
        EXPECT_EQ(peakFrame(impulseResponseIn(eq, 1000, {512}, 4096)), 1000u);
    }
    {
        // Blocks of 512, one of 500, then 512 again: the later impulse comes 32 frames late.
        DizudodaPEQAudioProcessor eq;
        eq.prepareToPlay(rate, 512);
        const std::vector<float> y = impulseResponseIn(eq, 3000, {512, 512, 500, 512}, 8192);
        EXPECT_EQ(peakFrame(y), 3032u);
    }
    {
        // Any odd length: the output is the whole-block output 32 frames later, sample for sample but for
        // the anti-denormal noise (of the order of 1e-10) of the one block more that the delay holds.
        DizudodaPEQAudioProcessor whole, odd;
        whole.prepareToPlay(rate, 512);
        odd.prepareToPlay(rate, 512);
        const std::vector<float> reference = impulseResponseIn(whole, 1000, {512}, 4096);
        const std::vector<float> late = impulseResponseIn(odd, 1000, {100, 37, 1, 333}, 4096 + 32);
        for (size_t n = 0; n < reference.size(); ++n)
            ASSERT_NEAR(late[n + 32], reference[n], 1e-8f) << n;
    }
}

TEST(StudioEq, BlocksLongerThanTheHolderBuffersAreTakenWhole)
{
    // 30,000 frames is more than a holder's buffer takes at once (24,544 new frames).
    const double rate = 48000.0;
    std::vector<float> x(70000);
    for (size_t n = 0; n < x.size(); ++n)
        x[n] = 0.5f * float(std::sin(2.0 * M_PI * 61.0 * double(n) / rate)) * float(n % 9000 < 4500);
    DizudodaPEQAudioProcessor small, large;
    small.prepareToPlay(rate, 512);
    large.prepareToPlay(rate, 30000);
    const std::vector<float> bySmall = runProcessor(small, x, 500);
    const std::vector<float> byLarge = runProcessor(large, x, 30000);
    ASSERT_EQ(bySmall.size(), byLarge.size());
    for (size_t n = 0; n < x.size(); ++n)
        ASSERT_EQ(byLarge[n], bySmall[n]) << n;
    // Whole blocks of 32768 frames go straight through.
    DizudodaPEQAudioProcessor direct;
    direct.prepareToPlay(rate, 32768);
    std::vector<float> impulse(65536, 0.0f);
    impulse[40000] = 0.5f;
    EXPECT_EQ(peakFrame(runProcessor(direct, impulse, 32768)), 40000u);
}

TEST(StudioEq, BandOneSetFromAnotherThreadIsNeverAppliedHalfWay)
{
    // One thread keeps switching band one between two settings while blocks run; after every block the
    // band holds the default curve or one setting whole, never parts of both.
    using Band = DizudodaPEQAudioProcessor::BandSettings;
    const Band defaults{2.2f, 49.1f, 0.2f}, boost{12.0f, 100.0f, 1.0f}, cut{-12.0f, 3000.0f, 4.0f};
    const auto matches = [](const Band& a, const Band& b) {
        return std::fabs(a.gainDb - b.gainDb) < 1e-3f && std::fabs(a.frequencyHz - b.frequencyHz) < 0.01f * b.frequencyHz
               && std::fabs(a.q - b.q) < 1e-3f * b.q;
    };
    DizudodaPEQAudioProcessor eq;
    eq.prepareToPlay(48000.0, 64);
    ASSERT_TRUE(matches(eq.getBandOne(), defaults));

    std::atomic<bool> running{true};
    std::thread writer([&] {
        for (int k = 0; running.load(std::memory_order_relaxed); ++k)
        {
            const Band& b = k % 2 == 0 ? boost : cut;
            eq.setBandOne(b.gainDb, b.frequencyHz, b.q);
        }
    });
    juce::AudioBuffer<float> buffer(2, 64);
    juce::MidiBuffer midi;
    int boosts = 0, cuts = 0, mixed = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    while (std::chrono::steady_clock::now() < end)
    {
        buffer.clear();
        eq.processBlock(buffer, midi);
        const Band now = eq.getBandOne();
        if (matches(now, boost))
            ++boosts;
        else if (matches(now, cut))
            ++cuts;
        else if (!matches(now, defaults))
            ++mixed;
    }
    running = false;
    writer.join();
    EXPECT_EQ(mixed, 0);
    EXPECT_GT(boosts, 0);
    EXPECT_GT(cuts, 0);
}
