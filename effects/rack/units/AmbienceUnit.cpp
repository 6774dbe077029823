/*
 * Adds reverb to a stereo signal: each chunk is stripped of invalid samples, run through the
 * worker's network, a predelay and two shelves, then mixed with the dry signal under smoothed
 * gains. Parameter changes and resets are left in atomics and picked up at the start of the next
 * processed block, while a new sample rate waits for the next reset. That reset applies every
 * parameter and puts gains and glides straight on their targets. Two countdowns track how much of
 * the tail is left after the input falls silent, so that first the network and then the whole
 * chain can be skipped.
 */
#include "effects/rack/units/AmbienceUnit.h"

#include "effects/rack/units/FfxMapping.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{
const FFXMappingExpon kRoomSize(12.0f, 192.0f);
const FFXMappingExpon kDecayTime(100.0f, 20000.0f);
const FFXMappingPower kPredelay(0.0f, 22.36068f, 2.0f);
const FFXMappingLinear kLinePairs(1.0f, 64.0f);
const FFXMappingLinear kSeed(3966889.0f, 8334647.0f);
const FFXMappingLinear kShelfDb(-18.0f, 6.0f);
const FFXMappingExpon kLowCrossover(25.0f, 1000.0f);
const FFXMappingExpon kMultiplier(0.1f, 4.0f);
const FFXMappingExpon kHighCrossover(500.0f, 22000.0f);
const FFXMappingExpon kDiffusion(10.0f, 20000.0f);

constexpr float kLowShelfHz = 387.29834f;
constexpr float kHighShelfHz = 7855.8223f;
/** The bit pattern of 1.0e-8: a chunk whose samples reach it counts as sound. */
constexpr uint32_t kSoundBits = 0x322BCC77u;

const char* const kNames[Ambience::kParameters] = {
    "Mix",           "Room Size",      "Time",       "Pre-delay",  "Quality/Cpu",
    "Seed/Variation", "Lowshelf Cut",  "Highshelf Cut", "Low X-Over", "Low Time Mult",
    "High X-Over",   "High Time Mult", "Width",      "Diffusion",  "Hold"};

/** Infinite, NaN and subnormal samples. */
bool isInvalid(float x)
{
    return !std::isfinite(x) || (x != 0.0f && std::fabs(x) < 1.1754944e-38f);
}

/** Invalid, or too loud for a reverb's wet signal. */
bool isUnsafe(float x)
{
    return isInvalid(x) || std::fabs(x) > 4.0f;
}

float cleanSample(float x)
{
    return isInvalid(x) ? 0.0f : x;
}

// A gain that closes in on 0 by a constant fraction per sample would end up in slow subnormal
// numbers; below 1e-20 it becomes exactly 0.
float floorTiny(float g)
{
    return std::fabs(g) < 1e-20f ? 0.0f : g;
}

float dbToGain(float db)
{
    return std::pow(10.0f, db * 0.05f);
}
} // namespace

//==============================================================================
void Ambience::Shelf::startGlide(int steps)
{
    // The gain glides as an integer scaled by kGlideScale, and coefficients() scales it back.
    GlideTarget to;
    to.value = int(std::lround(double(target.gain) * kGlideScale));
    to.a = target.pole;
    to.b = target.zero;
    glide.start(to, steps);
}

Ambience::ShelfCoefficients Ambience::Shelf::coefficients() const
{
    return {glide.floatA(), glide.floatB(), float(glide.value) * (1.0f / kGlideScale)};
}

// A first-order filter with one stored value per channel c: the pole feeds the state back, the
// zero mixes it into the output, and the gain scales the sum.
float Ambience::Shelf::run(int c, float x, const ShelfCoefficients& k)
{
    const float s = x + k.pole * state[c];
    const float y = k.gain * (s + k.zero * state[c]);
    // An invalid state is dropped so that it can't circulate forever. A NaN still reaches y for
    // this one sample, where processChunk notices it.
    state[c] = isInvalid(s) ? 0.0f : s;
    return y;
}

//==============================================================================
Ambience::Ambience(bool dev)
    : EffModule(nullptr, AmbienceProgramBank::kPrograms, kParameters), development(dev),
      worker(WorkerFpuWithSsePrefetch::create()), planner(44100.0f, worker.get())
{
    // The programs must be filled before resetLocked, which reads all parameters from the current
    // one.
    bank.initPrograms();
    EffModule::setSampleRate(44100.0f);
    setTailKind(1);
    predelay.init(sampleRate);
    // The network's memory exists from here on, so the unit starts at once rather than at its first reset.
    resetLocked();
}

Ambience::~Ambience() = default;

float Ambience::value(int index) const
{
    // The cast is there because atomic_ref needs a non-const float; the slot is only read. Relaxed
    // order is enough here, since the dirty mask carries the ordering between threads.
    auto& slot = const_cast<float&>(bank.programs[currentProgram].values[index]);
    return std::atomic_ref<float>(slot).load(std::memory_order_relaxed);
}

void Ambience::setSampleRate(float hz)
{
    if (!std::isfinite(hz) || hz <= 0.0f || hz == sampleRate) return;
    EffModule::setSampleRate(hz);
    // Only a flag is raised: the engine goes on at engineRate until the next resetLocked takes
    // over the new rate.
    rateChanged.store(true);
}

void Ambience::setParameter(int index, float x)
{
    // NaN has to be refused here, because clamp would let it through.
    if (index < 0 || index >= kParameters || std::isnan(x)) return;
    x = std::clamp(x, 0.0f, 1.0f);
    // The value is stored before its dirty bit is set with release order, so a block that sees the
    // bit also sees the value.
    std::atomic_ref<float>(bank.programs[currentProgram].values[index]).store(x, std::memory_order_relaxed);
    // The next block applies it, so a change never competes with a running block.
    dirty.fetch_or(1u << index, std::memory_order_release);
    if (index == 14) setTailKind(x >= 0.5f ? 2 : 1);
    if (index == 0 && x > 0.0f) tailFlag = 1;
}

float Ambience::getParameter(int index) const
{
    return index >= 0 && index < kParameters ? value(index) : 0.0f;
}

void Ambience::reset()
{
    // Nothing is cleared here; the next block that gets the lock does the work.
    resetPending.store(true, std::memory_order_release);
}

// Runs under the lock, before the first chunk. A pending reset makes the mask unnecessary, because
// resetLocked applies every parameter anyway.
void Ambience::applyPending()
{
    if (resetPending.exchange(false, std::memory_order_acquire))
    {
        resetLocked();
        return;
    }
    // Taking and clearing the mask in one step loses no change: a bit set afterwards waits for the
    // next block. Changes to parameters 2 and 14, for example, arrive as 0x4004.
    const uint32_t mask = dirty.exchange(0, std::memory_order_acquire);
    if (!started.load()) return;
    for (int i = 0; i < kParameters; ++i)
        if ((mask & (1u << i)) != 0) applyParameter(i, value(i));
}

void Ambience::resetLocked()
{
    if (worker == nullptr) return;
    if (rateChanged.exchange(false) || !started.load())
    {
        // The memory stays; only the layout, the predelay and the smoothing follow the new rate.
        engineRate = sampleRate;
        planner = ClickFreePlanner(engineRate, worker.get());
        if (development) worker->setSmoothing(false);
        predelay.init(engineRate);
        // Leaves 1% of a gain's distance after 10 ms. At 44100 Hz that is 441 samples, and the
        // coefficient is about 0.0104.
        gainCoefficient = 1.0f - std::pow(0.01f, 100.0f / engineRate);
    }
    started.store(true);
    // Cleared before the values are read, so that a change made during the loop sets its bit again
    // and is applied by the next block.
    dirty.store(0);
    for (int i = 0; i < kParameters; ++i)
        applyParameter(i, value(i));

    // applyParameter has just started long glides; a glide of one step, taken at once, replaces
    // each of them so that the shelves start on their targets.
    lowShelf.startGlide(1);
    lowShelf.glide.step();
    highShelf.startGlide(1);
    highShelf.glide.step();
    planner.finishFade();
    planner.clearNetwork();
    predelay.reset();
    dryGain = dryTarget;
    directGain = directTarget;
    crossGain = crossTarget;
    std::memset(lowShelf.state, 0, sizeof(lowShelf.state));
    std::memset(highShelf.state, 0, sizeof(highShelf.state));
    // Below zero means that no tail is left, so the unit stays silent and idle until a chunk with
    // sound arrives.
    runOutCountdown = networkCountdown = -1.0f;
}

// Splits the wet level between a channel's own side and the opposite one, keeping the sum of their
// squares at wetLevel squared. Width 0 gives both about 0.707 of it, width 1 gives 1 and 0.
void Ambience::updateWetSplit()
{
    const float w = value(12);
    directTarget = floorTiny(wetLevel * std::sqrt(0.5f + w * 0.5f));
    crossTarget = floorTiny(wetLevel * std::sqrt(std::fmax(0.5f - w * 0.5f, 0.0f)));
}

// Passes one normalised value on to the part that uses it, then works out the tail lengths again.
// Gains and shelves only get new targets here; processChunk moves them there.
void Ambience::applyParameter(int index, float x)
{
    switch (index)
    {
        case 0:
            // The squares of dry and wet add up to 1: a mix of 0.25 gives a dry gain of about
            // 0.866 and a wet gain of 0.5.
            dryTarget = floorTiny(std::sqrt(1.0f - x));
            wetLevel = std::sqrt(x);
            updateWetSplit();
            if (x > 0.0f) tailFlag = 1;
            break;
        case 1: planner.setSize(kRoomSize.map(x)); break;
        case 2: planner.setDecayTime(kDecayTime.map(x)); break;
        case 3: predelay.setDelay(kPredelay.map(x)); break;
        case 4: planner.setLinePairs(int32_t(std::lround(kLinePairs.map(x)))); break;
        case 5: planner.setSeed(int32_t(kSeed.map(x))); break;
        case 6:
        case 7:
        {
            const float g = dbToGain(kShelfDb.map(x));
            Shelf& shelf = index == 6 ? lowShelf : highShelf;
            if (index == 6)
                shelf.target.setLowDamping(kLowShelfHz / engineRate, g);
            else
                shelf.target.setHighDamping(kHighShelfHz / engineRate, g);
            // Glides over 23 ms, which is 1014 samples at 44100 Hz.
            shelf.startGlide(int(0.023f * engineRate));
            break;
        }
        case 8: planner.setLowCrossover(kLowCrossover.map(x)); break;
        case 9: planner.setLowMultiplier(kMultiplier.map(x)); break;
        case 10: planner.setHighCrossover(kHighCrossover.map(x)); break;
        case 11: planner.setHighMultiplier(kMultiplier.map(x)); break;
        case 12: updateWetSplit(); break;
        case 13: planner.setDiffusion(kDiffusion.map(x)); break;
        case 14:
            hold = x >= 0.5f;
            planner.setHold(hold);
            setTailKind(hold ? 2 : 1);
            break;
        default: break;
    }
    // The slowest band decides the length, in milliseconds. A decay of 2000 with multipliers 0.5
    // and 1.5 gives 3000; with a predelay of 100 the whole chain runs out after 3100.
    const float tail = planner.getDecayTime() *
                       std::max({1.0f, planner.getLowMultiplier(), planner.getHighMultiplier()});
    networkDuration = tail;
    runOutDuration = predelay.getDelay() + tail;
}

//==============================================================================
void Ambience::passDry(float* const* in, float* const* out, int frames)
{
    for (int c = 0; c < 2; ++c)
    {
        // A missing right input is replaced by the left one.
        const float* src = in[c] != nullptr ? in[c] : in[0];
        float* dst = out[c];
        if (dst == nullptr) continue;
        for (int i = 0; i < frames; ++i)
            dst[i] = cleanSample(src[i]) * dryGain;
    }
}

void Ambience::process(float* const* in, float* const* out, int frames)
{
    if (!lock.try_lock())
    {
        // A parameter change or reset is being applied right now: this block goes dry.
        passDry(in, out, frames);
        return;
    }
    // All changes land before the first chunk, so targets and coefficients stay fixed for the
    // whole block.
    applyPending();
    const float* inL = in[0];
    const float* inR = in[1] != nullptr ? in[1] : in[0];
    float* outL = out[0];
    float* outR = out[1];
    if (!started.load() || worker == nullptr)
    {
        std::fill(outL, outL + frames, 0.0f);
        if (outR != nullptr) std::fill(outR, outR + frames, 0.0f);
        lock.unlock();
        return;
    }
    bool safe = true;
    for (int at = 0; at < frames; at += kChunk)
    {
        const int f = std::min(kChunk, frames - at);
        // With a mono output the right channel is still computed, into scratch memory, so
        // processChunk needs no null check.
        processChunk(inL + at, inR + at, outL + at, outR != nullptr ? outR + at : monoScratch, f, safe);
    }
    // Waits until all chunks are done, because a reset clears the network and filter states they
    // run on. The development variant carries on without a reset.
    if (!safe && !development)
    {
        ++selfResets;
        resetLocked();
    }
    lock.unlock();
}

// Processes at most kChunk frames. It clears safe when the wet path goes wrong but never sets it,
// so one bad chunk marks the whole block.
void Ambience::processChunk(const float* inL, const float* inR, float* outL, float* outR, int f, bool& safe)
{
    uint32_t bits = 0;
    for (int i = 0; i < f; ++i)
    {
        inBuffer[0][i] = cleanSample(inL[i]);
        inBuffer[1][i] = cleanSample(inR[i]);
        uint32_t l, r;
        std::memcpy(&l, &inBuffer[0][i], 4);
        std::memcpy(&r, &inBuffer[1][i], 4);
        // Without the sign bit, float patterns sort like their magnitudes, so one integer
        // comparison finds sound. The OR is never smaller than its largest part: no loud sample is
        // missed, though several quiet ones together may pass as sound.
        bits |= (l | r) & 0x7fffffffu;
    }
    // Each countdown is the share of its tail still to come. With a 2000 ms tail, 441 frames at
    // 44100 Hz take off 10/2000 = 0.005. Hold stops the clock, since the tail then has no end.
    if (!hold)
    {
        runOutCountdown -= float(f) * 1000.0f / (engineRate * runOutDuration);
        networkCountdown -= float(f) * 1000.0f / (engineRate * networkDuration);
    }
    if (bits >= kSoundBits) runOutCountdown = networkCountdown = 1.0f;

    // Even the predelay has run out. The planner and the shelf glides still advance, so that
    // changes made during silence are complete when sound returns.
    if (runOutCountdown <= 0.0f)
    {
        worker->skip(f);
        planner.tick(f);
        predelay.settle();
        for (int i = 0; i < f && (lowShelf.isGliding() || highShelf.isGliding()); ++i)
        {
            lowShelf.glide.step();
            highShelf.glide.step();
        }
        std::fill(outL, outL + f, 0.0f);
        std::fill(outR, outR + f, 0.0f);
        return;
    }
    // The network's tail ends sooner than the predelay's, so silence is fed in while the delayed
    // remainder plays out.
    if (networkCountdown <= 0.0f)
    {
        worker->skip(f);
        std::fill(netBuffer[0], netBuffer[0] + f, 0.0f);
        std::fill(netBuffer[1], netBuffer[1] + f, 0.0f);
    }
    else
        worker->process(f, inBuffer[0], inBuffer[1], netBuffer[0], netBuffer[1]);
    planner.tick(f);

    // The shelves' coefficients move only while a glide runs; no glide starts within the chunk.
    const bool gliding = lowShelf.isGliding() || highShelf.isGliding();
    ShelfCoefficients low = lowShelf.coefficients(), high = highShelf.coefficients();
    for (int i = 0; i < f; ++i)
    {
        const float netL = netBuffer[0][i], netR = netBuffer[1][i];
        float wetL, wetR;
        predelay.step(netL, netR, wetL, wetR);
        if (gliding)
        {
            // Coefficients are read before the step, so the first sample of a glide still uses the
            // old values.
            low = lowShelf.coefficients();
            high = highShelf.coefficients();
            lowShelf.glide.step();
            highShelf.glide.step();
        }
        wetL = highShelf.run(0, lowShelf.run(0, wetL, low), high);
        wetR = highShelf.run(1, lowShelf.run(1, wetR, low), high);
        dryGain = floorTiny(dryGain + (dryTarget - dryGain) * gainCoefficient);
        directGain = floorTiny(directGain + (directTarget - directGain) * gainCoefficient);
        crossGain = floorTiny(crossGain + (crossTarget - crossGain) * gainCoefficient);
        // Only the wet path is judged: a loud dry signal is the input's business, not a fault of the network.
        if (isUnsafe(netL) || isUnsafe(netR) || isUnsafe(wetL) || isUnsafe(wetR)) safe = false;
        // Each output takes its own wet side at directGain and the other at crossGain, which is
        // how the width takes effect.
        outL[i] = directGain * wetL + dryGain * inBuffer[0][i] + crossGain * wetR;
        outR[i] = crossGain * wetL + dryGain * inBuffer[1][i] + directGain * wetR;
    }
}

//==============================================================================
void Ambience::getParameterDisplay(int index, char* text, float)
{
    // The text is empty for an unknown index. Other cases write up to 32 bytes, so the caller's
    // buffer must hold that many.
    text[0] = 0;
    if (index < 0 || index >= kParameters) return;
    if (!started.load()) reset();
    const float x = value(index);
    auto whole = [&](float v, const char* suffix = "") { std::snprintf(text, 32, "%ld%s", std::lround(v), suffix); };
    switch (index)
    {
        case 2: whole(kDecayTime.map(x)); break;
        case 3: whole(kPredelay.map(x)); break;
        case 4: whole(x * 100.0f, " %"); break;
        case 5: whole(x * 1000.0f); break;
        case 6:
        case 7: std::snprintf(text, 32, "%.1f", double(kShelfDb.map(x))); break;
        case 8: whole(kLowCrossover.map(x)); break;
        case 9:
        // Multipliers are shown as percentages: 0.5 reads 50.
        case 11: whole(kMultiplier.map(x) * 100.0f); break;
        case 10: whole(kHighCrossover.map(x)); break;
        case 12: whole(x * 100.0f, " %"); break;
        case 14: std::strcpy(text, x >= 0.5f ? "on" : "off"); break;
        default: whole(x * 100.0f); break;
    }
}

void Ambience::getParameterLabel(int index, char* text)
{
    const char* label = "";
    if (index == 2 || index == 3)
        label = "ms";
    else if (index == 6 || index == 7)
        label = "dB";
    else if (index == 8 || index == 10)
        label = "Hz";
    std::strcpy(text, label);
}

bool Ambience::getEffectName(char* text)
{
    std::strcpy(text, development ? "DEV-Avov DEV" : "DEV-Avov");
    return true;
}

void Ambience::getParameterName(int index, char* text)
{
    std::strcpy(text, index >= 0 && index < kParameters ? kNames[index] : "");
}

int Ambience::paramKind(int k)
{
    // Parameter 14 is the on/off one, switched at 0.5 wherever it is read.
    return k == 14 ? 2 : 0;
}

float Ambience::paramDefault(int k)
{
    // Defaults come from the factory values, so edits to the current program don't shift them.
    return AmbienceProgramBank::factoryValue(k);
}
