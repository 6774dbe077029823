#pragma once

#include <cstdint>

class XjString;

/** The process-wide, read-only built-in waveform sets: one frequency map shared by
    "Sawsquare Thin", "Sawsquare Fat", "Triangle", the user bundles and the crash bank,
    the three banks of 64 band-limited tables (58 filled), the single "Sine" table and the
    crash bank. Built once from the stored spectra and locked in memory: on first use, or on a
    thread of their own when buildInBackground() asked for it first. */
class SynthWaveforms
{
public:
    static constexpr int kTableSize = 4096;
    static constexpr int kBankTables = 64;
    static constexpr int kUsedTables = 58;
    static constexpr int kMapSize = 32768;
    static constexpr int kCrashTables = 128;
    /** Waveform ids. */
    enum
    {
        kSawsquareThin = 0,
        kSawsquareFat = 1,
        kTriangle = 2,
        kSine = 3,
        kUserBundle = 4
    };

    /** The shared sets with every table built (and locked in memory); a call may wait for the build. */
    static const SynthWaveforms& get();
    /** The shared sets' frequency map and table addresses, at once when buildInBackground() has
        started the build: the tables' contents may then still be building, so read them only once
        get() has returned on some thread before. Without a background build, the same as get(). */
    static const SynthWaveforms& addresses();
    /** Starts building the tables on a thread of their own unless they are built or building;
        returns at once. */
    static void buildInBackground();

    /** Table number of a frequency value: map[clamp(int(f), 1, 32767)]. */
    int tableForFrequency(float frequencyValue) const;
    /** Table k (0..63) of waveform 0..2; the single sine table for waveform 3. */
    const float* table(int waveform, int k) const;
    /** Crash table k (0..127; 58 and above are silent). */
    const float* crashTable(int k) const;
    /** The frequency map (32768 entries). */
    const int32_t* frequencyMap() const { return map; }

    /** Unlocks the tables when they were locked (at program unload). */
    static void unlockSynthWaveforms();

    SynthWaveforms(const SynthWaveforms&) = delete;
    SynthWaveforms& operator=(const SynthWaveforms&) = delete;

private:
    SynthWaveforms();
    ~SynthWaveforms();
    static SynthWaveforms& sets();
    void allocate();
    void waitUntilBuilt();
    /** Fills the tables; false when told to stop first (the sets are being taken down). */
    bool build();

    int32_t* map = nullptr;
    float* banks = nullptr;  // 3 x 58 x 4096 (the filled tables)
    float* sine = nullptr;   // 4096
    float* crash = nullptr;  // 58 x 4096 (the filled tables)
    float* silent = nullptr; // 4096 zeros: every table past the filled ones
    bool locked = false;
};

/** Sets text to the name of waveform 0..3 and returns 1; other ids return 0 and leave it. */
int synthWaveformName(int id, XjString& text);

/** Harmonic series to one table: out[i] = offset + sum over h = 1..n of cosine[h] cos(2 pi h i / 4096)
    + sine[h] sin(2 pi h i / 4096), each term weighted by window(h); n <= 2047. */
void synthesizeTable(const float* sine, const float* cosine, float offset, int window, int harmonics,
                     int windowHarmonics, float* out);
