#include "content/samples/SoundFont.h"

#include "content/samples/SampleFileBytes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <vector>

using SampleFileBytes::readLE16;
using SampleFileBytes::readLE32;

namespace
{
constexpr int kInstrumentRecord = 22;
constexpr int kBagRecord = 4;
constexpr int kGeneratorRecord = 4;
constexpr int kSampleRecord = 46;
constexpr int kPreloadFrames = 50000;
constexpr int kRightSample = 2;
constexpr int kLeftSample = 4;
/** The sample-type bit of a sample stored compressed (Ogg Vorbis) rather than as 16-bit PCM. */
constexpr int kCompressedSample = 0x10;

int32_t clampToInt(int64_t v)
{
    return int32_t(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

void copyName(char (&out)[20], const uint8_t* in)
{
    std::memcpy(out, in, 20);
    out[19] = 0;
}

/** Generator values of one zone's records as read: which generators are set, and their values. */
struct GeneratorValues
{
    static constexpr int kCount = 61;
    bool set[kCount] = {};
    int64_t value[kCount] = {};

    void read(const uint8_t* record)
    {
        const int generator = readLE16(record);
        if (generator >= kCount) return;
        const uint16_t raw = readLE16(record + 2);
        const bool additive = generator == 2 || generator == 3 || generator == 45 || generator == 50;
        // Loop offsets add up within a zone; sample indexes are unsigned; the rest are signed and the last wins.
        const int64_t amount = generator == 43 || generator == 44 || generator == 53 ? int64_t(raw) : int64_t(int16_t(raw));
        value[generator] = additive && set[generator] ? value[generator] + amount : amount;
        set[generator] = true;
    }
    /** This zone's value of a generator, else the global zone's, else fallback. */
    int64_t get(int generator, const GeneratorValues* global, int64_t fallback) const
    {
        if (set[generator]) return value[generator];
        if (global != nullptr && global->set[generator]) return global->value[generator];
        return fallback;
    }
};

bool sameRanges(const SoundFontZone& a, const SoundFontZone& b)
{
    return a.keyLow == b.keyLow && a.keyHigh == b.keyHigh && a.velocityLow == b.velocityLow &&
           a.velocityHigh == b.velocityHigh;
}
} // namespace

double SoundFontZone::pitchRatio(int key) const
{
    return std::exp2((double(key - rootKey) * double(scaleTuning) + double(tuneCents)) / 1200.0);
}

void SoundFontZone::readerLoop(int32_t& start, int32_t& end) const
{
    if (loopMode != kSoundFontNoLoop)
    {
        start = loopStart;
        end = loopEnd - 1;
        return;
    }
    start = end = wave != nullptr ? std::max(wave->frames - 1, 0) : 0;
}

//==============================================================================
SoundFont::SoundFont() = default;

SoundFont::~SoundFont()
{
    freeInstruments();
    freeWaves();
}

void SoundFont::freeInstruments()
{
    for (int i = 0; i < instrumentSlots; ++i)
        delete[] instruments[i].zones;
    delete[] instruments;
    instruments = nullptr;
    instrumentCount = 0;
    instrumentSlots = 0;
}

void SoundFont::freeWaves()
{
    // Zones point at the waves and their streams: they are resolved again after a new read.
    for (int i = 0; i < instrumentSlots; ++i)
        for (int z = 0; z < instruments[i].zoneCount; ++z)
        {
            instruments[i].zones[z].wave = nullptr;
            instruments[i].zones[z].stream = nullptr;
        }
    pairs.clear();
    delete[] waves;
    waves = nullptr;
    waveCount = 0;
}

const char* SoundFont::instrumentName(int i, XjString& out) const
{
    out = i >= 0 && i < instrumentCount ? instruments[i].name : "";
    return out.getText();
}

const SoundFontInstrument* SoundFont::instrumentAt(int i) const
{
    return i >= 0 && i < instrumentCount ? &instruments[i] : nullptr;
}

SoundFontWave* SoundFont::waveAt(int w) { return w >= 0 && w < waveCount ? &waves[w] : nullptr; }

//==============================================================================
bool SoundFont::load(const char* filePath, int spigotMode)
{
    freeInstruments();
    freeWaves();
    path = filePath != nullptr ? filePath : "";
    loadError = "";
    file = filePath != nullptr ? std::fopen(filePath, "rb") : nullptr;
    if (file == nullptr)
    {
        loadError = "the file cannot be opened";
        return false;
    }
    std::fseek(file, 0, SEEK_END);
    fileSize = std::ftell(file);
    std::fseek(file, 0, SEEK_SET);

    // The RIFF form of a SoundFont 2 file: "RIFF", its size, "sfbk".
    uint8_t form[12];
    const bool isSoundFont = std::fread(form, 1, 12, file) == 12 && std::memcmp(form, "RIFF", 4) == 0 &&
                             std::memcmp(form + 8, "sfbk", 4) == 0;
    if (isSoundFont)
    {
        lastFilledZone = nullptr;
        genStartMax = -1;
        // The INFO list, the sample-data list with its "smpl" chunk, the preset-data list and its chunks.
        if (readChunk(true, true) && readChunk(false, true))
        {
            // The preset-data list follows the whole sample-data list, which may hold more than "smpl".
            const int64_t sampleListEnd = std::ftell(file) + int64_t(lastChunkSize) - 4;
            if (readChunk(true, false) && std::fseek(file, long(sampleListEnd), SEEK_SET) == 0 &&
                readChunk(false, true))
                while (readChunk(true, false))
                {
                }
        }
    }
    std::fclose(file);
    file = nullptr;
    if (!isSoundFont)
    {
        loadError = "not a SoundFont 2 file";
        return false;
    }
    // Compressed samples read as 16-bit PCM would play as full-scale noise: such a file is refused whole.
    for (int w = 0; w < waveCount; ++w)
        if ((waves[w].sampleType & kCompressedSample) != 0 && waves[w].sampleType < 0x8000)
        {
            freeInstruments();
            freeWaves();
            loadError = "its samples are compressed (SF3, Ogg Vorbis), which is not read";
            return false;
        }
    resolveZones(spigotMode);
    return true;
}

bool SoundFont::readChunk(bool withData, bool withListType)
{
    uint8_t header[12];
    if (std::fread(header, 1, 8, file) != 8) return false;
    if (withListType && std::fread(header + 8, 1, 4, file) != 4) return false;
    const uint32_t size = readLE32(header + 4);
    if (size == 0 || size > uint32_t(std::numeric_limits<int32_t>::max())) return false;
    lastChunkSize = size;
    if (!withData) return true;

    const int64_t position = std::ftell(file);
    const int64_t bytes = int64_t(size) - (withListType ? 4 : 0);
    // A chunk that claims more than the file holds ends the reading.
    if (bytes < 0 || position + bytes > fileSize) return false;

    char id[5] = {};
    std::memcpy(id, header, 4);
    const bool interpreted = std::strcmp(id, "inst") == 0 || std::strcmp(id, "ibag") == 0 ||
                             std::strcmp(id, "igen") == 0 || std::strcmp(id, "shdr") == 0;
    if (interpreted)
    {
        std::unique_ptr<uint8_t[]> data(new uint8_t[size_t(bytes) + 1]);
        if (std::fread(data.get(), 1, size_t(bytes), file) != size_t(bytes)) return false;
        interpret(id, data.get(), bytes, position);
    }
    else
    {
        interpret(id, nullptr, bytes, position);
        std::fseek(file, long(position + bytes), SEEK_SET);
    }
    // Chunk data is padded to an even size; the last chunk of a file may lack the pad byte.
    if ((size & 1) != 0 && position + bytes < fileSize) std::fseek(file, 1, SEEK_CUR);
    return true;
}

void SoundFont::interpret(const char* id, const uint8_t* data, int64_t size, int64_t dataPosition)
{
    if (std::strcmp(id, "smpl") == 0)
    {
        sampleDataOffset = int32_t(dataPosition);
        sampleDataSize = int32_t(size);
        samplePointCount = int32_t(size / 2);
    }
    else if (std::strcmp(id, "inst") == 0)
        readInstruments(data, size);
    else if (std::strcmp(id, "ibag") == 0)
        readBags(data, size);
    else if (std::strcmp(id, "igen") == 0)
        readGenerators(data, size);
    else if (std::strcmp(id, "shdr") == 0)
        readSampleHeaders(data, size);
}

//==============================================================================
void SoundFont::readInstruments(const uint8_t* data, int64_t size)
{
    freeInstruments();
    lastFilledZone = nullptr;
    genStartMax = -1;
    const int64_t records = size / kInstrumentRecord;
    if (records < 2) return; // the last record only ends the list
    instrumentSlots = int32_t(std::min<int64_t>(records, std::numeric_limits<int32_t>::max()));
    instruments = new SoundFontInstrument[size_t(instrumentSlots)];
    // Bag indexes must not go back: an instrument whose index is below an earlier one gets no
    // zones, so the bag ranges of the others never overlap.
    int runningMax = -1;
    std::vector<bool> ordered(static_cast<size_t>(instrumentSlots));
    for (int k = 0; k < instrumentSlots; ++k)
    {
        const uint8_t* record = data + int64_t(k) * kInstrumentRecord;
        const int bag = readLE16(record + 20);
        copyName(instruments[k].name, record);
        instruments[k].bagFirst = instruments[k].bagLast = bag;
        if (k > 0) instruments[k - 1].bagLast = bag - 1;
        ordered[size_t(k)] = bag >= runningMax;
        runningMax = std::max(runningMax, bag);
    }
    instrumentCount = instrumentSlots - 1;
    for (int k = 0; k < instrumentCount; ++k)
    {
        SoundFontInstrument& instrument = instruments[k];
        const int count = instrument.bagLast - instrument.bagFirst + 1;
        if (!ordered[size_t(k)] || count < 1 || count > kMaxZones) continue;
        instrument.zoneCount = count;
        instrument.zones = new SoundFontZone[size_t(count)];
    }
}

void SoundFont::readBags(const uint8_t* data, int64_t size)
{
    const int64_t records = size / kBagRecord;
    int k = 0;
    for (int64_t i = 0; i < records; ++i)
    {
        // The ranges of instruments with zones run forwards and never overlap.
        while (k < instrumentCount && (instruments[k].zoneCount == 0 || instruments[k].bagLast < i))
            ++k;
        const int genIndex = readLE16(data + i * kBagRecord);
        if (k >= instrumentCount || i < instruments[k].bagFirst ||
            instruments[k].zoneFill >= instruments[k].zoneCount)
        {
            // A bag of no instrument (the list's end) still ends the zone before it.
            if (lastFilledZone != nullptr) lastFilledZone->genLast = genIndex - 1;
            lastFilledZone = nullptr;
            continue;
        }
        SoundFontInstrument& instrument = instruments[k];
        SoundFontZone& zone = instrument.zones[instrument.zoneFill++];
        zone = SoundFontZone();
        zone.genFirst = genIndex;
        zone.genLast = std::numeric_limits<int32_t>::max();
        if (lastFilledZone != nullptr) lastFilledZone->genLast = genIndex - 1;
        lastFilledZone = &zone;
        // Generator indexes must not go back either: such a zone reads no generators.
        if (genIndex < genStartMax)
        {
            zone.genLast = genIndex - 1;
            lastFilledZone = nullptr;
        }
        genStartMax = std::max(genStartMax, genIndex);
    }
}

void SoundFont::readGenerators(const uint8_t* data, int64_t size)
{
    const int64_t records = size / kGeneratorRecord;
    auto readZone = [&](const SoundFontZone& zone, GeneratorValues& values)
    {
        const int64_t last = std::min<int64_t>(zone.genLast, records - 1);
        for (int64_t i = zone.genFirst; i <= last; ++i)
            values.read(data + i * kGeneratorRecord);
    };
    // Each instrument's generators zone by zone (records in a zone sorted): equal signatures are
    // instruments the file repeats.
    std::vector<std::vector<uint32_t>> signatures(size_t(std::max(instrumentCount, 0)));
    for (int k = 0; k < instrumentCount; ++k)
    {
        SoundFontInstrument& instrument = instruments[k];
        std::vector<uint32_t>& signature = signatures[size_t(k)];
        signature.push_back(uint32_t(instrument.zoneCount));
        for (int z = 0; z < instrument.zoneFill; ++z)
        {
            const SoundFontZone& zone = instrument.zones[z];
            const size_t first = signature.size() + 1;
            signature.push_back(0);
            for (int64_t i = zone.genFirst, last = std::min<int64_t>(zone.genLast, records - 1); i <= last; ++i)
                signature.push_back(readLE32(data + i * kGeneratorRecord));
            signature[first - 1] = uint32_t(signature.size() - first);
            std::sort(signature.begin() + long(first), signature.end());
        }
        // A first zone without a sample is the instrument's global zone: its generators are the
        // values of every other zone that does not set them (all but the key and velocity ranges).
        GeneratorValues global;
        bool hasGlobal = false;
        if (instrument.zoneFill > 0)
        {
            readZone(instrument.zones[0], global);
            hasGlobal = !global.set[53];
        }
        for (int z = 0; z < instrument.zoneFill; ++z)
        {
            SoundFontZone& zone = instrument.zones[z];
            GeneratorValues own;
            readZone(zone, own);
            const GeneratorValues* lent = hasGlobal && z > 0 ? &global : nullptr;
            zone.loopStartOffset = clampToInt(own.get(2, lent, 0) + own.get(45, lent, 0) * 32768);
            zone.loopEndOffset = clampToInt(own.get(3, lent, 0) + own.get(50, lent, 0) * 32768);
            const int64_t keys = own.get(43, nullptr, 0x7F00);
            zone.keyLow = uint8_t(keys & 0xFF);
            zone.keyHigh = uint8_t(keys >> 8);
            const int64_t velocities = own.get(44, nullptr, 0x7F00);
            zone.velocityLow = uint8_t(velocities & 0xFF);
            zone.velocityHigh = uint8_t(velocities >> 8);
            zone.coarseTune = int16_t(own.get(51, lent, 0));
            zone.fineTune = int16_t(own.get(52, lent, 0));
            zone.sampleIndex = int32_t(own.get(53, nullptr, -1));
            zone.sampleModes = uint8_t(own.get(54, lent, 0) & 0xFF);
            zone.scaleTuning = int16_t(own.get(56, lent, 100));
            zone.rootKeyOverride = int32_t(own.get(58, lent, -1));
        }
    }
    cullInstruments(signatures);
}

void SoundFont::cullInstruments(const std::vector<std::vector<uint32_t>>& signatures)
{
    // Instruments that repeat an earlier one generator for generator lose their zones: sorted by
    // their signatures (ties by position), every instrument equal to the one before it is a repeat.
    std::vector<int> order;
    for (int k = 0; k < instrumentCount; ++k)
        if (instruments[k].zoneCount > 0) order.push_back(k);
    std::sort(order.begin(), order.end(),
              [&signatures](int a, int b)
              {
                  const auto& x = signatures[size_t(a)];
                  const auto& y = signatures[size_t(b)];
                  return x != y ? x < y : a < b;
              });
    size_t first = 0;
    for (size_t i = 1; i < order.size(); ++i)
    {
        SoundFontInstrument& instrument = instruments[order[i]];
        if (signatures[size_t(order[first])] != signatures[size_t(order[i])])
        {
            first = i;
            continue;
        }
        // The zones stay allocated until the compaction below frees them.
        instrument.zoneFill = -1;
    }
    int kept = 0;
    for (int k = 0; k < instrumentCount; ++k)
    {
        if (instruments[k].zoneCount > 0 && instruments[k].zoneFill >= 0)
        {
            if (kept != k)
            {
                std::swap(instruments[kept].zones, instruments[k].zones);
                instruments[kept].zoneCount = instruments[k].zoneCount;
                instruments[kept].bagFirst = instruments[k].bagFirst;
                instruments[kept].bagLast = instruments[k].bagLast;
                instruments[kept].zoneFill = instruments[k].zoneFill;
                std::memcpy(instruments[kept].name, instruments[k].name, sizeof(instruments[k].name));
            }
            ++kept;
        }
    }
    for (int k = kept; k < instrumentSlots; ++k)
    {
        delete[] instruments[k].zones;
        instruments[k].zones = nullptr;
        instruments[k].zoneCount = 0;
        instruments[k].zoneFill = 0;
    }
    instrumentCount = kept;
    lastFilledZone = nullptr;
}

//==============================================================================
void SoundFont::readSampleHeaders(const uint8_t* data, int64_t size)
{
    freeWaves();
    // Every header the chunk holds (its size bounds the count), up to the last a zone can name.
    const int64_t records = std::min<int64_t>(size / kSampleRecord, kMaxWaves);
    if (records <= 0) return;
    waves = new SoundFontWave[size_t(records)];
    waveCount = int32_t(records);
    for (int w = 0; w < waveCount; ++w)
    {
        const uint8_t* record = data + int64_t(w) * kSampleRecord;
        const int64_t start = readLE32(record + 20);
        const int64_t end = readLE32(record + 24);
        const int64_t startLoop = readLE32(record + 28);
        const int64_t endLoop = readLE32(record + 32);
        const int64_t rate = readLE32(record + 36);
        const int sampleLink = readLE16(record + 42);

        SoundFontWave& wave = waves[w];
        copyName(wave.name, record);
        // A sample outside the sample data (or ending before it starts) has no frames.
        const bool inside = start <= end && (samplePointCount == 0 || end <= samplePointCount);
        wave.frames = inside ? clampToInt(end - start) : 0;
        wave.loopStart = clampToInt(startLoop - start);
        wave.loopEnd = clampToInt(endLoop - start);
        // Original pitch 255 marks an unpitched sample; it plays at its own rate at key 60.
        wave.rootKey = record[40] <= 127 ? record[40] : 60;
        wave.pitchCorrection = int8_t(record[41]);
        wave.referencePitch = 440.0f;
        wave.sampleRate = int32_t(std::clamp<int64_t>(rate, 500, 500000));
        wave.sampleType = readLE16(record + 44);
        wave.link = (wave.sampleType == 2 || wave.sampleType == 4) && sampleLink < records && sampleLink != w
                        ? sampleLink
                        : -1;
        wave.dataOffset = int64_t(sampleDataOffset) + start * 2;
    }
}

//==============================================================================
void SoundFont::resolveZones(int spigotMode)
{
    pairs.clear();
    for (int k = 0; k < instrumentCount; ++k)
        for (int z = 0; z < instruments[k].zoneCount; ++z)
            resolveZone(instruments[k].zones[z]);
    if (spigotMode == kNoStreams) return;

    // Streams open once, when the first zone that plays them is resolved; a failed open is not retried.
    std::vector<uint8_t> tried(size_t(std::max(waveCount, 0)), 0);
    std::map<std::pair<int, int>, PairStream*> pairByWaves;
    for (int k = 0; k < instrumentCount; ++k)
    {
        const SoundFontInstrument& instrument = instruments[k];
        for (int z = 0; z < instrument.zoneCount; ++z)
        {
            SoundFontZone& zone = instrument.zones[z];
            if (zone.wave == nullptr) continue;
            // A stereo pair: this zone and one of the same ranges over the partner sample sound together.
            const int type = zone.wave->sampleType;
            const bool stereo = type == kLeftSample || type == kRightSample;
            int partner = -1;
            for (int o = 0; o < instrument.zoneCount && partner < 0 && stereo; ++o)
            {
                const SoundFontZone& other = instrument.zones[o];
                if (o != z && other.wave != nullptr && other.wave->sampleType == kLeftSample + kRightSample - type &&
                    other.wave->frames == zone.wave->frames && other.wave->sampleRate == zone.wave->sampleRate &&
                    sameRanges(zone, other))
                    partner = other.sampleIndex;
            }
            if (partner >= 0)
            {
                const bool isLeft = type == kLeftSample;
                const std::pair<int, int> key(isLeft ? zone.sampleIndex : partner, isLeft ? partner : zone.sampleIndex);
                auto found = pairByWaves.find(key);
                if (found == pairByWaves.end())
                {
                    auto pair = std::make_unique<PairStream>();
                    pair->left = key.first;
                    pair->right = key.second;
                    const bool opened = openChannel(pair->spigot, pair->left, 0, spigotMode) &&
                                        openChannel(pair->spigot, pair->right, 1, spigotMode);
                    found = pairByWaves.emplace(key, opened ? pair.get() : nullptr).first;
                    if (opened) pairs.push_back(std::move(pair));
                }
                if (found->second != nullptr)
                {
                    zone.stream = &found->second->spigot;
                    continue;
                }
            }
            // Played alone: the wave's own mono stream.
            const int w = zone.sampleIndex;
            if (tried[size_t(w)] == 0)
            {
                tried[size_t(w)] = 1;
                openChannel(waves[w].spigot, w, 0, spigotMode);
            }
            if (waves[w].spigot.isOpen()) zone.stream = &waves[w].spigot;
        }
    }
}

void SoundFont::resolveZone(SoundFontZone& zone)
{
    zone.wave = nullptr;
    zone.stream = nullptr;
    zone.loopMode = kSoundFontNoLoop;
    if (zone.sampleIndex < 0 || zone.sampleIndex >= waveCount) return;
    SoundFontWave& wave = waves[zone.sampleIndex];
    // A sample of a sound memory outside the file has no data here.
    if (wave.frames <= 0 || samplePointCount <= 0 || wave.sampleType >= 0x8000) return;
    zone.wave = &wave;
    zone.rootKey = zone.rootKeyOverride >= 0 && zone.rootKeyOverride <= 127 ? zone.rootKeyOverride : wave.rootKey;
    zone.tuneCents = int32_t(zone.coarseTune) * 100 + int32_t(zone.fineTune) + wave.pitchCorrection;
    const int64_t loopStart = int64_t(wave.loopStart) + zone.loopStartOffset;
    const int64_t loopEnd = int64_t(wave.loopEnd) + zone.loopEndOffset;
    zone.loopStart = clampToInt(loopStart);
    zone.loopEnd = clampToInt(loopEnd);
    // Modes 1 and 3 loop; a loop outside the sample or shorter than two frames plays unlooped.
    const int modes = zone.sampleModes & 3;
    const bool valid = loopStart >= 0 && loopStart + 2 <= loopEnd && loopEnd <= wave.frames;
    if (valid && (modes == 1 || modes == 3)) zone.loopMode = SoundFontLoopMode(modes);
}

bool SoundFont::openChannel(SampleFileSpigot& spigot, int w, int channel, int spigotMode)
{
    const SoundFontWave& wave = waves[w];
    // The stream has no loop of its own: each zone gives its readers the zone's loop.
    const int last = wave.frames - 1;
    return spigot.openFromRawRegion(path.getText(), uint64_t(wave.dataOffset), uint64_t(wave.frames) * 2, channel,
                                    wave.frames, last, last, wave.rootKey, wave.referencePitch,
                                    float(wave.sampleRate), kSpigotRawPcm16, spigotMode, kPreloadFrames,
                                    1.0f) == 0;
}

//==============================================================================
const SoundFontZone* SoundFont::findInstrumentZone(int instrument, int key, int velocity) const
{
    if (instrument < 0 || instrument >= instrumentCount) return nullptr;
    const SoundFontInstrument& found = instruments[instrument];
    for (int z = 0; z < found.zoneCount; ++z)
    {
        const SoundFontZone& zone = found.zones[z];
        if (zone.stream != nullptr && zone.keyLow <= key && key <= zone.keyHigh && zone.velocityLow <= velocity &&
            velocity <= zone.velocityHigh)
            return &zone;
    }
    return nullptr;
}

//==============================================================================
void SoundFont::dump(std::FILE* out) const
{
    if (out == nullptr) return;
    std::fprintf(out, "++++++++++++++++++\n");
    std::fprintf(out, "%s\n", path.getText());
    std::fprintf(out, "NSamples: %d\n", waveCount);
    for (int w = 0; w < waveCount; ++w)
    {
        const SoundFontWave& wave = waves[w];
        std::fprintf(out, "  %d %s frames=%d loop=%d..%d root=%d rate=%d pitch=%.3f link=%d\n", w, wave.name,
                     wave.frames, wave.loopStart, wave.loopEnd, wave.rootKey, wave.sampleRate,
                     double(wave.referencePitch), wave.link);
    }
    std::fprintf(out, "NInst: %d\n", instrumentCount);
    for (int i = 0; i < instrumentCount; ++i)
    {
        const SoundFontInstrument& instrument = instruments[i];
        std::fprintf(out, "  %d %s zones=%d\n", i, instrument.name, instrument.zoneCount);
        for (int z = 0; z < instrument.zoneCount; ++z)
        {
            const SoundFontZone& zone = instrument.zones[z];
            std::fprintf(out,
                         "    keys %d-%d vel %d-%d sample %d root %d tune %d/%d scale %d loop %d/%d modes %d"
                         " plays root %d tune %d loop %d..%d mode %d\n",
                         zone.keyLow, zone.keyHigh, zone.velocityLow, zone.velocityHigh, zone.sampleIndex,
                         zone.rootKeyOverride, zone.coarseTune, zone.fineTune, zone.scaleTuning,
                         zone.loopStartOffset, zone.loopEndOffset, zone.sampleModes, zone.rootKey, zone.tuneCents,
                         zone.loopStart, zone.loopEnd, int(zone.loopMode));
        }
    }
}
