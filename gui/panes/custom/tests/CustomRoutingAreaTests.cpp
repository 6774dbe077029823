// The custom page's routing area and control list over a real part engine: the parameter menu that the
// product's part editor describes, parameters chosen in its popup onto routing tabs, the range menu's curves
// measured through the engine, a curve point dragged with the mouse, the control list's rows and a dropped
// row swapping two slots; the Routings and Scenes menus' down arrow, drawn and opening the menu under it;
// pictures of the inspector and the list at both magnifications.

#include "gui/panes/custom/CustomControlList.h"
#include "gui/panes/custom/CustomPane.h"
#include "gui/panes/custom/CustomRoutingArea.h"
#include "gui/panes/part/ParameterMenuDescription.h"
#include "gui/panes/common/PartEditorIds.h"
#include "gui/panes/part/SynthEnginePane.h"
#include "gui/panes/custom/tests/CustomPageTest.h"
#include "gui/panes/tests/PaneImages.h"

#include "engine/part/PartParamLayout.h"
#include "engine/part/SynthEngine.h"
#include "foundation/XjString.h"
#include "gui/browser/GOParamHierMenu.h"
#include "gui/toolkit/text/GOPolygonWithText.h"
#include "gui/toolkit/menus/GOPopupMenu.h"
#include "gui/toolkit/text/GOTextDisplay.h"
#include "gui/toolkit/text/GOTextEdit.h"
#include "gui/toolkit/controls/PolylineEditor.h"
#include "gui/toolkit/menus/tests/MenuClickPresenter.h"
#include "platform/gui/CButtonState.h"
#include "platform/gui/CDrawContext.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/CMenuPopup.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{
/** Part-local ids of layer A: its level, pan and amplitude; layer L's id k is 7 + 422 L + k. */
constexpr int kLevelA = 7 + 1, kPanA = 7 + 11, kAmplitudeA = 7 + 22;
} // namespace

class CustomRouting : public CustomPage
{
protected:
    void SetUp() override
    {
        CustomPage::SetUp();
        // The Amp, Effects and Oscillator sections of a part editor's description, for every layer.
        page->getRoutingArea()->setDescriptionSource([] { return ParameterMenuDescription::write(PartPageParameters()); });
    }
    /** Clicks control open and answers its popup with the entry positions in turn. */
    static void choose(CControl* control, std::vector<int> positions)
    {
        widgettest::MenuClickPresenter presenter(std::move(positions));
        CPoint where = control->getViewSize().getCenter();
        control->onMouseDown(where, kLButton);
    }
    std::vector<std::pair<float, float>> curveOf(int slot, int tab)
    {
        const CustomControlInfo r = record(slot);
        std::vector<std::pair<float, float>> points;
        if (const CustomParameterTarget* t = r.getTarget(tab))
            for (int k = 0; k < t->count; ++k) points.emplace_back(t->pointAt(k)->x, t->pointAt(k)->y);
        return points;
    }
    /** The routed parameter's value with the control at x, set as the host or the knob does. */
    float drivenAt(int slot, int parameter, float x)
    {
        part->setParameter(CustomPane::kControlValueId + slot, x);
        return part->getParameter(parameter);
    }
};

namespace
{
std::string menuTitle(const COptionMenu& menu, int position)
{
    const CMenuItem* item = menu.getItem(position);
    return item != nullptr ? std::string(item->getTitle()) : std::string();
}

/** The entry position of the submenu titled name in menu; -1 when none. */
int menuPosition(const COptionMenu& menu, const std::string& name)
{
    for (int i = 0; i < menu.getNbEntries(); ++i)
        if (menuTitle(menu, i) == name) return i;
    return -1;
}
} // namespace

TEST_F(CustomRouting, TheProductsParameterMenuFollowsThePartEditorsPagesInTheDescribedOrder)
{
    // The product path: a part editor builds the description and its Custom page's menu reads it.
    SynthEngine engine(nullptr, 128, kPartParameterCount, true, kModEnvelope2Base, true, 4);
    KestrinEnginePane editor(2, &engine, &top);
    auto* custom = dynamic_cast<CustomPane*>(editor.getBuiltPage(SynthEnginePane::kCustomPage));
    ASSERT_NE(custom, nullptr);
    GOParamHierMenu* menu = custom->getRoutingArea()->getParameterMenu();
    ASSERT_NE(menu, nullptr);
    // The sections the editor's pages give, in the described order (a section without parameters is left out).
    const std::vector<std::string> described = {"Amp",    "Arpeggiator", "Effects",    "Envelopes", "Filter",
                                                "LFOs",   "Modulation Matrix", "Oscillator", "Part parameters"};
    size_t next = 0;
    for (int i = 0; i < menu->getNbEntries(); ++i)
    {
        while (next < described.size() && described[next] != menuTitle(*menu, i)) ++next;
        EXPECT_LT(next, described.size()) << menuTitle(*menu, i) << " is out of order or not described";
    }
    for (const char* section : {"Amp", "Arpeggiator", "Effects", "Filter", "Oscillator", "Part parameters"})
        EXPECT_GE(menuPosition(*menu, section), 0) << section;

    // Amp: per layer its level, amplitude, pan and synth start slope, named by the engine.
    const COptionMenu* amp = menu->getItem(menuPosition(*menu, "Amp"))->getSubmenu();
    ASSERT_NE(amp, nullptr);
    ASSERT_EQ(amp->getNbEntries(), 4);
    for (int layer = 0; layer < 4; ++layer)
    {
        const COptionMenu* sub = amp->getItem(layer)->getSubmenu();
        ASSERT_NE(sub, nullptr);
        EXPECT_EQ(menuTitle(*amp, layer), std::string("Layer ") + char('A' + layer));
        const int base = 7 + 422 * layer;
        const int ids[] = {base + 1, base + 22, base + 11, base + 23};
        const char* const names[] = {"Level", "Amplitude", "Pan", "Start Slope Synth"};
        ASSERT_EQ(sub->getNbEntries(), 4);
        for (int k = 0; k < 4; ++k)
        {
            EXPECT_EQ(menuTitle(*sub, k), names[k]) << layer << " " << k;
            EXPECT_EQ(custom->parameterName(ids[k]), names[k]);
        }
    }
    // The common rack's first unit: its on/off and its 15 parameters, 2336 to 2351, the unit's type left out.
    EXPECT_TRUE(menu->containsParamId(2506)) << "the common rack's send";
    for (int id = 2336; id <= 2351; ++id) EXPECT_TRUE(menu->containsParamId(id)) << id;
    EXPECT_FALSE(menu->containsParamId(2335));
    EXPECT_FALSE(menu->containsParamId(2711)) << "no ArpReset";
    EXPECT_FALSE(menu->containsParamId(CustomPane::kControlValueId)) << "the controls' own values are no targets";
}

TEST_F(CustomRouting, ParametersChosenInThePopupRouteTheCurrentTabAndTheRoutingsMenuCreatesAndDeletes)
{
    const int knob = create(7);
    CustomRoutingArea* area = page->getRoutingArea();
    GOParamHierMenu* menu = area->getParameterMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_STREQ(menu->getDisplayText(), "Not Yet Assigned");
    // "Amp" > "Layer A" > its first leaf (level), then its third (pan) on a new routing tab.
    choose(menu, {0, 0, 0});
    EXPECT_EQ(record(knob).getTargetParameter(0), kLevelA);
    EXPECT_EQ(std::string(record(knob).label.getText()), page->parameterName(kLevelA)) << "a new control takes the name";
    EXPECT_EQ(std::string(menu->getDisplayText()), page->parameterName(kLevelA));
    choose(area->getRoutingsMenu(), {CustomRoutingArea::kCreateRouting});
    EXPECT_EQ(area->getCurrentTab(), 1);
    EXPECT_STREQ(menu->getDisplayText(), "Not Yet Assigned");
    choose(menu, {0, 0, 2});
    ASSERT_EQ(record(knob).getTargetCount(), 2);
    EXPECT_EQ(record(knob).getTargetParameter(1), kPanA);
    EXPECT_EQ(std::string(record(knob).label.getText()), page->parameterName(kLevelA)) << "only tab 0 names it";
    // The routings menu lists them after its commands; the same parameter chosen again leaves one routing.
    XjString first, second;
    area->getRoutingsMenu()->getEntryText(3, first, true);
    area->getRoutingsMenu()->getEntryText(4, second, true);
    EXPECT_EQ(std::string(first.getText()), page->parameterName(kLevelA));
    EXPECT_EQ(std::string(second.getText()), page->parameterName(kPanA));
    choose(menu, {0, 0, 0});
    ASSERT_EQ(record(knob).getTargetCount(), 1);
    EXPECT_EQ(record(knob).getTargetParameter(0), kLevelA);
    EXPECT_EQ(area->getCurrentTab(), 0) << "the chosen parameter's routing is shown";
    // Both routings drive their parameters from the knob.
    choose(area->getRoutingsMenu(), {CustomRoutingArea::kCreateRouting});
    choose(menu, {0, 0, 1});
    EXPECT_NEAR(drivenAt(knob, kLevelA, 0.25f), 0.25f, 1e-6);
    EXPECT_NEAR(part->getParameter(kAmplitudeA), 0.25f, 1e-6);

    // "Delete Routing" deletes the current one and shows tab 0; with none left it is greyed.
    choose(area->getRoutingsMenu(), {CustomRoutingArea::kDeleteRouting});
    EXPECT_EQ(record(knob).getTargetCount(), 1);
    EXPECT_EQ(record(knob).getTargetParameter(0), kLevelA);
    EXPECT_EQ(area->getCurrentTab(), 0);
    choose(area->getRoutingsMenu(), {CustomRoutingArea::kDeleteRouting});
    EXPECT_EQ(record(knob).getTargetCount(), 0);
    EXPECT_FALSE(area->getRoutingsMenu()->getItem(CustomRoutingArea::kDeleteRouting)->isEnabled());

    // At 47 routings "Create New Routing" is greyed.
    CustomControlInfo full = record(knob);
    for (int k = 0; k < CustomPageModel::kMaxCreatedRoutings; ++k) full.addTarget(100 + k, false);
    ASSERT_TRUE(part->storeCustomControl(knob, full));
    page->selectOnly(knob);
    EXPECT_FALSE(area->getRoutingsMenu()->getItem(CustomRoutingArea::kCreateRouting)->isEnabled());
    full.removeTarget(0);
    ASSERT_TRUE(part->storeCustomControl(knob, full));
    page->selectOnly(knob);
    EXPECT_TRUE(area->getRoutingsMenu()->getItem(CustomRoutingArea::kCreateRouting)->isEnabled());
}

TEST_F(CustomRouting, TheRangeMenuLimitsWhatTheControlGivesItsParameter)
{
    const int knob = create(7);
    CustomRoutingArea* area = page->getRoutingArea();
    choose(area->getRangeMenu(), {int(CustomPageModel::RangeEntry::minimum)});
    EXPECT_EQ(notices, std::vector<std::string>{"Must assign to a target before setting relative min/max limits"});
    ASSERT_TRUE(page->assignParameter(0, kLevelA));

    // Each entry takes the parameter's value as it is when chosen; measured at the knob's ends and middle.
    struct Case
    {
        CustomPageModel::RangeEntry entry;
        float value;
        float atZero, atHalf, atOne;
    };
    const Case cases[] = {
        {CustomPageModel::RangeEntry::minimum, 0.3f, 0.3f, 0.65f, 1.0f},
        {CustomPageModel::RangeEntry::maximum, 0.7f, 0.3f, 0.5f, 0.7f},
        {CustomPageModel::RangeEntry::middle, 0.6f, 0.3f, 0.6f, 1.0f}, // the third point is appended at (1, 1)
        {CustomPageModel::RangeEntry::reset, 0.9f, 0.0f, 0.5f, 1.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(CustomPageModel::rangeEntryText(c.entry));
        part->setParameter(kLevelA, c.value);
        choose(area->getRangeMenu(), {int(c.entry)});
        EXPECT_STREQ(area->getRangeMenu()->getDisplayText(), "Set Range ...");
        EXPECT_NEAR(drivenAt(knob, kLevelA, 0.0f), c.atZero, 1e-5);
        EXPECT_NEAR(drivenAt(knob, kLevelA, 0.5f), c.atHalf, 1e-5);
        EXPECT_NEAR(drivenAt(knob, kLevelA, 1.0f), c.atOne, 1e-5);
        const auto curve = curveOf(knob, 0);
        ASSERT_EQ(int(curve.size()), area->getCurveEditor()->count) << "the editor shows the routing's curve";
        for (size_t k = 0; k < curve.size(); ++k)
            EXPECT_FLOAT_EQ(area->getCurveEditor()->pointAt(int(k))->y, curve[k].second);
    }
    // The middle entry belongs to knobs and sliders: an on/off button's menu greys it and its choice does nothing.
    const int button = create(4);
    ASSERT_TRUE(page->assignParameter(0, kPanA));
    EXPECT_FALSE(area->getRangeMenu()->getItem(int(CustomPageModel::RangeEntry::middle))->isEnabled());
    area->chooseRange(CustomPageModel::RangeEntry::middle);
    EXPECT_EQ(curveOf(button, 0).size(), 2u);
}

TEST_F(CustomRouting, ACurvePointDraggedWithTheMouseBendsWhatTheKnobGives)
{
    const int knob = create(7);
    ASSERT_TRUE(page->assignParameter(0, kLevelA));
    PolylineEditor* editor = page->getRoutingArea()->getCurveEditor();
    ASSERT_TRUE(editor->isVisible());
    // A point added in the middle with the editor's own menu, then dragged up to (0.5, 0.9).
    editor->menuChosen(PolylineEditor::kAdd, editor->pointRect(0).getCenter() + CPoint(editor->getViewSize().getWidth() / 2 - 4, -editor->getViewSize().getHeight() / 2 + 4));
    ASSERT_EQ(editor->count, 3);
    CPoint from = editor->pointRect(1).getTopLeft();
    ASSERT_EQ(editor->onMouseDown(from, kLButton), kMouseEventHandled);
    float x = 0, y = 0;
    CPoint to = from;
    for (; to.y > editor->getViewSize().top; to.y -= 1)
    {
        editor->positionAt(to, x, y);
        if (y >= 0.9f) break;
    }
    to.x = from.x;
    editor->positionAt(to, x, y);
    editor->onMouseMoved(to, kLButton);
    editor->onMouseUp(to, 0);
    const auto curve = curveOf(knob, 0);
    ASSERT_EQ(curve.size(), 3u);
    EXPECT_NEAR(curve[1].second, y, 1e-6);
    char shown[32];
    std::snprintf(shown, sizeof(shown), "%.3f", double(curve[1].second));
    EXPECT_STREQ(page->getRoutingArea()->getPointField(CustomRoutingArea::kY)->getText(), shown);

    // The knob at three positions against the curve drawn (linear between its points).
    const auto expected = [&](float at) {
        for (size_t k = 1; k < curve.size(); ++k)
            if (at <= curve[k].first)
                return curve[k - 1].second + (curve[k].second - curve[k - 1].second) * (at - curve[k - 1].first) /
                                                 (curve[k].first - curve[k - 1].first);
        return curve.back().second;
    };
    for (float at : {0.25f, curve[1].first, 0.8f}) EXPECT_NEAR(drivenAt(knob, kLevelA, at), expected(at), 1e-5) << at;

    // The point fields move the selected point, in the editor and in the routing.
    GOTextEdit* fx = page->getRoutingArea()->getPointField(CustomRoutingArea::kX);
    GOTextEdit* fy = page->getRoutingArea()->getPointField(CustomRoutingArea::kY);
    fx->setText("0.4");
    fy->setText("0.2");
    page->getRoutingArea()->valueChanged(nullptr, fy);
    EXPECT_NEAR(curveOf(knob, 0)[1].first, 0.4f, 1e-6);
    EXPECT_NEAR(curveOf(knob, 0)[1].second, 0.2f, 1e-6);
    EXPECT_NEAR(drivenAt(knob, kLevelA, 0.4f), 0.2f, 1e-5);
}

TEST_F(CustomRouting, TheControlListNamesEverySlotAndADroppedRowSwapsTwoSlots)
{
    const int knob = create(7);
    ASSERT_TRUE(page->assignParameter(0, kLevelA));
    CustomControlInfo r = record(knob);
    r.label = "";
    part->storeCustomControl(knob, r);
    const int label = create(5);
    const int scenes = create(19);
    r = record(scenes);
    r.label = "";
    part->storeCustomControl(scenes, r);
    CustomControlList* list = page->getControlList();
    ASSERT_FALSE(list->isShown());
    page->getControlListToggle()->setValue(1.0f);
    page->valueChanged(nullptr, page->getControlListToggle());
    ASSERT_TRUE(list->isShown()) << "\"MIDI Sequence GUI\" shows the list";
    EXPECT_EQ(std::string(list->getRow(knob)->getTextPointer()), "1 " + page->parameterName(kLevelA));
    EXPECT_EQ(std::string(list->getRow(label)->getTextPointer()), "2 (New Control)");
    EXPECT_EQ(std::string(list->getRow(scenes)->getTextPointer()), "3 (SceneControl)");
    EXPECT_EQ(std::string(list->getRow(9)->getTextPointer()), "10 ()");

    // Scene 0 holds the knob's value; row 1 is dropped on row 7 with the mouse.
    part->setParameter(CustomPane::kControlValueId + knob, 0.75f);
    part->storeScene(0);
    ASSERT_NEAR(part->getSceneValue(0, knob), 0.75f, 1e-6);
    ASSERT_NEAR(part->getSceneValue(0, 6), 0.0f, 1e-6);
    CPoint from = list->getRow(knob)->getViewSize().getCenter(), to = list->getRow(6)->getViewSize().getCenter();
    ASSERT_EQ(list->onMouseDown(from, kLButton), kMouseEventHandled);
    list->onMouseMoved(to, kLButton);
    list->onMouseUp(to, 0);
    EXPECT_EQ(record(6).kind, 7);
    EXPECT_EQ(record(6).getTargetParameter(0), kLevelA);
    EXPECT_EQ(record(knob).kind, 0);
    EXPECT_EQ(page->firstSelected(), 6);
    EXPECT_NE(page->controlWidget(6), nullptr) << "the page was rebuilt";
    EXPECT_NEAR(part->getSceneValue(0, 6), 0.75f, 1e-6) << "the scene value went with the control";
    EXPECT_NEAR(part->getSceneValue(0, knob), 0.0f, 1e-6);
    EXPECT_EQ(std::string(list->getRow(6)->getTextPointer()), "7 " + page->parameterName(kLevelA));
    // A row dropped on itself selects it and swaps nothing.
    list->dropRow(label, label);
    EXPECT_EQ(record(label).kind, 5);
    EXPECT_EQ(page->firstSelected(), label);
}

TEST_F(CustomRouting, TheInspectorsRoutingAreaAndTheListAreDrawnAtBothMagnifications)
{
    const int knob = create(7);
    ASSERT_TRUE(page->assignParameter(0, kLevelA));
    // The page, and its inspector in the left column as the part editor shows it.
    CFrame frame(CRect(0, 0, 1160, 670), nullptr);
    frame.addView(page.get());
    frame.addView(page->getSidePage());
    const CRect curveArea = page->getRoutingArea()->getCurveEditor()->getViewSize();
    const CRect rows(CustomPane::kOriginX + 10, CustomPane::kOriginY + 40, CustomPane::kOriginX + 600,
                     CustomPane::kOriginY + 500);
    const auto scaled = [](const CRect& r, double scale) {
        return CRect(r.left * scale, r.top * scale, r.right * scale, r.bottom * scale);
    };
    for (double scale : {1.0, 1.2})
    {
        SCOPED_TRACE(scale);
        CFrame::setMagnification(scale);
        frame.setSize(std::lround(1160 * scale), std::lround(670 * scale));
        page->getRoutingArea()->chooseRange(CustomPageModel::RangeEntry::reset);
        auto straight = frame.renderToImage();
        // A bent curve: its line and points are drawn elsewhere in the editor.
        part->setParameter(kLevelA, 0.2f);
        page->getRoutingArea()->chooseRange(CustomPageModel::RangeEntry::maximum);
        part->setParameter(kLevelA, 0.9f);
        page->getRoutingArea()->chooseRange(CustomPageModel::RangeEntry::middle);
        auto bent = frame.renderToImage();
        ASSERT_NE(straight, nullptr);
        ASSERT_NE(bent, nullptr);
        EXPECT_GT(differingPixels(*straight, *bent, scaled(curveArea, scale)), 40) << "the curve editor shows the curve";
        const std::string suffix = scale == 1.0 ? "1.0" : "1.2";
        EXPECT_TRUE(bent->savePng(std::string(NIMBRA_BUILD_DIR) + "/custom-routing-" + suffix + ".png"));

        page->getControlListToggle()->setValue(1.0f);
        page->valueChanged(nullptr, page->getControlListToggle());
        auto listed = frame.renderToImage();
        ASSERT_NE(listed, nullptr);
        EXPECT_TRUE(listed->savePng(std::string(NIMBRA_BUILD_DIR) + "/custom-control-list-" + suffix + ".png"));
        EXPECT_GT(differingPixels(*bent, *listed, scaled(rows, scale)), 2000) << "the list covers the page";
        page->getControlListToggle()->setValue(0.0f);
        page->valueChanged(nullptr, page->getControlListToggle());
    }
    CFrame::setMagnification(1.0);
    frame.removeView(page->getSidePage(), false);
    frame.removeView(page.get(), false);
    EXPECT_EQ(curveOf(knob, 0).size(), 3u);
}

namespace
{
/** Answers popups like MenuClickPresenter, drawing each level into a PNG in the build folder first. */
class RoutingPopupDrawer : public CMenuPopup::Presenter
{
public:
    RoutingPopupDrawer(std::string n, std::vector<int> p) : name(std::move(n)), positions(std::move(p))
    {
        CMenuPopup::setPresenter(this);
    }
    ~RoutingPopupDrawer() override { CMenuPopup::setPresenter(nullptr); }
    void present(CMenuPopup& popup, CFrame*, const CPoint&) override
    {
        int level = 0;
        for (int index : positions)
        {
            auto image = CDrawContext::createOffscreen(int(popup.getSize().x), int(popup.getSize().y));
            popup.draw(*image);
            const std::string path = std::string(NIMBRA_BUILD_DIR) + "/" + name + "-" + std::to_string(level++) + ".png";
            saved += image->savePng(path) ? 1 : 0;
            entries.push_back(popup.getShownMenu().getNbEntries());
            const CPoint at = popup.getEntryRect(index).getCenter();
            popup.onMouseMoved(at);
            popup.onMouseDown(at);
            popup.onMouseUp(at);
        }
    }
    std::string name;
    std::vector<int> positions;
    std::vector<int> entries;
    int saved = 0;
};
} // namespace

TEST_F(CustomRouting, TheOpenParameterAndRangeMenusAreDrawn)
{
    const int knob = create(7);
    {
        RoutingPopupDrawer presenter("custom-parameter-menu", {0, 1, 1});
        CPoint where = page->getRoutingArea()->getParameterMenu()->getViewSize().getCenter();
        page->getRoutingArea()->getParameterMenu()->onMouseDown(where, kLButton);
        EXPECT_EQ(presenter.saved, 3);
        EXPECT_EQ(presenter.entries, (std::vector<int>{3, 4, 4})) << "Amp, Effects, Oscillator; four layers; four";
    }
    EXPECT_EQ(record(knob).getTargetParameter(0), 7 + 422 + 22) << "layer B's amplitude";
    {
        RoutingPopupDrawer presenter("custom-range-menu", {int(CustomPageModel::RangeEntry::minimum)});
        CPoint where = page->getRoutingArea()->getRangeMenu()->getViewSize().getCenter();
        part->setParameter(7 + 422 + 22, 0.4f);
        page->getRoutingArea()->getRangeMenu()->onMouseDown(where, kLButton);
        EXPECT_EQ(presenter.saved, 1);
        EXPECT_EQ(presenter.entries, std::vector<int>{4});
    }
    EXPECT_NEAR(curveOf(knob, 0).front().second, 0.4f, 1e-6);
}

TEST_F(CustomRouting, AssignToNextTouchedTakesOnlyWhatTheParameterMenuLists)
{
    const int knob = create(7);
    ASSERT_TRUE(page->assignParameter(0, kPanA));
    page->idle(); // the menu is made: Amp, Effects and Oscillator, no Filter section
    const int cutoff = 7 + 300;
    ASSERT_FALSE(page->getRoutingArea()->getParameterMenu()->containsParamId(cutoff));
    page->assignToNextTouched();
    part->setParameter(cutoff, 0.4f);
    page->idle();
    EXPECT_EQ(record(knob).getTargetCount(), 1) << "an unlisted parameter is not taken";
    part->setParameter(kAmplitudeA, 0.6f);
    page->idle();
    ASSERT_EQ(record(knob).getTargetCount(), 2);
    EXPECT_EQ(record(knob).getTargetParameter(1), kAmplitudeA);
    EXPECT_EQ(page->getRoutingArea()->getCurrentTab(), 1) << "the learned routing's tab is shown";
}

namespace
{
/** Records the menu of every popup shown and chooses its entry 0. */
class FirstEntryPresenter : public CMenuPopup::Presenter
{
public:
    FirstEntryPresenter() { CMenuPopup::setPresenter(this); }
    ~FirstEntryPresenter() override { CMenuPopup::setPresenter(nullptr); }
    FirstEntryPresenter(const FirstEntryPresenter&) = delete;
    FirstEntryPresenter& operator=(const FirstEntryPresenter&) = delete;

    void present(CMenuPopup& popup, CFrame*, const CPoint&) override
    {
        shown.push_back(&popup.getShownMenu());
        const CPoint at = popup.getEntryRect(0).getCenter();
        popup.onMouseMoved(at);
        popup.onMouseDown(at);
        popup.onMouseUp(at);
    }
    std::vector<const COptionMenu*> shown;
};
} // namespace

TEST_F(CustomRouting, TheDownArrowOfTheRoutingsAndScenesMenusIsDrawnAndOpensTheMenuUnderIt)
{
    const int knob = create(7);
    const int text = create(5);
    const int scenes = create(19);
    CustomRoutingArea& area = *page->getRoutingArea();
    DownArrowIcon* arrow = area.getDownArrow();
    ASSERT_NE(arrow, nullptr);
    CFrame frame(CRect(0, 0, 1160, 670), nullptr);
    frame.addView(page.get());
    frame.addView(page->getSidePage());

    // The white triangle, 10 wide and 5 high, inside the menus' right end: drawn over the menu's own look.
    const Point2D* corner = arrow->outline.pointAt(0);
    ASSERT_NE(corner, nullptr);
    const CPoint tip(corner->x + 5, corner->y + 2);
    const struct
    {
        int slot;
        bool shown;
        GOPopupMenu* menu;
    } cases[] = {{knob, true, area.getRoutingsMenu()}, {scenes, true, area.getScenesMenu()}, {text, false, nullptr},
                 {-1, false, nullptr}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.slot);
        if (c.slot >= 0)
            page->selectOnly(c.slot);
        else
            page->deselectAll();
        EXPECT_EQ(arrow->isVisible(), c.shown);
        auto image = frame.renderToImage();
        ASSERT_NE(image, nullptr);
        const CColor drawn = image->getPixel(int(tip.x), int(tip.y));
        EXPECT_EQ(drawn == CColor(255, 255, 255, 255), c.shown) << "white where the triangle is drawn";
        if (c.menu == nullptr) continue;
        EXPECT_TRUE(c.menu->getViewSize().pointInside(tip)) << "the triangle lies inside the menu";
        EXPECT_TRUE(c.menu->getViewSize().pointInside(CPoint(corner->x + 10, corner->y + 5)));

        // A click on the arrow opens the menu under it.
        part->storeScene(2);
        FirstEntryPresenter presenter;
        frame.injectMouseDown(tip, kLButton);
        frame.injectMouseUp(tip, kLButton);
        ASSERT_EQ(presenter.shown.size(), 1u);
        EXPECT_EQ(presenter.shown[0], c.menu);
        if (c.menu == area.getScenesMenu())
            EXPECT_FALSE(part->isSceneUsed(2)) << "its entry \"Clear All Scenes\" chosen";
        else
            EXPECT_EQ(area.getCurrentTab(), record(knob).getTargetCount()) << "\"Create New Routing\" chosen";
    }
    frame.removeView(page->getSidePage(), false);
    frame.removeView(page.get(), false);
}
