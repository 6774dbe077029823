/*
 * Messages are built here from raw bytes or from a command and its values, and the answers of the
 * queries, makers and setters are compared with byte sequences written out by hand. Several tests
 * keep one message object and change it step by step, so the expected bytes of a call often depend
 * on what the call before it left. Missing bytes, values too large for their field and empty
 * messages are checked next to the ordinary cases.
 */
#include "content/midi/MidiByteMessage.h"

#include <gtest/gtest.h>

namespace
{
using Bytes = std::vector<uint8_t>;

TEST(MidiByteMessage, ClassifiesBySizeAndStatus)
{
    struct Case
    {
        Bytes bytes;
        bool noteOn, noteOff, controller, pitchBend, patch;
    };
    // A note-on with velocity 0 counts as a note-off, and the size must match the command exactly:
    // a patch change has two bytes and a note three. The low four bits hold the channel and play
    // no part, as in 0xB3 and 0xC5.
    const Case cases[] = {
        {{0x90, 0x3C, 0x40}, true, false, false, false, false},
        {{0x90, 0x3C, 0x00}, false, true, false, false, false},
        {{0x80, 0x3C, 0x40}, false, true, false, false, false},
        {{0x90, 0x3C, 0x40, 0x00}, false, false, false, false, false}, // four bytes: neither
        {{0xB3, 0x07, 0x64}, false, false, true, false, false},
        {{0xE0, 0x00, 0x40}, false, false, false, true, false},
        {{0xC5, 0x10}, false, false, false, false, true},
        {{0xC5, 0x10, 0x00}, false, false, false, false, false},
        {{}, false, false, false, false, false},
    };
    for (const Case& c : cases)
    {
        MidiByteMessage m(c.bytes);
        EXPECT_EQ(m.isNoteOn(), c.noteOn);
        EXPECT_EQ(m.isNoteOff(), c.noteOff);
        EXPECT_EQ(m.isController(), c.controller);
        EXPECT_EQ(m.isPitchBend(), c.pitchBend);
        EXPECT_EQ(m.isPatchChange(), c.patch);
    }
    // A byte that is not there reads as -1, which no real byte value from 0 to 255 can be mistaken
    // for.
    EXPECT_EQ(MidiByteMessage().getCommandByte(), -1);
    EXPECT_EQ(MidiByteMessage().getChannel(), -1);
    EXPECT_EQ(MidiByteMessage(0x93, 60, 1).getChannel(), 3);
    // Byte numbers count from zero, so getByte3 asks for a fourth byte, which a three-byte message
    // does not have.
    EXPECT_EQ(MidiByteMessage(0x93, 60, 1).getByte3(), -1);
}

TEST(MidiByteMessage, TempoQueries)
{
    MidiByteMessage tempo(Bytes{0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20});
    // The three content bytes 07 A1 20 are 500000 microseconds per quarter note: 60000000 / 500000
    // gives 120 beats per minute, and 480 ticks in half a second give 960 ticks per second.
    EXPECT_TRUE(tempo.isTempo());
    EXPECT_EQ(tempo.getTempoMicroseconds(), 500000);
    EXPECT_DOUBLE_EQ(tempo.getTempoBPM(), 120.0);
    EXPECT_DOUBLE_EQ(tempo.getTempoSeconds(), 0.5);
    EXPECT_DOUBLE_EQ(tempo.getTempoSecondsPerTick(480), 0.5 / 480);
    EXPECT_DOUBLE_EQ(tempo.getTempoTicksPerSecond(480), 960.0);

    // The size byte must be 3, so a two-byte tempo is no tempo and gives -1.
    EXPECT_EQ(MidiByteMessage(Bytes{0xFF, 0x51, 0x02, 0x07, 0xA1}).getTempoBPM(), -1.0);
    // A tempo of 0 microseconds has no beats per minute rather than an infinite number.
    MidiByteMessage zero(Bytes{0xFF, 0x51, 0x03, 0, 0, 0});
    EXPECT_EQ(zero.getTempoBPM(), -1.0);
    EXPECT_EQ(zero.getTempoTicksPerSecond(480), -1.0);
}

TEST(MidiByteMessage, MakersGiveTheExpectedBytes)
{
    MidiByteMessage m;
    m.makeTempo(120.0);
    EXPECT_EQ(m.getBytes(), (Bytes{0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}));
    m.makeTempo(0.0); // cut to the 24-bit range instead of an undefined conversion
    EXPECT_EQ(m.getTempoMicroseconds(), 0xFFFFFF);
    // The lower number of a time signature is stored as a power of two, so 8 becomes 3. The 3
    // tried next is no power of two and is rounded down to exponent 1.
    m.makeTimeSignature(6, 8, 24, 8);
    EXPECT_EQ(m.getBytes(), (Bytes{0xFF, 0x58, 0x04, 0x06, 0x03, 0x18, 0x08}));
    m.makeTimeSignature(3, 3, 24, 8);
    EXPECT_EQ(m.getBytes()[4], 1);
    // Values are masked to their field: channel 17 becomes 1, key 200 becomes 72 and velocity 130
    // becomes 2.
    m.makeNoteOn(17, 200, 130);
    EXPECT_EQ(m.getBytes(), (Bytes{0x91, 200 & 0x7F, 130 & 0x7F}));
    // Without arguments, a note message keeps its command and key and only its velocity becomes 0.
    // A controller has no key to keep, so below it turns into a plain 90 00 00.
    m.makeNoteOff();
    EXPECT_EQ(m.getBytes(), (Bytes{0x91, 200 & 0x7F, 0}));
    m.makeController(2, 7, 100);
    m.makeNoteOff();
    EXPECT_EQ(m.getBytes(), (Bytes{0x90, 0, 0}));
    m.makeSustainOn(4);
    EXPECT_EQ(m.getBytes(), (Bytes{0xB4, 0x40, 0x7F}));

    // A size of 200 needs two variable-length bytes, 81 48, because 1 * 128 + 72 = 200. The
    // content then starts at index 4 instead of 3.
    m.makeMetaMessage(1, std::string(200, 'x'));
    ASSERT_EQ(m.getSize(), 2 + 2 + 200);
    EXPECT_EQ(m.getByte2(), 0x81);
    EXPECT_EQ(m.getByte3(), 0x48);
    EXPECT_EQ(m.getMetaContent(), std::string(200, 'x'));
    m.makeTrackName("Lead");
    EXPECT_EQ(m.getBytes(), (Bytes{0xFF, 0x03, 0x04, 'L', 'e', 'a', 'd'}));
    m.setMetaContent("Bass line");
    EXPECT_TRUE(m.isTrackName());
    EXPECT_EQ(m.getMetaContent(), "Bass line");
}

TEST(MidiByteMessage, Setters)
{
    MidiByteMessage m;
    m.setCommandByte(0x90);
    EXPECT_EQ(m.getBytes(), (Bytes{0x90}));
    // Only the low four bits are taken, so 0x1F sets channel 15 and leaves the command kind alone.
    m.setChannel(0x1F);
    EXPECT_EQ(m.getCommandByte(), 0x9F);
    // The kind may be given as a plain nibble (0x0B) or in its place in the byte (0xC0); the
    // channel is kept either way.
    m.setCommandKind(0x0B);
    EXPECT_EQ(m.getCommandByte(), 0xBF);
    m.setCommandKind(0xC0);
    EXPECT_EQ(m.getCommandByte(), 0xCF);
    m.setDataBytes(5, 6);
    EXPECT_EQ(m.getBytes(), (Bytes{0xCF, 5, 6}));
    // Command 0xC0 takes one data byte, so the third byte is dropped.
    EXPECT_EQ(m.setSizeToCommand(), 2);
    MidiByteMessage empty;
    // Setting a byte past the end fills the gap with zeros, here the missing command byte and
    // later index 2.
    empty.setDataBytes(9);
    EXPECT_EQ(empty.getBytes(), (Bytes{0, 9}));
    empty.setByte3(7);
    EXPECT_EQ(empty.getBytes(), (Bytes{0, 9, 0, 7}));
}

TEST(MidiByteMessage, NoteSpellingFollowsTheVelocityCode)
{
    int step = 0, accidental = 0;
    // The low two bits of the velocity hold the spelling code: 0x41 gives 1 and 43 gives 3. Key 61
    // is then read as D flat or as B double sharp, and the step counts seven note names per
    // octave.
    ASSERT_TRUE(MidiByteMessage(0x90, 0x3D, 0x41).getNoteSpelling(step, accidental)); // code 1
    EXPECT_EQ(step, 1 + 7 * 5);                                                       // D, octave 5
    EXPECT_EQ(accidental, -1);
    ASSERT_TRUE(MidiByteMessage(0x90, 0x3D, 43).getNoteSpelling(step, accidental)); // code 3
    EXPECT_EQ(step, -1 + 7 * 5);                                                    // B of the octave below
    EXPECT_EQ(accidental, 2);
    EXPECT_FALSE(MidiByteMessage(0x80, 0x3D, 43).getNoteSpelling(step, accidental));

    // Every spelling that setNoteSpelling chooses reads back as set.
    for (int key = 12; key < 120; ++key)
        for (int code = 0; code < 4; ++code)
        {
            // Velocity 64 has its low two bits clear, so adding the code changes nothing else.
            MidiByteMessage probe(0x90, key, 64 + code);
            probe.getNoteSpelling(step, accidental);
            MidiByteMessage m(0x90, key, 2);
            m.setNoteSpelling(step, accidental);
            // Velocity 2 with its low bits replaced by code 0 would become 0 and turn the note-on
            // into a note-off, so the setter has to raise it.
            EXPECT_GE(m.getVelocity(), 4);
            int step2 = 0, accidental2 = 0;
            m.getNoteSpelling(step2, accidental2);
            EXPECT_EQ(step2, step) << key << " " << code;
            EXPECT_EQ(accidental2, accidental) << key << " " << code;
        }
}

TEST(MidiByteMessage, KeyNames)
{
    // The octave is key / 12 - 1, so key 0 lies in octave -1, and a black key is named with a
    // sharp.
    EXPECT_EQ(MidiByteMessage::getKeyName(60), "C4");
    EXPECT_EQ(MidiByteMessage::getKeyName(0), "C-1");
    EXPECT_EQ(MidiByteMessage::getKeyName(70), "A#4");
}
} // namespace
