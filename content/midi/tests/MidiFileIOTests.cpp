/*
 * Files are written to memory or to a temporary folder and their bytes compared with hand-made
 * ones, and byte sequences, good and damaged, are read back. The helpers turn a file object into
 * bytes, cut out one track chunk and feed bytes to the reader, so most checks need no disk.
 * Problems are reported on the error stream, which the tests capture to compare the messages.
 */
#include "content/midi/Midi_NEW_File.h"

#include "MidiTestHelpers.h"

#include <gtest/gtest.h>

#include <sstream>

namespace
{
using Bytes = std::vector<uint8_t>;

// A failed write is recorded as a test failure, but the bytes produced so far are still returned.
Bytes written(Midi_NEW_File& file)
{
    std::ostringstream out;
    EXPECT_TRUE(file.write(out));
    const std::string s = out.str();
    return Bytes(s.begin(), s.end());
}

/** The bytes of track chunk index (0-based) without its 8-byte chunk header. */
Bytes trackBody(const Bytes& file, int index)
{
    // The first track chunk follows the 14-byte header: 4 bytes of name, 4 of size and 6 of
    // content.
    size_t pos = 14;
    for (;;)
    {
        // Chunk sizes are stored with the high byte first. The loop ends only at the wanted chunk,
        // so the caller must ask for a track that exists.
        const uint32_t length =
            (file[pos + 4] << 24) | (file[pos + 5] << 16) | (file[pos + 6] << 8) | file[pos + 7];
        if (index-- == 0) return Bytes(file.begin() + (long)pos + 8, file.begin() + (long)(pos + 8 + length));
        pos += 8 + length;
    }
}

bool readFrom(Midi_NEW_File& file, const Bytes& bytes)
{
    // The string is built from a range and not from a C string, so the many zero bytes do not cut
    // it short.
    std::istringstream in(std::string(bytes.begin(), bytes.end()));
    return file.read(in);
}

TEST(MidiFileWrite, HeaderFormatFollowsTrackCount)
{
    Midi_NEW_File one;
    one.setTicksPerQuarterNote(480);
    const Bytes a = written(one);
    // One track gives format 0 and two give format 1. The resolution 480 is 0x01E0, high byte
    // first.
    EXPECT_EQ(Bytes(a.begin(), a.begin() + 14),
              (Bytes{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0}));
    Midi_NEW_File two;
    two.addTrack();
    const Bytes b = written(two);
    EXPECT_EQ(b[9], 1);
    EXPECT_EQ(b[11], 2);

    // A resolution that does not fit 15 bits would read back as a time-code division.
    one.setTicksPerQuarterNote(40000);
    // 40000 is 0x9C40 with its top bit set, so the writer lowers it to 32767, the largest value
    // that still counts ticks per quarter note.
    const Bytes c = written(one);
    EXPECT_EQ(c[12], 0x7F);
    EXPECT_EQ(c[13], 0xFF);
}

TEST(MidiFileWrite, EveryTrackEndsWithOneEndOfTrack)
{
    Midi_NEW_File file;
    file.addNoteOn(0, 0, 0, 60, 100);
    file.addEvent(0, 5, Bytes{0xFF, 0x2F, 0x00});
    const Bytes body = trackBody(written(file), 0);
    // The end event added at tick 5 is not written as it stands. The writer leaves it out and
    // closes the track itself with delta 0, so a reader never meets two ends.
    EXPECT_EQ(body, (Bytes{0x00, 0x90, 60, 100, 0x00, 0xFF, 0x2F, 0x00}));
}

TEST(MidiFileWrite, DeltasAndSystemExclusive)
{
    struct Case
    {
        int tick;
        Bytes delta;
    };
    // Delta times carry seven bits per byte, with the high bit set on all but the last. 128 is the
    // first value to need two bytes, and 2097151 (21 one bits) is the last to fit in three.
    for (const Case& c : {Case{0, {0x00}}, Case{128, {0x81, 0x00}}, Case{2097151, {0xFF, 0xFF, 0x7F}}})
    {
        Midi_NEW_File file;
        file.addEvent(0, c.tick, Bytes{0xF0, 0x43, 0x12, 0x00, 0xF7});
        Bytes expected = c.delta;
        // In memory the message has no size byte. The file gets one after F0, here 4, which counts
        // the bytes that follow it, the closing F7 included.
        expected.insert(expected.end(), {0xF0, 0x04, 0x43, 0x12, 0x00, 0xF7, 0x00, 0xFF, 0x2F, 0x00});
        EXPECT_EQ(trackBody(written(file), 0), expected);
        // Writing stores deltas, but the caller's file must still hold absolute ticks afterwards.
        EXPECT_TRUE(file.isAbsoluteTicks());
        EXPECT_EQ(file.getEvent(0, 0).tick, c.tick);
    }
}

TEST(MidiFileWrite, UnsortedTrackIsReported)
{
    Midi_NEW_File file;
    file.addNoteOn(0, 100, 0, 60, 100);
    file.addNoteOn(0, 50, 0, 62, 100);
    testing::internal::CaptureStderr();
    const Bytes body = trackBody(written(file), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Error: negative delta tick value: "), std::string::npos);
    EXPECT_NE(err.find("Error: number too large to convert to VLV"), std::string::npos);
    // The difference 50 - 100 is negative and cannot be stored, so the largest four-byte delta is
    // written in its place. It starts at index 4, after the one-byte delta and three bytes of the
    // first note.
    EXPECT_EQ(Bytes(body.begin() + 4, body.begin() + 8), (Bytes{0xFF, 0xFF, 0xFF, 0x7F}));

    file.sortTracks();
    testing::internal::CaptureStderr();
    written(file);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(MidiFileWrite, WriteToPathReplacesTheFileAndReportsFailure)
{
    miditest::TempDir dir;
    const std::string path = dir.file("out.mid");
    // An older file at the path makes sure the write replaces it whole and does not add to it.
    miditest::writeBytes(path, Bytes{'o', 'l', 'd'});
    Midi_NEW_File file;
    file.addNoteOn(0, 0, 0, 60, 100);
    ASSERT_TRUE(file.write(path));
    EXPECT_EQ(miditest::readBytes(path), written(file));
    EXPECT_EQ(
        std::distance(std::filesystem::directory_iterator(dir.path), std::filesystem::directory_iterator()),
        1); // no temporary file left behind

    testing::internal::CaptureStderr();
    // The folder does not exist, so no file can be created. A stream that is already broken must
    // fail in the same way.
    EXPECT_FALSE(file.write(dir.file("missing/out.mid")));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Error: could not write: "), std::string::npos);

    std::ostringstream broken;
    broken.setstate(std::ios::badbit);
    EXPECT_FALSE(file.write(broken));
}

TEST(MidiFileWrite, HexDump)
{
    Midi_NEW_File file;
    std::ostringstream line, wrapped;
    // Width 0 puts the whole dump on one line without a line end. Width 4 breaks after every
    // fourth byte, with no space left before the break.
    file.writeHex(line, 0);
    EXPECT_EQ(line.str().substr(0, 12), "4d 54 68 64 ");
    EXPECT_EQ(line.str().find('\n'), std::string::npos);
    file.writeHex(wrapped, 4);
    EXPECT_EQ(wrapped.str().substr(0, 24), "4d 54 68 64\n00 00 00 06\n");
    EXPECT_EQ(wrapped.str().back(), '\n');
}

TEST(MidiFileRead, RoundTripKeepsEventsAndOrder)
{
    Midi_NEW_File file;
    file.setTicksPerQuarterNote(96);
    file.addTrack();
    file.addTempo(0, 0, 90.0);
    file.addTrackName(1, 0, std::string(300, 'n')); // longer than a one-byte size
    file.addNoteOn(1, 0, 3, 60, 100);
    // This note-off has no matching note-on, and the file is not sorted. Events at one tick must
    // still come back in the order they were added.
    file.addNoteOff(1, 0, 3, 62);
    file.addPitchBend(1, 7, 3, 0.5);
    file.addNoteOff(1, 96, 3, 60);

    Midi_NEW_File back;
    ASSERT_TRUE(readFrom(back, written(file)));
    EXPECT_EQ(back.getTicksPerQuarterNote(), 96);
    ASSERT_EQ(back.getTrackCount(), 2);
    // The reader keeps the end-of-track event that the writer added, which makes one event more
    // than the source has.
    ASSERT_EQ(back.getEventCount(1), file.getEventCount(1) + 1); // plus the end of track
    for (int i = 0; i < file.getEventCount(1); ++i)
    {
        EXPECT_EQ(back.getEvent(1, i).getBytes(), file.getEvent(1, i).getBytes());
        EXPECT_EQ(back.getEvent(1, i).tick, file.getEvent(1, i).tick);
        EXPECT_EQ(back.getEvent(1, i).track, 1);
    }
    EXPECT_EQ(back.getEvent(1, 0).getMetaContent(), std::string(300, 'n'));
    // Sequence numbers start at 1 and run on from track to track: the tempo and the end of track 0
    // take 1 and 2, so track 1 starts at 3.
    EXPECT_EQ(back.getEvent(0, 0).seq, 1);
    EXPECT_EQ(back.getEvent(1, 0).seq, 3);
    EXPECT_TRUE(back.getStatus());
}

TEST(MidiFileRead, RefusedHeaders)
{
    struct Case
    {
        Bytes bytes;
        const char* message;
    };
    // Each input is damaged in one place and paired with a part of the expected message. Both a
    // zero resolution and a time code with 0 subframes leave no ticks per quarter note. The count
    // of 65535 tracks must be refused from the size of the input.
    const Case cases[] = {
        {{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 2, 0, 1, 0, 96}, "Error: cannot handle a type-2 MIDI file"},
        {{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 2, 0, 96}, "Instead track count is: 2"},
        {{'M', 'T', 'h', 'd', 0, 0, 0, 8, 0, 0, 0, 1, 0, 96, 0, 0}, "The header size is 8 bytes."},
        {{'M', 'T', 'h', 'x'}, "Expecting 'd' at fourth byte but got 'x'"},
        {{'M', 'T', 'h'}, "Expecting 'd' at fourth byte, but found nothing."},
        {{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96, 'M', 'T', 'r', 'x', 0, 0, 0, 0},
         "Expecting 'k' at fourth byte in track but got 'x'"},
        {{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 0, 'M', 'T', 'r', 'k', 0, 0, 0, 0},
         "no ticks per quarter"},
        {{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0xE7, 0, 'M', 'T', 'r', 'k', 0, 0, 0, 0},
         "no ticks per quarter"},
        {{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0xFF, 0xFF, 0, 96, 'M', 'T', 'r', 'k', 0, 0, 0, 0},
         "Error: track count 65535 is more than the file can hold."},
    };
    for (const Case& c : cases)
    {
        Midi_NEW_File file;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(readFrom(file, c.bytes));
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
        EXPECT_FALSE(file.getStatus());
    }
}

TEST(MidiFileRead, TimeCodeDivision)
{
    // 25 frames per second (E7) and 40 subframes per frame.
    const Bytes bytes{'M', 'T', 'h', 'd', 0,   0, 0, 6, 0, 0, 0,    1,    0xE7,
                      40,  'M', 'T', 'r', 'k', 0, 0, 0, 4, 0, 0xFF, 0x2F, 0};
    Midi_NEW_File file;
    ASSERT_TRUE(readFrom(file, bytes));
    // The high byte E7 is -25 as a signed value. The 25 * 40 = 1000 ticks per second are used as
    // the ticks per quarter note.
    EXPECT_EQ(file.getTicksPerQuarterNote(), 1000);
}

TEST(MidiFileRead, TextFormInput)
{
    // Input that does not start with the raw header letters is read as text: 4'6 is the number 6
    // in four bytes, v0 a variable-length 0, and a semicolon starts a comment. The track size 4
    // covers v0 ff 2f v0.
    std::istringstream text("\"MThd\" 4'6 2'0 2'1 2'120\n\"MTrk\" 4'4 v0 ff 2f v0 ; end\n");
    Midi_NEW_File file;
    ASSERT_TRUE(file.read(text));
    EXPECT_EQ(file.getEventCount(0), 1);
    EXPECT_TRUE(file.getEvent(0, 0).isEndOfTrack());

    std::istringstream bad("zz 12\n");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(file.read(bad));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Bad MIDI data input"), std::string::npos);
}

TEST(MidiFileRead, PathAndFileName)
{
    miditest::TempDir dir;
    Midi_NEW_File file;
    file.addNoteOn(0, 0, 0, 60, 100);
    ASSERT_TRUE(file.write(dir.file("song.mid")));
    Midi_NEW_File back(dir.file("song.mid"));
    EXPECT_TRUE(back.getStatus());
    EXPECT_EQ(back.getFilename(), "song.mid");
    // The object had read a file with success before, so this shows that a failed read also resets
    // the status.
    EXPECT_FALSE(back.read(dir.file("none.mid")));
    EXPECT_FALSE(back.getStatus());
}
} // namespace
