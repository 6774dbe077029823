#include "engine/part/testing/InstallingClient.h"
#include "engine/part/tests/NoteTestPart.h"
#include "engine/voice/tests/SineSampleFixtures.h"

#include "content/samples/SampleDatabaseWithSpigots.h"
#include "foundation/XjStringList.h"
#include "foundation/testing/AllocationCounter.h"
#include "foundation/testing/TempFolder.h"

#include <chrono>
#include <thread>

using namespace sinefixture;

namespace
{
constexpr int kRoot = 69;

/** A part whose layer A plays the multisample of a sine library through a database of its own. */
class SampledPlayback : public TempFolderTest
{
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        // Velocities 1-63 play a 441 Hz sine, 64-127 one at 661.5 Hz; both have root key 69.
        name = writeSineLibrary(folder + "/lib", "Sines", {{1, 63, 441.0}, {64, 127, 661.5}}, kRoot);
        XjStringList roots;
        XjString root((folder + "/lib").c_str());
        roots.addString(&root, true);
        database.registerClient(roots, &client);

        part = std::make_unique<NoteTestPart>();
        part->setSampleRate(44100.0f);
        setUpSineLayers(*part);
        part->setParameter(kLayerBase, intToParam(10000)); // layer A plays a soundsource
        part->setParameter(kMultisampleBase + 0, 0.75f);    // its sample layer 1 at unity gain
        part->setParameter(kMultisampleBase + 5, 1.0f);     // and switched on
        part->setSampleLoadService(&database);
        client.parts = {part.get()};
        part->setLoadHandler(&client);
        SoundsourceEntry entry;
        entry.name = name.c_str();
        entry.library = "Sines";
        part->getSoundsourceLoader()->loadSoundsourceSlot(0, entry, false, 0, ThinningRule());
        SoundsourceLoadController& loader = *part->getSoundsourceLoader();
        for (int i = 0; i < 3000 && (loader.getSlotMultisample(0, 0) == nullptr || loader.getLoadsInFlight() > 0); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_NE(part->getSoundsourceLoader()->getSlotMultisample(0, 0), nullptr) << "the multisample loaded";
        render(128);
    }
    void TearDown() override
    {
        client.parts.clear();
        part.reset();
        TempFolderTest::TearDown();
    }
    void render(int frames, std::vector<float>* out = nullptr) { renderPart(*part, bundle, frames, out); }
    int send(int status, int key, int velocity) { return part->pe(makeMidiEvent(status, key, velocity), 0, 1); }

    SampleDatabaseWithSpigots database;
    sampledpart::InstallingClient client;
    std::string name;
    std::unique_ptr<NoteTestPart> part;
    XjAudioBufferStereoBundle bundle;
};
} // namespace

TEST_F(SampledPlayback, ALoadedMultisampleSoundsAtTheKeysPitchFromTheNearestVelocityStack)
{
    struct Case
    {
        int key, velocity;
        double expected;
    };
    const Case cases[] = {
        {kRoot, 30, 441.0},
        {kRoot, 110, 661.5},
        {kRoot + 12, 20, 882.0},
        {kRoot - 5, 63, transposed(441.0, kRoot, kRoot - 5)},
        {kRoot + 7, 64, transposed(661.5, kRoot, kRoot + 7)},
    };
    for (const Case& c : cases)
    {
        send(0x90, c.key, c.velocity);
        std::vector<float> out;
        render(16384, &out);
        send(0x80, c.key, 0);
        render(44100 / 4);
        const std::vector<float> tail(out.begin() + 4096, out.end());
        EXPECT_NEAR(dominantFrequency(tail, 44100.0), c.expected, c.expected * 0.003)
            << "key " << c.key << " velocity " << c.velocity;
        EXPECT_GT(*std::max_element(tail.begin(), tail.end()), 0.005f) << "audible";
    }
}

TEST_F(SampledPlayback, StreamedVoicesRenderWithoutAllocating)
{
    // Warm up: the first sampled note puts the oscillators into the pool.
    send(0x90, kRoot, 100);
    render(256);
    send(0x80, kRoot, 0);
    render(44100 / 2);

    // Sixteen voices on both files play on past the resident head (half a second), so the
    // background fill must bring in the rest while the part renders.
    constexpr int kBlocks = 44100 * 3 / 2 / 128;
    std::vector<float> out;
    out.reserve(kBlocks * 128);
    AllocationCounter counter;
    for (int i = 0; i < 16; ++i)
        send(0x90, kRoot - 8 + i, i % 2 == 0 ? 30 : 110);
    for (int block = 0; block < kBlocks; ++block)
        render(128, &out);
    const long allocations = counter.allocations();
    EXPECT_EQ(allocations, 0);
    const std::vector<float> late(out.end() - 4096, out.end());
    EXPECT_GT(*std::max_element(late.begin(), late.end()), 0.01f) << "still sounding past the head";
}

TEST_F(SampledPlayback, WaveformPreviewShowsTheZoneSample)
{
    constexpr int kCount = 100;
    // Display: key 60 at velocity 120 finds the 661.5 Hz stack (the second file); its outline
    // spans the sine's amplitude of 0.5 in every stretch of 882 frames (well over one cycle).
    std::vector<float> low(kCount, 7.0f), high(kCount, 7.0f);
    XjString name;
    EXPECT_EQ(part->getWaveformPreview(1, 0, kCount, nullptr, -1.0f, -1, low.data(), high.data(), &name, true),
              10000);
    EXPECT_STREQ(name.getText(), "sine1.wav");
    for (int i = 0; i < kCount; ++i)
    {
        EXPECT_NEAR(low[size_t(i)], -0.5f, 0.01f) << i;
        EXPECT_NEAR(high[size_t(i)], 0.5f, 0.01f) << i;
    }

    // Played: at its own pitch (display), and at a frequency f: the stack of f's key, transposed
    // by f over the root key's frequency.
    const float rootHz = equalTemperedFrequency(kRoot);
    struct Case
    {
        bool display;
        float frequency;
        double expected;
    };
    const Case cases[] = {{true, -1.0f, 661.5}, {false, rootHz * 0.5f, 661.5 * 0.5}, {false, rootHz * 1.25f, 661.5 * 1.25}};
    for (const Case& c : cases)
    {
        std::vector<float> played(16384, 7.0f);
        EXPECT_EQ(part->getWaveformPreview(1, 0, int(played.size()), played.data(), c.frequency, -1, nullptr,
                                           nullptr, nullptr, c.display),
                  10000);
        EXPECT_NEAR(dominantFrequency(played, 44100.0), c.expected, c.expected * 0.003) << c.frequency;
        EXPECT_NEAR(*std::max_element(played.begin(), played.end()), 0.5f, 0.02f);
    }
}

TEST_F(SampledPlayback, WaveformPreviewOfAnUnloadedSourceWritesNothing)
{
    // With the slot emptied the layer still plays a soundsource, but no zone is found: nothing is written.
    part->getSoundsourceLoader()->clearSoundsourceSlot(0, true, 3);
    std::vector<float> values(64, 7.0f), low(64, 7.0f), high(64, 7.0f);
    XjString name("unchanged");
    EXPECT_EQ(part->getWaveformPreview(1, 0, 64, values.data(), -1.0f, -1, low.data(), high.data(), &name, true),
              10000);
    EXPECT_EQ(part->getWaveformPreview(1, 0, 64, values.data(), 220.0f, -1, nullptr, nullptr, nullptr, false),
              10000);
    for (const auto* v : {&values, &low, &high})
        EXPECT_TRUE(std::all_of(v->begin(), v->end(), [](float x) { return x == 7.0f; }));
    EXPECT_STREQ(name.getText(), "unchanged");
}
