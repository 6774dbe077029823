// The effect kind pages' own controls in the real editor of an in-process instance on a private X display,
// on part 1's common rack: a reverb's decay knob turned down with the wheel shortens its tail; a filter's
// type menu stepped with the wheel from low-pass to high-pass takes the note away; the filter's sync
// switch clicked off makes its cutoff wobble at a free rate (within 0..15 Hz) instead of the synced one.
// Each is heard again in a fresh instance restored from the state.

#include "tools/vst3-host/tests/InProcessEditorTest.h"
#include "tools/vst3-host/tests/ListeningCases.h"
#include "tools/vst3-host/tests/ListeningSupport.h"

#include "effects/rack/EffectTypeRegistry.h"
#include "foundation/ChoiceValues.h"
#include "gui/panes/effects/EffectsRackPane.h"
#include "gui/panes/master/KestrinMasterPane.h"
#include "plugin/ZuzavUvivurEngine.h"
#include "plugin/vst3/Vst3Processor.h"
#include "gui/toolkit/controls/GOKnob.h"
#include "gui/toolkit/controls/GOOnOffButton.h"
#include "gui/toolkit/menus/GOPopupMenu.h"
#include "gui/toolkit/controls/GOPopupMenuWithUpDownArrowsWithLabelCompound.h"

#include <cmath>
#include <vector>

namespace
{
constexpr int kEZVerb = 33, kPowerFilter = 14;
/** Part 1's common rack: slot s's kind, then its switch and its parameters. */
constexpr int kRackFirst = 662 + 2335;
constexpr int slotId(int s, int i) { return kRackFirst + 17 * s + i; }
/** The reverb's decay, the filter's cutoff, type, cutoff LFO rate, depth and sync. The rate is not named
    kRate: the fixture's kRate (the sample rate) would hide it inside a test body. */
constexpr int kDecay = 1, kCutoff = 0, kType = 3, kCutoffRate = 7, kDepth = 8, kSync = 9;
constexpr int kHighPass = 2;
constexpr int kLevelWindow = 256;

/** The value of master id in instance's engine. */
float valueIn(Vst3HostPlugin& instance, int id)
{
    auto* processor = dynamic_cast<VST3_Processor*>(instance.getComponent());
    return processor != nullptr ? processor->getEngine()->getParameter(id) : -1.0f;
}

/** The level of the listening note's tail in instance, 0.5 to 0.8 s after it ends. */
double tailLevel(Vst3HostPlugin& instance)
{
    settleAfterLoad(instance);
    const Vst3HostRenderResult audio = renderNotes(instance, {{0, framesAt(0.4), 69, 0.8f, 0}}, framesAt(1.4),
                                                   kListenBlock);
    return rmsLevel(audio.left, framesOf(0.9), framesOf(0.3));
}

/** The held A4's level curve in instance (onset and release left out). */
std::vector<double> heldCurve(Vst3HostPlugin& instance)
{
    settleAfterLoad(instance);
    const Vst3HostRenderResult audio =
        renderNotes(instance, {{0, framesAt(1.4), 69, 0.8f, 0}}, framesAt(1.5), kListenBlock);
    const std::vector<float> mono = monoMix(audio);
    const std::vector<float> held(mono.begin() + long(framesOf(0.2)), mono.begin() + long(framesOf(1.35)));
    return levelCurve(held, kLevelWindow);
}

/** The rate (Hz) at which the held note's level wobbles in instance; 0 when it wobbles by less than 2 dB. */
double wobbleRate(Vst3HostPlugin& instance)
{
    const std::vector<double> curve = heldCurve(instance);
    if (curveMin(curve) <= 0.0 || 20.0 * std::log10(curveMax(curve) / curveMin(curve)) < 2.0) return 0.0;
    return oscillationRate(curve, kListenRate / double(kLevelWindow));
}
} // namespace

class EffectKindControlsEditorTest : public InProcessEditorTest
{
protected:
    /** Puts a unit of kind into slot s of the common rack, switched on, at the kind's defaults. */
    void place(int s, int kind)
    {
        master().setParameter(slotId(s, 0), intToParam(kind));
        master().setParameter(slotId(s, 1), 1.0f);
        for (int k = 0; k < getEffectParamCount(kind); ++k)
            master().setParameter(slotId(s, 2 + k), getEffectParamDefault(kind, k));
    }
    /** The common rack shown with its controls read from the engine. */
    EffectsRackPane* showRack(KestrinVST3_Editor& editor)
    {
        EffectsRackPane* rack = showCommonRack(editor);
        if (rack == nullptr) return nullptr;
        editor.refreshPaneControls(editor.getMasterPane()->getPartPane(0));
        editor.getFrame()->idle();
        return rack;
    }
    /** A filter in slot 1 whose cutoff LFO swings the held note's level (cutoff 0.45, full depth), the rack shown. */
    EffectsRackPane* showWobblingFilter(KestrinVST3_Editor& editor)
    {
        place(0, kPowerFilter);
        master().setParameter(slotId(0, 2 + kCutoff), 0.45f);
        master().setParameter(slotId(0, 2 + kDepth), 1.0f);
        return showRack(editor);
    }
    /** A fresh instance restored from this one's state. */
    ::testing::AssertionResult restoreFresh(Vst3HostPlugin& fresh)
    {
        auto restored = restoreInto(*plugin, fresh);
        if (restored) settleAfterLoad(fresh);
        return restored;
    }
};

TEST_F(EffectKindControlsEditorTest, AReverbsDecayKnobTurnedDownShortensItsTailAlsoInARestoredInstance)
{
    Vst3HostEditorWindow window(*context);
    double loud = 0.0;
    KestrinVST3_Editor* editor = openListeningEditor(window, loud);
    ASSERT_NE(editor, nullptr);
    {
        place(0, kEZVerb);
        EffectsRackPane* rack = showRack(*editor);
        ASSERT_NE(rack, nullptr);
        ASSERT_EQ(rack->getShownKind(0), kEZVerb);
        ASSERT_EQ(getEffectParamKind(kEZVerb, kDecay), 0);
        auto* decay = dynamic_cast<GOKnob*>(rack->getParameterControl(0, kDecay));
        ASSERT_NE(decay, nullptr) << "the decay is a knob";
        ASSERT_TRUE(decay->isVisible());
        const double ringing = tailLevel(*plugin);

        const float start = master().getParameter(slotId(0, 2 + kDecay));
        for (int i = 0; i < 200 && master().getParameter(slotId(0, 2 + kDecay)) > start - 0.4f; ++i)
            turnWithWheel(*editor, decay, -1.0f, 1);
        const float lowered = master().getParameter(slotId(0, 2 + kDecay));
        ASSERT_LT(lowered, start - 0.4f) << "the wheel turned the knob";
        EXPECT_FLOAT_EQ(decay->getValue(), lowered);
        const double shorter = tailLevel(*plugin);
        EXPECT_LT(toDecibels(shorter / ringing), -6.0) << "a shorter decay: a quieter tail";

        Vst3HostPlugin fresh(*context);
        ASSERT_TRUE(restoreFresh(fresh));
        EXPECT_FLOAT_EQ(valueIn(fresh, slotId(0, 2 + kDecay)), lowered);
        EXPECT_NEAR(toDecibels(tailLevel(fresh) / shorter), 0.0, 1.0);
        EXPECT_EQ(writeEditorPng(*editor, "effect-kind-knob-1.2.png"), 1392);
    }
    window.close();
}

TEST_F(EffectKindControlsEditorTest, AFiltersTypeMenuSteppedToHighPassTakesTheNoteAwayAlsoInARestoredInstance)
{
    Vst3HostEditorWindow window(*context);
    double loud = 0.0;
    KestrinVST3_Editor* editor = openListeningEditor(window, loud);
    ASSERT_NE(editor, nullptr);
    {
        place(0, kPowerFilter);
        EffectsRackPane* rack = showRack(*editor);
        ASSERT_NE(rack, nullptr);
        ASSERT_EQ(getEffectParamKind(kPowerFilter, kType), 1);
        auto* type = dynamic_cast<GOPopupMenuWithUpDownArrowsWithLabelCompound*>(rack->getParameterControl(0, kType));
        ASSERT_NE(type, nullptr) << "the type is a value menu";
        char text[64] = {};
        getEffectMenuItemText(kPowerFilter, kType, kHighPass, text);
        char shown[256] = {};
        ASSERT_TRUE(type->getMenu()->getEntryTitle(kHighPass, shown));
        EXPECT_STREQ(shown, text) << "the menu lists the filter's own type names";
        const double open = listeningLevel(*plugin);
        EXPECT_NEAR(toDecibels(open / loud), 0.0, 6.0) << "the open low-pass keeps the note";

        // The wheel over the menu steps it to the high-pass type.
        const CPoint at = inWindow(*editor, type->getMenu()->getViewSize()).getCenter();
        for (int i = 0; i < 12 && paramToInt(master().getParameter(slotId(0, 2 + kType))) != kHighPass; ++i)
        {
            const int now = paramToInt(master().getParameter(slotId(0, 2 + kType)));
            editor->getFrame()->injectWheel(at, now < kHighPass ? -1.0f : 1.0f);
            editor->getFrame()->idle();
        }
        ASSERT_EQ(paramToInt(master().getParameter(slotId(0, 2 + kType))), kHighPass) << "the wheel stepped the menu";
        const double highPassed = listeningLevel(*plugin);
        EXPECT_LT(toDecibels(highPassed / open), -20.0) << "the high-pass at the top cutoff takes the A4 away";

        Vst3HostPlugin fresh(*context);
        ASSERT_TRUE(restoreFresh(fresh));
        EXPECT_EQ(paramToInt(valueIn(fresh, slotId(0, 2 + kType))), kHighPass);
        EXPECT_LT(toDecibels(listeningLevel(fresh) / open), -20.0);
    }
    window.close();
}

TEST_F(EffectKindControlsEditorTest, AFiltersSyncSwitchClickedOffWobblesAtTheFreeRateAlsoInARestoredInstance)
{
    Vst3HostEditorWindow window(*context);
    double loud = 0.0;
    KestrinVST3_Editor* editor = openListeningEditor(window, loud);
    ASSERT_NE(editor, nullptr);
    {
        EffectsRackPane* rack = showWobblingFilter(*editor);
        ASSERT_NE(rack, nullptr);
        ASSERT_EQ(getEffectParamKind(kPowerFilter, kSync), 2);
        CControl* sync = rack->getParameterControl(0, kSync);
        ASSERT_NE(dynamic_cast<GOOnOffButton*>(sync), nullptr) << "the sync is a switch";
        const CRect flip = rack->getFlipButton(0)->getViewSize();
        if (!sync->isVisible()) clickOn(*editor, rack->getFlipButton(0));
        ASSERT_TRUE(sync->isVisible()) << "the sync switch stands on the filter's second page " << flip.left;
        ASSERT_GT(master().getParameter(slotId(0, 2 + kSync)), 0.5f) << "synced by default";
        const double synced = wobbleRate(*plugin);

        clickOn(*editor, sync);
        ASSERT_LT(master().getParameter(slotId(0, 2 + kSync)), 0.5f) << "the click switched the sync off";
        // Free-running, the cutoff LFO runs at 15 Hz times its rate value: inside 0..15 Hz, not the synced rate.
        const double freeRate = wobbleRate(*plugin);
        EXPECT_GT(freeRate, 1.0);
        EXPECT_LT(freeRate, 15.0);
        EXPECT_GT(std::fabs(synced - freeRate), 0.2 * freeRate) << "synced, the wobble followed the tempo";

        Vst3HostPlugin fresh(*context);
        ASSERT_TRUE(restoreFresh(fresh));
        EXPECT_LT(valueIn(fresh, slotId(0, 2 + kSync)), 0.5f);
        EXPECT_NEAR(wobbleRate(fresh), freeRate, 0.1 * freeRate);
        EXPECT_EQ(writeEditorPng(*editor, "effect-kind-switch-1.2.png"), 1392);
    }
    window.close();
}

TEST_F(EffectKindControlsEditorTest, AFiltersFreeCutoffRateSetsItsWobbleRateAlsoInARestoredInstance)
{
    Vst3HostEditorWindow window(*context);
    double loud = 0.0;
    KestrinVST3_Editor* editor = openListeningEditor(window, loud);
    ASSERT_NE(editor, nullptr);
    {
        ASSERT_NE(showWobblingFilter(*editor), nullptr);
        master().setParameter(slotId(0, 2 + kSync), 0.0f);
        // Free-running, the cutoff LFO runs at 15 Hz times its rate value.
        for (const float rate : {0.4f, 0.2f})
        {
            SCOPED_TRACE(rate);
            master().setParameter(slotId(0, 2 + kCutoffRate), rate);
            EXPECT_FLOAT_EQ(valueIn(*plugin, slotId(0, 2 + kCutoffRate)), rate);
            EXPECT_NEAR(wobbleRate(*plugin), 15.0 * rate, 0.1 * 15.0 * rate);
        }
        Vst3HostPlugin fresh(*context);
        ASSERT_TRUE(restoreFresh(fresh));
        EXPECT_FLOAT_EQ(valueIn(fresh, slotId(0, 2 + kCutoffRate)), 0.2f);
        EXPECT_NEAR(wobbleRate(fresh), 3.0, 0.3);
    }
    window.close();
}
