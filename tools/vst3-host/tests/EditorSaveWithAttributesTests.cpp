// Projects, tags and "Save Patch As" in the real editor of an in-process instance: the patch of part 1 saved with its tags into
// a category folder of the user's library, found again in part 1's browser by that category, loaded and
// heard, and heard again after a state save and restore. The file compiles alone: Xlib's macros would reach
// the sources after it in a batch.

#include "tools/vst3-host/tests/TagEditingEditorTest.h"
#include "tools/vst3-host/tests/BrowserEditorSupport.h"

#include "content/index/IndexFileRewrites.h"
#include "content/index/SimpleLibraryObjectIndex.h"
#include "content/index/SimpleProjectObjectIndex.h"
#include "gui/browser/EditTagsPane.h"
#include "gui/browser/ProjectNameList.h"
#include "gui/browser/SaveWithAttributesPane.h"
#include "gui/panes/KestrinMasterPane.h"
#include "gui/panes/MainMenuCommands.h"
#include "gui/panes/PartBrowserPanes.h"
#include "gui/panes/SynthEnginePane.h"
#include "gui/toolkit/DialogService.h"
#include "gui/toolkit/GOKickButton.h"
#include "gui/toolkit/GOListControl.h"
#include "gui/toolkit/GOTextDisplay.h"
#include "gui/toolkit/GOTextList.h"
#include "plugin/ProjectObjectIndex.h"
#include "tools/vst3-host/tests/PopupMenuUser.h"

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

// Last: Xlib defines macros (None, Bool, Status) that clash with other headers.
#include "tools/vst3-host/tests/EditorSearchInput.h"

TEST_F(SaveWithAttributesEditorTest, APatchSavedWithItsTagsIsFoundByItsCategoryLoadedAndHeard)
{
    namespace fs = std::filesystem;
    const fs::path folder = makeTempFolder("nimbra-save-with-attributes");
    ASSERT_TRUE(loadListeningSine());
    auto& part = *static_cast<KestrinEngine*>(master().getPart(0));
    const fs::path factory = writeSineLibrary(part, folder);
    const fs::path user = folder / "Patches" / "User" / "My Sounds";
    fs::create_directories(user / "Leads");
    useLibraries(factory, user);
    const fs::path saved = user / "Leads" / "Saved Sine.prt_nbr";

    // Part 1 plays the sine: "Save Patch As" saves it into the user's "Leads" folder with a tag added.
    {
        SaveChooser dialogs(saved.string());
        Vst3HostEditorWindow window(*context);
        KestrinVST3_Editor* editor = openEditor(window);
        ASSERT_NE(editor, nullptr);
        EditorSearchInput input(*editor);
        ASSERT_TRUE(input.isOpen());
        editor->getMasterPane()->selectTab(0);
        editor->getMasterPane()->runMenuCommand(MainMenuCommands::kSavePatchAs);
        SynthEnginePane* partEditor = partOneEditor(*editor);
        ASSERT_NE(partEditor, nullptr);
        auto* browser = dynamic_cast<SynthPartBrowserPane*>(partEditor->getBuiltPage(SynthEnginePane::kBrowserPage));
        ASSERT_NE(browser, nullptr);
        SaveWithAttributesPane& save = *browser->getSavePane();
        EXPECT_EQ(dialogs.titles, (std::vector<std::string>{"Save Patch - Select Category Folder"}));
        ASSERT_TRUE(save.isShown()) << "the tags show for the save";
        EXPECT_STREQ(save.getCategoryLabel()->getTextPointer(), "Leads");
        EXPECT_STREQ(save.getNameField()->getTextPointer(), "Saved Sine");
        save.addType("Mood");
        save.setValueOfSelectedType("Bright", true);
        editor->getFrame()->renderToImage();
        input.click(save.getSaveArea()->getViewSize());
        EXPECT_FALSE(save.isShown());
        EXPECT_TRUE(dialogs.shown.empty()) << dialogs.shown.front();
        window.close();
    }
    ASSERT_TRUE(fs::is_regular_file(saved));
    XjString attributes;
    int start = 0, end = 0;
    ASSERT_TRUE(readAttributeTextFromFile(saved.c_str(), attributes, start, end));
    EXPECT_NE(std::string(attributes.getText()).find("Mood=Bright;"), std::string::npos) << attributes.getText();

    // Another sound in part 1; then the saved patch is found by its category and chosen.
    ASSERT_TRUE(loadMulti(*plugin, [](KestrinMasterEngine&) {}));
    const Vst3HostRenderResult before = renderNotes(*plugin, listeningNote(), framesAt(0.5), kListenBlock);
    {
        Vst3HostEditorWindow window(*context);
        KestrinVST3_Editor* editor = openEditor(window);
        ASSERT_NE(editor, nullptr);
        SynthEnginePane* partEditor = partOneEditor(*editor);
        ASSERT_NE(partEditor, nullptr);
        SynthPartBrowserPane* browser = showBrowser(*partEditor);
        ASSERT_NE(browser, nullptr);
        // Column 1 shows the categories; choosing "Leads" lists what lies there.
        browser->setColumnAttribute(1, "Category");
        browser->runQuery(0, true);
        ASSERT_TRUE(browser->waitForQuery(10000));
        browser->selectColumnValue(1, "Leads");
        ASSERT_TRUE(browser->waitForQuery(10000));
        GOTextList* rows = browser->getList()->getList();
        ASSERT_EQ(rows->getLineCount(), 1);
        char name[256];
        rows->getLineText(0, name, sizeof(name));
        EXPECT_STREQ(name, "Saved Sine");
        editor->getFrame()->renderToImage();
        EditorSearchInput input(*editor);
        ASSERT_TRUE(input.isOpen());
        const CRect& box = rows->getViewSize();
        input.click(CRect(box.left + 10, box.top + 2, box.left + 120, box.top + rows->getLineHeight()));
        waitForTheLoad(*partEditor);
        XjString loaded;
        part.getPatchIdentity(loaded, nullptr);
        EXPECT_STREQ(loaded.getText(), "Saved Sine");
        window.close();
    }
    const Vst3HostRenderResult after = renderNotes(*plugin, listeningNote(), framesAt(0.5), kListenBlock);
    expectTheSineAfterTheLoad(before, after);

    // A state save and restore over another sound brings the saved patch back.
    std::vector<char> state;
    ASSERT_TRUE(plugin->getState(state));
    ASSERT_TRUE(loadMulti(*plugin, [](KestrinMasterEngine&) {}));
    ASSERT_TRUE(plugin->setState(state));
    settleAfterLoad(*plugin);
    const Vst3HostRenderResult restored = renderNotes(*plugin, listeningNote(), framesAt(0.5), kListenBlock);
    expectTheSineAfterTheLoad(before, restored);
    fs::remove_all(folder);
}

TEST_F(SaveWithAttributesEditorTest, AnEntryMarkedIntoAProjectAndTaggedIsFoundAgainByEach)
{
    namespace fs = std::filesystem;
    using Key = PopupMenuUser::Key;
    fs::path factory, user;
    const fs::path folder = useSineAndUserLibraries("nimbra-project-editor", factory, user);
    ASSERT_FALSE(HasFailure());
    ProjectNameList::clear();

    SaveChooser dialogs("");
    Vst3HostEditorWindow window(*context);
    KestrinVST3_Editor* editor = openEditor(window);
    ASSERT_NE(editor, nullptr);
    SynthEnginePane* partEditor = partOneEditor(*editor);
    ASSERT_NE(partEditor, nullptr);
    SynthPartBrowserPane* browser = showBrowser(*partEditor);
    ASSERT_NE(browser, nullptr);
    CFrame* frame = editor->getFrame();
    frame->renderToImage();
    EditorSearchInput input(*editor);
    ASSERT_TRUE(input.isOpen());
    Display* keys = XOpenDisplay(sharedDisplay().getName().c_str());
    ASSERT_NE(keys, nullptr);
    const auto type = [&](const char* text)
    {
        for (const char* c = text; *c != 0; ++c)
        {
            const char one[2] = {*c, 0};
            x11test::sendKey(keys, frame->getWindow(), XStringToKeysym(one));
        }
        x11test::sendKey(keys, frame->getWindow(), XStringToKeysym("Return"));
        XSync(keys, False);
        frame->handleEvents();
    };
    const auto chooseInProjectMenu = [&](std::vector<Key> walk)
    {
        PopupMenuUser menuUser(sharedDisplay().getName(), window.getWindowId(), std::move(walk));
        input.click(browser->getProjectMenu()->getViewSize());
        return menuUser.finish();
    };
    GOTextList* rows = browser->getList()->getList();
    const auto rowTexts = [&]
    {
        std::vector<std::string> texts;
        char name[256];
        for (int i = 0; i < rows->getLineCount(); ++i)
        {
            rows->getLineText(i, name, sizeof(name));
            texts.emplace_back(name);
        }
        return texts;
    };
    ASSERT_EQ(rowTexts(), (std::vector<std::string>{"Clean Sine Tone", "Other Keys", "User Sine"}));
    const CRect& box = rows->getViewSize();
    const auto clickRow = [&](int row)
    {
        const CCoord top = box.top + row * rows->getLineHeight();
        input.click(CRect(box.left + 10, top + 2, box.left + 120, top + rows->getLineHeight()));
        waitForTheLoad(*partEditor);
    };

    // "Create Project", typed "gig"; then the selected entry becomes a member through the project's entry.
    ASSERT_TRUE(chooseInProjectMenu({Key::down, Key::enter}));
    type("gig");
    XjStringList names;
    ProjectNameList::copyTo(names);
    ASSERT_EQ(names.count, 1);
    EXPECT_STREQ(names.at(0)->getText(), "gig");
    clickRow(2);
    ASSERT_TRUE(chooseInProjectMenu({Key::end, Key::enter}));
    browser->waitForQuery(10000);

    // The tag editor over the same entry: a mood given, saved with a click on the Save area.
    frame->renderToImage();
    input.click(browser->getEditTagsButton()->getViewSize());
    EditTagsPane& tags = *browser->getEditTagsPane();
    ASSERT_TRUE(tags.isShown());
    tags.addType("Mood");
    tags.setValueOfSelectedType("Bright", true);
    frame->renderToImage();
    input.click(tags.getSaveArea()->getViewSize());
    EXPECT_FALSE(tags.isShown());
    EXPECT_TRUE(dialogs.shown.empty()) << dialogs.shown.front();

    // "Show Projects" puts the projects in column 1: "gig" lists the entry alone; so does the mood.
    ASSERT_TRUE(chooseInProjectMenu({Key::down, Key::down, Key::enter}));
    ASSERT_TRUE(browser->waitForQuery(10000));
    browser->selectColumnValue(1, "gig");
    ASSERT_TRUE(browser->waitForQuery(10000));
    EXPECT_EQ(rowTexts(), (std::vector<std::string>{"User Sine"}));
    browser->selectColumnValue(1, "All");
    browser->setColumnAttribute(2, "Mood");
    browser->runQuery(0, true);
    ASSERT_TRUE(browser->waitForQuery(10000));
    browser->selectColumnValue(2, "Bright");
    ASSERT_TRUE(browser->waitForQuery(10000));
    EXPECT_EQ(rowTexts(), (std::vector<std::string>{"User Sine"}));
    XCloseDisplay(keys);
    window.close();

    // Both stay in the entry's file, as an index built afresh from it finds them.
    XjString attributes;
    int start = 0, end = 0;
    ASSERT_TRUE(readAttributeTextFromFile((user / "Keys" / "User Sine.prt_nbr").c_str(), attributes, start, end));
    const std::string text = attributes.getText();
    EXPECT_NE(text.find("Project=gig;"), std::string::npos) << text;
    EXPECT_NE(text.find("Mood=Bright;"), std::string::npos) << text;
    ProjectNameList::clear();
    fs::remove_all(folder);
}
