/*
 * Runs a modulated delay line per channel whose LFO-moved taps are mixed with the dry input and
 * partly fed back into the line. Parameter changes end up in setRate and setDelayTime, which
 * derive the delay length, its ramp and the LFO set-up from the stored knobs, the sample rate and
 * the tempo. processBlock splits a block into chunks that do not cross the end of the line and
 * passes each to the virtual processChunk, so a derived unit can replace the audio loop and keep
 * the index handling.
 */
#include "effects/rack/units/EffFlanger.h"

#include "effects/rack/EffectValueTexts.h"
#include "effects/rack/units/ModulationUnits.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{
const char* const kNames[12] = {"Mix",      "Rate ",   "Depth ", "Sync",   "MaxDelay  ", "FeedBack",
                                "Invert",   "Volume ", "",       "Phase",  "LFO ",       "Poles "};
/** The feedback low-pass's damping at resonance 0 (a Butterworth section). */
constexpr float kFeedbackDamping = 1.4142135f;

const char* lfoShapeName(float s)
{
    // The limits have to match those in setParameter case 10, or the text would name another
    // waveform than the one playing.
    return s < 0.33f ? "Sine" : (s >= 0.66f ? "Linear" : "Random");
}
} // namespace

EffFlanger::EffFlanger(int params) : EffFlanger(params, kLineLength, float(kLineLength - 1)) {}

// delayLimit, tapLimit and tapCeiling are computed from lineLength, so lineLength must be declared
// before them in the class. The limits keep the delay between 2 samples and one less than the
// line.
EffFlanger::EffFlanger(int params, int length, float limit, bool comb)
    : EffModule(nullptr, 10, params),
      lineLength(std::max(length, 4)),
      delayLimit(std::clamp(limit, 2.0f, float(lineLength - 1))),
      tapLimit(float(2 - lineLength)),
      tapCeiling(comb ? -1.0f : float(lineLength - 2))
{
    lines[0].assign(size_t(lineLength), 0.0f);
    lines[1].assign(size_t(lineLength), 0.0f);
    lfo.setSampleRate(sampleRate);
    lfo.setCenter(0.0f);
    for (BiquadSection& s : feedbackSection)
    {
        s.fs = sampleRate;
        s.setLowPass(10000.0f, kFeedbackDamping);
    }
    // Program 0: 1 ms, feedback 0.75, rate 0.195, full depth, triangle LFO, four taps, synced, inverted.
    const int order[] = {4, 5, 7, 1, 2, 0, 10, 11, 9, 3, 6};
    // Each value belongs to the parameter at the same place in order. At 44100 Hz the delay of
    // 0.02 is 44.1 samples; the shape 0.04 * 25 = 1.0 selects the linear wave, and the poles 0.02
    // * 50 = 1.0 select four taps.
    const float program[] = {0.02f, 0.75f, 1.0f, 0.195f, 1.0f, 1.0f, 0.04f, 0.02f, 1.0f, 1.0f, 1.0f};
    for (int i = 0; i < 11; ++i)
        EffFlanger::setParameter(order[i], program[i]);
    // A unit starts at the registry's values for what the rack reaches.
    if (params == 8)
        for (int k = 0; k < params; ++k)
            EffFlanger::setParameter(k, defaultParameterValueHalf());
}

int EffFlanger::combLineLength(float sampleRate)
{
    // At 44100 Hz the longest delay of 50 ms is 2205 samples and the line gets 2205 + 551 + 16 =
    // 2772.
    const int longest = int(std::ceil(0.05f * std::max(sampleRate, 1000.0f)));
    // While the delay ramps from one length to another the taps may reach a little past it.
    return longest + longest / 4 + 16;
}

float EffFlanger::combDelayLimit(int length)
{
    // Undoes combLineLength: 2772 samples give 2756 * 0.8 + 1 = 2205.8. The added 1 makes up for
    // the quarter that was rounded down, so the full 50 ms still fits.
    return float(length - 16) * 0.8f + 1.0f;
}

void EffFlanger::prepare(bool monoUse)
{
    mono = monoUse;
    reset();
}

void EffFlanger::reset()
{
    // Only the audio is cleared. The line indices, the delay ramp and the LFO carry on from where
    // they are.
    std::fill(lines[0].begin(), lines[0].end(), 0.0f);
    std::fill(lines[1].begin(), lines[1].end(), 0.0f);
    for (BiquadSection& s : feedbackSection)
        s.clearState();
}

void EffFlanger::setRate(float x)
{
    rateKnob = x;
    // The free rate follows a fourth power for fine control at the slow end, and the added 0.0001
    // keeps it above 0: a knob at 0.5 gives about 0.0626. When synced, the knob value is used
    // directly.
    rate = sync < 0.5f ? 0.9999f * x * x * x * x + 0.0001f : x;
    lfoHz = modulationRateHz(rate, sync > 0.5f, tempo);
    // setDelayTime is what hands lfoHz to the LFO, so a new rate takes effect only through this
    // call.
    setDelayTime(maxDelayKnob);
}

void EffFlanger::setDelayTime(float x)
{
    maxDelayKnob = x;
    const float a = std::max(x * sampleRate / 44100.0f, 1e-4f);
    // The 44100 cancels out, which leaves x * sampleRate * 0.05 samples: knob 1 is 50 ms at any
    // rate, unless delayLimit is shorter.
    delayLength = std::min(44100.0f * a * 0.05f, delayLimit);
    integerDelay = std::max(int(delayLength), 2);
    readIndex = (writeIndex - integerDelay + lineLength) % lineLength;
    rampCounter = kDelayRamp;
    // Measured from where the offset is now, so a change in the middle of a ramp goes on from
    // there without a jump.
    rampIncrement = (delayLength - offsetTotal) * 0.002f;
    // The LFO is centred on half the delay and its depth is at most that half. With a delay of
    // 1000 and a depth of 0.5 the centre is 500 and the depth 250 samples.
    depthSamples = delayLength * depth * 0.5f;
    lfo.setup(delayLength * 0.5f, depthSamples, lfoHz);
}

void EffFlanger::setFeedbackTone(float x)
{
    // The cube gives the low end more of the knob: 0.5 means 2487.5 Hz. At 1 the filter is
    // switched off below instead of running at 19550 Hz.
    const float cutoff = 19500.0f * x * x * x + 50.0f;
    for (BiquadSection& s : feedbackSection)
        s.setLowPass(cutoff, kFeedbackDamping);
    feedbackFilterOn = !(x > 0.999f && x < 1.001f);
}

void EffFlanger::setSampleRate(float r)
{
    // Has to be compared before the base class stores the new rate, and setDelayTime must run
    // after that, because it reads sampleRate.
    const bool changed = std::fabs(r - sampleRate) > 0.001f;
    EffModule::setSampleRate(r);
    lfo.setSampleRate(r);
    // The delay is set in time, so a new rate always re-derives it (even before the first ramp).
    if (changed) setDelayTime(maxDelayKnob);
    for (BiquadSection& s : feedbackSection)
    {
        s.fs = r;
        s.clearState();
    }
}

void EffFlanger::setTempo(float bpm)
{
    EffModule::setTempo(bpm);
    // Without sync the tempo has no part in the rate, so the delay ramp and the LFO are left
    // alone.
    if (sync > 0.5f) setRate(rateKnob);
}

void EffFlanger::setParameter(int index, float value)
{
    if (std::isnan(value)) return;
    const float v = clampUnit(value);
    switch (index)
    {
        case 0: mix = v; break;
        case 1: setRate(v); break;
        case 2:
            // getParameter returns this limited value, so a depth set to 0 reads back as 0.01; the
            // feedback is limited in the same way.
            depth = std::max(v, 0.01f);
            setDelayTime(maxDelayKnob);
            break;
        case 3:
            sync = v;
            setRate(rateKnob);
            break;
        case 4: setDelayTime(v); break;
        case 5: feedback = std::clamp(v, 0.01f, 0.99f); break;
        case 6: invert = v; break;
        case 7: volume = v; break;
        case 9: phase = v; break;
        case 10:
        {
            // The knob's range is stretched by 25, so the waveform changes near the bottom: sine
            // below 0.0132, linear from 0.0264 and random between. getParameter divides by 25
            // again.
            lfoShape = 25.0f * v;
            const int waveform = lfoShape < 0.33f ? 0 : (lfoShape >= 0.66f ? 2 : 1);
            lfo.setWaveform(waveform);
            if (waveform == 1)
            {
                lfo.setRateWander(500.0f);
                lfo.setRandomAmount(0.5f);
            }
            break;
        }
        // Four taps need a value above 0.5 here, which is a knob above 0.01.
        case 11: poles = 50.0f * v; break;
        default: break;
    }
}

float EffFlanger::getParameter(int index) const
{
    switch (index)
    {
        case 0: return mix;
        case 1: return rateKnob;
        case 2: return depth;
        case 3: return sync;
        case 4: return maxDelayKnob;
        case 5: return feedback;
        case 6: return invert;
        case 7: return volume;
        case 9: return phase;
        case 10: return lfoShape / 25.0f;
        case 11: return poles / 50.0f;
        default: return 0.0f;
    }
}

void EffFlanger::process(float* const* in, float* const* out, int frames)
{
    processBlock(in, out, frames, true);
}

void EffFlanger::processBlock(float* const* in, float* const* out, int frames, bool write)
{
    int done = 0;
    while (done < frames)
    {
        // Neither index can wrap inside a chunk, so processChunk may address writeIndex + j
        // directly. Both stay below lineLength, so c is at least 1, which the divisions by c in
        // processChunk rely on.
        const int c = std::min({frames - done, lineLength - writeIndex, lineLength - readIndex});
        float* i[2] = {in[0] + done, in[1] != nullptr ? in[1] + done : nullptr};
        float* o[2] = {out[0] + done, out[1] != nullptr ? out[1] + done : nullptr};
        processChunk(i, o, c, write);
        writeIndex = (writeIndex + c) % lineLength;
        readIndex = (readIndex + c) % lineLength;
        done += c;
    }
}

void EffFlanger::processChunk(float* const* in, float* const* out, int c, bool write)
{
    const bool four = usesFourTaps();
    // With a single channel, out[1] is not touched, even if it exists.
    const int channels = mono || in[1] == nullptr || out[1] == nullptr ? 1 : 2;
    float wetLaw = 0.0f, dryLaw = 0.0f;
    mixLawGains(mix, &wetLaw, &dryLaw);
    const float dry = dryLaw * volume;
    const float g = volume * (four ? 0.65f : 0.9f);
    const float w = wetLaw * g;
    const float fb = invert > 0.5f ? -feedback : feedback;

    // Once per chunk the LFO gives the target tap position; the set-up values glide to theirs.
    const float target = lfo.tick(c);
    // The glide reaches its target on the chunk's last sample, so shorter chunks follow the LFO
    // more closely.
    const float stepDelay = (float(integerDelay) - currentDelay) / float(c);
    const float stepDepth = (depthSamples - currentDepth) / float(c);
    const float stepPosition = (target - currentPosition) / float(c);
    for (int j = 0; j < c; ++j)
    {
        currentDelay += stepDelay;
        currentDepth += stepDepth;
        currentPosition += stepPosition;
        stepDelayRamp();
        const float F = currentDelay * 0.5f;
        const float o = currentPosition;
        const float p1 = o - offsetTotal;
        // At phase 0 this equals p1, and at phase 1 it is p1 mirrored about half the delay, so the
        // two taps move in opposite directions.
        const float p2 = o + phase * (2.0f * F - 2.0f * o) - offsetTotal;
        const int wi = writeIndex + j;
        for (int ch = 0; ch < channels; ++ch)
        {
            float* line = lines[ch].data();
            const float x = in[ch][j];
            float y, first;
            if (four)
            {
                // The third and fourth taps swing half as far as the LFO, on opposite sides of F.
                // While the delay is still ramping up, offsetTotal can lag behind F; the limit of
                // 0 then keeps a tap from pointing ahead of the write position.
                const float p3 = std::min(F + (o - F) * 0.5f - offsetTotal, 0.0f);
                const float p4 = std::min(F - (o - F) * 0.5f - offsetTotal, 0.0f);
                first = tap(line, wi, std::min(p1, 0.0f));
                y = dry * x + w * (first + tap(line, wi, std::min(p2, 0.0f)) + tap(line, wi, p3) + tap(line, wi, p4));
            }
            else
            {
                first = g * tap(line, wi, p1);
                y = dry * x + w * (first + g * tap(line, wi, p2));
            }
            // Only the first tap is fed back. The sample is stored after the taps have been read,
            // so they see the line as it was before this sample.
            line[wi] = x + feedbackPart(ch, fb * first);
            out[ch][j] = write ? y : out[ch][j] + y;
        }
    }
}

void EffFlanger::getParameterDisplay(int index, char* text, float)
{
    text[0] = 0;
    switch (index)
    {
        case 0: formatValue3(mix, text); break;
        case 1: formatRate(rate, sync > 0.5f, text); break;
        case 2: formatValue3(depth, text); break;
        case 3: std::snprintf(text, 32, "%s", sync >= 0.5f ? "on" : "off"); break;
        case 4: formatValue3(std::max(maxDelayKnob * sampleRate / 44100.0f, 1e-4f) * 0.1f, text); break;
        case 5: formatValue3(feedback, text); break;
        case 6: std::snprintf(text, 32, "%s", invert >= 0.5f ? "on" : "off"); break;
        case 7: formatDecibels(volume, text); break;
        case 9: formatValue3(phase, text); break;
        case 10: std::snprintf(text, 32, "%s", lfoShapeName(lfoShape)); break;
        case 11: formatCount(poles > 0.5f ? 4 : 2, text); break;
        default: break;
    }
}

bool EffFlanger::getEffectName(char* text)
{
    std::snprintf(text, 64, "Flanger");
    return true;
}

void EffFlanger::getParameterName(int index, char* text)
{
    std::snprintf(text, 32, "%s", index >= 0 && index < 12 ? kNames[index] : "");
}

int EffFlanger::paramKind(int k)
{
    // Sync and invert are the two on/off switches; every other index is a plain knob.
    return k == 3 || k == 6 ? 2 : 0;
}
