#pragma once

#include "effects/models/BiquadSection.h"
#include "effects/models/Clipper.h"
#include "effects/rack/EffModule.h"
#include "engine/modulation/LFO.h"

#include <cstdint>

/**
    "Formant Filter" (type 15): five two-pole formant resonators per channel, each run twice
    in series, whose frequencies and bandwidths follow a vowel position along five vowel
    shapes scaled by a head size, plus a low-pass and a high-pass branch, a ramped dry/wet
    mix, a level and a soft clipper. Two LFOs move head size and vowel once per block.
*/
class VowelFilter : public EffModule
{
public:
    static constexpr int kNumParams = 14;
    static constexpr int kNumPrograms = 32;
    /** Entries of a formant track (vowel positions 0..127). */
    static constexpr int kTrackLength = 128;
    static constexpr int kFormants = 5;

    /** One stored setting of the unit's six sound values. */
    struct FormantProgram
    {
        float mix = 1.0f, vowel = 0.5f, blend = 0.2f, level = 0.6f, headSize = 0.5f, resonanceComplement = 0.3f;
        char name[24] = "Basic";
    };

    VowelFilter();

    void process(float* const* in, float* const* out, int frames) override;
    void setSampleRate(float hz) override;
    void getParameterDisplay(int index, char* text, float value) override;
    void getParameterLabel(int index, char* text) override;
    void setParameter(int index, float value) override;
    float getParameter(int index) const override;
    bool getEffectName(char* text) override;
    void getParameterName(int index, char* text) override;
    /** Clears the branch filters and the resonators (mix ramp and LFOs keep theirs). */
    void reset() override;

    /** Makes program i current and copies its values into the live ones; the LFOs go to 0. */
    void setProgram(int i);

    /** Track t (0..7) at entry k: frequency tracks 0..2, bandwidth tracks 3..7. */
    float trackValue(int t, int k) const { return tracks[t][k]; }
    /** The formant frequencies, bandwidths and gains of a vowel and head size at a resonance complement q. */
    void formantsAt(float vowel, float headSize, float q, float* freqs, float* bandwidths, float* gains) const;

    /** Registry answers. */
    static int paramKind(int k);
    static float paramDefault(int k);

private:
    /** The two-pole resonator y = a1 y1 - a2 y2 + b0 x, in double precision. */
    struct Resonator
    {
        double a1 = 0.0, a2 = 0.0, b0 = 0.0;
        void update(double gain, double freq, double bandwidth, double rate);
    };

    void buildTrack(float* track, const int* points);
    void designBranches(float lowHz, float highHz);
    void setClippers(float limit, float knee);
    void setupHeadLfo();
    void setupVowelLfo();

    FormantProgram programs[kNumPrograms];
    float mix = 1.0f, vowel = 0.5f, blend = 0.2f, level = 0.6f, headSize = 0.5f, q = 0.3f;
    /** The knob values behind q and the mapped blend, which getParameter returns so that a
        saved setting reads back exactly. */
    float resonanceKnob = 0.7f, blendKnob = 0.0f;
    float headRate = 0.0f, headDepth = 0.0f, vowelRate = 0.0f, vowelDepth = 0.0f;
    int headSync = 0, vowelSync = 0;
    LFO headLfo, vowelLfo;
    float formantTable[30] = {};
    float tracks[8][kTrackLength] = {};
    /** Resonator states: channel, formant, stage, (y1, y2). */
    double states[2][kFormants][2][2] = {};
    BiquadSection lowPass[2], highPass[2];
    uint32_t noiseState = 22222u;
    float noiseScale = 0.0f;
    Clipper clipper;
    float mixTarget = 1.0f, mixCurrent = 0.0f;
    /** The mix ramp's value per frame of the current block. */
    float mixWork[128] = {};
    /** Second channel of a mono call. */
    float spare[128] = {};
};
