#include "engine/part/tests/NoteTestPart.h"
#include "engine/part/tests/PartTestSupport.h"
#include "engine/voice/tests/SineSampleFixtures.h"

#include "content/samples/SoundFontLibrary.h"
#include "content/samples/SpigotReadScope.h"
#include "content/samples/tests/SoundFontTestSupport.h"
#include "foundation/testing/TempFolder.h"

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <thread>

using namespace sinefixture;

namespace
{
/** The General MIDI SoundFont of the Debian package fluid-soundfont-gm. */
const char* const kFluidFont = "/usr/share/sounds/sf2/FluidR3_GM.sf2";

/** A part whose layer A plays an instrument of a SoundFont library holding the Debian SoundFont. */
class SoundFontLayer : public TempFolderTest
{
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        ASSERT_TRUE(std::filesystem::exists(kFluidFont)) << kFluidFont << " is missing: install fluid-soundfont-gm";
        std::filesystem::create_directory(folder + "/fonts");
        std::filesystem::create_symlink(kFluidFont, folder + "/fonts/FluidR3_GM.sf2");
        openLibrary();
        ASSERT_GT(library->getProgramCount(), 100);
    }
    /** Opens the library over the fonts folder (its first file streamed, as the product opens
        it) and a part whose layer A can play it. */
    void openLibrary()
    {
        library = std::make_unique<SoundFontLibrary>((folder + "/fonts").c_str(), (folder + "/sfcache.bin").c_str());
        ASSERT_GT(library->getProgramCount(), 0);
        library->ensureProgramLoaded(0, kSpigotStreamed);

        part = std::make_unique<NoteTestPart>();
        part->setSampleRate(44100.0f);
        setUpSineLayers(*part);
        part->setSoundFontLibrary(library.get());
        render(128);
    }
    void TearDown() override
    {
        part.reset();
        library.reset();
        TempFolderTest::TearDown();
    }
    /** Layer A plays the library's instrument of that name; false when there is none. */
    bool selectInstrument(const char* name)
    {
        for (int j = 0; j < part->getSoundFontCount(2); ++j)
            if (std::string(part->getSoundFontName(2, j)) == name)
            {
                part->setParameter(kLayerBase, intToParam(9000 + part->getSharedSampleCount() + j));
                render(128);
                return true;
            }
        return false;
    }
    void render(int frames, std::vector<float>* out = nullptr) { renderPart(*part, bundle, frames, out); }
    int send(int status, int key, int velocity) { return part->pe(makeMidiEvent(status, key, velocity), 0, 1); }

    std::unique_ptr<SoundFontLibrary> library;
    std::unique_ptr<NoteTestPart> part;
    XjAudioBufferStereoBundle bundle;
};

/** The SoundFontLayer part over a SoundFont the test writes: instrument "Long Sine", one zone
    over every key of a 4 s, 440 Hz sine at 44.1 kHz with root key 69 and no loop. */
class WrittenSoundFontLayer : public SoundFontLayer
{
protected:
    static constexpr int kFrames = 4 * 44100;

    void SetUp() override
    {
        TempFolderTest::SetUp();
        ensureStreamingPool();
        sf2test::Sample sine;
        sine.name = "Long Sine";
        sine.rate = 44100;
        sine.rootKey = 69;
        for (int f = 0; f < kFrames; ++f)
            sine.data.push_back(int16_t(std::lround(16000.0 * std::sin(2.0 * M_PI * 440.0 * f / 44100.0))));
        sf2test::Font font;
        font.samples.push_back(sine);
        font.instruments.push_back({"Long Sine", {sf2test::Zone().keys(0, 127).sample(0)}});
        std::filesystem::create_directory(folder + "/fonts");
        const std::vector<unsigned char> bytes = font.bytes();
        std::ofstream(folder + "/fonts/long.sf2", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        openLibrary();
    }
    /** Starts the thread pool again with the "Streaming" sub-pool that the plug-in sets up for
        background fills, when it runs without one: a part made while this program starts (its
        static initialisation) starts the pools with their defaults. They are idle here. */
    static void ensureStreamingPool()
    {
        if (ThreadPool::pools[1] != nullptr) return;
        ThreadPool::shutdown();
        ThreadPool::configureSubPool(1, 4, "Streaming", 2);
        ThreadPool::configureSubPool(0, 2, "General Purpose", 1);
        ThreadPool::initialize();
    }
    /** Whether the zone's spigot holds its last frame (once the background fill has read it). */
    bool lastFrameResident()
    {
        SoundFontWave* wave = library->getWaveObj(0, 69, 100);
        if (wave == nullptr) return false;
        SpigotReadScope scope;
        const float* left = nullptr;
        const float* right = nullptr;
        return wave->spigot.getSpan(kFrames - 1, &left, &right) == 1;
    }
};

/** Root mean square of frames [from, to) of the output. */
double rmsOf(const std::vector<float>& out, size_t from, size_t to)
{
    double sum = 0.0;
    for (size_t i = from; i < to; ++i)
        sum += double(out[i]) * double(out[i]);
    return std::sqrt(sum / double(to - from));
}
} // namespace

TEST_F(SoundFontLayer, AnInstrumentSoundsAtThePlayedKeysPitch)
{
    struct Case
    {
        const char* instrument;
        int key;
    };
    // Instruments whose fundamental is their strongest partial, over several zones each.
    const Case cases[] = {{"Pan Flute", 48}, {"Pan Flute", 60}, {"Pan Flute", 67}, {"Pan Flute", 84},
                          {"Flute", 55},     {"Flute", 72}};
    for (const Case& c : cases)
    {
        ASSERT_TRUE(selectInstrument(c.instrument)) << c.instrument;
        send(0x90, c.key, 100);
        std::vector<float> out;
        render(16384, &out);
        send(0x80, c.key, 0);
        render(44100);
        const std::vector<float> tail(out.begin() + 4096, out.end());
        const double expected = transposed(440.0, 69, c.key);
        EXPECT_NEAR(dominantFrequency(tail, 44100.0), expected, expected * 0.01) << c.instrument << " key " << c.key;
        EXPECT_GT(*std::max_element(tail.begin(), tail.end()), 0.005f) << c.instrument << " key " << c.key;
    }
}

TEST_F(SoundFontLayer, APatchNamesTheInstrumentSoItComesBack)
{
    ASSERT_TRUE(selectInstrument("Flute"));
    const float chosen = part->getParameter(kLayerBase);
    const std::string text = writePatch(*part);
    EXPECT_NE(text.find("name=\"Flute\""), std::string::npos);
    part->setParameter(kLayerBase, intToParam(1));
    ASSERT_TRUE(readPatchText(*part, text, static_cast<int>(0xdfffffff)));
    EXPECT_EQ(part->getParameter(kLayerBase), chosen);
}

// A SoundFont sample longer than the head preloaded at open streams from its file: a held
// note of a 4 s sample sounds without a gap to 3.5 s, and no read underruns.
TEST_F(WrittenSoundFontLayer, ALongSampleSoundsPastItsPreloadedHead)
{
    ASSERT_NE(ThreadPool::pools[1], nullptr);
    ASSERT_TRUE(selectInstrument("Long Sine"));
    const int32_t underruns = SampleFileSpigot::underrunCount();
    send(0x90, 69, 100);
    std::vector<float> out;
    render(22050, &out); // inside the head, while the fill runs
    EXPECT_EQ(SampleFileSpigot::underrunCount(), underruns);
    // The part renders far faster than a host plays; give the fill the time it has in a host.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!lastFrameResident() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_TRUE(lastFrameResident()) << "the sample was never read past its head";
    const int32_t filled = SampleFileSpigot::underrunCount();
    render(int(3.6 * 44100) - 22050, &out);
    send(0x80, 69, 0);
    EXPECT_EQ(SampleFileSpigot::underrunCount(), filled);

    const size_t window = 4410;
    const double early = rmsOf(out, 4410, 4410 + window);
    ASSERT_GT(early, 0.05);
    for (size_t from = 8820; from + window <= size_t(3.5 * 44100); from += window)
        EXPECT_GT(rmsOf(out, from, from + window), 0.7 * early) << "at " << double(from) / 44100.0 << " s";
}
