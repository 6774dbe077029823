#pragma once

// Support of the groove drag-out tests: a fresh temporary folder for the whole
// test program, patterns made from step lists, and an independent reading of a
// MIDI file by Debian's python3-mido.

#include "content/groove/SliceSequence.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace groovetest
{
/** Points TMPDIR, XDG_DATA_HOME and XDG_CACHE_HOME at one fresh folder while the tests run. */
class TemporaryFolders : public ::testing::Environment
{
public:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "groove-tests-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
        for (const char* name : {"TMPDIR", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        {
            const std::filesystem::path folder = root / name;
            std::filesystem::create_directories(folder);
            setenv(name, folder.c_str(), 1);
        }
    }
    void TearDown() override
    {
        std::error_code error;
        std::filesystem::remove_all(root, error);
    }
    std::filesystem::path root;
};

struct Step
{
    int begin, end, sliceIndex, velocity;
};

/** A pattern of steps at ticksPerQuarter, tempo and signature, closed by an end marker at length. */
inline std::unique_ptr<SliceSequence> makePattern(const std::vector<Step>& steps, int length,
                                                  int ticksPerQuarter = 480, float tempo = 96.0f, int num = 3,
                                                  int denom = 4)
{
    std::vector<int> begins, ends, slices, velocities;
    for (const Step& s : steps)
    {
        begins.push_back(s.begin);
        ends.push_back(s.end);
        slices.push_back(s.sliceIndex);
        velocities.push_back(s.velocity);
    }
    begins.push_back(length);
    ends.push_back(length);
    slices.push_back(-1);
    velocities.push_back(127);
    return SliceSequence::fromArrays(begins.data(), ends.data(), slices.data(), int(steps.size()), ticksPerQuarter,
                                     tempo, num, denom, velocities.data());
}

/**
    What python3-mido reads from the file: "division D", then per message of track 0
    with its absolute tick "tempo T", "signature N/D", "name X", "on TICK KEY VEL",
    "off TICK KEY" (a note-on of velocity 0 counts as off). "missing mido" when the
    reader cannot be run.
*/
inline std::vector<std::string> readWithMido(const std::string& path)
{
    const char* script =
        "import sys\n"
        "import mido\n"
        "f = mido.MidiFile(sys.argv[1])\n"
        "print('division', f.ticks_per_beat)\n"
        "t = 0\n"
        "for m in f.tracks[0]:\n"
        "    t += m.time\n"
        "    if m.type == 'set_tempo': print('tempo', m.tempo)\n"
        "    elif m.type == 'time_signature': print('signature %d/%d' % (m.numerator, m.denominator))\n"
        "    elif m.type == 'track_name': print('name', m.name)\n"
        "    elif m.type == 'note_on' and m.velocity > 0: print('on', t, m.note, m.velocity)\n"
        "    elif m.type in ('note_on', 'note_off'): print('off', t, m.note)\n";
    const std::filesystem::path scriptPath = std::filesystem::temp_directory_path() / "read_midi.py";
    if (FILE* out = fopen(scriptPath.c_str(), "w"))
    {
        fputs(script, out);
        fclose(out);
    }
    // Debian's interpreter, which carries python3-mido; the paths are the tests' own.
    const std::string command = "/usr/bin/python3 '" + scriptPath.string() + "' '" + path + "' 2>&1";
    std::vector<std::string> lines;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return {"missing mido"};
    char buffer[512];
    while (fgets(buffer, sizeof(buffer), pipe) != nullptr)
    {
        std::string line = buffer;
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.pop_back();
        lines.push_back(line);
    }
    if (pclose(pipe) != 0) return {"missing mido: " + (lines.empty() ? std::string() : lines.back())};
    return lines;
}
} // namespace groovetest
