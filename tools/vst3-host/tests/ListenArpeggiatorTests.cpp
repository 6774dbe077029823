// The arpeggiator heard through the host: a held chord plays as a pattern of single notes whose
// times follow the host's tempo and whose pitches follow the pattern's order.

#include "tools/vst3-host/tests/HostTestSupport.h"
#include "tools/vst3-host/tests/ListeningCases.h"
#include "tools/vst3-host/tests/ListeningSupport.h"

#include "foundation/ChoiceValues.h"
#include "plugin/KestrinMasterEngine.h"
#include "plugin/tests/MultiSinePatch.h"

#include <cmath>
#include <functional>
#include <vector>

using namespace Steinberg;

namespace
{
/** Part i plays a sine through its arpeggiator: Up over the held keys in eighth notes, steps steps, gate of each. */
KestrinEngine& arpeggioPart(KestrinMasterEngine& master, int i, int steps, float gate)
{
    auto& part = *static_cast<KestrinEngine*>(master.getPart(i));
    makeSinePatch(part);
    part.setParameter(2694, intToParam(1));     // Up
    part.setParameter(2695, intToParam(3));     // eighth notes
    part.setParameter(2696, intToParam(steps)); // steps of the pattern
    part.setParameter(2697, gate);              // the part of each step that sounds
    part.setParameter(2704, 1.0f);              // on
    return part;
}

/** count slots, the i-th on MIDI channel i (part i). */
std::vector<ListenSlot> slotsOnChannels(int count)
{
    std::vector<ListenSlot> slots(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        slots[static_cast<size_t>(i)].channel = i;
    return slots;
}

/** The first part plays the pattern of eight eighths over the held keys, half of each step sounding. */
::testing::AssertionResult startWithArpeggio(Vst3HostPlugin& plugin)
{
    return startWithMulti(plugin, [](KestrinMasterEngine& master) { arpeggioPart(master, 0, 8, 0.5f); });
}

/** Holds C E G at tempo for seconds and answers the left output. */
std::vector<float> holdChord(Vst3HostPlugin& plugin, double tempo, double seconds)
{
    Vst::ProcessContext context{};
    context.state = Vst::ProcessContext::kPlaying | Vst::ProcessContext::kTempoValid;
    context.sampleRate = kListenRate;
    context.tempo = tempo;
    context.timeSigNumerator = 4;
    context.timeSigDenominator = 4;
    std::vector<float> out;
    for (int key : {60, 64, 67})
        plugin.getEvents().addNoteOn(0, 0, key, 0.8f);
    const int blocks = static_cast<int>(framesOf(seconds) / kListenBlock);
    for (int block = 0; block < blocks; ++block)
    {
        context.projectTimeSamples = static_cast<int64_t>(block) * kListenBlock;
        context.projectTimeMusic = context.projectTimeSamples / kListenRate * tempo / 60.0;
        plugin.setProcessContext(&context);
        if (plugin.process(kListenBlock) != kResultOk) break;
        out.insert(out.end(), plugin.getOutput(0, 0), plugin.getOutput(0, 0) + kListenBlock);
    }
    return out;
}

double keyFrequency(int key)
{
    return 440.0 * std::pow(2.0, (key - 69) / 12.0);
}

} // namespace

using Vst3Arpeggio = PluginTest;

TEST_F(Vst3Arpeggio, HeldChordPlaysThePatternInTimeWithTheHostTempo)
{
    const int order[] = {60, 64, 67};
    for (double tempo : {120.0, 90.0})
    {
        Vst3HostPlugin started(*context);
        ASSERT_TRUE(startWithArpeggio(started));
        const std::vector<float> audio = holdChord(started, tempo, 3.5);
        ASSERT_FALSE(audio.empty());
        const size_t step = static_cast<size_t>(0.5 * 60.0 / tempo * kListenRate);

        // Each step sounds its key in the first half of the step and is quiet near the end of it.
        const int steps = static_cast<int>(audio.size() / step) - 1;
        ASSERT_GE(steps, 8);
        for (int k = 0; k < steps; ++k)
        {
            const size_t from = k * step + step / 16;
            const double expected = keyFrequency(order[k % 3]);
            EXPECT_NEAR(dominantFrequency(audio, from + step / 8, step / 3), expected, expected * 0.02)
                << tempo << " BPM, step " << k;
            EXPECT_GT(rmsLevel(audio, from + step / 8, step / 4), 0.01) << tempo << " BPM, step " << k;
        }

        // Each step's onset follows the first one by the steps' time at the tempo, within a sub-block
        // (128 frames): the previous note has died away before it (its gate is half a step), and the
        // first sample that sounds after that silence is the onset. The first note, a held key's own
        // start, gives the part's latency.
        size_t first = 0;
        while (first < step && std::fabs(audio[first]) < 1.0e-3f)
            ++first;
        ASSERT_LT(first, step / 4);
        for (int k = 1; k < steps; ++k)
        {
            const size_t expectedStart = k * step + first;
            size_t onset = expectedStart - step / 8;
            while (onset < expectedStart && rmsLevel(audio, onset, 16) > 1.0e-5)
                ++onset;
            while (onset < expectedStart + step / 4 && std::fabs(audio[onset]) < 1.0e-3f)
                ++onset;
            EXPECT_NEAR(static_cast<double>(onset), static_cast<double>(expectedStart), 160.0)
                << tempo << " BPM, step " << k;
        }
    }
}

TEST_F(Vst3Arpeggio, SlideStepsGlideIntoTheirTranspositionBeforeAndAfterARestore)
{
    // Each part plays a two-step pattern of eighths at 120 BPM (12000 frames a step) over the held A4:
    // step 0 plays the key, step 1 the key moved by code semitones, sliding into it over slide x the step
    // (a negative slide jumps). Its pitch at a fraction x of step 1 is code x min(x / slide, 1) semitones
    // above A4 (code at once without a slide).
    struct Case
    {
        int code;
        float slide;
    };
    const Case cases[] = {{7, 1.0f}, {7, 0.5f}, {7, -1.0f}, {-5, 1.0f}};
    constexpr int kCases = 4;
    const MultiSetup setup = [&](KestrinMasterEngine& master)
    {
        for (int i = 0; i < kCases; ++i)
        {
            // Two steps, each note lasting its whole step.
            KestrinEngine& part = arpeggioPart(master, i, 2, 1.0f);
            ArpPattern pattern = ArpPattern::plain(2, 240, 100);
            pattern.steps[1].code = cases[i].code;
            pattern.steps[1].slide = cases[i].slide;
            part.setArpPattern(pattern);
        }
    };
    const std::vector<ListenSlot> slots = slotsOnChannels(kCases);

    constexpr int kStep = 12000;
    Vst3HostPlugin played(*context);
    Vst3HostPlugin restored(*context);
    BeforeAfter heard;
    ASSERT_TRUE(playBeforeAndAfter(played, restored, setup, slots, 47 * kListenBlock, 71 * kListenBlock, heard));
    for (int i = 0; i < kCases; ++i)
    {
        const Case& c = cases[i];
        for (int pass = 0; pass < 2; ++pass)
        {
            const std::vector<float> audio = monoMix((pass == 0 ? heard.before : heard.after)[static_cast<size_t>(i)]);
            for (double x : {0.2, 0.5, 0.85})
            {
                const double expected = c.slide < 0.0f ? c.code : c.code * std::min(x / c.slide, 1.0);
                const size_t centre = static_cast<size_t>(kStep * (1.0 + x));
                const double f = dominantFrequency(audio, centre - 1024, 2048);
                EXPECT_NEAR(12.0 * std::log2(f / 440.0), expected, 0.6)
                    << "code " << c.code << " slide " << c.slide << " at " << x << (pass == 0 ? " before" : " after");
            }
            // Step 0 plays the key itself.
            EXPECT_NEAR(dominantFrequency(audio, kStep / 2 - 1024, 2048), 440.0, 440.0 * 0.02);
        }
        // The voices start at fixed phase: the restored instance plays the same samples.
        EXPECT_LT(largestDifference(heard.before[static_cast<size_t>(i)], heard.after[static_cast<size_t>(i)]), 1e-4)
            << "case " << i;
    }
}

TEST_F(Vst3Arpeggio, SwingAndTheFeelGrooveMoveTheOffbeatStepsBeforeAndAfterARestore)
{
    // Two bars of eighths at 120 BPM (12000 frames a step at 48 kHz) over the held A4, a quarter of each step
    // sounding. Straight, every step starts on its eighth; full swing (ArpSwing 1) moves every second one
    // half an eighth late (6000 frames); a feel groove of swung eighths (onsets at 0 and 2/3 of each beat)
    // pulls it to two thirds of the beat (4000 frames late).
    struct Case
    {
        const char* name;
        float swing;
        bool feel;
        size_t offbeatDelay;
    };
    const Case cases[] = {{"straight", 0.0f, false, 0}, {"full swing", 1.0f, false, 6000}, {"feel groove", 0.0f, true, 4000}};
    constexpr int kCases = 3;
    std::vector<int> begins, ends, indexes(8, 0);
    for (int k = 0; k < 8; ++k)
        begins.push_back(480 * (k / 2) + (k % 2 == 0 ? 0 : 320));
    for (int k = 0; k < 8; ++k)
        ends.push_back(k + 1 < 8 ? begins[static_cast<size_t>(k) + 1] : 1920);
    begins.push_back(1920);
    const auto feel = SliceSequence::fromArrays(begins.data(), ends.data(), indexes.data(), 8, 480, 120.0f, 4, 4);
    ASSERT_NE(feel, nullptr);

    const MultiSetup setup = [&](KestrinMasterEngine& master)
    {
        for (int i = 0; i < kCases; ++i)
        {
            // Eight steps, a quarter of each sounding.
            KestrinEngine& part = arpeggioPart(master, i, 8, 0.25f);
            if (cases[i].swing > 0.0f) part.setParameter(2698, cases[i].swing);
            if (cases[i].feel) part.setArpFeelGroove(feel.get(), "Swung eighths");
        }
    };
    const std::vector<ListenSlot> slots = slotsOnChannels(kCases);

    constexpr size_t kStep = 12000;
    Vst3HostPlugin played(*context);
    Vst3HostPlugin restored(*context);
    BeforeAfter heard;
    ASSERT_TRUE(playBeforeAndAfter(played, restored, setup, slots, 376 * kListenBlock, 390 * kListenBlock, heard));
    for (int i = 0; i < kCases; ++i)
    {
        const Case& c = cases[i];
        for (int pass = 0; pass < 2; ++pass)
        {
            const std::vector<float> audio = monoMix((pass == 0 ? heard.before : heard.after)[static_cast<size_t>(i)]);
            // The first step starts with the held key; its onset gives the part's latency.
            const size_t first = onsetNear(audio, 0, 0, kStep / 4);
            ASSERT_LT(first, kStep / 4) << c.name;
            for (size_t k = 1; k < 16; ++k)
            {
                const size_t expected = k * kStep + (k % 2 == 1 ? c.offbeatDelay : 0) + first;
                EXPECT_NEAR(static_cast<double>(onsetNear(audio, expected, kStep / 4, kStep / 4)),
                            static_cast<double>(expected), 160.0)
                    << c.name << " step " << k << (pass == 0 ? " before" : " after");
            }
        }
        EXPECT_LT(largestDifference(heard.before[static_cast<size_t>(i)], heard.after[static_cast<size_t>(i)]), 1e-4)
            << c.name;
    }
}

namespace
{
/**
    Plays blocks blocks at 120 BPM on a playing transport, holding C E G from block keyBlock on; the song
    position of block b is songAt(b) (quarter notes). Answers the left output.
*/
std::vector<float> holdChordOnTransport(Vst3HostPlugin& plugin, int blocks, int keyBlock,
                                        const std::function<double(int)>& songAt)
{
    Vst::ProcessContext context = playingTransport(120.0, 4);
    std::vector<float> out;
    for (int block = 0; block < blocks; ++block)
    {
        if (block == keyBlock)
            for (int key : {60, 64, 67})
                plugin.getEvents().addNoteOn(0, 0, key, 0.8f);
        context.projectTimeMusic = songAt(block);
        context.projectTimeSamples = static_cast<int64_t>(context.projectTimeMusic * 0.5 * kListenRate);
        plugin.setProcessContext(&context);
        if (plugin.process(kListenBlock) != kResultOk) break;
        out.insert(out.end(), plugin.getOutput(0, 0), plugin.getOutput(0, 0) + kListenBlock);
    }
    return out;
}

/** Frames (to within 512) where the sounding key changes among C E G, from frame from on. */
std::vector<size_t> pitchChanges(const std::vector<float>& audio, size_t from)
{
    constexpr size_t kWindow = 2048;
    constexpr size_t kHop = 512;
    std::vector<size_t> changes;
    int previous = -1;
    for (size_t f = from; f + kWindow <= audio.size(); f += kHop)
    {
        if (rmsLevel(audio, f, kWindow) < 0.01) continue;
        const double hz = dominantFrequency(audio, f, kWindow);
        int key = -1;
        for (int k : {60, 64, 67})
            if (std::fabs(hz - keyFrequency(k)) < 0.04 * keyFrequency(k)) key = k;
        if (key < 0) continue;
        if (previous >= 0 && key != previous) changes.push_back(f);
        previous = key;
    }
    return changes;
}

/** The arpeggio part with its pattern started at the song position. */
::testing::AssertionResult startWithSongPhaseArpeggio(Vst3HostPlugin& plugin)
{
    return startWithMulti(plugin,
                          [](KestrinMasterEngine& master)
                          { arpeggioPart(master, 0, 8, 0.5f).setParameter(2708, intToParam(1)); });
}
} // namespace

TEST_F(Vst3Arpeggio, APatternAtTheSongPositionFollowsTheTransportWhenItJumps)
{
    // The host plays from 0 and jumps back to beat 1 at block kJump; a second instance plays on from
    // before beat 1 and starts the chord there. After the jump the first plays its steps where the
    // second does.
    constexpr int kJump = 94;
    constexpr int kSettle = 8;
    constexpr int kAfter = 140; // three eighth steps at 120 BPM, half a second past beat 1
    const double beatsPerBlock = kListenBlock / (0.5 * kListenRate);
    Vst3HostPlugin jumped(*context);
    ASSERT_TRUE(startWithSongPhaseArpeggio(jumped));
    const std::vector<float> a =
        holdChordOnTransport(jumped, kJump + kAfter, kSettle, [&](int k)
                             { return k < kJump ? k * beatsPerBlock : 1.0 + (k - kJump) * beatsPerBlock; });
    Vst3HostPlugin fresh(*context);
    ASSERT_TRUE(startWithSongPhaseArpeggio(fresh));
    const std::vector<float> b = holdChordOnTransport(fresh, kSettle + kAfter, kSettle, [&](int k)
                                                      { return 1.0 + (k - kSettle) * beatsPerBlock; });
    ASSERT_EQ(a.size(), static_cast<size_t>(kJump + kAfter) * kListenBlock);
    ASSERT_EQ(b.size(), static_cast<size_t>(kSettle + kAfter) * kListenBlock);

    // The steps' changes of pitch from half a second after beat 1, in frames from there.
    const size_t jumpFrame = static_cast<size_t>(kJump) * kListenBlock;
    const size_t keyFrame = static_cast<size_t>(kSettle) * kListenBlock;
    const std::vector<size_t> afterJump = pitchChanges(a, jumpFrame + framesOf(0.5));
    const std::vector<size_t> started = pitchChanges(b, keyFrame + framesOf(0.5));
    ASSERT_GE(afterJump.size(), 3u);
    ASSERT_GE(started.size(), 3u);
    for (size_t k = 0; k < 3; ++k)
        EXPECT_NEAR(static_cast<double>(afterJump[k] - jumpFrame), static_cast<double>(started[k] - keyFrame), 600.0)
            << k;
}

TEST_F(Vst3Arpeggio, ChaosPlaysThePatternsStepsInARandomOrderBeforeAndAfterARestore)
{
    // Four eighth steps over the held A4, each moving it by its own interval (0, 3, 7 and 12 semitones), so
    // that the pitch of each step's slot names the step that played there. Loop plays them in order; Chaos
    // (ArpPlay 1) draws the steps at random: every slot still plays one of them on the eighths' grid, all of
    // them come round, and the order is not the loop's.
    const int codes[] = {0, 3, 7, 12};
    constexpr int kSteps = 4;
    constexpr int kSlots = 48;
    constexpr size_t kStep = 12000;
    const MultiSetup setup = [&](KestrinMasterEngine& master)
    {
        for (int i = 0; i < 2; ++i)
        {
            KestrinEngine& part = arpeggioPart(master, i, kSteps, 0.5f);
            ArpPattern pattern = ArpPattern::plain(kSteps, 240, 100);
            for (int k = 0; k < kSteps; ++k)
                pattern.steps[static_cast<size_t>(k)].code = codes[k];
            part.setArpPattern(pattern);
            part.setParameter(2713, intToParam(i)); // Loop, Chaos
        }
    };
    const std::vector<ListenSlot> slots = slotsOnChannels(2);

    Vst3HostPlugin played(*context);
    Vst3HostPlugin restored(*context);
    BeforeAfter heard;
    const int noteFrames = static_cast<int>(kSlots * kStep / kListenBlock) * kListenBlock;
    ASSERT_TRUE(playBeforeAndAfter(played, restored, setup, slots, noteFrames, noteFrames + 4 * kListenBlock, heard));
    for (int pass = 0; pass < 2; ++pass)
    {
        SCOPED_TRACE(pass == 0 ? "before" : "after");
        std::vector<int> order[2];
        for (int i = 0; i < 2; ++i)
        {
            const std::vector<float> audio = monoMix((pass == 0 ? heard.before : heard.after)[static_cast<size_t>(i)]);
            for (size_t k = 0; k + 1 < kSlots; ++k)
            {
                // The first half of each slot sounds its step; the pitch says which.
                const size_t from = k * kStep + kStep / 16;
                ASSERT_GT(rmsLevel(audio, from + kStep / 8, kStep / 4), 0.01) << "part " << i << " slot " << k;
                const double semitones = 12.0 * std::log2(dominantFrequency(audio, from + kStep / 8, kStep / 3) / 440.0);
                int step = -1;
                for (int s = 0; s < kSteps; ++s)
                    if (std::fabs(semitones - codes[s]) < 0.3) step = s;
                ASSERT_GE(step, 0) << "part " << i << " slot " << k << " plays " << semitones << " semitones";
                order[i].push_back(step);
            }
        }
        // Loop: the steps in order from the first.
        for (size_t k = 0; k < order[0].size(); ++k)
            EXPECT_EQ(order[0][k], static_cast<int>(k % kSteps)) << "loop slot " << k;
        // Chaos: every step is heard, and mostly not after the step that comes before it in the loop's
        // order. (A step drawn soon after it last sounded may be heard under the tail of the one before.)
        const std::vector<int>& chaos = order[1];
        int counts[kSteps] = {};
        int inOrder = 0;
        for (size_t k = 0; k < chaos.size(); ++k)
        {
            ++counts[chaos[k]];
            if (k > 0) inOrder += chaos[k] == (chaos[k - 1] + 1) % kSteps ? 1 : 0;
        }
        // The order comes from the process's random source, seeded from the clock: a count of at least
        // one per step fails by chance about once in a million runs, a larger floor about once in a hundred.
        for (int s = 0; s < kSteps; ++s)
            EXPECT_GE(counts[s], 1) << "step " << s << " in " << ::testing::PrintToString(chaos);
        EXPECT_LT(inOrder, static_cast<int>(chaos.size()) / 2) << ::testing::PrintToString(chaos);
    }
}
