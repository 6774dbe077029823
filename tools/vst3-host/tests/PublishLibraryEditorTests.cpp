// "Publish Library" through the real editor of an in-process instance: the main menu opened with Alt held
// offers the user's libraries; the chosen one is packed into the file chosen in the save dialog. Without the
// library on disk, the instance started afresh installs that package from a drop on its editor, and its part
// plays the installed patch as it played before (level and pitch), also restored into a second instance.

#include "tools/vst3-host/tests/BrowserEditorSupport.h"
#include "tools/vst3-host/tests/HostTestSupport.h"
#include "tools/vst3-host/tests/IndexedEditorTest.h"
#include "tools/vst3-host/tests/PublishedLibraryEditorTest.h"
#include "tools/vst3-host/tests/PopupMenuUser.h"

#include "engine/part/SynthEngine.h"
#include "foundation/PackedArchive.h"
#include "gui/panes/master/KestrinMasterPane.h"
#include "gui/panes/master/MasterPublishCommands.h"
#include "gui/panes/master/MultiBrowserPane.h"
#include "gui/panes/part/PartBrowserPanes.h"
#include "gui/panes/tests/ScriptedDialogs.h"
#include "gui/toolkit/menus/GOHierMenu.h"
#include "platform/gui/CButtonState.h"
#include "platform/gui/CDragContainer.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace PublishLibraryEditor
{
namespace fs = std::filesystem;

using PublishLibraryEditorTest = PublishedLibraryEditorTest;

TEST_F(PublishLibraryEditorTest, APublishedLibraryInstallsFromItsPackageAndPlaysTheSame)
{
    ScriptedDialogs dialogs;
    std::vector<char> defaultState;
    ASSERT_TRUE(plugin->getState(defaultState));
    Vst3HostEditorWindow window(*context);
    double loud = 0.0;
    KestrinVST3_Editor* editor = openListeningEditor(window, loud);
    ASSERT_NE(editor, nullptr);
    const Vst3HostRenderResult published = listen(*plugin);

    // Part 1's sine saved into the user library "Zephyr Sounds" (named to sort last), then indexed.
    const fs::path library = savePartOneInUserLibrary("Zephyr");
    ASSERT_FALSE(library.empty());
    const std::vector<std::string> libraries = MasterPublishCommands::publishableLibraries(
        nullptr, SynthPartBrowserPane::findPatchIndex().get());
    ASSERT_FALSE(libraries.empty());
    ASSERT_EQ(libraries.back(), "Zephyr Sounds");

    // The main menu opened with Alt held ends in the libraries; the last one is chosen with the keyboard
    // and the save dialog answers with the package's place.
    const fs::path shelf = makeTempFolder("nimbra-publish");
    const fs::path package = shelf / "Zephyr Sounds.nimbra";
    dialogs.chosen = package.string();
    GOHierMenu& menu = *editor->getMasterPane()->getMainMenu();
    using Key = PopupMenuUser::Key;
    PopupMenuUser user(sharedDisplay().getName(), window.getWindowId(), {Key::end, Key::right, Key::end, Key::enter});
    editor->getFrame()->injectMouseDown(inWindow(*editor, menu.getViewSize()).getCenter(), kLButton | kAlt);
    ASSERT_TRUE(user.finish());
    context->runFor(30);
    ASSERT_FALSE(dialogs.asked.empty());
    EXPECT_EQ(dialogs.asked.front().rfind("Caution: Please respect all copyrights", 0), 0u) << dialogs.asked.front();
    EXPECT_EQ(std::count(dialogs.asked.begin(), dialogs.asked.end(), "Notice: Library has been published."), 1)
        << dialogs.asked.back();
    ASSERT_EQ(dialogs.requests.size(), 1u);
    EXPECT_EQ(dialogs.requests[0].title, "Where do you want the published library stored?");
    EXPECT_EQ(dialogs.requests[0].proposedName, "Zephyr Sounds.nimbra");
    ASSERT_TRUE(fs::is_regular_file(package)) << "the package is the chosen file";
    EXPECT_FALSE(fs::exists(shelf / "Zephyr Sounds")) << "its building folder is gone";
    window.close();

    // Elsewhere the library is not there: only the package carries it. The instance starts afresh (its
    // default multi) and installs the package dropped on its editor.
    fs::remove_all(library);
    clearArchiveCache();
    ASSERT_TRUE(plugin->setState(defaultState));
    Vst3HostEditorWindow otherWindow(*context);
    KestrinVST3_Editor* otherEditor = openEditor(otherWindow);
    ASSERT_NE(otherEditor, nullptr);
    dialogs.asked.clear();
    CDragContainer drop;
    drop.addFile(package.string());
    EXPECT_TRUE(otherEditor->getMasterPane()->onDrop(&drop, CPoint(600, 400)));
    ASSERT_FALSE(dialogs.asked.empty());
    EXPECT_EQ(dialogs.asked[0], "Install?: This package (Zephyr Sounds) contains 1 patch.  Do you wish to install these?");
    const fs::path installed = library / "Leads" / "Zephyr Sine.prt_nbr";
    ASSERT_TRUE(fs::is_regular_file(installed)) << "installed as a library of its own";
    otherWindow.close();

    SynthEngine* otherPart = partOf(*plugin, 0);
    ASSERT_NE(otherPart, nullptr);
    ASSERT_EQ(otherPart->loadPatchFromFile(installed.c_str(), "Zephyr Sounds", static_cast<int>(0xdfffffff)), 1);
    expectPlaysAs(published, *plugin, 0, "the installed patch");
    Vst3HostPlugin restored(*context);
    ASSERT_TRUE(restoreInto(*plugin, restored));
    expectPlaysAs(published, restored, 0, "after a restore");
    fs::remove_all(shelf);
}
} // namespace PublishLibraryEditor
