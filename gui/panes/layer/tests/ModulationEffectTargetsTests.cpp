// Routings to the part's effect units over a bare part engine: the target menu lists the units' parameters
// of the layer's rack, the part rack and the aux rack in their submenus and routes to them; a slot's
// routings follow it when the slot is exchanged with another and leave with its unit when a new kind is
// chosen; the tall modulation editor's sub-pages are the compact LFO and envelope pages of the source.

#include "gui/panes/effects/EffectsRackPane.h"
#include "gui/panes/layer/ModulationMenus.h"
#include "gui/panes/common/PartEditorIds.h"
#include "gui/panes/layer/SingleModulationEditorPane.h"
#include "gui/panes/layer/SynthEditEnvelopePane.h"
#include "gui/panes/layer/SynthEditLFOPane.h"

#include "effects/rack/EffModule.h"
#include "effects/rack/EffectTypeRegistry.h"
#include "engine/modulation/ModMatrix.h"
#include "engine/part/PartParamLayout.h"
#include "engine/part/SynthEngine.h"
#include "engine/part/UndoManager.h"
#include "foundation/ChoiceValues.h"
#include "foundation/XjString.h"
#include "gui/toolkit/menus/GOHierMenu.h"
#include "gui/toolkit/controls/GOKnob.h"
#include "gui/toolkit/controls/GOSlider.h"
#include "gui/toolkit/panes/TabbedPane.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace
{
constexpr int kTargetsPart = 1;
const int kTargetsBase = PartEditorIds::partBase(kTargetsPart);
constexpr int kPowerFilter = 14, kFuzz = 35;
/** A kind no menu offers, given a small unit of three parameters here (the panes link no effect units). */
constexpr int kThreeKnobKind = 46, kThreeKnobs = 3;

class ThreeKnobUnit : public EffModule
{
public:
    ThreeKnobUnit() : EffModule(kThreeKnobs) {}
    bool getEffectName(char* text) override
    {
        std::snprintf(text, 64, "Three Knobs");
        return true;
    }
    void getParameterName(int index, char* text) override { std::snprintf(text, 64, "Knob %d", index + 1); }
};

/** The editor's end of the chain: what reaches it is set on the part. */
class EffectTargetChainEnd : public GOControlListener
{
public:
    explicit EffectTargetChainEnd(XjEngine& p) : part(p) {}
    void valueChanged(CDrawContext*, CControl* control) override
    {
        if (control->getTag() >= kTargetsBase) part.setParameter(control->getTag() - kTargetsBase, control->getValue());
    }
    XjEngine& part;
};

class EffectTargets : public ::testing::Test
{
protected:
    EffectTargets() : top(part)
    {
        registerEffectUnitClass(kThreeKnobKind, [](int) -> EffModule* { return new ThreeKnobUnit(); });
    }
    /** A unit of kind in slot s of the part rack, switched on. */
    void placeUnit(int s, int kind)
    {
        part.setParameter(kPartRackBase + 17 * s, intToParam(kind));
        part.setParameter(kPartRackBase + 17 * s + 1, 1.0f);
        part.applyDeferredParameters();
    }
    /** Routes source to part-local parameter id in routing slot r. */
    void route(int r, const char* source, int id)
    {
        ModMatrix& m = part.getModMatrix();
        part.setParameter(RoutingIds::base(r), intToParam(m.indexOfSourceName(source) + 1));
        part.setParameter(RoutingIds::base(r) + RoutingIds::kTarget, intToParam(m.indexOfTargetId(id) + 1));
        part.applyDeferredParameters();
    }
    /** The part-local id routing slot r targets, -1 for none. */
    int routedId(int r)
    {
        const int n = paramToInt(part.getParameter(RoutingIds::base(r) + RoutingIds::kTarget));
        return n > 0 ? part.getModMatrix().getTargetParamId(n - 1) : -1;
    }

    SynthEngine part{nullptr, 128, 2936, true, 0, true, 4};
    EffectTargetChainEnd top;
};
} // namespace

TEST_F(EffectTargets, TheTargetMenuListsTheRacksUnitsAndRoutesToTheirParameters)
{
    GOHorizSlider value(0, 0, nullptr, -1, 0, 0, 0, nullptr, GOHorizSlider::kSmallHandle, GOHorizSlider::kSmallTrack, 0,
                        0, 0, 100, nullptr, nullptr, nullptr, nullptr, false, nullptr, nullptr, false);
    const int targetTag = kTargetsBase + RoutingIds::base(0) + RoutingIds::kTarget;
    ModTargetMenuPane pane(0, 0, targetTag, kTargetsBase, &value, 0, &part, true, CColor(0, 0, 0, 255),
                           CColor(80, 80, 80, 255), 162, &top);
    // Without units the menu ends with the table: no effect submenus.
    const int firstEffect = pane.allLayersIndex() - 1;
    EXPECT_TRUE(pane.targetKeyForIndex(firstEffect).empty());

    placeUnit(0, kThreeKnobKind);
    pane.rebuildMenu(0);
    ASSERT_EQ(pane.allLayersIndex(), firstEffect + kThreeKnobs + 1)
        << "the unit's parameters stand between the table and \"Modulate All Layers\"";
    XjString text;
    ASSERT_TRUE(pane.getMenu()->getEntryText(firstEffect, text, true));
    EXPECT_STREQ(text.getText(), "Three Knobs - Knob 1");
    const ModMatrix& m = part.getModMatrix();
    const std::string cutoffKey = m.getTargetName(m.indexOfTargetId(kPartRackBase + 2));
    EXPECT_EQ(pane.targetKeyForIndex(firstEffect), cutoffKey);
    EXPECT_EQ(pane.menuIndexForTarget(cutoffKey.c_str(), false), firstEffect);

    // Choosing the entry routes to the cutoff and binds the value slider to it.
    pane.getMenu()->setCurrentIndex(firstEffect + 1, 0);
    pane.valueChanged(nullptr, pane.getMenu());
    EXPECT_EQ(routedId(0), kPartRackBase + 3);
    pane.getMenu()->setCurrentIndex(firstEffect, 0);
    pane.valueChanged(nullptr, pane.getMenu());
    EXPECT_EQ(routedId(0), kPartRackBase + 2);
    EXPECT_EQ(value.getTag(), kTargetsBase + kPartRackBase + 2);
    // Shown again from the engine, the menu selects the effect entry in the normal colour.
    pane.getMenu()->setCurrentIndex(0, 0);
    pane.showTarget(targetTag, false);
    EXPECT_EQ(pane.getMenu()->getSelectedIndex(), firstEffect);
    EXPECT_FALSE(pane.showsOtherLayer());
    EXPECT_EQ(pane.targetKeyForIndex(pane.allLayersIndex() + 1), "") << "nothing past the menu";
}

TEST_F(EffectTargets, RoutingsFollowTheirUnitAcrossAnExchangeAndLeaveWithIt)
{
    UndoManager undo;
    part.setUndoManager(&undo);
    {
        EffectsRackPane rack(200, 110, &top, kTargetsBase + kPartRackBase, &part, kTargetsBase, nullptr, "Comm");
        placeUnit(0, kPowerFilter);
        placeUnit(2, kFuzz);
        for (int s : {0, 2})
            rack.setParameterValue(kTargetsBase + kPartRackBase + 17 * s, part.getParameter(kPartRackBase + 17 * s));
        route(0, "LFO1", kPartRackBase + 2);          // slot 0's P0
        route(1, "LFO2", kPartRackBase + 34 + 3);     // slot 2's P1
        route(2, "LFO3", kLayerBase + 6);             // not an effect: stays

        ASSERT_TRUE(rack.exchangeSlots(0, 2));
        EXPECT_EQ(paramToInt(part.getParameter(kPartRackBase + 34)), kPowerFilter);
        EXPECT_EQ(routedId(0), kPartRackBase + 34 + 2) << "the cutoff's routing followed the Power Filter";
        EXPECT_EQ(routedId(1), kPartRackBase + 3) << "the fuzz's routing followed it";
        EXPECT_EQ(routedId(2), kLayerBase + 6);
        ASSERT_EQ(undo.getRecordCount(), 1);

        // A new kind in the Power Filter's slot takes its routing away; the others stay.
        ASSERT_TRUE(rack.getKindMenu(2)->selectLeafByText(getEffectTypeMenuName(kFuzz)));
        rack.valueChanged(nullptr, rack.getKindMenu(2));
        EXPECT_EQ(routedId(0), -1);
        EXPECT_EQ(paramToInt(part.getParameter(RoutingIds::base(0))), 0) << "its source is cleared too";
        EXPECT_EQ(routedId(1), kPartRackBase + 3);
        EXPECT_EQ(routedId(2), kLayerBase + 6);

        // A rack preset loaded gives the rack new units: none keeps a routing.
        const XjString path((::testing::TempDir() + "effect-targets-rack.fxr_dvq").c_str());
        rack.savePreset(path, 0);
        rack.loadPreset(path, 0);
        EXPECT_EQ(routedId(1), -1);
        EXPECT_EQ(routedId(2), kLayerBase + 6);
    }
    part.setUndoManager(nullptr);
}

TEST_F(EffectTargets, TheTallEditorShowsTheCompactPageOfTheRoutingsLfoOrEnvelope)
{
    SingleModulationEditorTallPane tall(0, 0, kTargetsBase, &top, &part, 1, true);
    TabbedPane* pages = tall.getSubPages();
    for (int n = 0; n < 8; ++n)
    {
        ASSERT_NE(tall.getLfoPage(n), nullptr) << n;
        EXPECT_EQ(pages->getPage(SingleModulationEditorTallPane::kFirstLfoPage + n), tall.getLfoPage(n));
        EXPECT_EQ(tall.getLfoPage(n)->getLfo(), n);
    }
    for (int k = 0; k < 6; ++k)
    {
        ASSERT_NE(tall.getEnvelopePage(k), nullptr) << k;
        EXPECT_EQ(pages->getPage(SingleModulationEditorTallPane::kFirstEnvelopePage + k), tall.getEnvelopePage(k));
        EXPECT_EQ(tall.getEnvelopePage(k)->getKind(), k);
    }
    // Layer B's amplitude envelope.
    EXPECT_EQ(tall.getEnvelopePage(0)->getEnvelopeTag(),
              PartEditorIds::layerBase(kTargetsPart, 1) + SynthEditEnvelopePane::kAmplitudeOffset);

    route(5, "LFO3", kLayerBase + 422 + 6);
    tall.showRoutingWithSource(RoutingIds::base(5));
    ASSERT_EQ(pages->getCurrentIndex(), SingleModulationEditorTallPane::kFirstLfoPage + 2);
    // The page's rate knob edits LFO 3's rate and follows the engine's.
    GOKnob* rate = tall.getLfoPage(2)->getRateKnob();
    const int rateTag = kTargetsBase + SynthEditLFOPane::kFirstLfoId + 2 * 16 + SynthEditLFOPane::kRate;
    ASSERT_EQ(rate->getTag(), rateTag);
    rate->setValue(0.61f);
    tall.getLfoPage(2)->valueChanged(nullptr, rate);
    EXPECT_FLOAT_EQ(part.getParameter(rateTag - kTargetsBase), 0.61f);
    tall.setParameterValue(rateTag, 0.25f);
    EXPECT_FLOAT_EQ(rate->getValue(), 0.25f);

    // Without the extended set LFOs 7 and 8 have no page.
    SingleModulationEditorTallPane plain(0, 0, kTargetsBase, &top, &part, 0, false);
    EXPECT_NE(plain.getLfoPage(5), nullptr);
    EXPECT_EQ(plain.getLfoPage(6), nullptr);
    EXPECT_EQ(plain.getLfoPage(7), nullptr);
}

TEST_F(EffectTargets, AnotherLayersEffectTargetShowsAsOtherLayerInTheTargetMenu)
{
    // Units in the racks of layers A and B, the part rack and the aux rack; layer C's rack stays empty.
    const auto layerRack = [](int layer) { return kLayerBase + kLayerStride * layer + 198; };
    for (int first : {layerRack(0), layerRack(1), kPartRackBase, kAuxRackBase})
    {
        part.setParameter(first, intToParam(kThreeKnobKind));
        part.setParameter(first + 1, 1.0f);
    }
    part.applyDeferredParameters();
    GOHorizSlider value(0, 0, nullptr, -1, 0, 0, 0, nullptr, GOHorizSlider::kSmallHandle, GOHorizSlider::kSmallTrack, 0,
                        0, 0, 100, nullptr, nullptr, nullptr, nullptr, false, nullptr, nullptr, false);
    const int targetTag = kTargetsBase + RoutingIds::base(0) + RoutingIds::kTarget;
    const CColor normal(0, 0, 0, 255), dimmed(80, 80, 80, 255);
    struct Case
    {
        const char* what;
        int targetId;
        int pageLayer;
        bool otherLayer;
        const char* shown; // the override text, or the selected entry's text
    };
    const Case cases[] = {
        {"layer B's unit on layer A's page", layerRack(1) + 2, 0, true, "Other layer"},
        {"layer B's unit on layer B's page", layerRack(1) + 3, 1, false, "Three Knobs - Knob 2"},
        {"layer A's unit on layer D's page", layerRack(0) + 2, 3, true, "Other layer"},
        {"empty layer C's rack on layer A's page", layerRack(2) + 2, 0, true, "Other layer"},
        {"layer A's unit on layer A's page", layerRack(0) + 4, 0, false, "Three Knobs - Knob 3"},
        {"the part rack's unit on layer C's page", kPartRackBase + 3, 2, false, "Three Knobs - Knob 2"},
        {"the aux rack's unit on layer B's page", kAuxRackBase + 2, 1, false, "Three Knobs - Knob 1"},
        {"layer C's coarse tune on layer A's page", kLayerBase + kLayerStride * 2 + 6, 0, true, "Pitch Coarse"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        route(0, "LFO1", c.targetId);
        ASSERT_EQ(routedId(0), c.targetId);
        ModTargetMenuPane pane(0, 0, targetTag, kTargetsBase, &value, c.pageLayer, &part, true, normal, dimmed, 162,
                               &top);
        pane.showTarget(targetTag, false);
        EXPECT_EQ(pane.showsOtherLayer(), c.otherLayer);
        EXPECT_EQ(pane.getMenu()->getMouseEnabled(), !c.otherLayer);
        EXPECT_EQ(pane.getMenu()->getFontColor(), c.otherLayer ? dimmed : normal);
        if (c.otherLayer)
        {
            ASSERT_NE(pane.getMenu()->getDisplayText(), nullptr);
            EXPECT_STREQ(pane.getMenu()->getDisplayText(), c.shown);
        }
        else
        {
            EXPECT_EQ(pane.getMenu()->getDisplayText(), nullptr);
            XjString text;
            ASSERT_TRUE(pane.getMenu()->getEntryText(pane.getMenu()->getSelectedIndex(), text, true));
            EXPECT_STREQ(text.getText(), c.shown);
        }
    }
}
