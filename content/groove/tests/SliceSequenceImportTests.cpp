// Patterns imported from Standard MIDI Files written by csvmidi, an independent writer.

#include "content/groove/SliceSequence.h"

#include "foundation/testing/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace
{
class SliceSequenceImportTest : public TempFolderTest
{
protected:
    /** The MIDI file csvmidi makes of csv lines. */
    std::string midiFile(const char* name, const std::string& csv) const
    {
        const std::string text = folder + "/" + name + ".csv";
        const std::string mid = folder + "/" + name + ".mid";
        std::ofstream(text) << csv;
        const std::string command = "csvmidi '" + text + "' '" + mid + "' 2>/dev/null";
        // A failed conversion is noted with EXPECT because ASSERT cannot be used in a function
        // that returns a value; the path is returned all the same.
        EXPECT_EQ(std::system(command.c_str()), 0) << "csvmidi (package midicsv) is needed";
        return mid;
    }
};

struct Note
{
    int begin, end, key, velocity;
};

/** A format-0 file of notes in file order: each note-on and note-off at its tick. */
std::string singleTrack(const std::vector<Note>& notes, int division, int tempoMicros, int num, int denomPower)
{
    struct Event
    {
        int tick;
        std::string line;
    };
    std::vector<Event> events;
    for (const Note& n : notes)
    {
        events.push_back({n.begin, "Note_on_c, 0, " + std::to_string(n.key) + ", " + std::to_string(n.velocity)});
        events.push_back({n.end, "Note_off_c, 0, " + std::to_string(n.key) + ", 0"});
    }
    // The sort must be stable: at an equal tick, events keep the order in which they were added,
    // so a note that ends at 96 is switched off before the next listed note starts at 96.
    std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) { return a.tick < b.tick; });
    std::string csv = "0, 0, Header, 0, 1, " + std::to_string(division) + "\n1, 0, Start_track\n";
    // MIDI gives the tempo as microseconds per quarter, so 600000 is 100 BPM, and the denominator
    // on the next line as a power of two, so 2 means 4.
    csv += "1, 0, Tempo, " + std::to_string(tempoMicros) + "\n";
    csv += "1, 0, Time_signature, " + std::to_string(num) + ", " + std::to_string(denomPower) + ", 24, 8\n";
    for (const Event& e : events)
        csv += "1, " + std::to_string(e.tick) + ", " + e.line + "\n";
    // The track ends on its last event; the check for an empty list keeps back() off an empty
    // vector and ends the track at tick 0.
    csv += "1, " + std::to_string(events.empty() ? 0 : events.back().tick) + ", End_track\n0, 0, End_of_file\n";
    return csv;
}
} // namespace

TEST_F(SliceSequenceImportTest, StepsTakeTheTicksKeysAndVelocitiesOfTheFile)
{
    // A 3/4 bar at 100 BPM: kick, snare, two hats and a tom, at the file's own resolution of 96.
    const std::vector<Note> notes = {{0, 48, 36, 100}, {96, 120, 38, 90}, {144, 160, 42, 64}, {192, 200, 42, 70},
                                     {240, 288, 45, 127}};
    const auto sequence = SliceSequence::importMidiFile(midiFile("bar", singleTrack(notes, 96, 600000, 3, 2)).c_str());
    ASSERT_NE(sequence, nullptr);
    EXPECT_EQ(sequence->ticksPerQuarter, 96.0f);
    EXPECT_NEAR(sequence->tempo, 100.0f, 1e-3f);
    EXPECT_EQ(sequence->timeSigNum, 3);
    EXPECT_EQ(sequence->timeSigDenom, 4);
    // Each note gives one step and the end marker adds one more.
    ASSERT_EQ(sequence->getStepCount(), static_cast<int>(notes.size()) + 1);
    for (size_t k = 0; k < notes.size(); ++k)
    {
        const SliceSequenceStep& step = sequence->steps[k];
        EXPECT_EQ(step.begin, notes[k].begin) << k;
        EXPECT_EQ(step.end, notes[k].end) << k;
        // Key 36 is slice 0, so the tom on key 45 becomes slice 9.
        EXPECT_EQ(step.sliceIndex, notes[k].key - 36) << k;
        EXPECT_EQ(step.velocity, notes[k].velocity) << k;
        // The file's channel 0 is not taken over; imported steps hold -1.
        EXPECT_EQ(step.channel, -1) << k;
    }
    EXPECT_EQ(sequence->steps.back().sliceIndex, -1);
    // 288 is the tom's note-off and also three quarters of 96 ticks, the whole 3/4 bar.
    EXPECT_EQ(sequence->getLengthInTicks(), 288) << "the end marker follows the last note";
}

// Note-offs are matched to note-ons by position, not by key. In tick order the offs come at 200
// and 300, so the first step takes 200 and the second 300, the reverse of what the notes asked
// for.
TEST_F(SliceSequenceImportTest, OverlappingNotesEndAtTheNoteOffInTheSamePlaceOfTheFileOrder)
{
    // Key 36 from 0 to 300 and key 38 from 100 to 200: the first note-off (key 38's) ends the first note.
    const auto sequence =
        SliceSequence::importMidiFile(midiFile("overlap", singleTrack({{0, 300, 36, 100}, {100, 200, 38, 100}}, 480,
                                                                      500000, 4, 2)).c_str());
    ASSERT_NE(sequence, nullptr);
    ASSERT_EQ(sequence->getStepCount(), 3);
    EXPECT_EQ(sequence->steps[0].sliceIndex, 0);
    EXPECT_EQ(sequence->steps[0].end, 200);
    EXPECT_EQ(sequence->steps[1].sliceIndex, 2);
    EXPECT_EQ(sequence->steps[1].end, 300);
    EXPECT_EQ(sequence->getLengthInTicks(), 300);
}

TEST_F(SliceSequenceImportTest, NotesOfSeveralTracksComeInTimeOrderBeforeTheEndMarker)
{
    // Track 1 plays the second beat pair, track 2 the first: file order is not time order.
    const std::string csv = "0, 0, Header, 1, 2, 480\n"
                            "1, 0, Start_track\n1, 960, Note_on_c, 0, 40, 100\n1, 1200, Note_off_c, 0, 40, 0\n"
                            "1, 1440, Note_on_c, 0, 41, 100\n1, 1680, Note_off_c, 0, 41, 0\n1, 1680, End_track\n"
                            "2, 0, Start_track\n2, 0, Note_on_c, 0, 36, 100\n2, 240, Note_off_c, 0, 36, 0\n"
                            "2, 480, Note_on_c, 0, 37, 100\n2, 720, Note_off_c, 0, 37, 0\n2, 720, End_track\n"
                            "0, 0, End_of_file\n";
    const auto sequence = SliceSequence::importMidiFile(midiFile("tracks", csv).c_str());
    ASSERT_NE(sequence, nullptr);
    ASSERT_EQ(sequence->getStepCount(), 5);
    // Keys 36 and 37 from track 2 give slices 0 and 1 and must come before keys 40 and 41 from
    // track 1, slices 4 and 5.
    const int begins[4] = {0, 480, 960, 1440};
    const int slices[4] = {0, 1, 4, 5};
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_EQ(sequence->steps[static_cast<size_t>(k)].begin, begins[k]) << k;
        EXPECT_EQ(sequence->steps[static_cast<size_t>(k)].sliceIndex, slices[k]) << k;
        // With several tracks this checks that a step does not end before it begins, not which
        // note-off it took.
        EXPECT_GE(sequence->steps[static_cast<size_t>(k)].end, begins[k]) << k;
    }
    EXPECT_EQ(sequence->getLengthInTicks(), 1680) << "no step lies past the end marker";
}

// Failure is reported as a null pointer, whether the file is absent, holds no notes, counts time
// in frames or is not MIDI at all.
TEST_F(SliceSequenceImportTest, FilesWithoutNotesOrWithATimeCodeDivisionGiveNoPattern)
{
    EXPECT_EQ(SliceSequence::importMidiFile((folder + "/missing.mid").c_str()), nullptr);

    const std::string noNotes = midiFile("empty", singleTrack({}, 480, 500000, 4, 2));
    EXPECT_EQ(SliceSequence::importMidiFile(noNotes.c_str()), nullptr);

    // A good file whose division is rewritten as 25 frames of 40 ticks a second.
    const std::string timeCode = midiFile("smpte", singleTrack({{0, 100, 36, 100}}, 480, 500000, 4, 2));
    // The file must import as written, so that the refusal below can come from the changed
    // division alone.
    ASSERT_NE(SliceSequence::importMidiFile(timeCode.c_str()), nullptr);
    FILE* f = std::fopen(timeCode.c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    // The division follows 12 bytes of header: the MThd tag, a 4-byte length, the format and the
    // track count.
    std::fseek(f, 12, SEEK_SET);
    // 0xE7 is -25 as a signed byte; the high bit marks a time-code division instead of ticks per
    // quarter.
    std::fputc(0xE7, f);
    std::fputc(40, f);
    std::fclose(f);
    EXPECT_EQ(SliceSequence::importMidiFile(timeCode.c_str()), nullptr);

    const std::string text = folder + "/text.mid";
    std::ofstream(text) << "not a MIDI file";
    EXPECT_EQ(SliceSequence::importMidiFile(text.c_str()), nullptr);
}
