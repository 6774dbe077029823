// The plate, spring and inverse reverb units: tails that decay, the plate's dry/wet crossfade
// and the parameter maps onto the models.

#include "effects/rack/units/ReverbUnits.h"
#include "effects/rack/units/tests/EffectUnitTestSupport.h"
#include "foundation/ChoiceValues.h"
#include "foundation/XjString.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace
{
constexpr float kReverbRate = 44100.0f;

double energy (const std::vector<float>& x, size_t from, size_t to)
{
    double e = 0.0;
    for (size_t i = from; i < to && i < x.size(); ++i) e += double (x[i]) * x[i];
    return e;
}

/** Seconds for the Schroeder backward integral to fall from -5 dB to -25 dB, times 3 (a T60 estimate). */
double schroederT60 (const std::vector<float>& x, size_t start)
{
    std::vector<double> edc (x.size() - start + 1, 0.0);
    for (size_t i = x.size(); i-- > start;) edc[i - start] = edc[i - start + 1] + double (x[i]) * x[i];
    const double total = edc[0];
    size_t t5 = 0, t25 = 0;
    for (size_t i = 0; i < edc.size(); ++i)
    {
        const double db = 10.0 * std::log10 (edc[i] / total + 1e-30);
        if (t5 == 0 && db <= -5.0) t5 = i;
        if (db <= -25.0) { t25 = i; break; }
    }
    return t25 > t5 ? 3.0 * double (t25 - t5) / kReverbRate : -1.0;
}

/** An impulse at frame 0 run through the unit for seconds; returns the left output. */
std::vector<float> reverbImpulseResponse (EffModule& unit, double seconds)
{
    StereoSignal s (size_t (seconds * kReverbRate));
    s.left[0] = s.right[0] = 1.0f;
    runUnit (unit, s);
    return s.left;
}

std::unique_ptr<EffModule> prepared (EffModule* unit)
{
    unit->setSampleRate (kReverbRate);
    unit->reset();
    return std::unique_ptr<EffModule> (unit);
}
} // namespace

TEST (ReverbUnits, EveryUnitRingsOnAndItsTailDecays)
{
    struct Case
    {
        const char* name;
        std::function<EffModule*()> make;
        int wetParam, dryParam;
        float wet, dry;
    };
    const Case cases[] = {
        {"plate", [] { return new EffPlateReverb(); }, 0, 12, 1.0f, 0.0f},
        {"spring", [] { return new EffDizudodaSpringVerb(); }, 0, 8, 1.0f, 0.0f},
        {"inverse", [] { return new EffReverbInverse(); }, 0, 8, 1.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto unit = prepared (c.make());
        unit->setParameter (c.wetParam, c.wet);
        unit->setParameter (c.dryParam, c.dry);
        unit->setParameter (1, 0.0f); // shortest time
        EXPECT_EQ (unit->getTailKind(), 1);
        const auto y = reverbImpulseResponse (*unit, 8.0);
        const size_t second = size_t (kReverbRate);
        const double early = energy (y, 0, second);
        EXPECT_GT (early, 1e-6) << "the impulse reaches the model";
        // Sound goes on after the impulse, then dies away.
        EXPECT_GT (energy (y, second / 10, second), 0.0);
        EXPECT_LT (energy (y, 6 * second, 8 * second), early * 1e-6);
    }
}

TEST (ReverbUnits, PlateTimeLengthensTheSchroederDecay)
{
    double t60[2];
    const float times[2] = {0.0f, 0.5f};
    for (int k = 0; k < 2; ++k)
    {
        auto unit = prepared (new EffPlateReverb());
        unit->setParameter (0, 1.0f);
        unit->setParameter (13, 0.0f);
        unit->setParameter (1, times[k]);
        t60[k] = schroederT60 (reverbImpulseResponse (*unit, 12.0), 0);
        EXPECT_GT (t60[k], 0.05);
    }
    EXPECT_GT (t60[1], 1.5 * t60[0]);
}

TEST (ReverbUnits, PlateMixCrossfadesDryAndWetWithPowerCurves)
{
    struct Case { float mix, wet, dry; };
    const Case cases[] = {{0.0f, 0.0f, 1.0f}, {1.0f, 1.0f, 0.0f}, {0.5f, 0.75f, 0.75f}, {0.25f, 0.4375f, 0.9375f}};
    for (const Case& c : cases)
    {
        EffPlateReverb unit;
        unit.setParameter (0, c.mix);
        EXPECT_FLOAT_EQ (unit.getWetGain().current, c.wet) << c.mix;
        EXPECT_FLOAT_EQ (unit.getDryGain().current, c.dry) << c.mix;
    }

    // Mix 0: once settled, the block is the dry copy exactly.
    auto dry = prepared (new EffPlateReverb());
    dry->setParameter (0, 0.0f);
    StereoSignal in = makeNoise (4096, 0.5f), out = in;
    runUnit (*dry, out);
    for (size_t i = 0; i < in.size(); ++i) ASSERT_FLOAT_EQ (out.left[i], in.left[i]);
}

TEST (ReverbUnits, PlateMixGlidesAtOneThousandthPerSample)
{
    auto unit = prepared (new EffPlateReverb());
    auto& plate = static_cast<EffPlateReverb&> (*unit);
    plate.setParameter (0, 0.0f);
    plate.setParameter (0, 1.0f);
    StereoSignal s (999);
    runUnit (plate, s);
    EXPECT_LT (plate.getWetGain().current, 1.0f);
    EXPECT_GT (plate.getWetGain().current, 0.99f);
    StereoSignal t (1);
    runUnit (plate, t);
    EXPECT_NEAR (plate.getWetGain().current, 1.0f, 1e-4f);
    EXPECT_NEAR (plate.getDryGain().current, 0.0f, 1e-4f);
    runUnit (plate, t);
    EXPECT_EQ (plate.getWetGain().current, 1.0f);
    EXPECT_EQ (plate.getDryGain().current, 0.0f);
    // Back to dry: once the glide ends the steady input passes exactly.
    plate.setParameter (0, 0.0f);
    StereoSignal dc (1500);
    for (size_t i = 0; i < dc.size(); ++i) dc.left[i] = dc.right[i] = 0.25f;
    runUnit (plate, dc);
    for (size_t i = 1010; i < dc.size(); ++i) ASSERT_FLOAT_EQ (dc.left[i], 0.25f);
}

TEST (ReverbUnits, InverseOutputIsTheDryPathAndMixTheWet)
{
    // Mix (wet) at 0 and Output (dry) up: the output follows the input sample by sample.
    auto dryOnly = prepared (new EffReverbInverse());
    dryOnly->setParameter (0, 0.0f);
    dryOnly->setParameter (8, 1.0f);
    StereoSignal in = makeNoise (8192, 0.5f), out = in;
    runUnit (*dryOnly, out);
    double xy = 0.0, xx = 0.0, yy = 0.0;
    for (size_t i = 4096; i < in.size(); ++i)
    {
        xy += double (in.left[i]) * out.left[i];
        xx += double (in.left[i]) * in.left[i];
        yy += double (out.left[i]) * out.left[i];
    }
    EXPECT_GT (xy / std::sqrt (xx * yy), 0.99);

    // Output down: what comes out is the wet path, not the input.
    auto wetOnly = prepared (new EffReverbInverse());
    wetOnly->setParameter (0, 1.0f);
    wetOnly->setParameter (8, 0.0f);
    StereoSignal wet = in;
    runUnit (*wetOnly, wet);
    xy = yy = 0.0;
    for (size_t i = 4096; i < in.size(); ++i)
    {
        xy += double (in.left[i]) * wet.left[i];
        yy += double (wet.left[i]) * wet.left[i];
    }
    EXPECT_GT (yy, 0.0);
    EXPECT_LT (std::fabs (xy) / std::sqrt (xx * yy), 0.5);
}

TEST (ReverbUnits, SpringModelMenuAndSwitchDefaults)
{
    EffDizudodaSpringVerb unit;
    XjString text;
    const char* expected[] = {"Model A", "Model B", "Model C", "Model D"};
    for (int i = 0; i < 4; ++i)
    {
        unit.getMenuItemText (1, i, text);
        EXPECT_STREQ (text.getText(), expected[i]);
        EXPECT_FLOAT_EQ (unit.quantizeParameter (1, intToParam (i)), float (i) / 3.0f);
    }
    for (int k = 10; k < 13; ++k)
    {
        EXPECT_EQ (unit.getParameterKind (k), 2);
        EXPECT_FLOAT_EQ (unit.getParameter (k), 1.0f);
    }
}

TEST (ReverbUnits, SpringStageSwitchesChangeTheSound)
{
    // Parameters 10..12 switch the convolution, multitap and diffusion stages. Each stage off changes the
    // impulse response; with all three off only the drive, brightness filter and predelay remain, so
    // nothing rings on.
    auto render = [] (float conv, float taps, float diffusion)
    {
        auto unit = prepared (new EffDizudodaSpringVerb());
        unit->setParameter (8, 0.0f); // no dry path
        unit->setParameter (10, conv);
        unit->setParameter (11, taps);
        unit->setParameter (12, diffusion);
        return reverbImpulseResponse (*unit, 1.0);
    };
    const std::vector<float> all = render (1.0f, 1.0f, 1.0f);
    const double ringing = energy (all, size_t (0.3 * kReverbRate), all.size());
    ASSERT_GT (ringing, 1e-6);
    for (int stage = 0; stage < 3; ++stage)
    {
        SCOPED_TRACE (stage);
        const std::vector<float> off = render (stage == 0 ? 0.0f : 1.0f, stage == 1 ? 0.0f : 1.0f, stage == 2 ? 0.0f : 1.0f);
        // From 10 ms on, after the dry level has glided to 0.
        double difference = 0.0;
        for (size_t i = size_t (0.01 * kReverbRate); i < all.size(); ++i) difference += double (all[i] - off[i]) * (all[i] - off[i]);
        EXPECT_GT (difference, 0.01 * energy (all, size_t (0.01 * kReverbRate), all.size()));
    }
    const std::vector<float> none = render (0.0f, 0.0f, 0.0f);
    EXPECT_GT (energy (none, 0, none.size()), 0.0);
    EXPECT_LT (energy (none, size_t (0.3 * kReverbRate), none.size()), 1e-6 * ringing);
}
