#pragma once

#include "SampleTestSupport.h"

#include "content/samples/SoundFont.h"

#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

// Builds small SoundFont 2 files for the SoundFont tests and the fuzz seeds.
namespace sf2test
{
using sampletest::putId;
using sampletest::putLE16;
using sampletest::putLE32;

struct Sample
{
    std::string name;
    std::vector<int16_t> data;
    uint32_t loopStart = 0;
    uint32_t loopEnd = 0;
    uint8_t rootKey = 60;
    uint16_t link = 0;
    /** 1 mono, 2 right, 4 left. */
    uint16_t type = 1;
    uint32_t rate = 22050;
    /** The header's pitch correction in cents. */
    int8_t correction = 0;
};

struct Zone
{
    std::vector<std::pair<uint16_t, int16_t>> generators;
    Zone& gen(uint16_t generator, int16_t amount)
    {
        generators.emplace_back(generator, amount);
        return *this;
    }
    Zone& keys(int low, int high) { return gen(43, int16_t(low | (high << 8))); }
    Zone& velocities(int low, int high) { return gen(44, int16_t(low | (high << 8))); }
    Zone& sample(int index) { return gen(53, int16_t(index)); }
};

struct Instrument
{
    std::string name;
    std::vector<Zone> zones;
};

/** A ramp of frames values starting at first: each frame's value tells where it came from. */
inline std::vector<int16_t> ramp(int frames, int first = 100)
{
    std::vector<int16_t> data;
    for (int f = 0; f < frames; ++f)
        data.push_back(int16_t(first + f * 10));
    return data;
}

/** The bytes of a SoundFont 2 file holding the samples and instruments. */
struct Font
{
    std::vector<Sample> samples;
    std::vector<Instrument> instruments;
    /** Writes an "sm24" chunk (the low bytes of 24-bit samples) after "smpl". */
    bool with24Bit = false;

    std::vector<unsigned char> bytes() const
    {
        std::vector<unsigned char> smpl;
        std::vector<unsigned char> shdr;
        uint32_t at = 0;
        for (const Sample& s : samples)
        {
            for (int16_t v : s.data)
                putLE16(smpl, uint16_t(v));
            for (int i = 0; i < 46; ++i) // the zero frames the format asks after each sample
                putLE16(smpl, 0);
            putName(shdr, s.name);
            putLE32(shdr, at);
            putLE32(shdr, at + uint32_t(s.data.size()));
            putLE32(shdr, at + s.loopStart);
            putLE32(shdr, at + s.loopEnd);
            putLE32(shdr, s.rate);
            shdr.push_back(s.rootKey);
            shdr.push_back(uint8_t(s.correction));
            putLE16(shdr, s.link);
            putLE16(shdr, s.type);
            at += uint32_t(s.data.size()) + 46;
        }
        putName(shdr, "EOS");
        for (int i = 0; i < 26; ++i)
            shdr.push_back(0);

        std::vector<unsigned char> inst, ibag, igen;
        int bag = 0;
        int generator = 0;
        for (const Instrument& instrument : instruments)
        {
            putName(inst, instrument.name);
            putLE16(inst, uint32_t(bag));
            for (const Zone& zone : instrument.zones)
            {
                putLE16(ibag, uint32_t(generator));
                putLE16(ibag, 0);
                ++bag;
                for (const auto& [g, amount] : zone.generators)
                {
                    putLE16(igen, g);
                    putLE16(igen, uint16_t(amount));
                    ++generator;
                }
            }
        }
        putName(inst, "EOI");
        putLE16(inst, uint32_t(bag));
        putLE16(ibag, uint32_t(generator));
        putLE16(ibag, 0);
        putLE32(igen, 0);

        std::vector<unsigned char> info;
        putId(info, "INFO");
        putChunk(info, "ifil", {2, 0, 1, 0});
        std::vector<unsigned char> sdta;
        putId(sdta, "sdta");
        putChunk(sdta, "smpl", smpl);
        if (with24Bit) putChunk(sdta, "sm24", std::vector<unsigned char>(smpl.size() / 2 + 1, 0));
        std::vector<unsigned char> pdta;
        putId(pdta, "pdta");
        putChunk(pdta, "phdr", std::vector<unsigned char>(38, 0));
        putChunk(pdta, "inst", inst);
        putChunk(pdta, "ibag", ibag);
        putChunk(pdta, "igen", igen);
        putChunk(pdta, "shdr", shdr);

        std::vector<unsigned char> body;
        putId(body, "sfbk");
        putChunk(body, "LIST", info);
        putChunk(body, "LIST", sdta);
        putChunk(body, "LIST", pdta);
        std::vector<unsigned char> file;
        putChunk(file, "RIFF", body);
        return file;
    }

    static void putName(std::vector<unsigned char>& b, const std::string& name)
    {
        char field[20] = {};
        std::strncpy(field, name.c_str(), 19);
        b.insert(b.end(), field, field + 20);
    }
    static void putChunk(std::vector<unsigned char>& b, const char* id, const std::vector<unsigned char>& data)
    {
        putId(b, id);
        putLE32(b, uint32_t(data.size()));
        b.insert(b.end(), data.begin(), data.end());
        if (data.size() % 2 != 0) b.push_back(0);
    }
};

/** The offset of the first chunk (or list type) id in the file; npos when absent. */
inline size_t findId(const std::vector<unsigned char>& b, const char* id)
{
    for (size_t i = 0; i + 4 <= b.size(); ++i)
        if (std::memcmp(&b[i], id, 4) == 0) return i;
    return std::string::npos;
}

/** Overwrites the little-endian 32-bit value at offset. */
inline void patch32(std::vector<unsigned char>& b, size_t offset, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        b[offset + size_t(i)] = uint8_t(value >> (8 * i));
}

/** A SoundFont of one instrument named name: a looped sine of period frames at 22050 Hz whose root key is 69. */
inline std::vector<unsigned char> sineFont(const char* name, int period)
{
    Font font;
    std::vector<int16_t> data;
    for (int f = 0; f < period * 40; ++f)
        data.push_back(int16_t(std::lround(16000.0 * std::sin(2.0 * M_PI * f / period))));
    font.samples.push_back({"Sine", data, 0, uint32_t(data.size()), 69});
    font.instruments.push_back({name, {Zone().sample(0).gen(54, 1)}});
    return font.bytes();
}

/**
    A file laid out as a SoundFont 3 file under any name: version 3.0 and samples flagged compressed
    (sample type bit 0x10) whose data are Ogg pages, here "OggS" and pseudo-random bytes that would read as
    loud noise if taken for 16-bit PCM. pcmToo adds an uncompressed sample beside them, played by its own
    instrument. An alto sax plays a stereo pair of compressed samples; a flute a compressed mono sample.
*/
inline std::vector<unsigned char> compressedFont(bool pcmToo)
{
    auto ogg = [](int frames, uint32_t seed)
    {
        std::vector<int16_t> data(static_cast<size_t>(frames));
        std::memcpy(data.data(), "OggS", 4);
        for (size_t i = 2; i < data.size(); ++i)
            data[i] = int16_t((seed = seed * 1664525u + 1013904223u) >> 16);
        return data;
    };
    Font font;
    font.samples.push_back({"Sax L", ogg(4000, 1), 100, 3000, 61, 1, 0x14});
    font.samples.push_back({"Sax R", ogg(4000, 2), 100, 3000, 61, 0, 0x12});
    font.samples.push_back({"Flute", ogg(3000, 3), 200, 2500, 72, 0, 0x11});
    font.instruments.push_back({"Alto Sax", {Zone().sample(0).gen(54, 1), Zone().sample(1).gen(54, 1)}});
    font.instruments.push_back({"Flute", {Zone().sample(2).gen(54, 1)}});
    if (pcmToo)
    {
        font.samples.push_back({"Plain", ramp(64), 8, 40, 60});
        font.instruments.push_back({"Plain", {Zone().sample(3).gen(54, 1)}});
    }
    std::vector<unsigned char> bytes = font.bytes();
    const size_t ifil = findId(bytes, "ifil");
    bytes[ifil + 8] = 3; // version 3.0
    bytes[ifil + 10] = 0;
    return bytes;
}

/**
    Three instruments over four samples: "Lead" (looped zones by key and velocity, one a
    stereo pair), "Plain" (one unlooped zone) and "Copy", which repeats Plain zone by zone.
*/
inline Font smallFont()
{
    Font font;
    font.samples.push_back({"Low", ramp(64), 8, 40, 48});
    font.samples.push_back({"High L", ramp(32, 500), 4, 20, 72, 2, 4});
    font.samples.push_back({"High R", ramp(32, -500), 4, 20, 72, 1, 2});
    font.samples.push_back({"Hit", ramp(16, 2000)});
    Instrument lead{"Lead", {}};
    lead.zones.push_back(Zone().keys(0, 59).sample(0).gen(54, 1));
    lead.zones.push_back(Zone().keys(60, 127).velocities(0, 99).sample(1).gen(54, 1));
    lead.zones.push_back(Zone().keys(60, 127).velocities(100, 127).sample(2).gen(54, 1).gen(58, 70));
    font.instruments.push_back(lead);
    Instrument plain{"Plain", {}};
    plain.zones.push_back(Zone().sample(3).gen(52, 10));
    font.instruments.push_back(plain);
    font.instruments.push_back({"Copy", plain.zones});
    return font;
}

/** Writes the font beside the test and answers its path. */
inline std::string writeFont(const sampletest::TempFolder& temp, const std::string& name,
                             const std::vector<unsigned char>& bytes)
{
    const std::string path = temp.file(name);
    sampletest::writeBytes(path, bytes);
    return path;
}
} // namespace sf2test
