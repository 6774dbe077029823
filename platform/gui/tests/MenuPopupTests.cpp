// Option menus and their popup without a display: layout in columns, the
// look of check marks, disabled entries, titles and separators read back from
// pixels, selection by keys and pointer, and the choice reaching the menu's
// value and listener through a scripted presenter. Message boxes and file
// selectors the same way.

#include "GuiTestViews.h"

#include "platform/gui/CDrawContext.h"
#include "platform/gui/CFileSelectorBox.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/CMenuPopup.h"
#include "platform/gui/CMessageBox.h"
#include "platform/gui/COptionMenu.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

namespace
{
// Each popup constructed directly in these tests uses this font, so the pixel thresholds for text
// depend on its size.
const CFontDesc kFont{"ArialMT", 11};

VstKeyCode keyOf (uint8_t virt, uint8_t modifier = 0)
{
    VstKeyCode key;
    key.virt = virt;
    key.modifier = modifier;
    return key;
}

// dark and grey exclude each other, but tinted is counted on its own, so one pixel can raise both
// tinted and one of the other two.
struct Pixels
{
    int dark = 0;   // near black
    int grey = 0;   // mid grey, neither dark nor light
    int tinted = 0; // of the given colour
};

// Walks the half-open area left..right, top..bottom after truncation to whole pixels, so
// neighbouring rectangles share no pixel. The default tint has alpha 0, which switches the tinted
// count off.
Pixels countIn (const CDrawContext& image, const CRect& r, CColor tint = {0, 0, 0, 0})
{
    Pixels p;
    for (int y = (int) r.top; y < (int) r.bottom; ++y)
        for (int x = (int) r.left; x < (int) r.right; ++x)
        {
            const CColor c = image.getPixel (x, y);
            // The sum runs from 0 to 765. The highlight colour (51, 120, 215) sums to 386 but its
            // channels lie 69 and 95 apart, so it is not grey; the title tint 3 x 214 = 642 is too
            // light to count as grey.
            const int sum = c.red + c.green + c.blue;
            if (sum < 150)
                ++p.dark;
            else if (sum > 300 && sum < 540 && std::abs (c.red - c.green) < 12 && std::abs (c.green - c.blue) < 12)
                ++p.grey;
            // The match is exact and ignores the pixel's alpha. Blended pixels at the edges of
            // glyphs drop out, so callers ask for a minimum count and not for a full area.
            if (tint.alpha != 0 && c.red == tint.red && c.green == tint.green && c.blue == tint.blue)
                ++p.tinted;
        }
    return p;
}

/** A menu of: "Alpha" (current, check style), "Beta" (disabled), "Group" (title), separator, "Gamma",
    "Delta" (checked). */
COptionMenu* makeSampleMenu (CControlListener* listener = nullptr)
{
    // The caller owns the reference returned: a test either calls forget() on it or hands it to a
    // frame with addView(). The tests address the entries by index: Alpha 0, Beta 1, Group 2,
    // separator 3, Gamma 4, Delta 5.
    auto* menu = new COptionMenu (CRect (10, 10, 110, 25), listener, 7, nullptr, COptionMenu::kCheckStyle);
    menu->addEntry ("Alpha");
    menu->addEntry ("Beta", -1, CMenuItem::kDisabled);
    menu->addEntry ("Group", -1, CMenuItem::kTitle);
    // The text "-" alone makes the entry a separator; it still takes an index and a row of its
    // own.
    menu->addEntry ("-");
    menu->addEntry ("Gamma");
    menu->addEntry ("Delta", -1, CMenuItem::kChecked);
    // Comes after the entries because setCurrent() refuses an index that does not exist yet.
    menu->setCurrent (0);
    return menu;
}

/** Runs a script against each popup shown, recording where it was shown. */
class ScriptedPresenter : public CMenuPopup::Presenter
{
public:
    // Installs itself for all popups through a static setter, so keep one presenter alive at a
    // time: a second would replace the first, and the destructor of either clears the setting for
    // both.
    explicit ScriptedPresenter (std::function<void (CMenuPopup&)> s) : script (std::move (s))
    {
        CMenuPopup::setPresenter (this);
    }
    // Clearing the pointer brings the default presenter back, which the test without a window
    // relies on.
    ~ScriptedPresenter() override { CMenuPopup::setPresenter (nullptr); }

    // Runs the whole script before returning, so COptionMenu::popup() finds the popup already
    // chosen or cancelled when it goes on. No event loop is involved.
    void present (CMenuPopup& popup, CFrame* frame, const CPoint& windowPoint) override
    {
        ++shown;
        shownFrame = frame;
        shownAt = windowPoint;
        script (popup);
    }

    // Public so that a test can swap the script between two openings while the count and the last
    // position stay in the same object.
    std::function<void (CMenuPopup&)> script;
    int shown = 0;
    CFrame* shownFrame = nullptr;
    CPoint shownAt;
};

// Keeps the values in order of arrival and counts the edit brackets, so a test can tell one clean
// notification from a doubled or missing one.
struct ChoiceListener : CControlListener
{
    void valueChanged (CDrawContext*, CControl* control) override { values.push_back (control->getValue()); }
    void controlBeginEdit (CControl*) override { ++begins; }
    void controlEndEdit (CControl*) override { ++ends; }
    std::vector<float> values;
    int begins = 0, ends = 0;
};
} // namespace

TEST (MenuPopup, DrawsCheckMarksDisabledEntriesTitlesAndSeparators)
{
    COptionMenu* menu = makeSampleMenu();
    CMenuPopup popup (*menu, kFont);
    const CPoint size = popup.getSize();
    // All six entries, title and separator included, take a full row in a single column; the
    // border is added at the top and the bottom.
    EXPECT_EQ (size.y, 6 * CMenuPopup::kRowHeight + 2 * CMenuPopup::kBorder);
    auto image = CDrawContext::createOffscreen ((int) size.x, (int) size.y);
    ASSERT_NE (image, nullptr);
    popup.draw (*image);
    image->savePng (::testing::TempDir() + "menu-popup.png");

    // checkColumn and textArea split an entry's row at kCheckWidth, so a tick cannot be mistaken
    // for text or the other way round.
    auto checkColumn = [&] (int i)
    {
        CRect r = popup.getEntryRect (i);
        r.right = r.left + CMenuPopup::kCheckWidth;
        return r;
    };
    auto textArea = [&] (int i)
    {
        CRect r = popup.getEntryRect (i);
        r.left += CMenuPopup::kCheckWidth;
        return r;
    };
    // The current entry is highlighted (white text and tick on the highlight colour) and ticked; "Delta"
    // carries its own tick in black; the others have none.
    const CColor highlight{51, 120, 215, 255};
    // No key or pointer event has been sent: a new popup starts with its highlight on the menu's
    // current entry, here 0.
    EXPECT_GT (countIn (*image, popup.getEntryRect (0), highlight).tinted, 200);
    // The tick on the highlighted row is white, which counts as neither dark nor grey, so it is
    // looked for as a tint.
    EXPECT_GT (countIn (*image, checkColumn (0), {255, 255, 255, 255}).tinted, 6);
    EXPECT_GT (countIn (*image, checkColumn (5)).dark, 6);
    EXPECT_EQ (countIn (*image, checkColumn (4)).dark, 0);
    // Grey is counted as well as dark here, because a tick on a disabled entry could be drawn in
    // grey and would slip past a check for dark pixels.
    EXPECT_EQ (countIn (*image, checkColumn (1)).dark + countIn (*image, checkColumn (1)).grey, 0);
    // A disabled entry is written in grey, a plain one in black.
    EXPECT_EQ (countIn (*image, textArea (1)).dark, 0);
    EXPECT_GT (countIn (*image, textArea (1)).grey, 10);
    EXPECT_GT (countIn (*image, textArea (4)).dark, 10);
    // A title sits on its own tint; a separator is one grey line across the middle of its row.
    EXPECT_GT (countIn (*image, popup.getEntryRect (2), {214, 214, 214, 255}).tinted, 500);
    const CRect separator = popup.getEntryRect (3);
    // The area from middle - 1 to middle + 1 covers two pixel rows, so the line is found on either
    // side of the exact middle. The second check stops at middle - 2 and shows that the space
    // above the line holds no grey.
    const int middle = (int) (separator.top + CMenuPopup::kRowHeight / 2);
    EXPECT_GT (countIn (*image, CRect (separator.left + 6, middle - 1, separator.right - 6, middle + 1)).grey, 40);
    EXPECT_EQ (countIn (*image, CRect (separator.left, separator.top + 1, separator.right, middle - 2)).grey, 0);
    menu->forget();
}

// 70 entries at 30 per column give three columns of 30, 30 and 10. Entry i lies in column i / 30,
// row i % 30: entry 31 is column 1, row 1, and entry 69 is column 2, row 9.
TEST (MenuPopup, LaysOutColumnsOfThirtyAndHitTestsEveryCell)
{
    auto* menu = new COptionMenu (CRect (0, 0, 100, 15), nullptr, 0);
    menu->setNbItemsPerColumn (30);
    for (int i = 0; i < 70; ++i)
        menu->addEntry (("Entry " + std::to_string (i)).c_str());
    CMenuPopup popup (*menu, kFont);
    const CRect first = popup.getEntryRect (0);
    const CCoord columnWidth = first.width();
    EXPECT_EQ (popup.getSize().x, 3 * columnWidth + 2 * CMenuPopup::kBorder);
    // The height follows the fullest column, so the short third column leaves empty space under
    // its tenth row.
    EXPECT_EQ (popup.getSize().y, 30 * CMenuPopup::kRowHeight + 2 * CMenuPopup::kBorder);

    struct Cell
    {
        int index, column, row;
    };
    // The cells sit on both sides of each column break (29 and 30, 59 and 60), where an error of
    // one in the division would show.
    for (const Cell& cell : {Cell{0, 0, 0}, Cell{29, 0, 29}, Cell{30, 1, 0}, Cell{31, 1, 1}, Cell{59, 1, 29},
                             Cell{60, 2, 0}, Cell{69, 2, 9}})
    {
        const CRect r = popup.getEntryRect (cell.index);
        EXPECT_EQ (r.left, CMenuPopup::kBorder + cell.column * columnWidth) << cell.index;
        EXPECT_EQ (r.top, CMenuPopup::kBorder + cell.row * CMenuPopup::kRowHeight) << cell.index;
        EXPECT_EQ (popup.entryAt (r.getCenter()), cell.index);
        // The point one pixel inside the lower left corner must still belong to this entry and not
        // to the row below or the column to the left.
        EXPECT_EQ (popup.entryAt (CPoint (r.left + 1, r.bottom - 1)), cell.index);
    }
    // Below the last entry of the last column there is none; nor outside the popup.
    const CRect last = popup.getEntryRect (69);
    // This point lies in row 10 of column 2, which would be index 2 x 30 + 10 = 70, one past the
    // last entry.
    EXPECT_EQ (popup.entryAt (CPoint (last.left + 5, last.bottom + 5)), -1);
    EXPECT_EQ (popup.entryAt (CPoint (-3, 5)), -1);

    // Highlighted by the pointer, entry 31 is painted in the second column, second row.
    popup.onMouseMoved (popup.getEntryRect (31).getCenter());
    auto image = CDrawContext::createOffscreen ((int) popup.getSize().x, (int) popup.getSize().y);
    popup.draw (*image);
    const CColor lit{51, 120, 215, 255};
    EXPECT_GT (countIn (*image, popup.getEntryRect (31), lit).tinted, 200);
    // Entry 1 shares the row of entry 31 in the first column, and entry 30 is right above it in
    // the same column; a highlight in the wrong column or one row too high would show in one of
    // them.
    EXPECT_EQ (countIn (*image, popup.getEntryRect (1), lit).tinted, 0);
    EXPECT_EQ (countIn (*image, popup.getEntryRect (30), lit).tinted, 0);
    menu->forget();
}

// One popup takes the whole key sequence, so each step starts from the highlight the last one
// left: 0, 4, 5, 5, 0, then End to 5 and Up to 4.
TEST (MenuPopup, KeysMoveOverChoosableEntriesOnly)
{
    COptionMenu* menu = makeSampleMenu();
    CMenuPopup popup (*menu, kFont);
    EXPECT_EQ (popup.getHighlight(), 0);
    popup.onKeyDown (keyOf (VKEY_DOWN)); // Beta disabled, Group a title, then a separator
    EXPECT_EQ (popup.getHighlight(), 4);
    popup.onKeyDown (keyOf (VKEY_DOWN));
    EXPECT_EQ (popup.getHighlight(), 5);
    popup.onKeyDown (keyOf (VKEY_DOWN)); // stays on the last
    EXPECT_EQ (popup.getHighlight(), 5);
    popup.onKeyDown (keyOf (VKEY_HOME));
    EXPECT_EQ (popup.getHighlight(), 0);
    popup.onKeyDown (keyOf (VKEY_END));
    popup.onKeyDown (keyOf (VKEY_UP));
    EXPECT_EQ (popup.getHighlight(), 4);
    // Moving the highlight leaves the popup open; Return is what turns the highlighted entry into
    // the choice.
    EXPECT_EQ (popup.getState(), CMenuPopup::State::open);
    popup.onKeyDown (keyOf (VKEY_RETURN));
    EXPECT_EQ (popup.getState(), CMenuPopup::State::chosen);
    EXPECT_EQ (popup.getChosenMenu(), menu);
    EXPECT_EQ (popup.getChosenIndex(), 4);

    // State and choice belong to the popup and not to the menu, so a second popup on the same menu
    // starts open again. Cancelling leaves its chosen index at -1.
    CMenuPopup escaped (*menu, kFont);
    escaped.onKeyDown (keyOf (VKEY_ESCAPE));
    EXPECT_EQ (escaped.getState(), CMenuPopup::State::cancelled);
    EXPECT_EQ (escaped.getChosenIndex(), -1);
    menu->forget();
}

// With 45 entries the columns hold 0 to 29 and 30 to 44. Right adds 30, so 3 becomes 33; a further
// step would be 63, past the end, and the highlight stays. Left goes back from 33 to 3.
TEST (MenuPopup, RightAndLeftStepByAColumn)
{
    auto* menu = new COptionMenu (CRect (0, 0, 100, 15), nullptr, 0);
    menu->setNbItemsPerColumn (30);
    for (int i = 0; i < 45; ++i)
        menu->addEntry (("Entry " + std::to_string (i)).c_str());
    menu->setCurrent (3);
    CMenuPopup popup (*menu, kFont);
    popup.onKeyDown (keyOf (VKEY_RIGHT));
    EXPECT_EQ (popup.getHighlight(), 33);
    popup.onKeyDown (keyOf (VKEY_RIGHT)); // no third column
    EXPECT_EQ (popup.getHighlight(), 33);
    popup.onKeyDown (keyOf (VKEY_LEFT));
    EXPECT_EQ (popup.getHighlight(), 3);
    menu->forget();
}

TEST (MenuPopup, PointerChoosesOnReleaseOverAnEntryThatCanBeChosen)
{
    COptionMenu* menu = makeSampleMenu();
    {
        // The release of the press that opened the popup chooses nothing by itself.
        CMenuPopup popup (*menu, kFont);
        // The popup has seen neither a move nor a press yet, so this release is ignored although
        // entry 0 under it is highlighted and could be chosen.
        popup.onMouseUp (popup.getEntryRect (0).getCenter());
        EXPECT_EQ (popup.getState(), CMenuPopup::State::open);
        // Disabled entries and titles take no press.
        for (int i : {1, 2, 3})
        {
            popup.onMouseDown (popup.getEntryRect (i).getCenter());
            popup.onMouseUp (popup.getEntryRect (i).getCenter());
            // Index 3, the separator, behaves like the disabled entry and the title: press and
            // release on it neither choose nor cancel.
            EXPECT_EQ (popup.getState(), CMenuPopup::State::open) << i;
        }
        popup.onMouseMoved (popup.getEntryRect (5).getCenter());
        EXPECT_EQ (popup.getHighlight(), 5);
        popup.onMouseDown (popup.getEntryRect (5).getCenter());
        popup.onMouseUp (popup.getEntryRect (5).getCenter());
        EXPECT_EQ (popup.getChosenIndex(), 5);
    }
    {
        CMenuPopup popup (*menu, kFont);
        // A press outside the popup cancels at once, without waiting for the release. This needs a
        // new popup, since the one above has already made its choice.
        popup.onMouseDown (CPoint (popup.getSize().x + 20, 4));
        EXPECT_EQ (popup.getState(), CMenuPopup::State::cancelled);
    }
    menu->forget();
}

TEST (MenuPopup, SubmenuOpensInPlaceAndItsChoiceGoesToTheSubmenu)
{
    ChoiceListener listener;
    // Both menus report to the same listener, so a notification from the wrong one, or from both,
    // would show in its list of values.
    auto* menu = new COptionMenu (CRect (0, 0, 100, 15), &listener, 3);
    auto* sub = new COptionMenu (CRect(), &listener, 3);
    sub->addEntry ("Inner 0");
    sub->addEntry ("Inner 1");
    menu->addEntry ("Top");
    menu->addEntry (sub, "More");
    // The entry in the parent menu holds its own reference, so the test can give up its one here
    // and still use sub below, as long as the parent keeps the entry.
    sub->forget();

    ScriptedPresenter presenter ([] (CMenuPopup& popup) {
        popup.onKeyDown (keyOf (VKEY_DOWN)); // "Top": nothing was current
        // From "Top" this moves to "More". Once the submenu is open, the next two steps go to
        // "Inner 0" and "Inner 1", so Return chooses index 1 there.
        popup.onKeyDown (keyOf (VKEY_DOWN));
        popup.onKeyDown (keyOf (VKEY_RIGHT)); // opens "More"
        EXPECT_EQ (popup.getShownMenu().getNbEntries(), 2);
        popup.onKeyDown (keyOf (VKEY_DOWN));
        popup.onKeyDown (keyOf (VKEY_DOWN));
        popup.onKeyDown (keyOf (VKEY_RETURN));
    });
    EXPECT_EQ (menu->popup (CPoint (0, 15)), -1); // chosen in the submenu, not here
    // A result of -1 can also mean that nothing was chosen; getLastMenu() and getLastResult() tell
    // which menu took the choice and at which index.
    EXPECT_EQ (menu->getLastMenu(), sub);
    EXPECT_EQ (menu->getLastResult(), 1);
    EXPECT_EQ (sub->getCurrentIndex(), 1);
    // Stops the test if the count is wrong, because the next line reads values[0].
    ASSERT_EQ (listener.values.size(), 1u);
    EXPECT_FLOAT_EQ (listener.values[0], 1.0f);
    // The parent had no current entry before and must have none after: the choice changes the
    // submenu's value alone.
    EXPECT_EQ (menu->getCurrentIndex(), -1);
    menu->forget();
}

TEST (MenuPopup, AListenerThatRebuildsTheMenuOnASubmenuChoiceReleasesTheSubmenuOnlyAfterwards)
{
    // The listener drops every entry when told of the choice: the submenu's last holder goes then.
    struct RebuildingListener : CControlListener
    {
        void valueChanged (CDrawContext*, CControl* control) override
        {
            // Reads the value before the entries are dropped. control is the submenu itself, and
            // removing the parent's entry takes away a reference to it while its own notification
            // is still running.
            values.push_back (control->getValue());
            if (top != nullptr)
                top->removeAllEntry();
        }
        COptionMenu* top = nullptr;
        std::vector<float> values;
    } listener;
    auto* menu = new COptionMenu (CRect (0, 0, 100, 15), &listener, 3);
    auto* sub = new COptionMenu (CRect(), &listener, 3);
    sub->addEntry ("Inner 0");
    sub->addEntry ("Inner 1");
    menu->addEntry (sub, "More");
    sub->forget();
    // Set after both menus exist, since their constructors already need the listener; until then
    // the null check keeps it from touching a menu.
    listener.top = menu;

    ScriptedPresenter presenter ([] (CMenuPopup& popup) {
        // "More" is the first entry here, so a single step reaches it, one fewer than in the test
        // above.
        popup.onKeyDown (keyOf (VKEY_DOWN));
        popup.onKeyDown (keyOf (VKEY_RIGHT));
        popup.onKeyDown (keyOf (VKEY_DOWN));
        popup.onKeyDown (keyOf (VKEY_DOWN));
        popup.onKeyDown (keyOf (VKEY_RETURN));
    });
    // popup() has to keep the submenu alive until the listener has returned. Afterwards sub may
    // point to a deleted object, so the checks below use the listener and the parent alone.
    EXPECT_EQ (menu->popup (CPoint (0, 15)), -1);
    EXPECT_EQ (listener.values, std::vector<float> ({ 1.0f }));
    EXPECT_EQ (menu->getNbEntries(), 0);
    menu->forget();
}

TEST (OptionMenu, AClickOpensThePopupBelowAndTheChoiceReachesValueAndListener)
{
    CFrame frame (CRect (0, 0, 200, 150), nullptr);
    ChoiceListener listener;
    COptionMenu* menu = makeSampleMenu (&listener);
    // The frame takes over the menu with this call, which is why this test has no forget() at its
    // end.
    frame.addView (menu);
    ScriptedPresenter presenter ([] (CMenuPopup& popup) {
        // A move into the popup followed by a release chooses without a press inside it: this is
        // the gesture of pressing on the control, dragging to an entry and letting go.
        popup.onMouseMoved (popup.getEntryRect (4).getCenter());
        popup.onMouseUp (popup.getEntryRect (4).getCenter());
    });
    // The point lies inside the control's rectangle. The script runs within this call, so the
    // choice has been made and reported by the time it returns.
    const CMouseEventResult result = frame.injectMouseDown (CPoint (20, 15), kLButton);
    // The popup has used up the rest of the gesture, so the frame is told to expect no moves and
    // no release for this press.
    EXPECT_EQ (result, kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    EXPECT_EQ (presenter.shown, 1);
    EXPECT_EQ (presenter.shownFrame, &frame);
    EXPECT_EQ (presenter.shownAt, CPoint (10, 25)); // under the control
    EXPECT_EQ (menu->getCurrentIndex(), 4);
    EXPECT_FLOAT_EQ (menu->getValue(), 4.0f);
    // One choice gives exactly one value, enclosed by one begin and one end of an edit.
    EXPECT_EQ (listener.values, std::vector<float> ({4.0f}));
    EXPECT_EQ (listener.begins, 1);
    EXPECT_EQ (listener.ends, 1);

    // Over the control with the popup style; cancelled, nothing changes.
    menu->setStyle (menu->getStyle() | COptionMenu::kPopupStyle);
    presenter.script = [] (CMenuPopup& popup) { popup.onKeyDown (keyOf (VKEY_ESCAPE)); };
    frame.injectMouseDown (CPoint (20, 15), kLButton);
    // With this style the popup starts at the control's own top left corner (10, 10) and no longer
    // at its bottom edge, 25.
    EXPECT_EQ (presenter.shownAt, CPoint (10, 10));
    EXPECT_EQ (menu->getCurrentIndex(), 4);
    EXPECT_EQ (listener.values.size(), 1u);

    // The closed menu shows the current entry (light text on its dark back), and none with no text.
    auto lightPixels = [&]
    {
        // Renders the frame anew on each call, so a change of style shows without an idle pass. A
        // pixel counts as light when its green channel is above 150.
        auto image = frame.renderToImage();
        int light = 0;
        const CRect& r = menu->getViewSize();
        for (int y = (int) r.top; y < (int) r.bottom; ++y)
            for (int x = (int) r.left; x < (int) r.right; ++x)
                light += image->getPixel (x, y).green > 150 ? 1 : 0;
        return light;
    };
    EXPECT_GT (lightPixels(), 10);
    menu->setStyle (menu->getStyle() | COptionMenu::kNoTextStyle);
    EXPECT_EQ (lightPixels(), 0);
}

// No ScriptedPresenter is alive and the frame has not been opened in a window, so popup() must
// come back by itself with -1, leaving the current entry alone and the listener uncalled.
TEST (OptionMenu, WithoutAWindowTheDefaultPresenterChoosesNothing)
{
    CFrame frame (CRect (0, 0, 200, 150), nullptr);
    ChoiceListener listener;
    COptionMenu* menu = makeSampleMenu (&listener);
    frame.addView (menu);
    EXPECT_EQ (menu->popup (CPoint (10, 25)), -1);
    EXPECT_EQ (menu->getCurrentIndex(), 0);
    EXPECT_TRUE (listener.values.empty());
}

// The current index follows its entry and not its position: "c" is 1 in a, c; inserting "b" at 1
// moves it to 2; removing "a" brings it back to 1.
TEST (OptionMenu, EntriesInsertRemoveAndKeepTheCurrentOne)
{
    auto* menu = new COptionMenu (CRect (0, 0, 100, 15), nullptr, 0);
    menu->addEntry ("a");
    menu->addEntry ("c");
    menu->setCurrent (1);
    menu->addEntry ("b", 1);
    EXPECT_EQ (menu->getCurrentIndex(), 2);
    char buffer[4];
    EXPECT_TRUE (menu->getEntry (1, buffer, sizeof (buffer)));
    EXPECT_STREQ (buffer, "b");
    // Index 3 is one past the last entry. The buffer still holds "b" from the call above, so
    // finding it empty shows that a failed lookup clears it.
    EXPECT_FALSE (menu->getEntry (3, buffer, sizeof (buffer)));
    EXPECT_STREQ (buffer, "");
    EXPECT_TRUE (menu->addEntry ("-")->isSeparator());
    EXPECT_TRUE (menu->removeEntry (0));
    EXPECT_EQ (menu->getCurrentIndex(), 1);
    // An index out of range is refused with false.
    EXPECT_FALSE (menu->setCurrent (9));
    menu->removeAllEntry();
    EXPECT_EQ (menu->getNbEntries(), 0);
    EXPECT_EQ (menu->getCurrentIndex(), -1);
    menu->forget();
}

// Return pressed first gives 0 and Escape gives 1, so the last constructor argument, 1, is not the
// button that starts with the focus. Tab moves on and Shift+Tab back; the case with two Right keys
// ends on 1, so Right stops at the last button and does not wrap round to 0.
TEST (MessageBox, KeysAndClicksAnswerAndTheFocusIsDrawn)
{
    struct Case
    {
        std::vector<VstKeyCode> keys;
        int answer;
    };
    for (const Case& c : {Case{{keyOf (VKEY_RETURN)}, 0}, Case{{keyOf (VKEY_ESCAPE)}, 1},
                          Case{{keyOf (VKEY_TAB), keyOf (VKEY_SPACE)}, 1},
                          Case{{keyOf (VKEY_TAB), keyOf (VKEY_TAB, MODIFIER_SHIFT), keyOf (VKEY_ENTER)}, 0},
                          Case{{keyOf (VKEY_RIGHT), keyOf (VKEY_RIGHT), keyOf (VKEY_RETURN)}, 1}})
    {
        CMessageBox box ("Caution", "Overwrite?", {"Yes", "No"}, 1);
        for (const VstKeyCode& key : c.keys)
        {
            // Checked before each key: the keys ahead of the last one may move the focus but must
            // not answer the box.
            EXPECT_FALSE (box.isFinished());
            box.contentKeyDown (key);
        }
        EXPECT_EQ (box.getAnswer(), c.answer);
    }

    CMessageBox box ("Notice", "A long text that wraps over more than one line of the box, so the box grows "
                     "taller than the one of a single line.\nAnd a second paragraph.",
                     {"OK", "Cancel"}, 1);
    CMessageBox shortBox ("Notice", "Short", {"OK"}, 0);
    // The long text wraps at least once and has a line break, so it fills three lines or more
    // against one; the height must differ by more than 2 x 16 - 1 = 31.
    EXPECT_GT (box.getContentSize().y, shortBox.getContentSize().y + 2 * 16 - 1);
    // A press that leaves the button before the release answers nothing.
    const CRect cancel = box.getButtonRect (1);
    box.contentMouseDown (cancel.getCenter(), kLButton);
    // The release lands 30 to the left of the button. The box stays open, which the drawing and
    // the full click below depend on.
    box.contentMouseUp (CPoint (cancel.left - 30, cancel.top), kLButton);
    EXPECT_FALSE (box.isFinished());

    auto image = CDrawContext::createOffscreen ((int) box.getContentSize().x, (int) box.getContentSize().y);
    box.drawContent (*image);
    image->savePng (::testing::TempDir() + "message-box.png");
    const CColor focus{51, 120, 215, 255};
    // The focus is still on button 0: the abandoned press on "Cancel" has not moved it.
    EXPECT_GT (countIn (*image, box.getButtonRect (0), focus).tinted, 100);
    EXPECT_EQ (countIn (*image, box.getButtonRect (1), focus).tinted, 0);

    box.contentMouseDown (cancel.getCenter(), kLButton);
    box.contentMouseUp (cancel.getCenter(), kLButton);
    // The answer is the index of the button in the list given to the constructor.
    EXPECT_EQ (box.getAnswer(), 1);
}

TEST (MessageBox, WithoutADisplayNothingIsShown)
{
    const char* display = std::getenv ("DISPLAY");
    // Copied before setenv(), which may invalidate the text that getenv() returned. After that the
    // pointer is used just to tell whether the variable was set.
    const std::string saved = display != nullptr ? display : "";
    setenv ("DISPLAY", ":65000", 1);
    EXPECT_EQ (CMessageBox::run (nullptr, "Title", "Text", {"OK"}, 0), -1);
    // The environment belongs to the whole process, so it is put back for later tests. A variable
    // that was unset is removed again, not left as an empty string.
    if (display != nullptr)
        setenv ("DISPLAY", saved.c_str(), 1);
    else
        unsetenv ("DISPLAY");
}

namespace
{
/** A fresh folder with "Sub/", "b.wav", "A.WAV" and "c.txt", removed afterwards. */
struct SelectorFolder
{
    SelectorFolder()
    {
        // mkdtemp() writes the chosen name over the X characters in place, so this must be a
        // writable array and not a pointer to a literal.
        char pattern[] = "/tmp/nimbra-selector-XXXXXX";
        path = mkdtemp (pattern);
        std::filesystem::create_directory (path + "/Sub");
        for (const char* name : {"b.wav", "A.WAV", "c.txt"})
            std::ofstream (path + "/" + name) << "x";
    }
    // Removes the whole tree. The tests declare the folder ahead of their boxes, so it is
    // destroyed after them.
    ~SelectorFolder() { std::filesystem::remove_all (path); }
    std::string path;
};

// Sends one key event per character with character set, where keyOf() sets virt. The box adds what
// is typed at the end of its text.
void typeText (CFileSelectorBox& box, const std::string& text)
{
    for (char c : text)
    {
        VstKeyCode key;
        key.character = c;
        box.contentKeyDown (key);
    }
}
} // namespace

TEST (FileSelectorBox, ListsFoldersFirstAndFiltersFilesByExtension)
{
    SelectorFolder folder;
    CFileSelectorBox open (CFileSelectorBox::Mode::openFile, "Open", folder.path, "", {"wav"});
    // The folder comes first and carries a trailing slash. "A.WAV" passes the filter "wav", so
    // case does not count, and "c.txt" is left out.
    EXPECT_EQ (open.getEntries(), (std::vector<std::string> {"Sub/", "A.WAV", "b.wav"}));
    EXPECT_EQ (open.getPath(), folder.path + "/");
    CFileSelectorBox folders (CFileSelectorBox::Mode::selectFolder, "Folder", folder.path, "", {});
    EXPECT_EQ (folders.getEntries(), (std::vector<std::string> {"Sub/"}));
    CFileSelectorBox all (CFileSelectorBox::Mode::openFile, "Open", folder.path, "", {});
    // An empty filter lets every file through: Sub/, A.WAV, b.wav and c.txt.
    EXPECT_EQ (all.getEntries().size(), 4u);
    // A folder that does not exist gives an empty list and not an exception.
    CFileSelectorBox missing (CFileSelectorBox::Mode::openFile, "Open", folder.path + "/none", "", {});
    EXPECT_TRUE (missing.getEntries().empty());
}

TEST (FileSelectorBox, KeysPickOpenAcceptAndCancel)
{
    SelectorFolder folder;
    CFileSelectorBox open (CFileSelectorBox::Mode::openFile, "Open", folder.path, "", {"wav"});
    // Nothing is selected at first, so Down picks entry 0, "Sub/". The path then names the folder
    // without its slash; the slash appears once the folder has been entered.
    open.contentKeyDown (keyOf (VKEY_DOWN));
    EXPECT_EQ (open.getPath(), folder.path + "/Sub");
    open.contentKeyDown (keyOf (VKEY_RETURN)); // into the folder
    EXPECT_FALSE (open.isFinished());
    EXPECT_TRUE (open.getEntries().empty());
    EXPECT_EQ (open.getPath(), folder.path + "/Sub/");
    typeText (open, "nothing.wav");
    open.contentKeyDown (keyOf (VKEY_RETURN)); // a file to open must exist
    EXPECT_FALSE (open.isFinished());
    // Backspace also eats the folder part: 11 characters of the file name and 4 of "Sub/" make 15,
    // which leaves the starting folder and its slash, ready for "b.wav".
    for (size_t i = 0; i < std::string ("Sub/nothing.wav").size(); ++i)
        open.contentKeyDown (keyOf (VKEY_BACK));
    typeText (open, "b.wav");
    EXPECT_EQ (open.getPath(), folder.path + "/b.wav");
    open.contentKeyDown (keyOf (VKEY_RETURN));
    EXPECT_TRUE (open.isAccepted());

    // The given name is already in the text, and typing "er" extends it to "Newer". Saving accepts
    // a file that does not exist, and the path gets no extension from the filter.
    CFileSelectorBox save (CFileSelectorBox::Mode::saveFile, "Save", folder.path, "New", {"wav"});
    EXPECT_EQ (save.getPath(), folder.path + "/New");
    typeText (save, "er");
    save.contentKeyDown (keyOf (VKEY_RETURN));
    EXPECT_TRUE (save.isAccepted());
    EXPECT_EQ (save.getPath(), folder.path + "/Newer");

    CFileSelectorBox chooseFolder (CFileSelectorBox::Mode::selectFolder, "Folder", folder.path, "", {});
    chooseFolder.contentKeyDown (keyOf (VKEY_DOWN));
    // In this mode Return on a selected folder accepts it, whereas the box for opening files went
    // into it.
    chooseFolder.contentKeyDown (keyOf (VKEY_RETURN));
    EXPECT_TRUE (chooseFolder.isAccepted());
    EXPECT_EQ (chooseFolder.getPath(), folder.path + "/Sub");

    CFileSelectorBox cancelled (CFileSelectorBox::Mode::saveFile, "Save", folder.path, "x", {});
    cancelled.contentKeyDown (keyOf (VKEY_ESCAPE));
    // Finished covers both outcomes; isAccepted() tells an accepted path from a cancelled box.
    EXPECT_TRUE (cancelled.isFinished());
    EXPECT_FALSE (cancelled.isAccepted());
}

TEST (FileSelectorBox, ClicksPickAndASecondClickAccepts)
{
    SelectorFolder folder;
    CFileSelectorBox box (CFileSelectorBox::Mode::openFile, "Open", folder.path, "", {"wav"});
    // Row 2 is "b.wav", after "Sub/" and "A.WAV". A press alone selects it; no release is sent.
    box.contentMouseDown (box.getEntryRect (2).getCenter(), kLButton);
    EXPECT_EQ (box.getSelectedEntry(), 2);
    EXPECT_FALSE (box.isFinished());
    auto image = CDrawContext::createOffscreen ((int) box.getContentSize().x, (int) box.getContentSize().y);
    box.drawContent (*image);
    image->savePng (::testing::TempDir() + "file-selector.png");
    const CColor picked {51, 120, 215, 255};
    EXPECT_GT (countIn (*image, box.getEntryRect (2), picked).tinted, 500);
    EXPECT_EQ (countIn (*image, box.getEntryRect (1), picked).tinted, 0);
    // A second press on the row already selected accepts it. The event carries the same plain
    // button as the first, with no mark of a double click.
    box.contentMouseDown (box.getEntryRect (2).getCenter(), kLButton);
    EXPECT_TRUE (box.isAccepted());
    EXPECT_EQ (box.getPath(), folder.path + "/b.wav");
}
