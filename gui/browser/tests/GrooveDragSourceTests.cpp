// The groove drag handle writing its pattern as a MIDI file: which steps become
// notes, their keys and ends, where the file goes and what it is called, when a
// press writes again, and a second reading of the file by python3-mido.

#include "GrooveTestSupport.h"

#include "content/midi/Midi_NEW_File.h"
#include "gui/browser/GrooveDragSource.h"
#include "gui/toolkit/core/GOControlListener.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace groovetest
{
namespace
{
::testing::Environment* const folders = ::testing::AddGlobalTestEnvironment(new TemporaryFolders);

class PressRecorder : public GOControlListener
{
public:
    void valueChanged(CDrawContext*, CControl* control) override { controls.push_back(control); }
    std::vector<CControl*> controls;
};

/** The notes of a file read back with the product's own reader: "on TICK KEY VEL" / "off TICK KEY". */
std::vector<std::string> notesOf(const std::string& path)
{
    Midi_NEW_File file;
    EXPECT_TRUE(file.read(path)) << path;
    file.absoluteTicks();
    std::vector<std::string> notes;
    for (int i = 0; i < file.getEventCount(0); ++i)
    {
        const TimedMidiEvent& e = file.getEvent(0, i);
        if (e.isNoteOn())
            notes.push_back("on " + std::to_string(e.tick) + " " + std::to_string(e.getKeyNumber()) + " " +
                            std::to_string(e.getVelocity()));
        else if (e.isNoteOff())
            notes.push_back("off " + std::to_string(e.tick) + " " + std::to_string(e.getKeyNumber()));
    }
    return notes;
}

std::string contentsOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
} // namespace

TEST(GrooveDragSource, EveryStepButTheEndBecomesANoteAndTheLastEndsTwoTicksEarly)
{
    GrooveDragSource handle(0, 0, 34, 24, nullptr);
    const auto pattern = makePattern({{0, 240, -64, 100}, {480, 720, 5, 90}}, 960);
    handle.setGroove(pattern.get(), "Arp", 60);
    ASSERT_EQ(handle.writeMidiFile(nullptr), GrooveDragSource::kWritten);
    EXPECT_EQ(notesOf(handle.getFilePath().getText()),
              (std::vector<std::string>{"on 0 64 100", "off 240 64", "on 480 65 90", "off 718 65"}));
}

TEST(GrooveDragSource, PythonMidoReadsTheGroovesNotesTempoSignatureAndName)
{
    GrooveDragSource handle(0, 0, 34, 24, nullptr);
    const auto pattern = makePattern({{0, 120, 0, 127}, {240, 360, 4, 80}, {480, 600, 7, 64}}, 1440);
    handle.setGroove(pattern.get(), "Broken Chord", 48);
    ASSERT_EQ(handle.writeMidiFile(nullptr), GrooveDragSource::kWritten);
    EXPECT_EQ(readWithMido(handle.getFilePath().getText()),
              (std::vector<std::string>{"division 480", "tempo 625000", "signature 3/4", "name Broken Chord",
                                        "on 0 48 127", "off 120 48", "on 240 52 80", "off 360 52", "on 480 55 64",
                                        "off 598 55"}));
}

TEST(GrooveDragSource, WritesNothingWithoutAPatternOfTwoSteps)
{
    GrooveDragSource handle(0, 0, 34, 24, nullptr);
    handle.setText("Never Written");
    EXPECT_EQ(handle.writeMidiFile(nullptr), GrooveDragSource::kNoPattern);
    EXPECT_EQ(handle.getFilePath().getLength(), 0u);

    // Only the end marker: no note to write, and no path of a file that is not there.
    const auto empty = makePattern({}, 960);
    handle.setGroove(empty.get(), nullptr, 0);
    EXPECT_EQ(handle.writeMidiFile(nullptr), GrooveDragSource::kTooFewSteps);
    EXPECT_EQ(handle.getFilePath().getLength(), 0u);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(GrooveDragSource::dragFolder()) / "Never Written.mid"));

    // A file that cannot be written is not offered either.
    const auto pattern = makePattern({{0, 100, 1, 100}}, 960);
    handle.setGroove(pattern.get(), nullptr, 0);
    EXPECT_EQ(handle.writeMidiFile("/nonexistent-folder/x.mid"), GrooveDragSource::kWriteFailed);
    EXPECT_EQ(handle.getFilePath().getLength(), 0u);
}

TEST(GrooveDragSource, TheFileIsNamedAfterTheGrooveInsideItsOwnFolder)
{
    struct Case
    {
        const char* text;
        const char* fileName;
        const char* expected;
    };
    const Case cases[] = {{"Arp", "", "Arp.mid"},
                          {"Arp", "Up Down", "Up Down.mid"},
                          {"../../etc/passwd", "", "etcpasswd.mid"},
                          {"a\\b/c", "", "abc.mid"},
                          {"x....y", "", "xy.mid"},
                          {"x...y", "", "x.y.mid"},
                          {"..", "", "Groove.mid"}};
    const std::filesystem::path folder = GrooveDragSource::dragFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(std::filesystem::status(folder).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all)
        << "only the user may read or plant files there";
    const char* tmp = getenv("TMPDIR");
    ASSERT_NE(tmp, nullptr);
    EXPECT_EQ(folder.parent_path(), std::filesystem::path(tmp));
    const auto pattern = makePattern({{0, 100, 1, 100}}, 960);
    for (const Case& c : cases)
    {
        GrooveDragSource handle(0, 0, 34, 24, nullptr);
        handle.setGroove(pattern.get(), c.text, 0);
        handle.setFileName(c.fileName);
        ASSERT_EQ(handle.writeMidiFile(nullptr), GrooveDragSource::kWritten) << c.text;
        EXPECT_EQ(std::filesystem::path(handle.getFilePath().getText()), folder / c.expected) << c.text;
        EXPECT_TRUE(std::filesystem::is_regular_file(folder / c.expected)) << c.text;
    }
}

TEST(GrooveDragSource, APressWritesOnceUntilTheOwnerClearsThePath)
{
    PressRecorder owner;
    GrooveDragSource handle(0, 0, 34, 24, &owner);
    const auto pattern = makePattern({{0, 100, 1, 100}, {200, 300, 2, 100}}, 960);
    handle.setGroove(pattern.get(), "Press Test", 0);

    CPoint where(5, 5);
    EXPECT_EQ(handle.onMouseDown(where, kLButton), kMouseEventHandled) << "handled even without a window";
    const std::string path = handle.getFilePath().getText();
    ASSERT_TRUE(std::filesystem::is_regular_file(path));
    ASSERT_EQ(owner.controls.size(), 1u);
    EXPECT_EQ(owner.controls[0], &handle);

    // A second press offers the same file without writing it again.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << "kept";
    handle.onMouseDown(where, kLButton);
    EXPECT_EQ(handle.getFilePath().getText(), path);
    EXPECT_EQ(contentsOf(path), "kept");
    EXPECT_EQ(owner.controls.size(), 2u);

    // Once the owner clears the path, the next press writes the file again.
    handle.setFilePath("");
    handle.onMouseDown(where, kLButton);
    EXPECT_NE(contentsOf(path), "kept");
    EXPECT_EQ(notesOf(path).size(), 4u);
}

TEST(GrooveDragSource, AFinePatternIsWrittenAtADivisionAFileCanHold)
{
    // 65536 ticks per quarter is more than a file header can state; the times keep their length in beats.
    GrooveDragSource handle(0, 0, 34, 24, nullptr);
    const auto pattern = makePattern({{0, 65536, 3, 100}, {65536, 131072, 4, 100}}, 262144, 65536, 120.0f, 4, 4);
    handle.setGroove(pattern.get(), "Fine", 0);
    ASSERT_EQ(handle.writeMidiFile(nullptr), GrooveDragSource::kWritten);
    EXPECT_EQ(readWithMido(handle.getFilePath().getText()),
              (std::vector<std::string>{"division 16384", "tempo 500000", "signature 4/4", "name Fine", "on 0 3 100",
                                        "off 16384 3", "on 16384 4 100", "off 32766 4"}));
}
} // namespace groovetest
