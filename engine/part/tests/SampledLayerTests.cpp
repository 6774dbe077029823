/*
 * Checks how a part turns a played key into a sampled layer: which zone is asked for, at what gain
 * and pitch, and which oscillator then plays it. The first tests swap the part's sample holders
 * for recording ones, start notes and compare the logged request with the layer start stored in
 * the note. Later tests render blocks and watch the oscillator pool, which notes borrow from and
 * return to. Parameters have to be set before the note starts, because the start reads them. The
 * last group covers when oscillators are made: in the background, on restoring a patch, or partly
 * at a quick start.
 */
#include "content/samples/SampleWaveform.h"
#include "engine/part/tests/ModulationTestPart.h"
#include "engine/part/tests/NoteTestPart.h"
#include "engine/part/tests/PartTestSupport.h"
#include "foundation/DiagnosticsLog.h"
#include "foundation/testing/AllocationCounter.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

namespace
{
constexpr float kRate = 44100.0f;

// Parameter ids are laid out per layer, so a test writes layerBase(2) + 0 for the type of layer C.
// Layers count from 0, and the index is not checked.
constexpr int layerBase(int layer)
{
    return kLayerBase + kLayerStride * layer;
}
constexpr int multisampleBase(int layer)
{
    // Each layer's sample settings take 34 ids, so those of layer 2 begin 68 after
    // kMultisampleBase.
    return kMultisampleBase + 34 * layer;
}

/** Equal-tempered frequency of a key (A4 = 440 Hz). */
float keyFrequency(int key)
{
    // Twelve keys double the frequency. Key 60 lies 9 keys below 69, which gives 440 x 2^(-9/12),
    // about 261.63 Hz.
    return 440.0f * std::pow(2.0f, static_cast<float>(key - 69) / 12.0f);
}

/** A recognisable sample address for zone j (never dereferenced). */
/** Zone j's waveform: a record without a stream, so an oscillator started with it stays silent. */
SampleWaveform* fakeWave(int j)
{
    // The array is static, so zone j has the same address on every call and the tests can compare
    // pointers. j has to stay within 0 to 7.
    static SampleWaveform waves[8];
    return &waves[j];
}

// The arguments of one findZones call, kept so that a test can check what the part asked for after
// the note has started.
struct ZoneRequest
{
    int key, velocity, instrument, slot;
    bool fallback, limitToRange, reversed;
};

/** A holder that records its zone requests and answers a fixed set of zones. */
class FakeHolder : public MultisampleWithSegues
{
public:
    SampleFileSpigot* findZones(int key, int velocity, int instrument, int*, PlayInfoCrossfadePairsPerLayer* pairs,
                                int slot, bool fallback, bool limitToRange, bool reversed) override
    {
        // The log is a fixed array, so recording a request allocates nothing, which the allocation
        // test needs. After 256 requests count stops rising and further ones are not stored, so
        // last() would keep answering the 256th.
        if (count < static_cast<int>(requests.size()))
            requests[count++] = {key, velocity, instrument, slot, fallback, limitToRange, reversed};
        // The request is logged before this check, so a call without a pair list still counts.
        if (pairs == nullptr) return nullptr;
        // The list belongs to the caller and may hold the zones of an earlier start. Without
        // clearing, the new zones would be appended behind those.
        pairs->clear();
        for (int j = 0; j < zones; ++j)
        {
            PlayInfoCrossfadePair pair;
            // A missing zone keeps its place in the list with a null waveform. With missingZone at
            // 2, zone 3 still sits at index 3 and sub-layers keep matching zones by position.
            pair.primary.waveform = j == missingZone ? nullptr : fakeWave(j);
            pairs->append(pair);
        }
        return nullptr;
    }
    // Needs at least one recorded request: with count at 0 the index would be -1.
    const ZoneRequest& last() const { return requests[count - 1]; }

    std::array<ZoneRequest, 256> requests{};
    int count = 0;
    int zones = 4;
    int missingZone = -1;
};

/** The product part with fake soundsource holders and one shared sample. */
class SampledTestPart : public ModulationTestPart
{
public:
    // One shared sample makes type 9000 the shared one and moves the types behind it by one: 9003
    // becomes index 9003 - 9000 - 1 = 2.
    SampledTestPart() { sharedSamples = 1; }
    // The background note growth calls this class's holders: it ends before any of them goes.
    ~SampledTestPart() override { stopVoiceGrowth(); }
    MultisampleWithSegues* getLayerHolder(int layer) override
    {
        return layer >= 0 && layer < 4 ? &holders[layer] : nullptr;
    }
    MultisampleWithSegues* getSoundFontHolder() override { return &fontHolder; }
    MultisampleWithSegues* getImportedSampleHolder() override { return &importedHolder; }

    FakeHolder holders[4];
    FakeHolder fontHolder;
    FakeHolder importedHolder;
};

/** Layer A plays a soundsource (the other layers are off): no key shift, key tracking on. */
class SampledLayer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        part = std::make_unique<SampledTestPart>();
        part->setSampleRate(kRate);
        for (int layer = 0; layer < 4; ++layer)
        {
            // Layer 0 gets type 10000 and is switched on, while layers 1 to 3 get type 1 and are
            // switched off. A test that needs another layer has to set both its type at offset 0
            // and its switch at offset 196.
            const int b = layerBase(layer);
            set(b + 196, layer == 0 ? 1.0f : 0.0f);
            set(b + 0, intToParam(layer == 0 ? 10000 : 1));
            set(b + 19, intToParam(2)); // key tracking
            set(b + 9, intToParam(24)); // no semitone shift
        }
        set(kLayerBase + 12, intToParam(2)); // no octave shift
        set(2496, intToParam(63));
    }

    // Values go in as the parameter's float form, so a numbered choice has to pass through
    // intToParam first, while faders and switches are written directly.
    void set(int id, float value) { part->change(id, value); }
    XjLayeredNote* start(int key, int velocity = 100, int tag = 0) { return part->startNote(key, velocity, 0, tag); }
    FakeHolder& holder(int layer = 0) { return part->holders[layer]; }
    void render(int frames) { renderPart(*part, bundle, frames); }

    std::unique_ptr<SampledTestPart> part;
    XjAudioBufferStereoBundle bundle;
};
} // namespace

//==============================================================================
TEST_F(SampledLayer, ZoneKeyIsTheNearestKeyToThePitchTimesTheTimbreFactor)
{
    // Timbre Mode 1: factor 1 - (t - 0.5) x 1.5 above the middle, (0.5 - t) x 8 + 1 below.
    struct Case
    {
        float timbre;
        int keyTrack;
        float factor;
    };
    // At 0.75 the factor is 1 - 0.25 x 1.5 = 0.625, and at 0.45 it is 0.05 x 8 + 1 = 1.4. The last
    // case sets the key tracking choice to 1 instead of 2: the factor is then 1 although the
    // timbre of 1.0 would give 0.25.
    const Case cases[] = {{0.5f, 2, 1.0f}, {1.0f, 2, 0.25f}, {0.75f, 2, 0.625f},
                          {0.0f, 2, 5.0f}, {0.45f, 2, 1.4f},  {1.0f, 1, 1.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.timbre);
        set(multisampleBase(0) + 30, intToParam(1));
        set(multisampleBase(0) + 29, c.timbre);
        set(layerBase(0) + 19, intToParam(c.keyTrack));
        EXPECT_NEAR(part->timbreFactor(0), c.factor, 1e-5f);
        XjLayeredNote* note = start(60);
        ASSERT_NE(note, nullptr);
        // The nearest equal-tempered key, found by searching the frequencies independently.
        const float target = keyFrequency(60) * c.factor;
        // Nearest is measured in Hz, not in semitones. For factor 0.25 the target is 261.63 x 0.25
        // = 65.4 Hz, which is key 36. For factor 5 it is about 1308 Hz, closer to key 88 (1318.5
        // Hz) than to key 87 (1244.5 Hz). On a tie the strict comparison keeps the lower key.
        int expected = 0;
        for (int k = 1; k < 128; ++k)
            if (std::fabs(keyFrequency(k) - target) < std::fabs(keyFrequency(expected) - target)) expected = k;
        EXPECT_EQ(holder().last().key, expected);
        EXPECT_EQ(note->layerStarts[0].key, expected);
        EXPECT_EQ(part->getLastLayerKey(), expected);
        // The oscillator plays the played pitch; only the zone moves.
        EXPECT_FLOAT_EQ(note->layerStarts[0].frequency, part->getTuningTable().frequency(60, 0.0f, 1));
        // Ends the note so that the next timbre value starts with no key held.
        part->stopNotes(1);
    }
}

TEST_F(SampledLayer, ZonesAreAskedWithLegatoModeAndTheLayerSwitches)
{
    set(2518, 1.0f);          // Use Legato
    set(2519, intToParam(0)); // Legato Interval step 0
    struct Case
    {
        int secondKey;
        bool enforce, reverse, legato;
    };
    // With interval step 0 a second key counts as legato up to one semitone away in either
    // direction: 59, 60 and 61 do, 62 and 72 do not. The two layer switches vary independently,
    // which shows that they reach the request with and without legato.
    const Case cases[] = {{61, false, false, true}, {62, false, false, false}, {59, true, false, true},
                          {60, false, true, true},  {72, true, true, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.secondKey);
        set(multisampleBase(0) + 27, c.enforce ? 1.0f : 0.0f);
        set(multisampleBase(0) + 28, c.reverse ? 1.0f : 0.0f);
        // This note is still held when the second key starts, which is what makes legato possible.
        // It is itself an ordinary start, because the previous case stopped its notes, so it asks
        // slot 0 without fallback.
        XjLayeredNote* first = start(60);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(holder().last().slot, 0);
        EXPECT_FALSE(holder().last().fallback);
        start(c.secondKey, 90);
        const ZoneRequest& r = holder().last();
        // A legato start asks for the zones of slot 2 and permits a fallback, while any other
        // start stays on slot 0 without one.
        EXPECT_EQ(r.slot, c.legato ? 2 : 0);
        EXPECT_EQ(r.fallback, c.legato);
        EXPECT_EQ(r.limitToRange, c.enforce);
        EXPECT_EQ(r.reversed, c.reverse);
        EXPECT_EQ(r.velocity, 90);
        // A legato start also asks the note it follows to fade out. Otherwise the first note
        // simply keeps sounding beside the second.
        EXPECT_EQ(first->isFadeOutRequested(), c.legato ? 1 : 0);
        part->stopNotes(1);
    }
}

TEST_F(SampledLayer, RecordedNotesGetZoneKeyVelocityAndZero)
{
    set(multisampleBase(0) + 30, intToParam(1));
    set(multisampleBase(0) + 29, 1.0f); // two octaves down
    // Started before recording is switched on, so it must not appear in the record. The same goes
    // for key 64, started after recording is switched off.
    start(50, 80);
    part->setRecordNotes(true);
    start(60, 100);
    start(72, 30);
    part->setRecordNotes(false);
    start(64, 100);
    ASSERT_EQ(part->getRecordedNoteCount(), 2);
    // The record holds the zone key, not the played one. A timbre of 1.0 gives factor 0.25, two
    // octaves or 24 keys down, so 60 becomes 36 and 72 becomes 48.
    EXPECT_EQ(part->getRecordedNote(0).key, 36);
    EXPECT_EQ(part->getRecordedNote(0).velocity, 100);
    EXPECT_EQ(part->getRecordedNote(0).spare, 0);
    EXPECT_EQ(part->getRecordedNote(1).key, 48);
    EXPECT_EQ(part->getRecordedNote(1).velocity, 30);
}

TEST_F(SampledLayer, SubLayerGainsFollowTheirFadersAndPhaseFlips)
{
    const int m = multisampleBase(0);
    // Fader taper 1.777769 x^2 up to 0.75 (unity), 4y^3 - 2y^2 + 1 above (3 at the top).
    const float positions[] = {0.75f, 1.0f, 0.5f, 0.0f};
    // The four positions cover both pieces of the taper and its ends: 1.777769 x 0.5625 is about 1
    // at 0.75, 4 - 2 + 1 = 3 at the top, about 0.444 at 0.5, and 0 at the bottom.
    const float gains[] = {1.0f, 3.0f, 1.777769f * 0.25f, 0.0f};
    for (int j = 0; j < 4; ++j)
    {
        set(m + j, positions[j]);
        set(m + 15 + j, j == 1 || j == 2 ? 1.0f : 0.0f);
    }
    set(m + 20, 0.3f); // release volume
    set(m + 23, 0.6f); // sustain/release crossfade
    set(m + 24, intToParam(2));
    XjLayeredNote* note = start(60);
    ASSERT_NE(note, nullptr);
    const SampledLayerStart& s = note->layerStarts[0];
    for (int j = 0; j < 4; ++j)
    {
        // A flipped phase shows up as a negative gain, so sub-layers 1 and 2 expect -3 and about
        // -0.444 while 0 and 3 keep their sign.
        const float expected = j == 1 || j == 2 ? -gains[j] : gains[j];
        EXPECT_NEAR(s.subLayerGains[j], expected, 1e-4f) << j;
        // The release level is the plain setting, without the fader taper, and is the same for all
        // four sub-layers whatever their own faders say.
        EXPECT_FLOAT_EQ(s.releaseLevels[j], 0.3f);
    }
    EXPECT_FLOAT_EQ(s.releaseCrossfade, 0.6f);
    EXPECT_EQ(s.releaseRule, 2);
}

TEST_F(SampledLayer, PedalNoisesPlayAtThePedalLevelMovedByTheHeldVelocity)
{
    // The pedal level passes through the same taper as the sub-layer faders: 1.777769 x 0.25 is
    // about 0.444. The checks divide by it, so what remains is the part that comes from velocity.
    const float pedal = 1.777769f * 0.5f * 0.5f; // pedal level fader at 0.5
    set(multisampleBase(0) + 21, 0.5f);
    for (int j = 0; j < 4; ++j)
        set(multisampleBase(0) + j, 1.0f); // the key's own faders do not apply to pedal noises

    XjLayeredNote* alone = start(129, 127, 54);
    ASSERT_NE(alone, nullptr);
    // Both pedal notes are started with velocity 127, so the difference between them comes from
    // the held key: about 0.355 with none held and about 1.413 with key 60 held at 127.
    const float quiet = std::pow(10.0f, -9.0f / 20.0f);
    EXPECT_NEAR(alone->layerStarts[0].subLayerGains[0] / pedal, quiet, 1e-3f); // no key held: 9 dB down
    part->stopNotes(1);

    start(60, 127);
    XjLayeredNote* loud = start(129, 127, 54);
    ASSERT_NE(loud, nullptr);
    const float up = std::pow(10.0f, 3.0f / 20.0f);
    for (int j = 0; j < 4; ++j)
        EXPECT_NEAR(loud->layerStarts[0].subLayerGains[j] / pedal, up, 1e-3f); // 3 dB up
    EXPECT_EQ(loud->layerKind[0], 3);                                      // sampled even above 127
}

TEST_F(SampledLayer, SampleStartsNeedAnActiveUnmutedSubLayerALoadedSoundAndItsZone)
{
    // The holder is given just the address of this char, so nothing reached from the test may read
    // it as an InstrumentMultisample.
    static char multisample;
    const int m = multisampleBase(0);
    // Each sub-layer meets a different condition: 0 satisfies all of them, 1 is inactive, 2 has no
    // waveform in its zone, and 3 is muted. Exactly one sample is therefore expected once a
    // multisample is set.
    holder().missingZone = 2;
    for (int j = 0; j < 4; ++j)
        set(m + 5 + j, j == 1 ? 0.0f : 1.0f); // sub-layer 1 inactive
    set(m + 10 + 3, 0.9f); // sub-layer 3 muted
    // The holder already answers zones with waveforms here, so the null samples come from the
    // empty slot 0 and not from the zone search.
    XjLayeredNote* before = start(60);
    ASSERT_NE(before, nullptr);
    for (int j = 0; j < 4; ++j)
        EXPECT_EQ(before->layerStarts[0].subLayerSamples[j], nullptr) << "no multisample in slot 0";

    holder().setMultisample(reinterpret_cast<InstrumentMultisample*>(&multisample), 0, -1, -1);
    XjLayeredNote* note = start(62);
    ASSERT_NE(note, nullptr);
    const SampledLayerStart& s = note->layerStarts[0];
    EXPECT_EQ(s.subLayerSamples[0], fakeWave(0));
    EXPECT_EQ(s.subLayerSamples[1], nullptr);
    EXPECT_EQ(s.subLayerSamples[2], nullptr);
    EXPECT_EQ(s.subLayerSamples[3], nullptr);
    // The start points at the pair list inside the note itself, so the pointer is good only as
    // long as that note exists.
    EXPECT_EQ(s.pairs, &note->layerPairs[0]);
    EXPECT_EQ(s.holder, &holder());

    // The layer's sampled oscillator starts with what the layer start chose.
    auto* osc = dynamic_cast<SampledWaveOsc*>(note->layerOsc[0]);
    ASSERT_NE(osc, nullptr);
    // The start kind tells what the oscillator is playing: 1 for zones found by a holder, 2 for
    // the shared stream, 0 once it has been stopped.
    EXPECT_EQ(osc->getStartKind(), 1);
    EXPECT_EQ(osc->getZoneStart().subLayerSamples[0], fakeWave(0));
    EXPECT_FLOAT_EQ(osc->getFrequency(), part->getTuningTable().frequency(62, 0.0f, 1));
}

TEST_F(SampledLayer, TimbreShiftTurnsOnTheTimbreStage)
{
    set(multisampleBase(0) + 30, intToParam(0)); // Timbre Mode 0: the timbre shifts the tone
    for (float t : {0.5f, 1.0f, 0.75f, 0.2f, 0.52f})
    {
        SCOPED_TRACE(t);
        set(multisampleBase(0) + 29, t);
        XjLayeredNote* note = start(60);
        ASSERT_NE(note, nullptr);
        // A half sine wave bends the setting while keeping 0, 0.5 and 1 in place. A timbre of 0.75
        // becomes (sin(45 degrees) + 1) / 2, about 0.854.
        const double s = (std::sin((2.0 * t - 1.0) * M_PI / 2.0) + 1.0) / 2.0;
        EXPECT_NEAR(note->layerStarts[0].timbreShift, s, 1e-5);
        // The stage stays off in a narrow band around the middle. Of the five values only 0.5
        // falls in it: 0.52 already gives about 0.531.
        const bool on = s <= 0.499 || s >= 0.501;
        EXPECT_EQ(note->timbreStage[0], on ? 1 : 0);
        EXPECT_EQ(note->timbreStage[1], 0);
        if (on)
        {
            // x is 1 at the middle and 0 at both ends, so the quantizer runs from 2^16 levels near
            // the middle down to 2^2 = 4 at a timbre of 1.0. Cubing x makes the resolution drop
            // quickly on leaving the middle.
            const double x = std::clamp(1.0 - std::fabs(2.0 * s - 1.0), 0.0, 1.0);
            const double levels = std::pow(2.0, 14.0 * x * x * x + 2.0);
            for (int c = 0; c < 2; ++c)
            {
                // Compared as a ratio, because the level count ranges from 4 into the thousands
                // and a fixed tolerance would suit only one end.
                EXPECT_NEAR(note->quantizers[0][c].levels / levels, 1.0, 1e-4);
                EXPECT_NEAR(note->timbreFilters[0][c].getParameter(0), 2.0 * s - 1.0, 1e-5);
                EXPECT_FLOAT_EQ(note->timbreFilters[0][c].getParameter(1), 1.0f);
                EXPECT_FLOAT_EQ(note->timbreFilters[0][c].sampleRate, kRate);
            }
        }
        part->stopNotes(1);
    }
}

TEST(SampledLayerNote, TimbreStageQuantizesThenFiltersEachChannel)
{
    auto owned = std::make_unique<XjLayeredNote>(0);
    XjLayeredNote& note = *owned;
    note.reset(0, 65);
    const float shift = 0.9f;
    note.setTimbreStage(1, shift, kRate);

    // The same chain built by hand: nearest multiple of 1 / L, then the tone filter.
    const double x = 1.0 - std::fabs(2.0 * shift - 1.0);
    // With shift 0.9, x is 0.2 and the count is 2^(14 x 0.008 + 2), about 4.32. Levels need not be
    // a whole number.
    const double levels = std::pow(2.0, 14.0 * x * x * x + 2.0);
    ToneFilter reference;
    reference.reset(kRate);
    reference.setParameter(0, 2.0f * shift - 1.0f);
    reference.setParameter(1, 1.0f);

    float left[128], right[128], expected[128];
    for (int k = 0; k < 128; ++k)
    {
        left[k] = 0.8f * std::sin(0.05f * static_cast<float>(k));
        right[k] = 0.5f * left[k];
        // Adding 0.5 before floor rounds to the nearest step. At about 4.32 levels a sample of 0.3
        // becomes 1.297, rounds to 1, and comes out as 1 / 4.32, about 0.231.
        expected[k] = static_cast<float>(std::floor(left[k] * levels + 0.5) / levels);
    }
    // The filter comes after the quantizer, as in the note. Swapping the two would give other
    // samples, because rounding is not linear.
    reference.process(expected, 128);
    note.processLayerInsert(1, left, right, 128);
    for (int k = 0; k < 128; ++k)
        ASSERT_NEAR(left[k], expected[k], 1e-4f) << k;

    // A layer without its timbre stage passes untouched, and a shift at the middle turns it off.
    float untouched[4] = {0.1f, -0.2f, 0.3f, 0.123456f};
    // One buffer can serve as both channels here because a layer without the stage writes nothing.
    // The 0.5005 used next lies inside the band from 0.499 to 0.501, so it switches the stage of
    // layer 1 off again.
    note.processLayerInsert(0, untouched, untouched, 4);
    EXPECT_FLOAT_EQ(untouched[3], 0.123456f);
    note.setTimbreStage(1, 0.5005f, kRate);
    EXPECT_EQ(note.timbreStage[1], 0);
}

TEST_F(SampledLayer, SharedSampleLayersPlayTheSharedStreamThroughAnOscillatorOfEachNote)
{
    set(layerBase(0) + 0, intToParam(1));
    set(layerBase(0) + 196, 0.0f);
    set(layerBase(2) + 0, intToParam(9000));
    set(layerBase(2) + 196, 1.0f);
    XjLayeredNote* first = start(57);
    XjLayeredNote* second = start(64);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // The cast gives null if the layer got another kind of source, so the asserts below also prove
    // that layer C plays through a sampled oscillator.
    auto* a = dynamic_cast<SampledWaveOsc*>(first->layerOsc[2]);
    auto* b = dynamic_cast<SampledWaveOsc*>(second->layerOsc[2]);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Each note owns its oscillator; both read the one shared stream at their own pitch.
    EXPECT_NE(a, b);
    EXPECT_EQ(first->layerKind[2], 7);
    EXPECT_EQ(a->getStartKind(), 2);
    EXPECT_FLOAT_EQ(a->getFrequency(), part->getTuningTable().frequency(57, 0.0f, 1));
    EXPECT_FLOAT_EQ(b->getFrequency(), part->getTuningTable().frequency(64, 0.0f, 1));
    EXPECT_FLOAT_EQ(a->sampleRate, kRate);
    ASSERT_NE(a->zoneReader(0).getSpigot(), nullptr);
    EXPECT_EQ(a->zoneReader(0).getSpigot(), b->zoneReader(0).getSpigot());
    // Type 9000 is the shared sample itself, so neither the imported samples nor the SoundFont
    // presets are searched.
    EXPECT_EQ(part->importedHolder.count, 0);
    EXPECT_EQ(part->fontHolder.count, 0);

    // The first note giving its oscillator back stops that one only.
    first->setLayerSource(2, 0, nullptr, nullptr);
    // The pool keeps the oscillator after the note gives it back, so it can still be read here.
    // The second note's oscillator has to go on playing although both use the same spigot.
    EXPECT_EQ(a->getStartKind(), 0);
    EXPECT_NE(b->zoneReader(0).getSpigot(), nullptr);
    EXPECT_EQ(b->getStartKind(), 2);
    part->stopNotes(1);
    // nextUsed walks the oscillators in use from this position, so null on the first call means
    // that both notes have returned theirs.
    int pos = 0;
    EXPECT_EQ(part->getSampledWaveOscPool().nextUsed(pos), nullptr);
}

TEST_F(SampledLayer, TheLayersVoiceMultiplierReachesItsSampledOscillator)
{
    // "Voice Multiplier Type": 0 detune unison, 1 spread voices, 2 voice multiplier or texture, 3 organ.
    const int b = layerBase(0);
    for (int type = 0; type < 4; ++type)
    {
        // Each round sets one type and expects the handles of that type alone. Pooled oscillators
        // can come back from the round before, so the null checks also catch handles that were
        // left behind.
        SCOPED_TRACE(type);
        set(b + 26, 1.0f);
        set(b + 25, intToParam(type));
        set(b + 163, intToParam(1));
        XjLayeredNote* note = start(60);
        ASSERT_NE(note, nullptr);
        auto* osc = dynamic_cast<SampledWaveOsc*>(note->layerOsc[0]);
        ASSERT_NE(osc, nullptr);
        EXPECT_TRUE(osc->hasVoiceBank());
        const SampledMultiVoiceHandles& h = osc->getMultiVoiceHandles();
        // The handle is the address of the part's own parameter target, not a copy, so the
        // oscillator sees later changes of the parameter.
        EXPECT_EQ(h.detune.voices, type == 0 ? part->findParameterTarget(b + 95) : nullptr);
        EXPECT_EQ(osc->voiceMixerSettings != nullptr, type == 1);
        EXPECT_EQ(h.multiplier.depth != nullptr, type == 2);
        if (type == 2)
        {
            EXPECT_EQ(h.multiplier.depth, part->findParameterTarget(b + 150));
            EXPECT_EQ(h.engineChoice, 1);
        }
        EXPECT_EQ(osc->getOrganValues() != nullptr, type == 3);
        part->stopNotes(1);
    }
    // With the multiplier off the oscillator plays its zones alone.
    set(b + 26, 0.0f);
    // The type is still 3 from the last round, so the missing organ values show that the switch at
    // offset 26 overrides the type.
    XjLayeredNote* note = start(60);
    ASSERT_NE(note, nullptr);
    auto* osc = dynamic_cast<SampledWaveOsc*>(note->layerOsc[0]);
    ASSERT_NE(osc, nullptr);
    EXPECT_EQ(osc->getMultiVoiceHandles().detune.voices, nullptr);
    EXPECT_EQ(osc->getMultiVoiceHandles().multiplier.depth, nullptr);
    EXPECT_EQ(osc->voiceMixerSettings, nullptr);
    EXPECT_EQ(osc->getOrganValues(), nullptr);
}

TEST_F(SampledLayer, TypesAboveTheSharedSamplesPlaySoundFontPresetsOrImportedSamples)
{
    static char font;
    set(layerBase(1) + 0, intToParam(9003));
    set(layerBase(1) + 196, 1.0f);
    // No SoundFont is set yet, so type 9003 falls to the imported samples, whose numbers count
    // from 1: index 2 becomes instrument 3.
    XjLayeredNote* imported = start(60, 70);
    ASSERT_NE(imported, nullptr);
    ASSERT_EQ(part->importedHolder.count, 1);
    EXPECT_EQ(part->importedHolder.last().instrument, 3); // 9003 - 9000 - 1 shared, counted from 1
    EXPECT_EQ(part->importedHolder.last().key, 60);
    EXPECT_EQ(part->importedHolder.last().velocity, 70);
    EXPECT_EQ(imported->layerKind[1], 6);
    EXPECT_NE(dynamic_cast<SampledWaveOsc*>(imported->layerOsc[1]), nullptr);
    part->stopNotes(1);

    // With a SoundFont set, the same type number picks a preset instead, counted from 0. The
    // imported holder's count stays at 1, which shows that it is not asked as well.
    part->fontHolder.setSoundFont(reinterpret_cast<SoundFont*>(&font));
    XjLayeredNote* preset = start(60, 70);
    ASSERT_NE(preset, nullptr);
    ASSERT_EQ(part->fontHolder.count, 1);
    EXPECT_EQ(part->fontHolder.last().instrument, 2); // preset 9003 - 9000 - 1
    EXPECT_EQ(preset->layerKind[1], 3);
    EXPECT_EQ(part->importedHolder.count, 1);
}

TEST_F(SampledLayer, KeysAboveTheKeyboardKeepTheSampledOscillatorOnly)
{
    set(layerBase(1) + 0, intToParam(1)); // layer B synthesized
    set(layerBase(1) + 196, 1.0f);
    XjLayeredNote* note = start(128, 127, 54);
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->layerKind[0], 3);
    EXPECT_NE(note->layerOsc[0], nullptr);
    // Layer B is on, yet it gets no source at all for this key: kind 0 and no oscillator. Layer A
    // keeps its sampled one.
    EXPECT_EQ(note->layerKind[1], 0);
    EXPECT_EQ(note->layerOsc[1], nullptr);
    EXPECT_EQ(holder().last().key, 128); // no zone-key search above the keyboard
}

TEST_F(SampledLayer, SampledOscillatorsReturnToThePoolAndNoteStartsDoNotAllocate)
{
    // Warm up: the first sampled note puts the oscillators into the pool.
    start(60);
    render(256);
    part->stopNotes(1);

    // Counting begins after the warm-up, since the oscillators made for the first note do
    // allocate. Three rounds of twenty notes then have to manage with what the pool already holds.
    AllocationCounter counter;
    for (int round = 0; round < 3; ++round)
    {
        for (int key = 50; key < 70; ++key)
            start(key, 100);
        render(256);
        part->stopNotes(1);
        render(128);
    }
    EXPECT_EQ(counter.allocations(), 0);
    int pos = 0;
    EXPECT_EQ(part->getSampledWaveOscPool().nextUsed(pos), nullptr);
    // The count includes idle oscillators: none is in use any more, yet all 65 stay in the pool
    // for later notes.
    EXPECT_EQ(part->getSampledWaveOscPool().getCount(), 65);
}

//==============================================================================
/** A sine on layer A, rendered once plainly and once with a fade-out requested. */
TEST(SampledLayerFadeOut, RampsToSilenceOverOneBlockThenStops)
{
    // Both parts are built by the same steps and rendered the same 128 frames, so their outputs
    // can be compared sample by sample until the fade-out is requested on one of them.
    auto makeSine = [] {
        auto part = std::make_unique<NoteTestPart>();
        part->setSampleRate(kRate);
        setUpSineLayers(*part);
        XjAudioBufferStereoBundle warm;
        renderPart(*part, warm, 128);
        return part;
    };
    auto plain = makeSine();
    auto faded = makeSine();
    XjAudioBufferStereoBundle a, b;
    std::vector<float> plainOut, fadedOut;
    ASSERT_NE(plain->startNote(69, 100, 0, 0), nullptr);
    XjLayeredNote* note = faded->startNote(69, 100, 0, 0);
    ASSERT_NE(note, nullptr);
    renderPart(*plain, a, 128, &plainOut);
    renderPart(*faded, b, 128, &fadedOut);
    // Requested between two blocks, so the ramp starts on the first frame of the next one and not
    // inside a block already rendered.
    note->requestFadeOut();
    renderPart(*plain, a, 128, &plainOut);
    renderPart(*faded, b, 128, &fadedOut);

    float peak = 0.0f;
    for (int k = 0; k < 128; ++k)
    {
        EXPECT_NEAR(fadedOut[k], plainOut[k], 1e-6f);
        // Without this peak, two silent outputs would also pass the comparison.
        peak = std::max(peak, std::fabs(plainOut[128 + k]));
        // The gain falls in a straight line from 1 at frame 0 through 0.5 at frame 64 to 1/128 at
        // frame 127, so it reaches 0 exactly where the next block begins.
        EXPECT_NEAR(fadedOut[128 + k], plainOut[128 + k] * (1.0f - static_cast<float>(k) / 128.0f), 1e-5f) << k;
    }
    EXPECT_GT(peak, 0.05f);

    renderPart(*faded, b, 128, &fadedOut);
    for (int k = 256; k < 384; ++k)
        ASSERT_EQ(fadedOut[k], 0.0f) << k;
    EXPECT_EQ(faded->countSoundingNotes(), 0);
}

TEST(SampledWaveOscBase, KeepsTheOscillatorBaseBehaviour)
{
    SampledWaveOsc osc;
    EXPECT_EQ(osc.getVoiceCount(), 10);
    EXPECT_FLOAT_EQ(osc.sampleRate, 44100.0f);
    EXPECT_EQ(osc.isReady(), 1);
    // A frequency of 5 Hz is raised to 10 Hz. The period is counted in samples: 44100 / 441 = 100.
    osc.setFrequency(5.0f);
    EXPECT_FLOAT_EQ(osc.getFrequency(), 10.0f);
    osc.setFrequency(441.0f);
    EXPECT_FLOAT_EQ(osc.period, 100.0f);

    ModTarget target;
    target.base = 0.25f;
    osc.modulationDepth = 0.005f;
    osc.setModulation(&target, 3, nullptr);
    // A depth of 0.005 is too small to switch modulation on, so the requested mode 3 is stored as
    // 0, although the dry share still follows the depth: 1 - 0.005 = 0.995. A depth of 0.5 lets
    // mode 3 through.
    EXPECT_EQ(osc.modulationMode, 0);
    EXPECT_EQ(osc.modulationOn, 0);
    EXPECT_FLOAT_EQ(osc.dryShare, 0.995f);
    EXPECT_FLOAT_EQ(osc.modulationLevel, 0.75f);
    osc.modulationDepth = 0.5f;
    osc.setModulation(&target, 3, nullptr);
    EXPECT_EQ(osc.modulationMode, 3);
    EXPECT_EQ(osc.modulationOn, 1);

    // A start on the built-in sample plays it.
    osc.startFromSharedBuffer(330.0f, 48000.0f, 0, &target);
    float left[64], right[64];
    float energy = 0.0f;
    for (int block = 0; block < 8; ++block)
    {
        osc.render(left, right, 64, 0.0f, 0.0f, 0.0f, 0, nullptr);
        for (int k = 0; k < 64; ++k)
            energy += left[k] * left[k];
        // The channels are compared at one frame of each block, which is enough to notice a left
        // and right that drift apart.
        ASSERT_EQ(left[17], right[17]);
    }
    EXPECT_GT(energy, 1.0f);
    // The oscillator keeps the pointer it was started with, so the target has to live for as long
    // as the oscillator plays.
    EXPECT_EQ(osc.getLevelTarget(), &target);
    osc.stop();
    EXPECT_EQ(osc.getStartKind(), 0);
}

//==============================================================================
namespace
{
/** A part whose only sounding layer is a sine on layer A; layer C is set up (off) for the shared sample. */
std::unique_ptr<SampledTestPart> makeSineOnlyPart()
{
    auto part = std::make_unique<SampledTestPart>();
    part->setSampleRate(kRate);
    setUpSineLayers(*part);
    XjAudioBufferStereoBundle bundle;
    renderPart(*part, bundle, 128); // applies the parameters
    return part;
}

/** A patch whose only sounding layer, C, plays the shared sample (layer A off). */
std::string sharedSampleLayerPatch()
{
    // The patch text comes from a part of its own, so the part that later reads it learns of the
    // sampled layer from the text alone.
    auto source = makeSineOnlyPart();
    source->change(layerBase(0) + 196, 0.0f);
    source->change(layerBase(2) + 196, 1.0f);
    source->change(layerBase(2) + 0, intToParam(9000));
    return writePatch(*source);
}

/** Starts key on layer C alone (layer A off) and renders blocks, counting the allocations; answers the energy. */
double playSharedSampleLayer(SampledTestPart& part, int key, long& allocations)
{
    XjAudioBufferStereoBundle bundle;
    std::vector<float> left;
    // Room for 30 blocks of 128 samples is reserved before counting starts. Otherwise the growing
    // vector would show up as allocations of the part.
    left.reserve(30 * 128);
    renderPart(part, bundle, 128);
    AllocationCounter counter;
    XjLayeredNote* note = part.startNote(key, 100, 0, 0);
    for (int b = 0; b < 30; ++b)
        renderPart(part, bundle, 128, &left);
    // Read before the checks below, so nothing they allocate can be added to the result.
    allocations = counter.allocations();
    EXPECT_NE(note, nullptr);
    if (note != nullptr)
    {
        EXPECT_NE(dynamic_cast<SampledWaveOsc*>(note->layerOsc[2]), nullptr);
    }
    double energy = 0.0;
    for (float x : left)
        energy += double(x) * double(x);
    return energy;
}
} // namespace

TEST(SampledOscillators, ALayerSwitchedToSamplesOnTheAudioThreadIsHeardOnceTheyAreMadeInTheBackground)
{
    auto part = makeSineOnlyPart();
    EXPECT_EQ(part->getSampledOscCount(), 0) << "a part without a sampled layer makes no sampled oscillators";
    {
        const AudioThreadLogScope audio;
        XjAudioBufferStereoBundle bundle;
        for (int b = 0; b < 4; ++b)
            renderPart(*part, bundle, 128);
        part->change(layerBase(0) + 196, 0.0f);
        part->change(layerBase(2) + 196, 1.0f);
        part->change(layerBase(2) + 0, intToParam(9000));
        // The oscillators are made on a pool thread while the blocks go on.
        for (int b = 0; b < 2000 && part->getSampledOscCount() < Pool::kCapacity; ++b)
        {
            renderPart(*part, bundle, 128);
            // The pause gives the pool thread time to work. The loop gives up after 2000 blocks,
            // so a growth that never finishes fails the next assertion instead of hanging the
            // test.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_EQ(part->getSampledOscCount(), Pool::kCapacity);
        // Starts at -1 so that the check for 0 passes only if the helper has really written its
        // count.
        long allocations = -1;
        EXPECT_GT(playSharedSampleLayer(*part, 57, allocations), 1.0);
        EXPECT_EQ(allocations, 0);
    }
    EXPECT_EQ(part->getSampledWaveOscPool().getCount(), Pool::kCapacity);
}

TEST(SampledOscillators, APatchRestoredWithASampledLayerPlaysItAtOnce)
{
    const std::string text = sharedSampleLayerPatch();

    auto restored = makeSineOnlyPart();
    ASSERT_EQ(restored->getSampledOscCount(), 0);
    ASSERT_TRUE(readPatchElement(*restored, text, static_cast<int>(0xdfffffff)));
    // The pool is full as soon as the patch has been read, with no block rendered and no waiting.
    // A layer switched by parameter changes has to wait for the background job instead.
    EXPECT_EQ(restored->getSampledOscCount(), Pool::kCapacity);
    const AudioThreadLogScope audio;
    long allocations = -1;
    EXPECT_GT(playSharedSampleLayer(*restored, 57, allocations), 1.0);
    EXPECT_EQ(allocations, 0);
}

TEST(SampledOscillators, AQuickStartedPartMakesTheOscillatorsOfItsFirstNotesAtOnceAndTheRestInTheBackground)
{
    // Written before quick start is switched on, so the part that produces the text is built in
    // the normal way.
    const std::string text = sharedSampleLayerPatch();

    // Started as an instance starts its parts: a few notes now, the rest held until the instance is activated,
    // and the starting document read while note making is deferred.
    SynthEngine::setQuickStart(true);
    // The quick start setting is shared by all parts, so it is on just for this constructor and is
    // reset at once. Left on, it would also change the parts built by later tests.
    auto part = std::make_unique<SampledTestPart>();
    SynthEngine::setQuickStart(false);
    part->holdVoiceGrowth(true);
    part->finishQuickStart();
    part->setNoteMakingDeferred(true);
    part->setSampleRate(kRate);
    setUpSineLayers(*part);
    ASSERT_TRUE(readPatchElement(*part, text, static_cast<int>(0xdfffffff)));
    part->setNoteMakingDeferred(false);
    // Taken while growth is still held, so the number cannot move. It has to be below the
    // capacity, or nothing would be left for the background job to make.
    const int quickNotes = part->getNotesMade();
    ASSERT_GE(quickNotes, 7);
    ASSERT_LT(quickNotes, Pool::kCapacity);
    EXPECT_EQ(part->getSampledOscCount(), quickNotes) << "one sampled layer: one oscillator for each note made";

    // Activated, the background job makes the rest while a chord of the notes made so far, struck at once,
    // plays a sampled oscillator on each note.
    part->holdVoiceGrowth(false);
    XjAudioBufferStereoBundle bundle;
    std::vector<float> left;
    left.reserve(30 * 128);
    {
        const AudioThreadLogScope audio;
        // The background job makes oscillators at the same moment, so the count has to be limited
        // to this thread. The thread is marked before the counter is created and unmarked after it
        // has been read.
        AllocationCounter::markThisThread(true);
        renderPart(*part, bundle, 128);
        // The chord's storage is allocated before the counter exists, and the keys then lie two
        // semitones apart from 48 up: 48, 50, 52 and so on.
        std::vector<XjLayeredNote*> chord(size_t(quickNotes), nullptr);
        AllocationCounter counter(true);
        for (int i = 0; i < quickNotes; ++i)
            chord[size_t(i)] = part->startNote(48 + 2 * i, 100, 0, 0);
        for (int b = 0; b < 30; ++b)
            renderPart(*part, bundle, 128, &left);
        EXPECT_EQ(counter.allocations(), 0);
        AllocationCounter::markThisThread(false);
        for (int i = 0; i < quickNotes; ++i)
        {
            ASSERT_NE(chord[size_t(i)], nullptr) << i;
            EXPECT_NE(dynamic_cast<SampledWaveOsc*>(chord[size_t(i)]->layerOsc[2]), nullptr) << i;
        }
    }
    double energy = 0.0;
    for (float x : left)
        energy += double(x) * double(x);
    EXPECT_GT(energy, 1.0);

    // No blocks are rendered while waiting, so the job has to finish without the audio side. The
    // deadline turns a job that never finishes into a failed check.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (part->getSampledOscCount() < Pool::kCapacity && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(part->getSampledOscCount(), Pool::kCapacity);
}
