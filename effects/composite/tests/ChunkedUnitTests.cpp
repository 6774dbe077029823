#include "effects/composite/Downshift.h"
#include "effects/composite/Reverser.h"
#include "effects/composite/tests/CompositeTestSupport.h"
#include "effects/rack/ProcessingClientCallback.h"
#include "foundation/ChoiceValues.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

namespace
{
/** A transport that runs from a song position and counts the clients attached to it. */
class FakeTransport : public ProcessingClientCallback
{
public:
    void clientParameterChanged(int, float, int) override {}
    void addClient(void* client) override { clients.push_back(client); }
    void removeClient(void* client) override { clients.erase(std::remove(clients.begin(), clients.end(), client), clients.end()); }
    int getSongPositionSamples() override { return position; }
    bool isPlaying() override { return playing; }

    std::vector<void*> clients;
    int position = 0;
    bool playing = false;
};

/** A slow ramp, so that every frame's value tells where it was recorded. */
std::vector<float> ramp(size_t frames)
{
    std::vector<float> x(frames);
    for (size_t i = 0; i < frames; ++i)
        x[i] = float(i) / float(frames);
    return x;
}

/** Runs x through the unit in 128-frame blocks, moving the transport along with the blocks. */
std::vector<float> renderWithTransport(EffModule& unit, FakeTransport& transport, std::vector<float> x)
{
    for (size_t at = 0; at < x.size(); at += 128)
    {
        const int n = int(std::min<size_t>(128, x.size() - at));
        float* channels[2] = {x.data() + at, nullptr};
        unit.process(channels, channels, n);
        transport.position += n;
    }
    return x;
}
} // namespace

TEST(Reverser, PlaysEachChunkBackwards)
{
    // "1/16" at 120 BPM and 48 kHz: 6000 frames. Frame p of chunk k replays frame kL - 1 - p.
    auto unit = preparedUnit<EffDizurezezReverser>({{1, intToParam(0)}});
    ASSERT_DOUBLE_EQ(unit->getChunkSamples(), 6000.0);
    const std::vector<float> x = ramp(24000);
    const Stereo out = render(*unit, x);
    for (size_t chunk = 1; chunk < 4; ++chunk)
        for (size_t p = 60; p < 5940; p += 7)
            ASSERT_FLOAT_EQ(out.left[chunk * 6000 + p], x[chunk * 6000 - 1 - p]) << chunk << " " << p;
}

TEST(Reverser, ChunkGridFollowsTheSongPositionWhenTheTransportStarts)
{
    FakeTransport transport;
    {
        auto unit = preparedUnit<EffDizurezezReverser>({{1, intToParam(0)}});
        unit->setEngineCallback(&transport, 100);
        unit->setEngineCallback(&transport, 200); // attaches once only
        EXPECT_EQ(transport.clients.size(), 1u);
        transport.playing = true;
        transport.position = 1000; // 1000 frames into a chunk: the first boundary comes after 5000
        const std::vector<float> x = ramp(18000);
        const std::vector<float> out = renderWithTransport(*unit, transport, x);
        // The chunk after the boundary replays the 5000 frames recorded before it (and silence before those).
        for (size_t p = 60; p < 4990; p += 7)
            ASSERT_FLOAT_EQ(out[5000 + p], x[5000 - 1 - p]) << p;
        for (size_t p = 11060; p < 16940; p += 7)
            ASSERT_FLOAT_EQ(out[p], x[22000 - 1 - p]) << p;
    }
    EXPECT_TRUE(transport.clients.empty()) << "a deleted unit leaves the engine's clients";
}

TEST(Reverser, TempoThatIsNoPositiveNumberKeepsTheChunk)
{
    auto unit = preparedUnit<EffDizurezezReverser>({{1, intToParam(4)}}); // "1": 2 s at 120 BPM
    for (const float tempo : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()})
    {
        unit->setTempo(tempo);
        EXPECT_DOUBLE_EQ(unit->getChunkSamples(), 2.0 * kRate) << tempo;
    }
    unit->setTempo(60.0f);
    EXPECT_DOUBLE_EQ(unit->getChunkSamples(), 4.0 * kRate);
    auto fallback = preparedUnit<EffDizurezezDownshift>();
    fallback->setTempo(0.0f);
    EXPECT_DOUBLE_EQ(fallback->getChunkSamples(), 4.0 * kRate) << "the default chunk \"2\" at 120 BPM";
}

TEST(Reverser, SecondHeadFadesInOverTheLastPartOfEachChunk)
{
    // With Overlap 1 the second head sounds over the last half of each chunk (o = 0.5).
    for (const float overlapValue : {0.0f, 1.0f})
    {
        auto unit = preparedUnit<EffDizurezezReverser>({{1, intToParam(0)}, {3, overlapValue}});
        std::vector<float> x(24000, 1.0f);
        const Stereo out = render(*unit, x);
        // A steady input: head 0 alone gives 1; head 1 adds its rising gain.
        EXPECT_NEAR(out.left[12000 + 1500], 1.0f, 1e-5f);
        EXPECT_NEAR(out.left[12000 + 4500], overlapValue > 0.0f ? 1.5f : 1.0f, 1e-3f);
    }
}
