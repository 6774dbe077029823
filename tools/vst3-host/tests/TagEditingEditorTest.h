#pragma once

// What the real-editor tests of tag editing and saving with tags share: a dialog service that answers
// the save chooser with one path, and part 1's browser over an index of a factory and a user library.

#include "tools/vst3-host/tests/InProcessEditorTest.h"
#include "tools/vst3-host/tests/BrowserEditorSupport.h"

#include "content/index/SimpleLibraryObjectIndex.h"
#include "content/index/SimpleProjectObjectIndex.h"
#include "gui/panes/master/KestrinMasterPane.h"
#include "gui/panes/part/PartBrowserPanes.h"
#include "gui/panes/part/SynthEnginePane.h"
#include "gui/toolkit/frame/DialogService.h"
#include "gui/toolkit/controls/GOListControl.h"
#include "gui/toolkit/text/GOTextDisplay.h"
#include "gui/toolkit/text/GOTextList.h"
#include "plugin/ProjectObjectIndex.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

/** Answers every box with OK and the save chooser with one path; records what was shown. */
class SaveChooser : public DialogService
{
public:
    explicit SaveChooser(std::string path) : chosen(std::move(path)) { DialogService::setCurrent(this); }
    ~SaveChooser() override { DialogService::setCurrent(nullptr); }
    bool showMessageBox(GOFrame*, const char* title, const char* text, DialogButtons) override
    {
        shown.push_back(std::string(title) + "|" + text);
        return true;
    }
    std::vector<std::string> runFileSelector(GOFrame*, const FileSelectorRequest& request) override
    {
        titles.push_back(request.title);
        proposedNames.push_back(request.proposedName);
        return {chosen};
    }
    std::string chosen;
    std::vector<std::string> shown;
    std::vector<std::string> titles;
    /** The file names the save selectors proposed. */
    std::vector<std::string> proposedNames;
};

class SaveWithAttributesEditorTest : public InProcessEditorTest
{
protected:
    void TearDown() override
    {
        InProcessEditorTest::TearDown();
        releasePatchIndexes();
    }
    /** Hands the part editors an index of the factory library and the user's library. */
    void useLibraries(const std::filesystem::path& factory, const std::filesystem::path& user)
    {
        index = makeCoreAndUserPatchIndex(factory, user);
        SynthPartBrowserPane::setPatchIndex(index.get());
    }
    /**
        A temporary folder (named after name) with the factory library of the listening sine and the
        user's library "My Sounds" holding "User Sine" in "Keys"; part 1 plays the sine and its browsers
        use both. The folder; the two libraries' folders to factory and user.
    */
    std::filesystem::path useSineAndUserLibraries(const char* name, std::filesystem::path& factory,
                                                  std::filesystem::path& user)
    {
        const std::filesystem::path folder = makeTempFolder(name);
        EXPECT_TRUE(loadListeningSine());
        auto& part = *static_cast<KestrinEngine*>(master().getPart(0));
        factory = writeSineLibrary(part, folder);
        user = folder / "Patches" / "User" / "My Sounds";
        std::filesystem::create_directories(user / "Keys");
        EXPECT_EQ(part.savePatchFile((user / "Keys" / "User Sine.prt_nbr").c_str(), "My Sounds"), 1);
        useLibraries(factory, user);
        return folder;
    }
    /** Part 1's editor, its tab selected. */
    SynthEnginePane* partOneEditor(KestrinVST3_Editor& editor)
    {
        editor.getMasterPane()->selectTab(0);
        return dynamic_cast<SynthEnginePane*>(editor.getMasterPane()->getPartPane(0));
    }
    /** The part editor's Browser page shown, its browser queried once; null when there is none. */
    SynthPartBrowserPane* showBrowser(SynthEnginePane& partEditor)
    {
        partEditor.selectTab(SynthEnginePane::kBrowserPage, false);
        auto* browser = dynamic_cast<SynthPartBrowserPane*>(partEditor.getBuiltPage(SynthEnginePane::kBrowserPage));
        if (browser == nullptr) return nullptr;
        browser->runQuery(0, true);
        return browser->waitForQuery(10000) ? browser : nullptr;
    }
    /**
        Opens the instance's editor in window on part 1's Browser page; the browser, its editor and part
        editor to the outputs (null when something failed, reported).
    */
    SynthPartBrowserPane* openPartOneBrowser(Vst3HostEditorWindow& window, KestrinVST3_Editor*& editor,
                                             SynthEnginePane*& partEditor)
    {
        editor = openEditor(window);
        partEditor = editor != nullptr ? partOneEditor(*editor) : nullptr;
        SynthPartBrowserPane* browser = partEditor != nullptr ? showBrowser(*partEditor) : nullptr;
        EXPECT_NE(browser, nullptr) << "part 1's browser opened";
        return browser;
    }
    /**
        Hands the part editors an index of the two libraries read again from disk (the first index stays: the
        first instance's browsers still hold it), makes instance fresh and opens its editor in window; its
        part 1 browser, null when something failed.
    */
    SynthPartBrowserPane* openFreshPartOneBrowser(Vst3HostPlugin& instance, Vst3HostEditorWindow& window,
                                                  const std::filesystem::path& factory,
                                                  const std::filesystem::path& user)
    {
        fromDisk = makeCoreAndUserPatchIndex(factory, user);
        SynthPartBrowserPane::setPatchIndex(fromDisk.get());
        std::string error;
        if (!instance.create(this->factory, error) || !instance.setup(kRate, kBlock) ||
            !window.open(instance.getController(), error))
        {
            ADD_FAILURE() << "the fresh instance did not open: " << error;
            return nullptr;
        }
        auto* editor = dynamic_cast<VST3_EditController*>(instance.getController())->getEditor();
        SynthEnginePane* part = editor != nullptr ? partOneEditor(*editor) : nullptr;
        SynthPartBrowserPane* browser = part != nullptr ? showBrowser(*part) : nullptr;
        EXPECT_NE(browser, nullptr) << "the fresh instance's part 1 browser opened";
        return browser;
    }
    void waitForTheLoad(SynthEnginePane& partEditor)
    {
        partEditor.idle();
        for (int i = 0; i < 1000 && partEditor.getBusyIndicator()->isVisible(); ++i)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            partEditor.idle();
        }
    }
    /** The rows of browser's list. */
    static std::vector<std::string> rowTexts(SimpleBrowserPane& browser)
    {
        std::vector<std::string> texts;
        GOTextList* rows = browser.getList()->getList();
        char name[256];
        for (int i = 0; i < rows->getLineCount(); ++i)
        {
            rows->getLineText(i, name, sizeof(name));
            texts.emplace_back(name);
        }
        return texts;
    }
    /** The rows of browser whose attribute has value (column 2 set to the attribute). */
    static std::vector<std::string> rowsWith(SimpleBrowserPane& browser, const char* attribute, const char* value)
    {
        browser.setColumnAttribute(2, attribute);
        browser.runQuery(0, true);
        EXPECT_TRUE(browser.waitForQuery(10000));
        browser.selectColumnValue(2, value);
        EXPECT_TRUE(browser.waitForQuery(10000));
        return rowTexts(browser);
    }
    std::unique_ptr<SimpleProjectObjectIndex> index;
    std::unique_ptr<SimpleProjectObjectIndex> fromDisk;
};
