// The Custom page's menus with steppers in the real editor of an in-process instance on a private X display:
// a transpose menu made on the page, stepped with its arrows in the window, moves what A4 plays by a
// semitone a step, also in the instance restored from the state; a part gain menu stepped with its arrows
// lowers the part by a dB a step, also after the restore.

#include "tools/vst3-host/tests/CustomPageEditorTest.h"

#include "dsp/FaderTaper.h"
#include "foundation/ChoiceValues.h"
#include "gui/toolkit/controls/GOArrowPair.h"
#include "gui/toolkit/menus/GOPopupMenu.h"
#include "gui/toolkit/controls/GOPopupMenuWithUpDownArrowsWithLabelCompound.h"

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
    /**
        Opens the listening sine's editor in window on part 1's Custom page and makes a control of kind there
        with the Create button; its menu, null when something failed.
    */
    GOPopupMenuWithUpDownArrowsWithLabelCompound* openWithMenu(Vst3HostEditorWindow& window, int kind, double& loud)
    {
        editor = openListeningEditor(window, loud);
        CustomPane* page = editor != nullptr ? showCustomPage(*editor) : nullptr;
        if (page == nullptr) return nullptr;
        page->setInspectorKind(kind);
        clickOn(*editor, page->getCommandButton(CustomPane::kCreate));
        slot = page->firstSelected();
        return shownMenu();
    }
    /** The made control's menu as part 1's Custom page shows it now. */
    GOPopupMenuWithUpDownArrowsWithLabelCompound* shownMenu()
    {
        CustomPane* page = showCustomPage(*editor);
        return page != nullptr && slot >= 0
                   ? dynamic_cast<GOPopupMenuWithUpDownArrowsWithLabelCompound*>(page->controlWidget(slot))
                   : nullptr;
    }
    void clickArrow(GOPopupMenuWithUpDownArrowsWithLabelCompound& menu, bool next)
    {
        clickArrows(*editor, dynamic_cast<CControl*>(menu.getArrows()), next);
    }

    KestrinVST3_Editor* editor = nullptr;
    int slot = -1;
};

TEST_F(CustomMenuControlEditorTest, ATransposeMenusArrowsMoveThePitchBySemitonesAlsoAfterARestore)
{
    Vst3HostEditorWindow window(*context);
    double loud = 0;
    GOPopupMenuWithUpDownArrowsWithLabelCompound* menu = openWithMenu(window, 30, loud);
    ASSERT_NE(menu, nullptr);
    ASSERT_NE(menu->getArrows(), nullptr);
    ASSERT_EQ(menu->getMenu()->getSelectedIndex(), 24) << "\"0\"";
    EXPECT_NEAR(pitchOfA4(*plugin), 440.0, 3.0);

    // The lower arrow: a semitone down; the upper one twice: a semitone up.
    clickArrow(*menu, true);
    EXPECT_EQ(menu->getMenu()->getSelectedIndex(), 25);
    EXPECT_FLOAT_EQ(master().getParameter(kPart1 + kTransposeLocal), intToParam(25));
    EXPECT_NEAR(pitchOfA4(*plugin), semitonesFromA4(-1), 3.0) << "a semitone down";
    clickArrow(*menu, false);
    clickArrow(*menu, false);
    EXPECT_EQ(menu->getMenu()->getSelectedIndex(), 23);
    EXPECT_NEAR(pitchOfA4(*plugin), semitonesFromA4(1), 3.0) << "a semitone up";
    EXPECT_GT(writeEditorPng(*editor, "custom-transpose-menu-editor.png"), 0);

    // Saved, disturbed (+24) and restored: a semitone up, shown; the lower arrow steps back to A4.
    saveDisturbRestore({kTransposeLocal});
    editor->getFrame()->idle();
    EXPECT_NEAR(pitchOfA4(*plugin), semitonesFromA4(1), 3.0) << "restored";
    menu = shownMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->getMenu()->getSelectedIndex(), 23);
    clickArrow(*menu, true);
    EXPECT_NEAR(pitchOfA4(*plugin), 440.0, 3.0) << "back";
    window.close();
}

TEST_F(CustomMenuControlEditorTest, APartGainMenusArrowsLowerThePartByADecibelAStepAlsoAfterARestore)
{
    Vst3HostEditorWindow window(*context);
    double loud = 0;
    GOPopupMenuWithUpDownArrowsWithLabelCompound* menu = openWithMenu(window, 22, loud);
    ASSERT_NE(menu, nullptr);
    const float before = master().getParameter(kPart1 + kGainLocal);
    const int shown = menu->getMenu()->getSelectedIndex();
    ASSERT_EQ(shown, dbForFaderPosition(before) + 24) << "the part's gain";
    // Six steps up the list: six dB lower.
    for (int step = 0; step < 6; ++step) clickArrow(*menu, false);
    EXPECT_EQ(menu->getMenu()->getSelectedIndex(), shown - 6);
    const float lowered = master().getParameter(kPart1 + kGainLocal);
    EXPECT_NEAR(lowered, faderPositionForDb(shown - 6 - 24), 1e-5);
    expectLevelFollowsTheGain(before, lowered, loud);

    saveDisturbRestore({kGainLocal});
    editor->getFrame()->idle();
    expectLevelFollowsTheGain(before, lowered, loud);
    menu = shownMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->getMenu()->getSelectedIndex(), shown - 6);
    window.close();
}
