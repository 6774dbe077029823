// The arpeggiator heard through the host: a held chord plays as a pattern of single notes whose
// times follow the host's tempo and whose pitches follow the pattern's order.

#include "tools/vst3-host/tests/HostTestSupport.h"
#include "tools/vst3-host/tests/ListeningCases.h"
#include "tools/vst3-host/tests/ListeningSupport.h"

#include "foundation/ChoiceValues.h"
#include "plugin/KestrinMasterEngine.h"
#include "plugin/tests/MultiSinePatch.h"

#include <cmath>
#include <vector>

using namespace Steinberg;

namespace
{
/** The first part plays a sine through its arpeggiator: Up over the held keys in eighth notes, half gate. */
::testing::AssertionResult startWithArpeggio(Vst3HostPlugin& plugin)
{
    return startWithMulti(plugin, [](KestrinMasterEngine& master)
    {
        auto& part = *static_cast<KestrinEngine*>(master.getPart(0));
        makeSinePatch(part);
        part.setParameter(2694, intToParam(1)); // Up
        part.setParameter(2695, intToParam(3)); // eighth notes
        part.setParameter(2696, intToParam(8)); // eight steps
        part.setParameter(2697, 0.5f);          // half of each step sounds
        part.setParameter(2704, 1.0f);          // on
    });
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
            auto& part = *static_cast<KestrinEngine*>(master.getPart(i));
            makeSinePatch(part);
            part.setParameter(2694, intToParam(1)); // Up
            part.setParameter(2695, intToParam(3)); // eighth notes
            part.setParameter(2696, intToParam(2)); // two steps
            part.setParameter(2697, 1.0f);          // each note lasts its whole step
            part.setParameter(2704, 1.0f);          // on
            ArpPattern pattern = ArpPattern::plain(2, 240, 100);
            pattern.steps[1].code = cases[i].code;
            pattern.steps[1].slide = cases[i].slide;
            part.getArpeggiator().setPattern(pattern);
        }
    };
    std::vector<ListenSlot> slots(kCases);
    for (int i = 0; i < kCases; ++i)
        slots[static_cast<size_t>(i)].channel = i;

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
