/*
 * Exercises an envelope that follows its own stages, an external source or a groove, depending on
 * the mode in the list it is started from. Each test starts an envelope or takes a new one,
 * renders it by single samples or by blocks, and checks levels, stage positions or counters. In
 * the render calls a first argument of 0 holds the envelope and 1 releases it. Two fakes take the
 * place of the groove and its loop player and count how the envelope creates, attaches and gives
 * back players.
 */
#include "EnvelopeTestLists.h"
#include "engine/modulation/ModMatrix.h"
#include "engine/modulation/MultiModeEnvelope.h"

#include <gtest/gtest.h>

namespace
{
// Keeps the arguments of the latest attach call and renders silence. Its destructor writes to a
// counter owned by the groove, so the groove must outlive the player.
class FakeLoopPlayer : public GrooveLoopPlayer
{
public:
    int* destroyed;
    GrooveLoop* loop = nullptr;
    float sampleRate = 0.0f;
    bool flag = false;
    int attaches = 0;

    explicit FakeLoopPlayer(int* d) : destroyed(d) {}
    ~FakeLoopPlayer() override { ++*destroyed; }
    void attach(GrooveLoop* l, float rate, bool grooveFlag) override
    {
        loop = l;
        sampleRate = rate;
        flag = grooveFlag;
        ++attaches;
    }
    float renderFrames(int, float, int) override { return 0.0f; }
};

// Creation, recycling and destruction are counted apart, so a test can tell a player handed back
// from one that was just deleted. The pointer to the newest player does not own it and must not be
// followed once that player is gone.
class FakeGroove : public GrooveLoop
{
public:
    int created = 0;
    int destroyed = 0;
    FakeLoopPlayer* last = nullptr;
    GrooveLoopPlayer* createLoopPlayer() override
    {
        ++created;
        return last = new FakeLoopPlayer(&destroyed);
    }
    int recycled = 0;
    void recycleLoopPlayer(GrooveLoopPlayer* player) override
    {
        ++recycled;
        delete player;
    }
};

// The first segment climbs from 0 to 1 in 100 samples, so sample k, counted from zero, has the
// level 0.01 x (k + 1).
const MultiModeEnvelopeInitializer rampList()
{
    return makeList({0.0f, 1.0f, 1.0f, 1.0f, 0.0f}, {100, 10, 5, 10});
}

void startPlain(MultiModeEnvelope& envelope, const MultiModeEnvelopeInitializer& list)
{
    envelope.start(list, list.loop, 0, 120.0f, 48000.0f, 0.0f, 0, 0, 120.0f);
}
} // namespace

TEST(MultiModeEnvelope, DepthShapesTicksAndBlocksAlike)
{
    const struct
    {
        float depth;
        // From depth 0.5 up the result is level x (2 x depth - 1), so 0.75 gives 0.3 x 0.5 = 0.15.
        // Below that it is (1 - level) x (1 - 2 x depth), so 0.25 gives 0.7 x 0.5 = 0.35.
        float expected; // for an envelope level of 0.3
    } table[] = {{1.0f, 0.3f}, {0.75f, 0.15f}, {0.5f, 0.0f}, {0.25f, 0.35f}, {0.0f, 0.7f}};
    const auto list = rampList();
    for (const auto& row : table)
    {
        MultiModeEnvelope ticked;
        MultiModeEnvelope advanced;
        startPlain(ticked, list);
        startPlain(advanced, list);
        ticked.setLevelScale(row.depth);
        advanced.setLevelScale(row.depth);
        float a = 0.0f, b = 0.0f;
        int active = 0, event = 0;
        // Thirty single ticks end on level 0.3. The other envelope skips 29 samples, so the first
        // sample of its next block is the same thirtieth one.
        for (int k = 0; k < 30; ++k)
            ticked.render(0, a, active, 1, event);
        advanced.render(0, b, active, 29, event); // advance reports the block's first sample
        advanced.render(0, b, active, 8, event);
        EXPECT_NEAR(a, row.expected, 1e-5f) << row.depth;
        EXPECT_NEAR(b, row.expected, 1e-5f) << row.depth;
    }
}

TEST(MultiModeEnvelope, SettersAndModes)
{
    MultiModeEnvelope envelope;
    envelope.setLevelScale(1.5f);
    EXPECT_EQ(envelope.envelope.depth, 1.0f);
    // The setter takes a position, not a factor: 1 becomes a speed of 10. The negative value after
    // it leaves that speed in place.
    envelope.setSpeed(1.0f);
    EXPECT_EQ(envelope.envelope.speed, 10.0f);
    envelope.setSpeed(-0.5f);
    EXPECT_EQ(envelope.envelope.speed, 10.0f);

    auto list = rampList();
    // Without a groove the envelope falls back to mode 0, and starting also puts the speed back to
    // 1.
    list.mode = 2; // no groove
    startPlain(envelope, list);
    EXPECT_EQ(envelope.mode, 0);
    EXPECT_EQ(envelope.envelope.speed, 1.0f);

    ModSource source;
    list.mode = 1;
    list.externalSource = &source;
    startPlain(envelope, list);
    EXPECT_EQ(envelope.mode, 1);
    EXPECT_EQ(envelope.externalSource, &source);
    envelope.valueRamp.setTarget(1.0f);
    // Reading the value moves the ramp one step of 0.001, so the second read differs from the
    // first.
    EXPECT_NEAR(envelope.currentValue(), 0.001f, 1e-7f);
    EXPECT_NEAR(envelope.currentValue(), 0.002f, 1e-7f);
}

TEST(MultiModeEnvelope, BlockRenderingIgnoresDepthOutsideModeOne)
{
    MultiModeEnvelope envelope;
    startPlain(envelope, rampList());
    envelope.setLevelScale(0.0f);
    float out[16];
    int done[16];
    int event = 0;
    envelope.renderBlock(16, 0, out, done, event);
    // If the depth of 0 were applied, the first sample would be 0.99 instead of 0.01.
    for (int k = 0; k < 16; ++k)
        EXPECT_NEAR(out[k], 0.01f * static_cast<float>(k + 1), 1e-5f);
}

TEST(MultiModeEnvelope, GrooveListKeepsOneLoopPlayer)
{
    FakeGroove groove;
    auto list = rampList();
    list.mode = 2;
    list.groove = &groove;
    list.grooveFlag = true;
    list.sensitivity = 0.5f;
    {
        MultiModeEnvelope envelope;
        startPlain(envelope, list);
        EXPECT_EQ(envelope.mode, 2);
        EXPECT_TRUE(envelope.envelope.grooveActive);
        // Sensitivity 0.5 gives a threshold of 0.75; the looping test below shows that 1 gives 1.
        EXPECT_FLOAT_EQ(envelope.envelope.threshold, 0.75f);
        ASSERT_EQ(groove.created, 1);
        EXPECT_EQ(groove.last->loop, &groove);
        EXPECT_EQ(groove.last->sampleRate, 48000.0f);
        EXPECT_TRUE(groove.last->flag);

        // Starting again with the same groove attaches the existing player a second time instead
        // of creating another.
        startPlain(envelope, list);
        EXPECT_EQ(groove.created, 1);
        EXPECT_EQ(groove.last->attaches, 2);

        list.groove = nullptr;
        startPlain(envelope, list);
        EXPECT_FALSE(envelope.envelope.grooveActive);
        EXPECT_EQ(envelope.mode, 0);
    }
    // Read after the envelope's scope has ended, so a player that was leaked or deleted twice
    // would show in the count.
    EXPECT_EQ(groove.destroyed, 1);
}

TEST(MultiModeEnvelope, AnotherGrooveSwapsTheLoopPlayerForOneOfItsOwn)
{
    // A player is made ready for its own groove's loop: it is never attached to another groove's.
    FakeGroove first, second;
    auto list = rampList();
    list.mode = 2;
    list.groove = &first;
    MultiModeEnvelope envelope;
    startPlain(envelope, list);
    list.groove = &second;
    startPlain(envelope, list);
    // The first groove gets its own player back, since only the groove that made a player recycles
    // it.
    EXPECT_EQ(first.recycled, 1);
    ASSERT_EQ(second.created, 1);
    EXPECT_EQ(second.last->loop, &second);
    startPlain(envelope, list);
    EXPECT_EQ(second.created, 1);
    EXPECT_EQ(second.recycled, 0);
    EXPECT_EQ(second.last->attaches, 2);
}

TEST(MultiModeEnvelope, LoopingEnvelopeFollowsAnEditedList)
{
    auto list = makeList({0.0f, 1.0f, 0.2f, 0.6f, 0.0f}, {10, 10, 10, 20});
    list.loop = 1;
    MultiModeEnvelope envelope;
    startPlain(envelope, list);
    float level = 0.0f;
    int active = 0, event = 0;
    // Fifteen samples pass the 10-sample first segment and stop halfway through the second, at
    // position 15.
    for (int k = 0; k < 15; ++k)
        envelope.render(0, level, active, 1, event);
    list.levels[1] = 0.5f;
    list.sensitivity = 1.0f;
    envelope.updateStages(list);
    EXPECT_EQ(envelope.envelope.levels[1], 0.5f);
    EXPECT_EQ(envelope.envelope.threshold, 1.0f);
    // The edit changes levels and threshold in place; segment and position must stay, or a
    // sounding envelope would jump.
    EXPECT_EQ(envelope.envelope.segment, 1);
    EXPECT_NEAR(envelope.envelope.position, 15.0f, 1e-6f);
}

TEST(MultiModeEnvelope, RestartAfterAReleasePlacesSegmentsAsTheFirstStart)
{
    // Zero-length segments take no time: the points start at 0, 0, 10, 10 and 30.
    const auto list = makeList({0.0f, 1.0f, 0.4f, 0.8f, 0.0f}, {0, 10, 0, 20});
    const int expected[] = {0, 0, 10, 10, 30};
    MultiModeEnvelope envelope;
    startPlain(envelope, list);
    Stage8Envelope& e = envelope.envelope;
    for (int i = 0; i <= 4; ++i)
        EXPECT_EQ(e.starts[i], expected[i]) << i;

    float level = 0.0f;
    int active = 0, event = 0;
    for (int k = 0; k < 5; ++k)
        envelope.render(0, level, active, 1, event);
    // Render returns nonzero once the release has ended, which is what stops this loop.
    while (envelope.render(1, level, active, 1, event) == 0)
    {
    }
    // The first round restarts after a release from the middle of a segment, the second after one
    // from the sustain point.
    for (int round = 0; round < 2; ++round)
    {
        e.restart();
        for (int i = 0; i <= 4; ++i)
            EXPECT_EQ(e.starts[i], expected[i]) << "round " << round << " point " << i;
        // Ten samples in, the envelope rests at its sustain point, as after the first start.
        for (int k = 0; k < 11; ++k)
            envelope.render(0, level, active, 1, event);
        EXPECT_EQ(e.segment, 3) << round;
        while (envelope.render(1, level, active, 1, event) == 0)
        {
        }
    }
}

TEST(MultiModeEnvelope, AFreshEnvelopeRendersAsOneStartedFromAFreshDefaultList)
{
    // Fresh envelopes start from one shared default list: playing and editing others leaves it as made.
    {
        // This envelope and its edited 12-segment list are gone before the new one is made, so a
        // change could only reach it through shared state.
        MultiModeEnvelope played;
        MultiModeEnvelopeInitializer list(12);
        list.setLevel(3, 0.2f);
        played.start(list, 1, 0, 0.0f, 48000.0f, 0.0f, 0, 0, 120.0f);
        played.updateStages(list);
        float levels[128];
        int done[128];
        int event = 0;
        played.renderBlock(128, 1, levels, done, event);
    }
    MultiModeEnvelope fresh;
    GrooveEnvelope reference;
    const GrooveEnvelopeInitializer madeNow(8);
    reference.start(madeNow, 0, 0, 120.0f, 44100.0f, 0.0f, 0, 0, 120.0f);
    // State carries over between blocks and modes: eight held blocks are followed by eight
    // released ones.
    for (int mode : {0, 1})
        for (int block = 0; block < 8; ++block)
        {
            float levels[128], expected[128];
            int done[128], expectedDone[128];
            int event = 0, expectedEvent = 0, first = 0, resting = 0;
            fresh.renderBlock(128, mode, levels, done, event);
            reference.renderGrooveBlock(128, mode, expected, expectedDone, expectedEvent, first, resting);
            for (int i = 0; i < 128; ++i)
            {
                ASSERT_EQ(levels[i], expected[i]) << mode << " " << block << " " << i;
                ASSERT_EQ(done[i], expectedDone[i]) << mode << " " << block << " " << i;
            }
        }
}
