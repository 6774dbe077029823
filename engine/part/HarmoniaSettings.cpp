/*
 * Writes numbered parameters into the settings of four extra voices and computes each voice's
 * pitch ratio to the played key. Intervals count semitones in mode 0 and scale degrees in the
 * other modes, where scaleStep converts them to semitones before the tuning is asked for
 * frequencies.
 */
#include "engine/part/HarmoniaSettings.h"

#include "engine/voice/TuningTable.h"
#include "foundation/ChoiceValues.h"

#include <algorithm>
#include <cmath>

namespace
{
/** Major, natural minor and harmonic minor, each with its octave as the eighth entry. */
constexpr int kScales[3][8] = {
    {0, 2, 4, 5, 7, 9, 11, 12},
    {0, 2, 3, 5, 7, 8, 10, 12},
    {0, 2, 3, 5, 7, 8, 11, 12},
};

int floorMod(int a, int m)
{
    // The % operator takes the sign of a: -1 % 12 is -1, which becomes 11 here.
    const int r = a % m;
    return r < 0 ? r + m : r;
}

int floorDiv(int a, int m)
{
    return (a - floorMod(a, m)) / m;
}
} // namespace

void applyHarmoniaParameter(int k, float value, HarmoniaSettings& h)
{
    const int v = k % 5;
    // Parameters come in groups of five for four voices, so the fifth number of each group has no
    // array element.
    if (k < 45 && v == 4) return;
    switch (k / 5)
    {
    case 0:
        h.on[v] = value > 0.01f ? 1 : 0;
        break;
    case 1:
        h.level[v] = value;
        break;
    case 2:
        h.pan[v] = value;
        break;
    case 3:
        // 0.5 gives ratio 1, and the ends 0 and 1 give one semitone down and up.
        h.tune[v] = std::pow(1.059463f, 2.0f * value - 1.0f);
        break;
    case 4:
        h.semitones[v] = paramToInt(std::clamp(value, 0.0f, 1.0f)) - 24;
        break;
    case 5:
        h.shape[v] = value;
        break;
    case 6:
        h.symmetry[v] = value;
        break;
    case 7:
        h.sync[v] = value;
        break;
    case 8:
        h.waveform[v] = paramToInt(value);
        break;
    case 9:
        if (k != 45) return;
        h.mode = paramToInt(value);
        break;
    default:
        return;
    }
    h.changed = 1;
}

// In major, class 4 is entry 2, so two degrees up reach entry 4 and the answer is 7 - 4 = 3. From
// class 0, one degree down gives entry 6 an octave lower: 11 - 12 - 0 = -1. A class between
// entries starts from the next higher one.
int scaleStep(int keyClass, int degrees, const int* scale)
{
    keyClass = floorMod(keyClass, 12);
    int c = 0;
    while (c < 8 && scale[c] < keyClass)
        ++c;
    // Negative intervals walk down: floor division keeps the table index inside 0..6.
    const int d = floorMod(degrees + c, 7);
    const int octave = floorDiv(degrees + c, 7) * 12;
    return scale[d] + octave - keyClass;
}

void computeHarmoniaRatios(const HarmoniaSettings& h, int key, const TuningTable& tuning, float ratios[4])
{
    const int s = h.mode;
    const float base = tuning.frequency(std::clamp(key, 0, 127), 0.0f, 1);
    for (int v = 0; v < HarmoniaSettings::kVoices; ++v)
    {
        const int i = h.semitones[v];
        int voiceKey = key + i;
        if (s != 0)
        {
            // Mode 15 gives scale (15 - 1) / 12 = 1 and root 14 mod 12 = 2.
            const int g = std::clamp((s - 1) / 12, 0, 2);
            const int root = floorMod(s - 1, 12);
            voiceKey = key + scaleStep(floorMod(key - root, 12), i, kScales[g]);
        }
        const float f = tuning.frequency(std::clamp(voiceKey, 0, 127), 0.0f, 1);
        // A base frequency of 0 would make the division meaningless, so the voice then keeps the
        // note's own pitch.
        ratios[v] = base > 0.0f ? f / base : 1.0f;
    }
}
