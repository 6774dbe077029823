// The part editor's audio import in the real editor of an in-process instance: a WAV file of a 440 Hz sine
// (written by sox) dropped by another program on layer A's drop area of part 1's Main page is imported into
// the library "User" and played by layer A at its pitch, also after a state save and restore. The page with
// its drop areas is written as a PNG at the product's magnification. The file compiles alone: Xlib's macros
// would reach the sources after it in a batch.

#include "tools/vst3-host/tests/InProcessEditorTest.h"

#include "engine/part/SoundsourceLoadController.h"
#include "engine/part/SynthEngine.h"
#include "foundation/ChoiceValues.h"
#include "gui/panes/master/KestrinMasterPane.h"
#include "gui/panes/master/MainMenuCommands.h"
#include "gui/panes/common/PartEditorCommands.h"
#include "gui/panes/part/SynthEnginePane.h"
#include "gui/toolkit/frame/DialogService.h"
#include "platform/gui/CDragContainer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>

// Last: Xlib defines macros (None, Bool, Status) that clash with other headers.
#include "gui/toolkit/tests/X11TestHelpers.h"

namespace
{
/** Part 1's layer A: its source parameter. */
constexpr int kLayerASource = 662 + 7;

/** The editor's dialogs while the test runs: notices are kept, the file selector chooses the given files. */
class AnsweredDialogs : public DialogService
{
public:
    AnsweredDialogs() { DialogService::setCurrent(this); }
    ~AnsweredDialogs() override { DialogService::setCurrent(nullptr); }
    bool showMessageBox(GOFrame*, const char* title, const char* text, DialogButtons) override
    {
        shown.push_back(std::string(title) + ": " + text);
        return true;
    }
    std::vector<std::string> runFileSelector(GOFrame*, const FileSelectorRequest& request) override
    {
        titles.push_back(request.title);
        return chosen;
    }
    std::vector<std::string> chosen, shown, titles;
};

/** A sine of hz written by sox as name.wav into the test program's cache folder (removed at exit); its path. */
std::string soxSine(const std::string& name, double hz)
{
    const std::filesystem::path wav = std::filesystem::path(std::getenv("XDG_CACHE_HOME")) / (name + ".wav");
    const std::string command = "sox -n -r 48000 -b 16 -c 1 '" + wav.string() + "' synth 2 sine " +
                                std::to_string(hz) + " vol 0.5 >/dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << "sox is needed: " << command;
    return wav.string();
}

/** Ticks the editor until the part editor's imports are shown (at most 10 s). */
bool tickUntilImported(KestrinVST3_Editor& editor, SynthEnginePane& pane)
{
    for (int i = 0; i < 1000 && pane.getCommands().importsPending() > 0; ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        editor.editorTick();
    }
    editor.editorTick();
    return pane.getCommands().importsPending() == 0;
}

/** The frequency key plays at through instance, where it is steady; 0 when it is silent. */
double pitchOf(Vst3HostPlugin& instance, int key)
{
    const Vst3HostRenderResult audio = renderNotes(instance, {{0, framesAt(0.4), key, 0.8f, 0}}, framesAt(0.5),
                                                   kListenBlock);
    if (rmsLevel(audio.left, framesOf(0.1), framesOf(0.2)) < 1e-3) return 0.0;
    return dominantFrequency(audio.left, framesOf(0.1), framesOf(0.2));
}

/** Waits (up to 20 s) until key plays at hz (1 %): loads run in the background. */
::testing::AssertionResult playsAt(Vst3HostPlugin& instance, int key, double hz)
{
    double heard = 0.0;
    for (int attempt = 0; attempt < 200; ++attempt)
    {
        heard = pitchOf(instance, key);
        if (std::fabs(heard / hz - 1.0) < 0.01) return ::testing::AssertionSuccess();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return ::testing::AssertionFailure() << "key " << key << " plays at " << heard << " Hz, not " << hz;
}
} // namespace

TEST_F(InProcessEditorTest, AWavFileDroppedOnLayerAIsImportedAndPlayedAtItsPitchAlsoAfterARestore)
{
    // A 440 Hz sine of a name of its own (the program's tests share one data folder) and no stated root: key 60.
    const std::string name = "DroppedSine" + std::to_string(getpid());
    const std::string wav = soxSine(name, 440.0);
    AnsweredDialogs dialogs;

    ASSERT_TRUE(loadListeningSine());
    EXPECT_TRUE(playsAt(*plugin, 69, 440.0)) << "the synthesized sine plays A4 at 440 Hz";
    Vst3HostEditorWindow window(*context);
    KestrinVST3_Editor* editor = openEditor(window);
    ASSERT_NE(editor, nullptr);
    KestrinMasterPane* top = editor->getMasterPane();
    ASSERT_NE(top, nullptr);
    top->selectTab(0);
    auto* pane = dynamic_cast<KestrinEnginePane*>(top->getPartPane(0));
    ASSERT_NE(pane, nullptr);
    pane->selectTab(SynthEnginePane::kMainPage, false);
    editor->getFrame()->idle();
    LayerDropArea* area = nullptr;
    GOPane* main = pane->getPage(SynthEnginePane::kMainPage);
    for (int i = 0; i < main->getNumControls() && area == nullptr; ++i)
        if (auto* a = dynamic_cast<LayerDropArea*>(main->control(i)); a != nullptr && a->getLayer() == 0) area = a;
    ASSERT_NE(area, nullptr) << "the Main page has layer A's drop area";

    // A file manager on a connection of its own drops the file on the area.
    Display* display = XOpenDisplay(sharedDisplay().getName().c_str());
    ASSERT_NE(display, nullptr);
    const Window peer = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 10, 10, 0, 0, 0);
    const CPoint at = inWindow(*editor, area->getViewSize()).getCenter();
    bool accepted = false;
    CDragContainer offered;
    offered.addFile(wav);
    EXPECT_TRUE(widgettest::dropFromPeer(display, *editor->getFrame(), peer, offered.toUriList(),
                                         int(at.x), int(at.y), &accepted));
    EXPECT_TRUE(accepted);
    XDestroyWindow(display, peer);
    XCloseDisplay(display);

    // The import runs on a pool job; the editor's ticks show its outcome and load the sound into layer A.
    ASSERT_TRUE(tickUntilImported(*editor, *pane)) << "the import ended";
    EXPECT_NE(std::find(dialogs.shown.begin(), dialogs.shown.end(),
                        "Notice: 1 file(s) successfully imported:   " + name + ". "),
              dialogs.shown.end())
        << "the import's notice";
    EXPECT_EQ(paramToInt(master().getParameter(kLayerASource)), PartEditorCommands::kSampledSource)
        << "layer A plays its sampled soundsource";
    auto* part = dynamic_cast<SynthEngine*>(master().getPart(0));
    ASSERT_NE(part, nullptr);
    SoundsourceEntry entry;
    part->getSoundsourceLoader()->getSlotDescriptor(0, entry, 0);
    EXPECT_EQ(std::string(entry.name.getText()), name);
    EXPECT_STREQ(entry.library.getText(), "User");
    // The sine's own pitch at its base key, a fifth higher a fifth up.
    EXPECT_TRUE(playsAt(*plugin, 60, 440.0));
    EXPECT_TRUE(playsAt(*plugin, 67, 440.0 * std::pow(2.0, 7.0 / 12.0)));
    const std::string png = std::string(NIMBRA_BUILD_DIR) + "/part-drop-areas-1.2.png";
    auto image = editor->getFrame()->renderToImage();
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(image->savePng(png));

    // Stored with the state: the synthesized sine comes back in between, the restore brings the import back.
    std::vector<char> state;
    ASSERT_TRUE(plugin->getState(state));
    ASSERT_TRUE(loadListeningSine());
    EXPECT_TRUE(playsAt(*plugin, 69, 440.0)) << "the synthesized sine again";
    ASSERT_TRUE(plugin->setState(state));
    settleAfterLoad(*plugin);
    EXPECT_TRUE(playsAt(*plugin, 60, 440.0)) << "after the restore";
    EXPECT_TRUE(playsAt(*plugin, 67, 440.0 * std::pow(2.0, 7.0 / 12.0))) << "after the restore";

    // The main menu's "User Audio" imports the chosen file into the current layer the same way.
    const std::string lowName = "ChosenSine" + std::to_string(getpid());
    dialogs.chosen = {soxSine(lowName, 220.0)};
    top->selectTab(0);
    top->runMenuCommand(MainMenuCommands::kUserAudio);
    EXPECT_EQ(dialogs.titles, std::vector<std::string>{"Select WAV or AIF files"});
    ASSERT_TRUE(tickUntilImported(*editor, *pane));
    part->getSoundsourceLoader()->getSlotDescriptor(0, entry, 0);
    EXPECT_EQ(std::string(entry.name.getText()), lowName);
    EXPECT_TRUE(playsAt(*plugin, 60, 220.0)) << "the chosen sine plays in layer A";
    window.close();
}
