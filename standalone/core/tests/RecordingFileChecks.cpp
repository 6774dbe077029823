/*
 * Runs command-line audio and MIDI tools through a pipe and parses what they print, so tests can
 * check recorded files independently. WAV data takes two passes: soxi reports the format, then sox
 * writes raw samples to a temporary file beside the input, which is read back and removed. MIDI
 * files become midicsv text lines, which the later helpers split, filter by record type and turn
 * into tempo pairs.
 */
#include "standalone/core/tests/RecordingFileChecks.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace
{

/** The standard output of a command, and whether it exited with 0. */
bool runRecordingTool(const std::string& command, std::string& output)
{
    output.clear();
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return false;
    char chunk[4096];
    size_t read = 0;
    while ((read = std::fread(chunk, 1, sizeof(chunk), pipe)) > 0)
        output.append(chunk, read);
    // pclose returns the command's wait status, so a tool the shell cannot find also gives false
    // here.
    return pclose(pipe) == 0;
}

std::string shellQuoted(const std::string& path)
{
    return "'" + path + "'";
}

} // namespace

bool readWavWithSox(const std::string& path, SoxWav& wav)
{
    std::string info;
    // Each soxi call prints one number on its own line, so a 48 kHz file gives "48000", "2", "24";
    // && makes any failure fail the whole command.
    if (!runRecordingTool("soxi -r " + shellQuoted(path) + " && soxi -c " + shellQuoted(path) + " && soxi -b " + shellQuoted(path), info))
        return false;
    std::istringstream fields(info);
    fields >> wav.sampleRate >> wav.channels >> wav.bits;
    // The read loop below takes 8-byte frames of two interleaved ints, so other channel counts
    // would be split wrongly.
    if (wav.channels != 2) return false;
    // sox turns 24-bit samples into 32-bit integers, the 24 bits at the top.
    const std::string raw = path + ".raw";
    std::string ignored;
    if (!runRecordingTool("sox " + shellQuoted(path) + " -t s32 " + shellQuoted(raw) + " 2>&1", ignored)) return false;
    std::ifstream stream(raw, std::ios::binary);
    std::vector<int> frame(2);
    wav.left.clear();
    wav.right.clear();
    while (stream.read(reinterpret_cast<char*>(frame.data()), 8))
    {
        // Dividing by 256 drops the empty low byte and keeps the sign: -256 becomes -1.
        wav.left.push_back(frame[0] / 256);
        wav.right.push_back(frame[1] / 256);
    }
    std::remove(raw.c_str());
    return true;
}

std::vector<std::string> midiCsvLines(const std::string& path)
{
    std::string output;
    if (!runRecordingTool("midicsv " + shellQuoted(path) + " 2>&1", output)) return {};
    std::vector<std::string> lines;
    std::istringstream stream(output);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

std::vector<std::vector<std::string>> midiCsvRecords(const std::vector<std::string>& lines, const std::string& type)
{
    std::vector<std::vector<std::string>> records;
    for (const auto& line : lines)
    {
        std::vector<std::string> fields;
        std::string::size_type start = 0;
        for (;;)
        {
            const auto end = line.find(", ", start);
            fields.push_back(line.substr(start, end == std::string::npos ? std::string::npos : end - start));
            if (end == std::string::npos) break;
            start = end + 2;
        }
        // Fields 0 and 1 are track and tick; the type comes third.
        if (fields.size() > 2 && fields[2] == type) records.push_back(fields);
    }
    return records;
}

::testing::AssertionResult isOneTrackAt960Ticks(const std::vector<std::string>& lines)
{
    if (lines.empty()) return ::testing::AssertionFailure() << "midicsv read nothing (is it installed?)";
    if (lines[0] != "0, 0, Header, 1, 1, 960") return ::testing::AssertionFailure() << "header: " << lines[0];
    return ::testing::AssertionSuccess();
}

TempoMap midiCsvTempos(const std::vector<std::string>& lines)
{
    TempoMap tempos;
    // "1, 0, Tempo, 500000" becomes the pair (0, 500000).
    for (const auto& record : midiCsvRecords(lines, "Tempo"))
        if (record.size() > 3) tempos.emplace_back(std::stol(record[1]), std::stol(record[3]));
    return tempos;
}
