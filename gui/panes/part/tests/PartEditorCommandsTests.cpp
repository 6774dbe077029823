// The part editor's audio import: sound names and base notes, the import of files and folders into the
// library "User" (its records, its packed sample folder and the bytes inside), name clashes, the notices,
// and the part editor's side: a drop on a layer's area or a file chosen in the chooser is imported on a pool
// job and, on the editor's idle, loaded into that layer with its notice.

#include "gui/panes/common/PartEditorCommands.h"
#include "gui/panes/import/UserAudioImport.h"
#include "gui/panes/part/SynthEnginePane.h"
#include "gui/panes/common/PartEditorIds.h"

#include "content/samples/InstrumentMultisample.h"
#include "content/samples/SampleDatabaseWithSpigots.h"
#include "content/samples/SampleLibrary.h"
#include "content/samples/StreamableSampleFile.h"
#include "engine/part/PartParamLayout.h"
#include "engine/part/SynthEngine.h"
#include "foundation/ChoiceValues.h"
#include "foundation/PreferencesStore.h"
#include "foundation/ThreadPool.h"
#include "foundation/XjIFStream.h"
#include "foundation/testing/TempFolder.h"
#include "gui/toolkit/frame/DialogService.h"
#include "gui/toolkit/core/SignalControl.h"
#include "gui/toolkit/tests/WidgetTestHelpers.h"
#include "platform/gui/CDragContainer.h"
#include "platform/gui/CFrame.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

namespace
{
namespace fs = std::filesystem;
namespace ids = PartEditorIds;

// Fixed here so that paths do not depend on the clock. For files imported one by one it names the
// folder between the library and the sound, as in User/<day>/Kick.
constexpr const char* kDay = "2026-01-02";

std::string bytesOf(const std::string& path)
{
    // Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
    // string.
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

/** The bytes of a file read through the foundation's streams (a member of a packed archive too). */
std::string streamBytes(const std::string& path)
{
    XjIFStream in(path.c_str(), 0);
    std::string bytes;
    char buffer[4096];
    // Reads in blocks of up to 4096 bytes until a read returns zero or less, so no size has to be
    // known beforehand. An error ends the loop just as the end of the file does.
    for (int64_t n; (n = in.read(buffer, sizeof(buffer))) > 0;) bytes.append(buffer, size_t(n));
    return bytes;
}

/** An importer whose copy of the sample file fails, as on a full or failing disk. */
class FailingCopyImporter : public UserAudioImporter
{
public:
    using UserAudioImporter::UserAudioImporter;

protected:
    // Only this step is replaced. Everything before and after it is the real import, so the test
    // sees how a half-done sound is undone.
    bool copySampleFile(const std::string&, const std::string&) override { return false; }
};

class AudioImport : public TempFolderTest
{
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        // Set before the database is made, and overwriting existing values, so that data and cache
        // lookups through these variables end in the test's own folder and not in the user's.
        setenv("XDG_DATA_HOME", (folder + "/data").c_str(), 1);
        setenv("XDG_CACHE_HOME", (folder + "/cache").c_str(), 1);
        fs::create_directories(folder + "/in");
        database = std::make_unique<SampleDatabaseWithSpigots>();
        // Must match the data folder set above, since the tests look for the written files under
        // this path.
        userFolder = folder + "/data/Soundsources/User";
    }
    void TearDown() override
    {
        // The database goes first, while the folder with its files is still there.
        database.reset();
        TempFolderTest::TearDown();
    }

    /** A 0.3 s sine written by sox as folder/in/<name>. */
    std::string wav(const std::string& name, double hz = 440.0)
    {
        const std::string path = folder + "/in/" + name;
        // The name may contain subfolders, as in Drums/a.wav, and sox does not create them.
        fs::create_directories(fs::path(path).parent_path());
        // The format is fixed because a test relies on the data size: 0.3 s * 44100 * 2 bytes =
        // 26460. The path is in single quotes, so a name may hold spaces but no single quote.
        const std::string command = "sox -n -r 44100 -b 16 -c 1 '" + path + "' synth 0.3 sine " +
                                    std::to_string(hz) + " >/dev/null 2>&1";
        // The command's output is discarded, so the exit status is the one sign of a failure. The
        // path is returned in either case.
        EXPECT_EQ(std::system(command.c_str()), 0) << "sox is needed: " << command;
        return path;
    }
    // Each call makes a new importer. A name clash between two calls is therefore found in the
    // library or on disk, not in state kept by the importer.
    AudioImportOutcome import(std::vector<std::string> paths)
    {
        UserAudioImporter importer(*database, userFolder, kDay);
        return importer.run({std::move(paths), 0, 1});
    }
    // Looked up anew on each call and not stored, because the library may first appear with an
    // import and goes away with the database.
    SampleLibrary* user() { return database->findLibrary("User"); }

    // Held by pointer so that a test can drop it early and read the files back as a new session
    // would.
    std::unique_ptr<SampleDatabaseWithSpigots> database;
    std::string userFolder;
};
} // namespace

//==============================================================================
TEST(AudioImportNames, BaseNotesComeFromANoteNameAtTheEndOfTheName)
{
    struct Case
    {
        const char* name;
        // The base note to fall back on when the name ends in no usable note. With -1 there is
        // none, and 60 is used.
        int stated;
        int expected;
    };
    // A note counts as (octave + 1) * 12 plus its semitone, so C2 is 36, Db2 is 37 and a4 is 69;
    // case does not matter. F# without an octave gives 66, but a bare F is not taken as a note. A
    // trailing space, a letter that is no note, or a name that is nothing but a note leaves the
    // stated value.
    const Case cases[] = {
        {"Pad_C2", 60, 36},   {"Pad", 60, 60},       {"Pad", -1, 60},      {"Pad", 48, 48},
        {"Bass Db2", 60, 37}, {"Lead_C#3", 60, 49},  {"Horn_a4", 60, 69},  {"Kick_1", 50, 50},
        {"Snare_X2", 60, 60}, {"Pad_C2 ", 55, 55},   {"Organ_F#", 60, 66}, {"Organ_F", 57, 57},  {"C2", 40, 40},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UserAudioImporter::baseNoteOf(c.name, c.stated), c.expected) << c.name << " stated " << c.stated;
}

TEST(AudioImportNames, TheSummaryListsTwentyNamesAndTheNoticeIsCutAtThreeHundred)
{
    EXPECT_EQ(UserAudioImporter::summaryText({}), "");
    EXPECT_EQ(UserAudioImporter::summaryText({"Kick"}), "1 file(s) successfully imported:   Kick. ");
    EXPECT_EQ(UserAudioImporter::summaryText({"Kick", "Snare"}), "2 file(s) successfully imported:   Kick, Snare. ");
    std::vector<std::string> many;
    for (int i = 0; i < 25; ++i) many.push_back("S" + std::to_string(i));
    // The count is the full 25 although only twenty names follow. Every listed name, the last one
    // too, keeps its comma before the dots.
    std::string expected = "25 file(s) successfully imported:  ";
    for (int i = 0; i < 20; ++i) expected += " S" + std::to_string(i) + ",";
    EXPECT_EQ(UserAudioImporter::summaryText(many), expected + " ...");

    // The limit applies to the text without the added dots: 300 characters pass unchanged, while
    // 301 become 300 plus " ...".
    EXPECT_EQ(UserAudioImporter::noticeText(std::string(300, 'a')), std::string(300, 'a'));
    EXPECT_EQ(UserAudioImporter::noticeText(std::string(301, 'a')), std::string(300, 'a') + " ...");
    // A cut never splits a character.
    const std::string wide = std::string(299, 'a') + "\xC3\xA9" + "tail";
    // The two-byte character occupies bytes 300 and 301. A cut after byte 300 would leave half of
    // it, so the cut moves back to 299.
    EXPECT_EQ(UserAudioImporter::noticeText(wide), std::string(299, 'a') + " ...");
}

//==============================================================================
TEST_F(AudioImport, AFileImportedTwiceBecomesKickAndKick_1WithItsBytesPackedBesideTheRecords)
{
    const std::string kick = wav("Kick.wav");
    const AudioImportOutcome first = import({kick});
    ASSERT_EQ(first.importedNames, std::vector<std::string>{"Kick"}) << first.message;
    EXPECT_EQ(first.message, "1 file(s) successfully imported:   Kick. ");
    // The very same file again: a clash is settled by the sound's name, and equal contents do not
    // make the import skip it.
    const AudioImportOutcome second = import({kick});
    ASSERT_EQ(second.importedNames, std::vector<std::string>{"Kick_1"}) << second.message;
    // The rename is reported first and the summary follows in the same message.
    EXPECT_EQ(second.message, "Sound name already used, changing to Kick_1.   1 file(s) successfully imported:   Kick_1. ");

    SampleLibrary* library = user();
    ASSERT_NE(library, nullptr);
    for (const char* name : {"Kick", "Kick_1"})
    {
        // The renamed sound gets a folder of its own, so the two imports share no file. Inside it
        // the sample keeps the original file name, Kick.wav, for both.
        const std::string soundFolder = userFolder + "/" + kDay + "/" + name;
        // The sample folder is packed beside the records and the unpacked folder is gone.
        EXPECT_TRUE(fs::is_regular_file(soundFolder + "/" + name + ".db")) << name;
        EXPECT_FALSE(fs::is_directory(soundFolder + "/" + name)) << name;
        // Read through the archive, the sample file holds the dropped file's bytes.
        EXPECT_EQ(streamBytes(soundFolder + "/" + name + "/Kick.wav"), bytesOf(kick)) << name;

        InstrumentMultisample* multisample = library->findMultisampleByName(name);
        ASSERT_NE(multisample, nullptr) << name;
        // Checked with ASSERT because the first zone is dereferenced right after.
        ASSERT_EQ(multisample->zoneCount(), 1);
        const MultisampleZone& zone = *multisample->zoneAt(0);
        // Neither the name nor the file states a note, so the base is 60. The single zone covers
        // the whole keyboard and all velocities from 1; in MIDI, a note-on with velocity 0 means
        // note off.
        EXPECT_EQ(zone.id, 60);
        EXPECT_EQ(zone.minPitch, 0);
        EXPECT_EQ(zone.maxPitch, 127);
        EXPECT_EQ(zone.minVelocity, 1);
        EXPECT_EQ(zone.maxVelocity, 127);
        // 0.3 s of 16-bit mono at 44.1 kHz.
        EXPECT_STREQ(multisample->attributeText.getText(), "Size=26460;");
        // An import leaves two records, the multisample and the instrument that plays it. Both
        // must be found under the new name.
        EXPECT_NE(library->findSampledInstrumentByName(name), nullptr);
        EXPECT_TRUE(fs::is_regular_file(soundFolder + "/" + name + ".zmap")) << name;
    }
}

TEST_F(AudioImport, AnImportedSoundLoadsFromItsFilesInANewDatabaseAsAfterARestart)
{
    ASSERT_EQ(import({wav("Kick.wav")}).importedNames, std::vector<std::string>{"Kick"});
    // Dropping the database takes its records in memory with it, so what follows can come from the
    // files alone.
    database.reset();
    SampleDatabaseWithSpigots fresh;
    ASSERT_NE(fresh.addLibrary(userFolder.c_str(), true, nullptr, false), nullptr);
    fresh.getMultisampleIndex(nullptr);
    // Starts at a value the check below does not accept, so the 0 expected there must have been
    // written by the load.
    int found = -1;
    InstrumentMultisample* kick =
        fresh.LoadKitOrIM("User", "Kick", nullptr, nullptr, true, 0, 0, &found, false, nullptr, nullptr);
    ASSERT_NE(kick, nullptr);
    EXPECT_EQ(found, 0) << "read from its files, not found in memory";
    EXPECT_GT(kick->spigotsAttached, 0) << "its sample file opened through the packed sample folder";
}

TEST_F(AudioImport, ASoundNamedWithANoteTakesThatNoteAsItsBase)
{
    // The tone matches the name, as 65.41 Hz is C2, but it is the name that sets the base note.
    const AudioImportOutcome outcome = import({wav("Pad_C2.wav", 65.41)});
    ASSERT_EQ(outcome.importedNames, std::vector<std::string>{"Pad_C2"}) << outcome.message;
    InstrumentMultisample* multisample = user()->findMultisampleByName("Pad_C2");
    ASSERT_NE(multisample, nullptr);
    // The zone is identified by its base note, so it moves from 60 to 36 along with it.
    EXPECT_EQ(multisample->zoneAt(0)->id, 36);
    SampledInstrument* instrument = user()->findSampledInstrumentByName("Pad_C2");
    ASSERT_NE(instrument, nullptr);
    // The expectations inside the callback run only if a waveform is visited. This flag makes the
    // test fail when none is.
    bool found = false;
    instrument->findWaveform([&](SingleSound* sound, LayerWithStackOfVelocities*, VelocityWithStackOfSampleWaveforms*,
                                 SampleWaveform* waveform)
                             {
                                 EXPECT_EQ(waveform->baseNote, 36);
                                 EXPECT_EQ(sound->soundNumber(), 36);
                                 EXPECT_STREQ(waveform->audioFilePath.getText(), "Pad_C2.wav");
                                 found = true;
                                 return true;
                             });
    EXPECT_TRUE(found);
}

TEST_F(AudioImport, AFolderIsImportedFileByFileAndUnsuitableFilesAreReported)
{
    wav("Drums/a.wav");
    std::ofstream(folder + "/in/Drums/b.txt") << "not audio";
    wav("Drums/Toms/t.wav");
    // It has the right extension and a RIFF start but no readable audio, so it passes the check on
    // the name and fails later, when it is opened.
    std::ofstream(folder + "/in/Drums/broken.wav") << "RIFF....WAVEjunk";
    // A link back up the tree is left alone.
    fs::create_directory_symlink("..", folder + "/in/Drums/Toms/up");
    // The path ends in a slash, yet the messages below must show single slashes.
    const AudioImportOutcome outcome = import({folder + "/in/Drums/"});
    // The folder's own files and those of its subfolder are both imported, and the two bad files
    // do not stop the run.
    EXPECT_EQ(outcome.importedNames, (std::vector<std::string>{"a", "t"})) << outcome.message;
    // a.wav, b.txt, broken.wav, Toms, t.wav and the link count; only the four files advance.
    EXPECT_EQ(outcome.total, 6);
    // Handled stays below total even when the import is complete, so the two being equal is no
    // sign of the end.
    EXPECT_EQ(outcome.handled, 4);
    EXPECT_NE(outcome.message.find("File " + folder + "/in/Drums/b.txt is not a WAV or AIF file, skipping it. "),
              std::string::npos)
        << outcome.message;
    EXPECT_NE(outcome.message.find("Cannot import sound " + folder + "/in/Drums/broken.wav: format may not be supported"),
              std::string::npos)
        << outcome.message;
    // For a folder import the dropped folder's name takes the place of the day, and its subfolders
    // are kept below it.
    EXPECT_TRUE(fs::is_regular_file(userFolder + "/Drums/a/a.db"));
    EXPECT_TRUE(fs::is_regular_file(userFolder + "/Drums/Toms/t/t.db"));
}

TEST_F(AudioImport, AnImportWhoseFileWasNotWrittenIsNotReportedAsDone)
{
    FailingCopyImporter importer(*database, userFolder, kDay);
    // The run reports the failure in its message and leaves the list of names empty; it does not
    // throw.
    const AudioImportOutcome outcome = importer.run({{wav("Kick.wav")}, 0, 1});
    EXPECT_TRUE(outcome.importedNames.empty());
    EXPECT_EQ(outcome.message, "Unable to add sound Kick: perhaps permission issues with /Soundsources/User/ folder.  ");
    // Nothing half-made stays behind: no records, no sound folder.
    ASSERT_NE(user(), nullptr);
    // The sound must be gone from memory as well as from disk. Either remainder would occupy the
    // name for a later import.
    EXPECT_EQ(user()->findMultisampleByName("Kick"), nullptr);
    EXPECT_EQ(user()->findSampledInstrumentByName("Kick"), nullptr);
    EXPECT_FALSE(fs::exists(userFolder + "/" + kDay + "/Kick"));
    // A later import takes the name again.
    EXPECT_EQ(import({folder + "/in/Kick.wav"}).importedNames, std::vector<std::string>{"Kick"});
}

TEST_F(AudioImport, WhenEveryNameUpToKick_8IsTakenTheFileIsNotImported)
{
    const std::string kick = wav("Kick.wav");
    // Nine imports use up the plain name and the suffixes _1 to _8, so the tenth finds nothing
    // free.
    for (int i = 0; i <= 8; ++i) ASSERT_EQ(import({kick}).importedNames.size(), 1u) << i;
    const AudioImportOutcome outcome = import({kick});
    EXPECT_TRUE(outcome.importedNames.empty());
    EXPECT_EQ(outcome.message, "Unable to import sound Kick: try changing the name of the AIF or WAV file, and repeat "
                               "the import process.  ");
    // The search for a name must end at 8: neither a record nor a folder with the next number may
    // appear.
    EXPECT_EQ(user()->findMultisampleByName("Kick_9"), nullptr);
    EXPECT_FALSE(fs::exists(userFolder + "/" + kDay + "/Kick_9"));
}

//==============================================================================
namespace
{
/** The top of the part editor's chain: every change that reaches it, in order. */
class ImportChainEnd : public GOControlListener
{
public:
    // Only tag and value are copied, so the record stays usable after the control is gone.
    void valueChanged(CDrawContext*, CControl* control) override
    {
        if (control != nullptr) changes.emplace_back(control->getTag(), control->getValue());
    }
    std::vector<std::pair<int, float>> changes;
};

class ChosenFiles : public DialogService
{
public:
    bool showMessageBox(GOFrame*, const char*, const char*, DialogButtons) override { return true; }
    // Opens no window: it notes what was asked for and answers at once with the prepared files. An
    // empty list acts like a cancelled chooser.
    std::vector<std::string> runFileSelector(GOFrame*, const FileSelectorRequest& request) override
    {
        requests.push_back(request);
        return chosen;
    }
    std::vector<std::string> chosen;
    std::vector<FileSelectorRequest> requests;
};

/** A part engine whose product data folder lies in the test's own folder. */
class PartInFolder : public SynthEngine
{
public:
    explicit PartInFolder(std::string folder)
        : SynthEngine(nullptr, 128, kPartParameterCount, true, kModEnvelope2Base, true, 4), dataFolder(std::move(folder))
    {
    }
    // Leads the editor's imports to the folder that the fixture's user library path points into.
    void getDataFolder(XjString& path) override { path = dataFolder.c_str(); }

private:
    std::string dataFolder;
};

// Adds a part engine and its editor to the import fixture, so that drops and chosen files take the
// full way: pool job, idle, then the load into the layer.
class PartEditorImport : public AudioImport
{
protected:
    void SetUp() override
    {
        AudioImport::SetUp();
        // Preferences come from the test's folder, so the remembered import folder does not mix
        // with the user's own settings.
        loadPreferences((folder + "/prefs.xml").c_str());
        // Built from the inside out: the engine gets the database made by the base fixture, and
        // the editor gets the engine. TearDown takes them apart in the opposite order.
        part = std::make_unique<PartInFolder>(folder + "/data");
        part->setSampleLoadService(database.get());
        pane = std::make_unique<KestrinEnginePane>(kPart, part.get(), &top);
    }
    void TearDown() override
    {
        // Jobs may still be using the database, so they are waited for before anything is
        // destroyed.
        ThreadPool::waitUntilAllThreadsIdle(SynthEnginePane::kJobKey);
        pane.reset();
        // Loads are cancelled while the engine and the database both still exist; the base fixture
        // drops the database afterwards.
        if (SoundsourceLoadController* loader = part->getSoundsourceLoader()) loader->cancelLoads(true);
        part.reset();
        AudioImport::TearDown();
    }
    /** Runs the editor's idle until the imports are shown (at most 10 s). */
    void idleUntilImported()
    {
        // At most 1000 rounds of 10 ms. With nothing pending the loop does not run at all.
        for (int i = 0; i < 1000 && pane->getCommands().importsPending() > 0; ++i)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            // The job only does the import; showing its result and loading the layer happen in
            // this call, so without it the count would never fall.
            pane->idle();
        }
        EXPECT_EQ(pane->getCommands().importsPending(), 0);
    }
    /** The drop area of layer on page. */
    LayerDropArea* dropArea(int page, int layer)
    {
        GOPane* shown = pane->getPage(page);
        // Looks at the page's direct controls only. The layer is compared too, because one page
        // can hold areas for several layers.
        for (int i = 0; shown != nullptr && i < shown->getNumControls(); ++i)
        {
            auto* area = dynamic_cast<LayerDropArea*>(shown->control(i));
            if (area != nullptr && area->getLayer() == layer) return area;
        }
        return nullptr;
    }
    float sentValue(int tag) const
    {
        // The last value sent for the tag wins, as the loop does not stop at a match. -1 means
        // that the tag was never sent, which the tests use to show that a layer was left alone.
        float value = -1.0f;
        for (const auto& [t, v] : top.changes)
            if (t == tag) value = v;
        return value;
    }

    static constexpr int kPart = 1;
    std::unique_ptr<SynthEngine> part;
    // Declared before the editor, which is given its address, and so destroyed after it.
    ImportChainEnd top;
    std::unique_ptr<KestrinEnginePane> pane;
};
} // namespace

TEST_F(PartEditorImport, AFileDroppedOnLayerCsAreaOfTheMainPageIsImportedAndLoadedIntoLayerC)
{
    const std::string kick = wav("Kick.wav");
    LayerDropArea* area = dropArea(SynthEnginePane::kMainPage, 2);
    ASSERT_NE(area, nullptr) << "the Main page has a drop area for layer C";
    CDragContainer drag;
    drag.addFile(kick);
    // A true result says that the drop was accepted, not that the import is finished; that is
    // still running on the pool.
    EXPECT_TRUE(area->onDrop(&drag, CPoint(0, 0)));
    idleUntilImported();

    // The editor was modal around the import, the layer switched to its sampled soundsource, and the first
    // imported sound loads into it.
    ASSERT_FALSE(top.changes.empty());
    // The modal signal must be the very first and the very last change, so every change of the
    // layer falls between the two.
    EXPECT_EQ(top.changes.front(), std::make_pair(int(kSignalTagModal), 1.0f));
    EXPECT_EQ(top.changes.back(), std::make_pair(int(kSignalTagModal), 0.0f));
    // The layer's source is the first parameter of its block, and it is sent as a converted
    // parameter value, not as the plain number.
    EXPECT_EQ(sentValue(ids::layerBase(kPart, 2)), intToParam(PartEditorCommands::kSampledSource));
    EXPECT_EQ(sentValue(ids::layerBase(kPart, 0)), -1.0f) << "layer A is left alone";
    SoundsourceEntry entry;
    part->getSoundsourceLoader()->getSlotDescriptor(2, entry, 0);
    EXPECT_STREQ(entry.name.getText(), "Kick");
    EXPECT_STREQ(entry.library.getText(), "User");

    XjString notice;
    // The import's message reaches the user through this slot of the engine. ASSERT stops the test
    // here if there is none, as the text would be unset.
    ASSERT_TRUE(part->takeMessage(PartEditorCommands::kNoticeSlot, notice));
    EXPECT_STREQ(notice.getText(), "1 file(s) successfully imported:   Kick. ");
}

TEST_F(PartEditorImport, AFileDroppedOnALayerPageGoesToThatLayerAndATextFileOnlyGivesTheNotice)
{
    LayerDropArea* area = dropArea(SynthEnginePane::kLayerAPage + 3, 3);
    ASSERT_NE(area, nullptr);
    std::ofstream(folder + "/in/notes.txt") << "text";
    CDragContainer drag;
    drag.addFile(folder + "/in/notes.txt");
    EXPECT_TRUE(area->onDrop(&drag, CPoint(0, 0)));
    // A file that cannot be imported still goes through the job and the idle, so the notice is not
    // there right after the drop.
    idleUntilImported();
    EXPECT_EQ(sentValue(ids::layerBase(kPart, 3)), -1.0f) << "nothing imported: the layer keeps its source";
    XjString notice;
    ASSERT_TRUE(part->takeMessage(PartEditorCommands::kNoticeSlot, notice));
    EXPECT_EQ(std::string(notice.getText()), "File " + folder + "/in/notes.txt is not a WAV or AIF file, skipping it. ");

    CDragContainer wave;
    wave.addFile(wav("Bell_A3.wav", 220.0));
    // The same area is used again: a drop that imported nothing must not block the next one.
    EXPECT_TRUE(area->onDrop(&wave, CPoint(0, 0)));
    idleUntilImported();
    EXPECT_EQ(sentValue(ids::layerBase(kPart, 3)), intToParam(PartEditorCommands::kSampledSource));
    SoundsourceEntry entry;
    part->getSoundsourceLoader()->getSlotDescriptor(3, entry, 0);
    EXPECT_STREQ(entry.name.getText(), "Bell_A3");
}

TEST_F(PartEditorImport, TheChooserOffersWavAndAifFilesRemembersTheirFolderAndImportsThem)
{
    ChosenFiles dialogs;
    // The service is set as a bare pointer to a local object, so it has to be cleared before the
    // test returns.
    DialogService::setCurrent(&dialogs);
    dialogs.chosen = {wav("One.wav"), wav("Two.wav", 330.0)};
    pane->getCommands().importUserAudio(1, 1);
    // Can be cleared at once because the chooser is answered inside the call above; only the
    // import itself runs later.
    DialogService::setCurrent(nullptr);
    ASSERT_EQ(dialogs.requests.size(), 1u);
    const FileSelectorRequest& request = dialogs.requests.front();
    EXPECT_EQ(request.title, "Select WAV or AIF files");
    EXPECT_EQ(request.extensions, (std::vector<std::string>{"wav", "aif", "aiff", "aifc"}));
    EXPECT_TRUE(request.multiple);
    idleUntilImported();

    XjString remembered;
    getPreference("XjEngine", "AudIm", remembered);
    // The folder of the chosen files is stored, without a file name and without a trailing slash.
    EXPECT_EQ(std::string(remembered.getText()), folder + "/in");
    SoundsourceEntry entry;
    part->getSoundsourceLoader()->getSlotDescriptor(1, entry, 0);
    EXPECT_STREQ(entry.name.getText(), "One") << "the first imported sound loads into layer B";
    XjString notice;
    ASSERT_TRUE(part->takeMessage(PartEditorCommands::kNoticeSlot, notice));
    EXPECT_STREQ(notice.getText(), "2 file(s) successfully imported:   One, Two. ");

    // Cancelled: nothing is imported and the editor is not made modal.
    top.changes.clear();
    // The test's dialog service is no longer set, so this call gets no files.
    pane->getCommands().importUserAudio(1, 1);
    EXPECT_TRUE(top.changes.empty());
    EXPECT_EQ(pane->getCommands().importsPending(), 0);
}

TEST_F(PartEditorImport, TheDropAreasDrawOnTheMainPageAndTheLayerPages)
{
    for (const double scale : {1.0, 1.2})
    {
        for (const int page : {int(SynthEnginePane::kMainPage), int(SynthEnginePane::kLayerAPage)})
        {
            // The page is shown before its area is looked up, so that the picture contains that
            // page and not another tab.
            pane->selectTab(page, false);
            LayerDropArea* area = dropArea(page, 0);
            ASSERT_NE(area, nullptr);
            auto image = widgettest::renderInPlace(*pane, scale);
            // These are unscaled coordinates. The count below leaves out a border of 2 for the
            // frame and wants more than a quarter of the area's scaled pixels: an area of 100 by
            // 40 at scale 1.2 needs more than 4000 * 1.44 / 4 = 1440.
            const CRect r = area->getViewSize();
            // The area's own fill shows inside its frame.
            EXPECT_GT(widgettest::countPixels(*image, CRect(r.left + 2, r.top + 2, r.right - 2, r.bottom - 2),
                                              CColor(30, 34, 40, 255), scale, 2),
                      int(r.getWidth() * r.getHeight() * scale * scale / 4))
                << "page " << page << " at " << scale;
            // The scale is written times ten, so the names end in 10 and 12 and contain no dot.
            widgettest::savePicture(*image, "part-drop-areas-page" + std::to_string(page) + "-" +
                                                 std::to_string(int(scale * 10)));
        }
    }
}

TEST_F(PartEditorImport, AnImportThatEndsAfterThePartEditorIsGoneTouchesNothingOfIt)
{
    CDragContainer drag;
    // Several files make the job long enough that it is likely still at work when the editor goes.
    for (const char* name : {"Late1.wav", "Late2.wav", "Late3.wav"}) drag.addFile(wav(name));
    ASSERT_TRUE(pane->getCommands().onFilesDropped(nullptr, &drag));
    // The editor closes while the job runs: the job finishes into its own state block.
    pane.reset();
    // The last sound's packed sample folder is the job's last file (at most 10 s).
    const std::string last = userFolder + "/" + kDay + "/Late3/Late3.db";
    // With the editor gone there is no idle and no pending count to ask, so the disk is watched
    // instead.
    for (int i = 0; i < 1000 && !fs::exists(last); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The file can appear shortly before the job returns, so its end is waited for as well before
    // the library is read.
    ThreadPool::waitUntilAllThreadsIdle(SynthEnginePane::kJobKey);
    ASSERT_NE(user(), nullptr);
    for (const char* name : {"Late1", "Late2", "Late3"})
        EXPECT_NE(user()->findMultisampleByName(name), nullptr) << name;
    XjString notice;
    // The notice is put up by the editor's idle and not by the job, so none may be waiting here.
    EXPECT_FALSE(part->takeMessage(PartEditorCommands::kNoticeSlot, notice)) << "no editor showed it";
}
