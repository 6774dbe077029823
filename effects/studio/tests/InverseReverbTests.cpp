// The inverse reverb: a response that grows to its last loud echo and stops there, its time
// scale and tempo-synced time, the modulation depth bound, the mix law and channel routing, and
// time changes rebuilt by the idle thread while audio runs.

#include "effects/studio/InverseReverb.h"
#include "effects/studio/tests/ReverbTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
/** Only the reverb: Wet 100 % (mix 1, so no dry path), Predelay 0. */
void setWetOnly (InverseReverb& reverb)
{
    reverb.setNativeParameter (InverseReverb::kWet, 100.0f, 0);
    reverb.setNativeParameter (InverseReverb::kPredelay, 0.0f, 0);
    renderModel (reverb, std::vector<float> (200 * kBlockSize, 0.0f));
}

double energy (const std::vector<float>& x, size_t from, size_t to)
{
    double e = 0.0;
    for (size_t i = from; i < to && i < x.size(); ++i)
        e += double (x[i]) * x[i];
    return e;
}
} // namespace

// The longest path is the predelay (32), the left diffusers (224 + 369), the longest first-stage
// tap (5510) and the second stage's last tap (14990), each number in units of the time scale.
TEST (InverseReverb, ResponseGrowsToItsLengthAndStops)
{
    struct Case
    {
        float rate, seconds, diffusion;
    };
    const Case cases[] = {{44100.0f, 0.387f, 0.0f}, {48000.0f, 0.1f, 70.0f}, {96000.0f, 1.5f, 70.0f}, {44100.0f, 1.0f, 100.0f}};
    for (const Case& c : cases)
    {
        InverseReverb reverb;
        reverb.setSampleRate (c.rate, 2, 2);
        reverb.setNativeParameter (InverseReverb::kTime, c.seconds, 0);
        reverb.setNativeParameter (InverseReverb::kDiffusion, c.diffusion, 0);
        setWetOnly (reverb);
        const double x = reverb.getTimeScale();
        const size_t length = size_t (32 + (224 + 369 + 5510 + 14990) * x);
        const StereoSignal out = renderModel (reverb, impulse (length + size_t (0.35 * c.rate)));
        for (const std::vector<float>* side : {&out.left, &out.right})
        {
            const std::vector<float>& h = *side;
            // Ten windows over the response: the loudest is one of the last two, and the second
            // half carries most of the energy.
            const size_t window = length / 10;
            int loudest = 0;
            double loudestEnergy = 0.0;
            for (int w = 0; w < 10; ++w)
                if (energy (h, size_t (w) * window, size_t (w + 1) * window) > loudestEnergy)
                {
                    loudestEnergy = energy (h, size_t (w) * window, size_t (w + 1) * window);
                    loudest = w;
                }
            EXPECT_GE (loudest, 8) << c.rate << " Hz, " << c.seconds << " s";
            EXPECT_GT (energy (h, length / 2, length), 2.0 * energy (h, 0, length / 2)) << c.seconds;
            // After the last echo only the band-pass and diffuser tails ring out: 60 dB below the
            // loudest window a quarter of a second later.
            const size_t after = length + size_t (0.25 * c.rate);
            const double tail = energy (h, after, h.size()) / double (h.size() - after);
            EXPECT_LT (tail, loudestEnergy / double (window) * 1e-6) << c.rate << " Hz, " << c.seconds << " s";
        }
    }
}

TEST (InverseReverb, TimeScaleAndTempoSyncedTime)
{
    InverseReverb reverb;
    reverb.setSampleRate (44100.0f, 2, 2);
    EXPECT_NEAR (reverb.getTimeScale(), 0.2 + 1.8 * 0.5, 1e-4);
    EXPECT_EQ (reverb.getDiffuserDelay (1), int (369 * reverb.getTimeScale()));

    struct Case
    {
        float tempo;
        double seconds;
    };
    // A 24th of a bar: 1/6 s at 60 BPM; 1/30 s at 300 BPM is doubled twice to 2/15 s.
    for (const Case& c : {Case {60.0f, 1.0 / 6.0}, Case {300.0f, 2.0 / 15.0}})
    {
        reverb.setTempo (c.tempo);
        reverb.setNativeParameter (InverseReverb::kTimeBeats, 0.0f, 0);
        reverb.setNativeParameter (InverseReverb::kTimeSync, 1.0f, 0);
        EXPECT_NEAR (reverb.getCurrentTime(), std::log (10.0 * c.seconds) / std::log (15.0), 1e-4) << c.tempo;
    }
}

TEST (InverseReverb, ModulationDepthStopsAt64Samples)
{
    InverseReverb reverb;
    reverb.setNativeParameter (InverseReverb::kSpin, 0.0f, 0);
    reverb.setNativeParameter (InverseReverb::kWander, 100.0f, 0);
    EXPECT_EQ (reverb.getModulationDepth(), 64);
    reverb.setNativeParameter (InverseReverb::kWander, 0.0f, 0);
    EXPECT_EQ (reverb.getModulationDepth(), 24);
}

TEST (InverseReverb, MixLawAndChannels)
{
    std::vector<float> left (kBlockSize * 400), right (left.size());
    for (size_t i = 0; i < left.size(); ++i)
    {
        left[i] = nextNoiseSample();
        right[i] = nextNoiseSample();
    }
    // Wet 0: the dry input alone at unity, on its own side.
    InverseReverb reverb;
    reverb.setNativeParameter (InverseReverb::kWet, 0.0f, 0);
    StereoSignal out = renderModel (reverb, left, right);
    const size_t settled = 300 * kBlockSize;
    for (size_t i = settled; i < left.size(); ++i)
    {
        ASSERT_FLOAT_EQ (out.left[i], left[i]);
        ASSERT_FLOAT_EQ (out.right[i], right[i]);
    }
    // A mono input feeds both paths; a mono output writes channel 0 only.
    InverseReverb mono;
    mono.setSampleRate (48000.0f, 1, 1);
    mono.setNativeParameter (InverseReverb::kWet, 100.0f, 0);
    SampleBlock in[2], result[2];
    result[1].fill (1);
    for (int b = 0; b < 400; ++b)
    {
        in[0].assign (left.data() + b * kBlockSize);
        mono.process (result, in, 0);
    }
    EXPECT_GT (blockEnergy (result[0]), 0.0f);
    EXPECT_EQ (result[1][0], 1.0f);
}

TEST (InverseReverb, IdleRebuildsWhileAudioRuns)
{
    InverseReverb reverb;
    reverb.setSampleRate (48000.0f, 2, 2);
    EXPECT_TRUE (playWhileIdleRebuilds (reverb, [&] (int round) {
        reverb.setParameter (InverseReverb::kTime, round % 2 == 0 ? 0.9f : 0.2f, 0);
    }));
    EXPECT_EQ (reverb.getRebuildFade().getState(), ReverbRebuildFade::kIdle);
    // The geometry in place is the one a reverb built with the last time from the start has.
    InverseReverb fresh;
    fresh.setSampleRate (48000.0f, 2, 2);
    fresh.setParameter (InverseReverb::kTime, 0.2f, 0);
    EXPECT_EQ (reverb.getCurrentTime(), fresh.getCurrentTime());
    EXPECT_EQ (reverb.getTimeScale(), fresh.getTimeScale());
    EXPECT_EQ (reverb.getDiffuserDelay (1), fresh.getDiffuserDelay (1));
}
