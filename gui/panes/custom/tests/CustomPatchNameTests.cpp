// The custom page's patch name with its folder icon and steppers where the skin places them, and the fonts and
// colours of the skin's families on the patch name, the control labels, text labels and text on/off buttons.

#include "gui/panes/custom/tests/CustomPageTest.h"
#include "gui/panes/custom/tests/CustomSkinArt.h"

#include "foundation/XjString.h"
#include "gui/panes/common/PartEditorIds.h"
#include "gui/toolkit/core/GOCanvas.h"
#include "gui/toolkit/controls/GOKickButton.h"
#include "gui/toolkit/text/GOTextDisplay.h"
#include "gui/toolkit/panes/PatchNameWithSteppersPane.h"

#include <string>

namespace
{
/** The page's origin: every skin position is relative to it. */
constexpr int kOx = CustomPane::kOriginX, kOy = CustomPane::kOriginY;

// Alpha is not compared. The int casts make the channels compare and print as plain numbers, and
// EXPECT lets one call report every channel that differs.
void expectColour(const CColor& got, int r, int g, int b, const char* what)
{
    EXPECT_EQ(int(got.red), r) << what;
    EXPECT_EQ(int(got.green), g) << what;
    EXPECT_EQ(int(got.blue), b) << what;
}
} // namespace

// Each skin offset is added to the page's own default place, so the expectations are written as
// origin + default + offset. An attribute the skin leaves out keeps its default.
TEST_F(CustomPage, ThePatchNameAndItsSteppersStandWhereTheSkinPlacesThem)
{
    useLibrarySkin("Named",
                   "PatchNameX='10' PatchNameY='-4' SteppersX='-20' SteppersY='2' FolderIconX='-5' "
                   "PatchNameR='200' PatchNameG='100' PatchNameB='50' PatchNameFont='Georgia' PatchNameFontSize='VeryBig'",
                   [](const std::string& skin) {
                       // The skin callback writes the art into the skin's folder. The sizes matter
                       // here: the arrows are 10 wide, which the width check below relies on.
                       writeArtPng(skin + "/FolderIcon.png", 16, 14, CColor(200, 200, 0, 255));
                       writeArtPng(skin + "/PatchStepperArrowUp.png", 10, 12, CColor(0, 200, 0, 255));
                       writeArtPng(skin + "/PatchStepperArrowDown.png", 10, 12, CColor(200, 0, 200, 255));
                   });
    PatchNameWithSteppersPane* names = page->getPatchNamePane();
    ASSERT_NE(names, nullptr);
    const CRect name = names->getNameDisplay()->getViewSize();
    EXPECT_EQ(name.left, kOx + 293 + 10);
    EXPECT_EQ(name.top, kOy + 90 - 4);
    // The right edge follows SteppersX and not PatchNameX. The name runs from 293 + 10 = 303 to
    // 589 - 20 = 569, so moving its left edge changes its width instead of shifting the whole
    // field.
    EXPECT_EQ(name.right, kOx + 589 - 20) << "the name runs to the steppers";
    const CRect up = names->getUpArrow()->getViewSize();
    // The arrows start 3 pixels past the name's right edge, at 572 from the origin, so the two do
    // not touch.
    EXPECT_EQ(up.left, kOx + 589 - 20 + 3);
    EXPECT_EQ(up.top, kOy + 88 + 2);
    EXPECT_EQ(up.getWidth(), 10) << "the skin's arrow";
    ASSERT_NE(names->getBackgroundCanvas(), nullptr) << "the skin's folder icon";
    EXPECT_EQ(names->getBackgroundCanvas()->getViewSize().left, kOx + 269 - 5);
    // The skin gives no FolderIconY, so the icon's top stays at the default 92 while its left
    // moves to 264.
    EXPECT_EQ(names->getBackgroundCanvas()->getViewSize().top, kOy + 92);
    EXPECT_EQ(names->getClickArea()->getViewSize().left, kOx + 269 - 5) << "the click area starts at the icon";

    // The skin's PatchName colour and the patch-name family at its own size.
    expectColour(names->getNameDisplay()->getFontColor(), 200, 100, 50, "patch name");
    EXPECT_EQ(names->getNameDisplay()->getFont().getSize(), 18);
    EXPECT_EQ(names->getNameDisplay()->getFont().getName(), "Georgia");

    // The part's patch title, and the steppers off while the MLCC page shows.
    part->setProgramName(part->getCurrentProgram(), "Named Patch");
    // The name is set on the part, and this call is what brings it to the display before the text
    // is read.
    page->showPatchName();
    EXPECT_STREQ(names->getNameDisplay()->getTextPointer(), "Named Patch");
    page->setMlcc(true);
    // The pane is fetched from the page again after each switch, so these checks do not depend on
    // the pointer taken before it.
    EXPECT_FALSE(page->getPatchNamePane()->getUpArrow()->isVisible());
    EXPECT_FALSE(page->getPatchNamePane()->getDownArrow()->isVisible());
    page->setMlcc(false);
    EXPECT_TRUE(page->getPatchNamePane()->getDownArrow()->isVisible());
}

TEST_F(CustomPage, AFolderIconOffThePageIsLeftOutAndTheClickAreaStartsAtTheName)
{
    // From the default top of 92 these offsets put the icon at 992 and at -56, one past the bottom
    // and one above the top.
    for (const char* y : {"900", "-148"})
    {
        useLibrarySkin("Off", std::string("FolderIconY='") + y + "'", [](const std::string& skin) {
            writeArtPng(skin + "/FolderIcon.png", 16, 14, CColor(200, 200, 0, 255));
        });
        PatchNameWithSteppersPane* names = page->getPatchNamePane();
        ASSERT_NE(names, nullptr);
        EXPECT_EQ(names->getBackgroundCanvas(), nullptr) << y;
        // With no icon to start from, the click area falls back to the name's left edge, here the
        // unshifted 293.
        EXPECT_EQ(names->getClickArea()->getViewSize().left, kOx + 293) << y;
    }
    // At the edge of the limit the icon still shows.
    useLibrarySkin("Edge", "FolderIconY='753'", [](const std::string& skin) {
        writeArtPng(skin + "/FolderIcon.png", 16, 14, CColor(200, 200, 0, 255));
    });
    ASSERT_NE(page->getPatchNamePane(), nullptr);
    // An offset of 753 puts the icon's top at 92 + 753 = 845, which is still accepted.
    EXPECT_NE(page->getPatchNamePane()->getBackgroundCanvas(), nullptr);
}

TEST_F(CustomPage, ANewPatchNameReachesThePatchNamePane)
{
    part->setSourceNames("Lib", "First");
    // The value sent holds no name. The id tells the page that a patch was loaded, and the text
    // must then match the title the part gives.
    page->setParameterValue(PartEditorIds::partBase(kPagePart) + CustomPane::kPatchLoadedId, 0.4f);
    ASSERT_NE(page->getPatchNamePane(), nullptr);
    XjString title;
    // The expected title is asked of the part instead of being spelled out, so the test does not
    // fix how the title is put together.
    part->getPresetTitle(title, true);
    EXPECT_STREQ(page->getPatchNamePane()->getNameDisplay()->getTextPointer(), title.getText());
    part->setProgramName(part->getCurrentProgram(), "Renamed");
    // The second route to the same display: a rename is announced under the patch name's own id,
    // offset by the part's base like the one above.
    page->setParameterValue(PartEditorIds::partBase(kPagePart) + PartEditorIds::kPatchName, 0.0f);
    part->getPresetTitle(title, true);
    EXPECT_STREQ(page->getPatchNamePane()->getNameDisplay()->getTextPointer(), title.getText());
}

TEST_F(CustomPage, LabelsTextsAndTextButtonsTakeTheirFamiliesFontsAndColours)
{
    // The three fonts and four colours all differ, so a control that takes another family's
    // setting fails.
    useLibrarySkin("Fonts", "LabelFont='Verdana' PlainTextFont='Georgia' OnOffTextFont='Impact' "
                            "LabelR='250' LabelG='230' LabelB='20' PlainTextControlR='10' PlainTextControlG='20' "
                            "PlainTextControlB='30' OnR='1' OnG='2' OnB='3' OffR='4' OffG='5' OffB='6'");
    struct Case
    {
        int kind;
        int size;
    };
    for (const Case& c : {Case{7, 0}, Case{7, 5}, Case{5, 2}, Case{6, 4}})
    {
        const int slot = create(c.kind);
        // This is a copy: the edits reach the control once the record is stored and the page
        // rebuilt, so the widgets are looked up after both.
        CustomControlInfo r = record(slot);
        r.labelSize = c.size;
        r.label = "Cutoff";
        r.showName = 1;
        ASSERT_TRUE(page->getModel().store(slot, r));
        page->rebuildPage(false);
        const int points = skinFontPoints(c.size);
        if (c.kind == 7)
        {
            // A knob's label: the label family at the control's size, in the Label colour, tall enough for it.
            auto* label = dynamic_cast<GOTextDisplay*>(page->controlLabel(slot));
            ASSERT_NE(label, nullptr) << c.size;
            EXPECT_EQ(label->getFont().getName(), "Verdana");
            EXPECT_EQ(label->getFont().getSize(), points);
            EXPECT_GE(label->getViewSize().getHeight(), points);
            // "Cutoff" has 6 bytes, so at 12 points, for example, the label must be at least 72
            // wide.
            EXPECT_GE(label->getViewSize().getWidth(), 6 * points) << "the name's bytes times the points";
            expectColour(label->getFontColor(), 250, 230, 20, "label");
        }
        // For the knob cases the result is not used, so a null from the cast matters just to kinds
        // 5 and 6, which assert on it.
        auto* widget = dynamic_cast<GOTextDisplay*>(page->controlWidget(slot));
        if (c.kind == 5)
        {
            ASSERT_NE(widget, nullptr);
            EXPECT_EQ(widget->getFont().getName(), "Georgia");
            EXPECT_EQ(widget->getFont().getSize(), points);
            expectColour(widget->getFontColor(), 10, 20, 30, "text label");
        }
        if (c.kind == 6)
        {
            // Casting a null pointer gives null again, so the one assert below covers both a
            // missing widget and one of the wrong type.
            auto* button = dynamic_cast<GOTextDisplayOnOff*>(widget);
            ASSERT_NE(button, nullptr);
            EXPECT_EQ(button->getFont().getName(), "Impact");
            EXPECT_EQ(button->getFont().getSize(), points);
            // Both state colours are read straight from the button, so it need not be switched to
            // check them.
            expectColour(button->onText, 1, 2, 3, "on");
            expectColour(button->offText, 4, 5, 6, "off");
        }
        // The loop deletes nothing, so controls of earlier cases stay in the part and each case
        // must look up its widget by its own slot.
        page->deselectAll();
    }
}
