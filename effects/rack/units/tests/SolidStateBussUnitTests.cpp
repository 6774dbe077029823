// The bus compressor units (threshold knob up = lower threshold): a low threshold pulls a loud sine down, a quiet one passes almost untouched.

#include "effects/rack/units/SolidStateBussUnits.h"
#include "effects/rack/units/tests/EffectUnitTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr float kBussRate = 44100.0f;

/** RMS of the last half second of a 1 kHz sine of the given peak through a fresh unit. */
double sineOutRms (float threshold, float peak)
{
    EffSolidStateBussComp unit;
    unit.setSampleRate (kBussRate);
    unit.reset();
    unit.setParameter (1, threshold);
    unit.setParameter (2, 1.0f); // highest ratio
    StereoSignal s (size_t (kBussRate * 1.5));
    for (size_t i = 0; i < s.size(); ++i)
        s.left[i] = s.right[i] = peak * float (std::sin (2.0 * M_PI * 1000.0 * double (i) / kBussRate));
    runUnit (unit, s);
    double e = 0.0;
    const size_t from = s.size() - size_t (kBussRate / 2);
    for (size_t i = from; i < s.size(); ++i) e += double (s.left[i]) * s.left[i];
    return std::sqrt (e / double (s.size() - from));
}
} // namespace

TEST (SolidStateBussUnits, LowThresholdReducesALoudSine)
{
    const double open = sineOutRms (0.0f, 0.9f);
    const double squeezed = sineOutRms (1.0f, 0.9f);
    ASSERT_GT (open, 1e-3);
    EXPECT_LT (20.0 * std::log10 (squeezed / open), -3.0);

    // The same threshold leaves a far quieter sine with much less reduction.
    const double quietOpen = sineOutRms (0.0f, 0.01f);
    const double quietSqueezed = sineOutRms (1.0f, 0.01f);
    EXPECT_GT (20.0 * std::log10 (quietSqueezed / quietOpen), 20.0 * std::log10 (squeezed / open));
}

TEST (SolidStateBussUnits, TwoNamesOneUnit)
{
    char a[64] = {}, b[64] = {};
    EffSolidStateBussComp mix, buss ("Solid State Buss Comp");
    mix.getEffectName (a);
    buss.getEffectName (b);
    EXPECT_STREQ (a, "Solid State Mix Buss");
    EXPECT_STREQ (b, "Solid State Buss Comp");
    EXPECT_EQ (mix.getParameter (0), 1.0f);
    EXPECT_EQ (mix.getParameter (5), 0.0f);
    EXPECT_EQ (mix.getParameter (9), 0.0f);
}
