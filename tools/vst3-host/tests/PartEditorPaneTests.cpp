// The part editor of part 1 in the real editor of an in-process instance, in the master pane's first
// part tab: its parameter menu opened with a right click in the window (reset to default,
// MIDI CC learn, heard through the listening patch), and its controls following host automation and a
// learned MIDI controller on the editor's next tick; the pages that wait for their first use, drawn when
// first shown as when built with the editor. Screenshots go to the build folder.

#include "tools/vst3-host/tests/InProcessEditorTest.h"
#include "tools/vst3-host/tests/PopupMenuUser.h"

#include "control/MidiLearnManager.h"
#include "control/MidiLearnRecord.h"
#include "foundation/XjString.h"
#include "gui/panes/master/KestrinMasterPane.h"
#include "gui/panes/common/ParameterContextMenu.h"
#include "gui/panes/part/PartEditorMenuServices.h"
#include "gui/panes/part/SynthEnginePane.h"
#include "gui/toolkit/controls/GOSliderWithMeter.h"
#include "gui/toolkit/text/GOTextEdit.h"
#include "platform/gui/CDrawContext.h"

#include <cairo.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
/** Layer A's level of part 1, the level of the listening note. */
constexpr int kPartOneLayerALevel = 662 + 7 + 1;

/** Part 1's editor in the master pane, with the parameter menu on its controls. */
struct PartEditorInTheEditor
{
    PartEditorInTheEditor(KestrinVST3_Editor& e, ZuzavUvivurEngine&) : editor(e)
    {
        top = editor.getMasterPane();
        top->selectTab(0);
        pane = dynamic_cast<KestrinEnginePane*>(top->getPartPane(0));
        menu = top->getParameterMenu();
        services = top->getMenuServices();
        if (pane == nullptr || menu == nullptr || services == nullptr) return;
        pane->selectTab(SynthEnginePane::kLayerAPage, false);
        // The test keeps the menu's prompts instead of the status display.
        services->setTextDisplay([this](const char* text, bool) { shown.push_back(text); });
        editor.refreshPaneControls(pane);
        editor.getFrame()->idle();
    }
    /** Right-clicks control in the window and chooses the menu entry at position entry (separators
        counted) with the keyboard; whether the entry could be chosen and the popup took the keys. */
    bool choose(CControl* control, int entry) { return chooseParameterMenuEntry(editor, window, control, entry); }
    /** Writes the window's image to a PNG in the build folder and reads it back. */
    static void writeScreenshot(KestrinVST3_Editor& editor, const char* name)
    {
        const std::string path = std::string(NIMBRA_BUILD_DIR) + "/" + name;
        std::filesystem::remove(path);
        auto image = editor.getFrame()->renderToImage();
        ASSERT_NE(image, nullptr);
        ASSERT_TRUE(image->savePng(path));
        cairo_surface_t* read = cairo_image_surface_create_from_png(path.c_str());
        EXPECT_EQ(cairo_surface_status(read), CAIRO_STATUS_SUCCESS);
        EXPECT_EQ(cairo_image_surface_get_width(read), image->getWidth());
        cairo_surface_destroy(read);
    }

    KestrinVST3_Editor& editor;
    KestrinMasterPane* top = nullptr;
    KestrinEnginePane* pane = nullptr;
    PartEditorMenuServices* services = nullptr;
    ParameterContextMenu* menu = nullptr;
    std::vector<std::string> shown;
    unsigned long window = 0;
};
} // namespace

TEST_F(InProcessEditorTest, PartEditorsParameterMenuResetsALevelAndLearnsAController)
{
    double loud = 0;
    Vst3HostEditorWindow window(*context);
    KestrinVST3_Editor* editor = openListeningEditor(window, loud);
    ASSERT_NE(editor, nullptr);
    const float unity = master().getParameter(kPartOneLayerALevel);
    {
        PartEditorInTheEditor part(*editor, master());
        ASSERT_NE(part.pane, nullptr) << "the master pane built part 1's editor";
        part.window = window.getWindowId();
        GOHorizSliderWithMeter* level = part.pane->getLevelSlider(0);
        EXPECT_FLOAT_EQ(level->getValue(), unity);

        // The layer turned down by the engine; the slider follows on the next tick; the note is quieter.
        master().setParameter(kPartOneLayerALevel, 0.3f);
        editor->parameterChanged(kPartOneLayerALevel, 0.3f, &master(), 0);
        editor->editorTick();
        EXPECT_FLOAT_EQ(level->getValue(), 0.3f);
        EXPECT_LT(listeningLevel(*plugin), loud * 0.5);

        // "Reset to Default Value" brings the unity level back, and the note's level with it.
        plugin->getComponentHandler().takeCalls();
        ASSERT_TRUE(part.choose(level, ParameterContextMenu::kEntryReset)) << "the popup appeared";
        EXPECT_FLOAT_EQ(master().getParameter(kPartOneLayerALevel), unity);
        EXPECT_FLOAT_EQ(level->getValue(), unity);
        EXPECT_NEAR(toDecibels(listeningLevel(*plugin) / loud), 0.0, 0.5);

        // "Enter Parameter Value" opens the value field with the level's text; a typed number sets the level.
        ASSERT_TRUE(part.choose(level, ParameterContextMenu::kEntryValue));
        GOTextEdit* field = part.services->getValueField();
        ASSERT_NE(field, nullptr);
        EXPECT_FALSE(field->isReported()) << "the field is open";
        XjString shownValue, engineText;
        field->getText(shownValue);
        master().getParameterDisplay(kPartOneLayerALevel, engineText, master().getParameter(kPartOneLayerALevel));
        EXPECT_STREQ(shownValue.getText(), engineText.getText());
        const float typed = master().findValueForDisplay(-12.0f, kPartOneLayerALevel, 0.0f, 1.0f);
        field->setText("-12");
        field->valueChanged(nullptr, field);
        EXPECT_NEAR(master().getParameter(kPartOneLayerALevel), typed, 1e-4f);
        EXPECT_LT(listeningLevel(*plugin), loud);
        ASSERT_TRUE(part.choose(level, ParameterContextMenu::kEntryReset));

        // "MIDI CC Learn": the prompt shows and the table waits; controller 21 completes the learn.
        ASSERT_TRUE(part.choose(level, ParameterContextMenu::kEntryCc));
        ASSERT_FALSE(part.shown.empty());
        EXPECT_EQ(part.shown.back().rfind("Touch HW control for ", 0), 0u) << part.shown.back();
        MidiLearnManager& learns = *master().getMidiLearnManager();
        EXPECT_TRUE(learns.isLearning());
        const int cc = midiControllerParameter(*plugin, 0, 21);
        ASSERT_GE(cc, 0);
        plugin->getParameterChanges().set(cc, 0, 100 / 127.0);
        ASSERT_EQ(plugin->process(kBlock), Steinberg::kResultOk);
        EXPECT_FALSE(learns.isLearning());
        EXPECT_EQ(learns.getLearnOfParam(0, kPartOneLayerALevel), 21);

        // The learned controller at 0 silences the note; the slider shows it on the next tick.
        plugin->getParameterChanges().set(cc, 0, 0.0);
        ASSERT_EQ(plugin->process(kBlock), Steinberg::kResultOk);
        EXPECT_LT(master().getParameter(kPartOneLayerALevel), 0.01f);
        EXPECT_LT(listeningLevel(*plugin), loud * 0.01);
        editor->editorTick();
        EXPECT_LT(level->getValue(), 0.01f);

        // The menu lists the learn now; "Unlearn" takes it away.
        ASSERT_TRUE(part.choose(level, ParameterContextMenu::kEntryUnlearn));
        EXPECT_EQ(learns.getLearnOfParam(0, kPartOneLayerALevel), -1);
        PartEditorInTheEditor::writeScreenshot(*editor, "part-editor-menu.png");
    }
    window.close();
}

TEST_F(InProcessEditorTest, PartEditorFollowsAMidiControllerAndHostAutomationOnTheNextTick)
{
    double loud = 0;
    Vst3HostEditorWindow window(*context);
    KestrinVST3_Editor* editor = openListeningEditor(window, loud);
    ASSERT_NE(editor, nullptr);
    {
        PartEditorInTheEditor part(*editor, master());
        ASSERT_NE(part.pane, nullptr) << "the master pane built part 1's editor";
        GOHorizSliderWithMeter* level = part.pane->getLevelSlider(0);
        const CRect area = inWindow(*editor, level->getViewSize());
        auto before = editor->getFrame()->renderToImage();

        // Controller 22 learned to layer A's level: the engine moves at once, the slider on the next tick.
        MidiLearnManager& learns = *master().getMidiLearnManager();
        ASSERT_GE(learns.addLearn(kPartOneLayerALevel, kLearnController, 22, -1, false, false, false, nullptr, 0), 0);
        const float old = level->getValue();
        plugin->getParameterChanges().set(midiControllerParameter(*plugin, 0, 22), 0, 20 / 127.0);
        ASSERT_EQ(plugin->process(kBlock), Steinberg::kResultOk);
        const float learned = master().getParameter(kPartOneLayerALevel);
        ASSERT_NEAR(learned, 20 / 127.0f, 0.01f);
        EXPECT_FLOAT_EQ(level->getValue(), old);
        editor->editorTick();
        EXPECT_FLOAT_EQ(level->getValue(), learned);
        auto after = editor->getFrame()->renderToImage();
        int differing = 0;
        for (int y = int(area.top); y < int(area.bottom); ++y)
            for (int x = int(area.left); x < int(area.right); ++x)
                differing += before->getPixel(x, y) != after->getPixel(x, y) ? 1 : 0;
        EXPECT_GT(differing, 0) << "the slider is drawn where the controller put it";

        // Host automation slot 3 bound to the same level: the same way to the slider.
        {
            SlotBinding binding(master(), kPartOneLayerALevel);
            plugin->getParameterChanges().set(3, 0, 0.9);
            ASSERT_EQ(plugin->process(kBlock), Steinberg::kResultOk);
            const float automated = master().getParameter(kPartOneLayerALevel);
            ASSERT_GT(automated, 0.5f);
            EXPECT_FLOAT_EQ(level->getValue(), learned);
            editor->editorTick();
            EXPECT_FLOAT_EQ(level->getValue(), automated);

            // "Reset to Default Value" is one complete gesture on the host's slot.
            part.window = window.getWindowId();
            plugin->getComponentHandler().takeCalls();
            ASSERT_TRUE(part.choose(level, ParameterContextMenu::kEntryReset));
            std::string kinds;
            for (const auto& call : plugin->getComponentHandler().takeCalls())
                if (call.id == 3) kinds += call.kind;
            EXPECT_EQ(kinds, "bpe");
            EXPECT_FLOAT_EQ(master().getParameter(kPartOneLayerALevel), level->getDefaultValue());
        }
        master().setMidiLearnTable(master().getMidiLearnManager());
        PartEditorInTheEditor::writeScreenshot(*editor, "part-editor-automation.png");
    }
    window.close();
}

namespace
{
/** The number of pixels in which a and b differ; -1 when their sizes differ. */
long deferredPagesDifferingPixels(const CDrawContext& a, const CDrawContext& b)
{
    if (a.getWidth() != b.getWidth() || a.getHeight() != b.getHeight()) return -1;
    long count = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const CColor p = a.getPixel(x, y), q = b.getPixel(x, y);
            count += p.red != q.red || p.green != q.green || p.blue != q.blue ? 1 : 0;
        }
    return count;
}

SynthEnginePane* deferredPagesPartEditor(KestrinVST3_Editor& editor)
{
    return dynamic_cast<SynthEnginePane*>(editor.getMasterPane()->getPartPane(0));
}
} // namespace

TEST_F(InProcessEditorTest, PagesBuiltOnTheirFirstShowingDrawAsPagesBuiltWithTheEditor)
{
    const int pages[] = {SynthEnginePane::kEffectsPage, SynthEnginePane::kArpPage, SynthEnginePane::kVelPage,
                         SynthEnginePane::kCustomPage};
    std::map<int, std::unique_ptr<CDrawContext>> firstShown;
    Vst3HostEditorWindow window(*context);
    {
        KestrinVST3_Editor* editor = openEditor(window);
        ASSERT_NE(editor, nullptr);
        SynthEnginePane* part = deferredPagesPartEditor(*editor);
        ASSERT_NE(part, nullptr);
        for (int page : pages)
        {
            EXPECT_TRUE(part->isPageWaiting(page)) << "page " << page << " waits once the editor is open";
            part->selectTab(page, false);
            EXPECT_FALSE(part->isPageWaiting(page)) << page;
            firstShown[page] = editor->getFrame()->renderToImage();
            ASSERT_NE(firstShown[page], nullptr);
            EXPECT_GT(writeEditorPng(*editor, "first-shown-page-" + std::to_string(page) + ".png"), 0);
        }
        window.close();
    }
    KestrinVST3_Editor* editor = openEditor(window);
    ASSERT_NE(editor, nullptr);
    SynthEnginePane* part = deferredPagesPartEditor(*editor);
    ASSERT_NE(part, nullptr);
    part->buildAllPages();
    for (int page : pages)
    {
        part->selectTab(page, false);
        auto built = editor->getFrame()->renderToImage();
        ASSERT_NE(built, nullptr);
        EXPECT_EQ(deferredPagesDifferingPixels(*firstShown[page], *built), 0) << "page " << page;
    }
    window.close();
}
