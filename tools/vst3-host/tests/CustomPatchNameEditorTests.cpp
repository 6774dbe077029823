// The Custom page's patch name and patch files in the real editor of in-process instances on a private X display:
// the page's step arrows load the next and previous patch of part 1's browser list, heard; and a knob built on
// the page and routed to two parameters is saved with the patch through "Save Patch As", the patch is loaded
// from the browser of a fresh instance, and the knob turned there moves both parameters and the sound. A
// Control-click on the name edits it: the typed name is the one the patch is saved and listed under.

#include "tools/vst3-host/tests/CustomPageEditorTest.h"
#include "tools/vst3-host/tests/TagEditingEditorTest.h"

#include "gui/browser/SaveWithAttributesPane.h"
#include "gui/panes/master/MainMenuCommands.h"
#include "gui/toolkit/text/GOTextEdit.h"
#include "gui/toolkit/panes/PatchNameWithSteppersPane.h"

#include <filesystem>
#include <memory>
#include <string>

// Last: Xlib's macros clash with the headers above.
#include "tools/vst3-host/tests/EditorSearchInput.h"

namespace
{
namespace fs = std::filesystem;

/** The name of the patch part plays. */
std::string loadedPatch(KestrinEngine& part)
{
    XjString name;
    part.getPatchIdentity(name, nullptr);
    return name.getText() != nullptr ? name.getText() : "";
}
} // namespace

class CustomPatchFileEditorTest : public CustomPageEditorTest
{
protected:
    void TearDown() override
    {
        CustomPageEditorTest::TearDown();
        releasePatchIndexes();
        if (!root.empty()) fs::remove_all(root);
    }
    KestrinEngine& partOne() { return *static_cast<KestrinEngine*>(master().getPart(0)); }
    /** Part 1 plays the open saw that openSawEditor loads. */
    bool loadSaw()
    {
        return loadMulti(*plugin, [](KestrinMasterEngine& m) {
            auto& part = *static_cast<KestrinEngine*>(m.getPart(0));
            makeListeningSaw(part);
            setLayerFilter(part, 23, 1.0f, 0.0f);
        });
    }
    /** Part 1's editor with its tab selected. */
    static SynthEnginePane* partEditorOf(KestrinVST3_Editor& editor)
    {
        editor.getMasterPane()->selectTab(0);
        return dynamic_cast<SynthEnginePane*>(editor.getMasterPane()->getPartPane(0));
    }
    /** Clicks one of the Custom page's step arrows and waits (bounded) for the load it starts. */
    void step(KestrinVST3_Editor& editor, SynthEnginePane& partEditor, CustomPane& page, bool next)
    {
        PatchNameWithSteppersPane* names = page.getPatchNamePane();
        ASSERT_NE(names, nullptr) << "the page shows the patch name";
        CControl* arrow = next ? static_cast<CControl*>(names->getDownArrow()) : names->getUpArrow();
        ASSERT_TRUE(arrow->isVisible());
        ASSERT_GT(arrow->getViewSize().getWidth(), 0) << "the arrow has its image";
        clickOn(editor, arrow);
        waitForPartLoads(partEditor);
        editor.editorTick();
    }

    /** Loads the patch name from the browser's list into part 1 and waits (bounded) for the load and its trigger. */
    void loadFromList(KestrinVST3_Editor& editor, SynthEnginePane& partEditor, SynthPartBrowserPane& browser,
                      const std::string& name)
    {
        GOTextList* rows = browser.getList()->getList();
        int row = -1;
        for (int n = 0; n < rows->getLineCount(); ++n)
        {
            char text[256] = {};
            rows->getLineText(n, text, sizeof(text));
            if (std::string(text) == name) row = n;
        }
        ASSERT_GE(row, 0) << name << " is listed";
        browser.loadEntryAt(row);
        waitForPartLoads(partEditor);
        editor.editorTick();
        ASSERT_EQ(loadedPatch(partOne()), name);
    }

    /**
        Part 1 plays the saw, saved as "Open Saw" in a factory library beside a user library with a "Leads"
        folder, both below a new root (prefix names it); the part editors browse both. user: the user library.
    */
    void makeSawLibraries(const char* prefix, fs::path& user)
    {
        root = makeTempFolder(prefix);
        const fs::path core = fs::path(root) / "Patches" / "Factory" / "Core Library";
        user = fs::path(root) / "Patches" / "User" / "My Sounds";
        fs::create_directories(core / "Keys");
        fs::create_directories(user / "Leads");
        ASSERT_TRUE(loadSaw());
        ASSERT_EQ(partOne().savePatchFile((core / "Keys" / "Open Saw.prt_nbr").c_str(), "Nimbra"), 1);
        useIndex(makeCoreAndUserPatchIndex(core, user));
    }

    /**
        A fresh instance in place of the fixture's, whose editor (opened in window, made here) loads name from
        part 1's browser list.
    */
    void loadInFreshInstance(const std::string& name, std::unique_ptr<Vst3HostEditorWindow>& window,
                             KestrinVST3_Editor*& editor)
    {
        plugin.reset();
        restartInstance();
        EXPECT_NE(loadedPatch(partOne()), name) << "not loaded before";
        window = std::make_unique<Vst3HostEditorWindow>(*context);
        editor = openEditor(*window);
        SynthPartBrowserPane* browser = editor != nullptr ? showPartOneBrowser(*editor) : nullptr;
        ASSERT_NE(browser, nullptr) << "the editor opened with part 1's browser";
        SynthEnginePane* partEditor = partEditorOf(*editor);
        ASSERT_NO_FATAL_FAILURE(loadFromList(*editor, *partEditor, *browser, name));
    }

    /** The part editors browse made (kept until the test ends). */
    void useIndex(std::unique_ptr<SimpleProjectObjectIndex> made)
    {
        index = std::move(made);
        SynthPartBrowserPane::setPatchIndex(index.get());
    }

    std::string root;
    std::unique_ptr<SimpleProjectObjectIndex> index;
};

TEST_F(CustomPatchFileEditorTest, TheStepArrowsLoadTheNextAndPreviousPatchOfThePartsBrowserList)
{
    // A library of a sine and a saw; part 1 plays the saw, its browser lists both.
    root = makeTempFolder("nimbra-custom-steppers");
    const fs::path library = fs::path(root) / "Patches" / "Factory" / "Core Library";
    fs::create_directories(library / "Keys");
    ASSERT_TRUE(loadListeningSine());
    ASSERT_EQ(partOne().savePatchFile((library / "Keys" / "A Sine.prt_nbr").c_str(), "Nimbra"), 1);
    ASSERT_TRUE(loadSaw());
    ASSERT_EQ(partOne().savePatchFile((library / "Keys" / "B Saw.prt_nbr").c_str(), "Nimbra"), 1);
    useIndex(makeCorePatchIndex(library));

    Vst3HostEditorWindow window(*context);
    KestrinVST3_Editor* editor = openEditor(window);
    ASSERT_NE(editor, nullptr);
    SynthEnginePane* partEditor = partEditorOf(*editor);
    ASSERT_NE(partEditor, nullptr);
    auto* browser = dynamic_cast<SynthPartBrowserPane*>(partEditor->getBuiltPage(SynthEnginePane::kBrowserPage));
    ASSERT_NE(browser, nullptr);
    GOTextList* rows = browser->getList()->getList();
    const auto rowName = [&] {
        char text[256] = {};
        rows->getLineText(rows->getSelectedIndex(), text, sizeof(text));
        return std::string(text);
    };

    // The down arrow: the next patch of the list is loaded and heard. The patch brings no page of its own, so
    // the part editor goes to its start page; the page is opened again for the next step.
    CustomPane* page = showCustomPage(*editor);
    ASSERT_NE(page, nullptr);
    ASSERT_NO_FATAL_FAILURE(step(*editor, *partEditor, *page, true));
    EXPECT_EQ(rows->getLineCount(), 2) << "the step listed the browser's patches";
    const std::string first = loadedPatch(partOne());
    ASSERT_TRUE(first == "A Sine" || first == "B Saw") << first;
    EXPECT_EQ(first, rowName()) << "the browser shows the loaded patch";
    const Heard firstHeard = listen(*plugin);

    page = showCustomPage(*editor);
    ASSERT_NE(page, nullptr);
    ASSERT_NO_FATAL_FAILURE(step(*editor, *partEditor, *page, true));
    const std::string second = loadedPatch(partOne());
    EXPECT_NE(second, first) << "the next patch";
    EXPECT_EQ(second, rowName());
    const Heard secondHeard = listen(*plugin);
    // The saw has overtones above 1 kHz, the sine none.
    const Heard& saw = first == "B Saw" ? firstHeard : secondHeard;
    const Heard& sine = first == "B Saw" ? secondHeard : firstHeard;
    EXPECT_GT(saw.brightness, 0.02);
    EXPECT_LT(sine.brightness, saw.brightness * 0.25);

    // The up arrow goes back.
    page = showCustomPage(*editor);
    ASSERT_NE(page, nullptr);
    ASSERT_NO_FATAL_FAILURE(step(*editor, *partEditor, *page, false));
    EXPECT_EQ(loadedPatch(partOne()), first);
    EXPECT_NEAR(listen(*plugin).brightness, firstHeard.brightness, firstHeard.brightness * 0.1 + 1e-3);

    // A click on the name opens the part's patch browser.
    page = showCustomPage(*editor);
    ASSERT_NE(page, nullptr);
    clickOn(*editor, page->getPatchNamePane()->getNameDisplay());
    EXPECT_EQ(partEditor->getCurrentIndex(), SynthEnginePane::kBrowserPage);
    window.close();
}

TEST_F(CustomPatchFileEditorTest, AKnobRoutedToTwoParametersIsSavedWithThePatchAndTurnsBothInAFreshInstance)
{
    // Part 1 plays the saw; the user's library takes the patch.
    fs::path user;
    ASSERT_NO_FATAL_FAILURE(makeSawLibraries("nimbra-custom-patch-file", user));
    const fs::path saved = user / "Leads" / "Tone Saw.prt_nbr";
    int slot = -1;
    {
        Vst3HostEditorWindow window(*context);
        KestrinVST3_Editor* editor = openEditor(window);
        ASSERT_NE(editor, nullptr);
        CustomPane* page = showCustomPage(*editor);
        ASSERT_NE(page, nullptr);

        // A knob made with the mouse, routed to the next parameter touched (the cutoff) and to the level.
        clickOn(*editor, page->getCommandButton(CustomPane::kCreate));
        slot = page->firstSelected();
        ASSERT_GE(slot, 0);
        clickOn(*editor, page->getCommandButton(CustomPane::kAssignNext));
        master().setParameter(kPart1 + kCutoffLocal, 1.0f);
        editor->editorTick();
        ASSERT_TRUE(page->assignParameter(1, kLevelLocal));
        master().setParameter(kPart1 + kLevelLocal, 1.0f);
        editor->editorTick();

        // "Save Patch As" writes the patch with its page into the user's library.
        SaveChooser dialogs(saved.string());
        editor->getMasterPane()->runMenuCommand(MainMenuCommands::kSavePatchAs);
        SynthEnginePane* partEditor = partEditorOf(*editor);
        ASSERT_NE(partEditor, nullptr);
        auto* browser = dynamic_cast<SynthPartBrowserPane*>(partEditor->getBuiltPage(SynthEnginePane::kBrowserPage));
        ASSERT_NE(browser, nullptr);
        SaveWithAttributesPane& save = *browser->getSavePane();
        ASSERT_TRUE(save.isShown()) << "the save pane shows";
        editor->getFrame()->renderToImage();
        clickOn(*editor, save.getSaveArea());
        EXPECT_FALSE(save.isShown());
        window.close();
    }
    ASSERT_TRUE(fs::is_regular_file(saved));

    // A fresh instance: part 1 loads the saved patch from its browser.
    std::unique_ptr<Vst3HostEditorWindow> window;
    KestrinVST3_Editor* editor = nullptr;
    ASSERT_NO_FATAL_FAILURE(loadInFreshInstance("Tone Saw", window, editor));
    CustomControlInfo knobRecord;
    ASSERT_TRUE(copyPartOneControl(*plugin, slot, knobRecord));
    ASSERT_EQ(knobRecord.getTargetCount(), 2) << "the routings came with the patch";

    // Its Custom page shows the knob; turned down with the wheel, both parameters follow and the saw darkens.
    CustomPane* page = showCustomPage(*editor);
    ASSERT_NE(page, nullptr);
    CControl* knob = page->controlWidget(slot);
    ASSERT_NE(knob, nullptr) << "the loaded page has the knob";
    turnDownBothRouted(*editor, knob, slot);
    window->close();
}

TEST_F(CustomPatchFileEditorTest, APatchFromALibraryWithItsOwnSkinOpensOnTheCustomPage)
{
    // A factory library with a skin holds a patch with a knob; a library without one holds the same sound.
    root = makeTempFolder("nimbra-custom-opening");
    const fs::path skinned = fs::path(root) / "Patches" / "Factory" / "Core Library";
    fs::create_directories(skinned / "Keys");
    fs::create_directories(skinned / "Custom Graphics");
    const fs::path plain = fs::path(root) / "Patches" / "Factory" / "Plain Library";
    fs::create_directories(plain / "Keys");
    ASSERT_TRUE(loadSaw());
    CustomControlInfo knob;
    knob.kind = 7;
    knob.x = 200;
    knob.y = 150;
    knob.label = "Tone";
    knob.addTarget(kLevelLocal, false);
    ASSERT_TRUE(partOne().storeCustomControl(0, knob));
    ASSERT_EQ(partOne().savePatchFile((skinned / "Keys" / "Dressed Saw.prt_nbr").c_str(), "Core Library"), 1);
    // The other patch is made afresh, so that it names its own library as its origin, not the skinned one.
    ASSERT_TRUE(loadSaw());
    ASSERT_TRUE(partOne().storeCustomControl(0, knob));
    ASSERT_EQ(partOne().savePatchFile((plain / "Keys" / "Plain Saw.prt_nbr").c_str(), "My Sounds"), 1);
    useIndex(makeCoreAndUserPatchIndex(skinned, plain));

    Vst3HostEditorWindow window(*context);
    KestrinVST3_Editor* editor = openEditor(window);
    SynthPartBrowserPane* browser = editor != nullptr ? showPartOneBrowser(*editor) : nullptr;
    ASSERT_NE(browser, nullptr) << "the editor opened with part 1's browser";
    SynthEnginePane* partEditor = partEditorOf(*editor);
    const auto load = [&](const std::string& name) {
        partEditor->selectTab(SynthEnginePane::kMainPage, false);
        ASSERT_NO_FATAL_FAILURE(loadFromList(*editor, *partEditor, *browser, name));
    };

    // The skinned library's patch opens on its page; the other library's patch leaves the page shown.
    ASSERT_NO_FATAL_FAILURE(load("Dressed Saw"));
    EXPECT_EQ(partEditor->getCurrentIndex(), SynthEnginePane::kCustomPage);
    ASSERT_NO_FATAL_FAILURE(load("Plain Saw"));
    EXPECT_EQ(partEditor->getCurrentIndex(), SynthEnginePane::kMainPage);
    window.close();
}

TEST_F(CustomPatchFileEditorTest, AControlClickOnThePatchNameRenamesThePatchItIsSavedAndListedUnderAndItStillPlays)
{
    fs::path user;
    ASSERT_NO_FATAL_FAILURE(makeSawLibraries("nimbra-custom-rename", user));
    const Heard before = listen(*plugin);
    {
        Vst3HostEditorWindow window(*context);
        KestrinVST3_Editor* editor = openEditor(window);
        ASSERT_NE(editor, nullptr);
        CustomPane* page = showCustomPage(*editor);
        ASSERT_NE(page, nullptr);
        SynthEnginePane* partEditor = partEditorOf(*editor);
        ASSERT_NE(partEditor, nullptr);

        // Control and a click on the name: the name editor opens over it, the browser stays closed.
        EditorSearchInput keys(*editor);
        ASSERT_TRUE(keys.isOpen());
        Display* display = XOpenDisplay(sharedDisplay().getName().c_str());
        ASSERT_NE(display, nullptr);
        const CPoint p = inWindow(*editor, page->getPatchNamePane()->getNameDisplay()->getViewSize()).getCenter();
        CFrame* frame = editor->getFrame();
        x11test::sendButton(display, frame->getWindow(), ButtonPress, int(p.x), int(p.y), ControlMask);
        x11test::sendButton(display, frame->getWindow(), ButtonRelease, int(p.x), int(p.y), ControlMask);
        XSync(display, False);
        frame->handleEvents();
        XCloseDisplay(display);
        GOTextEdit* edit = page->getPatchNameEdit();
        ASSERT_NE(edit, nullptr) << "the name editor opened";
        EXPECT_EQ(frame->getFocusView(), edit);
        EXPECT_EQ(partEditor->getCurrentIndex(), SynthEnginePane::kCustomPage);
        XjString shown;
        edit->getText(shown);
        EXPECT_STREQ(shown.getText(), "Open Saw");

        // The new name typed over the selected old one.
        keys.typeAndReturn("brightsaw");
        editor->editorTick();
        EXPECT_EQ(loadedPatch(partOne()), "brightsaw");
        EXPECT_STREQ(page->getPatchNamePane()->getNameDisplay()->getTextPointer(), "brightsaw");

        // "Save Patch As" proposes it and saves the patch under it into the user's library.
        SaveChooser dialogs((user / "Leads" / "brightsaw.prt_nbr").string());
        editor->getMasterPane()->runMenuCommand(MainMenuCommands::kSavePatchAs);
        auto* browser = dynamic_cast<SynthPartBrowserPane*>(partEditor->getBuiltPage(SynthEnginePane::kBrowserPage));
        ASSERT_NE(browser, nullptr);
        SaveWithAttributesPane& save = *browser->getSavePane();
        ASSERT_TRUE(save.isShown()) << "the save pane shows";
        ASSERT_EQ(dialogs.proposedNames.size(), 1u);
        EXPECT_EQ(dialogs.proposedNames[0], "brightsaw.prt_nbr") << "the new name proposed";
        editor->getFrame()->renderToImage();
        clickOn(*editor, save.getSaveArea());
        EXPECT_FALSE(save.isShown());
        window.close();
    }
    ASSERT_TRUE(fs::is_regular_file(user / "Leads" / "brightsaw.prt_nbr"));

    // A fresh instance finds it in the part browser under the new name, loads it and plays the saw.
    std::unique_ptr<Vst3HostEditorWindow> window;
    KestrinVST3_Editor* editor = nullptr;
    ASSERT_NO_FATAL_FAILURE(loadInFreshInstance("brightsaw", window, editor));
    const Heard after = listen(*plugin);
    EXPECT_GT(after.level, 0.01);
    EXPECT_NEAR(after.brightness, before.brightness, before.brightness * 0.1 + 1e-3) << "the same saw";
    window->close();
}
