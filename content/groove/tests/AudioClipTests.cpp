/*
 * Drives AudioClip on audio files that sox synthesises in the test's temporary folder, and checks
 * the outcome both through the clip and through soxi, so the file on disk is judged by a second
 * reader. Each test makes its source with soxFile, constructs a clip on that path and then loads
 * it, appends to it or cuts from it. The sox and soxi programs must be installed, since both
 * helpers run them through the shell.
 */
#include "content/groove/AudioClip.h"

#include "foundation/testing/TempFolder.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
class AudioClipTest : public TempFolderTest
{
protected:
    /** A file made by sox: channels x frames of a 440 Hz sine at 44.1 kHz, 16 bits. */
    std::string soxFile(const char* name, int channels, int frames) const
    {
        const std::string path = folder + "/" + name;
        // The s after the frame count makes sox read it as samples rather than seconds, so 1000
        // gives exactly 1000 frames.
        const std::string command = "sox -r 44100 -n -c " + std::to_string(channels) + " -b 16 -t wav " + path +
                                    " synth " + std::to_string(frames) + "s sine 440 2>/dev/null";
        EXPECT_EQ(std::system(command.c_str()), 0) << "sox is needed";
        return path;
    }
    /** What soxi says of a file (-s frames, -c channels, -t type). */
    static std::string soxi(const char* option, const std::string& path)
    {
        const std::string command = std::string("soxi ") + option + " " + path + " 2>/dev/null";
        FILE* pipe = popen(command.c_str(), "r");
        std::string out;
        std::array<char, 128> buffer{};
        while (pipe != nullptr && std::fgets(buffer.data(), buffer.size(), pipe) != nullptr)
            out += buffer.data();
        if (pipe != nullptr) pclose(pipe);
        // soxi ends its answer with a newline, which would break comparisons such as "1100". A
        // pipe that did not open leaves the text empty, so such a check fails.
        while (!out.empty() && out.back() == '\n')
            out.pop_back();
        return out;
    }
};
} // namespace

TEST_F(AudioClipTest, WorkBuffersAreMadeOnceAndCountInTheMemorySize)
{
    AudioClip clip(XjString(soxFile("a.wav", 2, 1000).c_str()), XjString("a"));
    EXPECT_EQ(clip.memorySize(), 0);
    clip.loadAllChannels();
    // 2 channels x 1000 frames x 4 bytes per float.
    EXPECT_EQ(clip.memorySize(), 8000);
    float* work[2] = {};
    EXPECT_EQ(clip.reserveWorkBuffers(0, work), 2000);
    ASSERT_NE(work[0], nullptr);
    ASSERT_NE(work[1], nullptr);
    // Each of the two buffers holds the 2000 floats reported above, so 16000 bytes join the 8000
    // of samples.
    EXPECT_EQ(clip.memorySize(), 8000 + 2 * 2000 * 4);
    float* again[2] = {};
    clip.reserveWorkBuffers(0, again);
    EXPECT_EQ(again[0], work[0]) << "a buffer large enough is kept";
    EXPECT_EQ(clip.memorySize(), 8000 + 2 * 2000 * 4);
    clip.unload();
    EXPECT_EQ(clip.memorySize(), 0);
}

// A mono source appended to a stereo clip fills both channels; the file is rewritten
// as a 16-bit AIFF that sox reads back with the new length.
TEST_F(AudioClipTest, AppendedFramesReachBothChannelsAndTheFile)
{
    // The path is kept because the append rewrites this same file: its name still ends in .wav
    // while its content becomes AIFF.
    const std::string path = soxFile("b.wav", 2, 1000);
    AudioClip clip(XjString(path.c_str()), XjString("b"));
    const std::vector<float> tail(100, 0.25f);
    const float* source[1] = {tail.data()};
    ASSERT_EQ(clip.appendFrames(source, 1, 100), 1);
    EXPECT_EQ(clip.getFrameCount(), 1100);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 1000; i < 1100; ++i)
            ASSERT_EQ(clip.getChannel(ch)[i], 0.25f) << ch << " " << i;
    EXPECT_EQ(soxi("-s", path), "1100");
    EXPECT_EQ(soxi("-c", path), "2");
    EXPECT_EQ(soxi("-t", path), "aiff");
    EXPECT_EQ(soxi("-b", path), "16");

    AudioClip reread(XjString(path.c_str()), XjString("b"));
    ASSERT_EQ(reread.getFrameCount(), 1100);
    // The second clip reads the disk copy, where samples are stored in 16 bits, so a value may
    // differ by one step of 1/32768.
    EXPECT_NEAR(reread.getChannel(1)[1099], 0.25f, 1.0f / 32768);
    EXPECT_NEAR(reread.getChannel(0)[10], clip.getChannel(0)[10], 1.0f / 32768);
}

TEST_F(AudioClipTest, ExtractedRangesAreNewClipsOrRefused)
{
    AudioClip mono(XjString(soxFile("c.wav", 1, 1000).c_str()), XjString("c"));
    // A loop folder's audio file, named as the sample readers expect it without an extension.
    std::filesystem::create_directories(folder + "/slice");
    const std::string out = folder + "/slice/audio";
    struct Case
    {
        int start, end;
        bool made;
    };
    // Refused in turn are an empty range, an end past the 1000 frames, a start at the end and a
    // negative start. The last case takes frames 100 to 299, 200 in all, since the end is
    // exclusive.
    for (const Case& c : {Case{10, 10, false}, Case{0, 1001, false}, Case{1000, 1000, false}, Case{-1, 20, false},
                          Case{100, 300, true}})
    {
        auto clip = mono.extractRange(out.c_str(), XjString("slice"), c.start, c.end, true);
        EXPECT_EQ(clip != nullptr, c.made) << c.start << ".." << c.end;
        if (clip == nullptr) continue;
        EXPECT_EQ(clip->getFrameCount(), 200);
        ASSERT_EQ(clip->getChannelCount(), 2);
        for (int i = 0; i < 200; i += 7)
        {
            EXPECT_NEAR(clip->getChannel(0)[i], mono.getChannel(0)[100 + i], 1.0f / 32768);
            // The source is mono, so the second channel must be a copy of the first.
            EXPECT_EQ(clip->getChannel(1)[i], clip->getChannel(0)[i]);
        }
    }
    EXPECT_EQ(mono.extractRange((folder + "/missing/folder/x").c_str(), XjString("x"), 0, 10, false), nullptr);
}
