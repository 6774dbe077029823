/*
 * Feeds a part raw MIDI events through the fixture and checks the state they leave in its notes,
 * controllers, program choice and bend. A send carries the status, two data bytes, and optionally
 * a frame and an originator's tag. Released notes stay listed until audio is rendered, so a test
 * can still look them up and read their release count and frame. The solo and bend tests also
 * render or advance time between steps.
 */
#include "engine/part/tests/NoteTestPart.h"

using PerfEvents = NoteFixture;

TEST_F(PerfEvents, NoteOffFormsReleaseTheKeyAndOnlyIt)
{
    struct Case
    {
        int status, velocity;
    };
    // MIDI has two ways to end a note: status 0x80 with any velocity, and 0x90 with velocity 0.
    for (const Case c : {Case{0x80, 0}, Case{0x80, 64}, Case{0x90, 0}})
    {
        send(0x90, 60, 100);
        send(0x90, 64, 100);
        send(c.status, 60, c.velocity);
        ASSERT_NE(find(60), nullptr);
        EXPECT_EQ(find(60)->released, 1) << c.status;
        EXPECT_EQ(find(64)->released, 0) << c.status;
        // Clears both notes, since a leftover key 60 would enter the next case with its release
        // already counted.
        part->stopNotes(1);
    }
}

TEST_F(PerfEvents, NotesOfThePartsOwnAreReleasedOnlyByTheirTagOrAllNotesOff)
{
    send(0x90, 60, 100, 0, 54);
    send(0x80, 60, 0);          // from the host: tag 0
    send(0x80, 60, 0, 0, 35);   // another originator
    EXPECT_EQ(find(60)->released, 0);
    send(0x80, 60, 0, 0, 54);
    EXPECT_EQ(find(60)->released, 1);

    send(0x90, 62, 100, 0, 54);
    send(0x90, 63, 100);
    send(0xB0, 123, 0, 40); // every note stops at the controller's frame, whatever its tag
    // Key 60, released above, is still listed beside the two new notes.
    ASSERT_EQ(notes().size(), 3u);
    for (auto* n : notes())
    {
        EXPECT_EQ(n->released, 1) << n->noteId;
        // Key 60 got its release at frame 0 from the tagged note off, so frame 40 does not apply
        // to it.
        if (n->noteId != 60)
        {
            EXPECT_EQ(n->releaseFrame, 40) << n->noteId;
        }
    }
}

TEST_F(PerfEvents, LatchedNotesIgnoreHostNoteOffsAndTheirKeyReleasesThem)
{
    part->setLatchMode(true);
    send(0x90, 60, 100);
    send(0x80, 60, 0);
    ASSERT_EQ(notes().size(), 1u);
    EXPECT_EQ(find(60)->released, 0);
    send(0x90, 60, 100); // the latched key again: release, no new voice
    ASSERT_EQ(notes().size(), 1u);
    EXPECT_EQ(find(60)->released, 1);
}

TEST_F(PerfEvents, SustainSwitchOffStillMovesTheSourceButHoldsNothing)
{
    part->setSustainPedalEnabled(0);
    send(0xB0, 64, 127);
    // Controller value 127 scales to 1.0 even though the pedal no longer holds notes.
    EXPECT_NEAR(part->getModSources().controllers[6].value, 1.0f, 1e-6f);
    EXPECT_FALSE(part->isSustainDown());
    send(0x90, 60, 100);
    send(0x80, 60, 0);
    EXPECT_EQ(find(60)->released, 1);
}

TEST_F(PerfEvents, ProgramChangesBelowTheCountSelect)
{
    part->selected.clear();
    send(0xC0, 3, 0);
    // Programs count from 0, so 15 is the last and 16 is the first one ignored.
    send(0xC0, 16, 0); // the part has 16 programs
    send(0xC0, 0x7F, 0);
    EXPECT_EQ(part->selected, std::vector<int>{3});
    EXPECT_EQ(part->pe(Vst2::VstEvent{}, 0, 1), 0); // not a MIDI event
}

TEST_F(PerfEvents, ReleasingTheNewestSoloKeyReturnsToTheOlderOne)
{
    set(2520, 1.0f);
    render(128);
    render(128);
    send(0x90, 60, 100);
    send(0x90, 67, 100);
    // The second key takes over the sounding note instead of adding one.
    ASSERT_EQ(notes().size(), 1u);
    send(0x80, 67, 0);
    EXPECT_EQ(notes()[0]->noteId, 60);
    EXPECT_EQ(notes()[0]->released, 0);
    send(0x80, 60, 0);
    EXPECT_EQ(notes()[0]->released, 1);
}

TEST_F(PerfEvents, BendCurveWalksItsSegmentsAndEnds)
{
    set(2508, intToParam(12));
    // Each point is a time and a 14-bit bend value with 8192 as centre. The last two share time
    // 256, which makes the second segment zero long.
    const SynthEngine::BendPoint points[] = {{0.0f, 8192.0f}, {256.0f, 16383.0f}, {256.0f, 0.0f}};
    part->setBendCurve(points, 3);
    part->startBendCurve(256);
    EXPECT_EQ(part->getBendPoint(), 0);
    part->advanceBendCurve(128);
    // Halfway through the first segment: 8192 + 4095.5 = 12287.5.
    EXPECT_NEAR(part->getBendValue(), 8192.0 + 128.0 * 8191.0 / 256.0, 1e-6);
    part->advanceBendCurve(128); // the first segment ends on its last point
    EXPECT_EQ(part->getBendValue(), 16383.0);
    EXPECT_EQ(part->getBendPoint(), 1);
    part->advanceBendCurve(128); // zero-length segment: its end value, then the curve stops
    EXPECT_EQ(part->getBendValue(), 0.0);
    EXPECT_EQ(part->getBendPoint(), -1);
    // A finished curve leaves the bend at its last value, here 0, until this call recentres it.
    part->resetPitchBend();
    EXPECT_EQ(part->getBendValue(), 8192.0);

    // The render walks a running curve once per 128-frame pass.
    part->setBendCurve(points, 3);
    part->startBendCurve(256);
    render(256);
    EXPECT_EQ(part->getBendValue(), 16383.0);
    render(128);
    EXPECT_EQ(part->getBendPoint(), -1);
    EXPECT_EQ(part->getBendValue(), 0.0);
}
