// Right clicks in the real editor on controls of several pages (the layer's Edit and Filter pages, the
// Main page, the Multi tab's mixer) open the one parameter menu, and each of its entries does its work on
// the clicked control's parameter: reset, a typed value, a learned controller, host automation and, on a
// part's modulation targets, a modulation route.

#include "tools/vst3-host/tests/InProcessEditorTest.h"

#include "control/MidiLearnManager.h"
#include "foundation/XjString.h"
#include "gui/panes/master/EightPartMixerPane.h"
#include "gui/panes/layer/FilterModulePane.h"
#include "gui/panes/master/KestrinMasterPane.h"
#include "gui/panes/layer/LayerPageGroups.h"
#include "gui/panes/layer/LayerPane.h"
#include "gui/panes/common/MasterPaneTab.h"
#include "gui/panes/master/MasterTabBar.h"
#include "gui/panes/common/ParameterContextMenu.h"
#include "gui/panes/common/PartEditorIds.h"
#include "gui/panes/part/PartEditorMenuServices.h"
#include "gui/panes/part/PartMainPage.h"
#include "gui/panes/layer/SynthEditEnvelopePane.h"
#include "gui/panes/part/SynthEnginePane.h"
#include "gui/panes/layer/SynthVoicePane.h"
#include "gui/toolkit/controls/GOKickButton.h"
#include "gui/toolkit/text/GOTextEdit.h"

#include <functional>
#include <string>
#include <vector>

namespace
{
/** A control of the editor, the way a user reaches it, and whether its parameter is a part's modulation target. */
struct MenuRow
{
    const char* name;
    std::function<CControl*(KestrinVST3_Editor&)> reach;
    bool modulationTarget;
};

KestrinEnginePane* partOne(KestrinVST3_Editor& editor)
{
    KestrinMasterPane* top = editor.getMasterPane();
    top->selectTab(MasterPaneTab::kFirstPart);
    editor.getFrame()->idle();
    return dynamic_cast<KestrinEnginePane*>(top->getPartPane(0));
}

/** Layer A's pane on its Edit page. */
SynthVoicePane* layerAEditPage(KestrinVST3_Editor& editor)
{
    SynthVoicePane* layer = showLayerAPane(editor);
    if (layer != nullptr && layer->getCurrentIndex() != SynthVoicePane::kEditPage)
        layer->selectTab(SynthVoicePane::kEditPage, false);
    editor.getFrame()->idle();
    return layer;
}

const std::vector<MenuRow>& menuRows()
{
    static const std::vector<MenuRow> rows = {
        {"layer A's Pan knob on the Edit page",
         [](KestrinVST3_Editor& editor) -> CControl*
         {
             SynthVoicePane* layer = layerAEditPage(editor);
             return layer != nullptr ? layer->getEditPage()->getControlOf(SynthVoiceOverviewPane::kPan) : nullptr;
         },
         true},
        {"the amplitude envelope's first time slider on the Edit page",
         [](KestrinVST3_Editor& editor) -> CControl*
         {
             SynthVoicePane* layer = layerAEditPage(editor);
             SynthEditEnvelopePane* envelope =
                 layer != nullptr ? layer->getEnvelopeGroup()->getEnvelopePane(SynthEditEnvelopePane::kAmplitudeKind)
                                  : nullptr;
             return envelope != nullptr ? envelope->getSlider(0) : nullptr;
         },
         false},
        {"layer A's Cutoff knob on the Filter page",
         [](KestrinVST3_Editor& editor) -> CControl*
         {
             SynthVoicePane* layer = layerAEditPage(editor);
             if (layer == nullptr) return nullptr;
             clickOn(editor, layer->getFilterButton());
             return layer->getCurrentIndex() == SynthVoicePane::kFilterPage
                        ? layer->getFilterPage()->getControlOf(FilterModulePane::kCutoff)
                        : nullptr;
         },
         true},
        {"the master filter slider on the Main page",
         [](KestrinVST3_Editor& editor) -> CControl*
         {
             KestrinEnginePane* part = partOne(editor);
             if (part == nullptr) return nullptr;
             part->selectTab(SynthEnginePane::kMainPage, false);
             editor.getFrame()->idle();
             auto* main = dynamic_cast<PerPartMainPane*>(part->getPage(SynthEnginePane::kMainPage));
             return main != nullptr ? main->getMasterFilterSlider() : nullptr;
         },
         false},
        {"part 1's pan knob on the Multi tab's mixer",
         [](KestrinVST3_Editor& editor) -> CControl*
         {
             KestrinMasterPane* top = editor.getMasterPane();
             const CPoint at = inWindow(editor, top->getTabBar()->buttonRect(MasterPaneTab::kMulti)).getCenter();
             editor.getFrame()->injectMouseDown(at, kLButton);
             editor.getFrame()->injectMouseUp(at, kLButton);
             editor.getFrame()->idle();
             return top->getCurrentTab() == MasterPaneTab::kMulti ? top->getMixer()->getPanKnob(0) : nullptr;
         },
         false},
    };
    return rows;
}
} // namespace

TEST_F(InProcessEditorTest, EveryPagesParameterControlsAnswerARightClickWithTheParameterMenu)
{
    double loud = 0;
    Vst3HostEditorWindow window(*context);
    KestrinVST3_Editor* editor = openListeningEditor(window, loud);
    ASSERT_NE(editor, nullptr);
    {
        KestrinMasterPane* top = editor->getMasterPane();
        ParameterContextMenu* menu = top->getParameterMenu();
        PartEditorMenuServices* services = top->getMenuServices();
        ASSERT_NE(menu, nullptr) << "the menu stands as soon as the editor is open";
        ASSERT_NE(services, nullptr);
        services->setTextDisplay([](const char*, bool) {});
        MidiLearnManager& learns = *master().getMidiLearnManager();
        const unsigned long id = window.getWindowId();
        int controller = 20;

        for (const MenuRow& row : menuRows())
        {
            SCOPED_TRACE(row.name);
            CControl* control = row.reach(*editor);
            ASSERT_NE(control, nullptr);
            ASSERT_TRUE(control->isVisible());
            const int tag = control->getTag();
            ASSERT_GE(tag, 0);
            auto setFromElsewhere = [&](float value)
            {
                master().setParameter(tag, value);
                editor->parameterChanged(tag, value, &master(), 0);
                editor->editorTick();
            };

            // Reset to Default Value: a parameter moved away from its default comes back to it.
            const float byDefault = control->getDefaultValue();
            setFromElsewhere(byDefault > 0.5f ? 0.2f : 0.8f);
            ASSERT_TRUE(chooseParameterMenuEntry(*editor, id, control, ParameterContextMenu::kEntryReset))
                << "a right click opened the menu";
            EXPECT_NEAR(master().getParameter(tag), byDefault, 1e-4f);

            // Enter Parameter Value: the field opens on the control; a typed value text sets the parameter.
            setFromElsewhere(0.3f);
            ASSERT_TRUE(chooseParameterMenuEntry(*editor, id, control, ParameterContextMenu::kEntryValue));
            GOTextEdit* field = services->getValueField();
            ASSERT_NE(field, nullptr);
            EXPECT_FALSE(field->isReported()) << "the value field is open";
            XjString wanted, got;
            master().getParameterDisplay(tag, wanted, 0.7f);
            field->setText(wanted.getText());
            field->valueChanged(nullptr, field);
            master().getParameterDisplay(tag, got, master().getParameter(tag));
            EXPECT_STREQ(got.getText(), wanted.getText()) << "the typed text became the parameter's value";
            EXPECT_GT(master().getParameter(tag), 0.5f);

            // MIDI CC Learn: the next controller is learned for the parameter and moves it; Unlearn forgets it.
            ASSERT_TRUE(chooseParameterMenuEntry(*editor, id, control, ParameterContextMenu::kEntryCc));
            EXPECT_TRUE(learns.isLearning());
            const int cc = midiControllerParameter(*plugin, 0, ++controller);
            ASSERT_GE(cc, 0);
            plugin->getParameterChanges().set(cc, 0, 10 / 127.0);
            ASSERT_EQ(plugin->process(kBlock), Steinberg::kResultOk);
            EXPECT_FALSE(learns.isLearning());
            EXPECT_EQ(learns.getLearnOfParam(0, tag), controller);
            plugin->getParameterChanges().set(cc, 0, 10 / 127.0);
            ASSERT_EQ(plugin->process(kBlock), Steinberg::kResultOk);
            EXPECT_NEAR(master().getParameter(tag), 10 / 127.0f, 0.02f) << "the learned controller moves it";
            ASSERT_TRUE(chooseParameterMenuEntry(*editor, id, control, ParameterContextMenu::kEntryUnlearn));
            EXPECT_EQ(learns.getLearnOfParam(0, tag), -1);

            // Enable Host Automation: the parameter gets a host slot, which the entry names from then on.
            ASSERT_EQ(learns.getHostAutomationIdForParam(tag), -1);
            ASSERT_TRUE(chooseParameterMenuEntry(*editor, id, control, ParameterContextMenu::kEntryHostAutomation));
            const int slot = learns.getHostAutomationIdForParam(tag);
            EXPECT_GE(slot, 0);
            menu->prepare(control);
            EXPECT_EQ(menu->entryTitle(ParameterContextMenu::kEntryHostAutomation),
                      "Host Automation ID: " + std::to_string(slot));
            ASSERT_TRUE(chooseParameterMenuEntry(*editor, id, control, ParameterContextMenu::kEntryUnlearn));
            EXPECT_EQ(learns.getHostAutomationIdForParam(tag), -1);

            // Modulate: a part's modulation target gets a route from the LFO, which Show Modulation then offers
            // and Unmodulate takes away; any other parameter has the modulation entries greyed.
            menu->prepare(control);
            EXPECT_EQ(menu->isEntryEnabled(ParameterContextMenu::kEntryModulate), row.modulationTarget);
            if (!row.modulationTarget) continue;
            const int part = (tag - PartEditorIds::kPartBase) / PartEditorIds::kPartStride;
            const int local = (tag - PartEditorIds::kPartBase) % PartEditorIds::kPartStride;
            bool isTarget = false;
            int routes = -1;
            services->modulationState(part, local, isTarget, routes);
            ASSERT_EQ(routes, 0);
            ASSERT_TRUE(chooseParameterMenuEntry(*editor, id, control, ParameterContextMenu::kEntryModulate, 0));
            // The audio side takes the new route on with its next block; the route is shown on its own page and
            // the row's page comes back.
            ASSERT_EQ(plugin->process(kBlock), Steinberg::kResultOk);
            row.reach(*editor);
            services->modulationState(part, local, isTarget, routes);
            EXPECT_EQ(routes, 1) << "one route from the LFO";
            // Show Modulation brings the route up in the side panel's modulation editor.
            KestrinEnginePane* partEditor = partOne(*editor);
            ASSERT_NE(partEditor, nullptr);
            partEditor->showSidePage(SynthEnginePane::kSideBrowser);
            control = row.reach(*editor);
            ASSERT_NE(partEditor->getSidePage(), SynthEnginePane::kSideModulation);
            ASSERT_TRUE(chooseParameterMenuEntry(*editor, id, control, ParameterContextMenu::kEntryShowModulation));
            EXPECT_EQ(partEditor->getSidePage(), SynthEnginePane::kSideModulation);
            control = row.reach(*editor);
            ASSERT_TRUE(chooseParameterMenuEntry(*editor, id, control, ParameterContextMenu::kEntryUnmodulate));
            ASSERT_EQ(plugin->process(kBlock), Steinberg::kResultOk);
            row.reach(*editor);
            services->modulationState(part, local, isTarget, routes);
            EXPECT_EQ(routes, 0);
        }
    }
    window.close();
}
