#include "engine/part/tests/NoteTestPart.h"
#include "engine/part/tests/PartTestSupport.h"
#include "engine/voice/tests/SineSampleFixtures.h"

#include "content/samples/SoundFontLibrary.h"
#include "content/samples/tests/SoundFontTestSupport.h"
#include "foundation/testing/TempFolder.h"

#include <cmath>
#include <filesystem>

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
        library = std::make_unique<SoundFontLibrary>((folder + "/fonts").c_str(), (folder + "/sfcache.bin").c_str());
        ASSERT_GT(library->getProgramCount(), 100);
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
