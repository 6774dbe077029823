// The studio dynamics, equaliser and console units: latency per "Quality" setting measured with an impulse,
// compression against the models' gain laws, make-up gains, equaliser responses against the models' own
// filter sections in double precision, console drive measured by FFT, and the units' value texts.

#include "effects/models/RealFft.h"
#include "effects/rack/units/StudioDynamicsUnits.h"
#include "effects/rack/units/StudioEqUnits.h"
#include "effects/rack/units/tests/EffectUnitTestSupport.h"
#include "effects/studio/EQPultecDSP.h"
#include "effects/studio/Fairchild670.h"
#include "effects/studio/Neve1084.h"
#include "effects/studio/TAPI550A.h"
#include "foundation/ChoiceValues.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr float kStudioRate = 48000.0f;

std::unique_ptr<EffModule> makeStudioUnit (int type)
{
    registerBuiltEffectUnits();
    std::unique_ptr<EffModule> unit (createEffectUnit (type));
    if (unit != nullptr)
    {
        unit->setSampleRate (kStudioRate);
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
StereoSignal studioSine (double hz, float peak, double seconds)
{
    StereoSignal s (size_t (seconds * kStudioRate));
    for (size_t i = 0; i < s.size(); ++i)
        s.left[i] = s.right[i] = peak * float (std::sin (2.0 * M_PI * hz * double (i) / kStudioRate));
    return s;
}

/** Amplitude of the hz component of the left channel over its last `frames` frames (a single-bin DFT). */
double toneAmplitude (const StereoSignal& s, double hz, size_t frames)
{
    double re = 0.0, im = 0.0;
    const size_t from = s.size() - frames;
    for (size_t i = from; i < s.size(); ++i)
    {
        const double w = 2.0 * M_PI * hz * double (i) / kStudioRate;
        re += double (s.left[i]) * std::cos (w);
        im += double (s.left[i]) * std::sin (w);
    }
    return 2.0 * std::sqrt (re * re + im * im) / double (frames);
}

double dB (double ratio) { return 20.0 * std::log10 (ratio); }

/** The level in dB of a unit's output at hz for a settled sine of the given peak (a whole number of cycles measured). */
double gainAt (EffModule& unit, double hz, float peak, double seconds = 1.0)
{
    StereoSignal s = studioSine (hz, peak, seconds);
    runUnit (unit, s);
    const size_t cycles = size_t (std::floor (0.25 * hz));
    const size_t frames = size_t (std::lround (double (cycles) * kStudioRate / hz));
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

void PrintTo (const QualityCase& c, std::ostream* os) { *os << "type " << c.type; }

class StudioQualityLatency : public ::testing::TestWithParam<QualityCase>
{
};

TEST_P (StudioQualityLatency, ReportEqualsTheImpulseDelayAtEverySetting)
{
    const QualityCase c = GetParam();
    auto probe = makeStudioUnit (c.type);
    ASSERT_NE (probe, nullptr);
    const int reported = probe->getLatency();
    EXPECT_GT (reported, 0);
    for (float q : {0.0f, 0.3f, 0.5f, 0.6f, 1.0f})
    {
        auto unit = makeStudioUnit (c.type);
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

//==============================================================================
// Dynamics

namespace
{
/** The FET limiter's settled gain for a sine of amplitude a at the detector: the control voltage s where the
    detector target (a f(s) + bias) x slope meets s, f(s) = 1 / (100 s^2 + 1); 1 below the threshold. */
double fetGain (double a, double bias, double slope)
{
    auto f = [] (double s) { return 1.0 / (100.0 * s * s + 1.0); };
    if (a + bias <= 0.0) return 1.0;
    double lo = 0.0, hi = 1.0;
    for (int i = 0; i < 100; ++i)
    {
        const double s = 0.5 * (lo + hi);
        (slope * (a * f (s) + bias) > s ? lo : hi) = s;
    }
    return f (lo);
}

/** The variable-mu limiter's settled gain with a loop gain far above 1: the gain r at which the peak detector
    input a r (0.6 T) reaches the DC threshold D plus the control voltage s = (1 - r / G) / 10; G = 1. */
double variMuGain (double a, double T, double D)
{
    return std::min (1.0, (D + 0.1) / (0.6 * T * a + 0.1));
}

struct KnobSetting
{
    int index;
    float value;
};

/** Level of a settled 1 kHz sine through a fresh unit with the settings. */
double levelWith (int type, std::initializer_list<KnobSetting> settings, float peak)
{
    auto unit = makeStudioUnit (type);
    for (const KnobSetting& s : settings)
        unit->setParameter (s.index, s.value);
    return gainAt (*unit, 1000.0, peak, 2.0);
}
} // namespace

// A 0.9 sine against a 0.1 sine, below every ratio's threshold: the difference is the law's gain reduction.
TEST (StudioDynamicsUnits, FetLimitersReduceByTheirRatioLaw)
{
    const double biases[] = {-0.32, -0.38, -0.41, -0.48, -0.53};
    const double slopes[] = {1.0, 1.9952623844146729, 3.1622776985168457, 5.011872291564941, 11.220183372497559};
    for (int type : {73, 104})
        for (int ratio = 0; ratio < 5; ++ratio)
        {
            // Mix fully wet; the 1176's bass filter off so that the detector hears the sine as it is.
            const std::initializer_list<KnobSetting> settings = {{0, 1.0f}, {2, intToParam (ratio)}, {type == 73 ? 11 : 0, type == 73 ? 0.0f : 1.0f}};
            const double reduction = levelWith (type, settings, 0.9f) - levelWith (type, settings, 0.1f);
            EXPECT_NEAR (reduction, dB (fetGain (0.9, biases[ratio], slopes[ratio])), 0.3) << "type " << type << " ratio " << ratio;
        }
}

// Threshold knob at half and full; the loop's finite gain and detector knee let the model squeeze a little more.
TEST (StudioDynamicsUnits, VariMuLimitersReduceByTheirThresholdLaw)
{
    for (int type : {71, 102})
        for (float threshold : {0.5f, 1.0f})
        {
            // Mix fully wet, input at 0 dB, bass filter at its lowest.
            const std::initializer_list<KnobSetting> settings = {{0, 1.0f}, {1, 0.3f}, {3, threshold}, {10, 0.0f}};
            const double reduction = levelWith (type, settings, 0.9f) - levelWith (type, settings, 0.05f);
            const double expected = dB (variMuGain (0.9, 3.5 * threshold, 0.25));
            EXPECT_LT (reduction, expected + 0.2) << "type " << type << " threshold " << threshold;
            EXPECT_GT (reduction, expected - 1.5) << "type " << type << " threshold " << threshold;
        }
}

TEST (StudioDynamicsUnits, OpticalLevellerReductionGrowsWithPeak)
{
    double previous = 1.0;
    for (float peak : {0.0f, 0.5f, 1.0f})
    {
        const std::initializer_list<KnobSetting> settings = {{0, 1.0f}, {6, peak}};
        const double reduction = levelWith (84, settings, 0.9f) - levelWith (84, settings, 0.05f);
        EXPECT_LT (reduction, previous - 3.0) << "peak " << peak;
        previous = reduction;
    }
    EXPECT_LT (previous, -15.0);
}

struct MakeUpCase
{
    int type;
    int param;
    float from, to;
    double expectedDb;
};

void PrintTo (const MakeUpCase& c, std::ostream* os) { *os << "type " << c.type << " parameter " << c.param; }

class StudioMakeUp : public ::testing::TestWithParam<MakeUpCase>
{
};

// A quiet sine, below every threshold: the make-up knob moves the output by its range in dB.
TEST_P (StudioMakeUp, AddsItsDecibels)
{
    const MakeUpCase c = GetParam();
    // Mix fully wet; the leveller's "Peak" at 0.
    const KnobSetting quiet = c.type == 84 ? KnobSetting {6, 0.0f} : KnobSetting {0, 1.0f};
    const double before = levelWith (c.type, {{0, 1.0f}, quiet, {c.param, c.from}}, 0.02f);
    const double after = levelWith (c.type, {{0, 1.0f}, quiet, {c.param, c.to}}, 0.02f);
    EXPECT_NEAR (after - before, c.expectedDb, 0.1);
}

// The variable-mu section levels span -15..15 dB, the FET outputs -36..12 dB (the 1176 through its make-up
// curve: 0.75 -> 0.875), the leveller's output -15..15 dB.
INSTANTIATE_TEST_SUITE_P (Units, StudioMakeUp,
                          ::testing::Values (MakeUpCase {71, 5, 0.5f, 0.75f, 7.5}, MakeUpCase {102, 5, 0.5f, 0.75f, 7.5},
                                             MakeUpCase {73, 5, 0.5f, 0.75f, 6.0}, MakeUpCase {73, 5, 0.25f, 0.5f, 18.0},
                                             MakeUpCase {104, 5, 0.5f, 0.75f, 12.0}, MakeUpCase {84, 12, 0.5f, 0.75f, 7.5}),
                          [] (const auto& info) { return "Type" + std::to_string (info.param.type) + "_" + std::to_string (info.index); });

//==============================================================================
// Equalisers

namespace
{
/** |H(f)| of a second-order section in double precision. */
double sectionMagnitude (const BiquadSection& s, double f)
{
    const std::complex<double> z1 = std::polar (1.0, -2.0 * M_PI * f / double (s.fs));
    const std::complex<double> num = double (s.b0) + double (s.b1) * z1 + double (s.b2) * z1 * z1;
    const std::complex<double> den = 1.0 - double (s.a1) * z1 - double (s.a2) * z1 * z1;
    return std::abs (num / den);
}

double sectionMagnitude (const BilinSection& s, double f)
{
    const std::complex<double> z1 = std::polar (1.0, -2.0 * M_PI * f / double (s.fs));
    return std::abs ((double (s.b0) + double (s.b1) * z1) / (1.0 - double (s.a1) * z1));
}

/** The response in dB at f of every equaliser and filter section that the unit's model shows. */
double modelSectionsDb (EffModule& unit, double f)
{
    TEffect* model = static_cast<DizudodaWrapper&> (unit).currentHolder()->getModel();
    double m = 1.0;
    if (auto* console = dynamic_cast<TAPI550A*> (model))
        for (const BiquadSection* s : {&console->lowSection(), &console->mid1Section(), &console->mid2Section(),
                                       &console->highSection()})
            m *= sectionMagnitude (*s, f);
    if (auto* strip = dynamic_cast<Neve1084*> (model))
    {
        for (const BiquadSection* s : {&strip->lowSection(), &strip->mid1Section(), &strip->mid2Section(),
                                       &strip->highSection(), &strip->highPassSection(), &strip->lowPassSection()})
            m *= sectionMagnitude (*s, f);
        for (const BilinSection* s : {&strip->lowFirstSection(), &strip->highPassFirstSection(), &strip->lowPassFirstSection()})
            m *= sectionMagnitude (*s, f);
    }
    if (auto* program = dynamic_cast<EQPultecDSP*> (model))
    {
        for (const BiquadSection* s : {&program->lowNetwork(), &program->highPeakSection(), &program->midBand (0),
                                       &program->midBand (1), &program->midBand (2)})
            m *= sectionMagnitude (*s, f);
        m *= sectionMagnitude (program->highShelfSection(), f);
    }
    return dB (m);
}

struct EqCase
{
    const char* name;
    int type;
    /** Settings of both runs, then the knob that changes and its two positions. */
    std::vector<KnobSetting> common;
    int knob;
    float from, to;
    std::vector<double> grid;
    /** The grid frequency where the knob's change is largest: the band the unit should reach. */
    double strongestAt;
};

/** Measured and designed response (dB) at f of a unit with the settings, each relative to nothing. */
std::pair<double, double> eqResponseAt (const EqCase& c, float knobValue, double f)
{
    auto unit = makeStudioUnit (c.type);
    for (const KnobSetting& s : c.common)
        unit->setParameter (s.index, s.value);
    unit->setParameter (c.knob, knobValue);
    const double measured = gainAt (*unit, f, 0.01f);
    return {measured, modelSectionsDb (*unit, f)};
}

void PrintTo (const EqCase& c, std::ostream* os) { *os << c.name; }
} // namespace

class StudioEqResponse : public ::testing::TestWithParam<EqCase>
{
};

// A quiet sine (the saturation stages stay linear) at each grid frequency: the change a knob makes to the unit's
// output equals the change it makes to the response of the model's filter sections.
TEST_P (StudioEqResponse, KnobChangeMatchesTheModelDesign)
{
    const EqCase& c = GetParam();
    double largest = 0.0, strongest = 0.0;
    for (double f : c.grid)
    {
        const auto [measuredFrom, designFrom] = eqResponseAt (c, c.from, f);
        const auto [measuredTo, designTo] = eqResponseAt (c, c.to, f);
        EXPECT_NEAR (measuredTo - measuredFrom, designTo - designFrom, 0.15) << f << " Hz";
        if (std::fabs (measuredTo - measuredFrom) > largest)
        {
            largest = std::fabs (measuredTo - measuredFrom);
            strongest = f;
        }
    }
    EXPECT_GT (largest, 3.0) << "the knob should move the response";
    EXPECT_EQ (strongest, c.strongestAt);
}

INSTANTIATE_TEST_SUITE_P (
    Units, StudioEqResponse,
    ::testing::Values (
        EqCase {"ConsoleMid1Boost", 70, {{9, 0.25f}}, 2, 0.5f, 0.9f, {200.0, 500.0, 800.0, 1500.0, 4000.0}, 800.0},
        EqCase {"ConsoleHighCut", 70, {{11, 0.5f}}, 4, 0.5f, 0.1f, {1000.0, 5000.0, 10000.0, 15000.0}, 10000.0},
        EqCase {"Ap550LowCut", 101, {{8, 0.5f}}, 1, 0.5f, 0.1f, {50.0, 100.0, 200.0, 400.0, 2000.0}, 50.0},
        EqCase {"DeskLowBoost", 72, {{9, 0.66f}}, 2, 0.5f, 0.85f, {40.0, 110.0, 300.0, 1000.0}, 40.0},
        EqCase {"DeskHighPassUnmuted", 72, {}, 7, 0.0f, 0.5f, {50.0, 100.0, 200.0, 1000.0}, 50.0},
        EqCase {"DeskLowPassUnmuted", 72, {}, 8, 1.0f, 0.25f, {2000.0, 8000.0, 12000.0}, 12000.0},
        EqCase {"Nv1084WideMidCut", 103, {{10, 0.4f}, {13, 0.0f}}, 3, 0.5f, 0.15f, {400.0, 1600.0, 5000.0}, 1600.0},
        EqCase {"TwoBandLowBoost", 81, {{2, intToParam (2)}}, 0, 0.0f, 0.75f, {30.0, 60.0, 200.0, 1000.0}, 30.0},
        EqCase {"TwoBandHighBoost", 81, {{5, intToParam (3)}}, 3, 0.0f, 0.8f, {2000.0, 8000.0, 16000.0}, 8000.0},
        EqCase {"MidbandPeak1", 82, {{1, intToParam (2)}}, 0, 0.0f, 0.8f, {200.0, 500.0, 1500.0}, 500.0},
        EqCase {"MidbandDip", 82, {{3, intToParam (5)}}, 2, 0.0f, 0.8f, {700.0, 1500.0, 4000.0}, 1500.0}),
    [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
// Console drive

namespace
{
/** Power of the second and third harmonics relative to the fundamental (dB) of a settled 1 kHz sine through the
    unit, from an FFT whose bin 171 holds the tone exactly. */
double harmonicsDb (EffModule& unit, float peak)
{
    constexpr int kSize = 8192;
    constexpr int kBin = 171;
    const double hz = double (kBin) * kStudioRate / kSize;
    StereoSignal s = studioSine (hz, peak, 1.0);
    runUnit (unit, s);
    std::vector<float> data (s.left.end() - kSize, s.left.end());
    RealFft fft (kSize);
    fft.forward (data.data());
    auto power = [&data] (int bin) { return double (data[2 * bin]) * data[2 * bin] + double (data[2 * bin + 1]) * data[2 * bin + 1]; };
    return 10.0 * std::log10 ((power (2 * kBin) + power (3 * kBin)) / power (kBin));
}
} // namespace

struct BritishDeskCase
{
    int type;
    float micPre;
    float modelGain;
};

struct DriveCase
{
    int type;
    /** Settings of the lighter run, then of the heavier one. */
    std::vector<KnobSetting> light, heavy;
    double moreDb;
};

// The console models' drive: a hotter input, or the mic preamp, adds harmonics to a 0.25 sine.
TEST (StudioConsoleUnits, DriveAddsHarmonics)
{
    const DriveCase cases[] = {
        {70, {{0, 0.0f}}, {{0, 0.5f}}, 10.0},          {70, {{0, 0.5f}}, {{0, 1.0f}}, 10.0},
        {101, {{0, 0.0f}}, {{0, 1.0f}}, 20.0},         {72, {{0, 0.0f}, {1, 0.0f}}, {{0, 1.0f}, {1, 0.0f}}, 15.0},
        {72, {{0, 1.0f}, {1, 0.0f}}, {{0, 1.0f}, {1, 1.0f}}, 4.0}, {103, {{0, 0.0f}, {1, 0.0f}}, {{0, 0.0f}, {1, 1.0f}}, 4.0},
    };
    for (const DriveCase& c : cases)
    {
        auto light = makeStudioUnit (c.type);
        auto heavy = makeStudioUnit (c.type);
        for (const KnobSetting& s : c.light)
            light->setParameter (s.index, s.value);
        for (const KnobSetting& s : c.heavy)
            heavy->setParameter (s.index, s.value);
        const double lightDb = harmonicsDb (*light, 0.25f);
        EXPECT_LT (lightDb, -14.0) << "type " << c.type;
        EXPECT_GT (harmonicsDb (*heavy, 0.25f), lightDb + c.moreDb) << "type " << c.type;
    }
}

// "HPF" at 0 and "LPF" at 1 take their filters out; one step inside the ends puts them back.
TEST (StudioConsoleUnits, DeskFilterKnobEndsMuteTheFilters)
{
    auto unit = makeStudioUnit (72);
    auto relative = [&unit] (double hz) { return gainAt (*unit, hz, 0.01f) - gainAt (*unit, 1000.0, 0.01f); };
    unit->setParameter (7, 0.0f);
    unit->setParameter (8, 1.0f);
    const double lowMuted = relative (30.0), highMuted = relative (17000.0);
    EXPECT_GT (highMuted, -0.5);
    unit->setParameter (7, 0.01f);
    unit->setParameter (8, 0.99f);
    EXPECT_LT (relative (30.0), lowMuted - 4.0);
    EXPECT_LT (relative (17000.0), highMuted - 6.0);
}

// "Input" and "Mic Pre" set the model's one gain: 0.4 x Input, plus 0.6 with the preamp on.
TEST (StudioConsoleUnits, DeskInputAndMicPreShareTheModelGain)
{
    for (const BritishDeskCase c : {BritishDeskCase {72, 1.0f, 0.8f}, BritishDeskCase {72, 0.0f, 0.2f}, BritishDeskCase {103, 1.0f, 0.8f}})
    {
        auto unit = makeStudioUnit (c.type);
        unit->setParameter (0, 0.5f);
        unit->setParameter (1, c.micPre);
        Neve1084 reference;
        reference.setParameter (Neve1084::kGain, c.modelGain, 0);
        const auto* model = static_cast<Neve1084*> (static_cast<DizudodaWrapper&> (*unit).currentHolder()->getModel());
        EXPECT_FLOAT_EQ (model->inputGainTargetValue(), reference.inputGainTargetValue()) << "type " << c.type;
        EXPECT_EQ (model->colourationOn(), reference.colourationOn()) << "type " << c.type;
    }
}

//==============================================================================
// Value texts and settings that reach the models

TEST (StudioUnits, ValueTextsFollowTheUnitsCurves)
{
    struct Case
    {
        int type, index;
        float value;
        const char* text;
        const char* label;
    };
    const Case cases[] = {
        {70, 9, 0.25f, "800", "Hz"},  {70, 8, 1.0f, "400", "Hz"},    {70, 11, 0.5f, "10000", "Hz"},
        {70, 1, 0.75f, "6.0", "dB"},  {72, 0, 0.25f, "-6.0", "dB"},  {72, 2, 1.0f, "16.0", "dB"},
        {72, 7, 0.5f, "100", "Hz"},   {72, 10, 0.4f, "1600", "Hz"},  {72, 8, 0.75f, "14000", "Hz"},
        {81, 0, 0.5f, "3.00", nullptr}, {81, 1, 1.0f, "10.00", nullptr}, {81, 9, 0.0f, "Sharp", nullptr},
        {81, 9, 1.0f, "Broad", nullptr}, {83, 2, 0.0f, "OFF", ""},    {83, 2, 0.5f, "50.00", "%"},
        {73, 3, 1.0f, "7.00", nullptr}, {73, 4, 0.0f, "1.00", nullptr}, {73, 5, 0.5f, "0.00", "dB"},
        {73, 5, 0.75f, "6.00", "dB"}, {73, 5, 0.0f, "-inf", "dB"},   {73, 11, 1.0f, "-15.00", nullptr},
    };
    for (const Case& c : cases)
    {
        auto unit = makeStudioUnit (c.type);
        unit->setParameter (c.index, c.value);
        char text[64] = {}, label[64] = {};
        unit->getParameterDisplay (c.index, text, EffModule::kShowCurrentValue);
        unit->getParameterLabel (c.index, label);
        EXPECT_STREQ (text, c.text) << "type " << c.type << " parameter " << c.index;
        if (c.label != nullptr)
        {
            EXPECT_STREQ (label, c.label) << "type " << c.type << " parameter " << c.index;
        }
    }
}

// Both sections of the variable-mu model follow one knob: "Constant" entry "3" reaches both Mode parameters as
// 0.5 (mode 3 of 0..5, rounded), and the "Studio" positions pick Models 1, 0 and 2.
TEST (StudioUnits, VariMuKnobsReachBothSections)
{
    auto fc670 = makeStudioUnit (102);
    fc670->setParameter (4, intToParam (2));
    const auto* model = static_cast<Fairchild670*> (static_cast<DizudodaWrapper&> (*fc670).currentHolder()->getModel());
    EXPECT_EQ (model->section (0).mode, 3);
    EXPECT_EQ (model->section (1).mode, 3);

    auto tube = makeStudioUnit (71);
    const auto* tubeModel = static_cast<Fairchild670*> (static_cast<DizudodaWrapper&> (*tube).currentHolder()->getModel());
    const int expected[] = {1, 0, 2, 0};
    for (int n = 0; n < 4; ++n)
    {
        tube->setParameter (2, intToParam (n));
        EXPECT_EQ (tubeModel->section (0).model, expected[n]) << "studio " << n;
        EXPECT_EQ (tubeModel->section (1).model, expected[n]) << "studio " << n;
    }
}
