// Hierarchical, structured, mapped and contextual menus, the step-arrow
// menus and their labelled compounds, with the popup answered by a scripted
// presenter, and the byte limits of menu texts on UTF-8 texts.

#include "gui/toolkit/tests/SharedDataFolder.h"
#include "gui/toolkit/tests/WidgetTestHelpers.h"

#include "foundation/ChoiceValues.h"
#include "foundation/XjString.h"
#include "foundation/XjStringList.h"
#include "gui/toolkit/controls/GOArrowPair.h"
#include "gui/toolkit/menus/GOContextualMenu.h"
#include "gui/toolkit/menus/GOHierMenu.h"
#include "gui/toolkit/menus/GOMappedPopupMenu.h"
#include "gui/toolkit/core/GOPane.h"
#include "gui/toolkit/controls/GOPopupMenuWithUpDownArrows.h"
#include "gui/toolkit/controls/GOPopupMenuWithUpDownArrowsWithLabelCompound.h"
#include "gui/toolkit/text/GOTextDisplay.h"
#include "gui/toolkit/core/Utf8Text.h"
#include "gui/toolkit/panes/XjEditor.h"
#include "foundation/testing/FreshPreferences.h"
#include "foundation/testing/TempFolder.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/CMenuPopup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>

using namespace widgettest;

namespace
{
// Exercises the menus built on top of the plain popup menu, from flat leaf numbering in a tree to
// arrows that step a menu. A choice runs from onMouseDown through the popup to
// ScriptedMenuPresenter, whose script clicks or types, and comes back as a changed value or as a
// call on a listener or pane. WidgetListener and PaneRecorder keep what arrived, so tests can
// check who was told and how often. Arrow steps are simulated by calling valueChanged with the
// arrow's control. The presenter must be alive whenever a menu opens, and listeners must outlive
// the menus that hold them.
class ScriptedMenuPresenter : public CMenuPopup::Presenter
{
public:
    explicit ScriptedMenuPresenter(std::function<void(CMenuPopup&)> s) : script(std::move(s))
    {
        // Set through a static call and reset to null in the destructor, so at most one of these
        // should exist at a time.
        CMenuPopup::setPresenter(this);
    }
    ~ScriptedMenuPresenter() override { CMenuPopup::setPresenter(nullptr); }
    void present(CMenuPopup& popup, CFrame*, const CPoint&) override
    {
        // Counted before the script runs, so an opening in which nothing is chosen counts too.
        ++shown;
        script(popup);
    }
    // Public and replaceable, so one presenter can answer several openings with different scripts.
    std::function<void(CMenuPopup&)> script;
    int shown = 0;
};

/** Clicks the entries at the positions in turn (a submenu entry opens its submenu). */
std::function<void(CMenuPopup&)> clickPath(std::vector<int> positions)
{
    // The first position refers to the main menu, each later one to the submenu opened by the
    // click before it. Positions count submenu entries and separators. In makeTree's menu {1, 1}
    // opens "S" and chooses "S2".
    return [positions](CMenuPopup& popup) {
        for (int index : positions)
        {
            const CPoint at = popup.getEntryRect(index).getCenter();
            popup.onMouseMoved(at);
            popup.onMouseDown(at);
            popup.onMouseUp(at);
        }
    };
}

// A null text is given as "", so the result can be compared directly.
std::string currentText(const GOPopupMenu& menu)
{
    XjString text;
    menu.getCurrentText(text);
    return text.getText() != nullptr ? text.getText() : "";
}

/** A menu of "A", a submenu "S" of three leaves, and "B" (leaf count 5). */
GOHierMenu* makeTree(CControlListener* outer)
{
    // Flat numbers are A = 0, S1 = 1, S2 = 2, S3 = 3, B = 4. "S" itself has none because it only
    // opens its submenu. Many expected values below depend on this numbering.
    auto* menu = new GOHierMenu(10, 10, outer, 7, false, 1);
    menu->appendEntry("A");
    // The submenu belongs to the tree, so callers forget() the returned root and not the submenu.
    GOHierMenu* sub = menu->addSubMenu("S");
    for (const char* leaf : {"S1", "S2", "S3"}) sub->appendEntry(leaf);
    menu->appendEntry("B");
    return menu;
}

// Records what reaches a pane by its two routes: a contextual menu's choice arrives in
// controlMenuChosen, a changed control in valueChanged.
struct PaneRecorder : GOPane
{
    PaneRecorder() : GOPane(nullptr, -1) {}
    void controlMenuChosen(CDrawContext*, CControl* control, int32_t choice) override
    {
        // Both lists grow together, so the same index in choices and targets belongs to one call.
        choices.push_back(choice);
        targets.push_back(control);
    }
    void valueChanged(CDrawContext*, CControl* control) override { changed.push_back(control); }
    std::vector<int> choices;
    std::vector<CControl*> targets;
    std::vector<CControl*> changed;
};
} // namespace

//==============================================================================
TEST(GOHierMenu, LeavesAreNumberedFlatAcrossSubmenusAndAChoiceReachesTheOuterListenerOnce)
{
    WidgetListener outer;
    GOHierMenu* menu = makeTree(&outer);
    EXPECT_EQ(menu->getEntryCount(), 5);
    // The argument is a position in this menu, where "S" counts as one entry. "B" at position 2
    // has the three leaves of "S" before it in place of one entry, hence 4.
    EXPECT_EQ(menu->localToFlat(2), 4) << "the second plain entry";
    EXPECT_EQ(menu->getSubMenu(0)->getTag(), 1) << "a submenu's tag is its flat start";
    EXPECT_EQ(menu->getViewSize().getWidth(), 160);

    // The popup: "S" opens the submenu, its second entry is chosen.
    ScriptedMenuPresenter presenter(clickPath({1, 1}));
    CPoint where(20, 15);
    // Called directly on the menu, which needs no frame because the presenter answers the popup.
    menu->onMouseDown(where, kLButton);
    EXPECT_FLOAT_EQ(menu->getValue(), intToParam(2));
    ASSERT_EQ(outer.controls.size(), 1u);
    // The listener sees the root menu, not the submenu in which the leaf was clicked, so it can
    // read the flat index from the control it is given.
    EXPECT_EQ(outer.controls[0], menu);
    EXPECT_EQ(currentText(*menu), "S2");
    EXPECT_TRUE(menu->getItem(1)->isChecked()) << "the path to the leaf is checked";
    EXPECT_TRUE(menu->getSubMenu(0)->getItem(1)->isChecked());
    EXPECT_FALSE(menu->getItem(0)->isChecked());

    // A plain entry after the submenu.
    presenter.script = clickPath({2});
    // Position 2 of the main menu is "B", with flat index 4.
    menu->onMouseDown(where, kLButton);
    EXPECT_EQ(menu->getSelectedIndex(), 4);
    EXPECT_EQ(currentText(*menu), "B");
    // Choosing another leaf also clears the check inside the submenu that held the former one.
    EXPECT_FALSE(menu->getSubMenu(0)->getItem(1)->isChecked());
    menu->forget();
}

TEST(GOHierMenu, KeysInThePopupChooseLeavesOfSubmenusAndEscapeChoosesNothing)
{
    struct Case
    {
        std::vector<uint8_t> keys;
        int expected; // -1: nothing chosen
    };
    const Case cases[] = {
        {{VKEY_DOWN, VKEY_RIGHT, VKEY_END, VKEY_RETURN}, 3}, // into "S", its last leaf
        {{VKEY_END, VKEY_RETURN}, 4},                         // "B"
        {{VKEY_DOWN, VKEY_RIGHT, VKEY_ESCAPE, VKEY_ESCAPE}, -1},
    };
    for (const Case& c : cases)
    {
        WidgetListener outer;
        GOHierMenu* menu = makeTree(&outer);
        // Gives the third case a known index to keep. The key paths start from "A", so one DOWN
        // lands on "S" and RIGHT enters its submenu.
        menu->setCurrentIndex(0, 1);
        // The case is captured by reference, which holds because the presenter lives no longer
        // than this round of the loop.
        ScriptedMenuPresenter presenter([&c](CMenuPopup& popup) {
            for (uint8_t virt : c.keys)
            {
                VstKeyCode key;
                key.virt = virt;
                popup.onKeyDown(key);
            }
        });
        CPoint where(20, 15);
        menu->onMouseDown(where, kLButton);
        if (c.expected < 0)
        {
            // Leaving by ESCAPE must tell the listener nothing and keep the former choice, even
            // though a submenu had been entered.
            EXPECT_TRUE(outer.controls.empty());
            EXPECT_EQ(menu->getSelectedIndex(), 0);
        }
        else
        {
            EXPECT_EQ(outer.controls.size(), 1u);
            EXPECT_EQ(menu->getSelectedIndex(), c.expected);
        }
        menu->forget();
    }
}

TEST(GOHierMenu, StepsWheelNextPreviousAndTextSelectionStayInsideTheLeaves)
{
    WidgetListener outer;
    GOHierMenu* menu = makeTree(&outer);
    // Turns "S2" into a separator. It keeps its flat number 2, so "S3" stays 3 and "B" stays 4.
    menu->getSubMenu(0)->setEntry(1, "-");
    struct Case
    {
        int from;
        bool forward;
        int expected;
    };
    // Leaf 2 is a separator now: steps pass over it; the ends hold.
    for (const Case& c : {Case{1, true, 3}, Case{3, false, 1}, Case{4, true, 4}, Case{0, false, 0}})
    {
        SCOPED_TRACE(c.from);
        menu->setCurrentIndex(c.from, 1);
        menu->step(c.forward);
        EXPECT_EQ(menu->getSelectedIndex(), c.expected);
    }
    menu->setCurrentIndex(4, 1);
    // The return value tells whether a move took place: 0 at either end, with the index kept, and
    // 1 after a step.
    EXPECT_EQ(menu->selectNext(), 0);
    EXPECT_EQ(menu->getSelectedIndex(), 4);
    menu->setCurrentIndex(0, 1);
    EXPECT_EQ(menu->selectPrevious(), 0);
    EXPECT_EQ(menu->selectNext(), 1);

    // The wheel steps, checks and tells the outer listener, without an edit gesture.
    outer.controls.clear();
    // The index is 1 after the last selectNext(). A negative distance steps forward, past the
    // separator at 2, to 3.
    menu->onWheel(CPoint(), -1.0f, 0);
    EXPECT_EQ(menu->getSelectedIndex(), 3);
    EXPECT_EQ(outer.controls.size(), 1u);
    EXPECT_EQ(outer.gestures, "");
    menu->wheelEnabled = 0;
    menu->onWheel(CPoint(), -1.0f, 0);
    EXPECT_EQ(menu->getSelectedIndex(), 3);

    EXPECT_TRUE(menu->selectEntryByText("S3", false));
    EXPECT_EQ(menu->getSelectedIndex(), 3);
    EXPECT_FALSE(menu->selectLeafByText("s3")) << "leaf texts match exactly";

    char learned[GOHierMenu::kLearnTextSize];
    // The returned number is not the leaf count of 5. The text of the current leaf is written to
    // the caller's buffer, which is sized with kLearnTextSize.
    EXPECT_EQ(menu->getLearnChoiceCount(learned), 9999888);
    EXPECT_STREQ(learned, "S3");

    menu->showChoosePrompt();
    ASSERT_NE(menu->getDisplayText(), nullptr);
    EXPECT_STREQ(menu->getDisplayText(), "Choose preset");
    // The prompt stands for no choice, so the checks have to be gone in the main menu and in the
    // submenu alike.
    for (int i = 0; i < menu->getNbEntries(); ++i) EXPECT_FALSE(menu->getItem(i)->isChecked());
    for (int i = 0; i < menu->getSubMenu(0)->getNbEntries(); ++i)
        EXPECT_FALSE(menu->getSubMenu(0)->getItem(i)->isChecked());
    menu->forget();
}

TEST(GOHierMenu, SubmenuLimitRemovalCopyAndNestedTags)
{
    GOHierMenu menu(0, 0, nullptr, -1, false, 1);
    for (int i = 0; i < GOHierMenu::kMaxSubMenus; ++i) menu.addSubMenu(("F" + std::to_string(i)).c_str())->appendEntry("x");
    // When the limit is reached the menu itself is returned instead of null, so a chained
    // appendEntry would add to this menu. No entry is made for the refused submenu.
    EXPECT_EQ(menu.addSubMenu("one too many"), &menu);
    EXPECT_EQ(menu.getNbEntries(), GOHierMenu::kMaxSubMenus);

    // Fetched before the removal, so that the later comparison shows the remaining submenus moving
    // down by one.
    GOHierMenu* second = menu.getSubMenu(1);
    menu.removeSubMenu(menu.getSubMenu(0));
    EXPECT_EQ(menu.getSubMenuCount(), GOHierMenu::kMaxSubMenus - 1);
    EXPECT_EQ(menu.getSubMenu(0), second);
    // The entry that opened the removed submenu goes with it.
    EXPECT_EQ(menu.getNbEntries(), GOHierMenu::kMaxSubMenus - 1);

    // Nested submenus: a choice deep in the tree gives its flat index in the whole tree.
    WidgetListener outer;
    GOHierMenu* tree = makeTree(&outer);
    GOHierMenu* inner = tree->getSubMenu(0)->addSubMenu("Deep");
    inner->appendEntry("D1");
    inner->appendEntry("D2");
    // The flat start of "S" is 1 and its leaves S1 to S3 come first, so "Deep" starts at 4. D1 is
    // 4, D2 is 5, and "B" moves from 4 to 6.
    EXPECT_EQ(inner->getTag(), 1 + 3);
    // Position 1 is "S", position 3 in it is "Deep" after three leaves, and position 1 there is
    // "D2".
    ScriptedMenuPresenter presenter(clickPath({1, 3, 1}));
    CPoint where(20, 15);
    tree->onMouseDown(where, kLButton);
    EXPECT_EQ(tree->getSelectedIndex(), 5);
    EXPECT_EQ(currentText(*tree), "D2");

    GOHierMenu copy(0, 0, nullptr, -1, false, 1);
    copy.copyFrom(*tree);
    // The copy takes the whole tree, seven leaves including the nested ones, and the current leaf
    // with it.
    EXPECT_EQ(copy.getEntryCount(), 7);
    EXPECT_EQ(copy.getSelectedIndex(), 5);
    EXPECT_EQ(currentText(copy), "D2");
    tree->forget();
}

TEST(GOStructuredHierMenu, DescriptionsGiveEntriesBeforeNestedSubmenus)
{
    struct Case
    {
        const char* description;
        std::vector<std::string> texts;
        int submenus;
    };
    // The a0, a1 attributes become entries in that order and each Sub element a submenu. In the
    // first case "Deeper" lies inside "More", so only one submenu belongs directly to the menu. A
    // description that breaks off gives an empty menu.
    const Case cases[] = {
        {"<Menu><Top a0=\"Off\" a1=\"On\"><Sub name=\"More\" a0=\"X\"><Sub name=\"Deeper\" a0=\"Y\"/></Sub></Top></Menu>",
         {"Off", "On", "X", "Y"}, 1},
        {"<Menu><Top><Sub name=\"One\" a0=\"1\"/><Sub name=\"Two\" a0=\"2\"/></Top></Menu>", {"1", "2"}, 2},
        {"<Menu><Top", {}, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.description);
        GOStructuredHierMenu menu(0, 0, nullptr, c.description);
        // Stops here on a wrong count, so that the loop does not ask for entries that are not
        // there.
        ASSERT_EQ(menu.getEntryCount(), int(c.texts.size()));
        for (int i = 0; i < int(c.texts.size()); ++i)
        {
            XjString text;
            menu.getEntryText(i, text, false);
            EXPECT_STREQ(text.getText(), c.texts[size_t(i)].c_str());
        }
        EXPECT_EQ(menu.getSubMenuCount(), c.submenus);
        // The constructor is given no tag, and the kind is 4, as for a plain popup menu with tag
        // -1.
        EXPECT_EQ(menu.getContextualMenuKind(), 4);
    }
}

//==============================================================================
TEST(GOMappedPopupMenu, KeysNameTheEntriesAndAMissingKeyShowsTheLabel)
{
    GOMappedPopupMenu menu(0, 0, nullptr, 3, false, true, 0);
    EXPECT_EQ(menu.getViewSize().getWidth(), 62);
    menu.appendEntry("OFF");
    menu.addEntryWithKey("Three", 3);
    menu.addEntryWithKey("Seven", 7);
    menu.setLabel("Unknown source");

    // The argument is a key, not a position: 7 finds "Seven" at position 2. The value and
    // getSelectedIndex() speak in keys, getCurrentIndex() in positions.
    menu.setCurrentIndex(7, 1);
    EXPECT_EQ(menu.getCurrentIndex(), 2);
    EXPECT_FLOAT_EQ(menu.getValue(), intToParam(7));
    EXPECT_EQ(menu.getSelectedIndex(), 7);
    EXPECT_EQ(currentText(menu), "Seven");
    // No entry has the key 5. The value still keeps it, so an unknown key is not lost, and the
    // label is shown in place of an entry.
    menu.setCurrentIndex(5, 1);
    EXPECT_FLOAT_EQ(menu.getValue(), intToParam(5));
    EXPECT_EQ(currentText(menu), "Unknown source");

    // A choice in the popup is a position: its key becomes the value.
    menu.setValue(1.0f);
    // 1.0 was read as position 1, which is "Three", so the selected index is its key 3.
    EXPECT_EQ(menu.getSelectedIndex(), 3);
    // Takes a key as well: 3 checks the entry at position 1, and the unknown key 9 gives false.
    EXPECT_TRUE(menu.checkEntryAlone(3));
    EXPECT_TRUE(menu.getItem(1)->isChecked());
    EXPECT_FALSE(menu.checkEntryAlone(9));

    menu.setLabel("0123456789012345678901234567890123456789");
    // Of 40 one-byte characters the label keeps 31.
    EXPECT_STREQ(menu.getLabel(), "0123456789012345678901234567890");
}

TEST(MenuTexts, ByteLimitsNeverSplitACharacter)
{
    // "ä" is two bytes, "€" three: every cut lands before a character that would not fit.
    struct Case
    {
        const char* text;
        size_t limit;
        size_t expected;
    };
    // With "a" and a two-byte character, a limit of 2 reaches into the second character and gives
    // 1, while 3 fits the whole text. Two three-byte characters under a limit of 4 give 3, and one
    // under a limit of 2 gives 0.
    for (const Case& c : {Case{"abc", 5, 3}, Case{"a\xC3\xA4", 2, 1}, Case{"a\xC3\xA4", 3, 3},
                          Case{"\xE2\x82\xAC\xE2\x82\xAC", 4, 3}, Case{"\xE2\x82\xAC", 2, 0}})
        EXPECT_EQ(utf8PrefixLength(c.text, c.limit), c.expected) << c.text << " " << c.limit;

    std::string label;
    for (int i = 0; i < 20; ++i) label += "\xC3\xA4"; // 40 bytes
    GOMappedPopupMenu mapped(0, 0, nullptr, -1, false, false, 0);
    mapped.setLabel(label.c_str());
    // The limit of 31 bytes falls inside the sixteenth character, which takes bytes 30 and 31
    // counted from 0. The label ends after fifteen characters, at 30 bytes.
    EXPECT_EQ(std::string(mapped.getLabel()), label.substr(0, 30));

    std::string display;
    for (int i = 0; i < 100; ++i) display += "\xE2\x82\xAC"; // 300 bytes
    GOPopupMenu menu(0, 0, nullptr, -1, false, false, 0, 0);
    menu.setDisplayText(display.c_str());
    // The display text holds 259 bytes. 86 characters take 258, and the next one would need 261.
    EXPECT_EQ(std::string(menu.getDisplayText()), display.substr(0, 258));

    menu.appendEntry(display.c_str());
    // 255 bytes and the terminating null fill this buffer exactly, and 85 characters of three
    // bytes make 255, so nothing has to be dropped beyond the limit itself.
    char title[256];
    ASSERT_TRUE(menu.getEntryTitle(0, title));
    EXPECT_EQ(std::string(title), display.substr(0, 255));
}

//==============================================================================
TEST(GOContextualMenu, OwnAndAppendedChoicesGoToTheirPanes)
{
    PaneRecorder owner, other;
    XjStringList texts;
    for (const char* t : {"Copy", "-", "Paste"}) texts.add(t);
    auto* menu = new GOContextualMenu(&owner, texts);
    EXPECT_EQ(menu->getNbEntries(), 3);
    // The separator is left out, so three entries give two own choices.
    EXPECT_EQ(menu->getOwnCount(), 2);
    // A closed contextual menu is parked far to the right, outside the visible area.
    EXPECT_EQ(menu->getViewSize().left, 2000);
    EXPECT_EQ(menu->getViewSize().getWidth(), 180);

    XjStringList otherTexts;
    for (const char* t : {"Learn", "-GForget", "Help"}) otherTexts.add(t);
    auto* appended = new GOContextualMenu(&other, otherTexts);
    // The cast selects the overload that takes a ContextualMenu reference. The call on the empty
    // menu below passes a pointer.
    menu->appendEntriesOf(static_cast<ContextualMenu&>(*appended));
    // A separator is put between the groups: three own entries, the separator, then three appended
    // ones. "Learn" is therefore at position 4, "Forget" at 5 and "Help" at 6.
    EXPECT_EQ(menu->getNbEntries(), 7);
    EXPECT_FALSE(menu->getItem(5)->isEnabled()) << "the greyed entry stays greyed";

    struct Case
    {
        int position;
        PaneRecorder* pane;
        int choice;
    };
    // Each pane gets the choice in its own numbering, without separators. "Paste" at position 2 is
    // choice 1 of owner, and "Help" at position 6 is choice 2 of other.
    for (const Case& c : {Case{2, &owner, 1}, Case{4, &other, 0}, Case{6, &other, 2}})
    {
        ScriptedMenuPresenter presenter(clickPath({c.position}));
        CPoint where(0, 0);
        menu->onMouseDown(where, kLButton);
        ASSERT_FALSE(c.pane->choices.empty()) << c.position;
        EXPECT_EQ(c.pane->choices.back(), c.choice);
    }
    // The two choices from the appended entries must not have reached the owner as well.
    EXPECT_EQ(owner.choices.size(), 1u);
    menu->removeAppendedEntries();
    // The separator added with the appended entries is removed along with them.
    EXPECT_EQ(menu->getNbEntries(), 3);

    // Appended to an empty menu: no separator, and only what exists is removed.
    XjStringList none;
    auto* empty = new GOContextualMenu(&owner, none);
    empty->appendEntriesOf(appended);
    EXPECT_EQ(empty->getNbEntries(), 3);
    empty->removeAppendedEntries();
    EXPECT_EQ(empty->getNbEntries(), 0);
    empty->forget();
    appended->forget();
    menu->forget();
}

TEST(GOContextualMenu, SubmenuTextsTakeTheMenusInOrderAndExtraOnesStayPlain)
{
    PaneRecorder owner;
    auto* first = new COptionMenu(CRect(), nullptr, -1);
    first->addEntry("inner");
    std::string longTitle = "-M";
    // Makes the title 600 bytes long after its mark, well beyond the 255 bytes that getEntryTitle
    // gives out.
    for (int i = 0; i < 300; ++i) longTitle += "\xC3\xA4";
    XjStringList texts;
    for (const char* t : {"-MModulate", "Plain"}) texts.add(t);
    texts.add(longTitle.c_str());
    // One menu is supplied for two "-M" texts. The first of them takes it.
    auto* menu = new GOContextualMenu(&owner, texts, {first});
    // The contextual menu keeps the submenu alive, so the pointer can still be compared below.
    first->forget();
    ASSERT_EQ(menu->getNbEntries(), 3);
    EXPECT_EQ(menu->getItem(0)->getTitle(), "Modulate");
    EXPECT_EQ(menu->getItem(0)->getSubmenu(), first);
    EXPECT_EQ(menu->getItem(2)->getSubmenu(), nullptr) << "no menu left for the second \"-M\" text";
    // The mark is taken off even though no submenu was left, and the title is stored at full
    // length.
    EXPECT_EQ(menu->getItem(2)->getTitle(), longTitle.substr(2));
    EXPECT_EQ(menu->getOwnCount(), 3);
    menu->forget();
}

namespace
{
/** An editor with an offscreen frame window at magnification 1. */
class MenuEditor : public XjEditor
{
public:
    MenuEditor() : XjEditor(nullptr, 400, 300) {}
    // Fixes the scale, so the coordinates injected below are equal to those of the pane.
    float getDefaultMagnification() const override { return 1.0f; }
    void updateAll_PC(int, int, int, int* continuation) override
    {
        // The pointer may be null, so it is checked before the write.
        if (continuation != nullptr) *continuation = -1;
    }
    using XjEditor::openFrame;
};

class EditorContextMenu : public TempFolderTest
{
protected:
    void SetUp() override
    {
        // The base class has to run first, since folder is used for the cache and preferences
        // paths below.
        TempFolderTest::SetUp();
        useSharedDataFolder();
        // Sends whatever is written to the user's cache directory into the temporary folder, so a
        // run neither reads nor leaves files there.
        setenv("XDG_CACHE_HOME", folder.c_str(), 1);
        ASSERT_TRUE(useFreshPreferences(folder + "/preferences.xml"));
    }
    void TearDown() override
    {
        // The magnification is static in CFrame and would otherwise carry over into later tests.
        CFrame::setMagnification(1.0);
        TempFolderTest::TearDown();
    }
};
} // namespace

TEST_F(EditorContextMenu, ARightClickOnThePaneOpensItsMenuAndTheChoiceReachesThePane)
{
    MenuEditor editor;
    ASSERT_TRUE(editor.openFrame(nullptr, nullptr));
    auto* pane = new PaneRecorder;
    pane->remember(); // the test's own reference, beside the editor's
    editor.setTopPane(pane);
    XjStringList texts;
    for (const char* t : {"Copy", "-", "Paste"}) texts.add(t);
    auto* menu = new GOContextualMenu(pane, texts);
    // The area covers the whole 400 by 300 editor, so the press at (50, 60) falls inside it.
    pane->setContextMenu(menu, CRect(0, 0, 400, 300));

    // Position 2 is "Paste", which reaches the pane as choice 1 because the separator is not
    // counted.
    ScriptedMenuPresenter presenter(clickPath({2}));
    ASSERT_NE(editor.getFrame(), nullptr);
    EXPECT_EQ(editor.getFrame()->injectMouseDown(CPoint(50, 60), kRButton), kMouseEventHandled);
    EXPECT_EQ(presenter.shown, 1);
    EXPECT_EQ(pane->choices, std::vector<int>{1});
    // The point of the press stays readable after the popup has closed, while the target control
    // is cleared.
    EXPECT_EQ(menu->getClickPoint(), CPoint(50, 60));
    EXPECT_EQ(menu->getTarget(), nullptr) << "forgotten after the opening";
    EXPECT_GE(menu->getViewSize().left, 2000) << "back outside the visible area";

    // A left click opens nothing.
    editor.getFrame()->injectMouseDown(CPoint(50, 60), kLButton);
    EXPECT_EQ(presenter.shown, 1);
    // The links are undone from the inside out: the pane lets go of the menu before the menu is
    // forgotten, and the editor lets go of the pane before the test gives up its own reference.
    pane->setContextMenu(nullptr, CRect());
    menu->forget();
    editor.setTopPane(nullptr);
    pane->forget();
}

//==============================================================================
TEST(ClockMenu, NoteValuesSkipSeparatorsAndTheWheelRunsTheOtherWay)
{
    WidgetListener outer;
    ClockMenu menu(0, 0, &outer, 12, 90);
    // Two of the 23 entries are separators. The learn count leaves them out, unlike that of the
    // plain popup menu.
    EXPECT_EQ(menu.getNbEntries(), 23);
    EXPECT_EQ(menu.getLearnChoiceCount(nullptr), 21);
    menu.setValue(intToParam(7));
    EXPECT_EQ(currentText(menu), "1/1 triplet");
    // Index 6 is "1/64", the last entry before the separator, so a single step has to cross it.
    menu.setCurrentIndex(6, 1);
    ASSERT_NE(menu.getArrows(), nullptr);
    // The menu listens to its own arrows, so passing the arrow's control here has the effect of a
    // click on it. The down arrow moves towards higher indexes.
    menu.valueChanged(nullptr, menu.getArrows()->getDownControl());
    EXPECT_EQ(currentText(menu), "1/1 triplet") << "stepping down from 1/64 skips the separator";
    menu.valueChanged(nullptr, menu.getArrows()->getUpControl());
    EXPECT_EQ(currentText(menu), "1/64");
    // One report for each of the two arrow steps. Neither setValue nor setCurrentIndex told the
    // listener.
    EXPECT_EQ(outer.controls.size(), 2u);

    menu.onWheel(CPoint(), 1.0f, 0);
    EXPECT_EQ(currentText(menu), "1/1 triplet") << "a positive distance steps forward";

    GOPopupMenuWithUpDownArrows gain(0, 0, nullptr, 1, 100, 0, 1, 0, nullptr, nullptr, nullptr);
    gain.addDecibelEntries();
    // One entry per decibel from -24 to +10 makes 35, so index i stands for i - 24 and 0 db is at
    // 24. The texts begin with a space.
    EXPECT_EQ(gain.getNbEntries(), 35);
    XjString text;
    gain.getEntryText(24, text, false);
    EXPECT_STREQ(text.getText(), " 0 db");
    gain.getEntryText(0, text, false);
    EXPECT_STREQ(text.getText(), " -24 db");
    gain.getEntryText(34, text, false);
    EXPECT_STREQ(text.getText(), " +10 db");
}

TEST(ArrowPairs, AMenuWithArrowsComesIntoAPaneAndLeavesItWithTheArrows)
{
    Strip strip(12, 30, {{0, 0, 0, 255}});
    struct Case
    {
        int arrowKind;
        CBitmap* threeState;
        int controls;
    };
    // Kind 0 brings the menu and two arrows, kind -2 with a bitmap the menu and one three-state
    // switch, and kind 7 the menu alone.
    for (const Case& c : {Case{0, nullptr, 3}, Case{-2, strip.get(), 2}, Case{7, nullptr, 1}})
    {
        SCOPED_TRACE(c.arrowKind);
        PaneRecorder pane;
        auto* menu = new GOPopupMenuWithUpDownArrows(0, 0, &pane, 4, 100, 0, 1, c.arrowKind, nullptr, nullptr,
                                                     c.threeState);
        menu->appendEntry("One");
        menu->appendEntry("Two");
        menu->addToContainer(&pane);
        EXPECT_EQ(pane.getNumControls(), c.controls);
        // Hiding the menu has to hide its arrows too, although they are separate controls in the
        // pane.
        menu->setVisible(false);
        if (c.arrowKind == 0)
        {
            EXPECT_FALSE(menu->getArrows()->getDownControl()->isVisible());
        }
        menu->removeFromContainer(&pane);
        // Removing the menu takes the arrows along, so none stay behind in the pane.
        EXPECT_EQ(pane.getNumControls(), 0);
    }
}

TEST(ArrowPairs, AMenusFrameEndsWhereItsArrowsBegin)
{
    Strip strip(12, 30, {{0, 0, 0, 255}});
    // At most width - 4 wide, and never under its arrows (the strip's stand 15 pixels inside the width).
    for (const auto& [arrowKind, threeState] : {std::pair<int, CBitmap*>{0, nullptr}, {-2, strip.get()}})
    {
        SCOPED_TRACE(arrowKind);
        // Left edge 10 and width 100 put the full right edge at 110, so the frame may reach 106 at
        // most.
        auto* menu = new GOPopupMenuWithUpDownArrows(10, 20, nullptr, 4, 100, 0, 1, arrowKind, nullptr, nullptr,
                                                     threeState);
        ASSERT_NE(menu->getArrows(), nullptr);
        const CRect frame = menu->getViewSize(), arrows = menu->getArrows()->getArea();
        EXPECT_EQ(frame.left, 10);
        EXPECT_EQ(frame.right, std::min<CCoord>(arrows.left, 106));
        // The switch begins 15 pixels inside the width, at 110 - 15 = 95, which is less than 106
        // and so sets the frame's edge.
        if (threeState != nullptr) EXPECT_EQ(frame.right, 95);
        menu->forget();
    }
    // Without arrows the menu keeps its own width.
    auto* plain = new GOPopupMenuWithUpDownArrows(10, 20, nullptr, 4, 100, 0, 1, 7, nullptr, nullptr, nullptr);
    EXPECT_EQ(plain->getViewSize().getWidth(), 96);
    plain->forget();
}

TEST(ArrowPairs, TheThreeStateSwitchReportsItsHalvesAndTheWheel)
{
    // One colour for each state: black at rest, red for the upper half pressed and blue for the
    // lower, so a single pixel shows which picture was drawn.
    Strip strip(12, 10, {{0, 0, 0, 255}, {255, 0, 0, 255}, {0, 0, 255, 255}});
    WidgetListener listener;
    auto* pair = new GOArrowPair1Bitmaps3States(5, 5, &listener, strip.get());
    // The view takes the size of one picture, 12 by 10, and not that of the whole strip.
    EXPECT_EQ(pair->getViewSize(), CRect(5, 5, 17, 15));
    struct Case
    {
        double y;
        float pressed;
        CControl* reported;
    };
    // The control runs from y = 5 to 15 and is divided in the middle: 6 lies in the upper half and
    // gives 0.5, 14 in the lower half and gives 1.0.
    for (const Case& c : {Case{6, 0.5f, pair->getUpControl()}, Case{14, 1.0f, pair->getDownControl()}})
    {
        CPoint at(10, c.y);
        pair->onMouseDown(at, kLButton);
        EXPECT_FLOAT_EQ(pair->getValue(), c.pressed);
        auto image = renderInPlace(*pair);
        EXPECT_TRUE(near(pixelAt(*image, 10, 10), c.pressed == 0.5f ? CColor{255, 0, 0, 255} : CColor{0, 0, 255, 255}));
        pair->onMouseUp(at, kLButton);
        // The pressed value lasts only while the button is held, so listeners have to go by the
        // reported control and not by the pair's value.
        EXPECT_FLOAT_EQ(pair->getValue(), 0.0f);
        ASSERT_FALSE(listener.controls.empty());
        EXPECT_EQ(listener.controls.back(), c.reported);
    }
    // The wheel is reported through the spare areas, not the up and down controls, so a listener
    // can tell it from a click: area 0 for a negative distance, area 1 for a positive one.
    pair->onWheel(CPoint(), -1.0f, 0);
    EXPECT_EQ(listener.controls.back(), pair->getSpareArea(0));
    pair->onWheel(CPoint(), 1.0f, 0);
    EXPECT_EQ(listener.controls.back(), pair->getSpareArea(1));
    CPoint right(10, 6);
    EXPECT_EQ(pair->onMouseDown(right, kRButton), kMouseEventNotHandled);
    pair->release();
}

TEST(LabelledMenuCompound, ArrowsStepWrapAndTheCaptionIsCentred)
{
    struct Case
    {
        bool wrap;
        int stepSize;
        int from;
        bool up;
        int expected;
    };
    // Expected indexes leave out the separator: Zero 0, One 1, Two 2, Three 3. The wrap flag
    // matters for the up arrow on the first entry, while the down arrow goes round from the last
    // entry without it.
    const Case cases[] = {
        {false, 1, 0, true, 0},  // the up arrow on the first entry stays
        {true, 1, 0, true, 3},   // with wrap-around it goes to the last
        {false, 1, 3, false, 0}, // the down arrow on the last goes to the first
        {false, -1, 2, false, 1}, // step -1 moves up on the down arrow
        {false, 1, 0, false, 1},  // "One", past the separator
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.from) + (c.up ? " up" : " down"));
        PaneRecorder pane;
        GOPopupMenuWithUpDownArrowsWithLabelCompound compound(10, 10, &pane, 5, 120, 20, c.wrap, c.stepSize, 0,
                                                              nullptr, nullptr, nullptr, CColor{255, 255, 255, 255},
                                                              nullptr, nullptr, 0, 0, nullptr, 0);
        GOPopupMenu* menu = compound.getMenu();
        for (const char* e : {"Zero", "-", "One", "Two", "Three"}) menu->appendEntry(e);
        menu->setCurrentIndex(c.from, 1);
        GOArrowPair* arrows = compound.getArrows();
        ASSERT_NE(arrows, nullptr);
        compound.valueChanged(nullptr, c.up ? arrows->getUpControl() : arrows->getDownControl());
        EXPECT_EQ(menu->getSelectedIndex(), c.expected);
        // One step gives one report, and it names the compound instead of the inner menu or the
        // arrow. The compound's value must already match the menu's by then.
        ASSERT_EQ(pane.changed.size(), 1u);
        EXPECT_EQ(pane.changed[0], &compound);
        EXPECT_FLOAT_EQ(compound.getValue(), menu->getValue());
    }

    PaneRecorder pane;
    // The menu is 60 wide at x = 100, so its centre is 130, and a caption of width 100 runs from
    // 80 to 180. It starts 2 below the menu, at 50 + 20 + 2 = 72, and ends at 86. The compound's
    // own area encloses both.
    GOPopupMenuWithUpDownArrowsWithLabelCompound captioned(100, 50, &pane, 5, 60, 20, false, 1, -3, nullptr, nullptr,
                                                           nullptr, CColor{255, 255, 255, 255}, nullptr, nullptr, 100,
                                                           14, "Clock", 2);
    ASSERT_NE(captioned.getCaption(), nullptr);
    EXPECT_EQ(captioned.getCaption()->getViewSize(), CRect(80, 72, 180, 86));
    EXPECT_EQ(captioned.getViewSize(), CRect(80, 50, 180, 86));
    EXPECT_EQ(captioned.getArrows(), nullptr);

    // The caption is drawn below the menu, in its colour, at both scales; the menu shows its entry in white.
    captioned.getMenu()->appendEntry("1/16");
    captioned.getMenu()->setCurrentIndex(0, 1);
    captioned.setCaptionFontColour(CColor{255, 0, 0, 255});
    for (double scale : {1.0, 1.2})
    {
        SCOPED_TRACE(scale);
        auto image = renderInPlace(captioned, scale);
        EXPECT_GT(countPixels(*image, CRect(80, 72, 180, 86), CColor{255, 0, 0, 255}, scale, 80), 5);
        // No caption colour may appear in the rows of the menu, which shows that the two texts do
        // not run into each other.
        EXPECT_EQ(countPixels(*image, CRect(80, 50, 180, 70), CColor{255, 0, 0, 255}, scale, 80), 0);
        EXPECT_GT(countPixels(*image, CRect(100, 50, 160, 70), CColor{255, 255, 255, 255}, scale, 80), 5);
        if (scale > 1.0) savePicture(*image, "menu-compound-caption-1.2");
    }
}

TEST(LabelledMenuCompound, StructuredMenuChoicesGoStraightToTheListenerAndArrowsCheckTheLeaf)
{
    PaneRecorder pane;
    GOStructuredHierMenuWithUpDownArrowsWithLabelCompound compound(
        "<M><T a0=\"Off\"><S name=\"Scales\" a0=\"Major\" a1=\"Minor\"/></T></M>", 0, 0, &pane, 9, 120, 20, false, 1,
        0, nullptr, nullptr, nullptr, CColor{255, 255, 255, 255}, nullptr, nullptr, 0, 0, nullptr, 0);
    // getMenu() gives the plain popup type, and the submenu checks below need the structured one.
    auto* menu = dynamic_cast<GOStructuredHierMenu*>(compound.getMenu());
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->getTag(), 9);
    EXPECT_EQ(menu->getEntryCount(), 3);
    menu->setCurrentIndex(0, 1);
    // Steps from "Off" at flat index 0 to "Major" at 1, which lies inside the submenu, so the
    // check has to be set there.
    compound.valueChanged(nullptr, compound.getArrows()->getDownControl());
    EXPECT_EQ(menu->getSelectedIndex(), 1);
    EXPECT_TRUE(menu->getSubMenu(0)->getItem(0)->isChecked());
    ASSERT_EQ(pane.changed.size(), 1u);
    EXPECT_EQ(pane.changed[0], &compound);

    // Position 1 is "Scales" and position 1 in it is "Minor", flat index 2.
    ScriptedMenuPresenter presenter(clickPath({1, 1}));
    CPoint where(5, 5);
    menu->onMouseDown(where, kLButton);
    EXPECT_EQ(menu->getSelectedIndex(), 2);
    ASSERT_EQ(pane.changed.size(), 2u);
    // A pane listening to this compound must therefore recognise two controls: the compound after
    // an arrow step and the menu after a choice in the popup.
    EXPECT_EQ(pane.changed[1], menu) << "the menu's own choice reaches the listener directly";
}

TEST(HierMenuDrawing, TheClosedMenuShowsTheChosenLeafAtBothScales)
{
    for (double scale : {1.0, 1.2})
    {
        SCOPED_TRACE(scale);
        GOHierMenu* menu = makeTree(nullptr);
        menu->applyStandardStyle(CColor{255, 255, 255, 255}, false);
        // The menu has to be opaque for the black background to be painted, against which the
        // white text is counted.
        menu->setTransparency(false);
        menu->setBackColor(CColor{0, 0, 0, 255});
        menu->setCurrentIndex(0, 1);
        auto blank = renderInPlace(*menu, scale);
        menu->setCurrentIndex(2, 1);
        auto shown = renderInPlace(*menu, scale);
        const CRect area = menu->getViewSize();
        EXPECT_EQ(countPixels(*blank, area, CColor{0, 0, 0, 255}, scale) > 0, true);
        // The text "S2" is drawn in white inside the control, and differs from "A".
        const int whiteA = countPixels(*blank, area, CColor{255, 255, 255, 255}, scale, 60);
        const int whiteS2 = countPixels(*shown, area, CColor{255, 255, 255, 255}, scale, 60);
        EXPECT_GT(whiteS2, 0);
        // Comparing the amount of white is enough to show that the drawing followed the index from
        // "A" to the leaf in the submenu.
        EXPECT_NE(whiteA, whiteS2);
        if (scale > 1.0) savePicture(*shown, "hier-menu-1.2");
        menu->forget();
    }
}
