/*
 * Parses the preset half of a SoundFont 2 file and answers questions about which instrument sounds
 * where, and at what pitch. read must succeed first: it locates the "pdta" sub-chunks, then walks
 * headers, bags and generators into lists of zones whose targets are indexes into the instrument
 * or sample list. The queries only search those lists, and out-of-range instrument indexes give a
 * neutral answer instead of an error. Where several zones hold a key, statedHz, sampleFrames and
 * layered take the first in file order as the reference.
 */
#include "tools/vst3-host/tests/SoundFontChart.h"

#include "foundation/XjFileIO.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>

namespace
{
// Generator numbers as they stand in the first two bytes of a generator record.
constexpr int kKeyRange = 43, kVelocityRange = 44, kInstrument = 41, kSampleId = 53;
constexpr int kCoarseTune = 51, kFineTune = 52, kScaleTuning = 56, kRootKey = 58, kSampleModes = 54;
constexpr int kLoopStart = 2, kLoopEnd = 3, kLoopStartCoarse = 45, kLoopEndCoarse = 50;
constexpr int kModLfoToPitch = 5, kVibratoLfoToPitch = 6, kModEnvelopeToPitch = 7;

uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
// The top byte is widened before the shift, since a value of 128 or more shifted by 24 would not
// fit a signed int.
uint32_t le32(const uint8_t* p) { return uint32_t(p[0] | p[1] << 8 | p[2] << 16) | uint32_t(p[3]) << 24; }

std::string nameOf(const uint8_t* p)
{
    // A name that fills all 20 bytes has no terminator, so the length is bounded here.
    return std::string(reinterpret_cast<const char*>(p), strnlen(reinterpret_cast<const char*>(p), 20));
}

/** The chunks of the "pdta" list by id. */
using Chunks = std::map<std::string, std::pair<const uint8_t*, size_t>>;

/** Finds the LIST "pdta" in the RIFF form and its sub-chunks; false when it is missing or cut. */
bool findPresetData(const uint8_t* file, size_t fileSize, Chunks& chunks)
{
    // The size test must come first: it keeps both comparisons inside the buffer.
    if (fileSize < 12 || std::memcmp(file, "RIFF", 4) != 0 || std::memcmp(file + 8, "sfbk", 4) != 0)
        return false;
    size_t at = 12;
    // Twelve bytes are needed for id, size and the list type that is compared below.
    while (at + 12 <= fileSize)
    {
        const size_t size = le32(file + at + 4);
        // A chunk that claims more bytes than the file has ends the search, so later reads stay in
        // the buffer.
        if (at + 8 + size > fileSize) return false;
        if (std::memcmp(file + at, "LIST", 4) == 0 && std::memcmp(file + at + 8, "pdta", 4) == 0)
        {
            const size_t end = at + 8 + size;
            for (size_t sub = at + 12; sub + 8 <= end;)
            {
                const size_t length = le32(file + sub + 4);
                if (sub + 8 + length > end) return false;
                // Stores pointers into the caller's buffer, not copies; they are valid only while
                // that buffer lives unchanged.
                chunks[std::string(reinterpret_cast<const char*>(file + sub), 4)] = {file + sub + 8, length};
                // Chunks start at even offsets: a length of 5 moves on by 8 + 5 + 1 = 14 bytes.
                sub += 8 + length + (length & 1);
            }
            return true;
        }
        at += 8 + size + (size & 1);
    }
    return false;
}

/** One zone's generators read into a zone; tuned is set when it retunes. */
struct ZoneReading
{
    SoundFontChartZone zone;
    bool tuned = false;
};

/** Reads a zone's generators over reading, which holds its global zone's values (or none). */
void readZone(const uint8_t* generators, size_t first, size_t last, int targetGenerator, ZoneReading& reading)
{
    // Generators absent from the zone leave the caller's defaults in place, which is how global
    // values are inherited.
    SoundFontChartZone& zone = reading.zone;
    for (size_t g = first; g < last; ++g)
    {
        const uint8_t* record = generators + g * 4;
        const int id = le16(record);
        // Amounts are signed 16-bit: the bytes F4 FF read as -12.
        const int amount = int16_t(le16(record + 2));
        switch (id)
        {
        case kKeyRange:
            // A range packs two unsigned bytes, low key first, so it is taken from the record and
            // not from the signed amount.
            zone.keyLow = record[2];
            zone.keyHigh = record[3];
            break;
        case kVelocityRange:
            zone.velocityLow = record[2];
            zone.velocityHigh = record[3];
            break;
        case kCoarseTune: zone.coarseTune = amount; break;
        case kFineTune: zone.fineTune = amount; break;
        case kRootKey: zone.rootKey = amount; break;
        case kScaleTuning: zone.scaleTuning = amount; break;
        case kSampleModes: zone.sampleModes = amount; break;
        case kLoopStart: zone.loopStart += amount; break;
        case kLoopEnd: zone.loopEnd += amount; break;
        case kLoopStartCoarse: zone.loopStart += amount * 32768; break;
        case kLoopEndCoarse: zone.loopEnd += amount * 32768; break;
        case kModLfoToPitch: zone.modLfoToPitch = amount; break;
        case kVibratoLfoToPitch: zone.vibratoLfoToPitch = amount; break;
        case kModEnvelopeToPitch: zone.modEnvelopeToPitch = amount; break;
        default:
            // Read unsigned, so that an index above 32767 stays positive and is not mistaken for
            // the missing target, -1.
            if (id == targetGenerator) zone.target = le16(record + 2);
            break;
        }
        // The presence of the generator counts, not its amount: a fine tune of 0 still marks the
        // zone as tuned. A root key does not count.
        reading.tuned |= id == kCoarseTune || id == kFineTune || id == kScaleTuning;
    }
}

/**
    Reads the header records (size bytes each, the last one ending the list) and their zones: the bag
    index sits at bagField of a header, the generator index at the start of a bag. each gets the header,
    its zones that name a target, and whether any of its zones (global ones too) retunes.
*/
template <typename Each>
bool readHeaders(const Chunks& chunks, const char* header, const char* bags, const char* generators, size_t size,
                 size_t bagField, int targetGenerator, Each each)
{
    const auto h = chunks.find(header), b = chunks.find(bags), g = chunks.find(generators);
    if (h == chunks.end() || b == chunks.end() || g == chunks.end()) return false;
    const size_t headers = h->second.second / size, bagCount = b->second.second / 4,
                 generatorCount = g->second.second / 4;
    // The last header only closes the bag range of the one before it. Writing the test as i + 1
    // also keeps an empty chunk from wrapping below zero.
    for (size_t i = 0; i + 1 < headers; ++i)
    {
        const uint8_t* record = h->second.first + i * size;
        // A header states only its first bag; the end is the first bag of the next header.
        const size_t bagFirst = le16(record + bagField), bagEnd = le16(record + size + bagField);
        std::vector<SoundFontChartZone> zones;
        SoundFontChartZone global;
        bool tuned = false;
        // A bag's generators end where the next bag's begin, so the last bag is never read as a
        // zone.
        for (size_t bag = bagFirst; bag < bagEnd && bag + 1 < bagCount; ++bag)
        {
            const size_t first = le16(b->second.first + bag * 4), last = le16(b->second.first + (bag + 1) * 4);
            // Generator indexes that run backwards or past the chunk drop this zone alone; the
            // rest of the header is still read.
            if (first > last || last > generatorCount) continue;
            // The first zone is global when it names no target: its values are the others' defaults, but
            // for the ranges.
            ZoneReading zone;
            zone.zone = global;
            // Ranges and target start afresh for each zone: a global zone limited to keys 0-59
            // does not narrow the zones after it.
            zone.zone.keyLow = zone.zone.velocityLow = 0;
            zone.zone.keyHigh = zone.zone.velocityHigh = 127;
            zone.zone.target = -1;
            readZone(g->second.first, first, last, targetGenerator, zone);
            // Collected before the zone is sorted out below, so a global zone's retuning counts as
            // well.
            tuned |= zone.tuned;
            // A zone without a target that is not the first is dropped.
            if (zone.zone.target >= 0)
                zones.push_back(zone.zone);
            else if (bag == bagFirst)
                global = zone.zone;
        }
        // Called for headers without usable zones too, so that list positions keep matching the
        // indexes used as targets.
        each(record, std::move(zones), tuned);
    }
    return true;
}
} // namespace

bool SoundFontChart::read(const std::string& path, std::string& error)
{
    // Read in large pieces: the General MIDI banks are over 100 MB, too much to take a byte at a time.
    std::string file;
    // The chunk pointers refer to this string, so it must outlive both the header and the sample
    // passes. An empty string fails the size check in findPresetData.
    readWholeFile(path.c_str(), file);
    Chunks chunks;
    if (!findPresetData(reinterpret_cast<const uint8_t*>(file.data()), file.size(), chunks))
    {
        error = path + ": no SoundFont 2 preset data";
        return false;
    }
    // Cleared only once preset data is found: a file refused above leaves the earlier chart as it
    // was, while one refused at the end has already replaced it.
    instruments.clear();
    presets.clear();
    // An instrument header is 22 bytes: a 20-byte name, then the bag index at 20. Whether an
    // instrument retunes is ignored, because only a preset's tuning rules it out in soloPreset.
    const bool instrumentsRead = readHeaders(chunks, "inst", "ibag", "igen", 22, 20, kSampleId,
                                             [this](const uint8_t* record, std::vector<SoundFontChartZone> zones, bool)
                                             { instruments.push_back({nameOf(record), std::move(zones)}); });
    const bool presetsRead =
        readHeaders(chunks, "phdr", "pbag", "pgen", 38, 24, kInstrument,
                    [this](const uint8_t* record, std::vector<SoundFontChartZone> zones, bool tuned) {
                        // In the 38-byte preset header the program is at 20, the bank at 22 and
                        // the bag index at 24.
                        presets.push_back({nameOf(record), le16(record + 22), le16(record + 20), std::move(zones), tuned});
                    });
    samples.clear();
    // Sample headers are optional: without them read still succeeds and centsOf falls back on a
    // default sample.
    if (const auto shdr = chunks.find("shdr"); shdr != chunks.end())
        for (size_t at = 0; at + 46 <= shdr->second.second; at += 46)
        {
            const uint8_t* record = shdr->second.first + at;
            const long start = long(le32(record + 20)), end = long(le32(record + 24));
            // A key above 127, such as 255, becomes 60; the correction is a signed byte of cents;
            // an end before the start gives 0 frames.
            samples.push_back({record[40] <= 127 ? int(record[40]) : 60, int(int8_t(record[41])), int(le16(record + 44)),
                               std::max(end - start, 0L)});
        }
    if (!instrumentsRead || !presetsRead)
    {
        error = path + ": preset or instrument chunks missing";
        return false;
    }
    return true;
}

SoundFontChart::Solo SoundFontChart::soloPreset(int instrument, int velocity, int& preset, std::vector<int>& keys) const
{
    preset = -1;
    keys.clear();
    // An index outside the list answers unused, with the outputs already reset.
    if (instrument < 0 || size_t(instrument) >= instruments.size()) return Solo::unused;
    std::vector<int> order(presets.size());
    for (size_t p = 0; p < presets.size(); ++p)
        order[p] = int(p);
    // false sorts before true, so bank 128 goes last; the stable sort keeps file order within each
    // group, which settles ties below.
    std::stable_sort(order.begin(), order.end(), [this](int a, int b)
                     { return (presets[size_t(a)].bank == 128) < (presets[size_t(b)].bank == 128); });
    Solo why = Solo::unused;
    for (const int p : order)
    {
        const SoundFontChartPreset& candidate = presets[size_t(p)];
        const auto plays = [instrument](const SoundFontChartZone& z) { return z.target == instrument; };
        if (std::none_of(candidate.zones.begin(), candidate.zones.end(), plays)) continue;
        if (candidate.tuned)
        {
            // Outranks onlyShared whichever preset comes first: this line overwrites it, and the
            // line that sets onlyShared acts only while the reason is still unused.
            why = Solo::onlyTuned;
            continue;
        }
        if (why == Solo::unused) why = Solo::onlyShared;
        std::vector<int> alone;
        for (int key = 0; key < 128; ++key)
        {
            const auto holds = [key, velocity](const SoundFontChartZone& z) { return z.holds(key, velocity); };
            // The instruments the preset sounds at the key: a zone of the preset and one of the instrument hold it.
            bool mine = false, others = false;
            for (const SoundFontChartZone& z : candidate.zones)
            {
                // A target past the instrument list makes no sound, so it cannot count as another
                // instrument.
                if (!holds(z) || z.target < 0 || size_t(z.target) >= instruments.size()) continue;
                const auto& zones = instruments[size_t(z.target)].zones;
                if (std::any_of(zones.begin(), zones.end(), holds)) (z.target == instrument ? mine : others) = true;
            }
            // Several zones of the same instrument still leave it alone; one sounding zone of
            // another rules the key out.
            if (mine && !others) alone.push_back(key);
        }
        // Strictly more keys are needed, so an equal count keeps the earlier preset and an empty
        // list never wins. With 68 free keys in one preset and 11 in a later one, the first stays.
        if (alone.size() > keys.size())
        {
            keys = std::move(alone);
            preset = p;
        }
    }
    // The reason matters only when no preset won; it may hold onlyShared or onlyTuned even though
    // one did.
    return preset >= 0 ? Solo::found : why;
}

bool SoundFontChart::movesPitch(int instrument, int preset, int key, int velocity) const
{
    if (instrument < 0 || size_t(instrument) >= instruments.size() || preset < 0 || size_t(preset) >= presets.size())
        return false;
    // Each zone is judged by its own amounts; those of instrument and preset are not added
    // together.
    const auto moves = [key, velocity](const SoundFontChartZone& z) { return z.holds(key, velocity) && z.movesPitch(); };
    const auto& own = instruments[size_t(instrument)].zones;
    const auto& above = presets[size_t(preset)].zones;
    // Preset zones that play other instruments are left out, since their modulation does not touch
    // this one.
    return std::any_of(own.begin(), own.end(), moves) ||
           std::any_of(above.begin(), above.end(),
                       [&](const SoundFontChartZone& z) { return z.target == instrument && moves(z); });
}

double SoundFontChart::centsOf(const SoundFontChartZone& zone, int key) const
{
    // An unknown sample gets the default header: key 60, no correction.
    const SoundFontChartSample sample =
        zone.target >= 0 && size_t(zone.target) < samples.size() ? samples[size_t(zone.target)] : SoundFontChartSample();
    const int root = zone.rootKey >= 0 && zone.rootKey <= 127 ? zone.rootKey : sample.originalKey;
    // The root contributes 100 cents a key and the distance from it scaleTuning cents a key. Key
    // 69 with root 57, scale 50, coarse 1 and correction -10 gives 5700 + 600 + 100 - 10 = 6390.
    return 100.0 * root + double(key - root) * zone.scaleTuning + 100.0 * zone.coarseTune + zone.fineTune +
           sample.correction;
}

bool SoundFontChart::layered(int instrument, int key, int velocity) const
{
    if (instrument < 0 || size_t(instrument) >= instruments.size()) return false;
    // Later zones are compared with the first one that holds the key, not with each other.
    const SoundFontChartZone* first = nullptr;
    for (const SoundFontChartZone& zone : instruments[size_t(instrument)].zones)
    {
        if (!zone.holds(key, velocity)) continue;
        if (first == nullptr)
        {
            first = &zone;
            continue;
        }
        // The mask keeps the right (2) and left (4) bits, so a mono sample, or one that is
        // missing, gives 0 and can never be half of a pair.
        const auto typeOf = [this](const SoundFontChartZone& z)
        { return z.target >= 0 && size_t(z.target) < samples.size() ? samples[size_t(z.target)].type & 6 : 0; };
        // The other channel of a stereo pair over the same ranges, at the same pitch, is one note with the first.
        const bool partner = typeOf(zone) != 0 && typeOf(*first) != 0 && typeOf(zone) != typeOf(*first) &&
                             zone.keyLow == first->keyLow && zone.keyHigh == first->keyHigh &&
                             zone.velocityLow == first->velocityLow && zone.velocityHigh == first->velocityHigh &&
                             centsOf(zone, key) == centsOf(*first, key);
        if (!partner) return true;
    }
    return false;
}

double SoundFontChart::statedHz(int instrument, int key, int velocity) const
{
    if (instrument < 0 || size_t(instrument) >= instruments.size()) return 0.0;
    // Key 69 lies at 6900 cents and gives 440 Hz; 5700 cents, an octave lower, gives 220 Hz.
    for (const SoundFontChartZone& zone : instruments[size_t(instrument)].zones)
        if (zone.holds(key, velocity)) return 440.0 * std::exp2((centsOf(zone, key) - 6900.0) / 1200.0);
    return 0.0;
}

long SoundFontChart::sampleFrames(int instrument, int key, int velocity) const
{
    if (instrument < 0 || size_t(instrument) >= instruments.size()) return 0;
    // The first holding zone decides: if its sample is unknown the answer is 0, even when a later
    // zone has one.
    for (const SoundFontChartZone& zone : instruments[size_t(instrument)].zones)
        if (zone.holds(key, velocity))
            return zone.target >= 0 && size_t(zone.target) < samples.size() ? samples[size_t(zone.target)].frames : 0;
    return 0;
}
