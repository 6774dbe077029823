#pragma once

// The presets and instruments of a SoundFont 2 file as the file states them, read independently of the
// plug-in's reader: which preset plays an instrument on its own (so that a reference player that plays
// presets can sound that instrument), and the keys at which the instrument has a zone.

#include <cstdlib>
#include <string>
#include <vector>

/** A zone: its key and velocity range, the sample (instrument zones) or instrument (preset zones) it plays. */
struct SoundFontChartZone
{
    int keyLow = 0, keyHigh = 127;
    int velocityLow = 0, velocityHigh = 127;
    /** The sample (instrument zone) or instrument (preset zone). */
    int target = -1;
    /** What an instrument zone sets of its sample's pitch and loop (its global zone's values included). */
    int coarseTune = 0, fineTune = 0, rootKey = -1, sampleModes = 0, loopStart = 0, loopEnd = 0;
    /** Cents a key (100 unless the zone sets it). */
    int scaleTuning = 100;
    /** How far the zone's modulation LFO, vibrato LFO and modulation envelope move its pitch (cents). */
    int modLfoToPitch = 0, vibratoLfoToPitch = 0, modEnvelopeToPitch = 0;

    /** The modulation envelope shifts the pitch; an LFO of more than 50 cents smears it (a shallow one
        leaves the mean pitch where it was). */
    bool movesPitch() const
    {
        return modEnvelopeToPitch != 0 || std::abs(modLfoToPitch) > 50 || std::abs(vibratoLfoToPitch) > 50;
    }

    bool holds(int key, int velocity) const
    {
        return keyLow <= key && key <= keyHigh && velocityLow <= velocity && velocity <= velocityHigh;
    }
    bool operator==(const SoundFontChartZone&) const = default;
};

/** An instrument: its name and the zones that play a sample (its global zone folded into them). */
struct SoundFontChartInstrument
{
    std::string name;
    std::vector<SoundFontChartZone> zones;
};

/** A preset: bank, program, the zones that play an instrument, and whether any zone retunes (coarse, fine, scale). */
struct SoundFontChartPreset
{
    std::string name;
    int bank = 0, program = 0;
    std::vector<SoundFontChartZone> zones;
    bool tuned = false;
};

/** What a sample header states of its pitch and channel. */
struct SoundFontChartSample
{
    /** The key at which it sounds at its own rate (255 in the file: none) and its correction in cents. */
    int originalKey = 60, correction = 0;
    /** 1 mono, 2 right, 4 left (of a stereo pair), 8 linked. */
    int type = 1;
    /** Frames of sample data (end less start; 0 when the header's end is before its start). */
    long frames = 0;
};

/** The chart of one file. */
class SoundFontChart
{
public:
    /** Reads the file's preset and instrument chunks; false with a message when it is not a readable SoundFont 2. */
    bool read(const std::string& path, std::string& error);

    const std::vector<SoundFontChartInstrument>& getInstruments() const { return instruments; }
    const std::vector<SoundFontChartPreset>& getPresets() const { return presets; }

    /** Why an instrument has no preset to be heard alone through. */
    enum class Solo
    {
        found,
        unused,     ///< no preset plays it
        onlyShared, ///< its presets sound other instruments with it at each of its keys (at that velocity)
        onlyTuned   ///< the presets that play it retune it
    };

    /**
        The preset without tuning of its own through which the instrument is heard alone at the most keys
        (the first such, melodic banks before percussion), and those keys: at each, at velocity, a zone of
        the preset and one of the instrument hold the key, and no other instrument of the preset sounds. preset
        is -1 and keys empty when there is none; the answer says why.
    */
    Solo soloPreset(int instrument, int velocity, int& preset, std::vector<int>& keys) const;

    /**
        Whether a zone of the instrument or of the preset that holds key at velocity moves the pitch by
        its modulation envelope or a deep LFO: the plug-in plays neither.
    */
    bool movesPitch(int instrument, int preset, int key, int velocity) const;

    /**
        Whether the instrument sounds layers at key and velocity: besides the first zone that holds them
        (the one the plug-in plays, with the other channel of its stereo pair), a zone that plays another
        sample or the pair's other channel at another pitch. A reference player sounds every such zone.
    */
    bool layered(int instrument, int key, int velocity) const;

    /** The pitch (Hz) the file states for the first zone of the instrument that holds key and velocity,
        by its root key, tuning, scale tuning and sample correction; 0 when no zone holds them. */
    double statedHz(int instrument, int key, int velocity) const;

    /** The frames of the sample that the first zone of the instrument holding key and velocity plays; 0 when none. */
    long sampleFrames(int instrument, int key, int velocity) const;

private:
    std::vector<SoundFontChartInstrument> instruments;
    std::vector<SoundFontChartPreset> presets;
    std::vector<SoundFontChartSample> samples;

    /** The zone's pitch in cents above key 0's (0 = 8.18 Hz), with its sample's header. */
    double centsOf(const SoundFontChartZone& zone, int key) const;
};
