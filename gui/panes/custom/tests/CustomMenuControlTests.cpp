// The Custom page's menu controls over a real part engine: a plain menu (kind 13) has no arrows; a menu with
// steppers (15), the part gain menu (22) and the transpose menus (30, 31) carry previous/next arrows at their
// right end, the skin's stepper image when it has one, else the built-in arrows, drawn there. The arrows step
// the entry and send what it stands for up the chain (the gain menu the part gain's fader position, the
// transpose menus the layer's semitone choice); the first entry stays the first, and the next arrow on the
// last entry goes to the first, as the toolkit's compound menu does.

#include "gui/panes/custom/tests/CustomPageTest.h"
#include "gui/panes/custom/tests/CustomSkinArt.h"
#include "gui/panes/tests/PaneImages.h"
#include "gui/toolkit/tests/WidgetTestHelpers.h"

#include "dsp/FaderTaper.h"
#include "foundation/ChoiceValues.h"
#include "gui/panes/custom/CustomMenuControl.h"
#include "gui/panes/common/PartEditorIds.h"
#include "gui/toolkit/controls/GOArrowPair.h"
#include "gui/toolkit/menus/GOPopupMenu.h"
#include "gui/toolkit/controls/GOPopupMenuWithUpDownArrowsWithLabelCompound.h"
#include "platform/gui/CFrame.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace
{
const int kMenuBase = PartEditorIds::partBase(1);

/** Presses the arrows of menu in their lower (next entry) or upper half. */
void pressArrow(GOPopupMenuWithUpDownArrowsWithLabelCompound& menu, bool next)
{
    auto* arrows = dynamic_cast<CControl*>(menu.getArrows());
    ASSERT_NE(arrows, nullptr);
    const CRect box = arrows->getViewSize();
    CPoint p(box.getCenter().x, next ? box.bottom - 1 : box.top + 1);
    arrows->onMouseDown(p, kLButton);
    arrows->onMouseUp(p, 0);
}
} // namespace

class CustomMenuControls : public CustomPage
{
protected:
    GOPopupMenuWithUpDownArrowsWithLabelCompound* menuOf(int slot)
    {
        return dynamic_cast<GOPopupMenuWithUpDownArrowsWithLabelCompound*>(page->controlWidget(slot));
    }
};

TEST_F(CustomMenuControls, MenusWithSteppersDrawTheirArrowsAtTheRightEndAndStepWhatTheySend)
{
    FrameMenuImageArchive archive;
    const CColor stepperColour(240, 200, 30, 255);
    struct Menu
    {
        int kind;
        bool arrows;
        int entries;
        /** The flat tag the menu sends (slot given), and the value entry k sends. */
        std::function<int(int)> tag;
        std::function<float(int)> value;
    };
    const auto ownTag = [](int slot) { return kMenuBase + CustomPane::kControlValueId + slot; };
    const Menu menus[] = {
        {13, false, 8, ownTag, intToParam},
        {15, true, 8, ownTag, intToParam},
        {22, true, 35, [](int) { return kMenuBase + 2499; }, [](int k) { return faderPositionForDb(k - 24); }},
        {30, true, 49, [](int) { return kMenuBase + 16; }, intToParam},
        {31, true, 49, [](int) { return kMenuBase + 438; }, intToParam},
    };
    for (bool stepper : {false, true})
    {
        SCOPED_TRACE(stepper ? "the skin's stepper" : "the built-in arrows");
        useLibrarySkin(stepper ? "Stepped" : "Plain", "", [&](const std::string& skin) {
            if (stepper) writeArtPng(skin + "/MenuStepper.png", 12, 45, stepperColour);
        });
        for (const Menu& m : menus)
        {
            SCOPED_TRACE("kind " + std::to_string(m.kind));
            const int slot = create(m.kind);
            ASSERT_GE(slot, 0);
            GOPopupMenuWithUpDownArrowsWithLabelCompound* menu = menuOf(slot);
            ASSERT_NE(menu, nullptr);
            ASSERT_EQ(menu->getMenu()->countShownEntries(), m.entries);
            if (!m.arrows)
            {
                EXPECT_EQ(menu->getArrows(), nullptr);
                continue;
            }
            auto* arrowControl = dynamic_cast<CControl*>(menu->getArrows());
            ASSERT_NE(arrowControl, nullptr);
            // At the right end of the record's width (120), level with the menu's top; one state of the stepper.
            const CRect box = menu->getMenu()->getViewSize(), arrows = arrowControl->getViewSize();
            EXPECT_EQ(arrows.right, box.left + 120);
            EXPECT_EQ(arrows.top, box.top);
            EXPECT_LE(arrows.bottom, box.bottom);
            if (stepper)
            {
                EXPECT_EQ(arrows.getHeight(), 15);
            }

            // Drawn: the skin's colour, or a picture that differs without them.
            CFrame frame(CRect(0, 0, 1160, 670), nullptr);
            frame.addView(page.get());
            auto with = frame.renderToImage();
            arrowControl->setVisible(false);
            auto without = frame.renderToImage();
            arrowControl->setVisible(true);
            frame.removeView(page.get(), false);
            EXPECT_GT(differingPixels(*with, *without, arrows), arrows.getWidth() * arrows.getHeight() * 0.2);
            if (stepper)
            {
                EXPECT_GT(widgettest::countPixels(*with, arrows, stepperColour, 1.0, 6),
                          arrows.getWidth() * arrows.getHeight() * 0.7);
            }

            // The next arrow steps forward, the previous one back; each step goes up the chain.
            menu->getMenu()->setCurrentIndex(2, 0);
            for (const auto& [next, entry] : {std::pair{true, 3}, std::pair{true, 4}, std::pair{false, 3}})
            {
                top.last.clear();
                pressArrow(*menu, next);
                EXPECT_EQ(menu->getMenu()->getSelectedIndex(), entry);
                ASSERT_EQ(top.last.count(m.tag(slot)), 1u) << "entry " << entry;
                EXPECT_NEAR(top.last[m.tag(slot)], m.value(entry), 1e-6) << "entry " << entry;
            }
            // The ends: the first entry stays the first; the next arrow on the last entry goes to the first.
            menu->getMenu()->setCurrentIndex(0, 0);
            pressArrow(*menu, false);
            EXPECT_EQ(menu->getMenu()->getSelectedIndex(), 0);
            menu->getMenu()->setCurrentIndex(m.entries - 1, 0);
            pressArrow(*menu, true);
            EXPECT_EQ(menu->getMenu()->getSelectedIndex(), 0);
            page->selectOnly(slot);
            page->deleteSelectedControls();
        }
    }
}

TEST_F(CustomMenuControls, TheGainAndTransposeMenusShowThePartsValues)
{
    const int gain = create(22), transpose = create(30);
    part->setParameter(2499, faderPositionForDb(-6));
    part->setParameter(16, intToParam(19)); // five semitones up
    page->rebuildPage(false);
    ASSERT_NE(menuOf(gain), nullptr);
    ASSERT_NE(menuOf(transpose), nullptr);
    XjString text;
    ASSERT_TRUE(menuOf(gain)->getMenu()->getEntryText(menuOf(gain)->getMenu()->getSelectedIndex(), text, false));
    EXPECT_STREQ(text.getText(), " -6 db");
    ASSERT_TRUE(
        menuOf(transpose)->getMenu()->getEntryText(menuOf(transpose)->getMenu()->getSelectedIndex(), text, false));
    EXPECT_STREQ(text.getText(), "+5    ");
    // A value the editor hands down shows as well.
    page->setParameterValue(kMenuBase + 2499, faderPositionForDb(3));
    EXPECT_EQ(menuOf(gain)->getMenu()->getSelectedIndex(), 27);
    EXPECT_NEAR(menuOf(gain)->getValue(), faderPositionForDb(3), 1e-6);
}
