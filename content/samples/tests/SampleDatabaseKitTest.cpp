/*
 * Tests the sample database against real libraries that are written to a temporary folder and then
 * registered. For the kit tests, sox generates the WAV files, a session is turned into modules, a
 * kit and a multisample, and two libraries are given the same names throughout, so that resolving
 * into the wrong one shows up as a wrong pointer, path or sample value. The tests load by library
 * and object name, follow the result down to a waveform's stream and compare it with its source
 * file. The later tests use the plain Database fixture for libraries that appear after
 * registration and for a single inserted audio file.
 */
#include "SampleDatabaseTestSupport.h"

#include "content/samples/SpigotReadScope.h"

#include <gtest/gtest.h>

using namespace dbtest;

namespace
{
/** A mono 16-bit sine of hz written by sox. */
std::string soxSine(const TempFolder& temp, const std::string& name, int hz)
{
    const std::string path = temp.file(name);
    // Checked with EXPECT because ASSERT needs a function returning void. At 44100 Hz, 0.02
    // seconds give 882 frames, well above the minimum that expectSoxFrames asks for.
    EXPECT_TRUE(
        run("sox -R -n -r 44100 -c 1 -b 16 " + path + " synth 0.02 sine " + std::to_string(hz) + " vol 0.5"));
    return path;
}

/** The samples sox reads from the file. */
std::vector<float> soxFloats(const std::string& wav)
{
    // The raw 32-bit floats go into a file beside the WAV, named by adding .f32 to its full name,
    // so two WAVs do not share one.
    EXPECT_TRUE(run("sox " + wav + " -t f32 " + wav + ".f32"));
    return readRawF32(wav + ".f32");
}

/** The first waveform of the group's first sound. */
SampleWaveform* firstWaveform(const SoundGroup& group)
{
    // The predicate accepts whatever it is shown, so the search ends at the first waveform
    // visited.
    return group.findWaveform([](SingleSound*, LayerWithStackOfVelocities*,
                                 VelocityWithStackOfSampleWaveforms*, SampleWaveform*) { return true; });
}

/** The resident frames of the spigot equal what sox reads from its file. */
void expectSoxFrames(SampleFileSpigot& spigot, const std::string& wav)
{
    const std::vector<float> expected = soxFloats(wav);
    // Guards against an empty or failed decode, which would make the frame loop below pass without
    // comparing anything.
    ASSERT_GT(expected.size(), 100u);
    // Stays open until the function returns, so it covers both getSpan and the reads through the
    // pointer it hands out.
    SpigotReadScope scope;
    const float* left = nullptr;
    const float* right = nullptr;
    // One span from frame 0 has to cover the whole file, which is why callers attach the stream
    // whole. A failed ASSERT leaves only this helper, not the calling test.
    ASSERT_EQ(spigot.getSpan(0, &left, &right), int(expected.size()));
    // The files are mono, so the left channel is enough. One 16-bit step is about 0.00003, so the
    // tolerance of 0.000001 does not hide a sample that is off by a single step.
    for (size_t f = 0; f < expected.size(); ++f)
        ASSERT_NEAR(left[f], expected[f], 1e-6) << "frame " << f;
}

struct KitWaves
{
    // Paths of the WAV files, not audio; the tests compare them with the sourcePath of the
    // streams.
    std::string snare, kick;
};

/**
    Writes the library lib/{name}: a kit recording "Studio" with the pieces Snare-A and
    Kick-A (one sound of one WAV each), a kit module per piece, the kit "Studio" of
    those modules and the multisample "Studio" with a zone per piece (keys 36, 37).
*/
void writeKitLibrary(const TempFolder& temp, const std::string& name, const KitWaves& waves)
{
    std::filesystem::create_directories(temp.file("lib/" + name));
    SampleLibrary library(temp.file("lib/" + name).c_str());
    auto* session = new DrumKitSession("Studio");
    library.addDrumKitSession(session);
    // The wav member is a reference into waves, so the table must not outlive the argument.
    const struct
    {
        const char* name;
        int moduleKind, pieceKind;
        const std::string& wav;
    } pieces[] = {{"Snare-A", kDrumSnare, 2, waves.snare}, {"Kick-A", kDrumKick, 7, waves.kick}};
    // The order of the table matters: the multisample built below gives its first piece key 36 and
    // the next one key 37.
    for (const auto& p : pieces)
    {
        auto* piece = new DrumKitSessionPiece(p.name);
        piece->moduleKind = p.moduleKind;
        piece->pieceKind = p.pieceKind;
        piece->sounds.addRecord(oneSampleSound("Hit", 1, p.wav, 60), true);
        session->addPiece(piece);
    }
    // The pieces must be in the session by now, since the kit's modules and the multisample's
    // zones are derived from them. Saving comes last so that the documents on disk include both.
    ASSERT_NE(library.buildDrumKitFromSession(session), nullptr);
    ASSERT_NE(library.buildMultisampleFromSession(session), nullptr);
    ASSERT_EQ(library.save(nullptr, false), SampleLibrary::kSaved);
}

/** Two libraries, "Drums" and "Other", whose recordings, pieces, modules and kits have the same names. */
struct KitDatabase : Database
{
    KitWaves drums, other;

    void SetUp() override
    {
        REQUIRE_TOOL("sox");
        // Four different pitches make the contents differ, so a stream opened on the wrong file
        // fails the comparison of samples as well as that of paths.
        drums = {soxSine(temp, "drums-snare.wav", 300), soxSine(temp, "drums-kick.wav", 100)};
        other = {soxSine(temp, "other-snare.wav", 500), soxSine(temp, "other-kick.wav", 150)};
        writeKitLibrary(temp, "Drums", drums);
        writeKitLibrary(temp, "Other", other);
        // Only Other gets a keymap, which lets a test ask for it through Drums and see the search
        // move on to another library.
        writeText(temp.file("lib/Other/DrumKitKeymaps/GM.xml"),
                  "<DrumKitKeymap><MapEntry Note=\"38\" SK=\"40\"/></DrumKitKeymap>\n");
        // Comes last because the libraries and the keymap have to be on disk when the folders are
        // registered.
        registerLibraries();
    }
    static void writeText(const std::string& path, const std::string& text)
    {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        writeBytes(path, std::vector<unsigned char>(text.begin(), text.end()));
    }
    DrumKitSession* studioOf(const char* library)
    {
        // The result of findLibrary is used unchecked, so the name must be that of a registered
        // library.
        return database.findLibrary(library)->drumKitSessionAt(0);
    }
    DrumKitSessionPiece* pieceOf(const char* library, const char* piece)
    {
        return static_cast<DrumKitSessionPiece*>(studioOf(library)->pieces.findByName(piece));
    }
    DrumKitSessionPiece* snareOf(const char* library) { return pieceOf(library, "Snare-A"); }
};
} // namespace

//==============================================================================
TEST_F(KitDatabase, KitLoadsItsModulesAndPiecesAndTheirStreamsPlayTheRightFiles)
{
    for (const char* libraryName : {"Drums", "Other"})
    {
        SCOPED_TRACE(libraryName);
        const KitWaves& waves = std::string(libraryName) == "Drums" ? drums : other;
        SoundsourceLoadRequest request = requestFor(client, &client);
        // Starts at -1, a value neither load is expected to report: 0 means the kit was read now,
        // 1 that it was already in memory.
        int found = -1;
        DrumKit* kit = database.LoadKit(libraryName, "Studio", &request, true, 0, &found, true);
        ASSERT_NE(kit, nullptr);
        EXPECT_EQ(found, 0);
        EXPECT_EQ(kit->spigotsAttached, 1);
        EXPECT_EQ(kit->isModified(), 0) << "a kit read from its document has no unsaved changes";
        ASSERT_EQ(kit->moduleReferenceCount(), 2);
        for (int m = 0; m < 2; ++m)
        {
            DrumKitModule* module = kit->resolvedModuleAt(m);
            ASSERT_NE(module, nullptr);
            ASSERT_EQ(module->resolvedPieceCount(), 1);
            DrumKitSessionPiece* piece = module->resolvedPieceAt(0);
            ASSERT_EQ(piece->soundsLoaded, 1);
            EXPECT_EQ(piece, pieceOf(libraryName, piece->name.getText()))
                << "the piece of the kit's own library";
            // Attached whole because expectSoxFrames needs every frame resident at once.
            EXPECT_EQ(database.attachKitModule(module, kSpigotWhole, &request), 1);
            SampleWaveform* waveform = firstWaveform(*piece);
            ASSERT_NE(waveform, nullptr);
            ASSERT_NE(waveform->spigot, nullptr);
            // The file is chosen by the identity of the piece, so the test does not depend on the
            // order of the kit's modules.
            const std::string& wav = piece == snareOf(libraryName) ? waves.snare : waves.kick;
            EXPECT_STREQ(waveform->spigot->sourcePath.getText(), wav.c_str());
            expectSoxFrames(*waveform->spigot, wav);
        }
        // A repeated load has to return the same object, not a second copy read from the document.
        EXPECT_EQ(database.LoadKit(libraryName, "Studio", &request, true, 0, &found, true), kit);
        EXPECT_EQ(found, 1);
    }
    EXPECT_EQ(database.LoadKit("Drums", "Missing", nullptr, true, 0, nullptr, false), nullptr);
    // Taken from lib/Drums, this path leads to the kit of Other, which does exist, so the null
    // comes from refusing the name and not from a missing kit.
    EXPECT_EQ(database.LoadKit("Drums", "../Other/DrumKits/Studio", nullptr, true, 0, nullptr, false),
              nullptr);
    EXPECT_EQ(database.LoadKit("Nowhere", "Studio", nullptr, true, 0, nullptr, false), nullptr);
    EXPECT_EQ(database.LoadKit("Drums", "Studio", nullptr, false, 0, nullptr, false), nullptr) << "disabled";
}

TEST_F(KitDatabase, NamesResolveExactlyElseByTheBestPartialMatch)
{
    // With an unknown library, piece and recording match in both libraries and Drums, the first,
    // is returned as a partial match. The third row also expects Drums although it names Other:
    // once the recording does not match, the library name does not tip the choice.
    const struct
    {
        const char *piece, *recording, *library, *expectedLibrary;
        int partial;
    } pieces[] = {
        {"Snare-A", "Studio", "Other", "Other", 0},    {"Snare-A", "Studio", "Nowhere", "Drums", 1},
        {"Snare-A", "Elsewhere", "Other", "Drums", 1}, {"Tom-1-Hit", "Studio", "Drums", nullptr, 0},
        {"", "Studio", "Drums", nullptr, 0},
    };
    for (const auto& c : pieces)
    {
        SCOPED_TRACE(std::string(c.piece) + " / " + c.recording + " / " + c.library);
        // Reset to -1 for each row, so a lookup that leaves the flag unwritten fails, even where
        // no piece is found.
        int partial = -1;
        DrumKitSessionPiece* piece = database.findSessionPiece(c.piece, c.recording, c.library, &partial);
        EXPECT_EQ(piece, c.expectedLibrary != nullptr ? snareOf(c.expectedLibrary) : nullptr);
        // The flag is 0 both for an exact match and for no match, so it only has a meaning
        // together with the pointer.
        EXPECT_EQ(partial, c.partial);
    }

    int partial = -1;
    DrumKitModule* otherSnare = database.findLibrary("Other")->drumKitModuleAt(0, kDrumSnare, nullptr);
    EXPECT_EQ(database.findDrumKitModule("Snare-A", "Other", &partial), otherSnare);
    EXPECT_EQ(partial, 0);
    EXPECT_EQ(database.findDrumKitModule("Snare-A", "Nowhere", &partial),
              database.findLibrary("Drums")->drumKitModuleAt(0, kDrumSnare, nullptr));
    EXPECT_EQ(partial, 1);
    EXPECT_EQ(database.findDrumKitModule("Toms", "Drums", &partial), nullptr);
    EXPECT_EQ(otherSnare->resolvedPieceAt(0), snareOf("Other")) << "registration resolved the module";

    EXPECT_EQ(database.findDrumKitSession("Studio", "Other", &partial), studioOf("Other"));
    EXPECT_EQ(database.findDrumKitSession("Studio", "Nowhere", &partial), studioOf("Drums"));
    EXPECT_EQ(partial, 1);
    // The index counts across libraries in order: 0 is Drums, 1 is Other, and 2 is past the end
    // and gives null.
    EXPECT_EQ(database.drumKitSessionAt(1), studioOf("Other"));
    EXPECT_EQ(database.drumKitSessionAt(2), nullptr);
    EXPECT_EQ(database.findKeymap("Drums", "GM"), database.findLibrary("Other")->keymapAt(0));

    // The kit index lists the kits of every library's DrumKits folder.
    SimpleProjectObjectIndex* kits = database.getKitIndex();
    ASSERT_NE(kits, nullptr);
    // A second call must return the same index, so pointers held by callers remain current.
    EXPECT_EQ(database.getKitIndex(), kits);
    for (const char* library : {"Drums", "Other"})
    {
        XjString folder;
        ASSERT_TRUE(kits->findEntryPathInLibrary(library, "Studio", folder)) << library;
        // Compared as path objects, element by element, so a doubled separator in the text makes
        // no difference. The expected value is the folder holding the kit, not its document.
        EXPECT_EQ(std::filesystem::path(folder.getText()),
                  std::filesystem::path(temp.file(std::string("lib/") + library + "/DrumKits")));
    }
}

TEST_F(KitDatabase, MultisampleOfKitPiecesPlaysThemAndItsReleaseDropsTheirSounds)
{
    InstrumentMultisample* studio = load("Other", "Studio", client, ThinningRule());
    ASSERT_NE(studio, nullptr);
    client.play(studio);
    EXPECT_EQ(studio->spigotsAttached, 1);
    // Indexed by key - 36: key 36 plays the snare and 37 the kick, the order in which the pieces
    // were added.
    const std::string* wavs[] = {&other.snare, &other.kick};
    for (int key : {36, 37})
    {
        PlayInfoCrossfadePairsPerLayer pairs;
        studio->findZone(key, 100, false, false, &pairs, false, nullptr);
        const SampleWaveform* waveform = pairs.at(0).primary.waveform;
        ASSERT_NE(waveform, nullptr) << key;
        ASSERT_NE(waveform->spigot, nullptr);
        EXPECT_STREQ(waveform->spigot->sourcePath.getText(), wavs[key - 36]->c_str());
    }
    // Fetched before the release, because afterwards the piece has no sounds left through which to
    // find it.
    SampleFileSpigot* snareStream = firstWaveform(*snareOf("Other"))->spigot;
    ASSERT_NE(snareStream, nullptr);
    expectSoxFrames(*snareStream, other.snare);

    // The client must stop first; while it plays the multisample, that is in use and releaseUnused
    // has no reason to drop it.
    client.stopAll();
    database.releaseUnused();
    EXPECT_FALSE(snareStream->isOpen());
    // The piece itself stays in its session and only loses its sounds, while the multisample is
    // removed from the library altogether.
    EXPECT_EQ(snareOf("Other")->soundsLoaded, 0);
    EXPECT_EQ(snareOf("Other")->soundCount(), 0);
    EXPECT_EQ(database.findLibrary("Other")->multisampleCount(), 0);
}

//==============================================================================
TEST_F(Database, LibraryFolderAddedLaterJoinsTheSoundsourceIndex)
{
    writeLibrary(temp, "Keys", {{0, 127}}, {{0, 127}}, 2000);
    registerLibraries();
    // Taken before the second library exists, so the checks below show that this same index object
    // is extended, not replaced by a new one.
    SimpleProjectObjectIndex* index = database.getMultisampleIndex(nullptr);
    writeLibrary(temp, "Late.v2", {{0, 127}}, {{0, 127}}, 2000, 30);

    SampleLibrary* late = database.addLibraryFolder(temp.file("lib/Late.v2").c_str());
    ASSERT_NE(late, nullptr);
    // The dot is part of the folder's name; cutting it off like a file extension would leave just
    // "Late".
    EXPECT_STREQ(late->name.getText(), "Late.v2");
    EXPECT_EQ(database.addLibraryFolder(temp.file("lib/Late.v2").c_str()), nullptr) << "present already";
    EXPECT_EQ(database.libraryCount(), 2);
    XjString folder;
    EXPECT_TRUE(index->findEntryPathInLibrary("Late.v2", "Late.v2MS", folder));
    InstrumentMultisample* multisample = load("Late.v2", "Late.v2MS", client, ThinningRule());
    ASSERT_NE(multisample, nullptr);
    EXPECT_EQ(multisample->spigotsAttached, 1);

    // A new multisample added to the library reaches the index through the library's member.
    auto* added = new InstrumentMultisample("Added");
    ASSERT_EQ(late->addMultisample(added, true), 1);
    EXPECT_TRUE(index->findEntryPathInLibrary("Late.v2", "Added", folder));

    // A folder that does not exist yet becomes an empty library.
    SampleLibrary* fresh = database.addLibraryFolder(temp.file("user/Fresh").c_str());
    ASSERT_NE(fresh, nullptr);
    EXPECT_TRUE(std::filesystem::is_directory(temp.file("user/Fresh")));
    // Even without a single multisample the new library is entered in the index.
    EXPECT_TRUE(index->findLibrary("Fresh", nullptr));
}

TEST_F(Database, LibraryThatAppearsInARootIsFoundByTheFirstLoadNamingIt)
{
    writeLibrary(temp, "Keys", {{0, 127}}, {{0, 127}}, 2000);
    registerLibraries();
    SimpleProjectObjectIndex* index = database.getMultisampleIndex(nullptr);
    // A real folder beside the root, so that "../Outside" is refused for its form and not because
    // nothing is there.
    std::filesystem::create_directories(temp.file("Outside"));

    // Not there yet: the load fails and leaves no folder behind.
    EXPECT_EQ(load("Late", "LateMS", client, ThinningRule()), nullptr);
    // Naming a library in a load must not create it, unlike addLibraryFolder, which makes a
    // missing folder.
    EXPECT_FALSE(std::filesystem::exists(temp.file("lib/Late")));

    // Installed while the database runs: the next load that names it finds it, with its index entry.
    writeLibrary(temp, "Late", {{0, 127}}, {{0, 127}}, 2000, 30);
    // No call registers the library in between; the load itself has to look in the root again, in
    // spite of the earlier failure for the same name.
    InstrumentMultisample* late = load("Late", "LateMS", client, ThinningRule());
    ASSERT_NE(late, nullptr);
    EXPECT_EQ(late->spigotsAttached, 1);
    EXPECT_EQ(database.libraryCount(), 2);
    XjString folder;
    EXPECT_TRUE(index->findEntryPathInLibrary("Late", "LateMS", folder));

    // Names that leave the root, or name the factory folder, add nothing.
    std::filesystem::create_directories(temp.file("lib/Factory"));
    // The first three names lead to folders that exist, and the empty one would stand for the root
    // itself. The count after the loop shows that none of them was added as a library.
    for (const char* name : {"../Outside", "..", "Factory", ""})
        EXPECT_EQ(load(name, "LateMS", client, ThinningRule()), nullptr) << name;
    EXPECT_EQ(database.libraryCount(), 2);
}

TEST_F(Database, InsertedAudioFileStreamsAtOnce)
{
    writeLibrary(temp, "Keys", {{0, 127}}, {{0, 127}}, 2000);
    const std::string wav = writeLoopedWav(temp.file("dropped.wav"), 9, 1500, 10, 900, 64);
    registerLibraries();
    database.insertSampleIntoInstrument("Keys", nullptr, 64, 100, wav.c_str(), 0);
    // The unknown library comes after the valid insertion, so the checks below also show that this
    // call leaves the first result in place.
    database.insertSampleIntoInstrument("Nowhere", nullptr, 64, 100, wav.c_str(), 0);
    SampleLibrary* keys = database.findLibrary("Keys");
    // With nullptr as the second argument, the sample ends up in a multisample of this fixed name,
    // which the lookup has to spell exactly.
    InstrumentMultisample* placeholder = keys->findMultisampleByName("UnnamedInstrumentNotFromIM_DB_0_0");
    ASSERT_NE(placeholder, nullptr);
    PlayInfoCrossfadePairsPerLayer pairs;
    // Uses the key and velocity given at insertion, 64 and 100, so the new zone has to answer for
    // them.
    placeholder->findZone(64, 100, false, false, &pairs, false, nullptr);
    const SampleWaveform* waveform = pairs.at(0).primary.waveform;
    ASSERT_NE(waveform, nullptr);
    ASSERT_NE(waveform->spigot, nullptr);
    // Neither a load nor client.play has been called, so the insertion alone must have opened the
    // stream, and in streamed mode.
    EXPECT_TRUE(waveform->spigot->isOpen());
    EXPECT_STREQ(waveform->spigot->sourcePath.getText(), wav.c_str());
    EXPECT_EQ(waveform->spigot->mode, kSpigotStreamed);
}
