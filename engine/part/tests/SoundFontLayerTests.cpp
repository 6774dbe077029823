#include "engine/part/tests/NoteTestPart.h"
#include "engine/part/tests/PartTestSupport.h"
#include "engine/voice/tests/SineSampleFixtures.h"

#include "content/samples/SoundFontLibrary.h"
#include "content/samples/SpigotReadScope.h"
#include "content/samples/tests/SoundFontTestSupport.h"
#include "foundation/testing/AllocationCounter.h"
#include "foundation/testing/TempFolder.h"

#include <chrono>
#include <cmath>
#include <cstring>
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
        sampletest::setUpThreadPool();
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

//==============================================================================
namespace
{
/** The sample period (frames at 22050 Hz) of "Tone<i>" of file i: 441, 490, 551.25, 612.5, 735, 882 Hz. */
constexpr int kPeriods[] = {50, 45, 40, 36, 30, 25};
constexpr int kFiles = 6;

double toneHz(int i) { return 22050.0 / kPeriods[i]; }

/** A SoundFont of one instrument: a looped sine of period frames at 22050 Hz whose root key is 69. */
std::vector<unsigned char> sineFont(const std::string& instrument, int period)
{
    sf2test::Font font;
    std::vector<int16_t> data;
    const int frames = period * 40;
    for (int f = 0; f < frames; ++f)
        data.push_back(int16_t(std::lround(16000.0 * std::sin(2.0 * M_PI * f / period))));
    font.samples.push_back({"Sine", data, 0, uint32_t(frames), 69});
    font.instruments.push_back({instrument, {sf2test::Zone().sample(0).gen(54, 1)}});
    return font.bytes();
}

/** Parts over a library of small SoundFonts the test writes: file i holds "Tone<i>". */
class SoundFontFiles : public TempFolderTest
{
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        std::filesystem::create_directories(folder + "/fonts");
        for (int i = 0; i < kFiles; ++i)
            sampletest::writeBytes(folder + "/fonts/f" + std::to_string(i) + ".sf2",
                                   sineFont("Tone" + std::to_string(i), kPeriods[i]));
        library = makeLibrary(folder + "/fonts");
        ASSERT_EQ(library->getProgramCount(), kFiles);
        part = makePart(library.get());
    }
    void TearDown() override
    {
        part.reset();
        library.reset();
        TempFolderTest::TearDown();
    }
    std::unique_ptr<SoundFontLibrary> makeLibrary(const std::string& fonts)
    {
        std::filesystem::remove(folder + "/sfcache.bin");
        return std::make_unique<SoundFontLibrary>(fonts.c_str(), (folder + "/sfcache.bin").c_str());
    }
    std::unique_ptr<NoteTestPart> makePart(SoundFontLibrary* fonts)
    {
        auto made = std::make_unique<NoteTestPart>();
        made->setSampleRate(44100.0f);
        setUpSineLayers(*made);
        made->setSoundFontLibrary(fonts);
        renderPart(*made, bundle, 128);
        return made;
    }
    /** The library's program of that name, -1 none. */
    int programOf(const std::string& name) const
    {
        for (int p = 0; p < library->getProgramCount(); ++p)
            if (name == library->programAt(p)->name) return p;
        return -1;
    }
    int fileOf(int program) const { return library->programAt(program)->fileIndex; }
    /** The layer plays the library program, as a parameter change from the host sets it. */
    void select(NoteTestPart& target, int layer, int program)
    {
        const int type = 9000 + target.getSharedSampleCount() + program;
        target.setParameter(kLayerBase + kLayerStride * layer, intToParam(type));
        renderPart(target, bundle, 128);
    }
    int openFiles() const
    {
        int open = 0;
        for (int f = 0; f < library->getFileCount(); ++f)
            open += library->isFileOpen(f) ? 1 : 0;
        return open;
    }
    int send(NoteTestPart& target, int status, int key, int velocity)
    {
        return target.pe(makeMidiEvent(status, key, velocity), 0, 1);
    }
    /** Holds key 69 for 16384 frames and lets it end; the held part's frames, and the allocations meanwhile. */
    std::vector<float> play(NoteTestPart& target, long* allocations = nullptr)
    {
        std::vector<float> out;
        out.reserve(20000);
        {
            AllocationCounter counter;
            send(target, 0x90, 69, 100);
            for (int i = 0; i < 128; ++i)
                renderPart(target, bundle, 128, &out);
            send(target, 0x80, 69, 0);
            if (allocations != nullptr) *allocations = counter.allocations();
        }
        renderPart(target, bundle, 44100);
        return std::vector<float>(out.begin() + 4096, out.end());
    }

    std::unique_ptr<SoundFontLibrary> library;
    std::unique_ptr<NoteTestPart> part;
    XjAudioBufferStereoBundle bundle;
};

float peak(const std::vector<float>& out)
{
    float p = 0.0f;
    for (float v : out)
        p = std::max(p, std::fabs(v));
    return p;
}
} // namespace

TEST_F(SoundFontFiles, EveryFilesInstrumentSoundsWhenALayerSelectsIt)
{
    play(*part); // the first sampled note pools the part's oscillators
    for (int i = 0; i < kFiles; ++i)
    {
        const int program = programOf("Tone" + std::to_string(i));
        ASSERT_GE(program, 0);
        select(*part, 0, program);
        EXPECT_TRUE(library->isFileOpen(fileOf(program))) << "opened when selected, off the audio thread";
        long allocations = -1;
        const std::vector<float> out = play(*part, &allocations);
        EXPECT_NEAR(dominantFrequency(out, 44100.0), toneHz(i), toneHz(i) * 0.01) << "file " << i;
        EXPECT_GT(peak(out), 0.01f) << "file " << i;
        EXPECT_EQ(allocations, 0) << "a note start and its blocks never allocate";
        EXPECT_LE(openFiles(), SoundFontLibrary::kRecent);
    }
}

TEST_F(SoundFontFiles, AFileInUseIsNeverClosed)
{
    const int tone0 = programOf("Tone0");
    const int tone1 = programOf("Tone1");
    const int tone5 = programOf("Tone5");
    auto other = makePart(library.get());
    select(*other, 0, tone5); // another part's layer pins file 5
    select(*part, 0, tone0);
    play(*part);

    // A note on file 0 sounds on while the layer switches to file 1 and other files open and close.
    send(*part, 0x90, 69, 100);
    renderPart(*part, bundle, 4096);
    select(*part, 0, tone1);
    for (int i = 2; i <= 4; ++i)
    {
        library->ensureProgramLoaded(programOf("Tone" + std::to_string(i)), kSpigotStreamed);
        EXPECT_TRUE(library->isFileOpen(fileOf(tone0))) << "the sounding note's file";
        EXPECT_TRUE(library->isFileOpen(fileOf(tone1))) << "the layer's file";
        EXPECT_TRUE(library->isFileOpen(fileOf(tone5))) << "the other part's file";
    }
    EXPECT_FALSE(library->isFileOpen(fileOf(programOf("Tone2")))) << "the least recently used free file went";
    std::vector<float> out;
    for (int i = 0; i < 128; ++i)
        renderPart(*part, bundle, 128, &out);
    EXPECT_NEAR(dominantFrequency(out, 44100.0), toneHz(0), toneHz(0) * 0.01) << "the note still plays file 0";

    // Ended, the note lets its file go; the selected files stay.
    send(*part, 0x80, 69, 0);
    renderPart(*part, bundle, 44100);
    library->ensureProgramLoaded(programOf("Tone2"), kSpigotStreamed);
    EXPECT_FALSE(library->isFileOpen(fileOf(tone0)));
    EXPECT_TRUE(library->isFileOpen(fileOf(tone1)));
    EXPECT_TRUE(library->isFileOpen(fileOf(tone5)));

    // A part taken down lets its files go too.
    other.reset();
    library->ensureProgramLoaded(programOf("Tone3"), kSpigotStreamed);
    library->ensureProgramLoaded(programOf("Tone0"), kSpigotStreamed);
    EXPECT_FALSE(library->isFileOpen(fileOf(tone5)));
}

TEST_F(SoundFontFiles, APatchFindsItsInstrumentInItsOwnFile)
{
    // Two files with an instrument "Cello" each: Sub/a.sf2 (listed first) at 441 Hz, b.sf2 at 551.25 Hz.
    const std::string fonts = folder + "/pair";
    std::filesystem::create_directories(fonts + "/Sub");
    sampletest::writeBytes(fonts + "/Sub/a.sf2", sineFont("Cello", kPeriods[0]));
    sampletest::writeBytes(fonts + "/b.sf2", sineFont("Cello", kPeriods[2]));
    part.reset();
    library = makeLibrary(fonts);
    const int first = library->findProgram("Sub/a.sf2", "Cello");
    const int second = library->findProgram("b.sf2", "Cello");
    ASSERT_GE(first, 0);
    ASSERT_GT(second, first) << "the name alone would find Sub/a.sf2's";
    XjString file;
    EXPECT_STREQ(library->programFile(first, file), "Sub/a.sf2");
    EXPECT_EQ(library->findProgram("b.sf2", "Viola"), -1);
    part = makePart(library.get());
    select(*part, 0, second);
    const std::string text = writePatch(*part);
    const std::string attribute = " fontfile=\"b.sf2\"";
    ASSERT_NE(text.find(attribute), std::string::npos);

    auto fresh = makePart(library.get());
    ASSERT_TRUE(readPatchText(*fresh, text, static_cast<int>(0xdfffffff)));
    renderPart(*fresh, bundle, 128);
    EXPECT_NEAR(dominantFrequency(play(*fresh), 44100.0), toneHz(2), toneHz(2) * 0.01) << "b.sf2's Cello";

    // A patch without the file (an older one) finds the first Cello by its name, as before.
    std::string old = text;
    old.erase(old.find(attribute), attribute.size());
    auto older = makePart(library.get());
    ASSERT_TRUE(readPatchText(*older, old, static_cast<int>(0xdfffffff)));
    EXPECT_EQ(paramToInt(older->getParameter(kLayerBase)), 9000 + older->getSharedSampleCount() + first);
    older.reset();
    fresh.reset();
    part.reset();

    // With that file gone from the library, the name alone finds the other file's Cello.
    std::filesystem::remove(fonts + "/b.sf2");
    library = makeLibrary(fonts);
    ASSERT_EQ(library->findProgram("b.sf2", "Cello"), -1);
    auto fallback = makePart(library.get());
    ASSERT_TRUE(readPatchText(*fallback, text, static_cast<int>(0xdfffffff)));
    renderPart(*fallback, bundle, 128);
    EXPECT_NEAR(dominantFrequency(play(*fallback), 44100.0), toneHz(0), toneHz(0) * 0.01) << "Sub/a.sf2's Cello";
}

//==============================================================================
namespace
{
/** A sine of 64 frames a cycle at 28,160 Hz (440 Hz at its own rate), opposite in the right sample. */
sf2test::Sample sineSample(const char* name, uint8_t rootKey, uint16_t type = 1, double sign = 1.0)
{
    std::vector<int16_t> data;
    for (int f = 0; f < 6400; ++f)
        data.push_back(int16_t(std::lround(sign * 16000.0 * std::sin(2.0 * M_PI * f / 64.0))));
    sf2test::Sample sample{name, data, 64, 6400, rootKey, 0, type};
    sample.rate = 28160;
    return sample;
}

/** A part whose layer A plays the instruments of a small SoundFont the test writes. */
class SmallSoundFontLayer : public TempFolderTest
{
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        using sf2test::Zone;
        sf2test::Font font;
        font.samples.push_back(sineSample("Sine", 69));
        font.samples.push_back(sineSample("Sine L", 69, 4));
        font.samples.push_back(sineSample("Sine R", 69, 2, -1.0));
        font.instruments.push_back({"Flat", {Zone().sample(0).gen(52, -50).gen(54, 1)}});
        font.instruments.push_back({"Fifth up", {Zone().sample(0).gen(51, 7).gen(54, 1)}});
        font.instruments.push_back({"Narrow", {Zone().keys(60, 64).sample(0).gen(54, 1)}});
        font.instruments.push_back({"Once", {Zone().sample(0)}});
        font.instruments.push_back({"Pair", {Zone().sample(1).gen(54, 1), Zone().sample(2).gen(54, 1)}});
        std::filesystem::create_directory(folder + "/fonts");
        sampletest::writeBytes(folder + "/fonts/small.sf2", font.bytes());
        library = std::make_unique<SoundFontLibrary>((folder + "/fonts").c_str(), (folder + "/sfcache.bin").c_str());
        ASSERT_EQ(library->getProgramCount(), 5);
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
    void select(const char* name)
    {
        for (int j = 0; j < part->getSoundFontCount(2); ++j)
            if (std::string(part->getSoundFontName(2, j)) == name)
            {
                part->setParameter(kLayerBase, intToParam(9000 + part->getSharedSampleCount() + j));
                render(128);
                return;
            }
        FAIL() << name << " is not a program";
    }
    /** Renders frames in blocks of 512, appending both channels. */
    void render(int frames, std::vector<float>* left = nullptr, std::vector<float>* right = nullptr)
    {
        for (int done = 0; done < frames; done += 512)
        {
            renderPart(*part, bundle, std::min(512, frames - done));
            for (int b = 0; b < bundle.blockCount(); ++b)
            {
                const XjAudioBuffer* block = bundle.block(b);
                if (left != nullptr) left->insert(left->end(), block->left(), block->left() + block->frameCount);
                if (right != nullptr) right->insert(right->end(), block->right(), block->right() + block->frameCount);
            }
        }
    }
    /** Plays key for frames; answers the output from 4,096 frames on. */
    void play(int key, int frames, std::vector<float>& left, std::vector<float>* right = nullptr)
    {
        part->pe(makeMidiEvent(0x90, key, 100), 0, 1);
        std::vector<float> l;
        std::vector<float> r;
        render(frames, &l, &r);
        part->pe(makeMidiEvent(0x80, key, 0), 0, 1);
        render(22050);
        left.assign(l.begin() + 4096, l.end());
        if (right != nullptr) right->assign(r.begin() + 4096, r.end());
    }
    static float peak(const std::vector<float>& v)
    {
        float p = 0.0f;
        for (float x : v)
            p = std::max(p, std::fabs(x));
        return p;
    }

    std::unique_ptr<SoundFontLibrary> library;
    std::unique_ptr<NoteTestPart> part;
    XjAudioBufferStereoBundle bundle;
};
} // namespace

TEST_F(SmallSoundFontLayer, ZonesSoundAtTheirTunedPitch)
{
    struct Case
    {
        const char* instrument;
        int key;
        double hz;
    };
    const Case cases[] = {{"Flat", 69, 440.0 * std::exp2(-50.0 / 1200.0)},
                          {"Flat", 57, 220.0 * std::exp2(-50.0 / 1200.0)},
                          {"Fifth up", 62, 440.0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.instrument) + " key " + std::to_string(c.key));
        select(c.instrument);
        std::vector<float> out;
        play(c.key, 4096 + 32768, out);
        EXPECT_GT(peak(out), 0.05f);
        EXPECT_NEAR(dominantFrequency(out, 44100.0), c.hz, c.hz * 0.0006); // one cent
    }
}

TEST_F(SmallSoundFontLayer, KeysOutsideEveryZoneAreSilent)
{
    select("Narrow");
    std::vector<float> out;
    play(62, 8192, out);
    EXPECT_GT(peak(out), 0.05f);
    for (int key : {59, 65, 80})
    {
        play(key, 8192, out);
        EXPECT_LT(peak(out), 1e-6f) << "key " << key;
    }
}

TEST_F(SmallSoundFontLayer, AZoneWithoutLoopEndsWithItsSample)
{
    // 6,400 frames at 28,160 Hz: 0.23 s at the root key.
    select("Once");
    std::vector<float> out;
    play(69, 4096 + 22050, out);
    const std::vector<float> early(out.begin(), out.begin() + 4096);
    const std::vector<float> late(out.begin() + 8192, out.end());
    EXPECT_GT(peak(early), 0.05f);
    EXPECT_LT(peak(late), 1e-4f) << "held, the note ends when its sample does";
}

TEST_F(SmallSoundFontLayer, AStereoPairPlaysBothChannels)
{
    select("Pair");
    std::vector<float> left;
    std::vector<float> right;
    play(69, 4096 + 8192, left, &right);
    ASSERT_GT(peak(left), 0.05f);
    double cross = 0.0;
    double energy = 0.0;
    for (size_t i = 0; i < left.size(); ++i)
    {
        cross += double(left[i]) * double(right[i]);
        energy += double(left[i]) * double(left[i]);
    }
    EXPECT_LT(cross / energy, -0.9) << "the right channel plays the right sample (the left one inverted)";
}
