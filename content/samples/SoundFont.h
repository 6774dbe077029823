#pragma once

#include "content/samples/SampleFileSpigot.h"
#include "foundation/XjString.h"

#include <cstdint>
#include <cstdio>

/**
    One sample header of a SoundFont with the spigot that serves its 16-bit data
    straight from the file. Loop points are frames from the sample's start; the
    loop end is exclusive, as the file format states it (the first frame after
    the loop).
*/
struct SoundFontWave
{
    int32_t loopStart = 0;
    int32_t loopEnd = 0;
    int32_t rootKey = 60;
    int32_t frames = 0;
    float referencePitch = 440.0f;
    char name[20] = {};
    int32_t sampleRate = 44100;
    /** Index of the stereo partner, -1 none. */
    int32_t link = -1;
    SampleFileSpigot spigot;
};

/** One key and velocity zone of a SoundFont instrument. */
struct SoundFontZone
{
    SoundFontWave* wave = nullptr;
    int32_t rootKeyOverride = -1;
    int32_t sampleIndex = -1;
    int32_t genFirst = 0;
    /** -1 until its bag is read, then the end of the generator list until the next bag's start is known. */
    int32_t genLast = -1;
    uint8_t sampleModes = 0;
    int32_t loopStartOffset = 0;
    int32_t loopEndOffset = 0;
    int16_t coarseTune = 0;
    int16_t fineTune = 0;
    uint8_t keyLow = 0;
    uint8_t keyHigh = 127;
    uint8_t velocityLow = 0;
    uint8_t velocityHigh = 127;
};

/** One SoundFont instrument: its zones and the bag range they came from. */
struct SoundFontInstrument
{
    int32_t zoneCount = 0;
    SoundFontZone* zones = nullptr;
    int32_t bagFirst = 0;
    int32_t bagLast = 0;
    int32_t zoneFill = 0;
    /** At most 19 characters. */
    char name[20] = {};
};

/**
    A SoundFont 2 file read into memory: its instruments with their key and
    velocity zones, and its sample headers, each served by its own spigot reading
    the file's 16-bit data. Presets, modulators and the INFO list are read past.

    Every count, index and offset read from the file is checked before it is used:
    chunks that claim more bytes than the file holds end the reading, bag and
    generator lists must run forwards (a list that goes back gives its owner
    nothing), and samples whose frames lie outside the sample data get no spigot.
*/
class SoundFont
{
public:
    static constexpr int kMaxWaves = 1024;
    static constexpr int kMaxZones = 1023;

    SoundFont();
    /** Frees the instruments and closes every spigot. */
    virtual ~SoundFont();
    SoundFont(const SoundFont&) = delete;
    SoundFont& operator=(const SoundFont&) = delete;

    /** Reads the file; false when it cannot be opened or is not a SoundFont 2 file. */
    bool load(const char* filePath, int spigotMode);

    int getInstrumentCount() const { return instrumentCount; }
    /** Instrument i's name into out (and returned); "" when i is out of range. */
    const char* instrumentName(int i, XjString& out) const;
    /** Instrument i, or null when out of range. */
    const SoundFontInstrument* instrumentAt(int i) const;

    /**
        The wave of the first zone with a wave whose key and velocity ranges hold key
        and velocity; else the instrument's first zone with a wave; null for an
        instrument out of range or without zones.
    */
    SoundFontWave* findInstrumentZone(int instrument, int key, int velocity);

    int getWaveCount() const { return waveCount; }
    /** Wave w (0..1023), or null. */
    SoundFontWave* waveAt(int w);
    int getSamplePointCount() const { return samplePointCount; }
    const char* getPath() const { return path.getText(); }
    /** Writes the sample headers and the instruments with their zones to a diagnostics file. */
    void dump(std::FILE* out) const;

private:
    int32_t instrumentCount = 0;
    SoundFontInstrument* instruments = nullptr;
    SoundFontWave* waves;
    int32_t sampleDataOffset = 0;
    int32_t sampleDataSize = 0;
    int32_t waveCount = 0;
    int32_t samplePointCount = 0;
    XjString path;
    char lastName[1024] = {};

    // Reading state of one load.
    FILE* file = nullptr;
    int64_t fileSize = 0;
    int32_t instrumentSlots = 0;
    SoundFontZone* lastFilledZone = nullptr;
    int32_t genStartMax = -1;
    uint32_t lastChunkSize = 0;

    bool readChunk(bool withData, bool withListType, int spigotMode);
    void interpret(const char* id, const uint8_t* data, int64_t size, int64_t dataPosition, int spigotMode);
    void readInstruments(const uint8_t* data, int64_t size);
    void readBags(const uint8_t* data, int64_t size);
    void readGenerators(const uint8_t* data, int64_t size);
    void readSampleHeaders(const uint8_t* data, int64_t size, int spigotMode);
    /** Opens the spigot of wave w from its header fields (start in sample points). */
    void openWave(int w, int64_t start, int sampleType, int sampleLink, int spigotMode);
    /** Lets the instruments' zones refine wave w's loop and pitch. */
    void refineWave(int w, int64_t start, int64_t startLoop, int64_t endLoop);
    /** Drops instruments that repeat an earlier one zone by zone, then those without zones. */
    void cullInstruments();
    void freeInstruments();
};

/** The spigot's loop end (its last looped frame) for a wave's exclusive loop end. */
inline int spigotLoopEnd(const SoundFontWave& wave) { return wave.loopEnd - 1; }
