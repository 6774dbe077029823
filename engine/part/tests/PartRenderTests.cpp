/*
 * Plays MIDI events and parameter changes into a synth part, renders it offline and checks the
 * sound and the note list that result. The fixture builds a new part for each of its tests, queue
 * puts events in line, and the next render takes them up, with frame positions counted from the
 * start of that render. Rendered samples are appended to a vector, so several short renders can be
 * judged as one signal, by peak level or by spectrum. Tests that compare two signals use two parts
 * in equal starting states, because their samples are compared one by one.
 */
#include "engine/part/tests/TestEffectUnit.h"
#include "effects/rack/EffectTypeRegistry.h"
#include "engine/part/PartParamLayout.h"
#include "engine/part/SynthEngine.h"
#include "engine/part/tests/NoteTestPart.h"
#include "dsp/FaderTaper.h"
#include "dsp/XjAudioBuffer.h"
#include "foundation/ChoiceValues.h"
#include "foundation/testing/AllocationCounter.h"

#include <fftw3.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <random>
#include <vector>

namespace
{
constexpr float kRate = 48000.0f;

/** A part counting its sustain-pedal presses and releases. */
class TestPart : public SynthEngine
{
public:
    TestPart() : SynthEngine(nullptr, 128, kPartParameterCount, true, kModEnvelope2Base, false, 4) {}
    // Counts the call and then passes it on, so the notes are still held and let go by the base
    // class. SustainHoldsReleasedNotesUntilPedalUp relies on that.
    void sustainPedal(bool down, int makeNoise) override
    {
        (down ? presses : releases)++;
        SynthEngine::sustainPedal(down, makeNoise);
    }
    int presses = 0;
    int releases = 0;
};

// Holds one part and one output bundle for each test. The part is behind a pointer so that SetUp
// can be called again in the middle of a test to start over with a new one.
class PartRender : public ::testing::Test
{
protected:
    void SetUp() override
    {
        part = std::make_unique<TestPart>();
        part->setSampleRate(kRate);
        setUpSineLayers(*part);
        set(2508, intToParam(12)); // bend range up
        set(2509, intToParam(12)); // bend range down
        bundle.resizeAndClear(128);
    }

    void set(int id, float value) { part->setParameter(id, value); }

    // The frame is an offset into the next render, not into the whole test. It may lie beyond the
    // first 128 frames when that render is longer.
    void queue(int status, int data1, int data2, int frame)
    {
        part->queueEvent(makeMidiEvent(status, data1, data2, frame), 0, nullptr);
    }

    /** Renders frames and appends the left channel to out. */
    void render(int frames, std::vector<float>* out = nullptr) { renderPart(*part, bundle, frames, out); }

    // Largest absolute sample in [from, to), cut off at the end of x. A range outside x gives 0,
    // so a check for silence means something only if that many frames were rendered.
    static float peak(const std::vector<float>& x, size_t from, size_t to)
    {
        float p = 0.0f;
        for (size_t i = from; i < to && i < x.size(); ++i)
            p = std::max(p, std::fabs(x[i]));
        return p;
    }

    int activeNotes() const { return part->countSoundingNotes(); }

    std::unique_ptr<TestPart> part;
    XjAudioBufferStereoBundle bundle;
};

/** Magnitude spectrum of x (Hann window). */
std::vector<double> spectrum(const std::vector<float>& x)
{
    // The transform is not normalised, so magnitudes grow with n. Compare them only as ratios, or
    // between signals of the same length.
    const int n = static_cast<int>(x.size());
    std::vector<double> in(n);
    for (int i = 0; i < n; ++i)
        in[i] = x[i] * (0.5 - 0.5 * std::cos(2.0 * M_PI * i / n));
    fftw_complex* out = fftw_alloc_complex(n / 2 + 1);
    // FFTW_ESTIMATE plans without touching the arrays. A measuring plan would overwrite the
    // windowed input, which is already filled in here.
    fftw_plan plan = fftw_plan_dft_r2c_1d(n, in.data(), out, FFTW_ESTIMATE);
    fftw_execute(plan);
    std::vector<double> mag(n / 2 + 1);
    for (int k = 0; k <= n / 2; ++k)
        mag[k] = std::hypot(out[k][0], out[k][1]);
    fftw_destroy_plan(plan);
    fftw_free(out);
    return mag;
}

// Strongest bin within three of the one nearest hz. n is the length of the signal, not of mag:
// with n = 8192 a bin is 48000 / 8192 = 5.86 Hz wide, so 440 Hz falls on bin 75 and bins 72 to 78
// are searched. The margin takes in the spread of the Hann window and pitches that lie between
// bins.
double bandPeak(const std::vector<double>& mag, double hz, int n)
{
    const int k = static_cast<int>(std::lround(hz * n / kRate));
    double p = 0.0;
    for (int i = std::max(0, k - 3); i <= k + 3 && i < static_cast<int>(mag.size()); ++i)
        p = std::max(p, mag[i]);
    return p;
}
} // namespace

// 300 frames split into 128 + 128 + 44, and each pass must carry the note's sound, not just the
// first.
TEST_F(PartRender, HostBlockRendersInPassesOf128)
{
    queue(0x90, 69, 100, 0);
    std::vector<float> out;
    render(300, &out);
    ASSERT_EQ(bundle.blockCount(), 3);
    EXPECT_EQ(bundle.block(0)->frameCount, 128u);
    EXPECT_EQ(bundle.block(1)->frameCount, 128u);
    EXPECT_EQ(bundle.block(2)->frameCount, 44u);
    EXPECT_GT(peak(out, 0, 128), 0.01f);
    EXPECT_GT(peak(out, 128, 256), 0.01f);
    EXPECT_GT(peak(out, 256, 300), 0.01f);
    render(0); // one empty pass, nothing added
    EXPECT_EQ(activeNotes(), 1);
}

// Frame 200 lies in the second pass, frames 128 to 255, and the bend is taken up only where the
// next pass starts. The first 256 samples must therefore equal those of the unbent render.
TEST_F(PartRender, PitchBendAtFrame200IsHeardFrom256)
{
    TestPart reference;
    queue(0x90, 69, 100, 0);
    std::vector<float> plain, bent;
    render(512, &plain);
    // Replaces the part, so the bent note starts from the same state as the plain one. Playing it
    // on the used part would spoil the comparison of samples.
    SetUp();
    queue(0x90, 69, 100, 0);
    // The two data bytes form a 14-bit value, low byte first: 127 * 128 + 0 = 16256, almost full
    // bend upwards from the centre at 8192.
    queue(0xE0, 0, 127, 200);
    render(512, &bent);
    for (int i = 0; i < 256; ++i)
        ASSERT_FLOAT_EQ(plain[i], bent[i]) << i;
    float diff = 0.0f;
    for (int i = 256; i < 512; ++i)
        diff = std::max(diff, std::fabs(plain[i] - bent[i]));
    EXPECT_GT(diff, 0.01f);
}

// State 2 ends by itself after one silent block, and the held note is heard again without a new
// note-on. State 1 keeps the part silent for both blocks rendered under it.
TEST_F(PartRender, LoadedPatchGivesExactlyOneSilentBlock)
{
    queue(0x90, 69, 100, 0);
    render(128);
    part->setLoadingState(2);
    std::vector<float> first, second;
    render(128, &first);
    render(128, &second);
    EXPECT_EQ(peak(first, 0, 128), 0.0f);
    EXPECT_GT(peak(second, 0, 128), 0.01f);
    part->setLoadingState(1);
    std::vector<float> loading;
    render(128, &loading);
    render(128, &loading);
    EXPECT_EQ(peak(loading, 0, 256), 0.0f);
}

// Step 7 allows 8 notes, so the ninth key takes the place of the first. Each key gets its own
// block, which makes their ages distinct.
TEST_F(PartRender, NinthNoteStealsAtPolyphonyStep7)
{
    set(2496, intToParam(7));
    for (int k = 0; k < 9; ++k)
    {
        queue(0x90, 50 + k, 100, 0);
        render(128);
    }
    // A stolen note is still in the list at this point, so the notes are counted by their stolen
    // mark and not by the length of the list.
    int unstolen = 0;
    for (auto* n = part->firstSoundingNote(); n != nullptr; n = static_cast<XjLayeredNote*>(n->next))
        if (n->stolen == 0) ++unstolen;
    EXPECT_EQ(unstolen, 8);
    EXPECT_EQ(part->firstSoundingNote()->stolen, 1); // the oldest note gave way
}

// The first 0 finds the pedal already up and the second 64 finds it already down, so neither may
// count. 64 is itself enough to press the pedal.
TEST_F(PartRender, SustainValuesGiveOnePressAndOneRelease)
{
    for (int v : {0, 64, 64, 0})
        queue(0xB0, 64, v, 0);
    render(128);
    EXPECT_EQ(part->presses, 1);
    EXPECT_EQ(part->releases, 1);
}

TEST_F(PartRender, SustainHoldsReleasedNotesUntilPedalUp)
{
    queue(0xB0, 64, 127, 0);
    queue(0x90, 69, 100, 0);
    render(256);
    queue(0x80, 69, 0, 0);
    // 40 blocks are 5120 frames, about 107 ms between the note-off and the block that is listened
    // to.
    for (int i = 0; i < 40; ++i)
        render(128);
    std::vector<float> held;
    render(128, &held);
    EXPECT_GT(peak(held, 0, 128), 0.01f);
    queue(0xB0, 64, 0, 0);
    // The limit of 400 blocks, a little over one second, turns a note that never ends into a
    // failed check instead of an endless loop.
    for (int i = 0; i < 400 && activeNotes() > 0; ++i)
        render(128);
    EXPECT_EQ(activeNotes(), 0);
}

// Unlike a pitch bend, a note starts at its exact frame: 300 is 44 frames into the third pass, and
// everything before it must be exactly zero.
TEST_F(PartRender, StartDelayOf300Frames)
{
    queue(0x90, 69, 100, 300);
    std::vector<float> out;
    render(512, &out);
    EXPECT_EQ(peak(out, 0, 300), 0.0f);
    EXPECT_GT(peak(out, 300, 512), 0.01f);
}

// 0xC8 is 200. Were it cut to seven bits it would become key 72 and sound, so a count of zero
// shows that the event is dropped, not wrapped.
TEST_F(PartRender, NoteBytesAbove127AreDropped)
{
    queue(0x90, 0xC8, 100, 0);
    queue(0xA0, 0xC8, 100, 0);
    render(128);
    EXPECT_EQ(activeNotes(), 0);
}

TEST_F(PartRender, ExpressionAndMutedPartGain)
{
    queue(0xB0, 11, 64, 0);
    render(128);
    EXPECT_NEAR(part->getExpression(), 64.0f / 127.0f, 1e-6f);
    set(2499, 0.0f); // engine gain at the bottom: the part is silent
    queue(0x90, 69, 100, 0);
    std::vector<float> out;
    render(512, &out);
    EXPECT_EQ(peak(out, 0, 512), 0.0f);
}

TEST(PartRenderShared, EveryNoteOnTheSharedPathFollowsAChangeOfLayerLevel)
{
    // On the shared path the notes apply the layer levels themselves: two notes together sound as the
    // sum of each alone, through a change of layer A's level in the middle of the notes.
    auto play = [](const std::vector<int>& keys) {
        TestPart part;
        part.setSampleRate(kRate);
        setUpSineLayers(part);
        part.setParameter(2477, 1.0f);
        XjAudioBufferStereoBundle bundle;
        for (int key : keys)
            part.queueEvent(makeMidiEvent(0x90, key, 100, 0), 0, nullptr);
        std::vector<float> out;
        renderPart(part, bundle, 2048, &out);
        part.setParameter(kLayerBase + 1, 0.4f);
        renderPart(part, bundle, 160, &out); // an odd pass
        renderPart(part, bundle, 384, &out);
        return out;
    };
    // Each call builds its own part, so the three signals share no state and can be added sample
    // by sample.
    const std::vector<float> a = play({60}), b = play({67}), both = play({60, 67});
    ASSERT_EQ(both.size(), a.size());
    float largest = 0.0f;
    for (size_t i = 0; i < both.size(); ++i)
        largest = std::max(largest, std::fabs(both[i] - (a[i] + b[i])));
    EXPECT_LT(largest, 1e-5f);
    auto peakOf = [](const std::vector<float>& x, size_t from, size_t to) {
        float p = 0.0f;
        for (size_t i = from; i < to; ++i)
            p = std::max(p, std::fabs(x[i]));
        return p;
    };
    // The level changes at frame 2048, and the second window starts 256 frames later to leave the
    // change time to settle. Its 288 frames hold more than one period of key 60, about 183 frames,
    // so the true peak is in it.
    const float before = peakOf(a, 1536, 2048), after = peakOf(a, 2304, 2592);
    EXPECT_GT(before, 0.05f) << "the shared path sounds";
    // 0.75 is taken as layer A's level before the change. play does not set it, so this check
    // depends on the level the part starts with.
    EXPECT_NEAR(after / before, faderToGain(0.4f) / faderToGain(0.75f), 0.02f);
}

TEST_F(PartRender, HeldChordHasItsPitchesAndTheFilterActs)
{
    const int keys[] = {57, 64, 72};
    for (int k : keys)
        queue(0x90, k, 100, 0);
    // Keeps the onset of the notes out of the analysed signal.
    render(128);
    std::vector<float> open;
    for (int i = 0; i < 64; ++i)
        render(128, &open);
    const int n = static_cast<int>(open.size());
    const auto mag = spectrum(open);
    double strongest = 0.0;
    for (double m : mag)
        strongest = std::max(strongest, m);
    for (int k : keys)
    {
        // Equal temperament from key 69 at 440 Hz: the keys give 220, 329.6 and 523.25 Hz.
        const double hz = 440.0 * std::pow(2.0, (k - 69) / 12.0);
        EXPECT_GT(bandPeak(mag, hz, n), 0.3 * strongest) << k;
    }
    // 300 Hz is no note of the chord. Its search covers bins 48 to 54, while the nearest note,
    // 329.6 Hz, peaks near bin 56, just far enough away not to leak in.
    EXPECT_LT(bandPeak(mag, 300.0, n), 0.05 * strongest);

    // Layer A's filter module as a low-pass: the highest note loses against the lowest.
    for (int k : keys)
        queue(0x80, k, 0, 0);
    // The old notes must be gone before the filter is set, or their unfiltered tails could mix
    // into the second measurement.
    for (int i = 0; i < 100 && activeNotes() > 0; ++i)
        render(128);
    set(kLayerBase + 300, 1.0f);          // filter on
    set(kLayerBase + 312, intToParam(1)); // filter 1 on
    set(kLayerBase + 313, intToParam(1)); // filter 1 type
    set(kLayerBase + 303, 0.3f);          // cutoff
    for (int k : keys)
        queue(0x90, k, 100, 0);
    render(128);
    std::vector<float> filtered;
    for (int i = 0; i < 64; ++i)
        render(128, &filtered);
    const auto low = spectrum(filtered);
    // Each ratio is taken within one signal, so a change in overall loudness cancels out and only
    // the balance of high against low counts. n fits both spectra, as both signals are 64 * 128
    // frames long.
    const double before = bandPeak(mag, 523.25, n) / bandPeak(mag, 220.0, n);
    const double after = bandPeak(low, 523.25, n) / bandPeak(low, 220.0, n);
    EXPECT_LT(after, 0.6 * before);
}

TEST_F(PartRender, NoteOffReleasesEveryVoiceToSilence)
{
    for (int k = 48; k < 60; ++k)
        queue(0x90, k, 90, 0);
    render(1024);
    EXPECT_EQ(activeNotes(), 12);
    for (int k = 48; k < 60; ++k)
        queue(0x80, k, 0, 0);
    for (int i = 0; i < 400 && activeNotes() > 0; ++i)
        render(128);
    EXPECT_EQ(activeNotes(), 0);
    std::vector<float> out;
    render(256, &out);
    EXPECT_EQ(peak(out, 0, 256), 0.0f);
}

TEST_F(PartRender, RandomEventsLeakNoVoice)
{
    set(2496, intToParam(15));
    // The fixed seed makes a failing sequence repeatable.
    std::mt19937 rng(1234);
    bool down[128] = {};
    for (int i = 0; i < 10000; ++i)
    {
        const int key = 36 + static_cast<int>(rng() % 48);
        const int frame = static_cast<int>(rng() % 256);
        // Velocity runs from 1 to 127, because a note-on with velocity 0 means note-off in MIDI.
        // Frames are random and unsorted, so a key's note-off may carry an earlier frame than the
        // note-on queued before it in the same batch of eight.
        queue(down[key] ? 0x80 : 0x90, key, 1 + static_cast<int>(rng() % 127), frame);
        down[key] = !down[key];
        if (i % 8 == 7) render(256);
    }
    // Lets go of the keys still down, so that a note sounding after the loop below is a leaked one
    // and not a held one.
    for (int key = 0; key < 128; ++key)
        if (down[key]) queue(0x80, key, 0, 0);
    for (int i = 0; i < 1000 && activeNotes() > 0; ++i)
        render(256);
    EXPECT_EQ(activeNotes(), 0);
}

TEST_F(PartRender, SteadyStateRenderDoesNotAllocate)
{
    for (int layer = 1; layer < 4; ++layer)
        set(kLayerBase + kLayerStride * layer + 196, 1.0f);
    for (int k = 60; k < 68; ++k)
        queue(0x90, k, 100, 0);
    // Two renders before the counter exists, so that allocations made on first use are not
    // counted.
    render(512);
    render(512);
    AllocationCounter counter;
    for (int i = 0; i < 50; ++i)
    {
        // A new note, a bend and a release fall within the counted span, so queueing and handling
        // them must not allocate either. The renders get no output vector, since its growth would
        // be counted.
        if (i == 10) queue(0x90, 70, 90, 30);
        if (i == 20) queue(0xE0, 0, 80, 100);
        if (i == 30) queue(0x80, 60, 0, 0);
        render(512);
    }
    EXPECT_EQ(counter.allocations(), 0);
}

TEST_F(PartRender, SoloKeyMovesTheHeldVoice)
{
    set(2520, 1.0f); // solo on
    // Lets the solo switch take effect before a key is queued, because a change of solo kills the
    // notes at the next render.
    render(128);
    queue(0x90, 60, 100, 0);
    render(128);
    queue(0x90, 64, 100, 0);
    render(128);
    ASSERT_EQ(activeNotes(), 1);
    EXPECT_EQ(part->firstSoundingNote()->noteId, 64);
    // Key 60 is still down, so the one voice goes back to it and stays unreleased. Only letting go
    // of 60 as well releases the voice.
    queue(0x80, 64, 0, 0);
    render(128);
    EXPECT_EQ(part->firstSoundingNote()->noteId, 60);
    EXPECT_EQ(part->firstSoundingNote()->released, 0);
    queue(0x80, 60, 0, 0);
    render(128);
    EXPECT_EQ(part->firstSoundingNote()->released, 1);
}

TEST_F(PartRender, SoloSwitchAndAllNotesOffStopNotes)
{
    queue(0x90, 60, 100, 0);
    render(128);
    set(2520, 1.0f); // switching solo kills every note at the next render
    render(128);
    EXPECT_EQ(activeNotes(), 0);

    set(2520, 0.0f);
    // The switch back gets a render of its own, so that it cannot kill the note queued next.
    render(128);
    queue(0x90, 62, 100, 0);
    render(128);
    queue(0xB0, 123, 0, 64);
    render(128); // released at the controller's own frame, within this block
    EXPECT_EQ(part->firstSoundingNote()->released, 1);
    EXPECT_EQ(part->firstSoundingNote()->releaseFrame, 64);
}

TEST_F(PartRender, QueuedAuditionPlaysKey60ForFourSeconds)
{
    part->queueNote(-1, 0, -1, 100);
    render(128);
    ASSERT_EQ(activeNotes(), 1);
    EXPECT_EQ(part->firstSoundingNote()->noteId, 60);
    EXPECT_EQ(part->firstSoundingNote()->getTag(), 54);
    // 192000 / 128 = 1500 blocks. One is rendered above and 1498 in the loop, with the note still
    // held after them, so the 1500th block is the one that must release it.
    const int blocks = static_cast<int>(4.0f * kRate) / 128;
    for (int i = 0; i < blocks - 2; ++i)
    {
        render(128);
        ASSERT_EQ(activeNotes(), 1) << i;
    }
    EXPECT_EQ(part->firstSoundingNote()->released, 0);
    render(128); // the note-off is due after exactly 4 s
    ASSERT_EQ(activeNotes(), 1);
    EXPECT_EQ(part->firstSoundingNote()->released, 1);
}

// With no beat length there is no grid to move the note to, so it must start at its own frame 100.
TEST_F(PartRender, SixteenthTriggerWithoutBeatsKeepsTheEventFrame)
{
    part->setTriggerMode(1); // the transport has no beat length yet
    queue(0x90, 69, 100, 100);
    std::vector<float> out;
    render(256, &out);
    EXPECT_EQ(peak(out, 0, 100), 0.0f);
    EXPECT_GT(peak(out, 100, 256), 0.01f);
}

// The parameter acts as a trigger: it reads 0 straight after being set to 1, before any render.
// The later value of 0.4 releases the note.
TEST_F(PartRender, AuditionParameterQueuesKey60AndReadsBackZero)
{
    set(2550, 1.0f);
    EXPECT_EQ(part->getParameter(2550), 0.0f);
    render(128);
    ASSERT_EQ(activeNotes(), 1);
    EXPECT_EQ(part->firstSoundingNote()->noteId, 60);
    set(2550, 0.4f);
    render(128);
    ASSERT_EQ(activeNotes(), 1);
    EXPECT_EQ(part->firstSoundingNote()->released, 1);
}

TEST_F(PartRender, RackBlockingDelaysTheDrySignalBy32Frames)
{
    // A pass-through unit in the aux rack; blocks of 112 frames put its 32-frame chain in buffered mode.
    registerEffectType(116, "Aligner", false, TestEffectUnit::make);
    TestPart delayed;
    delayed.setSampleRate(kRate);
    setUpSineLayers(delayed);
    EffRack& aux = delayed.getAuxRack();
    // The type is looked up by its number, so it has to be registered before this call.
    aux.setUnitType(0, 116);
    aux.setSlotActive(0, true);

    XjAudioBufferStereoBundle otherBundle;
    otherBundle.resizeAndClear(128);
    std::vector<float> plain, shifted;
    queue(0x90, 69, 100, 0);
    delayed.queueEvent(makeMidiEvent(0x90, 69, 100, 0), 0, nullptr);
    for (int block = 0; block < 4; ++block)
    {
        // 112 is three chains of 32 with 16 frames left over, so block ends and chain ends do not
        // coincide.
        render(112, &plain);
        renderPart(delayed, otherBundle, 112, &shifted);
    }
    float energy = 0.0f;
    for (size_t i = 0; i + 32 < plain.size(); ++i)
    {
        ASSERT_NEAR(shifted[i + 32], plain[i], 1e-6f) << i;
        energy += plain[i] * plain[i];
    }
    for (size_t i = 0; i < 32; ++i)
        EXPECT_EQ(shifted[i], 0.0f);
    // Two silent signals would pass the comparison above as well; this shows that a note was
    // really compared.
    EXPECT_GT(energy, 1.0f);

    EXPECT_EQ(aux.getProcessingMode(), 0);
    EXPECT_EQ(delayed.getLatency(), 32) << "the dry part waits for the aux rack";

    // Whole blocks, and a reset of the racks by bypassing every effect, keep the same delay.
    delayed.setParameter(2507, 1.0f);
    renderPart(delayed, otherBundle, 128, nullptr);
    EXPECT_EQ(delayed.getLatency(), 0) << "every rack bypassed";
    delayed.setParameter(2507, 0.0f);
    renderPart(delayed, otherBundle, 128, nullptr);
    EXPECT_EQ(aux.getProcessingMode(), 0);
    EXPECT_EQ(delayed.getLatency(), 32);
}

TEST_F(PartRender, DebugDumpListsPoolNotesMetersAndFourClockSamples)
{
    queue(0x90, 60, 100, 0);
    render(128);
    char buffer[4096] = {};
    // The last byte stays outside the stream and keeps its zero, so the text is terminated even if
    // the dump fills the buffer.
    FILE* file = fmemopen(buffer, sizeof(buffer) - 1, "w");
    ASSERT_NE(file, nullptr);
    part->writeDebugDump(file, 3);
    // Closing flushes the stream, so the buffer may be read only after this.
    std::fclose(file);
    const std::string text(buffer);
    // rfind with position 0 can match only at the start, which makes this a test of the prefix.
    EXPECT_EQ(text.rfind("Engine Data 3; arpOn=0\nNotePool  1/65\n    note  ptch=60 meta=0 aux=0 rel=0 \nVU=", 0), 0u)
        << text;
    auto count = [&](const char* what)
    {
        int n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(count("VU="), 4);
    EXPECT_EQ(count(" mPLC="), 4);
    EXPECT_EQ(count("t=120.000000 mCBP="), 4);
}
