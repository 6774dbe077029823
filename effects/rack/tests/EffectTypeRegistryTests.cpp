/*
 * Checks the table of effect types: ids packed into float parameters, lookup by name, fixed
 * answers about parameters and layouts, and the factory. Registering a class for a type replaces
 * the fixed answers or makes the factory build units; registering null takes this back. That state
 * is shared by the process, so each test clears what it registered.
 */
#include "effects/rack/EffModule.h"
#include "effects/rack/EffectTypeRegistry.h"
#include "foundation/ChoiceValues.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(EffectTypeRegistry, TypeIdsTravelAsValuesAFewFloatStepsApartAndComeBackExactly)
{
    struct Case
    {
        int id;
        float value;
    };
    // 49 is 49/50 = 0.98. From 50 on, ids sit 1e-7 apart above 0.99, so 121 is 0.99 + 71 * 1e-7 =
    // 0.9900071.
    const Case cases[] = {{49, 0.98f}, {50, 0.99000001f}, {121, 0.9900071f}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(intToParam(c.id), c.value) << c.id;
        EXPECT_EQ(paramToInt(c.value), c.id);
    }
    for (int id = 0; id < kEffectTypeCount; ++id)
        ASSERT_EQ(paramToInt(intToParam(id)), id);
    // The upper range runs on to 1.0: 50 + 0.01 / 1e-7 = 100050. That is no type, so the factory
    // has to answer null.
    EXPECT_EQ(paramToInt(1.0f), 100050);
    EXPECT_EQ(createEffectUnit(100050), nullptr);
}

TEST(EffectTypeRegistry, NamesAreFoundExactlyAndOnlyByDisplayName)
{
    EXPECT_EQ(findEffectTypeByName("No Effect"), 0);
    EXPECT_EQ(findEffectTypeByName("EZ-Verb"), 33);
    EXPECT_EQ(findEffectTypeByName("Rotating Speaker", true), 121);
    EXPECT_EQ(findEffectTypeByName("Legacy EZ-Verb"), -1);
    EXPECT_EQ(findEffectTypeByName("ez-verb"), -1);
    EXPECT_STREQ(getEffectTypeDisplayName(0), "No Effect");
    EXPECT_STREQ(getEffectTypeDisplayName(122), "No Effect");
    EXPECT_STREQ(getEffectTypeAlternativeName(7), "Legacy Vintage 2-Band ");
    EXPECT_STREQ(getEffectTypeAlternativeName(2), "Tape Slammer");
    EXPECT_STREQ(getEffectTypeClassName(99), "EffDEVAnalogEnhancer");
}

TEST(EffectTypeRegistry, StaticAnswersAndTheirFallbacks)
{
    EXPECT_EQ(getEffectParamCount(0), 0);
    EXPECT_EQ(getEffectParamCount(46), 15);
    EXPECT_EQ(getEffectParamCount(112), 2);
    EXPECT_EQ(getEffectParamDefault(22, 40), 0.5f);
    EXPECT_EQ(getEffectParamKind(33, 2), 0);
    EXPECT_EQ(effectTypeHasHeaderSlider(0), 1);
    EXPECT_EQ(effectTypeHasHeaderSlider(14), 0);
    EXPECT_EQ(effectTypeHasHeaderSlider(15), 1);
    for (int id = 0; id <= 125; ++id)
        EXPECT_EQ(effectTypeAlwaysRebuilt(id), id == 89 || id == 90 || id == 93) << id;

    // Only the entries a type sets change; the caller's presets stay elsewhere.
    int record[kEffectLayoutEntries];
    // Marks each entry, so those the type leaves alone can be told from those it sets.
    for (int& e : record)
        e = -1;
    EXPECT_TRUE(getEffectLayout(71, record));
    const int expected[kEffectLayoutEntries] = {34002, 34024, -1, -1, -1, 34019, 22, -3, 7, 14, 1, 34025, 3, -10, -8};
    EXPECT_EQ(std::memcmp(record, expected, sizeof(record)), 0);
    for (int& e : record)
        e = -1;
    EXPECT_TRUE(getEffectLayout(76, record));
    EXPECT_EQ(record[0], 34007);
    EXPECT_FALSE(getEffectLayout(33, record));

    // A unit class gives its own answers once registered.
    EffectTypeAnswers answers;
    answers.paramDefault = [](int k) { return k == 0 ? 0.25f : 0.75f; };
    answers.menuItemText = [](int k, int j, char* text)
    {
        // False means there is no such item; the caller then gets an empty text, as item 2 below
        // shows.
        if (k != 1 || j > 1) return false;
        std::strcpy(text, j == 0 ? "Off" : "On");
        return true;
    };
    // Answers work without a factory: the type still builds no unit.
    registerEffectUnitClass(48, nullptr, answers);
    EXPECT_EQ(getEffectParamDefault(48, 0), 0.25f);
    char text[64];
    getEffectMenuItemText(48, 1, 1, text);
    EXPECT_STREQ(text, "On");
    getEffectMenuItemText(48, 1, 2, text);
    EXPECT_STREQ(text, "");
    // Registering without answers drops the earlier ones, and the default falls back to 0.5.
    registerEffectUnitClass(48, nullptr);
    EXPECT_EQ(getEffectParamDefault(48, 0), 0.5f);
}

TEST(EffectTypeRegistry, TheFactoryBuildsOnlyRegisteredClasses)
{
    // Goes one past the last id, and holds only if earlier tests have cleared their classes.
    for (int id = 0; id <= kEffectTypeCount; ++id)
        EXPECT_EQ(createEffectUnit(id), nullptr) << id;
    registerEffectUnitClass(68, [](int) { return new EffModule(5); });
    EffModule* unit = createEffectUnit(68);
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(unit->getNumParams(), 5);
    // The caller owns what the factory returns.
    delete unit;
    registerEffectUnitClass(68, nullptr);
}
