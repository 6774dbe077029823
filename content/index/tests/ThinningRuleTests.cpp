/*
 * Checks which keys, velocity ranges and round robins a thinning rule keeps, and that the rule
 * survives copying, merging and archiving. expectedKeys works out a pitch mode's keys on its own
 * and keptKeys collects what the rule reports, so the comparison shares no code with the rule.
 * Further tests merge rules, try velocity ranges from a table, and write a rule to text and read
 * it back. Each test builds its own rules, so their order does not matter.
 */
#include "content/index/ThinningRule.h"
#include "foundation/ObjectArchive.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

TEST(ThinningRule, KindsAndEquality)
{
    ThinningRule off(0), reduced(1);
    EXPECT_EQ(off.ThinV, 0);
    EXPECT_EQ(reduced.ThinV, 5);
    EXPECT_EQ(reduced.ThinP, 28);
    EXPECT_EQ(reduced.ThinRR, 1);
    EXPECT_EQ(reduced.ThinL, 1);
    EXPECT_EQ(reduced.ThinVelRange, 65);
    EXPECT_NE(off, reduced);
    ThinningRule copy;
    copy.copyFrom(reduced);
    EXPECT_EQ(copy, reduced);
    // Equality has to take in the sublayer switches: this one change must make the copy differ
    // from its source.
    copy.enableSublayer(2, false);
    EXPECT_FALSE(copy.isSublayerEnabled(2));
    EXPECT_NE(copy, reduced);
}

namespace
{
std::vector<int> keptKeys(const ThinningRule& rule, size_t first = 0)
{
    std::vector<int> keys;
    for (int key = 0; key < ThinningRule::kPitchSpan; ++key)
        if (rule.hasPitch(key)) keys.push_back(key);
    // A first of 0 means the whole list, and a list already shorter than first comes back as it
    // is.
    if (first > 0 && keys.size() > first) keys.resize(first);
    return keys;
}

/** The keys a pitch mode keeps, built from the scale or the step pattern independently. */
std::vector<int> expectedKeys(int mode)
{
    std::vector<int> keys;
    if (mode >= 2 && mode <= 25)
    {
        // Mode 2 is C major; each next mode starts the scale one semitone lower. Modes 14 on: natural minor.
        const std::vector<int> major = {0, 2, 4, 5, 7, 9, 11}, minor = {0, 2, 3, 5, 7, 8, 10};
        // The outer % 12 brings mode 2 from 12 back to root 0. Mode 3 gives (12 - 1) % 12 = 11, so
        // its scale starts on B.
        const int root = mode <= 13 ? (12 - (mode - 2)) % 12 : (12 - (mode - 14)) % 12;
        // The scale modes leave out key 127 even where the scale would hold it: in mode 2 it is a
        // G (127 % 12 = 7).
        for (int key = 0; key < 127; ++key)
            for (int degree : mode <= 13 ? major : minor)
                if ((key - root + 12) % 12 == degree) keys.push_back(key);
        return keys;
    }
    const int step[] = {2, 2, 3, 3, 4, 4, 5, 5, 7, 7, 12, 12};
    // Modes come in pairs that share a step, the odd index starting one key higher, and the
    // pattern restarts in every octave. Mode 33 has index 7, step 5 and offset 1, so it keeps 1, 6
    // and 11, then 13. Modes above 37 fall back to index 0.
    const int index = mode <= 37 ? mode - 26 : 0;
    for (int key = 0; key < 128; ++key)
        if (key % 12 >= index % 2 && (key % 12 - index % 2) % step[index] == 0) keys.push_back(key);
    return keys;
}
} // namespace

TEST(ThinningRule, PitchModesKeepExactlyTheirKeys)
{
    for (int mode = 2; mode <= 40; ++mode)
    {
        if (mode == 38) continue;
        ThinningRule rule;
        rule.set(0, mode, 0, 0);
        EXPECT_EQ(keptKeys(rule), expectedKeys(mode)) << mode;
        if (mode <= 25)
        {
            EXPECT_FALSE(rule.hasPitch(127)) << mode;
        }
    }
    ThinningRule none;
    none.set(0, 38, 0, 0);
    EXPECT_EQ(none.pitchCount(), 0);
    ThinningRule c;
    c.set(0, 36, 0, 0);
    EXPECT_EQ(keptKeys(c), (std::vector<int>{0, 12, 24, 36, 48, 60, 72, 84, 96, 108, 120}));
    c.set(0, 37, 0, 0);
    EXPECT_EQ(keptKeys(c).back(), 121);
    ThinningRule major;
    major.set(0, 2, 0, 0);
    EXPECT_EQ(keptKeys(major, 7),
              (std::vector<int>{0, 2, 4, 5, 7, 9, 11}));
    ThinningRule minor;
    minor.set(0, 14, 0, 0);
    EXPECT_EQ(keptKeys(minor, 7),
              (std::vector<int>{0, 2, 3, 5, 7, 8, 10}));

    // The lite rule: every third key, stacks reaching 65, one round robin.
    ThinningRule lite(1);
    EXPECT_EQ(keptKeys(lite, 5),
              (std::vector<int>{0, 3, 6, 9, 12}));
    EXPECT_TRUE(lite.keepsPitchRange(60, 62) == lite.hasPitch(60));
    EXPECT_FALSE(lite.keepsPitchRange(61, 62));
    EXPECT_TRUE(lite.keepsZoneVelocity(60, 127, nullptr, 0));
    EXPECT_FALSE(lite.keepsZoneVelocity(1, 64, nullptr, 0));
}

TEST(ThinningRule, CombinesMergesAndKeepsZoneVelocities)
{
    ThinningRule off, lite(1);
    // The smaller mode wins and 0 counts as the smallest, so a rule that is off stays off.
    off.combineLeast(lite);
    EXPECT_EQ(off.ThinV + off.ThinP + off.ThinRR, 0);
    ThinningRule coarse;
    coarse.set(3, 36, 2, 0);
    coarse.combineLeast(lite);
    EXPECT_EQ(coarse.ThinP, 28);
    EXPECT_TRUE(coarse.hasPitch(3)) << "rebuilt for the smaller pitch mode";

    ThinningRule partial;
    partial.set(0, 30, 0, 1);
    // A mode left at 0 takes the default, while a nonzero pitch mode stays: 30 is kept against 36.
    partial.mergeDefaults(4, 36, 2, 0);
    EXPECT_EQ(partial.ThinV, 4);
    EXPECT_EQ(partial.ThinP, 30);
    EXPECT_EQ(partial.ThinRR, 2);
    EXPECT_EQ(partial.ThinL, 0);

    // Modes 1 to 3 are tried with ranges that hold a single midpoint, so each case tells whether
    // that stack is kept: in mode 3 the one around 90 is and the one around 70 is not. Modes 0 and
    // 9 keep even 1..2, which holds no midpoint.
    const int midpoints[] = {10, 30, 50, 70, 90, 110};
    const struct
    {
        int mode, range, low, high;
        bool kept;
    } cases[] = {{1, 0, 45, 55, true},  {1, 0, 25, 35, false}, {2, 0, 65, 75, true}, {3, 0, 65, 75, false},
                 {3, 0, 85, 95, true},  {4, 0, 60, 70, true},  {4, 0, 1, 63, false}, {5, 65, 1, 64, false},
                 {6, 65, 66, 127, false}, {0, 0, 1, 2, true},  {9, 0, 1, 2, true}};
    for (const auto& c : cases)
    {
        ThinningRule rule;
        rule.set(c.mode, 0, 0, 0);
        rule.ThinVelRange = c.range;
        EXPECT_EQ(rule.keepsZoneVelocity(c.low, c.high, midpoints, 6), c.kept) << c.mode << " " << c.low;
    }
}

TEST(ThinningRule, ArchivesItsModesAndKeptKeys)
{
    ThinningRule rule;
    rule.set(5, 36, 2, 1);
    rule.ThinVelRange = 70;
    rule.ThinRelRR = 3;
    XjString text;
    {
        ObjectArchive archive(&text);
        ArchiveElement root;
        archive.openForWrite(root);
        rule.archive(root, true, "AThinRule");
        archive.close();
    }
    // Mode 2 is written as 102, while a plain 3 read further down also gives 2, so the attribute
    // has two number forms.
    EXPECT_NE(std::string(text.getText()).find("ThinRR=\"102\""), std::string::npos);

    auto readBack = [](const char* document) {
        XjString source(document);
        ObjectArchive archive(&source);
        ArchiveElement root, top;
        ThinningRule read;
        if (archive.openForRead(root) && root.nextChild(top)) read.archive(top, false, "AThinRule");
        return read;
    };
    const ThinningRule back = readBack(text.getText());
    EXPECT_EQ(back, rule);
    EXPECT_EQ(keptKeys(back), keptKeys(rule));

    // Older round-robin forms; a rule without "PV" children keeps no key at all.
    EXPECT_EQ(readBack("<R ThinRR=\"3\" ThinP=\"28\"/>").ThinRR, 2);
    EXPECT_EQ(readBack("<R ThinRR=\"0\"/>").ThinRR, 0);
    EXPECT_EQ(readBack("<R ThinRR=\"3\" ThinP=\"28\"/>").pitchCount(), 0);
    EXPECT_EQ(readBack("<R/>").ThinVelRange, 64);
    EXPECT_EQ(readBack("<R/>").ThinRelRR, 1);
    // Only key 40 survives: the V of 200 and the keys -3 and 999 are passed over without spoiling
    // the rest.
    const ThinningRule odd = readBack("<R ThinP=\"1\"><PV P=\"40\" V=\"64\"/><PV P=\"41\" V=\"200\"/><PV P=\"-3\" "
                                      "V=\"64\"/><PV P=\"999\" V=\"64\"/></R>");
    EXPECT_EQ(keptKeys(odd), (std::vector<int>{40}));
}
