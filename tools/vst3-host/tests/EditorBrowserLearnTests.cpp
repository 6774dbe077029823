// MIDI learn of a browser entry in the real editor of an in-process instance: a right click on a row of
// part 1's patch browser opens its learn menu, "MIDI CC Learn" arms the learn, a controller sent through
// the processor completes it and the row is marked; the learn survives a state save and restore, and the
// learned controller then loads the entry into part 1, which plays it.

#include "tools/vst3-host/tests/InProcessEditorTest.h"
#include "tools/vst3-host/tests/BrowserEditorSupport.h"

#include "content/index/SimpleProjectObjectIndex.h"
#include "control/MidiLearnManager.h"
#include "control/MidiLearnRecord.h"
#include "gui/browser/BrowserLearnMenu.h"
#include "gui/panes/master/KestrinMasterPane.h"
#include "gui/panes/part/PartBrowserPanes.h"
#include "gui/panes/part/SynthEnginePane.h"
#include "gui/toolkit/controls/GOListControl.h"
#include "gui/toolkit/text/GOTextList.h"
#include "plugin/ProjectObjectIndex.h"
#include "tools/vst3-host/tests/HostTestSupport.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "tools/vst3-host/tests/PopupMenuUser.h"

namespace
{
class BrowserLearnEditorTest : public InProcessEditorTest
{
protected:
    void TearDown() override
    {
        InProcessEditorTest::TearDown();
        ZuzavUvivurEngine::releaseSearchIndexes();
        ObjectIndexBuilder::setInstance(nullptr);
    }
};

constexpr int kLearnCc = 23;
} // namespace

TEST_F(BrowserLearnEditorTest, AControllerLearnedOnABrowserRowLoadsThatPatchAlsoAfterAStateRestore)
{
    namespace fs = std::filesystem;
    ASSERT_TRUE(loadListeningSine());
    auto& part = *static_cast<KestrinEngine*>(master().getPart(0));
    XjString data;
    KestrinEngine::getProductDataFolder(data);
    writeSineLibrary(part, fs::path(data.getText()) / "Settings Library");
    ASSERT_TRUE(loadMulti(*plugin, [](KestrinMasterEngine&) {}));
    const Vst3HostRenderResult before = renderNotes(*plugin, listeningNote(), framesAt(0.5), kListenBlock);
    ObjectIndexBuilder::installLibraryBuilder();
    ZuzavUvivurEngine::releaseSearchIndexes();
    master().buildSearchIndexes();
    ASSERT_TRUE(master().waitForSearchIndexes());

    Vst3HostEditorWindow window(*context);
    KestrinVST3_Editor* editor = openEditor(window);
    ASSERT_NE(editor, nullptr);
    SynthPartBrowserPane* browser = showPartOneBrowser(*editor);
    ASSERT_NE(browser, nullptr);
    auto* partEditor = dynamic_cast<SynthEnginePane*>(editor->getMasterPane()->getPartPane(0));
    CFrame* frame = editor->getFrame();
    GOTextList* rows = browser->getList()->getList();
    int row = -1;
    char text[256];
    for (int i = 0; i < rows->getLineCount(); ++i)
    {
        rows->getLineText(i, text, sizeof(text));
        if (std::string(text) == "Clean Sine Tone") row = i;
    }
    ASSERT_GE(row, 0);

    // Right-click the row and choose "MIDI CC Learn" (the second entry) with the keyboard.
    const CRect& box = rows->getViewSize();
    const CRect rowBox(box.left + 10, box.top + 2 + row * rows->getLineHeight(), box.left + 120,
                       box.top + 2 + (row + 1) * rows->getLineHeight());
    {
        GOContextualMenu* menu = browser->getLearnMenu()->getMenu();
        const CMenuItem* current = menu->getCurrent();
        const int start = current != nullptr && current->isSelectable() ? menu->getCurrentIndex() : -1;
        std::vector<PopupMenuUser::Key> keys;
        for (int i = start + 1; i <= 1; ++i)
            keys.push_back(PopupMenuUser::Key::down);
        keys.push_back(PopupMenuUser::Key::enter);
        PopupMenuUser user(sharedDisplay().getName(), window.getWindowId(), keys);
        frame->injectMouseDown(inWindow(*editor, rowBox).getCenter(), kRButton);
        ASSERT_TRUE(user.finish()) << "the learn menu opened over the row";
    }

    const auto send = [&](int value)
    {
        plugin->getParameterChanges().set(midiControllerParameter(*plugin, 0, kLearnCc), 0, value / 127.0);
        ASSERT_EQ(plugin->process(kListenBlock), Steinberg::kResultOk);
        editor->editorTick();
        partEditor->idle();
    };
    send(100); // completes the learn
    MidiLearnManager& learns = *master().getMidiLearnManager();
    const LearnEntry sine{XjString("Clean Sine Tone"), XjString("Core Library")};
    MidiParamCtrlTableEntry learned;
    ASSERT_GE(learns.findLearn(BrowserLearnId::kPatch, -1, -1, -1, kLearnController, &sine, 0, &learned), 0)
        << "part 1's patch browser learned controller 23 for the row's patch";
    EXPECT_EQ(learned.controller, kLearnCc);
    browser->idle();
    EXPECT_EQ(browser->getLearnMenu()->getMarkedNames(), std::vector<std::string>{"Clean Sine Tone"});
    window.close();

    // The learn is part of the state the host keeps.
    std::vector<char> state;
    ASSERT_TRUE(plugin->getState(state));
    learns.clearLearns(false, true);
    ASSERT_LT(learns.findLearn(BrowserLearnId::kPatch, -1, -1, -1, -1, &sine, 0), 0);
    ASSERT_TRUE(plugin->setState(state));
    ASSERT_GE(learns.findLearn(BrowserLearnId::kPatch, -1, -1, -1, kLearnController, &sine, 0), 0)
        << "the learn came back with the state";

    // The learned controller, pressed fully (a button sends 127), loads the patch into part 1.
    plugin->getParameterChanges().set(midiControllerParameter(*plugin, 0, kLearnCc), 0, 1.0);
    ASSERT_EQ(plugin->process(kListenBlock), Steinberg::kResultOk);
    std::string loaded;
    for (int i = 0; i < 500 && loaded != "Clean Sine Tone"; ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_EQ(plugin->process(kListenBlock), Steinberg::kResultOk);
        master().waitForEntryLoads();
        XjString identity;
        part.getPatchIdentity(identity, nullptr);
        loaded = identity.getText() != nullptr ? identity.getText() : "";
    }
    EXPECT_EQ(loaded, "Clean Sine Tone");
    const Vst3HostRenderResult after = renderNotes(*plugin, listeningNote(), framesAt(0.5), kListenBlock);
    expectTheSineAfterTheLoad(before, after);
}
