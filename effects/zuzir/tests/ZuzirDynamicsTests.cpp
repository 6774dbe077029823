#include "effects/rack/EffectTypeRegistry.h"
#include "effects/zuzir/ZuzirGate.h"
#include "effects/zuzir/ZuzirModernCompressor.h"
#include "effects/zuzir/ZuzirPeakRmsUnits.h"
#include "effects/zuzir/ZuzirTapeSlammer.h"
#include "effects/zuzir/ZuzirUnits.h"
#include "foundation/ChoiceValues.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr double kPi = 3.14159265358979323846;

std::unique_ptr<ZuzirUnit> makeDynamicsUnit(int type)
{
    static const bool registered = []
    {
        registerZuzirDynamicsUnits();
        return true;
    }();
    (void)registered;
    return std::unique_ptr<ZuzirUnit>(dynamic_cast<ZuzirUnit*>(createEffectUnit(type)));
}

/** Runs a mono signal through both channels of a unit in blocks of 128; returns the left output. */
std::vector<float> run(ZuzirUnit& unit, const std::vector<float>& input)
{
    std::vector<float> left = input, right = input;
    for (size_t at = 0; at < input.size(); at += 128)
    {
        const int n = int(std::min<size_t>(128, input.size() - at));
        float* channels[2] = {left.data() + at, right.data() + at};
        unit.process(channels, n);
    }
    return left;
}

std::vector<float> sine(double amplitude, double hz, double rate, size_t frames)
{
    std::vector<float> s(frames);
    for (size_t i = 0; i < frames; ++i)
        s[i] = float(amplitude * std::sin(2.0 * kPi * hz * double(i) / rate));
    return s;
}

double rmsOfTail(const std::vector<float>& s, size_t tail)
{
    double sum = 0.0;
    for (size_t i = s.size() - tail; i < s.size(); ++i)
        sum += double(s[i]) * s[i];
    return std::sqrt(sum / double(tail));
}

std::string text(ZuzirUnit& unit, int index)
{
    char t[64] = "";
    unit.getParameterDisplay(index, t, 0.0f);
    return t;
}

//==============================================================================
TEST(ZuzirDynamics, FactoryBuildsTheUnitsWithTheirFirstPrograms)
{
    struct Case
    {
        int type;
        const char* name;
        const char* product;
        const char* program0;
        int count;
    };
    const Case cases[] = {{1, "Tube Limiter", "Tube Limiter", "Hard RMS Limiter", 6},
                          {2, "Tape Slammer", "Tape Slammer", "Hard RMS Limiter", 9},
                          {3, "Modern Compressor", "Modern Compressor", "RMS Compressor", 7},
                          {4, "Vintage Compressor", "Vintage Compressor", "Hard RMS Compressor", 7},
                          {5, "Gate Ezuvazaz", "Zuzir Noise Gate", "Noise Gate", 5}};
    for (const auto& c : cases)
    {
        auto unit = makeDynamicsUnit(c.type);
        ASSERT_NE(unit, nullptr) << c.type;
        char t[64] = "";
        unit->getEffectName(t);
        EXPECT_STREQ(c.name, t);
        unit->getProductString(t);
        EXPECT_STREQ(c.product, t);
        unit->getProgramName(t);
        EXPECT_STREQ(c.program0, t);
        EXPECT_EQ(c.count, unit->getNumParams());
        EXPECT_EQ(c.count, getEffectParamCount(c.type));
        EXPECT_EQ(7, unit->getNumPrograms());
    }
}

TEST(ZuzirDynamics, ProgramsOutsideTheBankAndStringSettersLeaveTheUnitAsItWas)
{
    for (int type = 1; type <= 5; ++type)
    {
        auto unit = makeDynamicsUnit(type);
        unit->setProgram(3);
        std::vector<float> before;
        for (int k = 0; k < unit->getNumParams(); ++k)
            before.push_back(unit->getParameter(k));
        for (int p : {7, -1})
        {
            unit->setProgram(p);
            EXPECT_EQ(3, unit->getProgram()) << type;
            for (int k = 0; k < unit->getNumParams(); ++k)
                EXPECT_EQ(before[size_t(k)], unit->getParameter(k)) << type << " parameter " << k;
        }
        const int knob = type == 1 ? 1 : 0; // the tube limiter's 0 is its LIMIT switch
        EXPECT_TRUE(unit->string2parameter(knob, "2.5"));
        EXPECT_EQ(1.0f, unit->getParameter(knob)) << type;
        EXPECT_EQ(1.0f, unit->getProgramRecord(3).values[knob]) << type;
    }
}

/** The value texts of factory programs, as the programs' native values give them. */
TEST(ZuzirDynamics, ProgramTextsShowTheirNativeValues)
{
    struct Case
    {
        int type;
        int program;
        std::vector<std::string> texts;
    };
    const Case cases[] = {
        {3, 0, {"-24.1", "2.0 :1", "0.6", "RMS", "112.0", "240.0", "ON"}},
        {3, 3, {"-22.5", "2.0 :1", "0.3", "PEAK", "11.4", "37.2", "ON"}},
        {2, 0, {"0.0", "50.0", "-9.1", "112.0", "240.0", "0.6", "", "ON", "RMS"}},
        {2, 1, {"0.0", "Dark", "-7.0", "10.0", "600.0", "1.0", "", "ON", "RMS"}},
        {1, 4, {"ON", "-15.6", "0.9", "PEAK", "11.4", "37.2"}},
        {4, 4, {"-27.6", "4.7 :1", "2.5", "PEAK", "22.4", "400.2", "ON"}},
        {5, 1, {"0.00", "2.28", "0.00", "250.00", "-90.00"}},
    };
    for (const auto& c : cases)
    {
        auto unit = makeDynamicsUnit(c.type);
        unit->setProgram(c.program);
        for (size_t k = 0; k < c.texts.size(); ++k)
            EXPECT_EQ(c.texts[k], text(*unit, int(k))) << "type " << c.type << " program " << c.program << " " << k;
    }
    auto tape = makeDynamicsUnit(2);
    tape->setParameter(1, 0.0f);
    EXPECT_EQ("Bright", text(*tape, 1));
    tape->setParameter(1, 0.3f);
    EXPECT_EQ(0.3f, tape->getParameter(1));
    EXPECT_EQ("70.0", text(*tape, 1));
    auto modern = makeDynamicsUnit(3);
    for (float x : {0.02f, 1.0f})
    {
        modern->setParameter(3, x);
        EXPECT_EQ("RMS", text(*modern, 3));
    }
    modern->setParameter(3, 0.0f);
    EXPECT_EQ("PEAK", text(*modern, 3));
}

//==============================================================================
/**
    A 1 kHz sine, RMS detection with equal attack and release (100 ms) so the envelope settles on
    the mean square, make-up 0 and LIMIT off: the gain in dB of a loud and a quiet sine against
    each unit's own law, with v the sine's RMS (threshold x = 0.5, ratio x = 0.5).
*/
TEST(ZuzirDynamics, CompressorsReduceALoudSineByTheirLaw)
{
    const float attack100 = float(std::sqrt(99.9 / 399.9));
    const float release100 = float(std::sqrt(90.0 / 4990.0));
    struct Case
    {
        int type;
        int threshold, ratio, gain, mode, attack, release, limit;
        double (*expectedDb)(double rms);
    };
    const Case cases[] = {
        {1, 1, -1, 2, 3, 4, 5, 0, [](double v) { return v >= 1.0 / 15.0 ? 20.0 * std::log10(1.0 / 15.0 / v) : 0.0; }},
        {2, 2, -1, 5, 8, 3, 4, 7, [](double v) { return v >= 1.0 / 15.0 ? 20.0 * std::log10(1.0 / 15.0 / v) : 0.0; }},
        {4, 0, 1, 2, 3, 4, 5, 6,
         [](double v) { return v >= 1.0 / 15.0 ? -0.1 * 3.25 * 20.0 * std::log10(v * 15.0) : 0.0; }},
        {3, 0, 1, 2, 3, 4, 5, 6,
         [](double v)
         {
             const double levelDb = 20.0 * std::log10(v);
             const double ratio = 1.0 + 7.0 * 0.25;
             return levelDb > -16.0 ? std::min(0.0, (ratio - 1.0) / ratio * (-15.0 - levelDb)) : 0.0;
         }},
    };
    for (const auto& c : cases)
        for (double amplitude : {0.8, 0.3, 0.05})
        {
            auto unit = makeDynamicsUnit(c.type);
            unit->setParameter(c.threshold, 0.5f);
            if (c.ratio >= 0) unit->setParameter(c.ratio, 0.5f);
            unit->setParameter(c.gain, 0.0f);
            unit->setParameter(c.mode, intToParam(1));
            unit->setParameter(c.attack, attack100);
            unit->setParameter(c.release, release100);
            unit->setParameter(c.limit, 0.0f);
            if (c.type == 2)
            {
                unit->setParameter(0, 0.0f); // no saturation
                unit->setParameter(1, 0.0f); // brightest tone
            }
            const auto in = sine(amplitude, 1000.0, 44100.0, 44100);
            const auto out = run(*unit, in);
            const double measured = 20.0 * std::log10(rmsOfTail(out, 11025) / rmsOfTail(in, 11025));
            EXPECT_NEAR(c.expectedDb(amplitude / std::sqrt(2.0)), measured, 0.1)
                << "type " << c.type << " amplitude " << amplitude;
        }
}

//==============================================================================
/**
    A stepped 2 kHz sine (loud, quiet, loud) through the gate at these settings (threshold
    0.64, attack 1.05 ms, hold 20 ms, release 52.9 ms, range −90 dB), against a model of its
    level follower and straight ramps: open until the hold has passed after the level fell
    below the threshold, a straight fall over the release, and once the level returns a straight
    rise over the attack from the gain the release had reached. The signal returns once after
    the gate has shut and once halfway down its release; at 88.2 kHz every length doubles.
*/
TEST(ZuzirDynamics, GateFollowsItsLevelCurve)
{
    for (int rate : {44100, 88200})
        for (double returnAt : {2.0, 0.5}) // when the signal returns, in release lengths after the hold
        {
            SCOPED_TRACE(std::to_string(rate) + " Hz, return after " + std::to_string(returnAt));
            CZuzir_Gate201 gate;
            gate.setSampleRate(float(rate));
            const float settings[] = {0.64f, 0.0488f, 0.1f, 0.1149f, 0.0f};
            for (int k = 0; k < 5; ++k)
                gate.setParameter(k, settings[k]);

            const double threshold = 0.35 * 0.64 * 0.64 * 0.64;
            const double pole = std::pow(0.99, 44100.0 / rate);
            const double holdLength = rate * 2000.0 * 0.1 * 0.1 / 1000.0;
            const double releaseLength = rate * (0.1 + 3999.9 * 0.1149 * 0.1149) / 1000.0;
            const double attackLength = rate * (0.1 + 399.9 * 0.0488 * 0.0488) / 1000.0;

            // The level falls below the threshold a little after the quiet part begins.
            const int loud = rate / 5;
            const int quiet = int(holdLength + returnAt * releaseLength);
            const int total = loud + quiet + rate / 10;
            std::vector<float> input;
            for (int n = 0; n < total; ++n)
            {
                const double amplitude = n < loud || n >= loud + quiet ? 0.5 : 0.02;
                input.push_back(float(amplitude * std::sin(2.0 * kPi * 2000.0 * n / rate)));
            }
            std::vector<double> level(input.size());
            double e = 0.0;
            for (size_t n = 0; n < input.size(); ++n)
                level[n] = e = pole * e + (1.0 - pole) * std::fabs(double(input[n]));
            int fell = -1, rose = -1;
            for (int n = loud; n < total && rose < 0; ++n)
            {
                if (fell < 0 && level[size_t(n)] < threshold) fell = n;
                if (n >= loud + quiet && level[size_t(n)] >= threshold) rose = n;
            }
            ASSERT_GT(fell, loud);
            ASSERT_GT(rose, loud + quiet);
            const int closes = fell + int(std::floor(holdLength));
            auto released = [&](int n) { return std::max(0.0, 1.0 - (n - closes) / releaseLength); };
            const int rampStart = int(attackLength * released(rose - 1));

            for (int n = 0; n < total; ++n)
            {
                float left = input[size_t(n)], right = left;
                float* channels[2] = {&left, &right};
                gate.process(channels, 1);
                double expected = 1.0;
                if (n >= closes && n < rose)
                    expected = released(n);
                else if (n >= rose)
                    expected = std::min(1.0, (rampStart + n - rose + 1) / attackLength);
                ASSERT_NEAR(expected, gate.getKernel().getGain(0), 2e-3) << "sample " << n;
                ASSERT_EQ(gate.getKernel().getGain(0), gate.getKernel().getGain(1));
            }
            EXPECT_TRUE(gate.getKernel().isOpen(0));
        }
}

/** The gate at threshold 0 never closes: the output is the input plus the denormal offset. */
TEST(ZuzirDynamics, GateAtThresholdZeroPassesTheInput)
{
    CZuzir_Gate201 gate;
    gate.setProgram(1); // threshold 0, range −90 dB
    std::vector<float> input(44100, 0.0f);
    input[100] = 0.5f;
    const auto out = run(gate, input);
    for (size_t n = 0; n < input.size(); ++n)
        ASSERT_EQ(input[n] + 1e-24f, out[n]) << n;
}

/** The modern compressor's gain moves only on every fourth frame of a channel. */
TEST(ZuzirDynamics, ModernCompressorRefreshesEveryFourthFrame)
{
    CZuzir_ModernCP unit;
    const float settings[] = {1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}; // peak, fastest, LIMIT off
    for (int k = 0; k < 7; ++k)
        unit.setParameter(k, settings[k]);
    const std::vector<float> input(64, 0.5f);
    const auto out = run(unit, input);
    std::vector<float> gain;
    for (float y : out)
        gain.push_back(y / 0.5f);
    for (size_t n = 1; n < gain.size(); ++n)
        if (n % 4 != 3)
        {
            EXPECT_EQ(gain[n - 1], gain[n]) << n;
        }
    EXPECT_LT(gain.back(), 0.5f) << "a level 54 dB above the threshold is compressed";
}

/** The tape drive: small signals raised by L/θ, loud ones held at L; the input buffer keeps the driven samples. */
TEST(ZuzirDynamics, TapeDriveClipsAndWritesBack)
{
    CZuzir_TapeSlammer unit;
    const float settings[] = {1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}; // no dynamics, bright
    for (int k = 0; k < 9; ++k)
        unit.setParameter(k, settings[k]);
    const double theta = std::pow(10.0, -0.8);
    const double level = 0.9 * std::pow(0.8, 10.0) + 0.1;
    struct Case
    {
        float in;
        double out;
    };
    for (const Case c : {Case{0.05f, 0.05 * level / theta}, Case{2.0f, level}, Case{-2.0f, -level}})
    {
        unit.reset();
        std::vector<float> in(256, c.in), out(256, 0.0f), right(256, c.in), outRight(256, 0.0f);
        float* ins[2] = {in.data(), right.data()};
        float* outs[2] = {out.data(), outRight.data()};
        unit.processReplacing(ins, outs, 256);
        EXPECT_NEAR(c.out, out.back(), 1e-5) << c.in;
        EXPECT_EQ(out.back(), in.back()) << "the driven sample is written back";
        // Two one-poles with b = 0.99 after a reset: the first output is b²·the driven sample.
        EXPECT_NEAR(0.99 * 0.99 * c.out, out[0], 1e-5) << c.in;
    }
}
/** The host's rate reaches the kernel: at twice the rate the same step response takes twice the samples. */
TEST(ZuzirDynamics, TubeLimiterKeepsItsTimesAtAnyRate)
{
    std::vector<float> responses[2];
    const int rates[2] = {44100, 88200};
    for (int r = 0; r < 2; ++r)
    {
        CZuzir_FA770 unit;
        unit.setSampleRate(float(rates[r]));
        const float settings[] = {0.0f, 1.0f, 0.0f, 0.0f, 0.3f, 0.3f}; // LIMIT off, T = 1/60, peak
        for (int k = 0; k < 6; ++k)
            unit.setParameter(k, settings[k]);
        responses[r] = run(unit, std::vector<float>(size_t(rates[r] / 10), 0.5f));
    }
    for (size_t n = 0; n < responses[0].size(); n += 50)
        EXPECT_NEAR(responses[0][n], responses[1][2 * n + 1], 2e-4 * responses[0][n]) << n;
    EXPECT_NEAR(1.0 / 60.0, responses[1].back(), 1e-6);
}
} // namespace
