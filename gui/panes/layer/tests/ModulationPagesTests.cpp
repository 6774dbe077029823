// The modulation pages over a bare part engine: the bias value's coding and the bias page's menus, the
// target menu's indexes with and without the extended set, a target of another layer, the all-layers
// switch, the source menu's layer view, the tall editor's source icons and sub-pages, its per-voice LFO
// button, the single editor's routing menu, and a routing added for a parameter shown on the layer pages.

#include "gui/panes/layer/BiasCompactPane.h"
#include "gui/panes/layer/LayerModulationPage.h"
#include "gui/panes/layer/ModMatrixPane.h"
#include "gui/panes/layer/ModulationMenus.h"
#include "gui/panes/common/PartEditorIds.h"
#include "gui/panes/layer/SingleModulationEditorPane.h"
#include "gui/panes/part/SynthEnginePane.h"
#include "gui/panes/layer/SynthVoicePane.h"
#include "gui/panes/tests/PaneImages.h"

#include "engine/modulation/ModMatrix.h"
#include "engine/modulation/ModTargetTable.h"
#include "engine/part/SynthEngine.h"
#include "foundation/ChoiceValues.h"
#include "foundation/XjString.h"
#include "gui/toolkit/core/GOCanvas.h"
#include "gui/toolkit/controls/GOOnOffButton.h"
#include "gui/toolkit/menus/GOPopupMenu.h"
#include "gui/toolkit/controls/GOSlider.h"
#include "gui/toolkit/text/GOTextDisplay.h"
#include "gui/toolkit/panes/TabbedPane.h"
#include "platform/gui/CDrawContext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Tests address the engine by part-local number and the pages by editor tag. The two differ by
// kBase, so a page tag minus kBase is what getParameter expects.
constexpr int kPart = 2;
const int kBase = PartEditorIds::partBase(kPart);

/** The editor's place in the chain: what reaches it is set on the part. */
class RoutingChainEnd : public GOControlListener
{
public:
    explicit RoutingChainEnd(XjEngine& p) : part(p) {}
    // Records the change first and then sets it on the part. Nothing is shown back on a page, so a
    // test that wants a page to follow the engine calls setParameterValue itself.
    void valueChanged(CDrawContext*, CControl* control) override
    {
        seen.push_back({control->getTag(), control->getValue()});
        // A tag below the part's range, such as the -1 of an unbound value slider, would give a
        // negative parameter number, so it is recorded but not passed on.
        if (control->getTag() >= kBase) part.setParameter(control->getTag() - kBase, control->getValue());
    }
    XjEngine& part;
    std::vector<std::pair<int, float>> seen;
};

// The part is declared before the chain end, because the chain end keeps a reference to it and
// must be built after it and destroyed before it.
class ModulationPages : public ::testing::Test
{
protected:
    ModulationPages() : top(part) {}
    /** Routes source key to target key in slot s through the parameters. */
    void route(int s, const char* source, const char* target)
    {
        ModMatrix& m = part.getModMatrix();
        // Source and target are stored as index + 1, which leaves 0 to mean no source or no
        // target. The writes go straight to the part, so a page shown in the test has to be told
        // separately.
        part.setParameter(RoutingIds::base(s), intToParam(m.indexOfSourceName(source) + 1));
        part.setParameter(RoutingIds::base(s) + RoutingIds::kTarget, intToParam(m.indexOfTargetName(target, false) + 1));
    }
    // Gives the matrix's own zero-based index. Add 1 before comparing it with the stored target
    // parameter.
    int registered(const char* target) { return part.getModMatrix().indexOfTargetName(target, false); }

    SynthEngine part{nullptr, 128, 2936, true, 0, true, 4};
    RoutingChainEnd top;
};
} // namespace

// The table's values fit key / 254 - 0.0001 on the left and key / 254 + 0.5001 on the right, held
// to 0 to 1. Left 60 gives 0.2362205 - 0.0001 = 0.2361205, and right 60 gives 0.7363205. The small
// offsets keep the sides apart at the middle: left 127 is 0.4999 and right 0 is 0.5001.
TEST(BiasCoding, KeysAndSidesTravelAsOneValue)
{
    struct Case
    {
        int key;
        bool right;
        float value;
        int readKey;
    };
    // Left keys 1 to 3 and Right key 126 read back one key off: the page shows what it decodes.
    const Case cases[] = {
        {60, false, 0.23612048f, 60}, {60, true, 0.7363205f, 60}, {0, false, 0.0f, 0},     {0, true, 0.5001f, 0},
        {1, false, 0.003837008f, 0},  {3, false, 0.011711024f, 2}, {4, false, 0.015648032f, 4}, {126, true, 0.99616301f, 127},
        {127, true, 1.0f, 127},       {127, false, 0.49989998f, 127},
    };
    for (const Case& c : cases)
    {
        const float v = BiasCompactPane::encode(c.key, c.right);
        EXPECT_NEAR(v, c.value, 1e-6f) << c.key << (c.right ? " right" : " left");
        // Both outputs start at values the case does not expect, an impossible key and the
        // opposite side, so a decode that left one of them unwritten would fail.
        int key = -1;
        bool right = !c.right;
        BiasCompactPane::decode(v, key, right);
        EXPECT_EQ(key, c.readKey) << c.key;
        EXPECT_EQ(right, c.right) << c.key;
    }
    char name[16];
    // Octaves are counted so that key 60 is C4: the octave is key / 12 - 1. Key 0 gives -1, and
    // key 127 gives 10 - 1 = 9 with remainder 7, which is G.
    BiasCompactPane::noteName(60, name, sizeof(name));
    EXPECT_STREQ(name, "C4");
    BiasCompactPane::noteName(0, name, sizeof(name));
    EXPECT_STREQ(name, "C-1");
    BiasCompactPane::noteName(127, name, sizeof(name));
    EXPECT_STREQ(name, "G9");
}

// Covers both directions: menu choices travel through the chain end into the part, and a value
// handed to the page moves its menus.
TEST_F(ModulationPages, TheBiasPageSendsItsKeyAndSideAndShowsTheEngines)
{
    // The second argument is the zero-based bias number, so this is the page of the third bias,
    // and its key entry comes from keyId(2).
    BiasCompactPane page(kBase, 2, 0, 0, &top);
    const int br = kBase + BiasCompactPane::keyId(2);
    // Key C4 (entry 127 - 60) on the left side.
    page.getSideMenu()->setCurrentIndex(1, 0);
    page.valueChanged(nullptr, page.getSideMenu());
    // The key menu runs downwards from key 127 at entry 0, so a key's entry is 127 - key and C4
    // stands at 67.
    page.getKeyMenu()->setCurrentIndex(127 - 60, 0);
    page.valueChanged(nullptr, page.getKeyMenu());
    ASSERT_FALSE(top.seen.empty());
    EXPECT_EQ(top.seen.back().first, br);
    // The part is read at the literal number 2480, which also checks that keyId(2) leads to that
    // parameter.
    EXPECT_NEAR(part.getParameter(2480), 0.23612048f, 1e-6f);
    // An engine value selects side and key.
    page.setParameterValue(br, BiasCompactPane::encode(72, true));
    EXPECT_EQ(page.shownKey(), 72);
    EXPECT_TRUE(page.shownRight());
    XjString text;
    page.getKeyMenu()->getCurrentText(text);
    EXPECT_STREQ(text.getText(), "C5");
    // The 4X switch edits its own parameter.
    EXPECT_EQ(page.getFourX()->getTag(), kBase + 2488);
}

// Two panes that differ just in the extended flag are compared, so a difference in their indexes
// comes from the entries which the plain one leaves out.
TEST_F(ModulationPages, TargetMenuIndexesFollowTheExtendedSet)
{
    // The panes are given no value slider, since this test looks at the menu's entries and not at
    // what a choice binds.
    GOHorizSlider* none = nullptr;
    ModTargetMenuPane full(0, 0, kBase + 1696, kBase, none, 0, &part, true, CColor(), CColor(), 162, &top);
    ModTargetMenuPane plain(0, 0, kBase + 1696, kBase, none, 0, &part, false, CColor(), CColor(), 162, &top);
    EXPECT_EQ(plain.menuIndexForTarget("A tuneFine", false), 2);
    EXPECT_EQ(plain.menuIndexForTarget("A modint", false), 3) << "three hidden entries before it are not counted";
    // The same key has index 3 in the plain menu and 6 in the full one. An index is therefore
    // valid for one menu only and must be looked up by key, not carried over.
    EXPECT_EQ(full.menuIndexForTarget("A modint", false), 6);
    for (const char* name : {"Unison Detune", "LFO7 Rate"})
    {
        bool inPlain = false, inFull = false;
        // The search stops at the all-layers entry, because what stands from there on is a command
        // and not a target.
        for (int i = 0; i < plain.allLayersIndex(); ++i)
        {
            XjString entry;
            plain.getMenu()->getEntryText(i, entry, true);
            // A null text is turned into an empty string first, since building a std::string from
            // a null pointer is undefined.
            inPlain = inPlain || std::string(entry.getText() ? entry.getText() : "") == name;
        }
        for (int i = 0; i < full.allLayersIndex(); ++i)
        {
            XjString entry;
            full.getMenu()->getEntryText(i, entry, true);
            inFull = inFull || std::string(entry.getText() ? entry.getText() : "") == name;
        }
        EXPECT_FALSE(inPlain) << name;
        EXPECT_TRUE(inFull) << name;
    }
    // Keys and indexes turn into each other; layer keys take the page's own letter.
    EXPECT_EQ(full.menuIndexForTarget("OFF", false), 0);
    EXPECT_EQ(full.menuIndexForTarget("", false), ModTargetMenuPane::kNotFound);
    // The way back from index to key must give the key that was looked up, since the key is what
    // finds the target in the engine's matrix.
    EXPECT_EQ(full.targetKeyForIndex(full.menuIndexForTarget("A freq", false)), "A freq");
    // The panes belong to layer A. With the flag false a key of layer B is not found, and with the
    // flag true the same key is matched to an entry despite its other letter.
    EXPECT_EQ(full.menuIndexForTarget("B freq", false), ModTargetMenuPane::kNotFound);
    EXPECT_GT(full.menuIndexForTarget("B freq", true), 0);
    EXPECT_EQ(full.menuIndexForTarget("LFO2 rate", true), full.menuIndexForTarget("LFO2 rate", false))
        << "a part target matches in both passes";
    // The two kinds of failure differ. A key without a layer letter that is not listed gives
    // kNotFound, while a key with another layer's letter gives 0 when the flag is true.
    EXPECT_EQ(full.menuIndexForTarget("unknown", true), ModTargetMenuPane::kNotFound);
    EXPECT_EQ(full.menuIndexForTarget("C unknown", true), 0) << "an unlisted key of another layer";
    EXPECT_EQ(full.menuIndexForTarget("no such key", false), ModTargetMenuPane::kNotFound);
}

// Drives one matrix row through its target menu and follows what reaches the part and which
// parameter the row's value slider edits afterwards.
TEST_F(ModulationPages, ARowRoutesItsChoicesAndBindsTheTargetValue)
{
    ModMatrixPane page(0, 0, kBase, &top, &part, 0, true, nullptr, nullptr);
    const ModMatrixPane::Row& row = page.getRow(13);
    const int base = kBase + RoutingIds::base(13);
    // A slot's source parameter sits at the slot's base itself. The value slider has tag -1 until
    // a target is chosen, so it edits nothing before that.
    EXPECT_EQ(row.source->getTag(), base);
    EXPECT_EQ(row.depth->getTag(), base + RoutingIds::kDepth);
    EXPECT_EQ(row.value->getTag(), -1);

    // Cutoff chosen in the target menu: the routing's target is set and the value slider edits the cutoff.
    ModTargetMenuPane& target = *row.target;
    // The index is looked up by key because it depends on which entries the menu lists.
    const int cutoff = target.menuIndexForTarget("A freq", false);
    target.getMenu()->setCurrentIndex(cutoff, 0);
    target.valueChanged(nullptr, target.getMenu());
    // The stored number is the matrix's index + 1 and not the menu's index. The two orders are
    // separate, so the menu has to translate its choice.
    EXPECT_EQ(paramToInt(part.getParameter(RoutingIds::base(13) + 1)), registered("A freq") + 1);
    // The slider takes the target parameter's own tag, moved into the editor's numbering by kBase,
    // so dragging it edits the cutoff directly.
    EXPECT_EQ(row.value->getTag(), kBase + part.getModMatrix().getTargetParamId(registered("A freq")));

    // "Modulate All Layers" twice: on, then off again.
    for (float expected : {1.0f, 0.0f})
    {
        target.getMenu()->setCurrentIndex(target.allLayersIndex(), 0);
        target.valueChanged(nullptr, target.getMenu());
        EXPECT_EQ(part.getParameter(RoutingIds::base(13) + RoutingIds::kAllLayers), expected);
    }
    // "OFF" unbinds the value slider.
    target.getMenu()->setCurrentIndex(0, 0);
    target.valueChanged(nullptr, target.getMenu());
    EXPECT_EQ(paramToInt(part.getParameter(RoutingIds::base(13) + 1)), 0);
    EXPECT_EQ(row.value->getTag(), -1);
    // An unbound slider rests in the middle instead of keeping the last target's value.
    EXPECT_EQ(row.value->getValue(), 0.5f);
}

// One routing is looked at from two pages, layer A's and layer C's, to show that dimming depends
// on the page's layer and not on the routing.
TEST_F(ModulationPages, AnotherLayersTargetShowsDimmedUnderItsName)
{
    ModMatrixPane page(0, 0, kBase, &top, &part, 0, true, nullptr, nullptr);
    route(4, "LFO1", "C tune");
    // The route was set on the part behind the page's back, so the page is handed the stored
    // target value, as it would be when the engine reports a change.
    page.setParameterValue(kBase + RoutingIds::base(4) + RoutingIds::kTarget,
                           part.getParameter(RoutingIds::base(4) + RoutingIds::kTarget));
    const ModMatrixPane::Row& row = page.getRow(4);
    EXPECT_TRUE(row.target->showsOtherLayer());
    // The mouse is switched off so that another layer's routing can be seen here but not edited.
    EXPECT_FALSE(row.target->getMenu()->getMouseEnabled());
    // A display text replaces the selected entry's title. It must be checked for null before the
    // string comparison, because null is what a menu showing its own layer's target returns.
    ASSERT_NE(row.target->getMenu()->getDisplayText(), nullptr);
    EXPECT_STREQ(row.target->getMenu()->getDisplayText(), "Pitch Coarse");
    EXPECT_FALSE(row.source->getMouseEnabled()) << "the source menu follows its target";
    // Layer C's page shows it as its own.
    ModMatrixPane pageC(0, 0, kBase, &top, &part, 2, true, nullptr, nullptr);
    pageC.setParameterValue(kBase + RoutingIds::base(4) + RoutingIds::kTarget,
                            part.getParameter(RoutingIds::base(4) + RoutingIds::kTarget));
    EXPECT_FALSE(pageC.getRow(4).target->showsOtherLayer());
    EXPECT_EQ(pageC.getRow(4).target->getMenu()->getDisplayText(), nullptr);
}

TEST_F(ModulationPages, TheSourceMenuListsTheLayersOwnSourcesAndAnswersKeys)
{
    ModulationSourceMenu menu(0, 0, nullptr, -1, 152, 1);
    // Collects the titles in menu order, which lets the test ask for the first entry, count
    // repeats and search by name.
    const auto titles = [&menu]
    {
        std::vector<std::string> all;
        for (int i = 0; i < menu.getEntryCount(); ++i)
        {
            XjString t;
            menu.getEntryText(i, t, true);
            all.push_back(t.getText() != nullptr ? t.getText() : "");
        }
        return all;
    };
    const auto has = [](const std::vector<std::string>& all, const char* name)
    { return std::find(all.begin(), all.end(), name) != all.end(); };
    // The setting is static and so shared by all source menus. The test sets it explicitly rather
    // than relying on what ran before.
    ModulationSourceMenu::setExtendedSet(true);
    menu.fillSources(part.getModMatrix(), 1, true);
    std::vector<std::string> all = titles();
    EXPECT_EQ(all.front(), "OFF");
    // The title carries no layer letter, so listing all four layers' envelopes would show the same
    // title several times. A count of 1 proves that the others are left out.
    EXPECT_EQ(std::count(all.begin(), all.end(), "Amp Envelope"), 1) << "only layer B's own envelope";
    EXPECT_TRUE(has(all, "LFO8"));
    EXPECT_TRUE(has(all, "Orb"));
    // Choosing layer B's amplitude envelope: the value is its source number, the text its key.
    const int source = part.getModMatrix().indexOfSourceName("Layer B AENV") + 1;
    menu.setValue(intToParam(source));
    char text[GOHierMenu::kLearnTextSize] = {};
    // The return value says that the choice is learned by text, and the source's key is written
    // into the buffer. The key names the layer, which the title does not.
    EXPECT_EQ(menu.getLearnChoiceCount(text), GOHierMenu::kLearnedByText);
    EXPECT_STREQ(text, "Layer B AENV");
    menu.setValue(0.0f);
    menu.getLearnChoiceCount(text);
    EXPECT_STREQ(text, "OFF");

    ModulationSourceMenu::setExtendedSet(false);
    // The menu has to be filled again for the new setting to take effect, since the set is taken
    // when the sources are given.
    menu.fillSources(part.getModMatrix(), 1, true);
    all = titles();
    EXPECT_FALSE(has(all, "LFO7"));
    EXPECT_FALSE(has(all, "Orb"));
    EXPECT_TRUE(has(all, "LFO6"));
    // Put back because the setting outlives this test. The checks above are all EXPECTs, so this
    // line is reached even when one of them fails.
    ModulationSourceMenu::setExtendedSet(true);
}

// Both functions are static and work on the source's title alone, so no pane or part is needed.
TEST(TallEditorSources, IconsAndSubPagesFollowTheSourceText)
{
    struct Case
    {
        const char* text;
        int icon;
        int page;
    };
    // The sub-pages are numbered in runs: LFO n is page n, the amplitude and filter envelopes are
    // 9 and 10, Mod Envelope m is 10 + m, and Bias b is 14 + b. Bias 8 is thus page 22. The other
    // sources share page 0, and an unknown text gives icon -1.
    const Case cases[] = {
        {"Random Unipolar", 6375, 0}, {"Constant Bipolar", 48206, 0}, {"Constant", 6384, 0},
        {"LFO3", 6364, 3},            {"LFO8", 6364, 8},             {"Amp Envelope", 6359, 9},
        {"Filter Envelope", 6359, 10}, {"Mod Envelope1", 6359, 11},   {"Mod Envelope4", 6359, 14},
        {"Bias 1", 6402, 15},          {"Bias 8", 6402, 22},          {"Velocity", 6373, 0},
        {"Aftertouch", 6356, 0},       {"User CC", 6372, 0},          {"Morphing Source", 6365, 0},
        {"Nothing known", -1, 0},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(SingleModulationEditorTallPane::iconForSource(c.text), c.icon) << c.text;
        EXPECT_EQ(SingleModulationEditorTallPane::subPageForSource(c.text), c.page) << c.text;
    }
}

TEST_F(ModulationPages, TheTallEditorShowsARoutingsSourceAndItsBiasPage)
{
    SingleModulationEditorTallPane tall(0, 0, kBase, &top, &part, 0, true);
    EXPECT_STREQ(tall.getTitle(), "---");
    EXPECT_EQ(tall.getShownSlot(), -1);
    route(6, "Bias3", "A tune");
    // The routing is named by its first parameter number and not by its slot, so the editor has to
    // work the slot back out of it.
    tall.showParameterRouting(RoutingIds::base(6));
    EXPECT_EQ(tall.getShownSlot(), 6);
    EXPECT_STREQ(tall.getTitle(), "Bias 3");
    EXPECT_EQ(tall.getIconId(), 6402);
    // The sub-pages count biases from 0, so the third bias stands two after the first bias page.
    EXPECT_EQ(tall.getSubPages()->getCurrentIndex(), SingleModulationEditorTallPane::kFirstBiasPage + 2);
    // The bias page shows the engine's key and side.
    tall.setParameterValue(kBase + BiasCompactPane::keyId(2), BiasCompactPane::encode(48, false));
    EXPECT_EQ(tall.getBiasPage(2)->shownKey(), 48);
    EXPECT_FALSE(tall.getBiasPage(2)->shownRight());
    tall.broadcast(1);
    EXPECT_EQ(tall.getSubPages()->getCurrentIndex(), 0);
}

// The parameter holds a zero-based LFO number, so 7 is LFO 8, and 999 stands for no per-voice LFO.
// The button turns that number into on and off and back again.
TEST_F(ModulationPages, ThePolyButtonNamesLfoEightAsThePerVoiceLfo)
{
    SingleModulationEditorTallPane tall(0, 0, kBase, &top, &part, 0, true);
    const int tag = kBase + SingleModulationEditorTallPane::kPolyLfoId;
    tall.setParameterValue(tag, intToParam(999));
    EXPECT_EQ(tall.getPolyButton()->getValue(), 0.0f);
    tall.setParameterValue(tag, intToParam(7));
    EXPECT_EQ(tall.getPolyButton()->getValue(), 1.0f);
    tall.getPolyButton()->setValue(0.0f);
    tall.valueChanged(nullptr, tall.getPolyButton());
    // Switching off writes 999 and not 0, because 0 would name the first LFO.
    EXPECT_EQ(paramToInt(part.getParameter(2503)), 999);
    tall.getPolyButton()->setValue(1.0f);
    tall.valueChanged(nullptr, tall.getPolyButton());
    EXPECT_EQ(paramToInt(part.getParameter(2503)), 7);
}

TEST_F(ModulationPages, TheRoutingMenuListsThisLayersRoutingsAndAddsAndRemoves)
{
    route(0, "LFO1", "A tune");
    // This routing belongs to layer C and is there to be left out of layer A's menu, while its
    // slot still counts as taken.
    route(2, "LFO2", "C tune");
    route(5, "Velo", "A freq");
    SingleModulationEditorPane editor(0, 0, kBase, &top, &part, 0, true, 189, CColor(), CColor(), 70);
    editor.rebuildRoutingMenu();
    GOMappedPopupMenu& menu = *editor.getRoutingMenu();
    // Three entries stand before the routings, followed by slots 0 and 5. Slot 2 is missing
    // because its target is on layer C.
    ASSERT_EQ(menu.getEntryCount(), 5);
    // A routing's key is its slot + 3, so slot 0 has key 3 and slot 5 has key 8. Keys stay tied to
    // slots even though the entries are packed without gaps.
    EXPECT_EQ(menu.keyAt(3), 3);
    EXPECT_EQ(menu.keyAt(4), 8);
    char title[256] = {};
    menu.getEntryTitleByKey(8, title);
    EXPECT_STREQ(title, "Velocity -> Cutoff");

    // A new routing takes the first free slot; removing it clears its source and target.
    menu.setCurrentIndex(SingleModulationEditorPane::kNewRouting, 0);
    editor.valueChanged(nullptr, &menu);
    EXPECT_EQ(editor.getRoutingBase(), RoutingIds::base(1));
    menu.setCurrentIndex(8, 0);
    editor.valueChanged(nullptr, &menu);
    EXPECT_EQ(editor.getRoutingBase(), RoutingIds::base(5));
    EXPECT_EQ(editor.getDepthSlider()->getTag(), kBase + RoutingIds::base(5) + RoutingIds::kDepth);
    // Removal acts on the routing being edited, so slot 5 has to be chosen before this.
    menu.setCurrentIndex(SingleModulationEditorPane::kRemoveRouting, 0);
    editor.valueChanged(nullptr, &menu);
    EXPECT_EQ(paramToInt(part.getParameter(RoutingIds::base(5))), 0);
    EXPECT_EQ(paramToInt(part.getParameter(RoutingIds::base(5) + RoutingIds::kTarget)), 0);
}

TEST_F(ModulationPages, ARoutingAddedForAParameterShowsOnTheLayersPages)
{
    // No LFO is marked as the per-voice one, which gives the added routing a known starting state.
    part.setParameter(2503, intToParam(999));
    KestrinEnginePane editor(kPart, &part, &top);
    auto* layerA = dynamic_cast<SynthVoicePane*>(editor.getPage(SynthEnginePane::kLayerAPage));
    auto* layerB = dynamic_cast<SynthVoicePane*>(editor.getPage(SynthEnginePane::kLayerAPage + 1));
    ASSERT_NE(layerA, nullptr);
    ASSERT_NE(layerB, nullptr);
    // layerBase is in the editor's numbering. Taking kBase off gives the part-local number that
    // addModulation and the matrix lookup expect.
    const int cutoff = PartEditorIds::layerBase(kPart, 0) - kBase + 303;
    ASSERT_TRUE(editor.addModulation(cutoff, 0));
    // Applied before the matrix is searched, so that the slot is looked up in a part with no
    // parameter changes still waiting.
    part.applyDeferredParameters();
    const int slot = part.getModMatrix().findSlotForParam(cutoff, 0, true);
    // The slot is used as a row number below, so the test must stop here if none was found.
    ASSERT_GE(slot, 0);
    EXPECT_EQ(layerA->getModulationGroup()->getEditor()->getRoutingBase(), RoutingIds::base(slot));
    SingleModulationEditorTallPane* tall = layerA->getModulationPage()->getTallEditor();
    EXPECT_EQ(tall->getShownSlot(), slot);
    // The new routing comes with an LFO as its source, so the tall editor opens at the first LFO
    // page.
    EXPECT_EQ(tall->getSubPages()->getCurrentIndex(), SingleModulationEditorTallPane::kFirstLfoPage);
    const ModMatrixPane::Row& row = layerA->getModulationPage()->getMatrix()->getRow(slot);
    EXPECT_EQ(row.value->getTag(), kBase + cutoff);
    // The matrix rows are shared by the layers, so layer B's page lists the slot too, marked as
    // another layer's. Its tall editor keeps to its own layer and stays without a slot.
    EXPECT_TRUE(layerB->getModulationPage()->getMatrix()->getRow(slot).target->showsOtherLayer());
    EXPECT_EQ(layerB->getModulationPage()->getTallEditor()->getShownSlot(), -1) << "layer B does not show it";
}

TEST_F(ModulationPages, AnOpenTargetMenuIsNotRebuiltUnderItsPopup)
{
    ModMatrixPane page(0, 0, kBase, &top, &part, 0, true, nullptr, nullptr);
    ModTargetMenuPane& target = *page.getRow(3).target;
    const int targetTag = kBase + RoutingIds::base(3) + RoutingIds::kTarget;
    const CPoint at(0, 0);
    target.mouseClicked(target.getMenu(), 0, 0, at); // the popup opens
    // Kept to compare addresses: a rebuilt menu would have replaced the submenu that the open
    // popup is showing.
    GOHierMenu* shownGroup = target.getMenu()->getSubMenu(0);
    route(3, "LFO1", "A freq");
    page.setParameterValue(targetTag, part.getParameter(RoutingIds::base(3) + RoutingIds::kTarget));
    // The popup still reads the entries it shows (a sanitized build sees any that were freed).
    EXPECT_EQ(target.getMenu()->getSubMenu(0), shownGroup);
    ASSERT_NE(shownGroup->getItem(0), nullptr);
    EXPECT_EQ(shownGroup->getItem(0)->getTitle(), "Pitch Coarse");
    target.mouseClicked(target.getMenu(), 0, 1, at); // and closes
    // The value is given once more after the popup has closed, and this time the selection must
    // follow it.
    page.setParameterValue(targetTag, part.getParameter(RoutingIds::base(3) + RoutingIds::kTarget));
    EXPECT_EQ(target.getMenu()->getSelectedIndex(), target.menuIndexForTarget("A freq", false));
}

TEST_F(ModulationPages, EveryDisplayTableKeyNamesATargetOfThePartOnEveryLayer)
{
    const ModMatrix& m = part.getModMatrix();
    for (int t = 0; t < ModTargetTable::count(); ++t)
    {
        const ModTargetTableEntry& e = ModTargetTable::entry(t);
        // Looking a name up must lead back to the entry it came from. If two entries shared a
        // name, one lookup could not return both positions and the check would fail for one of
        // them.
        EXPECT_EQ(ModTargetTable::indexOfName(e.name), t) << "display names are unique: " << e.name;
        if (!ModTargetTable::isLayerKey(e.key))
        {
            // A key without a layer letter names one target of the whole part, so a single lookup
            // is enough.
            EXPECT_GE(m.indexOfTargetName(e.key, false), 0) << e.key;
            continue;
        }
        for (char letter : {'A', 'B', 'C', 'D'})
        {
            std::string key = e.key;
            // The first character of a layer key is its layer letter, so replacing it gives the
            // same target on each of the four layers.
            key[0] = letter;
            EXPECT_GE(m.indexOfTargetName(key.c_str(), false), 0) << key;
        }
    }
}

TEST_F(ModulationPages, ASourceMenuMakesItsEntriesWhenFirstDrawnAndAnswersAsAMadeOneBefore)
{
    // One menu makes its entries at once (read through getEntryCount), the other waits; over keys of a
    // listed source, "OFF", another layer's source and a key past the sources, both answer alike before
    // and after the waiting one is drawn, and draw the same pixels.
    const ModMatrix& matrix = part.getModMatrix();
    const int own = matrix.indexOfSourceName("Layer B AENV") + 1, other = matrix.indexOfSourceName("Layer C AENV") + 1;
    // The index has 1 added, so a result above 0 proves that the name was found. Otherwise the
    // loop would repeat the "OFF" case without notice.
    ASSERT_GT(own, 0);
    ASSERT_GT(other, 0);
    for (bool extended : {true, false})
        for (int key : {0, own, other, matrix.indexOfSourceName("LFO7") + 1, matrix.getSourceCount() + 5})
        {
            SCOPED_TRACE(std::to_string(key) + (extended ? " extended" : ""));
            ModulationSourceMenu::setExtendedSet(extended);
            ModulationSourceMenu made(0, 0, nullptr, -1, 152, 1), waiting(0, 0, nullptr, -1, 152, 1);
            made.fillSources(matrix, 1, true);
            waiting.fillSources(matrix, 1, true);
            // The set is the one of the moment the sources are given.
            ModulationSourceMenu::setExtendedSet(!extended);
            // This call makes the entries of the first menu, and it comes before the values are
            // set so that the two menus receive the same value in different states.
            EXPECT_GT(made.getEntryCount(), 10);
            for (ModulationSourceMenu* menu : {&made, &waiting}) menu->setValue(intToParam(key));
            EXPECT_TRUE(waiting.hasEntriesToMake());
            // Gathers the answers as strings, so that one comparison covers them all. It stays
            // away from getEntryCount, which would make the waiting menu's entries and spoil the
            // check after it.
            const auto answers = [&](ModulationSourceMenu& menu)
            {
                XjString current;
                menu.getCurrentText(current);
                char learn[GOHierMenu::kLearnTextSize] = {}, title[256] = {}, ownTitle[256] = {};
                menu.getLearnChoiceCount(learn);
                menu.getEntryTitle(key, title);
                menu.getEntryTitle(own, ownTitle);
                return std::vector<std::string>{current.getText() != nullptr ? current.getText() : "", learn, title,
                                                ownTitle, std::to_string(menu.getSelectedIndex()),
                                                std::to_string(menu.getValue())};
            };
            EXPECT_EQ(answers(waiting), answers(made));
            EXPECT_TRUE(waiting.hasEntriesToMake()) << "answered without its entries";
            auto madeImage = CDrawContext::createOffscreen(160, 24), waitingImage = CDrawContext::createOffscreen(160, 24);
            made.draw(madeImage.get());
            waiting.draw(waitingImage.get());
            // Drawing is what makes the entries. From here on both menus hold real entries, and
            // the answers are compared a second time.
            EXPECT_FALSE(waiting.hasEntriesToMake());
            EXPECT_EQ(differingPixels(*madeImage, *waitingImage, CRect(0, 0, 160, 24)), 0);
            EXPECT_EQ(answers(waiting), answers(made));
            // The counts must agree before the loop, since it reads both menus by the same index.
            ASSERT_EQ(waiting.getEntryCount(), made.getEntryCount());
            for (int i = 0; i < made.getEntryCount(); ++i)
            {
                XjString a, b;
                made.getEntryText(i, a, true);
                waiting.getEntryText(i, b, true);
                EXPECT_STREQ(a.getText(), b.getText()) << i;
                EXPECT_EQ(made.keyAt(i), waiting.keyAt(i)) << i;
            }
            EXPECT_EQ(waiting.getCurrentIndex(), made.getCurrentIndex());
        }
    ModulationSourceMenu::setExtendedSet(true);
}
