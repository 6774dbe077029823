#pragma once

#include <cstdint>

/** Equal-tempered frequency of a key (clamped to 0..127), key 57 at 440 Hz. */
float equalTemperedFrequency(int key);
/** The equal-tempered key 0..127 nearest to a frequency. */
int nearestEqualTemperedKey(float frequency);

/** The frequency of each of the 128 MIDI keys and a master-tune factor. A tuning text
    file ("[Tuning]" / "[Exact Tuning]" sections of "note %d=%d" or "note %d=%f" lines in
    cents from key 0) can replace any entry. */
class TuningTable
{
public:
    /** Master factor 1, equal temperament. */
    TuningTable();

    /** Entry k = the equal-tempered frequency of key k. */
    void fillEqualTemperament();
    /** Frequency of key (clamped to 0..127) bent linearly in frequency toward the next
        (bend > 0) or previous (bend < 0) key; x the master factor when withMaster's low
        byte is not 0. */
    float frequency(int key, float bend, int withMaster) const;
    /** Fractional key of a frequency (after removing the master factor); 128 above the table. */
    float keyForFrequency(float frequency) const;
    /** Master factor x 440. */
    float referenceFrequency() const { return masterFactor * 440.0f; }
    /** Sets the master factor from a reference above 220 Hz; lower values are ignored. */
    void setReferenceFrequency(float hz);
    /** Applies a tuning file; 1 when read to its end, 0 when it cannot be opened (the table
        is then equal-tempered). Malformed lines, keys outside 0..127 and pitches that give no
        finite frequency are skipped. */
    int readTuningFile(const char* path);

    float frequencies[128];
    float masterFactor = 1.0f;
};
