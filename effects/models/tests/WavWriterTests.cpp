/*
 * Checks the WAV writer and the in-memory side of the reader against sox and against exact bytes.
 * A writer goes from open through its writes to close; until then the data lives under the path
 * plus ".partial", and close puts the real frame count in the header and gives the file its final
 * name. The reader test opens one sox file both from disk and as a memory image, and expects the
 * same layout and samples from both. Paths carry the process id, so test runs side by side do not
 * share files.
 */
#include "effects/models/WavFileHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{
std::string tempPath(const char* name)
{
    return (fs::temp_directory_path() / ("nimbra-" + std::to_string(getpid()) + name)).string();
}

std::vector<unsigned char> readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives an empty vector, so callers check the size before they
    // index.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

/** What sox says of a file: "rate channels bits samples". */
std::string soxInfo(const std::string& path)
{
    const std::string out = tempPath("info.txt");
    // Each soxi call prints one line and tr turns the line ends into spaces, which is why the
    // expected texts end in a space.
    const std::string command = "(soxi -r " + path + " && soxi -c " + path + " && soxi -b " + path + " && soxi -s " +
                                path + ") 2>/dev/null | tr '\\n' ' ' > " + out;
    EXPECT_EQ(std::system(command.c_str()), 0) << "sox is needed";
    std::ifstream in(out);
    std::string text;
    std::getline(in, text);
    fs::remove(out);
    return text;
}

uint32_t le32(const std::vector<unsigned char>& b, size_t at)
{
    // The bytes are widened before the shift, since a byte of 0x80 or more shifted by 24 does not
    // fit a signed int. 44 AC 00 00 gives 44100.
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
} // namespace

TEST(WavWriter, A24BitFileReadsBackThroughSox)
{
    const std::string path = tempPath("w24.wav");
    std::vector<float> left(1000), right(1000);
    for (size_t i = 0; i < left.size(); ++i)
    {
        left[i] = 0.9f * float(std::sin(0.01 * double(i)));
        right[i] = -0.5f * float(std::cos(0.03 * double(i)));
    }
    // 3.0 scales to 25165824 (0x1800000); keeping just the low 24 bits would read back as -1.0.
    right[7] = 3.0f; // outside the range: limited, not wrapped
    {
        WavWriter writer;
        ASSERT_EQ(writer.open(path.c_str(), 48000, 2, 3, 0), 0); // the declared count is corrected on close
        // The result is in bytes: 600 frames of 2 channels at 3 bytes. The second call continues
        // at frame 600, so the two must join without a gap.
        EXPECT_EQ(writer.write24(left.data(), right.data(), 600), 600 * 6);
        EXPECT_EQ(writer.write24(left.data() + 600, right.data() + 600, 400), 400 * 6);
        EXPECT_FALSE(fs::exists(path)); // written under a temporary name until closed
        ASSERT_EQ(writer.close(), 0);
        EXPECT_EQ(writer.close(), -1);
    }
    EXPECT_EQ(soxInfo(path), "48000 2 24 1000 ");

    // sox turns the samples into 32-bit floats; each is the truncated 24-bit value.
    const std::string raw = tempPath("w24.f32");
    ASSERT_EQ(std::system(("sox " + path + " -t f32 " + raw + " 2>/dev/null").c_str()), 0) << "sox is needed";
    const std::vector<unsigned char> bytes = readBytes(raw);
    ASSERT_EQ(bytes.size(), 2000u * 4u);
    for (size_t i = 0; i < 1000; ++i)
    {
        float l, r;
        std::memcpy(&l, &bytes[8 * i], 4);
        std::memcpy(&r, &bytes[8 * i + 4], 4);
        // The comparison can be exact, because a float holds any 24-bit integer without rounding.
        // The cast cuts toward zero, as the writer is expected to do.
        EXPECT_EQ(l, float(int32_t(left[i] * 8388608.0f)) / 8388608.0f) << i;
        EXPECT_EQ(r, i == 7 ? 8388607.0f / 8388608.0f : float(int32_t(right[i] * 8388608.0f)) / 8388608.0f) << i;
    }
    fs::remove(raw);
    fs::remove(path);
}

TEST(WavWriter, HeaderFormatsAndTheSampleBytes)
{
    const std::string path = tempPath("fmt.wav");
    struct Case
    {
        int bytes, channels, format;
    };
    for (const Case c : {Case{4, 1, 3}, Case{3, 2, 1}, Case{2, 1, 1}})
    {
        WavWriter writer;
        // Ten frames are announced but none written, so close has to replace the announced sizes.
        // Each case overwrites the file of the one before.
        ASSERT_EQ(writer.open(path.c_str(), 44100, c.channels, c.bytes, 10), 0);
        ASSERT_EQ(writer.close(), 0);
        const std::vector<unsigned char> b = readBytes(path);
        ASSERT_EQ(b.size(), 44u);
        EXPECT_EQ(b[20], c.format) << c.bytes;
        EXPECT_EQ(b[22], c.channels);
        EXPECT_EQ(le32(b, 24), 44100u);
        EXPECT_EQ(le32(b, 28), 44100u * uint32_t(c.channels * c.bytes));
        EXPECT_EQ(b[32], c.channels * c.bytes);
        EXPECT_EQ(b[34], c.bytes * 8);
        // The RIFF size leaves out the first 8 bytes: 44 - 8 = 36 for a header without samples.
        EXPECT_EQ(le32(b, 4), 36u); // close declares the frames written
        EXPECT_EQ(le32(b, 40), 0u);
    }

    WavWriter writer;
    ASSERT_EQ(writer.open(path.c_str(), 44100, 1, 3, 0), 0);
    const float half = 0.5f, negative = -1.0f / 8388608.0f, nan = std::nanf("");
    // A mono file takes no right channel, so null is passed. 0.5 becomes 0x400000, stored as 00 00
    // 40; the smallest negative step is FF FF FF, and NaN is stored as zero.
    writer.write24(&half, nullptr, 1);
    writer.write24(&negative, nullptr, 1);
    writer.write24(&nan, nullptr, 1);
    ASSERT_EQ(writer.finalize(5), 0); // patched in place; the frames still go to the end
    writer.write24(&half, nullptr, 1);
    // Read before close, while the header still holds the 5 frames given to finalize: 5 * 3 = 15
    // bytes. close then counts the 4 frames really written, 12 bytes.
    const std::vector<unsigned char> declared = readBytes(path + ".partial");
    ASSERT_EQ(writer.close(), 0);
    const std::vector<unsigned char> b = readBytes(path);
    EXPECT_EQ(le32(declared, 40), 15u);
    EXPECT_EQ(le32(b, 40), 12u);
    const std::vector<unsigned char> samples(b.begin() + 44, b.end());
    EXPECT_EQ(samples, (std::vector<unsigned char>{0x00, 0x00, 0x40, 0xff, 0xff, 0xff, 0, 0, 0, 0x00, 0x00, 0x40}));
    fs::remove(path);
}

TEST(WavWriter, RefusedLayoutsAndPathsLeaveNoFile)
{
    const std::string path = tempPath("refused.wav");
    // One writer serves the whole test, so a refused open must leave it closed and still able to
    // open later.
    WavWriter writer;
    EXPECT_EQ(writer.open(path.c_str(), 48000, 3, 3, 0), -1);
    EXPECT_EQ(writer.open(path.c_str(), 48000, 1, 1, 0), -1);
    EXPECT_EQ(writer.open(path.c_str(), 0, 1, 2, 0), -1);
    // 2 channels * 4 bytes * 0x7fffffff frames is about 17 * 10^9 bytes, while a size field ends
    // near 4.3 * 10^9.
    EXPECT_EQ(writer.open(path.c_str(), 48000, 2, 4, 0x7fffffff), -1); // sizes beyond 32 bits
    EXPECT_EQ(writer.open((tempPath("missing") + "/x.wav").c_str(), 48000, 1, 2, 0), -1);
    EXPECT_EQ(writer.finalize(0), -1);
    EXPECT_EQ(writer.close(), -1);
    float x = 0.0f;
    EXPECT_EQ(writer.write24(&x, &x, 1), -1);
    ASSERT_EQ(writer.open(path.c_str(), 48000, 1, 2, 0), 0);
    EXPECT_EQ(writer.open(path.c_str(), 48000, 1, 2, 0), -1); // already open
    EXPECT_EQ(writer.write24(&x, &x, 1), -1);                  // 24-bit frames into a 16-bit file
    const int16_t raw[3] = {1, -1, 2};
    // The refused open and write24 above must leave the open file as it was: these 3 frames, 6
    // bytes, are all that sox finds in it.
    EXPECT_EQ(writer.writeRaw(raw, 3), 6);
    EXPECT_EQ(writer.close(), 0);
    EXPECT_EQ(soxInfo(path), "48000 1 16 3 ");
    EXPECT_FALSE(fs::exists(path + ".partial"));
    fs::remove(path);
}

TEST(WavReader, AnImageInMemoryReadsLikeTheFileAndStaysInsideIt)
{
    const std::string path = tempPath("image.wav");
    ASSERT_EQ(std::system(("sox -n -r 44100 -c 1 -b 16 " + path + " synth 1 sine 440 2>/dev/null").c_str()), 0)
        << "sox is needed";
    const std::vector<unsigned char> image = readBytes(path);
    WavReader fromFile, fromMemory;
    ASSERT_EQ(fromFile.open(path.c_str()), 0);
    ASSERT_EQ(fromMemory.openMemory(image.data(), image.size()), 0);
    EXPECT_EQ(fromMemory.sampleRate, 44100);
    EXPECT_EQ(fromMemory.channels, 1);
    EXPECT_EQ(fromMemory.bytesPerSample, 2);
    EXPECT_EQ(fromMemory.frames, fromFile.frames);
    EXPECT_EQ(fromMemory.dataStart, fromFile.dataStart);

    std::vector<unsigned char> a(200), b(200);
    fromFile.seek(1000);
    fromMemory.seekMemory(1000);
    // The two readers answer differently: read gives 1 for success, readMemory the number of bytes
    // copied, here 100 frames of 2 bytes.
    EXPECT_EQ(fromFile.read(a.data(), 100), 1);
    EXPECT_EQ(fromMemory.readMemory(b.data(), 100), 200);
    EXPECT_EQ(a, b);

    // Reads stop at the end of the samples; seeks stay inside them.
    std::vector<unsigned char> tail(400, 0xee);
    fromMemory.seekMemory(fromMemory.frames - 50);
    // 200 frames are asked for but 50 remain, so 100 bytes arrive, and the filler at index 100
    // shows that nothing was written past them.
    EXPECT_EQ(fromMemory.readMemory(tail.data(), 200), 100);
    EXPECT_EQ(tail[100], 0xee);
    EXPECT_EQ(fromMemory.readMemory(tail.data(), 1), 0);
    fromMemory.seekMemory(-5);
    // position is a byte offset into the image, so a seek before the first frame lands on
    // dataStart rather than 0.
    EXPECT_EQ(fromMemory.position, fromMemory.dataStart);
    fromMemory.seekMemory(1 << 30);
    EXPECT_EQ(fromMemory.readMemory(tail.data(), 1), 0);

    // Images cut short anywhere before the samples are refused.
    for (size_t cut : {size_t(0), size_t(11), size_t(20), size_t(30), size_t(fromFile.dataStart - 1)})
    {
        WavReader shortImage;
        EXPECT_EQ(shortImage.openMemory(image.data(), cut), -1) << cut;
    }

    WavReader truncated; // the samples cut short: reads end with the image
    // The header still declares the full second of sound, but 10 bytes of it are present, so a
    // request for 200 bytes returns 10.
    ASSERT_EQ(truncated.openMemory(image.data(), size_t(fromFile.dataStart) + 10), 0);
    EXPECT_EQ(truncated.readMemory(tail.data(), 100), 10);
    fs::remove(path);
}
