// The program compressor and enhancer: the wide-band encoder's 2:1 law on long sines, the
// four-band encoder's 20 dB of low-level boost, and the enhancer's square-law Dry and Wet
// controls and model switching.

#include "effects/studio/GemDopamine.h"
#include "effects/studio/tests/DynamicsTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

// A namespace of its own inside the support namespace: its helpers are found first, and nothing
// of it reaches the other sources of a unity batch.
namespace dynamics_test::program_compressor_tests
{

namespace
{
/** The steady amplitude of a 1 kHz tone of the given amplitude through the model. */
double steadyToneAmplitude (TEffect& model, double amplitude, double rate = 44100.0)
{
    const double f = 1000.0 / rate;
    BlockRunner runner;
    const auto tone = [&] (int, long n) { return float (amplitude * std::sin (2.0 * kPi * f * double (n))); };
    runner.runModel (model, int (2.0 * rate) / kBlockSize, 1, tone);
    std::vector<float> out;
    runner.runModel (model, 22050 / kBlockSize + 1, 1, tone, &out);
    out.resize (22050);
    return toneAmplitude (out, f);
}
} // namespace

TEST (ProgramCompressor, WideBandEncoderCompressesTwoToOne)
{
    // Each 10 dB of input gives 5 dB of output above the log detector's floor.
    std::vector<double> outDb;
    for (double levelDb : {-30.0, -20.0, -10.0, 0.0})
    {
        DBX180A encoder;
        encoder.setNativeParameter (0, 0.0f, 0);   // Dry
        encoder.setNativeParameter (1, 100.0f, 0); // Wet
        encoder.reset();
        outDb.push_back (toDb (steadyToneAmplitude (encoder, std::pow (10.0, levelDb / 20.0))));
    }
    for (size_t i = 1; i < outDb.size(); ++i)
        EXPECT_NEAR (outDb[i] - outDb[i - 1], 5.0, 0.5) << "step " << i;
}

TEST (ProgramCompressor, FourBandEncoderRaisesLowLevelsByTwentyDecibels)
{
    Dolby361 encoder;
    encoder.setNativeParameter (0, 0.0f, 0);   // Dry
    encoder.setNativeParameter (2, 100.0f, 0); // Compression: drive 1, make-up -2 dB
    encoder.setNativeParameter (3, 100.0f, 0); // Wet
    encoder.reset();

    // Silence stays silent.
    BlockRunner runner;
    std::vector<float> out;
    runner.runModel (encoder, 50, 1, [] (int, long) { return 0.0f; }, &out);
    for (float v : out)
        ASSERT_EQ (v, 0.0f);

    // Every band gains 10 at low level; the unprocessed input is added once: 0.5 x (10 + 1).
    const double quiet = 1e-4;
    const double gain = steadyToneAmplitude (encoder, quiet) / quiet;
    EXPECT_NEAR (toDb (gain), toDb (std::pow (10.0, -0.1) * 0.5 * 11.0), 0.3);
    // Loud inputs drive the bands down toward their floor.
    encoder.reset();
    EXPECT_LT (steadyToneAmplitude (encoder, 0.3) / 0.3, 0.5 * gain);
}

TEST (ProgramCompressor, FourBandsAtOnceMatchEachBandAlone)
{
    // The bands of one channel at their own speeds, fed bursts, silence, a NaN and negative zeros, run
    // together; each against the band's law written out sample by sample, then its clipper.
    Dolby361Channel channel;
    channel.setRate (48000.0f);
    Dolby361Band alone[4];
    for (int b = 0; b < 4; ++b)
        alone[b] = channel.bands[b];
    uint32_t seed = 5;
    for (int block = 0; block < 400; ++block)
    {
        float blocks[4][kBlockSize];
        for (int b = 0; b < 4; ++b)
            for (int n = 0; n < kBlockSize; ++n)
            {
                seed = seed * 1664525u + 1013904223u;
                const float level = (block / 40 + b) % 3 == 0 ? 0.0f : (block / 40) % 2 == 0 ? 2.0f : 0.05f;
                blocks[b][n] = level == 0.0f ? -0.0f : level * (float (seed >> 8) / float (1u << 23) - 1.0f);
            }
        if (block == 200) blocks[2][7] = std::nanf ("");
        float expected[4][kBlockSize];
        for (int b = 0; b < 4; ++b)
        {
            Dolby361Band& band = alone[b];
            for (int n = 0; n < kBlockSize; ++n)
            {
                const float x = std::max (0.01f, 10.0f - 110.0f * band.envelope) * blocks[b][n];
                const float y = std::fabs (x);
                if (y > band.envelope) band.envelope += (y - band.envelope) * (y - band.envelope) * band.attack;
                else band.envelope += (std::max (y - 0.08f, 0.0f) - band.envelope) * band.release;
                expected[b][n] = x;
            }
            band.clipper.process (expected[b], kBlockSize);
        }
        float* const together[4] = {blocks[0], blocks[1], blocks[2], blocks[3]};
        Dolby361Band::processFour (channel.bands, together);
        for (int b = 0; b < 4; ++b)
            for (int n = 0; n < kBlockSize; ++n)
            {
                // Bit for bit, NaN for NaN.
                uint32_t got = 0, want = 0;
                std::memcpy (&got, &blocks[b][n], 4);
                std::memcpy (&want, &expected[b][n], 4);
                ASSERT_EQ (got, want) << "block " << block << " band " << b << " frame " << n;
            }
    }
}

TEST (ProgramCompressor, EnhancerDryAndWetActWithASquareLaw)
{
    for (int model : {0, 1})
    {
        GemDopamine enhancer;
        enhancer.setNativeParameter (GemDopamine::kModel, float (model), 0);
        enhancer.setNativeParameter (GemDopamine::kWet, 0.0f, 0);
        enhancer.setNativeParameter (GemDopamine::kDry, 50.0f, 0);
        BlockRunner runner;
        std::vector<float> out;
        const auto tone = [] (int, long n) { return float (0.3 * std::sin (0.05 * double (n))); };
        runner.runModel (enhancer, 400, 1, tone, &out);
        const size_t n = out.size() - 1;
        EXPECT_NEAR (out[n], 0.25f * tone (0, long (n)), 1e-5f) << "model " << model;
    }
}

TEST (ProgramCompressor, SwitchingModelResetsTheNewlyChosenEncoderOnly)
{
    GemDopamine enhancer;
    enhancer.setNativeParameter (GemDopamine::kModel, 1.0f, 0);
    BlockRunner runner;
    runner.runModel (enhancer, 100, 1, [] (int, long n) { return float (0.5 * std::sin (0.1 * double (n))); });
    const float envelope = enhancer.wideBand().channel (0).envelope;
    ASSERT_NE (envelope, -5.0f);
    enhancer.setNativeParameter (GemDopamine::kModel, 1.0f, 0);
    EXPECT_EQ (enhancer.wideBand().channel (0).envelope, envelope);
    enhancer.setNativeParameter (GemDopamine::kModel, 0.0f, 0);
    EXPECT_EQ (enhancer.wideBand().channel (0).envelope, envelope);
    enhancer.setNativeParameter (GemDopamine::kModel, 1.0f, 0);
    EXPECT_EQ (enhancer.wideBand().channel (0).envelope, -5.0f);
}
} // namespace dynamics_test::program_compressor_tests
