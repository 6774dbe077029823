// The console paths and the console-and-tape chain: component tolerances per channel,
// crosstalk in channel and bus mode, power switches, the meters (the tape-output reading after
// a reset included) and the reported latency.

#include "effects/studio/ModelFactory.h"
#include "effects/studio/ConsoleTape.h"
#include "effects/studio/MixBusDSP.h"
#include "effects/studio/tests/StudioTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
using C = ConsoleTape::Param;
using M = MixBusDSP::Param;
constexpr double kConsoleTapeRate = 48000.0;

std::unique_ptr<MixBusDSP> console (std::initializer_list<std::pair<int, float>> settings, double rate = kConsoleTapeRate)
{
    auto m = std::make_unique<MixBusDSP>();
    m->setSampleRate (float (rate), 2, 2);
    for (auto [index, value] : settings)
        m->setNativeParameter (index, value, 0);
    m->reset();
    return m;
}

/** The level (dB) that a 1 kHz tone on the left input leaks into the right output. */
double leakDb (MixBusDSP& m)
{
    const std::vector<float> tone = sine (kConsoleTapeRate, 1000.0, 0.1, 24000);
    const std::vector<float> silence (tone.size(), 0.0f);
    SampleBlock in[2], out[2];
    std::vector<float> right;
    for (size_t at = 0; at < tone.size(); at += kBlockSize)
    {
        in[0].assign (&tone[at]);
        in[1].assign (&silence[at]);
        m.process (out, in, 0);
        right.insert (right.end(), out[1].data(), out[1].data() + kBlockSize);
    }
    return toDb (toneAmplitude (right, kConsoleTapeRate, 1000.0, 4800) / 0.1);
}
} // namespace

TEST (ConsoleTape, ToleranceRowsGiveEachChannelItsOwnComponents)
{
    auto nominal = console ({{M::kTolerance, 0.0f}, {M::kConsoleModel, 1.0f}});
    auto first = console ({{M::kConsoleModel, 1.0f}});
    // Instance 0 puts channel 1 on the nominal row; channel 2 always takes the next row.
    EXPECT_EQ (first->toneSection (0).b0, nominal->toneSection (0).b0);
    EXPECT_EQ (first->toleranceSection (0).b0, 1.0f);
    EXPECT_NE (first->toneSection (1).b0, first->toneSection (0).b0);
    EXPECT_NE (first->toleranceSection (1).b0, 1.0f);
    for (int instance = 1; instance <= 15; ++instance)
    {
        // At 96 kHz the prewarped corner stays below the designs' limit of 0.49 of the rate.
        auto m = console ({{M::kConsoleModel, 1.0f}, {M::kInstance, float (instance)}}, 96000.0);
        EXPECT_NE (m->toneSection (1).b0, m->toneSection (0).b0) << instance;
        // The tolerance filter: a dip or lift of G = (r1 - 1) x 80 dB at 19.5 kHz x r2 (prewarped),
        // a peak when r0 < 1 (cuts scaled by 0.6), else a high shelf (cuts by 2.5) rising there.
        const float* r = MixBusDSP::toleranceRow (instance);
        const double G = (r[1] - 1.0) * 80.0;
        const BiquadSection& t = m->toleranceSection (0);
        EXPECT_NEAR (toDb (t.magnitudeAt (1000.0f)), 0.0, 0.05) << instance;
        if (r[0] < 1.0f)
            EXPECT_NEAR (toDb (t.magnitudeAt (19500.0f * r[2])), G < 0 ? 0.6 * G : G, 0.05) << instance;
        else
            EXPECT_GT (toDb (t.magnitudeAt (30000.0f)) * G, 0.0) << instance;
    }
    auto off = console ({{M::kTolerance, 0.0f}, {M::kInstance, 7.0f}});
    EXPECT_EQ (off->toleranceSection (1).b0, 1.0f) << "tolerance off: nominal everywhere";
}

TEST (ConsoleTape, CrosstalkIsLouderOnTheBus)
{
    struct Case
    {
        int voicing;
        double busOverChannelDb;
    };
    for (const Case c : {Case {0, 18.0}, Case {1, 24.0}, Case {2, 24.0}})
    {
        auto channel = console ({{M::kConsoleModel, float (c.voicing)}, {M::kTolerance, 0.0f}});
        auto bus = console ({{M::kConsoleModel, float (c.voicing)}, {M::kTolerance, 0.0f}, {M::kChannelBus, 1.0f}});
        EXPECT_NEAR (toDb (bus->crosstalkLevel() / channel->crosstalkLevel()), c.busOverChannelDb, 0.01) << c.voicing;
        // Through the process the leak keeps the same ratio (the bus path has unity drive gain).
        const double measured = leakDb (*bus) - leakDb (*channel);
        EXPECT_NEAR (measured, c.busOverChannelDb, 1.5) << c.voicing;
    }
    // One channel: no crosstalk at all.
    auto mono = std::make_unique<MixBusDSP>();
    mono->setSampleRate (float (kConsoleTapeRate), 1, 1);
    mono->setNativeParameter (M::kChannelBus, 1.0f, 0);
    SampleBlock in, out;
    in.fill (1);
    mono->process (&out, &in, 0);
    EXPECT_TRUE (std::isfinite (out[31]));
}

TEST (ConsoleTape, PowerSwitchesBypassConsolesAndTape)
{
    std::unique_ptr<TEffect> model (createTEffectModel (kModelConsoleTape));
    ASSERT_NE (model, nullptr);
    model->setSampleRate (float (kConsoleTapeRate), 2, 2);
    model->setNativeParameter (C::kConsolePower, 0.0f, 0);
    model->setNativeParameter (C::kTapePower, 0.0f, 0);
    model->reset();
    const std::vector<float> in = sine (kConsoleTapeRate, 440.0, 0.4, 3200);
    std::vector<float> right;
    const std::vector<float> out = runModel (*model, in, &right);
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_FLOAT_EQ (out[i], 1.02f * in[i]) << i;

    // Tape off, consoles on: the tape does not colour, the consoles still do.
    model->setNativeParameter (C::kConsolePower, 1.0f, 0);
    const std::vector<float> coloured = runModel (*model, in);
    double difference = 0.0;
    for (size_t i = 0; i < coloured.size(); ++i)
        difference = std::max (difference, double (std::fabs (coloured[i] - 1.02f * in[i])));
    EXPECT_GT (difference, 1e-3);

    // Run state 0 switches both off, and 1 restores the requests without a reset.
    auto chain = std::make_unique<ConsoleTape>();
    chain->setActive (0);
    EXPECT_EQ (chain->tapeMachine().active, 0);
    chain->setActive (1);
    EXPECT_EQ (chain->tapeMachine().active, 1);
}

TEST (ConsoleTape, MetersReadTheirSourcesAndAZeroReadingIsTheFloor)
{
    ConsoleTape m;
    m.setSampleRate (float (kConsoleTapeRate), 2, 2);
    m.reset();
    m.setNativeParameter (C::kMeterTapeInOut, 1.0f, 0);
    // Right after a reset the tape-output reading is 0: the floor, not log10(0).
    EXPECT_EQ (m.getMeterValue (4), -10000.0f);
    EXPECT_EQ (m.getMeterValue (1), -10000.0f);
    EXPECT_EQ (m.getMeterValue (7), 0.0f);
    runModel (m, sine (kConsoleTapeRate, 200.0, 0.5, 9600));
    for (int kind = 0; kind <= 4; ++kind)
    {
        EXPECT_TRUE (std::isfinite (m.getMeterValue (kind))) << kind;
        EXPECT_GT (m.getMeterValue (kind), -40.0f) << kind;
    }
    EXPECT_EQ (m.getMeterValue (1), m.getMeterValue (4)) << "Meter Tape In/Out on: the tape output";
    m.setNativeParameter (C::kMeterTapeInOut, 0.0f, 0);
    EXPECT_EQ (m.getMeterValue (1), m.getMeterValue (3)) << "off: the tape's own meters";
}

TEST (ConsoleTape, OversamplingReportsFourSamples)
{
    ConsoleTape m;
    ModelInfo info;
    m.getInfo (info);
    EXPECT_EQ (info.numParams, 21);
    EXPECT_EQ (info.latency, 0);
    m.setNativeParameter (C::kOversampling, 1.0f, 0);
    m.getInfo (info);
    EXPECT_EQ (info.latency, 4);
}
