/*
 * Renders one note block by block. render counts down the start delay or the release, has
 * updateModulation set cutoff and pitch, steps the LFO and the modulation envelope, and lets
 * renderSources fill the layer blocks. Each played layer's block then passes in place through
 * shaper, insert, filter, gain and pan; on the shared path the layers are first mixed into block
 * 0, which alone takes that chain. The order matters: the modulators read the pitch ratios just
 * set, and the gain stage reads the ring signal left in scratch. Ramps, glide and delay counters
 * carry over between calls.
 */
#include "engine/modulation/ModMatrix.h"
#include "engine/voice/NoteWithFilters.h"
#include "dsp/XjAudioBuffer.h"
#include "foundation/BufferArithmetic.h"
#include "foundation/HotPath.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <xmmintrin.h>

namespace
{
/** x[j] *= c * levels[j] * gain, four frames at a time: the same products as frame by frame. */
NIMBRA_OUT_OF_LINE void applyEnvelopeGain(float* x, const float* levels, float c, float gain, int n)
{
    const __m128 cv = _mm_set1_ps(c);
    const __m128 gv = _mm_set1_ps(gain);
    int j = 0;
    // The unaligned loads and stores put no alignment demand on the pointers. With n = 10 this
    // loop handles frames 0 to 7 and the scalar loop the last two.
    for (; j + 4 <= n; j += 4)
    {
        // Grouped as in the scalar loop, (c * level) * gain and then the sample: float products
        // round by their order, so another grouping could make the tail frames differ slightly
        // from the rest.
        const __m128 a = _mm_mul_ps(_mm_mul_ps(cv, _mm_loadu_ps(levels + j)), gv);
        _mm_storeu_ps(x + j, _mm_mul_ps(_mm_loadu_ps(x + j), a));
    }
    for (; j < n; ++j)
        x[j] *= c * levels[j] * gain;
}
} // namespace

// Sets each layer's filter first and its pitch second. With singleLayer set, only layer 0's filter
// is updated, even if that layer is inactive, while the pitch loop still covers every active layer
// that has a source.
NIMBRA_HOT_PATH void NoteWithFilters::updateModulation(int releaseState, int frames, int force, int singleLayer)
{
    const int filterLayers = singleLayer != 0 ? 1 : layerCount;
    for (int i = 0; i < filterLayers; ++i)
    {
        if ((layerActive[i] == 0 && singleLayer == 0) || perLayer[i].cutoffTarget == nullptr) continue;
        const float q = valueOf(perLayer[i].resonanceTarget);
        float amount = envAmount[i];
        if (perLayer[i].envAmountTarget != nullptr) amount *= valueOf(perLayer[i].envAmountTarget);
        const float b = perLayer[i].cutoffTarget->base;
        // The envelope's end point is measured from the unmodulated base, so that modulation of
        // the cutoff can be added back on top of it below.
        const float t = envInvert[i] != 0 ? b - amount : b + amount;
        // An envelope that neither shapes the cutoff nor feeds its source is not played (the flags
        // are set at the start only, so its level is never asked for).
        float e = 0.0f;
        int active = 0, event = 0;
        if (filterEnvOn[i] != 0 || filterEnvSourceOn[i] != 0)
            filterEnv[i].render(releaseState, e, active, frames, event);
        // The source gets the level scaled by the stored envAmount alone, without the amount
        // target's factor or the inversion that the cutoff uses.
        if (filterEnvSourceOn[i] != 0 && perLayer[i].filterEnvSource != nullptr)
            perLayer[i].filterEnvSource->setValue(e * envAmount[i], voiceIndex);
        float c = valueOf(perLayer[i].cutoffTarget);
        // This comes to c plus or minus amount * e. With base 0.4, modulated c 0.5, amount 0.3 and
        // e 0.5 it gives 0.15 + 0.4 + 0.1 = 0.65, or 0.35 when inverted. The sum is not clamped
        // again here.
        if (filterEnvOn[i] != 0 && std::fabs(amount) >= 0.001f) c = (t - b) * e + b + (c - b);
        perLayer[i].filterModule->setParameters(c * cutoffScale[i], q, force);
    }

    bool glideMoved = false;
    // The bend target rests at 0.5, which gives no bend; 0.75 gives 12 semitones up and 0.25 gives
    // 12 down.
    const float bend = pitchBendTarget != nullptr ? (pitchBendTarget->getValue(-1) - 0.5f) * 48.0f : 0.0f;
    for (int i = 0; i < layerCount; ++i)
    {
        if (layerActive[i] == 0 || layerOsc[i] == nullptr) continue;
        Osc& osc = *layerOsc[i];
        // A negative count means no glide. Zero still goes to advanceGlide, which ends the glide
        // and clears the oscillator's gliding flag.
        if (glideFrames[i] < 0)
            glideRatio[i] = 1.0f;
        else
        {
            advanceGlide(i, frames, osc);
            glideMoved = true;
        }
        const float coarse = perLayer[i].pitchTarget != nullptr ? valueOf(perLayer[i].pitchTarget) : 0.5f;
        const float ratio = pitchRatioFor(coarse, valueOf(perLayer[i].fineTarget), fineRange[i], bend);
        pitchRatio[i] = ratio * glideRatio[i] * pitchFactor;
        osc.setFrequency(pitchRatio[i] * osc.baseFrequency);
        // Also runs on the pass that ends a glide, so the scale is asked for once more at the
        // final pitch. The filters were already set in the loop above, so the new scale takes
        // effect at the next call.
        if (glideMoved && legatoMode[i] > 1 && keyTrackCallback != nullptr && noteOffPending == 0)
            cutoffScale[i] = keyTrackCallback->keyTrackRatio(i, getNoteId(), 1);
    }
}

// Moves the ratio in a straight line toward 1, one step per block. With 300 frames left and blocks
// of 128 the count goes 172, 44, then below zero, where the ratio is set to exactly 1 and any
// rounding left over is dropped.
void NoteWithFilters::advanceGlide(int i, int frames, Osc& osc)
{
    glideFrames[i] -= frames;
    if (glideFrames[i] <= 0)
    {
        glideRatio[i] = 1.0f;
        glideFrames[i] = -1;
        osc.gliding = 0;
    }
    else
        glideRatio[i] -= static_cast<float>(frames) * glideStep[i];
}

// Renders a modulator in mono by passing one scratch array as both channels. The arrays hold 128
// frames, so frames must lie between 1 and 128. The release state is held at 0, so the note's
// release is not passed on to the modulator.
void NoteWithFilters::renderModulator(Osc& modulator, float* scratch, int frames)
{
    modulator.releaseState = 0;
    modulator.render(scratch, scratch, frames, 0.0f, 0.0f, 0.0f, 0, nullptr);
    modulator.lastLeft = modulator.lastRight = scratch[frames - 1];
}

NIMBRA_HOT_PATH void NoteWithFilters::renderSources(XjAudioBuffer* blocks[kLayers], int releaseState, int n, int sharedPath)
{
    for (int i = 0; i < layerCount; ++i)
    {
        // On the shared path layer 0 is rendered even when inactive; mixSharedLayers then clears
        // its block and uses it as the mix bus.
        const bool sharedFirst = sharedPath != 0 && i == 0 && layerOsc[0] != nullptr;
        if ((layerActive[i] == 0 && !sharedFirst) || layerOsc[i] == nullptr) continue;
        Osc& source = *layerOsc[i];
        int fmOn = 0;
        if (triggerKey >= 128 || fmModulator[i] != nullptr || perLayer[i].ringModulator != nullptr)
            fmOn = renderLayerModulators(i, source, n);
        const float s1 = valueOf(perLayer[i].oscParamTarget[0]);
        const float s2 = valueOf(perLayer[i].oscParamTarget[1]);
        LinearRamp& third = ramp(kThirdParameterRamp, i);
        third.setRate(0.1f);
        third.setTarget(valueOf(perLayer[i].oscParamTarget[2]));
        // Advanced once per block, not per frame, so this parameter moves in steps from one block
        // to the next.
        float s3 = third.advance();
        const ModTarget* thirdTarget = perLayer[i].oscParamTarget[2];
        // With a matrix attached, the range 0..1 is squeezed into 0.01..1, so the parameter does
        // not reach zero.
        if (thirdTarget != nullptr && thirdTarget->matrix != nullptr) s3 = s3 * 0.99f + 0.01f;
        if (perLayer[i].oscPanTarget != nullptr) source.panPosition = valueOf(perLayer[i].oscPanTarget);
        (void)releaseState;
        source.releaseState = releaseState;
        // A mono source gets the left channel as both outputs, and the filter section fills the
        // right one later. render asks layerRendersMono again before filtering; the two answers
        // must agree, or stages would read a right channel that was not written.
        float* right = layerRendersMono(i, sharedPath, *blocks[i]) ? blocks[i]->left() : blocks[i]->right();
        source.render(blocks[i]->left(), right, n, s1, s2, s3, fmOn, fmScratch[i]);
        source.lastLeft = blocks[i]->left()[n - 1];
        source.lastRight = right[n - 1];
    }
}

int NoteWithFilters::renderLayerModulators(int i, Osc& source, int n)
{
    int fmOn = 0;
    // Trigger keys get a zeroed FM input and leave the ring scratch untouched; renderGainStage and
    // renderGainRamp test the same key limit, so the stale ring data is not read.
    if (triggerKey >= 128)
        std::memset(fmScratch[i], 0, sizeof(float) * static_cast<size_t>(n));
    else
    {
        if (fmModulator[i] != nullptr)
        {
            fmOn = 1;
            Osc& modulator = *fmModulator[i];
            const float q = valueOf(fmRatioTarget[i]);
            const float f = source.getFrequency();
            const float factor = fmModulator[i] == &fmCrashOsc[i] ? fmRange[i] * 0.0001f : 2.0f;
            // With key tracking and factor 2, a ratio knob at 0.5 puts the modulator at the
            // source's own frequency; without tracking the same knob gives 0.5 * 2 * 2000 = 2000.
            modulator.setFrequency(fmKeyTrack[i] != 0 ? factor * f * q : q * factor * 2000.0f);
            renderModulator(modulator, fmScratch[i], n);
            const float k = fmRange[i] * 0.5f * valueOf(fmDepthTarget[i]);
            const float base = pitchRatio[i] * source.baseFrequency;
            // Turns the modulator signal into a frequency for each frame. With fmRange 2 and depth
            // 0.5, k is 0.5, so a base of 440 swings between 220 and 660 for a signal of -1 to 1.
            for (int j = 0; j < n; ++j)
                fmScratch[i][j] = (fmScratch[i][j] * k + 1.0f) * base;
        }
        if (perLayer[i].ringModulator != nullptr)
        {
            LinearRamp& depth = ramp(kRingDepthRamp, i);
            // Only the target is set here; renderGainRamp advances this ramp frame by frame as it
            // mixes the ring signal in.
            depth.setTarget(valueOf(ringDepthTarget[i]));
            Osc& modulator = *perLayer[i].ringModulator;
            const float q = valueOf(ringRatioTarget[i]);
            const float f = source.getFrequency();
            const float factor = perLayer[i].ringModulator == &ringCrashOsc[i] ? 0.0002f : 2.0f;
            modulator.setFrequency(ringKeyTrack[i] != 0 ? factor * f * q : q * factor * 2000.0f);
            renderModulator(modulator, ringScratch[i], n);
        }
    }
    return fmOn;
}

NIMBRA_HOT_PATH bool NoteWithFilters::layerRendersMono(int i, int sharedPath, const XjAudioBuffer& block)
{
    // The shared path and a layer insert both work on two channels ahead of the filter, so either
    // one rules the mono shortcut out.
    return sharedPath == 0 && layerOsc[i] != nullptr && !block.isMono() && !hasLayerInsert(i) &&
           layerOsc[i]->rendersMono();
}

NIMBRA_HOT_PATH void NoteWithFilters::renderGainStage(int i, XjAudioBuffer& block, const float* levels, float restLevel,
                                      const int* done, int n, int& finished)
{
    float* left = block.left();
    float* right = block.right();
    const bool stereo = !block.isMono();
    LinearRamp& level = ramp(kLevelRamp, i);
    const float g = perLayer[i].levelTarget != nullptr ? valueOf(perLayer[i].levelTarget) : 1.0f;
    // The distance divided by n lets the ramp arrive at the end of the block; the floor keeps the
    // rate above zero when the level is already there.
    level.setRate(std::max(std::fabs(g - level.current) / static_cast<float>(n), 1e-6f));
    level.setTarget(g);
    const float gain = velocityGain[i];
    Osc& source = *layerOsc[i];
    const bool sourceDone = source.getPlayState() == 0;
    const bool ring = perLayer[i].ringModulator != nullptr && triggerKey < 128;
    // A layer can only clear finished, not set it, so one layer is enough to keep the note alive.
    // It does so while its source answers 0 from getPlayState and some frame's envelope is not
    // done; a null done counts as not done.
    if (sourceDone)
        for (int j = 0; j < n; ++j)
            if (done == nullptr || done[j] == 0)
            {
                finished = 0;
                break;
            }
    if (!ring && level.current == level.target)
    {
        // A settled level without ring modulation: the same products in a loop without branches.
        if (levels == nullptr)
        {
            const float a = level.current * restLevel * gain;
            if (stereo)
                applyGainStereo(left, right, a, n);
            else
                for (int j = 0; j < n; ++j)
                    left[j] *= a;
            return;
        }
        applyEnvelopeGain(left, levels, level.current, gain, n);
        if (stereo) applyEnvelopeGain(right, levels, level.current, gain, n);
        return;
    }
    renderGainRamp(i, block, levels, restLevel, n);
}

void NoteWithFilters::renderGainRamp(int i, XjAudioBuffer& block, const float* levels, float restLevel, int n)
{
    float* left = block.left();
    float* right = block.right();
    const bool stereo = !block.isMono();
    LinearRamp& level = ramp(kLevelRamp, i);
    const float gain = velocityGain[i];
    const bool ring = perLayer[i].ringModulator != nullptr && triggerKey < 128;
    LinearRamp& ringDepth = ramp(kRingDepthRamp, i);
    for (int j = 0; j < n; ++j)
    {
        const float a = level.advance() * (levels != nullptr ? levels[j] : restLevel) * gain;
        left[j] *= a;
        if (stereo) right[j] *= a;
        if (ring)
        {
            const float d = ringDepth.advance();
            const float e = d * ringScale[i];
            const float m = ringScratch[i][j];
            // Blends dry and ring-modulated signal by depth. With d = 0.25, ringScale 1 and m = -1
            // the sample is scaled by -0.25 + 0.75 = 0.5. Both channels share one depth step per
            // frame.
            left[j] = e * left[j] * m + (1.0f - d) * left[j];
            if (stereo) right[j] = e * right[j] * m + (1.0f - d) * right[j];
        }
    }
}

void NoteWithFilters::renderShaper(int i, XjAudioBuffer& block, int n, int position, bool leftOnly)
{
    const WaveShaperSettings* shaper = shaperConfig[i];
    // render calls this at all three positions, and the match lets the shaper run at one of them
    // at most.
    if (shaper == nullptr || shaper->on == 0 || shaper->position != position || triggerKey >= 128) return;
    // The type code t selects shape family t / 6 + 1 and kind t mod 6 + 1 (family 3 and above: drive only).
    const int type = shaper->type / 6 + 1, kind = shaper->type % 6 + 1;
    // Type code 14, for instance, gives family 3 and kind 3. Each channel has its own shaper
    // object, so nothing one keeps between blocks mixes with the other.
    shapers[i].process(block.left(), n, type, kind, shaper->gain, shaper->depth, shaper->mix, shaper->bitCrush,
                       shaper->rateReduction, shaper->mogrify1, shaper->mogrify2);
    if (!leftOnly)
        shapers[kLayers + i].process(block.right(), n, type, kind, shaper->gain, shaper->depth, shaper->mix,
                                     shaper->bitCrush, shaper->rateReduction, shaper->mogrify1, shaper->mogrify2);
}

NIMBRA_HOT_PATH void NoteWithFilters::renderPan(int i, XjAudioBuffer& block, int n)
{
    const float p = valueOf(perLayer[i].panTarget);
    LinearRamp& pan = ramp(kPanRamp, i);
    pan.advance();
    if (std::fabs(p - pan.current) < 0.001f)
    {
        pan.advance();
        // At the centre both gains come to 1, so leaving the block alone saves the work without an
        // audible change.
        if (pan.current > 0.499f && pan.current < 0.501f) return;
        // Balance law: the side panned toward stays at 1 and the other falls. A pan of 0.25 gives
        // left 1 and right 0.5; a null pan target reads as 0, which mutes the right.
        block.applyChannelGains(std::min(2.0f - 2.0f * p, 1.0f), std::min(2.0f * p, 1.0f));
        return;
    }
    renderPanRamp(i, block, p, n);
}

void NoteWithFilters::renderPanRamp(int i, XjAudioBuffer& block, float p, int n)
{
    LinearRamp& pan = ramp(kPanRamp, i);
    pan.setRate(std::max(std::fabs(p - pan.current) / static_cast<float>(n), 1e-6f));
    pan.setTarget(p);
    float* left = block.left();
    float* right = block.right();
    // Returns only after the ramp has its new rate and target, so the pan position keeps following
    // p on mono blocks too.
    if (block.isMono()) return;
    for (int j = 0; j < n; ++j)
    {
        const float c = pan.advance();
        left[j] *= std::min(2.0f - 2.0f * c, 1.0f);
        right[j] *= std::min(2.0f * c, 1.0f);
    }
}

NIMBRA_HOT_PATH int NoteWithFilters::render(XjAudioBuffer* blocks[kLayers], int sharedPath, const float* currentLevels,
                            float* previousLevels)
{
    const int n = static_cast<int>(blocks[0]->frameCount);
    if (legatoDelayPending != 0) applyPendingLegato(n);

    int shift = 0;
    int releaseState = 0;
    if (startDelay >= 0)
    {
        shift = advanceStartDelay(blocks, n);
        if (shift < 0) return -1;
    }
    else if (noteOffPending != 0)
    {
        // The count keeps falling below zero, so a note held by the pedal is released on the first
        // pass after sustainHeld clears. A forced release ignores the pedal and reports state 2.
        noteOffFrames -= n;
        if (forcedRelease != 0)
            releaseState = noteOffFrames > 0 ? 0 : 2;
        else
            releaseState = noteOffFrames <= 0 && sustainHeld == 0 ? 1 : 0;
    }

    const int frames = n - shift;
    // The code below reads index frames - 1, so it needs at least one frame. No shift can be
    // pending here, since a shift is always smaller than n.
    if (frames <= 0) return 0;
    updateModulation(releaseState, frames, 0, sharedPath);

    // Cutoff and pitch were set just above, so these new LFO and envelope values can reach them at
    // the next pass at the earliest.
    if (lfoSource != nullptr) lfoSource->setValue(lfo.tick(frames), voiceIndex);
    if (modEnvSource != nullptr)
    {
        float level = 0.0f;
        int active = 0, event = 0;
        modEnv.render(releaseState, level, active, frames, event);
        modEnvSource->setValue(level, voiceIndex);
    }

    renderSources(blocks, releaseState, frames, sharedPath);

    if (sharedPath != 0) mixSharedLayers(blocks, frames, currentLevels, previousLevels);

    int finished = 1;
    bool sharedTested = false;
    for (int i = 0; i < layerCount; ++i)
    {
        XjAudioBuffer& block = *blocks[i];
        const bool sharedFirst = sharedPath != 0 && i == 0 && layerOsc[0] != nullptr;
        // A layer the note does not play keeps its block as it was: the caller mixes only the layers
        // a note plays (see render's doc).
        if ((layerActive[i] == 0 && !sharedFirst) || layerOsc[i] == nullptr) continue;
        // These layers are already in block 0 and get no envelope of their own. The first one
        // played is tested once, against the done flag that layer 0's envelope left in
        // lastAmpDone.
        if (sharedPath != 0 && i >= 1)
        {
            if (!sharedTested)
            {
                sharedTested = true;
                if (!(layerOsc[i]->getPlayState() != 0 || lastAmpDone != 0)) finished = 0;
            }
            continue;
        }
        int event = 0;
        float envLevels[XjAudioBuffer::kMaxFrames];
        int envDone[XjAudioBuffer::kMaxFrames];
        // A resting envelope gives one level for the whole block: no block of levels is written.
        float restLevel = 0.0f;
        // Slice mode rules out the shortcut because finishSliceLayer reads the done flag of every
        // frame, which only renderBlock writes.
        const bool resting = sliceMode == 0 && ampEnv[i].restsAt(releaseState, restLevel);
        if (resting)
            lastAmpDone = 0;
        else
        {
            ampEnv[i].renderBlock(frames, releaseState, envLevels, envDone, event);
            lastAmpDone = envDone[frames - 1];
        }
        if (perLayer[i].ampEnvSource != nullptr)
            perLayer[i].ampEnvSource->setValue(resting ? restLevel : envLevels[frames - 1], voiceIndex);
        if (sliceMode != 0)
        {
            finishSliceLayer(i, block, envDone, frames, finished);
            continue;
        }
        const bool mono = layerRendersMono(i, sharedPath, block);
        renderShaper(i, block, frames, 0, mono);
        if (layerInsertOn[i] != 0) processLayerInsert(i, block.left(), block.right(), frames);
        // From here on both channels are filled, which is why the later shaper calls pass false
        // for leftOnly.
        if (mono)
            perLayer[i].filterModule->processMono(block, frames);
        else
            perLayer[i].filterModule->process(block, frames);
        renderShaper(i, block, frames, 1, false);
        if (resting)
            renderGainStage(i, block, nullptr, restLevel, nullptr, frames, finished);
        else
            renderGainStage(i, block, envLevels, 0.0f, envDone, frames, finished);
        renderPan(i, block, frames);
        renderShaper(i, block, frames, 2, false);
    }

    if (fadeFrames != 0) applyFade(blocks, frames);

    // Undoes the shift of advanceStartDelay on the same set of blocks, so the caller sees them at
    // their usual start.
    if (shift > 0)
        for (int i = 0; i < layerCount; ++i)
            blocks[i]->shiftFrames(-shift);
    framesRendered += frames;
    return finished;
}

// With a delay of 200 and blocks of 128, the first call leaves 72 and returns -1; the second
// reaches -56 and returns 72, so the note sounds for the last 56 frames. The negative count then
// marks the delay as over.
int NoteWithFilters::advanceStartDelay(XjAudioBuffer* blocks[kLayers], int n)
{
    startDelay -= n;
    if (startDelay >= 0)
    {
        for (int i = 0; i < layerCount; ++i)
            blocks[i]->clear(static_cast<int>(blocks[i]->frameCount));
        return -1;
    }
    const int shift = n + startDelay;
    if (shift > 0)
        for (int i = 0; i < layerCount; ++i)
            blocks[i]->shiftFrames(shift);
    return shift;
}

void NoteWithFilters::mixSharedLayers(XjAudioBuffer* blocks[kLayers], int frames, const float* currentLevels,
                                      float* previousLevels)
{
    // Layer 0 must come first: its block is scaled or cleared in place before the other layers are
    // added to it.
    for (int i = 0; i < layerCount; ++i)
    {
        if (layerActive[i] == 0)
        {
            if (i == 0) blocks[0]->clear(frames);
            continue;
        }
        const float p = previousLevels[i];
        const float c = currentLevels[i];
        // A negative previous level means there is none to ramp from, so the current level applies
        // at once.
        if (p < 0.0f || p == c)
        {
            if (i == 0)
                blocks[0]->applyGain(c);
            else
                blocks[0]->addScaledFrom(*blocks[i], c);
        }
        else if (i == 0)
            blocks[0]->applyGainRamp(p, c);
        else
            blocks[0]->addRampedFrom(*blocks[i], p, c);
    }
    // Inactive layers are stored too, so one that becomes active later does not ramp from an
    // outdated level.
    for (int i = 0; i < layerCount; ++i)
        previousLevels[i] = currentLevels[i];
}

void NoteWithFilters::finishSliceLayer(int i, XjAudioBuffer& block, const int* envDone, int frames, int& finished)
{
    for (int j = 0; j < frames; ++j)
        if (layerOsc[i]->getPlayState() == 0 && envDone[j] == 0) finished = 0;
    block.clear(static_cast<int>(block.frameCount));
}

// fadeFrames is positive while fading and -1 once done, when active layers are silenced on every
// pass.
void NoteWithFilters::applyFade(XjAudioBuffer* blocks[kLayers], int frames)
{
    if (fadeFrames > 0)
    {
        const float g0 = fadeGain;
        // Held at zero because the gain is squared below, and a negative value would make the
        // sound rise again.
        fadeGain = std::max(g0 - static_cast<float>(frames) * fadeStep, 0.0f);
        // Squaring bends the linear fade: a step from 1 to 0.75 is heard as a ramp from 1 to
        // 0.5625.
        for (int i = 0; i < layerCount; ++i)
            if (layerActive[i] != 0) blocks[i]->applyGainRamp(g0 * g0, fadeGain * fadeGain);
        fadeFrames -= frames;
        if (fadeFrames < 1)
        {
            kill(0);
            // Set after kill so that the finished mark stands whatever kill does to the counter.
            fadeFrames = -1;
        }
    }
    else if (fadeFrames < 0)
    {
        for (int i = 0; i < layerCount; ++i)
            if (layerActive[i] != 0) blocks[i]->applyGain(0.0f);
    }
}
