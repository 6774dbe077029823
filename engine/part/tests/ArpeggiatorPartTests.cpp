// The part's side of the arpeggiator: switching it, loop notes, its parameters,
// its targets, the notes it queues and its "ARP" element.

#include "engine/part/PartQueries.h"
#include "engine/part/tests/ModulationTestPart.h"
#include "engine/part/tests/NoteTestPart.h"
#include "engine/part/tests/PartTestSupport.h"
#include "dsp/FaderTaper.h"
#include "foundation/ObjectArchive.h"
#include "foundation/testing/AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

namespace
{
// Reads of this switch in the patch tests compare against 0.01, not against 1: above it the
// arpeggiator counts as on, at or below it as off.
constexpr int kOn = Arpeggiator::kOnOffId;

// Tag 35 marks the arpeggiator's own notes. With the arpeggiator on, a key sent without that tag
// starts a loop note (mode 1), while a key sent with it plays as a normal note (mode 0). The tests
// choose between the two through the last argument of send.
class ArpPart : public NoteFixture
{
protected:
    // Call this before sending the notes a test wants to keep: a note started between the switch
    // and the render would be stopped along with the others.
    void switchOn()
    {
        set(kOn, 1.0f);
        render(128); // the switch stops every note at this render
    }
    /** Pushes a tag-35 note event due after delay frames. */
    void queueArpEvent(int status, int key, int velocity, int delay)
    {
        // The event goes straight into the part's queue, not through send, so it starts nothing
        // until a render reaches its delay, and it can still be dropped before then.
        part->getEventQueue().push(midi(status, key, velocity, 0, 35), delay, nullptr);
    }
    // Counts waiting tag-35 note-ons only. Queued note-offs and events with another tag stay in
    // the queue without being counted, so a result of 0 does not mean that the queue is empty.
    int pendingArpNotes()
    {
        Chord_NoMalloc list;
        part->collectPendingNotes(list);
        return list.count;
    }
};

/** A product-layer part, whose patch element holds the "ARP" child beside its own "SYNTHENG". */
std::unique_ptr<ModulationTestPart> makeReadyPart()
{
    auto part = std::make_unique<ModulationTestPart>();
    part->setSampleRate(48000.0f);
    // The mask has every bit set except bit 29. The cast is needed because the constant is larger
    // than the greatest positive int.
    part->setLoadMask(static_cast<int>(0xdfffffff));
    return part;
}
} // namespace

//==============================================================================
TEST_F(ArpPart, SwitchingOnStopsSoundingNotesAtTheNextRenderAndCentresTheBend)
{
    set(2508, intToParam(12));  // bend range up: an octave
    // The bend must be in place before the switch, otherwise the factor of 1 checked at the end
    // would prove nothing about centring.
    part->setPitchBend(0, 127); // bend up
    send(0x90, 60, 100);
    send(0x90, 64, 100);
    ASSERT_EQ(notes().size(), 2u);
    // A loose bound is enough here: 1.01 is about 17 cents, while a full bend over this range
    // would double the frequency.
    EXPECT_GT(find(60)->pitchFactor, 1.01f);

    set(kOn, 1.0f);
    EXPECT_EQ(notes().size(), 2u); // nothing happens before the render
    render(128);
    EXPECT_TRUE(notes().empty());
    EXPECT_TRUE(part->isSoloMode());

    // A note started now is not bent any more.
    send(0x90, 62, 100, 0, 35);
    // The note was sent with tag 35, so it is a normal sounding note whose pitch factor can be
    // compared with the bent one above.
    ASSERT_NE(find(62), nullptr);
    EXPECT_FLOAT_EQ(find(62)->pitchFactor, 1.0f);

    // Switching off again stops the notes again; setting the same state does not.
    set(kOn, 1.0f);
    render(128);
    EXPECT_NE(find(62), nullptr);
    set(kOn, 0.0f);
    render(128);
    EXPECT_TRUE(notes().empty());
    EXPECT_FALSE(part->isSoloMode());
}

// Pattern settings and queued arpeggiator events are prepared first, then one key is pressed. The
// test follows the loop note through its three stages: the start, which drops the queued events
// and copies the settings into the oscillator; the first rendered step; and the note-off.
TEST_F(ArpPart, PlayedNoteBecomesASilentLoopNoteThatCarriesThePattern)
{
    set(Arpeggiator::kSpanId, intToParam(8));
    set(Arpeggiator::kClockId, intToParam(4)); // a sixteenth: 0.25 beats
    set(Arpeggiator::kSpeedId, 0.25f);
    set(Arpeggiator::kPlayId, intToParam(2));
    switchOn();
    // These delays are far ahead and nothing is rendered before the key is pressed, so the events
    // are still waiting when the loop note starts.
    queueArpEvent(0x90, 67, 90, 5000);
    queueArpEvent(0x80, 67, 0, 6000);
    queueArpEvent(0x90, 72, 90, 7000);
    // Three events wait in the queue, but only the two note-ons are counted.
    ASSERT_EQ(pendingArpNotes(), 2);

    send(0x90, 60, 100);
    XjLayeredNote* loop = find(60);
    ASSERT_NE(loop, nullptr);
    EXPECT_EQ(loop->mode, 1);
    EXPECT_EQ(pendingArpNotes(), 0);
    EXPECT_EQ(part->getEventQueue().pendingCount(), 0); // the queued note-offs went too
    const SlicedLoopOsc& osc = loop->loopOsc;
    EXPECT_TRUE(osc.isRunning());
    // The length is in beats: 8 steps of 0.25 beats make 2.
    EXPECT_DOUBLE_EQ(osc.getLength(), 8 * 0.25);
    EXPECT_FLOAT_EQ(osc.getSpeed(), knobToSpeedRatio(0.25f));
    EXPECT_EQ(osc.getPlayMode(), 2);
    EXPECT_EQ(osc.getArpeggiator(), &part->getArpeggiator());
    EXPECT_EQ(part->findActiveLoopOsc(), &loop->loopOsc);
    // The index is 0 at the pattern's start and -1 when no loop is active, so 0 must not be read
    // as "none".
    EXPECT_DOUBLE_EQ(part->activeLoopIndex(), 0.0);

    // The loop note itself is silent; what sounds is the pattern's first step, an arpeggiator note of
    // the held key.
    std::vector<float> out;
    // 1024 frames stay within the first step. A sixteenth at 120 BPM lasts 5512.5 frames at speed
    // 1, and a speed knob below 0.5 makes it longer still, so one arpeggiator note is expected.
    render(1024, &out);
    int arpNotes = 0;
    // The list holds the loop note as well as the notes it triggers, so the loop note is skipped
    // by its address. Its key cannot tell them apart, because the first step plays the same key
    // 60.
    for (auto* n = part->firstSoundingNote(); n != nullptr; n = static_cast<XjLayeredNote*>(n->next))
    {
        if (n == loop) continue;
        EXPECT_EQ(n->getTag(), 35);
        EXPECT_EQ(n->noteId, 60);
        ++arpNotes;
    }
    EXPECT_EQ(arpNotes, 1);
    EXPECT_EQ(loop->mode, 1);

    // Its note-off steals it and asks the loop to stop.
    send(0x80, 60, 0);
    EXPECT_EQ(loop->stolen, 1);
    EXPECT_TRUE(loop->loopOsc.isStopRequested());
    // No render lies between the note-off and this check: a stolen loop note stops counting as the
    // active loop at once.
    EXPECT_EQ(part->findActiveLoopOsc(), nullptr);
    EXPECT_DOUBLE_EQ(part->activeLoopIndex(), -1.0);
}

// Guards two ways in which the lookup could go wrong: looking no further than the first sounding
// note, and holding on to an earlier answer after the notes have gone.
TEST_F(ArpPart, LoopNoteIsFoundBehindOtherNotesAndAgainAfterEveryNoteEnded)
{
    switchOn();
    send(0x90, 64, 100, 0, 35); // the arpeggiator's own note sounds first
    ASSERT_NE(find(64), nullptr);
    EXPECT_EQ(part->findActiveLoopOsc(), nullptr);
    send(0x90, 60, 100);
    ASSERT_NE(find(60), nullptr);
    EXPECT_EQ(part->findActiveLoopOsc(), &find(60)->loopOsc);

    // Once no note sounds, a loop note started later is found again.
    part->stopNotes(1);
    // The notes must be gone without a render, so that the next key starts from an empty list.
    ASSERT_EQ(part->countSoundingNotes(), 0);
    EXPECT_EQ(part->findActiveLoopOsc(), nullptr);
    send(0x90, 62, 100);
    ASSERT_NE(find(62), nullptr);
    EXPECT_EQ(find(62)->mode, 1);
    EXPECT_EQ(part->findActiveLoopOsc(), &find(62)->loopOsc);
}

TEST_F(ArpPart, ArpeggiatorNotesAndNotesWithTheArpeggiatorOffPlayNormally)
{
    send(0x90, 60, 100); // arpeggiator off: a normal note
    ASSERT_NE(find(60), nullptr);
    EXPECT_EQ(find(60)->mode, 0);
    EXPECT_DOUBLE_EQ(part->activeLoopIndex(), -1.0);

    switchOn();
    send(0x90, 64, 100, 0, 35); // the arpeggiator's own note
    ASSERT_NE(find(64), nullptr);
    EXPECT_EQ(find(64)->mode, 0);
    std::vector<float> out;
    render(512, &out);
    float peak = 0.0f;
    for (float x : out)
        peak = std::max(peak, std::fabs(x));
    // Mode 0 alone would not show that the note is heard; the peak proves that it reaches the
    // output, unlike a loop note.
    EXPECT_GT(peak, 0.01f);
}

TEST_F(ArpPart, SongPhaseStartsTheLoopAtTheSongPosition)
{
    set(Arpeggiator::kSpanId, intToParam(16));
    set(Arpeggiator::kClockId, intToParam(2)); // a quarter: 1 beat, a 16-beat pattern
    set(Arpeggiator::kPhaseId, intToParam(1));
    switchOn();
    set(PartQueries::kTimeScaleId, intToParam(3)); // time scale 1
    // At 44100 Hz and 120 BPM a beat is 22050 frames and a bar of four beats 88200; the last
    // argument is the song position in beats. The qualified name calls the base engine's version
    // directly, bypassing any override.
    part->XjEngine::setTransport(0, 0, 22050, 88200, 120.0f, 21.5f);
    send(0x90, 60, 100);
    ASSERT_NE(part->findActiveLoopOsc(), nullptr);
    // The start phase keeps the whole song position, while the index is wrapped into the pattern:
    // 21.5 - 16 = 5.5.
    EXPECT_DOUBLE_EQ(part->findActiveLoopOsc()->getStartPhase(), 21.5);
    EXPECT_DOUBLE_EQ(part->activeLoopIndex(), 5.5);
}

TEST_F(ArpPart, VoiceLimitWithTheArpeggiatorOn)
{
    set(2496, intToParam(7)); // polyphony step 7
    struct Case
    {
        float arp, solo;
        int given, expected;
    };
    const Case cases[] = {
        {0.0f, 0.0f, -1, -1}, // off: the part's own rule
        {1.0f, 0.0f, -1, 9},  // polyphony step + 2
        {1.0f, 1.0f, -1, 2},  // solo switch
        {1.0f, 0.0f, 5, 5},   // a limit given by the caller stays
    };
    for (const Case& c : cases)
    {
        set(kOn, c.arp);
        set(2520, c.solo);
        // A given limit of -1 means that the caller sets none. Only then do the arpeggiator and
        // solo switches decide, and with the arpeggiator off the -1 is passed back unchanged.
        EXPECT_EQ(part->arpVoiceLimit(c.given), c.expected) << c.arp << " " << c.solo << " " << c.given;
    }

    // Through the render: ten arpeggiator notes at polyphony step 7 leave nine sounding.
    set(2520, 0.0f);
    switchOn();
    for (int k = 0; k < 10; ++k)
        queueArpEvent(0x90, 60 + k, 100, 0);
    render(128);
    int unstolen = 0;
    for (auto* n : notes())
        unstolen += n->stolen == 0 ? 1 : 0;
    // A stolen note may still be on the list while it fades, so the test counts notes that are not
    // stolen instead of the list's size.
    EXPECT_EQ(unstolen, 9);
}

TEST_F(ArpPart, LoopNotesAndTargetsAllocateNothingOnTheAudioPath)
{
    // Registering the targets and switching on happen before counting starts, because only the
    // playing path has to be free of allocations.
    part->registerArpTargets();
    switchOn();
    render(128);
    long allocations = 0;
    {
        AllocationCounter counter;
        send(0x90, 60, 100); // a loop note starts
        send(0x90, 64, 100); // a second key joins it
        // This queues a note-on without delay and, at full gate, its note-off 2000 frames later.
        // The 20 passes below cover 2560 frames, so both events are taken from the queue while
        // allocations are counted.
        part->queueNoteEvents(64, 90, 100, 2000, 35, nullptr, 1, 0, 0);
        // A changed base makes the target act during the passes; an unchanged one would leave that
        // path untested.
        part->getArpTarget(Arpeggiator::kSpeedId)->base = 0.8f;
        for (int pass = 0; pass < 20; ++pass)
            render(128);
        send(0x80, 64, 0);
        send(0x80, 60, 0);
        render(128);
        // The count is copied out before the scope ends, so that the check's own allocations
        // cannot be included.
        allocations = counter.allocations();
    }
    EXPECT_EQ(allocations, 0);
}

//==============================================================================
TEST_F(ArpPart, SwingSpanAndClockRules)
{
    set(Arpeggiator::kSnapStrengthId, 0.0f);
    set(Arpeggiator::kSnapToGridId, 0.0f);
    set(Arpeggiator::kFeelGrooveId, 1.0f);
    set(Arpeggiator::kSwingId, 0.3f);
    EXPECT_FLOAT_EQ(part->getParameter(Arpeggiator::kSwingId), 0.3f);
    // Swing and groove exclude each other: setting the swing turns snapping fully on and the
    // groove feel off. The three were given opposite values first, so the change can only come
    // from the swing.
    EXPECT_FLOAT_EQ(part->getParameter(Arpeggiator::kSnapStrengthId), 1.0f);
    EXPECT_FLOAT_EQ(part->getParameter(Arpeggiator::kSnapToGridId), 1.0f);
    EXPECT_FLOAT_EQ(part->getParameter(Arpeggiator::kFeelGrooveId), 0.0f);

    // Pairs of requested and resulting span, which is held to 1..32: 0 becomes 1 and 40 becomes
    // 32.
    const int spans[][2] = {{0, 1}, {1, 1}, {16, 16}, {32, 32}, {40, 32}};
    for (const auto& s : spans)
    {
        set(Arpeggiator::kSpanId, intToParam(s[0]));
        // The stored parameter itself is corrected, not only the arpeggiator's step count, so the
        // two cannot disagree.
        EXPECT_EQ(paramToInt(part->getParameter(Arpeggiator::kSpanId)), s[1]) << s[0];
        EXPECT_EQ(part->getArpeggiator().getStepCount(), s[1]);
    }

    // A quarter (1 beat) to a sixteenth (0.25 beats) stretches the pattern's timing by 4.
    set(Arpeggiator::kClockId, intToParam(2));
    // Only the ratio between the two scales is checked, so the test does not depend on the scale
    // the pattern starts with.
    const float before = part->getArpeggiator().getPatternScale();
    set(Arpeggiator::kClockId, intToParam(4));
    EXPECT_FLOAT_EQ(part->getArpeggiator().getPatternScale(), before * 4.0f);
    EXPECT_FLOAT_EQ(part->getArpeggiator().getStepLength(), 0.25f);
}

TEST_F(ArpPart, AppliedParametersReachTheRunningLoop)
{
    switchOn();
    send(0x90, 60, 100);
    SlicedLoopOsc* loop = part->findActiveLoopOsc();
    ASSERT_NE(loop, nullptr);
    // Taking a request also clears it. Those raised by switching on and starting the note must go
    // first, or the checks at the end could pass without the new parameters.
    part->getArpeggiator().takeRebuild();
    part->getArpeggiator().takeRestart();

    set(Arpeggiator::kSpeedId, 0.9f);
    set(Arpeggiator::kPlayId, intToParam(1));
    set(Arpeggiator::kResetId, 1.0f);
    part->applyDeferredParameters();
    EXPECT_FLOAT_EQ(loop->getSpeed(), knobToSpeedRatio(0.9f));
    // The loop runs at the tempo by which the arpeggiator times its own steps.
    EXPECT_NEAR(part->getTempo() * loop->getSpeed(), part->getArpeggiator().getEffectiveTempo(), 1e-3);
    EXPECT_EQ(loop->getPlayMode(), 1);
    EXPECT_TRUE(part->getArpeggiator().takeRestart());
    EXPECT_TRUE(part->getArpeggiator().takeRebuild());
}

TEST_F(ArpPart, ChangedTargetsActEachPass)
{
    part->registerArpTargets();
    part->registerArpTargets(); // once only
    ModMatrix& matrix = part->getModMatrix();
    for (const char* name : {"ArpLen", "ArpSwing", "ArpSpd", "ArpReset", "ArpHum", "ArpHumVel"})
        EXPECT_GE(matrix.indexOfTargetName(name, false), 0) << name;
    switchOn();
    send(0x90, 60, 100);
    SlicedLoopOsc* loop = part->findActiveLoopOsc();
    ASSERT_NE(loop, nullptr);
    Arpeggiator& arp = part->getArpeggiator();
    render(128);
    arp.takeRebuild();
    arp.takeRestart();

    // Unchanged targets do nothing.
    part->updateArpTargets();
    // This only looks at the request and leaves it standing, unlike takeRebuild.
    EXPECT_FALSE(arp.isRebuildPending());

    // The length is moved through its modulation sum, the swing and the speed through their base
    // values; a single update has to notice both kinds of change.
    part->getArpTarget(Arpeggiator::kLengthId)->globalSum = -0.5f;
    part->getArpTarget(Arpeggiator::kSwingId)->base = 0.4f;
    part->getArpTarget(Arpeggiator::kSpeedId)->base = 0.75f;
    part->updateArpTargets();
    EXPECT_TRUE(arp.takeRebuild());
    EXPECT_FLOAT_EQ(arp.getGrooveState().swing, 0.4f);
    EXPECT_FLOAT_EQ(loop->getSpeed(), knobToSpeedRatio(0.75f));

    // The reset restarts once per rise through 0.05.
    ModTarget* reset = part->getArpTarget(Arpeggiator::kResetId);
    // 0.04 lies below the threshold, 0.06 rises through it and restarts, 0.07 is still above and
    // does nothing, 0.02 arms it again and 0.5 restarts.
    const float steps[] = {0.04f, 0.06f, 0.07f, 0.02f, 0.5f};
    const bool restarts[] = {false, true, false, false, true};
    for (int i = 0; i < 5; ++i)
    {
        reset->base = steps[i];
        part->updateArpTargets();
        // takeRestart clears the request, so a restart from one step cannot be mistaken for one
        // from the next.
        EXPECT_EQ(arp.takeRestart(), restarts[i]) << steps[i];
    }
}

//==============================================================================
TEST_F(ArpPart, ArpeggiatorNotesTakeItsVelocityAndGate)
{
    set(Arpeggiator::kVelocityMixId, 0.25f);
    set(Arpeggiator::kHumanizeVelocityId, 0.0f);
    set(Arpeggiator::kLengthId, 0.5f);
    // The velocity mix and the gate have to reach the arpeggiator before notes are queued, since
    // they are worked into the events at that moment.
    part->applyDeferredParameters();
    VstEventQueue& queue = part->getEventQueue();
    struct Case
    {
        int tag, expectedVelocity, expectedOff;
    };
    // Step velocity 100, played 20: 0.75 x 100 + 0.25 x 20 = 80; off at 100 + 1000 x gate.
    const Case cases[] = {{35, 80, 600}, {54, 20, 1100}};
    // Tag 54 is the counterexample: its note keeps the played velocity 20 and the full 1000
    // frames, so its off falls at 100 + 1000 = 1100.
    for (const Case& c : cases)
    {
        part->queueNoteEvents(60, 100, 20, 1000, c.tag, nullptr, 1, 100, 0);
        Vst2::VstEvent event;
        int lateness = 0;
        ASSERT_EQ(queue.popDue(event, 100, lateness), 1);
        const auto& on = *reinterpret_cast<const Vst2::VstMidiEvent*>(&event);
        // The mask removes the channel, and also the sign bits that a negative char gains when it
        // is widened to int.
        EXPECT_EQ(on.midiData[0] & 0xf0, 0x90);
        EXPECT_EQ(on.midiData[2], c.expectedVelocity) << c.tag;
        // Each popDue moves the queue's time on by the frames given. For an off at 600 the queue
        // stands at 100, goes on by 499 to 599 and finds nothing; the single frame that follows
        // makes the event due.
        EXPECT_EQ(queue.popDue(event, c.expectedOff - 101, lateness), 0) << c.tag;
        ASSERT_EQ(queue.popDue(event, 1, lateness), 1) << c.tag;
        EXPECT_EQ(reinterpret_cast<const Vst2::VstMidiEvent*>(&event)->midiData[0] & 0xf0, 0x80);
    }

    // The off delay is still capped by the maximum.
    part->queueNoteEvents(60, 100, 20, 1000, 35, nullptr, 1, 0, 300);
    Vst2::VstEvent event;
    int lateness = 0;
    ASSERT_EQ(queue.popDue(event, 0, lateness), 1);
    // Half a gate of 1000 frames would put the off at 500; the last argument limits it to 300.
    ASSERT_EQ(queue.popDue(event, 300, lateness), 1);
}

TEST_F(ArpPart, CollectsSoundingAndPendingNotes)
{
    send(0x90, 60, 100);
    send(0x90, 64, 90);
    Chord_NoMalloc sounding;
    ASSERT_TRUE(part->collectSoundingNotes(sounding));
    ASSERT_EQ(sounding.count, 2);
    EXPECT_EQ(sounding.at(0)->pitch, 60);
    EXPECT_EQ(sounding.at(1)->pitch, 64);
    EXPECT_EQ(sounding.at(1)->extra, 0);

    // Loop notes are not listed.
    switchOn();
    send(0x90, 67, 100);
    Chord_NoMalloc none;
    // The answer true says that the list could be collected, not that it holds anything.
    ASSERT_TRUE(part->collectSoundingNotes(none));
    EXPECT_EQ(none.count, 0);

    queueArpEvent(0x90, 70, 80, 500);
    queueArpEvent(0x90, 72, 81, 600);
    queueArpEvent(0x80, 70, 0, 700);
    part->getEventQueue().push(midi(0x90, 74, 82), 800, nullptr);
    Chord_NoMalloc pending;
    part->collectPendingNotes(pending);
    // Left out are the note-off for key 70 and the untagged note 74; the other two come in the
    // order in which they fall due.
    ASSERT_EQ(pending.count, 2);
    EXPECT_EQ(pending.at(0)->pitch, 70);
    EXPECT_EQ(pending.at(0)->velocity, 80);
    EXPECT_EQ(pending.at(1)->pitch, 72);
}

// A part that is locked elsewhere must answer false with an empty list and not wait, as waiting
// would block the caller.
TEST_F(ArpPart, SoundingNotesAreNotCollectedWhileAnotherThreadHoldsTheStateLock)
{
    send(0x90, 60, 100);
    std::atomic<int> stage{0};
    std::thread holder(
        [&]
        {
            // The lock has to be held by a second thread: the mutex is recursive, so this thread
            // could simply lock it again.
            std::lock_guard<std::recursive_mutex> lock(part->getStateLock());
            stage = 1;
            // Stage 1 says that the lock is held, stage 2 that it may be released. Both sides wait
            // on it, so the outcome does not depend on timing.
            while (stage.load() != 2)
                std::this_thread::yield();
        });
    while (stage.load() != 1)
        std::this_thread::yield();
    Chord_NoMalloc list;
    EXPECT_FALSE(part->collectSoundingNotes(list));
    EXPECT_EQ(list.count, 0);
    stage = 2;
    // Joining guarantees that the lock has been released before the list is collected again.
    holder.join();
    EXPECT_TRUE(part->collectSoundingNotes(list));
    EXPECT_EQ(list.count, 1);
}

//==============================================================================
TEST_F(ArpPart, ParameterNamesAndSpeedDisplay)
{
    XjString text;
    struct Name
    {
        int id;
        const char* name;
    };
    const Name names[] = {
        {2694, "ArpMode"}, {2697, "ArpLength"}, {2704, "ArpOn/Off"}, {2706, "ArpGrooveLockStrength"},
        {2710, "Arp16_"},  {2712, "ArpSpeed"},  {2713, "ArpPlay"}};
    for (const Name& n : names)
        EXPECT_STREQ(part->getParameterName(n.id, text), n.name) << n.id;
    EXPECT_STREQ(part->getParameterName(2693, text), ""); // outside the block: as before

    struct Display
    {
        float value;
        const char* text;
    };
    // The knob's middle is the neutral speed, and its ends reach a factor of 8 in either
    // direction.
    const Display displays[] = {{0.5f, "1.00"}, {1.0f, "8.00"}, {0.0f, "0.125"}};
    for (const Display& d : displays)
    {
        part->getParameterDisplay(Arpeggiator::kSpeedId, text, d.value);
        EXPECT_STREQ(text.getText(), d.text) << d.value;
    }
    set(Arpeggiator::kSpeedId, 1.0f);
    // FLT_MIN as the value asks for the display of the stored parameter, here the 1.0 just set. A
    // plain 0 could not serve for this, because it is a valid knob position.
    part->getParameterDisplay(Arpeggiator::kSpeedId, text, FLT_MIN);
    EXPECT_STREQ(text.getText(), "8.00");
    part->getParameterDisplay(Arpeggiator::kLengthId, text, 0.25f);
    EXPECT_STREQ(text.getText(), "0.250");
}

//==============================================================================
TEST(ArpPatchElement, PatchWithAnArpChildRoundTripsItByteForByte)
{
    auto original = makeReadyPart();
    original->setParameter(kOn, 1.0f);
    original->setParameter(Arpeggiator::kSpanId, intToParam(12));
    original->setParameter(Arpeggiator::kSpeedId, 0.7f);
    original->setParameter(Arpeggiator::kModeId, intToParam(3));
    std::string text = writePatch(*original, "SynthEngine");

    // A pattern child as a later pattern editor writes it, nested, with a text that needs escaping.
    const std::string arpEnd = "ArpGrooveName=\"\" >\n</ARP>";
    // The text sought is the end of the "ARP" start tag with an empty groove name, the place where
    // a child element can be inserted.
    const size_t at = text.find(arpEnd);
    ASSERT_NE(at, std::string::npos);
    // Spacing and line breaks follow the writer's own layout exactly, since the written text is
    // compared byte for byte later. The numeric escapes must be decoded on reading and produced
    // again in the same form.
    const std::string pattern =
        "<ARPSEQ2  TICKSPERQUARTER=\"96\" >\n<STEP  b=\"0\"  e=\"48\"  n=\"a&#38;b &#60;\" >\n"
        "</STEP>\n <STEP  b=\"48\"  e=\"96\" >\n</STEP>\n </ARPSEQ2>\n ";
    text.replace(at, arpEnd.size(), "ArpGrooveName=\"Swing 8\" >\n" + pattern + "</ARP>");

    auto restored = makeReadyPart();
    ASSERT_TRUE(readPatchText(*restored, text, static_cast<int>(0xdfffffff)));
    EXPECT_EQ(restored->getArpeggiator().getKeptChildCount(), 1);
    EXPECT_STREQ(restored->getArpeggiator().getGrooveName().getText(), "Swing 8");
    EXPECT_GT(restored->getParameter(kOn), 0.01f);
    EXPECT_EQ(paramToInt(restored->getParameter(Arpeggiator::kSpanId)), 12);
    EXPECT_FLOAT_EQ(restored->getParameter(Arpeggiator::kSpeedId), 0.7f);
    EXPECT_EQ(paramToInt(restored->getParameter(Arpeggiator::kModeId)), 3);
    const std::string again = writePatch(*restored, "SynthEngine");
    EXPECT_TRUE(again == text) << firstDifference(again, text);

    // A later whole patch without an "ARP" child leaves the arpeggiator off and without the pattern.
    std::string plain = writePatch(*makeReadyPart(), "SynthEngine");
    // The text up to "</ARP>" and the line break and space after it, 8 characters in the closing
    // part, is cut out, so the element that follows keeps its usual position.
    const size_t from = plain.find("<ARP ");
    const size_t to = plain.find("</ARP>\n ");
    ASSERT_TRUE(from != std::string::npos && to != std::string::npos);
    plain.erase(from, to + 8 - from);
    // The patch is read into the part that still has the arpeggiator on and a pattern kept, so
    // leftovers would show.
    ASSERT_TRUE(readPatchText(*restored, plain, static_cast<int>(0xdfffffff)));
    EXPECT_LE(restored->getParameter(kOn), 0.01f);
    EXPECT_EQ(restored->getArpeggiator().getKeptChildCount(), 0);
}

TEST(ArpPatchElement, ArpChildIsSkippedWithoutTheArpeggiatorLoadBit)
{
    auto source = makeReadyPart();
    source->setParameter(kOn, 1.0f);
    source->setParameter(Arpeggiator::kSpeedId, 0.9f);
    const std::string text = writePatch(*source, "SynthEngine");

    auto target = makeReadyPart();
    target->setParameter(kOn, 1.0f);
    target->setParameter(Arpeggiator::kSpeedId, 0.2f);
    // Clearing this bit makes the reader pass over the "ARP" child. The part then keeps its own
    // switch and speed, whereas a patch that lacks the child turns the arpeggiator off.
    ASSERT_TRUE(readPatchText(*target, text, static_cast<int>(0xdfffffff) & ~0x2));
    EXPECT_GT(target->getParameter(kOn), 0.01f);
    EXPECT_FLOAT_EQ(target->getParameter(Arpeggiator::kSpeedId), 0.2f);
}

TEST(ArpPatchElement, MissingAttributesTakeTheirDefaults)
{
    auto part = makeReadyPart();
    std::string text = writePatch(*part, "SynthEngine");
    const size_t from = text.find("<ARP ");
    const size_t end = text.find(">\n", from);
    ASSERT_NE(from, std::string::npos);
    // The whole start tag is replaced, which leaves the on/off switch as its only attribute.
    text.replace(from, end - from, "<ARP ArpOnOff=\"3f800000\" ");
    // Values away from the defaults are set first, so that a default taken on reading can be told
    // from a value merely left alone.
    part->setParameter(Arpeggiator::kSpeedId, 0.1f);
    part->setParameter(Arpeggiator::kLengthId, 0.1f);
    ASSERT_TRUE(readPatchText(*part, text, static_cast<int>(0xdfffffff)));
    EXPECT_GT(part->getParameter(kOn), 0.01f);
    EXPECT_FLOAT_EQ(part->getParameter(Arpeggiator::kSpeedId), 0.5f);
    EXPECT_FLOAT_EQ(part->getParameter(Arpeggiator::kLengthId), 1.0f);
    EXPECT_EQ(paramToInt(part->getParameter(Arpeggiator::kSpanId)), 32);
}

TEST(ArpPatchElement, ArpStandsBesideThePartsOwnElementAndTheOlderLayoutStillReads)
{
    auto part = makeReadyPart();
    part->setParameter(kSynthEngineBase + 26, 0.3f); // "gain", an attribute of the part's own element
    const std::string text = writePatch(*part, "SynthEngine");
    const size_t arp = text.find("<ARP "), own = text.find("<SYNTHENG ");
    ASSERT_NE(arp, std::string::npos);
    ASSERT_NE(own, std::string::npos);
    EXPECT_LT(arp, own);
    // The first "Vers=" in the whole text is also the first one after the inner element begins, so
    // the outer element carries none.
    EXPECT_EQ(text.find("Vers="), text.find("Vers=", own)); // the version belongs to the inner element

    // A patch element without an inner "SYNTHENG" is read as the part's own element.
    auto older = makeReadyPart();
    // Here the attributes stand directly on the outer element, and the gain is given in plain
    // decimal form.
    ASSERT_TRUE(readPatchText(*older, "<SynthEngine Vers=\"29\" gain=\"0.3\"></SynthEngine>",
                              static_cast<int>(0xdfffffff)));
    EXPECT_FLOAT_EQ(older->getParameter(kSynthEngineBase + 26), 0.3f);
}

TEST(ArpPatchElement, AddOnSoundSourceWritesTheSecondElementNameAndReadsBack)
{
    auto part = makeReadyPart();
    EXPECT_NE(writePatch(*part, "SynthEngine").find("<SYNTHENG "), std::string::npos);

    part->setParameter(kLayerBase + kLayerStride, intToParam(10000)); // layer B plays a sound source
    SoundsourceEntry entry;
    entry.name = "Bells";
    entry.library = "Extras";
    entry.folder = "/data/Ostrand/Bells/";
    part->loadSoundsource(1, 0, entry, ThinningRule());
    ASSERT_TRUE(part->usesAddOnContent());
    const std::string text = writePatch(*part, "SynthEngine");
    // The space after the name matters: without it the search would also match "<SYNTHENG2".
    EXPECT_EQ(text.find("<SYNTHENG "), std::string::npos);
    EXPECT_NE(text.find("<SYNTHENG2 "), std::string::npos);

    auto restored = makeReadyPart();
    ASSERT_TRUE(readPatchText(*restored, text, static_cast<int>(0xdfffffff)));
    SoundsourceEntry held;
    restored->getSoundsourceSlotEntry(1, 0, held);
    EXPECT_STREQ(held.name.getText(), "Bells"); // read from the second name; its folder comes from the index
}

TEST_F(ArpPart, SlideStepBendsItsNoteFromTheKeyBeforeIntoItsTransposition)
{
    // Sixteenths at 120 BPM (5512.5 frames a step): step 1 plays +7 and slides into it over the whole step.
    set(Arpeggiator::kModeId, intToParam(1));
    set(Arpeggiator::kClockId, intToParam(4));
    set(Arpeggiator::kSpanId, intToParam(2));
    switchOn();
    // The pattern is put in after switching on and before the key is pressed, so the loop plays it
    // from its first step.
    ArpPattern pattern = ArpPattern::plain(2, 120, 100);
    pattern.steps[1].code = 7;
    pattern.steps[1].slide = 1.0f;
    part->getArpeggiator().setPattern(pattern);

    send(0x90, 60, 100);
    // Step 1 begins at frame 5512.5, so this render ends about 120 frames into it.
    render(5632); // into step 1
    XjLayeredNote* slid = nullptr;
    // Key 67 is the held 60 plus the step's 7 semitones. The released test leaves out a note that
    // is already ending.
    for (XjLayeredNote* n : notes())
        if (n->getTag() == 35 && n->noteId == 67 && n->released == 0) slid = n;
    ASSERT_NE(slid, nullptr);
    // The slide is made with the pitch bend, whose range stands at 24 semitones meanwhile, more
    // than enough for the 7 needed here.
    EXPECT_EQ(part->stepped(2508), 24);
    EXPECT_EQ(part->stepped(2509), 24);
    // Early in the step the note sounds about 7 semitones low; at the step's end it sounds its own key.
    EXPECT_NEAR(std::log2(slid->pitchFactor) * 12.0, -7.0 * (1.0 - 120.0 / 5512.5), 0.3);
    // Now about 2808 of the step's 5512.5 frames have passed, roughly half, so half of the 7
    // semitones remain.
    render(2688);
    EXPECT_NEAR(std::log2(slid->pitchFactor) * 12.0, -3.5, 0.4);
    // About 5368 frames into the step, some 0.18 semitones are still missing, which the tolerance
    // of 0.2 allows for.
    render(2560);
    EXPECT_NEAR(std::log2(slid->pitchFactor) * 12.0, 0.0, 0.2);
}

//==============================================================================
namespace
{
/** Keeps what a recording tells the editor, and the thread that is given the written file. */
class PartRecordingClient : public ArpeggiatorRecordingClient_API
{
public:
    void recordingStateChanged(int s) override { states.push_back(s); }
    void showRecordingText(const char* text) override { texts.push_back(text); }
    void setRecordingName(const char*) override {}
    void showRecordedSequence(const void*, float, float) override {}
    void setRecordingFile(const char* path) override
    {
        // This runs on the writer's thread. The test may read the path and the thread id only
        // after waitForWriter has returned.
        file = path;
        fileThread = std::this_thread::get_id();
    }
    std::vector<int> states;
    std::vector<std::string> texts;
    std::string file;
    std::thread::id fileThread;
};
} // namespace

TEST_F(ArpPart, RecordingIsAskedForAndPolledThroughThePartAndItsFileWrittenByAWorker)
{
    set(Arpeggiator::kModeId, intToParam(1));
    set(Arpeggiator::kClockId, intToParam(3)); // eighths
    set(Arpeggiator::kSpanId, intToParam(8));
    PartRecordingClient client;
    part->startArpRecording(&client, 1);
    // A request made while the arpeggiator is off is refused with a text, and the recorder stays
    // idle.
    ASSERT_EQ(client.texts, std::vector<std::string>({"Cannot record: Arp is Off."}));
    int state = -1;
    float position = -1.0f;
    EXPECT_EQ(part->pollArpState(position, &state), 0);
    EXPECT_EQ(state, ArpeggiatorRecorder::kIdle);

    switchOn();
    part->startArpRecording(&client, 1);
    // The answer turns from 0 to 1 once a request has been accepted; the recorder's state comes
    // back through the pointer.
    EXPECT_EQ(part->pollArpState(position, &state), 1);
    EXPECT_EQ(state, ArpeggiatorRecorder::kWaiting);
    EXPECT_EQ(client.texts.back(), "Waiting for notes ...");

    // A held key over six beats at 120 BPM, the host's song position moving with the blocks; the
    // recording of one bar begins with the first step and ends at beat 4, though the key is held on.
    send(0x90, 60, 100);
    const std::thread::id audioThread = std::this_thread::get_id();
    // 6 x 22050 / 512 gives 258 whole blocks, well past the end of the recording at beat 4.
    for (int block = 0; block < 6 * 22050 / 512; ++block)
    {
        part->XjEngine::setTransport(0, 0, 22050, 88200, 120.0f, static_cast<float>(block * 512 / 22050.0));
        render(512);
        part->pollArpState(position, &state);
        // Beat 4 is frame 88200, so blocks 0 to 171 end before it and must still be recording. The
        // block that crosses it is not judged.
        if ((block + 1) * 512 <= 4 * 22050)
        {
            EXPECT_EQ(state, ArpeggiatorRecorder::kRecording) << block;
        }
    }
    EXPECT_EQ(state, ArpeggiatorRecorder::kFinished);
    // Four beats of eighths make 8 steps, and each one gives a note.
    EXPECT_EQ(part->getArpeggiator().getRecorder().getNoteCount(), 8);
    // The file is written in the background, so the path, the thread id and the size are read only
    // after this wait.
    part->getArpeggiator().getRecorder().waitForWriter();
    ASSERT_FALSE(client.file.empty());
    EXPECT_NE(client.fileThread, audioThread);
    std::error_code error;
    EXPECT_GT(std::filesystem::file_size(client.file, error), 0u) << client.file;

    // A second request replaces a finished recording; a reset ends the waiting one.
    part->startArpRecording(&client, 2);
    EXPECT_EQ(part->getArpeggiator().getRecorder().getState(), ArpeggiatorRecorder::kWaiting);
    part->resetArpRecording();
    part->pollArpState(position, &state);
    EXPECT_EQ(state, ArpeggiatorRecorder::kIdle);
    EXPECT_EQ(client.texts.back(), "Reset done");
    EXPECT_EQ(client.states.back(), ArpeggiatorRecorder::kIdle);
}
