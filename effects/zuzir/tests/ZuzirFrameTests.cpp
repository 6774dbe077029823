/*
 * Checks the shared frame of the effect units through a small probe, then the helper functions and
 * dynamics kernels that units build on. The probe derives from ZuzirUnit, hands it a parameter
 * table and a bank, and overrides the hooks for rendering, parameter changes, display text and
 * sample rate. Tests call the public methods and compare three places a value can live: the
 * current parameter, the record of the selected program and the probe's own level. The kernel
 * tests call the functions directly and compare with closed-form results.
 */
#include "effects/zuzir/ZuzirKernel.h"
#include "effects/zuzir/ZuzirUnit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace
{
// The null entry ends the menu: item 2 is refused by menuText, while items 0 and 1 have texts.
const char* const kModes[] = {"A", "B", nullptr};
// The table defaults 0.25 and 0.02 differ from the values of each program in the bank, so a test
// can tell which of the two a parameter came from.
const ZuzirParam kParams[] = {
    {"Level", kZuzirKnob, 0.25f, "dB"},
    {nullptr, kZuzirSpacer, 0.0f, nullptr},
    {"Mode", kZuzirMenu, 0.02f, "", kModes},
};
const ZuzirDescription kInfo{"Frame Probe", "Probe Product", 7, 3, kParams, 1};

/** A unit whose kernel multiplies by its level; it shows the level ×100. */
class ProbeUnit : public ZuzirUnit
{
public:
    ProbeUnit() : ZuzirUnit(kInfo)
    {
        const float defaults[] = {0.5f, 0.0f, 0.0f};
        const float loud[] = {1.0f, 0.0f, 0.02f};
        // The leading 2 is the program slot. Slots without a factory entry carry the name "Plain"
        // and the default values.
        const FactoryProgram factory[] = {{2, "Loud", loud}};
        loadBank(defaults, "Plain", factory, 1);
    }

    int rateSeen = 0;
    float level = 0.0f;

protected:
    void render(float* const* in, float* const* out, int frames, int channels, bool replacing) override
    {
        // The base helper walks the channels and chooses between replacing and adding, so the
        // lambda only maps one sample.
        forEachSample(in, out, frames, channels, replacing, [this](int, float x) { return x * level; });
    }
    void applyParameter(int index, float x) override
    {
        // Only index 0 reaches the sound. The base stores the other values itself, which is why
        // parameter 2 still reads back.
        if (index == 0) level = x;
    }
    void displayText(int index, char* text) override { std::snprintf(text, 64, "%.1f", index == 0 ? level * 100 : 0); }
    void sampleRateChanged(int rate) override { rateSeen = rate; }
};

TEST(ZuzirFrame, NewUnitStandsAtTheDefaultsWithItsBankIntact)
{
    ProbeUnit unit;
    char text[64] = "";
    unit.getProgramName(text);
    EXPECT_STREQ("Plain", text);
    // A new unit takes its current values from the parameter table, not from program 0: 0.25 here
    // against 0.5 in the record. Only setProgram(0) copies the record over them.
    EXPECT_EQ(0.25f, unit.getParameter(0));
    EXPECT_EQ(0.25f, unit.level);
    EXPECT_EQ(0.02f, unit.getParameter(2));
    EXPECT_EQ(0.5f, unit.getProgramRecord(0).values[0]);
    unit.setProgram(0);
    EXPECT_EQ(0.5f, unit.getParameter(0));
    EXPECT_EQ(0.0f, unit.getParameter(2));
    EXPECT_EQ(0.0f, unit.getParameter(1)); // spacer
    ASSERT_TRUE(unit.getProgramNameIndexed(0, 2, text));
    EXPECT_STREQ("Loud", text);
    EXPECT_FALSE(unit.getProgramNameIndexed(0, 7, text));
    EXPECT_FALSE(unit.getProgramNameIndexed(0, -1, text));
}

TEST(ZuzirFrame, ProgramOutsideTheBankChangesNothing)
{
    ProbeUnit unit;
    // An edited value makes a silent reload of program 0 visible, since that would bring back 0.5.
    unit.setParameter(0, 0.75f);
    for (int p : {7, -1, 1000})
    {
        unit.setProgram(p);
        EXPECT_EQ(0, unit.getProgram());
        EXPECT_EQ(0.75f, unit.getParameter(0));
    }
    unit.setProgram(2);
    EXPECT_EQ(2, unit.getProgram());
    EXPECT_EQ(1.0f, unit.getParameter(0));
    EXPECT_EQ(1.0f, unit.level);
}

TEST(ZuzirFrame, ParametersReadBackExactlyAndAreRecorded)
{
    ProbeUnit unit;
    // Edits go into the record of the selected program, so selecting 3 first must leave record 0
    // alone.
    unit.setProgram(3);
    for (float x : {0.0f, 0.123456f, 0.02f, 1.0f})
    {
        unit.setParameter(2, x);
        EXPECT_EQ(x, unit.getParameter(2));
        EXPECT_EQ(x, unit.getProgramRecord(3).values[2]);
    }
    unit.setParameter(0, std::nanf(""));
    // Values above the range are clamped, so 3 ends as 1.
    unit.setParameter(0, 3.0f);
    EXPECT_EQ(1.0f, unit.getParameter(0));
    unit.setParameter(7, 0.5f); // outside the table: ignored
    EXPECT_EQ(0.0f, unit.getParameter(7));
    EXPECT_EQ(0.5f, unit.getProgramRecord(0).values[0]) << "program 0 untouched";
}

TEST(ZuzirFrame, String2ParameterClampsAndRefuses)
{
    struct Case
    {
        const char* text;
        bool accepted;
        float value;
    };
    // Numbers outside 0..1 are accepted and clamped, and leading blanks are skipped. Text that
    // gives no finite number is refused and leaves both the parameter and its record at program
    // 0's 0.5.
    const Case cases[] = {{"2.5", true, 1.0f}, {"-3", true, 0.0f}, {" 0.25", true, 0.25f},
                          {"abc", false, 0.5f}, {"", false, 0.5f}, {"nan", false, 0.5f}};
    for (const auto& c : cases)
    {
        // A fresh unit for each case keeps an accepted value from leaking into the next refused
        // one.
        ProbeUnit unit;
        unit.setProgram(0);
        EXPECT_EQ(c.accepted, unit.string2parameter(0, c.text)) << c.text;
        EXPECT_EQ(c.value, unit.getParameter(0)) << c.text;
        EXPECT_EQ(c.value, unit.getProgramRecord(0).values[0]) << c.text;
    }
    ProbeUnit unit;
    unit.setProgram(0);
    // A null text is answered with true but changes nothing, unlike the empty string, which is
    // refused.
    EXPECT_TRUE(unit.string2parameter(0, nullptr));
    EXPECT_EQ(0.5f, unit.getParameter(0));
    EXPECT_FALSE(unit.string2parameter(1, "0.5")); // spacer
    EXPECT_FALSE(unit.string2parameter(3, "0.5"));
}

TEST(ZuzirFrame, ProgramNameStaysWithinItsBuffer)
{
    ProbeUnit unit;
    // Of 100 characters 31 are kept. A null name afterwards leaves the stored one as it was.
    const std::string longName(100, 'x');
    unit.setProgramName(longName.c_str());
    char text[128] = "";
    unit.getProgramName(text);
    EXPECT_EQ(std::string(31, 'x'), text);
    unit.setProgramName(nullptr);
    unit.getProgramName(text);
    EXPECT_EQ(std::string(31, 'x'), text);
    // The neighbouring record is intact.
    ASSERT_TRUE(unit.getProgramNameIndexed(0, 1, text));
    EXPECT_STREQ("Plain", text);
}

TEST(ZuzirFrame, TextsAndIdentity)
{
    ProbeUnit unit;
    // The marker shows that a spacer leaves the caller's buffer untouched instead of clearing it.
    char text[64] = "keep";
    unit.getParameterName(1, text);
    EXPECT_STREQ("keep", text);
    unit.getParameterDisplay(1, text, 0.0f);
    EXPECT_STREQ("keep", text);
    unit.getParameterDisplay(0, text, 0.9f);
    EXPECT_STREQ("25.0", text) << "the value argument is not used";
    unit.getParameterLabel(0, text);
    EXPECT_STREQ("dB", text);
    unit.getVendorString(text);
    EXPECT_STREQ("Zuzir Technologies FX", text);
    unit.getProductString(text);
    EXPECT_STREQ("Probe Product", text);
    EXPECT_EQ(1000, unit.getVendorVersion());
    EXPECT_EQ(1, unit.canDo("receiveVstTimeInfo"));
    EXPECT_EQ(-1, unit.canDo(""));
    EXPECT_EQ(-1, unit.canDo(nullptr));
    unit.getEffectName(text);
    EXPECT_STREQ("Frame Probe", text);
    kInfo.menuText(2, 1, text);
    EXPECT_STREQ("B", text);
    // A refused menu item does clear the buffer, so the "B" from the call before is gone.
    EXPECT_FALSE(kInfo.menuText(2, 2, text));
    EXPECT_STREQ("", text);
    EXPECT_EQ(0.0f, kInfo.defaultAt(3));
}

TEST(ZuzirFrame, ProcessReplacesOrAccumulatesAndRefusesBadRatesAndTempos)
{
    ProbeUnit unit;
    unit.setProgram(0);
    float left[4] = {1, 2, 3, 4}, right[4] = {-1, -2, -3, -4};
    float outL[4] = {1, 1, 1, 1}, outR[4] = {1, 1, 1, 1};
    float* in[2] = {left, right};
    float* out[2] = {outL, outR};
    // Program 0 has level 0.5, so the last frame gives 1 + 4 x 0.5 = 3 on the left and 1 - 4 x 0.5
    // = -1 on the right.
    unit.processAccumulating(in, out, 4);
    EXPECT_EQ(1.0f + 2.0f, outL[3]);
    EXPECT_EQ(1.0f - 2.0f, outR[3]);
    unit.processReplacing(in, out, 4);
    EXPECT_EQ(2.0f, outL[3]);
    // A null second channel is skipped, and input and output may be the same buffer. The result
    // 0.5 also shows that process replaces here, as adding would give 1.5.
    float* mono[2] = {left, nullptr};
    unit.process(mono, mono, 4);
    EXPECT_EQ(0.5f, left[0]);

    unit.setSampleRate(48000.0f);
    EXPECT_EQ(48000, unit.rateSeen);
    // Zero, negative, NaN and infinite values are ignored: the rate keeps the 48000 set above and
    // the tempo its initial 120.
    for (float bad : {0.0f, -1.0f, std::nanf(""), INFINITY})
    {
        unit.setSampleRate(bad);
        unit.setTempo(bad);
    }
    EXPECT_EQ(48000.0f, unit.getSampleRate());
    EXPECT_EQ(120.0f, unit.getTempo());
}

//==============================================================================
TEST(ZuzirKernel, LimiterCoreSaturatesWithoutFoldingBack)
{
    ZuzirLimiterCore core;
    float y = 0.5f;
    core.process(y);
    // The curve is x - x³/6: 0.5 - 0.125/6 = 0.4791667.
    EXPECT_NEAR(0.4791667f, y, 1e-7f);
    EXPECT_EQ(1.0f, core.getGain());
    // The cubic peaks at √2 with 2√2/3; louder samples stay there with their sign.
    for (float x : {1.5f, 2.0f, 3.0f, 100.0f})
    {
        float a = x, b = -x;
        core.process(a);
        core.process(b);
        EXPECT_NEAR(2.0 * std::sqrt(2.0) / 3.0, a, 1e-6) << x;
        EXPECT_NEAR(-2.0 * std::sqrt(2.0) / 3.0, b, 1e-6) << x;
    }
}

TEST(ZuzirKernel, TimeCoefficientCoversNinetyNinePercent)
{
    for (int rate : {0, 44100, 96000})
    {
        // Rate 0 is treated as 44100, so the expected sample count must use the same substitute.
        const int fs = rate > 0 ? rate : 44100;
        const double coef = zuzirTimeCoefficient(rate, 10.0);
        // After the given 10 ms, 441 samples at 44100, the repeated product has fallen to 1 %.
        EXPECT_NEAR(0.01, std::pow(coef, fs * 0.010), 1e-9) << rate;
    }
    EXPECT_EQ(0.0, zuzirTimeCoefficient(44100, 0.0));
    // At -90 dB the gain is exactly zero, not the tiny value the formula would give.
    EXPECT_EQ(0.0f, zuzirDbToGain(-90.0f));
    EXPECT_NEAR(0.5011872f, zuzirDbToGain(-6.0f), 1e-6f);
    EXPECT_FLOAT_EQ(0.1f + 399.9f * 0.25f, zuzirRangedValue(0.5f, 0.1f, 400.0f, 2.0f));
    EXPECT_DOUBLE_EQ(0.9, zuzirPoleAtRate(0.9, 44100));
    // A pole is given for 44100 Hz. At half that rate each step covers twice the time, so 0.9
    // becomes 0.9² = 0.81.
    EXPECT_NEAR(0.81, zuzirPoleAtRate(0.9, 22050), 1e-12);
}

TEST(ZuzirKernel, LfoPhaseRestartsAtOne)
{
    float table[kZuzirLfoTableSize];
    for (int i = 0; i < kZuzirLfoTableSize; ++i)
        table[i] = float(i) / kZuzirLfoTableSize;
    EXPECT_FLOAT_EQ(0.25f, zuzirLfoValue(table, 0.25, 1.0f));
    EXPECT_FLOAT_EQ(0.5f * 0.25f + 0.25f, zuzirLfoValue(table, 0.25, 0.5f));
    // Quarters are exact in binary, so the sum is exactly 1 and must wrap to 0, keeping the phase
    // below 1.
    double phase = 0.75;
    zuzirLfoAdvance(phase, 0.25);
    EXPECT_EQ(0.0, phase);
    phase = 0.5;
    zuzirLfoAdvance(phase, 0.25);
    EXPECT_EQ(0.75, phase);
}

/** Peak mode, threshold x = 0.5 (T = 1/15), a constant 0.5 settles at T·(1 + M). */
TEST(ZuzirKernel, DynamicsKernelHoldsTheThreshold)
{
    for (float gainX : {0.0f, 0.2f})
    {
        CDynamics_Tape kernel(0);
        kernel.setParameter(1, 0, 0, 0.5f, 1);
        kernel.setParameter(3, 0.1f, 400.0f, 0.1f, 2);
        kernel.setParameter(4, 10.0f, 5000.0f, 0.1f, 2);
        kernel.setParameter(5, 0, 0, gainX, 1);
        float y = 0.0f;
        for (int i = 0; i < 44100; ++i)
            kernel.process(0, 0.0f, 0.5f, &y);
        // M is 24 x², so a gain setting of 0.2 gives 0.96 and the output settles at 1.96/15, about
        // 0.131.
        EXPECT_NEAR(1.0 / 15.0 * (1.0 + 24.0 * gainX * gainX), y, 1e-5) << gainX;
        EXPECT_FLOAT_EQ(-15.0f, kernel.getParameter(1));
    }
}

/** Ratio x = 1 matches the brickwall law; x = 0 gives (v/T)^−0.1: 20 dB over loses 2 dB. */
TEST(ZuzirKernel, CompressorLawAgainstTheBrickwall)
{
    // Feeds a constant level until the envelope has settled and returns the last output. Taking
    // the base class lets both kernels run under identical settings.
    auto settle = [](ZuzirDynamicsKernel& k, float ratioX, float level)
    {
        k.setParameter(1, 0, 0, 0.5f, 1);
        k.setParameter(2, 0, 0, ratioX, 1);
        k.setParameter(3, 0.1f, 400.0f, 0.05f, 2);
        k.setParameter(4, 10.0f, 5000.0f, 0.05f, 2);
        float y = 0.0f;
        for (int i = 0; i < 20000; ++i)
            k.process(1, 0.0f, level, &y);
        return y;
    };
    CCompressorCP2S comp(44100);
    CDynamics_Tape tape(44100);
    EXPECT_NEAR(settle(tape, 0.0f, 0.5f), settle(comp, 1.0f, 0.5f), 1e-6);
    CCompressorCP2S gentle(44100);
    const float level = 10.0f / 15.0f; // 20 dB above T = 1/15
    const float out = settle(gentle, 0.0f, level);
    // The level is ten times T, so the gain is 10^-0.1, which is -2 dB.
    EXPECT_NEAR(-2.0, 20.0 * std::log10(out / level), 1e-4);
}
} // namespace
