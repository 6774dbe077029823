/*
 * Checks a string class that manages its own character buffer: when it allocates, reuses or frees
 * it, and what the comparing, searching, parsing, editing and escaping methods return. Two empty
 * states run through the tests: a string without any text pointer, made by zeroFilled, and an
 * empty string pointing at one text shared by such strings. Both have capacity 0 and read as "",
 * yet equals and the ordering methods treat them differently. Stored length and capacity are
 * checked beside the text, because an edit must keep them in step.
 */
#include "foundation/XjString.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
/** A string in the zero-filled state that records embed. */
XjString zeroFilled()
{
    return XjString(nullptr);
}
} // namespace

TEST(XjStringTest, ConstructionReservesAndCopiesExactly)
{
    XjString fresh;
    EXPECT_EQ(fresh.capacity, 0u);
    EXPECT_EQ(fresh.getLength(), 0u);
    EXPECT_STREQ(fresh.getText(), "");

    XjString text("hello");
    // Capacity includes the terminator: five characters plus one. Construction and copying reserve
    // exactly that, with no spare room.
    EXPECT_EQ(text.capacity, 6u);
    XjString copy(text);
    EXPECT_EQ(copy.capacity, 6u);
    EXPECT_STREQ(copy.getText(), "hello");
    EXPECT_NE(copy.data, text.data);

    // The typed variable selects the constructor taking a string pointer, where a bare nullptr
    // would not say which pointer is meant.
    const XjString* none = nullptr;
    XjString fromNull(none);
    EXPECT_EQ(fromNull.capacity, 0u);
    XjString copyOfNone(fromNull);
    EXPECT_EQ(copyOfNone.capacity, 0u);
    // Even without a buffer getText returns a readable text, so callers need no null check.
    EXPECT_NE(copyOfNone.getText(), nullptr);

    // The second argument sets the capacity reserved up front: 256 bytes here, though "ab" needs
    // three.
    XjString small("ab", XjString::kSmallReserve);
    EXPECT_EQ(small.capacity, 256u);
    EXPECT_STREQ(small.getText(), "ab");
    XjString path("", XjString::kPathReserve);
    EXPECT_EQ(path.capacity, 1024u);
    EXPECT_EQ(path.getLength(), 0u);
}

TEST(XjStringTest, ZeroFilledStringReadsAsEmpty)
{
    XjString a = zeroFilled();
    XjString b = zeroFilled();
    a.length = 77; // a stale length word is ignored without buffer
    EXPECT_EQ(a.getLength(), 0u);
    EXPECT_STREQ(a.getText(), "");
    EXPECT_EQ(a.compare(""), 0);
    EXPECT_EQ(a.compare(b), 0);
    // equals is false when a side has no text pointer, even for two such strings, while compare
    // calls them the same. isLess and isGreater also answer false here, although compare ranks an
    // empty text below "x".
    EXPECT_FALSE(a.equals(b));
    EXPECT_FALSE(a.isLess(XjString("x")));
    EXPECT_FALSE(XjString("x").isGreater(a));
    EXPECT_EQ(a.findChar('a', 0), -1);
    // An empty text counts as numeric, so callers that need a digit must check the length as well.
    EXPECT_TRUE(a.isNumeric());
}

TEST(XjStringTest, AssignReusesAndFreesBuffer)
{
    XjString s("", XjString::kPathReserve);
    // Keeping the address shows the reuse: a text that fits, even "", stays in the 1024-byte
    // buffer. Assigning null is what gives the buffer up.
    char* buffer = s.data;
    s.assign("short");
    EXPECT_EQ(s.data, buffer);
    EXPECT_EQ(s.capacity, 1024u);
    s.assign("");
    EXPECT_EQ(s.data, buffer);
    EXPECT_EQ(s.getLength(), 0u);
    s.assign(nullptr);
    EXPECT_EQ(s.capacity, 0u);
    EXPECT_EQ(s.data, nullptr);
    EXPECT_EQ(s.length, 0u);

    XjString t("abc");
    t.assign("a longer text");
    // A text that does not fit gets a buffer of its exact size, 13 characters plus the terminator,
    // unlike append, which leaves room to grow.
    EXPECT_EQ(t.capacity, 14u);
    t.assign(t.getText()); // own buffer: unchanged
    EXPECT_STREQ(t.getText(), "a longer text");
    // Source and destination overlap: the text starting at index 2 moves to the front of the same
    // buffer, leaving 11 characters.
    t.assign(t.getText() + 2); // inside own buffer
    EXPECT_STREQ(t.getText(), "longer text");
    EXPECT_EQ(t.getLength(), 11u);

    const XjString& self = t;
    t = self;
    EXPECT_STREQ(t.getText(), "longer text");
    t.setFrom(nullptr);
    EXPECT_EQ(t.capacity, 0u);
}

TEST(XjStringTest, EmptyStringsOwnNoBufferUntilWritten)
{
    XjString a;
    XjString b("");
    XjString c(a);
    XjString d = zeroFilled();
    // Assigning an empty string moves d from having no text pointer to the shared empty text,
    // still without an allocation.
    d = a;
    for (const XjString* s : {&a, &b, &c, &d})
    {
        EXPECT_EQ(s->capacity, 0u);
        EXPECT_EQ(s->data, a.data); // one shared empty text, not a buffer each
        EXPECT_TRUE(s->equals(a));
        EXPECT_FALSE(s->equals(zeroFilled()));
        EXPECT_FALSE(s->isLess(a));
    }
    // A string that already owns a buffer keeps it when emptied, so its data differs from the
    // shared text. equals must therefore compare contents, not addresses.
    XjString emptied("x", 8);
    emptied.assign("");
    EXPECT_TRUE(emptied.equals(a));
    EXPECT_EQ(emptied.capacity, 8u);

    // Nothing done to an empty string writes through the shared text.
    XjString e;
    e.toLower();
    e.trim();
    e.truncateAtLast("x");
    e.decodeReservedChar('/', '%');
    e.encodeReservedChar('/', '%');
    e.replaceAll("a", "b");
    e.append("");
    e.prepend("");
    e.xmlEscape();
    e.xmlUnescape();
    EXPECT_STREQ(e.getText(), "");

    // The first text written takes a buffer of its own; the others still read empty.
    XjString f;
    f.append("abc");
    XjString g;
    g = "de";
    XjString h;
    h.appendChar('z');
    EXPECT_STREQ(f.getText(), "abc");
    EXPECT_STREQ(g.getText(), "de");
    EXPECT_STREQ(h.getText(), "z");
    for (const XjString* s : {&f, &g, &h})
    {
        EXPECT_NE(s->data, a.data);
        // Capacity has to exceed the length by at least one byte for the terminator.
        EXPECT_GT(s->capacity, s->getLength());
    }
    EXPECT_STREQ(a.getText(), "");
    EXPECT_STREQ(XjString().getText(), "");
    EXPECT_EQ(XjString().getLength(), 0u);

    // Moves carry the shared text without freeing it.
    {
        // The text of f passes through moved and other to taken. All three are destroyed at the
        // closing brace, including those left without it, and the shared text must still read as
        // empty afterwards.
        XjString moved(std::move(f));
        XjString other;
        other = std::move(moved);
        XjString taken(std::move(other));
    }
    EXPECT_STREQ(XjString().getText(), "");
}

TEST(XjStringTest, AppendGrowsToTwiceTheLengthPlusTwo)
{
    XjString s = zeroFilled();
    s.append("abc");
    // Growth reserves twice the new length plus two: 2 * 3 + 2 = 8. The fourth character then fits
    // in the same buffer.
    EXPECT_EQ(s.capacity, 8u);
    EXPECT_EQ(s.getLength(), 3u);
    char* buffer = s.data;
    s.appendChar('d');
    EXPECT_EQ(s.data, buffer);
    EXPECT_STREQ(s.getText(), "abcd");
    // A zero byte is not appended, since it would end the text while the length went on counting
    // it.
    s.appendChar(0);
    EXPECT_EQ(s.getLength(), 4u);

    XjString e = zeroFilled();
    e.append("");
    // The same rule with length 0 gives 2, so appending "" to a string without a buffer does
    // allocate.
    EXPECT_EQ(e.capacity, 2u);

    XjString n("ab");
    n.appendN("xyz", 2);
    EXPECT_STREQ(n.getText(), "abxy");
    // The count is an upper limit: copying stops at the terminator, so "q" with 10 adds one
    // character.
    n.appendN("q", 10);
    n.appendN("r", 0);
    n.append(nullptr);
    EXPECT_STREQ(n.getText(), "abxyq");

    // Growing may replace the buffer that is also the source, so the old text has to remain
    // readable until it is copied.
    n.append(n); // appending itself
    EXPECT_STREQ(n.getText(), "abxyqabxyq");
    n.prepend(">");
    EXPECT_STREQ(n.getText(), ">abxyqabxyq");
}

TEST(XjStringTest, AppendFormatIsBounded)
{
    XjString s("n=");
    s.appendFormat("%d/%s", 42, "x");
    EXPECT_STREQ(s.getText(), "n=42/x");
    s.appendFormat(nullptr);
    EXPECT_STREQ(s.getText(), "n=42/x");

    const std::string big(10000, 'q');
    XjString cut = zeroFilled();
    cut.appendFormat("%s", big.c_str());
    // One formatted piece is limited to 8191 characters plus the terminator. Longer output is cut
    // without any error, so callers cannot rely on appendFormat for texts of unlimited size.
    EXPECT_EQ(cut.getLength(), 8191u);
    EXPECT_EQ(std::string(cut.getText()), big.substr(0, 8191));
}

TEST(XjStringTest, CompareTreatsNullAsEmpty)
{
    XjString abc("abc");
    EXPECT_EQ(abc.compare("abc"), 0);
    // compare gives exactly -1, 0 or 1, not a byte difference.
    EXPECT_EQ(abc.compare("abd"), -1);
    EXPECT_EQ(abc.compare("ab"), 1);
    // As an unsigned byte 0xE9 is 233 and sorts after 'a' (97). Read as a signed char it would be
    // -23 and sort before it.
    EXPECT_EQ(XjString("\xE9").compare("a"), 1); // unsigned bytes
    EXPECT_EQ(abc.compare(static_cast<const char*>(nullptr)), 1);
    EXPECT_EQ(XjString("").compare(static_cast<const char*>(nullptr)), 0);
    EXPECT_EQ(zeroFilled().compare(static_cast<const char*>(nullptr)), 0);

    EXPECT_EQ(abc.compareNoCase("ABC"), 0);
    EXPECT_EQ(abc.compareNoCase(static_cast<const char*>(nullptr)), 1);
    EXPECT_EQ(abc.compareNoCase(static_cast<const XjString*>(nullptr)), 1);
    // The sign runs opposite to compare: "abc" sorts after "ABB" yet the result is negative. A
    // null argument still gives 1, so that case does not follow the reversed order.
    EXPECT_LT(abc.compareNoCase("ABB"), 0); // the argument sorts first
    EXPECT_GT(abc.compareNoCase("b"), 0);
    EXPECT_TRUE(abc.equals(XjString("abc")));
    EXPECT_TRUE(abc.isLess(XjString("abd")));
    EXPECT_TRUE(XjString("b").isGreater(abc));
}

TEST(XjStringTest, SearchAndTests)
{
    XjString s("Hello World");
    EXPECT_EQ(s.find("World"), 6);
    EXPECT_EQ(s.find("world"), -1);
    EXPECT_EQ(s.find(""), 0);
    EXPECT_EQ(s.findChar('o', 0), 4);
    // The second argument is the index where the search starts. From 5 the next 'o' is at 7, and
    // starting at the length, 11, finds nothing.
    EXPECT_EQ(s.findChar('o', 5), 7);
    EXPECT_EQ(s.findChar('o', 11), -1);
    EXPECT_EQ(s.findChar('z', 0), -1);
    EXPECT_TRUE(s.startsWith("hello", true));
    EXPECT_FALSE(s.startsWith("hello"));
    EXPECT_TRUE(s.startsWith(""));
    EXPECT_FALSE(XjString("ab").startsWith("abc"));
    EXPECT_TRUE(s.startsWith(XjString("Hell")));
    EXPECT_TRUE(s.endsWith("World"));
    EXPECT_FALSE(s.endsWith("world"));
    EXPECT_TRUE(s.endsWith(""));
    EXPECT_FALSE(XjString("d").endsWith("World"));
    EXPECT_TRUE(XjString("Off").isOff());
    // The test looks at the first three letters without regard to case, so longer texts beginning
    // with "off" count too.
    EXPECT_TRUE(XjString("off beat").isOff());
    EXPECT_FALSE(XjString("of").isOff());

    EXPECT_TRUE(XjString("1.25").isNumeric());
    EXPECT_TRUE(XjString("").isNumeric());
    // Digits and the point are accepted, but exponent notation is not.
    EXPECT_FALSE(XjString("1e5").isNumeric());

    struct Case
    {
        const char* text;
        bool two;
    };
    // Digits joined by points count as one number, so "v1.2.3" has one, while a space or a letter
    // between digits starts another, as in "a1b2".
    for (const Case& c : {Case{"1.5", false}, Case{"12", false}, Case{"1 2", true}, Case{"x2 y3", true},
                          Case{"abc", false}, Case{"v1.2.3", false}, Case{"a1b2", true}})
        EXPECT_EQ(XjString(c.text).hasTwoNumbers(), c.two) << c.text;
}

TEST(XjStringTest, FindFirstFloatUsesTheCLocale)
{
    EXPECT_FLOAT_EQ(XjString("gain 2.5 dB").findFirstFloat(), 2.5f);
    EXPECT_FLOAT_EQ(XjString("x-3").findFirstFloat(), -3.0f);
    // The largest finite float stands for "no number found". Callers must test for it before
    // calculating with the result.
    EXPECT_FLOAT_EQ(XjString("").findFirstFloat(), 3.4028235e38f);
    EXPECT_FLOAT_EQ(XjString("xyz").findFirstFloat(), 3.4028235e38f);
}

TEST(XjStringTest, VersionNumbers)
{
    struct Case
    {
        const char* text;
        int number;
    };
    // The number is major * 10000 + minor * 100 + patch, so 2.6.1 gives 20601 and 1.10 gives
    // 11000. Missing parts count as 0, parts after the third are ignored, and a text without
    // digits gives -1.
    for (const Case& c :
         {Case{"Version 2.6.1c", 20601}, Case{"abc", -1}, Case{"3", 30000}, Case{"2.6.1", 20601},
          Case{"v1.10", 11000}, Case{"1.2.3.4.5.6.7", 10203}, Case{"", -1}})
        EXPECT_EQ(XjString(c.text).versionNumber(), c.number) << c.text;

    int major = 0, minor = 0, patch = 0;
    XjString("build 4.7").parseVersion(&major, &minor, &patch);
    EXPECT_EQ(major, 4);
    EXPECT_EQ(minor, 7);
    // Here a missing part is reported as -1, whereas versionNumber counts it as 0.
    EXPECT_EQ(patch, -1);
    // Null may be passed for parts the caller does not want.
    zeroFilled().parseVersion(&major, nullptr, nullptr);
    EXPECT_EQ(major, -1);

    // A digit run longer than the 127 bytes taken is cut, never overrun; a huge number saturates.
    const std::string longText = "v" + std::string(300, '9');
    EXPECT_EQ(XjString(longText.c_str()).versionNumber(), 2147483647);
}

TEST(XjStringTest, MatchesKeywords)
{
    XjString pad("Soft Pad");
    // The result follows strcmp: 0 means a match. With false one matching word is enough, so
    // "soft" decides. With true each word must match, and "piano" does not.
    EXPECT_EQ(pad.matchesKeywords("piano, soft", false), 0);
    EXPECT_EQ(pad.matchesKeywords("piano, soft", true), 1);
    EXPECT_EQ(pad.matchesKeywords("pad\tSOFT", true), 0);
    EXPECT_EQ(pad.matchesKeywords("pad deluxe", true), 1);
    EXPECT_EQ(XjString("pa").matchesKeywords("pad", false), 0); // the string contained in the word
    EXPECT_EQ(pad.matchesKeywords("organ", false), 1);
    // Without any keyword there is no match, even when all words are required.
    EXPECT_EQ(pad.matchesKeywords("", false), 1);
    EXPECT_EQ(pad.matchesKeywords(nullptr, true), 1);
    EXPECT_EQ(XjString("").matchesKeywords("soft", false), 1);
}

TEST(XjStringTest, CopyToPacksTexts)
{
    char block[16];
    // copyTo writes the text with its terminator and returns the position just after it. The three
    // calls take 3, 1 and 2 bytes, which makes 6, and an empty string still takes one. The caller
    // must provide enough room.
    char* next = XjString("ab").copyTo(block);
    next = zeroFilled().copyTo(next);
    next = XjString("c").copyTo(next);
    EXPECT_EQ(next - block, 6);
    // Compared as raw bytes, because a string comparison would stop at the first terminator.
    EXPECT_EQ(std::memcmp(block, "ab\0\0c\0", 6), 0);
}

TEST(XjStringTest, EditingInPlace)
{
    XjString s("MiXeD\xC9");
    // Lowering affects ASCII letters, and the byte 0xC9 passes through unchanged.
    s.toLower();
    EXPECT_STREQ(s.getText(), "mixed\xC9");
    s.replaceChar('x', 'X');
    EXPECT_STREQ(s.getText(), "miXed\xC9");

    XjString lines("a\r\nb\nc");
    lines.lineEndsToSpaces();
    // Carriage return and line feed are replaced one by one, so "\r\n" becomes two spaces and the
    // length stays the same.
    EXPECT_STREQ(lines.getText(), "a  b c");

    XjString blanks("   ");
    blanks.trim();
    EXPECT_STREQ(blanks.getText(), "");
    EXPECT_EQ(blanks.getLength(), 0u);
    XjString padded(" \t x y \n");
    padded.trim();
    EXPECT_STREQ(padded.getText(), "x y");
    EXPECT_EQ(padded.getLength(), 3u);

    XjString path("a/b/c/d");
    // The cut is made at the last match, and the match itself goes too. A text not found, or null,
    // leaves the string alone.
    path.truncateAtLast("/");
    EXPECT_STREQ(path.getText(), "a/b/c");
    EXPECT_EQ(path.getLength(), 5u);
    path.truncateAtLast("x");
    path.truncateAtLast(nullptr);
    EXPECT_STREQ(path.getText(), "a/b/c");

    XjString spaced("a b  c");
    spaced.escapeSpaces();
    EXPECT_STREQ(spaced.getText(), "a%20b%20%20c");
}

TEST(XjStringTest, ReplaceAll)
{
    XjString s("aaa");
    s.replaceAll("aa", "b");
    EXPECT_STREQ(s.getText(), "ba"); // non-overlapping, left to right
    // An empty or null search text, or a null replacement, changes nothing. To delete matches the
    // replacement must be "".
    s.replaceAll("", "x");
    s.replaceAll(nullptr, "x");
    s.replaceAll("a", nullptr);
    EXPECT_STREQ(s.getText(), "ba");
    s.replaceAll("a", "");
    EXPECT_STREQ(s.getText(), "b");

    char* replaced = newReplacedString("one two one", "one", "three");
    EXPECT_STREQ(replaced, "three two three");
    // The result is released with free, not delete.
    std::free(replaced);
    // Unlike the method replaceAll, this function takes a null replacement as empty and removes
    // the match.
    replaced = newReplacedString("abc", "b", nullptr);
    EXPECT_STREQ(replaced, "ac");
    std::free(replaced);
    replaced = newReplacedString("abc", "", "x");
    EXPECT_STREQ(replaced, "abc");
    std::free(replaced);
    EXPECT_EQ(newReplacedString(nullptr, "a", "b"), nullptr);
}

TEST(XjStringTest, ReservedCharRoundTrip)
{
    XjString s("a;b^c");
    // The reserved character becomes a single escape character, and an escape character already in
    // the text is doubled. Decoding can thus tell "^" for ';' from "^^" for '^'.
    s.encodeReservedChar(';', '^');
    EXPECT_STREQ(s.getText(), "a^b^^c");
    s.decodeReservedChar(';', '^');
    EXPECT_STREQ(s.getText(), "a;b^c");
    EXPECT_EQ(s.getLength(), 5u);

    XjString plain("x=1=2");
    plain.encodeReservedChar('=', '~');
    EXPECT_STREQ(plain.getText(), "x~1~2");
    plain.decodeReservedChar('=', '~');
    EXPECT_STREQ(plain.getText(), "x=1=2");

    XjString none("abc");
    none.encodeReservedChar(';', '^');
    EXPECT_STREQ(none.getText(), "abc");
}

TEST(XjStringTest, XmlEscapeReadsBackThroughTinyXml)
{
    XjString s("a<b");
    // A new string, which the caller must delete, is returned when something had to be escaped.
    // Otherwise the result is null, meaning the original can be used as it is.
    XjString* escaped = s.newXmlEscaped();
    ASSERT_NE(escaped, nullptr);
    EXPECT_STREQ(escaped->getText(), "a&#60;b");
    delete escaped;
    EXPECT_EQ(XjString("abc").newXmlEscaped(), nullptr);
    EXPECT_FALSE(needsXmlEscape(nullptr));

    // Every special byte, escaped and put in an attribute, parses back to the original.
    const char* original = "q\"&'<>\n\r z";
    XjString all(original);
    ASSERT_TRUE(all.xmlEscape());
    // The ampersand is missing from this set because the escapes themselves begin with it.
    EXPECT_EQ(std::strpbrk(all.getText(), "<>\"'\r\n"), nullptr);
    // The attribute stands in double quotes, so an unescaped quote in the text would end it early
    // and the parse would fail.
    const std::string document = std::string("<e v=\"") + all.getText() + "\"/>";
    TiXmlDocument parsed;
    parsed.Parse(document.c_str(), nullptr, TIXML_ENCODING_UNKNOWN);
    ASSERT_FALSE(parsed.Error()) << parsed.ErrorDesc();
    ASSERT_NE(parsed.RootElement(), nullptr);
    EXPECT_STREQ(parsed.RootElement()->Attribute("v"), original);

    ASSERT_TRUE(all.xmlUnescape());
    EXPECT_STREQ(all.getText(), original);
    EXPECT_FALSE(XjString("plain").xmlEscape());
}

TEST(XjStringTest, XmlUnescape)
{
    struct Case
    {
        const char* text;
        const char* expected; // null: no result
    };
    // An ampersand is considered when at least five bytes remain, counting itself. That is why
    // several cases end in extra characters: "&lt;" at the very end has four bytes and stays as it
    // is, while one more byte lets it decode.
    for (const Case& c : {
             Case{"x&lt;", nullptr},                          // entity starts only four bytes before the end
             Case{"x&lt;y", "x<y"},                           //
             Case{"&#233;!", "\xE9!"},                        // decimal reference gives one byte
             Case{"&#x41;&amp;&quot;&apos;&gt;.", "A&\"'>."}, //
             Case{"&#x141;..", "A.."},                        // low 8 bits
             Case{"a&foo;bc", "a&foo;bc"},                    // unknown entity copied
             Case{"a&#1x;bcd", "a#1x;bcd"}, // malformed numeric reference drops the ampersand
             Case{"a&#12bcd", "a#12bcd"},   // no semicolon
             Case{"a&#0;bcdef", "abcdef"},  // a reference to byte 0 is dropped
             Case{"abc&lt", nullptr},       //
             Case{"&lt;&lt", "<&lt"},       // the last ampersand is too close to the end
         })
    {
        XjString s(c.text);
        XjString* result = s.newXmlUnescaped();
        if (c.expected == nullptr)
        {
            EXPECT_EQ(result, nullptr) << c.text;
        }
        else
        {
            ASSERT_NE(result, nullptr) << c.text;
            EXPECT_STREQ(result->getText(), c.expected) << c.text;
            // Decoding shortens the text, so the stored length is checked against the real one.
            EXPECT_EQ(result->getLength(), std::strlen(c.expected));
        }
        delete result;
    }
}

TEST(XjStringTest, StrFindNoCase)
{
    const char* hay = "Grand PIANO";
    // The result points into the searched text itself, so it is valid no longer than that text.
    // Null on either side gives null.
    EXPECT_EQ(strFindNoCase(hay, "piano"), hay + 6);
    EXPECT_EQ(strFindNoCase(hay, ""), hay);
    EXPECT_EQ(strFindNoCase(hay, "organ"), nullptr);
    EXPECT_EQ(strFindNoCase(nullptr, "a"), nullptr);
    EXPECT_EQ(strFindNoCase(hay, nullptr), nullptr);
    EXPECT_EQ(strFindNoCase("ab", "abc"), nullptr);
}
