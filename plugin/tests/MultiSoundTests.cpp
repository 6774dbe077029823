// A multi carries what the parts play: a sine patch saved in a multi sounds at
// its pitch in a fresh master that reads it, and renders what the original does.

#include "plugin/KestrinMasterEngine.h"
#include "plugin/MasterEventList.h"
#include "plugin/tests/MasterTestSupport.h"
#include "plugin/tests/MultiSinePatch.h"

#include "foundation/ChoiceValues.h"
#include "foundation/testing/SignalChecks.h"
#include "plugin/KestrinEngine.h"
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr float kRate = 48000.0f;
constexpr int kBlock = 512;

std::unique_ptr<KestrinMasterEngine> newMaster()
{
    auto master = std::make_unique<KestrinMasterEngine>(nullptr);
    master->initialize(nullptr);
    master->setSampleRate(kRate);
    return master;
}

/** Plays A4 on channel 1 from frame 0 and answers the left channel of output pair 0. */
std::vector<float> playA4(KestrinMasterEngine& master, int blocks)
{
    MasterEventList events;
    events.addMidi(0x90, 69, 100, 0);
    master.processEvents(events.asVstEvents());
    std::vector<float> left;
    OutputPairs out(kBlock);
    for (int b = 0; b < blocks; ++b)
    {
        master.processReplacing(nullptr, out.pointers(), kBlock);
        left.insert(left.end(), out.channel(0, 0).begin(), out.channel(0, 0).end());
    }
    return left;
}

double zeroCrossingFrequency(const std::vector<float>& signal, size_t from)
{
    return risingZeroCrossingFrequency(signal, from, kRate);
}

/** The largest sample difference of two renders of equal length. */
double largestDifference(const std::vector<float>& a, const std::vector<float>& b)
{
    double difference = a.size() == b.size() ? 0.0 : 1e9;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        difference = std::max(difference, double(std::fabs(a[i] - b[i])));
    return difference;
}

/** A fresh master that has read chunk. */
std::unique_ptr<KestrinMasterEngine> restoredFrom(const XjString& chunk)
{
    auto master = newMaster();
    EXPECT_EQ(master->setChunk(chunk.getText(), static_cast<int>(chunk.getLength())), 1);
    return master;
}
} // namespace

TEST(MultiSound, RestoredMultiPlaysItsPatchAndSavesWhatItPlays)
{
    auto original = newMaster();
    makeSinePatch(*static_cast<KestrinEngine*>(original->getPart(0)));
    XjString chunk;
    original->getChunk(chunk);

    auto restored = restoredFrom(chunk);
    const std::vector<float> heard = playA4(*restored, 24);
    float peak = 0.0f;
    for (float x : heard)
        peak = std::max(peak, std::fabs(x));
    ASSERT_GT(peak, 0.01f) << "the restored part is silent";
    EXPECT_NEAR(zeroCrossingFrequency(heard, 4800), 440.0, 440.0 * 0.01);

    // What the restored master saves plays the same again.
    XjString saved;
    restored->getChunk(saved);
    auto again = restoredFrom(saved);
    EXPECT_LT(largestDifference(playA4(*again, 24), heard), 1e-6);
}

TEST(MultiSound, RestoredMultiPlaysWhatTheOriginalPlays)
{
    auto original = newMaster();
    makeSinePatch(*static_cast<KestrinEngine*>(original->getPart(0)));
    XjString chunk;
    original->getChunk(chunk);
    const std::vector<float> expected = playA4(*original, 24);
    auto restored = restoredFrom(chunk);
    // The block after the restore is silent (its patches were just read); the part plays from the next.
    OutputPairs out(kBlock);
    restored->processReplacing(nullptr, out.pointers(), kBlock);
    for (float x : out.channel(0, 0))
        ASSERT_EQ(x, 0.0f);
    EXPECT_LT(largestDifference(playA4(*restored, 24), expected), 1e-4);
}

// An audio thread renders a few hundred blocks while the host restores two states
// in turn: every block is clean audio, and the master ends up playing the state
// restored last. (Under the sanitizers, a render that read half a state shows.)
TEST(MultiSound, StateRestoresBesideARunningAudioThread)
{
    XjString chunks[2];
    for (int k = 0; k < 2; ++k)
    {
        auto source = newMaster();
        auto& part = *static_cast<KestrinEngine*>(source->getPart(0));
        makeSinePatch(part);
        part.setParameter(kLayerBase + 9, intToParam(24 + 12 * k)); // no shift, then 12 semitones up
        source->getChunk(chunks[k]);
    }
    auto master = restoredFrom(chunks[0]);
    std::atomic<bool> done{false};
    bool finite = true;
    float loudest = 0.0f;
    std::thread audio(
        [&]
        {
            OutputPairs out(kBlock);
            // A4 struck again every eight blocks: one note and the tail of the one before it sound.
            MasterEventList events;
            events.addMidi(0x80, 69, 0, 0);
            events.addMidi(0x90, 69, 100, 1);
            for (int block = 0; block < 300; ++block)
            {
                if (block % 8 == 0) master->processEvents(events.asVstEvents());
                master->processReplacing(nullptr, out.pointers(), kBlock);
                for (float x : out.channel(0, 0))
                {
                    finite = finite && std::isfinite(x);
                    loudest = std::max(loudest, std::fabs(x));
                }
            }
            done = true;
        });
    int restores = 0;
    do
    {
        const XjString& chunk = chunks[++restores % 2];
        master->setChunk(chunk.getText(), static_cast<int>(chunk.getLength()));
    } while (!done);
    audio.join();

    // Note-ons that wait out silent blocks start together, in phase: a few notes may sound as one loud
    // one, still far from a runaway value.
    EXPECT_TRUE(finite);
    EXPECT_LT(loudest, 64.0f);
    XjString now, expected;
    master->getChunk(now);
    restoredFrom(chunks[restores % 2])->getChunk(expected);
    EXPECT_TRUE(now.compare(expected.getText()) == 0);
}

TEST(MultiSound, AHeldBendFromMidiEventsHoldsAtEveryBlockSize)
{
    // The wheel as MIDI pitch-bend events inside the blocks: moved up over 0.1 s (an event a block), then
    // held a second with nothing more sent, then back to centre. A range of 2 semitones.
    for (int block : {256, 4096})
    {
        SCOPED_TRACE("block " + std::to_string(block));
        auto master = newMaster();
        auto& part = *static_cast<KestrinEngine*>(master->getPart(0));
        makeSinePatch(part);
        part.setParameter(2508, intToParam(2)); // "Pitch Bend Up"
        part.setParameter(2509, intToParam(2)); // "Pitch Bend Down"
        std::vector<float> left;
        OutputPairs out(block);
        // One block with the events given, then blocks until the time.
        auto play = [&](double until, int bend, int key)
        {
            for (bool first = true; first || left.size() < size_t(until * kRate); first = false)
            {
                MasterEventList events;
                if (first && key > 0) events.addMidi(0x90, key, 100, 0);
                if (first && bend >= 0) events.addMidi(0xE0, bend & 127, bend >> 7, block / 3);
                master->processEvents(events.asVstEvents());
                master->processReplacing(nullptr, out.pointers(), block);
                left.insert(left.end(), out.channel(0, 0).begin(), out.channel(0, 0).end());
            }
        };
        auto cents = [&](double from, double count, double hz)
        {
            const double f = interpolatedZeroCrossingFrequency(left, size_t(from * kRate), size_t(count * kRate), kRate);
            return 1200.0 * std::log2(f / hz);
        };
        play(0.1, -1, 57);
        for (int step = 1; step <= 4; ++step)
            play(0.1 + 0.025 * step, 8192 + 8191 * step / 4, 0);
        play(1.4, -1, 0);
        const double up = 220.0 * std::pow(2.0, 2.0 * 8191.0 / 8192.0 / 12.0);
        // The last step of the move is in the block that ends past 0.5 s at the largest size.
        for (double t = 0.6; t < 1.35; t += 0.1)
            EXPECT_NEAR(cents(t, 0.1, up), 0.0, 1.0) << "bent A3 at " << t << " s";
        play(1.6, 8192, 0);
        EXPECT_NEAR(cents(1.5, 0.1, 220.0), 0.0, 0.1) << "A3 with the wheel back at centre";
    }
}
