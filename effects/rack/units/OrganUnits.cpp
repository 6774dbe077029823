/*
 * Two effects: a vibrato that reads a short delay line at a swept distance, and a rotating speaker
 * that filters the sound into a bass and a treble band, swells each with its own LFO and adds a
 * room. In both, setSampleRate ends in reset, so a new rate restarts the LFOs and clears the
 * delays. Some knobs act as soon as they are set, while others are stored and read during
 * processing. The registration at the end pairs a factory with the parameter answers of each unit.
 */
#include "effects/rack/units/OrganUnits.h"

#include "effects/circuits/ParamEQ.h"
#include "effects/studio/ModelFactory.h"
#include "effects/rack/EffectTypeRegistry.h"
#include "effects/rack/EffectValueTexts.h"
#include "foundation/ChoiceValues.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace
{
constexpr int kTypeOrganVibrato = 120;
constexpr int kTypeRotatingSpeaker = 121;

/** The defaults both units apply at construction; parameters past the table default to 0. */
constexpr float kDefaults[5] = {0.5f, 0.5f, 1.0f, 0.0f, 0.0f};
float organDefault (int k) { return k >= 0 && k < 5 ? kDefaults[k] : 0.0f; }

const char* const kVibratoNames[EffDelayVibrato::kNumParams] = {"Mix", "Speed", "Delay depth", "LFO Shape",
                                                                "Chorus complexity"};
const char* const kShapeMenu[] = {"Sine", "Triangle", "Stepped"};
/** LFO waveforms of the shape menu's items. */
constexpr int kShapeWaveforms[] = {0, 2, 4};
constexpr int kVibratoShape = 3;
/** The longest swept delay: 4 ms at full depth. */
constexpr float kMaxDelaySeconds = 0.004f;

const char* const kSpeakerNames[EffRotatingSpeaker::kNumParams] = {"Mix", "Speed", "Bass/Treble balance", "Speed",
                                                                   "Crossover", "Depth", "Reverb"};
// Names 1 and 3 both read "Speed"; by index, 1 turns the bass rotor and 3 the treble rotor.
enum SpeakerParam { kMix, kBassSpeed, kBalance, kTrebleSpeed, kCrossover, kDepth, kReverb };
/** Normalised settings of the two equalizers' first eight parameters (gain, frequency, Q, mode per band). */
constexpr float kBassEq[8] = {0.5f, 0.0f, 0.5f, 1.0f, 0.0f, 0.5f, 1.0f, 1.0f};
constexpr float kTrebleEq[8] = {0.5f, 0.5f, 0.5f, 1.0f, 0.5f, 1.0f, 0.0f, 1.0f};
// Slot 5 is the second bass band's frequency (4 + 1), and slot 1 below is the first treble band's.
constexpr int kBassEqCrossover = 5;
constexpr int kTrebleEqCrossover = 1;

/** Room settings: Mix, Time, Predelay, Hi Freq Damp, Low Freq Damp, Level. */
constexpr float kRoom[EZVerb::kParameters] = {0.8f, 0.5f, 0.0f, 0.3f, 0.3f, 1.0f};

/** Values at most the smallest normal float are written to the delay line as 0. */
constexpr float kSmallestNormal = 1.1754944e-38f;

void copyName (char* text, const char* name) { std::snprintf (text, 64, "%s", name); }

void restartRotor (LFO& lfo)
{
    lfo.restart (0, 0.0f, 0.0f);
    lfo.setFadeIn (0.0f);
}

void setupRotor (LFO& lfo)
{
    lfo.setCenter (0.0f);
    lfo.setDepth (0.5f);
    lfo.setWaveform (0);
}

// NaN fails the first comparison, so this turns away NaN, infinity, zero and negative rates.
bool validRate (float rate) { return rate > 0.0f && std::isfinite (rate); }

int vibratoKind (int k) { return k == kVibratoShape ? 1 : 0; }
int knobKind (int) { return 0; }
bool vibratoMenu (int k, int j, char* text)
{
    if (k != kVibratoShape || j < 0 || j >= 3) return false;
    copyName (text, kShapeMenu[j]);
    return true;
}
bool noMenu (int, int, char*) { return false; }
} // namespace

//==============================================================================
EffDelayVibrato::EffDelayVibrato() : EffModule (nullptr, 1, kNumParams)
{
    for (DelayBuffer& b : buffers)
        b.resize (kMinBufferLength);
    // Must come before the parameter loop, because it selects waveform 0 and would undo the shape
    // set there.
    setupRotor (lfo);
    for (int k = 0; k < kNumParams; ++k)
        setParameter (k, kDefaults[k]);
}

// Two straight pieces that meet at 7 Hz: 0 gives 1 Hz, 0.25 gives 4, 0.5 gives 7 and 1 gives 14.
float EffDelayVibrato::speedToHz (float x) { return x < 0.5f ? x * 12.0f + 1.0f : (x - 0.5f) * 14.0f + 7.0f; }

void EffDelayVibrato::setParameter (int index, float value)
{
    // A NaN is dropped before the base class can store it, as it would otherwise reach the mix and
    // delay sums.
    if (std::isnan (value)) return;
    EffModule::setParameter (index, value);
    const float x = getParameter (index);
    switch (index)
    {
        case 0: mix = x; break;
        case 1: lfo.setRate (speedToHz (x)); break;
        case kVibratoShape:
        {
            const int item = paramToInt (x);
            if (item >= 0 && item < 3) lfo.setWaveform (kShapeWaveforms[item]);
            break;
        }
        default: break;
    }
}

void EffDelayVibrato::setSampleRate (float rate)
{
    if (!validRate (rate)) return;
    EffModule::setSampleRate (rate);
    lfo.setSampleRate (rate);
    // The read tap reaches one sample past the longest delay.
    const int length = std::max (kMinBufferLength, int (std::ceil (rate * kMaxDelaySeconds)) + 2);
    for (DelayBuffer& b : buffers)
        if (b.length != length) b.resize (length);
    reset();
}

void EffDelayVibrato::reset()
{
    for (DelayBuffer& b : buffers)
    {
        b.clear();
        b.position = 0;
    }
    restartRotor (lfo);
}

void EffDelayVibrato::process (float* const* in, float* const* out, int frames)
{
    const int channels = in[1] != nullptr && out[1] != nullptr ? 2 : 1;
    const int length = buffers[0].length;
    if (length <= 0 || buffers[1].length != length)
    {
        for (int c = 0; c < channels; ++c)
            if (in[c] != out[c]) std::copy (in[c], in[c] + std::max (frames, 0), out[c]);
        return;
    }
    wetRamp.setTarget (mix);
    dryRamp.setTarget (1.0f - mix);
    const float span = sampleRate * getParameter (2) * kMaxDelaySeconds;
    // Leaves room for the second tap one sample further back, so whole + 1 stays at most length -
    // 1.
    const float longest = float (length - 2);
    for (int i = 0; i < frames; ++i)
    {
        // One LFO step per frame, outside the channel loop, so both channels share the same delay.
        const float v = lfo.tick (1);
        const float gw = wetRamp.advance();
        const float gd = dryRamp.advance();
        // An LFO value of 0 at full depth and 44.1 kHz gives 0.5 * 176.4 = 88.2 samples: whole is
        // 88, f is about 0.2, and the output is 0.8 of the sample 88 back plus 0.2 of the one 89
        // back.
        const float d = std::clamp ((v + 0.5f) * span, 0.0f, longest);
        const int whole = int (d);
        const float f = d - float (whole);
        for (int c = 0; c < channels; ++c)
        {
            DelayBuffer& b = buffers[c];
            // Taken before out is written, so that in and out may be the same buffer and the dry
            // part still uses the input.
            const float x = in[c][i];
            const int p = b.position + 1 < length ? b.position + 1 : 0;
            b.position = p;
            // Writing before reading lets a delay of 0 return the current sample.
            b.samples[p] = std::fabs (x) <= kSmallestNormal ? 0.0f : x;
            int near = p - whole;
            if (near < 0) near += length;
            const int far = near > 0 ? near - 1 : length - 1;
            const float y = (b.samples[far] - b.samples[near]) * f + b.samples[near];
            out[c][i] = y * gw + x * gd;
        }
    }
}

void EffDelayVibrato::getParameterDisplay (int index, char* text, float)
{
    const double x = getParameter (index);
    if (index == 1)
        std::snprintf (text, 64, "%.1f Hz", double (lfo.getRate()));
    else
        std::snprintf (text, 64, "%.2f", x);
}

bool EffDelayVibrato::getEffectName (char* text)
{
    copyName (text, "Organ Vibrato");
    return true;
}

void EffDelayVibrato::getName (char* text) const { copyName (text, "Organ Vibrato"); }

void EffDelayVibrato::getParameterName (int index, char* text)
{
    copyName (text, index >= 0 && index < kNumParams ? kVibratoNames[index] : "");
}

//==============================================================================
EffRotatingSpeaker::EffRotatingSpeaker() : DizudodaWrapper (nullptr, kNumParams)
{
    for (int k = 0; k < EZVerb::kParameters; ++k)
        room.setParameter (k, kRoom[k]);
    setupRotor (bassRotor);
    setupRotor (trebleRotor);
    addModel (0, kModelParamEq);
    addModel (1, kModelParamEq);
    // The bands were voiced at 44.1 kHz, the treble's top low-pass close to that rate's upper limit:
    // they keep that sound at every rate.
    for (TPublicEffect* holder : {models[0], models[1]})
        if (auto* eq = holder != nullptr ? dynamic_cast<ParamEQ*> (holder->getModel()) : nullptr)
            eq->setVoicedRate (44100.0f);
    for (int k = 0; k < 8; ++k)
    {
        if (models[0] != nullptr) models[0]->setParameter (k, kBassEq[k], 0);
        if (models[1] != nullptr) models[1]->setParameter (k, kTrebleEq[k], 0);
    }
    // Runs after the equalizer tables are loaded, since the crossover default then replaces one
    // frequency in each: 0 gives b = 0.4, so bass slot 5 goes from 0.5 to 0.28 and treble slot 1
    // from 0.5 to 0.4.
    for (int k = 0; k < 5; ++k)
        setParameter (k, kDefaults[k]);
}

// Both pieces meet at 2 Hz: 0 gives 0.3 Hz, 0.25 gives 1.15, 0.5 gives 2 and 1 gives 10.
float EffRotatingSpeaker::speedToHz (float x) { return x < 0.5f ? 2.0f * x * 1.7f + 0.3f : (x - 0.5f) * 16.0f + 2.0f; }

void EffRotatingSpeaker::setParameter (int index, float value)
{
    if (std::isnan (value)) return;
    EffModule::setParameter (index, value);
    const float x = getParameter (index);
    switch (index)
    {
        case kMix: mix = x; break;
        case kBassSpeed: bassRotor.setRate (speedToHz (x)); break;
        case kTrebleSpeed: trebleRotor.setRate (speedToHz (x)); break;
        case kCrossover:
        {
            // Both band edges move together, the bass setting at 0.7 of the treble one: fully up,
            // b is 0.9 and the bass gets 0.63.
            const float b = x * 0.5f + 0.4f;
            if (models[0] != nullptr) models[0]->setParameter (kBassEqCrossover, b * 0.7f, 0);
            if (models[1] != nullptr) models[1]->setParameter (kTrebleEqCrossover, b, 0);
            break;
        }
        case kReverb: room.setParameter (0, x); break;
        default: break;
    }
}

void EffRotatingSpeaker::setSampleRate (float rate)
{
    if (!validRate (rate)) return;
    EffModule::setSampleRate (rate);
    bassRotor.setSampleRate (rate);
    trebleRotor.setSampleRate (rate);
    // The bands and the room keep their corners in Hz at every rate.
    for (TPublicEffect* holder : {models[0], models[1]})
        if (holder != nullptr) holder->setSampleRate (rate, 2, 2);
    room.setSampleRate (rate);
    reset();
}

void EffRotatingSpeaker::reset()
{
    restartRotor (bassRotor);
    restartRotor (trebleRotor);
    DizudodaWrapper::reset();
    dryDelay.clear();
    room.reset();
}

void EffRotatingSpeaker::process (float* const* in, float* const* out, int frames)
{
    for (int done = 0; done < frames; done += 128)
    {
        const int n = std::min (128, frames - done);
        // Unless both sides have a second channel, the left input feeds both channels.
        float* const right = in[1] != nullptr && out[1] != nullptr ? in[1] + done : in[0] + done;
        float* const chunkIn[2] = {in[0] + done, right};
        // Without a second channel on both sides, dry[1] serves as a scratch target. processChunk
        // reads dry[1][i] before it writes that index, so the left result is unaffected.
        float* const chunkOut[2] = {out[0] + done, out[1] != nullptr && in[1] != nullptr ? out[1] + done : dry[1]};
        processChunk (chunkIn, chunkOut, n);
    }
}

void EffRotatingSpeaker::processChunk (float* const* in, float* const* out, int n)
{
    // Copied first, so out may share memory with in.
    for (int c = 0; c < 2; ++c)
        std::copy (in[c], in[c] + n, dry[c]);
    float* ins[4] = {dry[0], dry[1], dry[0], dry[1]};
    float* a[2] = {bandA[0], bandA[1]};
    float* b[2] = {bandB[0], bandB[1]};
    // The output array comes first in this call, unlike in the units' own process. Both equalizers
    // have to read dry before alignDry delays it in place.
    if (models[0] != nullptr) models[0]->process (a, ins, n);
    if (models[1] != nullptr) models[1]->process (b, ins, n);
    alignDry (dryDelay, dry, n);

    const float depth = getParameter (kDepth);
    for (int i = 0; i < n; ++i)
    {
        // Swells around gain 1: at full depth a rotor value of -0.5 gives 0.5 and +0.5 gives 1.5,
        // while depth 0 holds the band steady at 1.
        const float ga = bassRotor.tick (1) * depth + 1.0f;
        const float gb = trebleRotor.tick (1) * depth + 1.0f;
        for (int c = 0; c < 2; ++c)
        {
            bandA[c][i] *= ga;
            bandB[c][i] *= gb;
        }
    }

    const float balance = std::clamp (getParameter (kBalance), 0.0f, 1.0f);
    float gainB = 0.0f, gainA = 0.0f;
    // Treble takes the place that wet has in the later call, so balance moves from bass to treble
    // just as mix moves from dry to wet.
    mixLawGains (balance, &gainB, &gainA);
    float wetOut[2][128];
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < n; ++i)
            wetOut[c][i] = gainA * bandA[c][i] + gainB * bandB[c][i];
    float* wet[2] = {wetOut[0], wetOut[1]};
    // The room runs on the balanced wet sum only, so the dry copy gets no reverb from it.
    room.process (wet, wet, n);

    float wetGain = 0.0f, dryGain = 0.0f;
    mixLawGains (mix, &wetGain, &dryGain);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < n; ++i)
            out[c][i] = dryGain * dry[c][i] + wetGain * wetOut[c][i];
}

void EffRotatingSpeaker::getParameterDisplay (int index, char* text, float)
{
    if (index == kBassSpeed || index == kTrebleSpeed)
    {
        const LFO& rotor = index == kBassSpeed ? bassRotor : trebleRotor;
        std::snprintf (text, 64, "%.1f Hz", double (rotor.getRate()));
        return;
    }
    std::snprintf (text, 64, "%.2f", double (getParameter (index)));
}

bool EffRotatingSpeaker::getEffectName (char* text)
{
    copyName (text, "Rotating Speaker");
    return true;
}

void EffRotatingSpeaker::getParameterName (int index, char* text)
{
    copyName (text, index >= 0 && index < kNumParams ? kSpeakerNames[index] : "");
}

//==============================================================================
void registerOrganUnits()
{
    EffectTypeAnswers vibrato;
    vibrato.paramKind = vibratoKind;
    vibrato.paramDefault = organDefault;
    vibrato.menuItemText = vibratoMenu;
    registerEffectUnitClass (kTypeOrganVibrato, [] (int) -> EffModule* { return new EffDelayVibrato(); }, vibrato);

    EffectTypeAnswers speaker;
    // The speaker's parameters are plain knobs, hence kind 0 throughout and no menu texts.
    speaker.paramKind = knobKind;
    speaker.paramDefault = organDefault;
    speaker.menuItemText = noMenu;
    registerEffectUnitClass (kTypeRotatingSpeaker, [] (int) -> EffModule* { return new EffRotatingSpeaker(); }, speaker);
}
