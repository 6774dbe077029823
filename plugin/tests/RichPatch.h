#pragma once

// Patches that tests build in a part through its parameters: modulation routes, LFOs, envelopes, and
// the rich patch that sounds every part of a voice at once (four layers, filter, velocity, LFOs,
// modulation envelopes, unison, envelopes with attack and release).

#include "engine/modulation/ModMatrix.h"
#include "engine/part/PartParamLayout.h"
#include "foundation/ChoiceValues.h"
#include "plugin/KestrinEngine.h"
#include "plugin/tests/MultiSinePatch.h"

#include <cmath>

/** The id of index within layer L. */
constexpr int layerParam(int layer, int index)
{
    return kLayerBase + kLayerStride * layer + index;
}

/** The first id of LFO k (0..7). */
constexpr int lfoBase(int k)
{
    return kLfoBase + 16 * k;
}

/** The first id of modulation envelope k (0..5). */
constexpr int modEnvelopeBase(int k)
{
    return k == 0 ? kModEnvelope1Base : kModEnvelope2Base + kModEnvelopeStride * (k - 1);
}

/** Routes routing row from the source named source to the target at list index target, with a depth. */
inline void routeToTargetIndex(KestrinEngine& part, int row, const char* source, int target, float depth)
{
    const int first = kRoutingBase + 7 * row;
    part.setParameter(first, intToParam(1 + part.getModMatrix().indexOfSourceName(source)));
    part.setParameter(first + 1, intToParam(1 + target));
    part.setParameter(first + 3, depth);
}

/** Routes routing row from the source named source ("LFO1", "Velo", "Wheel") to parameter id's target. */
inline void routeModulation(KestrinEngine& part, int row, const char* source, int targetId, float depth)
{
    routeToTargetIndex(part, row, source, part.getModMatrix().indexOfTargetId(targetId), depth);
}

/** Routes routing row from source to the target registered under a name ("Note volume"). */
inline void routeToNamedTarget(KestrinEngine& part, int row, const char* source, const char* target, float depth)
{
    routeToTargetIndex(part, row, source, part.getModMatrix().indexOfTargetName(target, false), depth);
}

/** The rate value of a free-running LFO of hz (the rate is the value cubed times 48 Hz). */
inline float lfoRateValue(double hz)
{
    return static_cast<float>(std::cbrt(hz / 48.0));
}

/** LFO k: a free-running sine of hz swinging fully around 0.5, restarting at every note (fixed phase). */
inline void setupLfo(KestrinEngine& part, int k, double hz)
{
    const int b = lfoBase(k);
    part.setParameter(b + 0, intToParam(0));  // sine
    part.setParameter(b + 1, 0.5f);           // centre 0.5
    part.setParameter(b + 2, 1.0f);           // full swing: depth 0.5
    part.setParameter(b + 3, lfoRateValue(hz));
    part.setParameter(b + 10, intToParam(0)); // free running
    part.setParameter(b + 11, intToParam(1)); // restarts at every note
    part.setParameter(b + 12, 0.0f);          // no delay
    part.setParameter(b + 14, 0.0f);          // phase 0
}

/**
    The envelope whose block starts at base as the simple shape (rise, decay to the sustain level, fall)
    of these summary values: attack, hold, decay, sustain, release.
*/
/** The summary value of an envelope time: a value v lasts 20 v^2 seconds. */
inline float envelopeValue(double seconds)
{
    return static_cast<float>(std::sqrt(seconds / 20.0));
}

inline void setEnvelope(KestrinEngine& part, int base, float attack, float hold, float decay, float sustain,
                        float release)
{
    const float values[] = {attack, hold, decay, sustain, release};
    for (int i = 0; i < 5; ++i)
        part.setParameter(base + 19 + i, values[i]);
    part.setParameter(base + 1, 1.0f);
    part.applyDeferredParameters();
}

/** The part plays no other LFO per voice (the default makes LFO 1 the per-voice one). */
inline void noPerVoiceLfo(KestrinEngine& part)
{
    part.setParameter(2503, intToParam(999));
    part.setParameter(2504, intToParam(999));
}

/**
    The rich patch: four layers at different octaves and waveforms with velocity-sensitive amplitude
    envelopes (attack and release), layer A through a resonant low-pass filter, layer B with eight-voice
    unison; LFO 1 (part-wide) to A's pitch, B's pan and A's cutoff, LFO 2 (per voice) to C's pitch, D's pan
    and A's cutoff; modulation envelope 1 (part-wide) to B's fine tune, modulation envelope 2 (per voice)
    to D's fine tune. Every voice starts at a fixed phase.
*/
inline void makeRichPatch(KestrinEngine& part)
{
    makeSinePatch(part);
    const struct
    {
        int type, semitones;
        float level, pan;
    } layers[] = {{0, 0, 0.6f, 0.5f}, {1, 12, 0.55f, 0.3f}, {3, -12, 0.55f, 0.7f}, {5, 7, 0.5f, 0.5f}};
    for (int layer = 0; layer < 4; ++layer)
    {
        part.setParameter(layerParam(layer, 196), 1.0f);
        part.setParameter(layerParam(layer, 0), intToParam(layers[layer].type));
        part.setParameter(layerParam(layer, 9), intToParam(24 - layers[layer].semitones));
        part.setParameter(layerParam(layer, 1), layers[layer].level);
        part.setParameter(layerParam(layer, 11), layers[layer].pan);
        part.setParameter(layerParam(layer, 179), 1.0f); // amplitude follows velocity
        setEnvelope(part, layerParam(layer, 166), envelopeValue(0.25 + 0.08 * layer), 0.0f, envelopeValue(0.32), 0.7f,
                    envelopeValue(0.4));
    }
    // Layer A: a resonant low-pass.
    part.setParameter(layerParam(0, 300), 1.0f);
    part.setParameter(layerParam(0, 303), 0.55f);
    part.setParameter(layerParam(0, 304), 0.6f);
    // Layer B: eight-voice unison, spread, voices starting at phase 0.
    part.setParameter(layerParam(1, 25), intToParam(0));
    part.setParameter(layerParam(1, 26), 1.0f);
    part.setParameter(layerParam(1, 95), 1.0f);
    part.setParameter(layerParam(1, 96), 0.4f);
    part.setParameter(layerParam(1, 97), 0.5f);
    part.setParameter(layerParam(1, 101), 1.0f);
    part.setParameter(2495, 1.0f); // velocity sensitivity

    setupLfo(part, 0, 5.0);
    setupLfo(part, 1, 3.0);
    part.setParameter(2503, intToParam(1)); // LFO 2 runs per voice
    part.setParameter(2504, intToParam(1)); // modulation envelope 2 runs per voice
    routeModulation(part, 0, "LFO1", layerParam(0, 6), 0.02f);
    routeModulation(part, 1, "LFO1", layerParam(1, 11), 0.6f);
    routeModulation(part, 2, "LFO1", layerParam(0, 303), 0.2f);
    routeModulation(part, 3, "LFO2", layerParam(2, 6), 0.02f);
    routeModulation(part, 4, "LFO2", layerParam(3, 11), 0.6f);
    routeModulation(part, 5, "LFO2", layerParam(0, 303), 0.1f);
    for (int k : {0, 1})
    {
        setEnvelope(part, modEnvelopeBase(k), envelopeValue(0.5 - 0.32 * k), 0.0f, envelopeValue(0.5), 0.3f + 0.2f * k,
                    envelopeValue(0.32));
        part.setParameter(modEnvelopeBase(k) + 7, 1.0f); // full depth
    }
    routeModulation(part, 6, "ModEnv1", layerParam(1, 7), 0.3f);
    routeModulation(part, 7, "ModEnv2", layerParam(3, 7), 0.3f);
    part.applyDeferredParameters();
}
