// Instruments of the SoundFont library heard through the plug-in: SoundFonts that this program installs
// in the data folder's "SoundFonts" folder, more files than stay open at once, each play from the
// instance that loaded the multi and again after a state round trip; an instrument whose name another
// file also holds comes back from its own file.

#include "tools/vst3-host/tests/HostTestSupport.h"
#include "tools/vst3-host/tests/ListeningSineLibraries.h"
#include "tools/vst3-host/tests/ListeningTables.h"

#include "content/samples/tests/SoundFontTestSupport.h"
#include "engine/part/PartParamLayout.h"
#include "foundation/ChoiceValues.h"
#include "plugin/KestrinEngine.h"
#include "plugin/KestrinMasterEngine.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace
{
constexpr const char* kSuite = "ListenSoundFontLibrary";

/** An instrument of the library: its file below the SoundFonts folder, its name, its sine's period at 22050 Hz. */
struct FontInstrument
{
    const char* file;
    const char* name;
    int period;
};

// Six files (two beyond the four kept open when unused), and two files with a "Cello" each. The scan
// lists "Sub/a.sf2" first, so that the name alone would find its Cello.
const FontInstrument kInstruments[] = {
    {"f0.sf2", "Tone0", 50}, {"f1.sf2", "Tone1", 45}, {"f2.sf2", "Tone2", 40}, {"f3.sf2", "Tone3", 36},
    {"f4.sf2", "Tone4", 30}, {"f5.sf2", "Tone5", 25}, {"Sub/a.sf2", "Cello", 60}, {"b.sf2", "Cello", 28},
};
/** A file laid out as SoundFont 3 (compressed samples) under a .sf2 name. */
constexpr const char* kCompressedFile = "alto.sf2";

/** The cases: every Tone file and the second Cello. */
const FontInstrument* const kPlayed[] = {&kInstruments[0], &kInstruments[1], &kInstruments[2], &kInstruments[3],
                                         &kInstruments[4], &kInstruments[5], &kInstruments[7]};

double instrumentHz(const FontInstrument& instrument) { return 22050.0 / instrument.period; }

/** The SoundFonts, installed before the first instance starts, as a user does before opening the host. */
[[maybe_unused]] ::testing::Environment* const kFonts = installSoundFontsFor(
    kSuite,
    [](const std::string& folder)
    {
        for (const FontInstrument& instrument : kInstruments)
        {
            const std::filesystem::path path = folder + "/" + instrument.file;
            std::filesystem::create_directories(path.parent_path());
            sampletest::writeBytes(path.string(), sf2test::sineFont(instrument.name, instrument.period));
        }
        // A file of compressed samples under a .sf2 name, which the library leaves out.
        sampletest::writeBytes(folder + "/" + kCompressedFile, sf2test::compressedFont(true));
    });

/** Layer A plays the library instrument of that file and name. */
void selectInstrument(KestrinEngine& part, const FontInstrument& instrument)
{
    makeListeningSine(part);
    XjString file;
    for (int j = 0; j < part.getSoundFontCount(2); ++j)
        if (std::strcmp(part.getSoundFontName(2, j), instrument.name) == 0 &&
            std::strcmp(part.getSoundFontFile(j, file), instrument.file) == 0)
        {
            part.setParameter(kLayerBase, intToParam(9000 + part.getSharedSampleCount() + j));
            return;
        }
    ADD_FAILURE() << "the library lists no " << instrument.file << " " << instrument.name;
}

constexpr double kNoteLength = 0.4, kMeasureFrom = 0.1, kMeasureLength = 0.25;

std::vector<ListenCase> fontCases()
{
    std::vector<ListenCase> cases;
    for (const FontInstrument* instrument : kPlayed)
        cases.push_back({[instrument](KestrinEngine& part) { selectInstrument(part, *instrument); },
                         {{0, framesAt(kNoteLength), 69, 1.0f, 0}}});
    return cases;
}

SharedListening fonts(fontCases, framesAt(kNoteLength + 0.1));
} // namespace

TEST(ListenSoundFontLibrary, EveryFileSoundsAndASharedNameComesBackFromItsOwnFile)
{
    const std::vector<ListenedCase>* heard = nullptr;
    ASSERT_TRUE(fonts.hear(heard));
    for (size_t i = 0; i < std::size(kPlayed); ++i)
        for (const HeardRender& h : bothRenders((*heard)[i]))
        {
            SCOPED_TRACE(std::string(kPlayed[i]->file) + " " + kPlayed[i]->name + ", " + h.name);
            const size_t from = framesOf(kMeasureFrom), count = framesOf(kMeasureLength);
            EXPECT_GT(rmsLevel(h.audio.left, from, count), 0.01) << "silent";
            const double expected = instrumentHz(*kPlayed[i]);
            EXPECT_NEAR(dominantFrequency(h.audio.left, from, count), expected, expected * 0.005);
        }
}

// The file of compressed samples lists no instrument (read as PCM they would play as full-scale noise);
// the files beside it keep theirs.
TEST(ListenSoundFontLibrary, AFileOfCompressedSamplesListsNoInstrument)
{
    sharedModule();
    KestrinMasterEngine master(nullptr);
    master.initialize(nullptr);
    auto& part = *static_cast<KestrinEngine*>(master.getPart(0));
    XjString file;
    int tones = 0;
    for (int j = 0; j < part.getSoundFontCount(2); ++j)
    {
        EXPECT_STRNE(part.getSoundFontFile(j, file), kCompressedFile) << part.getSoundFontName(2, j);
        tones += std::strncmp(part.getSoundFontName(2, j), "Tone", 4) == 0 ? 1 : 0;
    }
    EXPECT_EQ(tones, 6);
    master.cleanup();
}
