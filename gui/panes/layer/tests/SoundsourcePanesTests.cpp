// A layer's soundsource overlay alone: the ids of its sublayer mixer and edit page, the release rule's
// swapped first positions both ways, the legato and damper menus, the three radio positions (the
// description with its bottom buttons on the last), the overlays of a part editor opening from their
// layer's button and closing when the layer stops playing its sampled soundsource, and the release menu
// filled once with the layer's release selected by name.

#include "gui/panes/layer/SoundsourcePanes.h"

#include "foundation/ChoiceValues.h"
#include "foundation/XjString.h"
#include "gui/panes/tests/PaneDataFolderTest.h"
#include "gui/panes/effects/tests/RecordingChainEnd.h"
#include "gui/toolkit/controls/GOKickButton.h"
#include "gui/toolkit/controls/GOOnOffButton.h"
#include "gui/toolkit/menus/GOPopupMenu.h"
#include "gui/toolkit/controls/GORadioButtons.h"
#include "gui/toolkit/controls/GOSlider.h"
#include "gui/toolkit/text/GOTextDisplay.h"
#include "platform/gui/VSTGUIEditorInterface.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{
// Drives the soundsource overlay and its inner panes without an editor. Values go in through
// setParameterValue, or by setting a control and calling valueChanged by hand, and what the
// overlay sends up is read from the changes recorded by its parent, top. The fixture builds a
// fresh overlay on layer B for each test, so no state carries over. Expected ids are offsets: the
// part starts at 662 + 2936 = 3598, its soundsource blocks begin 2032 further on and lie 34 apart,
// so layer B's block starts at 5664.
constexpr int kPart = 662 + 2936; // part 2
constexpr int kLayerB = kPart + 2032 + 34;


// Gives an empty string when the menu has no entry at the index, so a wrong index shows up as a
// text mismatch in the calling expectation.
std::string entryText (GOPopupMenu* menu, int index)
{
    XjString text;
    return menu->getEntryText (index, text, false) ? text.getText() : "";
}
} // namespace

class SoundsourceOverlay : public PaneDataFolderTest
{
protected:
    // The base runs first because the overlay's constructor takes paths built from its folder.
    void SetUp() override
    {
        PaneDataFolderTest::SetUp();
        overlay = std::make_unique<SoundsourceDetailsWithEditControlsPane> (0, 0, &top, kLayerB, 1, kPart, folder.c_str(),
                                                                            (folder + "/Images").c_str());
    }
    // Undoes SetUp in reverse: the overlay goes while the base's setup still stands.
    void TearDown() override
    {
        overlay.reset();
        PaneDataFolderTest::TearDown();
    }
    // Declared before the overlay, which holds its address as parent, so it is also destroyed
    // after it.
    RecordingChainEnd top;
    std::unique_ptr<SoundsourceDetailsWithEditControlsPane> overlay;
};

// Checks the id layout against the block's first id. The mixer's four kinds of control start 5 ids
// apart and use four ids each, so sublayer 2 has level +2, active +7, mute +12 and phase +17.
TEST_F (SoundsourceOverlay, ControlsEditTheLayersSoundsourceBlockAndThePartsLegato)
{
    SublayerMixerPane* mixer = overlay->getMixer();
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_EQ (mixer->getLevelSlider (k)->getTag(), kLayerB + k);
        EXPECT_EQ (mixer->getActiveButton (k)->getTag(), kLayerB + 5 + k);
        EXPECT_EQ (mixer->getMuteButton (k)->getTag(), kLayerB + 10 + k);
        EXPECT_EQ (mixer->getPhaseButton (k)->getTag(), kLayerB + 15 + k);
        EXPECT_STREQ (mixer->getNameDisplay (k)->getTextPointer(), "Mic");
        EXPECT_FLOAT_EQ (mixer->getLevelSlider (k)->getValue(), 0.75f);
    }
    SS_SublayerMixerAndThinningAndArticulationsPane* page = overlay->getEditPage();
    EXPECT_EQ (page->getReleaseVolumeSlider()->getTag(), kLayerB + 20);
    // The legato and damper ids count from the part, not from the layer's block, so the overlays
    // of all layers edit the same two parameters.
    EXPECT_EQ (page->getLegatoIntervalMenu()->getTag(), kPart + 2519);
    EXPECT_EQ (page->getDamperLimitMenu()->getTag(), kPart + 2512);
    EXPECT_EQ (page->getEnforceRangeButton()->getTag(), kLayerB + 27);
    EXPECT_STREQ (page->getNameDisplay()->getTextPointer(), "empty");

    GOPopupMenu* legato = page->getLegatoIntervalMenu();
    // One entry per semitone from 1 to 24: the entry at index i is an interval of i + 1 semitones,
    // so index 11 is the octave and 23 the double octave.
    ASSERT_EQ (legato->getEntryCount(), 24);
    EXPECT_EQ (entryText (legato, 0), "Minor 2nd");
    EXPECT_EQ (entryText (legato, 11), "One Octave");
    EXPECT_EQ (entryText (legato, 23), "Two Octaves");
    GOPopupMenu* damper = page->getDamperLimitMenu();
    // "Off" plus the 128 notes in falling order. Note n stands at 1 + 127 - n, which puts note 60
    // at index 68.
    ASSERT_EQ (damper->getEntryCount(), 129);
    EXPECT_EQ (entryText (damper, 0), "Off");
    EXPECT_EQ (entryText (damper, 1), "G9") << "note 127 first";
    EXPECT_EQ (entryText (damper, 1 + 127 - 60), "C4") << "C4 is 60";

    // A sublayer's level goes up with its id.
    mixer->getLevelSlider (2)->setValue (0.3f);
    // The test reports the change itself, as the slider would after a drag. The last recorded
    // change is compared, so earlier ones do not matter.
    mixer->valueChanged (nullptr, mixer->getLevelSlider (2));
    ASSERT_FALSE (top.changes.empty());
    EXPECT_EQ (top.changes.back(), std::make_pair (kLayerB + 2, 0.3f));
}

// Sends an engine value in, then reports the untouched menu as if that entry had been chosen. The
// same value must come back, which fails if the swap is made in one direction only.
TEST_F (SoundsourceOverlay, TheFirstTwoReleaseRulesAreSwappedBothWays)
{
    SS_SublayerMixerAndThinningAndArticulationsPane* page = overlay->getEditPage();
    GOPopupMenu* menu = page->getReleaseRuleMenu();
    // Values 0 and 1 are the swapped pair; 5 and 7 check that later rules are mapped straight.
    struct Case
    {
        int engineValue;
        const char* shown;
    } cases[] = {{0, "Brennor"}, {1, "Default"}, {5, "Piano"}, {7, "Belltone"}};
    for (const Case& c : cases)
    {
        overlay->setParameterValue (kLayerB + 24, intToParam (c.engineValue));
        // Compared by the entry's text rather than its index, since the index differs from the
        // engine value for the swapped pair.
        EXPECT_EQ (entryText (menu, menu->getSelectedIndex()), c.shown) << c.engineValue;
        // Choosing that position sends the value back.
        top.changes.clear();
        page->valueChanged (nullptr, menu);
        ASSERT_EQ (top.changes.size(), 1u);
        EXPECT_EQ (top.changes[0], std::make_pair (kLayerB + 24, intToParam (c.engineValue))) << c.engineValue;
    }
}

// Covers what each radio position shows and hides, then which source modes put a name on the
// description.
TEST_F (SoundsourceOverlay, RadioPositionsChooseTheArticulationThinningOrDescription)
{
    // Position 0 comes round again at the end to check that the controls hidden by the description
    // reappear.
    for (int position : {0, 1, 2, 0})
    {
        overlay->getRadioBar()->setValue (intToParam (position));
        overlay->valueChanged (nullptr, overlay->getRadioBar());
        EXPECT_EQ (overlay->getPosition(), position);
        const bool editing = position != 2;
        EXPECT_EQ (overlay->getEditPage()->isVisible(), editing) << position;
        EXPECT_EQ (overlay->getMixer()->isVisible(), editing) << position;
        EXPECT_EQ (overlay->getEditPage()->getReleaseVolumeSlider()->isVisible(), position == 0) << position;
        EXPECT_EQ (overlay->getEditPage()->getEnforceRangeButton()->isVisible(), position == 1) << position;
        // The two bottom buttons exist only with the editor's image archive (the real editor's test has it).
        for (GOOnOffButton* button : {overlay->getWebButton(), overlay->getLegalButton()})
        {
            if (button != nullptr)
            {
                EXPECT_EQ (button->isVisible(), ! editing) << position;
            }
        }
    }
    // A layer that plays a synthesized waveform shows no description.
    SimpleEntryDescriptor entry;
    entry.name = "Grand Piano";
    // The same entry is given in both calls, so the difference in the name shown comes from the
    // source mode alone: mode 3 leaves the placeholder "empty".
    overlay->showSoundsource (3, &entry, nullptr);
    EXPECT_STREQ (overlay->getEditPage()->getNameDisplay()->getTextPointer(), "empty");
    overlay->showSoundsource (SoundsourceDetailsWithEditControlsPane::kSampledSourceMode, &entry, nullptr);
    EXPECT_STREQ (overlay->getEditPage()->getNameDisplay()->getTextPointer(), "Grand Piano");
}

// Uses its own set of four overlays under a plain pane in place of the part editor; from the
// fixture it needs just the recording parent.
TEST_F (SoundsourceOverlay, APartEditorsOverlaysOpenFromTheirLayersButtonAndCloseWithTheSampledSource)
{
    GOPane editor (&top, kPart);
    std::vector<std::unique_ptr<GOPane>> layerPages;
    auto overlays = std::make_unique<LayerSoundsourceOverlays> (editor, kPart, nullptr, 80, 110);
    for (int l = 0; l < 4; ++l)
    {
        layerPages.push_back (std::make_unique<GOPane> (&editor, kPart));
        overlays->addOpenButton (layerPages.back().get(), l);
        EXPECT_FALSE (overlays->getOverlay (l)->isShown());
    }
    // Setting the value does not open anything by itself here; the open request is the
    // valueChanged call on the next line.
    overlays->getOpenButton (1)->setValue (1.0f);
    overlays->valueChanged (nullptr, overlays->getOpenButton (1));
    EXPECT_TRUE (overlays->getOverlay (1)->isShown());
    // Opens layer 2 directly at radio position 1, while layer 1's overlay is still open.
    overlays->show (2, 1);
    EXPECT_FALSE (overlays->getOverlay (1)->isShown()) << "one overlay at a time";
    EXPECT_TRUE (overlays->getOverlay (2)->isShown());
    EXPECT_EQ (overlays->getOverlay (2)->getPosition(), 1);

    // Layer C's source: still sampled keeps it open, a synthesized waveform closes it.
    const int sourceOfC = kPart + 7 + 422 * 2;
    // The source parameters lie 422 apart per layer, unlike the soundsource blocks at 34, so layer
    // C's is 3598 + 7 + 844 = 4449. The value 10000 leaves the overlay open, 3 does not.
    overlays->setParameterValue (sourceOfC, intToParam (10000));
    EXPECT_TRUE (overlays->getOverlay (2)->isShown());
    overlays->setParameterValue (sourceOfC, intToParam (3));
    EXPECT_FALSE (overlays->getOverlay (2)->isShown());

    // Values reach the overlay of their layer.
    overlays->setParameterValue (kPart + 2032 + 34 * 3 + 1, 0.2f);
    // The id was built for layer 3, sublayer 1. Layer 0's slider is checked as well, to show that
    // the value did not spread to the other overlays.
    EXPECT_FLOAT_EQ (overlays->getOverlay (3)->getMixer()->getLevelSlider (1)->getValue(), 0.2f);
    EXPECT_FLOAT_EQ (overlays->getOverlay (0)->getMixer()->getLevelSlider (1)->getValue(), 0.75f);
    // The overlays go before the layer pages that hold their buttons and before the editor pane
    // they were built on.
    overlays.reset();
}

// Follows the release menu from its single starting entry through filling, selection by name and
// choosing by hand.
TEST_F (SoundsourceOverlay, TheReleaseMenuIsFilledOnceAndSelectsTheLayersReleaseByName)
{
    SS_SublayerMixerAndThinningAndArticulationsPane* page = overlay->getEditPage();
    GOPopupMenu* menu = page->getReleaseMenu();
    ASSERT_EQ (menu->getEntryCount(), 1);
    EXPECT_EQ (entryText (menu, 0), "No Release Soundsource");
    EXPECT_TRUE (menu->isVisible()) << "on the articulation page";

    // The layer's release is named before the menu is filled: kept until then.
    page->setReleaseName ("Pick Noise");
    const std::vector<ReleaseSoundsource> sources = {{"Grand Rel", "Core"}, {"Pick Noise", "Core"}, {"Fall", "Extra"}};
    ASSERT_TRUE (page->fillReleaseMenu (sources));
    ASSERT_EQ (menu->getEntryCount(), 4);
    EXPECT_EQ (entryText (menu, 3), "Fall");
    // Entry 0 means no release, so a source stands one place after its index in the list: "Pick
    // Noise", sources[1], is at 2.
    EXPECT_EQ (menu->getSelectedIndex(), 2);
    EXPECT_FALSE (page->fillReleaseMenu ({{"Other", "Core"}})) << "built once";
    EXPECT_EQ (menu->getEntryCount(), 4);

    // An unknown name and a null name both fall back to entry 0 rather than leaving the previous
    // selection standing.
    struct Case
    {
        const char* name;
        int position;
    } cases[] = {{"Fall", 3}, {"Not There", 0}, {nullptr, 0}, {"Grand Rel", 1}};
    for (const Case& c : cases)
    {
        page->setReleaseName (c.name);
        EXPECT_EQ (menu->getSelectedIndex(), c.position) << (c.name != nullptr ? c.name : "null");
    }
    // Position 0 has no source behind it and 4 is past the end; both give null. Position 3 is
    // sources[2].
    EXPECT_EQ (page->getReleaseSoundsource (0), nullptr);
    ASSERT_NE (page->getReleaseSoundsource (3), nullptr);
    EXPECT_EQ (*page->getReleaseSoundsource (3), (ReleaseSoundsource{"Fall", "Extra"}));
    EXPECT_EQ (page->getReleaseSoundsource (4), nullptr);

    // Choosing a position goes to the chooser, not up the chain as a value.
    std::vector<int> chosen;
    overlay->setReleaseChooser ([&chosen] (int position) { chosen.push_back (position); });
    top.changes.clear();
    // Position 0 must reach the chooser too, since that is how a release is taken away.
    for (int position : {3, 0})
    {
        menu->setCurrentIndex (position, 0);
        page->valueChanged (nullptr, menu);
    }
    EXPECT_EQ (chosen, (std::vector<int>{3, 0}));
    EXPECT_TRUE (top.changes.empty());
}

// An empty list still counts as the one filling and returns true. The name kept from before finds
// no match, so the selection rests on entry 0.
TEST_F (SoundsourceOverlay, AnIndexWithoutReleaseSoundsourcesOffersOnlyNone)
{
    SS_SublayerMixerAndThinningAndArticulationsPane* page = overlay->getEditPage();
    page->setReleaseName ("Grand Rel");
    ASSERT_TRUE (page->fillReleaseMenu ({}));
    EXPECT_EQ (page->getReleaseMenu()->getEntryCount(), 1);
    EXPECT_EQ (page->getReleaseMenu()->getSelectedIndex(), 0);
}
