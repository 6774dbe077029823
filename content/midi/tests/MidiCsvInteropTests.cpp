// Checks against the independent midicsv and csvmidi tools.
#include "content/midi/MidiNoteFile.h"
#include "content/midi/Midi_NEW_File.h"

#include "MidiTestHelpers.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
using Bytes = std::vector<uint8_t>;
using miditest::TempDir;

// The tempo changes sit in track 1 while the notes are in tracks 2 and 3, so times are right only
// if tempos apply across tracks. Notes end both as Note_off_c and as Note_on_c with velocity 0.
// The jump from tick 200 to 3000000 in track 3 needs a four-byte delta time.
const char* const kMultiTrackCsv = R"(0, 0, Header, 1, 3, 480
1, 0, Start_track
1, 0, Title_t, "Tempo map"
1, 0, Time_signature, 6, 3, 24, 8
1, 0, Key_signature, -3, "minor"
1, 0, Tempo, 500000
1, 960, Tempo, 250000
1, 1440, Tempo, 1000000
1, 1920, Marker_t, "Bridge"
1, 2400, End_track
2, 0, Start_track
2, 0, Instrument_name_t, "Piano"
2, 0, Program_c, 0, 5
2, 0, Note_on_c, 0, 60, 100
2, 120, Note_on_c, 0, 64, 90
2, 240, Note_on_c, 0, 67, 80
2, 300, Text_t, "after text"
2, 360, Note_off_c, 0, 60, 0
2, 360, Note_on_c, 0, 64, 0
2, 400, System_exclusive, 5, 67, 18, 0, 1, 247
2, 480, Note_on_c, 0, 67, 0
2, 500, Pitch_bend_c, 0, 12000
2, 510, Pitch_bend_c, 0, 8192
2, 520, Control_c, 0, 64, 127
2, 600, Control_c, 0, 64, 0
2, 700, Channel_aftertouch_c, 0, 33
2, 800, Poly_aftertouch_c, 0, 60, 20
2, 2000, End_track
3, 0, Start_track
3, 0, Lyric_t, "la"
3, 100, Note_on_c, 9, 36, 127
3, 100, Note_on_c, 9, 42, 127
3, 200, Note_off_c, 9, 36, 64
3, 200, Note_off_c, 9, 42, 64
3, 3000000, Cue_point_t, "late"
3, 3000000, End_track
0, 0, End_of_file
)";

// Here the tempo change at tick 200 shares its track with the notes, so the last note falls under
// a different tempo from the first two.
const char* const kSingleTrackCsv = R"(0, 0, Header, 0, 1, 96
1, 0, Start_track
1, 0, Copyright_t, "none"
1, 0, Tempo, 600000
1, 0, Note_on_c, 2, 50, 70
1, 48, Note_on_c, 2, 52, 70
1, 96, Note_off_c, 2, 50, 0
1, 96, Note_off_c, 2, 52, 0
1, 200, Tempo, 400000
1, 300, Note_on_c, 2, 55, 70
1, 396, Note_off_c, 2, 55, 0
1, 400, End_track
0, 0, End_of_file
)";

/** Our reading of a file as midicsv records, in midicsv's order. */
std::vector<std::string> ourRecords(Midi_NEW_File& file, int format)
{
    // Header and End_of_file are not events and are added by hand. End_track is not added, because
    // a file that was read keeps its end-of-track event. Tracks count from 1 in the records and
    // from 0 in the file object.
    std::vector<std::string> records;
    records.push_back("0, 0, Header, " + std::to_string(format) + ", " +
                      std::to_string(file.getTrackCount()) + ", " +
                      std::to_string(file.getTicksPerQuarterNote()));
    for (int t = 0; t < file.getTrackCount(); ++t)
    {
        records.push_back(std::to_string(t + 1) + ", 0, Start_track");
        for (int i = 0; i < file.getEventCount(t); ++i)
            records.push_back(miditest::toCsvRecord(file.getEvent(t, i), t + 1));
    }
    records.push_back("0, 0, End_of_file");
    return records;
}

/** Seconds of each tick from midicsv's tempo records, computed here step by step. */
double secondsFromTempoRecords(const std::vector<std::string>& csv, int division, int tick)
{
    // The map puts the tempos of all tracks in tick order, and a later record at the same tick
    // replaces the earlier one.
    std::map<int, int> tempos; // tick -> microseconds
    for (const std::string& line : csv)
    {
        const size_t at = line.find(", Tempo, ");
        if (at == std::string::npos) continue;
        // A record reads "track, tick, Tempo, value". The tick starts two characters past the
        // first comma, and the value starts 9 characters after the match, the length of ", Tempo,
        // ". The conversion stops at the next comma by itself.
        const int when = std::stoi(line.substr(line.find(", ") + 2));
        tempos[when] = std::stoi(line.substr(at + 9));
    }
    double seconds = 0.0;
    int lastTick = 0;
    // Until the first tempo event, MIDI time runs at 500000 microseconds per quarter note.
    int us = 500000;
    for (const auto& [when, micro] : tempos)
    {
        // A tempo at the asked tick or later has no effect on the time before it. For tick 1920 of
        // the multi-track file, the sum is 960 ticks at 500000 (1.0 s), 480 at 250000 (0.25 s) and
        // 480 at 1000000 (1.0 s), together 2.25 s.
        if (when >= tick) break;
        seconds += (when - lastTick) * (us / 1.0e6 / division);
        lastTick = when;
        us = micro;
    }
    return seconds + (tick - lastTick) * (us / 1.0e6 / division);
}

// The parameter is the CSV text and the format number of its header. The tests also use the format
// to tell the two inputs apart.
class MidiCsvInterop : public testing::TestWithParam<std::pair<const char*, int>>
{
};

TEST_P(MidiCsvInterop, ReaderAgreesWithMidicsv)
{
    TempDir dir;
    const std::string path = dir.file("tool.mid");
    ASSERT_TRUE(miditest::csvToMidi(GetParam().first, path, dir));
    const std::vector<std::string> expected = miditest::midiToCsv(path);
    // Stops the test when the tool gave little or nothing, since the comparisons below would then
    // say nothing about the reader.
    ASSERT_GT(expected.size(), 5u);

    Midi_NEW_File file;
    ASSERT_TRUE(file.read(path));
    EXPECT_EQ(ourRecords(file, GetParam().second), expected);

    // Tempo map: every event's seconds as computed from midicsv's tempo records.
    file.buildTimeMap();
    // The seconds are filled in by buildTimeMap, so it has to run before this loop. Tracks without
    // a tempo of their own are measured against the same tempo list.
    for (int t = 0; t < file.getTrackCount(); ++t)
        for (int i = 0; i < file.getEventCount(t); ++i)
        {
            const TimedMidiEvent& e = file.getEvent(t, i);
            EXPECT_NEAR(e.seconds, secondsFromTempoRecords(expected, file.getTicksPerQuarterNote(), e.tick),
                        1e-9)
                << "track " << t << " tick " << e.tick;
        }
}

TEST_P(MidiCsvInterop, NoteFileReaderAgreesWithMidicsv)
{
    TempDir dir;
    const std::string path = dir.file("tool.mid");
    ASSERT_TRUE(miditest::csvToMidi(GetParam().first, path, dir));

    // Note-ons and note-offs in file order, as midicsv lists them.
    std::vector<int> onTicks, offTicks, onPitches;
    for (const std::string& line : miditest::midiToCsv(path))
    {
        int track = 0, tick = 0, channel = 0, key = 0, velocity = 0;
        char kind[32] = {};
        // Six converted fields are required, which drops records such as Program_c or Tempo that
        // hold fewer numbers. Control_c and others also have six and are sorted out by name below.
        // The width 31 leaves room for the closing zero.
        if (sscanf(line.c_str(), "%d, %d, %31[A-Za-z_], %d, %d, %d", &track, &tick, kind, &channel, &key,
                   &velocity) != 6)
            continue;
        const std::string k = kind;
        // A Note_on_c with velocity 0 fails this test and is taken as a note-off in the branch
        // below.
        if (k == "Note_on_c" && velocity > 0)
        {
            onTicks.push_back(tick);
            onPitches.push_back(key);
        }
        else if (k == "Note_off_c" || k == "Note_on_c")
            offTicks.push_back(tick);
    }

    MidiNoteFile notes;
    ASSERT_TRUE(notes.readFile(path.c_str()));
    std::vector<int> pitches(64), ticks(64);
    // On entry count is the room in the arrays and on return the number of notes stored, so it is
    // set again before the second call.
    int count = 64;
    notes.getNoteOns(pitches.data(), ticks.data(), count);
    // The order is track after track and not by time: the multi-track file gives note-on ticks 0,
    // 120, 240, 100, 100.
    EXPECT_EQ(std::vector<int>(ticks.begin(), ticks.begin() + count), onTicks);
    EXPECT_EQ(std::vector<int>(pitches.begin(), pitches.begin() + count), onPitches);
    count = 64;
    notes.getNoteOffs(pitches.data(), ticks.data(), count);
    EXPECT_EQ(std::vector<int>(ticks.begin(), ticks.begin() + count), offTicks);
    EXPECT_EQ(notes.getTicksPerQuarterNote(), GetParam().second == 1 ? 480 : 96);
}

TEST_P(MidiCsvInterop, WrittenFileReadsBackInMidicsv)
{
    TempDir dir;
    const std::string source = dir.file("tool.mid");
    ASSERT_TRUE(miditest::csvToMidi(GetParam().first, source, dir));
    Midi_NEW_File file(source);
    ASSERT_TRUE(file.getStatus());
    const std::string ours = dir.file("ours.mid");
    ASSERT_TRUE(file.write(ours));
    int code = -1;
    std::vector<std::string> back = miditest::midiToCsv(ours, &code);
    EXPECT_EQ(code, 0);

    // Every written track ends at its last event (the end event's own time is not kept).
    std::vector<std::string> expected = miditest::midiToCsv(source);
    // Starting at 1 keeps the look back at the previous record inside the list.
    for (size_t i = 1; i < expected.size(); ++i)
        if (expected[i].find("End_track") != std::string::npos)
        {
            const std::string& previous = expected[i - 1];
            // Finds the second comma, which ends the tick field. For "1, 1920, Marker_t" the text
            // before it is "1, 1920", so the end record of that track changes from tick 2400 to
            // 1920.
            const size_t tickEnd = previous.find(", ", previous.find(", ") + 2);
            expected[i] = previous.substr(0, tickEnd) + ", End_track";
        }
    EXPECT_EQ(back, expected);
}

INSTANTIATE_TEST_SUITE_P(Files, MidiCsvInterop,
                         testing::Values(std::make_pair(kMultiTrackCsv, 1),
                                         std::make_pair(kSingleTrackCsv, 0)));

TEST(MidiCsvInteropRunningStatus, RunningStatusAfterMetaAndSysexEvents)
{
    // Channel running status carried across a text event and a system-exclusive event.
    const Bytes track{0x00, 0x90, 60,   100,  0x0A, 62,   100,  0x0A, 0xFF, 0x01, 0x02, 'h',  'i',  0x0A,
                      64,   100,  0x0A, 0xF0, 0x02, 0x01, 0xF7, 0x0A, 60,   0,    0x00, 0xFF, 0x2F, 0x00};
    // Only the last of the four chunk size bytes is filled in, so the track has to stay below 256
    // bytes; it has 28.
    Bytes bytes{'M', 'T', 'h', 'd', 0,   0,   0,   6, 0, 0, 0,
                1,   0,   96,  'M', 'T', 'r', 'k', 0, 0, 0, (uint8_t)track.size()};
    bytes.insert(bytes.end(), track.begin(), track.end());
    TempDir dir;
    const std::string path = dir.file("running.mid");
    miditest::writeBytes(path, bytes);

    Midi_NEW_File file;
    ASSERT_TRUE(file.read(path));
    EXPECT_EQ(ourRecords(file, 0), miditest::midiToCsv(path));

    MidiNoteFile notes;
    ASSERT_TRUE(notes.readFile(path.c_str()));
    int pitches[8], ticks[8], count = 8;
    notes.getNoteOns(pitches, ticks, count);
    // After the text event at tick 20, the bytes 64, 100 have no status byte and must still be
    // read as a note-on at tick 30. After the system-exclusive event at tick 40, 60, 0 is likewise
    // a note-on with velocity 0, which is a note-off at tick 50.
    ASSERT_EQ(count, 3);
    EXPECT_EQ(pitches[2], 64);
    EXPECT_EQ(ticks[2], 30);
    count = 8;
    notes.getNoteOffs(pitches, ticks, count);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(ticks[0], 50);
}

TEST(MidiCsvInteropWriting, BuiltFileReadsBackInMidicsv)
{
    Midi_NEW_File file;
    file.setTicksPerQuarterNote(240);
    file.addTempo(0, 0, 132.0);
    file.addTimeSignature(0, 0, 7, 8, 24, 8);
    file.addTrackName(0, 0, std::string(150, 'p')); // needs a two-byte size
    for (int i = 0; i < 8; ++i)
    {
        file.addNoteOn(0, i * 120, 1, 60 + i, 90);
        file.addNoteOff(0, i * 120 + 100, 1, 60 + i);
    }
    file.addPitchBend(0, 30, 1, -0.5);
    file.addEvent(0, 40, Bytes{0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7});
    // The pitch bend and the system-exclusive event were added after the notes but lie at ticks 30
    // and 40. Without sorting, the writer would meet negative delta times.
    file.sortTracks();

    TempDir dir;
    const std::string path = dir.file("built.mid");
    ASSERT_TRUE(file.write(path));
    int code = -1;
    const std::vector<std::string> csv = miditest::midiToCsv(path, &code);
    EXPECT_EQ(code, 0);

    std::vector<std::string> expected = {"0, 0, Header, 0, 1, 240", "1, 0, Start_track"};
    for (int i = 0; i < file.getEventCount(0); ++i)
        expected.push_back(miditest::toCsvRecord(file.getEvent(0, i), 1));
    // The built file holds no end-of-track event, so its record is added here. The writer puts the
    // end at the last event, the note-off at 7 * 120 + 100 = 940.
    expected.push_back("1, " + std::to_string(file.getLengthInTicks()) + ", End_track");
    expected.push_back("0, 0, End_of_file");
    EXPECT_EQ(csv, expected);
}

TEST(MidiCsvInteropWriting, NoteFileReadsBackInMidicsv)
{
    const int pitches[] = {60, 62, 64};
    const int velocities[] = {100, 90, 80};
    const int onTicks[] = {0, 0, 480};
    // Not const, because setNotes corrects the array in place: the first note starts and ends at
    // tick 0, so its end is moved to 1.
    int offTicks[] = {0, 480, 960};
    MidiNoteFile notes;
    notes.setNotes(3, pitches, velocities, onTicks, offTicks, 480);
    EXPECT_EQ(offTicks[0], 1); // moved past its note-on
    notes.setTempo(90.0f);

    TempDir dir;
    const std::string path = dir.file("notes.mid");
    ASSERT_TRUE(notes.writeFile(path.c_str(), std::string(200, 'T').c_str(), 3, true));
    // At 90 beats per minute, 60000000 / 90 is cut to 666666. At tick 480 the note-off of key 62
    // must come before the note-on of key 64. The title of 200 characters needs a two-byte size.
    const std::vector<std::string> expected = {
        "0, 0, Header, 0, 1, 480",
        "1, 0, Start_track",
        "1, 0, Title_t, \"" + std::string(200, 'T') + "\"",
        "1, 0, Tempo, 666666",
        "1, 0, Note_on_c, 3, 60, 100",
        "1, 0, Note_on_c, 3, 62, 90",
        "1, 1, Note_off_c, 3, 60, 0",
        "1, 480, Note_off_c, 3, 62, 0",
        "1, 480, Note_on_c, 3, 64, 80",
        "1, 960, Note_off_c, 3, 64, 0",
        "1, 960, End_track",
        "0, 0, End_of_file",
    };
    EXPECT_EQ(miditest::midiToCsv(path), expected);
}
} // namespace
