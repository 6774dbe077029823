/*
 * Checks the building blocks shared by a family of effects, then the texts those effects report.
 * The smoother, the fractional delay line and the sine table are compared with closed formulas on
 * objects local to each test. The registry is reached through free functions and has to be filled
 * before menus, names or units are asked for.
 */
#include "effects/composite/DizurezezBlocks.h"
#include "effects/composite/StereoDelay.h"
#include "effects/composite/tests/CompositeTestSupport.h"
#include "effects/rack/EffectTypeRegistry.h"
#include "effects/composite/DizurezezUnits.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(DizurezezFrame, SmootherJumpsAfterResetThenGlidesAtFourHertz)
{
    FrameSmoother s;
    s.setSampleRate(48000.0f);
    s.reset();
    const float* first = s.fill(0.8f, 64);
    EXPECT_EQ(first[0], 0.8f);
    EXPECT_EQ(first[63], 0.8f);
    // After a reset the first fill jumps to its target; only this second one, with a new target,
    // glides.
    const float* next = s.fill(0.2f, 128);
    const double pole = std::exp(-2.0 * M_PI * 4.0 / 48000.0);
    // Frame n has already taken n + 1 steps towards 0.2, so frame 0 has left 0.8. After 128 frames
    // the value is still about 0.761.
    for (const int n : {0, 31, 127})
        EXPECT_NEAR(next[n], 0.2 + 0.6 * std::pow(pole, n + 1), 1e-6) << n;
}

TEST(DizurezezFrame, ZeroDelayReadsTheSampleJustWrittenOrTheOneBefore)
{
    for (const bool cubic : {false, true})
    {
        FractionalDelayLine line;
        line.allocate(48000.0f);
        line.tick(0.25f, 0.0f, cubic);
        // The second tick tells the two readers apart: at zero delay the cubic one returns the
        // 0.75 just written, the other the 0.25 before it.
        EXPECT_EQ(line.tick(0.75f, 0.0f, cubic), cubic ? 0.75f : 0.25f);
    }
    FractionalDelayLine unallocated;
    // A line without memory has to answer 0 whatever goes in.
    EXPECT_EQ(unallocated.tick(1.0f, 0.01f, true), 0.0f);
}

TEST(DizurezezFrame, SineTableReadsAnyPhaseWithinOneCycleOfItsEnd)
{
    // Phases at and just below a whole cycle read the table's last entries and wrap to its first.
    double worst = 0.0;
    // The negative phase and the one above 1 must wrap: -0.25 and 3.75 are both three quarters
    // into a cycle, where the sine is -1.
    for (double cycles : {0.0, 0.25, 0.999, 0.9999999, 1.0, 1.0 - 1e-12, -0.25, 3.75})
    {
        worst = std::max(worst, std::fabs(double(SineTable::sine(cycles)) - std::sin(2.0 * M_PI * cycles)));
        worst = std::max(worst, std::fabs(double(SineTable::cosine(cycles)) - std::cos(2.0 * M_PI * cycles)));
    }
    // 10007 is prime, so apart from 0 these phases fall between the entries of a table unless its
    // length is a multiple of 10007; that exercises the interpolation.
    for (int i = 0; i < 10007; ++i)
    {
        const double cycles = double(i) / 10007.0;
        worst = std::max(worst, std::fabs(double(SineTable::sine(cycles)) - std::sin(2.0 * M_PI * cycles)));
    }
    EXPECT_LT(worst, 2e-6);
}

TEST(DizurezezFrame, RegistryAnswersMenusAndNamesOfTheTypes)
{
    registerDizurezezUnits();
    struct Case
    {
        int type, parameter, item;
        const char* text;
    };
    // An item past the end of a menu and a parameter without a menu must both give an empty text.
    const Case cases[] = {
        {114, 6, 1, "Ping Pong L/R "}, {114, 7, 0, "Vintage"}, {114, 6, 3, ""}, {114, 4, 0, ""},
        {118, 1, 5, "2"},              {119, 1, 0, "1/16"},    {116, 7, 1, "Modern"}, {112, 1, 0, ""},
    };
    for (const Case& c : cases)
    {
        // Starts as "x", so an empty result proves that the call wrote to the buffer.
        char text[64] = "x";
        getEffectMenuItemText(c.type, c.parameter, c.item, text);
        EXPECT_STREQ(text, c.text) << c.type << " " << c.parameter << " " << c.item;
    }
    EXPECT_EQ(getEffectParamKind(66, 4), 9);
    EXPECT_EQ(getEffectParamKind(118, 2), 8);
    EXPECT_EQ(getEffectParamKind(115, 6), 2);
    EXPECT_FLOAT_EQ(getEffectParamDefault(115, 7), 0.75f);
    for (int type = 111; type <= 119; ++type)
    {
        // The registry returns a raw pointer that the caller owns.
        std::unique_ptr<EffModule> unit(createEffectUnit(type));
        ASSERT_NE(unit, nullptr) << type;
        char name[64];
        unit->getEffectName(name);
        EXPECT_STREQ(name, getEffectTypeDisplayName(type));
    }
}

TEST(DizurezezFrame, DisplayTextsAreWrittenInTheCLocaleForm)
{
    EffDizurezezStereoDelay unit;
    struct Case
    {
        int index;
        float value;
        const char* text;
    };
    const Case cases[] = {{0, 0.5f, "50.00"}, {1, 1.0f, "5.000"}, {4, 0.123f, "12.30"}, {5, 0.5f, "0"}};
    for (const Case& c : cases)
    {
        unit.setParameter(c.index, c.value);
        char text[64] = {};
        unit.getParameterDisplay(c.index, text, 0.0f);
        EXPECT_STREQ(text, c.text) << c.index;
    }
    char name[64];
    EXPECT_EQ(unit.setProgramName("A program name that runs past the sixty-four bytes the unit keeps for it"), 0);
    unit.getProgramName(name);
    // The name is cut to 63 characters, which leaves the last of the 64 bytes for the terminator.
    EXPECT_EQ(std::strlen(name), 63u);
}
