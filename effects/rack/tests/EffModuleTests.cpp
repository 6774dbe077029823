/*
 * Exercises the defaults of the effect base class, its parameter store, hex input and plain audio
 * path, then the free functions that turn values into texts, rates and gains. Most checks use a
 * bare unit, so they show what a subclass gets without overriding anything. The hex cases use a
 * counting subclass to tell a direct store from a call of the virtual setter.
 */
#include "effects/rack/EffModule.h"
#include "effects/rack/EffectValueTexts.h"
#include "dsp/XjAudioBuffer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
/** Counts the calls that reach setParameter. */
class CountingUnit : public EffModule
{
public:
    CountingUnit() : EffModule(4) {}
    void setParameter(int index, float value) override
    {
        ++sets;
        EffModule::setParameter(index, value);
    }
    int sets = 0;
};
} // namespace

TEST(EffModule, AFreshUnitAnswersItsDefaults)
{
    EffModule unit(3);
    EXPECT_EQ(unit.getSampleRate(), 44100.0f);
    EXPECT_EQ(unit.getBlockSize(), 4096);
    EXPECT_EQ(unit.getTailKind(), 0);
    EXPECT_EQ(unit.getLatency(), 0);
    EXPECT_EQ(unit.getMeterValue(), 0.0f);
    EXPECT_FALSE(unit.needsPhaseCompensation());
    EXPECT_EQ(unit.getTailFlag(), nullptr);
    // Filled with a letter first, so the empty name below shows that the call wrote the text.
    char name[64] = "x";
    EXPECT_TRUE(unit.getEffectName(name));
    EXPECT_STREQ(name, "");
    EXPECT_EQ(unit.getNumPrograms(), 1);
    EXPECT_EQ(EffModule(nullptr, 7, 3).getNumPrograms(), 7);
}

TEST(EffModule, ParametersOutsideTheCountAreIgnored)
{
    EffModule unit(3);
    unit.setParameter(-1, 0.5f);
    unit.setParameter(3, 0.5f);
    EXPECT_EQ(unit.getParameter(-1), 0.0f);
    EXPECT_EQ(unit.getParameter(3), 0.0f);
    unit.setParameter(2, 0.75f);
    char text[32];
    // The marker asks for the stored 0.75; an ordinary number, as in the next call, is formatted
    // in its place, to three decimals.
    unit.getParameterDisplay(2, text, EffModule::kShowCurrentValue);
    EXPECT_STREQ(text, "0.750");
    unit.getParameterDisplay(2, text, 0.1236f);
    EXPECT_STREQ(text, "0.124");
}

TEST(EffModule, HexValuesAreStoredDirectlyAndSanitised)
{
    struct Case
    {
        const char* hex;
        float expected; // the value before is 0.25
    };
    const Case cases[] = {
        {"3f000000", 0.5f},  // 0.5
        {"7fc00000", 0.25f}, // NaN: unchanged
        {"7f800000", 0.25f}, // infinity: unchanged
        {"40400000", 1.0f},  // 3.0: kept within 0..1
        {"bf800000", 0.0f},  // -1.0
        {"zz", 0.25f},       // no number
    };
    for (const Case& c : cases)
    {
        CountingUnit unit;
        unit.setParameter(0, 0.25f);
        // Clears the count made by the setup call, so a count above 0 can come only from the hex
        // path.
        unit.sets = 0;
        unit.setParameterFromHex(0, c.hex);
        EXPECT_EQ(unit.getParameter(0), c.expected) << c.hex;
        EXPECT_EQ(unit.sets, 0) << c.hex;
    }
    CountingUnit unit;
    // Index 4 is one past the last of the four parameters, so nothing is stored and the read
    // answers 0.
    unit.setParameterFromHex(4, "3f000000");
    EXPECT_EQ(unit.getParameter(4), 0.0f);
}

TEST(EffModule, AUnitOverridingNeitherProcessPassesAudioThrough)
{
    EffModule unit(1);
    XjAudioBuffer block(2);
    block.clear(64);
    block.left()[5] = 0.5f;
    unit.processBuffers(block);
    EXPECT_EQ(block.left()[5], 0.5f);
    float left[3] = {1, 2, 3}, right[3] = {4, 5, 6}, outL[3] = {}, outR[3] = {};
    float* in[2] = {left, right};
    float* out[2] = {outL, outR};
    unit.process(in, out, 3);
    EXPECT_EQ(outL[2], 3.0f);
    EXPECT_EQ(outR[0], 4.0f);
    // A null second channel stands for mono, and the in-place call must leave it alone.
    float* mono[2] = {left, nullptr};
    unit.process(mono, 3); // one channel
    EXPECT_EQ(left[1], 2.0f);
}

TEST(EffectValueTexts, TextsAndNoteValues)
{
    char text[32];
    formatDecibels(0.0f, text);
    EXPECT_STREQ(text, "   -inf   ");
    formatDecibels(-1.0f, text);
    EXPECT_STREQ(text, "   -inf   ");
    // 20 * log10(10) = 20; zero and negative gains have no logarithm and give the padded "-inf"
    // text.
    formatDecibels(10.0f, text);
    EXPECT_STREQ(text, "20.000");
    formatCount(100000000, text);
    EXPECT_STREQ(text, " Huge!  ");
    formatCount(42, text);
    EXPECT_STREQ(text, "     42");
    EXPECT_EQ(noteValueIndex(0.0f), 0);
    EXPECT_EQ(noteValueIndex(1.0f), 26);
    // Half way gives 12, not 13, the middle of 0..26, so the index is not simply 26 times the
    // value.
    EXPECT_EQ(noteValueIndex(0.5f), 12);
    EXPECT_EQ(noteValueIndex(std::numeric_limits<float>::quiet_NaN()), 0);
    formatRate(0.5f, true, text);
    EXPECT_STREQ(text, "1/8");
    formatRate(0.5f, false, text);
    EXPECT_STREQ(text, "7.500 Hz");
    // 120 beats a minute are 2 quarter notes a second, so 4 eighths.
    EXPECT_FLOAT_EQ(rateInHz(0.5f, true, 120.0f), 4.0f); // an eighth at 120 BPM
    float wet, dry;
    mixLawGains(0.5f, &wet, &dry);
    EXPECT_EQ(wet, 0.75f);
    EXPECT_EQ(dry, 0.75f);
}
