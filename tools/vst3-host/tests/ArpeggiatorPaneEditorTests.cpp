// The part's Arp page in the real editor of an in-process instance: the arpeggiator switched on, its
// rate, span, steps and a step's transposition set with the mouse in the window, and what part 1 then
// plays over a held key measured step by step (level and pitch) before the edits, after them, and in an
// instance restored from the edited one's state; a swung MIDI file dropped on the groove lock moves the
// onsets of the second eighths of each beat; the order menu and the gate knob, turned with the wheel,
// are heard as the order of a held fifth's notes and the length of each step's note; the swing knob
// delays the second eighths, and with the velocity mix on the steps' velocities a soft step set on the grid
// is quieter.

#include "tools/vst3-host/tests/ArpPageEditorSupport.h"
#include "tools/vst3-host/tests/InProcessEditorTest.h"

#include "content/groove/Arpeggiator.h"
#include "gui/panes/arp/ArpeggiatorPane.h"
#include "gui/panes/master/KestrinMasterPane.h"
#include "gui/panes/part/SynthEnginePane.h"
#include "gui/panes/tests/MidiFileBytes.h"
#include "foundation/ChoiceValues.h"
#include "gui/toolkit/controls/GOOnOffButton.h"
#include "gui/toolkit/menus/GOPopupMenu.h"
#include "platform/gui/CDragContainer.h"
#include "platform/gui/CDrawContext.h"


#include <cmath>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

namespace
{
using ArpPageEditor::showArpPage;
using ArpPageEditor::wheelMenuTo;
constexpr int kPartOneBase = 662;
constexpr double kTempo = 120.0;
/** An eighth note at 120 BPM. */
constexpr size_t kStepFrames = 12000;

void clickAt(KestrinVST3_Editor& editor, const CRect& content)
{
    const CPoint at = inWindow(editor, content).getCenter();
    editor.getFrame()->injectMouseDown(at, kLButton);
    editor.getFrame()->injectMouseUp(at, kLButton);
}

/** What one step of the arpeggio sounds like: its level early in the step, late in it, and its pitch. */
struct StepSound
{
    double early = 0, late = 0, pitch = 0;
};

/** Holds C4 for eight eighth steps at 120 BPM and measures each step from the first onset. */
std::vector<StepSound> playSteps(Vst3HostPlugin& plugin)
{
    const std::vector<float> audio = playHeldKey(plugin, 0, kTempo, 9 * kStepFrames);
    size_t first = 0;
    while (first < audio.size() && std::fabs(audio[first]) < 1.0e-3f)
        ++first;
    std::vector<StepSound> steps;
    for (size_t k = 0; k < 8 && first + (k + 1) * kStepFrames <= audio.size(); ++k)
    {
        const size_t from = first + k * kStepFrames;
        StepSound s;
        s.early = rmsLevel(audio, from + kStepFrames / 16, kStepFrames / 6);
        s.late = rmsLevel(audio, from + kStepFrames / 2, kStepFrames / 4);
        s.pitch = dominantFrequency(audio, from + kStepFrames / 16, kStepFrames / 6);
        steps.push_back(s);
    }
    return steps;
}

/** The pattern programmed on the page: C4, a rest, C5, a rest, twice. */
void expectProgrammedArpeggio(const std::vector<StepSound>& steps, const char* when)
{
    ASSERT_EQ(steps.size(), 8u) << when;
    const double c4 = 440.0 * std::pow(2.0, -9.0 / 12.0);
    for (size_t k = 0; k < steps.size(); ++k)
    {
        if (k % 2 == 0)
        {
            const double expected = k % 4 == 0 ? c4 : 2 * c4;
            EXPECT_GT(steps[k].early, 0.01) << when << ", step " << k;
            EXPECT_NEAR(steps[k].pitch, expected, expected * 0.02) << when << ", step " << k;
        }
        else
        {
            EXPECT_LT(toDecibels(steps[k].late / steps[0].early), -30.0) << when << ", rest at step " << k;
        }
    }
}

/** Part 1's Arp page switched on with a click and set to eighth notes with the wheel; null on failure. */
ArpeggiatorPane* arpPageAtEighths(KestrinVST3_Editor& editor, ZuzavUvivurEngine& master)
{
    ArpeggiatorPane* page = showArpPage(editor, 0);
    if (page == nullptr) return nullptr;
    clickAt(editor, page->getOnOffButton()->getViewSize());
    EXPECT_GT(master.getParameter(kPartOneBase + Arpeggiator::kOnOffId), 0.5f) << "the click switched it on";
    EXPECT_EQ(wheelMenuTo(editor, page->getClockMenu(), 3), 3);
    EXPECT_EQ(paramToInt(master.getParameter(kPartOneBase + Arpeggiator::kClockId)), 3);
    return page;
}

/** Turns control with the wheel (at most 400 notches) until the part's parameter id passes target. */
float wheelUntil(KestrinVST3_Editor& editor, ZuzavUvivurEngine& master, CControl* control, int id, float target)
{
    const CPoint at = inWindow(editor, control->getViewSize()).getCenter();
    const bool up = master.getParameter(id) < target;
    for (int i = 0; i < 400 && (master.getParameter(id) < target) == up; ++i)
        editor.getFrame()->injectWheel(at, up ? 1.0f : -1.0f);
    return master.getParameter(id);
}

} // namespace

TEST_F(InProcessEditorTest, ArpPageProgrammedWithTheMouseIsHeardAndSurvivesARestore)
{
    double loud = 0;
    Vst3HostEditorWindow window(*context);
    KestrinVST3_Editor* editor = openListeningEditor(window, loud);
    ASSERT_NE(editor, nullptr);
    {
        // Switched on, at eighth notes: before any step is edited every step plays the held key.
        ArpeggiatorPane* page = arpPageAtEighths(*editor, master());
        ASSERT_NE(page, nullptr) << "the Arp page stands in part 1's editor";
        const std::vector<StepSound> before = playSteps(*plugin);
        ASSERT_EQ(before.size(), 8u);
        for (size_t k = 0; k < before.size(); ++k)
            EXPECT_GT(before[k].early, 0.01) << "every step sounds before the edits, step " << k;

        // A span of four steps, steps 2 and 4 clicked off, step 3 a C an octave up.
        const CRect grid = page->getGrid()->getViewSize();
        clickAt(*editor, CRect(grid.left + 3 * ArpStepGridView::kColumnWidth, grid.top,
                               grid.left + 4 * ArpStepGridView::kColumnWidth, grid.top + ArpStepGridView::kSpanBarHeight));
        EXPECT_EQ(paramToInt(master().getParameter(kPartOneBase + Arpeggiator::kSpanId)), 4);
        clickAt(*editor, page->getStepButton(1)->getViewSize());
        clickAt(*editor, page->getStepButton(3)->getViewSize());
        ASSERT_TRUE(page->getModifierMenu(2)->isVisible());
        ASSERT_EQ(wheelMenuTo(*editor, page->getModifierMenu(2), 13), 13) << "entry 13 transposes by +12";
        EXPECT_EQ(page->getSteps().at(2).modifier, 12);
        expectProgrammedArpeggio(playSteps(*plugin), "after the edits");
        EXPECT_EQ(writeEditorPng(*editor, "arpeggiator-page-editor-1.2.png"), 1392);

        // Another instance restored from this one's state plays the same arpeggio.
        Vst3HostPlugin restored(*context);
        ASSERT_TRUE(restoreInto(*plugin, restored));
        settleAfterLoad(restored);
        expectProgrammedArpeggio(playSteps(restored), "after a restore");

        // The open page follows a restore of its own instance: on the next tick it shows the saved steps.
        page->getSteps().reset();
        ASSERT_TRUE(restoreInto(restored, *plugin));
        editor->editorTick();
        editor->getFrame()->idle();
        EXPECT_EQ(page->getSteps().at(1).kind, ArpStepRecord::kEmpty);
        EXPECT_EQ(page->getSteps().at(2).kind, ArpStepRecord::kNoteStart);
        EXPECT_EQ(page->getSteps().at(2).modifier, 12);
        expectProgrammedArpeggio(playSteps(*plugin), "restored into the edited instance");
    }
    window.close();
}

namespace
{
/** A MIDI file of eighth-note pairs played late: on each beat and two thirds into it, 160 ticks each. */
std::string swungEighths(int beats)
{
    std::vector<MidiTestNote> notes;
    for (int i = 0; i < beats; ++i)
    {
        notes.push_back({480 * i, 160});
        notes.push_back({480 * i + 320, 160});
    }
    return midiFileOfNotes(notes);
}

/** The onsets of the first eight arpeggio steps of a held C4 (frames from the first one). */
std::vector<double> stepOnsets(Vst3HostPlugin& plugin)
{
    const std::vector<float> audio = playHeldKey(plugin, 0, kTempo, 9 * kStepFrames);
    size_t first = 0;
    while (first < audio.size() && std::fabs(audio[first]) < 1.0e-3f)
        ++first;
    std::vector<double> onsets;
    for (size_t k = 1; k < 8; ++k)
    {
        const size_t expected = first + k * kStepFrames;
        onsets.push_back(double(onsetNear(audio, expected, kStepFrames / 3, kStepFrames / 2)) - double(first));
    }
    return onsets;
}
} // namespace

TEST_F(InProcessEditorTest, ArpPageGrooveLockDroppedMovesTheStepsOnsets)
{
    double loud = 0;
    Vst3HostEditorWindow window(*context);
    KestrinVST3_Editor* editor = openListeningEditor(window, loud);
    ASSERT_NE(editor, nullptr);
    {
        ArpeggiatorPane* page = arpPageAtEighths(*editor, master());
        ASSERT_NE(page, nullptr);
        // Half of each step sounds, so that every onset follows a quiet gap.
        master().setParameter(kPartOneBase + Arpeggiator::kLengthId, 0.5f);
        const std::vector<double> straight = stepOnsets(*plugin);

        const std::string path = std::string(NIMBRA_BUILD_DIR) + "/arp-groove-lock-swung.mid";
        std::ofstream(path, std::ios::binary) << swungEighths(8);
        CDragContainer drop;
        drop.addFile(path);
        // Drops reach the views in content coordinates.
        editor->getFrame()->onDrop(&drop, page->getGrooveZone()->getViewSize().getCenter());
        EXPECT_EQ(std::string(page->getGrooveZone()->getTextPointer()), path);
        EXPECT_GT(master().getParameter(kPartOneBase + Arpeggiator::kFeelGrooveId), 0.5f);
        const std::vector<double> swung = stepOnsets(*plugin);
        ASSERT_EQ(straight.size(), swung.size());
        // The second eighth of each beat comes two thirds into the beat, as in the file; the first stays.
        for (size_t k = 0; k < straight.size(); ++k)
        {
            const double onGrid = double(k + 1) * kStepFrames;
            EXPECT_NEAR(straight[k], onGrid, 300.0) << "step " << k + 1 << " before the drop";
            EXPECT_NEAR(swung[k], k % 2 == 0 ? onGrid + kStepFrames / 3.0 : onGrid, 300.0) << "step " << k + 1;
        }
    }
    window.close();
}

namespace
{
/** Holds C4 and G4 for eight eighth steps at 120 BPM; each step's pitch and its level late in the step. */
std::vector<StepSound> playFifth(Vst3HostPlugin& plugin)
{
    Steinberg::Vst::ProcessContext transport = playingTransport(kTempo, 4);
    for (int key : {60, 67})
        plugin.getEvents().addNoteOn(0, 0, key, 0.8f);
    std::vector<float> audio;
    for (int64_t block = 0; audio.size() < 9 * kStepFrames; ++block)
    {
        transport.projectTimeSamples = block * kListenBlock;
        transport.projectTimeMusic = double(transport.projectTimeSamples) / kListenRate * kTempo / 60.0;
        plugin.setProcessContext(&transport);
        if (plugin.process(kListenBlock) != Steinberg::kResultOk) break;
        audio.insert(audio.end(), plugin.getOutput(0, 0), plugin.getOutput(0, 0) + kListenBlock);
    }
    for (int key : {60, 67})
        plugin.getEvents().addNoteOff(0, 0, key);
    for (size_t gap = 0; gap < framesOf(0.3); gap += kListenBlock)
        plugin.process(kListenBlock);
    size_t first = 0;
    while (first < audio.size() && std::fabs(audio[first]) < 1.0e-3f)
        ++first;
    std::vector<StepSound> steps;
    for (size_t k = 0; k < 8 && first + (k + 1) * kStepFrames <= audio.size(); ++k)
    {
        StepSound s;
        const size_t from = first + k * kStepFrames;
        s.pitch = dominantFrequency(audio, from + kStepFrames / 16, kStepFrames / 6);
        s.late = rmsLevel(audio, from + kStepFrames * 5 / 8, kStepFrames / 4);
        steps.push_back(s);
    }
    return steps;
}
} // namespace

TEST_F(InProcessEditorTest, ArpPageOrderMenuAndGateKnobAreHeard)
{
    double loud = 0;
    Vst3HostEditorWindow window(*context);
    KestrinVST3_Editor* editor = openListeningEditor(window, loud);
    ASSERT_NE(editor, nullptr);
    {
        ArpeggiatorPane* page = arpPageAtEighths(*editor, master());
        ASSERT_NE(page, nullptr);
        const double c4 = 440.0 * std::pow(2.0, -9.0 / 12.0), g4 = 440.0 * std::pow(2.0, -2.0 / 12.0);
        CControl* gate = page->getKnob(Arpeggiator::kLengthId);
        ASSERT_NE(gate, nullptr);
        const int lengthId = kPartOneBase + Arpeggiator::kLengthId;
        ASSERT_GT(wheelUntil(*editor, master(), gate, lengthId, 0.95f), 0.9f) << "the wheel opened the gate";

        // Up, then Down: the fifth's notes take turns, lower first, then upper first.
        for (const auto& [entry, firstPitch, secondPitch] : {std::tuple{1, c4, g4}, std::tuple{2, g4, c4}})
        {
            ASSERT_EQ(wheelMenuTo(*editor, page->getModeMenu(), entry), entry);
            EXPECT_EQ(paramToInt(master().getParameter(kPartOneBase + Arpeggiator::kModeId)), entry);
            const std::vector<StepSound> steps = playFifth(*plugin);
            ASSERT_EQ(steps.size(), 8u);
            for (size_t k = 0; k < steps.size(); ++k)
            {
                const double expected = k % 2 == 0 ? firstPitch : secondPitch;
                EXPECT_NEAR(steps[k].pitch, expected, expected * 0.02) << "order " << entry << ", step " << k;
            }
        }

        // A wide-open gate sounds through each step; turned down, each note is over early in its step.
        const std::vector<StepSound> open = playFifth(*plugin);
        ASSERT_LE(wheelUntil(*editor, master(), gate, lengthId, 0.2f), 0.2f) << "the wheel closed the gate";
        const std::vector<StepSound> closed = playFifth(*plugin);
        ASSERT_EQ(open.size(), closed.size());
        for (size_t k = 1; k < open.size(); ++k)
        {
            EXPECT_GT(open[k].late, 0.01) << "step " << k;
            EXPECT_LT(toDecibels(closed[k].late / open[k].late), -20.0) << "step " << k;
        }
    }
    window.close();
}


TEST_F(InProcessEditorTest, ArpPageSwingKnobAndGridVelocityAreHeard)
{
    double loud = 0;
    Vst3HostEditorWindow window(*context);
    KestrinVST3_Editor* editor = openListeningEditor(window, loud);
    ASSERT_NE(editor, nullptr);
    {
        ArpeggiatorPane* page = arpPageAtEighths(*editor, master());
        ASSERT_NE(page, nullptr);
        const int lengthId = kPartOneBase + Arpeggiator::kLengthId;
        ASSERT_LE(wheelUntil(*editor, master(), page->getKnob(Arpeggiator::kLengthId), lengthId, 0.5f), 0.5f);

        // Swing turned up: the second eighth of each beat comes later, the first stays.
        const std::vector<double> straight = stepOnsets(*plugin);
        const int swingId = kPartOneBase + Arpeggiator::kSwingId;
        ASSERT_GE(wheelUntil(*editor, master(), page->getKnob(Arpeggiator::kSwingId), swingId, 0.5f), 0.5f);
        const std::vector<double> swung = stepOnsets(*plugin);
        ASSERT_EQ(straight.size(), swung.size());
        for (size_t k = 0; k < swung.size(); ++k)
        {
            if (k % 2 == 0)
                EXPECT_GT(swung[k] - straight[k], 1000.0) << "step " << k + 1;
            else
                EXPECT_NEAR(swung[k], straight[k], 300.0) << "step " << k + 1;
        }
        ASSERT_LE(wheelUntil(*editor, master(), page->getKnob(Arpeggiator::kSwingId), swingId, 0.0f), 0.0f);

        // Step 2 pressed low on the grid: with the velocity mix on the played velocity (1) it plays as loud as
        // the others, on the steps' own velocities (0) it is soft.
        const CRect grid = page->getGrid()->getViewSize();
        const CPoint low = inWindow(*editor, CRect(grid.left + ArpStepGridView::kColumnWidth, grid.bottom - 20,
                                                   grid.left + 2 * ArpStepGridView::kColumnWidth, grid.bottom - 10))
                               .getCenter();
        editor->getFrame()->injectMouseDown(low, kLButton);
        editor->getFrame()->injectMouseUp(low, kLButton);
        EXPECT_LT(page->getSteps().at(1).velocity, 20);
        // The patch follows velocity fully (the part's "Vel Sens" and layer A's amplitude "VelSens").
        master().setParameter(kPartOneBase + 2495, 1.0f);
        master().setParameter(kPartOneBase + 7 + 179, 1.0f);
        const int mixId = kPartOneBase + Arpeggiator::kVelocityMixId;
        CControl* mix = page->getKnob(Arpeggiator::kVelocityMixId);
        for (const float target : {1.0f, 0.0f})
        {
            const float reached = wheelUntil(*editor, master(), mix, mixId, target == 1.0f ? 0.99f : 0.01f);
            ASSERT_NEAR(reached, target, 0.01f);
            const std::vector<StepSound> steps = playSteps(*plugin);
            ASSERT_EQ(steps.size(), 8u);
            const double soft = toDecibels(steps[1].early / steps[0].early);
            if (target == 1.0f)
                EXPECT_NEAR(soft, 0.0, 2.0) << "played velocity";
            else
                EXPECT_LT(soft, -10.0) << "step velocity";
            EXPECT_NEAR(toDecibels(steps[2].early / steps[0].early), 0.0, 2.0) << "an untouched step";
        }
    }
    window.close();
}
