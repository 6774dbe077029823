// "Initialize Arp" on part 1's Arp page in the real editor of an in-process instance, with the factory set
// installed by its generator program: an arpeggiator whose order, rate, octaves and steps were changed
// plays, after the command, what a fresh arpeggiator plays over a held key (one note a whole note at the
// key's pitch, no rests), measured window by window in the output; again in a fresh instance restored from
// the edited one's state. The command loads the installed blank preset, which also switches a switched-off
// arpeggiator on.

#include "tools/vst3-host/tests/ArpPageEditorSupport.h"
#include "tools/vst3-host/tests/InProcessEditorTest.h"
#include "tools/vst3-host/tests/InstalledFactorySet.h"

#include "content/groove/Arpeggiator.h"
#include "foundation/ChoiceValues.h"
#include "gui/toolkit/controls/GOOnOffButton.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <vector>

namespace ArpInitializeEditor
{
constexpr int kPartBase = 662;
/** 240 BPM: a beat of 12000 frames, an eighth of 6000, a whole note of 48000. */
constexpr double kTempo = 240.0;
constexpr size_t kEighth = 6000;
constexpr size_t kWhole = 8 * kEighth;
constexpr int kWindows = 16;

/** What the arpeggio sounds like over a held C4: each eighth's level and pitch, and where notes start. */
struct Heard
{
    std::vector<double> level, pitch;
    /** The level course in 500-frame windows from the first onset (for the restarts). */
    std::vector<double> course;
};

Heard listen(Vst3HostPlugin& plugin)
{
    const std::vector<float> audio = playHeldKey(plugin, 0, kTempo, (kWindows + 2) * kEighth);
    size_t first = 0;
    while (first < audio.size() && std::fabs(audio[first]) < 1.0e-3f)
        ++first;
    Heard heard;
    for (int k = 0; k < kWindows && first + (k + 1) * kEighth <= audio.size(); ++k)
    {
        const size_t from = first + size_t(k) * kEighth;
        heard.level.push_back(rmsLevel(audio, from + kEighth / 4, kEighth / 2));
        heard.pitch.push_back(dominantFrequency(audio, from + kEighth / 8, kEighth * 3 / 4));
    }
    for (size_t at = first; at + 500 <= audio.size() && at < first + 2 * kWhole; at += 500)
        heard.course.push_back(rmsLevel(audio, at, 500));
    return heard;
}

/** The 500-frame windows of the level course where a note starts again: the first of each run of windows
    below 93 % of the course's median (a new note's attack after the old one's release). */
std::vector<size_t> restarts(const std::vector<double>& course)
{
    std::vector<double> sorted = course;
    std::sort(sorted.begin(), sorted.end());
    const double median = sorted.empty() ? 0.0 : sorted[sorted.size() / 2];
    std::vector<size_t> found;
    for (size_t k = 1; k < course.size(); ++k)
        if (course[k] < 0.93 * median && course[k - 1] >= 0.93 * median) found.push_back(k);
    return found;
}

/**
    What a fresh arpeggiator plays over a held C4, as heard in fresh: one note each whole note, sounding
    through every eighth at C4 and at the level it had there, restarting only at the whole notes.
*/
void expectTheFreshArpeggio(const Heard& heard, const Heard& fresh, const char* when)
{
    const double c4 = 440.0 * std::pow(2.0, -9.0 / 12.0);
    ASSERT_EQ(heard.level.size(), size_t(kWindows)) << when;
    ASSERT_EQ(fresh.level.size(), size_t(kWindows)) << when;
    for (size_t k = 0; k < heard.level.size(); ++k)
    {
        EXPECT_NEAR(toDecibels(heard.level[k] / fresh.level[k]), 0.0, 0.5) << when << ", eighth " << k;
        EXPECT_NEAR(heard.pitch[k], c4, c4 * 0.01) << when << ", eighth " << k;
    }
    const size_t wholeWindows = kWhole / 500;
    const std::vector<size_t> starts = restarts(heard.course);
    ASSERT_FALSE(starts.empty()) << when << ": the second whole note starts again";
    EXPECT_NEAR(double(starts.front()), double(wholeWindows), 2.0) << when;
    for (size_t start : starts)
    {
        const size_t nearest = (start + wholeWindows / 2) / wholeWindows * wholeWindows;
        EXPECT_NEAR(double(start), double(nearest), 2.0) << when << ": a note starts only on a whole note";
    }
}

class ArpInitializeEditorTest : public InProcessEditorTest
{
};

TEST_F(ArpInitializeEditorTest, InitializeArpPlaysAFreshArpeggioAgainAlsoAfterARestore)
{
    namespace fs = std::filesystem;
    const InstalledFactorySet set;
    ASSERT_EQ(set.status, 0) << set.output;
    double loud = 0;
    Vst3HostEditorWindow window(*context);
    KestrinVST3_Editor* editor = openListeningEditor(window, loud);
    ASSERT_NE(editor, nullptr);
    ArpeggiatorPane* page = ArpPageEditor::showArpPage(*editor, 0);
    ASSERT_NE(page, nullptr);
    // The page's blank preset is the file the factory set installed.
    const fs::path installed = set.data / "Settings Library/Presets/Factory/Arpeggiator/00. Blank.arpeg";
    std::error_code error;
    ASSERT_TRUE(std::any_of(set.installed.begin(), set.installed.end(),
                            [&](const fs::path& file) { return fs::equivalent(file, installed, error); }))
        << set.output;
    ASSERT_TRUE(fs::equivalent(page->blankPresetPath().getText(), installed, error))
        << page->blankPresetPath().getText() << " is not " << installed << ": " << error.message();
    clickOn(*editor, page->getOnOffButton());
    ASSERT_GT(master().getParameter(kPartBase + Arpeggiator::kOnOffId), 0.5f);
    const Heard fresh = listen(*plugin);
    expectTheFreshArpeggio(fresh, fresh, "switched on");

    // Up in eighths over two octaves, steps 2 and 4 clicked off: rests and the octave above are heard.
    ASSERT_EQ(ArpPageEditor::wheelMenuTo(*editor, page->getModeMenu(), 1), 1);
    ASSERT_EQ(ArpPageEditor::wheelMenuTo(*editor, page->getClockMenu(), 3), 3);
    master().setParameter(kPartBase + Arpeggiator::kOctaveId, intToParam(1));
    editor->editorTick();
    clickOn(*editor, page->getStepButton(1));
    clickOn(*editor, page->getStepButton(3));
    const Heard changed = listen(*plugin);
    ASSERT_EQ(changed.pitch.size(), size_t(kWindows));
    const double c5 = 440.0 * std::pow(2.0, 3.0 / 12.0);
    EXPECT_TRUE(std::any_of(changed.pitch.begin(), changed.pitch.end(),
                            [&](double f) { return std::fabs(f - c5) < c5 * 0.01; }))
        << "the octave above sounds";
    const double loudest = *std::max_element(changed.level.begin(), changed.level.end());
    EXPECT_TRUE(std::any_of(changed.level.begin(), changed.level.end(),
                            [&](double level) { return toDecibels(level / loudest) < -30.0; }))
        << "a rest is heard";

    // "Initialize Arp" from the page's commands menu, with the keyboard.
    ASSERT_TRUE(ArpPageEditor::chooseWithKeys(*editor, window.getWindowId(), page->getCommandMenu(),
                                              ArpeggiatorPane::kInitializeArp));
    context->runFor(30);
    editor->editorTick();
    EXPECT_GT(master().getParameter(kPartBase + Arpeggiator::kOnOffId), 0.5f) << "it stays on";
    EXPECT_EQ(page->getModeMenu()->getSelectedIndex(), 0);
    EXPECT_EQ(page->getClockMenu()->getSelectedIndex(), 0);
    EXPECT_EQ(paramToInt(master().getParameter(kPartBase + Arpeggiator::kOctaveId)), 0);
    EXPECT_EQ(page->getSteps().at(1).kind, ArpStepRecord::kNoteStart);
    expectTheFreshArpeggio(listen(*plugin), fresh, "initialized");

    // Switched off, the command switches it on with the blank preset: a fresh arpeggio again.
    clickOn(*editor, page->getOnOffButton());
    ASSERT_LT(master().getParameter(kPartBase + Arpeggiator::kOnOffId), 0.5f);
    ASSERT_TRUE(ArpPageEditor::chooseWithKeys(*editor, window.getWindowId(), page->getCommandMenu(),
                                              ArpeggiatorPane::kInitializeArp));
    context->runFor(30);
    editor->editorTick();
    EXPECT_GT(master().getParameter(kPartBase + Arpeggiator::kOnOffId), 0.5f) << "the blank preset switches it on";
    expectTheFreshArpeggio(listen(*plugin), fresh, "initialized from off");
    window.close();

    Vst3HostPlugin restored(*context);
    ASSERT_TRUE(restoreInto(*plugin, restored));
    settleAfterLoad(restored);
    expectTheFreshArpeggio(listen(restored), fresh, "after a restore");
}
} // namespace ArpInitializeEditor
