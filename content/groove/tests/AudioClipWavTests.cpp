// WAV files of every integer width, float, many channels and no stated rate, written by sox and
// read whole into a clip; sox's own reading of each file is the reference.

#include "content/groove/AudioClip.h"

#include "foundation/testing/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
constexpr int kFrames = 3000;
// Differs from 44100, the rate the clip falls back to in the case without a stated rate, so a
// fallback can't pass for a rate read from the file.
constexpr int kRate = 8000;

// Gives the tests WAV files with known content. soxWav writes raw floats, has sox encode them and
// then has sox decode the result, so a clip is compared with the decoded values rather than with
// the samples before rounding.
class AudioClipWavTest : public TempFolderTest
{
protected:
    /** A WAV of channels channels that sox writes with its arguments; reference gets sox's reading of it, interleaved. */
    std::string soxWav(const std::string& name, int channels, const std::string& encoding, std::vector<float>& reference)
    {
        // Channel c carries its own tone of 50 (c + 1) Hz and its own offset of -0.01 c, so
        // swapped or shifted channels show up. With 14 channels the last one reaches about -0.8 -
        // 0.13 = -0.93, which stays within full scale.
        std::vector<float> samples(static_cast<size_t>(kFrames * channels));
        for (int i = 0; i < kFrames; ++i)
            for (int c = 0; c < channels; ++c)
                samples[static_cast<size_t>(i * channels + c)] =
                    0.8f * static_cast<float>(std::sin(2.0 * M_PI * 50.0 * (c + 1) * i / kRate)) - 0.01f * c;
        const std::string raw = folder + "/" + name + ".f32";
        const std::string wav = folder + "/" + name + ".wav";
        const std::string back = folder + "/" + name + ".back.f32";
        writeFloats(raw, samples);
        const std::string ch = std::to_string(channels);
        // -D turns off sox's dither, so the same samples give the same file on each run.
        const std::string write = "sox -t f32 -r " + std::to_string(kRate) + " -c " + ch + " '" + raw + "' -D " +
                                  encoding + " '" + wav + "' 2>/dev/null";
        const std::string read = "sox '" + wav + "' -t f32 '" + back + "' 2>/dev/null";
        EXPECT_EQ(std::system(write.c_str()), 0) << "sox is needed";
        EXPECT_EQ(std::system(read.c_str()), 0) << "sox is needed";
        reference = readFloats(back);
        EXPECT_EQ(reference.size(), samples.size());
        return wav;
    }
    static void writeFloats(const std::string& path, const std::vector<float>& samples)
    {
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(samples.data(), sizeof(float), samples.size(), f);
        std::fclose(f);
    }
    static std::vector<float> readFloats(const std::string& path)
    {
        std::vector<float> samples;
        FILE* f = std::fopen(path.c_str(), "rb");
        // The empty result makes the size check in soxWav fail. ASSERT_NE can't be used here,
        // because it needs a function that returns void.
        if (f == nullptr) return samples;
        float v = 0.0f;
        while (std::fread(&v, sizeof v, 1, f) == 1)
            samples.push_back(v);
        std::fclose(f);
        return samples;
    }
    /** Rewrites the rate and byte rate of the "fmt " chunk that sox puts first. */
    static void statedRateZero(const std::string& wav)
    {
        // r+b changes bytes in place, where w would empty the file first.
        FILE* f = std::fopen(wav.c_str(), "r+b");
        ASSERT_NE(f, nullptr);
        char id[4] = {};
        std::fseek(f, 12, SEEK_SET);
        ASSERT_EQ(std::fread(id, 1, 4, f), 4u);
        ASSERT_EQ(std::string(id, 4), "fmt ");
        // After the 12-byte RIFF header come the chunk's id and size (8 bytes), then format tag
        // and channel count (2 bytes each), so the 4-byte rate starts at 24 and the 4-byte byte
        // rate follows it. The seek is also what C requires between reading and writing the same
        // stream.
        std::fseek(f, 24, SEEK_SET);
        for (int i = 0; i < 8; ++i)
            std::fputc(0, f);
        std::fclose(f);
    }
};
} // namespace

TEST_F(AudioClipWavTest, EveryWidthRateAndChannelCountReadsAsSoxReadsIt)
{
    struct Case
    {
        const char* name;
        int channels;
        const char* encoding;
        bool rateZero;
        // Channels the clip keeps: of 14 it holds the first 12.
        int heldChannels;
        float rate;
    };
    const Case cases[] = {
        {"8-bit unsigned", 1, "-b 8 -e unsigned-integer", false, 1, 8000.0f},
        {"16-bit", 2, "-b 16 -e signed-integer", false, 2, 8000.0f},
        {"24-bit", 2, "-b 24 -e signed-integer", false, 2, 8000.0f},
        {"32-bit", 1, "-b 32 -e signed-integer", false, 1, 8000.0f},
        {"float", 2, "-b 32 -e floating-point", false, 2, 8000.0f},
        {"no stated rate", 2, "-b 16 -e signed-integer", true, 2, 44100.0f},
        {"14 channels", 14, "-b 16 -e signed-integer", false, 12, 8000.0f},
        {"14 channels of 24 bits", 14, "-b 24 -e signed-integer", false, 12, 8000.0f},
    };
    int index = 0;
    for (const Case& c : cases)
    {
        std::vector<float> reference;
        const std::string wav = soxWav("case" + std::to_string(index++), c.channels, c.encoding, reference);
        if (c.rateZero) statedRateZero(wav);
        int result = -1;
        AudioClip clip(XjString(wav.c_str()), XjString("clip"), &result);
        ASSERT_EQ(result, 0) << c.name;
        EXPECT_EQ(clip.getSampleRate(), c.rate) << c.name;
        ASSERT_EQ(clip.getChannelCount(), c.heldChannels) << c.name;
        ASSERT_EQ(clip.getFrameCount(), kFrames) << c.name;
        for (int ch = 0; ch < c.heldChannels; ++ch)
        {
            const float* data = clip.getChannel(ch);
            ASSERT_NE(data, nullptr) << c.name;
            double worst = 0.0;
            // The reference is interleaved with the file's channel count, not the held one:
            // channel 3 of frame 2 in a 14-channel file is at 2 x 14 + 3 = 31. The limit of 1e-6
            // is far below one 16-bit step of about 3e-5.
            for (int i = 0; i < kFrames; ++i)
                worst = std::max(worst, std::fabs(double(data[i]) - reference[static_cast<size_t>(i * c.channels + ch)]));
            EXPECT_LT(worst, 1e-6) << c.name << " channel " << ch;
        }
        EXPECT_EQ(clip.getChannel(c.heldChannels), nullptr) << c.name;
    }
}

TEST_F(AudioClipWavTest, DecodedPcmFillsTheClipFromThePositionAndDropsWhatIsPastItsEnd)
{
    std::vector<float> reference;
    const std::string wav = soxWav("mono", 1, "-b 16 -e signed-integer", reference);
    AudioClip clip(XjString(wav.c_str()), XjString("mono"));
    // Points into the clip's own samples, so what decodeInterleavedPcm stores is seen through it.
    float* data = clip.getChannel(0);
    ASSERT_NE(data, nullptr);

    struct Case
    {
        const char* name;
        std::vector<unsigned char> bytes;
        int width;
        bool littleEndian;
        int start;
        int result;
        std::vector<float> stored; // from start on
        int end;
    };
    // Integers are scaled by half their range: 0x4000 is 16384 / 32768 = 0.5, 0x200000 is 2097152
    // / 8388608 = 0.25, and the byte 0xC0 is (192 - 128) / 128 = 0.5. In the case past the end
    // three frames arrive at 2999: one is stored, the position stops at 3000 and the call still
    // returns 1.
    const Case cases[] = {
        {"big-endian 16-bit", {0x40, 0x00, 0xC0, 0x00}, 2, false, 10, 1, {0.5f, -0.5f}, 12},
        {"big-endian 24-bit", {0x20, 0x00, 0x00, 0xE0, 0x00, 0x00}, 3, false, 20, 1, {0.25f, -0.25f}, 22},
        {"little-endian 24-bit", {0x00, 0x00, 0x60}, 3, true, 30, 1, {0.75f}, 31},
        {"unsigned bytes centred on 128", {0x80, 0xC0, 0x00}, 1, true, 40, 1, {0.0f, 0.5f, -1.0f}, 43},
        {"past the end", {0x40, 0x00, 0x20, 0x00, 0x10, 0x00}, 2, false, kFrames - 1, 1, {0.5f}, kFrames},
        {"single bytes have no big-endian form", {0x40}, 1, false, 50, 0, {}, 50},
        {"four bytes are not decoded here", {0, 0, 0, 0x40}, 4, true, 60, 0, {}, 60},
    };
    for (const Case& c : cases)
    {
        const float before = data[c.start];
        // Passed by reference and moved on by the frames stored; a refused width leaves it where
        // it was.
        int position = c.start;
        EXPECT_EQ(clip.decodeInterleavedPcm(c.bytes.data(), static_cast<int>(c.bytes.size()), c.width, position,
                                            c.littleEndian),
                  c.result)
            << c.name;
        EXPECT_EQ(position, c.end) << c.name;
        for (size_t i = 0; i < c.stored.size(); ++i)
            EXPECT_FLOAT_EQ(data[static_cast<size_t>(c.start) + i], c.stored[i]) << c.name << " frame " << i;
        if (c.stored.empty())
        {
            EXPECT_EQ(data[c.start], before) << c.name;
        }
    }
}
