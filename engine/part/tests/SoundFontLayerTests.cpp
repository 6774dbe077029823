#include "engine/part/tests/NoteTestPart.h"
#include "engine/part/tests/PartTestSupport.h"
#include "engine/voice/tests/SineSampleFixtures.h"

#include "content/samples/SoundFontLibrary.h"
#include "foundation/testing/TempFolder.h"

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
