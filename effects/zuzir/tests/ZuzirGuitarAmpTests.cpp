#include "effects/rack/tests/ImpulseTestFiles.h"
#include "effects/zuzir/ZuzirGuitarAmp.h"
#include "effects/zuzir/tests/ZuzirSpaceTestSupport.h"
#include "foundation/ChoiceValues.h"

#include <fftw3.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

using namespace zuzir_test;
// Its own namespace keeps the amplifier's parameter names out of the other sources of a unity batch.
namespace zuzir_guitar_amp_tests
{
using enum CZuzir_GAmp::Parameter;

namespace
{
/** Twelve short impulses in the amplifier's folder, written before any unit lists it. */
const bool kImpulsesWritten = []
{
    impulse_test::dataHome();
    for (int e = 0; e < 12; ++e)
    {
        char name[32];
        std::snprintf(name, sizeof name, "/amp%02d.wav", e);
        impulse_test::writeFloatWav(getImpulseFolder(CPreAmp::kFolderName) + name,
                                    impulse_test::taps(64, {{0, 1.0f}, {e + 1, -0.25f}}), 1);
    }
    return true;
}();

/** Calls step until done() holds, for at most five seconds. */
template <class Done, class Step> bool waitUntil(Done done, Step step)
{
    for (int i = 0; i < 5000 && !done(); ++i)
    {
        step();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}

/** Power of the harmonics 2 to 10 of bin `fundamental` relative to the fundamental's, by FFT. */
double harmonicRatio(const std::vector<float>& x, size_t from, int n, int fundamental)
{
    std::vector<double> in(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        in[size_t(i)] = double(x[from + size_t(i)]) * (0.5 - 0.5 * std::cos(2.0 * M_PI * i / n));
    fftw_complex* spectrum = fftw_alloc_complex(size_t(n / 2 + 1));
    fftw_plan plan = fftw_plan_dft_r2c_1d(n, in.data(), spectrum, FFTW_ESTIMATE);
    fftw_execute(plan);
    const auto bandPower = [&](int centre)
    {
        double p = 0.0;
        for (int b = centre - 2; b <= centre + 2; ++b)
            p += spectrum[b][0] * spectrum[b][0] + spectrum[b][1] * spectrum[b][1];
        return p;
    };
    double harmonics = 0.0;
    for (int h = 2; h <= 10; ++h)
        harmonics += bandPower(h * fundamental);
    const double ratio = harmonics / bandPower(fundamental);
    fftw_destroy_plan(plan);
    fftw_free(spectrum);
    return ratio;
}

/** The amplifier with only its input stage in play: no impulse, no cabinet notch, no equaliser. */
void setInputStageOnly(CZuzir_GAmp& unit, float drive, float input)
{
    const float settings[12] = {0.0f, 0.0f, 0.0f, 0.0f, input, drive, 0.5f, 0.0f, 0.5f, 0.5f, 0.5f, 0.5f};
    for (int k = 0; k < 12; ++k)
        unit.setParameter(k, settings[k]);
}
} // namespace

TEST(ZuzirGuitarAmp, DriveAddsHarmonics)
{
    ASSERT_TRUE(kImpulsesWritten);
    constexpr int n = 8192, bin = 186; // 1001.3 Hz, a whole number of periods in the window
    struct Case
    {
        float drive, input;
    };
    double previous = -1.0;
    for (const Case c : {Case{0.0f, 0.0f}, Case{0.0f, 1.0f}, Case{0.3f, 0.0f}, Case{0.8f, 0.0f}})
    {
        CZuzir_GAmp unit;
        setInputStageOnly(unit, c.drive, c.input);
        Stereo s(2 * n);
        for (size_t i = 0; i < s.size(); ++i)
            s.left[i] = s.right[i] = 0.5f * float(std::sin(2.0 * M_PI * bin * double(i) / n));
        run(unit, s);
        const double ratio = harmonicRatio(s.left, n, n, bin);
        SCOPED_TRACE(std::to_string(c.drive) + " drive, input " + std::to_string(c.input));
        if (c.drive == 0.0f && c.input == 0.0f)
            EXPECT_LT(ratio, 1e-8) << "a clean input stage passes the tone as it is";
        else
            EXPECT_GT(ratio, 1e-3);
        EXPECT_GT(ratio, previous) << "more drive, more harmonics";
        previous = ratio;
    }
}

TEST(ZuzirGuitarAmp, BlocksLongerThanTheScratchAreProcessedWhole)
{
    constexpr size_t frames = 10000;
    CZuzir_GAmp replacing, adding;
    for (CZuzir_GAmp* unit : {&replacing, &adding})
        setInputStageOnly(*unit, 0.4f, 1.0f);
    std::vector<float> in[2], a[2], b[2];
    for (int c = 0; c < 2; ++c)
    {
        in[c].resize(frames);
        for (size_t i = 0; i < frames; ++i)
            in[c][i] = 0.7f * std::sin(0.003f * float(i) * float(c + 1));
        a[c].assign(frames, 0.0f);
        b[c].assign(frames + 16, 0.25f); // guard frames past the block stay untouched
    }
    float* inputs[2] = {in[0].data(), in[1].data()};
    float* outA[2] = {a[0].data(), a[1].data()};
    float* outB[2] = {b[0].data(), b[1].data()};
    replacing.processReplacing(inputs, outA, int(frames));
    adding.processAccumulating(inputs, outB, int(frames));
    for (int c = 0; c < 2; ++c)
    {
        for (size_t i = 0; i < frames; ++i)
            ASSERT_FLOAT_EQ(a[c][i] + 0.25f, b[c][i]) << c << ", frame " << i;
        for (size_t i = frames; i < frames + 16; ++i)
            EXPECT_EQ(0.25f, b[c][i]);
    }
}

TEST(ZuzirGuitarAmp, CabinetLevelChangesWaitForTheBusyFlag)
{
    ASSERT_TRUE(kImpulsesWritten);
    CZuzir_GAmp unit;
    CPreAmp& amp = unit.getKernel();
    ASSERT_TRUE(amp.hasModel());
    ImpulseLoader& loader = amp.getLoader();
    Stereo block(128);
    const auto process = [&] { run(unit, block); };
    ASSERT_TRUE(waitUntil([&] { return !loader.isBusy() && amp.getCabinet()->isLoaded(); }, process));
    const auto levelOf = [](float x) { return float(std::pow(10.0, (-20.0 + 40.0 * x) / 20.0)); };
    const float before = amp.getCabinet()->getLevelFactor();

    // While a load holds the flag the new level waits; the audio path passes it on afterwards.
    ASSERT_TRUE(loader.take());
    unit.setParameter(kMicPosition, 0.0f);
    unit.setParameter(kAmplifiers, intToParam(2)); // "British" on axis: impulse 2
    EXPECT_EQ(2, amp.getImpulseIndex());
    EXPECT_EQ(before, amp.getCabinet()->getLevelFactor());
    process();
    EXPECT_EQ(before, amp.getCabinet()->getLevelFactor());
    loader.giveBack();
    EXPECT_TRUE(waitUntil(
        [&] { return std::fabs(amp.getCabinet()->getLevelFactor() - levelOf(0.35f)) < 1e-4f; }, process));
}

// The presence low-pass keeps its corner in Hz: a tone through the equaliser stage (its three bands flat)
// comes out as loud at 96 and 192 kHz as at 44.1 kHz, at every presence setting. Its resonance is set per
// step, so it follows within 1.5 dB, and at 12 kHz, where the brightest corners lie near 44.1 kHz's upper
// limit, within 3 dB.
TEST(ZuzirGuitarAmp, PresenceLowPassKeepsItsCornerAtEveryRate)
{
    ASSERT_TRUE(kImpulsesWritten);
    const auto gainOf = [](float presence, float rate, double hz)
    {
        CZuzir_GAmp unit;
        unit.setSampleRate(rate);
        setInputStageOnly(unit, 0.0f, 0.0f);
        unit.setParameter(kEq, 1.0f);
        unit.setParameter(kPresence, presence);
        const size_t n = size_t(0.2 * rate);
        Stereo s(n);
        for (size_t i = 0; i < n; ++i)
            s.left[i] = s.right[i] = 0.1f * float(std::sin(2.0 * M_PI * hz * double(i) / rate));
        run(unit, s);
        double sum = 0.0;
        for (size_t i = n / 2; i < n; ++i)
            sum += double(s.left[i]) * s.left[i];
        return 20.0 * std::log10(std::sqrt(sum / double(n - n / 2)) / (0.1 / std::sqrt(2.0)));
    };
    for (float presence : {0.0f, 0.5f, 1.0f})
        for (double hz : {1000.0, 4000.0, 8000.0, 12000.0})
        {
            const double reference = gainOf(presence, 44100.0f, hz);
            for (float rate : {96000.0f, 192000.0f})
                EXPECT_NEAR(gainOf(presence, rate, hz), reference, hz < 10000.0 ? 1.5 : 3.0)
                    << "presence " << presence << " at " << hz << " Hz, rate " << rate;
        }
}
} // namespace zuzir_guitar_amp_tests
