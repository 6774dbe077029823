/*
 * Checks how Midi_NEW_File links events that belong together and how it turns ticks into seconds
 * and back. Each test builds a small model in memory, with no file involved, and queries it. A new
 * model has 120 ticks per quarter note and plays at 120 beats per minute, so 120 ticks last half a
 * second. Queries with no answer return -1.
 */
#include "content/midi/Midi_NEW_File.h"

#include <gtest/gtest.h>

namespace
{
TEST(MidiTiming, NotePairsAreLastInFirstOut)
{
    Midi_NEW_File file;
    // The returned pointers are kept and used after more events are added, so the test relies on
    // adding not moving earlier events.
    TimedMidiEvent* on1 = file.addNoteOn(0, 0, 0, 60, 100);
    TimedMidiEvent* on2 = file.addNoteOn(0, 10, 0, 60, 100);
    TimedMidiEvent* off1 = file.addNoteOff(0, 20, 0, 60);
    TimedMidiEvent* off2 = file.addNoteOff(0, 30, 0, 60, 0);
    TimedMidiEvent* stray = file.addNoteOff(0, 40, 1, 60);
    EXPECT_EQ(file.pairNotes(), 2);
    EXPECT_TRUE(file.isLinked());
    // The release at 20 closes the latest open note, the one from 10, which leaves the release at
    // 30 for the note from 0. The stray one is on channel 1, where no note is open.
    EXPECT_EQ(on2->getLinkedEvent(), off1);
    EXPECT_EQ(on1->getLinkedEvent(), off2);
    EXPECT_FALSE(stray->isLinked());
    EXPECT_EQ(on1->getTickDuration(), 30);

    file.unpairNotes();
    EXPECT_FALSE(on1->isLinked());
    EXPECT_FALSE(off1->isLinked());
}

TEST(MidiTiming, SwitchControllersPairPressAndRelease)
{
    Midi_NEW_File file;
    TimedMidiEvent* press = file.addSustain(0, 0, 0, 127);
    TimedMidiEvent* still = file.addSustain(0, 5, 0, 100);
    TimedMidiEvent* release = file.addSustain(0, 10, 0, 0);
    TimedMidiEvent* volume = file.addController(0, 10, 0, 7, 0);
    // The result counts notes only, although press and release do get linked. The value 100
    // arrives while the pedal is already down, so it starts no new pair.
    EXPECT_EQ(file.pairNotes(), 0);
    EXPECT_EQ(press->getLinkedEvent(), release);
    EXPECT_FALSE(still->isLinked());
    EXPECT_FALSE(volume->isLinked());
}

TEST(MidiTiming, SecondsFollowTheTempoEvents)
{
    Midi_NEW_File file;
    file.addNoteOn(0, 0, 0, 60, 100);
    file.addNoteOn(0, 240, 0, 62, 100);
    EXPECT_DOUBLE_EQ(file.getSecondsAtTick(120), 0.5);
    EXPECT_DOUBLE_EQ(file.getSecondsAtTick(240), 1.0);
    // Tick 241 lies one past the last event, and the map does not extend beyond it.
    EXPECT_EQ(file.getSecondsAtTick(241), -1.0);
    EXPECT_EQ(file.getSecondsAtTick(-1), -1.0);
    EXPECT_DOUBLE_EQ(file.getTickAtSeconds(0.25), 60.0);
    EXPECT_EQ(file.getTickAtSeconds(2.0), -1.0);

    Midi_NEW_File tempo;
    tempo.addNoteOn(0, 0, 0, 60, 100);
    // 0F 42 40 is 1000000 microseconds, one second per quarter note. The first 120 ticks take 0.5
    // seconds and the next 120 take 1.0, giving 1.5 at tick 240.
    tempo.addEvent(0, 120,
                   MidiByteMessage(std::vector<uint8_t>{0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40}).getBytes());
    tempo.addNoteOn(0, 240, 0, 62, 100);
    tempo.addNoteOn(0, 240, 0, 64, 100);
    tempo.buildTimeMap();
    EXPECT_DOUBLE_EQ(tempo.getEvent(0, 2).seconds, 1.5);
    EXPECT_DOUBLE_EQ(tempo.getEvent(0, 3).seconds, 1.5);
    EXPECT_EQ(tempo.getTimeMap().size(), 3u); // ticks 0, 120 and 240 once each
    EXPECT_DOUBLE_EQ(tempo.getSecondsAtTick(0, 2), 1.5);
    EXPECT_DOUBLE_EQ(tempo.getLengthInSeconds(), 1.5);
    EXPECT_EQ(tempo.getLengthInTicks(), 240);
    EXPECT_DOUBLE_EQ(tempo.getLengthInQuarters(), 2.0);

    // Adding an event makes the map stale; the next query rebuilds it.
    tempo.addNoteOn(0, 360, 0, 65, 100);
    EXPECT_FALSE(tempo.isTimeMapValid());
    // Another 120 ticks at the slower tempo add one second to the 1.5.
    EXPECT_DOUBLE_EQ(tempo.getSecondsAtTick(360), 2.5);
}

TEST(MidiTiming, LengthOfSeveralTracksIsTheLatest)
{
    Midi_NEW_File file;
    file.addTrack();
    file.addNoteOn(0, 0, 0, 60, 100);
    file.addNoteOn(0, 120, 0, 60, 100);
    file.addNoteOn(1, 480, 0, 60, 100);
    // The end of track 1 decides: 480 ticks are four quarter notes of half a second, while track 0
    // ends at 0.5 seconds.
    EXPECT_DOUBLE_EQ(file.getLengthInSeconds(), 2.0);
    EXPECT_EQ(file.getTrackCount(), 2);
    EXPECT_TRUE(file.isSplit());
    EXPECT_EQ(file.getEventCount(1), 1);
}

TEST(MidiTiming, NoResolutionGivesNoMap)
{
    Midi_NEW_File file;
    file.setTicksPerQuarterNote(0);
    file.addNoteOn(0, 10, 0, 60, 100);
    EXPECT_EQ(file.getSecondsAtTick(10), -1.0);
    EXPECT_EQ(file.getLengthInQuarters(), -1.0);
}
} // namespace
