// The pitch shifter and octave divider models: delay at ratio 1, pitch moves measured by FFT, mix and levels.

#include "effects/models/EffPShiftRealtime.h"
#include "effects/studio/ModelFactory.h"
#include "effects/models/Octaver.h"
#include "effects/models/PitchShiftCore.h"
#include "effects/models/TPublicEffect.h"

#include <fftw3.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
constexpr double kPi = 3.14159265358979323846;

/** Runs a mono signal (the same in both channels) through a model in 32-frame blocks; returns channel 0. */
std::vector<float> runModel (TEffect& model, const std::vector<float>& input)
{
    std::vector<float> out (input.size(), 0.0f);
    SampleBlock in[4], result[8];
    std::vector<float> padded (input);
    padded.resize ((input.size() + kBlockSize - 1) / kBlockSize * kBlockSize, 0.0f);
    for (size_t at = 0; at < input.size(); at += kBlockSize)
    {
        in[0].assign (padded.data() + at);
        in[1].assign (padded.data() + at);
        model.process (result, in, 0);
        for (int i = 0; i < kBlockSize && at + size_t (i) < out.size(); ++i)
            out[at + size_t (i)] = result[0][i];
    }
    return out;
}

std::vector<float> sine (double hz, double rate, size_t n, double amplitude = 0.5)
{
    std::vector<float> x (n);
    for (size_t i = 0; i < n; ++i)
        x[i] = float (amplitude * std::sin (2.0 * kPi * hz * double (i) / rate));
    return x;
}

/** Frequency of the strongest FFT peak of x[from, from + n), Hann-windowed, with parabolic interpolation. */
double peakFrequency (const std::vector<float>& x, size_t from, int n, double rate, double lowestHz = 20.0)
{
    std::vector<double> in (static_cast<size_t> (n));
    for (int i = 0; i < n; ++i)
        in[size_t (i)] = double (x[from + size_t (i)]) * 0.5 * (1.0 - std::cos (2.0 * kPi * i / n));
    fftw_complex* spectrum = fftw_alloc_complex (size_t (n / 2 + 1));
    fftw_plan plan = fftw_plan_dft_r2c_1d (n, in.data(), spectrum, FFTW_ESTIMATE);
    fftw_execute (plan);
    std::vector<double> mag (size_t (n / 2 + 1));
    for (size_t k = 0; k < mag.size(); ++k)
        mag[k] = std::log (std::hypot (spectrum[k][0], spectrum[k][1]) + 1e-30);
    fftw_destroy_plan (plan);
    fftw_free (spectrum);
    size_t best = size_t (lowestHz * n / rate) + 1;
    for (size_t k = best; k + 1 < mag.size(); ++k)
        if (mag[k] > mag[best]) best = k;
    const double a = mag[best - 1], b = mag[best], c = mag[best + 1];
    const double offset = 0.5 * (a - c) / (a - 2.0 * b + c);
    return (double (best) + offset) * rate / n;
}

std::unique_ptr<TEffect> makeShifter (float rate, float pitchValue)
{
    std::unique_ptr<TEffect> model (createTEffectModel (kModelPitchShifter));
    model->setSampleRate (rate, 2, 2);
    model->setParameter (0, pitchValue, 0);
    model->setParameter (1, 0.5f, 0); // fine 0 cents
    model->setParameter (2, 0.5f, 0); // depth 0
    model->setParameter (3, 0.5f, 0);
    return model;
}
} // namespace

TEST (EffPShiftRealtime, RatioOneDelaysByTheStretchStartPlusTheResampler)
{
    // The resampler's own delay at ratio 1, measured on its own with the same buffer layout.
    Resampler alone;
    float buffer[4 + 32] = {};
    buffer[4] = 1.0f;
    float out[32] = {};
    alone.ratio = 1.0f;
    alone.phase = 0.0f;
    alone.consumed = 32;
    alone.process (out, buffer, 32);
    int resamplerDelay = -1;
    for (int i = 0; i < 32; ++i)
        if (out[i] == 1.0f) resamplerDelay = i;
    ASSERT_GE (resamplerDelay, 0);

    auto model = makeShifter (44100.0f, 0.5f);
    ModelInfo info;
    model->getInfo (info);
    EXPECT_EQ (info.latency, 0);
    EXPECT_EQ (info.numParams, 8);

    std::vector<float> impulse (4096, 0.0f);
    impulse[100] = 1.0f;
    const std::vector<float> result = runModel (*model, impulse);
    size_t peak = 0;
    for (size_t i = 0; i < result.size(); ++i)
        if (std::fabs (result[i]) > std::fabs (result[peak])) peak = i;
    EXPECT_EQ (int (peak) - 100, 826 + resamplerDelay);
    EXPECT_NEAR (result[peak], 1.0f, 1e-6f);
    for (size_t i = 0; i < result.size(); ++i)
    {
        if (i != peak)
        {
            ASSERT_NEAR (result[i], 0.0f, 1e-6f) << i;
        }
    }
}

TEST (EffPShiftRealtime, TwelveSemitonesMoveASineByAnOctave)
{
    struct Case
    {
        float rate;
        float pitchValue;
        double inHz;
        double outHz;
    };
    const Case cases[] = {{44100.0f, 1.0f, 330.0, 660.0},
                          {44100.0f, 0.0f, 330.0, 165.0},
                          {96000.0f, 1.0f, 220.0, 440.0},
                          {48000.0f, 0.0f, 500.0, 250.0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.outHz);
        auto model = makeShifter (c.rate, c.pitchValue);
        const size_t n = size_t (c.rate) * 2;
        const std::vector<float> result = runModel (*model, sine (c.inHz, c.rate, n));
        const double measured = peakFrequency (result, n - 32768, 32768, c.rate);
        // Within 1 %: a third of a semitone is 2 %.
        EXPECT_NEAR (measured, c.outHz, c.outHz * 0.01);
    }
}

TEST (EffPShiftRealtime, MixZeroPassesTheDryInput)
{
    auto model = makeShifter (44100.0f, 0.75f);
    model->setParameter (5, 0.0f, 0);
    model->setParameter (6, 0.0f, 0); // level off acts on the shifted signal only
    const std::vector<float> input = sine (440.0, 44100.0, 44100);
    const std::vector<float> result = runModel (*model, input);
    for (size_t i = 30000; i < input.size(); ++i)
        ASSERT_NEAR (result[i], input[i], 1e-6f) << i;
}

TEST (EffPShiftRealtime, ParametersConvertThroughTheTable)
{
    EffPShiftRealtime model;
    EXPECT_EQ (model.setParameter (0, 1.0f, 1), 12.0f);
    EXPECT_EQ (model.setParameter (0, 0.52f, 1), 0.0f);
    EXPECT_NEAR (model.setParameter (4, 1.0f, 1), 10.0f, 1e-5f);
    EXPECT_EQ (model.setParameter (6, 0.0f, 1), -1000.0f);
    EXPECT_NEAR (model.setNativeParameter (5, 250.0f, 1), 1.0f, 1e-6f);
    EXPECT_EQ (model.setParameter (99, 0.5f, 0), 0.0f);
}

TEST (Octaver, DividesA110HzInputAndPassesTheDryInput)
{
    const float rate = 44100.0f;
    const std::vector<float> input = sine (110.0, rate, size_t (rate) * 3);

    // Both sub-octaves off: the input times the output level.
    Octaver off;
    off.setSampleRate (rate, 2, 2);
    off.setParameter (2, 0.0f, 0);
    off.setParameter (3, 0.0f, 0);
    off.setParameter (4, 5.0f / 6.0f, 0); // -6 dB
    const std::vector<float> passed = runModel (off, input);
    const float gain = std::pow (10.0f, -6.0f / 20.0f);
    for (size_t i = 44100; i < input.size(); ++i)
        ASSERT_NEAR (passed[i], input[i] * gain, 1e-5f) << i;

    // One sub-octave at a time: what the model adds to the dry input sits an octave (two) below.
    struct Case
    {
        float oct1, oct2;
        double hz;
    };
    for (const Case c : {Case {0.75f, 0.0f, 55.0}, Case {0.0f, 0.75f, 27.5}})
    {
        SCOPED_TRACE (c.hz);
        Octaver model;
        model.setSampleRate (rate, 2, 2);
        model.setParameter (2, c.oct1, 0);
        model.setParameter (3, c.oct2, 0);
        model.setParameter (4, 1.0f, 0);
        const std::vector<float> out = runModel (model, input);
        std::vector<float> added (out.size());
        for (size_t i = 0; i < out.size(); ++i)
            added[i] = out[i] - input[i];
        EXPECT_NEAR (peakFrequency (added, out.size() - 65536, 65536, rate, 15.0), c.hz, 0.5);
    }
}

TEST (Octaver, ExpandingDynamicsStayBoundedOnHotInput)
{
    // Full-scale input with the steepest expansion and both sub-octaves at +12 dB.
    Octaver model;
    model.setSampleRate (48000.0f, 2, 2);
    model.setParameter (1, 1.0f, 0);
    model.setParameter (2, 1.0f, 0);
    model.setParameter (3, 1.0f, 0);
    model.setParameter (4, 1.0f, 0);
    const std::vector<float> input = sine (110.0, 48000.0, 48000, 1.0);
    const std::vector<float> out = runModel (model, input);
    float peak = 0.0f;
    for (float v : out)
        peak = std::max (peak, std::fabs (v));
    // Unity envelope gain: each square at most 4 (+12 dB), a little more through its resonant tone filter.
    EXPECT_LT (peak, 20.0f);
}

TEST (PitchDetector, FollowsATone)
{
    struct Case
    {
        double before, hz, amplitude;
    };
    // The loudest cases clip to full scale, where the detector's products and squares are at their largest.
    // A second and a half of a first tone, then a second of the tone to find: only sums that let the
    // first tone go as it leaves their window find the second.
    const Case cases[] = {{300.0, 82.0, 0.5}, {190.0, 110.0, 2.0}, {110.0, 230.0, 0.1}, {95.0, 440.0, 1.0},
                          {140.0, 330.0, 4.0}};
    constexpr int kBlocks = 3750, kChange = 72000; // 32-frame blocks; frames at 48 kHz
    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.hz);
        PitchDetector detector;
        detector.setup (48000.0f, 4, 40.0f, 0.3f);
        float block[kBlockSize];
        float found = -1.0f;
        double phase = 0.0;
        for (int b = 0; b < kBlocks; ++b)
        {
            const double hz = b * kBlockSize < kChange ? c.before : c.hz;
            for (int i = 0; i < kBlockSize; ++i)
            {
                block[i] = float (c.amplitude * std::sin (phase));
                phase += 2.0 * kPi * hz / 48000.0;
            }
            const float f = detector.analyze (block);
            if (b > kBlocks - 100 && f > 0.0f) found = f;
        }
        EXPECT_NEAR (found, c.hz, 0.02 * c.hz);
    }
}
