// The effect rack pane's slot tools over a real part engine: a kind menu's opening and closing signals
// bracket the choice made in it; the preset arrows step through the kind's effect presets and pass each
// loaded name up the chain with the arrow; the master look of the rack preset menu; the bypass overlay,
// which the part editor's idle shows while the part bypasses units that are on and which takes the
// rows' clicks; and the modulation marks of routed unit parameters, from the routings there are when a
// kind's controls are made and from the part editor's route notices, drawn as a dot.

#include "gui/panes/effects/EffectKindMenu.h"
#include "gui/panes/effects/EffectsPaneGroup.h"
#include "gui/panes/effects/EffectsRackPane.h"
#include "gui/panes/common/PartEditorIds.h"
#include "gui/panes/part/SynthEnginePane.h"
#include "gui/panes/tests/PaneDataFolderTest.h"
#include "gui/panes/effects/tests/RackSlotSetting.h"
#include "gui/toolkit/menus/tests/MenuClickPresenter.h"

#include "effects/rack/EffectTypeRegistry.h"
#include "engine/modulation/ModMatrix.h"
#include "engine/part/PartParamLayout.h"
#include "engine/part/SynthEngine.h"
#include "foundation/ChoiceValues.h"
#include "foundation/XjString.h"
#include "gui/toolkit/core/GOCanvas.h"
#include "gui/toolkit/controls/GOKickButton.h"
#include "gui/toolkit/controls/GOOnOffButton.h"
#include "gui/toolkit/core/SignalControl.h"
#include "gui/toolkit/panes/TabbedPane.h"
#include "platform/gui/CDrawContext.h"
#include "platform/gui/CFrame.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr int kReverb = 33;
constexpr int kDistortion = 34;
constexpr int kBypassLocal = 2507;

/** The editor's end of the chain: sets the part's parameters, keeps the signals and the hints in order. */
class SlotChainEnd : public GOControlListener
{
public:
    SlotChainEnd(XjEngine& e, int base) : engine(e), partBase(base) {}
    void valueChanged(CDrawContext*, CControl* control) override
    {
        if (control == nullptr) return;
        order.push_back(control->getTag());
        if (control->getTag() >= partBase) engine.setParameter(control->getTag() - partBase, control->getValue());
    }
    void showValueHint(CControl* control, int32_t, void* owner, int32_t, int32_t) override
    {
        hints.push_back({control, owner != nullptr ? static_cast<const char*>(owner) : ""});
    }
    XjEngine& engine;
    int partBase;
    std::vector<int> order;
    std::vector<std::pair<CControl*, std::string>> hints;
};

/** A listener that takes every change and does nothing with it. */
class NullEnd : public GOControlListener
{
public:
    void valueChanged(CDrawContext*, CControl*) override {}
};

/** A flat engine, as the master engine's racks see theirs. */
class FlatEngine : public XjEngine
{
public:
    FlatEngine() : XjEngine(nullptr, 1, 3000) {}
    void applyParameter(int, float) override {}
    int render(XjAudioBufferStereoBundle**, int, int, void*, float, float, int, int) override { return 0; }
};

/** Routes routing row of part to the parameter local from LFO 1 and lets the matrix take it. */
void routeLfoTo(SynthEngine& part, int row, int local)
{
    ModMatrix& matrix = part.getModMatrix();
    part.setParameter(kRoutingBase + 7 * row, intToParam(1 + matrix.indexOfSourceName("LFO1")));
    part.setParameter(kRoutingBase + 7 * row + 1, intToParam(1 + matrix.indexOfTargetId(local)));
    part.setParameter(kRoutingBase + 7 * row + 3, 0.5f);
    part.applyAllDeferredParameters();
}

void unroute(SynthEngine& part, int row)
{
    part.setParameter(kRoutingBase + 7 * row, intToParam(0));
    part.setParameter(kRoutingBase + 7 * row + 1, intToParam(0));
    part.applyAllDeferredParameters();
}

/** Part 0's common rack with its bypass overlay, over a real part engine, in a frame. */
class RackSlotTest : public PaneDataFolderTest
{
protected:
    static constexpr int kBase = PartEditorIds::kPartBase;
    static constexpr int kFirst = kBase + kPartRackBase;

    void SetUp() override
    {
        PaneDataFolderTest::SetUp();
        part = std::make_unique<SynthEngine>(nullptr, 128, kPartParameterCount, true, 0, true, 4);
        end = std::make_unique<SlotChainEnd>(*part, kBase);
        rack = new EffectsRackPane(200, 110, end.get(), kFirst, part.get(), kBase, nullptr, "Comm",
                                   kBase + kBypassLocal);
        frame.addView(rack);
        rack->rebuildTagIndex(true);
    }
    void TearDown() override
    {
        frame.removeView(rack, false);
        delete rack;
        part.reset();
        PaneDataFolderTest::TearDown();
    }
    /** Slot s holds kind, switched on, with P0 at p0, as the engine tells the pane. */
    void give(int s, int kind, float p0)
    {
        giveRackSlot(*part, *rack, kBase, kPartRackBase, s, kind, p0);
    }
    float p0(int s) { return part->getParameter(kPartRackBase + 17 * s + 2); }
    /** A left click through the frame in the middle of view. */
    void clickOn(CView* view)
    {
        CPoint at = view->getViewSize().getCenter();
        frame.onMouseDown(at, kLButton);
        frame.onMouseUp(at, kLButton);
    }

    CFrame frame{CRect(0, 0, 1160, 670), nullptr};
    std::unique_ptr<SynthEngine> part;
    std::unique_ptr<SlotChainEnd> end;
    EffectsRackPane* rack = nullptr;
};
} // namespace

TEST_F(RackSlotTest, AKindMenuSignalsItsOpeningAndClosingAroundTheChoice)
{
    EffectKindMenu* menu = rack->getKindMenu(1);
    menu->makeEntries();
    int group = -1, entry = -1;
    for (int i = 0; i < menu->getNbEntries() && group < 0; ++i)
        if (menu->getItem(i)->getTitle() == "Reverb") group = i;
    ASSERT_GE(group, 0);
    const COptionMenu* reverbs = menu->getItem(group)->getSubmenu();
    for (int i = 0; i < reverbs->getNbEntries() && entry < 0; ++i)
        if (reverbs->getItem(i)->getTitle() == getEffectTypeMenuName(kReverb)) entry = i;
    ASSERT_GE(entry, 0);

    struct Case
    {
        const char* what;
        std::vector<int> clicks;
        int kind;
    };
    for (const Case& c : {Case{"closed without a choice", {}, 0}, Case{"the reverb chosen", {group, entry}, kReverb}})
    {
        SCOPED_TRACE(c.what);
        end->order.clear();
        widgettest::MenuClickPresenter presenter(c.clicks);
        CPoint at = menu->getViewSize().getCenter();
        menu->onMouseDown(at, kLButton);
        ASSERT_GE(end->order.size(), 2u);
        EXPECT_EQ(end->order.front(), kSignalTagMenuOpened);
        EXPECT_EQ(end->order.back(), kSignalTagMenuClosed);
        // Between them only the choice's own changes, when there is one.
        EXPECT_EQ(end->order.size() > 2, c.kind != 0);
        EXPECT_EQ(paramToInt(part->getParameter(kPartRackBase + 17)), c.kind);
    }
    // The rack preset menu is no kind menu: it sends neither signal.
    end->order.clear();
    rack->mouseClicked(rack->getRackPresetMenu(), 0, 0, CPoint());
    EXPECT_TRUE(end->order.empty());
}

TEST_F(RackSlotTest, TheArrowsStepThroughTheKindsPresetsAndPassEachNameUp)
{
    // An empty slot's arrows find no presets: nothing loads, no name goes up.
    clickOn(rack->getPresetArrow(0, true));
    EXPECT_EQ(paramToInt(part->getParameter(kPartRackBase)), 0);
    EXPECT_TRUE(end->hints.empty());

    give(1, kReverb, 0.2f);
    const std::string folder = rack->getSlotPresetMenu(1)->getPresetFolder().getText();
    ASSERT_NE(folder.find(getEffectTypeDisplayName(kReverb)), std::string::npos);
    const std::pair<const char*, float> presets[] = {{"A Small", 0.3f}, {"B Large", 0.6f}};
    for (const auto& [name, value] : presets)
    {
        part->setParameter(kPartRackBase + 17 + 2, value);
        rack->saveSlotPreset(1, XjString((folder + "/" + name + ".fxp_dvq").c_str()));
    }
    part->setParameter(kPartRackBase + 17 + 2, 0.2f);

    GOKickButton* previous = rack->getPresetArrow(1, false);
    GOKickButton* next = rack->getPresetArrow(1, true);
    ASSERT_NE(previous, nullptr);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->getViewSize().left, 200 + 799);
    EXPECT_EQ(next->getViewSize().top - previous->getViewSize().top, 14);
    struct Step
    {
        GOKickButton* arrow;
        const char* name;
        float value;
    };
    for (const Step& step : {Step{next, "A Small", 0.3f}, Step{next, "B Large", 0.6f}, Step{previous, "A Small", 0.3f}})
    {
        SCOPED_TRACE(step.name);
        end->hints.clear();
        clickOn(step.arrow);
        EXPECT_NEAR(p0(1), step.value, 1e-4f);
        EXPECT_NEAR(rack->getParameterControl(1, 0)->getValue(), step.value, 1e-4f);
        ASSERT_EQ(end->hints.size(), 1u) << "one step a click";
        EXPECT_EQ(end->hints[0].first, step.arrow);
        EXPECT_EQ(end->hints[0].second, step.name);
        EXPECT_STREQ(rack->getSlotPresetMenu(1)->getDisplayText(), step.name);
    }
    // A preset chosen in the menu goes up with no arrow.
    end->hints.clear();
    rack->getSlotPresetMenu(1)->getHandler()->loadPreset(XjString((folder + "/B Large.fxp_dvq").c_str()), 0);
    EXPECT_NEAR(p0(1), 0.6f, 1e-4f);
    ASSERT_EQ(end->hints.size(), 1u);
    EXPECT_EQ(end->hints[0].first, nullptr);
    EXPECT_EQ(end->hints[0].second, "B Large");
}

TEST(EffectsRackPaneMasterLook, OnlyTheMasterRackOfAGroupAskedForItHasTheMasterPresetMenu)
{
    struct Case
    {
        bool asked;
        int page;
        bool master;
    };
    for (const Case& c : {Case{true, EffectsPaneGroup::kMasterPage, true}, Case{true, 0, false},
                          Case{false, EffectsPaneGroup::kMasterPage, false}})
    {
        SCOPED_TRACE(testing::Message() << "asked " << c.asked << ", page " << c.page);
        NullEnd top;
        FlatEngine master;
        EffectsPaneGroup group(0, 40, &top, &master, c.asked);
        PresetMenuForFactoryAndUserFolders* menu = group.getRackPane(c.page)->getRackPresetMenu();
        ASSERT_NE(menu, nullptr);
        // The group's racks stand at (23, 46): the menu at (+50, +60), 200 wide; the master look 220 wide
        // and 295 right, 403 down, its name shown centred in grey on no background.
        const CRect expected = c.master ? CRect(23 + 345, 46 + 463, 23 + 345 + 220, 46 + 463 + 18)
                                        : CRect(23 + 50, 46 + 60, 23 + 250, 46 + 78);
        EXPECT_EQ(menu->getViewSize(), expected);
        EXPECT_EQ((menu->getStyle() & COptionMenu::kNoTextStyle) == 0, c.master);
        EXPECT_EQ(menu->getFontColor() == CColor(120, 120, 120, 255), c.master);
        EXPECT_EQ(menu->getBackColor().alpha == 0, c.master);
        if (c.master)
        {
            EXPECT_EQ(menu->getHoriAlign(), kCenterText);
        }
    }
}

TEST_F(RackSlotTest, TheOverlayLiesAboveTheRowsAndTakesTheirClicks)
{
    GOCanvas* overlay = rack->getOverlay();
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->getTag(), kBase + kBypassLocal);
    EXPECT_FALSE(overlay->isVisible());
    EXPECT_EQ(overlay->getViewSize().getTopLeft(), CPoint(200 + 56, 110 + 98));
    EXPECT_GE(overlay->getViewSize().bottom, rack->getPagePicture(3)->getViewSize().bottom - 1) << "all four rows";

    give(0, kDistortion, 0.5f);
    GOOnOffButton* on = rack->getOnButton(0);
    const auto before = frame.renderToImage();
    rack->showOverlay(true);
    // A kind shown later builds its controls above everything: the overlay goes back on top.
    give(2, kReverb, 0.5f);
    rack->showOverlay(true);
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_EQ(rack->getChildren().back(), overlay);
    end->order.clear();
    clickOn(on);
    EXPECT_FLOAT_EQ(part->getParameter(kPartRackBase + 1), 1.0f) << "the overlay took the click";
    EXPECT_TRUE(end->order.empty());
    const auto covered = frame.renderToImage();
    const CRect row = rack->getPagePicture(0)->getViewSize();
    EXPECT_NE(before->getPixel(int(row.left) + 20, int(row.top) + 20), covered->getPixel(int(row.left) + 20, int(row.top) + 20))
        << "the rows are washed over";

    rack->showOverlay(false);
    clickOn(on);
    EXPECT_FLOAT_EQ(part->getParameter(kPartRackBase + 1), 0.0f) << "without the overlay the click switches the slot off";
}

TEST_F(RackSlotTest, RoutedUnitParametersCarryTheModulationMarkDrawnAsADot)
{
    // A routing there is before the kind's controls are made marks them when they are made.
    routeLfoTo(*part, 3, kPartRackBase + 17 + 2);
    give(1, kReverb, 0.5f);
    CControl* routed = rack->getParameterControl(1, 0);
    CControl* other = rack->getParameterControl(1, 1);
    ASSERT_NE(routed, nullptr);
    ASSERT_NE(other, nullptr);
    EXPECT_TRUE(GOPane::hasModulationIndicator(routed));
    EXPECT_FALSE(GOPane::hasModulationIndicator(other));
    const auto marked = frame.renderToImage();
    const CRect r = routed->getViewSize();
    const CColor dot = marked->getPixel(int(r.right) - 4, int(r.top) + 4);
    EXPECT_EQ(dot.red, 94);
    EXPECT_EQ(dot.green, 182);
    EXPECT_EQ(dot.blue, 255);

    // The routing moved to P1, as the part editor's notice tells it (engine-local ids): the mark moves.
    routeLfoTo(*part, 3, kPartRackBase + 17 + 3);
    rack->modulationTargetsChanged(kPartRackBase + 17 + 3, kPartRackBase + 17 + 2);
    EXPECT_FALSE(GOPane::hasModulationIndicator(routed));
    EXPECT_TRUE(GOPane::hasModulationIndicator(other));
    // Another kind's controls made now take the marks of the routings there are.
    give(1, kDistortion, 0.5f);
    EXPECT_FALSE(GOPane::hasModulationIndicator(rack->getParameterControl(1, 0)));
    EXPECT_TRUE(GOPane::hasModulationIndicator(rack->getParameterControl(1, 1)));
    // The routing gone: every kind's control of the parameter loses the mark, and the dot is gone.
    unroute(*part, 3);
    rack->modulationTargetsChanged(-1, kPartRackBase + 17 + 3);
    EXPECT_FALSE(GOPane::hasModulationIndicator(rack->getParameterControl(1, 1)));
    give(1, kReverb, 0.5f);
    EXPECT_FALSE(GOPane::hasModulationIndicator(other));
    const auto unmarked = frame.renderToImage();
    EXPECT_NE(unmarked->getPixel(int(r.right) - 4, int(r.top) + 4), dot) << "the dot is gone";
}

//==============================================================================
namespace
{
/** Part 0's editor over a real part engine, its effects pages built. */
class PartEditorRackTest : public PaneDataFolderTest
{
protected:
    void SetUp() override
    {
        PaneDataFolderTest::SetUp();
        part = std::make_unique<SynthEngine>(nullptr, 128, kPartParameterCount, true, kModEnvelope2Base, true, 4);
        pane = std::make_unique<KestrinEnginePane>(0, part.get(), &top);
        pages = pane->getEffectsPages();
        ASSERT_NE(pages, nullptr);
        for (int i = 0; i < SynthEnginePane::kEffectsPageCount; ++i)
        {
            racks.push_back(dynamic_cast<EffectsRackPane*>(pages->getPage(i)));
            ASSERT_NE(racks.back(), nullptr);
        }
        common = racks[SynthEnginePane::kCommonRackPage];
    }
    void TearDown() override
    {
        pane.reset();
        part.reset();
        PaneDataFolderTest::TearDown();
    }
    /** Sets the part-local id as the engine and the editor both see it. */
    void set(int local, float value)
    {
        part->setParameter(local, value);
        part->applyAllDeferredParameters();
        pane->setParameterValue(PartEditorIds::kPartBase + local, value);
    }
    int overlaysShown() const
    {
        int n = 0;
        for (EffectsRackPane* rack : racks) n += rack->getOverlay()->isVisible() && rack->getOverlay()->getMouseEnabled() ? 1 : 0;
        return n;
    }

    NullEnd top;
    std::unique_ptr<SynthEngine> part;
    std::unique_ptr<KestrinEnginePane> pane;
    TabbedPaneWithRadioBar* pages = nullptr;
    std::vector<EffectsRackPane*> racks;
    EffectsRackPane* common = nullptr;
};
} // namespace

TEST_F(PartEditorRackTest, TheIdleShowsTheOverlaysWhileThePartBypassesUnitsThatAreOn)
{
    struct Step
    {
        const char* what;
        int local;
        float value;
        int shown;
    };
    const Step steps[] = {
        {"bypass without units", kBypassLocal, 1.0f, 0},
        {"the slot switched off", kPartRackBase + 1, 0.0f, 0},
        {"a unit that is off", kPartRackBase, intToParam(kReverb), 0},
        {"the unit switched on", kPartRackBase + 1, 1.0f, SynthEnginePane::kEffectsPageCount},
        {"bypass at 0.01", kBypassLocal, 0.01f, 0},
        {"bypass again", kBypassLocal, 1.0f, SynthEnginePane::kEffectsPageCount},
        {"the unit removed", kPartRackBase, intToParam(0), 0},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.what);
        set(step.local, step.value);
        pane->idle();
        EXPECT_EQ(overlaysShown(), step.shown);
    }
}

TEST_F(PartEditorRackTest, TheEditorsRouteNoticesMarkAndUnmarkTheUnitControls)
{
    set(kPartRackBase, intToParam(kReverb));
    set(kPartRackBase + 1, 1.0f);
    CControl* routed = common->getParameterControl(0, 0);
    ASSERT_NE(routed, nullptr);
    pane->idle();
    EXPECT_FALSE(GOPane::hasModulationIndicator(routed));

    routeLfoTo(*part, 0, kPartRackBase + 2);
    pane->idle();
    EXPECT_TRUE(GOPane::hasModulationIndicator(routed));
    EXPECT_FALSE(GOPane::hasModulationIndicator(common->getParameterControl(0, 1)));

    unroute(*part, 0);
    pane->idle();
    EXPECT_FALSE(GOPane::hasModulationIndicator(routed));
}
