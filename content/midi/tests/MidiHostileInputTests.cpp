// Truncated, damaged and mutated files: clean errors, no crash, no hang, bounded memory.
#include "content/midi/MidiNoteFile.h"
#include "content/midi/MidiTextConverter.h"
#include "content/midi/Midi_NEW_File.h"

#include "MidiTestHelpers.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>

namespace
{
using Bytes = std::vector<uint8_t>;

// Builds a 14-byte header with 96 ticks per quarter note, then one track chunk holding the events.
// The length and track count are written exactly as given and are not compared with the events, so
// a case can declare more bytes or tracks than really follow.
Bytes smallFile(const Bytes& events, uint32_t length, int trackCount = 1, int format = 0)
{
    Bytes b{'M',
            'T',
            'h',
            'd',
            0,
            0,
            0,
            6,
            0,
            (uint8_t)format,
            (uint8_t)(trackCount >> 8),
            (uint8_t)trackCount,
            0,
            96,
            'M',
            'T',
            'r',
            'k',
            (uint8_t)(length >> 24),
            (uint8_t)(length >> 16),
            (uint8_t)(length >> 8),
            (uint8_t)length};
    b.insert(b.end(), events.begin(), events.end());
    return b;
}

// Google Test allows one stderr capture at a time, so this one is ended before returning, whatever
// read gives back. A caller must not have its own capture open.
bool readModel(Midi_NEW_File& file, const Bytes& bytes, std::string* errors = nullptr)
{
    std::istringstream in(std::string(bytes.begin(), bytes.end()));
    testing::internal::CaptureStderr();
    const bool ok = file.read(in);
    const std::string err = testing::internal::GetCapturedStderr();
    if (errors != nullptr) *errors = err;
    return ok;
}

bool readNotes(const Bytes& bytes)
{
    FILE* f = tmpfile();
    if (f == nullptr) return false;
    if (!bytes.empty()) fwrite(bytes.data(), 1, bytes.size(), f);
    // Brings the reader to byte 0; C also requires a repositioning between writing to a stream and
    // reading from it.
    rewind(f);
    MidiNoteFile notes;
    const bool ok = notes.readOpenFile(f);
    fclose(f);
    return ok;
}

TEST(MidiHostileInput, ModelReaderGivesCleanErrors)
{
    struct Case
    {
        const char* what;
        Bytes bytes;
        const char* message;
    };
    // In the first row the size 0x7F asks for 127 bytes where a 5-byte chunk has one left; the
    // second declares 500 bytes, so the file ends before the chunk does. In "ticks overflow" each
    // delta FF FF FF 7F is 268435455: eight of them make 2147483640, which still fits a signed
    // 32-bit int, and the ninth goes past 2147483647.
    const Case cases[] = {
        {"meta length past the chunk", smallFile({0, 0xFF, 0x01, 0x7F, 'a'}, 5),
         "past the end of its track chunk"},
        {"meta length past the file", smallFile({0, 0xFF, 0x01, 0x7F, 'a'}, 500), "unexpected end of file"},
        {"sysex length past the chunk", smallFile({0, 0xF0, 0x8F, 0xFF, 0xFF, 0x7F, 1}, 7),
         "past the end of its track chunk"},
        {"five-byte number", smallFile({0x80, 0x80, 0x80, 0x80, 0x80, 0x00}, 6), "VLV number is too large"},
        {"five-byte meta size", smallFile({0, 0xFF, 0x01, 0x81, 0x81, 0x81, 0x81, 0x00}, 8),
         "cannot handle large VLVs"},
        {"data byte first", smallFile({0, 0x3C, 0x40}, 3), "running command with no previous command"},
        {"data byte after meta only", smallFile({0, 0xFF, 0x01, 0x00, 0, 0x3C}, 6),
         "running status not permitted with meta and sysex"},
        {"data byte too large", smallFile({0, 0x90, 0x3C, 0x90}, 4), "MIDI data byte too large: 144"},
        {"ticks overflow",
         smallFile({0xFF, 0xFF, 0xFF, 0x7F, 0xF8, 0xFF, 0xFF, 0xFF, 0x7F, 0xF8, 0xFF, 0xFF, 0xFF, 0x7F, 0xF8,
                    0xFF, 0xFF, 0xFF, 0x7F, 0xF8, 0xFF, 0xFF, 0xFF, 0x7F, 0xF8, 0xFF, 0xFF, 0xFF, 0x7F, 0xF8,
                    0xFF, 0xFF, 0xFF, 0x7F, 0xF8, 0xFF, 0xFF, 0xFF, 0x7F, 0xF8, 0xFF, 0xFF, 0xFF, 0x7F, 0xF8},
                   45),
         "tick value out of range"},
        {"no second track", smallFile({0, 0xFF, 0x2F, 0, 'X', 'X', 'X', 'X', 'X', 'X', 'X', 'X'}, 4, 2, 1),
         "Expecting 'M' at first byte in track but got 'X'"},
        {"65535 tracks", smallFile({0, 0xFF, 0x2F, 0}, 4, 65535, 1), "more than the file can hold"},
        {"truncated header", Bytes{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0}, "unexpected end of file"},
    };
    for (const Case& c : cases)
    {
        Midi_NEW_File file;
        // The model already holds a note, so the failing read is tried on an object with content
        // and not only on a new one.
        file.addNoteOn(0, 0, 0, 60, 1);
        std::string errors;
        EXPECT_FALSE(readModel(file, c.bytes, &errors)) << c.what;
        EXPECT_NE(errors.find(c.message), std::string::npos) << c.what << ": " << errors;
        EXPECT_FALSE(file.getStatus()) << c.what;
        readNotes(c.bytes); // the note reader survives the same bytes
    }
}

TEST(MidiHostileInput, TrackWithoutEndEventEndsAtItsChunk)
{
    // The chunk is exactly two messages long: a note-on for 60, then after 10 ticks the same
    // status reused with velocity 0. The declared 7 bytes are the only sign of where the track
    // ends.
    Bytes bytes = smallFile({0, 0x90, 60, 100, 10, 60, 0}, 7, 2, 1);
    const Bytes second{'M', 'T', 'r', 'k', 0, 0, 0, 4, 0, 0xFF, 0x2F, 0};
    bytes.insert(bytes.end(), second.begin(), second.end());
    Midi_NEW_File file;
    std::string errors;
    ASSERT_TRUE(readModel(file, bytes, &errors));
    EXPECT_NE(errors.find("Warning: track 0 has no end-of-track event."), std::string::npos);
    // No end event is added to the count: track 0 has its two note messages, while the single
    // event of track 1 is the end event it really contains.
    EXPECT_EQ(file.getEventCount(0), 2);
    EXPECT_EQ(file.getEventCount(1), 1);

    // An end event before the chunk's end: the rest of the chunk is passed over.
    Bytes padded = smallFile({0, 0xFF, 0x2F, 0, 0x12, 0x34}, 6, 2, 1);
    padded.insert(padded.end(), second.begin(), second.end());
    ASSERT_TRUE(readModel(file, padded));
    // The same object is read twice, so a count of 2 also shows that the second read replaces the
    // earlier tracks instead of adding to them.
    EXPECT_EQ(file.getTrackCount(), 2);
}

TEST(MidiHostileInput, NoteReaderStopsAtDamage)
{
    // Meta and sysex lengths past the chunk end the track; notes before stay.
    EXPECT_TRUE(readNotes(smallFile({0, 0x90, 60, 100, 0, 0xFF, 0x01, 0x8F, 0xFF, 0xFF, 0x7F, 'x'}, 12)));
    EXPECT_TRUE(readNotes(smallFile({0, 0xF0, 0x8F, 0xFF, 0xFF, 0x7F}, 6)));
    // The note-on lacks its velocity byte and the chunk claims 1000 bytes, so the data runs out in
    // the middle of a message.
    EXPECT_TRUE(readNotes(smallFile({0, 0x90, 60}, 1000)));
    EXPECT_TRUE(readNotes(smallFile({}, 0, 65535, 1)));
    EXPECT_FALSE(readNotes(
        smallFile({0xFF, 0xFF, 0xFF, 0x7F, 0xF8, 0xFF, 0xFF, 0xFF, 0x7F, 0xF8, 0xFF, 0xFF, 0xFF, 0x7F, 0xF8,
                   0xFF, 0xFF, 0xFF, 0x7F, 0xF8, 0xFF, 0xFF, 0xFF, 0x7F, 0xF8, 0xFF, 0xFF, 0xFF, 0x7F, 0xF8,
                   0xFF, 0xFF, 0xFF, 0x7F, 0xF8, 0xFF, 0xFF, 0xFF, 0x7F, 0xF8, 0xFF, 0xFF, 0xFF, 0x7F, 0xF8},
                  45))); // running ticks overflow
    // Input too short for a header chunk, even no input at all, still returns true here, unlike
    // the tick overflow above.
    EXPECT_TRUE(readNotes(Bytes{}));
    EXPECT_TRUE(readNotes(Bytes{'M', 'T', 'h'}));
}

/** A seed file with every kind of event, for the mutation run. */
Bytes seedFile()
{
    Midi_NEW_File file;
    file.setTicksPerQuarterNote(480);
    file.addTrack();
    file.addTempo(0, 0, 100.0);
    file.addTimeSignature(0, 0, 3, 4);
    file.addTrackName(1, 0, "seed");
    file.addEvent(1, 5, Bytes{0xF0, 0x41, 0x10, 0xF7});
    for (int i = 0; i < 6; ++i)
    {
        file.addNoteOn(1, i * 60, i % 3, 60 + i, 100);
        file.addController(1, i * 60 + 5, i % 3, 64, i % 2 ? 0 : 127);
        file.addPitchBend(1, i * 60 + 7, i % 3, 0.1 * i);
        file.addNoteOff(1, i * 60 + 30, i % 3, 60 + i);
    }
    // The system exclusive message at tick 5 was added before the note-on at tick 0. Sorting has
    // to come before writing, because a file stores the distance from one event to the next and
    // cannot express a negative one.
    file.sortTracks();
    std::ostringstream out;
    file.write(out);
    const std::string s = out.str();
    return Bytes(s.begin(), s.end());
}

TEST(MidiHostileInput, BoundedMutationRun)
{
    const Bytes seed = seedFile();
    // A fixed seed makes the generator give the same sequence in every run, so a failing round can
    // be repeated.
    std::mt19937 random(20261213);
    int accepted = 0;
    for (int round = 0; round < 3000; ++round)
    {
        Bytes bytes = seed;
        const int edits = 1 + (int)(random() % 6);
        for (int e = 0; e < edits; ++e)
        {
            // Drawn again for each edit because truncation and insertion change the size. The size
            // never reaches 0, which would make this a division by zero, since truncation keeps at
            // least one byte.
            const size_t at = random() % bytes.size();
            switch (random() % 5)
            {
            case 0:
                bytes[at] = (uint8_t)random();
                break;
            case 1:
                bytes[at] ^= (uint8_t)(1u << (random() % 8));
                break;
            case 2:
                bytes.resize(std::max<size_t>(1, at));
                break; // truncate
            case 3:
                bytes.insert(bytes.begin() + (long)at, (uint8_t)random());
                break;
            default:
                // Both values have the top bit set, so they can lengthen a variable-length number
                // or put a status byte where a data byte belongs.
                bytes[at] = (random() % 2) ? 0xFF : 0x80;
                break;
            }
        }

        Midi_NEW_File file;
        std::istringstream in(std::string(bytes.begin(), bytes.end()));
        // One capture spans the model, its writers and the converter, which is why readModel, with
        // a capture of its own, is not used here.
        testing::internal::CaptureStderr();
        const bool ok = file.read(in);
        if (ok)
        {
            // What was read can be written, listed and timed.
            ++accepted;
            std::ostringstream out, listing;
            file.write(out);
            file.writeAnnotatedText(listing);
            file.pairNotes();
            file.getLengthInSeconds();
        }
        // The converter gets the bytes even when the model refused them. Its result is ignored: it
        // may accept or refuse, but it has to return.
        MidiTextConverter converter;
        converter.setMidiOn();
        std::istringstream raw(std::string(bytes.begin(), bytes.end()));
        std::ostringstream listing;
        converter.bytesToText(raw, listing);
        // Ends the capture and drops the text; left open, it would make the next round's capture
        // fail.
        testing::internal::GetCapturedStderr();

        readNotes(bytes);
    }
    // Without at least one accepted file the writing, listing and pairing branch would never have
    // run, and the test would prove less than it seems to.
    EXPECT_GT(accepted, 0);
}
} // namespace
