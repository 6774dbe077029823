// Share packages through the real editor of an in-process instance: the standalone program's quick share
// packs the instance's multi into a package; dropped on the editor of an instance that plays something
// else, the package installs and its multi loads, and the instance plays as the one that shared it.

#include "tools/vst3-host/tests/IndexedEditorTest.h"
#include "tools/vst3-host/tests/BrowserEditorSupport.h"

#include "foundation/PackedArchive.h"
#include "foundation/WellKnownFolders.h"
#include "gui/panes/master/KestrinMasterPane.h"
#include "gui/panes/master/MultiBrowserPane.h"
#include "gui/panes/tests/ScriptedDialogs.h"
#include "platform/gui/CDragContainer.h"
#include "plugin/ProjectObjectIndex.h"
#include "tools/vst3-host/tests/HostTestSupport.h"

#include <filesystem>
#include <string>

namespace
{
namespace fs = std::filesystem;

class SharePackageEditorTest : public IndexedEditorTest
{
protected:
    /** Sends the standalone program's command through the processor and lets the editor take it. */
    void sendStandaloneCommand(KestrinVST3_Editor& editor) { sendStandaloneShareCommand(*plugin, editor); }
    std::string multiName() { return master().getMultiDescriptor().name.getText(); }
};

TEST_F(SharePackageEditorTest, AQuickSharedMultiDroppedOnTheEditorLoadsAndPlaysTheSame)
{
    // The instance's default multi, then the listening sine, which the share takes along.
    std::vector<char> defaultState;
    ASSERT_TRUE(plugin->getState(defaultState));
    const Vst3HostRenderResult plain = renderNotes(*plugin, listeningNote(), framesAt(0.5), kListenBlock);
    ASSERT_TRUE(loadListeningSine());
    buildIndexes();
    const Vst3HostRenderResult shared = renderNotes(*plugin, listeningNote(), framesAt(0.5), kListenBlock);
    expectTheSineAfterTheLoad(plain, shared);

    ScriptedDialogs dialogs;
    Vst3HostEditorWindow window(*context);
    KestrinVST3_Editor* editor = openEditor(window);
    ASSERT_NE(editor, nullptr);
    XjString local;
    getLocalAppDataPath(local, nullptr);
    const fs::path take = fs::path(local.getText()) / "Take 9";
    std::ofstream(fs::path(local.getText()) / KestrinMasterPane::kHandOffFile, std::ios::binary) << take.string();
    sendStandaloneCommand(*editor);
    const fs::path package = take.string() + ".nimbra";
    ASSERT_TRUE(fs::is_regular_file(package)) << "the quick share wrote its package";
    EXPECT_FALSE(fs::exists(take)) << "the staging folder is gone";

    // Another multi plays; the package dropped on the editor asks, installs and loads the shared multi.
    ASSERT_TRUE(plugin->setState(defaultState));
    EXPECT_NE(multiName(), "Take 9");
    clearArchiveCache();
    dialogs.asked.clear();
    CDragContainer drop;
    drop.addFile(package.string());
    EXPECT_TRUE(editor->getMasterPane()->onDrop(&drop, CPoint(600, 400)));
    ASSERT_FALSE(dialogs.asked.empty());
    EXPECT_EQ(dialogs.asked[0].rfind("Load?: Take 9\n\n", 0), 0u) << dialogs.asked[0];
    EXPECT_EQ(multiName(), "Take 9");
    window.close();

    const Vst3HostRenderResult loaded = renderNotes(*plugin, listeningNote(), framesAt(0.5), kListenBlock);
    expectTheSineAfterTheLoad(plain, loaded);
    // As loud and at the same pitch as the instance that shared it (the start phase may differ).
    const double sharedLevel = rmsLevel(shared.left, framesOf(0.15), framesOf(0.3));
    const double loadedLevel = rmsLevel(loaded.left, framesOf(0.15), framesOf(0.3));
    EXPECT_NEAR(toDecibels(loadedLevel / sharedLevel), 0.0, 0.5);
    EXPECT_NEAR(dominantFrequency(loaded.left, framesOf(0.1), framesOf(0.25)),
                dominantFrequency(shared.left, framesOf(0.1), framesOf(0.25)), 2.0);

    // And after a state save and restore over the default multi.
    std::vector<char> state;
    ASSERT_TRUE(plugin->getState(state));
    ASSERT_TRUE(plugin->setState(defaultState));
    ASSERT_TRUE(plugin->setState(state));
    EXPECT_EQ(multiName(), "Take 9");
    expectTheSineAfterTheLoad(plain, renderNotes(*plugin, listeningNote(), framesAt(0.5), kListenBlock));
    fs::remove(package);
}

TEST_F(SharePackageEditorTest, AnAudioFileDroppedOnTheTopPaneGetsTheDropNotice)
{
    ScriptedDialogs dialogs;
    Vst3HostEditorWindow window(*context);
    KestrinVST3_Editor* editor = openEditor(window);
    ASSERT_NE(editor, nullptr);
    const fs::path folder = makeTempFolder("nimbra-drop");
    std::ofstream(folder / "Kick.wav", std::ios::binary) << "RIFF";
    CDragContainer drop;
    drop.addFile((folder / "Kick.wav").string());
    // Far from every page's drop areas: the top pane's own handling answers.
    editor->getMasterPane()->onDrop(&drop, CPoint(2, 2));
    ASSERT_EQ(dialogs.asked.size(), 1u);
    EXPECT_EQ(dialogs.asked[0].rfind("Notice: This location only supports dropping Nimbra files.", 0), 0u);
    window.close();
    fs::remove_all(folder);
}
} // namespace
