#pragma once

class TuningTable;

/**
    The harmonia of a layer: four extra voices that play the note moved by an
    interval, each with its own level, pan, fine tune and wave, written by the
    part when a harmonia parameter is applied and read by the voices.
*/
struct HarmoniaSettings
{
    static constexpr int kVoices = 4;

    int on[kVoices] = {};
    float level[kVoices] = {0.75f, 0.75f, 0.75f, 0.75f};
    float pan[kVoices] = {0.5f, 0.5f, 0.5f, 0.5f};
    /** Fine tune as a pitch ratio, one semitone either way. */
    float tune[kVoices] = {1.0f, 1.0f, 1.0f, 1.0f};
    /** Interval in semitones (-24 ..). */
    int semitones[kVoices] = {-12, -12, -12, -12};
    float shape[kVoices] = {};
    float symmetry[kVoices] = {};
    float sync[kVoices] = {};
    int waveform[kVoices] = {};
    /** 0 chromatic intervals; 1 + 12 g + root: scale degrees of scale g (0..2) from root (0..11). */
    int mode = 0;
    /** Set by every accepted change; cleared by the reader. */
    int changed = 0;
};

/**
    Copies harmonia parameter k (0..3 on, 5..8 level, 10..13 pan, 15..18 tune,
    20..23 semitones, 25..28 shape, 30..33 symmetry, 35..38 sync, 40..43
    waveform, 45 mode) into the settings; other k are ignored.
*/
void applyHarmoniaParameter(int k, float value, HarmoniaSettings& harmonia);

/**
    The key a scale-degree interval reaches from a key class: degrees steps
    along the 8-entry scale from the entry below keyClass; answers the distance
    in semitones.
*/
int scaleStep(int keyClass, int degrees, const int* scale);

/** The pitch ratios of the four voices for key, from the part's tuning (chromatic or by scale). */
void computeHarmoniaRatios(const HarmoniaSettings& harmonia, int key, const TuningTable& tuning,
                           float ratios[4]);
