/*
 * Builds small MIDI files byte by byte, has MidiNoteFile read them, and compares the resulting
 * note lists, tempo and time signature with values worked out by hand. A test puts a file together
 * with header and appendTrack, passes it through readNotes, which goes by way of a real file on
 * disk, and collects the lists with notesOf. The last test goes the other way: it sets notes,
 * writes them and compares the bytes. Ticks count from the start of each track.
 */
#include "content/midi/MidiNoteFile.h"

#include "MidiTestHelpers.h"

#include <gtest/gtest.h>

namespace
{
using Bytes = std::vector<uint8_t>;

// The length field gets the value as given, but at least six bytes of header body are written.
// With length 10 the result is 18 bytes, the last four of them zero. Format, track count and
// length each keep only their low 8 bits.
Bytes header(int format, int tracks, int division, int length = 6)
{
    Bytes b{'M',
            'T',
            'h',
            'd',
            0,
            0,
            0,
            (uint8_t)length,
            0,
            (uint8_t)format,
            0,
            (uint8_t)tracks,
            (uint8_t)(division >> 8),
            (uint8_t)division};
    b.resize((size_t)8 + (size_t)std::max(length, 6), 0);
    return b;
}

// The length is taken from the events, most significant byte first, so it is right by
// construction. An end-of-track event is not added; a test that wants one includes it.
void appendTrack(Bytes& file, const Bytes& events)
{
    const uint32_t n = (uint32_t)events.size();
    file.insert(file.end(),
                {'M', 'T', 'r', 'k', (uint8_t)(n >> 24), (uint8_t)(n >> 16), (uint8_t)(n >> 8), (uint8_t)n});
    file.insert(file.end(), events.begin(), events.end());
}

/** Reads bytes through a temporary file. */
bool readNotes(MidiNoteFile& notes, const Bytes& bytes)
{
    // The folder lives until the function returns, so it is removed only after readFile has
    // finished with the file.
    miditest::TempDir dir;
    const std::string path = dir.file("notes.mid");
    miditest::writeBytes(path, bytes);
    return notes.readFile(path.c_str());
}

struct Notes
{
    std::vector<int> onPitches, onTicks, velocities, offPitches, offTicks;
};

Notes notesOf(const MidiNoteFile& file)
{
    Notes n;
    // The count goes in as the room available and comes back as the number filled in. It has to be
    // set to 1000 again before each further call, or the next list would be cut to the length of
    // the previous one. Lists longer than 1000 would be cut as well.
    int count = 1000;
    n.onPitches.resize(1000);
    n.onTicks.resize(1000);
    n.velocities.resize(1000);
    n.offPitches.resize(1000);
    n.offTicks.resize(1000);
    file.getNoteOns(n.onPitches.data(), n.onTicks.data(), count);
    n.onPitches.resize((size_t)count);
    n.onTicks.resize((size_t)count);
    count = 1000;
    file.getVelocities(n.velocities.data(), count);
    n.velocities.resize((size_t)count);
    count = 1000;
    file.getNoteOffs(n.offPitches.data(), n.offTicks.data(), count);
    n.offPitches.resize((size_t)count);
    n.offTicks.resize((size_t)count);
    return n;
}

TEST(MidiNoteFile, TwoTracksEachTimedFromZero)
{
    Bytes file = header(1, 2, 480);
    appendTrack(file, {0x00, 0x90, 60, 100, 0x60, 0x80, 60, 0, 0x00, 0xFF, 0x2F, 0x00});
    // The delta 0x10 starts the note at tick 16 and 0x20 ends it at 48. If time ran on from the
    // first track, which ends at 96, the note would start at 112.
    appendTrack(file, {0x10, 0x90, 62, 90, 0x20, 62, 0, 0x00, 0xFF, 0x2F, 0x00}); // running status note-off
    MidiNoteFile notes;
    ASSERT_TRUE(readNotes(notes, file));
    const Notes n = notesOf(notes);
    EXPECT_EQ(n.onPitches, (std::vector<int>{60, 62}));
    EXPECT_EQ(n.onTicks, (std::vector<int>{0, 16}));
    EXPECT_EQ(n.velocities, (std::vector<int>{100, 90}));
    EXPECT_EQ(n.offPitches, (std::vector<int>{60, 62}));
    EXPECT_EQ(n.offTicks, (std::vector<int>{96, 48}));
    EXPECT_EQ(notes.getTicksPerQuarterNote(), 480);
    EXPECT_FLOAT_EQ(notes.getTempo(), 120.0f);
    int num = 0, den = 0;
    notes.getTimeSignature(num, den);
    EXPECT_EQ(num, 4);
    EXPECT_EQ(den, 4);
}

TEST(MidiNoteFile, MetaAndSystemExclusive)
{
    Bytes file = header(0, 1, 96);
    // The tempo bytes 07 A1 20 are 500000 microseconds per quarter note, and 60000000 / 500000
    // gives 120. The time signature stores its denominator as a power of two, so 3 means 8.
    appendTrack(file, {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 0xFF, 0x58, 0x04, 6, 3, 24, 8, 0x00,
                       0x90, 60, 0, // a note-off first: taken as a
                                    // note-on at full velocity
                       0x05, 0xF0, 0x03, 0x43, 0x12, 0xF7, 0x05, 0x90, 64, 70, 0x05, 0x80, 64, 0, 0x00, 0xFF,
                       0x2F, 0x00});
    MidiNoteFile notes;
    ASSERT_TRUE(readNotes(notes, file));
    EXPECT_FLOAT_EQ(notes.getTempo(), 120.0f);
    int num = 0, den = 0;
    notes.getTimeSignature(num, den);
    EXPECT_EQ(num, 6);
    EXPECT_EQ(den, 8);
    const Notes n = notesOf(notes);
    EXPECT_EQ(n.onPitches, (std::vector<int>{60, 64}));
    EXPECT_EQ(n.velocities, (std::vector<int>{127, 70}));
    // The delta before the system exclusive message still counts: 5 ticks to that message and 5
    // more to the note make 10.
    EXPECT_EQ(n.onTicks, (std::vector<int>{0, 10}));
    EXPECT_EQ(n.offTicks, (std::vector<int>{15}));
}

TEST(MidiNoteFile, SystemCommonBytesCarryTheirDataBytes)
{
    // Each message sits between two notes with data bytes that would read as a long delta time or as
    // running-status notes if they were not skipped; system common messages also end running status.
    const struct
    {
        const char* name;
        Bytes message;
    } rows[] = {{"time code quarter frame", {0xF1, 0x7F}},
                {"song position", {0xF2, 0x7F, 0x7F}},
                {"song select", {0xF3, 0x7F}},
                {"tune request", {0xF6}},
                {"timing clock", {0xF8}}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        Bytes events{0x00, 0x90, 60, 100, 0x10, 0x80, 60, 0, 0x00};
        events.insert(events.end(), row.message.begin(), row.message.end());
        events.insert(events.end(), {0x08, 0x90, 64, 90, 0x10, 0x80, 64, 0, 0x00, 0xFF, 0x2F, 0x00});
        Bytes file = header(0, 1, 96);
        appendTrack(file, events);
        MidiNoteFile notes;
        ASSERT_TRUE(readNotes(notes, file));
        const Notes n = notesOf(notes);
        EXPECT_EQ(n.onPitches, (std::vector<int>{60, 64}));
        // The first note ends at 0x10, or 16; the message adds no time and the next delta of 8
        // leads to 24. A data byte 0x7F taken as a delta would add 127 ticks instead.
        EXPECT_EQ(n.onTicks, (std::vector<int>{0, 24}));
        EXPECT_EQ(n.velocities, (std::vector<int>{100, 90}));
        EXPECT_EQ(n.offPitches, (std::vector<int>{60, 64}));
        EXPECT_EQ(n.offTicks, (std::vector<int>{16, 40}));
    }
    // After a system common message a data byte has no status to continue: it starts no note.
    Bytes file = header(0, 1, 96);
    appendTrack(file, {0x00, 0x90, 60, 100, 0x00, 0xF3, 0x01, 0x00, 62, 0x00, 0xFF, 0x2F, 0x00});
    MidiNoteFile notes;
    ASSERT_TRUE(readNotes(notes, file));
    EXPECT_EQ(notesOf(notes).onPitches, (std::vector<int>{60}));
}

TEST(MidiNoteFile, ImportersCutToTheShorterList)
{
    Bytes file = header(0, 1, 96);
    appendTrack(file, {0, 0x90, 60, 1, 0, 61, 1, 0, 62, 1, 10, 60, 0, 0, 61, 0});
    MidiNoteFile notes;
    ASSERT_TRUE(readNotes(notes, file));
    // Three notes start but only 60 and 61 are released, so the count goes in as 3 and comes back
    // as 2. It is not set again, so the second call offers room for two of the three note-ons.
    int pitches[3], ticks[3];
    int count = 3;
    notes.getNoteOffs(pitches, ticks, count);
    EXPECT_EQ(count, 2);
    notes.getNoteOns(pitches, ticks, count);
    EXPECT_EQ(count, 2);
}

TEST(MidiNoteFile, RefusedAndDamagedHeaders)
{
    MidiNoteFile notes;
    // The set top bit of 0xE728 marks a time-code division, which gives no ticks per quarter note.
    // A division of 0, tried next, gives no usable resolution either.
    Bytes timeCode = header(0, 1, 0xE728);
    appendTrack(timeCode, {0, 0x90, 60, 1});
    EXPECT_FALSE(readNotes(notes, timeCode));
    EXPECT_FALSE(readNotes(notes, header(0, 1, 0)));

    // A longer header is passed over by its length, so the track after it is still found.
    Bytes longer = header(0, 1, 96, 10);
    appendTrack(longer, {0, 0x90, 60, 1});
    ASSERT_TRUE(readNotes(notes, longer));
    EXPECT_EQ(notesOf(notes).onPitches, (std::vector<int>{60}));

    // A tempo of 0 keeps the previous tempo; a huge exponent leaves the time signature.
    Bytes odd = header(0, 1, 96);
    // A tempo of 0 microseconds has no finite rate in beats per minute, and two to the power of
    // 200 does not fit an int, so neither value can be taken over.
    appendTrack(odd, {0, 0xFF, 0x51, 0x03, 0, 0, 0, 0, 0xFF, 0x58, 0x04, 3, 200, 24, 8});
    ASSERT_TRUE(readNotes(notes, odd));
    EXPECT_FLOAT_EQ(notes.getTempo(), 120.0f);
    int num = 0, den = 0;
    notes.getTimeSignature(num, den);
    EXPECT_EQ(den, 4);

    EXPECT_FALSE(notes.readFile("/nonexistent/file.mid"));
}

TEST(MidiNoteFile, WritingOrdersOffBeforeOnAtOneTick)
{
    const int pitches[] = {60, 62};
    // 0x180 | 100 is 484, or 0x1E4; its low 7 bits are 0x64, which is 100 again.
    const int velocities[] = {0x180 | 100, 90}; // written as the low 7 bits
    const int onTicks[] = {0, 10};
    int offTicks[] = {10, 20};
    MidiNoteFile notes;
    notes.setNotes(2, pitches, velocities, onTicks, offTicks, 96);
    miditest::TempDir dir;
    const std::string path = dir.file("w.mid");
    ASSERT_TRUE(notes.writeFile(path.c_str(), "x", 0, false));
    const Bytes bytes = miditest::readBytes(path);
    // At tick 10 note 60 ends and note 62 starts. The note-off carries the delta 0x0A and the
    // note-on after it a delta of 0, so one note is over before the next begins.
    const Bytes expectedTrack{0x00, 0xFF, 0x03, 0x01, 'x',  0x00, 0x90, 60, 100,  0x0A, 0x80, 60,  0,
                              0x00, 0x90, 62,   90,   0x0A, 0x80, 62,   0,  0x00, 0xFF, 0x2F, 0x00};
    // The 22 bytes are the 14-byte header and the 8 bytes of chunk name and length. Byte 21 is the
    // lowest byte of that length, here 25.
    ASSERT_EQ(bytes.size(), 22 + expectedTrack.size());
    EXPECT_EQ(Bytes(bytes.begin() + 22, bytes.end()), expectedTrack);
    EXPECT_EQ(bytes[21], expectedTrack.size());

    EXPECT_FALSE(notes.writeFile(dir.file("missing/w.mid").c_str(), "x", 0, false));

    // Read notes carry no write velocities and are not written.
    MidiNoteFile read;
    ASSERT_TRUE(read.readFile(path.c_str()));
    ASSERT_TRUE(read.writeFile(dir.file("r.mid").c_str(), "", 0, false));
    // What remains after those 22 bytes is an empty track name and the end event, each with delta,
    // 0xFF, type and a length of 0.
    EXPECT_EQ(miditest::readBytes(dir.file("r.mid")).size(), 22u + 4 + 4);
}
} // namespace
