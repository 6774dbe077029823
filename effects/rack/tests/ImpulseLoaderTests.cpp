/*
 * Follows an impulse response from disk to sound: reading WAV and AIFF files, listing a folder,
 * loading the chosen file in a job, and convolving audio with it in a cabinet. The file tests
 * write real files below a data folder and compare the samples read. The loader tests share a
 * cached folder list that must be freed before new files show, and a slot that only one side may
 * hold at a time. The cabinet tests feed 32-frame blocks with simple impulses whose output can be
 * worked out by hand.
 */
#include "effects/rack/ImpulseCabinet.h"
#include "effects/rack/ImpulseFile.h"
#include "effects/rack/ImpulseLoader.h"
#include "effects/rack/tests/ImpulseTestFiles.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>

namespace fs = std::filesystem;
using namespace impulse_test;

namespace
{
/** A fresh folder below the data home. */
std::string scratchFolder(const char* name)
{
    const fs::path folder = fs::path(dataHome()) / "scratch" / name;
    // Emptied first, so files from an earlier run cannot change the result.
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder.string();
}

/** Runs one 32-frame block of a mono signal through both channels of the cabinet, from `from`. */
std::vector<float> runCabinet(ImpulseCabinet& cabinet, const std::vector<float>& x, int channel = 0)
{
    std::vector<float> y(x.size(), 0.0f);
    float left[32], right[32], outLeft[32], outRight[32];
    // Only whole blocks are run; frames after the last whole block stay 0 in the result. The
    // cabinet keeps its state between calls, so reset it when two runs must not mix.
    for (size_t i = 0; i + 32 <= x.size(); i += 32)
    {
        std::copy(x.begin() + long(i), x.begin() + long(i) + 32, left);
        std::copy(left, left + 32, right);
        const float* in[2] = {left, right};
        float* out[2] = {outLeft, outRight};
        cabinet.process(out, in);
        std::copy(channel == 0 ? outLeft : outRight, (channel == 0 ? outLeft : outRight) + 32, y.begin() + long(i));
    }
    return y;
}
} // namespace

TEST(ImpulseFile, ReadsWhatSoxWritesInEveryFormat)
{
    const std::string folder = scratchFolder("formats");
    // A known stereo signal as raw floats, converted by sox into each format.
    const int frames = 1000;
    std::vector<float> raw(2 * frames);
    for (int i = 0; i < frames; ++i)
    {
        // Left and right get different signals, interleaved, so swapped channels would show.
        raw[size_t(2 * i)] = 0.5f * std::sin(0.01f * float(i));
        raw[size_t(2 * i + 1)] = -0.25f * std::cos(0.03f * float(i));
    }
    const std::string rawPath = folder + "/signal.f32";
    std::ofstream(rawPath, std::ios::binary).write(reinterpret_cast<const char*>(raw.data()), long(raw.size() * 4));

    const struct
    {
        const char* name;
        const char* options;
        // The largest error allowed per sample. For 16 bits it is two steps of 1/32768, which
        // leaves room for rounding in the conversion.
        float tolerance;
    } cases[] = {
        {"s16.wav", "-b 16 -e signed-integer", 1.0f / 16384.0f}, {"s24.wav", "-b 24 -e signed-integer", 1e-6f},
        {"s32.wav", "-b 32 -e signed-integer", 1e-7f},           {"f32.wav", "-b 32 -e floating-point", 1e-7f},
        {"f64.wav", "-b 64 -e floating-point", 1e-7f},            {"s16.aif", "-b 16 -e signed-integer", 1.0f / 16384.0f},
        {"s24.aif", "-b 24 -e signed-integer", 1e-6f},           {"s32.aiff", "-b 32 -e signed-integer", 1e-7f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = folder + "/" + c.name;
        const std::string command =
            "sox -t f32 -r 44100 -c 2 " + rawPath + " " + c.options + " " + path + " 2>/dev/null";
        // Any exit code but 0 ends the test here, since there would be no proper file to read.
        ASSERT_EQ(std::system(command.c_str()), 0) << "sox is needed";
        ImpulseFileData data;
        std::string error;
        ASSERT_TRUE(readImpulseFile(path.c_str(), data, 131072, &error)) << error;
        EXPECT_EQ(data.channels, 2);
        EXPECT_EQ(data.frames, frames);
        EXPECT_EQ(data.sampleRate, 44100);
        float worst = 0.0f;
        for (int i = 0; i < frames; ++i)
            worst = std::max({worst, std::fabs(data.left[size_t(i)] - raw[size_t(2 * i)]),
                              std::fabs(data.right[size_t(i)] - raw[size_t(2 * i + 1)])});
        EXPECT_LE(worst, c.tolerance);
    }
}

TEST(ImpulseFile, FrameCountIsCappedByTheFileAndTheLimit)
{
    const std::string folder = scratchFolder("caps");
    // A header that claims 2 GB of samples over a file of 1000 frames reads the 1000 frames.
    writeFloatWav(folder + "/lying.wav", std::vector<float>(1000, 0.5f), 1, 0x7ffffff0u);
    ImpulseFileData data;
    // The claimed 0x7ffffff0 bytes would be over 536 million frames of 4 bytes each, so the count
    // has to come from what the file really holds.
    ASSERT_TRUE(readImpulseFile((folder + "/lying.wav").c_str(), data, ImpulseCabinet::kMaxFrames));
    EXPECT_EQ(data.frames, 1000);

    // A longer file stops at the limit.
    writeFloatWav(folder + "/long.wav", std::vector<float>(200000, 0.25f), 1);
    ASSERT_TRUE(readImpulseFile((folder + "/long.wav").c_str(), data, ImpulseCabinet::kMaxFrames));
    EXPECT_EQ(data.frames, 131072);
    EXPECT_EQ(data.left.size(), 131072u);

    // Has the right ending but no WAV header, so it must be refused by its content, with a
    // message.
    std::ofstream(folder + "/text.wav") << "no sound here";
    std::string error;
    EXPECT_FALSE(readImpulseFile((folder + "/text.wav").c_str(), data, 131072, &error));
    EXPECT_FALSE(error.empty());
    // The error text is optional; a missing file is refused without one as well.
    EXPECT_FALSE(readImpulseFile((folder + "/missing.wav").c_str(), data, 131072));
}

TEST(ImpulseFile, DoublesNoFloatHoldsReadAsSilence)
{
    // A 64-bit float WAV: NaN, infinities and doubles beyond the float range read as 0.
    const std::string path = scratchFolder("doubles") + "/doubles.wav";
    // 1e300 is finite as a double but beyond what a float can hold, so testing for finite values
    // before the conversion would not be enough.
    const double samples[] = {0.5, 1e300, -1e300, NAN, INFINITY, -0.25};
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite("RIFF", 1, 4, f);
    // Counts what follows the first 8 bytes: 4 for WAVE, 24 for the format chunk and 8 for the
    // data header make 36, plus 48 of samples.
    put32(f, 36 + sizeof samples);
    std::fwrite("WAVEfmt ", 1, 8, f);
    put32(f, 16);
    // Format 3 is floating point; the fields after it give one channel, the rate, bytes a second,
    // 8 bytes a frame and 64 bits a sample.
    put16(f, 3);
    put16(f, 1);
    put32(f, 44100);
    put32(f, 44100u * 8u);
    put16(f, 8);
    put16(f, 64);
    std::fwrite("data", 1, 4, f);
    put32(f, sizeof samples);
    std::fwrite(samples, 8, 6, f);
    std::fclose(f);
    ImpulseFileData data;
    std::string error;
    ASSERT_TRUE(readImpulseFile(path.c_str(), data, ImpulseCabinet::kMaxFrames, &error)) << error;
    // Compared exactly, as 0.5 and -0.25 have the same value in both formats; the bad samples keep
    // their places as zeros.
    EXPECT_EQ(data.left, (std::vector<float>{0.5f, 0.0f, 0.0f, 0.0f, 0.0f, -0.25f}));
}

TEST(ImpulseLoader, ListsBypassThenWavThenAifSortedCaseInsensitively)
{
    const std::string folder = getImpulseFolder("ListingTest");
    fs::remove_all(folder);
    const std::vector<float> one{1.0f};
    // Each is written as a proper sound file, notes.txt too, so that one can only be left out by
    // its ending.
    for (const char* name : {"b.wav", "A.wav", "E.WAV", "sub/c.wav", "d.aif", "notes.txt"})
        writeFloatWav(folder + "/" + name, one, 1);
    // The list is kept for the process, so one built earlier would hide these files.
    freeImpulseFileCache();

    ImpulseLoader loader;
    loader.folderName = "ListingTest";
    // The search looks only in a list already built and does not read the folder itself.
    EXPECT_EQ(findImpulseIndex("ListingTest", "A"), -1); // nobody listed it yet
    // Letter case counts neither in the order nor in the ending, and subfolders are included.
    // d.aif comes last although d sorts before e, because all WAV files go first.
    const std::vector<std::string> expected{"Bypass",           folder + "/A.wav", folder + "/b.wav",
                                            folder + "/E.WAV",  folder + "/sub/c.wav", folder + "/d.aif"};
    EXPECT_EQ(listImpulseFiles(loader), expected);
    EXPECT_EQ(findImpulseIndex("ListingTest", "Bypass"), 0);
    // Found by bare name, without the subfolder or the ending.
    EXPECT_EQ(findImpulseIndex("ListingTest", "c"), 4);
    EXPECT_EQ(findImpulseIndex("ListingTest", "e"), -1); // exact case
    EXPECT_EQ(findImpulseIndex("ListingTest", "E"), 3);

    // The list is built once: a file added later shows after the cache is freed.
    writeFloatWav(folder + "/0.wav", one, 1);
    EXPECT_EQ(listImpulseFiles(loader), expected);
    freeImpulseFileCache();
    EXPECT_EQ(listImpulseFiles(loader)[1], folder + "/0.wav");
}

TEST(ImpulseLoader, BypassNeverOpensAFileOfThatName)
{
    const std::string folder = getImpulseFolder("BypassTest");
    fs::remove_all(folder);
    writeFloatWav(folder + "/real.wav", taps(64, {{0, 1.0f}}), 1);
    freeImpulseFileCache();

    // A valid impulse file literally named "Bypass" where a relative open would find it.
    const std::string work = scratchFolder("cwd");
    writeFloatWav(work + "/Bypass", taps(64, {{0, 1.0f}}), 1);
    const fs::path before = fs::current_path();
    fs::current_path(work);

    ImpulseCabinet cabinet;
    ImpulseLoader loader;
    loader.folderName = "BypassTest";
    loader.model = &cabinet;
    // Index 0 is the Bypass entry, which stands for no file.
    loader.selectedIndex = 0;
    loadCabinetImpulseJob(&loader);
    // The working folder belongs to the whole process, so it is put back before a check can fail.
    fs::current_path(before);
    EXPECT_FALSE(cabinet.isLoaded());
    EXPECT_TRUE(loader.lastPath.empty());
    EXPECT_FALSE(loader.isBusy());

    // The real file loads; choosing it again reads nothing new.
    loader.selectedIndex = 1;
    loadCabinetImpulseJob(&loader);
    EXPECT_TRUE(cabinet.isLoaded());
    // The loader remembers the path it loaded last, and an empty answer means there is nothing new
    // to read.
    EXPECT_EQ(loader.resolveSelectedFile(), "");
}

TEST(ImpulseLoader, QueuedJobLoadsTheFileAndTheAudioSideNeverWaits)
{
    const std::string folder = getImpulseFolder("JobTest");
    fs::remove_all(folder);
    writeFloatWav(folder + "/ir.wav", taps(4096, {{0, 1.0f}}), 1);
    freeImpulseFileCache();

    ImpulseCabinet cabinet;
    // Declared after the cabinet, so it is destroyed first and its job never sees a cabinet that
    // is gone.
    auto loader = std::make_unique<ImpulseLoader>();
    loader->folderName = "JobTest";
    loader->model = &cabinet;
    ASSERT_TRUE(loader->take());
    EXPECT_FALSE(loader->tryTake()); // held: the audio side gives up at once
    // Asked by the very thread that holds the slot, so a request that waited for it would hang
    // here.
    requestImpulseLoad(*loader, 1, 48000.0f);
    requestImpulseLoad(*loader, 1, 48000.0f); // the same index queues nothing new
    loader->giveBack();
    // Polls once a millisecond, for about five seconds at most.
    for (int i = 0; i < 5000 && !cabinet.isLoaded(); ++i)
        usleep(1000);
    ASSERT_TRUE(cabinet.isLoaded());
    // Closing waits for the job, then holds the slot.
    loader->close();
    EXPECT_TRUE(loader->isBusy());
    // Read after closing, when no job can be changing the cabinet any more.
    EXPECT_EQ(cabinet.getLengthClass(), 4096);
}

TEST(ImpulseCabinet, LengthClassFollowsTheImpulse)
{
    // The length goes up to the next of 2048, 4096, 8192 and 131072. One frame more than 8192
    // already takes the longest class, and 200000 frames stay in it.
    const struct
    {
        int frames;
        int lengthClass;
    } cases[] = {{100, 2048}, {2048, 2048}, {4096, 4096}, {4097, 8192}, {8193, 131072}, {200000, 131072}};
    ImpulseCabinet cabinet;
    cabinet.setSampleRate(44100.0f, 2, 2);
    for (const auto& c : cases)
    {
        std::vector<float> frames(size_t(2 * c.frames), 0.0f);
        cabinet.loadImpulse(0, frames.data(), c.frames);
        EXPECT_EQ(cabinet.getLengthClass(), c.lengthClass) << c.frames;
    }
    const size_t before = size_t(cabinet.getLengthClass());
    // Four frames would give class 2048, so the unchanged 131072 shows that the call was refused.
    cabinet.loadImpulse(1, std::vector<float>(8, 0.0f).data(), 4); // reserved must be 0
    EXPECT_EQ(size_t(cabinet.getLengthClass()), before);
}

TEST(ImpulseCabinet, ConvolvesEachChannelWithItsImpulseAtTheBaseRate)
{
    ImpulseCabinet cabinet;
    EXPECT_EQ(runCabinet(cabinet, std::vector<float>(64, 1.0f))[10], 0.0f); // silent before an impulse
    cabinet.setSampleRate(44100.0f, 2, 2);
    cabinet.setLevel(0.5f); // 0 dB
    const int frames = 3000;
    std::vector<float> stereo(size_t(2 * frames), 0.0f);
    stereo[0] = 1.0f;          // left: the input itself
    // Odd places belong to the right channel, so this is its frame 2500.
    stereo[2 * 2500 + 1] = 0.5f; // right: half of it, 2500 frames later
    cabinet.loadImpulse(0, stereo.data(), frames);
    EXPECT_EQ(cabinet.getLengthClass(), 4096);

    std::vector<float> x(8192, 0.0f);
    for (size_t i = 0; i < 200; ++i)
        x[i] = std::sin(0.1f * float(i));
    const std::vector<float> left = runCabinet(cabinet, x, 0);
    // Clears the tail of the first run, which would otherwise sound into the second.
    cabinet.reset();
    const std::vector<float> right = runCabinet(cabinet, x, 1);
    for (size_t t = 0; t < x.size(); ++t)
    {
        ASSERT_NEAR(left[t], x[t], 1e-5f) << t;
        // At t = 2600 the right channel gives half of x[100]. The left matches at the same t, so
        // the convolution adds no delay of its own.
        ASSERT_NEAR(right[t], t >= 2500 ? 0.5f * x[t - 2500] : 0.0f, 1e-5f) << t;
    }
}

TEST(ImpulseCabinet, RunsAtHalfRateAbove48kHz)
{
    ImpulseCabinet cabinet;
    cabinet.setSampleRate(96000.0f, 2, 2);
    cabinet.setLevel(0.5f);
    std::vector<float> stereo(2 * 64, 0.0f);
    stereo[0] = stereo[1] = 1.0f;
    cabinet.loadImpulse(0, stereo.data(), 64);
    // A 1 kHz tone passes a unit impulse at about its own level, through the 2:1 converters.
    std::vector<float> x(9600);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = std::sin(6.283185307f * 1000.0f * float(i) / 96000.0f);
    const std::vector<float> y = runCabinet(cabinet, x);
    float peak = 0.0f;
    // Skips the first 50 ms, where the converters still settle; the rest holds 50 full periods of
    // the tone.
    for (size_t i = 4800; i < y.size(); ++i)
        peak = std::max(peak, std::fabs(y[i]));
    EXPECT_NEAR(peak, 1.0f, 0.05f);

    // Rates whose resampling would read past the stored impulse stay finite.
    for (float rate : {8000.0f, 48001.0f, 384000.0f})
    {
        // The impulse is not loaded again, so the cabinet has to refit the one it keeps to each
        // new rate.
        cabinet.setSampleRate(rate, 2, 2);
        for (float v : runCabinet(cabinet, x))
            ASSERT_TRUE(std::isfinite(v)) << rate;
    }
}
