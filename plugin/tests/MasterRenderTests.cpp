/*
 * Renders blocks through ToneMaster, whose parts play a sine or a constant level, and checks what
 * reaches the nine stereo output pairs. Pair 0 is the main pair, where the master gain applies;
 * pairs 1 to 8 carry parts at their level gain alone. A test sets parameters, queues events before
 * the render that consumes them, runs a block, then reads samples, meters or what the parts
 * recorded. Samples arrive kLate frames late, so most checks index from there. The later tests
 * cover start-up, merged note states, auditioned notes and meters, the last one with rendering on
 * a second thread.
 */
#include "dsp/FaderTaper.h"
#include "foundation/ChoiceValues.h"
#include "plugin/BlockAdapter32.h"
#include "plugin/MasterEventList.h"
#include "plugin/tests/MasterTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <atomic>
#include <memory>
#include <thread>

namespace
{
/** Frames every output pair runs late by: the master buses' 32-frame blocking. */
constexpr int kLate = BlockAdapter32::kLatency;

/** The gain of a level fader at 0.75 (unity) times the master gain at 0.75. */
float unity()
{
    return faderToGain(0.75f) * faderToGain(0.75f);
}

class MasterRender : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The parts come into being in initialize, and getPart returns null before it, so the
        // helpers below that reach into part(i) depend on this order.
        master = std::make_unique<ToneMaster>();
        master->initialize(nullptr);
        master->setSampleRate(48000.0f);
    }

    /** Every part plays a constant level instead of notes. */
    void allDc()
    {
        for (int i = 0; i < 8; ++i)
            master->part(i).dcMode = true;
    }
    /** Only the listed parts play a constant level. */
    void dcParts(std::initializer_list<int> which)
    {
        for (int i : which)
            master->part(i).dcMode = true;
    }
    void run(OutputPairs& out, int frames) { master->processReplacing(nullptr, out.pointers(), frames); }

    std::unique_ptr<ToneMaster> master;
};
} // namespace

TEST_F(MasterRender, EachChannelsToneAloneInItsPart0sPair)
{
    // Part i listens on channel i + 1 (the default) and is routed to pair i + 1.
    for (int i = 0; i < 8; ++i)
        master->setParameter(ZuzavUvivurEngine::kOutputId + i, intToParam(i + 1));
    MasterEventList events;
    // Status 0x90 | i is a note-on for zero-based channel i. The keys differ, 60, 63 and so on up
    // to 81, so a tone that leaks into another part's pair shows up as error there.
    for (int i = 0; i < 8; ++i)
        events.addMidi(0x90 | i, 60 + 3 * i, 100, 0);
    master->processEvents(events.asVstEvents());
    const int frames = 512;
    OutputPairs out(frames);
    run(out, frames);

    EXPECT_EQ(out.peak(0), 0.0f);
    for (int i = 0; i < 8; ++i)
    {
        // The pair carries exactly part i's sine at unity gain (level 0.75).
        const double f = TonePart::keyFrequency(60 + 3 * i);
        double error = 0.0, energy = 0.0;
        EXPECT_EQ(out.peak(i + 1, 0, kLate), 0.0f) << "pair " << i + 1 << " keeps the main pair's time";
        for (int n = 0; n + kLate < frames; ++n)
        {
            // Only the level gain is expected here: the master gain does not touch pairs 1 to 8.
            // Sample n of the sine is compared with output frame n + kLate.
            const double expected = faderToGain(0.75f) * std::sin(2.0 * M_PI * f * n / 48000.0);
            const double got = out.channel(i + 1, 0)[n + kLate];
            error += (got - expected) * (got - expected);
            energy += expected * expected;
            EXPECT_FLOAT_EQ(out.channel(i + 1, 1)[n + kLate], out.channel(i + 1, 0)[n + kLate]);
        }
        // This is a ratio of squared sums, so 1e-8 allows an RMS error of about one part in 10000
        // of the signal. The energy check after it rules out passing on the wrong signal size: 480
        // frames at half a unit each give about 240.
        EXPECT_LT(error / energy, 1e-8) << "pair " << i + 1;
        EXPECT_NEAR(energy, 0.5 * (frames - kLate), 12.0); // about half a sine's frames, whole periods or not
    }
}

TEST_F(MasterRender, LevelsAndMasterGain)
{
    dcParts({0});
    OutputPairs out(64);
    run(out, 64);
    EXPECT_FLOAT_EQ(out.channel(0, 0)[kLate + 8], unity());
    EXPECT_NEAR(out.channel(0, 0)[kLate + 8], 1.0f, 1e-4f); // level 0.75, master gain 0.75: unity

    master->setParameter(ZuzavUvivurEngine::kLevelId, 1.0f);
    run(out, 64);
    // A full fader has a gain of about 3, and the master gain at 0.75 is about 1, so the product
    // is about 3.
    EXPECT_NEAR(out.channel(0, 0)[kLate + 8], 3.0f, 0.001f);
    EXPECT_FLOAT_EQ(out.channel(0, 0)[kLate + 8], faderToGain(1.0f) * faderToGain(0.75f));

    master->setParameter(ZuzavUvivurEngine::kLevelId, 0.75f);
    master->setParameter(ZuzavUvivurEngine::kMasterGainId, 1.0f);
    run(out, 64);
    // Swapping which of the two faders is full gives the same product as before, since the level
    // and the master gain simply multiply.
    EXPECT_FLOAT_EQ(out.channel(0, 0)[kLate + 8], faderToGain(1.0f) * faderToGain(0.75f));
}

TEST_F(MasterRender, SoloOverridesMute)
{
    allDc();
    for (int i = 0; i < 8; ++i)
        master->setParameter(ZuzavUvivurEngine::kOutputId + i, intToParam(i + 1));
    // Part 3 is both soloed and muted and must still sound, on pair 4. Part 1 is explicitly
    // unmuted and must still fall silent, because a solo elsewhere outranks its own mute setting.
    master->setParameter(ZuzavUvivurEngine::kSoloId + 3, 1.0f);
    master->setParameter(ZuzavUvivurEngine::kMuteId + 3, 1.0f);
    master->setParameter(ZuzavUvivurEngine::kMuteId + 1, 0.0f);
    OutputPairs out(128);
    run(out, 128);
    for (int pair = 1; pair <= 8; ++pair)
        EXPECT_EQ(out.peak(pair) > 0.5f, pair == 4) << pair;
    EXPECT_TRUE(master->isPartAudible(3));
    EXPECT_FALSE(master->isPartAudible(1));
    // Silenced parts still render (with gain 0).
    EXPECT_EQ(master->part(1).renderCount, 1);
    EXPECT_EQ(master->part(1).lastGain, 0.0f);
}

TEST_F(MasterRender, AllMutedIsSilentButPartsAdvance)
{
    allDc();
    for (int i = 0; i < 8; ++i)
        master->setParameter(ZuzavUvivurEngine::kMuteId + i, 1.0f);
    OutputPairs out(256);
    run(out, 256);
    for (int pair = 0; pair < 9; ++pair)
        EXPECT_EQ(out.peak(pair), 0.0f);
    // A part at gain 0 is still rendered, once for this single block, so silence must not be
    // implemented by skipping the part.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(master->part(i).renderCount, 1);
}

TEST_F(MasterRender, OutputIndexIsClampedToTheLastPair)
{
    dcParts({0, 1});
    master->setParameter(ZuzavUvivurEngine::kOutputId + 0, intToParam(8));
    // Index 40 is past the end and lands on pair 8, where part 0 already plays. The two constant
    // levels add up to twice the level gain, and the main pair stays empty, so an excess index
    // does not fall back to pair 0.
    master->setParameter(ZuzavUvivurEngine::kOutputId + 1, intToParam(40));
    OutputPairs out(64);
    run(out, 64);
    EXPECT_FLOAT_EQ(out.channel(8, 0)[kLate + 5], 2.0f * faderToGain(0.75f));
    EXPECT_EQ(out.peak(0), 0.0f);
}

TEST_F(MasterRender, AuxSendReachesTheMainPairPostFader)
{
    dcParts({2});
    master->setParameter(ZuzavUvivurEngine::kOutputId + 2, intToParam(2));
    // Each part has four sends in a row, so the offset 4 * 2 + 1 = 9 is send 1 of part 2.
    master->setParameter(ZuzavUvivurEngine::kAuxSendId + 4 * 2 + 1, 0.5f);
    OutputPairs out(128);
    run(out, 128);
    const float dry = faderToGain(0.75f);
    EXPECT_FLOAT_EQ(out.channel(2, 0)[kLate + 7], dry);
    // The send is taken after the level fader and then passes the master gain as well: 0.5 times
    // the level gain times the master gain. The part's own pair keeps the dry level unchanged.
    EXPECT_FLOAT_EQ(out.channel(0, 0)[kLate + 7], 0.5f * dry * faderToGain(0.75f));
    EXPECT_EQ(master->part(2).auxSends[1], 0.5f);
}

TEST_F(MasterRender, LongHostBlocksRenderEveryFrameAndShiftEvents)
{
    // Blocks beyond 4096 frames render in slices; an event at frame 5000 starts its note there.
    MasterEventList events;
    events.addMidi(0x90, 69, 100, 5000);
    events.addMidi(0x80, 69, 0, 8500);
    master->processEvents(events.asVstEvents());
    // Part 1 gives a steady base on the main pair, where both parts go by default. Part 0 stays in
    // sine mode, so its note shows as a departure from that base.
    dcParts({1});
    const int frames = 9024;
    OutputPairs out(frames);
    run(out, frames);
    // After the buses' delay, part 1's constant level everywhere, part 0's note from 5000 to 8500 only.
    const std::vector<float>& left = out.channel(0, 0);
    const float dc = unity();
    EXPECT_EQ(out.peak(0, 0, kLate), 0.0f);
    for (int n = kLate; n < frames; ++n)
    {
        if (n - kLate < 5000 || n - kLate >= 8500)
        {
            ASSERT_FLOAT_EQ(left[n], dc) << n;
        }
    }
    EXPECT_FLOAT_EQ(left[kLate + 5000], dc); // sin(0) = 0 at the onset
    // With key 69 at the usual 440 Hz, the sine has climbed to about 0.17 three frames after the
    // onset, well clear of the 0.05 threshold.
    EXPECT_GT(std::fabs(left[kLate + 5003] - dc), 0.05f);
    ASSERT_EQ(master->part(0).received.size(), 2u);
    // Events are handed over with frames relative to their slice. The slices start at 0, 4096 and
    // 8192, so frame 5000 becomes 904 in the second and frame 8500 becomes 308 in the third.
    EXPECT_EQ(master->part(0).received[0].frame, 5000 - 4096);
    EXPECT_EQ(master->part(0).received[1].frame, 8500 - 8192);
}

TEST_F(MasterRender, ManyEventsInOneBlockAllArrive)
{
    MasterEventList events;
    for (int n = 0; n < 600; ++n)
        events.addMidi(n % 2 == 0 ? 0x90 : 0x80, 40 + n % 40, 90, n);
    master->processEvents(events.asVstEvents());
    OutputPairs out(1024);
    run(out, 1024);
    // The events are on channel 0, yet part 5 records 600 of them: the master passes the whole
    // list to a part, whatever the channel. Only the count matters here, so the note-ons and
    // note-offs need not pair up.
    EXPECT_EQ(master->part(5).received.size(), 600u);
}

TEST_F(MasterRender, EveryBlockLengthDelaysTheMainBusBy32FramesAndAResetStartsFromSilence)
{
    dcParts({0});
    master->reset();
    OutputPairs out(100);
    // 100 is not a multiple of 32 (three blocks and 4 frames over), so the bus has to carry a
    // partial block into the next render.
    run(out, 100);
    EXPECT_EQ(out.peak(0, 0, kLate), 0.0f);
    EXPECT_FLOAT_EQ(out.channel(0, 0)[kLate], unity());
    OutputPairs next(128);
    run(next, 128);
    // The delay is paid once. The second block continues from what the bus held, so its first
    // frame already sounds.
    EXPECT_FLOAT_EQ(next.channel(0, 0)[0], unity());
    // A reset drops what the bus held: the next block of 128 frames starts with the same delay of silence.
    master->part(0).dcMode = false;
    master->reset();
    master->part(0).dcMode = true;
    OutputPairs after(128);
    run(after, 128);
    EXPECT_EQ(after.peak(0, 0, kLate), 0.0f);
    EXPECT_FLOAT_EQ(after.channel(0, 0)[kLate], unity());
}

TEST_F(MasterRender, MasterMetersTakeTheMainPairsPeakOverTheBlockAndReset)
{
    // A sine starts at zero and swings negative: the meters hold the largest magnitude of every frame.
    MasterEventList events;
    events.addMidi(0x90, 69, 100, 0);
    master->processEvents(events.asVstEvents());
    OutputPairs out(512);
    run(out, 512);
    // The first frame is silent and a later one is loud, so a meter that looked only at the start
    // of the block would fail the checks below.
    ASSERT_EQ(out.channel(0, 0)[0], 0.0f);
    ASSERT_GT(out.peak(0), 0.5f * unity());
    float left = 0.0f, right = 0.0f;
    master->takeMasterMeters(left, right);
    EXPECT_FLOAT_EQ(left, out.peak(0));
    EXPECT_FLOAT_EQ(right, out.peak(0));
    // Taking the meters also clears them. With no render in between, a second take must read 0.
    master->takeMasterMeters(left, right);
    EXPECT_EQ(left, 0.0f);
    EXPECT_EQ(right, 0.0f);
    EXPECT_TRUE(master->hasRenderStarted());
}

TEST(MasterStartUp, InitialiseTwiceMakesThePartsOnce)
{
    ToneMaster master;
    // Before initialize there are no parts and getPart returns null; afterwards indexes 0 to 7 are
    // valid and 8 gives null again.
    EXPECT_EQ(master.getPart(0), nullptr);
    master.initialize(nullptr);
    master.initialize(nullptr);
    EXPECT_EQ(master.partsMade, 8);
    EXPECT_NE(master.getPart(7), nullptr);
    EXPECT_EQ(master.getPart(8), nullptr);
    EXPECT_EQ(master.getPartCount(), 8);
    EXPECT_EQ(master.getParamsPerPart(), 2936);
    // Part i listens on channel i.
    EXPECT_EQ(master.part(5).channel, 5);
}

TEST(MasterStartUp, NoteStatesLaterPartWins)
{
    ToneMaster master;
    master.initialize(nullptr);
    master.part(1).noteKeys[60] = 61;
    master.part(1).noteSounding[60] = 1;
    master.part(4).noteKeys[60] = 64;
    master.part(6).noteSounding[70] = 1;
    // The arrays start uninitialised, so collectNoteStates has to fill in the idle entries too;
    // keys[70] reading 0 relies on that.
    int keys[128], sounding[128];
    master.collectNoteStates(keys, sounding);
    // For the key, part 4 replaces the 61 of part 1, and the later parts without a key leave 64
    // alone. The sounding flag is merged instead: part 1's flag survives although part 4 sets
    // none.
    EXPECT_EQ(keys[60], 64);
    EXPECT_EQ(sounding[60], 1);
    EXPECT_EQ(sounding[70], 1);
    EXPECT_EQ(keys[70], 0);
}

TEST(MasterStartUp, AuditionNotes)
{
    ToneMaster master;
    master.initialize(nullptr);
    master.triggerNote(-1, 2, 1);
    master.triggerNote(64, -1, 0);
    // The part records key * 1000 plus 100 for on or 0 for off. Key -1 falls back to 60, giving
    // 60100, and part -1 addresses the parts together, which is why part 5 also holds 64000.
    EXPECT_EQ(master.part(2).auditions, (std::vector<int>{60100, 64000}));
    EXPECT_EQ(master.part(5).auditions, (std::vector<int>{64000}));
}

TEST_F(MasterRender, PartMetersTakeEachPartsPostFaderPeakAndReset)
{
    // Part 1 plays a sine to pair 2 (which carries it alone), part 2 a constant level; the others rest.
    master->setParameter(ZuzavUvivurEngine::kOutputId, intToParam(1));
    master->setParameter(ZuzavUvivurEngine::kLevelId, 0.6f);
    master->part(1).dcMode = true;
    // A full level has a gain of about 3, which pushes this part's constant level past full scale
    // to exercise the meter's upper limit.
    master->setParameter(ZuzavUvivurEngine::kLevelId + 1, 1.0f);
    MasterEventList events;
    events.addMidi(0x90, 69, 100, 0);
    master->processEvents(events.asVstEvents());
    OutputPairs out(512);
    run(out, 512);

    // Starting at -1, a value no meter returns, shows whether the call really writes both results.
    float left = -1.0f, right = -1.0f;
    master->takePartMeters(0, left, right);
    EXPECT_FLOAT_EQ(left, out.peak(1)) << "the peak of what the part sent to its pair";
    EXPECT_FLOAT_EQ(right, out.peak(1));
    EXPECT_GT(left, 0.1f);
    EXPECT_LT(left, 0.9f);
    master->takePartMeters(1, left, right);
    EXPECT_FLOAT_EQ(left, 1.0f) << "a part louder than full scale shows full scale";
    master->takePartMeters(2, left, right);
    EXPECT_EQ(left, 0.0f);
    // Taking a peak resets it; a muted part's next block leaves it at rest.
    master->takePartMeters(0, left, right);
    EXPECT_EQ(left, 0.0f);
    EXPECT_EQ(right, 0.0f);
    // Part 1 would reach full scale again in the next block, so a reading of 0 proves that the
    // meter follows the muted gain and not the raw signal.
    master->setParameter(ZuzavUvivurEngine::kMuteId + 1, 1.0f);
    run(out, 512);
    master->takePartMeters(1, left, right);
    EXPECT_EQ(left, 0.0f);
    // Parts that do not exist read 0.
    master->takePartMeters(-1, left, right);
    EXPECT_EQ(left + right, 0.0f);
    master->takePartMeters(8, left, right);
    EXPECT_EQ(left + right, 0.0f);
}

TEST(PartMetersBesideRender, TheEditorTakesPeaksWhileTheAudioThreadRaisesThem)
{
    auto master = std::make_unique<ToneMaster>();
    master->initialize(nullptr);
    master->setSampleRate(48000.0f);
    master->part(0).dcMode = true;
    master->setParameter(ZuzavUvivurEngine::kLevelId, 0.5f);
    // The flag is the only thing the two threads share besides the master, which is fully set up
    // before the audio thread starts.
    std::atomic<bool> done{false};
    std::thread audio(
        [&]
        {
            OutputPairs out(256);
            for (int block = 0; block < 300; ++block)
                master->processReplacing(nullptr, out.pointers(), 256);
            done = true;
        });
    int seen = 0;
    while (!done)
    {
        float left = 0.0f, right = 0.0f;
        master->takePartMeters(0, left, right);
        EXPECT_GE(left, 0.0f);
        EXPECT_LE(left, 1.0f);
        seen += left > 0.0f ? 1 : 0;
        std::this_thread::yield();
    }
    // Joining first means that the last take below sees the finished render, and that the master
    // is not destroyed while the thread still uses it.
    audio.join();
    float left = 0.0f, right = 0.0f;
    // The audio thread may finish before the loop polls even once. The peak is then still waiting
    // in the meter, so this last take counts towards the result.
    master->takePartMeters(0, left, right);
    EXPECT_GT(seen + (left > 0.0f ? 1 : 0), 0) << "the editor saw the part play";
}
