// A layer that plays a groove loop, heard through the host: the slices start on their steps at the
// host's tempo, pitched slices sound at their pitch, reversed slices play backwards, and a saved and
// restored instance plays the same audio sample for sample. A loop at the song position starts on the
// host's bar and follows the host's transport when it loops.

#include "tools/vst3-host/tests/HostTestSupport.h"
#include "tools/vst3-host/tests/ListeningSupport.h"

#include "content/groove/Arpeggiator.h"
#include "content/groove/LayerGroove.h"
#include "dsp/FaderTaper.h"
#include "foundation/ChoiceValues.h"
#include "plugin/KestrinMasterEngine.h"
#include "plugin/tests/MultiSinePatch.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace Steinberg;

namespace
{
constexpr int kClickFrames = 4096;
constexpr int kToneFrames = 16384;
/** Slices 0..3 are a click each, slice 4 a 375 Hz sine, slice 5 a sweep from 500 to 2000 Hz. */
constexpr int kToneStart = 4 * kClickFrames;
constexpr int kSweepStart = kToneStart + kToneFrames;
constexpr int kClipFrames = kSweepStart + kToneFrames;
constexpr double kToneHz = 375.0;
constexpr double kPi = 3.14159265358979323846;
constexpr int kTicksPerQuarter = 4608;
constexpr int kEighth = kTicksPerQuarter / 2;

/** The clip's audio, written as raw floats and turned into a 16-bit WAV by sox. */
std::filesystem::path writeClip(const std::filesystem::path& folder)
{
    std::vector<float> samples(kClipFrames, 0.0f);
    for (int s = 0; s < 4; ++s)
        samples[static_cast<size_t>(s * kClickFrames)] = 0.9f;
    double phase = 0.0;
    for (int i = 0; i < kToneFrames; ++i)
    {
        samples[static_cast<size_t>(kToneStart + i)] = 0.5f * static_cast<float>(std::sin(2 * kPi * kToneHz * i / kListenRate));
        samples[static_cast<size_t>(kSweepStart + i)] = 0.5f * static_cast<float>(std::sin(phase));
        phase += 2 * kPi * (500.0 + 1500.0 * i / kToneFrames) / kListenRate;
    }
    const std::filesystem::path raw = folder / "groove.f32";
    const std::filesystem::path wav = folder / "groove.wav";
    FILE* f = std::fopen(raw.c_str(), "wb");
    if (f == nullptr) return {};
    std::fwrite(samples.data(), sizeof(float), samples.size(), f);
    std::fclose(f);
    const std::string command = "sox -t f32 -r 48000 -c 1 '" + raw.string() + "' -b 16 '" + wav.string() + "'";
    return std::system(command.c_str()) == 0 ? wav : std::filesystem::path();
}

enum class Heard
{
    Onsets,    // a click at every step, the fifth at the loop's end
    Frequency, // the sine at the expected pitch
    Rising,    // the sweep as recorded
    Falling    // the sweep backwards
};

struct GrooveCase
{
    const char* name;
    int slices[4];           // the slice each eighth-note step plays
    float slicePitch;        // the sine's slice pitch (0.5 = none)
    float coarseTune;        // the edit group's coarse tune (0.5 = none)
    float alwaysReverse;     // the edit group's reverse switch
    Heard heard;
    double expectedHz;
};

const GrooveCase kCases[] = {
    {"clicks on their steps", {0, 1, 2, 3}, 0.5f, 0.5f, 0.0f, Heard::Onsets, 0.0},
    {"slice pitch up an octave", {4, 4, 4, 4}, 0.75f, 0.5f, 0.0f, Heard::Frequency, 2.0 * kToneHz},
    {"group tuned a fifth up", {4, 4, 4, 4}, 0.5f, 0.5f + 7.0f / 48.0f, 0.0f, Heard::Frequency, 1.49831 * kToneHz},
    {"sweep forwards", {5, 5, 5, 5}, 0.5f, 0.5f, 0.0f, Heard::Rising, 0.0},
    {"sweep reversed by its group", {5, 5, 5, 5}, 0.5f, 0.5f, 1.0f, Heard::Falling, 0.0},
};
constexpr int kCaseCount = static_cast<int>(sizeof(kCases) / sizeof(kCases[0]));

/** The loop of a case: six slices over the clip, one 2/4 bar of four eighth-note steps. */
std::unique_ptr<Loop> makeLoop(const GrooveCase& c)
{
    auto loop = std::make_unique<Loop>();
    for (int s = 0; s < 6; ++s)
    {
        LoopSlice slice;
        slice.begin = s < 4 ? s * kClickFrames : kToneStart + (s - 4) * kToneFrames;
        slice.end = s < 4 ? slice.begin + kClickFrames : slice.begin + kToneFrames;
        if (s == 4) slice.pitch = c.slicePitch;
        loop->slices.push_back(slice);
    }
    const int begins[5] = {0, kEighth, 2 * kEighth, 3 * kEighth, 4 * kEighth};
    const int ends[4] = {kEighth, 2 * kEighth, 3 * kEighth, 4 * kEighth};
    loop->sequence = SliceSequence::fromArrays(begins, ends, c.slices, 4, kTicksPerQuarter, 120.0f, 2, 4);
    return loop;
}

/** Part i plays case i on its layer A, in place of the layer's sine. */
::testing::AssertionResult startWithGrooves(Vst3HostPlugin& plugin, const std::filesystem::path& wav)
{
    bool made = true;
    const auto result = startWithMulti(plugin, [&](KestrinMasterEngine& master)
    {
        for (int i = 0; i < kCaseCount; ++i)
        {
            auto& part = *static_cast<KestrinEngine*>(master.getPart(i));
            makeSinePatch(part);
            int code = -1;
            std::unique_ptr<LayerGroove> groove = LayerGroove::create(0, XjString(wav.c_str()), *makeLoop(kCases[i]), &code);
            made = made && groove != nullptr && code == 0;
            if (groove == nullptr) continue;
            groove->groupSettings.coarseTune = kCases[i].coarseTune;
            groove->groupSettings.alwaysReverse = kCases[i].alwaysReverse;
            part.setLayerGroove(std::move(groove));
        }
    });
    if (!made) return ::testing::AssertionFailure() << "the groove could not be made from " << wav;
    return result;
}

/**
    Starts plugin with parts 0 .. count - 1 each playing a sine whose layer A plays loopOf(part) over the
    clip at wav; adjust sets each part up further.
*/
::testing::AssertionResult startWithPartGrooves(Vst3HostPlugin& plugin, const std::filesystem::path& wav, int count,
                                                const std::function<std::unique_ptr<Loop>(int)>& loopOf,
                                                const std::function<void(KestrinEngine&, int)>& adjust)
{
    bool made = true;
    const auto result = startWithMulti(plugin, [&](KestrinMasterEngine& master)
    {
        for (int i = 0; i < count; ++i)
        {
            auto& part = *static_cast<KestrinEngine*>(master.getPart(i));
            makeSinePatch(part);
            std::unique_ptr<LayerGroove> groove = LayerGroove::create(0, XjString(wav.c_str()), *loopOf(i));
            made = made && groove != nullptr;
            if (groove == nullptr) continue;
            part.setLayerGroove(std::move(groove));
            adjust(part, i);
        }
    });
    if (!made) return ::testing::AssertionFailure() << "the groove could not be made from " << wav;
    return result;
}

/** What case c should sound like in audio whose steps are step frames apart. */
void expectHeard(const GrooveCase& c, const std::vector<float>& audio, size_t step, const std::string& where)
{
    ASSERT_GE(audio.size(), 4 * step) << where;
    ASSERT_GT(rmsLevel(audio, 0, step), 0.001) << where << ": silent";
    switch (c.heard)
    {
    case Heard::Onsets:
    {
        const std::vector<size_t> onsets = clickOnsets(audio);
        ASSERT_EQ(onsets.size(), 5u) << where;
        EXPECT_LE(onsets[0], 128u) << where << ": the first step starts with the note";
        for (size_t k = 1; k < onsets.size(); ++k)
            EXPECT_NEAR(static_cast<double>(onsets[k] - onsets[0]), static_cast<double>(k * step), 1.0)
                << where << ", step " << k;
        break;
    }
    case Heard::Frequency:
        EXPECT_NEAR(dominantFrequency(audio, 1000, 6000), c.expectedHz, c.expectedHz * 0.01) << where;
        break;
    case Heard::Rising:
    case Heard::Falling:
    {
        const std::vector<float> firstStep(audio.begin(), audio.begin() + static_cast<long>(step));
        const std::vector<double> curve = pitchCurve(firstStep, 2048);
        ASSERT_GE(curve.size(), 5u) << where;
        const double first = curve.front();
        const double last = curve[4];
        if (c.heard == Heard::Rising)
            EXPECT_GT(last, first * 1.25) << where << ": " << first << " Hz to " << last << " Hz";
        else
            EXPECT_LT(last, first * 0.8) << where << ": " << first << " Hz to " << last << " Hz";
        break;
    }
    }
}
} // namespace

using Vst3Groove = PluginTest;

TEST_F(Vst3Groove, LayerPlaysItsLoopAtTheHostTempoBeforeAndAfterRestore)
{
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("nimbra-groove-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::filesystem::path wav = writeClip(folder);
    ASSERT_FALSE(wav.empty()) << "sox could not write the clip";

    Vst3HostPlugin started(*context);
    ASSERT_TRUE(startWithGrooves(started, wav));
    settleAfterLoad(started);
    const double tempos[] = {120.0, 90.0};
    std::vector<std::vector<float>> heard;
    for (double tempo : tempos)
    {
        const size_t step = static_cast<size_t>(0.5 * 60.0 / tempo * kListenRate);
        for (int i = 0; i < kCaseCount; ++i)
        {
            heard.push_back(playHeldKey(started, i, tempo, 4 * step + step / 2));
            expectHeard(kCases[i], heard.back(), step, std::string(kCases[i].name) + " at " + std::to_string(tempo));
        }
    }

    // The restored instance reads the groove from the saved state and plays the same audio.
    Vst3HostPlugin restored(*context);
    ASSERT_TRUE(restoreInto(started, restored));
    settleAfterLoad(restored);
    size_t n = 0;
    for (double tempo : tempos)
    {
        const size_t step = static_cast<size_t>(0.5 * 60.0 / tempo * kListenRate);
        for (int i = 0; i < kCaseCount; ++i, ++n)
        {
            const std::string where = std::string(kCases[i].name) + " at " + std::to_string(tempo) + ", restored";
            const std::vector<float> again = playHeldKey(restored, i, tempo, 4 * step + step / 2);
            expectHeard(kCases[i], again, step, where);
            ASSERT_EQ(again.size(), heard[n].size()) << where;
            double worst = 0.0;
            for (size_t f = 0; f < again.size(); ++f)
                worst = std::max(worst, static_cast<double>(std::fabs(again[f] - heard[n][f])));
            EXPECT_LT(worst, 1e-6) << where << ": differs from the instance that loaded the multi";
        }
    }
    std::filesystem::remove_all(folder);
}

TEST_F(Vst3Groove, AHeldLoopKeepsTheHostTempoOverManyBars)
{
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("nimbra-groove-held-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::filesystem::path wav = writeClip(folder);
    ASSERT_FALSE(wav.empty()) << "sox could not write the clip";

    Vst3HostPlugin plugin(*context);
    ASSERT_TRUE(startWithGrooves(plugin, wav));
    settleAfterLoad(plugin);
    // At 130 BPM an eighth lasts 11076.92 frames: held for 30 seconds, every click stays on the host's
    // grid, to within the rounding of one step.
    constexpr double kTempo = 130.0;
    const double step = 0.5 * 60.0 / kTempo * kListenRate;
    const std::vector<float> audio = playHeldKey(plugin, 0, kTempo, framesOf(30.0));
    const std::vector<size_t> onsets = clickOnsets(audio);
    ASSERT_GE(onsets.size(), 128u);
    double worst = 0.0;
    for (size_t k = 1; k < onsets.size(); ++k)
        worst = std::max(worst, std::fabs(static_cast<double>(onsets[k] - onsets[0]) - static_cast<double>(k) * step));
    EXPECT_LE(worst, 1.5) << "the clicks drift from the host's grid";
    std::filesystem::remove_all(folder);
}

TEST_F(Vst3Groove, TheLayerLoopFollowsThePartsLoopSpeedAndSwing)
{
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("nimbra-groove-speed-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::filesystem::path wav = writeClip(folder);
    ASSERT_FALSE(wav.empty()) << "sox could not write the clip";

    // Part 0 plays the clicks at the part's loop speed of twice the tempo; part 1 at its defaults; part 2
    // with full swing on an eighth-note clock.
    Vst3HostPlugin plugin(*context);
    ASSERT_TRUE(startWithPartGrooves(plugin, wav, 3, [](int) { return makeLoop(kCases[0]); },
                                     [](KestrinEngine& part, int i)
                                     {
                                         if (i == 0) part.setParameter(Arpeggiator::kSpeedId, speedRatioToKnob(2.0f));
                                         if (i == 2)
                                         {
                                             part.setParameter(Arpeggiator::kClockId, intToParam(3)); // eighth notes
                                             part.setParameter(Arpeggiator::kSwingId, 1.0f);
                                         }
                                     }));
    settleAfterLoad(plugin);
    const size_t step = static_cast<size_t>(0.5 * 60.0 / 120.0 * kListenRate);
    for (int i = 0; i < 2; ++i)
    {
        SCOPED_TRACE(i == 0 ? "twice the speed" : "default speed");
        const size_t expected = i == 0 ? step / 2 : step;
        const std::vector<size_t> onsets = clickOnsets(playHeldKey(plugin, i, 120.0, 4 * expected + expected / 2));
        ASSERT_EQ(onsets.size(), 5u);
        for (size_t k = 1; k < onsets.size(); ++k)
            EXPECT_NEAR(static_cast<double>(onsets[k] - onsets[0]), static_cast<double>(k * expected), 1.0) << k;
    }
    // Full swing delays the second and fourth eighths by half an eighth.
    const std::vector<size_t> swung = clickOnsets(playHeldKey(plugin, 2, 120.0, 4 * step + step / 2));
    ASSERT_EQ(swung.size(), 5u);
    const double eighths[] = {0.0, 1.5, 2.0, 3.5, 4.0};
    for (size_t k = 1; k < swung.size(); ++k)
        EXPECT_NEAR(static_cast<double>(swung[k] - swung[0]), eighths[k] * static_cast<double>(step), 2.0) << k;
    std::filesystem::remove_all(folder);
}

namespace
{
/** A loop of one 2/4 bar whose only step, at the bar's start, plays the first click. */
std::unique_ptr<Loop> makeBarLoop()
{
    auto loop = makeLoop(kCases[0]);
    const int begins[2] = {0, 4 * kEighth};
    const int ends[1] = {4 * kEighth};
    const int slices[1] = {0};
    loop->sequence = SliceSequence::fromArrays(begins, ends, slices, 1, kTicksPerQuarter, 120.0f, 2, 4);
    return loop;
}

/**
    Plays blocks blocks at 120 BPM in 2/4 on a playing transport, holding C4 on channel from block keyBlock
    on; the song position of block b is songAt(b) (quarter notes). Answers the left output, then releases
    the key into a quiet gap.
*/
std::vector<float> holdOnTransport(Vst3HostPlugin& plugin, int channel, int blocks, int keyBlock,
                                   const std::function<double(int)>& songAt)
{
    Vst::ProcessContext context = playingTransport(120.0, 2);
    std::vector<float> out;
    for (int block = 0; block < blocks; ++block)
    {
        if (block == keyBlock) plugin.getEvents().addNoteOn(0, channel, 60, 0.8f);
        context.projectTimeMusic = songAt(block);
        context.projectTimeSamples = static_cast<int64_t>(context.projectTimeMusic * 0.5 * kListenRate);
        plugin.setProcessContext(&context);
        if (plugin.process(kListenBlock) != kResultOk) break;
        out.insert(out.end(), plugin.getOutput(0, 0), plugin.getOutput(0, 0) + kListenBlock);
    }
    plugin.getEvents().addNoteOff(0, channel, 60);
    for (int block = 0; block < 30; ++block)
        plugin.process(kListenBlock);
    return out;
}
} // namespace

TEST_F(Vst3Groove, ALoopAtTheSongPositionStartsOnTheBarAndFollowsTheTransport)
{
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("nimbra-groove-bar-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::filesystem::path wav = writeClip(folder);
    ASSERT_FALSE(wav.empty()) << "sox could not write the clip";

    // Part 0 plays the bar's click with the part's loop phase at the song position, part 1 at its default
    // phase, which starts the loop with the note.
    Vst3HostPlugin plugin(*context);
    ASSERT_TRUE(startWithPartGrooves(plugin, wav, 2, [](int) { return makeBarLoop(); },
                                     [](KestrinEngine& part, int i)
                                     {
                                         if (i == 0) part.setParameter(Arpeggiator::kPhaseId, intToParam(1));
                                     }));
    settleAfterLoad(plugin);

    // The key goes down a third of a beat into the song's third bar; the host loops from just past the
    // middle of its fifth bar back to the start of its third.
    constexpr int kKey = 250;
    constexpr int kJump = 425;
    constexpr int kBlocks = 560;
    const double beatsPerBlock = kListenBlock / (0.5 * kListenRate);
    const auto songAt = [&](int b) { return b < kJump ? b * beatsPerBlock : 4.0 + (b - kJump) * beatsPerBlock; };
    // The song position of a frame of the output.
    const auto songOf = [&](size_t frame)
    {
        const int b = static_cast<int>(frame / kListenBlock);
        return songAt(b) + static_cast<double>(frame % kListenBlock) / (0.5 * kListenRate);
    };
    const double frameBeats = 1.0 / (0.5 * kListenRate);

    const std::vector<size_t> synced = clickOnsets(holdOnTransport(plugin, 0, kBlocks, kKey, songAt));
    // Bars begin at 6 and 8, then after the loop at 4 (the jump's own frame) and 6.
    const double bars[] = {6.0, 8.0, 4.0, 6.0};
    ASSERT_EQ(synced.size(), 4u) << ::testing::PrintToString(synced);
    for (size_t k = 0; k < 4; ++k)
        EXPECT_NEAR(songOf(synced[k]), bars[k], 64 * frameBeats) << "click " << k << " at frame " << synced[k];
    EXPECT_NEAR(static_cast<double>(synced[2]), static_cast<double>(kJump * kListenBlock), 64.0);

    // At the default phase the loop starts with the note and runs on through the host's loop.
    const std::vector<size_t> atNote = clickOnsets(holdOnTransport(plugin, 1, kBlocks, kKey, songAt));
    ASSERT_GE(atNote.size(), 3u);
    EXPECT_NEAR(static_cast<double>(atNote[0]), static_cast<double>(kKey * kListenBlock), 128.0);
    for (size_t k = 1; k < atNote.size(); ++k)
        EXPECT_NEAR(static_cast<double>(atNote[k] - atNote[k - 1]), 48000.0, 2.0) << k;
    std::filesystem::remove_all(folder);
}
