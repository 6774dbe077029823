// The guitar amp core and its voicings, built through the model factory as the units build them.

#include "effects/circuits/AmpVoicings.h"
#include "effects/studio/ModelFactory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>

namespace
{
std::unique_ptr<TEffect> makeAmp (int id, float rate = 48000.0f)
{
    std::unique_ptr<TEffect> amp (createTEffectModel (id));
    // An id the factory does not build comes back as null, so a test can assert on it.
    if (amp) amp->setSampleRate (rate, 2, 2);
    return amp;
}

/** Runs a sine through both channels and returns the RMS of the left output over the last half. */
double sineRms (TEffect& amp, double frequency, double amplitude, float rate = 48000.0f, int blocks = 600)
{
    SampleBlock in[2], out[2];
    double sum = 0.0;
    int count = 0;
    // The phase is worked out from frame 0 on every call, while the amp keeps its state from the
    // call before.
    for (int b = 0; b < blocks; ++b)
    {
        for (int n = 0; n < kBlockSize; ++n)
            in[0][n] = in[1][n] = float (amplitude * std::sin (2.0 * std::numbers::pi * frequency * (b * kBlockSize + n) / rate));
        amp.process (out, in, 0);
        // The first half lets filters and parameter glides settle; 600 blocks of 32 frames leave
        // 9600 frames in the sum.
        if (b < blocks / 2) continue;
        for (int n = 0; n < kBlockSize; ++n)
        {
            sum += double (out[0][n]) * out[0][n];
            ++count;
        }
    }
    return std::sqrt (sum / count);
}
} // namespace

TEST (GuitarAmp, InfoParametersAndStageRate)
{
    LumoraGuitarAMP amp;
    ModelInfo info;
    amp.getInfo (info);
    EXPECT_EQ (info.numParams, 12);
    EXPECT_EQ (info.latency, 13);
    EXPECT_EQ (std::string (info.params[8].name), "Level");
    EXPECT_EQ (std::string (info.params[9].name), "Low/High");

    amp.setSampleRate (48000.0f, 2, 2);
    EXPECT_TRUE (amp.isOversampled());
    // The switch lies just above 48000: that rate still oversamples, 48001 does not, and the
    // latency falls from 13 to 12.
    amp.setSampleRate (48001.0f, 2, 2);
    EXPECT_FALSE (amp.isOversampled());
    amp.getInfo (info);
    EXPECT_EQ (info.latency, 12) << "no resampling pair above 48 kHz";
    amp.setSampleRate (44100.0f, 2, 2);
    EXPECT_TRUE (amp.isOversampled());

    // A query converts without applying: the output stays as it was.
    auto a = makeAmp (kModelAmpBassman);
    auto b = makeAmp (kModelAmpBassman);
    // A last argument of 1 asks only for the normalised value, so -15 gives 0 and 25, past the
    // top, gives 1.
    EXPECT_FLOAT_EQ (a->setNativeParameter (8, -15.0f, 1), 0.0f);
    EXPECT_FLOAT_EQ (a->setNativeParameter (0, 25.0f, 1), 1.0f) << "clamped to the range";
    // Two fresh amps given the same sine must agree exactly, so a query that changed the sound
    // would show here.
    EXPECT_EQ (sineRms (*a, 440.0, 0.1), sineRms (*b, 440.0, 0.1));
}

TEST (GuitarAmp, LevelGlidesAndResetFadesIn)
{
    auto quiet = makeAmp (kModelAmpTwin);
    auto loud = makeAmp (kModelAmpTwin);
    // Both amps get the same history first, so that from here on their outputs differ by the level
    // alone.
    sineRms (*quiet, 300.0, 0.05, 48000.0f, 100);
    sineRms (*loud, 300.0, 0.05, 48000.0f, 100);
    quiet->setNativeParameter (8, -15.0f, 0);
    SampleBlock in[2], outQuiet[2], outLoud[2];
    // -15 dB as a gain is 10^(-15/20), about 0.178.
    const double target = std::pow (10.0, -0.75);
    double expected = 1.0;
    for (int b = 0; b < 100; ++b)
    {
        for (int n = 0; n < kBlockSize; ++n)
            in[0][n] = in[1][n] = float (0.05 * std::sin (0.04 * (b * 32 + n)));
        quiet->process (outQuiet, in, 0);
        loud->process (outLoud, in, 0);
        // The level moves 8 % of the remaining way once per block and holds within it: the first
        // block runs at 1 - 0.822 * 0.08 = 0.934. It is advanced before the comparison because the
        // block just processed already used the new value.
        expected += (target - expected) * 0.08;
        for (int n = 0; n < kBlockSize; n += 7)
        {
            // Near a zero crossing the quotient would magnify rounding errors.
            if (std::fabs (outLoud[0][n]) > 1e-4f)
            {
                EXPECT_NEAR (outQuiet[0][n] / outLoud[0][n], expected, 1e-3) << b;
            }
        }
    }

    loud->reset();
    // A constant input keeps the zero below from coming out of a sine that starts at zero.
    for (int n = 0; n < kBlockSize; ++n)
        in[0][n] = in[1][n] = 0.5f;
    loud->process (outLoud, in, 0);
    EXPECT_EQ (outLoud[0][0], 0.0f);
    EXPECT_EQ (outLoud[1][0], 0.0f);
}

TEST (GuitarAmp, BothChannelsDriveTheirPowerStagesAlike)
{
    // Parameter changes advance the power scale; both channels must take the same value.
    auto amp = makeAmp (kModelAmpRockStack);
    for (int i = 0; i < 3; ++i)
        amp->setParameter (0, 0.3f + 0.1f * i, 0);
    SampleBlock in[2], out[2];
    for (int b = 0; b < 200; ++b)
    {
        for (int n = 0; n < kBlockSize; ++n)
            in[0][n] = in[1][n] = float (0.3 * std::sin (0.05 * (b * 32 + n)));
        amp->process (out, in, 0);
        for (int n = 0; n < kBlockSize; ++n)
            ASSERT_EQ (out[0][n], out[1][n]) << b;
    }
}

TEST (GuitarAmp, VoicingsDifferInGainAndToneAsTheirCircuits)
{
    const int ids[] = {kModelAmpBassman, kModelAmpTwin, kModelAmpBritNormal, kModelAmpBrit,
                       kModelAmpRockStack, kModelAmpBoutique, kModelAmpHiwattA, kModelAmpHiwattB};
    double level[8], bassBoost[8];
    for (int v = 0; v < 8; ++v)
    {
        auto amp = makeAmp (ids[v]);
        ASSERT_NE (amp, nullptr) << ids[v];
        ModelInfo info;
        amp->getInfo (info);
        EXPECT_EQ (info.numParams, 12);
        EXPECT_EQ (info.latency, 13);
        amp->setParameter (0, 0.1f, 0); // low drive keeps the stages near linear
        level[v] = sineRms (*amp, 1000.0, 0.01);
        // The same amp is measured at both ends of parameter 1; the discarded half of each run
        // covers the glide between them.
        amp->setParameter (1, 0.0f, 0);
        const double bassLow = sineRms (*amp, 100.0, 0.01);
        amp->setParameter (1, 1.0f, 0);
        bassBoost[v] = sineRms (*amp, 100.0, 0.01) / bassLow;
        EXPECT_TRUE (std::isfinite (level[v]) && level[v] > 1e-4) << ids[v];
    }
    // Each of the 28 pairs must differ by at least about 1 % in level at 1 kHz.
    for (int v = 0; v < 8; ++v)
        for (int w = v + 1; w < 8; ++w)
            EXPECT_GT (std::fabs (std::log (level[v] / level[w])), 0.01) << ids[v] << " and " << ids[w] << " sound alike";
    for (int v = 0; v < 8; ++v)
    {
        if (ids[v] == kModelAmpBritNormal)
            EXPECT_NEAR (bassBoost[v], 1.0, 1e-3) << "no tone stack on the normal channel";
        else
            EXPECT_GT (bassBoost[v], 1.1) << ids[v];
    }
}

TEST (GuitarAmp, DumbleDriveLowPassJumpsAtHalfDriveAndHostileInputStaysFinite)
{
    // Just below half drive the low-pass sits at 3.2 kHz, at half drive at 4.2 kHz.
    auto below = makeAmp (kModelAmpBoutique);
    auto at = makeAmp (kModelAmpBoutique);
    below->setParameter (0, 0.4999f, 0);
    at->setParameter (0, 0.5f, 0);
    // Dividing by the 500 Hz response takes out the gain that the two drive settings themselves
    // add, and leaves the tone.
    const double ratioBelow = sineRms (*below, 6000.0, 0.001) / sineRms (*below, 500.0, 0.001);
    const double ratioAt = sineRms (*at, 6000.0, 0.001) / sineRms (*at, 500.0, 0.001);
    EXPECT_GT (ratioAt, ratioBelow * 1.05);

    // The ids are walked as a range, so each value between the two must be one the factory builds.
    // The rates cover both sides of the oversampling limit.
    for (int id = kModelAmpBassman; id <= kModelAmpHiwattB; ++id)
        for (float rate : {8000.0f, 44100.0f, 48001.0f, 384000.0f})
        {
            auto amp = makeAmp (id, rate);
            amp->setNativeParameter (0, NAN, 0);
            amp->setParameter (6, 5.0f, 0);
            amp->setParameter (9, 1.0f, 0);
            SampleBlock in[2], out[2];
            for (int b = 0; b < 20; ++b)
            {
                for (int n = 0; n < kBlockSize; ++n)
                    in[0][n] = in[1][n] = (n & 1) ? 1e6f : -1e6f;
                // The NaN goes in anew with each block, so the output checked after the loop comes
                // from a block that held one.
                in[0][3] = NAN;
                amp->process (out, in, 0);
            }
            for (int n = 0; n < kBlockSize; ++n)
                ASSERT_TRUE (std::isfinite (out[0][n]) && std::isfinite (out[1][n])) << id << " at " << rate;
        }
}
