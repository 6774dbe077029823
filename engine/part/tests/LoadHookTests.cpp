#include "engine/part/tests/NoteTestPart.h"
#include "engine/part/tests/PartTestSupport.h"
#include "engine/part/tests/SoundsourceLoadTestSupport.h"
#include "engine/voice/TuningTable.h"

#include <cmath>

using LoadHooks = NoteFixture;

namespace
{
void countVisit(InstrumentMultisample*, int layer, int slot, void* data)
{
    static_cast<std::vector<int>*>(data)->push_back(layer * 10 + slot);
}
} // namespace

TEST_F(LoadHooks, ALoadFillsTheLayersSlotAndStopsTheNotes)
{
    FakeSampleService service;
    EXPECT_EQ(part->getSoundsourceLoader(), nullptr);
    for (int layer = 0; layer < 4; ++layer)
        set(kLayerBase + kLayerStride * layer, intToParam(10000));
    render(128);
    EXPECT_EQ(part->isEmptyOfSoundsources(), 1);

    part->setSampleLoadService(&service);
    SoundsourceLoadController* loader = part->getSoundsourceLoader();
    ASSERT_NE(loader, nullptr);
    loader->loadSoundsourceSlot(2, makeEntry("Piano"), false, 0, ThinningRule());
    ASSERT_TRUE(waitFor([&] { return loader->getSlotMultisample(2, 0) != nullptr; }));
    EXPECT_EQ(part->getPendingNoteStop(), 2);
    EXPECT_EQ(part->isEmptyOfSoundsources(), 0);
    std::vector<int> visited;
    EXPECT_EQ(part->forEachMultisample(&countVisit, &visited), 1);
    EXPECT_EQ(visited, std::vector<int>{20});

    int count = 0;
    ThinningRule rule;
    bool reverse = false;
    set(kMultisampleBase + 34 * 2 + 28, 1.0f); // layer C plays reversed: its slot loads again
    ASSERT_TRUE(waitFor([&] { return loader->getSlotMultisample(2, 0) != nullptr; }));
    EXPECT_EQ(part->collectThinningForMultisample(loader->getSlotMultisample(2, 0), count, rule, reverse), 1);
    EXPECT_EQ(count, 1);
    EXPECT_TRUE(reverse);

    set(kLayerBase, intToParam(1)); // one synthesized layer: not a soundsource patch
    EXPECT_EQ(part->isEmptyOfSoundsources(), 0);

    // The loader's job may still run (and call back into the part) after the install: its owner ends
    // the loads before the part goes, as the master engine does, and before the service goes.
    loader->cancelLoads(false);
    part.reset();
}

TEST_F(LoadHooks, ACommittedSoundsourceChangeReleasesIdleStreams)
{
    part->commitSoundsourceChange(); // no sample database yet: nothing to release
    FakeSampleService service;
    part->setSampleLoadService(&service);
    part->commitSoundsourceChange();
    EXPECT_EQ(service.releases.load(), 1);
}

TEST_F(LoadHooks, APatchReadReleasesIdleStreamsOnceForAllItsLayers)
{
    for (int layer = 0; layer < 4; ++layer)
        set(kLayerBase + kLayerStride * layer, intToParam(10000));
    render(128);
    const std::string patch = writePatch(*part);
    FakeSampleService service;
    part->setSampleLoadService(&service);
    // Each layer's sources change in turn; the streams none of them uses go when the read is over.
    ASSERT_TRUE(readPatchElement(*part, patch, static_cast<int>(0xdfffffff)));
    EXPECT_EQ(service.releases.load(), 1);
    ASSERT_TRUE(readPatchElement(*part, patch, static_cast<int>(0xdfffffff)));
    EXPECT_EQ(service.releases.load(), 2);
    // A change outside a read releases them at once.
    part->commitSoundsourceChange();
    EXPECT_EQ(service.releases.load(), 3);
    part->getSoundsourceLoader()->cancelLoads(false);
    part.reset();
}

TEST_F(LoadHooks, FilterKeyTrackingFollowsTheTuning)
{
    const TuningTable& tuning = part->getTuningTable();
    struct Case
    {
        float amount;
        int middle;
        float invert;
        int key;
        float expected;
    };
    const float octave = tuning.frequency(72, 0.0f, 1) / tuning.frequency(60, 0.0f, 1);
    const Case cases[] = {
        {0.0f, 2, 0.0f, 84, 1.0f},                  // no tracking
        {1.0f, 2, 0.0f, 72, octave},                // full tracking around key 60
        {1.0f, 2, 1.0f, 72, 1.0f / octave},         // inverted
        {0.5f, 2, 0.0f, 84, octave},                // half tracking: two octaves up give one
        {1.0f, 3, 0.0f, 72, 1.0f},                  // middle key 72
        {1.0f, 0, 0.0f, 48, octave},                // middle key 36
    };
    const int b = kLayerBase + kLayerStride;
    for (const Case& c : cases)
    {
        set(b + 305, c.amount);
        set(b + 307, intToParam(c.middle));
        set(b + 306, c.invert);
        EXPECT_NEAR(part->filterKeyTrackRatio(1, c.key, false), c.expected, 1e-4f) << c.amount << " " << c.middle;
    }
}

TEST_F(LoadHooks, WaveformPreviewDrawsOnePeriodOrTheNoiseTable)
{
    set(kLayerBase, intToParam(1)); // sine
    float values[64] = {};
    EXPECT_EQ(part->getWaveformPreview(0, 0, 64, values, 0, 0), 1);
    float sum = 0.0f, high = -2.0f, low = 2.0f;
    for (float v : values)
    {
        sum += v;
        high = std::max(high, v);
        low = std::min(low, v);
    }
    EXPECT_NEAR(sum / 64.0f, 0.0f, 0.05f); // one whole period
    EXPECT_GT(high, 0.5f);
    EXPECT_LT(low, -0.5f);

    set(kLayerBase, intToParam(2)); // noise
    std::vector<float> noise(150, 9.0f);
    EXPECT_EQ(part->getWaveformPreview(0, 0, 150, noise.data(), 0, 0), 2);
    EXPECT_NE(noise[99], 9.0f);
    EXPECT_EQ(noise[100], 9.0f);
    EXPECT_EQ(part->getWaveformPreview(0, 7, 64, values, 0, 0), 0); // no such layer
}
