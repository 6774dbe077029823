// The effect rack editors: the Multi page's five racks and the ids they edit, a kind chosen in a slot's
// menu (kind, switch, the kind's defaults and its default preset), and engine values showing a slot's kind
// (drawn headless: the row of a slot given a kind shows its controls, the other rows stay as they were);
// over a real part engine: rows dragged by their end margins exchange slots (one undo step, part 0 too),
// a drag from a row's middle or onto itself changes nothing, rack presets saved and loaded with their
// name, and the meter scales against their point tables.

#include "gui/panes/effects/EffectKindMenu.h"
#include "gui/panes/effects/EffectsPaneGroup.h"
#include "gui/panes/effects/EffectsRackPane.h"
#include "gui/panes/effects/EffectKindLayout.h"
#include "gui/panes/effects/EffectMeterScales.h"
#include "gui/panes/common/PartEditorIds.h"
#include "gui/panes/tests/PaneDataFolderTest.h"
#include "gui/panes/effects/tests/RackSlotSetting.h"

#include "effects/rack/EffectTypeRegistry.h"
#include "engine/part/PartParamLayout.h"
#include "engine/part/SynthEngine.h"
#include "engine/part/UndoManager.h"
#include "engine/part/XjEngine.h"
#include "foundation/ChoiceValues.h"
#include "foundation/XjArray.h"
#include "foundation/XjString.h"
#include "gui/toolkit/core/GOCanvas.h"
#include "gui/toolkit/menus/GOHierMenu.h"
#include "gui/toolkit/controls/GOOnOffButton.h"
#include "gui/toolkit/controls/GOSlider.h"
#include "gui/panes/tests/PaneImages.h"
#include "platform/gui/CDrawContext.h"
#include "platform/gui/CFrame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <string>
#include <memory>
#include <vector>

namespace
{
constexpr int kReverb = 33;
/** A kind with all 15 parameters. */
constexpr int kFifteenParameters = 21;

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
    for (int k = 0; k < EffectsRackPane::kParamsPerSlot; ++k)
        if (CControl* control = rack.getParameterControl(s, k)) n += control->isVisible() ? 1 : 0;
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
        // With a kind of 15 parameters in every slot, every slot id from the kind of slot 0 to P14 of slot 3
        // has a control, and no control lies outside.
        for (int s = 0; s < EffectsRackPane::kSlotCount; ++s)
            rack->setParameterValue(firsts[page] + 17 * s, intToParam(kFifteenParameters));
        std::vector<int> expected;
        for (int id = firsts[page]; id < firsts[page] + 68; ++id)
        {
            const int n = (id - firsts[page]) % 17 - 2;
            CControl* control = n >= 0 ? rack->getParameterControl((id - firsts[page]) / 17, n) : nullptr;
            // A parameter the kind leaves without a control (a placeholder) edits nothing.
            if (n < 0 || (control != nullptr && control->getTag() == id)) expected.push_back(id);
        }
        EXPECT_GE(expected.size(), 4u * 15u) << "the kind's parameters nearly all have controls";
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
    EXPECT_FLOAT_EQ(rack.getParameterControl(3, 0)->getValue(), 0.25f);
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
    // The row is its picture's area: the picture lies under everything else of the row.
    const int rowTop = int(rack->getPagePicture(1)->getViewSize().top);
    const int rowBottom = int(rack->getPagePicture(1)->getViewSize().bottom);
    EXPECT_EQ(rowBottom - rowTop, EffectsRackPane::kRowSpacing);
    EXPECT_GT(differingPixels(*empty, *shown, CRect(200, rowTop, 1160, rowBottom)), 200)
        << "slot 2's row shows the reverb's name and controls";
    EXPECT_EQ(differingPixels(*empty, *shown, CRect(200, rowBottom, 1160, 670)), 0);
    EXPECT_EQ(differingPixels(*empty, *shown, CRect(200, 0, 1160, rowTop)), 0);
    const std::string path = std::string(NIMBRA_BUILD_DIR) + "/effects-rack-pane.png";
    EXPECT_TRUE(shown->savePng(path));
    frame.removeView(rack, false);
    delete rack;
}

//==============================================================================
TEST(EffectMeterScalesTest, LevelsBecomeNeedlePositionsOnEachScale)
{
    struct Case
    {
        int scale;
        float dB, position;
    };
    const Case cases[] = {
        {0, 0.0f, 0.707f},  {0, -20.0f, 0.0f}, {0, -45.0f, 0.0f},  {0, 3.0f, 1.0f},     {0, 12.0f, 1.0f},
        {0, -6.0f, 0.265f}, {1, -12.0f, 0.1f}, {3, -10.0f, 0.15f}, {2, -12.0f, 0.612f}, {2, 0.0f, 0.0f},
        {2, 5.0f, 0.0f},    {2, -20.0f, 1.0f}, {2, -60.0f, 1.0f},  {2, -5.0f, 0.296f},  {4, -3.0f, 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(EffectMeterScales::positionOf(c.scale, c.dB), c.position, 1.0e-4f) << c.scale << " " << c.dB;
    EXPECT_EQ(EffectMeterScales::positionOf(0, std::nanf("")), 0.0f);
}

namespace
{
/** The editor's part: a change that goes up sets the part engine's parameter. */
class PartChainEnd : public GOControlListener
{
public:
    PartChainEnd(XjEngine& e, int base) : engine(e), partBase(base) {}
    void valueChanged(CDrawContext*, CControl* control) override
    {
        if (control == nullptr || control->getTag() < partBase) return;
        engine.setParameter(control->getTag() - partBase, control->getValue());
        ++changes;
    }
    XjEngine& engine;
    int partBase;
    int changes = 0;
};

/** Part 0's common rack over a real part engine with an undo history, in a frame. */
class PartRackTest : public PaneDataFolderTest
{
protected:
    static constexpr int kBase = PartEditorIds::kPartBase;
    static constexpr int kLocal = 2335, kFirst = kBase + kLocal;
    static constexpr int kDistortion = 34;

    void SetUp() override
    {
        PaneDataFolderTest::SetUp();
        part = std::make_unique<SynthEngine>(nullptr, 128, kPartParameterCount, true, 0, true, 4);
        part->setUndoManager(&undo);
        end = std::make_unique<PartChainEnd>(*part, kBase);
        rack = new EffectsRackPane(200, 110, end.get(), kFirst, part.get(), kBase, nullptr, "Comm");
        frame.addView(rack);
        rack->rebuildTagIndex(true);
    }
    void TearDown() override
    {
        frame.removeView(rack, false);
        delete rack;
        part->setUndoManager(nullptr);
        part.reset();
        PaneDataFolderTest::TearDown();
    }
    /** Slot s holds kind with its first parameter at p0, as the engine tells the pane. */
    void give(int s, int kind, float p0)
    {
        giveRackSlot(*part, *rack, kBase, kLocal, s, kind, p0);
    }
    /** A left-button drag through the frame from (x, y) by dy. */
    void dragRow(double x, double y, double dy)
    {
        CPoint from(x, y), to(x, y + dy);
        frame.onMouseDown(from, kLButton);
        frame.onMouseMoved(to, kLButton);
        frame.onMouseUp(to, kLButton);
    }
    float kindOf(int s) { return float(paramToInt(part->getParameter(kLocal + 17 * s))); }
    /** The y of the middle of row s's grip. */
    static double rowMiddle(int s) { return 110 + 126 + 87 * s - 28 + 43; }

    CFrame frame{CRect(0, 0, 1160, 670), nullptr};
    UndoManager undo;
    std::unique_ptr<SynthEngine> part;
    std::unique_ptr<PartChainEnd> end;
    EffectsRackPane* rack = nullptr;
};
} // namespace

TEST_F(PartRackTest, ARowDraggedByItsMarginOntoAnotherExchangesTheSlotsInOneUndoStep)
{
    give(0, kDistortion, 0.2f);
    give(2, kReverb, 0.9f);
    EXPECT_FALSE(rack->getGrip(1)->getMouseEnabled()) << "an empty slot's row cannot be dragged";
    ASSERT_TRUE(rack->getGrip(0)->getMouseEnabled());

    // From the middle of the row nothing moves; onto itself nothing moves.
    dragRow(200 + 6 + 49 + 300, rowMiddle(0), 2 * 87);
    dragRow(200 + 6 + 49 + 10, rowMiddle(0), 30);
    EXPECT_EQ(kindOf(0), kDistortion);
    EXPECT_EQ(kindOf(2), kReverb);
    EXPECT_EQ(undo.getRecordCount(), 0);

    // The left margin of row 0 dropped on row 2: kinds, switches and parameters trade places.
    dragRow(200 + 6 + 49 + 10, rowMiddle(0), 2 * 87 + 10);
    EXPECT_EQ(kindOf(0), kReverb);
    EXPECT_EQ(kindOf(2), kDistortion);
    EXPECT_FLOAT_EQ(part->getParameter(kLocal + 2), 0.9f);
    EXPECT_FLOAT_EQ(part->getParameter(kLocal + 34 + 2), 0.2f);
    EXPECT_EQ(rack->getShownKind(0), kReverb);
    EXPECT_EQ(rack->getShownKind(2), kDistortion);
    // One step for part 0 (the first part records like any other), nothing left suppressed.
    ASSERT_EQ(undo.getRecordCount(), 1);
    EXPECT_STREQ(undo.recordAt(0)->text.getText(), "Move Effect");
    EXPECT_EQ(undo.recordAt(0)->part, 0);
    EXPECT_FALSE(undo.isSuppressed());
    // The right margin of row 2 dropped above the rack: nothing.
    dragRow(200 + 6 + 49 + 731 - 5, rowMiddle(2), -4 * 87);
    EXPECT_EQ(kindOf(2), kDistortion);
    EXPECT_EQ(undo.getRecordCount(), 1);
}

TEST_F(PartRackTest, AKindChosenForPartZeroIsOneUndoStep)
{
    choose(*rack, 1, getEffectTypeMenuName(kReverb));
    ASSERT_EQ(undo.getRecordCount(), 1);
    EXPECT_STREQ(undo.recordAt(0)->text.getText(), "Effect Kind");
    EXPECT_EQ(undo.recordAt(0)->part, 0);
    EXPECT_EQ(kindOf(1), kReverb);
    EXPECT_FALSE(undo.isSuppressed());

    // The master engine's racks record nothing.
    RackChainEnd top;
    RackEngine master;
    EffectsRackPane masterRack(0, 0, &top, 314, &master, 0, nullptr, "Master");
    choose(masterRack, 0, getEffectTypeMenuName(kReverb));
    EXPECT_EQ(undo.getRecordCount(), 1);
}

TEST_F(PartRackTest, AnEffectPresetLoadsIntoItsSlotAsOneStepOfItsOwnPart)
{
    give(1, kReverb, 0.3f);
    PresetMenuForFactoryAndUserFolders* menu = rack->getSlotPresetMenu(1);
    ASSERT_NE(menu, nullptr);
    EXPECT_NE(std::string(menu->getPresetFolder().getText()).find(std::string("Effects/") + getEffectTypeDisplayName(kReverb)),
              std::string::npos)
        << "the slot's presets are its kind's";
    EXPECT_STREQ(rack->getSlotPresetMenu(0)->getPresetFolder().getText(), "") << "no effect, no presets";
    const XjString path((folder + "/Small Hall.fxp_dvq").c_str());
    rack->saveSlotPreset(1, path);
    part->setParameter(kLocal + 17 + 2, 0.8f);
    rack->setParameterValue(kFirst + 17 + 2, 0.8f);

    // Loaded into another slot: the kind and its values arrive there, as one step of this part (part 0).
    rack->loadSlotPreset(3, path);
    EXPECT_EQ(kindOf(3), kReverb);
    EXPECT_NEAR(part->getParameter(kLocal + 51 + 2), 0.3f, 1.0e-4f);
    EXPECT_EQ(rack->getShownKind(3), kReverb);
    EXPECT_FLOAT_EQ(rack->getParameterControl(3, 0)->getValue(), part->getParameter(kLocal + 51 + 2));
    ASSERT_EQ(undo.getRecordCount(), 1);
    EXPECT_STREQ(undo.recordAt(0)->text.getText(), "Effect Preset");
    EXPECT_EQ(undo.recordAt(0)->part, 0);
    EXPECT_STREQ(rack->getSlotPresetMenu(3)->getDisplayText(), "Small Hall");
    EXPECT_FALSE(undo.isSuppressed());

    // The third part's rack records its own part, not the first one's.
    const int thirdBase = PartEditorIds::partBase(2);
    PartChainEnd third(*part, thirdBase);
    EffectsRackPane other(200, 110, &third, thirdBase + kLocal, part.get(), thirdBase, nullptr, "Comm");
    other.loadSlotPreset(2, path);
    ASSERT_EQ(undo.getRecordCount(), 2);
    EXPECT_EQ(undo.recordAt(1)->part, 2);
}

TEST_F(PartRackTest, ARackPresetSavedAndLoadedBringsBackTheSlotsAndShowsItsName)
{
    ASSERT_NE(rack->getRackPresetMenu(), nullptr);
    EXPECT_NE(std::string(rack->getRackPresetMenu()->getPresetFolder().getText()).find("Effects/Racks"), std::string::npos);
    give(0, kDistortion, 0.2f);
    give(3, kReverb, 0.7f);
    const XjString path((folder + "/Warm Room.fxr_dvq").c_str());
    rack->savePreset(path, 0);
    ASSERT_NE(rack->getRackPresetMenu()->getDisplayText(), nullptr);
    EXPECT_STREQ(rack->getRackPresetMenu()->getDisplayText(), "Warm Room");

    give(0, 0, 0.0f);
    give(3, kDistortion, 0.1f);
    rack->loadPreset(path, 0);
    EXPECT_EQ(kindOf(0), kDistortion);
    EXPECT_EQ(kindOf(3), kReverb);
    EXPECT_NEAR(part->getParameter(kLocal + 51 + 2), 0.7f, 1.0e-4f);
    EXPECT_EQ(rack->getShownKind(3), kReverb);
    ASSERT_EQ(undo.getRecordCount(), 1);
    EXPECT_STREQ(undo.recordAt(0)->text.getText(), "Effects Rack Preset");

    // A file that is no rack preset changes nothing.
    const std::string bogus = folder + "/bogus.fxr_dvq";
    FILE* f = std::fopen(bogus.c_str(), "w");
    std::fputs("<TESSELEffect/>", f);
    std::fclose(f);
    rack->loadPreset(XjString(bogus.c_str()), 0);
    EXPECT_EQ(kindOf(0), kDistortion);
    EXPECT_FALSE(undo.isSuppressed());
}

//==============================================================================
namespace
{
/** Whether every parameter of the kind is a plain knob. */
bool allKnobs(int kind)
{
    for (int n = 0; n < getEffectParamCount(kind); ++n)
        if (getEffectParamKind(kind, n) != 0) return false;
    return true;
}
/** The first kind with count parameters, the header slider as given and only knobs; 0 when none. */
int findKind(int count, bool header)
{
    for (int k = 1; k < kEffectTypeCount; ++k)
        if (getEffectParamCount(k) == count && (effectTypeHasHeaderSlider(k) != 0) == header && allKnobs(k)) return k;
    return 0;
}
} // namespace

TEST(EffectKindLayoutTest, KnobsFillColumnsAndFlipToASecondPageWhenTheyDoNotFit)
{
    struct Case
    {
        int count;
        bool header;
        bool flips;
        /** (parameter, column, page) of the cells that matter. */
        std::vector<std::array<int, 3>> cells;
    };
    const Case cases[] = {
        {8, false, false, {{0, 1, 0}, {7, 8, 0}}},
        {9, false, true, {{0, 1, 0}, {6, 7, 0}, {7, 1, 1}, {8, 2, 1}}},
        {9, true, false, {{0, 0, -1}, {1, 1, 0}, {8, 8, 0}}},
        {10, true, true, {{0, 0, -1}, {7, 7, 0}, {8, 1, 1}, {9, 2, 1}}},
    };
    int tried = 0;
    for (const Case& c : cases)
    {
        const int kind = findKind(c.count, c.header);
        if (kind == 0) continue;
        ++tried;
        SCOPED_TRACE(getEffectTypeDisplayName(kind));
        const EffectKindLayout layout = EffectKindLayout::of(kind);
        EXPECT_EQ(layout.flips, c.flips);
        ASSERT_EQ(int(layout.cells.size()), c.count) << "every knob has its place";
        for (const auto& [n, column, page] : c.cells)
        {
            const EffectKindLayout::Cell* cell = layout.find(n);
            ASSERT_NE(cell, nullptr) << n;
            EXPECT_EQ(cell->column, column) << n;
            EXPECT_EQ(cell->page, page) << n;
        }
    }
    EXPECT_GE(tried, 2) << "the registry has kinds of these shapes";
    EXPECT_TRUE(EffectKindLayout::of(0).cells.empty()) << "no effect has no controls";

    // Every kind: parameters in order, each at most once, within nine columns on page 0 and 1.
    for (int k = 1; k < kEffectTypeCount; ++k)
    {
        const EffectKindLayout layout = EffectKindLayout::of(k);
        int last = -1;
        for (const EffectKindLayout::Cell& cell : layout.cells)
        {
            EXPECT_GT(cell.parameter, last) << k;
            last = cell.parameter;
            EXPECT_GE(cell.column, 0) << k;
            EXPECT_LE(cell.column, 8) << k;
            EXPECT_TRUE(cell.page >= -1 && cell.page <= 1) << k;
            EXPECT_TRUE(cell.page != 1 || layout.flips) << k;
        }
        EXPECT_LT(last, std::max(getEffectParamCount(k), 0) + (layout.cells.empty() ? 1 : 0)) << k;
    }
}

TEST(EffectsRackPaneTest, AKindWithTwoPagesFlipsBetweenThemOnItsRow)
{
    const int kind = findKind(10, true) != 0 ? findKind(10, true) : findKind(9, false);
    if (kind == 0) GTEST_SKIP() << "no kind with two pages of knobs";
    RackChainEnd end;
    CFrame frame(CRect(0, 0, 1160, 670), nullptr);
    auto* rack = new EffectsRackPane(200, 110, &end, 314, nullptr, 0, nullptr, "Master");
    frame.addView(rack);
    rack->rebuildTagIndex(true);
    rack->setParameterValue(314 + 17, intToParam(kind));
    const EffectKindLayout layout = EffectKindLayout::of(kind);
    ASSERT_TRUE(layout.flips);
    const int onSecond = layout.cells.back().parameter;
    EXPECT_TRUE(rack->getFlipButton(1)->isVisible());
    EXPECT_FALSE(rack->getFlipButton(0)->isVisible()) << "an empty slot has one page";
    EXPECT_FALSE(rack->getParameterControl(1, onSecond)->isVisible());
    auto first = frame.renderToImage();
    // A click on the flip button shows the second page; the page turn edits nothing.
    CPoint at = rack->getFlipButton(1)->getViewSize().getCenter();
    frame.onMouseDown(at, kLButton);
    frame.onMouseUp(at, kLButton);
    EXPECT_EQ(rack->getShownPage(1), 1);
    EXPECT_TRUE(rack->getParameterControl(1, onSecond)->isVisible());
    EXPECT_FALSE(rack->getParameterControl(1, 1)->isVisible());
    EXPECT_TRUE(end.order.empty());
    auto second = frame.renderToImage();
    const int rowTop = 110 + EffectsRackPane::kFirstRowY + EffectsRackPane::kRowSpacing - 30;
    EXPECT_GT(differingPixels(*first, *second, CRect(200, rowTop, 1160, rowTop + EffectsRackPane::kRowSpacing)), 100);
    EXPECT_TRUE(second->savePng(std::string(NIMBRA_BUILD_DIR) + "/effects-rack-second-page.png"));
    // Another kind starts on its first page.
    rack->setParameterValue(314 + 17, intToParam(kReverb));
    EXPECT_EQ(rack->getShownPage(1), 0);
    frame.removeView(rack, false);
    delete rack;
}

//==============================================================================
// The kind menu makes its entries on first use: shown kinds (listed, in submenus after separators, not
// listed, a listed one after one not listed) draw and answer as a menu whose entries were made at once.
namespace
{
/** A kind with a name that the menu does not list; -1 when every kind is listed. */
int unlistedKind()
{
    for (int kind = 1; kind < kEffectTypeCount; ++kind)
        if (EffectKindMenu::leafOfKind(kind) < 0 && getEffectTypeDisplayName(kind)[0] != 0) return kind;
    return -1;
}

/** The leaves' texts of a menu (its entries made by the reading). */
std::vector<std::string> kindMenuLeafTexts(GOHierMenu& menu)
{
    std::vector<std::string> texts;
    for (int i = 0; i < menu.getEntryCount(); ++i)
    {
        XjString text;
        menu.getEntryText(i, text, false);
        texts.push_back(text.getText() != nullptr ? text.getText() : "");
    }
    return texts;
}

std::unique_ptr<CDrawContext> drawnKindMenu(EffectKindMenu& menu)
{
    auto image = CDrawContext::createOffscreen(170, 20);
    menu.draw(image.get());
    return image;
}
} // namespace

TEST(EffectKindMenuTest, AMenuMadeOnFirstUseShowsAndHoldsWhatAMenuMadeAtOnceDoes)
{
    const int unlisted = unlistedKind();
    ASSERT_GT(unlisted, 0);
    constexpr int kAfterSeparators = 48, kFirstInSubmenu = 1;
    const std::vector<std::vector<int>> shown = {
        {0}, {kFirstInSubmenu}, {kReverb}, {kAfterSeparators}, {unlisted}, {kReverb, unlisted}, {unlisted, kReverb},
    };
    std::vector<std::string> reference;
    {
        EffectKindMenu made(0, 0, nullptr, 10);
        made.makeEntries();
        reference = kindMenuLeafTexts(made);
        ASSERT_GT(reference.size(), 70u);
        EXPECT_EQ(reference.front(), getEffectTypeMenuName(0));
    }
    for (const std::vector<int>& kinds : shown)
    {
        std::string trace;
        for (int kind : kinds) trace += std::to_string(kind) + " ";
        SCOPED_TRACE(trace);
        EffectKindMenu made(0, 0, nullptr, 10), waiting(0, 0, nullptr, 10);
        made.makeEntries();
        for (int kind : kinds)
        {
            made.showKind(kind);
            waiting.showKind(kind);
        }
        EXPECT_EQ(waiting.getValue(), made.getValue());
        auto madeImage = drawnKindMenu(made), waitingImage = drawnKindMenu(waiting);
        EXPECT_EQ(differingPixels(*madeImage, *waitingImage, CRect(0, 0, 170, 20)), 0);
        EXPECT_FALSE(waiting.hasEntries()) << "drawing needs no entries";

        waiting.makeEntries();
        EXPECT_EQ(kindMenuLeafTexts(waiting), reference);
        EXPECT_EQ(waiting.getValue(), made.getValue());
        EXPECT_EQ(waiting.getCurrentIndex(), made.getCurrentIndex());
        EXPECT_EQ(waiting.getDisplayText() == nullptr, made.getDisplayText() == nullptr);
        XjString a, b;
        made.getCurrentText(a);
        waiting.getCurrentText(b);
        EXPECT_STREQ(a.getText(), b.getText());
        auto waitingMadeImage = drawnKindMenu(waiting);
        EXPECT_EQ(differingPixels(*madeImage, *waitingMadeImage, CRect(0, 0, 170, 20)), 0);

        // What shows is the last kind's name alone: its entry or, for a kind the menu does not list, the
        // kind's display name (a listed kind after one not listed no longer shows the earlier name).
        EffectKindMenu alone(0, 0, nullptr, 10);
        alone.showKind(kinds.back());
        auto aloneImage = drawnKindMenu(alone);
        EXPECT_EQ(differingPixels(*madeImage, *aloneImage, CRect(0, 0, 170, 20)), 0);
    }
}

TEST(EffectKindMenuTest, TheLeafOfAKindIsWhereAChoiceByItsTextLands)
{
    EffectKindMenu made(0, 0, nullptr, 10);
    made.makeEntries();
    for (int kind = 0; kind < kEffectTypeCount; ++kind)
    {
        SCOPED_TRACE(kind);
        const int leaf = EffectKindMenu::leafOfKind(kind);
        const bool found = made.selectLeafByText(getEffectTypeMenuName(kind));
        EXPECT_EQ(leaf >= 0, found);
        if (found)
        {
            EXPECT_EQ(made.getSelectedIndex(), leaf);
        }
    }
}
