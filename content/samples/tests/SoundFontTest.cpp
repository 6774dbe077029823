/*
 * Checks reading SoundFont files, playing their zones and keeping a library of them with its cache
 * on disk. Fonts are made in memory with the small builders, written to a TempFolder and loaded.
 * What was read is then compared as text with an independent reader, or rendered by renderZone and
 * compared sample by sample with ramps and sines whose values are known. The library tests
 * construct SoundFontLibrary again over the same folder and cache, because the first construction
 * writes the cache and later ones either use it or replace it. The thread tests use a named pipe
 * to hold a background build at a known point.
 */
#include "SoundFontTestSupport.h"

#include "content/samples/MultisampleWithSegues.h"
#include "content/samples/SampleFileSpigotClone.h"
#include "content/samples/SoundFontLibrary.h"
#include "content/samples/SpigotReadScope.h"
#include "dsp/FastMath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace sf2test;
using sampletest::TempFolder;

namespace
{
const char* const kDebianFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";

std::string clean(const char* text)
{
    std::string out;
    for (const char* p = text; *p != 0; ++p)
        out += (*p >= 32 && *p < 127) ? *p : '?';
    return out;
}

/** The lines the independent reader prints, from what our reader kept. */
std::string dump(SoundFont& font)
{
    std::ostringstream out;
    char line[256];
    XjString name;
    for (int i = 0; i < font.getInstrumentCount(); ++i)
    {
        const SoundFontInstrument* instrument = font.instrumentAt(i);
        out << "I " << clean(font.instrumentName(i, name)) << " " << instrument->zoneCount << "\n";
        for (int z = 0; z < instrument->zoneCount; ++z)
        {
            const SoundFontZone& zone = instrument->zones[z];
            // The Z line holds the zone's own settings, such as the root key override, while the P
            // line below holds the values resolved for playing. A mismatch thus tells whether the
            // parsing or the resolving went wrong.
            std::snprintf(line, sizeof(line), "Z %d %d %d %d %d %d %d %d %d %d %d %d\n", zone.keyLow, zone.keyHigh,
                          zone.velocityLow, zone.velocityHigh, zone.sampleIndex, zone.rootKeyOverride,
                          zone.coarseTune, zone.fineTune, zone.scaleTuning, zone.loopStartOffset,
                          zone.loopEndOffset, zone.sampleModes);
            out << line;
            // A zone without a stream has no P values to compare, and leaving here also keeps
            // zone.wave from being followed below.
            if (zone.stream == nullptr)
            {
                out << "P none\n";
                continue;
            }
            // A zone that plays its wave alone points at the spigot inside that wave. Any other
            // stream is one joined from two waves, so comparing addresses is enough to tell them
            // apart.
            const bool mono = zone.stream == &zone.wave->spigot;
            std::snprintf(line, sizeof(line), "P %d %d %d %d %d %s\n", zone.rootKey, zone.tuneCents,
                          zone.loopStart, zone.loopEnd, int(zone.loopMode), mono ? "mono" : "stereo");
            out << line;
        }
    }
    for (int w = 0; w < font.getWaveCount(); ++w)
    {
        const SoundFontWave* wave = font.waveAt(w);
        std::snprintf(line, sizeof(line), "W %s %d %d %d %d %d %d %d %d\n", clean(wave->name).c_str(),
                      wave->frames, wave->loopStart, wave->loopEnd, wave->rootKey, wave->sampleRate,
                      wave->pitchCorrection, wave->sampleType, wave->link);
        out << line;
    }
    return out.str();
}

// The capture merges error output into the text and does not look at the exit status, so a script
// that fails shows up as a text that differs. The paths stand in single quotes and so must not
// contain one.
std::string independentDump(const std::string& path)
{
    const std::string script = std::string(NIMBRA_TEST_DATA_DIR) + "/sf2_dump.py";
    return sampletest::capture("python3 '" + script + "' '" + path + "'");
}

/** What a reader of a zone's stream played: both channels, and whether the sample ended. */
struct Played
{
    // Both channels grow together in blocks of 128, so their sizes stay equal.
    std::vector<float> left;
    std::vector<float> right;
    bool ended = false;
};

/**
    Renders up to frames of a zone for a key as a layer plays it: a reader of the zone's
    stream at the zone's pitch for the key and with the zone's loop, without fade.
*/
Played renderZone(const SoundFontZone& zone, int key, int frames, float outputRate)
{
    SampleFileSpigotClone clone;
    Played out;
    const float hz = noteToHzFromReference(key, 440.0f);
    if (clone.attach(zone.stream, hz, outputRate, 0) == 0) return out;
    // The reader's step per output frame is hz x incrementPerHz, and hz cancels out: what remains
    // is sample rate / output rate x the zone's pitch ratio. At 22050 for both rates and a ratio
    // of 1 the step is 1, so output frame n is sample frame n. At 28160 into 44100 it is about
    // 0.6385.
    clone.incrementPerHz = float(zone.stream->sampleRate / outputRate / (hz / zone.pitchRatio(key)));
    clone.increment = double(hz) * double(clone.incrementPerHz);
    int32_t loopStart = 0;
    int32_t loopEnd = 0;
    // readerLoop gives the end as the last frame inside the loop, while the zone's own loopEnd is
    // the frame after it. Passing the zone's value here would make the loop one frame too long.
    zone.readerLoop(loopStart, loopEnd);
    clone.loopStart = uint32_t(loopStart);
    clone.loopEnd = uint32_t(loopEnd);
    clone.restart(0.0f, 0, 1);
    float left[128];
    float right[128];
    // Whole blocks are appended, so the result is rounded up to a multiple of 128: asking for 200
    // frames gives 256, and 22050 gives 22144.
    while (int(out.left.size()) < frames && !out.ended)
    {
        SpigotReadScope scope;
        // A return of 1 means that the sample had already ended and the block is thrown away. A
        // sample of 64 frames played once therefore gives one block of 128, its rest silent, and
        // ended is set by the second call.
        out.ended = clone.render(left, right, 128, 0, nullptr, 0, 1.0f, 1.0f) == 1;
        if (out.ended) break;
        out.left.insert(out.left.end(), left, left + 128);
        out.right.insert(out.right.end(), right, right + 128);
    }
    clone.detach();
    return out;
}

/** The zone of an instrument of that name for key and velocity, or null. */
const SoundFontZone* zoneOf(const SoundFont& font, const char* instrument, int key, int velocity = 100)
{
    // Gives null both when no instrument has the name and when the instrument has no zone for the
    // key and velocity, so callers check the result before using it.
    XjString name;
    for (int i = 0; i < font.getInstrumentCount(); ++i)
        if (std::strcmp(font.instrumentName(i, name), instrument) == 0) return font.findInstrumentZone(i, key, velocity);
    return nullptr;
}

/** The frequency of a sine from its rising zero crossings (interpolated). */
double sineFrequency(const std::vector<float>& samples, double rate)
{
    // Counts crossings from below zero to zero or above, and places each by a straight line
    // between its two samples: -1 followed by 3 crosses a quarter of the way along. N crossings
    // enclose N - 1 cycles, so three crossings spread over 200 samples at 44100 give 2 x 44100 /
    // 200 = 441 Hz. With fewer than two there is no full cycle and the answer is 0.
    double first = -1.0;
    double last = -1.0;
    int crossings = 0;
    for (size_t i = 1; i < samples.size(); ++i)
        if (samples[i - 1] < 0.0f && samples[i] >= 0.0f)
        {
            const double at = double(i - 1) + double(samples[i - 1]) / double(samples[i - 1] - samples[i]);
            if (first < 0.0) first = at;
            last = at;
            ++crossings;
        }
    return crossings > 1 ? double(crossings - 1) * rate / (last - first) : 0.0;
}

// One 16-bit step is 1/32768, about 3.05e-5. The tolerance of 2e-5 used with this is smaller, so a
// value off by a single step fails.
float value16(int v) { return float(v) / 32768.0f; }
} // namespace

//==============================================================================
TEST(SoundFontRead, DebianFontReadsAsAnIndependentReaderReadsIt)
{
    ASSERT_TRUE(std::filesystem::exists(kDebianFont))
        << kDebianFont << " is missing: install the package timgm6mb-soundfont (scripts/test.sh installs it)";
    ASSERT_TRUE(sampletest::haveTool("python3")) << "python3 is needed for the independent reader";
    SoundFont font;
    ASSERT_TRUE(font.load(kDebianFont, kSpigotWhole));
    const std::string expected = independentDump(kDebianFont);
    // Without this check, two empty texts would compare equal below and the test would prove
    // nothing.
    ASSERT_GT(expected.size(), 1000u) << "the independent reader printed too little";
    EXPECT_GT(font.getInstrumentCount(), 100);
    EXPECT_EQ(dump(font), expected);

    // Every zone with a wave plays from an open stream of the wave's length, its loop inside it.
    for (int i = 0; i < font.getInstrumentCount(); ++i)
        for (int z = 0; z < font.instrumentAt(i)->zoneCount; ++z)
        {
            const SoundFontZone& zone = font.instrumentAt(i)->zones[z];
            if (zone.wave == nullptr) continue;
            ASSERT_NE(zone.stream, nullptr);
            ASSERT_TRUE(zone.stream->isOpen());
            ASSERT_EQ(int(zone.stream->getFrameCount()), zone.wave->frames);
            int32_t loopStart = 0;
            int32_t loopEnd = 0;
            // The loop is checked as the reader gets it, with its end inside the loop, so the end
            // has to be strictly less than the frame count.
            zone.readerLoop(loopStart, loopEnd);
            ASSERT_LE(0, loopStart);
            ASSERT_LE(loopStart, loopEnd);
            ASSERT_LT(loopEnd, zone.wave->frames);
        }
}

TEST(SoundFontRead, SmallFontZonesPairsAndRepeatedInstruments)
{
    TempFolder temp;
    // The same font is read with and without the additional low bytes. The 24-bit form is compared
    // with the independent reader only, and the plain form is then examined zone by zone.
    Font with24Bit = smallFont();
    with24Bit.with24Bit = true;
    const std::string path24 = writeFont(temp, "small24.sf2", with24Bit.bytes());
    SoundFont font24;
    ASSERT_TRUE(font24.load(path24.c_str(), kSpigotWhole));
    EXPECT_EQ(dump(font24), independentDump(path24)) << "a sample-data list with 24-bit low bytes";

    const std::string path = writeFont(temp, "small.sf2", smallFont().bytes());
    SoundFont font;
    ASSERT_TRUE(font.load(path.c_str(), kSpigotWhole));
    EXPECT_EQ(dump(font), independentDump(path));

    ASSERT_EQ(font.getInstrumentCount(), 2) << "Copy repeats Plain zone by zone and is dropped";
    XjString name;
    EXPECT_STREQ(font.instrumentName(1, name), "Plain");
    // Two instruments are left, so index 2 is past the end and must give an empty name and not a
    // null pointer. A zone asked of instrument 5 gives null instead.
    EXPECT_STREQ(font.instrumentName(2, name), "");
    // Key 40 selects wave 0, and key 72 selects wave 1 or wave 2 by velocity, 64 against 110. Both
    // the key and the velocity ranges must therefore take part in the choice.
    EXPECT_EQ(font.findInstrumentZone(0, 40, 64)->wave, font.waveAt(0));
    EXPECT_EQ(font.findInstrumentZone(0, 72, 64)->wave, font.waveAt(1));
    EXPECT_EQ(font.findInstrumentZone(0, 72, 110)->wave, font.waveAt(2));
    EXPECT_EQ(font.findInstrumentZone(0, 72, 110)->rootKey, 70) << "the zone's root key replaces the header's";
    EXPECT_EQ(font.waveAt(2)->rootKey, 72) << "the shared wave keeps the header's";
    EXPECT_EQ(font.findInstrumentZone(5, 60, 64), nullptr);

    // The linked samples of different velocity zones never sound together: each plays alone.
    EXPECT_EQ(font.waveAt(1)->link, 2);
    EXPECT_EQ(font.waveAt(2)->link, 1);
    EXPECT_EQ(font.findInstrumentZone(0, 72, 64)->stream, &font.waveAt(1)->spigot);
    EXPECT_EQ(font.findInstrumentZone(0, 72, 110)->stream, &font.waveAt(2)->spigot);

    // A zone without sample modes plays once.
    EXPECT_EQ(font.findInstrumentZone(1, 60, 64)->loopMode, kSoundFontNoLoop);
}

TEST(SoundFontRead, LoopEndIsTheFirstFrameAfterTheLoop)
{
    // Sample frames hold 100, 110, 120 ...: the rendered values show which frames play.
    for (uint32_t loopEnd : {40u, 64u})
    {
        SCOPED_TRACE(loopEnd);
        Font made;
        // The loop starts at frame 8. An end of 40 lies inside the 64 frames, and an end of 64
        // equals the sample's length, where the frame after the loop is no longer part of the
        // sample.
        made.samples.push_back({"Ramp", ramp(64), 8, loopEnd, 60});
        made.instruments.push_back({"Looped", {Zone().sample(0).gen(54, 1)}});
        TempFolder temp;
        const std::string path = writeFont(temp, "loop.sf2", made.bytes());
        SoundFont font;
        ASSERT_TRUE(font.load(path.c_str(), kSpigotWhole));
        const SoundFontZone* zone = font.findInstrumentZone(0, 60, 100);
        ASSERT_NE(zone, nullptr);
        EXPECT_EQ(zone->loopEnd, int(loopEnd));
        int32_t readerStart = 0;
        int32_t readerEnd = 0;
        zone->readerLoop(readerStart, readerEnd);
        EXPECT_EQ(readerEnd, int(loopEnd) - 1) << "a reader's loop end is the last looped frame";

        // Key 60 is the sample's root key and the output rate matches its own, so each output
        // frame is one sample frame and can be compared without resampling.
        const std::vector<float> played = renderZone(*zone, 60, 200, 22050.0f).left;
        ASSERT_GE(played.size(), 200u);
        const int length = int(loopEnd) - 8;
        for (int f = 0; f < 200; ++f)
        {
            // Before the loop end the frames run straight through, and after it they repeat from
            // frame 8. With an end of 40 the length is 32, so output frame 40 is sample frame 8
            // and output frame 45 is frame 13.
            const int frame = f < int(loopEnd) ? f : 8 + (f - 8) % length;
            ASSERT_NEAR(played[size_t(f)], value16(100 + frame * 10), 2e-5) << "output frame " << f;
        }
    }
}

TEST(SoundFontRead, LayerHolderPlaysTheSoundFontsZones)
{
    TempFolder temp;
    SoundFont font;
    ASSERT_TRUE(font.load(writeFont(temp, "small.sf2", smallFont().bytes()).c_str(), kSpigotWhole));
    // The holder keeps a pointer to the font. Being declared after it, the holder is destroyed
    // first.
    MultisampleWithSegues holder;
    holder.setSoundFont(&font);
    // The third argument picks the instrument within the font: 0 and 1 lead to the streams of
    // waves 1 and 3, and 7, which the font does not have, gives null.
    EXPECT_EQ(holder.findZones(72, 64, 0, nullptr, nullptr, 0, false, true, false), &font.waveAt(1)->spigot);
    EXPECT_EQ(holder.findZones(60, 64, 1, nullptr, nullptr, 0, false, true, false), &font.waveAt(3)->spigot);
    EXPECT_EQ(holder.findZones(60, 64, 7, nullptr, nullptr, 0, false, true, false), nullptr);
}

//==============================================================================
namespace
{
/** A sine of 64 frames a cycle at 28,160 Hz: 440 Hz at its own rate, looped over whole cycles. */
Sample sine(const char* name, uint8_t rootKey, int8_t correction = 0)
{
    // The 6400 frames are 100 cycles, and the loop from 64 to 6400 covers 99 whole ones. The jump
    // back thus lands on the same phase, and sineFrequency sees no irregular crossing however
    // often the loop runs.
    std::vector<int16_t> data;
    for (int f = 0; f < 6400; ++f)
        data.push_back(int16_t(std::lround(16000.0 * std::sin(2.0 * M_PI * f / 64.0))));
    Sample sample{name, data, 64, 6400, rootKey};
    sample.rate = 28160;
    sample.correction = correction;
    return sample;
}
} // namespace

TEST(SoundFontPlay, EachZonePlaysAtItsOwnRootKeyAndTuning)
{
    Font made;
    made.samples.push_back(sine("Sine", 69));
    made.samples.push_back(sine("Corrected", 60, -20));
    // In these zones generator 51 tunes in semitones, 52 in cents, 56 sets the cents per key, 58
    // replaces the root key and 54 with value 1 turns on the loop, as the expected cents further
    // down show.
    made.instruments.push_back({"Flat", {Zone().sample(0).gen(52, -50).gen(54, 1)}});
    made.instruments.push_back({"Coarse", {Zone().sample(0).gen(51, 3).gen(54, 1)}});
    // Two zones share the sample that Flat and Coarse play, each with its own root key and tune.
    made.instruments.push_back({"Shared",
                                {Zone().keys(0, 59).sample(0).gen(58, 48).gen(54, 1),
                                 Zone().keys(60, 127).sample(0).gen(58, 72).gen(52, 10).gen(54, 1)}});
    made.instruments.push_back({"Corrected", {Zone().sample(1).gen(54, 1)}});
    // A global zone lends its tuning to the zones that do not set their own.
    made.instruments.push_back({"Global",
                                {Zone().gen(51, -1).gen(52, 25), Zone().keys(0, 63).sample(0).gen(54, 1),
                                 Zone().keys(64, 127).sample(0).gen(52, 0).gen(54, 1)}});
    made.instruments.push_back({"Half", {Zone().sample(0).gen(56, 50).gen(54, 1)}});
    TempFolder temp;
    SoundFont font;
    ASSERT_TRUE(font.load(writeFont(temp, "tuned.sf2", made.bytes()).c_str(), kSpigotWhole));

    struct Case
    {
        const char* instrument;
        int key;
        /** Cents from 440 Hz: (key - root) x cents per key + tune. */
        double cents;
    };
    // Worked through: Flat at 57 is (57 - 69) x 100 - 50 = -1250. Shared at 50 uses its zone's
    // root 48, giving +200, while at 70 the other zone's root 72 gives -200 + 10. Global at 60 is
    // -900 - 100 + 25 = -975; at 69 the zone's own fine tune of 0 replaces the lent 25 and leaves
    // the semitone, -100. Half at 81 is 12 x 50 = 600.
    const Case cases[] = {
        {"Flat", 69, -50},          {"Flat", 57, -1250},        {"Coarse", 69, 300},
        {"Shared", 50, 200},        {"Shared", 70, -200 + 10},  {"Corrected", 62, 200 - 20},
        {"Global", 60, -900 - 75},  {"Global", 69, -100},       {"Half", 81, 600},
        {"Half", 69, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.instrument) + " key " + std::to_string(c.key));
        const SoundFontZone* zone = zoneOf(font, c.instrument, c.key);
        ASSERT_NE(zone, nullptr);
        const Played played = renderZone(*zone, c.key, 22050, 44100.0f);
        // The 22050 frames asked for are rounded up to 173 blocks of 128. An unrooted stop at the
        // sample's end would leave fewer, since this much output at the original pitch uses about
        // 14140 source frames of a sample of 6400.
        ASSERT_EQ(played.left.size(), 22144u) << "a looped zone plays on";
        // 1200 cents make an octave, so 300 cents above 440 Hz is 440 x 2^0.25, about 523.25 Hz.
        const double expected = 440.0 * std::exp2(c.cents / 1200.0);
        EXPECT_NEAR(sineFrequency(played.left, 44100.0), expected, expected * 0.0003); // half a cent
    }
}

TEST(SoundFontPlay, KeysAndVelocitiesOutsideEveryZoneAreSilent)
{
    Font made;
    made.samples.push_back(sine("Sine", 69));
    made.instruments.push_back({"Narrow", {Zone().keys(60, 64).velocities(20, 127).sample(0).gen(54, 1)}});
    TempFolder temp;
    SoundFont font;
    ASSERT_TRUE(font.load(writeFont(temp, "narrow.sf2", made.bytes()).c_str(), kSpigotWhole));
    // Both ends of a range belong to it: key 60, key 64 and velocity 20 find the zone, while 59,
    // 65 and 19 just miss it.
    EXPECT_NE(font.findInstrumentZone(0, 60, 100), nullptr);
    EXPECT_NE(font.findInstrumentZone(0, 64, 20), nullptr);
    EXPECT_EQ(font.findInstrumentZone(0, 59, 100), nullptr);
    EXPECT_EQ(font.findInstrumentZone(0, 65, 100), nullptr);
    EXPECT_EQ(font.findInstrumentZone(0, 62, 19), nullptr);
}

TEST(SoundFontPlay, SampleModesAndInvalidLoopsDecideHowAZoneEnds)
{
    struct Case
    {
        const char* what;
        Zone zone;
        SoundFontLoopMode mode;
    };
    // The ramp of 64 frames loops from 8 to 40 (end exclusive) unless the zone says otherwise.
    const Case cases[] = {
        {"modes 0", Zone().sample(0), kSoundFontNoLoop},
        {"modes 1", Zone().sample(0).gen(54, 1), kSoundFontLoopAlways},
        {"modes 2", Zone().sample(0).gen(54, 2), kSoundFontNoLoop},
        {"modes 3", Zone().sample(0).gen(54, 3), kSoundFontLoopUntilRelease},
        {"loop end past the sample", Zone().sample(0).gen(54, 1).gen(3, 30), kSoundFontNoLoop},
        {"loop start after its end", Zone().sample(0).gen(54, 1).gen(2, 40), kSoundFontNoLoop},
        {"loop start before the sample", Zone().sample(0).gen(54, 1).gen(2, -9), kSoundFontNoLoop},
        {"loop end offset alone", Zone().sample(0).gen(54, 1).gen(3, 8), kSoundFontLoopAlways},
    };
    // The offsets add to the loop of 8 to 40. An end offset of 30 gives 70, past the 64 frames; a
    // start offset of 40 gives 48, after the end; a start offset of -9 gives -1. Each of these
    // turns the loop off but keeps the zone sounding. An end offset of 8 gives 48, which is still
    // inside, so that loop stays.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Font made;
        made.samples.push_back({"Ramp", ramp(64), 8, 40, 60});
        made.instruments.push_back({"One", {c.zone}});
        TempFolder temp;
        SoundFont font;
        ASSERT_TRUE(font.load(writeFont(temp, "modes.sf2", made.bytes()).c_str(), kSpigotWhole));
        const SoundFontZone* zone = font.findInstrumentZone(0, 60, 100);
        ASSERT_NE(zone, nullptr) << "every zone sounds";
        EXPECT_EQ(zone->loopMode, c.mode);
        const Played played = renderZone(*zone, 60, 512, 22050.0f);
        ASSERT_GE(played.left.size(), 64u);
        // The first 40 frames are the same in all eight cases, because a loop that is kept ends at
        // 40 or 48 and a loop that is refused plays straight on.
        for (int f = 0; f < 40; ++f)
            ASSERT_NEAR(played.left[size_t(f)], value16(100 + f * 10), 2e-5) << "frame " << f;
        if (c.mode == kSoundFontNoLoop)
        {
            // Once through, every frame, then the end.
            EXPECT_TRUE(played.ended);
            // The 64 frames fit into the first block, and the second call reports the end without
            // adding anything.
            EXPECT_EQ(played.left.size(), 128u);
            EXPECT_NEAR(played.left[63], value16(730), 2e-5);
            // The rate's rounding may hold the last frame one more output frame.
            for (size_t f = 65; f < played.left.size(); ++f)
                ASSERT_EQ(played.left[f], 0.0f) << "frame " << f;
        }
        else
        {
            // Nothing here releases the note, so a zone that loops until release keeps sounding
            // just like one that always loops.
            EXPECT_FALSE(played.ended);
            EXPECT_EQ(played.left.size(), 512u);
            // With the loop at 8 to 40, output frame 40 must hold frame 8 again, 100 + 80 = 180.
            // In the case with the end offset the same value is due at output frame 48.
            EXPECT_NEAR(played.left[size_t(zone->loopEnd)], value16(100 + zone->loopStart * 10), 2e-5)
                << "the frame after the loop is its start";
        }
    }
}

TEST(SoundFontPlay, StereoZonesPlayBothChannelsOfTheirPair)
{
    Font made;
    // Links as some fonts write them (0, naming neither): the zones make the pair.
    made.samples.push_back({"Mono", ramp(16, 3000)});
    // The sample Mono takes index 0 and no zone plays it, so a link of 0 names a sample outside
    // the pair. The right side comes first in both the sample list and the zones, so the channels
    // cannot come out correctly by order alone.
    made.samples.push_back({"Pad R", ramp(32, -500), 4, 20, 60, 0, 2});
    made.samples.push_back({"Pad L", ramp(32, 500), 4, 20, 60, 0, 4});
    // Pad has two zones over the same keys, which makes a stereo pair. Left alone lacks the other
    // side, and in Split the two sides cover different keys, so there each sample plays alone in
    // both channels.
    made.instruments.push_back({"Pad", {Zone().sample(1).gen(54, 1), Zone().sample(2).gen(54, 1)}});
    made.instruments.push_back({"Left alone", {Zone().sample(2).gen(54, 1)}});
    made.instruments.push_back(
        {"Split", {Zone().keys(0, 59).sample(1).gen(54, 1), Zone().keys(60, 127).sample(2).gen(54, 1)}});
    TempFolder temp;
    SoundFont font;
    ASSERT_TRUE(font.load(writeFont(temp, "stereo.sf2", made.bytes()).c_str(), kSpigotWhole));

    struct Case
    {
        const char* instrument;
        int key;
        int left;
        int right;
    };
    const Case cases[] = {
        {"Pad", 60, 500, -500}, {"Left alone", 60, 500, 500}, {"Split", 40, -500, -500}, {"Split", 60, 500, 500}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.instrument) + " key " + std::to_string(c.key));
        const SoundFontZone* zone = zoneOf(font, c.instrument, c.key);
        ASSERT_NE(zone, nullptr);
        // The zone is chosen by c.key but rendered at the root key 60, so the zone found for key
        // 40 also plays one sample frame per output frame.
        const Played played = renderZone(*zone, 60, 128, 22050.0f);
        ASSERT_GE(played.left.size(), 20u);
        // The loop ends at frame 20, so the comparison stops before any frame repeats.
        for (int f = 0; f < 20; ++f)
        {
            ASSERT_NEAR(played.left[size_t(f)], value16(c.left + f * 10), 2e-5) << "frame " << f;
            ASSERT_NEAR(played.right[size_t(f)], value16(c.right + f * 10), 2e-5) << "frame " << f;
        }
    }
}

TEST(SoundFontRead, OnlyInstrumentsThatRepeatAnotherGeneratorForGeneratorAreDropped)
{
    Font made;
    made.samples.push_back({"A", ramp(16)});
    made.samples.push_back({"B", ramp(16, 500)});
    // The instruments that follow vary this pair of zones by a key split, a velocity range, a
    // tuning or an envelope time, and one such difference must be enough to keep an instrument.
    // Slow piano differs in generator 34 alone, which is not among the fields dump prints, so
    // comparing those fields would wrongly drop it.
    const std::vector<Zone> piano = {Zone().keys(0, 63).sample(0), Zone().keys(64, 127).sample(1)};
    made.instruments.push_back({"Piano", piano});
    made.instruments.push_back({"Other keys", {Zone().keys(0, 59).sample(0), Zone().keys(60, 127).sample(1)}});
    made.instruments.push_back(
        {"Other velocities", {Zone().keys(0, 63).sample(0), Zone().keys(64, 127).velocities(0, 90).sample(1)}});
    made.instruments.push_back({"Tuned", {Zone().keys(0, 63).sample(0).gen(52, 7), Zone().keys(64, 127).sample(1)}});
    made.instruments.push_back(
        {"Slow piano", {Zone().keys(0, 63).sample(0).gen(34, 1200), Zone().keys(64, 127).sample(1)}});
    // The same generators in another order: a repeat.
    made.instruments.push_back({"Piano copy", {Zone().sample(0).keys(0, 63), Zone().sample(1).keys(64, 127)}});
    TempFolder temp;
    SoundFont font;
    ASSERT_TRUE(font.load(writeFont(temp, "cull.sf2", made.bytes()).c_str(), kSpigotWhole));
    std::vector<std::string> names;
    XjString name;
    for (int i = 0; i < font.getInstrumentCount(); ++i)
        names.push_back(font.instrumentName(i, name));
    EXPECT_EQ(names,
              (std::vector<std::string>{"Piano", "Other keys", "Other velocities", "Tuned", "Slow piano"}));
}

//==============================================================================
namespace
{
// One kind of damage: what names it in the trace, and damage edits a copy of a good font in place.
struct Hostile
{
    const char* what;
    std::function<void(std::vector<unsigned char>&)> damage;
};

/** Loads and dumps must end; every zone's wave lies in the table; every open spigot renders inside its data. */
void loadAndPlay(const std::string& path)
{
    SoundFont font;
    // The result is not checked, because a damaged file may be refused or read in part. A refused
    // font simply has to leave a state that the calls below can walk through.
    font.load(path.c_str(), kSpigotWhole);
    // The dump is thrown away; what counts is that it runs to its end on whatever the load left
    // behind. The pointer closes the stream also when an ASSERT leaves early.
    std::unique_ptr<FILE, int (*)(FILE*)> diagnostics(std::fopen("/dev/null", "w"), &std::fclose);
    font.dump(diagnostics.get());
    ASSERT_LE(font.getWaveCount(), SoundFont::kMaxWaves);
    for (int i = 0; i < font.getInstrumentCount(); ++i)
    {
        const SoundFontInstrument* instrument = font.instrumentAt(i);
        ASSERT_GE(instrument->zoneCount, 1);
        ASSERT_LE(instrument->zoneCount, 1023);
        // Key 200 lies above the MIDI range of 127, so the lookup has to cope with it too, either
        // with null or with a zone that can be rendered.
        for (int key : {0, 60, 127, 200})
            for (int velocity : {0, 64, 127})
            {
                const SoundFontZone* zone = font.findInstrumentZone(i, key, velocity);
                if (zone == nullptr) continue;
                ASSERT_TRUE(zone->stream->isOpen());
                int32_t loopStart = 0;
                int32_t loopEnd = 0;
                zone->readerLoop(loopStart, loopEnd);
                // The cast turns a negative loop end into a huge number, -1 into 4294967295, so
                // this one comparison catches both ends of the range.
                ASSERT_LT(uint32_t(loopEnd), zone->stream->getFrameCount());
                renderZone(*zone, key, 300, 44100.0f);
            }
    }
}
} // namespace

TEST(SoundFontRead, HostileFilesNeverCrashOrHang)
{
    const std::vector<unsigned char> good = smallFont().bytes();
    // The offsets are found once in the good font and hold for each copy, since the damage
    // overwrites bytes and never moves them.
    const size_t smpl = findId(good, "smpl");
    const size_t inst = findId(good, "inst");
    const size_t ibag = findId(good, "ibag");
    const size_t igen = findId(good, "igen");
    const size_t shdr = findId(good, "shdr");
    // A chunk starts with 8 bytes of tag and size, and a sample header takes 46 bytes. Field 24 of
    // sample 2 is thus at shdr + 8 + 92 + 24.
    auto shdrField = [&](int sample, int offset) { return shdr + 8 + size_t(sample) * 46 + size_t(offset); };
    // A generator record is 4 bytes, with its amount in the last two, low byte first. The bytes E8
    // 03 written there below make 1000, more samples than the font has.
    auto genAmount = [&](int record) { return igen + 8 + size_t(record) * 4 + 2; };
    const std::vector<Hostile> cases = {
        {"RIFF size past the file", [&](auto& b) { patch32(b, 4, 0x7FFFFFF0); }},
        {"smpl size past the file", [&](auto& b) { patch32(b, smpl + 4, 0x7FFFFFF0); }},
        {"igen size past the file", [&](auto& b) { patch32(b, igen + 4, 0x00FFFFF0); }},
        {"shdr size of 0xFFFFFFFF", [&](auto& b) { patch32(b, shdr + 4, 0xFFFFFFFF); }},
        {"zero-size inst", [&](auto& b) { patch32(b, inst + 4, 0); }},
        {"sample index past the headers", [&](auto& b) { b[genAmount(1)] = 0xE8, b[genAmount(1) + 1] = 0x03; }},
        {"negative sample index", [&](auto& b) { b[genAmount(1)] = 0xFF, b[genAmount(1) + 1] = 0xFF; }},
        {"bag index past the bag list", [&](auto& b) { b[inst + 8 + 22 + 20] = 0xFF, b[inst + 8 + 22 + 21] = 0xFF; }},
        {"bag indexes going back", [&](auto& b) { b[inst + 8 + 22 + 20] = 0, b[inst + 8 + 44 + 20] = 2; }},
        {"generator index past the generator list", [&](auto& b) { b[ibag + 8 + 4] = 0xFF, b[ibag + 8 + 5] = 0xFF; }},
        {"generator indexes going back", [&](auto& b) { b[ibag + 8 + 8] = 0, b[ibag + 8 + 9] = 0; }},
        {"loop points outside the sample",
         [&](auto& b) { patch32(b, shdrField(0, 28), 0xFFFFFF00), patch32(b, shdrField(0, 32), 0xFFFFFFF0); }},
        {"loop start after loop end",
         [&](auto& b) { patch32(b, shdrField(0, 28), 50), patch32(b, shdrField(0, 32), 10); }},
        {"zero-length sample", [&](auto& b) { patch32(b, shdrField(0, 24), 0); }},
        {"sample ending before it starts", [&](auto& b) { patch32(b, shdrField(3, 20), 0xFFFFFF00); }},
        {"sample past the sample data", [&](auto& b) { patch32(b, shdrField(3, 24), 0x7FFFFFFF); }},
        {"stereo partner of another length", [&](auto& b) { patch32(b, shdrField(2, 24), 200); }},
        {"stereo partner past the headers", [&](auto& b) { b[shdrField(1, 42)] = 0xFF, b[shdrField(1, 43)] = 0x7F; }},
        {"stereo partner itself", [&](auto& b) { b[shdrField(2, 42)] = 2; }},
        {"not a SoundFont", [&](auto& b) { std::memcpy(&b[8], "WAVE", 4); }},
    };
    TempFolder temp;
    for (const Hostile& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Each case starts again from the good bytes, so the kinds of damage do not pile up.
        std::vector<unsigned char> bytes = good;
        c.damage(bytes);
        loadAndPlay(writeFont(temp, "hostile.sf2", bytes));
    }
    // Loop offsets that add up past the range of 32 bits.
    Font offsets = smallFont();
    // In the SoundFont format generators 45 and 50 count in units of 32768 frames, so 32767 of
    // them come to about 1.07e9. Added up, the third one already passes the largest signed 32-bit
    // value.
    for (int i = 0; i < 40; ++i)
        offsets.instruments[0].zones[0].gen(45, 32767).gen(2, 32767).gen(50, -32768);
    loadAndPlay(writeFont(temp, "offsets.sf2", offsets.bytes()));
    // The file cut after every length.
    for (size_t cut = 0; cut < good.size(); cut += 7)
    {
        // The cuts begin at an empty file and move on by 7 bytes. As 7 shares no factor with
        // record sizes such as 4, 22 or 46, they fall at changing places inside the records.
        SCOPED_TRACE(cut);
        loadAndPlay(writeFont(temp, "cut.sf2", std::vector<unsigned char>(good.begin(), good.begin() + long(cut))));
    }
}

// A file of compressed samples under a .sf2 name is refused whole, with its reason, and lists no
// instrument in the library: read as 16-bit PCM its Ogg data would play as full-scale noise.
TEST(SoundFontRead, CompressedSamplesAreRefusedWithTheirReason)
{
    TempFolder temp;
    for (const bool pcmToo : {false, true})
    {
        SCOPED_TRACE(pcmToo ? "beside a PCM sample" : "compressed samples only");
        SoundFont font;
        EXPECT_FALSE(font.load(writeFont(temp, "alto.sf2", compressedFont(pcmToo)).c_str(), kSpigotStreamed));
        EXPECT_NE(std::strstr(font.getLoadError(), "compressed"), nullptr) << font.getLoadError();
        // A refused font must look empty, so that a caller who ignores the result of load still
        // finds no instrument or zone to play.
        EXPECT_EQ(font.getInstrumentCount(), 0);
        EXPECT_EQ(font.findInstrumentZone(0, 61, 100), nullptr);
    }
    // The same file with its samples as PCM loads: the flag alone refuses it.
    std::vector<unsigned char> plain = compressedFont(true);
    const size_t shdr = findId(plain, "shdr");
    // Clears the upper four bits in the low byte of the type field of the three sample headers, so
    // that 0x11 would become 0x01. The rest of the file keeps its bytes.
    for (int sample = 0; sample < 3; ++sample)
        plain[shdr + 8 + size_t(sample) * 46 + 44] &= 0x0F;
    SoundFont font;
    ASSERT_TRUE(font.load(writeFont(temp, "plain.sf2", plain).c_str(), kSpigotWhole)) << font.getLoadError();
    EXPECT_STREQ(font.getLoadError(), "");
    EXPECT_EQ(font.getInstrumentCount(), 3);

    // In a library the file gets no programs; the good file beside it keeps its own.
    std::filesystem::create_directories(temp.file("lib"));
    sampletest::writeBytes(temp.file("lib/alto.sf2"), compressedFont(true));
    sampletest::writeBytes(temp.file("lib/good.sf2"), smallFont().bytes());
    SoundFontLibrary library(temp.file("lib").c_str(), temp.file("sfcache.bin").c_str());
    ASSERT_EQ(library.getProgramCount(), 2) << "Lead and Plain of good.sf2 (Copy repeats Plain)";
    for (int i = 0; i < library.getFileCount(); ++i)
    {
        const SoundFontFileEntry* entry = library.fileAt(i);
        // The refused file may keep its row in the file table, but it has to be marked with -1 as
        // having no first program.
        if (std::string(entry->name) == "alto.sf2") EXPECT_EQ(entry->firstProgram, -1);
    }
    for (int p = 0; p < library.getProgramCount(); ++p)
        EXPECT_STREQ(library.fileAt(library.programAt(p)->fileIndex)->name, "good.sf2");
}

TEST(SoundFontRead, TooManyZonesAreLeftOutEveryHeaderIsRead)
{
    Font big;
    big.samples.push_back({"One", ramp(16)});
    // The limit is 1023 zones, the same that loadAndPlay checks, so 1024 is the smallest count
    // that makes the instrument disappear.
    Instrument wide{"Wide", {}};
    for (int z = 0; z < 1024; ++z)
        wide.zones.push_back(Zone().sample(0));
    big.instruments.push_back(wide);
    big.instruments.push_back({"Narrow", {Zone().sample(0).keys(0, 10)}});
    // One is sample 0, so sample w gets index w, and its ramp starts at the value w. That makes
    // the data of each sample tell which header was used.
    for (int w = 1; w < 1100; ++w)
        big.samples.push_back({"S" + std::to_string(w), ramp(4, w)});
    big.instruments.push_back({"Far", {Zone().sample(1050)}});
    TempFolder temp;
    SoundFont font;
    ASSERT_TRUE(font.load(writeFont(temp, "big.sf2", big.bytes()).c_str(), kSpigotWhole));
    ASSERT_EQ(font.getInstrumentCount(), 2) << "an instrument of 1024 zones disappears";
    XjString name;
    EXPECT_STREQ(font.instrumentName(0, name), "Narrow");
    EXPECT_EQ(font.getWaveCount(), 1101) << "1100 samples and the list's end";

    // The sample behind the 1024th header plays its own data.
    const SoundFontZone* far = zoneOf(font, "Far", 60);
    ASSERT_NE(far, nullptr);
    const Played played = renderZone(*far, 60, 128, 22050.0f);
    ASSERT_GE(played.left.size(), 4u);
    // Sample 1050 holds 1050, 1060, 1070 and 1080. A header index cut off at 1024 would play
    // another sample and show other numbers.
    for (int f = 0; f < 4; ++f)
        EXPECT_NEAR(played.left[size_t(f)], value16(1050 + f * 10), 2e-5) << f;
}

//==============================================================================
namespace
{
/** A library folder with SoundFonts in the root and in a subfolder. */
void makeLibrary(const TempFolder& temp, int fonts)
{
    // Even numbers go into the root and odd ones into Sub, which is made even when it stays empty.
    // Each font gives two programs, so 3 fonts make 6 programs, and the text file must add
    // nothing.
    std::filesystem::create_directories(temp.file("lib/Sub"));
    for (int i = 0; i < fonts; ++i)
    {
        Font font = smallFont();
        font.instruments[0].name = "Lead" + std::to_string(i);
        // Removes the last instrument, the one that repeats Plain, leaving the renamed Lead and
        // Plain.
        font.instruments.pop_back();
        const std::string where = i % 2 == 0 ? "lib/" : "lib/Sub/";
        sampletest::writeBytes(temp.file(where + "f" + std::to_string(i) + ".sf2"), font.bytes());
    }
    sampletest::writeBytes(temp.file("lib/notes.txt"), {'x'});
}

// Reads four bytes, low byte first, and assembles them unsigned so that the top byte can set the
// sign: four bytes of FF give -1.
int32_t read32(const std::vector<unsigned char>& b, size_t at)
{
    return int32_t(uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24);
}
} // namespace

TEST(SoundFontLibrary, CacheHasTheFixedLayoutAndIsReadUnchanged)
{
    TempFolder temp;
    makeLibrary(temp, 3);
    const std::string cache = temp.file("sfcache.bin");
    {
        SoundFontLibrary library(temp.file("lib").c_str(), cache.c_str());
        ASSERT_EQ(library.getProgramCount(), 6);
        ASSERT_EQ(library.getFileCount(), 5) << "the root, its subfolder and three files";
    }
    const std::vector<unsigned char> bytes = sampletest::readBytes(cache);
    // The size follows from the fixed tables: a 4-byte program count, 1024 programs of 24 bytes, a
    // 4-byte file count at 24580, then 256 file rows of 2068 bytes from 24584. 24584 + 529408 =
    // 553992, however few rows are in use.
    ASSERT_EQ(bytes.size(), 553992u);
    EXPECT_EQ(read32(bytes, 0), 6);
    EXPECT_EQ(read32(bytes, 24580), 5);
    // Files: root (0), Sub (1), f1 in Sub (2), f0 and f2 in the root (3, 4); programs in file order.
    auto file = [&](int i) { return size_t(24584) + size_t(i) * 2068; };
    // A file row starts with the name, has the path at 1024 and, near its end, the last program at
    // 2052, the first at 2056, the parent row at 2060 and the depth at 2064. A change in any of
    // these places makes caches already on disk unreadable.
    EXPECT_STREQ(reinterpret_cast<const char*>(&bytes[file(1)]), "Sub");
    EXPECT_STREQ(reinterpret_cast<const char*>(&bytes[file(2)]), "f1.sf2");
    EXPECT_STREQ(reinterpret_cast<const char*>(&bytes[file(2) + 1024]), temp.file("lib/Sub/f1.sf2").c_str());
    // Files in Sub are numbered before those in the root. At two programs a file, f1 holds 0 and
    // 1, f0 holds 2 and 3, and f2 holds 4 and 5.
    EXPECT_EQ(read32(bytes, file(2) + 2052), 1) << "last program";
    EXPECT_EQ(read32(bytes, file(4) + 2056), 4) << "first program";
    EXPECT_EQ(read32(bytes, file(2) + 2060), 1) << "parent";
    EXPECT_EQ(read32(bytes, file(2) + 2064), 1) << "depth";
    EXPECT_EQ(read32(bytes, file(0) + 2060), -1);
    // Program 0 is instrument 0 of file 2 ("Lead1").
    EXPECT_EQ(read32(bytes, 4), 2);
    EXPECT_STREQ(reinterpret_cast<const char*>(&bytes[4 + 4]), "Lead1");

    // While the folder lists the same files, none written after it, the cache is what the library says:
    // a program renamed there only is listed under the new name.
    std::vector<unsigned char> renamed = bytes;
    // Seven bytes include the closing zero, which ends the shorter or longer old name at the right
    // place.
    std::memcpy(&renamed[4 + 4], "Cached", 7);
    sampletest::writeBytes(cache, renamed);
    SoundFontLibrary again(temp.file("lib").c_str(), cache.c_str());
    EXPECT_TRUE(again.isCatalogueReady());
    EXPECT_EQ(again.getProgramCount(), 6);
    XjString name;
    char folder[20];
    // The start values cannot be mistaken for an answer: -1 is a folder index that describeProgram
    // can give, so folderIndex starts at -2.
    int depth = -1;
    int folderIndex = -2;
    EXPECT_STREQ(again.describeProgram(0, 0, name, &depth, folder, &folderIndex), "Cached");
    EXPECT_EQ(depth, 1);
    EXPECT_STREQ(folder, "Sub");
    EXPECT_EQ(folderIndex, 1);
}

TEST(SoundFontLibrary, ACacheThatNoLongerListsTheFolderIsBuiltAgain)
{
    // Each change of the folder after the cache was written; the programs the new catalogue lists.
    struct Case
    {
        const char* change;
        std::function<void(const TempFolder&)> apply;
        int programs;
        const char* firstName;
    };
    // The library starts with 6 programs. An added font brings 2 more and comes first, as
    // added.sf2 is listed before f1.sf2 in Sub. Removing Sub takes f1's 2 away. The rewritten f1
    // still holds the instrument that repeats Plain, which is dropped on reading, so the count
    // stays at 6.
    const std::vector<Case> cases = {
        {"a font added", [](const TempFolder& temp)
         {
             Font font = smallFont();
             font.instruments[0].name = "Added";
             font.instruments.pop_back();
             sampletest::writeBytes(temp.file("lib/Sub/added.sf2"), font.bytes());
         },
         8, "Added"},
        {"a folder removed", [](const TempFolder& temp) { std::filesystem::remove_all(temp.file("lib/Sub")); }, 4,
         "Lead0"},
        {"a font written again", [](const TempFolder& temp)
         {
             Font font = smallFont();
             font.instruments[0].name = "Rewritten";
             sampletest::writeBytes(temp.file("lib/Sub/f1.sf2"), font.bytes());
         },
         6, "Rewritten"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.change);
        TempFolder temp;
        makeLibrary(temp, 3);
        const std::string cache = temp.file("sfcache.bin");
        { SoundFontLibrary made(temp.file("lib").c_str(), cache.c_str()); }
        // The change comes later than the cache by the clock of the file system.
        std::filesystem::last_write_time(cache, std::filesystem::last_write_time(cache) - std::chrono::seconds(5));
        c.apply(temp);

        SoundFontLibrary library(temp.file("lib").c_str(), cache.c_str());
        EXPECT_EQ(library.getProgramCount(), c.programs);
        XjString name;
        char folder[20];
        EXPECT_STREQ(library.describeProgram(0, 0, name, nullptr, folder, nullptr), c.firstName);
        // The file is read back as well, since a correct catalogue in memory would not show
        // whether the outdated cache was replaced.
        const std::vector<unsigned char> bytes = sampletest::readBytes(cache);
        ASSERT_EQ(bytes.size(), 553992u);
        EXPECT_EQ(read32(bytes, 0), c.programs) << "the cache is written anew";
    }
}

namespace
{
/** A library of fonts beside a font that is a pipe: its background build waits in the pipe until its other
    end is opened. */
struct PipedLibrary
{
    // The pipe has to be in the folder before the library is constructed, because the construction
    // starts the background build. The result of mkfifo is kept in made for the tests to assert,
    // as a constructor cannot use ASSERT macros.
    explicit PipedLibrary(int fonts)
    {
        makeLibrary(temp, fonts);
        made = mkfifo(pipe.c_str(), 0600) == 0;
        library = std::make_unique<SoundFontLibrary>(temp.file("lib").c_str(), temp.file("sfcache.bin").c_str(),
                                                     SoundFontLibrary::Build::inBackground);
    }

    // The order of the members matters: pipe is built from temp, and library comes last so that it
    // is destroyed first, while the folder still exists.
    TempFolder temp;
    const std::string pipe = temp.file("lib/zpipe.sf2");
    bool made = false;
    std::unique_ptr<SoundFontLibrary> library;
};
} // namespace

TEST(SoundFontLibraryThreads, BuiltInTheBackgroundItListsNothingUntilItIsPublished)
{
    // The constructor is seen to return before the catalogue is built.
    PipedLibrary piped(2);
    ASSERT_TRUE(piped.made);
    SoundFontLibrary& library = *piped.library;
    const std::string& pipe = piped.pipe;
    TempFolder& temp = piped.temp;
    // The build is held in the pipe, whose opening for reading waits for a writer. These queries
    // must answer at once with nothing found and must not wait for the build.
    EXPECT_FALSE(library.isCatalogueReady());
    EXPECT_EQ(library.getProgramCount(), 0);
    EXPECT_EQ(library.programAt(0), nullptr);
    EXPECT_EQ(library.findProgram("f0.sf2", "Lead0"), -1);
    EXPECT_FALSE(std::filesystem::exists(temp.file("sfcache.bin")));

    { std::ofstream unblock(pipe, std::ios::binary); }
    // Opening the pipe for writing and closing it again gave the build an empty file, so it can
    // move on. Waiting before that would never return.
    ASSERT_TRUE(library.waitForCatalogue());
    EXPECT_TRUE(library.isCatalogueReady());
    EXPECT_EQ(library.getProgramCount(), 4) << "the pipe is no SoundFont";
    // Programs are found by a path relative to the library's root, and the files of Sub come
    // first: Lead1 is program 0, and f0 starts at 2.
    EXPECT_EQ(library.findProgram("Sub/f1.sf2", "Lead1"), 0);
    EXPECT_EQ(library.findProgram("f0.sf2", "Lead0"), 2);
    EXPECT_EQ(sampletest::readBytes(temp.file("sfcache.bin")).size(), 553992u);
}

TEST(SoundFontLibraryThreads, StoppingABuildPublishesNothingAndReleasesItsWaiters)
{
    PipedLibrary piped(1);
    ASSERT_TRUE(piped.made);
    SoundFontLibrary& library = *piped.library;
    const std::string& pipe = piped.pipe;
    // Starts as true so that the false expected at the end must come from waitForCatalogue. It may
    // be a plain bool because it is read only after the join, while released and stopped are
    // polled by the loop and have to be atomic.
    bool waited = true;
    std::atomic<bool> released{false};
    std::thread waiter(
        [&]
        {
            waited = library.waitForCatalogue();
            released = true;
        });
    std::atomic<bool> stopped{false};
    // The stop gets a thread of its own, since it may have to wait for the build, and this thread
    // is needed to open the pipe and let the build go on.
    std::thread stopper(
        [&]
        {
            library.stopCatalogue();
            stopped = true;
        });
    // The build waits in the pipe until its other end is opened and closed; that happens only once the
    // waiter was released, so by then the stop is asked and the build cannot have finished first.
    while (!stopped)
    {
        if (released)
        {
            // With O_NONBLOCK, opening for writing fails at once if nobody is reading the pipe.
            // The loop then tries again a millisecond later, where a blocking open could hang once
            // the build has gone.
            const int end = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
            if (end >= 0) ::close(end);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    stopper.join();
    waiter.join();
    EXPECT_FALSE(waited);
    EXPECT_FALSE(library.isCatalogueReady());
    EXPECT_EQ(library.getProgramCount(), 0);
    EXPECT_FALSE(std::filesystem::exists(piped.temp.file("sfcache.bin"))) << "no cache of a stopped build";
}

TEST(SoundFontLibrary, FontsBeyondTheProgramTableAreLeftOutWholeAndReported)
{
    // Fonts of 400, 400, 300 and 1 instruments: the third does not fit in the 224 places left and is
    // left out; the fourth still fits.
    TempFolder temp;
    std::filesystem::create_directories(temp.file("lib"));
    // The root takes file 0, so a to d are files 1 to 4 and c is file 3. The first two fill
    // programs 0 to 799.
    const std::vector<std::pair<std::string, int>> fonts = {{"a", 400}, {"b", 400}, {"c", 300}, {"d", 1}};
    for (const auto& [name, count] : fonts)
    {
        Font font;
        for (int i = 0; i < count; ++i)
        {
            // Each instrument plays a sample of its own. If they shared one they would repeat each
            // other and be dropped, and the counts would not hold.
            font.samples.push_back({"S" + std::to_string(i), ramp(4, i)});
            font.instruments.push_back({name + std::to_string(i), {Zone().sample(i)}});
        }
        sampletest::writeBytes(temp.file("lib/" + name + ".sf2"), font.bytes());
    }
    const std::string cache = temp.file("sfcache.bin");
    // The first round builds the catalogue and writes the cache, and the second constructs the
    // library over that cache. The mark of a file left out has to be the same both times.
    for (const bool fromCache : {false, true})
    {
        SCOPED_TRACE(fromCache ? "read from the cache" : "built");
        SoundFontLibrary library(temp.file("lib").c_str(), cache.c_str());
        EXPECT_EQ(library.getProgramCount(), 801);
        ASSERT_EQ(library.getFileCount(), 5);
        for (int i = 0; i < library.getFileCount(); ++i)
            EXPECT_EQ(library.isLeftOut(i), i == 3) << "only c.sf2 (file " << i << ")";
        // Font b starts at 400, so its last program is 400 + 399 = 799, and d follows directly at
        // 800 because c takes no places.
        EXPECT_EQ(library.findProgram("b.sf2", "b399"), 799);
        EXPECT_EQ(library.findProgram("c.sf2", "c0"), -1);
        EXPECT_EQ(library.findProgram("d.sf2", "d0"), 800) << "no later file overwrites another's program";
        char* text = nullptr;
        size_t length = 0;
        // The text and its length may be used only after the stream is flushed or closed, and the
        // buffer then belongs to the caller, hence the fclose before the copy and the free after
        // it.
        FILE* out = open_memstream(&text, &length);
        library.dump(out);
        std::fclose(out);
        const std::string dumped(text, length);
        std::free(text);
        EXPECT_NE(dumped.find("c.sf2 (left out: the program table is full)"), std::string::npos) << dumped;
        EXPECT_EQ(dumped.find("d.sf2 (left out"), std::string::npos);
    }
}

TEST(SoundFontLibrary, KeepsFourRecentFontsAndPlaysTheirPrograms)
{
    TempFolder temp;
    makeLibrary(temp, 5);
    SoundFontLibrary library(temp.file("lib").c_str(), temp.file("sfcache.bin").c_str());
    ASSERT_EQ(library.getProgramCount(), 10);
    // The step of 2 asks for one program in each of the five files.
    for (int p = 0; p < 10; p += 2)
        library.ensureProgramLoaded(p, kSpigotWhole);
    int instrument = -1;
    EXPECT_EQ(library.findRecent(library.fileAt(library.programAt(0)->fileIndex)->firstProgram, &instrument),
              nullptr)
        << "the fifth file opened drops the first";
    // Program 9 is the second one of the file just opened, so the index within that file is 1.
    ASSERT_NE(library.findRecent(9, &instrument), nullptr);
    EXPECT_EQ(instrument, 1);
    // Program 8 is the first instrument of the last file, where key 72 at velocity 110 selects the
    // third wave.
    SoundFontWave* wave = library.getWaveObj(8, 72, 110);
    ASSERT_NE(wave, nullptr);
    EXPECT_STREQ(wave->name, "High R");
    EXPECT_EQ(library.getWaveObj(4000, 60, 60), nullptr);
}

TEST(SoundFontLibrary, HostileCacheIsCheckedAndParentCyclesEnd)
{
    TempFolder temp;
    makeLibrary(temp, 1);
    const std::string cache = temp.file("sfcache.bin");
    { SoundFontLibrary made(temp.file("lib").c_str(), cache.c_str()); }
    const std::vector<unsigned char> written = sampletest::readBytes(cache);
    std::vector<unsigned char> bytes = written;
    auto file = [&](int i) { return size_t(24584) + size_t(i) * 2068; };
    // These three patches leave the file table alone, so the cache still matches the folder and is
    // used. The values have to be limited while reading: the count of 5000 becomes 1024, the size
    // of the table.
    patch32(bytes, 0, 5000);              // program count past the table
    patch32(bytes, 4 + 24, 0x7FFFFFF0);   // program 1 names a file past the table
    // A name has 20 bytes, the last for the closing zero, so the filled field must come back as 19
    // characters and not run on into the next program.
    std::memset(&bytes[4 + 4], 'n', 20);  // a name without its end
    sampletest::writeBytes(cache, bytes);

    SoundFontLibrary library(temp.file("lib").c_str(), cache.c_str());
    EXPECT_EQ(library.getProgramCount(), 1024);
    XjString name;
    char folder[20];
    int depth = 0;
    int index = 0;
    EXPECT_EQ(std::string(library.describeProgram(0, 0, name, &depth, folder, &index)).size(), 19u);
    library.describeProgram(1, 0, name, &depth, folder, &index);
    EXPECT_EQ(index, -1);
    // Program 1 is inside the table but names no existing file, and 3000 is outside the table.
    // Neither call may open anything or read past the tables.
    library.ensureProgramLoaded(1, kSpigotWhole);
    library.ensureProgramLoaded(3000, kSpigotWhole);
    EXPECT_EQ(library.getWaveObj(1, 60, 60), nullptr);

    // A file table that no longer lists the folder (a parent cycle, a huge depth) is not used: the folder
    // is catalogued again.
    bytes = written;
    // A row holds its parent at 2060 and its depth at 2064. Following the parents through the
    // cycle made here would never reach the root's -1.
    patch32(bytes, file(0) + 2060, 1);          // the root's parent is Sub
    patch32(bytes, file(1) + 2060, 0);          // and Sub's parent the root: a cycle
    patch32(bytes, file(2) + 2064, 0x7FFFFFFF); // a huge depth
    sampletest::writeBytes(cache, bytes);
    SoundFontLibrary recatalogued(temp.file("lib").c_str(), cache.c_str());
    EXPECT_EQ(recatalogued.getProgramCount(), 2);
    EXPECT_STREQ(recatalogued.describeProgram(0, 0, name, &depth, folder, &index), "Lead0");
    EXPECT_EQ(index, 0);

    // A cut cache counts as none: the folder is scanned and the cache written anew.
    bytes.resize(1000);
    // The 1000 bytes left are far below the fixed 553992, so the file cannot be a whole cache
    // whatever it contains.
    sampletest::writeBytes(cache, bytes);
    SoundFontLibrary rescanned(temp.file("lib").c_str(), cache.c_str());
    EXPECT_EQ(rescanned.getProgramCount(), 2);
    EXPECT_EQ(sampletest::readBytes(cache).size(), 553992u);
}

TEST(SoundFontLibrary, DumpsAndFileTagsDescribeFontsAndPrograms)
{
    TempFolder temp;
    makeLibrary(temp, 2);
    Font longer = smallFont();
    // Makes this font's first sample 400 frames long. The two fonts of makeLibrary have the same
    // samples as each other, so it takes a font with different ones to show that a tag finds its
    // file.
    longer.samples[0].data = ramp(400);
    longer.instruments.pop_back();
    sampletest::writeBytes(temp.file("lib/longer.sf2"), longer.bytes());
    SoundFontLibrary library(temp.file("lib").c_str(), temp.file("sfcache.bin").c_str());
    ASSERT_EQ(library.getProgramCount(), 6);

    // Files are told apart by their sample tags: the program of an instrument index in a file is found again.
    int longerFirst = -1;
    for (int program = 0; program < library.getProgramCount(); ++program)
    {
        const float tag = library.programFileTag(program);
        const int index = library.programIndexInFile(program);
        EXPECT_GT(tag, 0.0f);
        // Each of the three files has two programs, so the index within a file alternates between
        // 0 and 1.
        EXPECT_EQ(index, program % 2);
        // The other two files hold equal samples and cannot be told apart by their tags, so the
        // way back from tag to program is checked for longer.sf2 alone.
        if (std::strcmp(library.fileAt(library.programAt(program)->fileIndex)->name, "longer.sf2") != 0)
            continue;
        EXPECT_EQ(library.findProgramByFileTag(tag, index), program);
        if (longerFirst < 0) longerFirst = program;
    }
    ASSERT_GE(longerFirst, 0);
    EXPECT_EQ(library.findProgramByFileTag(library.programFileTag(longerFirst), 2), -1)
        << "it has two instruments";
    EXPECT_EQ(library.findProgramByFileTag(12.5f, 0), -1);
    EXPECT_EQ(library.programIndexInFile(99), -1);
    EXPECT_EQ(library.programFileTag(-1), 0.0f);

    // The dumps: one line per wave, instrument, zone, program and file after their headers.
    SoundFont font;
    ASSERT_TRUE(font.load(temp.file("lib/longer.sf2").c_str(), kSpigotWhole));
    const std::string dumpPath = temp.file("dump.txt");
    FILE* out = std::fopen(dumpPath.c_str(), "w");
    ASSERT_NE(out, nullptr);
    // The font is dumped first, so its header makes up the first three lines checked below. Both
    // dumps go to one file and are told apart by how their lines start.
    font.dump(out);
    library.dump(out);
    std::fclose(out);
    const std::vector<unsigned char> bytes = sampletest::readBytes(dumpPath);
    std::istringstream text(std::string(bytes.begin(), bytes.end()));
    std::vector<std::string> lines;
    for (std::string line; std::getline(text, line);)
        lines.push_back(line);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "++++++++++++++++++");
    EXPECT_EQ(lines[1], temp.file("lib/longer.sf2"));
    EXPECT_EQ(lines[2], "NSamples: " + std::to_string(font.getWaveCount()));
    // Searching backwards from position 0 can match only at the start of the line, so the spaces
    // in a prefix count: zone lines begin with four, program and file lines with two.
    auto count = [&](const char* prefix)
    {
        return std::count_if(lines.begin(), lines.end(),
                             [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
    };
    int zones = 0;
    for (int i = 0; i < font.getInstrumentCount(); ++i)
        zones += font.instrumentAt(i)->zoneCount;
    EXPECT_EQ(count("NInst: "), 1);
    EXPECT_EQ(count("    keys "), zones);
    EXPECT_EQ(count("  program "), library.getProgramCount());
    EXPECT_EQ(count("  file "), library.getFileCount());
    EXPECT_EQ(count("Library:"), 1);
    // The whole line must match. The 400 frames are written out here, while the name and loop are
    // taken from the loaded font.
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "  0 " + std::string(font.waveAt(0)->name) +
                            " frames=400 loop=" + std::to_string(font.waveAt(0)->loopStart) + ".." +
                            std::to_string(font.waveAt(0)->loopEnd) +
                            " root=48 rate=22050 "
                            "pitch=440.000 link=-1"),
              lines.end());
}

//==============================================================================
// Writes the small files of these tests as seeds of the SoundFont fuzz target when
// NIMBRA_SF2_SEEDS names a folder (content/samples/fuzz/make_sf2_seeds.sh).
TEST(SoundFontSeeds, WrittenWhenAsked)
{
    const char* folder = std::getenv("NIMBRA_SF2_SEEDS");
    // GTEST_SKIP returns from the test, so nothing is written in an ordinary run.
    if (folder == nullptr) GTEST_SKIP() << "NIMBRA_SF2_SEEDS not set";
    std::filesystem::create_directories(folder);
    const std::string base(folder);
    sampletest::writeBytes(base + "/small.sf2", smallFont().bytes());
    Font loop;
    loop.samples.push_back({"Ramp", ramp(64), 8, 64, 60});
    // The offsets move the loop from 8 to 64 to 11 to 62, so this seed has loop points that differ
    // between the zone and the sample header.
    loop.instruments.push_back({"Looped", {Zone().sample(0).gen(54, 1).gen(2, 3).gen(3, -2)}});
    sampletest::writeBytes(base + "/loop-to-end.sf2", loop.bytes());
    Font pair = smallFont();
    pair.samples[2].name = pair.samples[1].name;
    // With equal names and the same type for both, neither the name nor the type tells which of
    // the two samples is left or right.
    pair.samples[1].type = pair.samples[2].type = 1;
    sampletest::writeBytes(base + "/pair-by-name.sf2", pair.bytes());
}

TEST(SoundFontLibrary, TheSharedLibraryIsMadeOnceAndOpensFilesOnDemand)
{
    TempFolder temp;
    makeLibrary(temp, 5);
    // The library is made once for the process, so this must be the first call in it. Had an
    // earlier one named another folder, the count of 10 would not hold. The pointer is not owned
    // here, and the library outlives the temporary folder.
    SoundFontLibrary* library = sharedSoundFontLibrary(temp.file("lib").c_str());
    ASSERT_NE(library, nullptr);
    ASSERT_TRUE(library->waitForCatalogue()) << "built in the background";
    ASSERT_EQ(library->getProgramCount(), 10);
    for (int f = 0; f < library->getFileCount(); ++f)
        EXPECT_FALSE(library->isFileOpen(f)) << "nothing opens before a program is asked for";
    // Every file opens when asked, also the fifth and later.
    for (int f = 0; f < library->getFileCount(); ++f)
    {
        const SoundFontFileEntry* file = library->fileAt(f);
        // The rows of the root and of Sub are folders without programs and are passed over.
        if (file->firstProgram < 0) continue;
        // The last program of a file is its second instrument, which is why the index found below
        // is 1.
        library->ensureProgramLoaded(file->lastProgram, kSpigotStreamed);
        int instrument = -1;
        EXPECT_NE(library->findRecent(file->lastProgram, &instrument), nullptr) << file->name;
        EXPECT_EQ(instrument, 1);
    }
    EXPECT_EQ(sharedSoundFontLibrary(nullptr), library) << "made once for the process";
}

TEST(SoundFontLibrary, PinnedAndHeldFilesStayOpenBesideAtMostFourOthers)
{
    TempFolder temp;
    makeLibrary(temp, 6);
    SoundFontLibrary library(temp.file("lib").c_str(), temp.file("sfcache.bin").c_str());
    ASSERT_EQ(library.getProgramCount(), 12);
    auto openCount = [&]
    {
        int open = 0;
        for (int f = 0; f < library.getFileCount(); ++f)
            open += library.isFileOpen(f) ? 1 : 0;
        return open;
    };
    // Program 2p is the first instrument of the p-th file.
    const int pinned = library.pinProgram(0, kSpigotWhole);
    // pinProgram gives the index of the file it pinned, or -1, and unpinFile takes that same
    // index, so it must not be confused with a program number.
    ASSERT_GE(pinned, 0);
    library.ensureProgramLoaded(2, kSpigotWhole);
    // The lease is declared after the library and so is destroyed before it, which keeps the
    // library alive for as long as a font can be held.
    SoundFontLease lease;
    int instrument = -1;
    SoundFont* held = lease.acquire(&library, 2, &instrument);
    ASSERT_NE(held, nullptr);
    const int heldFile = library.programAt(2)->fileIndex;
    // Opens four more files while two may not be closed, so the places left over have to be shared
    // among the four.
    for (int p = 4; p < 12; p += 2)
    {
        library.ensureProgramLoaded(p, kSpigotWhole);
        EXPECT_TRUE(library.isFileOpen(pinned)) << "a pinned file stays open";
        EXPECT_TRUE(library.isFileOpen(heldFile)) << "a file a note plays from stays open";
        // The count includes the pinned and the held file, so they take up places within the
        // limit.
        EXPECT_LE(openCount(), SoundFontLibrary::kRecent);
    }
    // The address must be the one handed out by the lease. A file closed and opened again could
    // give an equal font at another address, and a note would be left with a dangling pointer.
    EXPECT_EQ(library.findRecent(2, &instrument), held) << "the held font was never replaced";
    EXPECT_FALSE(library.isFileOpen(library.programAt(4)->fileIndex)) << "the least recently used went";
    EXPECT_TRUE(library.isFileOpen(library.programAt(10)->fileIndex));

    // Released and unpinned, they go like any other once newer files are opened.
    lease.release();
    library.unpinFile(pinned);
    // The same four programs are asked for again. Now that nothing is held or pinned, they are
    // enough to push both files out.
    for (int p = 4; p < 12; p += 2)
        library.ensureProgramLoaded(p, kSpigotWhole);
    EXPECT_FALSE(library.isFileOpen(pinned));
    EXPECT_FALSE(library.isFileOpen(heldFile));
    EXPECT_EQ(openCount(), SoundFontLibrary::kRecent);
    EXPECT_EQ(library.pinProgram(5000, kSpigotWhole), -1);
    EXPECT_EQ(lease.acquire(&library, 5000, &instrument), nullptr);
}

TEST(SoundFontLibrary, AFileThatNoLongerMatchesTheCachePlaysEachProgramsOwnInstrument)
{
    TempFolder temp;
    std::filesystem::create_directories(temp.file("lib"));
    const std::string cache = temp.file("sfcache.bin");
    Font before = smallFont();
    before.instruments.pop_back(); // "Lead", "Plain"
    sampletest::writeBytes(temp.file("lib/x.sf2"), before.bytes());
    { SoundFontLibrary made(temp.file("lib").c_str(), cache.c_str()); }

    // The file changes under the cache, keeping a time before it (as a copy that keeps times does): an
    // instrument comes first and "Plain" is gone.
    Font after = smallFont();
    // Lead moves from index 0 to index 1 behind Extra, so playing program 0 by its old index would
    // sound Extra.
    after.instruments = {{"Extra", {Zone().sample(3)}}, before.instruments[0]};
    sampletest::writeBytes(temp.file("lib/x.sf2"), after.bytes());
    // The library compares file times with the cache's, so a time 5 seconds before it makes the
    // changed font pass as already catalogued. The mismatch can then come to light only when the
    // font is opened.
    std::filesystem::last_write_time(temp.file("lib/x.sf2"),
                                     std::filesystem::last_write_time(cache) - std::chrono::seconds(5));
    SoundFontLibrary stale(temp.file("lib").c_str(), cache.c_str());
    ASSERT_EQ(stale.getProgramCount(), 2);
    ASSERT_STREQ(stale.programAt(0)->name, "Lead");
    // The names still come from the cache. Opening the file has to match them against its
    // instruments by name: Lead is found at index 1, and Plain has no match.
    stale.ensureProgramLoaded(0, kSpigotWhole);
    int instrument = -1;
    ASSERT_NE(stale.findRecent(0, &instrument), nullptr);
    EXPECT_EQ(instrument, 1) << "the program named Lead plays the file's Lead";
    EXPECT_EQ(stale.findRecent(1, &instrument), nullptr) << "Plain is gone: silence, not another instrument";

    // The cache was written anew for the next start.
    SoundFontLibrary next(temp.file("lib").c_str(), cache.c_str());
    ASSERT_EQ(next.getProgramCount(), 2);
    EXPECT_STREQ(next.programAt(0)->name, "Extra");
    EXPECT_STREQ(next.programAt(1)->name, "Lead");
    EXPECT_EQ(sampletest::readBytes(cache).size(), 553992u);
}

TEST(SoundFontLibraryThreads, NotesHoldTheirFontWhileAnotherThreadOpensAndClosesFiles)
{
    TempFolder temp;
    makeLibrary(temp, 6);
    SoundFontLibrary library(temp.file("lib").c_str(), temp.file("sfcache.bin").c_str());
    ASSERT_EQ(library.getProgramCount(), 12);
    library.ensureProgramLoaded(0, kSpigotWhole);

    // One thread starts and ends "notes" on program 0's file while another opens the six files in
    // turn, so that the file is closed whenever no note holds it.
    std::atomic<bool> done{false};
    // Counted in the other thread and checked after the join, so the test can tell that notes
    // really were held.
    std::atomic<int> found{0};
    std::thread notes(
        [&]
        {
            SoundFontLease lease;
            while (!done.load())
            {
                int instrument = -1;
                // The result is null whenever the file is closed at that moment. The thread then
                // simply tries again, and only a lease that was obtained is released.
                if (SoundFont* font = lease.acquire(&library, 0, &instrument))
                {
                    // While held, the font and its zones stay whole.
                    if (font->findInstrumentZone(instrument, 60, 100) != nullptr) found.fetch_add(1);
                    lease.release();
                }
            }
        });
    // 200 rounds over six files ask for 1200 programs. There are more files than are kept open, so
    // the file of program 0 is pushed out again and again unless a note holds it.
    for (int round = 0; round < 200; ++round)
        for (int p = 0; p < 12; p += 2)
            library.ensureProgramLoaded(p, kSpigotWhole);
    // The flag has to be set before the join, since the other thread ends only when it sees it.
    done.store(true);
    notes.join();
    EXPECT_GT(found.load(), 0);
    // The thread and its lease are gone by now, so no file is held and the number of open ones
    // must be exactly the limit.
    int open = 0;
    for (int f = 0; f < library.getFileCount(); ++f)
        open += library.isFileOpen(f) ? 1 : 0;
    EXPECT_EQ(open, SoundFontLibrary::kRecent);
}
