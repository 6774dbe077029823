// Which patches open on their Custom page, the page shown after a new patch ("CustomPaneTabReset") and a
// cluster pasted into the MLCC page, over a real part engine and library folders on disk.

#include "gui/panes/custom/tests/CustomPageTest.h"

#include "gui/panes/custom/CustomPageStart.h"
#include "gui/panes/common/PartEditorIds.h"
#include "foundation/PreferencesStore.h"
#include "foundation/XjString.h"

#include <filesystem>
#include <map>
#include <string>

namespace
{
namespace fs = std::filesystem;

/** Library folders as a patch index knows them: factory, user and add-on libraries, with and without skins. */
class LibraryFolders
{
public:
    // Builds the whole tree under root at once. The factory and user libraries share the product's
    // Patches folder, while the add-ons lie directly in a maker's folder under HOARD and "Some
    // Library" lies outside HOARD altogether. The rows of the opening test lean on these places as
    // well as on the skins, so moving a folder can change an expected result.
    explicit LibraryFolders(const std::string& root)
    {
        const std::string patches = root + "/HOARD/Nimbra/Settings Library/Patches";
        add("Core Library", patches + "/Factory/Core Library", false);
        add("Skinned Library", patches + "/Factory/Skinned Library", true);
        add("User Library", patches + "/User/User Library", false);
        add("Dressed Add-on", root + "/HOARD/Ostrand/Dressed Add-on", true);
        add("Plain Add-on", root + "/HOARD/Ostrand/Plain Add-on", false);
        add("Veskar Library", root + "/HOARD/Ostrand/Veskar Library", true);
        add("User Veskar", root + "/HOARD/Veskar/User Veskar", false);
        add("Some Library", root + "/Elsewhere/Some Library", true);
        add("Sharing", root + "/HOARD/Nimbra/Sharing", true);
    }
    // The returned function captures this object, so it must not be called after the
    // LibraryFolders is gone. For a name it does not hold, such as "Gone Library" or an empty
    // origin, it returns false and leaves folder as it was.
    SkinLibraryLookup lookup() const
    {
        return [this](const std::string& name, std::string& folder) {
            const auto it = folders.find(name);
            if (it == folders.end()) return false;
            folder = it->second;
            return true;
        };
    }

private:
    void add(const std::string& name, const std::string& folder, bool skinned)
    {
        // A library counts as skinned here by having a "Custom Graphics" subfolder, which stays
        // empty. create_directories makes the missing parents too, so one call yields both the
        // library folder and its skin folder.
        fs::create_directories(skinned ? folder + "/Custom Graphics" : folder);
        folders[name] = folder;
    }
    std::map<std::string, std::string> folders;
};
} // namespace

// Feeds hand-filled facts to the decision, so neither the page nor the part engine takes part.
// Only the library folders on disk are real.
TEST_F(CustomPage, APatchOpensOnItsCustomPageOnlyWhenItsLibraryMadeThePage)
{
    const LibraryFolders libraries(folder);
    constexpr int kWhole = CustomPageStart::kWholePatchMask;
    struct Case
    {
        const char* what;
        bool controls;
        int mask;
        const char* library;
        const char* origin;
        bool withMulti;
        bool opens;
    };
    // Neighbouring rows mostly differ in one fact, which shows what turns the answer. Clearing
    // 0x800 from the whole-patch mask gives false, yet -1, with bits beyond that mask set, still
    // gives true: extra bits do no harm. A user copy follows its origin: the plain "User Library"
    // opens for "Dressed Add-on" but not for "Plain Add-on". Arriving with a multi stops the
    // skinned factory patch but not the add-on's.
    const Case cases[] = {
        {"a skinned factory library's own patch", true, kWhole, "Skinned Library", "Skinned Library", false, true},
        {"without controls", false, kWhole, "Skinned Library", "Skinned Library", false, false},
        {"a load that kept the custom section", true, kWhole & ~0x800, "Skinned Library", "Skinned Library", false, false},
        {"every bit of the load mask set", true, -1, "Skinned Library", "Skinned Library", false, true},
        {"a library the index does not know", true, kWhole, "Gone Library", "Gone Library", false, false},
        {"a factory library without a skin", true, kWhole, "Core Library", "Core Library", false, false},
        {"a user copy of a factory patch", true, kWhole, "User Library", "Skinned Library", false, false},
        {"a user copy of a dressed add-on's patch", true, kWhole, "User Library", "Dressed Add-on", false, true},
        {"a user copy of a plain add-on's patch", true, kWhole, "User Library", "Plain Add-on", false, false},
        {"a factory patch that came with a multi", true, kWhole, "Skinned Library", "Skinned Library", true, false},
        {"an add-on patch that came with a multi", true, kWhole, "Dressed Add-on", "Dressed Add-on", true, true},
        {"an ordinary library", true, kWhole, "Some Library", "Some Library", false, false},
        {"the Sharing library, unknown origin", true, kWhole, "Sharing", "Gone Library", false, false},
        {"no origin named", true, kWhole, "Core Library", "", false, true},
        {"the older product's user library", true, kWhole, "User Veskar", "", false, true},
    };
    for (const Case& c : cases)
    {
        CustomPageStart::Facts facts;
        facts.hasControls = c.controls;
        facts.loadMask = c.mask;
        facts.library = c.library;
        facts.originLibrary = c.origin;
        facts.arrivedWithMulti = c.withMulti;
        // Matches the "Nimbra" folder that LibraryFolders creates under HOARD. "User Veskar" lies
        // in a sibling folder there and is expected to open without a skin or an origin.
        facts.productFolder = "Nimbra";
        // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and the row's
        // text tells which one failed.
        EXPECT_EQ(CustomPageStart::opensOnCustomPage(facts, libraries.lookup()), c.opens) << c.what;
    }
}

TEST_F(CustomPage, ThePartEnginesFactsAreThoseOfItsPatch)
{
    // Read before any control exists, to show that hasControls follows the part's content. The
    // facts are a copy, so they are read again below once the part has changed.
    CustomPageStart::Facts facts = CustomPageStart::factsOf(*part);
    EXPECT_FALSE(facts.hasControls);
    create(7);
    part->setLoadedLibraryName("Skinned Library");
    part->setLoadMask(CustomPageStart::kWholePatchMask);
    part->setPatchArrivedWithMulti(true);
    facts = CustomPageStart::factsOf(*part);
    EXPECT_TRUE(facts.hasControls);
    EXPECT_EQ(facts.loadMask, CustomPageStart::kWholePatchMask);
    EXPECT_EQ(facts.library, "Skinned Library");
    EXPECT_TRUE(facts.arrivedWithMulti);
    XjString data;
    part->getDataFolder(data);
    // Checked ahead of the search below, because an empty name would reduce the searched text to
    // "/" and match any path. The leading slash makes the name start a path component.
    EXPECT_FALSE(facts.productFolder.empty());
    EXPECT_NE(std::string(data.getText()).find("/" + facts.productFolder), std::string::npos) << data.getText();
    // A page preset read is a custom-data read: the multi's mark goes.
    const std::string file = folder + "/page.ccp_nbr";
    page->savePreset(XjString(file.c_str()), CustomPane::kPagePresets);
    EXPECT_FALSE(part->patchArrivedWithMulti());
}

TEST_F(CustomPage, ANewPatchShowsTheFirstPageOnlyWhileTheTabResetPreferenceIsOn)
{
    usePagedSkin();
    const int onSecond = create(7);
    page->getModel().setPosition(onSecond, 40, 80);
    // Read after setPosition, so the copy carries the new position. Storing a record taken earlier
    // would put the old position back along with the new page.
    CustomControlInfo r = record(onSecond);
    r.page = 1;
    ASSERT_TRUE(page->getModel().store(onSecond, r));
    page->rebuildPage(true);
    // The loop shows the second page by index, so the test stops here if the bar did not grow to
    // reach it.
    ASSERT_GE(page->getPageBarPageCount(), 2);
    struct Case
    {
        const char* value; // null: no preference (the first case, before any is set)
        int shown;
    };
    // The order matters, since a preference set by one case is still set in the next. Both "1" and
    // "1.0" must count as on, while an absent preference behaves like "0" and leaves the second
    // page up.
    const Case cases[] = {{nullptr, CustomPane::kFirstUserPage + 1},
                          {"0", CustomPane::kFirstUserPage + 1},
                          {"1", CustomPane::kFirstUserPage},
                          {"1.0", CustomPane::kFirstUserPage}};
    float trigger = 0.1f;
    for (const Case& c : cases)
    {
        if (c.value != nullptr) setPreference("XjEngine", "CustomPaneTabReset", c.value, false);
        // Each case starts again from the second page, because an earlier one may have ended on
        // the first. The widget check after it proves that the page was really built before the
        // message arrives.
        page->showPage(CustomPane::kFirstUserPage + 1);
        ASSERT_NE(page->controlWidget(onSecond), nullptr);
        // Gives each case a value of its own, 0.2 in the first and 0.3 in the second, so no
        // message repeats the value sent before it.
        trigger += 0.1f;
        page->setParameterValue(PartEditorIds::partBase(kPagePart) + CustomPane::kPatchLoadedId, trigger);
        EXPECT_EQ(page->getShownPage(), c.shown) << (c.value != nullptr ? c.value : "absent");
        // Compares two truths: the knob's widget must exist when the second page is shown and must
        // be gone when the first is. A page number that changed without a rebuild would fail here.
        EXPECT_EQ(page->controlWidget(onSecond) != nullptr, c.shown == CustomPane::kFirstUserPage + 1);
    }
}

TEST_F(CustomPage, AClusterPastedIntoTheMlccPageBringsItsMlccControlsThere)
{
    // A cluster of a knob on the MLCC page and a slider on page 0.
    const int knob = create(7);
    const int slider = create(8);
    CustomControlInfo r = record(knob);
    r.page = CustomPageModel::kMlccPage;
    ASSERT_TRUE(page->getModel().store(knob, r));
    // The two calls build one selection across two pages: selectOnly starts it with the knob, then
    // the model adds the slider. The cluster file is written from that selection, so both controls
    // end up in it.
    page->selectOnly(knob);
    page->getModel().toggleSelection(slider);
    const std::string cluster = folder + "/mixed.ccc_nbr";
    page->savePreset(XjString(cluster.c_str()), CustomPane::kClusterPresets);

    // Pasted with the MLCC page shown: only the knob comes, onto the MLCC page, shifted and selected.
    page->setMlcc(true);
    page->loadPreset(XjString(cluster.c_str()), CustomPane::kClusterPresets);
    ASSERT_EQ(page->selectedCount(), 1);
    const int pasted = page->firstSelected();
    // The paste goes to a slot behind both originals, so it overwrites neither of them.
    EXPECT_GT(pasted, slider);
    EXPECT_EQ(record(pasted).kind, 7);
    EXPECT_EQ(record(pasted).page, CustomPageModel::kMlccPage);
    // The offset of 20 in each direction keeps the copy from lying exactly on the knob it came
    // from.
    EXPECT_EQ(record(pasted).x, record(knob).x + 20);
    EXPECT_EQ(record(pasted).y, record(knob).y + 20);
    EXPECT_NE(page->controlWidget(pasted), nullptr);
    // Kind 0 is an empty slot. The slider that was left out must not leave a record behind the
    // pasted knob.
    EXPECT_EQ(record(pasted + 1).kind, 0);

    // Pasted on page 0: only the slider comes, onto page 0.
    page->setMlcc(false);
    page->loadPreset(XjString(cluster.c_str()), CustomPane::kClusterPresets);
    ASSERT_EQ(page->selectedCount(), 1);
    const int second = page->firstSelected();
    EXPECT_EQ(record(second).kind, 8);
    EXPECT_EQ(record(second).page, 0);
    EXPECT_NE(page->controlWidget(second), nullptr);
}
