// The Custom page's menus with steppers in the real editor of an in-process instance on a private X display:
// a transpose menu made on the page, stepped with its arrows in the window, moves what A4 plays by a
// semitone a step, also in the instance restored from the state; a part gain menu stepped with its arrows
// lowers the part by a dB a step, also after the restore.

#include "tools/vst3-host/tests/CustomPageEditorTest.h"

#include "dsp/FaderTaper.h"
#include "foundation/ChoiceValues.h"
#include "gui/toolkit/GOArrowPair.h"
#include "gui/toolkit/GOPopupMenu.h"
#include "gui/toolkit/GOPopupMenuWithUpDownArrowsWithLabelCompound.h"

#include <cmath>

namespace
{
/** Layer A's transpose and the part gain (part-local). */
constexpr int kTransposeLocal = 16, kGainLocal = 2499;

double semitonesFromA4(int semitones)
{
    return 440.0 * std::pow(2.0, semitones / 12.0);
}
} // namespace

class CustomMenuControlEditorTest : public CustomPageEditorTest
{
protected:
    /** Makes a control of kind on page with the Create button; its menu, null when it has none. */
    GOPopupMenuWithUpDownArrowsWithLabelCompound* createMenu(KestrinVST3_Editor& editor, CustomPane& page, int kind,
                                                             int& slot)
    {
        page.setInspectorKind(kind);
        clickOn(editor, page.getCommandButton(CustomPane::kCreate));
        slot = page.firstSelected();
        return slot >= 0 ? dynamic_cast<GOPopupMenuWithUpDownArrowsWithLabelCompound*>(page.controlWidget(slot))
                         : nullptr;
    }
    static void clickArrow(KestrinVST3_Editor& editor, GOPopupMenuWithUpDownArrowsWithLabelCompound& menu, bool next)
    {
        clickArrows(editor, dynamic_cast<CControl*>(menu.getArrows()), next);
    }
};

TEST_F(CustomMenuControlEditorTest, ATransposeMenusArrowsMoveThePitchBySemitonesAlsoAfterARestore)
{
    Vst3HostEditorWindow window(*context);
    double loud = 0;
    KestrinVST3_Editor* editor = openListeningEditor(window, loud);
    ASSERT_NE(editor, nullptr);
    CustomPane* page = showCustomPage(*editor);
    ASSERT_NE(page, nullptr);
    int slot = -1;
    GOPopupMenuWithUpDownArrowsWithLabelCompound* menu = createMenu(*editor, *page, 30, slot);
    ASSERT_NE(menu, nullptr);
    ASSERT_NE(menu->getArrows(), nullptr);
    ASSERT_EQ(menu->getMenu()->getSelectedIndex(), 24) << "\"0\"";
    EXPECT_NEAR(pitchOfA4(*plugin), 440.0, 3.0);

    // The lower arrow: a semitone down; the upper one twice: a semitone up.
    clickArrow(*editor, *menu, true);
    EXPECT_EQ(menu->getMenu()->getSelectedIndex(), 25);
    EXPECT_FLOAT_EQ(master().getParameter(kPart1 + kTransposeLocal), intToParam(25));
    EXPECT_NEAR(pitchOfA4(*plugin), semitonesFromA4(-1), 3.0) << "a semitone down";
    clickArrow(*editor, *menu, false);
    clickArrow(*editor, *menu, false);
    EXPECT_EQ(menu->getMenu()->getSelectedIndex(), 23);
    EXPECT_NEAR(pitchOfA4(*plugin), semitonesFromA4(1), 3.0) << "a semitone up";
    EXPECT_GT(writeEditorPng(*editor, "custom-transpose-menu-editor.png"), 0);

    // Saved, disturbed (+24) and restored: a semitone up, shown; the lower arrow steps back to A4.
    saveDisturbRestore({kTransposeLocal});
    editor->getFrame()->idle();
    EXPECT_NEAR(pitchOfA4(*plugin), semitonesFromA4(1), 3.0) << "restored";
    page = showCustomPage(*editor);
    ASSERT_NE(page, nullptr);
    menu = dynamic_cast<GOPopupMenuWithUpDownArrowsWithLabelCompound*>(page->controlWidget(slot));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->getMenu()->getSelectedIndex(), 23);
    clickArrow(*editor, *menu, true);
    EXPECT_NEAR(pitchOfA4(*plugin), 440.0, 3.0) << "back";
    window.close();
}

TEST_F(CustomMenuControlEditorTest, APartGainMenusArrowsLowerThePartByADecibelAStepAlsoAfterARestore)
{
    Vst3HostEditorWindow window(*context);
    double loud = 0;
    KestrinVST3_Editor* editor = openListeningEditor(window, loud);
    ASSERT_NE(editor, nullptr);
    CustomPane* page = showCustomPage(*editor);
    ASSERT_NE(page, nullptr);
    const float before = master().getParameter(kPart1 + kGainLocal);
    int slot = -1;
    GOPopupMenuWithUpDownArrowsWithLabelCompound* menu = createMenu(*editor, *page, 22, slot);
    ASSERT_NE(menu, nullptr);
    const int shown = menu->getMenu()->getSelectedIndex();
    ASSERT_EQ(shown, dbForFaderPosition(before) + 24) << "the part's gain";
    // Six steps up the list: six dB lower.
    for (int step = 0; step < 6; ++step) clickArrow(*editor, *menu, false);
    EXPECT_EQ(menu->getMenu()->getSelectedIndex(), shown - 6);
    const float lowered = master().getParameter(kPart1 + kGainLocal);
    EXPECT_NEAR(lowered, faderPositionForDb(shown - 6 - 24), 1e-5);
    expectLevelFollowsTheGain(before, lowered, loud);

    saveDisturbRestore({kGainLocal});
    editor->getFrame()->idle();
    expectLevelFollowsTheGain(before, lowered, loud);
    page = showCustomPage(*editor);
    ASSERT_NE(page, nullptr);
    menu = dynamic_cast<GOPopupMenuWithUpDownArrowsWithLabelCompound*>(page->controlWidget(slot));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->getMenu()->getSelectedIndex(), shown - 6);
    window.close();
}
