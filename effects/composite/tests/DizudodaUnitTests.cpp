// The dual filter unit's shapes against their analog prototypes in double precision, and the
// saturation unit's characters, high-pass, mix law and latency.

#include "effects/composite/DizudodaFilters.h"
#include "effects/composite/DizudodaSaturation.h"
#include "effects/composite/tests/CompositeTestSupport.h"
#include "effects/composite/tests/LumoraTestSupport.h"
#include "foundation/ChoiceValues.h"

#include <gtest/gtest.h>

#include <string>

using namespace lumoratest;

namespace
{
/** The normalised value of an exponential knob min x ratio^x that gives target. */
float knob(double target, double min, double ratio)
{
    // Solves target = min x ratio^x for x. For 1000 Hz on a knob from 10 Hz with ratio 2000 this
    // is ln 100 / ln 2000, about 0.606; a target above min x ratio would give more than 1.
    return float(std::log(target / min) / std::log(ratio));
}

/** Stage 1 set to a shape at f Hz, dB and Q; stage 2 bypassed. */
std::unique_ptr<EffDizudodaFilters> filterUnit(int shape, double f, double dB, double Q, double rate = kRate)
{
    // Frequency runs from 10 Hz to 20 kHz, gain from -24 to 24 dB and Q from 0.1 to 10. A gain of
    // 6 dB, for example, becomes 30 / 48 = 0.625. Parameter 4 is the shape of stage 2.
    return preparedUnit<EffDizudodaFilters>({{0, intToParam(shape)},
                                             {1, knob(f, 10.0, 2000.0)},
                                             {2, float((dB + 24.0) / 48.0)},
                                             {3, knob(Q, 0.1, 100.0)},
                                             {4, intToParam(0)}},
                                            rate);
}

// The response has to die away within the given frames, since a cut tail would falsify the
// magnitudes computed from it.
std::vector<float> impulseResponse(EffModule& unit, size_t frames = 32768)
{
    return render(unit, impulseAt(frames)).left;
}
} // namespace

TEST(DizudodaFilters, EachShapeFollowsItsAnalogPrototype)
{
    const double fs = kRate, f0 = 1000.0, dB = 6.0, Q = 2.0;
    // g is the full gain as an amplitude factor, A the factor for half the decibels and r its
    // root: about 1.995, 1.413 and 1.189 for 6 dB. So A * A equals g, which the shelves use.
    const double g = std::pow(10.0, dB / 20.0), A = std::pow(10.0, dB / 40.0), r = std::sqrt(A);
    // Prewarping moves the analog corner so that the bilinear transform brings it back to exactly
    // f0.
    const double w = 2.0 * M_PI * prewarped(f0, fs), ww = w * w;
    const double plain = 2.0 * M_PI * f0; // the first-order shelves are not prewarped
    // The corner of the one-knob high-pass at "Freq" 0.5: its range is 30 to 4000 Hz, a ratio of
    // 133.33, and the middle is 30 x 11.547, about 346 Hz.
    const double oneKnob = 2.0 * M_PI * 30.0 * std::sqrt(133.33333);
    struct Case
    {
        int shape;
        // Coefficients in falling powers of s, numerator before denominator: {0, 1, 0, 0, 1, w} is
        // s / (s + w).
        Analog h;
        double scale; // a gain in front of the prototype
        float freqValue = -1.0f; // the "Freq" value, when not the one for f0
    };
    // The gain sits in a different place for each family: in front of the plain filters, at the
    // centre of the peak, and at one end of the shelves. The tilt splits it, reaching 1 / A at low
    // and A at high frequencies, or -3 and +3 dB. The one-knob filter changes with its knob, from
    // first order at 0 to second order with 4.5 dB of gain at 0.5.
    const Case cases[] = {
        {EffDizudodaFilters::bypass, {0, 0, 1, 0, 0, 1}, 1.0},
        {EffDizudodaFilters::onePoleHighPass, {0, 1, 0, 0, 1, w}, g},
        {EffDizudodaFilters::onePoleLowPass, {0, 0, w, 0, 1, w}, g},
        {EffDizudodaFilters::onePoleLowShelf, {0, 1, plain * g, 0, 1, plain}, 1.0},
        {EffDizudodaFilters::onePoleHighShelf, {0, g, plain, 0, 1, plain}, 1.0},
        {EffDizudodaFilters::peaking, {1, g * w / Q, ww, 1, w / Q, ww}, 1.0},
        {EffDizudodaFilters::highPass, {1, 0, 0, 1, w / Q, ww}, g},
        {EffDizudodaFilters::lowPass, {0, 0, ww, 1, w / Q, ww}, g},
        {EffDizudodaFilters::bandPass, {0, w / Q, 0, 1, w / Q, ww}, g},
        {EffDizudodaFilters::lowShelf, {1, A * w / Q, A * A * ww, 1, w / Q, ww}, 1.0},
        {EffDizudodaFilters::highShelf, {A * A, A * w / Q, ww, 1, w / Q, ww}, 1.0},
        {EffDizudodaFilters::tiltShelf, {A, r * w / Q, ww, 1, r * w / Q, A * ww}, 1.0},
        {EffDizudodaFilters::oneKnobHighPass, {1, 0, 0, 1, 1.8 * oneKnob, oneKnob * oneKnob}, std::pow(10.0, 4.5 / 20.0),
         0.5f},
        {EffDizudodaFilters::oneKnobHighPass, {0, 1, 0, 0, 1, 2.0 * M_PI * 30.0}, 1.0, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE("shape " + std::to_string(c.shape) + ", Freq " + std::to_string(c.freqValue));
        auto unit = filterUnit(c.shape, f0, dB, Q);
        // The one-knob shape has its own frequency range, so its rows give the knob value directly
        // in place of the one computed for f0.
        if (c.freqValue >= 0.0f) unit->setParameter(1, c.freqValue);
        const std::vector<float> h = impulseResponse(*unit);
        const bool shelf = c.shape == EffDizudodaFilters::onePoleLowShelf || c.shape == EffDizudodaFilters::onePoleHighShelf;
        // The upper frequencies matter most: near half the rate the bilinear response departs
        // clearly from the analog one, which separates the two kinds of expectation below.
        for (double f : {50.0, 300.0, 1000.0, 2500.0, 9000.0, 18000.0})
        {
            // The first-order shelves keep the analog response itself.
            const double expected = shelf ? std::abs((std::complex<double>(0, 2 * M_PI * f) * c.h.b + c.h.c)
                                                     / (std::complex<double>(0, 2 * M_PI * f) * c.h.e + c.h.f))
                                          : c.scale * bilinearMagnitude(c.h, f, fs);
            EXPECT_NEAR(decibels(responseMagnitude(h, f, fs)), decibels(expected), 0.05)
                << f << " Hz";
        }
    }
}

TEST(DizudodaFilters, UnknownShapesPassTheSignalAndHighCornersAreClamped)
{
    // The default type value decodes past the menu: the stage passes the signal, also right after construction.
    auto fresh = std::make_unique<EffDizudodaFilters>();
    // Both type values decode past the menu, so each of the two stages is tried with an unknown
    // shape.
    auto unknown = preparedUnit<EffDizudodaFilters>({{0, 0.5f}, {4, 0.93f}});
    for (EffDizudodaFilters* unit : {fresh.get(), unknown.get()})
    {
        const std::vector<float> x = sine(700.0, 4096);
        const Stereo y = render(*unit, x);
        for (size_t i = 0; i < x.size(); ++i)
            ASSERT_NEAR(y.left[i], x[i], 1e-6f) << i;
    }

    // At 22.05 kHz a 20 kHz corner lies past half the rate: the designs use 0.49 of the rate instead.
    const double fs = 22050.0, limit = 0.49 * fs;
    // The clamped corner is 10804.5 Hz, just under half the rate at 11025 Hz, where prewarping
    // would grow without bound.
    const double w = 2.0 * M_PI * prewarped(limit, fs);
    struct Case
    {
        int shape;
        Analog h;
    };
    const Case cases[] = {
        {EffDizudodaFilters::onePoleLowPass, {0, 0, w, 0, 1, w}},
        {EffDizudodaFilters::highPass, {1, 0, 0, 1, w, w * w}},
        {EffDizudodaFilters::bandPass, {0, w, 0, 1, w, w * w}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.shape);
        // With 0 dB and a Q of 1 the gain factor and the division by Q drop out, which is why the
        // prototypes above contain only w.
        auto unit = filterUnit(c.shape, 20000.0, 0.0, 1.0, fs);
        const std::vector<float> h = impulseResponse(*unit, 16384);
        for (double f : {1000.0, 8000.0, 10500.0})
            EXPECT_NEAR(decibels(responseMagnitude(h, f, fs)), decibels(bilinearMagnitude(c.h, f, fs)), 0.05) << f;
    }
}

TEST(DizudodaUnits, ShowTheirValuesInTheirUnits)
{
    struct Case
    {
        EffModule* unit;
        int index;
        float value;
        const char* text;
    };
    EffDizudodaFilters filters;
    EffDizudodaSaturation saturation;
    // The shapes are set first because the texts depend on them: the one-knob shape gives
    // parameter 5 its range up to 4000 Hz, and the first-order shelf makes the Q of stage 1 read
    // "UNUSED".
    filters.setParameter(4, intToParam(EffDizudodaFilters::oneKnobHighPass));
    filters.setParameter(0, intToParam(EffDizudodaFilters::onePoleLowShelf));
    // The order of the rows matters. The row for filter parameter 0 overwrites the shelf chosen
    // above, so it has to come after the "UNUSED" row. The numbers follow the knob laws: 10 x
    // 2000^0.5 = 447.21 and 0.25 x 48 - 24 = -12.
    const Case cases[] = {
        {&filters, 1, 0.5f, "447.21"},  {&filters, 5, 1.0f, "4000.00"}, {&filters, 2, 0.25f, "-12.00"},
        {&filters, 3, 0.5f, "UNUSED"},  {&filters, 7, 0.5f, "1.00"},    {&filters, 0, 0.5f, "0.50"},
        {&saturation, 1, 0.5f, "0.00"}, {&saturation, 5, 1.0f, "30.00"}, {&saturation, 4, 0.0f, "5.00"},
        {&saturation, 4, 1.0f, "500.00"}, {&saturation, 0, 0.25f, "0.25"},
    };
    for (const Case& c : cases)
    {
        c.unit->setParameter(c.index, c.value);
        char text[64] = {};
        // The expected texts come from the value stored by setParameter; the 0.123 passed here
        // must not show up in them.
        c.unit->getParameterDisplay(c.index, text, 0.123f);
        EXPECT_STREQ(text, c.text) << "parameter " << c.index;
    }
    char label[64] = {};
    saturation.getParameterLabel(1, label);
    EXPECT_STREQ(label, "dB");
    saturation.getParameterLabel(5, label);
    EXPECT_STREQ(label, "");
}

namespace
{
/** The saturation unit fully wet at 0 dB in and out, with a character and the clipper's oversampling. */
std::unique_ptr<EffDizudodaSaturation> saturationUnit(int character, float mix = 1.0f, float hp = 0.0f,
                                                      bool oversample = true)
{
    // Parameters 1 and 5 are the levels, at 0 dB in the middle. Parameter 4 moves the high-pass
    // corner from 5 Hz at 0 to 500 Hz at 1.
    return preparedUnit<EffDizudodaSaturation>(
        {{0, mix}, {1, 0.5f}, {2, intToParam(character)}, {4, hp}, {5, 0.5f}, {6, intToParam(oversample ? 1 : 0)}});
}
} // namespace

TEST(DizudodaSaturation, EachCharacterAddsHarmonicsAndBypassAddsNone)
{
    const std::vector<float> x = sine(500.0, 48000, 0.5);
    // Walks the characters by their enum values, so bypass has to stay the first of them and
    // pentodeTwin the last.
    for (int character = EffDizudodaSaturation::bypass; character <= EffDizudodaSaturation::pentodeTwin; ++character)
    {
        SCOPED_TRACE(character);
        auto unit = saturationUnit(character);
        const Stereo y = render(*unit, x);
        const double fundamental = toneAmplitude(y.left, 8000, 48000, 500.0);
        // Keeps the strongest harmonic and not their sum, so a character that makes only odd or
        // only even harmonics is judged by what it does make.
        double harmonics = 0.0;
        for (int k = 2; k <= 5; ++k)
            harmonics = std::max(harmonics, toneAmplitude(y.left, 8000, 48000, 500.0 * k));
        const double db = decibels(harmonics / fundamental);
        if (character == EffDizudodaSaturation::bypass) EXPECT_LT(db, -90.0);
        else EXPECT_GT(db, -40.0);
        // Both channels must agree bit for bit, which shows that neither one's state leaks into
        // the other.
        EXPECT_EQ(y.left, y.right);
    }
}

TEST(DizudodaSaturation, HighPassFollowsItsPrototypeBelowAndAboveTheCorner)
{
    const double fs = kRate, w = 2.0 * M_PI * prewarped(500.0, fs);
    // The damping is close to the square root of 2, so the response is about 3 dB down at the 500
    // Hz corner.
    const Analog highPass{1, 0, 0, 1, 1.4144272 * w, w * w};
    auto unit = saturationUnit(EffDizudodaSaturation::bypass, 1.0f, 1.0f);
    const std::vector<float> h = impulseResponse(*unit);
    for (double f : {30.0, 100.0, 500.0, 3000.0})
    {
        // The unit's latency is a pure delay: it leaves the magnitude alone.
        EXPECT_NEAR(decibels(responseMagnitude(h, f, fs)), decibels(bilinearMagnitude(highPass, f, fs)), 0.05) << f;
    }
    // 50 Hz is a tenth of the corner, where a second-order high-pass is down by about 40 dB.
    EXPECT_LT(decibels(responseMagnitude(h, 50.0, fs)), -35.0);
}

TEST(DizudodaSaturation, MixIsLinearBetweenTheDelayedDryAndTheWetPath)
{
    const std::vector<float> x = sine(300.0, 8192, 0.7);
    // Each mix gets a unit of its own, so the three runs start from the same state and can be
    // compared frame by frame.
    const Stereo dry = render(*saturationUnit(EffDizudodaSaturation::sineMuff, 0.0f), x);
    const Stereo wet = render(*saturationUnit(EffDizudodaSaturation::sineMuff, 1.0f), x);
    const Stereo half = render(*saturationUnit(EffDizudodaSaturation::sineMuff, 0.5f), x);
    for (size_t i = 0; i < x.size(); ++i)
    {
        // The dry path is delayed by 3 samples to line up with the wet one; without that the blend
        // would comb-filter.
        ASSERT_EQ(dry.left[i], i < 3 ? 0.0f : x[i - 3]) << i;
        // The law is a straight crossfade with weights of one half each, not an equal-power one.
        ASSERT_NEAR(half.left[i], 0.5f * (dry.left[i] + wet.left[i]), 1e-6f) << i;
    }
}

TEST(DizudodaSaturation, ReportedLatencyIsTheMeasuredOneInEveryPath)
{
    struct Case
    {
        int character;
        bool oversample;
    };
    // Takes in the path without a curve and one curve with oversampling off and on, since the
    // latency must hold whichever way the signal goes.
    const Case cases[] = {{EffDizudodaSaturation::bypass, true},
                          {EffDizudodaSaturation::sineTape, false},
                          {EffDizudodaSaturation::sineTape, true},
                          {EffDizudodaSaturation::parabolicFuzz, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.character) + (c.oversample ? " at 2x" : " at 1x"));
        auto unit = saturationUnit(c.character, 1.0f, 0.0f, c.oversample);
        std::vector<float> x(2048, 0.0f);
        x[1000] = 0.01f; // small enough for every curve to pass it linearly
        const Stereo y = render(*unit, x);
        // Counted from the impulse at frame 1000, so the distance to the peak is the delay
        // actually produced.
        EXPECT_EQ(peakIndex(y.left), 1000u + size_t(unit->getLatency()));
    }
}

TEST(DizudodaSaturation, MenuValuesPastTheListsSelectNoStageAndNoOversampling)
{
    auto unit = preparedUnit<EffDizudodaSaturation>({{2, intToParam(EffDizudodaSaturation::diode)}});
    // Confirms that a real stage was chosen first, so the 0 expected below comes from the new
    // value.
    EXPECT_EQ(unit->getStageSelector(), 5);
    unit->setParameter(2, 0.5f); // item 25
    unit->setParameter(6, 0.5f);
    EXPECT_EQ(unit->getStageSelector(), 0);
    EXPECT_EQ(unit->getMakeupGain(), 1.0f);
    EXPECT_FALSE(unit->getClipper().oversample);
    // With no stage and no oversampling the unit still reports its constant latency, so a menu
    // change does not shift the signal in time.
    EXPECT_EQ(unit->getLatency(), EffDizudodaSaturation::kLatency);
}
