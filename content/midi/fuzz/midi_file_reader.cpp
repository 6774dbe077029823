// Feeds arbitrary bytes to both MIDI file readers and the text listing.
#include "content/midi/MidiNoteFile.h"
#include "content/midi/Midi_NEW_File.h"

#include <cstdio>
#include <sstream>
#include <string>

// Runs both readers on the same bytes, ignoring their results; rejected input is a normal outcome.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    {
        Midi_NEW_File file;
        std::istringstream in(bytes);
        file.read(in);
    }
    if (size > 0)
    {
        // Empty input is skipped because fmemopen may refuse a zero size. The buffer is opened for
        // reading only, despite the const_cast.
        FILE* f = fmemopen(const_cast<char*>(bytes.data()), size, "rb");
        if (f != nullptr)
        {
            MidiNoteFile notes;
            notes.readOpenFile(f);
            fclose(f);
        }
    }
    return 0;
}
