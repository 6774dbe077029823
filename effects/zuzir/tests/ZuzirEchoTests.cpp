#include "effects/zuzir/ZuzirChorus.h"
#include "effects/zuzir/ZuzirDualFilterDelay.h"
#include "effects/zuzir/ZuzirOilCan.h"
#include "effects/zuzir/tests/ZuzirSpaceTestSupport.h"
#include "foundation/ChoiceValues.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

using namespace zuzir_test;

namespace
{
/** The frame of the first echo of an impulse in the left channel, searched up to `limit` frames. */
size_t firstEcho(EffModule& unit, size_t limit, size_t preroll = 0)
{
    Stereo settle(preroll);
    run(unit, settle);
    Stereo s = impulse(limit);
    run(unit, s);
    return peakIndex(s.left, 1, limit);
}
} // namespace

//==============================================================================
struct OilCanEcho
{
    float rate;
    int mode;
    float variSpeed;
};

class ZuzirOilCanEcho : public ::testing::TestWithParam<OilCanEcho>
{
};

TEST_P(ZuzirOilCanEcho, RepeatsAfterOneTurnOfTheLoop)
{
    const OilCanEcho c = GetParam();
    CZuzir_OilCan unit;
    unit.setSampleRate(c.rate);
    const float settings[12] = {1.0f, c.variSpeed, 0.0f,           intToParam(c.mode),
                                0.0f, 0.1f,        intToParam(40), 0.0f,
                                0.0f, 0.0f,        0.0f,           0.5f};
    for (int k = 0; k < 12; ++k)
        unit.setParameter(k, settings[k]);

    // Loops of four, two, one and half a second at the rate, read at the mean speed base + 0.5.
    const double loop[4] = {4.0 * c.rate, 2.0 * c.rate, c.rate, 0.5 * c.rate};
    const double expected = loop[c.mode] / (10.0 - 9.0 * c.variSpeed + 0.5);
    const size_t found = firstEcho(unit, size_t(expected * 1.2) + 1000);
    EXPECT_NEAR(double(found), expected, expected * 0.01 + 4.0);
}

INSTANTIATE_TEST_SUITE_P(ModesAndSpeeds, ZuzirOilCanEcho,
                         ::testing::Values(OilCanEcho{44100.0f, 0, 1.0f}, OilCanEcho{44100.0f, 1, 0.5f},
                                           OilCanEcho{44100.0f, 2, 0.725f}, OilCanEcho{44100.0f, 3, 0.0f},
                                           OilCanEcho{96000.0f, 2, 0.725f}, OilCanEcho{8000.0f, 1, 0.2f}));

TEST(ZuzirOilCan, FactoryProgramsSelectTheMenuItemsTheyName)
{
    CZuzir_OilCan unit;
    struct Expected
    {
        const char* name;
        const char* mode;
        const char* year;
    };
    const Expected programs[] = {{"1980 Delay", "DELAY 1", "1980"},
                                 {"2004 Echo", "ECHO 2", "2000"},
                                 {"1984 Delay", "DELAY 2", "1980"},
                                 {"1964 Echo", "ECHO 2", "1960"}};
    for (int p = 0; p < 4; ++p)
    {
        unit.setProgram(p);
        char name[64] = "", mode[64] = "", year[64] = "";
        unit.getProgramName(name);
        unit.getParameterDisplay(3, mode, EffModule::kShowCurrentValue);
        unit.getParameterDisplay(6, year, EffModule::kShowCurrentValue);
        EXPECT_STREQ(programs[p].name, name);
        EXPECT_STREQ(programs[p].mode, mode) << programs[p].name;
        EXPECT_STREQ(programs[p].year, year) << programs[p].name;
    }
    // Program 0 holds DELAY 1 as its menu value, which the menu decodes to the same item.
    unit.setProgram(0);
    EXPECT_EQ(intToParam(2), unit.getParameter(3));
}

//==============================================================================
struct RadioEcho
{
    float rate;
    float hostTempo;
    float tempoSync;
    int leftItem;
    double expectedMs;
};

class ZuzirRadioDelayEcho : public ::testing::TestWithParam<RadioEcho>
{
};

TEST_P(ZuzirRadioDelayEcho, RepeatsAfterTheNoteValueAtTheTempo)
{
    const RadioEcho c = GetParam();
    CZuzir_DualFilterDelay unit;
    unit.setSampleRate(c.rate);
    unit.setTempo(c.hostTempo);
    // Wide band (20 Hz up to the top), no feedback, the clean input into the line, channels apart.
    const float settings[12] = {1.0f,        0.0f,          1.0f, 0.0f, intToParam(c.leftItem),
                                c.tempoSync, intToParam(8), 0.0f, 1.0f, 0.0f,
                                1.0f,        0.5f};
    for (int k = 0; k < 12; ++k)
        unit.setParameter(k, settings[k]);
    const double expected = std::floor(c.expectedMs * 0.001 * c.rate);
    // The wet gain glides in over 500 frames before the impulse.
    const size_t found = firstEcho(unit, size_t(expected) + 2000, 1024);
    EXPECT_NEAR(double(found), expected, 3.0);
}

INSTANTIATE_TEST_SUITE_P(
    NoteValuesAndTempos, ZuzirRadioDelayEcho,
    ::testing::Values(RadioEcho{44100.0f, 120.0f, 0.0f, 10, 500.0},       // "1/4" at the host's 120 BPM
                      RadioEcho{44100.0f, 90.0f, 0.0f, 17, 500.0},        // "1/8 dot" at 90 BPM
                      RadioEcho{44100.0f, 90.0f, 0.17391305f, 10, 500.0}, // the unit's own 120 BPM
                      RadioEcho{48000.0f, 150.0f, 0.0f, 21, 400.0 / 3.0}, // "1/8 T" at 150 BPM
                      RadioEcho{384000.0f, 120.0f, 0.0f, 8, 2000.0}));    // "1/1": 768000 frames

TEST(ZuzirRadioDelay, LinesHoldTenSecondsAtEveryRateAndRateZeroIsRefused)
{
    for (float rate : {8000.0f, 44100.0f, 192000.0f, 384000.0f})
    {
        CDualFilterDelay kernel(44100);
        ASSERT_TRUE(kernel.setSampleRate(rate));
        EXPECT_EQ(int(rate) * 10, kernel.getLineLength()) << rate;
        // Ten seconds of delay read back inside the line.
        kernel.setParameter(1, 10000.0f);
        kernel.setParameter(3, 1.0f);
        for (int i = 0; i < 1000; ++i)
            EXPECT_TRUE(std::isfinite(kernel.process(0, 0.5f)));
    }
    CDualFilterDelay kernel(44100);
    EXPECT_FALSE(kernel.setSampleRate(0.0f));
    EXPECT_FALSE(kernel.setSampleRate(std::numeric_limits<float>::quiet_NaN()));
    EXPECT_EQ(441000, kernel.getLineLength());
    EXPECT_EQ(44100, kernel.getSampleRate());
}

TEST(ZuzirRadioDelay, LowPassAboveHalfTheRateStaysAWideLowPass)
{
    // 21900 x^2 + 100 Hz reaches 22000 Hz, far above half of 8 kHz.
    CDualFilterDelay kernel(8000);
    kernel.setParameter(4, 1.0f);
    const BiquadSection& lowPass = kernel.getSection(0, 1);
    EXPECT_NEAR(1.0f, lowPass.magnitudeAt(100.0f), 0.02f);
    EXPECT_GT(lowPass.magnitudeAt(3200.0f), 0.7f);
    EXPECT_LT(std::fabs(lowPass.a2), 1.0f);
}

//==============================================================================
class ZuzirChorusBpmEcho : public ::testing::TestWithParam<float>
{
};

TEST_P(ZuzirChorusBpmEcho, EchoesAQuarterNoteAtTheHostTempo)
{
    const float bpm = GetParam();
    CZuzir_Chorus unit;
    unit.setTempo(bpm);
    // BPM mode, "1/4", no sweep (depth 0), no feedback, only the wet signal, channels apart.
    const float delay = 0.15f;
    const float settings[14] = {1.0f, delay, 0.0f, 0.0f,          0.0f, intToParam(3), 0.0f,
                                0.0f, 0.0f,  1.0f, intToParam(1), 1.0f, 0.5f,          0.0f};
    for (int k = 0; k < 14; ++k)
        unit.setParameter(k, settings[k]);

    // The range in samples: a beat and a beat less 5 - 4.75x ms, k = fs div 1000 samples per ms.
    const double beatMs = 60000.0 / bpm;
    const double k = 44.0;
    const double maximum = std::floor(beatMs * k);
    const double minimum = std::floor((beatMs - (5.0 - 4.75 * delay)) * k);
    const double expected = 0.5 * (maximum - minimum) + minimum;
    const size_t found = firstEcho(unit, size_t(expected) + 2000, 2048);
    EXPECT_NEAR(double(found), expected, 2.0);
}

INSTANTIATE_TEST_SUITE_P(Tempos, ZuzirChorusBpmEcho, ::testing::Values(120.0f, 90.0f, 200.0f));

TEST(ZuzirChorus, TempoOfZeroOrNaNLeavesTheEchoRangeAsItWas)
{
    CChorus kernel(44100);
    kernel.setParameter(4, 1.0f);
    kernel.setParameter(5, 0.15f);
    const int minimum = kernel.getMinimumTarget(), maximum = kernel.getMaximumTarget();
    for (float bps :
         {0.0f, -2.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()})
    {
        kernel.setTempo(bps);
        EXPECT_EQ(2.0f, kernel.getBeatsPerSecond());
        EXPECT_EQ(minimum, kernel.getMinimumTarget());
        EXPECT_EQ(maximum, kernel.getMaximumTarget());
    }
    // A fast tempo keeps the range within the line and ordered.
    kernel.setTempo(1000.0f);
    EXPECT_GE(kernel.getMinimumTarget(), 0);
    EXPECT_LE(kernel.getMinimumTarget(), kernel.getMaximumTarget());
}
