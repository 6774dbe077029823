/*
 * Builds loops over small WAV files, joins them by chaining, layering or cutting out one slice,
 * and checks the result both in its data and by playing it. The fixture's addLoop makes the audio,
 * clip and slices, setSteps gives the loop a pattern, and play renders it at a fixed tempo. Slices
 * are mostly single clicks of different heights, so a frame position and a height in the output
 * tell which slice sounded and when. The last test works on patterns alone, without audio.
 */
#include "LoopTestFixtures.h"
#include "content/groove/AudioClip.h"
#include "content/groove/EditGroup.h"
#include "content/groove/Loop.h"
#include "content/groove/SlicedLoopOsc.h"
#include "foundation/testing/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr int kRate = 48000;
constexpr int kSlice = 4096;
constexpr int kQuarter = 4608;

class LoopCombineTest : public TempFolderTest
{
protected:
    /** A loop over a mono WAV of sliceCount slices of kSlice frames; frame i of slice s holds fill(s, i). */
    Loop& addLoop(const std::string& name, int sliceCount, const std::function<float(int, int)>& fill)
    {
        std::vector<float> samples(static_cast<size_t>(sliceCount * kSlice));
        for (int s = 0; s < sliceCount; ++s)
            for (int i = 0; i < kSlice; ++i)
                samples[static_cast<size_t>(s * kSlice + i)] = fill(s, i);
        const std::string path = folder + "/" + name + ".wav";
        writeWav(path, samples, kRate);
        // Starts at -1 so that a constructor which never reports success fails the check below.
        int result = -1;
        clips.push_back(std::make_unique<AudioClip>(XjString(path.c_str()), XjString(name.c_str()), &result));
        EXPECT_EQ(result, 0);
        clips.back()->loadAllChannels();
        std::vector<LoopSlice> records(static_cast<size_t>(sliceCount));
        for (int s = 0; s < sliceCount; ++s)
        {
            records[static_cast<size_t>(s)].begin = s * kSlice;
            records[static_cast<size_t>(s)].end = (s + 1) * kSlice;
        }
        // The loop is built with a step count of 0 and no step arrays; the tests give it a pattern
        // afterwards with setSteps. It takes the clip as a raw pointer, and the fixture keeps
        // ownership.
        loops.push_back(std::make_unique<Loop>(clips.back().get(), true, records.data(), sliceCount, nullptr,
                                               nullptr, nullptr, 0, kQuarter, 4, 4, 120.0f));
        return *loops.back();
    }

    /** A loop whose slices are single clicks of the given heights. */
    Loop& addClickLoop(const std::string& name, const std::vector<float>& heights)
    {
        return addLoop(name, static_cast<int>(heights.size()),
                       [&](int s, int i) { return i == 0 ? heights[static_cast<size_t>(s)] : 0.0f; });
    }

    /** Steps at the ticks on the slices, each lasting until the next, closed after length ticks. */
    static void setSteps(Loop& loop, std::vector<int> begins, const std::vector<int>& slices, int length)
    {
        // Begins must not be empty, since the ends are the begins from the second one on. For
        // begins 0 and 4608 with length 18432, the ends become 4608 and 18432 and the begins 0,
        // 4608 and 18432, the last one closing the pattern. There must be as many slices as steps,
        // because their number is the count passed on.
        std::vector<int> ends(begins.begin() + 1, begins.end());
        ends.push_back(length);
        begins.push_back(length);
        loop.sequence = SliceSequence::fromArrays(begins.data(), ends.data(), slices.data(),
                                                  static_cast<int>(slices.size()), kQuarter, 120.0f, 4, 4);
    }

    /** The loop played alone at bpm for frames frames (left channel). */
    static std::vector<float> play(const Loop& loop, float bpm, int frames)
    {
        // Host and bundle are handed to the oscillator by address, so they are declared before it
        // and outlive it. The sample rate is set to that of the WAVs before the loop starts.
        FixedTempo host(bpm);
        EditGroupBundle bundle(1);
        SlicedLoopOsc osc(440.0f, 44100.0f, 0, 1);
        osc.setSampleRates(440.0f, kRate);
        osc.setEditGroupBundle(&bundle);
        EXPECT_TRUE(osc.startLoop(loop, 1.0f, 0, nullptr, &host, 0, 1.0f, nullptr, 0));
        return render(osc, frames);
    }

    static int frameOfTick(int tick, float bpm)
    {
        // At 120 bpm a quarter of 4608 ticks gives 60 * 48000 / 120 = 24000 frames, at 90 bpm
        // 32000. The 60.0 makes the whole calculation run in double, and rounding comes once at
        // the end.
        return static_cast<int>(std::lround(tick * 60.0 * kRate / (bpm * kQuarter)));
    }

    /** The file's samples as sox reads them (a 16-bit AIFF whatever its name). */
    std::vector<float> soxSamples(const std::string& path) const
    {
        const std::string raw = folder + "/sox.f32";
        // The type is given explicitly because the name ends in .wav, which sox would otherwise go
        // by.
        const std::string command = "sox -t aiff " + path + " -t f32 -c 1 " + raw + " 2>/dev/null";
        EXPECT_EQ(std::system(command.c_str()), 0) << "sox is needed";
        // Opened at the end, so tellg gives the size in bytes before the read goes back to the
        // start.
        std::ifstream in(raw, std::ios::binary | std::ios::ate);
        std::vector<float> samples(static_cast<size_t>(in.tellg()) / sizeof(float));
        in.seekg(0);
        in.read(reinterpret_cast<char*>(samples.data()), static_cast<std::streamsize>(samples.size() * sizeof(float)));
        return samples;
    }

    // Loops point at clips, and members are destroyed in reverse order, so clips has to stay
    // declared before loops. Holding both through unique_ptr keeps the references returned by
    // addLoop valid while the vectors grow.
    std::vector<std::unique_ptr<AudioClip>> clips;
    std::vector<std::unique_ptr<Loop>> loops;
};
} // namespace

TEST_F(LoopCombineTest, ChainingPlaysTheFirstLoopsSlicesThenTheSeconds)
{
    // The four heights fall by 0.05 from one slice to the next across both loops, so slice s of
    // the chained loop is expected at 1 - 0.05 * s.
    Loop& a = addClickLoop("A", {1.0f, 0.95f});
    Loop& b = addClickLoop("B", {0.9f, 0.85f});
    // A one-bar loop, then a two-bar loop: three bars, the last two on the appended slices.
    constexpr int kBar = 4 * kQuarter;
    setSteps(a, {0, kQuarter}, {0, 1}, kBar);
    setSteps(b, {0, kBar}, {0, 1}, 2 * kBar);
    ASSERT_EQ(a.chain(b), 1);

    EXPECT_EQ(a.clip->getFrameCount(), 4 * kSlice);
    EXPECT_EQ(a.stop, 4 * kSlice);
    ASSERT_EQ(a.getSliceCount(), 4);
    // The appended slices are moved behind the first loop's audio: the second loop's slice 0 began
    // at frame 0 and now begins at 8192.
    EXPECT_EQ(a.getSlice(2)->begin, 2 * kSlice);
    EXPECT_EQ(a.getSlice(3)->end, 4 * kSlice);
    EXPECT_EQ(a.sequence->getLengthInTicks(), 3 * kBar);
    EXPECT_EQ(b.clip->memorySize(), 0) << "the appended clip's audio is released";

    // The rewritten file holds both loops' clicks where the slices say.
    const std::vector<float> file = soxSamples(folder + "/A.wav");
    ASSERT_EQ(static_cast<int>(file.size()), 4 * kSlice);
    for (int s = 0; s < 4; ++s)
        EXPECT_NEAR(file[static_cast<size_t>(s * kSlice)], 1.0f - 0.05f * static_cast<float>(s), 1e-3f) << s;

    for (float bpm : {120.0f, 90.0f})
    {
        SCOPED_TRACE(bpm);
        const int length = frameOfTick(3 * kBar, bpm);
        std::vector<std::pair<int, int>> expected;
        // The second loop's steps at 0 and one bar are moved on by the first loop's one bar. At
        // 120 bpm the four clicks fall on frames 0, 24000, 96000 and 192000.
        const int ticks[] = {0, kQuarter, kBar, 2 * kBar};
        for (int s = 0; s < 4; ++s)
            expected.emplace_back(frameOfTick(ticks[s], bpm), s);
        EXPECT_EQ(clicksOf(play(a, bpm, length)), expected);
    }
}

TEST_F(LoopCombineTest, LayeringSoundsBothLoopsAtTheSameTimes)
{
    // A one-bar loop with clicks on beats 1 and 3, and a half-bar loop that repeats twice over it.
    Loop& a = addClickLoop("A", {0.5f});
    Loop& b = addClickLoop("B", {0.25f, 0.125f});
    setSteps(a, {0, 2 * kQuarter}, {0, 0}, 4 * kQuarter);
    setSteps(b, {0, kQuarter}, {0, 1}, 2 * kQuarter);
    ASSERT_EQ(a.layer(b), 1);
    EXPECT_EQ(a.sequence->getLengthInTicks(), 4 * kQuarter);
    EXPECT_EQ(a.clip->getFrameCount(), 3 * kSlice);

    for (float bpm : {120.0f, 100.0f})
    {
        SCOPED_TRACE(bpm);
        const std::vector<float> out = play(a, bpm, frameOfTick(4 * kQuarter, bpm));
        std::vector<std::pair<int, float>> heard;
        for (int i = 0; i < static_cast<int>(out.size()); ++i)
            if (std::fabs(out[static_cast<size_t>(i)]) > 0.05f) heard.emplace_back(i, out[static_cast<size_t>(i)]);
        // On beats 1 and 3 both loops sound and their clicks add up, 0.5 + 0.25 = 0.75. On beats 2
        // and 4 only the second loop's 0.125 is heard, still above the 0.05 threshold. At 120 bpm
        // the beats are 24000 frames apart, at 100 bpm 28800.
        const std::pair<int, float> expected[] = {{frameOfTick(0, bpm), 0.75f},
                                                  {frameOfTick(kQuarter, bpm), 0.125f},
                                                  {frameOfTick(2 * kQuarter, bpm), 0.75f},
                                                  {frameOfTick(3 * kQuarter, bpm), 0.125f}};
        ASSERT_EQ(heard.size(), std::size(expected));
        for (size_t k = 0; k < heard.size(); ++k)
        {
            EXPECT_EQ(heard[k].first, expected[k].first) << k;
            EXPECT_NEAR(heard[k].second, expected[k].second, 2e-3f) << k;
        }
    }
}

TEST_F(LoopCombineTest, CombiningNeedsBothClipsAndChangesNothingWithout)
{
    Loop& a = addClickLoop("A", {1.0f});
    setSteps(a, {0}, {0}, kQuarter);
    // This loop has slices but no clip. Each operation is tried with it as the target and as the
    // argument, and returns 0 both ways.
    Loop bare;
    bare.slices.resize(2);
    for (auto op : {&Loop::chain, &Loop::layer})
    {
        EXPECT_EQ((a.*op)(bare), 0);
        EXPECT_EQ((bare.*op)(a), 0);
    }
    EXPECT_EQ(a.getSliceCount(), 1);
    EXPECT_EQ(a.clip->getFrameCount(), kSlice);
    // One real step plus the closing one, as before the failed calls.
    EXPECT_EQ(a.sequence->getStepCount(), 2);
}

// A loop chained onto itself appends a copy of its own audio, not the buffers the append replaces.
TEST_F(LoopCombineTest, ALoopChainedOntoItselfRepeatsItsAudio)
{
    Loop& a = addClickLoop("A", {0.9f});
    setSteps(a, {0}, {0}, kQuarter);
    ASSERT_EQ(a.chain(a), 1);
    ASSERT_EQ(a.getSliceCount(), 2);
    EXPECT_EQ(a.sequence->getLengthInTicks(), 2 * kQuarter);
    // Chaining two different loops releases the appended clip's audio. Here both are the same
    // clip, so its frames must still be there to read: the click at frame 0 and its copy at 4096.
    float* data = nullptr;
    ASSERT_EQ(a.clip->getChannelFrames(0, &data), 2 * kSlice);
    EXPECT_NEAR(data[0], 0.9f, 1e-3f);
    EXPECT_NEAR(data[kSlice], 0.9f, 1e-3f);
}

TEST_F(LoopCombineTest, ASingleSliceLoopPlaysItsSliceOncePerItsLength)
{
    Loop& a = addClickLoop("A", {1.0f, 0.95f, 0.9f});
    a.getSlice(1)->sliceClass = 4;
    a.getSlice(1)->level = 0.6f;
    a.start = 10;
    setSteps(a, {0, kQuarter, 2 * kQuarter}, {0, 1, 2}, 4 * kQuarter);

    // Valid slice indexes are 0 to 2 here; one past the end and a negative one both give null.
    EXPECT_EQ(a.makeSingleSliceLoop(3, XjString("x"), true, 0, 0), nullptr);
    EXPECT_EQ(a.makeSingleSliceLoop(-1, XjString("x"), true, 0, 0), nullptr);
    // With the flag true the new slice keeps its own class, 4, and the 9 is ignored. With false,
    // as in the next call, the class passed in is used.
    const std::unique_ptr<Loop> kept = a.makeSingleSliceLoop(1, XjString("Kept"), true, 9, 0);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->getSliceClass(0), 4);

    std::unique_ptr<Loop> one = a.makeSingleSliceLoop(1, XjString("One"), false, 7, 2);
    ASSERT_NE(one, nullptr);
    // No audio is copied: the new loop shares the source's clip, which is why its slice still
    // begins at frame 4096 and not at 0.
    EXPECT_EQ(one->clip, a.clip);
    EXPECT_EQ(one->start, 10);
    EXPECT_STREQ(one->name.getText(), "One");
    EXPECT_EQ(one->drumKitLoop, 2);
    ASSERT_EQ(one->getSliceCount(), 1);
    EXPECT_EQ(one->getSliceClass(0), 7);
    EXPECT_EQ(one->getSlice(0)->begin, kSlice);
    EXPECT_EQ(one->getSlice(0)->level, 0.6f);

    // At the loop's own tempo the slice repeats once per its length; at another tempo in proportion.
    const int ticks = one->sequence->getLengthInTicks();
    // 4096 frames at 120 bpm come to 786.432 ticks. A pattern holds whole ticks, so 786 or 787
    // will do.
    EXPECT_NEAR(ticks, kSlice * 120.0 / 60.0 * kQuarter / kRate, 1.0);
    one->getSlice(0)->level = 0.75f;
    for (float bpm : {120.0f, 80.0f})
    {
        SCOPED_TRACE(bpm);
        // Slice 1 is expected although the new loop has only slice 0, because the click is
        // identified by its height in the shared audio. Each position is rounded from its own
        // tick, so errors do not add up: with 786 ticks at 120 bpm the passes start at 0, 4094,
        // 8188 and 12281, not at 3 * 4094 = 12282.
        std::vector<std::pair<int, int>> expected;
        for (int pass = 0; pass < 4; ++pass)
            expected.emplace_back(frameOfTick(pass * ticks, bpm), 1); // each pass on the tempo's own grid
        EXPECT_EQ(clicksOf(play(*one, bpm, frameOfTick(4 * ticks, bpm))), expected);
    }
    // The period is the slice's length to within one tick of the pattern.
    EXPECT_NEAR(frameOfTick(ticks, 120.0f), kSlice, frameOfTick(1, 120.0f));
}

TEST_F(LoopCombineTest, ALoopFromAudioTakesItsSlicesAndPattern)
{
    Loop& source = addClickLoop("A", {1.0f, 0.5f});
    AudioClip& clip = *source.clip;
    // The begins hold one value more than the two steps, 9216, where the pattern ends. The steps
    // play the slices in reverse order, 1 and then 0.
    const int begins[] = {0, 2304, 9216}, ends[] = {2304, 9216}, indexes[] = {1, 0};
    // Measured before either loop is built, since the second one makes the clip's memory grow.
    const int before = clip.memorySize();

    const Loop kept(&clip, true, source.slices.data(), 2, begins, ends, indexes, 2, kQuarter, 3, 4, 90.0f);
    EXPECT_EQ(clip.memorySize(), before) << "keepBuffers reserves nothing";
    EXPECT_EQ(kept.stop, 2 * kSlice);
    EXPECT_TRUE(kept.slices == source.slices);
    ASSERT_NE(kept.sequence, nullptr);
    ASSERT_EQ(kept.sequence->getStepCount(), 3);
    EXPECT_EQ(kept.sequence->getStep(1)->sliceIndex, 0);
    EXPECT_EQ(kept.sequence->getLengthInTicks(), 9216);
    EXPECT_EQ(kept.sequence->timeSigNum, 3);
    EXPECT_EQ(kept.sequence->tempo, 90.0f);

    const Loop reserving(&clip, false, source.slices.data(), 2, nullptr, nullptr, nullptr, 0, kQuarter, 4, 4, 120.0f);
    // A step count of 0 with null arrays leaves the loop without a pattern rather than with an
    // empty one.
    EXPECT_EQ(reserving.sequence, nullptr);
    // The clip has 8192 frames; twice that at 4 bytes each adds 65536 bytes.
    EXPECT_EQ(clip.memorySize(), before + 2 * 2 * kSlice * 4) << "work buffers of twice the clip's frames";
}

TEST(SliceSequenceOverlay, TheShorterPatternRepeatsAndTheLongerKeepsItsLength)
{
    const auto pattern = [](std::vector<int> begins, int length, int tpq, int slice)
    {
        std::vector<int> ends(begins.begin() + 1, begins.end());
        ends.push_back(length);
        begins.push_back(length);
        // The steps of one pattern share a slice number, so after an overlay the number tells
        // which pattern a step came from.
        std::vector<int> slices(ends.size(), slice);
        return SliceSequence::fromArrays(begins.data(), ends.data(), slices.data(), static_cast<int>(slices.size()),
                                         tpq, 120.0f, 4, 4);
    };
    const int bar = 4 * kQuarter;
    // One bar over four repeats four times.
    auto four = pattern({0, bar}, 4 * bar, kQuarter, 0);
    four->overlay(*pattern({0}, bar, kQuarter, 1), 0);
    EXPECT_EQ(four->getLengthInTicks(), 4 * bar);
    int ones = 0;
    for (const SliceSequenceStep& step : four->steps)
        ones += step.sliceIndex == 1 ? 1 : 0;
    EXPECT_EQ(ones, 4);
    // Two steps of the long pattern, four repeats of the short one, and a single closing step.
    EXPECT_EQ(four->getStepCount(), 2 + 4 + 1);

    // Two bars at a coarser resolution over three: not repeated, rescaled, and the third bar stays.
    auto three = pattern({0, 2 * bar}, 3 * bar, kQuarter, 0);
    // Two bars fit only once into three, so there is no repeat. Ticks are scaled by 4608 / 480 =
    // 9.6, which takes the step at 480 to 4608, one quarter in both patterns.
    three->overlay(*pattern({0, 480}, 2 * 4 * 480, 480, 1), 0);
    EXPECT_EQ(three->getLengthInTicks(), 3 * bar);
    ASSERT_EQ(three->getStepCount(), 5);
    const int expectedBegins[] = {0, 0, kQuarter, 2 * bar, 3 * bar};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(three->getStep(i)->begin, expectedBegins[i]) << i;
    // The closing step plays nothing and carries slice index -1.
    EXPECT_EQ(three->getStep(4)->sliceIndex, -1);
}
