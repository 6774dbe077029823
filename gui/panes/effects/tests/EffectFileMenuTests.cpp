// The file menus of the effect kind pages: over a user's own impulse folder written here (nested folders,
// an empty folder, a folder of other files, names that look like menu markup or need escaping), the rack
// page's file menu shows the folder tree, every leaf is the file the unit's list holds at that index, and a
// choice made in a submenu sends that index up as the parameter's value.

#include "gui/panes/effects/EffectFileMenu.h"
#include "gui/panes/effects/EffectsRackPane.h"
#include "gui/panes/tests/PaneDataFolderTest.h"

#include "effects/composite/BuiltEffectUnits.h"
#include "effects/rack/EffectTypeRegistry.h"
#include "effects/rack/ImpulseLoader.h"
#include "foundation/ChoiceValues.h"
#include "gui/toolkit/menus/GOHierMenu.h"
#include "gui/toolkit/controls/GOPopupMenuWithUpDownArrowsWithLabelCompound.h"
#include "gui/toolkit/menus/tests/MenuClickPresenter.h"
#include "platform/gui/CFrame.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace
{
constexpr int kFileMenuRackFirst = 314;
constexpr int kInnerspaceKind = 53;
/** Innerspace's two file choices. */
constexpr int kFirstFile = 2, kSecondFile = 5;

class FileMenuChainEnd : public GOControlListener
{
public:
    void valueChanged(CDrawContext*, CControl* control) override
    {
        if (control != nullptr) last[control->getTag()] = control->getValue();
    }
    std::map<int, float> last;
};

/** What one menu level shows: its title, entries and submenus. */
struct MenuLevel
{
    std::string title;
    std::vector<std::string> entries;
    std::vector<MenuLevel> folders;
};

/** Reads a menu level back through the platform's items (titles as shown, submenus as nested levels). */
MenuLevel levelOf(const COptionMenu& menu, const std::string& title)
{
    MenuLevel level{title, {}, {}};
    for (int i = 0; i < menu.getNbEntries(); ++i)
    {
        const CMenuItem* item = menu.getItem(i);
        if (const COptionMenu* sub = item->getSubmenu())
            level.folders.push_back(levelOf(*sub, item->getTitle()));
        else
            level.entries.push_back(item->getTitle());
    }
    return level;
}

void expectLevel(const MenuLevel& shown, const MenuLevel& expected)
{
    SCOPED_TRACE(expected.title);
    EXPECT_EQ(shown.title, expected.title);
    EXPECT_EQ(shown.entries, expected.entries);
    ASSERT_EQ(shown.folders.size(), expected.folders.size());
    for (size_t i = 0; i < expected.folders.size(); ++i) expectLevel(shown.folders[i], expected.folders[i]);
}

class EffectFileMenuTest : public PaneDataFolderTest
{
protected:
    void SetUp() override
    {
        PaneDataFolderTest::SetUp();
        registerBuiltEffectUnits();
        freeImpulseFileCache();
        impulseFolder = getImpulseFolder("Innerspace");
        std::filesystem::remove_all(impulseFolder);
    }
    void TearDown() override
    {
        // The data folder is the process's first: the user's folder goes with the test.
        std::filesystem::remove_all(impulseFolder);
        freeImpulseFileCache();
        PaneDataFolderTest::TearDown();
    }
    void writeFile(const std::string& relative)
    {
        const std::filesystem::path path = std::filesystem::path(impulseFolder) / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << "RIFF";
    }
    /** A user's folder: top files with any case of ".wav", names like menu markup, nested folders, and
        folders with no WAV file that the menu leaves out. */
    void writeUserTree()
    {
        for (const char* name : {"Room.wav", "hall.WAV", "-.wav", "-T bone.wav", "A & B <\"q\">.wav",
                                 "\xc3\x9c" "ber \xe2\x9c\x93.wav", "readme.txt", "Zeta.aif", "Plates/Large.wav",
                                 "Plates/small.wav", "Plates/Vintage/Gold.wav", "Aif Only/x.aif"})
            writeFile(name);
        std::filesystem::create_directories(std::filesystem::path(impulseFolder) / "Empty");
    }

    std::string impulseFolder;
};

/** A master rack pane in a window, as the Multi page shows it. */
struct FileMenuRackWindow
{
    FileMenuChainEnd end;
    CFrame frame{CRect(0, 0, 1160, 670), nullptr};
    EffectsRackPane* rack = new EffectsRackPane(200, 110, &end, kFileMenuRackFirst, nullptr, 0, nullptr, "Master");
    FileMenuRackWindow() { frame.addView(rack); }

    /** Shows kind in slot 0 and answers its parameter n's menu. */
    GOHierMenu* fileMenu(int kind, int n)
    {
        rack->setParameterValue(kFileMenuRackFirst, intToParam(kind));
        auto* compound = dynamic_cast<GOStructuredHierMenuWithUpDownArrowsWithLabelCompound*>(
            rack->getParameterControl(0, n));
        return compound != nullptr ? dynamic_cast<GOHierMenu*>(compound->getMenu()) : nullptr;
    }
    int tagOf(int n) const { return kFileMenuRackFirst + 2 + n; }
};
} // namespace

TEST_F(EffectFileMenuTest, TheRackPagesFileMenuShowsTheUsersFolderTreeAndEachLeafIsTheFileItPlays)
{
    writeUserTree();
    FileMenuRackWindow window;
    for (const int n : {kFirstFile, kSecondFile})
    {
        SCOPED_TRACE(n);
        GOHierMenu* menu = window.fileMenu(kInnerspaceKind, n);
        ASSERT_NE(menu, nullptr) << "the file choice is a structured menu";

        // The tree as the user wrote it, names by case-insensitive order, folders without a WAV file left out.
        const MenuLevel expected{
            "",
            {"Bypass", "-", "-T bone", "A & B <\"q\">", "hall", "Room", "\xc3\x9c" "ber \xe2\x9c\x93"},
            {{"Plates", {"Large", "small"}, {{"Vintage", {"Gold"}, {}}}}}};
        expectLevel(levelOf(*menu, ""), expected);

        // Leaf k is the unit's list entry k: a file that exists there under the name the leaf shows.
        ImpulseLoader lookup;
        lookup.folderName = "Innerspace";
        const std::vector<std::string> files = listImpulseFiles(lookup);
        ASSERT_EQ(menu->getEntryCount(), 10);
        ASSERT_GE(int(files.size()), menu->getEntryCount()) << "the AIF files follow the WAV files in the list";
        for (int k = 1; k < menu->getEntryCount(); ++k)
        {
            XjString leaf;
            ASSERT_TRUE(menu->getEntryText(k, leaf, false));
            const std::filesystem::path file(files[size_t(k)]);
            EXPECT_EQ(file.stem().string(), leaf.getText()) << k;
            EXPECT_TRUE(std::filesystem::is_regular_file(file)) << file;
        }
        // A name that looks like markup is still an entry the user can choose.
        for (int position : {1, 2})
            EXPECT_TRUE(menu->getItem(position)->isSelectable()) << menu->getItem(position)->getTitle();
    }
}

TEST_F(EffectFileMenuTest, AChoiceInASubmenuOrOfAMarkupLikeNameSendsTheFilesListIndexUp)
{
    writeUserTree();
    FileMenuRackWindow window;
    GOHierMenu* menu = window.fileMenu(kInnerspaceKind, kFirstFile);
    ASSERT_NE(menu, nullptr);
    ImpulseLoader lookup;
    lookup.folderName = "Innerspace";
    const std::vector<std::string> files = listImpulseFiles(lookup);
    struct Case
    {
        std::vector<int> clicks;
        std::string file;
    };
    // Top entries 0..6, then the "Plates" folder at position 7 (its own folder "Vintage" after its two files).
    const Case cases[] = {{{7, 1}, "Plates/small.wav"}, {{7, 2, 0}, "Plates/Vintage/Gold.wav"}, {{1}, "-.wav"},
                          {{2}, "-T bone.wav"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        window.end.last.clear();
        {
            widgettest::MenuClickPresenter presenter(c.clicks);
            CPoint at = menu->getViewSize().getCenter();
            menu->onMouseDown(at, kLButton);
        }
        ASSERT_EQ(window.end.last.count(window.tagOf(kFirstFile)), 1u) << "the choice reached the chain";
        const int index = paramToInt(window.end.last[window.tagOf(kFirstFile)]);
        ASSERT_GE(index, 1);
        ASSERT_LT(index, int(files.size()));
        EXPECT_EQ(std::filesystem::path(files[size_t(index)]), std::filesystem::path(impulseFolder) / c.file);
    }
}

TEST_F(EffectFileMenuTest, WithoutAFolderOnlyBypassShowsAndAnUnreadableDescriptionChangesNothing)
{
    FileMenuRackWindow window;
    GOHierMenu* menu = window.fileMenu(kInnerspaceKind, kFirstFile);
    ASSERT_NE(menu, nullptr);
    expectLevel(levelOf(*menu, ""), {"", {"Bypass"}, {}});

    EXPECT_FALSE(EffectFileMenu::fill(*menu, "<menu name=\"x\" a0=\"y\""));
    EXPECT_FALSE(EffectFileMenu::fill(*menu, nullptr));
    expectLevel(levelOf(*menu, ""), {"", {"Bypass"}, {}});
    // Parameters without files, and kinds without file menus, give no menu.
    XjString text;
    EXPECT_FALSE(getEffectStructuredMenu(kInnerspaceKind, 0, text));
    EXPECT_FALSE(getEffectStructuredMenu(33, 1, text));
}

TEST_F(EffectFileMenuTest, EveryKindsFileChoiceShowsItsFolderAndItsLeafIsTheUnitsListEntry)
{
    // Each kind's files lie in a folder of its own, named as the kind is shown (the test unit's differs).
    auto folderOf = [](int kind) { return std::string(kind == 46 ? "SpeakerBox" : getEffectTypeDisplayName(kind)); };
    FileMenuRackWindow window;
    int menus = 0;
    for (int kind = 1; kind < kEffectTypeCount; ++kind)
        for (int n = 0; n < getEffectParamCount(kind); ++n)
        {
            if (getEffectParamKind(kind, n) != 4) continue;
            SCOPED_TRACE(std::to_string(kind) + " " + std::to_string(n));
            const std::filesystem::path unitFolder = getImpulseFolder(folderOf(kind).c_str());
            std::filesystem::create_directories(unitFolder / "Sub");
            std::ofstream(unitFolder / "Sub" / "Cab.wav") << "RIFF";
            std::ofstream(unitFolder / "Amb.aif") << "FORM";
            freeImpulseFileCache();
            XjString text;
            ASSERT_TRUE(getEffectStructuredMenu(kind, n, text)) << "the file choice has its menu";
            GOHierMenu* menu = window.fileMenu(kind, n);
            ASSERT_NE(menu, nullptr);
            // The pane built its menu when the kind was first shown: the leaf of the unit's list entry.
            const int entry = findImpulseIndex(folderOf(kind).c_str(), "Cab");
            ASSERT_GE(entry, 0) << "the menu's list holds the file";
            XjString leaf;
            ASSERT_TRUE(menu->getEntryText(entry, leaf, false));
            EXPECT_STREQ(leaf.getText(), "Cab");
            std::filesystem::remove_all(unitFolder);
            ++menus;
        }
    EXPECT_GE(menus, 12) << "the convolvers, the cabinets of the amplifiers and the composite rooms";
}
