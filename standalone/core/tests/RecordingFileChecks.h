#pragma once

// Reads recorded files back with outside tools: sox for WAV files, midicsv for MIDI files. A missing
// tool makes the reading fail (and the test with it); it never passes silently.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

/** What sox reads from a WAV file: its format and its samples, each channel as exact 24-bit integers. */
struct SoxWav
{
    int sampleRate = 0;
    int channels = 0;
    int bits = 0;
    std::vector<int> left;
    std::vector<int> right;
};

/** Reads a stereo WAV file with soxi and sox; false when a tool fails. */
bool readWavWithSox(const std::string& path, SoxWav& wav);

/** The lines midicsv prints for a MIDI file; empty when it fails. */
std::vector<std::string> midiCsvLines(const std::string& path);

/** The midicsv lines of one record type (for instance "Tempo" or "Note_on_c"), split at ", ". */
std::vector<std::vector<std::string>> midiCsvRecords(const std::vector<std::string>& lines, const std::string& type);

/** Whether midicsv read a format-1 file of one track at 960 ticks to the quarter note. */
::testing::AssertionResult isOneTrackAt960Ticks(const std::vector<std::string>& lines);

/** The tempo events of a file: tick and microseconds per quarter note. */
using TempoMap = std::vector<std::pair<long, long>>;
TempoMap midiCsvTempos(const std::vector<std::string>& lines);

/** A 24-bit integer sample as the float it stands for. */
inline double int24ToFloat(int value)
{
    return value / 8388607.0;
}
