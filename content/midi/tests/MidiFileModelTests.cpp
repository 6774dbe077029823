/*
 * Files are built in memory through the add operations, then sorted, joined, split, merged, copied
 * and moved, and the tests look at the order, ticks, track numbers and links of the events
 * afterwards. Nothing is written or read from disk. Sorting needs absolute ticks, and splitting
 * relies on the track number that each event carries, so the order of calls within a test matters.
 */
#include "content/midi/Midi_NEW_File.h"

#include <gtest/gtest.h>

namespace
{
using Bytes = std::vector<uint8_t>;

TEST(MidiFileModel, NewFileState)
{
    Midi_NEW_File file;
    EXPECT_EQ(file.getTrackCount(), 1);
    EXPECT_EQ(file.getEventCount(0), 0);
    EXPECT_EQ(file.getTicksPerQuarterNote(), 120);
    EXPECT_TRUE(file.isSplit());
    EXPECT_TRUE(file.isAbsoluteTicks());
    // A file keeps at least one track, so deleting the only one still leaves one.
    file.deleteTrack(0);
    EXPECT_EQ(file.getTrackCount(), 1);
    // Track 3 does not exist. No event is added and the caller gets a null pointer.
    EXPECT_EQ(file.addNoteOn(3, 0, 0, 60, 100), nullptr);
}

TEST(MidiFileModel, AddOperationsMakeTheirBytes)
{
    Midi_NEW_File file;
    EXPECT_EQ(file.addTempo(0, 0, 120.0)->getBytes(), (Bytes{0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}));
    // The lower number 8 is stored as the exponent 3, and 1 as 0. The clock values 24 and 8 are
    // filled in when they are not given.
    EXPECT_EQ(file.addTimeSignature(0, 0, 4, 8)->getBytes(), (Bytes{0xFF, 0x58, 4, 4, 3, 24, 8}));
    EXPECT_EQ(file.addTimeSignature(0, 0, 4, 1)->getBytes()[4], 0);
    // The range -1 to 1 is spread over 14 bits, low seven bits first, so 0.0 is 0x2000 and gives
    // 00 40. An amount of 2.0 is held at the top, and channel 20 is held at 15, not wrapped round
    // to 4.
    EXPECT_EQ(file.addPitchBend(0, 0, 0, 0.0)->getBytes(), (Bytes{0xE0, 0x00, 0x40}));
    EXPECT_EQ(file.addPitchBend(0, 0, 0, 2.0)->getBytes(), (Bytes{0xE0, 0x7F, 0x7F}));
    EXPECT_EQ(file.addPitchBend(0, 0, 20, -1.0)->getBytes(), (Bytes{0xEF, 0x00, 0x00}));
    // Without a velocity, the note-off is made as a note-on with velocity 0; with one, it is a
    // real note-off command.
    EXPECT_EQ(file.addNoteOff(0, 0, 1, 60)->getBytes(), (Bytes{0x91, 60, 0}));
    EXPECT_EQ(file.addNoteOff(0, 0, 1, 60, 64)->getBytes(), (Bytes{0x81, 60, 64}));
    EXPECT_EQ(file.addSustainOn(0, 0, 2)->getBytes(), (Bytes{0xB2, 64, 127}));
    EXPECT_EQ(file.addTrackName(0, 0, "A")->getBytes(), (Bytes{0xFF, 0x03, 1, 'A'}));
    EXPECT_EQ(file.getEventCount(0), 10);
}

TEST(MidiFileModel, SortOrderAtOneTick)
{
    // The events go in almost the reverse of the wanted order, so the result cannot come from the
    // order of adding. At one tick, the tempo comes first, then controllers by number and value,
    // note-offs, note-ons and the end of track.
    Midi_NEW_File file;
    file.addEvent(0, 10, Bytes{0xFF, 0x2F, 0x00});
    file.addNoteOn(0, 10, 0, 60, 100);
    file.addNoteOff(0, 10, 0, 62);
    file.addController(0, 10, 0, 10, 5);
    file.addController(0, 10, 0, 7, 9);
    file.addController(0, 10, 0, 7, 3);
    file.addTempo(0, 10, 100.0);
    file.addNoteOn(0, 5, 0, 50, 100);
    file.sortTracks();

    std::vector<Bytes> order;
    for (int i = 0; i < file.getEventCount(0); ++i)
        order.push_back(file.getEvent(0, i).getBytes());
    ASSERT_EQ(order.size(), 8u);
    EXPECT_EQ(order[0], (Bytes{0x90, 50, 100}));
    EXPECT_TRUE(file.getEvent(0, 1).isTempo());
    EXPECT_EQ(order[2], (Bytes{0xB0, 7, 3}));
    EXPECT_EQ(order[3], (Bytes{0xB0, 7, 9}));
    EXPECT_EQ(order[4], (Bytes{0xB0, 10, 5}));
    EXPECT_EQ(order[5], (Bytes{0x90, 62, 0}));
    EXPECT_EQ(order[6], (Bytes{0x90, 60, 100}));
    EXPECT_TRUE(file.getEvent(0, 7).isEndOfTrack());
}

TEST(MidiFileModel, DeltaTicksReportNegativeDifferences)
{
    Midi_NEW_File file;
    file.addNoteOn(0, 100, 0, 60, 1);
    file.addNoteOn(0, 40, 0, 61, 1);
    testing::internal::CaptureStderr();
    file.deltaTicks();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Error: negative delta tick value: -60"), std::string::npos);
    // The negative difference 40 - 100 is reported but still stored, so going back to absolute
    // ticks gives 100 - 60 = 40 and nothing is lost.
    EXPECT_EQ(file.getEvent(0, 1).tick, -60);
    file.absoluteTicks();
    EXPECT_EQ(file.getEvent(0, 1).tick, 40);

    testing::internal::CaptureStderr();
    file.sortTracks();
    file.deltaTicks();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(file.getEvent(0, 0).tick, 40);
    EXPECT_EQ(file.getEvent(0, 1).tick, 60);

    // The file is still in delta mode here. Ticks that are differences cannot be compared with
    // each other, so sorting gives a warning.
    testing::internal::CaptureStderr();
    file.sortTracks();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Warning: Sorting only allowed in absolute tick mode.\n");
}

TEST(MidiFileModel, JoinSplitAndMerge)
{
    Midi_NEW_File file;
    file.addTrack();
    file.addTrack();
    file.addNoteOn(0, 30, 0, 60, 1);
    file.addNoteOn(1, 10, 1, 61, 1);
    file.addNoteOn(1, 50, 1, 62, 1);
    file.addNoteOn(2, 20, 2, 63, 1);
    file.addNoteOn(2, 40, 2, 64, 1);

    file.joinTracks();
    ASSERT_EQ(file.getTrackCount(), 1);
    EXPECT_TRUE(file.isJoined());
    EXPECT_EQ(file.getSourceTrackCount(), 3);
    for (int i = 1; i < file.getEventCount(0); ++i)
        EXPECT_LE(file.getEvent(0, i - 1).tick, file.getEvent(0, i).tick);
    // The earliest event, at tick 10, came from track 1. Each event keeps that number while
    // joined, and splitTracks uses it to put the events back.
    EXPECT_EQ(file.getEventTrack(0), 1);

    file.splitTracks();
    ASSERT_EQ(file.getTrackCount(), 3);
    EXPECT_EQ(file.getEventCount(0), 1);
    EXPECT_EQ(file.getEvent(1, 0).tick, 10);
    EXPECT_EQ(file.getEvent(1, 1).tick, 50);
    EXPECT_EQ(file.getEvent(2, 0).tick, 20);

    // Track 2 goes into track 0, giving 1 + 2 events in tick order, now numbered as track 0. The
    // file is left with two tracks.
    file.mergeTracks(0, 2);
    ASSERT_EQ(file.getTrackCount(), 2);
    ASSERT_EQ(file.getEventCount(0), 3);
    EXPECT_EQ(file.getEvent(0, 0).tick, 20);
    EXPECT_EQ(file.getEvent(0, 0).track, 0);
    EXPECT_EQ(file.getEvent(1, 0).track, 1);

    // Track 0 takes events without a channel, and channel n goes to track n + 1. There are only
    // notes here, so track 0 stays empty.
    file.splitByChannel();
    ASSERT_EQ(file.getTrackCount(), 4); // channels 0 to 2 plus the track of other events
    EXPECT_EQ(file.getEventCount(0), 0);
    EXPECT_EQ(file.getEventCount(1), 1);
    EXPECT_EQ(file.getEventCount(2), 2);
    EXPECT_EQ(file.getEventCount(3), 2);
    EXPECT_EQ(file.getEvent(3, 0).track, 0); // events keep their track numbers
}

TEST(MidiFileModel, CopyAndMove)
{
    Midi_NEW_File file;
    file.addNoteOn(0, 0, 0, 60, 100);
    file.addNoteOff(0, 10, 0, 60);
    file.pairNotes();

    Midi_NEW_File copy(file);
    ASSERT_EQ(copy.getEventCount(0), 2);
    EXPECT_TRUE(copy.getEvent(0, 0).isLinked());
    // The link has to point into the copy. One that still pointed at the source would dangle once
    // the source is gone.
    EXPECT_EQ(copy.getEvent(0, 0).getLinkedEvent(), &copy.getEvent(0, 1));

    Midi_NEW_File moved;
    moved = std::move(copy);
    EXPECT_EQ(moved.getEventCount(0), 2);
    // A file that was moved from is left like a new one, with one empty track, and can be used
    // again.
    EXPECT_EQ(copy.getTrackCount(), 1);
    EXPECT_EQ(copy.getEventCount(0), 0);

    // Deleting a track leaves no dangling link in events elsewhere.
    Midi_NEW_File two;
    // The note-on and its note-off are in different tracks. They are joined for pairing and then
    // split again, so the link crosses tracks when track 1 is deleted.
    two.addTrack();
    two.addNoteOn(0, 0, 0, 60, 100);
    two.addNoteOff(1, 5, 0, 60);
    two.joinTracks();
    two.pairNotes();
    two.splitTracks();
    two.deleteTrack(1);
    EXPECT_FALSE(two.getEvent(0, 0).isLinked());
}

TEST(MidiFileModel, RemoveEmptyEventsKeepsOrder)
{
    Midi_NEW_File file;
    file.addNoteOn(0, 0, 0, 60, 1);
    // The empty event lies between two notes, so the second note has to move up to index 1.
    file.addEvent(0, 1, Bytes{});
    file.addNoteOn(0, 2, 0, 61, 1);
    file.removeEmptyEvents();
    ASSERT_EQ(file.getEventCount(0), 2);
    EXPECT_EQ(file.getEvent(0, 1).getKeyNumber(), 61);
}
} // namespace
