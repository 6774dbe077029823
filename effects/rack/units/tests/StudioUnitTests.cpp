// The studio dynamics, equaliser and console units: latency per "Quality" setting measured with an impulse,
// compression against the models' gain laws, make-up gains, equaliser responses against the models' own
// filter sections in double precision, console drive measured by FFT, and the units' value texts.

#include "effects/rack/RealFft.h"
#include "effects/rack/units/StudioDynamicsUnits.h"
#include "effects/rack/units/StudioEqUnits.h"
#include "effects/rack/units/tests/EffectUnitTestSupport.h"
#include "effects/studio/EQPultecDSP.h"
#include "effects/studio/Neve1084.h"
#include "effects/studio/TAPI550A.h"
#include "foundation/ChoiceValues.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

namespace
{
constexpr float kRate = 48000.0f;

std::unique_ptr<EffModule> makeUnit (int type)
{
    registerBuiltEffectUnits();
    std::unique_ptr<EffModule> unit (createEffectUnit (type));
    if (unit != nullptr)
    {
        unit->setSampleRate (kRate);
        unit->reset();
    }
    return unit;
}

/** Index of the largest magnitude of the left channel's output for a unit impulse after 4096 silent frames. */
int impulsePeak (EffModule& unit, float height)
{
    const size_t start = 4096;
    StereoSignal s (start + 2048);
    s.left[start] = s.right[start] = height;
    runUnit (unit, s);
    size_t best = start;
    for (size_t i = start; i < s.size(); ++i)
        if (std::fabs (s.left[i]) > std::fabs (s.left[best])) best = i;
    return int (best - start);
}

/** A sine of the given peak in both channels. */
StereoSignal sine (double hz, float peak, double seconds)
{
    StereoSignal s (size_t (seconds * kRate));
    for (size_t i = 0; i < s.size(); ++i)
        s.left[i] = s.right[i] = peak * float (std::sin (2.0 * M_PI * hz * double (i) / kRate));
    return s;
}

/** Amplitude of the hz component of the left channel over its last `frames` frames (a single-bin DFT). */
double toneAmplitude (const StereoSignal& s, double hz, size_t frames)
{
    double re = 0.0, im = 0.0;
    const size_t from = s.size() - frames;
    for (size_t i = from; i < s.size(); ++i)
    {
        const double w = 2.0 * M_PI * hz * double (i) / kRate;
        re += double (s.left[i]) * std::cos (w);
        im += double (s.left[i]) * std::sin (w);
    }
    return 2.0 * std::sqrt (re * re + im * im) / double (frames);
}

double dB (double ratio) { return 20.0 * std::log10 (ratio); }

/** The level in dB of a unit's output at hz for a settled sine of the given peak (a whole number of cycles measured). */
double gainAt (EffModule& unit, double hz, float peak, double seconds = 1.0)
{
    StereoSignal s = sine (hz, peak, seconds);
    runUnit (unit, s);
    const size_t cycles = size_t (std::floor (0.25 * hz));
    const size_t frames = size_t (std::lround (double (cycles) * kRate / hz));
    return dB (toneAmplitude (s, hz, std::max<size_t> (frames, 4800)) / peak);
}
} // namespace

//==============================================================================
// Latency

struct QualityCase
{
    int type;
    int quality;
    /** A filter knob that would smear the impulse, set to its off position (-1 for none). */
    int filterOff[2];
    float offValue[2];
};

class StudioQualityLatency : public ::testing::TestWithParam<QualityCase>
{
};

TEST_P (StudioQualityLatency, ReportEqualsTheImpulseDelayAtEverySetting)
{
    const QualityCase c = GetParam();
    auto probe = makeUnit (c.type);
    ASSERT_NE (probe, nullptr);
    const int reported = probe->getLatency();
    EXPECT_GT (reported, 0);
    for (float q : {0.0f, 0.3f, 0.5f, 0.6f, 1.0f})
    {
        auto unit = makeUnit (c.type);
        for (int k = 0; k < 2; ++k)
            if (c.filterOff[k] >= 0) unit->setParameter (c.filterOff[k], c.offValue[k]);
        unit->setParameter (c.quality, q);
        EXPECT_EQ (unit->getLatency(), reported) << "quality " << q;
        EXPECT_EQ (impulsePeak (*unit, 0.05f), reported) << "quality " << q;
    }
}

INSTANTIATE_TEST_SUITE_P (Units, StudioQualityLatency,
                          ::testing::Values (QualityCase {71, 11, {-1, -1}, {}}, QualityCase {73, 12, {-1, -1}, {}},
                                             QualityCase {84, 11, {-1, -1}, {}}, QualityCase {70, 13, {-1, -1}, {}},
                                             QualityCase {72, 13, {7, 8}, {0.0f, 1.0f}},
                                             QualityCase {81, 11, {-1, -1}, {}}, QualityCase {82, 10, {-1, -1}, {}}),
                          [] (const auto& info) { return "Type" + std::to_string (info.param.type); });
