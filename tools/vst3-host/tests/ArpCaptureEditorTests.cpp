// The Arp page's groove capture in the real editor of an in-process instance. A swung
// phrase of part 1 is captured from the page's capture menu; the captured file, dropped on part 2's
// groove-lock zone, makes part 2 (straight by itself) play its steps at the swung onsets, also after a
// state restore.

#include "tools/vst3-host/tests/ArpPageEditorSupport.h"
#include "tools/vst3-host/tests/HostTestSupport.h"
#include "tools/vst3-host/tests/InProcessEditorTest.h"
#include "tools/vst3-host/tests/PopupMenuUser.h"

#include "content/groove/Arpeggiator.h"
#include "content/groove/SliceSequence.h"
#include "engine/part/SynthEngine.h"
#include "foundation/ChoiceValues.h"
#include "gui/panes/arp/ArpeggiatorPane.h"
#include "gui/panes/master/KestrinMasterPane.h"
#include "gui/panes/part/SynthEnginePane.h"
#include "gui/toolkit/controls/GOOnOffButton.h"
#include "gui/toolkit/menus/GOPopupMenu.h"
#include "platform/gui/CDragContainer.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include "plugin/tests/MultiSinePatch.h"

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace ArpCaptureEditor
{
/** Eighth notes at 120 BPM. */
constexpr size_t kStep = 12000;

/** Part i plays a sine through its arpeggiator: Up in eighths over eight steps, a quarter of each sounding. */
void arpeggioPart(KestrinMasterEngine& master, int i, float swing)
{
    auto& part = *static_cast<KestrinEngine*>(master.getPart(i));
    makeSinePatch(part);
    part.setParameter(2694, intToParam(1));
    part.setParameter(2695, intToParam(3));
    part.setParameter(2696, intToParam(8));
    part.setParameter(2697, 0.25f);
    part.setParameter(2698, swing);
    part.setParameter(2704, 1.0f);
}

/** Holds A4 on channel for frames on a playing transport at 120 BPM whose song position moves; the left output. */
std::vector<float> holdOnTransport(Vst3HostPlugin& plugin, int channel, size_t frames)
{
    Steinberg::Vst::ProcessContext transport{};
    transport.state = Steinberg::Vst::ProcessContext::kPlaying | Steinberg::Vst::ProcessContext::kTempoValid;
    transport.sampleRate = kListenRate;
    transport.tempo = 120.0;
    transport.timeSigNumerator = 4;
    transport.timeSigDenominator = 4;
    plugin.getEvents().addNoteOn(0, channel, 69, 0.8f);
    std::vector<float> out;
    for (int block = 0; out.size() < frames; ++block)
    {
        transport.projectTimeSamples = int64_t(block) * kListenBlock;
        transport.projectTimeMusic = double(transport.projectTimeSamples) / kListenRate * 2.0;
        plugin.setProcessContext(&transport);
        if (plugin.process(kListenBlock) != Steinberg::kResultOk) break;
        out.insert(out.end(), plugin.getOutput(0, 0), plugin.getOutput(0, 0) + kListenBlock);
    }
    plugin.getEvents().addNoteOff(0, channel, 69);
    for (size_t gap = 0; gap < framesOf(0.3); gap += kListenBlock)
        plugin.process(kListenBlock);
    return out;
}

/**
    How far each offbeat step (1, 3, ... 15) starts from where it is expected, delay after its straight place
    (from the first onset): near 0 everywhere when the part plays with that delay.
*/
std::vector<double> offbeatErrors(const std::vector<float>& audio, size_t delay)
{
    const size_t first = onsetNear(audio, 0, 0, kStep / 4);
    std::vector<double> errors;
    for (size_t k = 1; k < 16; k += 2)
    {
        const size_t expected = first + k * kStep + delay;
        errors.push_back(double(onsetNear(audio, expected, kStep / 4, kStep / 4)) - double(expected));
    }
    return errors;
}

class ArpCaptureEditorTest : public InProcessEditorTest
{
protected:
    /** Opens menu with a click and takes the entry at position (separators counted) with the keyboard. */
    bool chooseInMenu(KestrinVST3_Editor& editor, Vst3HostEditorWindow& window, GOPopupMenu* menu, int position)
    {
        const bool done = ArpPageEditor::chooseWithKeys(editor, window.getWindowId(), menu, position);
        context->runFor(30);
        return done;
    }
};

TEST_F(ArpCaptureEditorTest, ACapturedSwungPhraseDroppedOnAnotherPartGivesItTheSwing)
{
    Vst3HostEditorWindow window(*context);
    KestrinVST3_Editor* editor = openEditorWithMulti(window,
                                                     [](KestrinMasterEngine& master)
                                                     {
                                                         arpeggioPart(master, 0, 1.0f); // full swing
                                                         arpeggioPart(master, 1, 0.0f); // straight
                                                     });
    ASSERT_NE(editor, nullptr);
    // Part 2 plays straight; part 1's offbeats come half an eighth (6000 frames) late.
    for (double error : offbeatErrors(holdOnTransport(*plugin, 1, 17 * kStep), 0))
        EXPECT_NEAR(error, 0.0, 160.0) << "part 2 by itself";
    for (double error : offbeatErrors(holdOnTransport(*plugin, 0, 17 * kStep), 6000))
        EXPECT_NEAR(error, 0.0, 160.0) << "part 1 by itself";

    // Part 1's page captures one bar of its phrase.
    ArpeggiatorPane* page = ArpPageEditor::showArpPage(*editor, 0);
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(chooseInMenu(*editor, window, page->getCapture()->getMenu(), 0)); // "1 bar"
    auto* part = dynamic_cast<SynthEngine*>(master().getPart(0));
    ASSERT_EQ(part->getArpeggiator().getRecorder().getState(), ArpeggiatorRecorder::kWaiting);
    const std::vector<float> swung = holdOnTransport(*plugin, 0, 20 * kStep);
    for (double error : offbeatErrors(swung, 6000))
        EXPECT_NEAR(error, 0.0, 160.0) << "part 1 swings";
    part->getArpeggiator().getRecorder().waitForWriter();
    editor->editorTick();
    const std::string file = page->getCapture()->getCapturedFile();
    ASSERT_FALSE(file.empty()) << "the capture wrote its file";
    EXPECT_STREQ(page->getCapture()->getMenu()->getDisplayText(), "Captured");
    ASSERT_NE(SliceSequence::importMidiFile(XjString(file.c_str())), nullptr) << "it reads back as a groove";

    // Dropped on part 2's groove-lock zone, the capture gives part 2 the swing.
    ArpeggiatorPane* second = ArpPageEditor::showArpPage(*editor, 1);
    ASSERT_NE(second, nullptr);
    CDragContainer drop;
    drop.addFile(file);
    EXPECT_TRUE(editor->getFrame()->onDrop(&drop, second->getGrooveZone()->getViewSize().getCenter()));
    EXPECT_EQ(std::string(second->getGrooveZone()->getTextPointer()), file);
    for (double error : offbeatErrors(holdOnTransport(*plugin, 1, 17 * kStep), 6000))
        EXPECT_NEAR(error, 0.0, 160.0) << "part 2 follows the captured groove";
    window.close();

    Vst3HostPlugin restored(*context);
    ASSERT_TRUE(restoreInto(*plugin, restored));
    settleAfterLoad(restored);
    for (double error : offbeatErrors(holdOnTransport(restored, 1, 17 * kStep), 6000))
        EXPECT_NEAR(error, 0.0, 160.0) << "after a restore";
    std::filesystem::remove(file);
}

TEST_F(ArpCaptureEditorTest, ACaptureNeverReplacesAnEarlierTakeOfTheSameName)
{
    // Takes of an earlier session hold the names this one would give next (its counter started again):
    // they stay as they were, and the new take goes to a free name.
    Vst3HostEditorWindow window(*context);
    KestrinVST3_Editor* editor =
        openEditorWithMulti(window, [](KestrinMasterEngine& master) { arpeggioPart(master, 0, 0.0f); });
    ASSERT_NE(editor, nullptr);
    ArpeggiatorPane* page = ArpPageEditor::showArpPage(*editor, 0);
    ASSERT_NE(page, nullptr);
    auto* part = dynamic_cast<SynthEngine*>(master().getPart(0));
    const auto capture = [&]
    {
        EXPECT_TRUE(chooseInMenu(*editor, window, page->getCapture()->getMenu(), 0)); // "1 bar"
        holdOnTransport(*plugin, 0, 12 * kStep);
        part->getArpeggiator().getRecorder().waitForWriter();
        editor->editorTick();
        return std::filesystem::path(page->getCapture()->getCapturedFile());
    };
    const std::filesystem::path first = capture();
    ASSERT_FALSE(first.empty()) << "the first capture wrote its file";
    // Its name ends in a three-digit take number: the next few numbers are taken by earlier takes.
    const std::string stem = first.stem().string();
    const int number = std::stoi(stem.substr(stem.size() - 3));
    std::vector<std::filesystem::path> earlier;
    for (int k = 1; k <= 4; ++k)
    {
        char digits[16];
        std::snprintf(digits, sizeof digits, "%03d", number + k);
        earlier.push_back(first.parent_path() / (stem.substr(0, stem.size() - 3) + digits + ".mid"));
        std::ofstream(earlier.back()) << "an earlier take";
    }
    const std::filesystem::path second = capture();
    ASSERT_FALSE(second.empty()) << "the second capture wrote its file";
    EXPECT_NE(second, first);
    EXPECT_NE(SliceSequence::importMidiFile(XjString(second.c_str())), nullptr) << "it reads back as a groove";
    for (const std::filesystem::path& file : earlier)
    {
        std::ifstream in(file);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(text, "an earlier take") << file;
        EXPECT_NE(second, file);
    }
    window.close();
    for (const std::filesystem::path& file : earlier)
        std::filesystem::remove(file);
    std::filesystem::remove(first);
    std::filesystem::remove(second);
}

} // namespace ArpCaptureEditor
