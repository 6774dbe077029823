/*
 * Turns one or two channels of audio into driven spring reverberation, a block at a time. The
 * parameter setters translate native values into tap gains, filter coefficients and plate
 * settings, and process applies these while gliding four gains towards their targets. Model and
 * tension also choose the convolution response: prepareParameter can load it ahead and leave a
 * key, which loadResponse recognises when the setting itself arrives. process then picks the
 * response up and swaps it in at the silent point of a fade. The filters and delays depend on the
 * sample rate, so the constructor sets one before any audio runs.
 */
#include "effects/studio/SpringReverb.h"

#include <bit>

#include "effects/studio/ReverbRebuildFade.h"
#include "effects/studio/SpringImpulses.h"

#include <algorithm>
#include <cmath>

namespace
{
// Rows must stay in the order of Param, since setNativeParameter looks them up by its values; the
// assertion below checks the count only.
const ParamDesc kParams[] = {
    {{2, 0.0f, 3.0f}, "Model", nullptr},
    {{1, 2.0f, 6.0f}, "Time", "Sec"},
    {{0, 0.0f, 100.0f}, "Boingy", "%"},
    {{0, 0.0f, 100.0f}, "Bright", "%"},
    {{0, 0.0f, 100.0f}, "Mix", "%"},
    {{1, 0.8f, 1.25f}, "Tension", nullptr},
    {{0, 0.0f, 100.0f}, "Drive", nullptr},
    {{0, -15.0f, 15.0f}, "Level", "dB"},
    {{0, 0.0f, 100.0f}, "Dry", nullptr},
    {{0, 0.0f, 0.5f}, "Predelay", nullptr},
    {{0, 0.0f, 100.0f}, "Level perc", nullptr},
    {{0, -1.0f, 1.0f}, "Mix offset", nullptr},
    {{2, 0.0f, 1.0f}, "Predelay Sync", nullptr},
    {{2, 0.0f, 8.0f}, "Predelay BPM", nullptr},
};
static_assert (sizeof (kParams) / sizeof (kParams[0]) == SpringReverb2::kNumParams);

/** Two plate figures counted from 16,384 each, plus the convolvers, taps and predelays. */
constexpr int kMemoryBytes = 6684672;
/** The longest early-reflection tap; longer ones are silenced. */
constexpr int kLongestTap = 131040;

/** Early-reflection tap times in seconds per model (models 0-2 have ten taps, model 3 eight). */
constexpr float kTapTimes[4][10] = {
    {0.0994f, 0.15585f, 0.18916f, 0.2323f, 0.3323f, 0.4323f, 0.5323f, 0.6223f, 0.7123f, 0.8023f},
    {0.1225f, 0.17234f, 0.1883f, 0.2822f, 0.3883f, 0.4883f, 0.5883f, 0.6583f, 0.7483f, 0.8283f},
    {0.1217f, 0.1627f, 0.2397f, 0.3156f, 0.4156f, 0.5156f, 0.6156f, 0.7023f, 0.7923f, 0.8723f},
    {0.18077f, 0.24941f, 0.36245f, 0.45837f, 0.54546f, 0.63541f, 0.72191f, 0.81232f, 0.0f, 0.0f},
};
} // namespace

// Moves 8% of the remaining distance per call, and process calls it once per block: from 0 towards
// 1 the value goes 0.08, 0.1536 and so on.
void SpringReverb2::Smoothed::step()
{
    value += (target - value) * 0.08f;
    // A value gliding to zero would otherwise shrink through ever smaller numbers without
    // arriving.
    if (std::fabs (value) < 1e-6f) value = 0.0f;
}

SpringReverb2::SpringReverb2()
{
    for (int ch = 0; ch < 2; ++ch)
    {
        taps[ch] = std::make_unique<MultiTapDelay> (131072);
        predelay[ch] = std::make_unique<BasicDelay> (131072);
        predelay[ch]->coefficient = 0.0f;
        predelay[ch]->clear();
    }
    // set writes value and target together, so the first block starts at these gains instead of
    // gliding up from 0.
    mix.set (0.5f);
    drive.set (1.0f);
    level.set (1.0f);
    dry.set (1.0f);
    // sampleRate still holds 0 here, so this call passes the unchanged-rate test and works out the
    // reflections, filters, plate time and predelay for the first time.
    setSampleRate (44100.0f, 1, 1);
    // Model 0 at tension 1 matches the initial values of model, tension and the asked pair.
    convolvers.loadActive (springImpulse (0), kSpringImpulseLength, 1.0f, kConvolverLength);
    clipper.configure (1, 1.1f, -1.6f, 0.75f, -0.6f);
}

// Both plates get the same value, so the channels differ only in their audio state.
void SpringReverb2::sendPlates (int index, float native)
{
    for (PlateReverb& p : plate)
        p.setNativeParameter (index, native, 0);
}

// The model fills the upper 32 bits and the exact bits of the tension the lower ones: model 2 at
// 1.0 gives 0x000000023F800000. Models stay within 0..3, so no key can equal kNoResponse, whose
// bits are all ones.
uint64_t SpringReverb2::responseKey (int modelIndex, float tensionValue)
{
    return (uint64_t (uint32_t (modelIndex)) << 32) | std::bit_cast<uint32_t> (tensionValue);
}

void SpringReverb2::loadResponse()
{
    const int m = model.load();
    const float t = tension.load();
    // With model 2 and tension 1.2 prepared together, the model setting arrives first and its key,
    // still holding the old tension, does not match, so the key stays. The tension setting then
    // matches and clears it. The compare-exchange leaves a newer key alone if one is stored in
    // between.
    uint64_t pending = preparedResponse.load();
    if (pending != kNoResponse)
    {
        // The parameter thread published the response of its latest choice, which these settings lead to
        // (a model and a tension prepared together arrive one setting at a time).
        if (pending == responseKey (m, t)) preparedResponse.compare_exchange_strong (pending, kNoResponse);
        return;
    }
    // Nothing is waiting, so the asked pair is brought level with the settings in force; the next
    // prepareParameter combines its one new value with these.
    askedModel.store (m);
    askedTension.store (t);
    convolvers.load (springImpulse (m), kSpringImpulseLength, t, kConvolverLength);
}

bool SpringReverb2::prepareParameter (int index, float value)
{
    if (index != kModel && index != kTension) return false;
    // The final 1 asks for conversion only, so the setting in force is not touched here.
    const float native = setParameterByTable (kParams, kNumParams, index, value, 1);
    if (index == kModel)
        askedModel.store (std::clamp (static_cast<int> (native), 0, kSpringModelCount - 1));
    else
        askedTension.store (native);
    // The other half of the pair is the last one asked for, not the one in force, so preparing a
    // model and then a tension ends with the response for both.
    const int m = askedModel.load();
    const float t = askedTension.load();
    convolvers.load (springImpulse (m), kSpringImpulseLength, t, kConvolverLength);
    // The key must follow the load: once loadResponse sees it, it loads nothing and relies on the
    // response having been handed over.
    preparedResponse.store (responseKey (m, t));
    return true;
}

// Works out tap gains from boingy and tap delays from the sample rate, then sends the plates their
// settings for the model. Needed after a change of any of the three.
void SpringReverb2::updateEarlyReflections()
{
    const int m = model.load();
    const float a = boingy;
    const float a1 = a - 0.5f;
    // Above 0.6 the slope doubles without a jump: both forms give 0.6 there, and full boingy gives
    // 1.4.
    const float b = a > 0.6f ? 2.0f * a - 0.6f : a;
    // Zero until 0.8, so in models 0 to 2 the last three taps stay silent below that; at full
    // boingy d is 0.2 and the eighth tap gets 0.3 * 0.2 = 0.06.
    const float d = a >= 0.8f ? a - 0.8f : 0.0f;
    float gains[10] {};
    int count = 10;
    switch (m)
    {
        case 1:
        {
            const float g[10] = {0.1f * a1 + 0.33f, 0.1f * a1 + 0.27f, 0.12f * a1 + 0.17f, 0.1f * a1 + 0.1f, 0.1f * b,
                                 0.06f * b, 0.04f * b, 0.3f * d, 0.25f * d, 0.25f * d};
            std::copy (g, g + 10, gains);
            break;
        }
        case 3:
        {
            // The third tap is inverted over the whole range, from -0.02 at boingy 0 to -0.18 at
            // 1. The last three have a constant part, so they sound even while d is 0.
            const float g[8] = {0.1f * a1 + 0.23f, 0.1f * a1 + 0.23f, -0.1f - 0.16f * a1, 0.05f * b + 0.06f,
                                0.042f * b + 0.054f, 0.175f * d + 0.047f, 0.165f * d + 0.04f, 0.14f * d + 0.033f};
            std::copy (g, g + 8, gains);
            count = 8;
            break;
        }
        default:
        {
            const float g[10] = {0.1f * a1 + 0.33f, 0.1f * a1 + 0.3f, 0.12f * a1 + 0.22f, 0.12f * a1 + 0.15f, 0.14f * b,
                                 0.11f * b, 0.07f * b, 0.3f * d, 0.25f * d, 0.25f * d};
            std::copy (g, g + 10, gains);
            break;
        }
    }
    int delays[10] {};
    for (int i = 0; i < count; ++i)
    {
        // At 44.1 kHz the first tap of model 0 is 0.0994 * 44100 = 4383.54, cut to 4383 samples.
        const double samples = std::floor (double (sampleRate) * double (kTapTimes[m][i]));
        // At 192 kHz the last tap of model 0 would need about 154,000 samples, more than the line
        // holds. Its gain becomes 0 and its delay is capped, so setTaps gets only delays within
        // range.
        if (samples > double (kLongestTap))
        {
            delays[i] = kLongestTap;
            gains[i] = 0.0f;
        }
        else
            delays[i] = static_cast<int> (samples);
    }
    for (auto& t : taps)
        t->setTaps (count, delays, gains);

    // Only diffusion and kRtHC depend on the model here; kTime and kWet are left to
    // updatePlateTime, which a model change must call as well.
    sendPlates (PlateReverb::kSize, 100.0f);
    sendPlates (PlateReverb::kDiffusion, m == 3 ? 0.5f : 0.0f);
    sendPlates (PlateReverb::kShape, 77.8f);
    sendPlates (PlateReverb::kHigh, 0.65f);
    sendPlates (PlateReverb::kLow, 1.0f);
    sendPlates (PlateReverb::kLowFreq, 120.0f);
    sendPlates (PlateReverb::kHighFreq, 3160.0f);
    sendPlates (PlateReverb::kMotion, 30.0f);
    sendPlates (PlateReverb::kRtHC, m == 3 ? 2600.0f : 3400.0f);
    sendPlates (PlateReverb::kDry, 100.0f);
    sendPlates (PlateReverb::kPredelay, 0.001f);
    sendPlates (PlateReverb::kRegen, 0.0f);
    sendPlates (PlateReverb::kPredelaySync, 0.0f);
    sendPlates (PlateReverb::kPredelayBeats, 0.0f);
    sendPlates (PlateReverb::kMixOffset, 0.0f);
}

// Designs channel 0's filters and copies them to channel 1. The shelf's first argument runs from
// -9 to 8 for model 1 and from -7 to 6 for the others; both give -0.5 at the middle setting.
void SpringReverb2::updateBright()
{
    const int m = model.load();
    if (m == 1)
        bright[0].setHighShelf (17.0f * brightness - 9.0f, 2000.0f, 1.7f, 1.7f);
    else
        bright[0].setHighShelf (13.0f * brightness - 7.0f, 2800.0f, 1.8f, 1.8f);
    // Only model 3 narrows its reflections; for the others the two filters pass the signal
    // unchanged, so process can run them without a test.
    if (m == 3)
    {
        erLowPass[0].setLowPassAnalog (2400.0f);
        erHighPass[0].setHighPass (220.0f);
    }
    else
    {
        erLowPass[0].setIdentity();
        erHighPass[0].setIdentity();
    }
    // Coefficients and rates are copied but not the filter states, so channel 1 continues its own
    // signal without a break.
    std::copy (bright[0].coefficients(), bright[0].coefficients() + 5, &bright[1].b0);
    std::copy (erLowPass[0].coefficients(), erLowPass[0].coefficients() + 3, &erLowPass[1].b0);
    std::copy (erHighPass[0].coefficients(), erHighPass[0].coefficients() + 3, &erHighPass[1].b0);
    bright[1].fs = bright[0].fs;
    erLowPass[1].fs = erLowPass[0].fs;
    erHighPass[1].fs = erHighPass[0].fs;
}

void SpringReverb2::updatePlateTime()
{
    const float t = timeNormalized;
    if (model.load() == 3)
    {
        sendPlates (PlateReverb::kTime, timeSeconds * 0.85f);
        // Both arms follow 40t + 20, giving 20 at t = 0, 40 at 0.5 and 60 at 1.
        sendPlates (PlateReverb::kWet, t >= 0.5f ? (t - 0.5f + 1.0f) * 40.0f : t * 40.0f + 20.0f);
    }
    else
    {
        sendPlates (PlateReverb::kTime, timeSeconds);
        // Flat at 30 up to t = 0.7, then rising without a jump to 39 at t = 1.
        sendPlates (PlateReverb::kWet, t >= 0.7f ? (t - 0.7f + 1.0f) * 30.0f : 30.0f);
    }
}

// Has to run after a change of predelay time, sync, beat length, tempo or sample rate, since the
// length in samples depends on them.
void SpringReverb2::updatePredelay()
{
    const int samples = reverbPredelaySamples (predelaySeconds, predelaySync, beatLength, tempo, sampleRate);
    for (auto& p : predelay)
        p->setDelay (samples);
}

// Clears audio history and held peaks only. Parameters, gliding gains and a response fade under
// way carry on as they were.
void SpringReverb2::reset()
{
    convolvers.reset();
    for (int ch = 0; ch < 2; ++ch)
    {
        taps[ch]->clear();
        plate[ch].reset();
        bright[ch].clearState();
        erLowPass[ch].clearState();
        erHighPass[ch].clearState();
        heldPeak[ch].store (0.0f, std::memory_order_relaxed);
        predelay[ch]->clear();
    }
}

void SpringReverb2::setSampleRate (float rate, int numInputs, int numOutputs)
{
    (void) numOutputs;
    // The model has components for two channels; a unit that offers more gets two.
    channels = std::clamp (numInputs, 1, 2);
    // The negated comparison also turns away NaN. The channel count above is taken even when the
    // rate is refused or unchanged.
    if (!(rate > 0.0f) || !std::isfinite (rate) || rate == sampleRate) return;
    sampleRate = rate;
    // The parts need the new rate before the update calls below, which design filters from it.
    convolvers.setSampleRate (rate);
    for (int ch = 0; ch < 2; ++ch)
    {
        plate[ch].setSampleRate (rate, 1, 1);
        bright[ch].fs = rate;
        erLowPass[ch].fs = erHighPass[ch].fs = rate;
    }
    updateEarlyReflections();
    updateBright();
    updatePlateTime();
    updatePredelay();
}

void SpringReverb2::getInfo (ModelInfo& info)
{
    info.params = kParams;
    info.numParams = kNumParams;
    info.category = 4;
    info.flags = 0;
    info.latency = 0;
    // Added to what the caller has already put there, so the field must hold a value beforehand.
    info.maxBlock += kMemoryBytes;
}

float SpringReverb2::setParameter (int index, float value, int convertOnly)
{
    return setParameterByTable (kParams, kNumParams, index, value, convertOnly);
}

// Returns the normalised value. With convertOnly set it stops before changing anything; a bad
// index or NaN gives 0 and also changes nothing.
float SpringReverb2::setNativeParameter (int index, float v, int convertOnly)
{
    if (index < 0 || index >= kNumParams || std::isnan (v)) return 0.0f;
    const float p = kParams[index].range.toNormalized (v);
    if (convertOnly != 0) return p;
    switch (index)
    {
        case kModel:
            // The clamp keeps the model usable as a row of kTapTimes.
            model.store (std::clamp (static_cast<int> (v), 0, kSpringModelCount - 1));
            loadResponse();
            updateEarlyReflections();
            updateBright();
            updatePlateTime();
            break;
        case kTime:
            timeSeconds = v;
            timeNormalized = p;
            updatePlateTime();
            break;
        case kBoingy: boingy = p; updateEarlyReflections(); break;
        case kBright: brightness = p; updateBright(); break;
        // Mix and dry set only the target and glide; drive and the two level parameters below use
        // set and take effect at once.
        case kMix: mix.target = p; break;
        case kTension: tension.store (v); loadResponse(); break;
        // Gain runs from 1 at drive 0 through about 2.24 at 50 to about 5.01 at 100.
        case kDrive: drive.set (std::pow (10.0f, 0.7f * p)); break;
        case kLevel: level.set (std::pow (10.0f, 0.05f * v)); break;
        case kDry: dry.target = p; break;
        case kPredelay: predelaySeconds = v; updatePredelay(); break;
        // Writes the same gain as kLevel, so whichever of the two was set last counts.
        case kLevelPercent: level.set (p); break;
        case kMixOffset: mixOffset = v; break;
        case kPredelaySync: predelaySync = static_cast<int> (v) != 0; updatePredelay(); break;
        case kPredelayBeats: beatLength = predelayBeatLength (static_cast<int> (v), beatLength); updatePredelay(); break;
        default: break;
    }
    return p;
}

void SpringReverb2::setTempo (float bpm)
{
    if (bpm == tempo || !(bpm > 0.0f) || !std::isfinite (bpm)) return;
    tempo = bpm;
    updatePredelay();
}

float SpringReverb2::getMeterValue (int kind)
{
    // Reading and clearing are one atomic step. A peak of 0.5 reads as about -6 dB.
    const float peak = heldPeak[kind == 0 ? 0 : 1].exchange (0.0f, std::memory_order_relaxed);
    return peak >= 1e-4f ? 20.0f * std::log10 (peak) : -10000.0f;
}

void SpringReverb2::updateStages()
{
    for (int s = 0; s < kNumStages; ++s)
    {
        const bool on = stageWanted[s].load (std::memory_order_relaxed);
        // Only a change from off to on clears anything; a stage that keeps running must keep its
        // tail.
        if (on && !stageRunning[s])
        {
            // One call covers both channels, so it stays outside the channel loop.
            if (s == kStageConvolution) convolvers.reset();
            for (int ch = 0; ch < 2; ++ch)
            {
                if (s == kStageMultitap)
                {
                    taps[ch]->clear();
                    erLowPass[ch].clearState();
                    erHighPass[ch].clearState();
                }
                if (s == kStageDiffusion) plate[ch].reset();
            }
        }
        stageRunning[s] = on;
    }
}

void SpringReverb2::process (SampleBlock* outputs, SampleBlock* inputs, int)
{
    updateStages();
    mix.step();
    drive.step();
    dry.step();
    level.step();
    // The offset shifts the glided mix and the clamp holds the sum: 0.8 with an offset of 0.5
    // gives 1.
    const float c = std::clamp (mix.value + mixOffset, 0.0f, 1.0f);
    // Makes up for part of the drive: at full mix, drive 1 gives 0.15 and drive 4 gives 0.075. The
    // lower bound keeps the division away from zero.
    float o = c * 0.15f / std::sqrt (std::max (drive.value, 1e-6f));

    // A new response (also one arriving mid-fade) fades the wet path out from where it is.
    if (convolvers.takePublished()) swapState = 1;
    // Fade step per block, 0.01 at 44.1 kHz, so each direction takes about 100 blocks. Dividing by
    // the rate keeps the duration nearly the same at other rates.
    const float step = 441.0f / sampleRate;
    if (swapState == 1)
    {
        swapFade -= step;
        if (!(swapFade > 0.0f))
        {
            // The responses are exchanged only once the wet gain has reached 0, so the jump
            // between them is not heard.
            swapState = 2;
            swapFade = 0.0f;
            convolvers.promoteIncoming();
        }
    }
    else if (swapState == 2)
    {
        swapFade += step;
        if (swapFade >= 1.0f)
        {
            swapState = 0;
            swapFade = 1.0f;
        }
    }
    // Only the wet gain fades; the dry signal added later stays steady.
    if (swapState != 0) o *= swapFade;

    for (int ch = 0; ch < channels; ++ch)
    {
        SampleBlock& out = outputs[ch];
        const float* in = inputs[ch].data();
        copyScaledBlock (out, in, drive.value);
        // The peak is taken after drive but before the clipper, so the meter shows how hard the
        // clipper is driven.
        const float peak = blockPeak (out);
        if (peak > heldPeak[ch].load (std::memory_order_relaxed)) heldPeak[ch].store (peak, std::memory_order_relaxed);
        clipper.process (out, kBlockSize);
        // From here out and scratch take turns as source and destination; a skipped stage copies,
        // so the next one finds its input in the same place.
        predelay[ch]->readWriteBlock (scratch, out);
        if (stageRunning[kStageConvolution])
            convolvers.process (ch, out, scratch);
        else
            out = scratch;
        if (stageRunning[kStageMultitap])
        {
            taps[ch]->process (scratch, out);
            erLowPass[ch].process (scratch);
            erHighPass[ch].process (scratch);
            // scratch now holds the reflections plus the signal they came from, which is what the
            // plate receives.
            accumulateBlock (scratch, out);
        }
        else
            scratch = out;
        if (stageRunning[kStageDiffusion])
            plate[ch].process (&out, &scratch, 0);
        else
            out = scratch;
        // Wet gain and shelf come before the dry signal is added, so mix, fades and brightness
        // leave it alone.
        scaleBlock (out, o);
        bright[ch].process (out);
        // in is read again after out has been written, so the two must be separate blocks for the
        // dry part to be the original input.
        accumulateScaledBlock (out, in, dry.value);
        scaleBlock (out, level.value);
    }
}
