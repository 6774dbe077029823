// The effect rack editors: the Multi page's five racks and the ids they edit, a kind chosen in a slot's
// menu (kind, switch, the kind's defaults and its default preset), and engine values showing a slot's kind
// (drawn headless: the row of a slot given a kind shows its controls, the other rows stay as they were).

#include "gui/panes/EffectsPaneGroup.h"
#include "gui/panes/EffectsRackPane.h"

#include "effects/rack/EffectTypeRegistry.h"
#include "engine/part/XjEngine.h"
#include "foundation/ChoiceValues.h"
#include "foundation/XjArray.h"
#include "foundation/XjString.h"
#include "gui/toolkit/GOHierMenu.h"
#include "gui/toolkit/GOOnOffButton.h"
#include "gui/toolkit/GOSlider.h"
#include "gui/panes/tests/PaneImages.h"
#include "platform/gui/CFrame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <memory>
#include <vector>

namespace
{
constexpr int kReverb = 33;

/** A flat engine that records the default presets asked for (type, engine-local base). */
class RackEngine : public XjEngine
{
public:
    RackEngine() : XjEngine(nullptr, 1, 3000) {}
    void applyParameter(int, float) override {}
    int render(XjAudioBufferStereoBundle**, int, int, void*, float, float, int, int) override { return 0; }
    int loadDefaultEffectPreset(int type, int base) override
    {
        defaults.push_back({type, base});
        return 1;
    }
    std::vector<std::pair<int, int>> defaults;
};

/** The top of the chain: every change in order, and the last value per tag. */
class RackChainEnd : public GOControlListener
{
public:
    void valueChanged(CDrawContext*, CControl* control) override
    {
        if (control == nullptr) return;
        order.push_back(control->getTag());
        last[control->getTag()] = control->getValue();
    }
    std::vector<int> order;
    std::map<int, float> last;
};

/** The parameter tags of a rack pane's controls, sorted. */
std::vector<int> tagsOf(EffectsRackPane& rack)
{
    XjIntArray list;
    rack.collectParameterTags(list, true, false);
    std::vector<int> tags;
    for (int i = 0; i < list.count; ++i) tags.push_back(list.get(i));
    std::sort(tags.begin(), tags.end());
    return tags;
}

/** Chooses the entry named text in slot s's kind menu, as a user's choice reaches the pane. */
void choose(EffectsRackPane& rack, int s, const char* text)
{
    ASSERT_TRUE(rack.getKindMenu(s)->selectLeafByText(text)) << text;
    rack.valueChanged(nullptr, rack.getKindMenu(s));
}

int shownSliders(EffectsRackPane& rack, int s)
{
    int n = 0;
    for (int k = 0; k < EffectsRackPane::kParamsPerSlot; ++k) n += rack.getParameterSlider(s, k)->isVisible() ? 1 : 0;
    return n;
}
} // namespace

TEST(EffectsPaneGroupTest, OpensOnAuxOneAndEachRackEditsItsOwnIds)
{
    RackChainEnd end;
    RackEngine master;
    auto group = std::make_unique<EffectsPaneGroup>(0, 40, &end, &master);
    EXPECT_EQ(group->getCurrentIndex(), 0);
    const int firsts[EffectsPaneGroup::kRackPages] = {384, 453, 522, 591, 314};
    for (int page = 0; page < EffectsPaneGroup::kRackPages; ++page)
    {
        SCOPED_TRACE(page);
        EffectsRackPane* rack = group->getRackPane(page);
        ASSERT_NE(rack, nullptr);
        EXPECT_EQ(rack->getFirstId(), firsts[page]);
        // Every slot id from the kind of slot 0 to P14 of slot 3 has a control, and no control lies outside.
        std::vector<int> expected;
        for (int id = firsts[page]; id < firsts[page] + 68; ++id) expected.push_back(id);
        std::vector<int> tags = tagsOf(*rack);
        tags.erase(std::unique(tags.begin(), tags.end()), tags.end());
        EXPECT_EQ(tags, expected);
    }
    // The master rack's ids are 314 to 382 (382 its preset name), the third aux rack's 522 to 590.
    EXPECT_EQ(EffectsPaneGroup::firstIdOfPage(EffectsPaneGroup::kMasterPage) + EffectsRackPane::kRackIds - 1, 382);
    EXPECT_EQ(EffectsPaneGroup::firstIdOfPage(2) + EffectsRackPane::kRackIds - 1, 590);
    EXPECT_EQ(EffectsPaneGroup::firstIdOfPage(5), -1);

    // A slot's kind chosen on the master page edits master ids from 314; on the third aux page from 522 + 17.
    choose(*group->getRackPane(EffectsPaneGroup::kMasterPage), 0, getEffectTypeMenuName(kReverb));
    choose(*group->getRackPane(2), 1, getEffectTypeMenuName(kReverb));
    for (int tag : end.order)
    {
        if (tag >= 0)
        {
            EXPECT_TRUE((tag >= 314 && tag <= 382) || (tag >= 539 && tag <= 555)) << tag;
        }
    }
    EXPECT_EQ(paramToInt(end.last[314]), kReverb);
    EXPECT_EQ(paramToInt(end.last[539]), kReverb);
    // The master engine's presets take master ids as they are.
    ASSERT_EQ(master.defaults.size(), 2u);
    EXPECT_EQ(master.defaults[0], std::make_pair(kReverb, 314));
    EXPECT_EQ(master.defaults[1], std::make_pair(kReverb, 539));
}

TEST(EffectsRackPaneTest, ChoosingAKindSwitchesTheSlotOnWithTheKindsDefaults)
{
    RackChainEnd end;
    RackEngine part;
    constexpr int kPartBase = 662 + 2936, kFirst = kPartBase + 2335;
    EffectsRackPane rack(200, 110, &end, kFirst, &part, kPartBase, nullptr, "Comm");
    EXPECT_EQ(shownSliders(rack, 2), 0) << "an empty slot shows no parameters";
    EXPECT_FALSE(rack.getOnButton(2)->isVisible());

    choose(rack, 2, getEffectTypeMenuName(kReverb));
    const int kind = kFirst + 34;
    ASSERT_FALSE(end.order.empty());
    EXPECT_EQ(end.order.front(), kind) << "the kind goes up first";
    EXPECT_EQ(paramToInt(end.last[kind]), kReverb);
    EXPECT_EQ(end.last[kind + 1], 1.0f) << "the slot is switched on";
    const int count = getEffectParamCount(kReverb);
    ASSERT_GT(count, 0);
    for (int k = 0; k < count; ++k) EXPECT_FLOAT_EQ(end.last[kind + 2 + k], getEffectParamDefault(kReverb, k)) << k;
    EXPECT_EQ(end.last.count(kind + 2 + count), 0u) << "parameters the kind lacks stay untouched";
    EXPECT_EQ(shownSliders(rack, 2), count);
    EXPECT_EQ(rack.getShownKind(2), kReverb);
    // The part engine gets the engine-local id of the slot's kind.
    ASSERT_EQ(part.defaults.size(), 1u);
    EXPECT_EQ(part.defaults[0], std::make_pair(kReverb, 2335 + 34));

    // "No Effect" empties the slot's page; a text that names no kind is no kind.
    choose(rack, 2, getEffectTypeMenuName(0));
    EXPECT_EQ(paramToInt(end.last[kind]), 0);
    EXPECT_EQ(shownSliders(rack, 2), 0);
    EXPECT_EQ(part.defaults.size(), 1u) << "no preset for no effect";
    EXPECT_EQ(EffectsRackPane::kindOfEntryText("Reverb"), -1) << "a submenu title names no kind";
    EXPECT_EQ(EffectsRackPane::kindOfEntryText(""), -1);
}

TEST(EffectsRackPaneTest, EngineValuesShowTheSlotsKindAndParameters)
{
    RackChainEnd end;
    EffectsRackPane rack(0, 0, &end, 314, nullptr, 0, nullptr, "Master");
    rack.rebuildTagIndex(true);
    rack.setParameterValue(314 + 17 * 3, intToParam(kReverb));
    rack.setParameterValue(314 + 17 * 3 + 1, 1.0f);
    rack.setParameterValue(314 + 17 * 3 + 2, 0.25f);
    EXPECT_EQ(rack.getShownKind(3), kReverb);
    XjString text;
    rack.getKindMenu(3)->getCurrentText(text);
    EXPECT_STREQ(text.getText(), getEffectTypeMenuName(kReverb));
    EXPECT_EQ(shownSliders(rack, 3), getEffectParamCount(kReverb));
    EXPECT_FLOAT_EQ(rack.getParameterSlider(3, 0)->getValue(), 0.25f);
    EXPECT_EQ(rack.getOnButton(3)->getValue(), 1.0f);
    // A kind id outside the table shows an empty slot.
    rack.setParameterValue(314 + 17 * 3, intToParam(500));
    EXPECT_EQ(rack.getShownKind(3), 0);
    EXPECT_EQ(shownSliders(rack, 3), 0);
    EXPECT_TRUE(end.order.empty()) << "engine values go nowhere up the chain";
}

TEST(EffectsRackPaneTest, ASlotGivenAKindDrawsItsRowAlone)
{
    RackChainEnd end;
    CFrame frame(CRect(0, 0, 1160, 670), nullptr);
    auto* rack = new EffectsRackPane(200, 110, &end, 314, nullptr, 0, nullptr, "Master");
    frame.addView(rack);
    rack->rebuildTagIndex(true);
    auto empty = frame.renderToImage();
    ASSERT_NE(empty, nullptr);
    rack->setParameterValue(314 + 17, intToParam(kReverb));
    auto shown = frame.renderToImage();
    const int rowTop = 110 + EffectsRackPane::kFirstRowY + EffectsRackPane::kRowSpacing - 30;
    EXPECT_GT(differingPixels(*empty, *shown, CRect(200, rowTop, 1160, rowTop + EffectsRackPane::kRowSpacing)), 200)
        << "slot 2's row shows the reverb's name and controls";
    EXPECT_EQ(differingPixels(*empty, *shown, CRect(200, rowTop + EffectsRackPane::kRowSpacing, 1160, 670)), 0);
    EXPECT_EQ(differingPixels(*empty, *shown, CRect(200, 0, 1160, rowTop)), 0);
    const std::string path = std::string(NIMBRA_BUILD_DIR) + "/effects-rack-pane.png";
    EXPECT_TRUE(shown->savePng(path));
    frame.removeView(rack, false);
    delete rack;
}
