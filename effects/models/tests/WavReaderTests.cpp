/*
 * Checks how a WAV header is parsed, first on a file written by sox and then on files built byte
 * by byte. The built ones go through a temporary file into open, which must step over unrelated
 * chunks and answer -1 for layouts outside its limits.
 */
#include "effects/models/WavFileHelpers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
std::string tempPath(const char* name)
{
    return (std::filesystem::temp_directory_path() / (std::to_string(getpid()) + name)).string();
}

void put32(std::string& s, uint32_t v)
{
    // Low byte first whatever the host's byte order: 48000 (0xBB80) becomes 80 BB 00 00.
    for (int i = 0; i < 4; ++i)
        s += char((v >> (8 * i)) & 0xff);
}

/** A WAV file of our own making: a "fmt " chunk of fmtSize bytes, a "LIST" chunk, then 4 frames of data. */
std::string craft(uint32_t fmtSize, int channels, int rate, int bits)
{
    std::string s = "RIFF....WAVEfmt ";
    put32(s, fmtSize);
    // Filler stands in for the part of the chunk beyond the 16 standard bytes; below 16 the chunk
    // holds nothing but filler.
    std::string fmt(fmtSize, '\x55');
    if (fmtSize >= 16)
    {
        std::string fields;
        fields += '\x01';
        fields += '\0';
        fields += char(channels);
        fields += '\0';
        put32(fields, uint32_t(rate));
        put32(fields, uint32_t(rate * channels * bits / 8));
        fields += char(channels * bits / 8);
        fields += '\0';
        fields += char(bits);
        fields += '\0';
        fmt.replace(0, 16, fields);
    }
    s += fmt;
    s += "LIST";
    put32(s, 4);
    s += "INFO";
    s += "data";
    const uint32_t bytes = uint32_t(4 * channels * bits / 8);
    put32(s, bytes);
    s += std::string(bytes, '\x01');
    return s;
}

int openText(const std::string& text, WavReader& reader)
{
    const std::string path = tempPath("crafted.wav");
    std::ofstream(path, std::ios::binary) << text;
    // The file must exist until open has parsed it; afterwards a POSIX system lets the name go
    // even if the reader still holds the file.
    const int answer = reader.open(path.c_str());
    std::filesystem::remove(path);
    return answer;
}
} // namespace

TEST(WavReader, ReadsTheLayoutOfAFileThatSoxWrote)
{
    const std::string path = tempPath("sox.wav");
    const std::string command = "sox -n -r 48000 -c 2 -b 24 " + path + " synth 0.01 sine 440 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << "sox is needed";
    WavReader reader;
    ASSERT_EQ(reader.open(path.c_str()), 0);
    EXPECT_EQ(reader.sampleRate, 48000);
    EXPECT_EQ(reader.channels, 2);
    EXPECT_EQ(reader.bytesPerSample, 3);
    EXPECT_EQ(reader.frames, 480);
    EXPECT_EQ(reader.formatMarker, -1);
    // 480 frames are 0.01 s at 48000 Hz, with 2 channels of 3 bytes, so 6 bytes a frame. read
    // answers 1 for success, not a count.
    std::vector<unsigned char> bytes(480 * 6);
    EXPECT_EQ(reader.read(bytes.data(), 480), 1);
    reader.close();
    std::filesystem::remove(path);
}

TEST(WavReader, FormatChunksOfAnySizeAndOtherChunksAreWalkedSafely)
{
    WavReader large;
    ASSERT_EQ(openText(craft(100, 2, 48000, 24), large), 0); // longer than the 64 bytes kept
    EXPECT_EQ(large.channels, 2);
    EXPECT_EQ(large.frames, 4);
    // RIFF header 12, format chunk 8 + 100, LIST chunk 8 + 4, data header 8: the samples start at
    // byte 140.
    EXPECT_EQ(large.dataStart, 12 + 8 + 100 + 12 + 8);

    struct Case
    {
        std::string text;
        const char* what;
    };
    // The two rates lie 1 Hz outside 8000 to 192000. The text that ends in a header has a chunk
    // name but no size after it.
    const Case rejected[] = {
        {craft(8, 2, 48000, 24), "short fmt"},  {craft(16, 5, 48000, 16), "5 channels"},
        {craft(16, 1, 48000, 8), "8 bits"},     {craft(16, 1, 7999, 16), "7999 Hz"},
        {craft(16, 1, 192001, 16), "192001 Hz"}, {"RIFF....WAVEfmt ", "ends in a header"},
        {"RIFF....WAVX", "not WAVE"},
    };
    for (const Case& c : rejected)
    {
        // A new reader for each case, so no field carries over from the one before.
        WavReader reader;
        EXPECT_EQ(openText(c.text, reader), -1) << c.what;
    }
}
