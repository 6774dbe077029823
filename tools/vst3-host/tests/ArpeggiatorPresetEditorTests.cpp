// Arpeggiator presets on part 1's Arp page in the real editor of an in-process instance: steps clicked off
// with the mouse are saved as a preset; after the steps are clicked back on, loading the preset brings
// back the rests, heard step by step over a held key, and again after a state save and restore.

#include "tools/vst3-host/tests/InProcessEditorTest.h"

#include "content/groove/Arpeggiator.h"
#include "foundation/ChoiceValues.h"
#include "gui/panes/arp/ArpeggiatorPane.h"
#include "gui/panes/master/KestrinMasterPane.h"
#include "gui/panes/part/SynthEnginePane.h"
#include "gui/toolkit/controls/GOOnOffButton.h"
#include "tools/vst3-host/tests/HostTestSupport.h"

#include <cmath>
#include <filesystem>
#include <vector>

namespace
{
constexpr int kPresetPartBase = 662;
/** Eighth notes at 120 BPM. */
constexpr size_t kPresetStepFrames = 12000;

/** Each of eight arpeggio steps over a held C4: its level early in the step (from the first onset). */
std::vector<double> presetStepLevels(Vst3HostPlugin& plugin)
{
    const std::vector<float> audio = playHeldKey(plugin, 0, 120.0, 9 * kPresetStepFrames);
    size_t first = 0;
    while (first < audio.size() && std::fabs(audio[first]) < 1.0e-3f)
        ++first;
    std::vector<double> levels;
    for (size_t k = 0; k < 8 && first + (k + 1) * kPresetStepFrames <= audio.size(); ++k)
        levels.push_back(rmsLevel(audio, first + k * kPresetStepFrames + kPresetStepFrames / 2, kPresetStepFrames / 4));
    return levels;
}

/** Steps 0 and 2 of every four sound, 1 and 3 rest. */
void expectEveryOtherStep(const std::vector<double>& levels, const char* when)
{
    ASSERT_EQ(levels.size(), 8u) << when;
    for (size_t k = 0; k < levels.size(); ++k)
        if (k % 2 == 0)
            EXPECT_GT(levels[k], 0.01) << when << ", step " << k;
        else
            EXPECT_LT(toDecibels(levels[k] / levels[0]), -30.0) << when << ", rest at step " << k;
}

void clickControl(KestrinVST3_Editor& editor, CControl* control)
{
    const CPoint at = inWindow(editor, control->getViewSize()).getCenter();
    editor.getFrame()->injectMouseDown(at, kLButton);
    editor.getFrame()->injectMouseUp(at, kLButton);
}
} // namespace

TEST_F(InProcessEditorTest, ArpPresetSavedAndLoadedOnThePageIsHeardStepByStep)
{
    double loud = 0;
    Vst3HostEditorWindow window(*context);
    KestrinVST3_Editor* editor = openListeningEditor(window, loud);
    ASSERT_NE(editor, nullptr);
    KestrinMasterPane* top = editor->getMasterPane();
    top->selectTab(0);
    auto* part = dynamic_cast<SynthEnginePane*>(top->getPartPane(0));
    ASSERT_NE(part, nullptr);
    part->selectTab(SynthEnginePane::kArpPage, false);
    editor->getFrame()->idle();
    auto* page = dynamic_cast<ArpeggiatorPane*>(part->getBuiltPage(SynthEnginePane::kArpPage));
    ASSERT_NE(page, nullptr);
    ASSERT_NE(page->getPresetMenu(), nullptr) << "the page carries its preset menu";

    // On, at eighth notes, a span of four; steps 2 and 4 clicked off.
    clickControl(*editor, page->getOnOffButton());
    master().setParameter(kPresetPartBase + Arpeggiator::kClockId, intToParam(3));
    master().setParameter(kPresetPartBase + Arpeggiator::kSpanId, intToParam(4));
    editor->editorTick();
    clickControl(*editor, page->getStepButton(1));
    clickControl(*editor, page->getStepButton(3));
    expectEveryOtherStep(presetStepLevels(*plugin), "as programmed");

    const std::string path = makeTempFolder("nimbra-arp-preset") + "/Every Other.arpeg";
    page->savePreset(XjString(path.c_str()), 0);
    ASSERT_TRUE(std::filesystem::is_regular_file(path));

    // The rests clicked back to notes: every step sounds.
    clickControl(*editor, page->getStepButton(1));
    clickControl(*editor, page->getStepButton(3));
    for (double level : presetStepLevels(*plugin)) EXPECT_GT(level, 0.01) << "with every step on";

    // The preset brings the rests back, on the page and in what the part plays.
    page->loadPreset(XjString(path.c_str()), 0);
    editor->editorTick();
    EXPECT_EQ(page->getSteps().at(1).kind, ArpStepRecord::kEmpty);
    EXPECT_EQ(page->getSteps().at(2).kind, ArpStepRecord::kNoteStart);
    expectEveryOtherStep(presetStepLevels(*plugin), "after the preset load");

    Vst3HostPlugin restored(*context);
    ASSERT_TRUE(restoreInto(*plugin, restored));
    settleAfterLoad(restored);
    expectEveryOtherStep(presetStepLevels(restored), "after a restore");
    window.close();
    std::filesystem::remove_all(std::filesystem::path(path).parent_path());
}
