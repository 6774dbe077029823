// The Custom page's radio controls alone over a real part engine: radio buttons in a row and a column, scene
// buttons, the master filter's "LPF"/"HPF" pair and the multi-position knob are built as their groups and
// knob, and a click on a position sends what a menu of the same entries sends (a scene button its scene's
// trigger). A knob routed to an LFO's rate
// snaps to the synced rates while that LFO's sync is on; a control of a page outside 0..9 shows on page 9.

#include "gui/panes/custom/CustomRadioControl.h"
#include "gui/panes/common/PartEditorIds.h"
#include "gui/panes/custom/tests/CustomPageTest.h"
#include "gui/panes/tests/PaneImages.h"

#include "engine/part/LfoParams.h"
#include "foundation/ChoiceValues.h"
#include "foundation/XjArray.h"
#include "gui/toolkit/controls/ControlDetents.h"
#include "gui/toolkit/controls/GOKnob.h"
#include "gui/toolkit/controls/GOKnobWithLabel.h"
#include "gui/toolkit/menus/GOPopupMenu.h"
#include "gui/toolkit/controls/RadioButtonGroup.h"
#include "gui/toolkit/core/ViewAttributes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace
{
const int kBase = PartEditorIds::partBase(1);
/** Part-local ids: the master filter's mode, the scene, LFO 2's rate and its sync switch. */
constexpr int kFilterMode = 2525, kScene = 2690;
constexpr int kLfoRate = kLfoBase + 16 + 3, kLfoSync = kLfoBase + 16 + 10;

/** A point on position k of a group: a row's button, a column's line. */
CPoint pointOf(RadioButtonGroup& group, int k, bool vertical)
{
    const CRect box = group.getViewSize();
    if (vertical) return CPoint(box.left + 4, box.top + (k + 0.5) * box.getHeight() / group.getNumDiscreteValues());
    return CPoint(group.buttonLeft(k) + 4, box.top + 4);
}

/** What a menu of the same entries sends for entry k: the value the page's menus sent before. */
float menuValueOf(int k, int entries)
{
    GOPopupMenu menu(0, 0, nullptr, -1, false, false, 0, 100);
    for (int e = 0; e < entries; ++e) menu.addEntry("x");
    menu.setCurrentIndex(k, 0);
    return menu.getValue();
}
} // namespace

TEST_F(CustomPage, EachRadioKindIsBuiltAsItsGroupAndAClickSendsWhatItsMenuSent)
{
    struct Case
    {
        int kind;
        bool vertical;
        int tag; ///< part-local: -1 for the control's own value
    };
    const Case cases[] = {{10, false, -1}, {11, true, -1}, {19, false, kScene}, {20, true, kScene}};
    for (const Case& c : cases)
    {
        const int slot = create(c.kind);
        auto* widget = dynamic_cast<RadioButtonGroupWithLabelCompound*>(page->controlWidget(slot));
        ASSERT_NE(widget, nullptr) << "kind " << c.kind;
        RadioButtonGroup& group = *widget->getGroup();
        EXPECT_EQ(group.getNumDiscreteValues(), 8) << "the labels 1..8, kind " << c.kind;
        const int tag = c.tag < 0 ? kBase + CustomPane::kControlValueId + slot : kBase + c.tag;
        EXPECT_EQ(group.getTag(), tag) << "kind " << c.kind;
        const CRect box = group.getViewSize();
        EXPECT_EQ(box.getHeight() > box.getWidth(), c.vertical) << "kind " << c.kind;
        const bool scene = c.tag == kScene;
        for (int k : {5, 2, 0})
        {
            top.last.clear();
            CPoint at = pointOf(group, k, c.vertical);
            widget->onMouseDown(at, kLButton);
            widget->onMouseUp(at, kLButton);
            EXPECT_EQ(group.getSelectedIndex(), k);
            if (scene)
            {
                // A scene button sends its scene's trigger, the group's second tag + k, alone.
                EXPECT_EQ(top.last, (std::map<int, float>{{kBase + CustomPane::kSceneTriggerId + k, 1.0f}}))
                    << "kind " << c.kind << " position " << k;
                continue;
            }
            ASSERT_EQ(top.last.count(tag), 1u) << "kind " << c.kind;
            EXPECT_FLOAT_EQ(top.last[tag], menuValueOf(k, 8)) << "kind " << c.kind << " position " << k;
        }
        // A scene group's second tag addresses its scenes' triggers; it takes learns as the scene parameter.
        int32_t learnId = -1;
        EXPECT_EQ(widget->getTagBase(), scene ? kBase + CustomPane::kSceneTriggerId : -1) << "kind " << c.kind;
        EXPECT_EQ(widget->getAttributeValue(kAttrParameterId, learnId), scene) << "kind " << c.kind;
        if (scene)
        {
            EXPECT_EQ(learnId, kBase + kScene);
        }
        // The engine's value shows on the group: the control value, or the scene recalled.
        part->setParameter(tag - kBase, intToParam(3));
        page->pushValuesToControls();
        EXPECT_EQ(group.getSelectedIndex(), 3) << "kind " << c.kind;
        page->selectOnly(slot);
        page->deleteSelectedControls();
    }

    // A choice group routed to a parameter plays position 1's stored value when its second button is clicked.
    const int slot = create(10);
    ASSERT_TRUE(page->assignParameter(0, 8));
    part->setParameter(8, 0.3f);
    page->captureRow(1, false);
    part->setParameter(8, 0.9f);
    auto* widget = dynamic_cast<RadioButtonGroupWithLabelCompound*>(page->controlWidget(slot));
    ASSERT_NE(widget, nullptr);
    CPoint at = pointOf(*widget->getGroup(), 1, false);
    widget->onMouseDown(at, kLButton);
    const int tag = kBase + CustomPane::kControlValueId + slot;
    part->setParameter(CustomPane::kControlValueId + slot, top.last[tag]);
    EXPECT_NEAR(part->getParameter(8), 0.3f, 1e-6);
}

TEST_F(CustomPage, TheMasterFilterIsAnLpfHpfPairCarryingTheModesOnOffValue)
{
    const int slot = create(23);
    auto* widget = dynamic_cast<RadioButtonGroupWithLabelCompound*>(page->controlWidget(slot));
    ASSERT_NE(widget, nullptr);
    RadioButtonGroup& group = *widget->getGroup();
    ASSERT_EQ(group.getNumDiscreteValues(), 2);
    XjString text;
    group.getLabel(0, text);
    EXPECT_STREQ(text.getText(), "LPF");
    group.getLabel(1, text);
    EXPECT_STREQ(text.getText(), "HPF");
    const int tag = kBase + kFilterMode;
    EXPECT_EQ(group.getTag(), tag);

    // HPF sends 1 and LPF 0, as the on/off button did: stored patches keep their mode.
    CPoint hpf = pointOf(group, 1, false), lpf = pointOf(group, 0, false);
    widget->onMouseDown(hpf, kLButton);
    EXPECT_EQ(top.last[tag], 1.0f);
    widget->onMouseDown(lpf, kLButton);
    EXPECT_EQ(top.last[tag], 0.0f);

    // The engine's mode lights its button: any value above 0 is high pass.
    for (const auto& [value, index] : {std::pair{1.0f, 1}, std::pair{0.0f, 0}, std::pair{0.02f, 1}})
    {
        part->setParameter(kFilterMode, value);
        page->rebuildPage(false);
        auto* rebuilt = dynamic_cast<RadioButtonGroupWithLabelCompound*>(page->controlWidget(slot));
        ASSERT_NE(rebuilt, nullptr);
        EXPECT_EQ(rebuilt->getGroup()->getSelectedIndex(), index) << value;
        page->setParameterValue(tag, 1.0f - float(index));
        EXPECT_EQ(rebuilt->getGroup()->getSelectedIndex(), 1 - index) << "an engine change after " << value;
    }
}

TEST_F(CustomPage, TheMultiPositionKnobTurnsThroughItsChoicesAndAsksForTwoLabels)
{
    const int slot = create(21);
    auto* widget = dynamic_cast<GORadioKnobWithLabel*>(page->controlWidget(slot));
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->getNumDiscreteValues(), 8);
    const int tag = kBase + CustomPane::kControlValueId + slot;
    EXPECT_EQ(widget->getKnob()->getTag(), tag);
    EXPECT_NE(widget->getKnob()->getBackground(), nullptr) << "the built-in knob without a skin";
    // Dragged right by 20 pixels: two positions on, as the menu's third entry.
    CPoint at = widget->getKnob()->getViewSize().getCenter();
    widget->onMouseDown(at, kLButton);
    CPoint to(at.x + 20, at.y);
    widget->onMouseMoved(to, kLButton);
    widget->onMouseUp(to, kLButton);
    EXPECT_FLOAT_EQ(top.last[tag], menuValueOf(2, 8));
    EXPECT_TRUE(notices.empty());

    // One label: the knob is built with two stand-ins and the rebuild says why; the record keeps its one.
    CustomControlInfo r = record(slot);
    r.choices.removeAll();
    r.choices.add("Only");
    part->storeCustomControl(slot, r);
    page->rebuildPage(false);
    widget = dynamic_cast<GORadioKnobWithLabel*>(page->controlWidget(slot));
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->getNumDiscreteValues(), 3);
    EXPECT_EQ(notices, std::vector<std::string>{CustomRadioControl::kKnobLabelsMessage});
    EXPECT_EQ(record(slot).getChoiceCount(), 1);
}

TEST_F(CustomPage, AKnobOnASyncedLfoRateSnapsToTheSyncedRatesWhileTheSyncIsOn)
{
    ASSERT_EQ(lfoSyncSwitchOfRate(kLfoRate), kLfoSync);
    EXPECT_EQ(lfoSyncSwitchOfRate(kLfoRate + 1), -1);
    EXPECT_EQ(lfoSyncSwitchOfRate(kLfoBase + 8 * 16 + 3), -1) << "past the eighth LFO";

    const int slot = create(7);
    ASSERT_TRUE(page->assignParameter(0, 8));
    ASSERT_TRUE(page->assignParameter(1, kLfoRate));
    // The knob shows its second routing, whose curve runs from 0.2 to 0.8.
    CustomControlInfo r = record(slot);
    r.preferredTarget = 1;
    r.targets[1].setPoint(0, 0.0f, 0.2f);
    r.targets[1].setPoint(1, 1.0f, 0.8f);
    part->storeCustomControl(slot, r);
    part->setParameter(kLfoSync, 0.0f);
    page->rebuildPage(false);
    // The detents belong to the knob inside its labelled compound.
    const auto knobOf = [&] {
        auto* labelled = dynamic_cast<GOKnobWithLabel*>(page->controlWidget(slot));
        return labelled != nullptr ? static_cast<CControl*>(labelled->getKnob()) : nullptr;
    };
    CControl* knob = knobOf();
    ASSERT_NE(knob, nullptr);
    EXPECT_EQ(ControlWithDetents::getDetents(knob), nullptr) << "free running: no detents";

    // Sync on: 25 detents where the curve reaches sqrt(0.05 x ratio); ratio 5 gives 0.5, at the curve's middle.
    part->setParameter(kLfoSync, 1.0f);
    page->setParameterValue(kBase + kLfoSync, 1.0f);
    DetentProcessor* detents = ControlWithDetents::getDetents(knob);
    ASSERT_NE(detents, nullptr);
    ASSERT_NE(detents->detents, nullptr);
    ASSERT_EQ(detents->detents->count, 25);
    EXPECT_EQ(detents->mode, DetentProcessor::kNearest);
    EXPECT_NEAR(detents->detents->get(9), (std::sqrt(0.05f * 5.0f) - 0.2f) / 0.6f, 1e-5);
    EXPECT_NEAR(detents->detents->get(24), 1.0f, 1e-5) << "ratio 20 at the curve's top";

    // A rebuild keeps them while synced; sync off takes them away.
    page->rebuildPage(false);
    knob = knobOf();
    ASSERT_NE(ControlWithDetents::getDetents(knob), nullptr);
    part->setParameter(kLfoSync, 0.0f);
    page->setParameterValue(kBase + kLfoSync, 0.0f);
    EXPECT_EQ(ControlWithDetents::getDetents(knob), nullptr);

    // A knob showing a routing that is no LFO rate has none.
    r = record(slot);
    r.preferredTarget = 0;
    part->storeCustomControl(slot, r);
    part->setParameter(kLfoSync, 1.0f);
    page->rebuildPage(false);
    EXPECT_EQ(ControlWithDetents::getDetents(knobOf()), nullptr);
}

TEST_F(CustomPage, AControlOfAPageOutsideTheTenShowsOnTheLastPage)
{
    usePagedSkin();
    const int slots[] = {create(7), create(7), create(7)};
    const int pages[] = {12, -1, 9};
    for (int k = 0; k < 3; ++k)
    {
        CustomControlInfo r = record(slots[k]);
        r.page = pages[k];
        part->storeCustomControl(slots[k], r);
    }
    page->showPage(CustomPane::kFirstUserPage);
    for (int slot : slots) EXPECT_EQ(page->controlWidget(slot), nullptr) << "not on page 0";
    page->showPage(CustomPane::kFirstUserPage + 9);
    ASSERT_EQ(page->shownUserPage(), 9);
    for (int k = 0; k < 3; ++k) EXPECT_NE(page->controlWidget(slots[k]), nullptr) << "page " << pages[k];
    EXPECT_EQ(record(slots[0]).page, 12) << "the record keeps its page";
}

TEST_F(CustomPage, RadioControlsDrawTheirChosenPositionLit)
{
    // A row, a column, a knob and the filter pair, apart from each other.
    const int kinds[] = {10, 11, 21, 23};
    const int places[][2] = {{40, 40}, {40, 140}, {400, 60}, {400, 300}};
    std::vector<int> slots;
    for (int k = 0; k < 4; ++k)
    {
        const int slot = create(kinds[k]);
        CustomControlInfo r = record(slot);
        r.x = places[k][0];
        r.y = places[k][1];
        part->storeCustomControl(slot, r);
        slots.push_back(slot);
    }
    part->setParameter(CustomPane::kControlValueId + slots[0], intToParam(2));
    part->setParameter(CustomPane::kControlValueId + slots[1], intToParam(5));
    part->setParameter(kFilterMode, 1.0f);
    page->rebuildPage(false);

    CFrame frame(CRect(0, 0, 1160, 670), nullptr);
    frame.addView(page.get());
    auto image = frame.renderToImage();
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(image->savePng(std::string(NIMBRA_BUILD_DIR) + "/custom-radio-controls.png"));
    // The built-in button is lit orange, dark otherwise: sample each button's middle.
    const auto lit = [&](RadioButtonGroup& group, int k, bool vertical) {
        // The middle of button k, 16 x 16 pixels.
        const CRect box = group.getViewSize();
        const double y = box.top + 8 + (vertical ? k * box.getHeight() / group.getNumDiscreteValues() : 0);
        const CColor pixel = image->getPixel(group.buttonLeft(k) + 8, int(y));
        return pixel.red > 200 && pixel.green > 100 && pixel.blue < 80;
    };
    const bool vertical[] = {false, true, false, false};
    const int chosen[] = {2, 5, -1, 1};
    for (int k : {0, 1, 3})
    {
        auto* widget = dynamic_cast<RadioButtonGroupWithLabelCompound*>(page->controlWidget(slots[size_t(k)]));
        ASSERT_NE(widget, nullptr) << "kind " << kinds[k];
        RadioButtonGroup& group = *widget->getGroup();
        for (int b = 0; b < group.getNumDiscreteValues(); ++b)
            EXPECT_EQ(lit(group, b, vertical[k]), b == chosen[k]) << "kind " << kinds[k] << " button " << b;
    }
    frame.removeView(page.get(), false);
}

TEST_F(CustomPage, RadioTextsTakeTheSkinsRadioFamilyAndColourAndTheKnobsLabelsTheLabelColour)
{
    // A face the toolkit knows, asked for in bold: the radio family's font is that face in bold.
    useLibrarySkin("Radio Fonts", "RadioFont='Georgia Bold' RadioR='20' RadioG='230' RadioB='40' "
                                  "RadioKnobFont='Georgia Bold' LabelR='250' LabelG='40' LabelB='200'");
    // Font size "Big" (index 4): group texts one size smaller, 12 points; knob positions two smaller, 11.
    const int kinds[] = {10, 11, 19, 23, 21};
    const int places[][2] = {{40, 40}, {40, 140}, {400, 40}, {400, 200}, {700, 300}};
    std::vector<int> slots;
    for (int k = 0; k < 5; ++k)
    {
        const int slot = create(kinds[k]);
        CustomControlInfo r = record(slot);
        r.x = places[k][0];
        r.y = places[k][1];
        r.labelSize = 4;
        r.showName = 0;
        ASSERT_TRUE(page->getModel().store(slot, r));
        slots.push_back(slot);
    }
    page->rebuildPage(false);

    CFrame frame(CRect(0, 0, 1160, 670), nullptr);
    frame.addView(page.get());
    auto image = frame.renderToImage();
    ASSERT_NE(image, nullptr);
    // Glyphs are smoothed at their edges: colours within 24 of the text's count.
    const CRect drawn(0, 0, 1160, 670);
    const auto pixelsNear = [&](CRect area, const CColor& colour) {
        area.bound(drawn);
        return pixelsOf(*image, area, colour, 24);
    };
    const CColor radio(20, 230, 40, 255), label(250, 40, 200, 255);
    for (int k = 0; k < 4; ++k)
    {
        auto* widget = dynamic_cast<RadioButtonGroupWithLabelCompound*>(page->controlWidget(slots[size_t(k)]));
        ASSERT_NE(widget, nullptr) << "kind " << kinds[k];
        const CFontDesc& font = widget->getGroup()->getFont();
        EXPECT_EQ(font.getName(), "Georgia") << "kind " << kinds[k];
        EXPECT_EQ(font.getStyle(), kBoldFace) << "kind " << kinds[k];
        EXPECT_EQ(font.getSize(), 12) << "kind " << kinds[k];
        EXPECT_GT(pixelsNear(widget->getViewSize(), radio), 10) << "texts in the Radio colour, kind " << kinds[k];
    }
    // The knob's position labels lie around it, in the Label colour.
    CRect around = page->controlWidget(slots[4])->getViewSize();
    around.inset(-60, -40);
    EXPECT_GT(pixelsNear(around, label), 10) << "knob labels in the Label colour";
    EXPECT_EQ(pixelsNear(around, radio), 0) << "not the Radio colour";
    frame.removeView(page.get(), false);
}
