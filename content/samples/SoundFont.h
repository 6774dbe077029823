#pragma once

#include "content/samples/SampleFileSpigot.h"
#include "foundation/XjString.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

/**
    One sample header of a SoundFont with the spigot that serves its 16-bit data
    straight from the file. Loop points are frames from the sample's start; the
    loop end is exclusive, as the file format states it (the first frame after
    the loop). The fields are the header's own: what a zone plays of the sample
    (root key, tuning, loop) is kept per zone, because zones share samples.
*/
struct SoundFontWave
{
    int32_t loopStart = 0;
    int32_t loopEnd = 0;
    /** The header's original pitch (60 when it names no key). */
    int32_t rootKey = 60;
    int32_t frames = 0;
    float referencePitch = 440.0f;
    char name[20] = {};
    int32_t sampleRate = 44100;
    /** Index of the stereo partner the header names, -1 none. */
    int32_t link = -1;
    /** The header's pitch correction in cents. */
    int32_t pitchCorrection = 0;
    /** The header's sample type: 1 mono, 2 right, 4 left; 0x8000 and above a sample outside the file. */
    int32_t sampleType = 1;
    /** Byte offset of the data in the file (valid when frames > 0). */
    int64_t dataOffset = 0;
    /** The wave's own mono stream; opened only when a zone plays the wave alone. */
    SampleFileSpigot spigot;
};

/** How a zone's sample loops while the note plays. */
enum SoundFontLoopMode : uint8_t
{
    /** Played once to its end. */
    kSoundFontNoLoop = 0,
    /** Loops for as long as the note sounds. */
    kSoundFontLoopAlways = 1,
    /** Loops until the note is released, then plays on to its end. */
    kSoundFontLoopUntilRelease = 3,
};

/**
    One key and velocity zone of a SoundFont instrument: the generators read from the
    file (an instrument's global zone has lent its values to the zones that do not set
    them), and what loading resolved from them for playing.
*/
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
    /** Cents per key (100: equal temperament, 0: every key at the root pitch). */
    int16_t scaleTuning = 100;
    uint8_t keyLow = 0;
    uint8_t keyHigh = 127;
    uint8_t velocityLow = 0;
    uint8_t velocityHigh = 127;

    // Resolved when the file is loaded.
    /** The stream that plays the zone: the wave's own, or both channels of a stereo pair; null: silent. */
    SampleFileSpigot* stream = nullptr;
    /** The key at which the sample sounds at its own rate (before tuning). */
    int32_t rootKey = 60;
    /** Coarse and fine tune and the header's pitch correction, in cents. */
    int32_t tuneCents = 0;
    /** The loop in frames of the sample (end exclusive); meaningful unless loopMode is kSoundFontNoLoop. */
    int32_t loopStart = 0;
    int32_t loopEnd = 0;
    SoundFontLoopMode loopMode = kSoundFontNoLoop;

    /** The rate at which a key plays the sample, as a multiple of the sample's own rate. */
    double pitchRatio(int key) const;
    /** The loop its stream's readers play, in frames: end is the last looped frame; equal values
        mean no loop, the sample played once to its last frame. Only for a zone with a stream. */
    void readerLoop(int32_t& start, int32_t& end) const;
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

    Every zone keeps what it plays of its sample: root key, tuning and loop, so a
    sample that several zones share plays right in each. Two zones of an instrument
    that sound together (same key and velocity ranges) over the left and right
    samples of a stereo pair play as one stereo stream.

    Every count, index and offset read from the file is checked before it is used:
    chunks that claim more bytes than the file holds end the reading, bag and
    generator lists must run forwards (a list that goes back gives its owner
    nothing), and samples whose frames lie outside the sample data get no spigot.
*/
class SoundFont
{
public:
    /** Sample indexes are 16-bit: headers beyond these are never played. */
    static constexpr int kMaxWaves = 65536;
    static constexpr int kMaxZones = 1023;
    /** The load mode that reads the instruments and sample headers and opens no stream (a catalogue's read). */
    static constexpr int kNoStreams = -1;

    SoundFont();
    /** Frees the instruments and closes every spigot. */
    virtual ~SoundFont();
    SoundFont(const SoundFont&) = delete;
    SoundFont& operator=(const SoundFont&) = delete;

    /** Reads the file; false when it cannot be opened, is not a SoundFont 2 file or holds compressed
        samples (getLoadError then tells why). */
    bool load(const char* filePath, int spigotMode);
    /** Why the last load failed; "" after a successful one. */
    const char* getLoadError() const { return loadError; }

    int getInstrumentCount() const { return instrumentCount; }
    /** Instrument i's name into out (and returned); "" when i is out of range. */
    const char* instrumentName(int i, XjString& out) const;
    /** Instrument i, or null when out of range. */
    const SoundFontInstrument* instrumentAt(int i) const;

    /**
        The first zone with a stream whose key and velocity ranges hold key and
        velocity; null when none does (the key is silent) or the instrument is out
        of range.
    */
    const SoundFontZone* findInstrumentZone(int instrument, int key, int velocity) const;

    /** Sample headers read (every one the file has, up to kMaxWaves). */
    int getWaveCount() const { return waveCount; }
    /** Wave w, or null. */
    SoundFontWave* waveAt(int w);
    int getSamplePointCount() const { return samplePointCount; }
    const char* getPath() const { return path.getText(); }
    /** Writes the sample headers and the instruments with their zones to a diagnostics file. */
    void dump(std::FILE* out) const;

private:
    /** The stream of a stereo pair: the left sample as channel 0, the right as channel 1. */
    struct PairStream
    {
        int left = -1;
        int right = -1;
        SampleFileSpigot spigot;
    };

    int32_t instrumentCount = 0;
    SoundFontInstrument* instruments = nullptr;
    SoundFontWave* waves = nullptr;
    std::vector<std::unique_ptr<PairStream>> pairs;
    int32_t sampleDataOffset = 0;
    int32_t sampleDataSize = 0;
    int32_t waveCount = 0;
    int32_t samplePointCount = 0;
    XjString path;
    const char* loadError = "";

    // Reading state of one load.
    FILE* file = nullptr;
    int64_t fileSize = 0;
    int32_t instrumentSlots = 0;
    SoundFontZone* lastFilledZone = nullptr;
    int32_t genStartMax = -1;
    uint32_t lastChunkSize = 0;

    bool readChunk(bool withData, bool withListType);
    void interpret(const char* id, const uint8_t* data, int64_t size, int64_t dataPosition);
    void readInstruments(const uint8_t* data, int64_t size);
    void readBags(const uint8_t* data, int64_t size);
    void readGenerators(const uint8_t* data, int64_t size);
    void readSampleHeaders(const uint8_t* data, int64_t size);
    /** Drops instruments whose generator signature repeats an earlier one's, then those without zones. */
    void cullInstruments(const std::vector<std::vector<uint32_t>>& signatures);
    /** Gives every zone its wave, pitch, loop and stream, and opens the streams zones play. */
    void resolveZones(int spigotMode);
    void resolveZone(SoundFontZone& zone);
    /** The pair stream of zone z's sample and its partner zone's, or null when z has no partner. */
    SampleFileSpigot* pairStreamFor(const SoundFontInstrument& instrument, int z);
    /** Opens one channel of wave w's data into spigot; false when it could not be read. */
    bool openChannel(SampleFileSpigot& spigot, int w, int channel, int spigotMode);
    void freeInstruments();
    void freeWaves();
};
