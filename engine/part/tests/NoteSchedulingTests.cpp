/*
 * Plays flourishes, beat-triggered notes, legato, pedal and modulation envelopes on a part and
 * checks which notes start, when, and how they end. Parameters are set first and a block of 128
 * frames is rendered to apply them; then notes come in through the event queue, the event handler
 * or startNote. Results are read from the list of sounding notes, the part's values or the
 * rendered audio. A queued event acts only in the next render, while send and startNote act at
 * once.
 */
#include "engine/part/FlourishTemplate.h"
#include "engine/part/tests/EnvelopeShapeTestSupport.h"
#include "engine/part/tests/NoteTestPart.h"
#include "dsp/FaderTaper.h"

#include <algorithm>
#include <cmath>

using NoteScheduling = NoteFixture;

TEST(FlourishTemplate, DecodesStepsLengthsAndDisplay)
{
    // Each lower-case letter adds 10 to the velocity: a is 7, f is 57, m is 127. The letter z
    // gives 127 as well, so the value does not climb past the MIDI maximum.
    EXPECT_EQ(FlourishTemplate::decode('a'), 7);
    EXPECT_EQ(FlourishTemplate::decode('m'), 127);
    EXPECT_EQ(FlourishTemplate::decode('A'), 1);
    EXPECT_EQ(FlourishTemplate::decode('z'), 127);
    EXPECT_EQ(FlourishTemplate::get(0), nullptr);
    EXPECT_EQ(FlourishTemplate::get(16), nullptr);
    const FlourishTemplate* t = FlourishTemplate::get(13); // "mffm=."
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->getStepCount(), 6);
    EXPECT_DOUBLE_EQ(t->getStepLength(), 1.0 / 6.0);
    char text[16];
    t->toDisplayText(text, sizeof(text));
    EXPECT_STREQ(text, "XxxX=.");
    EXPECT_DOUBLE_EQ(FlourishTemplate::get(1)->getStepLength(), 1.0 / 16.0);
}

TEST_F(NoteScheduling, FlourishPlaysItsSoundingStepsOnTheBeatGrid)
{
    set(kLayerBase + 28, intToParam(13)); // "mffm=." at 120 BPM: steps of 3675 frames
    set(kLayerBase + 29, 0.5f);           // speed 1
    render(128);
    queue(0x90, 60, 100);
    std::vector<int> onsets;
    std::vector<int> velocities;
    int frame = 0;
    std::vector<const XjLayeredNote*> sounding;
    // 200 passes cover 25600 frames, more than the pattern's six steps of 3675 (22050), so a
    // repeat of the pattern would show up as a fifth onset.
    for (int pass = 0; pass < 200; ++pass, frame += 128)
    {
        render(128);
        const std::vector<XjLayeredNote*> now = notes();
        // A step counts as an onset when its note was not in the previous pass's list. Tag 52
        // picks out the flourish steps and leaves out the held key's own note.
        for (auto* n : now)
            if (n->getTag() == 52 && std::find(sounding.begin(), sounding.end(), n) == sounding.end())
            {
                onsets.push_back(frame);
                velocities.push_back(n->velocity);
            }
        sounding.assign(now.begin(), now.end());
    }
    ASSERT_EQ(onsets.size(), 4u);
    // A beat at 120 BPM is 22050 frames and a sixth of it 3675. The last two steps, = and ., start
    // no note. Onsets are known only to the block, hence the tolerance of 128.
    const int expected[] = {0, 3675, 7350, 11025};
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(onsets[i], expected[i], 128) << i;
    EXPECT_EQ(velocities, (std::vector<int>{127, 57, 57, 127}));
    ASSERT_NE(find(60), nullptr);
    EXPECT_EQ(find(60)->mode, 2); // the held key's own note is the silent flourish note
}

TEST_F(NoteScheduling, ReleasingAFlourishKeyDropsItsPendingSteps)
{
    set(kLayerBase + 28, intToParam(2)); // "mmmm"
    render(128);
    queue(0x90, 60, 100);
    render(128);
    queue(0x80, 60, 0);
    int started = 0;
    // The note-off is queued but not yet rendered, so this list still holds the first step's note,
    // which keeps it out of the count.
    std::vector<XjLayeredNote*> sounding = notes();
    for (int pass = 0; pass < 400; ++pass)
    {
        render(128);
        const std::vector<XjLayeredNote*> now = notes();
        for (auto* n : now)
            if (n->getTag() == 52 && std::find(sounding.begin(), sounding.end(), n) == sounding.end()) ++started;
        sounding = now;
    }
    EXPECT_EQ(started, 0); // the first step had started already; no later step sounds
    EXPECT_TRUE(notes().empty());
}

TEST_F(NoteScheduling, BeatTriggerStartsAtTheNextBeatWhateverTheEventFrame)
{
    part->setTriggerMode(2);
    // The next beat lies 2500 frames ahead, and a beat at 120 BPM lasts 22050. The key arrives at
    // frame 700, so its note has to wait 1800 frames.
    part->XjEngine::setTransport(2500, 20000, 22050, 88200, 120.0f, 0.0f);
    queue(0x90, 69, 100, 700);
    std::vector<float> out;
    render(4096, &out);
    float before = 0.0f, after = 0.0f;
    for (int i = 0; i < 2500; ++i)
        before = std::max(before, std::fabs(out[i]));
    for (int i = 2500; i < 4096; ++i)
        after = std::max(after, std::fabs(out[i]));
    EXPECT_EQ(before, 0.0f);
    EXPECT_GT(after, 0.01f);
}

class SampledLayerNotes : public NoteFixture
{
protected:
    void SetUp() override
    {
        // The base must run first: it creates the part and sets layer A to a sine, which would
        // otherwise overwrite the sound chosen here.
        NoteFixture::SetUp();
        set(kLayerBase + 0, intToParam(10000)); // layer A plays a soundsource
        render(128);
    }
};

TEST_F(SampledLayerNotes, PedalNoiseGainFollowsTheHeldKeysVelocity)
{
    const float level = faderToGain(part->getParameter(kMultisampleBase + 21));
    EXPECT_NEAR(part->pedalNoiseGain(), level * 0.3548f, 1e-6f); // no key held: 9 dB down
    part->startNote(60, 127, 0, 0);
    EXPECT_NEAR(part->pedalNoiseGain(), level * std::pow(1.1220184f, 3.0f), 1e-5f); // +3 dB
    part->stopNotes(1);
    part->startNote(60, 30, 0, 0); // (60 - 30) x 9 / 60 + 1 = 5 steps down
    // 30 x 9 / 60 is 4.5 and counts as 4, plus 1 makes 5 steps of 1 dB each.
    EXPECT_NEAR(part->pedalNoiseGain(), level * std::pow(0.8912509812673304f, 5.0f), 1e-5f);
}

TEST_F(SampledLayerNotes, LegatoHandsOverWithinTheInterval)
{
    set(2518, 1.0f);          // Use Legato
    set(2519, intToParam(0)); // interval step 0: less than 2 semitones
    render(128);
    XjLayeredNote* first = part->startNote(60, 100, 0, 0);
    ASSERT_NE(first, nullptr);
    // Key 62 is exactly 2 semitones away, outside the interval, so the first note stays. It has to
    // come before key 61, which is 1 semitone away and makes the first note fade.
    part->startNote(62, 100, 0, 0);
    EXPECT_EQ(first->isFadeOutRequested(), 0);
    part->startNote(61, 100, 0, 0);
    EXPECT_EQ(first->isFadeOutRequested(), 1);
}

TEST_F(SampledLayerNotes, PedalUpKeepsOnlyTheNewestPedalHeldNoteOfAKey)
{
    send(0xB0, 64, 127);
    send(0x90, 60, 100);
    send(0x80, 60, 0);
    send(0x90, 60, 100);
    send(0x80, 60, 0);
    ASSERT_EQ(notes().size(), 2u);
    send(0xB0, 64, 0);
    // The list runs oldest first, so index 0 is the first press. No block is rendered after the
    // pedal goes up, so both notes can still be inspected.
    EXPECT_EQ(notes()[0]->stolen, 1);
    EXPECT_EQ(notes()[1]->stolen, 0);
}

TEST_F(NoteScheduling, ARoutedModulationEnvelopeRestartsAtEveryNote)
{
    ModMatrix& matrix = part->getModMatrix();
    set(kRoutingBase, intToParam(1 + matrix.indexOfSourceName("ModEnv1")));
    set(kRoutingBase + 1, intToParam(1 + matrix.indexOfTargetId(kLayerBase + 6)));
    set(kRoutingBase + 3, 0.5f);
    // attack, hold, decay, sustain 1, release
    const float summary[] = {summaryValueOf(0.5), 0.0f, 0.0f, 1.0f, summaryValueOf(0.08)};
    for (int i = 0; i < 5; ++i)
        set(kModEnvelope1Base + 19 + i, summary[i]);
    set(kModEnvelope1Base + 1, 1.0f); // the simple shape: rise, sustain, fall
    set(2504, intToParam(999));       // no envelope runs per voice
    render(128);
    // A reference, so each check below reads the value as the latest render left it.
    const ModSource& source = part->getModSources().modEnvelopes[0];
    for (int note = 0; note < 2; ++note)
    {
        // An attack of 0.5 s at 60 BPM: 172 passes of 128 frames.
        queue(0x90, 60, 100);
        render(128);
        EXPECT_LT(source.value, 0.1f) << note;
        // Half of the 172 passes leaves the envelope in mid-rise; the 100 after it take it past
        // the end of the attack.
        for (int pass = 0; pass < 86; ++pass)
            render(128);
        EXPECT_GT(source.value, 0.1f) << note;
        EXPECT_LT(source.value, 0.9f) << note;
        for (int pass = 0; pass < 100; ++pass)
            render(128);
        EXPECT_NEAR(source.value, 1.0f, 0.01f) << note;
        queue(0x80, 60, 0);
        // About 1.16 s, well beyond the release, so the second note starts with the envelope back
        // at the bottom.
        for (int pass = 0; pass < 400; ++pass)
            render(128);
        EXPECT_LT(source.value, 0.01f) << note;
    }
}
