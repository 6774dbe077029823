#include "tools/factory-set/FactoryPatches.h"

#include "content/index/ThinningRule.h"
#include "engine/modulation/FilterTypeInfo.h"
#include "engine/part/PartParamLayout.h"
#include "engine/part/SoundsourceLoadController.h"
#include "foundation/ChoiceValues.h"
#include "plugin/KestrinEngine.h"
#include "tools/factory-set/FactorySampleLibrary.h"

#include <cmath>

/*
    The patches are written as plain parameter settings of a part, every value the sound depends
    on set explicitly (a fresh part's defaults are not relied upon). Layer-relative indexes are
    those of the layer parameter block; each layer starts from the same neutral voice.
*/

namespace
{
// Oscillator types (the layer's "type" choice).
constexpr int kSawSquareThin = 0;
constexpr int kSine = 1;
constexpr int kNoise = 2;
constexpr int kTriangle = 3;
constexpr int kSawSquareFat = 5;

// Voice multiplier types.
constexpr int kUnison = 0;
constexpr int kOrgan = 3;

// Filter types.
constexpr int kLowpassWarm24 = 15;
constexpr int kLowpassJuicy24 = 24;
constexpr int kLowpassCrisp12 = 23;
constexpr int kBandpassJuicy12 = 29;

// Envelope blocks within a layer.
constexpr int kAmpEnvelope = 166;
constexpr int kFilterEnvelope = 270;

void setLayer(KestrinEngine& part, int layer, int index, float value)
{
    part.setParameter(kLayerBase + kLayerStride * layer + index, value);
}

/** A value of layer A's multisample block. */
void setMultisample(KestrinEngine& part, int index, float value)
{
    part.setParameter(kMultisampleBase + index, value);
}

/** Applies the part's pending parameter changes now, as the audio thread would at its next block. */
void applyNow(KestrinEngine& part)
{
    for (int drain = 0; drain <= kPartParameterCount / XjEngine::kMaxAppliedPerDrain; ++drain)
        part.applyDeferredParameters();
}

/**
    An envelope time in seconds as its summary value: the span is 0.2 v^2 time units, and a unit lasts
    a hundred seconds at the 60 BPM of an envelope in seconds, so 20 v^2 seconds.
*/
float envelopeTime(float seconds)
{
    return std::sqrt(seconds / 20.0f);
}

/** An attack-decay-sustain-release envelope (no hold) of a layer, rebuilt as the simple shape. */
void setEnvelope(KestrinEngine& part, int layer, int block, float attack, float decay, float sustain,
                 float release)
{
    const float summary[] = {envelopeTime(attack), 0.0f, envelopeTime(decay), sustain, envelopeTime(release)};
    // First the simple three-segment shape, then its times and sustain level one at a time: a
    // summary value moves the points of the shape it finds when it is applied, and rewrites all
    // five summary values from the moved points.
    setLayer(part, layer, block + 1, 1.0f);
    applyNow(part);
    for (int i = 0; i < 5; ++i)
    {
        setLayer(part, layer, block + 19 + i, summary[i]);
        applyNow(part);
    }
    setLayer(part, layer, block + 13, 0.5f); // velocity sensitivity
    setLayer(part, layer, block + 8, 0.5f);  // speed 1: the times as set
    setLayer(part, layer, block + 3, 0.0f);  // no loop
    setLayer(part, layer, block + 11, 0.0f); // times in seconds, not beats
}

/** The layer's filter section: filter 1 of type at cutoffHz, filter 2 off, the envelope adding envDepth. */
void setFilter(KestrinEngine& part, int layer, int type, float cutoffHz, float resonance, float envDepth)
{
    const struct
    {
        int index;
        float value;
    } settings[] = {{300, 1.0f},                       // section on
                    {301, intToParam(0)},              // serial
                    {302, 0.5f},                       // mix
                    {303, filterHzToKnob(cutoffHz)},   // cutoff
                    {304, resonance},                  // resonance
                    {305, 0.0f},                       // no key tracking
                    {306, 0.0f},                       // key tracking not inverted
                    {307, intToParam(2)},              // key tracking around C4
                    {308, envDepth},                   // envelope depth
                    {309, 0.0f},                       // envelope not inverted
                    {311, 0.5f},                       // variant
                    {312, intToParam(1)},              // filter 1 on
                    {313, intToParam(type)},           // filter 1 type
                    {314, 0.5f},                       // no cutoff offset
                    {315, 0.5f},                       // no resonance offset
                    {316, 0.5f},                       // no variant offset
                    {317, intToParam(0)},              // filter 2 off
                    {318, intToParam(0)},
                    {319, 0.5f},
                    {320, 0.5f},
                    {321, 0.5f},
                    {331, 0.75f}};                     // unity gain
    for (const auto& s : settings)
        setLayer(part, layer, s.index, s.value);
}

/** The filter section switched off, its values still set. */
void setFilterOff(KestrinEngine& part, int layer)
{
    setFilter(part, layer, kLowpassJuicy24, 19000.0f, 0.0f, 0.0f);
    setLayer(part, layer, 300, 0.0f);
}

/**
    Switches a layer on with a synthesized oscillator of type at level, centred and untuned, with no
    modulators, voice multiplier or wave shaper, the filter off and an organ-like envelope.
*/
void startLayer(KestrinEngine& part, int layer, int type, float level)
{
    const struct
    {
        int index;
        float value;
    } settings[] = {{196, 1.0f},             // layer on
                    {0, intToParam(type)},   // oscillator type
                    {1, level},              // level
                    {11, 0.5f},              // pan centred
                    {6, 0.5f},               // coarse tune centred
                    {7, 0.5f},               // fine tune centred
                    {9, intToParam(24)},     // no semitone shift
                    {12, intToParam(2)},     // no octave shift
                    {19, intToParam(2)},     // key tracking
                    {10, 0.0f},              // no glide
                    {14, 0.0f},              // shape
                    {15, 0.0f},              // symmetry
                    {18, 0.0f},              // no hard sync
                    {20, 0.0f},              // start phase
                    {21, 0.0f},              // no analog drift
                    {26, 0.0f},              // no voice multiplier
                    {79, 0.0f},              // FM off
                    {86, 0.0f},              // ring modulation off
                    {409, 0.0f}};            // wave shaper off
    for (const auto& s : settings)
        setLayer(part, layer, s.index, s.value);
    setFilterOff(part, layer);
    setEnvelope(part, layer, kAmpEnvelope, 0.005f, 0.5f, 1.0f, 0.05f);
    setEnvelope(part, layer, kFilterEnvelope, 0.005f, 0.5f, 1.0f, 0.05f);
}

/** Every layer off, and the part-wide settings all patches share. */
void startPatch(KestrinEngine& part)
{
    for (int layer = 0; layer < 4; ++layer)
        setLayer(part, layer, 196, 0.0f);
    part.setParameter(kSynthEngineBase + 26, 0.55f);          // engine gain, room for chords
    part.setParameter(kSynthEngineBase + 23, intToParam(63)); // polyphony
    part.setParameter(kSynthEngineBase + 53, intToParam(3));  // time scale "Normal": synced sources at the host's tempo
    part.setParameter(kSynthEngineBase + 35, intToParam(2));  // pitch bend up: 2 semitones, as a keyboard's wheel
    part.setParameter(kSynthEngineBase + 36, intToParam(2));  // pitch bend down: 2 semitones
}

void makePad(KestrinEngine& part)
{
    startPatch(part);
    // A triangle and a softer sine an octave above it, detuned apart and spread left and right,
    // swelling in and fading slowly.
    startLayer(part, 0, kTriangle, 0.55f);
    startLayer(part, 1, kSine, 0.35f);
    setLayer(part, 1, 9, intToParam(12)); // an octave up
    for (int layer = 0; layer < 2; ++layer)
    {
        setLayer(part, layer, 7, layer == 0 ? 0.47f : 0.53f);
        setLayer(part, layer, 11, layer == 0 ? 0.3f : 0.7f);
        setEnvelope(part, layer, kAmpEnvelope, 0.8f, 1.0f, 1.0f, 0.6f);
    }
}

void makeBass(KestrinEngine& part)
{
    startPatch(part);
    // A square wave whose low-pass closes after the attack: round and low.
    startLayer(part, 0, kSawSquareThin, 0.6f);
    setLayer(part, 0, 14, 1.0f); // square
    setLayer(part, 0, 15, 0.0f);
    setFilter(part, 0, kLowpassJuicy24, 1000.0f, 0.3f, 0.25f);
    setEnvelope(part, 0, kFilterEnvelope, 0.002f, 0.25f, 0.0f, 0.1f);
    setEnvelope(part, 0, kAmpEnvelope, 0.003f, 0.6f, 0.8f, 0.08f);
}

void makeLead(KestrinEngine& part)
{
    startPatch(part);
    // A saw and a square a fifth above it through an open, resonant low-pass.
    for (int layer = 0; layer < 2; ++layer)
    {
        startLayer(part, layer, kSawSquareThin, layer == 0 ? 0.6f : 0.3f);
        setFilter(part, layer, kLowpassCrisp12, 6000.0f, 0.4f, 0.0f);
        setEnvelope(part, layer, kAmpEnvelope, 0.01f, 0.5f, 1.0f, 0.15f);
    }
    setLayer(part, 1, 14, 1.0f);           // square
    setLayer(part, 1, 9, intToParam(17)); // a fifth up
}

void makePluck(KestrinEngine& part)
{
    startPatch(part);
    // A saw that dies away quickly, its brightness closing with it.
    startLayer(part, 0, kSawSquareThin, 0.7f);
    setFilter(part, 0, kLowpassJuicy24, 2500.0f, 0.0f, 0.3f);
    setEnvelope(part, 0, kFilterEnvelope, 0.001f, 0.3f, 0.0f, 0.2f);
    setEnvelope(part, 0, kAmpEnvelope, 0.001f, 0.5f, 0.0f, 0.3f);
}

void makeOrgan(KestrinEngine& part)
{
    startPatch(part);
    // The tone-wheel organ: sine partials at the drawbar footages 16' to 2'.
    startLayer(part, 0, kSine, 0.6f);
    setLayer(part, 0, 25, intToParam(kOrgan));
    setLayer(part, 0, 26, 1.0f);
    const float drawbars[9] = {0.6f, 0.6f, 1.0f, 0.8f, 0.6f, 0.4f, 0.0f, 0.0f, 0.0f};
    for (int i = 0; i < 9; ++i)
        setLayer(part, 0, 32 + i, drawbars[i]);
    for (int i = 9; i < 29; ++i)
        setLayer(part, 0, 32 + i, 0.0f); // pedal drawbars, percussion and foldback off
    setEnvelope(part, 0, kAmpEnvelope, 0.005f, 0.5f, 1.0f, 0.05f);
}

void makeStrings(KestrinEngine& part)
{
    startPatch(part);
    // Detuned unison saws, a gentle low-pass and a bowed attack.
    startLayer(part, 0, kSawSquareFat, 0.6f);
    setLayer(part, 0, 25, intToParam(kUnison));
    setLayer(part, 0, 26, 1.0f);
    const struct
    {
        int index;
        float value;
    } unison[] = {{95, 0.4f}, {96, 0.15f}, {97, 0.8f}, {98, 0.0f}, {99, intToParam(2)}, {100, 0.1f}, {101, 0.0f}};
    for (const auto& u : unison)
        setLayer(part, 0, u.index, u.value);
    setFilter(part, 0, kLowpassWarm24, 1000.0f, 0.1f, 0.0f);
    setEnvelope(part, 0, kAmpEnvelope, 0.25f, 1.0f, 1.0f, 0.6f);
}

void makeBell(KestrinEngine& part)
{
    startPatch(part);
    // A sine carrier frequency-modulated by a sine at 1.4 times its pitch: inharmonic, long decay.
    startLayer(part, 0, kSine, 0.8f);
    setLayer(part, 0, 79, 1.0f);           // FM on
    setLayer(part, 0, 80, 1.0f);           // modulator follows the key
    setLayer(part, 0, 81, intToParam(0));  // sine modulator
    setLayer(part, 0, 82, intToParam(1));  // depth range 8
    setLayer(part, 0, 16, 0.7f);           // modulator at 2 x 0.7 = 1.4 times the carrier
    setLayer(part, 0, 17, 0.4f);           // depth
    setEnvelope(part, 0, kAmpEnvelope, 0.001f, 2.0f, 0.0f, 1.5f);
}

void makeNoiseHit(KestrinEngine& part)
{
    startPatch(part);
    // Noise through a band-pass, a short hit.
    startLayer(part, 0, kNoise, 0.8f);
    setFilter(part, 0, kBandpassJuicy12, 3000.0f, 0.3f, 0.0f);
    setEnvelope(part, 0, kAmpEnvelope, 0.001f, 0.15f, 0.0f, 0.1f);
}

void makeSampledPluck(KestrinEngine& part)
{
    startPatch(part);
    // Layer A plays the factory multisample: its first sample layer at unity gain, no timbre stage;
    // the recorded pluck decays by itself, the envelope only ends it on release.
    startLayer(part, 0, kSampledSoundsource, 0.6f);
    for (int j = 0; j < 5; ++j)
    {
        setMultisample(part, j, j == 0 ? 0.75f : 0.0f); // sample layer gain
        setMultisample(part, 5 + j, j == 0 ? 1.0f : 0.0f); // on
        setMultisample(part, 10 + j, 0.0f);                 // not muted
        setMultisample(part, 15 + j, 0.0f);                 // not inverted
    }
    setMultisample(part, 27, 0.0f); // zones not limited to their ranges
    setMultisample(part, 29, 0.5f); // timbre centred
    setEnvelope(part, 0, kAmpEnvelope, 0.001f, 0.5f, 1.0f, 0.3f);
    applyNow(part);
    if (SoundsourceLoadController* loader = part.getSoundsourceLoader())
    {
        SoundsourceEntry entry;
        entry.name = kFactoryMultisampleName;
        entry.library = kFactorySampleLibraryName;
        // Loaded at once, so that the patch names the soundsource when it is saved.
        loader->loadSoundsource(0, entry, true, 0, ThinningRule(), nullptr);
    }
}

} // namespace

const std::array<FactoryPatch, kFactoryPatchCount>& factoryPatches()
{
    static const std::array<FactoryPatch, kFactoryPatchCount> patches = {{
        {"Tonewheel Organ", makeOrgan},
        {"Round Bass", makeBass},
        {"Bright Lead", makeLead},
        {"Pluck", makePluck},
        {"Soft Pad", makePad},
        {"Unison Strings", makeStrings},
        {"FM Bell", makeBell},
        {"Noise Hit", makeNoiseHit},
        {"Sampled Pluck", makeSampledPluck},
    }};
    return patches;
}

void applyFactoryPatch(int i, KestrinEngine& part)
{
    factoryPatches()[static_cast<size_t>(i)].make(part);
    applyNow(part);
}
