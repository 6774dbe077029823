// The chorus, flanger, phaser, vibrato, equaliser and wah models as the factory builds them:
// their tables, hostile rates and values, and the behaviour their wrappers and pairs promise.

#include "effects/circuits/ChorusModels.h"
#include "effects/circuits/FlangerModels.h"
#include "effects/circuits/PhaserModels.h"
#include "effects/studio/ModelFactory.h"
#include "foundation/testing/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace
{
// One row holds what a model's ModelInfo must report for its id. The params count also bounds the
// index loops of the stress test, so a wrong count there would leave parameters untried.
struct ModelCase
{
    int id;
    int params;
    int category;
    unsigned char flags;
};

// The ids have gaps, 17 and 18 for instance, so tests go through these rows and not over a range.
const ModelCase kModels[] = {{13, 3, 2, 1}, {14, 5, 2, 1}, {15, 7, 2, 1}, {16, 6, 2, 1}, {19, 9, 6, 0},
                             {20, 11, 2, 1}, {21, 9, 2, 1}, {22, 5, 2, 1}, {23, 5, 2, 1}, {24, 5, 2, 1},
                             {25, 5, 2, 1}, {26, 5, 3, 1}, {27, 8, 5, 0}};
} // namespace

TEST (ModulationModels, FactoryBuildsThemWithTheirTables)
{
    for (const ModelCase& c : kModels)
    {
        std::unique_ptr<TEffect> model (createTEffectModel (c.id));
        ASSERT_NE (model, nullptr) << c.id;
        ModelInfo info;
        model->getInfo (info);
        EXPECT_EQ (info.numParams, c.params) << c.id;
        EXPECT_EQ (info.category, c.category) << c.id;
        EXPECT_EQ (info.flags, c.flags) << c.id;
        EXPECT_EQ (info.latency, 0) << c.id;
        // c.params is one past the last index; both it and -1 must return 0.
        EXPECT_EQ (model->setParameter (c.params, 0.5f, 0), 0.0f) << c.id;
        EXPECT_EQ (model->setNativeParameter (-1, 0.5f, 0), 0.0f) << c.id;
    }
}

TEST (ModulationModels, HostileRatesAndValuesStayFiniteWithoutAllocating)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Each combination gets a model of its own, 13 * 4 * 2 = 104 in all, so no bad state carries
    // over from one run to the next.
    for (const ModelCase& c : kModels)
        for (float rate : {8000.0f, 44100.0f, 192000.0f, 384000.0f})
            for (int mono : {0, 1})
            {
                std::unique_ptr<TEffect> model (createTEffectModel (c.id));
                model->setSampleRate (rate, mono != 0 ? 1 : 2, 2);
                model->setMono (mono);
                model->setTempo (0.0f);
                model->setTempo (nan);
                model->setSongPosition (1.0e30);
                // The run of values ends at 1, so each parameter gets a valid setting before the
                // native calls add an overlarge value and a NaN.
                for (int p = 0; p < c.params; ++p)
                    for (float v : {nan, -inf, inf, -5.0f, 1.0f, 0.0f, 1.0f})
                        model->setParameter (p, v, 0);
                for (int p = 0; p < c.params; ++p)
                {
                    model->setNativeParameter (p, 1.0e9f, 0);
                    model->setNativeParameter (p, nan, 0);
                }
                model->setSongPosition (3.3);
                SampleBlock in[2], out[2];
                bool finite = true;
                long allocations = 0;
                // A hundred blocks of signal are followed by 500 of silence, so that feedback and
                // decaying tails are checked too. Results are gathered and reported once per run.
                for (int b = 0; b < 600; ++b)
                {
                    in[0].fill (b < 100 ? 2 : 0);
                    in[1].fill (b < 100 ? 2 : 0);
                    scaleBlock (in[0], 4.0f);
                    // The counter starts after the input is filled and is read right after
                    // process, so the test's own work stays out of the count.
                    AllocationCounter counter;
                    model->process (out, in, 0);
                    allocations += counter.allocations();
                    for (int i = 0; i < kBlockSize; ++i)
                        finite = finite && std::isfinite (out[0][i]) && std::isfinite (out[1][i]);
                }
                EXPECT_TRUE (finite) << "model " << c.id << " at " << rate << " mono " << mono;
                EXPECT_EQ (allocations, 0) << "model " << c.id << " at " << rate;
            }
}

TEST (ModulationModels, WrappersRefuseTheirFixedEntries)
{
    LumoraCE5 chorus;
    // The wrapper fixes these two entries: a call returns 0 in place of the converted value. Index
    // 4 still gets through, 50 becoming 0.5.
    for (int index : {2, 3})
    {
        EXPECT_EQ (chorus.setParameter (index, 0.7f, 0), 0.0f);
        EXPECT_EQ (chorus.setNativeParameter (index, 70.0f, 0), 0.0f);
    }
    EXPECT_FLOAT_EQ (chorus.setNativeParameter (4, 50.0f, 0), 0.5f);
    EXPECT_FLOAT_EQ (chorus.inner.effect.setting, 0.63f);

    LumoraAnalogFlanger flanger;
    // This is the geometric middle of 0.5 ms and 10 ms: 0.5 * sqrt(20) = 2.236 ms. It is checked
    // again after the refused calls, which must not have moved it.
    const float midDelayMs = 1000.0f * 0.0005f * std::sqrt (20.0f);
    EXPECT_NEAR (flanger.inner.core.delayMs.setting, midDelayMs, 1e-4f);
    for (int index : {2, 6, 7, 8})
        EXPECT_EQ (flanger.setNativeParameter (index, 1.0f, 0), 0.0f);
    EXPECT_NEAR (flanger.inner.core.delayMs.setting, midDelayMs, 1e-4f);
    EXPECT_FLOAT_EQ (flanger.setNativeParameter (1, 80.0f, 0), 0.8f);
    EXPECT_FLOAT_EQ (flanger.inner.core.depth.setting, 0.8f);
}

TEST (ModulationModels, PedalChorusControlsFollowTheirLaws)
{
    BossCE2 ce2;
    ce2.setSampleRate (44100.0f, 1, 2);
    ce2.setParameter (0, 0.0f, 0);
    EXPECT_NEAR (ce2.lfos[0].rate, 0.25f, 1e-5f); // rising 3 s, falling 1 s
    // The 4 s cycle gives the 0.25 Hz above, and shape is its rising share, 3 / 4.
    EXPECT_NEAR (ce2.lfos[0].shape, 0.75f, 1e-5f);
    ce2.setParameter (0, 1.0f, 0);
    EXPECT_NEAR (1.0f / ce2.lfos[0].rate, 0.27f, 0.001f);

    BossCE5 ce5;
    // The two settings meet at the middle of the control, where the delay goes from 6 to 5.84375.
    ce5.setNativeParameter (1, 49.0f, 0);
    EXPECT_FLOAT_EQ (ce5.baseDelay.setting, 6.0f);
    ce5.setNativeParameter (1, 50.0f, 0);
    EXPECT_FLOAT_EQ (ce5.baseDelay.setting, 5.84375f);
}

TEST (ModulationModels, EnsembleAtMixZeroPassesTheInput)
{
    Solina solina;
    solina.setSampleRate (48000.0f, 2, 2);
    solina.setNativeParameter (2, 0.0f, 0);
    SampleBlock in[2], out[2];
    // The mix settles at zero over these blocks; only the last block is compared, and exactly, so
    // the wet part must be gone and the dry gain 1.
    for (int b = 0; b < 400; ++b)
    {
        in[0].fill (2);
        in[1].fill (2);
        solina.process (out, in, 0);
    }
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < kBlockSize; ++i)
            EXPECT_EQ (out[ch][i], in[ch][i]);
}

TEST (ModulationModels, MonoVibratosKeepTheChannelsApart)
{
    std::unique_ptr<TEffect> vibratos[] = {std::make_unique<Vibrato1>(), std::make_unique<Vibrato2>()};
    for (auto& vibrato : vibratos)
    {
        vibrato->setSampleRate (48000.0f, 2, 2);
        vibrato->setNativeParameter (1, 80.0f, 0);
        // Vibrato2 stays silent until this parameter is set, so without the call its left channel
        // would have no energy.
        vibrato->setNativeParameter (2, 100.0f, 0);
        vibrato->setMono (1);
        SampleBlock in[2], out[2];
        double left = 0.0, right = 0.0;
        for (int b = 0; b < 300; ++b)
        {
            // With signal on the left alone, a sum of the inputs would show up on the right.
            in[0].fill (2);
            in[1].fill (0);
            vibrato->process (out, in, 0);
            left += blockEnergy (out[0]);
            right += blockEnergy (out[1]);
        }
        EXPECT_GT (left, 1.0);
        EXPECT_EQ (right, 0.0);
    }
}

TEST (ModulationModels, PhaseVibratoIsSilentUntilItsLevelIsSet)
{
    Vibrato2 vibrato;
    vibrato.setSampleRate (48000.0f, 2, 2);
    SampleBlock in[2], out[2];
    double energy = 0.0;
    for (int b = 0; b < 100; ++b)
    {
        in[0].fill (2);
        in[1].fill (2);
        vibrato.process (out, in, 0);
        energy += blockEnergy (out[0]) + blockEnergy (out[1]);
    }
    EXPECT_EQ (energy, 0.0);
    // Setting 0 is not silence: it gives 10^-1.6, about 0.025 or -32 dB, whereas the untouched
    // model puts out nothing.
    vibrato.setNativeParameter (2, 0.0f, 0);
    EXPECT_NEAR (vibrato.level.setting, std::pow (10.0f, -1.6f), 1e-6f);
}
