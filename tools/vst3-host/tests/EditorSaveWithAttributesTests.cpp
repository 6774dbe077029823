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
#include "gui/panes/master/KestrinMasterPane.h"
#include "gui/panes/master/MainMenuCommands.h"
#include "gui/panes/part/PartBrowserPanes.h"
#include "gui/panes/part/SynthEnginePane.h"
#include "gui/toolkit/frame/DialogService.h"
#include "gui/toolkit/controls/GOKickButton.h"
#include "gui/toolkit/controls/GOListControl.h"
#include "gui/toolkit/text/GOTextDisplay.h"
#include "gui/toolkit/text/GOTextList.h"
#include "gui/toolkit/frame/NotificationAlert.h"
#include "platform/gui/CMessageBox.h"
#include "plugin/ProjectObjectIndex.h"
#include "tools/vst3-host/tests/PopupMenuUser.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

// Last: Xlib defines macros (None, Bool, Status) that clash with other headers.
#include "tools/vst3-host/tests/EditorSearchInput.h"
#include <X11/keysym.h>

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
    EXPECT_NE(attributeTextOf(saved).find("Mood=Bright;"), std::string::npos) << attributeTextOf(saved);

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

TEST_F(SaveWithAttributesEditorTest, TheCategoryNoticeOfSavePatchAsLiesAboveTheEditorAndItsOkClickClosesIt)
{
    namespace fs = std::filesystem;
    fs::path factory, user;
    const fs::path folder = useSineAndUserLibraries("nimbra-save-notice", factory, user);
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(loadListeningSine()); // a patch of no file: the chooser starts outside every library
    Vst3HostEditorWindow window(*context);
    KestrinVST3_Editor* editor = openEditor(window);
    ASSERT_NE(editor, nullptr);
    ASSERT_NE(partOneEditor(*editor), nullptr);
    editor->getFrame()->idle();

    // The user, on a connection of their own: in the real chooser the proposed file, which lies in no library's
    // category folder (the patch comes from outside the data folder), then the notice's OK clicked, then the
    // chooser that comes again cancelled.
    const char* const kNotice = "Select a category folder from the User folder, or create a folder in the User folder "
                                "and select that new folder.";
    const unsigned long host = window.getWindowId();
    std::string firstTitle, afterChoice;
    bool noticeOnTop = false, noticeClosedByClick = false, chooserAgain = false;
    // The person's connection may name a window that closes the moment after it was found: its errors are
    // ignored, others go on to the handler that was there.
    static std::atomic<Display*> personDisplay{nullptr};
    static XErrorHandler outerHandler = nullptr;
    outerHandler = XSetErrorHandler(
        [](Display* display, XErrorEvent* event)
        {
            if (display == personDisplay.load()) return 0;
            return outerHandler != nullptr ? outerHandler(display, event) : 0;
        });
    std::thread person(
        [&]
        {
            Display* own = XOpenDisplay(sharedDisplay().getName().c_str());
            if (own == nullptr) return;
            personDisplay.store(own);
            const auto nameOf = [own](::Window w)
            {
                char* name = nullptr;
                std::string text;
                if (XFetchName(own, w, &name) != 0 && name != nullptr)
                {
                    text = name;
                    XFree(name);
                }
                return text;
            };
            // The first shown top-level window named name (any name when empty) other than the host's, or 0;
            // with top as well, whether it lies over every other shown window. The server is held meanwhile, so
            // that no window closes between the looks.
            const auto shownWindow = [&](const std::string& name, bool* top)
            {
                ::Window root = 0, parent = 0, *children = nullptr;
                unsigned int count = 0;
                ::Window found = 0, highest = 0;
                XGrabServer(own);
                if (XQueryTree(own, DefaultRootWindow(own), &root, &parent, &children, &count) != 0)
                {
                    for (unsigned int c = 0; c < count; ++c)
                    {
                        XWindowAttributes attributes;
                        if (XGetWindowAttributes(own, children[c], &attributes) == 0 || attributes.map_state != IsViewable)
                            continue;
                        highest = children[c];
                        if (found == 0 && children[c] != host && (name.empty() || nameOf(children[c]) == name))
                            found = children[c];
                    }
                    if (children != nullptr) XFree(children);
                }
                XUngrabServer(own);
                XSync(own, False);
                if (top != nullptr) *top = found != 0 && found == highest;
                return found;
            };
            // The same, waited for (at most 10 s). The server may give a new window the number of one just
            // closed, so windows are told by their names.
            const auto windowNamed = [&](const std::string& name)
            {
                for (int i = 0; i < 1000; ++i)
                {
                    if (const ::Window found = shownWindow(name, nullptr)) return found;
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                }
                return ::Window(0);
            };
            const ::Window chooser = windowNamed("");
            if (chooser == 0)
            {
                XCloseDisplay(own);
                return;
            }
            firstTitle = nameOf(chooser);
            // One more letter, so that the line names a file whatever the proposed name was (once the window
            // takes keys).
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            x11test::sendKey(own, chooser, XK_x);
            x11test::sendKey(own, chooser, XK_Return);

            const ::Window next = windowNamed("Notice");
            afterChoice = next != 0 ? "Notice" : std::string();
            if (next != 0)
            {
                shownWindow("Notice", &noticeOnTop);
                const CRect ok = CMessageBox("Notice", kNotice, {"OK"}, 0).getButtonRect(0);
                const CPoint at = ok.getCenter();
                x11test::sendMotion(own, next, int(at.x), int(at.y));
                x11test::sendButton(own, next, ButtonPress, int(at.x), int(at.y));
                x11test::sendButton(own, next, ButtonRelease, int(at.x), int(at.y));
                const ::Window again = windowNamed(firstTitle);
                chooserAgain = again != 0;
                noticeClosedByClick = chooserAgain && shownWindow("Notice", nullptr) == 0;
                if (again != 0) x11test::sendKey(own, again, XK_Escape);
            }
            // Whatever dialog is left open is cancelled, so that the test ends.
            for (int i = 0; i < 20; ++i)
            {
                const ::Window left = shownWindow("", nullptr);
                if (left == 0) break;
                x11test::sendKey(own, left, XK_Escape);
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            XCloseDisplay(own);
        });
    editor->getMasterPane()->runMenuCommand(MainMenuCommands::kSavePatchAs);
    person.join();
    personDisplay.store(nullptr);
    XSetErrorHandler(outerHandler);
    editor->getFrame()->idle();

    EXPECT_EQ(firstTitle, "Save Patch - Select Category Folder");
    EXPECT_EQ(afterChoice, "Notice") << "the notice is a window of its own before the chooser comes again";
    EXPECT_TRUE(noticeOnTop) << "no window lies over the notice";
    EXPECT_TRUE(noticeClosedByClick) << "a click on the notice's OK closes it and the chooser comes again";
    EXPECT_TRUE(chooserAgain);
    EXPECT_EQ(AlertView::shownOn(*editor->getGOFrame()), nullptr) << "no notice is left in the editor";
    window.close();
    fs::remove_all(folder);
}
