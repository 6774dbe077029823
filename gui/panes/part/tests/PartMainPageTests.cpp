// The part's Main page and a layer's Edit page alone: the page's own rules (glide taper, gain table,
// octave for every layer, the all-layers glide button, the indicators) and the tags their controls send.

#include "gui/panes/layer/LayerPane.h"
#include "gui/panes/common/PartEditorIds.h"
#include "gui/panes/part/PartMainPage.h"
#include "gui/panes/part/SynthEnginePane.h"
#include "gui/panes/layer/SynthVoicePane.h"

#include "foundation/ChoiceValues.h"
#include "foundation/XjString.h"
#include "gui/toolkit/controls/GOOnOffButton.h"
#include "gui/toolkit/menus/GOPopupMenu.h"
#include "gui/toolkit/controls/GORadioButtons.h"
#include "gui/toolkit/controls/GOSlider.h"
#include "gui/toolkit/controls/SimpleCurveEditor.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace
{
namespace ids = PartEditorIds;

/** The part editor's place in the chain: keeps what reached it. */
class MainPageChainEnd : public GOControlListener
{
public:
    // Control changes end here in place of a real editor. Each send is recorded twice: its newest
    // value by tag, and its tag in sequence, so a test can check both what was sent and how often
    // or in what order.
    void valueChanged(CDrawContext*, CControl* control) override
    {
        last[control->getTag()] = control->getValue();
        order.push_back(control->getTag());
    }
    // Indexing a tag that never arrived creates it with the value 0. Where the question is whether
    // anything was sent at all, look at order instead.
    std::map<int, float> last;
    std::vector<int> order;
};

// The page is built without an editor or window, so a test plays both neighbours: move() acts as
// the user below, setParameterValue() as the engine above, and top catches what the page sends up.
class MainPage : public ::testing::Test
{
protected:
    static constexpr int kPart = 2;
    int partTag(int local) const { return ids::partBase(kPart) + local; }
    int layerTag(int layer, int local) const { return ids::layerBase(kPart, layer) + local; }
    /** A user change of control to value. */
    void move(CControl* control, float value)
    {
        // The control must hold the new value before the page is told, because the page is handed
        // only the control and reads the value from it. The direct call to valueChanged takes the
        // place of a mouse action.
        control->setValue(value);
        page.valueChanged(nullptr, control);
    }

    // Declared before page, which receives its address: members are built in this order and
    // destroyed in reverse, so the listener outlives the page.
    MainPageChainEnd top;
    PerPartMainPane page{kPart, nullptr, &top};
};
} // namespace

TEST_F(MainPage, TheGlideTimeSliderIsTaperedBothWays)
{
    // The points lie on two straight lines that meet at slider 0.5: below it the value is half the
    // slider (0.2 gives 0.1), above it 0.25 + 1.5 * (slider - 0.5), so 0.7 gives 0.25 + 0.3 = 0.55
    // and 1.0 gives 1.0.
    const struct
    {
        float slider, value;
    } law[] = {{0.0f, 0.0f}, {0.2f, 0.1f}, {0.5f, 0.25f}, {0.7f, 0.55f}, {1.0f, 1.0f}};
    for (const auto& c : law)
    {
        move(page.getGlideTimeSlider(), c.slider);
        ASSERT_EQ(top.order.size(), 1u) << "only the mapped value goes up";
        EXPECT_NEAR(top.last[partTag(PerPartMainPane::kGlideTime)], c.value, 1e-5f) << c.slider;
        // Cleared before the engine's value goes in: if the page sent that value back up, the next
        // round would count two sends instead of one.
        top.order.clear();
        page.setParameterValue(partTag(PerPartMainPane::kGlideTime), c.value);
        EXPECT_NEAR(page.getGlideTimeSlider()->getValue(), c.slider, 1e-5f) << c.value;
    }
    // A value above the range stops at the slider's end; the upper line continued to 2.0 would
    // give about 1.67.
    EXPECT_FLOAT_EQ(PerPartMainPane::glideValueToSlider(2.0f), 1.0f);
}

TEST_F(MainPage, TheOctaveGoesToEveryLayerAndThenToLayerA)
{
    page.getOctaveMenu()->setCurrentIndex(1, 0); // "+1"
    page.valueChanged(nullptr, page.getOctaveMenu());
    // Five sends for four tags: layer A's octave goes out first as one of the layers and again
    // last under the menu's own tag, which is the same number. Comparing the whole vector fixes
    // the order as well.
    const std::vector<int> expected = {layerTag(0, 12), layerTag(1, 12), layerTag(2, 12), layerTag(3, 12),
                                       partTag(PerPartMainPane::kLayerAOctave)};
    EXPECT_EQ(top.order, expected);
    for (int l = 0; l < 4; ++l) EXPECT_EQ(paramToInt(top.last[layerTag(l, 12)]), 1);
    EXPECT_EQ(partTag(PerPartMainPane::kLayerAOctave), layerTag(0, 12)) << "the menu's own tag is layer A's";
}

TEST_F(MainPage, TheAllLayersGlideButtonSetsEveryLayerAndShowsAnyLayerGliding)
{
    move(page.getAllLayersGlideButton(), 1.0f);
    // Four sends, one for each layer, so the button sends nothing under a tag of its own.
    ASSERT_EQ(top.order.size(), 4u);
    for (int l = 0; l < 4; ++l)
    {
        EXPECT_FLOAT_EQ(top.last[layerTag(l, PerPartMainPane::kLayerGlide)], 1.0f);
        // No engine answers in this test, so the page itself must have set the four layer buttons.
        EXPECT_FLOAT_EQ(page.getLayerGlideButton(l)->getValue(), 1.0f);
    }
    top.order.clear();
    // The button shows whether at least one layer glides, so it goes off only after all four are
    // off. These calls come after the clear, so the empty check at the end covers them too.
    for (int l = 0; l < 4; ++l) page.setParameterValue(layerTag(l, PerPartMainPane::kLayerGlide), 0.0f);
    EXPECT_FLOAT_EQ(page.getAllLayersGlideButton()->getValue(), 0.0f);
    // One layer turned on by the engine: the button shows it and nothing is sent.
    page.setParameterValue(layerTag(2, PerPartMainPane::kLayerGlide), 1.0f);
    EXPECT_FLOAT_EQ(page.getAllLayersGlideButton()->getValue(), 1.0f);
    EXPECT_TRUE(top.order.empty());
}

TEST_F(MainPage, TheGainMenuWritesDecibelsAndSendsTheTableValue)
{
    GOPopupMenu& gain = *page.getGainMenu();
    // A wrong count stops the test here, before entries are picked by number. Entry n stands for n
    // - 24 decibels: entry 0 is -24, entry 24 is 0 and entry 34 is +10.
    ASSERT_EQ(gain.getEntryCount(), PerPartMainPane::kGainEntries);
    const struct
    {
        int entry;
        const char* text;
        float value;
    } table[] = {{0, " -24 db", 0.178f}, {23, " -1 db", 0.708f}, {24, " 0 db", 0.75f}, {25, " +1 db", 0.794f},
                 {34, " +10 db", 1.0f}};
    for (const auto& c : table)
    {
        XjString text;
        ASSERT_TRUE(gain.getEntryText(c.entry, text, false));
        EXPECT_STREQ(text.getText(), c.text);
        gain.setCurrentIndex(c.entry, 0);
        page.valueChanged(nullptr, &gain);
        EXPECT_FLOAT_EQ(top.last[partTag(PerPartMainPane::kEngineGain)], c.value);
        // Every table value comes back to its own entry.
        gain.setCurrentIndex(0, 0);
        // The menu was put on entry 0 just before, so for the later rows the right entry can only
        // come from this value, not from the earlier selection.
        page.setParameterValue(partTag(PerPartMainPane::kEngineGain), c.value);
        EXPECT_EQ(gain.getSelectedIndex(), c.entry);
    }
    // Between two entries the nearer wins; exactly between them, the lower.
    EXPECT_EQ(PerPartMainPane::nearestGainEntry(0.74f), 24);
    // The midpoint is 0.772, equally far from entry 24 (0.75) and entry 25 (0.794).
    EXPECT_EQ(PerPartMainPane::nearestGainEntry(0.5f * (0.75f + 0.794f)), 24);
    // Values outside the table end at its first or last entry: -3 is nearest to 0.178, and 3 is
    // nearest to 1.0.
    EXPECT_EQ(PerPartMainPane::nearestGainEntry(-3.0f), 0);
    EXPECT_EQ(PerPartMainPane::nearestGainEntry(3.0f), 34);
}

TEST_F(MainPage, TheTimeScaleAndSharingIndicatorsShowAnythingButNormal)
{
    EXPECT_FALSE(page.isTimeScaleIndicatorShown());
    EXPECT_FALSE(page.isShareIndicatorShown());
    for (int entry = 0; entry < 7; ++entry)
    {
        page.setParameterValue(partTag(PerPartMainPane::kTimeScale), intToParam(entry));
        // Entry 3 is the normal time scale. The loop passes through it from 2 and on to 4, so the
        // indicator must go off and come back on again.
        EXPECT_EQ(page.isTimeScaleIndicatorShown(), entry != 3) << entry;
    }
    page.setParameterValue(partTag(PerPartMainPane::kShare), intToParam(1));
    EXPECT_TRUE(page.isShareIndicatorShown());
    page.setParameterValue(partTag(PerPartMainPane::kShare), intToParam(0));
    EXPECT_FALSE(page.isShareIndicatorShown());
}

TEST_F(MainPage, TheLayerOverviewShowsAndSendsEachLayersOnOffAndLevel)
{
    for (int l = 0; l < 4; ++l)
    {
        // Each layer gets a different level (0.1 to 0.4) and the on/off values alternate, so
        // values landing on the wrong layer would show.
        page.setParameterValue(layerTag(l, ids::kLayerLevel), 0.1f * float(l + 1));
        page.setParameterValue(layerTag(l, ids::kLayerOnOff), l % 2 == 0 ? 1.0f : 0.0f);
    }
    for (int l = 0; l < 4; ++l)
    {
        EXPECT_FLOAT_EQ(page.getLayerLevelSlider(l)->getValue(), 0.1f * float(l + 1));
        EXPECT_FLOAT_EQ(page.getLayerOnButton(l)->getValue(), l % 2 == 0 ? 1.0f : 0.0f);
        move(page.getLayerLevelSlider(l), 0.6f);
        EXPECT_FLOAT_EQ(top.last[layerTag(l, ids::kLayerLevel)], 0.6f);
    }
    // Controls with a plain tag go up unchanged; the mode columns show and send choice numbers.
    move(page.getMasterFilterSlider(), 0.3f);
    EXPECT_FLOAT_EQ(top.last[partTag(PerPartMainPane::kMasterFilter)], 0.3f);
    for (GORadioButtonColumn* column : {page.getMasterFilterModeColumn(), page.getSustainModeColumn()})
    {
        page.setParameterValue(column->getTag(), intToParam(1));
        EXPECT_EQ(column->getSelectedIndex(), 1);
        column->setSelectedIndex(0);
        page.valueChanged(nullptr, column);
        EXPECT_EQ(paramToInt(top.last[column->getTag()]), 0);
    }
    // The loop above used whatever tag each column carried, so the tags themselves need their own
    // check.
    EXPECT_EQ(page.getMasterFilterModeColumn()->getTag(), partTag(PerPartMainPane::kMasterFilterMode));
    EXPECT_EQ(page.getSustainModeColumn()->getTag(), partTag(PerPartMainPane::kSustainMode));
}

TEST(LayerEditPage, EveryControlCarriesItsLayersIdAndSendsIt)
{
    MainPageChainEnd top;
    // Neither number is zero, so a tag that left out the part or the layer would differ from the
    // expected one.
    constexpr int kPart = 5, kLayer = 3;
    SynthVoiceOverviewPane page(kPart, kLayer, &top);
    const int base = ids::layerBase(kPart, kLayer);
    for (int k : {6, 7, 9, 11, 19, 22, 300, 303, 304, 305, 306, 308, 309, 311, 331})
    {
        CControl* c = page.getControlOf(k);
        ASSERT_NE(c, nullptr) << k;
        EXPECT_EQ(c->getTag(), base + k);
        // The value coming in (0.04) differs from the one going out (0.02), so neither check can
        // pass on what the other direction left behind.
        page.setParameterValue(base + k, 0.04f);
        EXPECT_FLOAT_EQ(c->getValue(), 0.04f) << k;
        c->setValue(0.02f);
        page.valueChanged(nullptr, c);
        EXPECT_FLOAT_EQ(top.last[base + k], 0.02f) << k;
    }
    // The semitone menu runs from +24 down to -24; 0 is written without a sign.
    auto* semis = dynamic_cast<GOPopupMenu*>(page.getControlOf(SynthVoiceOverviewPane::kTuneSemi));
    ASSERT_NE(semis, nullptr);
    // 24 steps up, 24 down and the zero make 49; entry n is 24 - n semitones, so entry 23 is +1
    // and entry 25 is -1.
    ASSERT_EQ(semis->getEntryCount(), 49);
    const std::pair<int, const char*> texts[] = {{0, "+24 "}, {23, "+1 "}, {24, "0 "}, {25, "-1 "}, {48, "-24 "}};
    for (const auto& [entry, text] : texts)
    {
        XjString shown;
        ASSERT_TRUE(semis->getEntryText(entry, shown, false));
        EXPECT_STREQ(shown.getText(), text);
    }
    EXPECT_FLOAT_EQ(page.getControlOf(SynthVoiceOverviewPane::kAmplitude)->getDefaultValue(), 0.75f);
    EXPECT_FLOAT_EQ(page.getControlOf(SynthVoiceOverviewPane::kKeyTrack)->getDefaultValue(), 1.0f);
}

TEST(PartEditorPages, TheMainAndLayerPagesStandWhereThePartEditorShowsThem)
{
    MainPageChainEnd top;
    KestrinEnginePane editor(1, nullptr, &top);
    auto* main = dynamic_cast<PerPartMainPane*>(editor.getPage(SynthEnginePane::kMainPage));
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->getPartBase(), ids::partBase(1));
    for (int l = 0; l < 4; ++l)
    {
        // Relies on the four layer pages having consecutive numbers from layer A on.
        auto* voice = dynamic_cast<SynthVoicePane*>(editor.getPage(SynthEnginePane::kLayerAPage + l));
        ASSERT_NE(voice, nullptr) << l;
        SynthVoiceOverviewPane* layer = voice->getEditPage();
        EXPECT_EQ(layer->getLayer(), l);
        EXPECT_EQ(layer->getTagBase(), ids::layerBase(1, l));
    }
    // An engine value through the part editor reaches the shown page's control.
    editor.selectTab(SynthEnginePane::kMainPage, false);
    // The value is given to the editor, not the page, so this checks that a layer's tag is passed
    // down to the Main page.
    editor.setParameterValue(ids::layerBase(1, 2) + ids::kLayerLevel, 0.33f);
    EXPECT_FLOAT_EQ(main->getLayerLevelSlider(2)->getValue(), 0.33f);
    // A move on the page goes up through the part editor with its tag.
    main->getLayerLevelSlider(1)->setValue(0.2f);
    main->valueChanged(nullptr, main->getLayerLevelSlider(1));
    EXPECT_FLOAT_EQ(top.last[ids::layerBase(1, 1) + ids::kLayerLevel], 0.2f);
}

TEST_F(MainPage, TheVelocityPresetsSendTheirCurveAndTheDisplayAndBarFollowTheCurvesShape)
{
    GORadioButtonBar& bar = *page.getVelocityPresetBar();
    SimpleCurveEditor& curve = *page.getVelocityCurveDisplay();
    // The four curve values have consecutive tags in the order X, Y, gain, bias; the loops below
    // use the same index for the tag, the preset value and the display's value.
    const std::vector<int> tags = {partTag(PerPartMainPane::kVelocityCurveX), partTag(PerPartMainPane::kVelocityCurveX + 1),
                                   partTag(PerPartMainPane::kVelocityCurveX + 2),
                                   partTag(PerPartMainPane::kVelocityCurveX + 3)};
    // Linear, Light, Heavy, Fixed: X, Y, gain and bias of each, sent as the part's four curve values.
    const float presets[PerPartMainPane::kVelocityPresets][4] = {
        {0.5f, 0.5f, 0.5f, 0.5f}, {0.2f, 0.8f, 0.5f, 0.5f}, {0.8f, 0.2f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.0f, 1.0f}};
    for (int p = 0; p < PerPartMainPane::kVelocityPresets; ++p)
    {
        top.order.clear();
        bar.setSelectedIndex(p);
        page.valueChanged(nullptr, &bar);
        // Exactly these four sends in this order; the bar's own selection is not sent.
        EXPECT_EQ(top.order, tags) << "preset " << p;
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_FLOAT_EQ(top.last[tags[size_t(i)]], presets[p][i]) << "preset " << p << ", value " << i;
            EXPECT_FLOAT_EQ(curve.getValue(i), presets[p][i]) << "the display shows preset " << p;
        }
    }
    // Curves from elsewhere: the display draws each and the bar shows its shape (straight, bent up, bent
    // down, flat), presets or not.
    const struct
    {
        float values[4];
        int shape;
    } curves[] = {{{0.3f, 0.3f, 0.6f, 0.2f}, 0}, {{0.1f, 0.4f, 0.5f, 0.5f}, 1}, {{0.6f, 0.55f, 0.9f, 0.5f}, 2},
                  {{0.7f, 0.2f, 0.15f, 0.9f}, 3}};
    // X equal to Y is straight, X below Y bends up, X above Y bends down, even by as little as 0.6
    // against 0.55. The last curve has X above Y too, yet counts as flat, so its low gain and high
    // bias outrank the bend.
    for (const auto& c : curves)
    {
        // The values arrive one at a time, so the bar is checked only after the fourth, when the
        // curve is complete.
        for (int i = 0; i < 4; ++i) page.setParameterValue(tags[size_t(i)], c.values[i]);
        EXPECT_EQ(bar.getSelectedIndex(), c.shape);
        for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(curve.getValue(i), c.values[i]) << "shape " << c.shape;
    }
    EXPECT_FALSE(curve.getXYControl()->getMouseEnabled()) << "the display takes no mouse: its button opens the Vel page";
    EXPECT_TRUE(page.getVelocityPageButton()->getViewSize().rectOverlap(curve.getXYControl()->getViewSize()));
}
