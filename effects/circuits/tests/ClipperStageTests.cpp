// Diode clipper, power sag and harmonics stage against their per-sample formulas.

#include "effects/circuits/ClipperStages.h"
#include "effects/circuits/HarmonicsStage.h"

#include <gtest/gtest.h>

#include <cmath>

TEST (DiodeClipper, KneeAndCapacitorCharge)
{
    DiodeClipper d;
    d.reset();
    float x[1] = {100.0f};
    d.process (x, 1);
    EXPECT_NEAR (x[0], 90.907f, 0.001f);

    // In the linear region the output is 0.90909 (x - Vc) and the capacitor charges by the
    // trapezoidal step, so a constant input decays at the output.
    DiodeClipper linear;
    linear.reset();
    const float step = 0.5f / (4.7e-6f * 44100.0f);
    float vc = 0.0f, i0 = 0.0f, previous = 1e9f;
    for (int n = 0; n < 2000; ++n)
    {
        float s[1] = {10.0f};
        linear.process (s, 1);
        const float v = 10.0f - vc;
        const float expected = v * (220000.0f / 242000.0f);
        EXPECT_NEAR (s[0], expected, 1e-4f) << n;
        const float i = (v - expected) / 22000.0f;
        vc += (i0 + i) * step;
        i0 = i;
        EXPECT_LT (s[0], previous);
        previous = s[0];
    }

    DiodeClipper hard;
    hard.reset();
    float big[2] = {1e6f, -1e6f};
    hard.process (big, 2);
    EXPECT_EQ (big[0], 200.0f);
    EXPECT_EQ (big[1], -110.0f);
}

TEST (PowerSagStage, SilenceKeepsUnityAndTheEnvelopeSagsAndRecovers)
{
    PowerSagStage p;
    p.init();
    p.reset();
    EXPECT_NEAR (p.attackCoefficient, 1.0 - std::pow (10.0, -2.0 / (0.3 * 44100.0)), 1e-9);
    float block[32];
    for (float& s : block)
        s = 0.1f;
    p.process (block, 1.0f);
    EXPECT_NEAR (block[0], 0.1f, 1e-6f) << "unity gain at rest, below the knee";

    // A long loud stretch sags the gain by exp(-12 e^3).
    for (int b = 0; b < 2000; ++b)
    {
        for (float& s : block)
            s = 0.5f;
        p.process (block, 1.0f);
    }
    const float e = p.loadEnvelope;
    EXPECT_GT (e, 0.2f);
    EXPECT_LT (block[31], 0.5f * std::exp (-12.0f * 0.2f * 0.2f * 0.2f));
    for (int b = 0; b < 400; ++b)
    {
        for (float& s : block)
            s = 0.0f;
        p.process (block, 1.0f);
    }
    EXPECT_EQ (p.loadEnvelope, 0.0f);
}

TEST (HarmonicsStage, QuietInputAndDriveGlide)
{
    HarmonicsStage h;
    h.init();
    h.setSampleRate (48000.0f);
    SampleBlock io, product;
    // A constant positive level: after the low-pass settles the product is -x^2/64.
    for (int b = 0; b < 20; ++b)
    {
        for (int n = 0; n < 32; ++n)
            io[n] = 0.1f;
        h.process (io, product);
    }
    EXPECT_NEAR (product[31], -0.01f / 64.0f, 2e-6f);
    EXPECT_NEAR (io[31], 0.1f - 0.01f / 64.0f, 2e-6f);
    for (int b = 0; b < 20; ++b)
    {
        for (int n = 0; n < 32; ++n)
            io[n] = -0.1f;
        h.process (io, product);
    }
    EXPECT_NEAR (product[31], 0.01f / 48.0f, 2e-6f);

    // Drive to 0: the product vanishes in mode 1, the signal itself in mode 2.
    h.driveTarget = 0.0f;
    for (int b = 0; b < 300; ++b)
    {
        for (int n = 0; n < 32; ++n)
            io[n] = 0.3f;
        h.process (io, product);
    }
    EXPECT_EQ (h.drive, 0.0f);
    EXPECT_EQ (product[5], 0.0f);
    EXPECT_NEAR (io[5], 0.3f, 1e-6f);
    h.setMode (2);
    for (int n = 0; n < 32; ++n)
        io[n] = 0.3f;
    h.process (io, product);
    EXPECT_EQ (io[5], 0.0f);

    // The meter falls by 0.995 per silent block at 48 kHz.
    HarmonicsStage m;
    m.init();
    m.setSampleRate (48000.0f);
    m.meterLevel = 1.0f;
    for (int n = 0; n < 32; ++n)
        io[n] = 0.0f;
    EXPECT_FLOAT_EQ (m.processAndMeter (io, product), 1.0f);
    EXPECT_FLOAT_EQ (m.meterLevel, 0.995f);
    EXPECT_FLOAT_EQ (m.decayMeter(), 0.995f * 0.98f);

    HarmonicsStage copy;
    copy.init();
    copy.driveFactorA = 2.0f;
    m.driveTarget = 0.5f;
    copy.copySettings (m);
    EXPECT_EQ (copy.driveSetting, 0.5f);
    EXPECT_EQ (copy.driveTarget, 1.0f);
    EXPECT_EQ (copy.colourFilter.b0, m.colourFilter.b0);
}
