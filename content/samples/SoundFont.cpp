#include "content/samples/SoundFont.h"

#include "content/samples/SampleFileBytes.h"

#include <algorithm>
#include <cstring>
#include <limits>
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

int32_t clampToInt(int64_t v)
{
    return int32_t(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

void copyName(char (&out)[20], const uint8_t* in)
{
    std::memcpy(out, in, 20);
    out[19] = 0;
}

bool sameZones(const SoundFontInstrument& a, const SoundFontInstrument& b)
{
    if (a.zoneCount != b.zoneCount) return false;
    for (int z = 0; z < a.zoneCount; ++z)
        if (a.zones[z].sampleIndex != b.zones[z].sampleIndex) return false;
    return true;
}
} // namespace

SoundFont::SoundFont() : waves(new SoundFontWave[kMaxWaves]) {}

SoundFont::~SoundFont()
{
    freeInstruments();
    delete[] waves;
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

const char* SoundFont::instrumentName(int i, XjString& out) const
{
    out = i >= 0 && i < instrumentCount ? instruments[i].name : "";
    return out.getText();
}

const SoundFontInstrument* SoundFont::instrumentAt(int i) const
{
    return i >= 0 && i < instrumentCount ? &instruments[i] : nullptr;
}

SoundFontWave* SoundFont::waveAt(int w) { return w >= 0 && w < kMaxWaves ? &waves[w] : nullptr; }

//==============================================================================
bool SoundFont::load(const char* filePath, int spigotMode)
{
    path = filePath != nullptr ? filePath : "";
    lastName[0] = 0;
    file = filePath != nullptr ? std::fopen(filePath, "rb") : nullptr;
    if (file == nullptr) return false;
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
        if (readChunk(true, true, spigotMode) && readChunk(false, true, spigotMode))
        {
            // The preset-data list follows the whole sample-data list, which may hold more than "smpl".
            const int64_t sampleListEnd = std::ftell(file) + int64_t(lastChunkSize) - 4;
            if (readChunk(true, false, spigotMode) && std::fseek(file, long(sampleListEnd), SEEK_SET) == 0 &&
                readChunk(false, true, spigotMode))
                while (readChunk(true, false, spigotMode))
                {
                }
        }
    }
    std::fclose(file);
    file = nullptr;
    if (!isSoundFont) return false;

    for (int i = 0; i < instrumentCount; ++i)
        for (int z = 0; z < instruments[i].zoneCount; ++z)
        {
            SoundFontWave* wave = instruments[i].zones[z].wave;
            if (wave != nullptr && wave->spigot.isOpen())
                wave->spigot.setLoop(wave->frames, wave->loopStart, spigotLoopEnd(*wave), wave->rootKey);
        }
    return true;
}

bool SoundFont::readChunk(bool withData, bool withListType, int spigotMode)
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
        interpret(id, data.get(), bytes, position, spigotMode);
    }
    else
    {
        interpret(id, nullptr, bytes, position, spigotMode);
        std::fseek(file, long(position + bytes), SEEK_SET);
    }
    // Chunk data is padded to an even size; the last chunk of a file may lack the pad byte.
    if ((size & 1) != 0 && position + bytes < fileSize) std::fseek(file, 1, SEEK_CUR);
    return true;
}

void SoundFont::interpret(const char* id, const uint8_t* data, int64_t size, int64_t dataPosition, int spigotMode)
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
        readSampleHeaders(data, size, spigotMode);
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
    for (int k = 0; k < instrumentCount; ++k)
        for (int z = 0; z < instruments[k].zoneFill; ++z)
        {
            SoundFontZone& zone = instruments[k].zones[z];
            const int64_t last = std::min<int64_t>(zone.genLast, records - 1);
            for (int64_t i = zone.genFirst; i <= last; ++i)
            {
                const uint8_t* record = data + i * kGeneratorRecord;
                const int generator = readLE16(record);
                const uint16_t raw = readLE16(record + 2);
                const int amount = int16_t(raw);
                switch (generator)
                {
                case 2: zone.loopStartOffset = clampToInt(int64_t(zone.loopStartOffset) + amount); break;
                case 3: zone.loopEndOffset = clampToInt(int64_t(zone.loopEndOffset) + amount); break;
                case 45: zone.loopStartOffset = clampToInt(zone.loopStartOffset + int64_t(amount) * 32768); break;
                case 50: zone.loopEndOffset = clampToInt(zone.loopEndOffset + int64_t(amount) * 32768); break;
                case 43:
                    zone.keyLow = uint8_t(raw & 0xFF);
                    zone.keyHigh = uint8_t(raw >> 8);
                    break;
                case 44:
                    zone.velocityLow = uint8_t(raw & 0xFF);
                    zone.velocityHigh = uint8_t(raw >> 8);
                    break;
                case 51: zone.coarseTune = int16_t(amount); break;
                case 52: zone.fineTune = int16_t(amount); break;
                case 53: zone.sampleIndex = amount; break;
                case 54: zone.sampleModes = uint8_t(raw & 0xFF); break;
                case 58: zone.rootKeyOverride = amount; break;
                default: break;
                }
            }
        }
    cullInstruments();
}

void SoundFont::cullInstruments()
{
    // Instruments that repeat an earlier one zone by zone lose their zones: sorted by their
    // zones (ties by position), every instrument equal to the one before it is a repeat.
    std::vector<int> order;
    for (int k = 0; k < instrumentCount; ++k)
        if (instruments[k].zoneCount > 0) order.push_back(k);
    std::sort(order.begin(), order.end(),
              [this](int a, int b)
              {
                  const SoundFontInstrument& x = instruments[a];
                  const SoundFontInstrument& y = instruments[b];
                  if (x.zoneCount != y.zoneCount) return x.zoneCount < y.zoneCount;
                  for (int z = 0; z < x.zoneCount; ++z)
                      if (x.zones[z].sampleIndex != y.zones[z].sampleIndex)
                          return x.zones[z].sampleIndex < y.zones[z].sampleIndex;
                  return a < b;
              });
    size_t first = 0;
    for (size_t i = 1; i < order.size(); ++i)
    {
        SoundFontInstrument& instrument = instruments[order[i]];
        if (!sameZones(instruments[order[first]], instrument))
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
void SoundFont::readSampleHeaders(const uint8_t* data, int64_t size, int spigotMode)
{
    const int64_t records = std::min<int64_t>(size / kSampleRecord, kMaxWaves);
    for (int w = 0; w < records; ++w)
    {
        const uint8_t* record = data + int64_t(w) * kSampleRecord;
        const int64_t start = readLE32(record + 20);
        const int64_t end = readLE32(record + 24);
        const int64_t startLoop = readLE32(record + 28);
        const int64_t endLoop = readLE32(record + 32);
        const int64_t rate = readLE32(record + 36);
        const int sampleLink = readLE16(record + 42);
        const int sampleType = readLE16(record + 44);

        SoundFontWave& wave = waves[w];
        wave.spigot.close();
        copyName(wave.name, record);
        // A sample outside the sample data (or ending before it starts) has no frames.
        const bool inside = start <= end && (samplePointCount == 0 || end <= samplePointCount);
        wave.frames = inside ? clampToInt(end - start) : 0;
        wave.loopStart = clampToInt(startLoop - start);
        wave.loopEnd = clampToInt(endLoop - start);
        wave.rootKey = record[40];
        wave.referencePitch = 440.0f;
        wave.sampleRate = int32_t(std::clamp<int64_t>(rate, 500, 500000));
        wave.link = -1;

        if (samplePointCount > 0) openWave(w, start, sampleType, sampleLink, spigotMode);
        std::memcpy(lastName, wave.name, sizeof(wave.name));
        waveCount = std::min(w + 1, kMaxWaves - 1);
        refineWave(w, start, startLoop, endLoop);
        if (wave.loopStart < 0) wave.loopStart = 0;
        if (wave.loopEnd > wave.frames) wave.loopEnd = wave.frames;
    }
}

void SoundFont::openWave(int w, int64_t start, int sampleType, int sampleLink, int spigotMode)
{
    SoundFontWave& wave = waves[w];
    if (wave.frames <= 0) return;
    const bool byType = sampleType == 2 || sampleType == 4;
    const bool byName = !byType && w > 0 && std::strcmp(wave.name, lastName) == 0 && waves[w - 1].link < 0 &&
                        waves[w - 1].frames == wave.frames;
    SampleFileSpigot* target = &wave.spigot;
    int channel = 0;
    if (byType || byName)
    {
        if (sampleLink >= 0x8000) return; // a sample of a sound memory outside the file
        // A pair found by name has no link in its header: its partner is the wave before it.
        const int partner = byType ? sampleLink : w - 1;
        if (partner >= 0 && partner < kMaxWaves && partner != w) wave.link = partner;
        if (partner >= 0 && partner < w && waves[partner].frames == wave.frames && waves[partner].spigot.isOpen())
        {
            waves[partner].link = w;
            target = &waves[partner].spigot;
            channel = 1;
        }
    }
    target->openFromRawRegion(path.getText(), uint64_t(sampleDataOffset) + uint64_t(start) * 2,
                              uint64_t(wave.frames) * 2, channel, wave.frames, wave.loopStart,
                              spigotLoopEnd(wave), wave.rootKey, wave.referencePitch, float(wave.sampleRate),
                              kSpigotRawPcm16, spigotMode, kPreloadFrames, 1.0f);
}

void SoundFont::refineWave(int w, int64_t start, int64_t startLoop, int64_t endLoop)
{
    SoundFontWave& wave = waves[w];
    if (wave.loopStart == 0 && wave.loopEnd == 0)
    {
        wave.loopEnd = samplePointCount - 1;
        wave.loopStart = samplePointCount - 2;
    }
    if (!(0 <= wave.loopStart && wave.loopStart < wave.loopEnd && wave.loopEnd < samplePointCount)) return;
    for (int k = 0; k < instrumentCount; ++k)
    {
        const SoundFontInstrument& instrument = instruments[k];
        bool looped = false;
        bool uses = false;
        for (int z = 0; z < instrument.zoneCount; ++z)
        {
            SoundFontZone& zone = instrument.zones[z];
            if (zone.sampleModes != 0) looped = true;
            if (zone.sampleIndex != w) continue;
            uses = true;
            zone.wave = &wave;
            if (zone.rootKeyOverride > 0) wave.rootKey = zone.rootKeyOverride;
            wave.referencePitch = 440.0f - float(zone.fineTune) * 0.261624f;
            if (zone.loopStartOffset != 0)
            {
                wave.loopStart = clampToInt(zone.loopStartOffset + startLoop - start);
                wave.loopEnd = clampToInt(zone.loopEndOffset + endLoop - start);
                looped = true;
            }
        }
        if (uses && !looped)
        {
            wave.loopEnd = wave.frames - 2;
            wave.loopStart = wave.frames - 10;
        }
    }
}

//==============================================================================
SoundFontWave* SoundFont::findInstrumentZone(int instrument, int key, int velocity)
{
    if (instrument < 0 || instrument >= instrumentCount) return nullptr;
    const SoundFontInstrument& found = instruments[instrument];
    SoundFontWave* first = nullptr;
    for (int z = 0; z < found.zoneCount; ++z)
    {
        const SoundFontZone& zone = found.zones[z];
        if (zone.wave == nullptr) continue;
        if (zone.keyLow <= key && key <= zone.keyHigh && zone.velocityLow <= velocity && velocity <= zone.velocityHigh)
            return zone.wave;
        if (first == nullptr) first = zone.wave;
    }
    return first;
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
            std::fprintf(out, "    keys %d-%d vel %d-%d sample %d root %d tune %d/%d loop %d/%d modes %d\n",
                         zone.keyLow, zone.keyHigh, zone.velocityLow, zone.velocityHigh, zone.sampleIndex,
                         zone.rootKeyOverride, zone.coarseTune, zone.fineTune, zone.loopStartOffset,
                         zone.loopEndOffset, zone.sampleModes);
        }
    }
}
