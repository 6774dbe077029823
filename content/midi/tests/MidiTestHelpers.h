/*
 * Gives the MIDI tests scratch folders, whole-file reading and writing, and a comparison with the
 * midicsv and csvmidi command-line tools. A test can turn CSV into a MIDI file with csvToMidi, or
 * list a MIDI file with midiToCsv and match the lines against toCsvRecord, which words an event
 * the way midicsv does. Both tool calls go through runCommand, so the tools have to be installed
 * and on the path.
 */
#pragma once

#include "content/midi/TimedMidiEvent.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace miditest
{
/** A fresh folder below the system's temporary folder, removed with the object. */
struct TempDir
{
    std::filesystem::path path;

    TempDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "nimbra-midi-XXXXXX").string();
        // mkdtemp replaces the X letters inside the string itself, so it needs the writable
        // buffer, and path is taken only after it succeeds. Otherwise path stays empty.
        if (mkdtemp(pattern.data()) != nullptr) path = pattern;
    }
    // Pass a TempDir by reference: a copy would delete the folder at the end of its own life. The
    // error code form of remove_all reports a failed removal without throwing from the destructor.
    ~TempDir()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::string file(const std::string& name) const { return (path / name).string(); }
};

inline std::vector<uint8_t> readBytes(const std::string& path)
{
    // A file that cannot be opened gives an empty vector, the same as an empty file.
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), (std::streamsize)bytes.size());
}

/** Runs a fixed command line and returns what it printed; exitCode gets its exit status. */
inline std::string runCommand(const std::string& command, int* exitCode = nullptr)
{
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    // Here exitCode is left as it was, so a caller sets it to a failing value beforehand, as
    // csvToMidi does.
    if (pipe == nullptr) return output;
    char buffer[4096];
    size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, n);
    const int status = pclose(pipe);
    // WEXITSTATUS has a meaning only after a normal exit; a command ended by a signal gives -1.
    if (exitCode != nullptr) *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return output;
}

/** Builds a MIDI file from midicsv's CSV form with the independent csvmidi tool. */
inline bool csvToMidi(const std::string& csv, const std::string& midiPath, const TempDir& dir)
{
    const std::string csvPath = dir.file("input.csv");
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before csvmidi opens it.
    std::ofstream(csvPath) << csv;
    int code = -1;
    runCommand("csvmidi '" + csvPath + "' '" + midiPath + "' 2>&1", &code);
    return code == 0;
}

/** midicsv's listing of a MIDI file, one CSV record per entry. */
inline std::vector<std::string> midiToCsv(const std::string& midiPath, int* exitCode = nullptr)
{
    // Error output is dropped so that it cannot be mistaken for a record; failure shows only in
    // the exit code.
    std::istringstream text(runCommand("midicsv '" + midiPath + "' 2>/dev/null", exitCode));
    std::vector<std::string> lines;
    for (std::string line; std::getline(text, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}

/** The record midicsv prints for one event (track numbers start at 1 there). */
inline std::string toCsvRecord(const TimedMidiEvent& e, int csvTrack)
{
    std::ostringstream s;
    s << csvTrack << ", " << e.tick << ", ";
    const auto& b = e.getBytes();
    const int kind = e.getCommandKind();
    const int ch = e.getChannel();
    auto dataList = [&s](auto begin, auto end)
    {
        for (auto it = begin; it != end; ++it)
            s << ", " << (int)*it;
    };
    if (b[0] < 0xF0)
    {
        switch (kind)
        {
        case 0x80:
            s << "Note_off_c, " << ch << ", " << (int)b[1] << ", " << (int)b[2];
            break;
        case 0x90:
            s << "Note_on_c, " << ch << ", " << (int)b[1] << ", " << (int)b[2];
            break;
        case 0xA0:
            s << "Poly_aftertouch_c, " << ch << ", " << (int)b[1] << ", " << (int)b[2];
            break;
        case 0xB0:
            s << "Control_c, " << ch << ", " << (int)b[1] << ", " << (int)b[2];
            break;
        case 0xC0:
            s << "Program_c, " << ch << ", " << (int)b[1];
            break;
        case 0xD0:
            s << "Channel_aftertouch_c, " << ch << ", " << (int)b[1];
            break;
        default:
            // The low seven bits come first in the message: the data bytes 0x00 0x40 give 64 *
            // 128, or 8192, the centre position.
            s << "Pitch_bend_c, " << ch << ", " << ((b[2] << 7) | b[1]);
            break;
        }
        return s.str();
    }
    if (b[0] == 0xF0)
    {
        // The count leaves out the leading 0xF0 but includes a closing 0xF7, so F0 43 12 F7 gives
        // 3, 67, 18, 247.
        s << "System_exclusive, " << b.size() - 1;
        dataList(b.begin() + 1, b.end());
        return s.str();
    }
    const std::string text = e.getMetaContent();
    // Copied to unsigned bytes because char may be signed, and a content byte such as 0xFF would
    // then print as -1.
    const std::vector<uint8_t> content(text.begin(), text.end());
    switch (e.getMetaType())
    {
    case 0x01:
        s << "Text_t, \"" << text << "\"";
        break;
    case 0x02:
        s << "Copyright_t, \"" << text << "\"";
        break;
    case 0x03:
        s << "Title_t, \"" << text << "\"";
        break;
    case 0x04:
        s << "Instrument_name_t, \"" << text << "\"";
        break;
    case 0x05:
        s << "Lyric_t, \"" << text << "\"";
        break;
    case 0x06:
        s << "Marker_t, \"" << text << "\"";
        break;
    case 0x07:
        s << "Cue_point_t, \"" << text << "\"";
        break;
    case 0x2F:
        s << "End_track";
        break;
    case 0x51:
        s << "Tempo, " << e.getTempoMicroseconds();
        break;
    case 0x58:
        // The second number stays the stored power of two, so 3/4 appears as 3, 2. The event must
        // carry all four content bytes.
        s << "Time_signature, " << (int)content[0] << ", " << (int)content[1] << ", " << (int)content[2]
          << ", " << (int)content[3];
        break;
    case 0x59:
        // Flats are stored as negative numbers: the signed cast turns 0xFE into -2.
        s << "Key_signature, " << (int)(int8_t)content[0] << ", \"" << (content[1] ? "minor" : "major")
          << "\"";
        break;
    default:
        s << "Unknown_meta_event, " << e.getMetaType() << ", " << content.size();
        dataList(content.begin(), content.end());
        break;
    }
    return s.str();
}
} // namespace miditest
