// The spring reverb: its generated spring responses, the convolver against direct convolution
// (also after a response was loaded aside while audio ran), the early-reflection taps, the
// crossfade of a spring change, the channel bound and the meter.

#include "effects/studio/SpringConvolverSets.h"
#include "effects/studio/SpringImpulses.h"
#include "effects/studio/SpringReverb.h"
#include "effects/studio/tests/ReverbTestSupport.h"
#include "foundation/testing/AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace
{
/** What the convolver plays at 44.1 kHz and tension 1: the response one sample late, cut to
    8192 samples, its last quarter faded by a raised cosine. */
std::vector<double> expectedKernel (int model)
{
    const float* r = springImpulse (model);
    std::vector<double> h (8192, 0.0);
    for (int n = 1; n < 8192; ++n)
        h[size_t (n)] = r[n - 1];
    for (int j = 0; j < 2048; ++j)
        h[size_t (6144 + j)] *= (std::cos (float (j) * 3.1415f / 2048.0f) + 1.0f) * 0.5f;
    return h;
}

std::vector<float> noise (size_t frames)
{
    std::vector<float> x (frames);
    for (float& v : x)
        v = nextNoiseSample();
    return x;
}

/** Runs channel ch of the active pair over x; returns the largest error against direct
    convolution with h, relative to the output's RMS. */
double relativeErrorAgainstDirect (SpringConvolverSets& sets, int ch, const std::vector<float>& x,
                                   const std::vector<double>& h)
{
    std::vector<float> y (x.size());
    SampleBlock in, out;
    for (size_t b = 0; b < x.size() / kBlockSize; ++b)
    {
        in.assign (x.data() + b * kBlockSize);
        sets.process (ch, out, in);
        std::copy (out.data(), out.data() + kBlockSize, y.begin() + long (b * kBlockSize));
    }
    double worst = 0.0, power = 0.0;
    for (size_t n = 0; n < x.size(); ++n)
    {
        double direct = 0.0;
        for (size_t k = 0; k <= n && k < h.size(); ++k)
            direct += h[k] * x[n - k];
        worst = std::max (worst, std::fabs (direct - y[n]));
        power += direct * direct;
    }
    return worst / std::sqrt (power / double (x.size()));
}
} // namespace

TEST (SpringImpulses, FourDistinctDecayingResponsesOfUnitEnergy)
{
    for (int m = 0; m < kSpringModelCount; ++m)
    {
        const float* r = springImpulse (m);
        double total = 0.0, first = 0.0, last = 0.0;
        for (int i = 0; i < kSpringImpulseLength; ++i)
        {
            ASSERT_TRUE (std::isfinite (r[i]));
            const double e = double (r[i]) * r[i];
            total += e;
            if (i < kSpringImpulseLength / 4) first += e;
            if (i >= 3 * kSpringImpulseLength / 4) last += e;
        }
        EXPECT_NEAR (total, 1.0, 1e-4) << m;
        EXPECT_LT (last, first * 0.1) << m;
        for (int other = 0; other < m; ++other)
        {
            double dot = 0.0;
            for (int i = 0; i < kSpringImpulseLength; ++i)
                dot += double (r[i]) * springImpulse (other)[i];
            EXPECT_LT (std::fabs (dot), 0.5) << m << " against " << other;
        }
    }
}

TEST (SpringConvolverSets, EveryLoadedSpringEqualsDirectConvolution)
{
    SpringConvolverSets sets;
    sets.setSampleRate (44100.0f);
    const std::vector<float> x = noise (2 * 8192 + 1024);
    for (int m = 0; m < kSpringModelCount; ++m)
    {
        sets.load (springImpulse (m), kSpringImpulseLength, 1.0f, 8192);
        ASSERT_TRUE (sets.takePublished());
        sets.promoteIncoming();
        for (int ch = 0; ch < 2; ++ch)
        {
            sets.reset();
            EXPECT_LT (relativeErrorAgainstDirect (sets, ch, x, expectedKernel (m)), 1e-4) << "spring " << m;
        }
    }
}

// Loads run on a parameter thread while the audio thread plays and swaps pairs: no pair is
// loaded while it plays, and the last load is the one that ends up playing.
TEST (SpringConvolverSets, LoadsAsideWhileAudioPlays)
{
    SpringConvolverSets sets;
    sets.setSampleRate (44100.0f);
    sets.loadActive (springImpulse (0), kSpringImpulseLength, 1.0f, 8192);
    std::atomic<bool> done {false};
    std::atomic<bool> finite {true};
    std::thread audio ([&] {
        SampleBlock in, out;
        int block = 0;
        while (!done.load())
        {
            in.fill (2);
            for (int ch = 0; ch < 2; ++ch)
            {
                sets.process (ch, out, in);
                for (int i = 0; i < kBlockSize; ++i)
                    if (!std::isfinite (out[i])) finite = false;
            }
            if (sets.takePublished()) block = 0;
            if (++block == 8) sets.promoteIncoming();
        }
    });
    for (int i = 0; i < 40; ++i)
        sets.load (springImpulse (i % kSpringModelCount), kSpringImpulseLength, 1.0f, 8192);
    sets.load (springImpulse (2), kSpringImpulseLength, 1.0f, 8192);
    done = true;
    audio.join();
    EXPECT_TRUE (finite.load());
    sets.takePublished();
    sets.promoteIncoming();
    sets.reset();
    EXPECT_LT (relativeErrorAgainstDirect (sets, 1, noise (9024), expectedKernel (2)), 1e-4);
}

TEST (SpringReverb, EarlyReflectionTaps)
{
    struct Case
    {
        float rate;
        int model;
        float boingy;
        int tap;
        int delay;
        float gain;
    };
    const Case cases[] = {
        {44100.0f, 0, 70.0f, 7, int (44100.0f * 0.6223f), 0.0f},   // Boingy below 0.8 silences taps 8-10
        {44100.0f, 2, 70.0f, 9, int (44100.0f * 0.8723f), 0.0f},
        {44100.0f, 3, 70.0f, 5, int (44100.0f * 0.63541f), 0.047f}, // model 3 keeps its last three
        {44100.0f, 3, 70.0f, 7, int (44100.0f * 0.81232f), 0.033f},
        {44100.0f, 0, 100.0f, 9, int (44100.0f * 0.8023f), 0.05f},
        {192000.0f, 1, 100.0f, 9, 131040, 0.0f},                     // 159,033 samples: clamped and silent
        {192000.0f, 1, 100.0f, 7, int (192000.0f * 0.6583f), 0.06f},
    };
    for (const Case& c : cases)
    {
        SpringReverb2 spring;
        spring.setSampleRate (c.rate, 2, 2);
        spring.setNativeParameter (SpringReverb2::kModel, float (c.model), 0);
        spring.setNativeParameter (SpringReverb2::kBoingy, c.boingy, 0);
        const MultiTapDelay& taps = spring.getEarlyReflections (1);
        EXPECT_EQ (taps.getTapCount(), c.model == 3 ? 8 : 10);
        EXPECT_EQ (taps.getTapDelay (c.tap), c.delay) << c.rate << " model " << c.model << " tap " << c.tap;
        EXPECT_NEAR (taps.getTapGain (c.tap), c.gain, 1e-6f) << c.rate << " model " << c.model << " tap " << c.tap;
    }
}

TEST (SpringReverb, SpringChangeCrossfadesTheWetPathOnly)
{
    SpringReverb2 spring;
    spring.setSampleRate (44100.0f, 2, 2);
    spring.setNativeParameter (SpringReverb2::kMix, 0.0f, 0);
    const std::vector<float> x = noise (kBlockSize);
    for (int i = 0; i < 200; ++i)
        renderModel (spring, x);
    spring.setNativeParameter (SpringReverb2::kModel, 3.0f, 0);
    const StereoSignal during = renderModel (spring, x);
    EXPECT_EQ (spring.getSwapState(), 1);
    for (int i = 0; i < kBlockSize; ++i)
        EXPECT_FLOAT_EQ (during.left[size_t (i)], x[size_t (i)]) << "Mix 0: the dry path alone, untouched";
    // 32/441 s each way: 100 blocks at 44.1 kHz.
    int blocks = 1;
    while (spring.getSwapState() == 1 && blocks < 1000)
    {
        renderModel (spring, x);
        ++blocks;
    }
    EXPECT_NEAR (blocks, 100, 1);
    while (spring.getSwapState() == 2 && blocks < 1000)
    {
        renderModel (spring, x);
        ++blocks;
    }
    EXPECT_NEAR (blocks, 200, 2);
    EXPECT_EQ (spring.getSwapState(), 0);
}

// A spring model and tension prepared on the parameter thread sound as the same settings made directly,
// and the settings, made afterwards on the audio thread, load (and allocate) nothing.
TEST (SpringReverb, PreparedModelAndTensionSoundAsDirectSettingsAndTheSettingsLoadNothing)
{
    SpringReverb2 direct, prepared;
    const std::vector<float> x = noise (kBlockSize);
    for (SpringReverb2* spring : {&direct, &prepared})
    {
        spring->setSampleRate (44100.0f, 2, 2);
        for (int i = 0; i < 20; ++i)
            renderModel (*spring, x);
    }
    const float model = 2.0f / 3.0f, tension = 0.3f;
    direct.setParameter (SpringReverb2::kModel, model, 0);
    direct.setParameter (SpringReverb2::kTension, tension, 0);
    EXPECT_TRUE (prepared.prepareParameter (SpringReverb2::kModel, model));
    EXPECT_TRUE (prepared.prepareParameter (SpringReverb2::kTension, tension));
    EXPECT_FALSE (prepared.prepareParameter (SpringReverb2::kMix, 0.5f));
    {
        const AllocationCounter counter;
        prepared.setParameter (SpringReverb2::kModel, model, 0);
        prepared.setParameter (SpringReverb2::kTension, tension, 0);
        EXPECT_EQ (counter.allocations(), 0);
    }
    for (int b = 0; b < 300; ++b)
    {
        const StereoSignal a = renderModel (direct, x);
        const StereoSignal p = renderModel (prepared, x);
        for (size_t i = 0; i < a.left.size(); ++i)
            ASSERT_EQ (a.left[i], p.left[i]) << "block " << b << " frame " << i;
    }
}

// The unit may offer more channels than the model's two: the model works on two and leaves
// the rest alone.
TEST (SpringReverb, MoreThanTwoChannelsAreBounded)
{
    SpringReverb2 spring;
    spring.setSampleRate (48000.0f, 6, 6);
    EXPECT_EQ (spring.getChannelCount(), 2);
    SampleBlock in[6], out[6];
    for (SampleBlock& b : in)
        b.fill (2);
    for (SampleBlock& b : out)
        b.fill (1);
    for (int i = 0; i < 50; ++i)
        spring.process (out, in, 0);
    for (int ch = 2; ch < 6; ++ch)
        EXPECT_EQ (out[ch][0], 1.0f) << ch;
    EXPECT_NE (out[1][0], 1.0f);
}

TEST (SpringReverb, MeterHoldsTheDrivenInputPeakUntilRead)
{
    SpringReverb2 spring;
    spring.setSampleRate (44100.0f, 2, 2);
    EXPECT_EQ (spring.getMeterValue (0), -10000.0f);
    std::vector<float> x (kBlockSize, 0.0f);
    x[5] = 0.5f;
    renderModel (spring, x);
    EXPECT_NEAR (spring.getMeterValue (0), 20.0 * std::log10 (0.5), 1e-4);
    EXPECT_EQ (spring.getMeterValue (0), -10000.0f);
}
