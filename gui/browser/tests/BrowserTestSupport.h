#pragma once

// Support of the browser tests: a patch index of the factory set's patches (with
// the tags a curator would give them) and one user library, written as object
// files into a fresh data folder and indexed by the product's index code.

#include "content/index/SimpleProjectObjectIndex.h"
#include "content/index/tests/IndexTestSupport.h"
#include "gui/browser/BrowserEntrySet.h"
#include "gui/browser/BrowserQuery.h"
#include "gui/browser/ProjectNameList.h"
#include "gui/browser/SimpleBrowserPane.h"
#include "gui/toolkit/controls/GOListControl.h"
#include "gui/toolkit/tests/WidgetTestHelpers.h"
#include "platform/gui/CFrame.h"
#include "gui/toolkit/frame/DialogService.h"
#include "gui/toolkit/text/GOTextList.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace browsertest
{
namespace fs = std::filesystem;

/** One patch of the fixture: its folder below the library, its name and its attribute text. */
struct FixturePatch
{
    const char* folder;
    const char* name;
    const char* attributes;
};

/** The factory set's patches, in category folders of the factory library "Core Library". */
inline const std::vector<FixturePatch>& factoryPatches()
{
    static const std::vector<FixturePatch> patches = {
        {"Keys", "Tonewheel Organ", "Type=Organ;Genre=Rock;Mood=Warm;Rtng=4;Featured Order=3;"},
        {"Bass", "Round Bass", "Type=Synth;Genre=Funk;Mood=Warm;Rtng=5;Featured Order=12.5;"},
        {"Lead", "Bright Lead", "Type=Synth;Genre=Pop;Mood=Bright;Rtng=3;"},
        {"Pluck", "Pluck", "Type=Synth;Genre=Pop;Mood=Bright;2ndary=1;"},
        {"Pad", "Soft Pad", "Type=Synth;Genre=Ambient;Genre=Cinematic;Mood=Warm;Osc Type=Saw;Rtng=5;"},
        {"Strings", "Unison Strings", "Type=Synth;Genre=Cinematic;Mood=Warm;Rtng=2;"},
        {"Bell", "FM Bell", "Type=FM;Genre=Ambient;Mood=Bright;Keywords=chime;"},
        {"Drums", "Noise Hit", "Type=Noise;Genre=Techno;2ndary=1;"},
        {"Pluck", "Sampled Pluck", "Type=Sampled;Genre=Pop;Mood=Bright;Rtng=4;"},
    };
    return patches;
}

/** The user's own library "My Sounds". */
inline const std::vector<FixturePatch>& userPatches()
{
    static const std::vector<FixturePatch> patches = {
        {"Pad", "Warm Pad 2", "Type=Synth;Genre=Ambient;Mood=Warm;"},
        {"Bass", "Deep Bass", "Type=Synth;Genre=Techno;Mood=Dark;Featured Order=50;"},
    };
    return patches;
}

/** A fresh data folder with both libraries and their project index. */
class PatchIndexFixture : public indextest::IndexFolderTest
{
protected:
    void SetUp() override
    {
        IndexFolderTest::SetUp();
        factoryFolder = root / "Patches" / "Factory" / "Core Library";
        userFolder = root / "Patches" / "User" / "My Sounds";
        for (const FixturePatch& patch : factoryPatches())
            writeObject(std::string(patch.folder) + "/" + patch.name + ".prt_nbr", patch.attributes, factoryFolder);
        for (const FixturePatch& patch : userPatches())
            writeObject(std::string(patch.folder) + "/" + patch.name + ".prt_nbr", patch.attributes, userFolder);
        index = makeIndex();
        ASSERT_NE(index, nullptr);
        entries = std::make_shared<BrowserEntrySet>();
        entries->load(*index);
        ASSERT_EQ(entries->getEntries().size(), factoryPatches().size() + userPatches().size());
    }

    void TearDown() override
    {
        index.reset();
        IndexFolderTest::TearDown();
    }

    std::unique_ptr<SimpleProjectObjectIndex> makeIndex() const
    {
        SimpleProjectObjectIndex::LibraryList libraries;
        LibraryIndexOptions factory;
        factory.libraryName = "Core Library";
        libraries.push_back(std::make_unique<SimpleLibraryObjectIndex>(factoryFolder.c_str(), "prt_nbr", factory));
        LibraryIndexOptions user;
        user.libraryName = "My Sounds";
        libraries.push_back(std::make_unique<SimpleLibraryObjectIndex>(userFolder.c_str(), "prt_nbr", user));
        return std::make_unique<SimpleProjectObjectIndex>(std::move(libraries), -1);
    }

    /** A query with every column free and "All" chosen; column 0 shows the library. */
    static BrowserQueryInput plainInput()
    {
        BrowserQueryInput input;
        input.columnName[0] = "Library";
        return input;
    }

    /** The names of the result's rows in list order. */
    std::vector<std::string> rowNames(const BrowserQueryResult& result) const
    {
        std::vector<std::string> names;
        for (const BrowserResultRow& row : result.rows)
            names.push_back(result.entries->getEntries()[size_t(row.entry)].name);
        return names;
    }

    /** Runs a query sorted A-Z and answers the row names. */
    std::vector<std::string> namesOf(BrowserQueryInput input) const
    {
        input.sortSettings.mode = kSortAToZ;
        return rowNames(BrowserQuery::run(entries, std::move(input)));
    }

    fs::path factoryFolder;
    fs::path userFolder;
    std::unique_ptr<SimpleProjectObjectIndex> index;
    std::shared_ptr<BrowserEntrySet> entries;
};

using Names = std::vector<std::string>;

/** The lines of a text list in order. */
inline Names lineTexts(const GOTextList& list)
{
    Names names;
    char text[256];
    for (int i = 0; i < list.getLineCount(); ++i)
    {
        list.getLineText(i, text, sizeof(text));
        names.emplace_back(text);
    }
    return names;
}

/** Records the notices the browser shows. */
class NoticeRecorder : public DialogService
{
public:
    NoticeRecorder() { DialogService::setCurrent(this); }
    ~NoticeRecorder() override { DialogService::setCurrent(nullptr); }
    bool showMessageBox(GOFrame*, const char* title, const char* text, DialogButtons) override
    {
        shown.emplace_back(std::string(title != nullptr ? title : "") + "|" + (text != nullptr ? text : ""));
        return true;
    }
    std::vector<std::string> runFileSelector(GOFrame*, const FileSelectorRequest&) override { return {}; }
    std::vector<std::string> shown;
};

/**
    A browser of class Browser at (0, 0) in a 1200 x 700 window-less frame over the fixture's index,
    owned by browserOwner, queried once; the project list starts and ends empty.
*/
template <class Browser>
class BrowserPaneInFrame : public PatchIndexFixture
{
protected:
    void SetUp() override
    {
        PatchIndexFixture::SetUp();
        ProjectNameList::clear();
        CFrame::setMagnification(1.0);
        frame = std::make_unique<CFrame>(CRect(0, 0, 1200, 700), nullptr);
        SimpleBrowserOptions options;
        options.index = index.get();
        options.owner = browserOwner();
        browser = new Browser(&parent, options);
        frame->addView(browser);
        browser->runQuery(0, true);
        ASSERT_TRUE(browser->waitForQuery(10000));
    }
    void TearDown() override
    {
        frame->removeView(browser, false);
        delete browser;
        frame.reset();
        ProjectNameList::clear();
        PatchIndexFixture::TearDown();
    }
    virtual SiblingSimpleBrowserListener* browserOwner() = 0;

    GOTextList& list() const { return *browser->getList()->getList(); }
    /** The list row of name, -1 when it is not listed. */
    int rowOf(const std::string& name) const
    {
        const Names names = lineTexts(list());
        const auto at = std::find(names.begin(), names.end(), name);
        return at == names.end() ? -1 : int(at - names.begin());
    }
    void select(const std::string& name)
    {
        ASSERT_GE(rowOf(name), 0) << name;
        list().select(rowOf(name), true);
    }

    widgettest::WidgetListener parent;
    std::unique_ptr<CFrame> frame;
    Browser* browser = nullptr;
};

} // namespace browsertest
