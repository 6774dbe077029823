/*
 * Writes the notes as a MIDI file in a temporary folder, has fluidsynth render it to a pipe as raw
 * stereo floats, and hands the listener one mono slot at a time. The MIDI builder and the reader
 * share no state, only the slot length: both place note n at n slots, so the stream can be cut by
 * counting frames. The listener runs while the program is still rendering, before its exit status
 * is known.
 */
#include "tools/vst3-host/tests/FluidSynthReference.h"

#include "tools/vst3-host/tests/HostTestSupport.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>

namespace
{
/** Ticks a second of the MIDI file: 480 a quarter note at the default 120 beats a minute. */
constexpr int kTicksPerSecond = 960;

// Splits the value into 7-bit groups, lowest first, then writes them in reverse with the top bit
// set on all but the last. 480 becomes 0x83 0x60, and 0 still yields one byte. Five bytes hold a
// 32-bit value.
void appendVariable(std::string& out, unsigned value)
{
    unsigned char bytes[5];
    int n = 0;
    do
    {
        bytes[n++] = static_cast<unsigned char>(value & 0x7F);
        value >>= 7;
    } while (value != 0);
    while (n > 0)
    {
        --n;
        out.push_back(static_cast<char>(bytes[n] | (n > 0 ? 0x80 : 0)));
    }
}

// Events must come in time order: an at before now would wrap the unsigned difference into a huge
// delay.
void appendEvent(std::string& track, unsigned& now, unsigned at, std::initializer_list<int> bytes)
{
    appendVariable(track, at - now);
    now = at;
    for (const int b : bytes)
        track.push_back(static_cast<char>(b));
}

void append32(std::string& out, unsigned value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

/** A format 0 MIDI file of the notes, one a slot. */
std::string midiFileOf(const std::vector<ReferenceNote>& notes, double holdSeconds, double slotSeconds)
{
    // Rounds absolute times to the nearest tick, so rounding errors do not add up from note to
    // note.
    const auto ticks = [](double seconds) { return static_cast<unsigned>(seconds * kTicksPerSecond + 0.5); };
    std::string track;
    unsigned now = 0;
    for (size_t n = 0; n < notes.size(); ++n)
    {
        const ReferenceNote& note = notes[n];
        const unsigned start = ticks(double(n) * slotSeconds);
        const int channel = note.bank == 128 ? 9 : 0;
        // The bank select comes before the program change, which is what makes it take effect.
        if (note.bank != 128) appendEvent(track, now, start, {0xB0 | channel, 0, note.bank});
        appendEvent(track, now, start, {0xC0 | channel, note.program});
        appendEvent(track, now, start, {0x90 | channel, note.key, note.velocity});
        for (const int key : note.chord)
            appendEvent(track, now, start, {0x90 | channel, key, note.velocity});
        // The hold must not outlast the slot, or the next note's start would lie before now.
        const unsigned end = start + ticks(holdSeconds);
        appendEvent(track, now, end, {0x80 | channel, note.key, 0});
        for (const int key : note.chord)
            appendEvent(track, now, end, {0x80 | channel, key, 0});
        appendEvent(track, now, end, {0xB0 | channel, 120, 0}); // all sound off: nothing rings on
    }
    // Ends the track at the last slot's end rather than at its release: two 1.5 s slots end at
    // tick 2880.
    appendEvent(track, now, ticks(double(notes.size()) * slotSeconds), {0xFF, 0x2F, 0});
    std::string file = "MThd";
    append32(file, 6);
    // The explicit length keeps the zero bytes, at which a plain literal would end.
    file += std::string("\0\0\0\1\x01\xE0", 6); // format 0, one track, 480 ticks a quarter note
    file += "MTrk";
    append32(file, static_cast<unsigned>(track.size()));
    return file + track;
}
} // namespace

::testing::AssertionResult renderWithFluidSynth(const std::string& font, const std::vector<ReferenceNote>& notes,
                                                double rate, double holdSeconds, double slotSeconds,
                                                const ReferenceListener& listener)
{
    if (std::system("command -v fluidsynth >/dev/null 2>&1") != 0)
        return ::testing::AssertionFailure() << "the fluidsynth program is missing: install the Debian package fluidsynth";
    const std::string folder = makeTempFolder("nimbra-fluidsynth");
    const std::string midi = folder + "/notes.mid";
    // The temporary stream closes at the end of this statement, so the file is complete before
    // fluidsynth opens it.
    std::ofstream(midi, std::ios::binary) << midiFileOf(notes, holdSeconds, slotSeconds);

    const std::string command = "fluidsynth -ni -q -R 0 -C 0 -r " + std::to_string(int(rate)) +
                                " -T raw -O float -F - '" + font + "' '" + midi + "' 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return ::testing::AssertionFailure() << "could not start: " << command;
    // A slot should come to whole frames, as 1.5 s at 48 kHz does (72000); a dropped fraction
    // would shift each later slot further ahead of its note.
    const size_t slotFrames = static_cast<size_t>(slotSeconds * rate);
    std::vector<float> interleaved(slotFrames * 2), mono(slotFrames);
    size_t heard = 0;
    for (; heard < notes.size(); ++heard)
    {
        // A partly filled slot is not passed on, so heard counts complete slots.
        if (std::fread(interleaved.data(), sizeof(float), interleaved.size(), pipe) != interleaved.size()) break;
        for (size_t i = 0; i < slotFrames; ++i)
            mono[i] = 0.5f * (interleaved[2 * i] + interleaved[2 * i + 1]);
        listener(heard, mono);
    }
    // The rest (the program renders a tail after the file's end) is read past.
    while (std::fread(interleaved.data(), sizeof(float), interleaved.size(), pipe) > 0)
    {
    }
    // Closing only after the drain spares the program a broken pipe, which could turn a good run
    // into a failed status.
    const int status = pclose(pipe);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return ::testing::AssertionFailure() << command << " failed (status " << status << ")";
    // Checked after the exit status, so a crash is reported as such and not as a short render.
    if (heard < notes.size())
        return ::testing::AssertionFailure() << command << " rendered " << heard << " of " << notes.size() << " notes";
    return ::testing::AssertionSuccess();
}
