/*
 * Checks note lists, note and interval names, key geometry and number texts. Four helpers turn the
 * library's types into standard ones: fill and pitches move notes into and out of a chord, while
 * noteName and interval copy an XjString into a std::string, so that whole results compare in one
 * expectation. The chord tests reuse one object and refill it when a case needs fresh notes. The
 * archive test writes pairs to a text, edits that text by hand and reads it back with a second
 * archive.
 */
#include "foundation/ChordNoMalloc.h"
#include "foundation/MusicNames.h"
#include "foundation/ObjectArchive.h"
#include "foundation/TextHelpers.h"
#include "foundation/XjString.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace
{
std::vector<int> pitches(const XjArray& list)
{
    std::vector<int> out;
    for (int i = 0; i < list.count; ++i)
        out.push_back(static_cast<const NoteEntry*>(list.XjArray::at(i))->pitch);
    return out;
}

// Each note gets velocity 100, which the velocity ranges further down rely on. The result of add
// is dropped, so notes beyond the 14 places would be lost without a failure here.
void fill(Chord_NoMalloc& chord, std::initializer_list<int> notes)
{
    chord.removeAll();
    for (int p : notes)
        chord.add(p, 100, 0);
}

std::string noteName(int note, int octaveBase, bool flats, bool withOctave)
{
    XjString out("");
    getNoteName(note, out, octaveBase, flats, withOctave);
    return out.getText();
}

std::string interval(int semitones)
{
    XjString out("");
    intervalName(semitones, out);
    return out.getText();
}
} // namespace

TEST(NoteLists, FixedListsHoldTheirCapacityWithoutGrowing)
{
    Chord_NoMalloc chord;
    // Fills pitches 60 to 73, so index 13 holds 60 + 13 = 73, index 14 is the first one outside,
    // and the fifteenth add is refused with count unchanged.
    for (int i = 0; i < Chord_NoMalloc::kCapacity; ++i)
        EXPECT_TRUE(chord.add(60 + i, 100));
    EXPECT_FALSE(chord.add(99, 100));
    EXPECT_EQ(chord.count, 14);
    EXPECT_EQ(chord.at(14), nullptr);
    EXPECT_EQ(chord.at(13)->pitch, 73);

    Chord_NoMalloc copy(chord);
    chord.at(0)->pitch = 1;
    EXPECT_EQ(copy.at(0)->pitch, 60); // the copy has storage of its own

    PitchAndVelocityListNoMalloc big;
    for (int i = 0; i < PitchAndVelocityListNoMalloc::kCapacity; ++i)
        ASSERT_TRUE(big.add(i % 128, 64));
    EXPECT_FALSE(big.add(1, 1));
    PitchAndVelocityListNoMalloc bigCopy(big);
    EXPECT_EQ(bigCopy.count, 321);
    EXPECT_NE(bigCopy.data, big.data);
}

TEST(NoteLists, ReorderingsOfTheArpeggiator)
{
    Chord_NoMalloc chord;
    fill(chord, {67, 60, 64});
    // The result is the sorted chord 60, 64, 67 with its lowest note raised by 12, although the
    // notes went in unsorted.
    invertChord(chord, 1);
    EXPECT_EQ(pitches(chord), (std::vector<int>{72, 64, 67}));
    fill(chord, {60, 64, 67});
    // Downwards the highest note drops by 12, 67 to 55, and the rest follows in descending order.
    invertChord(chord, -1);
    EXPECT_EQ(pitches(chord), (std::vector<int>{55, 64, 60}));
    fill(chord, {60, 64, 67});
    invertChord(chord, 4); // wraps round: C, E, G, then C again
    EXPECT_EQ(pitches(chord), (std::vector<int>{84, 76, 79}));

    fill(chord, {0, 1, 2, 3});
    orderOutsideIn(chord);
    EXPECT_EQ(pitches(chord), (std::vector<int>{0, 3, 1, 2}));
    fill(chord, {0, 1, 2, 3, 4});
    orderOutsideIn(chord);
    EXPECT_EQ(pitches(chord), (std::vector<int>{0, 4, 1, 3, 2}));

    fill(chord, {0, 1, 2, 3, 4});
    // Each note is followed by the one two places on: 0 2, 1 3, 2 4, then 3 alone, because it has
    // no partner.
    orderThirds(chord, true);
    EXPECT_EQ(pitches(chord), (std::vector<int>{0, 2, 1, 3, 2, 4, 3}));
    fill(chord, {0, 1, 2, 3, 4});
    orderThirds(chord, false);
    EXPECT_EQ(pitches(chord), (std::vector<int>{4, 2, 3, 1, 2, 0, 1}));
    fill(chord, {0, 1});
    orderThirds(chord, false);
    EXPECT_EQ(pitches(chord), (std::vector<int>{1, 0}));
    fill(chord, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13});
    orderThirds(chord, true); // 24 steps do not fit: the list keeps what fits
    EXPECT_EQ(chord.count, 14);

    fill(chord, {60, 64});
    // A positive count appends the whole chord an octave higher; a negative one, as in the next
    // case, puts each note's octave right behind it.
    EXPECT_EQ(expandOctaves(chord, 2, 3), 1);
    EXPECT_EQ(pitches(chord), (std::vector<int>{60, 64, 72, 76}));
    fill(chord, {60, 64});
    EXPECT_EQ(expandOctaves(chord, -2, 1), 1);
    EXPECT_EQ(pitches(chord), (std::vector<int>{60, 72, 64, 76}));
    EXPECT_EQ(extraOf(chord, 2), 0);
    EXPECT_EQ(extraOf(chord, 9), 0);
    fill(chord, {60});
    expandOctaves(chord, 1, 0);
    EXPECT_EQ(chord.count, 1);

    fill(chord, {64, 60, 67});
    sortByPitchDescending(chord);
    EXPECT_EQ(pitches(chord), (std::vector<int>{67, 64, 60}));
    // Both ranges include their ends, and one note has to satisfy pitch and velocity together: the
    // last case fails on velocity alone.
    EXPECT_TRUE(containsInRange(chord, 61, 64, 100, 100));
    EXPECT_FALSE(containsInRange(chord, 61, 63, 0, 127));
    EXPECT_FALSE(containsInRange(chord, 60, 67, 0, 99));
}

TEST(NoteLists, PairsWriteAndReadBackThroughAnArchive)
{
    XjDynArray pairs(static_cast<int>(sizeof(PitchVelocityPair)));
    const PitchVelocityPair written[] = {{60, 100}, {72, 1}, {0, 127}};
    for (const PitchVelocityPair& p : written)
        pairs.append(&p);

    XjString text(nullptr);
    {
        ObjectArchive archive(&text);
        ArchiveElement element;
        ASSERT_TRUE(archive.openForWrite(element));
        element.writeStart("THIN");
        element.endStartTag();
        archivePairs(pairs, element, true);
        element.writeEnd("THIN");
        ASSERT_TRUE(archive.close());
    }
    // One child lacks "V": it reads as -1; the foreign child is skipped.
    text.replaceAll("</THIN>", "<PV P=\"5\"></PV><OTHER P=\"1\"></OTHER></THIN>");

    XjDynArray read(static_cast<int>(sizeof(PitchVelocityPair)));
    ObjectArchive archive(&text);
    ArchiveElement document, root;
    ASSERT_TRUE(archive.openForRead(document));
    ASSERT_TRUE(document.nextChild(root));
    archivePairs(read, root, false);
    ASSERT_EQ(read.count, 4);
    for (int i = 0; i < 3; ++i)
    {
        const auto* p = static_cast<const PitchVelocityPair*>(read.at(i));
        EXPECT_EQ(p->pitch, written[i].pitch);
        EXPECT_EQ(p->velocity, written[i].velocity);
    }
    EXPECT_EQ(static_cast<const PitchVelocityPair*>(read.at(3))->velocity, -1);
}

TEST(MusicNames, NoteNamesBothWays)
{
    // Asking for flats changes 63 and 70 but leaves 61 as C#.
    EXPECT_EQ(noteName(63, 4, true, false), "Eb");
    EXPECT_EQ(noteName(61, 4, true, false), "C#");
    EXPECT_EQ(noteName(70, 4, true, false), "Bb");
    EXPECT_EQ(noteName(60, 4, false, true), "C4");
    EXPECT_EQ(noteName(60, 3, false, true), "C3");
    // Notes out of range are limited: -5 reads as note 0, and 500 gives the name of 200, which is
    // 16 * 12 + 8, so G# in octave 16 - 1 = 15.
    EXPECT_EQ(noteName(-5, 4, false, true), "C-1");
    EXPECT_EQ(noteName(500, 4, false, true), "G#15");

    // Octave n starts at (n + 1) * 12, so Bb2 is 36 + 10 = 46. Without an octave, 4 is taken; C9
    // gives 108, which by that sum is the C of octave 8; leftover characters give -1.
    const std::pair<const char*, int> parsed[] = {{"C#4", 61},  {"Bb2", 46}, {"C9", 108}, {"H2", -1},
                                                  {"C", 60},    {"g", 67},   {"a0", 21},  {"C#x", -1},
                                                  {"C#40", -1}, {"", -1},    {"Cb", 59},  {"E#", 65}};
    for (const auto& [text, note] : parsed)
        EXPECT_EQ(parseNoteName(text), note) << text;
    EXPECT_EQ(parseNoteName(nullptr), -1);

    int note = -1;
    EXPECT_TRUE(noteFromFileName("/samples/Piano_C4.wav", note));
    EXPECT_EQ(note, 60);
    EXPECT_TRUE(noteFromFileName("C:\\kit\\Pad C#3.aif", note));
    EXPECT_EQ(note, 49);
    // Set to -1 again because the failing calls must leave note as it was.
    note = -1;
    EXPECT_FALSE(noteFromFileName("/samples/Piano.wav", note));
    EXPECT_FALSE(noteFromFileName("/samples/Kick_X9.wav", note));
    EXPECT_EQ(note, -1);
}

TEST(MusicNames, IntervalsRatesAndKeys)
{
    EXPECT_EQ(interval(0), "Perfect unison");
    EXPECT_EQ(interval(7), "Perfect 5th");
    // 19 is 12 + 7, an octave and a fifth; 30 is 24 + 6 and is named by the 6 alone.
    EXPECT_EQ(interval(19), "Oct+5th");
    EXPECT_EQ(interval(12), "One Octave");
    EXPECT_EQ(interval(24), "Two Octaves");
    EXPECT_EQ(interval(30), "Tritone");
    EXPECT_EQ(interval(36), "");
    EXPECT_EQ(interval(-3), "");

    EXPECT_FLOAT_EQ(syncRateToBeats(0), 4.0f);
    EXPECT_FLOAT_EQ(syncRateToBeats(6), 0.0625f);
    EXPECT_FLOAT_EQ(syncRateToBeats(9), 0.6666667f);
    EXPECT_FLOAT_EQ(syncRateToBeats(17), 0.75f);
    EXPECT_FLOAT_EQ(syncRateToBeats(-1), 1.0f);

    int width = 0;
    EXPECT_EQ(keyboardKeyGeometry(61, width), 366);
    EXPECT_EQ(width, 5);
    EXPECT_EQ(keyboardKeyGeometry(67, width), 400);
    EXPECT_EQ(width, 10);
    EXPECT_EQ(keyboardKeyGeometry(0, width), 0);
    EXPECT_EQ(width, 9);
    EXPECT_EQ(keyboardKeyGeometry(-1, width), -10); // B below C0
}

TEST(TextHelpers, GroupedNumbersAndDecimals)
{
    EXPECT_STREQ(formatThousands(0), "0");
    EXPECT_STREQ(formatThousands(999), "999");
    EXPECT_STREQ(formatThousands(1000), "1,000");
    EXPECT_STREQ(formatThousands(1234567), "1,234,567");
    // Inner groups keep their leading zeros, here 004.
    EXPECT_STREQ(formatThousands(3004117), "3,004,117");
    EXPECT_STREQ(formatThousands(1234567890123ull), "1,234,567,890,123");
    EXPECT_STREQ(formatThousandsSigned(-1005, false), "-1,005");
    EXPECT_STREQ(formatThousandsSigned(5, true), "+5");
    EXPECT_STREQ(formatThousandsSigned(0, false), "0");
    // The magnitude 2147483648 does not fit a signed 32-bit value, so it cannot be had by negating
    // the argument in its own type.
    EXPECT_STREQ(formatThousandsSigned(INT32_MIN, false), "-2,147,483,648");

    // Four rotating buffers: a text stays valid for the next three calls.
    const char* first = formatThousands(1);
    formatThousands(2);
    formatThousands(3);
    formatThousands(4);
    EXPECT_STREQ(first, "1");
    // The fifth call comes round to the buffer that first points at, so a caller who needs a text
    // for longer has to copy it.
    formatThousands(5);
    EXPECT_STREQ(first, "5");

    // Room for the twenty digits of the largest 64-bit value and the terminator.
    char digits[21];
    u64ToDecimal(0, digits);
    EXPECT_STREQ(digits, "0");
    u64ToDecimal(18446744073709551615ull, digits);
    EXPECT_STREQ(digits, "18446744073709551615");
    EXPECT_EQ(parseDecimalU64("18446744073709551615"), 18446744073709551615ull);
    EXPECT_EQ(parseDecimalU64("1024"), 1024u);
    EXPECT_EQ(parseDecimalU64(""), 0u);
    EXPECT_EQ(parseDecimalU64(nullptr), 0u);
}
