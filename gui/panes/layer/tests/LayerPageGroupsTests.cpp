// A layer's page groups and their panes alone, over a real part engine: the envelope view against the
// engine's shape, the filter module's type menus, names and presets, the wave shaper's type bar and
// presets, the Sample/Synth switch, the envelope selectors, the layer pane's navigation and its soundsource arrows.

#include "gui/panes/layer/FilterModulePane.h"
#include "gui/panes/layer/LayerPageGroups.h"
#include "gui/panes/layer/OscMainZoomPane.h"
#include "gui/panes/common/PartEditorIds.h"
#include "gui/panes/layer/SynthEditEnvelopePane.h"
#include "gui/panes/layer/SynthVoicePane.h"
#include "gui/panes/layer/WaveShaperZoomPane.h"
#include "gui/panes/tests/ScriptedDialogs.h"

#include "engine/modulation/Stage8.h"
#include "engine/part/PartParamLayout.h"
#include "engine/part/SynthEngine.h"
#include "engine/part/UndoManager.h"
#include "foundation/ChoiceValues.h"
#include "foundation/PreferencesStore.h"
#include "foundation/XjString.h"
#include "foundation/testing/TempFolder.h"
#include "gui/toolkit/controls/ControlDetents.h"
#include "gui/toolkit/controls/GOKickButton.h"
#include "gui/toolkit/controls/GOOnOffButton.h"
#include "gui/toolkit/menus/GOPopupMenu.h"
#include "gui/toolkit/controls/GORadioButtons.h"
#include "gui/toolkit/text/GOTextDisplay.h"
#include "gui/toolkit/controls/GOSlider.h"
#include "gui/toolkit/core/SignalControl.h"
#include "platform/gui/CFrame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace
{
namespace ids = PartEditorIds;

/** The part editor's place in the chain: every change, and whether undo recording was suppressed then. */
class LayerPageChainEnd : public GOControlListener
{
public:
    // Keeps a reference, not a copy, so the undo manager has to outlive this listener and its
    // later state is what valueChanged reads.
    explicit LayerPageChainEnd(UndoManager& u) : undo(u) {}
    void valueChanged(CDrawContext*, CControl* control) override
    {
        // The newest value per tag lands in last, while order gets an entry for each call, repeats
        // included. The entry suppressed[i] belongs to order[i] only while both lists are cleared
        // together; a test that clears order alone must not match them by index afterwards.
        last[control->getTag()] = control->getValue();
        order.push_back(control->getTag());
        suppressed.push_back(undo.isSuppressed());
    }
    UndoManager& undo;
    // Reading a tag that was never sent through operator[] adds it with 0, so tests check order
    // first to know that the value really went up. Clearing order leaves the values here in place.
    std::map<int, float> last;
    std::vector<int> order;
    std::vector<bool> suppressed;
};

// Gives each test a fresh part engine, an undo manager shared by the engine and the listener, and
// that listener as the end of the chain. Nothing here carries a sent value back into the engine: a
// test that needs it applied calls setParameter itself.
class LayerPages : public TempFolderTest
{
protected:
    void SetUp() override
    {
        // The base class goes first because the paths below are built from folder.
        TempFolderTest::SetUp();
        // The final 1 makes setenv replace a value the environment already has, so the lookups
        // that follow these variables land in this test's own folder.
        setenv("XDG_DATA_HOME", (folder + "/data").c_str(), 1);
        setenv("XDG_CACHE_HOME", (folder + "/cache").c_str(), 1);
        loadPreferences((folder + "/prefs.xml").c_str());
        part = std::make_unique<SynthEngine>(nullptr, 128, kPartParameterCount, true, kModEnvelope2Base, true, 4);
        part->setUndoManager(&undo);
    }
    void TearDown() override
    {
        // The engine lets go of the undo manager before it is destroyed, and the base class cleans
        // up last, when nothing of the engine is left.
        part->setUndoManager(nullptr);
        part.reset();
        TempFolderTest::TearDown();
    }

    static constexpr int kPart = 1, kLayer = 2;
    static int partBase() { return ids::partBase(kPart); }
    static int layerBase() { return ids::layerBase(kPart, kLayer); }
    // Two numberings meet in these tests: the tags sent up count across the whole editor, the
    // engine's ids count from the part's base. This gives the engine's id of the layer's parameter
    // k; the matching tag is layerBase() + k.
    static int layerLocal(int k) { return layerBase() - partBase() + k; }
    /** A user change of control to value, told to pane. */
    static void move(GOPane& pane, CControl* control, float value)
    {
        // The pane's handler is called directly, so the control's own listener plays no part here.
        // The value has to be set first because the handler gets only the control and reads the
        // value from it.
        control->setValue(value);
        pane.valueChanged(nullptr, control);
    }

    // Members are destroyed in reverse order, so undo has to stay ahead of top, which refers to
    // it, and of part, which is given its address.
    UndoManager undo;
    LayerPageChainEnd top{undo};
    std::unique_ptr<SynthEngine> part;
};

/** The display value of a span, as the envelope view shows times. */
float shownTime(float span)
{
    // A span of 0.05 shows as sqrt(0.25) = 0.5 and one of 0.2 as 1.0. Spans of zero or less show
    // as 0, which also keeps a negative number out of sqrt.
    return span > 0.0f ? std::sqrt(5.0f * span) : 0.0f;
}
} // namespace

//==============================================================================
TEST_F(LayerPages, TheEnvelopeViewShowsTheEnginesShapeAndEditsInOneUndoStep)
{
    SynthEditEnvelopePane pane(SynthEditEnvelopePane::kAmplitudeKind, 860, 140, layerBase(), partBase(), &top,
                               part.get(), kLayer, false);
    const int e = layerBase() + SynthEditEnvelopePane::kAmplitudeOffset;
    EXPECT_EQ(pane.getEnvelopeTag(), e);
    EXPECT_EQ(pane.getEnvelopeId(), layerLocal(SynthEditEnvelopePane::kAmplitudeOffset));
    ASSERT_NE(pane.getSimplifyButton(), nullptr) << "without the hold knob the \"Simp\" button stands there";
    EXPECT_EQ(pane.getSecondKnob()->getTag(), e + SynthEditEnvelopePane::kVelocitySensitivity);

    // A four-segment shape: the sliders read its spans as sqrt(5 t) and the level before its last point.
    Stage8 shape(4);
    // These are points in time, not lengths; the spans between them are 0.05, 0.07, 0.18 and 0.2.
    // The sliders take the first, third and last as attack, decay and release, so they show 0.5,
    // about 0.949 and 1.0. The second span is the hold, which has no slider.
    const float times[] = {0.0f, 0.05f, 0.12f, 0.3f, 0.5f};
    for (int i = 0; i <= 4; ++i) shape.times[i] = times[i];
    shape.setLevel(3, 0.4f);
    part->setEnvelopeShape(pane.getEnvelopeId(), shape);
    // The pane was built before this shape reached the engine, so the expected values can come
    // only from a later read. The shape therefore has to be set before the pane is told of an
    // update.
    pane.setParameterValue(e, 0.0f);
    EXPECT_NEAR(pane.getSlider(0)->getValue(), shownTime(0.05f), 1e-4f);
    EXPECT_NEAR(pane.getSlider(1)->getValue(), shownTime(0.3f - 0.12f), 1e-4f);
    EXPECT_NEAR(pane.getSlider(2)->getValue(), 0.4f, 1e-6f);
    EXPECT_NEAR(pane.getSlider(3)->getValue(), shownTime(0.2f), 1e-4f);

    // The release slider moved: one "Envelope" step, the change goes up while recording is suppressed.
    move(pane, pane.getSlider(3), 0.7f);
    ASSERT_EQ(top.order, std::vector<int>{e + SynthEditEnvelopePane::kRelease});
    EXPECT_TRUE(top.suppressed[0]);
    // Suppression has to end with the edit, or the next change would go unrecorded too. The single
    // record checked below stands for the whole move.
    EXPECT_FALSE(undo.isSuppressed());
    ASSERT_EQ(undo.getRecordCount(), 1);
    EXPECT_STREQ(undo.recordAt(0)->text.getText(), "Envelope");
}

TEST_F(LayerPages, AnEnvelopeOfFewerThanThreePointsReadsNothingBeforeItsFirstPoint)
{
    SynthEditEnvelopePane pane(SynthEditEnvelopePane::kFilterKind, 860, 140, layerBase(), partBase(), &top, part.get(),
                               kLayer, true);
    // This points at the engine's live shape, so the writes below change it in place without
    // setEnvelopeShape. The pane is not told of them, which is why the loop calls refreshValues
    // itself.
    Stage8* shape = part->findEnvelopeShape(pane.getEnvelopeId());
    ASSERT_NE(shape, nullptr);
    const float times[] = {0.0f, 0.05f, 0.12f};
    for (int i = 0; i < 3; ++i) shape->times[i] = times[i];
    shape->levels[0] = 0.9f;
    shape->levels[1] = 0.6f;
    // The points a shorter list lacks read as nothing; the spans it has read as ever.
    const struct
    {
        int segments;
        float attack, hold, decay, sustain, release;
    } cases[] = {
        {2, shownTime(0.05f), shownTime(0.07f), shownTime(0.05f), 0.6f, shownTime(0.07f)},
        {1, shownTime(0.05f), 0.0f, 0.0f, 0.9f, shownTime(0.05f)},
        {0, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
    };
    for (const auto& c : cases)
    {
        // Only the count changes; the times and levels beyond it stay in the arrays. A pane that
        // read past the count would show those leftovers instead of 0.
        shape->segmentCount = c.segments;
        pane.refreshValues();
        EXPECT_NEAR(pane.getSlider(0)->getValue(), c.attack, 1e-4f) << c.segments;
        EXPECT_NEAR(pane.getHoldKnob()->getValue(), c.hold, 1e-4f) << c.segments;
        EXPECT_NEAR(pane.getSlider(1)->getValue(), c.decay, 1e-4f) << c.segments;
        EXPECT_NEAR(pane.getSlider(2)->getValue(), c.sustain, 1e-6f) << c.segments;
        EXPECT_NEAR(pane.getSlider(3)->getValue(), c.release, 1e-4f) << c.segments;
    }
    // The last case leaves the engine's shape with no segments, so it gets points again before the
    // engine is torn down.
    shape->setPointCount(3);
}

TEST_F(LayerPages, TheSimplifyButtonAsksFirstAndFollowsThePointCount)
{
    ScriptedDialogs dialogs;
    SynthEditEnvelopePane pane(SynthEditEnvelopePane::kAmplitudeKind, 860, 140, layerBase(), partBase(), &top,
                               part.get(), kLayer, false);
    GOOnOffButton* simp = pane.getSimplifyButton();
    Stage8 six(6);
    part->setEnvelopeShape(pane.getEnvelopeId(), six);

    // Refused: nothing goes up, the shape keeps its six segments, the button stays on.
    dialogs.answer = false;
    // Moving the button already wrote 0 into it, so the 1 found after the refusal shows that the
    // pane put the value back itself.
    move(pane, simp, 0.0f);
    ASSERT_EQ(dialogs.asked.size(), 1u);
    EXPECT_EQ(dialogs.asked[0], "Caution: Discard complex envelope shape and use simpler ADSR instead?");
    EXPECT_TRUE(top.order.empty());
    EXPECT_EQ(part->findEnvelopeShape(pane.getEnvelopeId())->segmentCount, 6);
    EXPECT_FLOAT_EQ(simp->getValue(), 1.0f);

    // Accepted: "Simp" goes up on, the button shows off and closed to the mouse; the engine, applying it,
    // makes the shape a plain three-segment one.
    dialogs.answer = true;
    // The value sent and the value shown differ on purpose: 1 goes up as the order to simplify,
    // while the button drops to 0 because there is nothing left to simplify. The refusal sent
    // nothing, so order holds just this one tag.
    move(pane, simp, 0.0f);
    const int simpTag = pane.getEnvelopeTag() + SynthEditEnvelopePane::kSimplify;
    ASSERT_EQ(top.order, std::vector<int>{simpTag});
    EXPECT_FLOAT_EQ(top.last[simpTag], 1.0f);
    EXPECT_FLOAT_EQ(simp->getValue(), 0.0f);
    EXPECT_FALSE(simp->getMouseEnabled());
    // Here the test stands in for the editor and hands the sent value to the engine, with the tag
    // turned into a part id. The new shape is looked at only after applyDeferredParameters, since
    // setting the parameter alone may leave the work pending.
    part->setParameter(simpTag - partBase(), top.last[simpTag]);
    part->applyDeferredParameters();
    EXPECT_EQ(part->findEnvelopeShape(pane.getEnvelopeId())->segmentCount, 3);

    // On the frame, the idle follows the shape: six segments again turn the button on.
    CFrame frame(CRect(0, 0, 1160, 670), nullptr);
    frame.addView(&pane);
    // The result tells of the shape, not of a change: it is 0 for three segments and 1 for six,
    // and the last call answers 0 again although the button has just switched.
    EXPECT_EQ(pane.idle(), 0);
    part->setEnvelopeShape(pane.getEnvelopeId(), six);
    EXPECT_EQ(pane.idle(), 1);
    EXPECT_FLOAT_EQ(simp->getValue(), 1.0f);
    EXPECT_TRUE(simp->getMouseEnabled());
    part->setEnvelopeShape(pane.getEnvelopeId(), Stage8(3));
    EXPECT_EQ(pane.idle(), 0);
    EXPECT_FLOAT_EQ(simp->getValue(), 0.0f);
    // The frame was declared after the pane and so is destroyed first. The pane lives on the stack
    // and is taken out by hand before that.
    frame.removeView(&pane, false);
}

TEST_F(LayerPages, TheCompactEnvelopeTilePassesItsClickAreaUp)
{
    SynthEditEnvelopeCompactPane tile(2, 20, 300, layerBase(), partBase(), &top, part.get(), kLayer, false);
    // Kind 2 is the part's first modulation envelope and kind 3, in the next test, its second: the
    // index is the kind less 2. Their bases come from the engine and count from the part's base,
    // hence partBase() and not layerBase() in the tag.
    EXPECT_EQ(tile.getSlider(1)->getTag(), partBase() + part->modEnvelopeBase(0) + SynthEditEnvelopePane::kDecay);
    // The click area reaches the chain end with tag -1, so a receiver cannot tell from the tag
    // which tile was clicked and has to go by the control.
    move(tile, tile.getClickArea(), 1.0f);
    EXPECT_EQ(top.order, std::vector<int>{-1});
}

TEST_F(LayerPages, TheEnvelopeSyncGivesTheSlidersRatioDetents)
{
    SynthEditEnvelopePane pane(3, 860, 140, layerBase(), partBase(), &top, part.get(), kLayer, true);
    EXPECT_EQ(pane.getEnvelopeTag(), partBase() + part->modEnvelopeBase(1));
    EXPECT_EQ(pane.getHoldKnob()->getTag(), pane.getEnvelopeTag() + SynthEditEnvelopePane::kHold);
    EXPECT_EQ(pane.getSecondKnob()->getTag(), pane.getEnvelopeTag() + SynthEditEnvelopePane::kDepth);
    // Sync on has to give each slider a detent processor and sync off has to take it away again; a
    // null processor means the slider moves freely.
    pane.setParameterValue(pane.getEnvelopeTag() + SynthEditEnvelopePane::kSync, 1.0f);
    for (int i = 0; i < SynthEditEnvelopePane::kSliderCount; ++i)
    {
        DetentProcessor* detents = ControlWithDetents::getDetents(pane.getSlider(i));
        ASSERT_NE(detents, nullptr) << i;
        EXPECT_EQ(detents->mode, DetentProcessor::kNearest);
    }
    pane.setParameterValue(pane.getEnvelopeTag() + SynthEditEnvelopePane::kSync, 0.0f);
    for (int i = 0; i < SynthEditEnvelopePane::kSliderCount; ++i)
        EXPECT_EQ(ControlWithDetents::getDetents(pane.getSlider(i)), nullptr) << i;
}

//==============================================================================
TEST_F(LayerPages, FilterTypeMenusSendTheTypeNumberAndMapItBack)
{
    // Menu entries and type numbers are separate counts, so the two mappings have to undo each
    // other for each entry. Numbers without an entry map to -1, which callers must not use as a
    // menu index.
    for (int entry = 0; entry < FilterModulePane::kTypeEntries; ++entry)
        EXPECT_EQ(FilterModulePane::entryOfType(FilterModulePane::typeOfEntry(entry)), entry);
    for (int missing : {1, 5, 6, 8, 18, 40}) EXPECT_EQ(FilterModulePane::entryOfType(missing), -1) << missing;

    // The constructor fills this pointer with a second preset menu meant for use outside the pane;
    // both menus have to show the same text.
    GOPresetMenuWithUpDownArrowsWithLabelCompound* outer = nullptr;
    const int b = layerBase() + FilterModulePane::kLayerOffset;
    // The block's place is passed twice, as the tag base b for messages and as the engine's id
    // base. Both have to name the same block, or the pane would show one and edit another.
    FilterModulePane pane(320, 160, b, &top, part.get(), layerLocal(FilterModulePane::kLayerOffset), &outer);
    ASSERT_NE(outer, nullptr);
    GOPopupMenu* first = pane.getTypeMenu(0);
    // Entry 13 sends type 11, so sending the index in place of the type would show up here. The
    // edit also replaces the preset's name in the engine and in both menus.
    first->setCurrentIndex(13, 0); // "LPF ZIZ 2"
    pane.valueChanged(nullptr, first);
    ASSERT_EQ(top.order, std::vector<int>{b + FilterModulePane::kFilter1 + FilterModulePane::kFilterType});
    EXPECT_EQ(paramToInt(top.last[top.order[0]]), 11);
    EXPECT_STREQ(pane.getPresetMenu()->getDisplayText(), "Modified");
    EXPECT_STREQ(pane.getOuterPresetMenu()->getDisplayText(), "Modified");
    EXPECT_STREQ(part->getStringParameter(layerLocal(FilterModulePane::kLayerOffset + FilterModulePane::kName)),
                 "Modified");

    // Engine values: a number with an entry selects it, one without leaves the menu where it was.
    const int type2 = b + FilterModulePane::kFilter2 + FilterModulePane::kFilterType;
    // Type 23 sits at entry 2. Type 5 is among the numbers without an entry, so the second update
    // has to leave the menu at 2.
    pane.setParameterValue(type2, intToParam(23));
    EXPECT_EQ(pane.getTypeMenu(1)->getSelectedIndex(), 2);
    pane.setParameterValue(type2, intToParam(5));
    EXPECT_EQ(pane.getTypeMenu(1)->getSelectedIndex(), 2);
}

TEST_F(LayerPages, TheFilterSelectorsSayOffWhileAnUnnamedFilterIsOff)
{
    GOPresetMenuWithUpDownArrowsWithLabelCompound* outer = nullptr;
    const int b = layerBase() + FilterModulePane::kLayerOffset;
    const int local = layerLocal(FilterModulePane::kLayerOffset);
    FilterModulePane pane(320, 160, b, &top, part.get(), local, &outer);
    struct Case
    {
        const char* name;
        float on;
        const char* shown;
    };
    // The engine's update of either the name or the on/off switch brings the menus up to date.
    for (const Case& c : {Case{"", 0.0f, "Off"}, Case{"", 1.0f, "Filter Presets"}, Case{"Warm Low", 0.0f, "Warm Low"},
                          Case{"Warm Low", 1.0f, "Warm Low"}, Case{"", 0.0f, "Off"}})
        for (int changed : {FilterModulePane::kName, FilterModulePane::kOnOff})
        {
            SCOPED_TRACE(std::string(c.name) + (c.on > 0.5f ? " on" : " off") + " after " + std::to_string(changed));
            // Both values go into the engine first and then only one update reaches the pane. The
            // text depends on both, so the pane has to fetch the other one from the engine.
            part->setParameterText(local + FilterModulePane::kName, c.name);
            part->setParameter(local + FilterModulePane::kOnOff, c.on);
            pane.setParameterValue(b + changed, part->getParameter(local + changed));
            EXPECT_STREQ(pane.getPresetMenu()->getDisplayText(), c.shown);
            EXPECT_STREQ(pane.getOuterPresetMenu()->getDisplayText(), c.shown);
        }
}

TEST_F(LayerPages, FilterPresetsRenameOnANewNameAndLoadAsEdits)
{
    GOPresetMenuWithUpDownArrowsWithLabelCompound* outer = nullptr;
    const int b = layerBase() + FilterModulePane::kLayerOffset;
    const int local = layerLocal(FilterModulePane::kLayerOffset);
    FilterModulePane pane(320, 160, b, &top, part.get(), local, &outer);
    part->setParameterText(local + FilterModulePane::kName, "Old");
    part->setParameter(local + FilterModulePane::kCutoff, 0.25f);

    const std::string path = folder + "/Bright Sweep.filter";
    pane.savePreset(XjString(path.c_str()), 1);
    // The new name is the file's name without folder and extension, and only the name goes up, as
    // saving changes no other value of the block.
    EXPECT_STREQ(part->getStringParameter(local + FilterModulePane::kName), "Bright Sweep");
    EXPECT_EQ(top.order, std::vector<int>{b + FilterModulePane::kName});
    std::ifstream written(path);
    std::string text((std::istreambuf_iterator<char>(written)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("<FilterModule"), std::string::npos) << text;

    // Saving over the selected preset keeps the block's name.
    part->setParameterText(local + FilterModulePane::kName, "Kept");
    // With this path selected, the save counts as overwriting the preset in use, so "Kept" is not
    // replaced by "Bright Sweep".
    pane.getPresetMenu()->setCurrentPreset(path.c_str());
    top.order.clear();
    pane.savePreset(XjString(path.c_str()), 1);
    EXPECT_STREQ(part->getStringParameter(local + FilterModulePane::kName), "Kept");
    EXPECT_TRUE(top.order.empty());

    // Loading: the block takes the file's values and name; all 78 entries go up as edits, in one step.
    part->setParameter(local + FilterModulePane::kCutoff, 0.9f);
    top.order.clear();
    top.suppressed.clear();
    pane.loadPreset(XjString(path.c_str()), 0);
    EXPECT_NEAR(part->getParameter(local + FilterModulePane::kCutoff), 0.25f, 1e-5f);
    EXPECT_STREQ(part->getStringParameter(local + FilterModulePane::kName), "Bright Sweep");
    // Stops here if the count is wrong, as front() on an empty list would be undefined.
    ASSERT_EQ(top.order.size(), size_t(FilterModulePane::kBlockSize));
    EXPECT_EQ(top.order.front(), b);
    EXPECT_NEAR(top.last[b + FilterModulePane::kCutoff], 0.25f, 1e-5f);
    for (bool s : top.suppressed) EXPECT_TRUE(s);
    EXPECT_FALSE(undo.isSuppressed());
}

//==============================================================================
TEST_F(LayerPages, TheWaveShaperTypeBarSendsTypeNumbersAndShowsUnknownOnesLast)
{
    const int b = layerBase() + WaveShaperZoomPane::kLayerOffset;
    WaveShaperZoomPane pane(320, 190, b, partBase(), &top, part.get(), layerLocal(WaveShaperZoomPane::kLayerOffset));
    GORadioButtonBar* bar = pane.getTypeBar();
    const struct
    {
        // Type numbers and bar positions run in different orders, such as type 12 at position 0
        // and type 0 at position 1. Type 7 has no position of its own and shares the last one with
        // type 3.
        int type, position;
    } shown[] = {{12, 0}, {0, 1}, {6, 2}, {5, 3}, {3, 4}, {7, 4}};
    for (const auto& c : shown)
    {
        pane.setParameterValue(b + WaveShaperZoomPane::kType, intToParam(c.type));
        EXPECT_EQ(bar->getSelectedIndex(), c.position) << c.type;
    }
    // The last position writes 3 again.
    bar->setSelectedIndex(4);
    pane.valueChanged(nullptr, bar);
    ASSERT_EQ(top.order, std::vector<int>{b + WaveShaperZoomPane::kType});
    EXPECT_EQ(paramToInt(top.last[b + WaveShaperZoomPane::kType]), 3);
}

TEST_F(LayerPages, WaveShaperPresetsSaveAndLoadTheBlock)
{
    const int b = layerBase() + WaveShaperZoomPane::kLayerOffset;
    const int local = layerLocal(WaveShaperZoomPane::kLayerOffset);
    WaveShaperZoomPane pane(320, 190, b, partBase(), &top, part.get(), local);
    part->setParameter(local + WaveShaperZoomPane::kDepth, 0.8f);
    const std::string path = folder + "/Crunch.wavshap";
    pane.savePreset(XjString(path.c_str()), 1);
    EXPECT_STREQ(part->getStringParameter(local + WaveShaperZoomPane::kName), "Crunch");

    // The depth is moved off the saved 0.8 so that only the file can bring it back.
    part->setParameter(local + WaveShaperZoomPane::kDepth, 0.1f);
    top.order.clear();
    top.suppressed.clear();
    pane.loadPreset(XjString(path.c_str()), 1);
    EXPECT_NEAR(part->getParameter(local + WaveShaperZoomPane::kDepth), 0.8f, 1e-5f);
    // At least the block's entries have to go up; more messages are allowed, unlike in the
    // filter's test, which asks for the exact count.
    ASSERT_GE(top.order.size(), size_t(WaveShaperZoomPane::kBlockSize));
    EXPECT_NEAR(top.last[b + WaveShaperZoomPane::kDepth], 0.8f, 1e-5f);
    for (bool s : top.suppressed) EXPECT_TRUE(s);
    // One record after both calls: the load is a single step, and the save before it added none.
    ASSERT_EQ(undo.getRecordCount(), 1);
    EXPECT_STREQ(undo.recordAt(0)->text.getText(), "WaveShaper Preset");
}

//==============================================================================
TEST_F(LayerPages, TheSampleSynthSwitchRemembersTheSynthType)
{
    SynthEditOscillatorPaneGroup group(860, 330, layerBase(), partBase(), kLayer, &top, part.get());
    GORadioButtonBar* sw = group.getSampleSynthSwitch();
    // The layer's first parameter holds its type. The same parameter is layerBase() as a tag and
    // layerLocal(0) as an engine id.
    const int typeId = layerLocal(0);
    // Clearing order first lets an empty list mean that this choice sent nothing. Without the
    // check on it, the value left in last from an earlier choice would be applied to the engine
    // again.
    auto choose = [&](int position)
    {
        top.order.clear();
        sw->setSelectedIndex(position);
        group.valueChanged(nullptr, sw);
        // The editor sets what went up.
        if (!top.order.empty()) part->setParameter(typeId, top.last[layerBase()]);
    };
    // The type is set in the engine before the switch goes to Sample, because the group can only
    // bring back what it found there at that moment.
    part->setParameter(typeId, intToParam(7));
    choose(0);
    ASSERT_EQ(top.order, std::vector<int>{layerBase()});
    EXPECT_EQ(paramToInt(part->getParameter(typeId)), SynthEditOscillatorPaneGroup::kSampledType);
    EXPECT_EQ(group.getSubPage()->getVariantTabs()->getCurrentIndex(), 0);
    choose(1);
    EXPECT_EQ(paramToInt(part->getParameter(typeId)), 7) << "the remembered synth type comes back";
    EXPECT_EQ(group.getVariantSwitch()->getCurrentIndex(), 1);
    choose(1);
    EXPECT_TRUE(top.order.empty()) << "synth again while synth sends nothing";

    // This group is built while the engine still holds type 7, yet it later sends 0. So building a
    // group remembers nothing, and the 7 kept by the first group is not shared.
    SynthEditOscillatorPaneGroup fresh(860, 330, layerBase(), partBase(), kLayer, &top, part.get());
    part->setParameter(typeId, intToParam(SynthEditOscillatorPaneGroup::kSampledType));
    top.order.clear();
    fresh.getSampleSynthSwitch()->setSelectedIndex(1);
    fresh.valueChanged(nullptr, fresh.getSampleSynthSwitch());
    ASSERT_EQ(top.order.size(), 1u);
    EXPECT_EQ(paramToInt(top.last[layerBase()]), 0) << "a layer never synth becomes type 0";
}

TEST_F(LayerPages, TheEnvelopeGroupShowsTheModulationSelectorOnlyForModulationEnvelopes)
{
    SynthEditEnvelopePaneGroup group(860, 120, layerBase(), partBase(), kLayer, &top, part.get());
    EXPECT_EQ(group.getCurrentIndex(), 0);
    // Pages 0 and 1 have a fixed envelope and need no selector; from page 2 on the modulation
    // selector shows. The jumps 2, 5, 3, 1 cover moves within the modulation pages and the way
    // back out.
    for (int page : {0, 1, 2, 5, 3, 1})
    {
        group.selectTab(page, false);
        EXPECT_EQ(group.getCurrentIndex(), page);
        EXPECT_EQ(group.currentEnvelope(), page);
        EXPECT_EQ(group.getModulationSelector()->getCurrentIndex(), page >= 2 ? 1 : 0) << page;
    }
    // The bars choose too: modulation, then its fourth envelope.
    group.getKindBar()->setSelectedIndex(2);
    group.valueChanged(nullptr, group.getKindBar());
    group.getModulationBar()->setSelectedIndex(3);
    group.valueChanged(nullptr, group.getModulationBar());
    EXPECT_EQ(group.getCurrentIndex(), 5);
}

TEST_F(LayerPages, TheLayerPaneOpensTheFilterAndWaveShaperPagesAndGoesBack)
{
    SynthVoicePane pane(kPart, kLayer, part.get(), &top, nullptr);
    EXPECT_EQ(pane.getCurrentIndex(), SynthVoicePane::kEditPage);
    // A press sends 1 and then 0, both through the button's own listener. Unlike move(), this also
    // tests that the button is wired to the pane, and that the release does not undo the page
    // change.
    auto press = [&](CControl* kick)
    {
        kick->setValue(1.0f);
        kick->getListener()->valueChanged(nullptr, kick);
        kick->setValue(0.0f);
        kick->getListener()->valueChanged(nullptr, kick);
    };
    press(pane.getFilterButton());
    EXPECT_EQ(pane.getCurrentIndex(), SynthVoicePane::kFilterPage);
    press(pane.getBackButton(SynthVoicePane::kFilterPage));
    EXPECT_EQ(pane.getCurrentIndex(), SynthVoicePane::kEditPage);
    press(pane.getOscillatorGroup()->getModeKick(2)); // WS
    EXPECT_EQ(pane.getCurrentIndex(), SynthVoicePane::kZoomPage);
    EXPECT_EQ(pane.getZoomBar()->getCurrentIndex(), SynthVoicePane::kWaveShaperZoom);
    press(pane.getBackButton(SynthVoicePane::kZoomPage));
    EXPECT_EQ(pane.getCurrentIndex(), SynthVoicePane::kEditPage);
    // The filter page's cutoff and the Edit page's knob edit one parameter: an engine value reaches both.
    const int cutoff = layerBase() + FilterModulePane::kLayerOffset + FilterModulePane::kCutoff;
    // Only the pane is told here, not the engine, so the control's new value comes from the update
    // being passed down to a page that is not on display.
    pane.setParameterValue(cutoff, 0.3f);
    EXPECT_FLOAT_EQ(pane.getFilterPage()->getControlOf(FilterModulePane::kCutoff)->getValue(), 0.3f);
}

TEST_F(LayerPages, TheEditPagesAndMainZoomPagesSoundsourceArrowsStepWithoutLeavingThePage)
{
    SynthVoicePane pane(kPart, kLayer, part.get(), &top, nullptr);
    SynthEditOscillatorPaneGroup* group = pane.getOscillatorGroup();
    // The cast gives null if the zoom bar's first page is of another class, and the check below
    // then ends the test before main is used.
    auto* main = dynamic_cast<OscMainZoomPane*>(pane.getZoomBar()->getPage(0));
    ASSERT_NE(main, nullptr);
    // The engine and the pane are told separately, as setting the engine's parameter does not by
    // itself reach the pane in this setup.
    part->setParameter(layerLocal(0), intToParam(SynthEditOscillatorPaneGroup::kSampledType));
    pane.setParameterValue(layerBase(), intToParam(SynthEditOscillatorPaneGroup::kSampledType));
    EXPECT_STREQ(group->getSoundsourceName()->getTextPointer(), "(empty)") << "a layer without a soundsource";
    const struct
    {
        // A step of -1 or 1 marks an arrow and its direction; 0 means that the control is no
        // soundsource arrow, so other controls must not be taken for one.
        CControl* control;
        int step;
        const char* what;
    } cases[] = {{group->getPreviousArrow(), -1, "Edit previous"},
                 {group->getNextArrow(), 1, "Edit next"},
                 {main->getPreviousArrow(), -1, "MAIN previous"},
                 {main->getNextArrow(), 1, "MAIN next"},
                 {group->getModeKick(0), 0, "a mode tab"},
                 {group->getSoundsourceName(), 0, "the name"},
                 {pane.getFilterButton(), 0, "the filter button"}};
    for (const auto& c : cases)
    {
        ASSERT_NE(c.control, nullptr) << c.what;
        EXPECT_EQ(pane.soundsourceStep(c.control), c.step) << c.what;
    }
    EXPECT_EQ(group->soundsourceStep(main->getNextArrow()), 0) << "each group knows only its own arrows";
    // A press and release of the Edit page's arrows goes up unchanged and leaves the pane on its Edit page.
    for (CControl* arrow : {static_cast<CControl*>(group->getPreviousArrow()), static_cast<CControl*>(group->getNextArrow())})
    {
        top.order.clear();
        for (float v : {1.0f, 0.0f})
        {
            arrow->setValue(v);
            arrow->getListener()->valueChanged(nullptr, arrow);
        }
        // The arrows go up with tag -1, so whoever receives them has to ask soundsourceStep()
        // about the control. Press and release both arrive, and a receiver must act on just one of
        // them to move a single step. The extra parentheses keep the macro from splitting its
        // arguments at the comma in the braces.
        EXPECT_EQ(top.order, (std::vector<int>{-1, -1}));
        EXPECT_EQ(pane.getCurrentIndex(), SynthVoicePane::kEditPage);
    }
    // The arrows stand right of the name, on its row.
    const CRect name = group->getSoundsourceName()->getViewSize();
    // The left arrow may touch the name's right edge but not cover it. The - 1 below lets the
    // second arrow start right at the first one's edge, or less than one unit before it.
    EXPECT_GE(group->getPreviousArrow()->getViewSize().left, name.right);
    EXPECT_GT(group->getNextArrow()->getViewSize().left, group->getPreviousArrow()->getViewSize().right - 1);
    EXPECT_EQ(group->getNextArrow()->getViewSize().top, group->getPreviousArrow()->getViewSize().top);
}
