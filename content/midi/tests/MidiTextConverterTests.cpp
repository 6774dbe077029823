/*
 * Checks MidiTextConverter in both directions: text tokens to bytes, and bytes to a hex dump, a
 * word list or a MIDI listing. Single tokens are tried first, through convert, for their exact
 * bytes or their error message. Later tests feed a listing back into textToBytes and require the
 * bytes they started from, which ties the listing format to the token rules: a change to one has
 * to be matched in the other. Errors are reported on stderr, so tests of failures capture it
 * around the call.
 */
#include "content/midi/MidiTextConverter.h"
#include "content/midi/Midi_NEW_File.h"

#include "MidiTestHelpers.h"

#include <gtest/gtest.h>

#include <sstream>

namespace
{
using Bytes = std::vector<uint8_t>;

/** Converts one text; bytes and whether it succeeded, with the error text. */
struct Conversion
{
    Bytes bytes;
    bool ok = false;
    std::string errors;
};

// The bytes are collected even when the conversion fails, because TokenErrors checks how much was
// written before the bad token.
Conversion convert(const std::string& text)
{
    std::istringstream in(text);
    std::ostringstream out;
    MidiTextConverter converter;
    testing::internal::CaptureStderr();
    Conversion c;
    c.ok = converter.textToBytes(in, out);
    c.errors = testing::internal::GetCapturedStderr();
    const std::string s = out.str();
    c.bytes.assign(s.begin(), s.end());
    return c;
}

TEST(MidiTextConverter, TokensGiveTheirBytes)
{
    struct Case
    {
        const char* text;
        Bytes bytes;
    };
    // Numbers go out with the highest byte first unless a u stands in front: 480 is 01 E0, or E0
    // 01 with the u. v128 needs two 7-bit groups, hence 81 00. t120 is 60000000 / 120 = 500000, or
    // 07 A1 20. p runs from -1 to 1 over 14 bits, low seven bits first, so 0 is 8192 and gives 00
    // 40. Two digits such as 10 are hexadecimal, while 101 is read as binary; around a comma each
    // side fills its own half of the byte, so 1,1 is 0x11.
    const Case cases[] = {
        {"4d 54 68 64 ; the header letters", {'M', 'T', 'h', 'd'}},
        {"\"MThd\"", {'M', 'T', 'h', 'd'}},
        {"+M +T +h +d", {'M', 'T', 'h', 'd'}},
        {"+", {0x20}},
        {"\"say \\\"hi\\\" ;\"", {'s', 'a', 'y', ' ', '"', 'h', 'i', '"', ' ', ';'}},
        {"2'480", {0x01, 0xE0}},
        {"u2'480", {0xE0, 0x01}},
        {"'-1", {0xFF}},
        {"4'6", {0, 0, 0, 6}},
        {"3'65536", {1, 0, 0}},
        {"'1.5", {0x3F, 0xC0, 0x00, 0x00}},
        {"u'1.5", {0x00, 0x00, 0xC0, 0x3F}},
        {"8'1.0", {0x3F, 0xF0, 0, 0, 0, 0, 0, 0}},
        {"v128", {0x81, 0x00}},
        {"v0", {0x00}},
        {"t120", {0x07, 0xA1, 0x20}},
        {"p0", {0x00, 0x40}},
        {"p1", {0x7F, 0x7F}},
        {"p-1", {0x00, 0x00}},
        {"1010,0101", {0xA5}},
        {"1,1", {0x11}},
        {"101", {0x05}},
        {"10", {0x10}},
        {"a # rest is comment\n/ all\nB", {0x0A, 0x0B}},
    };
    for (const Case& c : cases)
    {
        const Conversion r = convert(c.text);
        EXPECT_TRUE(r.ok) << c.text << ": " << r.errors;
        EXPECT_EQ(r.bytes, c.bytes) << c.text;
    }
}

TEST(MidiTextConverter, TokenErrors)
{
    struct Case
    {
        const char* text;
        const char* reason;
    };
    // The sign decides the range of a one-byte number: without it the limit is 255, with it -128.
    // That is why '256 and '-129 name different ranges.
    const Case cases[] = {
        {"'256", "Decimal number out of range from 0 to 255"},
        {"'-129", "Decimal number out of range from -128 to 127"},
        {"4'", "there must be a decimal number after the quote"},
        {"'1'2", "extra quote in decimal number"},
        {"'1-2", "minus sign must immediately follow quote mark"},
        {"'1.2.3", "extra period in decimal number"},
        {"3'-5", "negative decimal numbers cannot be stored in 3 bytes"},
        {"8'5", "only floating-point numbers can use 8 bytes"},
        {"2'1.5", "floating-point numbers can be only 4 or 8 bytes"},
        {"5'1", "invalid byte count specification for decimal number"},
        {"uu'1", "extra \"u\" in decimal number"},
        {"'1u", "cannot have endian specified after quote"},
        {"'1x", "Invalid character in decimal number (character number 3)"},
        {",101", "cannot start binary number with a comma"},
        {"101,", "cannot end binary number with a comma"},
        {"1,0,1", "extra comma in binary number"},
        {"102", "Invalid character in binary number (character is 2)"},
        {"101010101", "too many digits in binary number"},
        {"10101,1", "too many digits to left of comma"},
        {"zz", "Invalid character in hexadecimal number."},
        {"+ab", "character byte word is too long -- specify only one character"},
        {"v", "'v' needs to be followed immediately by a decimal digit"},
        {"tx", "'t' needs to be followed immediately by a floating-point number"},
        {"p", "'p' needs to be followed immediately by a floating-point number"},
    };
    for (const Case& c : cases)
    {
        // The bad token stands between two good ones on the second line, so the output shows both
        // that 01 was kept and that 02 was never reached.
        const Conversion r = convert(std::string("01\n") + c.text + " 02");
        EXPECT_FALSE(r.ok) << c.text;
        EXPECT_NE(r.errors.find(c.reason), std::string::npos) << c.text << ": " << r.errors;
        EXPECT_NE(r.errors.find("line"), std::string::npos);
        EXPECT_EQ(r.bytes, Bytes{0x01}) << c.text; // what came before stays, nothing after
    }
    EXPECT_NE(convert("\n\n'256").errors.find("Error on line 3 at token: '256"), std::string::npos);
}

TEST(MidiTextConverter, HexDumpsAndWords)
{
    MidiTextConverter converter;
    converter.setMaxBytesPerLine(3);
    // The literal is split because a hex escape takes in all hex digits after it, and C and D are
    // such digits. The length 5 is passed along with it.
    std::istringstream in(std::string("AB\x01"
                                      "CD",
                                      5));
    std::ostringstream plain;
    ASSERT_TRUE(converter.bytesToText(in, plain));
    EXPECT_EQ(plain.str(), "41 42 01 \n43 44 \n");

    converter.setCommentsOn();
    std::istringstream in2(std::string("AB\x01"
                                       "CD",
                                       5));
    std::ostringstream annotated;
    ASSERT_TRUE(converter.bytesToText(in2, annotated));
    // Every character stands below its own byte, and 0x01, which cannot be printed, leaves a blank
    // there.
    EXPECT_EQ(annotated.str(), " 41 42 01 \n; A  B    \n\n 43 44 \n; C  D \n\n");

    converter.setBytesOff();
    converter.setMaxLineLength(9);
    std::istringstream in3("one two\x01three four");
    std::ostringstream words;
    ASSERT_TRUE(converter.bytesToText(in3, words));
    // The byte 0x01 separates words as a space does. "one two" has 7 characters and fits the limit
    // of 9; adding "three" would make 13, and "three four" would make 10, so each of those words
    // starts a line.
    EXPECT_EQ(words.str(), "one two\nthree\nfour\n");

    converter.setBytesOn();
    std::istringstream empty("");
    std::ostringstream none;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(converter.bytesToText(empty, none));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("End of the file right away!"), std::string::npos);

    EXPECT_EQ(MidiTextConverter().getMaxLineLength(), 75);
    converter.setMaxLineLength(0);
    // A length of 0 brings back 75 and does not keep the 9 set above.
    EXPECT_EQ(converter.getMaxLineLength(), 75);
}

TEST(MidiTextConverter, ListingConvertsBackToTheSameFile)
{
    Midi_NEW_File file;
    file.setTicksPerQuarterNote(480);
    file.addTrack();
    file.addTempo(0, 0, 120.0);
    // These bytes are 500001 microseconds, one more than t120 stands for. A listing that rounded
    // this to 120 would change the last byte on the way back.
    file.addEvent(0, 10, std::vector<uint8_t>{0xFF, 0x51, 0x03, 0x07, 0xA1, 0x21}); // not a whole bpm
    file.addTimeSignature(0, 0, 3, 4);
    // Quotes and a semicolon inside the name test the escaping: an unescaped quote would end the
    // string early, and the semicolon would then start a comment.
    file.addTrackName(1, 0, "Lead \"one\"; two");
    file.addText(1, 0, "line\nbreak");
    file.addNoteOn(1, 0, 0, 60, 100);
    file.addNoteOn(1, 0, 0, 64, 100);
    file.addController(1, 10, 0, 7, 90);
    file.addEvent(1, 20, std::vector<uint8_t>{0xF0, 0x43, 0x12, 0x00, 0xF7});
    file.addPitchBend(1, 30, 0, 0.25);
    file.addNoteOff(1, 480, 0, 60);
    // The release velocity of 30 has to survive as well, next to a note-off that is added without
    // one.
    file.addNoteOff(1, 480, 0, 64, 30);
    file.sortTracks();

    std::ostringstream binary;
    ASSERT_TRUE(file.write(binary));
    // Both forms must give back the same file, so the annotations have to be comments that
    // textToBytes passes over.
    for (bool comments : {false, true})
    {
        std::ostringstream listing;
        ASSERT_TRUE(comments ? file.writeAnnotatedText(listing) : file.writeText(listing));
        EXPECT_EQ(listing.str().find("; MIDI header chunk marker") != std::string::npos, comments);
        std::istringstream back(listing.str());
        std::ostringstream bytes;
        MidiTextConverter converter;
        ASSERT_TRUE(converter.textToBytes(back, bytes)) << listing.str();
        EXPECT_EQ(bytes.str(), binary.str()) << listing.str();
    }

    std::ostringstream annotated;
    // The stream operator gives the annotated form, as the comments looked for below show.
    annotated << file;
    EXPECT_NE(annotated.str().find("note-on C4"), std::string::npos);
    EXPECT_NE(annotated.str().find("; file format: Type-1 (multitrack)"), std::string::npos);
    EXPECT_NE(annotated.str().find(";;; TRACK 1 ----------------------------------"), std::string::npos);
    EXPECT_NE(annotated.str().find("ff 51 v3 t120\t; tempo"), std::string::npos);
}

TEST(MidiTextConverter, ListingOfRunningStatusAndTimeCode)
{
    // Running status after a meta event, a time-code division and a wrong track length.
    const Bytes bytes{'M', 'T',  'h',  'd',  0,   0, 0,  6,   0,  0,    0,    1,  0xE7,
                      40,  'M',  'T',  'r',  'k', 0, 0,  0,   99, 0,    0x90, 60, 100,
                      0,   0xFF, 0x01, 0x01, 'x', 5, 62, 100, 0,  0xFF, 0x2F, 0};
    std::istringstream in(std::string(bytes.begin(), bytes.end()));
    std::ostringstream listing;
    MidiTextConverter converter;
    converter.setMidiOn();
    ASSERT_TRUE(converter.bytesToText(in, listing));
    // The division is listed as two signed bytes, since 0xE7 is -25, and not as one two-byte
    // number.
    EXPECT_NE(listing.str().find("'-25\n'40\n"), std::string::npos) << listing.str();
    EXPECT_NE(listing.str().find("v5\t    '62 '100"), std::string::npos) << listing.str();
    EXPECT_NE(listing.str().find("; TRACK SIZE ERROR, ACTUAL SIZE: 16"), std::string::npos);

    std::istringstream back(listing.str());
    std::ostringstream again;
    ASSERT_TRUE(MidiTextConverter().textToBytes(back, again));
    // The wrong length of 99 has to come back too: the listing reports the size error but does not
    // correct the value.
    EXPECT_EQ(again.str(), std::string(bytes.begin(), bytes.end()));

    std::istringstream notMidi("RIFF....");
    std::ostringstream nothing;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(converter.bytesToText(notMidi, nothing));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Not a MIDI file M"), std::string::npos);
}

TEST(MidiTextConverter, PathsAreOpenedOrReported)
{
    miditest::TempDir dir;
    // The unnamed stream closes at the end of the statement, so the text is on disk before the
    // converter opens it.
    std::ofstream(dir.file("in.txt")) << "41 42\n";
    MidiTextConverter converter;
    ASSERT_TRUE(converter.textToBytes(dir.file("in.txt"), dir.file("out.bin")));
    EXPECT_EQ(miditest::readBytes(dir.file("out.bin")), (Bytes{0x41, 0x42}));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(converter.textToBytes(dir.file("none.txt"), dir.file("out2.bin")));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Cannot open " + dir.file("none.txt")),
              std::string::npos);
}
} // namespace
