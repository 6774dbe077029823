// The slicer registry, the None slicer and automatic slicing of a loop whose audio sox wrote with
// bursts at known frames.

#include "content/groove/AudioClip.h"
#include "content/groove/Loop.h"
#include "content/groove/Slicer.h"

#include "foundation/testing/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
/** Finds a point where the level rises above 0.1 after at least 200 quiet frames; remembers what it was given. */
class BurstSlicer : public Slicer
{
public:
    int slice(int channelCount, double sampleRate, float value, int setting, const SlicerSettings& parameters,
              const float* const* channels, int frameCount, std::vector<int>& points) override
    {
        lastChannelCount = channelCount;
        lastRate = sampleRate;
        lastValue = value;
        lastSetting = setting;
        lastParameters = parameters;
        // Starting at 200 lets a sound in the very first frames count as a burst.
        int quiet = 200;
        for (int i = 0; i < frameCount; ++i)
        {
            if (std::fabs(channels[0][i]) > 0.1f)
            {
                // Inside a burst the cosine dips under 0.1 for about three frames at a time, far
                // short of 200, so a burst gives one point, at its first loud frame.
                if (quiet >= 200) points.push_back(i);
                quiet = 0;
            }
            else
                ++quiet;
        }
        return 0;
    }
    void getName(XjString& name) const override { name = "Bursts"; }
    int getParameterCount() const override { return 1; }
    void getParameterName(int, XjString& name) const override { name = "Threshold"; }
    void prepare() override { ++prepared; }

    int prepared = 0;
    int lastChannelCount = 0;
    double lastRate = 0.0;
    float lastValue = 0.0f;
    int lastSetting = 0;
    SlicerSettings lastParameters;
};

constexpr int kFrames = 16000;
// Starts lie 4000 frames apart and a burst lasts 300, which leaves 3700 quiet frames between two
// of them.
const int kBursts[] = {1000, 5000, 9000, 13000};

class LoopSlicingTest : public TempFolderTest
{
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        // Stereo, both channels alike: 300-frame bursts of a 1 kHz cosine (full at once) at the known frames, quiet between.
        std::vector<float> samples(static_cast<size_t>(kFrames) * 2, 0.0f);
        for (int start : kBursts)
            for (int i = 0; i < 300; ++i)
                samples[static_cast<size_t>(start + i) * 2] = samples[static_cast<size_t>(start + i) * 2 + 1] =
                    0.5f * static_cast<float>(std::cos(2.0 * M_PI * 1000.0 * i / 48000.0));
        const std::string raw = folder + "/bursts.f32";
        path = folder + "/bursts.wav";
        FILE* f = std::fopen(raw.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(samples.data(), sizeof(float), samples.size(), f);
        std::fclose(f);
        const std::string command = "sox -t f32 -r 48000 -c 2 '" + raw + "' -b 16 '" + path + "' 2>/dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0) << "sox is needed";
        clip = std::make_unique<AudioClip>(XjString(path.c_str()), XjString("bursts"));
        ASSERT_EQ(clip->getFrameCount(), kFrames);
        loop.clip = clip.get();
        loop.stop = kFrames;
        // One unlocked slice that slicing may replace, and a locked one from 9000 to 12000 that
        // has to stay. The pitch of 0.6 is a mark by which the locked one can be recognised
        // afterwards.
        LoopSlice first;
        first.begin = 0;
        first.end = 8000;
        first.sliceClass = 2;
        LoopSlice locked;
        locked.begin = 9000;
        locked.end = 12000;
        locked.sliceClass = 3;
        locked.locked = 1;
        locked.pitch = 0.6f;
        loop.slices = {first, locked};
    }

    std::string path;
    // Declared before loop, which points at it: members are destroyed in reverse order, so the
    // loop goes first.
    std::unique_ptr<AudioClip> clip;
    Loop loop;
    const float parameters[5] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f};
};
} // namespace

TEST(SlicerRegistry, TheFirstNonZeroIdBringsTheNoneSlicerInAndTakenIdsAreRefused)
{
    SlicerRegistry registry;
    EXPECT_EQ(registry.findSlicer(128, true), nullptr) << "an empty registry has no fallback";
    auto owned = std::make_unique<BurstSlicer>();
    BurstSlicer* bursts = owned.get();
    EXPECT_EQ(registry.registerSlicer(128, std::move(owned)), 1);
    // Registering prepares the slicer once. The raw pointer stays good because the registry now
    // owns the object.
    EXPECT_EQ(bursts->prepared, 1);
    // The None slicer went in at id 0 ahead of slicer 128, so one registration gives two entries.
    ASSERT_EQ(registry.getSlicerCount(), 2);
    XjString name;
    registry.findSlicer(0, false)->getName(name);
    EXPECT_STREQ(name.getText(), "None");
    EXPECT_EQ(registry.findSlicer(128, false), bursts);
    // Both ids are taken by now, 128 by the slicer above and 0 by None; a refusal returns 0 and
    // leaves the count at 2.
    EXPECT_EQ(registry.registerSlicer(128, std::make_unique<BurstSlicer>()), 0);
    EXPECT_EQ(registry.registerSlicer(0, std::make_unique<BurstSlicer>()), 0);
    EXPECT_EQ(registry.findSlicer(7, false), nullptr);
    EXPECT_EQ(registry.findSlicer(7, true), registry.findSlicer(0, false)) << "the first registered";
    EXPECT_EQ(registry.getSlicerCount(), 2);

    SlicerRegistry zeroFirst;
    EXPECT_EQ(zeroFirst.registerSlicer(0, std::make_unique<BurstSlicer>()), 1);
    EXPECT_EQ(zeroFirst.getSlicerCount(), 1) << "id 0 brings nothing in before it";

    Slicer* shared = SlicerRegistry::shared().findSlicer(0, false);
    ASSERT_NE(shared, nullptr);
    shared->getName(name);
    EXPECT_STREQ(name.getText(), "None");
}

TEST(SlicerRegistry, TheNoneSlicerHasNoParametersAndFindsNothing)
{
    NullSlicer none;
    EXPECT_EQ(none.getParameterCount(), 0);
    XjString name;
    none.getParameterName(3, name);
    EXPECT_STREQ(name.getText(), "p3");
    // Eight values are written, so the caller's array must have room for eight.
    float defaults[8] = {};
    none.getDefaultParameters(defaults);
    for (float d : defaults)
        EXPECT_EQ(d, 0.5f);
    // The audio reaches full scale, so the empty result is the slicer's doing and not the
    // signal's.
    const float audio[4] = {0.0f, 1.0f, -1.0f, 0.0f};
    const float* channels[1] = {audio};
    std::vector<int> points;
    EXPECT_EQ(none.slice(1, 48000.0, 0.0f, 0, SlicerSettings(), channels, 4, points), 0);
    EXPECT_TRUE(points.empty());
}

TEST_F(LoopSlicingTest, NewSlicesStartAtTheBurstsAroundTheLockedSlice)
{
    SlicerRegistry registry;
    auto owned = std::make_unique<BurstSlicer>();
    BurstSlicer* bursts = owned.get();
    // Slicing looks for its slicer under this id, so the recording one has to be registered there;
    // the raw pointer is kept to read back what it was given.
    ASSERT_EQ(registry.registerSlicer(SlicerRegistry::kAutomaticSlicerId, std::move(owned)), 1);
    // Five parameters are passed in the call and the sixth comes from the loop; 0.66 differs from
    // all five, so a mix-up would show.
    loop.slicerSettings.P6 = 0.66f;

    ASSERT_EQ(loop.sliceAutomatically(parameters, 0.25f, 3, registry), 1);
    // The burst at 9000 lies in the locked slice; its end at 12000 starts a slice of its own.
    struct Expected
    {
        int begin, end, sliceClass, locked;
    };
    // A new slice ends one frame before the next begins, so 1000 runs to 4999. The locked slice
    // keeps its end of 12000 and the next starts on that same frame. The last runs to the loop's
    // stop, and the quiet frames before 1000 belong to no slice.
    const Expected expected[] = {{1000, 4999, 2, 0}, {5000, 8999, 2, 0}, {9000, 12000, 3, 1}, {12000, 12999, 2, 0},
                                 {13000, kFrames, 2, 0}};
    ASSERT_EQ(loop.getSliceCount(), 5) << "the two alike channels give each burst once";
    for (int i = 0; i < 5; ++i)
    {
        const LoopSlice& s = *loop.getSlice(i);
        EXPECT_EQ(s.begin, expected[i].begin) << i;
        EXPECT_EQ(s.end, expected[i].end) << i;
        EXPECT_EQ(s.sliceClass, expected[i].sliceClass) << i;
        EXPECT_EQ(s.locked, expected[i].locked) << i;
    }
    EXPECT_EQ(loop.getSlice(2)->pitch, 0.6f) << "the locked slice stays as it was";

    EXPECT_EQ(bursts->lastChannelCount, 1) << "one channel at a time";
    EXPECT_EQ(bursts->lastRate, 48000.0);
    EXPECT_EQ(bursts->lastValue, 0.25f);
    EXPECT_EQ(bursts->lastSetting, 3);
    const SlicerSettings& got = bursts->lastParameters;
    EXPECT_EQ(got.P1, 0.1f);
    EXPECT_EQ(got.P5, 0.5f);
    EXPECT_EQ(got.P6, 0.66f) << "the loop's own settings past the fifth";

    // Slicing again finds the same slices: the locked one is not worn down.
    ASSERT_EQ(loop.sliceAutomatically(parameters, 0.25f, 3, registry), 1);
    ASSERT_EQ(loop.getSliceCount(), 5);
    EXPECT_EQ(loop.getSlice(2)->end, 12000);
    EXPECT_EQ(loop.getSlice(3)->begin, 12000);

    // A loop that starts later: points are frames of the clip, not of the loop.
    loop.start = 4000;
    for (LoopSlice& s : loop.slices)
        s.locked = 0;
    ASSERT_EQ(loop.sliceAutomatically(parameters, 0.25f, 3, registry), 1);
    ASSERT_EQ(loop.getSliceCount(), 3);
    EXPECT_EQ(loop.getSlice(0)->begin, 5000);
    EXPECT_EQ(loop.getSlice(2)->begin, 13000);
}

TEST_F(LoopSlicingTest, TheNoneSlicerKeepsTheSlicesWhenNothingIsLockedAndSlicesAfterLockedOnes)
{
    const std::vector<LoopSlice> before = loop.slices;
    // The copy made above keeps its locked slice, so it can be put back for the second half.
    loop.slices[1].locked = 0;
    const std::vector<LoopSlice> unlocked = loop.slices;
    // No registry is passed here, and the None slicer does the work: without points or locked
    // slices the call returns 0.
    EXPECT_EQ(loop.sliceAutomatically(parameters, 0.0f, 0), 0);
    EXPECT_TRUE(loop.slices == unlocked) << "no point found: nothing lost";

    loop.slices = before;
    ASSERT_EQ(loop.sliceAutomatically(parameters, 0.0f, 0), 1);
    // The unlocked slice from 0 to 8000 is dropped; what stays is the locked one and a new slice
    // from its end to the stop at 16000.
    ASSERT_EQ(loop.getSliceCount(), 2);
    EXPECT_EQ(loop.getSlice(0)->begin, 9000);
    EXPECT_EQ(loop.getSlice(0)->end, 12000);
    EXPECT_EQ(loop.getSlice(1)->begin, 12000);
    EXPECT_EQ(loop.getSlice(1)->end, kFrames);

    Loop silent;
    EXPECT_EQ(silent.sliceAutomatically(parameters, 0.0f, 0), 0) << "no audio";
}
