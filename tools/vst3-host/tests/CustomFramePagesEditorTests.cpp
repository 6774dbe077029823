// The Custom page of a part whose library has no skin, in the real editor on a private X display: the
// three-way switch, clicked with the mouse, brings up the Settings page, whose Gain menu is heard (and again
// in a fresh instance restored from the state), then the Info page with the patch's name.

#include "tools/vst3-host/tests/CustomPageEditorTest.h"

#include "dsp/FaderTaper.h"
#include "foundation/XjString.h"
#include "gui/toolkit/menus/GOPopupMenu.h"
#include "gui/toolkit/controls/GORadioButtons.h"
#include "gui/toolkit/text/GOTextDisplay.h"
#include "gui/toolkit/text/GOTextList.h"

#include <string>

class CustomFramePagesEditorTest : public CustomPageEditorTest
{
protected:
    /** Clicks cell (0..2) of the three-way switch with the mouse. */
    static void clickCell(KestrinVST3_Editor& editor, GORadioButtonBar* bar, int cell)
    {
        ASSERT_NE(bar, nullptr);
        const CRect box = bar->getViewSize();
        const double x = box.left + box.getWidth() * (cell + 0.5) / 3.0, y = box.getCenter().y;
        const CPoint at = inWindow(editor, CRect(x, y, x + 1, y + 1)).getTopLeft();
        editor.getFrame()->injectMouseDown(at, kLButton);
        editor.getFrame()->injectMouseUp(at, kLButton);
        editor.getFrame()->idle();
    }
};

TEST_F(CustomFramePagesEditorTest, TheSwitchBringsUpTheSettingsPageWhoseGainIsHeardThenTheInfoPage)
{
    Vst3HostEditorWindow window(*context);
    KestrinVST3_Editor* editor = openSawEditor(window);
    ASSERT_NE(editor, nullptr);
    CustomPane* page = showCustomPage(*editor);
    ASSERT_NE(page, nullptr);
    ASSERT_FALSE(page->pagesEnabled());
    GORadioButtonBar* bar = page->getImageInfoSettingsSwitch();
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(bar->isVisible());
    EXPECT_EQ(page->getShownPage(), CustomPane::kImagePage);

    clickCell(*editor, page->getImageInfoSettingsSwitch(), 2);
    ASSERT_EQ(page->getShownPage(), CustomPane::kSettingsPage);
    GOPopupMenu* gain = page->getGainMenu();
    ASSERT_TRUE(gain->isVisible());
    const float before = master().getParameter(kPart1 + CustomPane::kPartGainId);
    const Heard loud = listen(*plugin);
    gain->setCurrent(18); // " -6 db"
    page->valueChanged(nullptr, gain);
    const float after = master().getParameter(kPart1 + CustomPane::kPartGainId);
    EXPECT_NEAR(after, faderPositionForDb(-6), 1e-5);
    const double expected = toDecibels(faderToGain(after) / faderToGain(before));
    EXPECT_LT(expected, -3.0);
    EXPECT_NEAR(toDecibels(listen(*plugin).level / loud.level), expected, 0.5);

    Vst3HostPlugin restored(*context);
    ASSERT_TRUE(restoreInto(*plugin, restored));
    EXPECT_NEAR(toDecibels(listen(restored).level / loud.level), expected, 0.5) << "the restored instance";

    clickCell(*editor, page->getImageInfoSettingsSwitch(), 1);
    ASSERT_EQ(page->getShownPage(), CustomPane::kInfoPage);
    EXPECT_FALSE(gain->isVisible());
    EXPECT_TRUE(page->getInfoText()->isVisible());
    XjString name;
    masterOf(*plugin).getPart(0)->getSourcePatchName(name);
    EXPECT_STREQ(page->getInfoPatchName()->getTextPointer(), name.getText() != nullptr ? name.getText() : "");
    EXPECT_GT(writeEditorPng(*editor, "custom-info-page-editor.png"), 0);
    window.close();
}
