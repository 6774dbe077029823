// What the real editor of an in-process instance does when it opens: the default multi's upgrade asked and
// installed, and heard in a new instance (level and pitch); a newer default multi left byte for byte; and
// the Main page showing the picture of the part's patch, checked in its pixels.

#include "tools/vst3-host/tests/BrowserEditorSupport.h"
#include "tools/vst3-host/tests/HostTestSupport.h"
#include "tools/vst3-host/tests/InProcessEditorTest.h"

#include "content/index/SimpleLibraryObjectIndex.h"
#include "content/index/SimpleProjectObjectIndex.h"
#include "foundation/ObjectArchive.h"
#include "gui/panes/master/MainMenuCommands.h"
#include "gui/panes/layer/OscMainZoomPane.h"
#include "gui/panes/part/PartBrowserPanes.h"
#include "gui/panes/part/PartMainPage.h"
#include "gui/panes/part/SynthEnginePane.h"
#include "gui/panes/tests/ScriptedDialogs.h"
#include "gui/toolkit/images/GOCanvasWithBitmapFromDiskFile.h"
#include "gui/toolkit/tests/WidgetTestHelpers.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace StartupChecksEditor
{
namespace fs = std::filesystem;

/** Layer A's semitone transposition (a stored n plays 24 - n semitones). */
constexpr int kLayerATranspose = 7 + OscMainZoomPane::kSemitones;

std::string readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

/** Writes the multi that setup makes to path, with vers as its version text. */
void writeMultiFile(const std::string& path, const MultiSetup& setup, const char* vers)
{
    XjString text;
    {
        KestrinMasterEngine maker(nullptr);
        maker.initialize(nullptr);
        setup(maker);
        maker.getMultiDescriptor().name = "Default";
        // The document itself: a fresh engine's chunk would be the default multi file.
        ObjectArchive archive(&text);
        ArchiveElement root;
        archive.openForWrite(root);
        maker.archiveContents(root, 0, true, nullptr);
        archive.close();
        maker.cleanup();
    }
    std::string bytes(text.getText());
    const size_t at = bytes.find("vers=\"");
    ASSERT_NE(at, std::string::npos);
    bytes.replace(at + 6, bytes.find('"', at + 6) - at - 6, vers);
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

/** The listening sine on part 1, transposed by layer A's stored semitone value (24: none), at master gain. */
MultiSetup sineMulti(int semitoneValue, float gain)
{
    return [semitoneValue, gain](KestrinMasterEngine& m)
    {
        auto& part = *static_cast<KestrinEngine*>(m.getPart(0));
        makeListeningSine(part);
        part.setParameter(kLayerATranspose, intToParam(semitoneValue));
        m.setParameter(115, gain);
    };
}

class StartupChecksEditorTest : public InProcessEditorTest
{
protected:
    void SetUp() override
    {
        InProcessEditorTest::SetUp();
        XjString path;
        master().getDefaultMultiPath(path, 0);
        userFile = path.getText();
        master().getDefaultMultiPath(path, 2);
        factoryFile = path.getText();
        factoryBefore = readBytes(factoryFile);
        fs::remove(userFile);
    }
    void TearDown() override
    {
        InProcessEditorTest::TearDown();
        // The part editors' browsers browse the patch index until the editor is gone.
        SynthPartBrowserPane::setPatchIndex(nullptr);
        patchIndex.reset();
        // The data folder serves the whole program: its default multis are put back as they were.
        fs::remove(userFile);
        if (factoryBefore.empty())
            fs::remove(factoryFile);
        else
            std::ofstream(factoryFile, std::ios::binary) << factoryBefore;
    }
    static double pitchOf(Vst3HostPlugin& instance)
    {
        const Vst3HostRenderResult audio = renderNotes(instance, listeningNote(), framesAt(0.5), kListenBlock);
        return dominantFrequency(audio.left, framesOf(0.1), framesOf(0.25));
    }
    static long upgradeQuestions(const ScriptedDialogs& dialogs)
    {
        return std::count_if(dialogs.asked.begin(), dialogs.asked.end(), [](const std::string& shown)
                             { return shown.find("default multi detected") != std::string::npos ||
                                      shown.find("Keep your original") != std::string::npos; });
    }

    std::string userFile, factoryFile, factoryBefore;
    /** The patch index a test hands the part editors; it outlives the editor. */
    std::unique_ptr<SimpleProjectObjectIndex> patchIndex;
};

TEST_F(StartupChecksEditorTest, AnOlderDefaultMultiIsUpgradedAndANewInstancePlaysTheFactorySound)
{
    // The factory sound: the sine an octave up at full master gain, measured before any default file is
    // written (a fresh engine's chunk is the default multi).
    Vst3HostPlugin reference(*context);
    ASSERT_TRUE(loadMulti(reference, sineMulti(12, 1.0f)));
    const double factoryLevel = listeningLevel(reference);
    const double factoryPitch = pitchOf(reference);
    ASSERT_GT(factoryLevel, 1e-3);
    ASSERT_NEAR(factoryPitch, 880.0, 5.0);

    writeMultiFile(factoryFile, sineMulti(12, 1.0f), "9.0.0");
    writeMultiFile(userFile, sineMulti(24, 0.4f), "1.0.0");
    restartInstance();
    ASSERT_TRUE(master().isPlayingDefaultMulti());
    ASSERT_NEAR(pitchOf(*plugin), 440.0, 5.0) << "the instance starts with the user's older default multi";
    ASSERT_LT(toDecibels(listeningLevel(*plugin) / factoryLevel), -3.0);

    // The editor opens, asks the six questions; keeping the learns installs the factory multi with them.
    ScriptedDialogs dialogs;
    dialogs.answer = true;
    Vst3HostEditorWindow window(*context);
    KestrinVST3_Editor* editor = openEditor(window);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(upgradeQuestions(dialogs), 6);
    EXPECT_GT(writeEditorPng(*editor, "startup-upgraded-default-multi.png"), 0);
    window.close();
    EXPECT_NEAR(pitchOf(*plugin), factoryPitch, 3.0) << "the running instance plays the installed multi";
    EXPECT_STREQ(master().getDefaultMultiVersion().getText(), "9.0.0");
    XjString version;
    ZuzavUvivurEngine::readMultiVersion(userFile.c_str(), version);
    EXPECT_EQ(std::string(version.getText()).rfind("vers=\"9.0.0\"", 0), 0u);

    // A new instance starts from the installed default multi: the factory's pitch and level.
    Vst3HostPlugin next(*context);
    ASSERT_TRUE(startWithDefaultMulti(next, userFile));
    EXPECT_NEAR(pitchOf(next), factoryPitch, 3.0);
    EXPECT_NEAR(toDecibels(listeningLevel(next) / factoryLevel), 0.0, 0.5);
}

TEST_F(StartupChecksEditorTest, NothingKeptCopiesTheFactoryFileAndANewerOneIsLeftByteForByte)
{
    // All answered no: the factory file is copied over the user's.
    writeMultiFile(factoryFile, sineMulti(12, 1.0f), "9.0.0");
    writeMultiFile(userFile, sineMulti(24, 0.4f), "1.0.0");
    restartInstance();
    {
        ScriptedDialogs dialogs;
        dialogs.answer = false;
        Vst3HostEditorWindow window(*context);
        ASSERT_NE(openEditor(window), nullptr);
        EXPECT_EQ(upgradeQuestions(dialogs), 6);
        window.close();
    }
    EXPECT_EQ(readBytes(userFile), readBytes(factoryFile));

    // The user's default multi is newer than the factory's: nothing is asked and nothing written.
    writeMultiFile(userFile, sineMulti(24, 0.4f), "9.5.1");
    const std::string newer = readBytes(userFile);
    restartInstance();
    ASSERT_TRUE(master().isPlayingDefaultMulti());
    ScriptedDialogs dialogs;
    Vst3HostEditorWindow window(*context);
    ASSERT_NE(openEditor(window), nullptr);
    EXPECT_EQ(upgradeQuestions(dialogs), 0);
    window.close();
    EXPECT_EQ(readBytes(userFile), newer);
    EXPECT_NEAR(pitchOf(*plugin), 440.0, 5.0) << "the instance keeps the user's sound";
}

TEST_F(StartupChecksEditorTest, TheMainPageShowsThePictureOfThePartsPatch)
{
    const fs::path folder = makeTempFolder("nimbra-part-picture");
    auto& part = *static_cast<KestrinEngine*>(master().getPart(0));
    // A patch of the library "Core Library", as the library's own patches name it.
    const fs::path library = folder / "Patches" / "Factory" / "Core Library";
    fs::create_directories(library / "Keys");
    const fs::path patch = library / "Keys" / "Clean Sine Tone.prt_nbr";
    ASSERT_EQ(part.savePatchFile(patch.c_str(), "Core Library"), 1);
    // The part plays an unnamed sound when the editor opens: no entry, no names from the save.
    part.getEntryDescriptor().name = "";
    part.getEntryDescriptor().library = "";
    part.setSourceNames("", "");
    part.setProgramName(part.getCurrentProgram(), "");
    const fs::path picturePath = library / "Keys" / "Clean Sine Tone.jpg";
    ASSERT_TRUE(widgettest::writeJpegWithCjpeg(picturePath.string(), 125, 125, 200, 60, 40))
        << "cjpeg is needed (libjpeg-turbo-progs)";
    patchIndex = makeCorePatchIndex(library);
    SynthPartBrowserPane::setPatchIndex(patchIndex.get());

    ScriptedDialogs dialogs;
    dialogs.answer = false;
    Vst3HostEditorWindow window(*context);
    KestrinVST3_Editor* editor = openEditor(window);
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(dialogs.asked.empty()) << "the product's folder is in place: nothing is asked";
    auto* partEditor = dynamic_cast<SynthEnginePane*>(editor->getMasterPane()->getPartPane(0));
    ASSERT_NE(partEditor, nullptr);
    partEditor->selectTab(SynthEnginePane::kMainPage, false);
    context->runFor(20);
    auto* mainPage = dynamic_cast<PerPartMainPane*>(partEditor->getPage(SynthEnginePane::kMainPage));
    ASSERT_NE(mainPage, nullptr);
    GOCanvasWithBitmapFromDiskFile* picture = mainPage->getPatchImage();
    ASSERT_NE(picture, nullptr);
    EXPECT_NE(std::string(picture->getImagePath().getText()), picturePath.string());

    // The patch is loaded as the browser loads it; the part editor hears of it on its next tick.
    part.setPatchExtension("prt_nbr");
    ASSERT_EQ(part.loadPatchFromFile(patch.c_str(), "Core Library", SynthPartBrowserPane::kBrowserLoadMask), 1);
    for (int i = 0; i < 100 && !(picture->getImagePath().getLength() > 0 && picture->isLoaded() &&
                                 std::string(picture->getImagePath().getText()) == picturePath.string());
         ++i)
        context->runFor(20);
    ASSERT_EQ(std::string(picture->getImagePath().getText()), picturePath.string());
    ASSERT_TRUE(picture->isLoaded());
    ASSERT_TRUE(picture->isVisible());

    const auto image = widgettest::renderInPlace(*picture);
    const CRect& area = picture->getViewSize();
    const CColor red{200, 60, 40, 255};
    int matching = 0, probes = 0;
    for (double fy = 0.2; fy < 0.85; fy += 0.15)
        for (double fx = 0.2; fx < 0.85; fx += 0.15)
        {
            ++probes;
            matching += widgettest::near(widgettest::pixelAt(*image, area.left + fx * area.width(),
                                                             area.top + fy * area.height()),
                                         red, 12)
                            ? 1
                            : 0;
        }
    EXPECT_EQ(matching, probes);
    for (double scale : {1.0, 1.2})
    {
        CFrame::setMagnification(scale);
        EXPECT_GT(writeEditorPng(*editor, "main-page-patch-picture-" + std::to_string(int(scale * 10)) + ".png"), 0);
    }
    window.close();
    fs::remove_all(folder);
}
} // namespace StartupChecksEditor
