// libFuzzer target: the MIDI text converter. The first byte picks the direction and options
// (bit 0: text to bytes, else bytes to text; bit 1 MIDI listing, bit 2 comments, bit 3 words);
// the rest is the input. A listing of bytes is read back as text, as a MIDI file read does.
#include "content/midi/MidiTextConverter.h"

#include <cstddef>
#include <cstdint>
#include <iostream>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The converter reports problems on the error stream; a fuzz run would print millions.
    static std::ostringstream sink;
    std::cerr.rdbuf(sink.rdbuf());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    const uint8_t options = data[0];
    std::istringstream input(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
    MidiTextConverter converter;
    converter.setMidi((options & 2) != 0);
    converter.setComments((options & 4) != 0);
    converter.setBytesMode((options & 8) == 0);
    converter.setMaxBytesPerLine(options >> 4);
    std::ostringstream output;
    if ((options & 1) != 0)
    {
        converter.textToBytes(input, output);
        return 0;
    }
    if (converter.bytesToText(input, output))
    {
        std::istringstream text(output.str());
        std::ostringstream bytes;
        MidiTextConverter().textToBytes(text, bytes);
    }
    return 0;
}
