// The editor's popup menu: markup, encoded values, wheel, fonts, text
// search, copying, display text and the open listener, with the popup
// answered by a scripted presenter.

#include "foundation/ChoiceValues.h"
#include "foundation/XjString.h"
#include "foundation/XjStringList.h"
#include "gui/toolkit/menus/GOPopupMenu.h"
#include "platform/gui/CDrawContext.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/CMenuPopup.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace
{
// Exercises GOPopupMenu and GOPopupMenuRelocatable without a real window. A test builds a menu,
// usually through makeMenu, then calls it directly or sends a mouse press through a CFrame. A
// press that opens the popup lands in ScriptedPresenter, which runs its script at once, so the
// choice is complete when the press returns and the next line can check it. Listener writes the
// callbacks into one text log, so their order can be compared as a string. Menus kept outside a
// frame are released with forget(), and a presenter has to be alive whenever a popup opens.
class ScriptedPresenter : public CMenuPopup::Presenter
{
public:
    explicit ScriptedPresenter(std::function<void(CMenuPopup&)> s) : script(std::move(s))
    {
        // Registration goes through a static call, so it belongs to no single popup. The
        // destructor sets it back to null, which means two presenters with overlapping lifetimes
        // would disturb each other.
        CMenuPopup::setPresenter(this);
    }
    ~ScriptedPresenter() override { CMenuPopup::setPresenter(nullptr); }
    void present(CMenuPopup& popup, CFrame*, const CPoint& windowPoint) override
    {
        // Kept for the relocatable menu's test, which checks where the popup was asked to appear.
        shownAt = windowPoint;
        script(popup);
    }
    std::function<void(CMenuPopup&)> script;
    CPoint shownAt;
};

/** Chooses the entry at position index with the pointer. */
std::function<void(CMenuPopup&)> clickEntry(int index)
{
    // The index is captured by value because the returned function runs long after clickEntry has
    // returned. It is a position in the popup, separators counted.
    return [index](CMenuPopup& popup) {
        const CPoint at = popup.getEntryRect(index).getCenter();
        popup.onMouseMoved(at);
        popup.onMouseDown(at);
        popup.onMouseUp(at);
    };
}

// One object serves as both control listener and open listener, so the shared log also shows how
// the two kinds of callback interleave.
struct Listener : CControlListener, GOMouseClickCallback
{
    // std::to_string writes six decimals, so 0.02f is logged as "0.020000". Expected logs have to
    // be built with the same function.
    void valueChanged(CDrawContext*, CControl* control) override { log += "changed " + std::to_string(control->getValue()) + ";"; }
    void controlBeginEdit(CControl*) override { log += "begin;"; }
    void controlEndEdit(CControl*) override { log += "end;"; }
    void mouseClicked(CControl*, int detail, int phase, const CPoint&) override
    {
        log += "open " + std::to_string(detail) + "/" + std::to_string(phase) + ";";
    }
    std::string log;
};

std::string entryText(const GOPopupMenu& menu, int index, bool countSeparators)
{
    XjString text;
    return menu.getEntryText(index, text, countSeparators) ? (text.getText() != nullptr ? text.getText() : "")
                                                          : "<none>";
}

// Entries go through appendEntry, so markup such as "-G" or "-" takes effect here. The caller owns
// the returned menu. At (10, 10) with the default size it covers (10, 10) to (120, 25), which the
// click coordinates in the tests rely on.
GOPopupMenu* makeMenu(std::initializer_list<const char*> entries, CControlListener* listener = nullptr, int tag = 3)
{
    auto* menu = new GOPopupMenu(10, 10, listener, tag, false, false, 0, 0);
    for (const char* entry : entries) menu->appendEntry(entry);
    return menu;
}
} // namespace

TEST(GOPopupMenu, MarkupMakesTitlesGreyedEntriesAndSeparators)
{
    GOPopupMenu* menu = makeMenu({"-GShow Modulation", "-MModulate", "-", "-TPresets", "-CCustom", "Plain"});
    struct Expect
    {
        const char* title;
        bool enabled, title_, separator;
    };
    // One row for each entry above, in the same order. The two-character mark is gone from the
    // title, while the bare "-" keeps its text and counts as enabled.
    const Expect expected[] = {{"Show Modulation", false, false, false}, {"Modulate", true, false, false},
                               {"-", true, false, true},                  {"Presets", true, true, false},
                               {"Custom", true, false, false},           {"Plain", true, false, false}};
    for (int i = 0; i < 6; ++i)
    {
        const CMenuItem* item = menu->getItem(i);
        EXPECT_EQ(item->getTitle(), expected[i].title) << i;
        EXPECT_EQ(item->isEnabled(), expected[i].enabled) << i;
        EXPECT_EQ(item->isTitle(), expected[i].title_) << i;
        EXPECT_EQ(item->isSeparator(), expected[i].separator) << i;
    }
    // A mark needs a known letter after the dash: "-B" counts, "-X" does not, and a lone "-" is a
    // separator and not a mark.
    EXPECT_TRUE(GOPopupMenu::isMarkedEntry("-Bx"));
    EXPECT_FALSE(GOPopupMenu::isMarkedEntry("-Xx"));
    EXPECT_FALSE(GOPopupMenu::isMarkedEntry("-"));

    // setEntry re-applies markup: a greyed entry becomes enabled again, a plain one a title.
    menu->setEntry(0, "Show Modulation");
    EXPECT_TRUE(menu->getItem(0)->isEnabled());
    menu->setEntry(5, "-TNow a title");
    EXPECT_TRUE(menu->getItem(5)->isTitle());
    EXPECT_EQ(menu->getItem(5)->getTitle(), "Now a title");
    menu->setEntryMarkup(1, "-G", true);
    EXPECT_FALSE(menu->getItem(1)->isEnabled());
    menu->clearEntryMarkup(1, "-G");
    EXPECT_TRUE(menu->getItem(1)->isEnabled());
    // Unlike setEntry, setEntryMarkup does not turn an entry into a title when given "-T".
    menu->setEntryMarkup(1, "-T", true);
    EXPECT_FALSE(menu->getItem(1)->isTitle());

    // Texts by index with and without the separator counted.
    EXPECT_EQ(entryText(*menu, 2, true), "-");
    // Skipping the separator at position 2 moves "Presets" from position 3 to index 2.
    EXPECT_EQ(entryText(*menu, 2, false), "Presets");
    EXPECT_EQ(entryText(*menu, 9, false), "<none>");
    // Six entries less one separator. The title and the greyed entries are counted.
    EXPECT_EQ(menu->countShownEntries(), 5);
    EXPECT_EQ(menu->getEntryCount(), 6);
    menu->forget();
}

TEST(GOPopupMenu, ChoosingAfterASeparatorStoresTheEncodedIndex)
{
    Listener listener;
    GOPopupMenu* menu = makeMenu({"First", "-", "Second"}, &listener);
    menu->setOpenListener(&listener);
    CFrame frame(CRect(0, 0, 200, 100), nullptr);
    // The menu is handed to the frame here, and the test does not forget() it afterwards as it
    // does with menus kept outside a frame. The listener is declared first so that it outlives
    // both.
    frame.addView(menu);
    ScriptedPresenter presenter(clickEntry(2));
    frame.injectMouseDown(CPoint(20, 15), kLButton);
    // The script clicks position 2. Without the separator that is index 1, stored as 0.02, so the
    // value and getSelectedIndex() agree while getCurrentIndex() still gives the position.
    EXPECT_FLOAT_EQ(menu->getValue(), 0.02f);
    EXPECT_FLOAT_EQ(menu->getValue(), intToParam(1));
    EXPECT_EQ(menu->getSelectedIndex(), 1);
    EXPECT_EQ(menu->getCurrentIndex(), 2);
    EXPECT_EQ(menu->getLastButtons(), int(kLButton));
    // The open listener brackets everything: phase 0 comes before the popup, phase 1 after the
    // edit has ended. The value change sits between begin and end.
    EXPECT_EQ(listener.log, "open 0/0;begin;changed " + std::to_string(0.02f) + ";end;open 0/1;");
}

TEST(GOPopupMenu, SetValueTakesEncodedIndexesAndPositions)
{
    GOPopupMenu* menu = makeMenu({"A", "-", "B", "C", "D"});
    // 0.04 encodes index 2. Counting "A", "B", "C" and passing over the separator gives position
    // 3.
    menu->setValue(0.04f); // third entry that is not a separator
    EXPECT_EQ(menu->getCurrentIndex(), 3);
    EXPECT_EQ(menu->getSelectedIndex(), 2);
    // 2.0 is taken as a position and not as an encoded index. It lands on "B", and the stored
    // value is then normalised to the encoded index 1.
    menu->setValue(2.0f); // position 2, separators counted
    EXPECT_EQ(menu->getCurrentIndex(), 2);
    EXPECT_FLOAT_EQ(menu->getValue(), intToParam(1));
    // setCurrentIndex counts without separators, so 3 means "D" at position 4.
    menu->setCurrentIndex(3, 1);
    EXPECT_EQ(menu->getCurrentIndex(), 4);
    XjString text;
    menu->getCurrentText(text);
    EXPECT_STREQ(text.getText(), "D");
    menu->forget();
}

TEST(GOPopupMenu, WheelStepsWithinTheEntriesAndTellsTheListener)
{
    struct Case
    {
        int start;
        float distance;
        int direction, enabled;
        int expected;
        bool told;
    };
    const Case cases[] = {
        {0, 1.0f, 1, 1, 0, true},   // back on the first stays
        {3, -1.0f, 1, 1, 3, true},  // forward on the last stays
        {1, -1.0f, 1, 1, 2, true},  // negative distance steps forward
        {1, 1.0f, 1, 1, 0, true},   // positive steps back
        {1, 1.0f, 0, 1, 2, true},   // inverted
        {1, -1.0f, 1, 0, 1, false}, // disabled: nothing
    };
    for (const Case& c : cases)
    {
        Listener listener;
        GOPopupMenu* menu = makeMenu({"a", "b", "c", "d"}, &listener);
        // Setting the start leaves the listener's log empty, which the disabled case depends on:
        // its log must still be empty after the wheel.
        menu->setCurrentIndex(c.start, 1);
        menu->wheelDirection = c.direction;
        menu->wheelEnabled = c.enabled;
        // The wheel event is reported as handled even when the menu is disabled for the wheel and
        // nothing moves.
        EXPECT_TRUE(menu->onWheel(CPoint(), c.distance, 0));
        EXPECT_EQ(menu->getSelectedIndex(), c.expected) << c.start << " " << c.distance;
        // An enabled wheel tells the listener even when the entry stays the same at either end.
        EXPECT_EQ(!listener.log.empty(), c.told);
        menu->forget();
    }
}

TEST(GOPopupMenu, ConstructionSizesFontsAndRightClickKinds)
{
    Listener listener;
    struct Case
    {
        bool small, narrow;
        int width;
        CCoord expectedWidth, expectedHeight;
    };
    // Width 0 selects the default, 110 or 62 when narrow. A given width of 80 wins over narrow,
    // and the height of 12 instead of 15 comes with small.
    for (const Case& c : {Case{false, false, 0, 110, 15}, Case{true, true, 0, 62, 12}, Case{false, true, 80, 80, 15}})
    {
        GOPopupMenu menu(5, 6, &listener, 0, c.small, c.narrow, 0, c.width);
        EXPECT_EQ(menu.getViewSize(), CRect(5, 6, 5 + c.expectedWidth, 6 + c.expectedHeight));
        EXPECT_NE(menu.getStyle() & COptionMenu::kPopupStyle, 0);
        EXPECT_EQ(menu.getNbItemsPerColumn(), 30);
        EXPECT_EQ(menu.getFont(), GOPopupMenu::standardMenuFont());
        // Tag 0 already counts as tagged and gives kind 5. The menu built with tag -1 below gives
        // 4.
        EXPECT_EQ(menu.getContextualMenuKind(), 5);
    }
    GOPopupMenu untagged(0, 0, &listener, -1, false, false, 0, 0);
    EXPECT_EQ(untagged.getContextualMenuKind(), 4);

    // The font follows the height: 30 still takes the standard font, 31 the large one.
    untagged.resize(200, 30);
    EXPECT_EQ(untagged.getFont(), GOPopupMenu::standardMenuFont());
    untagged.resize(200, 31);
    EXPECT_EQ(untagged.getFont(), GOPopupMenu::largeMenuFont());
    EXPECT_EQ(untagged.getViewSize().getWidth(), 200);
    // A width of -1 keeps the present width, here 200, while the height changes.
    untagged.resize(-1, 40);
    EXPECT_EQ(untagged.getViewSize().getWidth(), 200);

    GOPopupMenuRelocatable relocatable(0, 0, &listener, 1);
    EXPECT_EQ(relocatable.getStyle(), COptionMenu::kPopupStyle | COptionMenu::kCheckStyle);
    relocatable.applyStandardStyle(CColor{10, 20, 30, 255}, true);
    EXPECT_EQ(relocatable.getViewSize(), CRect(0, 0, 100, 20));
    EXPECT_TRUE(relocatable.getTransparency());
}

TEST(GOPopupMenu, LearnChoicesCountEveryEntry)
{
    GOPopupMenu* menu = makeMenu({"a", "-", "b"});
    // The separator is included, so three entries give 3. Setting learnChoices to 0 switches the
    // count off.
    EXPECT_EQ(menu->getLearnChoiceCount(nullptr), 3);
    menu->learnChoices = 0;
    EXPECT_EQ(menu->getLearnChoiceCount(nullptr), 0);
    menu->forget();
}

TEST(GOPopupMenu, SelectsByTextIgnoringCaseAndAppendsOnRequest)
{
    GOPopupMenu* menu = makeMenu({"Saw", "-", "Square"});
    // "Square" is at position 2 but has index 1, since the separator is not counted.
    EXPECT_TRUE(menu->selectEntryByText("sQuArE", false));
    EXPECT_EQ(menu->getSelectedIndex(), 1);
    EXPECT_FALSE(menu->selectEntryByText("Noise", false));
    EXPECT_EQ(menu->getEntryCount(), 3);
    // The text is missing, so it is appended as the fourth entry and selected, giving index 2. The
    // same search with false left the menu at three entries.
    EXPECT_TRUE(menu->selectEntryByText("Noise", true));
    EXPECT_EQ(menu->getSelectedIndex(), 2);
    menu->selectOrAppendEntry("Pulse");
    EXPECT_EQ(menu->getEntryCount(), 5);
    EXPECT_EQ(menu->getSelectedIndex(), 2); // appended, not selected
    // Index 3 without separators is position 4, where "Pulse" was just appended. An index past the
    // end, such as 9, changes nothing and returns false.
    EXPECT_TRUE(menu->setEntryText(3, "Pulse Wide", false));
    EXPECT_EQ(entryText(*menu, 4, true), "Pulse Wide");
    EXPECT_FALSE(menu->setEntryText(9, "x", false));
    menu->forget();
}

TEST(GOPopupMenu, CopiesEntriesSubmenusDisplayTextAndSelection)
{
    Listener listener;
    GOPopupMenu* source = makeMenu({"One", "Two"});
    auto* sub = new COptionMenu(CRect(), nullptr, 0);
    sub->addEntry("Deep");
    source->addEntry(sub, "More");
    // The entry in source keeps the submenu alive after this. The pointer is still compared
    // further down, so source must not be released before then.
    sub->forget();
    source->setCurrentIndex(1, 1);
    source->setDisplayText("Shown");

    GOPopupMenu* copy = makeMenu({"Old"}, &listener, 9);
    copy->copyFrom(*source);
    // The former entry "Old" is replaced and not kept in front of the copied ones.
    ASSERT_EQ(copy->getEntryCount(), 3);
    EXPECT_EQ(copy->getSelectedIndex(), 1);
    EXPECT_STREQ(copy->getDisplayText(), "Shown");
    const COptionMenu* copiedSub = copy->getItem(2)->getSubmenu();
    ASSERT_NE(copiedSub, nullptr);
    // Submenus are duplicated and not shared, and the duplicate takes the tag and listener of the
    // menu copied into, here 9 and &listener.
    EXPECT_NE(copiedSub, sub);
    EXPECT_EQ(copiedSub->getTag(), 9);
    EXPECT_EQ(copiedSub->getListener(), &listener);

    XjString parentTitle;
    COptionMenu* found = nullptr;
    // The result is a found flag, not a position: "Deep" is the first entry of its submenu and
    // still gives 1. The menu holding the entry comes back in found, which is null when nothing
    // matches. The search respects case, unlike selectEntryByText.
    EXPECT_EQ(GOPopupMenu::findMenuEntry(copy, "Deep", parentTitle, found), 1);
    EXPECT_EQ(found, copiedSub);
    EXPECT_STREQ(parentTitle.getText(), "More");
    EXPECT_EQ(GOPopupMenu::findMenuEntry(copy, "Two", parentTitle, found), 1);
    EXPECT_EQ(found, copy);
    EXPECT_EQ(GOPopupMenu::findMenuEntry(copy, "deep", parentTitle, found), 0);
    EXPECT_EQ(found, nullptr);

    XjStringList selected;
    copy->collectSelectedTexts(selected);
    ASSERT_EQ(selected.count, 1);
    EXPECT_STREQ(selected.at(0)->getText(), "Two");
    copy->forget();
    source->forget();
}

TEST(GOPopupMenu, DisplayTextReplacesTheEntryAndIsCutToItsBuffer)
{
    GOPopupMenu* menu = makeMenu({"Entry"});
    menu->applyPlainStyle();
    menu->setCurrentIndex(0, 1);
    // Renders the menu afresh on each call and reduces the picture to its number of dark pixels,
    // enough to tell one drawn text from another without a reference image.
    auto darkPixels = [&] {
        auto image = menu->renderToImage();
        int dark = 0;
        for (int y = 0; y < image->getHeight(); ++y)
            for (int x = 0; x < image->getWidth(); ++x) dark += image->getPixel(x, y).red < 100 ? 1 : 0;
        return dark;
    };
    const int withEntry = darkPixels();
    menu->setDisplayText("Another, longer text");
    const int withDisplayText = darkPixels();
    EXPECT_NE(withEntry, withDisplayText);
    // Null removes the display text, and the drawing returns to the current entry.
    menu->setDisplayText(nullptr);
    EXPECT_EQ(menu->getDisplayText(), nullptr);
    EXPECT_EQ(darkPixels(), withEntry);

    const std::string longText(400, 'x');
    menu->setDisplayText(longText.c_str());
    // Of 400 one-byte characters the first 259 are kept.
    EXPECT_EQ(std::string(menu->getDisplayText()), longText.substr(0, 259));
    menu->forget();
}

TEST(GOPopupMenuRelocatable, OpensAtTheClickAndKeepsItsPlace)
{
    CFrame frame(CRect(0, 0, 300, 200), nullptr);
    auto* menu = new GOPopupMenuRelocatable(10, 10, nullptr, 1);
    menu->appendEntry("a");
    menu->appendEntry("b");
    frame.addView(menu);
    ScriptedPresenter presenter(clickEntry(1));
    frame.injectMouseDown(CPoint(40, 17), kRButton);
    // The popup is asked for at the pressed x and two pixels below the pressed y: 17 becomes 19.
    // The menu's own rectangle must be unchanged afterwards.
    EXPECT_EQ(presenter.shownAt, CPoint(40, 19));
    EXPECT_EQ(menu->getClickX(), 40);
    EXPECT_EQ(menu->getClickY(), 17);
    EXPECT_EQ(menu->getViewSize(), CRect(10, 10, 120, 25));
    EXPECT_EQ(menu->getMouseableArea(), CRect(10, 10, 120, 25));
    EXPECT_EQ(menu->getSelectedIndex(), 1);
}
