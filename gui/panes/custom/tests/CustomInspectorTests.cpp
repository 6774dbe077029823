// The Custom page's inspector over a real part engine: which rows each kind of control shows, the Style menu
// filled from the skin, the polarity, "HIDE", "Font size", "Label gap" and choice-label edits of the records,
// the font sizes new controls take from the skin, and the page's right-click menu that locks the page.

#include "gui/panes/custom/CustomInspectorFields.h"
#include "gui/panes/custom/CustomPane.h"
#include "gui/panes/custom/CustomRoutingArea.h"
#include "gui/panes/custom/tests/CustomPageTest.h"
#include "gui/panes/custom/tests/CustomSkinArt.h"

#include "foundation/XjString.h"
#include "gui/toolkit/menus/GOContextualMenu.h"
#include "gui/toolkit/controls/GOKnob.h"
#include "gui/toolkit/controls/GOKnobWithLabel.h"
#include "gui/toolkit/menus/GOPopupMenu.h"
#include "gui/toolkit/controls/GORadioTextButtons.h"
#include "gui/toolkit/text/GOTextDisplay.h"
#include "gui/toolkit/text/GOTextEdit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace
{
// Collects the entry texts in menu order, so a test can compare the whole list at once. An entry
// whose text pointer is null becomes an empty string, since a std::string must not be built from
// null.
std::vector<std::string> entriesOf(GOPopupMenu& menu)
{
    std::vector<std::string> texts;
    for (int e = 0; e < menu.getEntryCount(); ++e)
    {
        XjString text;
        menu.getEntryText(e, text, false);
        texts.push_back(text.getText() != nullptr ? text.getText() : "");
    }
    return texts;
}
} // namespace

// Acts on the page's inspector as a user would. The helpers first set a widget's state and then
// report the change, because the page is handed only the widget and has to read the new entry or
// text from it.
class CustomInspector : public CustomPage
{
protected:
    const CustomInspectorFields& fields() { return page->getInspectorFields(); }
    /** Chooses entry of an inspector menu as a user does. */
    void choose(GOPopupMenu* menu, int entry)
    {
        menu->setCurrentIndex(entry, 0);
        page->valueChanged(nullptr, menu);
    }
    /** Types text into an inspector field and leaves it. */
    void type(GOTextEdit* field, const char* text)
    {
        field->setText(text);
        page->valueChanged(nullptr, field);
    }
    /** Clicks "Uni" (0) or "Bi" (1). */
    void clickPolarity(int index)
    {
        GORadioTextButtons* polarity = fields().getPolarity();
        // The pressed button is reported to the radio group, not to the page, so a test that
        // expects a changed record also covers the way from the group to the page.
        polarity->valueChanged(nullptr, polarity->getButton(index));
    }
    /** The shown label widget of the page whose text is text, null when none. */
    /** The shown label of text under any control (a knob's or slider's is inside its compound). */
    GOTextDisplay* labelWidget(const char* text)
    {
        // Empty slots and other views fail the cast and are skipped. A hidden label counts as
        // none, which the "HIDE" test relies on. Of two labels with equal text the one in the
        // lower slot is returned.
        for (int i = 0; i < CustomPageModel::kSlotCount; ++i)
            if (auto* t = dynamic_cast<GOTextDisplay*>(page->controlLabel(i));
                t != nullptr && t->isVisible() && std::string(t->getTextPointer()) == text)
                return t;
        return nullptr;
    }
};

// Creates one control of each listed kind, compares the inspector with that kind's row in the
// table, and deletes the control before the next kind.
TEST_F(CustomInspector, TheRowsFollowTheKind)
{
    const struct
    {
        int kind;
        // One flag can stand for several widgets: label also covers the "HIDE" toggle, and capture
        // covers all eight choice fields with their eight capture buttons.
        bool style, polarity, label, gap, width, assign, clearRoutings, capture;
        // Captions are compared even where the field is hidden. Kind 24 shows the gap field
        // without a label field, under the caption "Wave hght"; kinds 9 and 18 call the width
        // field "Height".
        const char *gapText, *widthText;
    } cases[] = {
        {4, true, false, true, true, false, true, true, false, "Label gap", "Width"},
        {5, false, false, true, true, true, false, false, false, "Label gap", "Width"},
        {6, false, false, true, true, true, true, true, false, "Label gap", "Width"},
        {7, true, true, true, true, false, true, true, false, "Label gap", "Width"},
        {8, true, true, true, true, true, true, true, false, "Label gap", "Width"},
        {9, true, true, true, true, true, true, true, false, "Label gap", "Height"},
        {10, true, false, true, true, true, true, true, true, "Label gap", "Width"},
        {12, true, false, false, false, false, true, true, false, "Label gap", "Width"},
        {14, false, false, false, false, false, false, false, false, "Label gap", "Width"},
        {18, false, false, false, false, true, false, false, false, "Label gap", "Height"},
        {19, true, false, true, true, true, true, false, true, "Label gap", "Width"},
        {21, true, false, true, true, false, true, true, true, "Label gap", "Width"},
        {24, true, false, false, true, true, false, false, false, "Wave hght", "Width"},
        {34, true, false, true, true, true, false, false, false, "Label gap", "Width"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.kind);
        const int slot = create(c.kind);
        ASSERT_GE(slot, 0);
        EXPECT_EQ(fields().getStyleMenu()->isVisible(), c.style);
        EXPECT_EQ(fields().getPolarity()->isVisible(), c.polarity);
        EXPECT_EQ(page->getField(CustomPane::kLabelField)->isVisible(), c.label);
        EXPECT_EQ(fields().getHideToggle()->isVisible(), c.label);
        EXPECT_EQ(fields().getLabelGapField()->isVisible(), c.gap);
        EXPECT_STREQ(fields().getLabelGapCaption()->getTextPointer(), c.gapText);
        EXPECT_EQ(page->getField(CustomPane::kWidthField)->isVisible(), c.width);
        EXPECT_STREQ(fields().getWidthCaption()->getTextPointer(), c.widthText);
        EXPECT_TRUE(page->getField(CustomPane::kXField)->isVisible());
        EXPECT_EQ(page->getCommandButton(CustomPane::kAssignNext)->isVisible(), c.assign);
        EXPECT_EQ(page->getCommandButton(CustomPane::kClearRoutings)->isVisible(), c.clearRoutings);
        for (int k = 0; k < 8; ++k)
        {
            EXPECT_EQ(fields().getChoiceField(k)->isVisible(), c.capture);
            EXPECT_EQ(page->getCaptureButton(k)->isVisible(), c.capture);
        }
        // Leaves nothing selected, so the next kind starts afresh, and after the last one the Kind
        // menu alone decides the rows checked below.
        page->deleteSelectedControls();
    }
    // With nothing selected the Kind menu's kind decides: a new knob's rows, polarity among them.
    page->setInspectorKind(14);
    page->valueChanged(nullptr, page->getKindMenu());
    EXPECT_FALSE(fields().getPolarity()->isVisible());
    // Kind 14 has just hidden the polarity, so seeing it for kind 7 shows that the rows really
    // follow the menu and are not left over.
    page->setInspectorKind(7);
    page->valueChanged(nullptr, page->getKindMenu());
    EXPECT_TRUE(fields().getPolarity()->isVisible());
}

TEST_F(CustomInspector, TheStyleMenuListsTheSkinsStylesAndSetsTheStyle)
{
    useLibrarySkin("Styled", "", [](const std::string& skinFolder) {
        // Number 3 is left out on purpose: the list ends at the first gap, so file 4 gives no
        // entry. A file without a name part is listed as "Style 1", one with a name part by that
        // name, "Vintage".
        for (const char* name : {"KnobStack_1.png", "KnobStack_2_Vintage.png", "KnobStack_4.png"})
            writeArtPng(skinFolder + "/" + name, 20, 40, CColor(200, 40, 40, 255));
        for (int n = 1; n <= 12; ++n)
            writeArtPng(skinFolder + "/Graphic_" + std::to_string(n) + ".png", 10, 10, CColor(40, 200, 40, 255));
    });
    const int knob = create(7);
    GOPopupMenu* style = fields().getStyleMenu();
    EXPECT_EQ(entriesOf(*style), (std::vector<std::string>{"Style 1", "Vintage"})) << "the fourth slot is past a gap";
    choose(style, 1);
    // The record counts styles from 0 while the files count from 1, so KnobStack_2_Vintage.png is
    // stored as 1.
    EXPECT_EQ(record(knob).style, 1);
    page->idle();
    // The menu already stood on 1 from the choice itself; this catches an idle pass that would put
    // it back to something else.
    EXPECT_EQ(style->getSelectedIndex(), 1) << "the inspector shows the record's style";

    create(12);
    // The same menu widget is refilled for whichever control is selected, so the pointer taken for
    // the knob still serves here.
    EXPECT_EQ(entriesOf(*style).size(), 12u) << "a family of twelve lists all twelve";
    create(24);
    // A kind without styles gets one line of explanation instead of an empty menu.
    EXPECT_EQ(entriesOf(*style), std::vector<std::string>{"No styles available"});
    create(13);
    EXPECT_EQ(entriesOf(*style), std::vector<std::string>{"No styles available"}) << "the skin has no menu styles";

    // A slider given a width takes its natural size again with a style.
    const int slider = create(8);
    type(page->getField(CustomPane::kWidthField), "250");
    // Makes sure the typed width arrived, since otherwise the 120 expected below would prove
    // nothing about the style resetting it.
    ASSERT_EQ(record(slider).width, 250);
    choose(style, 0);
    page->idle();
    EXPECT_EQ(record(slider).width, 120);
    // Entry 0 was chosen for the slider, so the 1 still in the knob's record shows that the choice
    // did not spread to it.
    EXPECT_EQ(record(knob).style, 1) << "only the first selected control changed";
}

// Follows the polarity from the click to the record, then to the widget's default value: 0.5 when
// bipolar, 0 when unipolar.
TEST_F(CustomInspector, PolaritySetsWhereKnobsAndSlidersRest)
{
    const int knob = create(7);
    ASSERT_EQ(record(knob).polarity, 0);
    clickPolarity(1);
    EXPECT_EQ(record(knob).polarity, 1);
    page->idle();
    ASSERT_NE(page->controlWidget(knob), nullptr);
    EXPECT_FLOAT_EQ(page->controlWidget(knob)->getDefaultValue(), 0.5f) << "a bipolar knob rests in the middle";

    // The polarity shown is what a new control takes; a kind change sets it back to unipolar.
    const int slider = create(8);
    // The first knob started at 0, so this 1 comes from the "Bi" left chosen in the inspector.
    EXPECT_EQ(record(slider).polarity, 1);
    EXPECT_EQ(fields().getPolarity()->getChosenIndex(), 1);
    page->setInspectorKind(9);
    page->valueChanged(nullptr, page->getKindMenu());
    // The new slider is the selected control, so the Kind menu changes its kind in place, and its
    // polarity falls from 1 to 0.
    EXPECT_EQ(record(slider).polarity, 0);
    EXPECT_EQ(fields().getPolarity()->getChosenIndex(), 0);
    EXPECT_FLOAT_EQ(page->controlWidget(slider)->getDefaultValue(), 0.0f);

    page->selectOnly(knob);
    // The knob kept its own 1 while the slider went back to 0, so the buttons must have been read
    // again from the newly selected record.
    EXPECT_EQ(fields().getPolarity()->getChosenIndex(), 1) << "the inspector shows the selected control's polarity";
    clickPolarity(0);
    page->idle();
    EXPECT_EQ(record(knob).polarity, 0);
    EXPECT_FLOAT_EQ(page->controlWidget(knob)->getDefaultValue(), 0.0f);
}

TEST_F(CustomInspector, HideFontSizeAndLabelGapEditEverySelectedControl)
{
    // The third control stays unselected throughout and shows that each edit stops at the
    // selection.
    const int a = create(7), b = create(8), other = create(9);
    page->selectOnly(a);
    type(page->getField(CustomPane::kLabelField), "Drive");
    page->selectOnly(b);
    type(page->getField(CustomPane::kLabelField), "Tone");
    // Selecting b alone dropped a, so this toggle adds a again and both are selected.
    page->getModel().toggleSelection(a);
    ASSERT_EQ(page->selectedCount(), 2);
    page->idle();
    // The label has to be found here first, or its absence after "HIDE" would mean nothing.
    ASSERT_NE(labelWidget("Drive"), nullptr);

    GOTextDisplayOnOff* hide = fields().getHideToggle();
    // The toggle and the record run opposite ways: 1 on "HIDE" is stored as showName 0.
    hide->setValue(1.0f);
    page->valueChanged(nullptr, hide);
    EXPECT_EQ(record(a).showName, 0);
    EXPECT_EQ(record(b).showName, 0);
    EXPECT_EQ(record(other).showName, 1);
    EXPECT_EQ(labelWidget("Drive"), nullptr) << "hidden at once";
    EXPECT_NE(page->controlWidget(a), nullptr) << "the control itself stays";
    hide->setValue(0.0f);
    page->valueChanged(nullptr, hide);
    ASSERT_NE(labelWidget("Drive"), nullptr);

    choose(fields().getFontSizeMenu(), 5);
    // The chosen entry's index is itself the stored size, so entry 5 gives labelSize 5.
    EXPECT_EQ(record(a).labelSize, 5);
    EXPECT_EQ(record(b).labelSize, 5);
    EXPECT_NE(record(other).labelSize, 5);
    EXPECT_EQ(fields().getFontSizeMenu()->getSelectedIndex(), 5);

    // The gap is read as a whole number and held to the page; the label lies that far under its control.
    const struct
    {
        // A number at the start is enough, so "-7px" reads as -7, and text without one, "wide",
        // reads as 0. Values beyond the page height in either direction are cut to it: "99999"
        // becomes kPageHeight.
        const char* typed;
        int gap;
    } gaps[] = {{"12", 12}, {"-7px", -7}, {"99999", CustomControlInfo::kPageHeight}, {"-99999", -CustomControlInfo::kPageHeight}, {"wide", 0}};
    for (const auto& g : gaps)
    {
        SCOPED_TRACE(g.typed);
        type(fields().getLabelGapField(), g.typed);
        EXPECT_EQ(record(a).labelOffset, g.gap);
        EXPECT_EQ(record(b).labelOffset, g.gap);
        EXPECT_EQ(record(other).labelOffset, 0);
        GOTextDisplay* label = labelWidget("Drive");
        ASSERT_NE(label, nullptr);
        // The gap is measured from the knob inside the compound, not from the compound's own box.
        // With 12 the label's top lies 12 below the knob's bottom; with -7 it reaches 7 into the
        // knob.
        auto* knob = dynamic_cast<GOKnobWithLabel*>(page->controlWidget(a));
        ASSERT_NE(knob, nullptr);
        EXPECT_EQ(label->getViewSize().top, knob->getKnob()->getViewSize().bottom + g.gap);
    }
    // The last text typed was "wide", so the field now shows the value that was stored, not what
    // was typed.
    EXPECT_STREQ(fields().getLabelGapField()->getText(), "0");
}

TEST_F(CustomInspector, ChoiceLabelFieldsNameThePositions)
{
    const int radio = create(10);
    // Positions count from 0 but their first labels count from 1, so field 2 starts as "3".
    for (int k = 0; k < 8; ++k) EXPECT_STREQ(fields().getChoiceField(k)->getText(), std::to_string(k + 1).c_str());
    type(fields().getChoiceField(2), "Warm");
    type(fields().getChoiceField(7), "");
    XjString text;
    ASSERT_TRUE(record(radio).getChoiceText(2, text));
    EXPECT_STREQ(text.getText(), "Warm");
    // An emptied label is still a label: the lookup succeeds and gives an empty text, unlike a
    // position that has no choice at all.
    ASSERT_TRUE(record(radio).getChoiceText(7, text));
    EXPECT_STREQ(text.getText(), "");

    // Another control shows its own labels; one without choices shows empty fields.
    const int menuControl = create(13);
    EXPECT_STREQ(fields().getChoiceField(2)->getText(), "3");
    page->selectOnly(radio);
    EXPECT_STREQ(fields().getChoiceField(2)->getText(), "Warm");
    // The record is changed as a copy and stored through the part while the radio control is
    // selected; selecting the menu control afterwards makes the inspector read the stored record.
    CustomControlInfo bare = record(menuControl);
    bare.choices.removeAll();
    ASSERT_TRUE(part->storeCustomControl(menuControl, bare));
    page->selectOnly(menuControl);
    EXPECT_STREQ(fields().getChoiceField(0)->getText(), "");
}

TEST_F(CustomInspector, NewControlsTakeTheirFontFamilysSize)
{
    // Without a skin file the built-in sizes; a file without size attributes gives its own defaults.
    EXPECT_EQ(record(create(7)).labelSize, 4) << "label family";
    EXPECT_EQ(record(create(13)).labelSize, 2) << "menu family";
    // The skin file exists but names no sizes, so its defaults replace the built-in ones: a new
    // knob goes from 4 to 1, while a menu stays at 2.
    useLibrarySkin("Fonts", "");
    const struct
    {
        int kind, size;
    } cases[] = {{7, 1}, {13, 2}, {22, 2}, {6, 1}, {10, 1}, {5, 1}};
    for (const auto& c : cases) EXPECT_EQ(record(create(c.kind)).labelSize, c.size) << "kind " << c.kind;
    // The two families are set apart from each other: "VerySmall" gives labels size 0 and
    // "VeryBig" gives menus size 5.
    useLibrarySkin("Fonts2", "LabelFontSize='VerySmall' MenuFontSize='VeryBig'");
    EXPECT_EQ(record(create(7)).labelSize, 0);
    const int menu = create(15);
    EXPECT_EQ(record(menu).labelSize, 5);
    // A kind change takes the new family's size.
    page->setInspectorKind(8);
    page->valueChanged(nullptr, page->getKindMenu());
    // The control was created as kind 15 with the menu size 5; as kind 8 it belongs to the label
    // family and takes 0.
    EXPECT_EQ(record(menu).labelSize, 0);
}

// The page menu has a single entry whose text and effect switch with the lock, so choosing it
// twice brings the page back to where it began.
TEST_F(CustomInspector, ThePageMenuLocksAndUnlocksThePage)
{
    const int knob = create(7);
    CRect area;
    GOContextualMenu* menu = page->getPageMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(page->getContextMenu(&area), menu);
    EXPECT_EQ(area, CRect(CustomPane::kOriginX, CustomPane::kOriginY, CustomPane::kOriginX + 900, CustomPane::kOriginY + 600));
    XjString text;
    ASSERT_EQ(menu->getEntryCount(), 1);
    menu->getEntryText(0, text, false);
    EXPECT_STREQ(text.getText(), "Lock (prevent changes)");

    // The choice is reported to the menu itself, not to the page as the inspector's menus are.
    const auto chooseLockEntry = [menu] {
        menu->setCurrentIndex(0, 0);
        menu->valueChanged(nullptr, menu);
    };
    chooseLockEntry();
    EXPECT_EQ(page->selectedCount(), 0) << "locking deselects";
    menu->getEntryText(0, text, false);
    EXPECT_STREQ(text.getText(), "Unlock (permit changes)");
    // The lock button follows a lock made from the menu, so both show the same state.
    EXPECT_FLOAT_EQ(page->getCommandButton(CustomPane::kLock)->getValue(), 1.0f);
    altDrag(knob, 40, 0, 500);
    EXPECT_EQ(record(knob).x, CustomPageModel::kNewX) << "a locked page ignores Alt-drags";
    EXPECT_EQ(page->selectedCount(), 0);

    chooseLockEntry();
    menu->getEntryText(0, text, false);
    EXPECT_STREQ(text.getText(), "Lock (prevent changes)");
    // The same drag that did nothing on the locked page now moves the knob by 40, which shows that
    // the lock alone had held it.
    altDrag(knob, 40, 0, 500);
    EXPECT_EQ(record(knob).x, CustomPageModel::kNewX + 40);
}

TEST_F(CustomInspector, TheInspectorsTextFieldsReadClearlyOnItsColumn)
{
    // The contrast of two colours as the common accessibility formula measures it (1 to 21).
    auto luminance = [](const CColor& c)
    {
        auto channel = [](int v)
        {
            const double s = v / 255.0;
            // Undoes the display curve, because the weights below apply to linear light; very dark
            // values use the straight part of the curve.
            return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.red) + 0.7152 * channel(c.green) + 0.0722 * channel(c.blue);
    };
    auto contrast = [&](const CColor& a, const CColor& b)
    {
        const double la = luminance(a), lb = luminance(b);
        // The lighter colour goes on top, so the order of the arguments does not matter. White on
        // black gives 1.05 / 0.05 = 21, and equal colours give 1.
        return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
    };
    create(7);
    const struct
    {
        const char* name;
        GOTextEdit* field;
    } fields[] = {
        {"label", page->getInspectorFields().getTextField(CustomInspectorFields::kLabelText)},
        {"width", page->getInspectorFields().getTextField(CustomInspectorFields::kWidthText)},
        {"x", page->getInspectorFields().getTextField(CustomInspectorFields::kXText)},
        {"y", page->getInspectorFields().getTextField(CustomInspectorFields::kYText)},
        {"point x", page->getRoutingArea()->getPointField(CustomRoutingArea::kX)},
        {"point y", page->getRoutingArea()->getPointField(CustomRoutingArea::kY)},
        {"page name", page->getPageNameField()},
    };
    for (const auto& f : fields)
    {
        ASSERT_NE(f.field, nullptr) << f.name;
        // A transparent field shows the inspector's column behind its text.
        ASSERT_TRUE(f.field->getTransparency()) << f.name;
        // The column's colour is the right one to compare with only because the field was just
        // found to be transparent.
        EXPECT_GE(contrast(f.field->getFontColor(), CustomPane::kInspectorBackColour), 4.5) << f.name;
    }
}
