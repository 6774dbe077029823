// The chart that picks, for each instrument of a SoundFont, the preset through which fluidsynth sounds
// it alone: read from a small font written here, whose presets split, layer and retune instruments.

#include "tools/vst3-host/tests/SoundFontChart.h"

#include "tools/vst3-host/tests/HostTestSupport.h"

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace
{
/** A generator: its number and amount (a range is lo | hi << 8). */
using Generator = std::pair<int, int>;
using Zone = std::vector<Generator>;

// One preset or instrument to be written; bank and program go into the file only for presets. Each
// zone is a list of generators, written in the order given.
struct Header
{
    const char* name;
    int bank, program;
    std::vector<Zone> zones;
};

// Written out again here rather than shared with the chart, so that a wrong number there would
// show up as a failing test.
constexpr int kKeys = 43, kInstrument = 41, kSample = 53, kCoarse = 51, kFine = 52, kModEnvelopeToPitch = 7;
constexpr int kScaleTuning = 56, kRootKey = 58;
// The low key goes in the low byte: range(60, 127) is 60 + 127 * 256 = 32572, stored as the bytes
// 3C 7F.
int range(int lo, int hi) { return lo | hi << 8; }

void put16(std::string& out, int v)
{
    // Masking keeps the two's complement bytes of a negative amount: -12 becomes F4 FF, which the
    // chart reads back as signed.
    out.push_back(char(v & 0xFF));
    out.push_back(char((v >> 8) & 0xFF));
}
void put32(std::string& out, uint32_t v)
{
    put16(out, int(v & 0xFFFF));
    put16(out, int(v >> 16));
}
std::string chunk(const char* id, const std::string& data)
{
    // No pad byte is added after the data, so callers must pass an even length; the records
    // written here all have one.
    std::string out(id, 4);
    put32(out, uint32_t(data.size()));
    return out + data;
}
std::string name20(const char* name)
{
    std::string out(name);
    // Pads short names with zeros and cuts longer ones, because the fields after the name sit at
    // fixed offsets.
    out.resize(20, '\0');
    return out;
}

/** The header, bag and generator chunks of presets (preset = true) or instruments. */
std::string headerChunks(const std::vector<Header>& headers, bool preset)
{
    std::string h, b, g;
    // Running totals over all headers: bags and generators lie in flat lists, and each header or
    // bag stores only where its own part begins.
    int bags = 0, generators = 0;
    const auto header = [&](const char* name, int bank, int program)
    {
        h += name20(name);
        if (preset)
        {
            put16(h, program);
            put16(h, bank);
        }
        // The lambda captures bags by reference, so this is the count before the header's own
        // zones are added.
        put16(h, bags);
        // Fills the record up to the 38 bytes of a preset header: 20 for the name, 6 for three
        // numbers, 12 here.
        if (preset) h += std::string(12, '\0');
    };
    for (const Header& each : headers)
    {
        header(each.name, each.bank, each.program);
        for (const Zone& zone : each.zones)
        {
            // Taken before the zone's generators are added, so it is the index of the first of
            // them.
            put16(b, generators);
            put16(b, 0);
            ++bags;
            for (const auto& [id, amount] : zone)
            {
                put16(g, id);
                put16(g, amount);
                ++generators;
            }
        }
    }
    // The closing header carries the final bag count, which gives the last real header its end;
    // readHeaders does not report it as an entry.
    header(preset ? "EOP" : "EOI", 0, 0);
    // The closing bag does the same for the generators of the last zone.
    put16(b, generators);
    put16(b, 0);
    g += std::string(4, '\0');
    // The modulator chunks hold one empty 10-byte record; the chart skips over them by their
    // length.
    return preset ? chunk("phdr", h) + chunk("pbag", b) + chunk("pmod", std::string(10, '\0')) + chunk("pgen", g)
                  : chunk("inst", h) + chunk("ibag", b) + chunk("imod", std::string(10, '\0')) + chunk("igen", g);
}

/** What a sample header states: original key, correction (cents) and type (1 mono, 2 right, 4 left). */
struct SampleHeader
{
    int originalKey, correction, type;
};

std::string sampleChunk(const std::vector<SampleHeader>& samples)
{
    std::string out;
    const auto record = [&out](const char* name, int key, int correction, int type)
    {
        out += name20(name);
        // Of the five 32-bit fields only the last, the sample rate, is set. Start and end stay 0,
        // so these samples have no frames.
        for (int field = 0; field < 5; ++field)
            put32(out, field == 4 ? 44100u : 0u);
        // One byte, so the key 255, which states no pitch, survives the trip.
        out.push_back(char(key));
        out.push_back(char(int8_t(correction)));
        put16(out, 0);
        put16(out, type);
    };
    for (const SampleHeader& sample : samples)
        record("sample", sample.originalKey, sample.correction, sample.type);
    record("EOS", 0, 0, 0);
    return chunk("shdr", out);
}

std::string fontOf(const std::vector<Header>& presets, const std::vector<Header>& instruments,
                   const std::vector<SampleHeader>& samples = {})
{
    // Without samples the "shdr" chunk is left out altogether, which the chart must accept.
    const std::string data = "pdta" + headerChunks(presets, true) + headerChunks(instruments, false) +
                             (samples.empty() ? std::string() : sampleChunk(samples));
    const std::string list = chunk("LIST", data);
    std::string file = "RIFF";
    // The RIFF size also covers the four bytes of "sfbk" that follow it.
    put32(file, uint32_t(list.size() + 4));
    return file + "sfbk" + list;
}
} // namespace

TEST(SoundFontChart, FindsThePresetAndKeysWhereAnInstrumentSoundsAlone)
{
    // Instruments: 0 "Low" (keys 0-59, a global zone retunes it), 1 "High" (60-127, its modulation envelope
    // bends its pitch), 2 "Wide" (0-127),
    // 3 "Spare" in no preset, 4 "Tuned" only in a preset that retunes it.
    const std::vector<Header> instruments = {
        {"Low", 0, 0, {{{kFine, 5}}, {{kKeys, range(0, 59)}, {kSample, 0}}}},
        {"High", 0, 0, {{{kKeys, range(60, 127)}, {kModEnvelopeToPitch, 300}, {kSample, 1}}}},
        {"Wide", 0, 0, {{{kSample, 2}}}},
        {"Spare", 0, 0, {{{kSample, 3}}}},
        {"Tuned", 0, 0, {{{kSample, 4}}}},
    };
    // Preset positions matter: the expected results below name presets by their index in this
    // list.
    const std::vector<Header> presets = {
        {"Split", 0, 0, {{{kInstrument, 0}}, {{kInstrument, 1}}}},           // Low and High side by side
        {"Layered", 0, 1, {{{kInstrument, 2}}, {{kInstrument, 0}}}},         // Wide over Low
        {"Drums", 128, 0, {{{kKeys, range(40, 50)}, {kInstrument, 2}}}},     // Wide alone, keys 40-50
        {"Retuned", 0, 2, {{{kCoarse, -12}}, {{kInstrument, 4}}}},           // a global zone retunes
    };
    const std::string folder = makeTempFolder("nimbra-chart");
    const std::string path = folder + "/small.sf2";
    // The temporary stream closes at the end of the statement, so the file is complete before it
    // is read.
    std::ofstream(path, std::ios::binary) << fontOf(presets, instruments);

    SoundFontChart chart;
    std::string error;
    ASSERT_TRUE(chart.read(path, error)) << error;
    // The chart has copied what it needs, so the folder can go before the checks, where a failed
    // assertion would leave it behind.
    std::filesystem::remove_all(folder);
    ASSERT_EQ(chart.getInstruments().size(), 5u);
    ASSERT_EQ(chart.getPresets().size(), 4u);
    EXPECT_EQ(chart.getInstruments()[0].zones.size(), 1u) << "the global zone is folded into the others";
    EXPECT_EQ(chart.getInstruments()[0].zones[0].fineTune, 5);
    EXPECT_EQ(chart.getPresets()[2].bank, 128);
    // High's envelope moves the pitch by 300 cents at key 70. The next two look at instruments
    // without modulation; Layered plays Wide at key 70 too.
    EXPECT_TRUE(chart.movesPitch(1, 0, 70, 100));
    EXPECT_FALSE(chart.movesPitch(0, 0, 30, 100));
    EXPECT_FALSE(chart.movesPitch(2, 1, 70, 100));

    struct Case
    {
        // A preset of -1 means that no keys are expected, and the first and last key are then not
        // looked at.
        int instrument;
        SoundFontChart::Solo solo;
        int preset, firstKey, lastKey;
    };
    const Case cases[] = {
        {0, SoundFontChart::Solo::found, 0, 0, 59},    // alone in "Split" (under "Wide" in "Layered")
        {1, SoundFontChart::Solo::found, 0, 60, 127},
        {2, SoundFontChart::Solo::found, 1, 60, 127},  // "Layered" above Low's keys: more keys than "Drums"
        {3, SoundFontChart::Solo::unused, -1, 0, 0},
        {4, SoundFontChart::Solo::onlyTuned, -1, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.instrument);
        // Neither a valid index nor -1, so the check below fails if soloPreset leaves it unset.
        int preset = -2;
        std::vector<int> keys;
        EXPECT_EQ(chart.soloPreset(c.instrument, 100, preset, keys), c.solo);
        EXPECT_EQ(preset, c.preset);
        if (c.preset < 0)
        {
            EXPECT_TRUE(keys.empty());
            continue;
        }
        // Keys are collected in ascending order without repeats, so the count together with both
        // ends proves an unbroken run. Split gives Low 59 - 0 + 1 = 60 keys.
        ASSERT_EQ(keys.size(), size_t(c.lastKey - c.firstKey + 1));
        EXPECT_EQ(keys.front(), c.firstKey);
        EXPECT_EQ(keys.back(), c.lastKey);
    }
}

TEST(SoundFontChart, TellsLayersFromAStereoPairAndStatesAZonesPitch)
{
    // Samples: 0 left and 1 right of a pair (key 69), 2 and 3 mono (2 states no key: 255, 3 corrects -10).
    const std::vector<SampleHeader> samples = {{69, 0, 4}, {69, 0, 2}, {255, 0, 1}, {60, -10, 1}};
    // Zone order is part of the test: the stated pitch comes from the first zone that holds the
    // key, and layers are judged against it.
    const std::vector<Header> instruments = {
        {"Pair", 0, 0, {{{kSample, 0}}, {{kSample, 1}}}},
        {"Detuned pair", 0, 0, {{{kSample, 0}}, {{kFine, 5}, {kSample, 1}}}},
        {"Two layers", 0, 0, {{{kSample, 2}}, {{kKeys, range(60, 127)}, {kSample, 3}}}},
        {"Retuned", 0, 0, {{{kRootKey, 57}, {kScaleTuning, 50}, {kCoarse, 1}, {kSample, 3}}}},
        {"Pair and layer", 0, 0, {{{kSample, 0}}, {{kSample, 1}}, {{kSample, 2}}}},
    };
    const std::string folder = makeTempFolder("nimbra-chart");
    const std::string path = folder + "/layers.sf2";
    // The one preset only completes the font; layered and statedHz look at instruments and
    // samples, not at presets.
    std::ofstream(path, std::ios::binary) << fontOf({{"All", 0, 0, {{{kInstrument, 0}}}}}, instruments, samples);
    SoundFontChart chart;
    std::string error;
    ASSERT_TRUE(chart.read(path, error)) << error;
    std::filesystem::remove_all(folder);

    struct Case
    {
        int instrument, key;
        bool layered;
        double hz;
    };
    // Row 3 works out to 6390 cents, about 327.7 Hz: 12 keys above root 57 at 50 cents each, a
    // semitone up, 10 cents down. In row 4 the right channel passes as a partner and the mono
    // sample after it makes the layer.
    const Case cases[] = {
        {0, 69, false, 440.0},                                          // a pair at one pitch is one note
        {1, 69, true, 440.0},                                           // its right channel 5 cents higher
        {2, 40, false, 440.0 * std::exp2((40.0 - 69.0) / 12.0)},        // one zone (no stated key: 60)
        {2, 80, true, 440.0 * std::exp2((80.0 - 69.0) / 12.0)},        // two samples sound together
        {3, 69, false, 440.0 * std::exp2((5700.0 + 12 * 50 + 100 - 10 - 6900.0) / 1200.0)},
        {4, 30, true, 440.0 * std::exp2((30.0 - 69.0) / 12.0)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.instrument << " key " << c.key);
        EXPECT_EQ(chart.layered(c.instrument, c.key, 100), c.layered);
        // The tolerance is relative, one part in a million, so low and high notes are held to the
        // same accuracy.
        EXPECT_NEAR(chart.statedHz(c.instrument, c.key, 100), c.hz, 1e-6 * c.hz);
    }
    // Index 9 is past the five instruments and must give 0 rather than read outside the list.
    EXPECT_EQ(chart.statedHz(9, 60, 100), 0.0);
}

TEST(SoundFontChart, RefusesAFileWithoutPresetData)
{
    const std::string folder = makeTempFolder("nimbra-chart");
    const std::string path = folder + "/not.sf2";
    // The explicit length keeps the zero bytes, at which a plain literal would end. The 12 bytes
    // pass the form check, but no chunk follows.
    std::ofstream(path, std::ios::binary) << std::string("RIFF\x04\0\0\0sfbk", 12);
    SoundFontChart chart;
    std::string error;
    EXPECT_FALSE(chart.read(path, error));
    // The message names the file that was refused.
    EXPECT_NE(error.find("not.sf2"), std::string::npos);
    // A file that does not exist must be refused in the same way.
    EXPECT_FALSE(chart.read(folder + "/missing.sf2", error));
    std::filesystem::remove_all(folder);
}
