/*
 * Turns a voice's settings into filter coefficients and runs audio through two filter slots in
 * place. setParameters either recomputes everything at once, starts a glide, or finds the module
 * settled and returns early. While gliding, run cuts each block into sub-blocks and calls
 * advanceCutoff and computeCoefficients before each one; processSubBlock then applies gain and
 * routing, and runSlot chooses between stereo units, paired units and single-channel units. Modal
 * buffers and effect units are built on another thread and handed over through atomic pointers.
 * After setSampleRate, a setParameters call with active settings must come before audio is
 * filtered again.
 */
#include "engine/modulation/FilterModule.h"

#include "engine/modulation/FilterTypeInfo.h"
#include "dsp/FaderTaper.h"
#include "foundation/ChoiceValues.h"
#include "foundation/HotPath.h"

#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <xmmintrin.h>

namespace
{

// Shared by all modules and null until setFilterEffectUnitFactory is called; until then
// makeFilterEffectUnit returns null and no effect units can be reserved.
std::atomic<FilterEffectUnitFactory> effectUnitFactory{nullptr};

/** The effect-unit kind type t runs, -1 for none. */
int effectKindOf(int t)
{
    switch (t)
    {
    case 19:
        return int(FilterEffectUnitKind::Vowel);
    case 22:
        return int(FilterEffectUnitKind::Phaser);
    case 20:
    case 21:
    case 36:
    case 37:
        return int(FilterEffectUnitKind::Flanger);
    default:
        return -1;
    }
}

/** A type that runs each effect kind. */
constexpr int kTypeOfEffectKind[3] = {19, 22, 20};

inline float clamp01(float x)
{
    return x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x);
}

/** One channel x gain, four frames to an SSE product. */
void scale(float* s, int n, float gain)
{
    const __m128 g = _mm_set1_ps(gain);
    // Unaligned loads and stores let s start at any float, such as a sub-block's offset. With n =
    // 10 the SSE loop covers frames 0 to 7 and the loop after it frames 8 and 9.
    int j = 0;
    for (; j + 4 <= n; j += 4)
        _mm_storeu_ps(s + j, _mm_mul_ps(_mm_loadu_ps(s + j), g));
    for (; j < n; ++j)
        s[j] *= gain;
}

/** Both channels x gain (a mono block once). */
void scaleChannels(float* left, float* right, int n, float gain)
{
    scale(left, n, gain);
    // Equal pointers mean one channel; scaling it again would apply the gain twice.
    if (right != left) scale(right, n, gain);
}

/** Runs an embedded effect unit in place; a slot without a unit passes audio through. */
void runUnit(FilterEffectUnit* unit, float* first, float* second, int n)
{
    if (!unit) return;
    float* channels[2] = {first, second};
    unit->process(channels, n);
}

/** Types that run a state-variable filter per channel. */
bool usesStateVariable(int t)
{
    return t == 7 || t == 23 || t == 24 || (t >= 26 && t <= 30) || t == 38 || t == 39;
}

/** The nonlinear state-variable form of types 24, 26..30, 38 and 39. */
StateVariableFilter::Form nonlinearForm(int t)
{
    using Form = StateVariableFilter::Form;
    // The default stands for type 39, so types 7 and 23 must not reach this switch: runSlot sends
    // them to their own linear pair calls first.
    switch (t)
    {
    case 24:
        return Form::LowpassDriven24;
    case 26:
        return Form::LowpassDriven;
    case 27:
        return Form::HighpassDriven;
    case 28:
        return Form::HighpassDriven24;
    case 29:
        return Form::BandpassDriven;
    case 30:
        return Form::BandpassDriven24;
    case 38:
        return Form::Morph;
    default:
        return Form::Morph24;
    }
}

/** Types whose glide sub-blocks are 64 frames (the vowel filter and the flangers). */
bool usesLongSubBlocks(int t)
{
    return t == 19 || t == 20 || t == 21 || t == 36 || t == 37;
}

/** Modal filter type and pole count of the modal slot types. */
struct ModalSetting
{
    int modalType;
    int poles;
};

ModalSetting modalSetting(int t)
{
    // The default stands for type 35, the one modal type without a case of its own.
    switch (t)
    {
    case 25:
        return {5, 4};
    case 31:
        return {8, 2};
    case 32:
        return {10, 2};
    case 33:
        return {7, 4};
    case 34:
        return {9, 2};
    default:
        return {6, 4};
    }
}

} // namespace

void setFilterEffectUnitFactory(FilterEffectUnitFactory factory)
{
    effectUnitFactory.store(factory);
}

std::unique_ptr<FilterEffectUnit> makeFilterEffectUnit(FilterEffectUnitKind kind, float sampleRate)
{
    // Loaded once into a local, so the null test and the call use the same pointer even if another
    // thread stores a new factory in between.
    const FilterEffectUnitFactory factory = effectUnitFactory.load();
    return factory ? factory(kind, sampleRate) : nullptr;
}

// Gives the units starting coefficients for 44100 Hz. They are placeholders: forceRecalc starts at
// 1, so the first active setParameters recomputes the chosen types. The variant ramps' rate set
// here likewise lasts only until setSampleRate sets 0.005.
FilterModule::FilterModule()
{
    for (int i = 0; i < 2; ++i)
    {
        modal[i].setDrive(0.1f);
        variantRamp[i].setRate(0.001f);
        variantRamp[i].target = variantRamp[i].current = 0.5f;
    }
    for (int u = 0; u < kUnits; ++u)
    {
        cascade[u].setSampleRate(44100.0f);
        cascade[u].setCutoff(1000.0f, 0.0f);
        bandpass[u].setCutoff(1000.0f, 0.0f);
        notch[u].setNotch(1000.0f, 0.0f);
        saturatingSection[u].setCoefficients(1000.0f, 0.0f, false);
        highpass[u].setCutoff(1000.0f, 0.0f);
        ladder[u].setSampleRate(44100.0f);
        ladder[u].setCutoff(10000.0f, 0.5f);
        feedbackOnePole[u].setCutoff(1000.0f, 0.0f, 1.0f);
        twoSection[u].setCoefficients(1000.0f, 0.0f, false);
    }
    mixRamp.setRate(0.02f);
    mixRamp.target = mixRamp.current = 0.5f;
    std::memset(leftCopy, 0, sizeof(leftCopy));
    std::memset(rightCopy, 0, sizeof(rightCopy));
}

FilterModule::~FilterModule()
{
    // The modal holder is never taken out of reservedModal, even after its buffers have moved into
    // the filters, so it is freed here. Its non-null pointer is also what makes later
    // reserveModalBuffers calls return at once.
    delete reservedModal.load(std::memory_order_acquire);
    for (int f = 0; f < 2; ++f)
        for (int k = 0; k < kEffectKinds; ++k)
        {
            // Frees batches that were published but never taken, and batches handed back but not
            // yet collected.
            delete reservedUnits[f][k].load(std::memory_order_acquire);
            delete retiredUnits[f][k].load(std::memory_order_acquire);
        }
}

bool FilterModule::usesEffectUnit(int t)
{
    return effectKindOf(t) >= 0;
}

std::unique_ptr<FilterEffectUnit>& FilterModule::effectUnit(int f, int kind, int c)
{
    // The channel is ignored for the vowel kind. For the others, slot 1's right channel is index 2
    // * 1 + 1 = 3.
    if (kind == int(FilterEffectUnitKind::Vowel)) return vowel[f];
    return kind == int(FilterEffectUnitKind::Phaser) ? phaser[2 * f + c] : flanger[2 * f + c];
}

const std::unique_ptr<FilterEffectUnit>& FilterModule::effectUnit(int f, int kind, int c) const
{
    return const_cast<FilterModule*>(this)->effectUnit(f, kind, c);
}

void FilterModule::freeRetiredEffectUnits()
{
    // The exchange empties each place before deleting, which also lets the audio thread take its
    // next batch: takeReservedEffectUnits refuses while a retired one is still there.
    for (auto& slot : retiredUnits)
        for (auto& retired : slot)
            delete retired.exchange(nullptr, std::memory_order_acq_rel);
}

void FilterModule::reserveEffectUnits(int f, int t, float rate)
{
    freeRetiredEffectUnits();
    const int kind = effectKindOf(t);
    // Writing the test as !(rate > 0) turns away NaN as well as zero and negative rates.
    if (kind < 0 || f < 0 || f > 1 || !(rate > 0.0f)) return;
    // Flanger units reserved for 44100 are made again when 48000 is asked for, while units
    // reserved for 96000 also serve 48000. Vowel and phaser units are made once and later set to
    // the module's rate.
    const float made = reservedRate[f][kind].load(std::memory_order_acquire);
    // Only the flanger's memory depends on the rate.
    if (made > 0.0f && (kind != int(FilterEffectUnitKind::Flanger) || made >= rate)) return;
    // The batch is published only when complete. If the factory returns null for either unit, the
    // batch is destroyed and reservedRate stays as it was, so a later call tries again.
    auto batch = std::make_unique<EffectUnitBatch>();
    const int count = kind == int(FilterEffectUnitKind::Vowel) ? 1 : 2;
    for (int c = 0; c < count; ++c)
        if (!(batch->units[c] = makeFilterEffectUnit(FilterEffectUnitKind(kind), rate))) return;
    reservedRate[f][kind].store(rate, std::memory_order_release);
    // A non-null result is an older batch that the audio thread never took; it belongs to this
    // thread again and can be freed here.
    delete reservedUnits[f][kind].exchange(batch.release(), std::memory_order_acq_rel);
}

void FilterModule::makeEffectUnits(float rate)
{
    for (int f = 0; f < 2; ++f)
        for (int k = 0; k < kEffectKinds; ++k)
        {
            // Entry k of kTypeOfEffectKind must be a type whose kind is k, because the units are
            // reserved by type but taken by kind number on the next line.
            reserveEffectUnits(f, kTypeOfEffectKind[k], rate);
            takeReservedEffectUnits(f, k, true);
        }
    // Each take leaves a batch in its retired place, holding the replaced units or nulls; this
    // collects those that no later reserveEffectUnits call picked up.
    freeRetiredEffectUnits();
}

float FilterModule::reservedEffectUnitRate(int f, int t) const
{
    const int kind = effectKindOf(t);
    if (kind < 0 || f < 0 || f > 1) return 0.0f;
    return reservedRate[f][kind].load(std::memory_order_acquire);
}

bool FilterModule::hasEffectUnits(int f, int t) const
{
    const int kind = effectKindOf(t);
    if (kind < 0 || f < 0 || f > 1) return false;
    return effectUnit(f, kind, 0) != nullptr &&
           (kind == int(FilterEffectUnitKind::Vowel) || effectUnit(f, kind, 1) != nullptr);
}

bool FilterModule::takeReservedEffectUnits(int f, int kind, bool replace)
{
    // A cheap look that needs no ordering; the exchange below does the acquiring before the
    // batch's contents are read.
    if (reservedUnits[f][kind].load(std::memory_order_relaxed) == nullptr) return false;
    if (!replace && effectUnit(f, kind, 0) != nullptr) return false;
    // The units handed back wait in the retired place until the reserver frees them: take nothing while
    // earlier ones still wait there.
    if (retiredUnits[f][kind].load(std::memory_order_acquire) != nullptr) return false;
    // The reserving thread may swap in a newer batch after the first look; the exchange takes
    // whichever one is there, and takes it whole.
    EffectUnitBatch* batch = reservedUnits[f][kind].exchange(nullptr, std::memory_order_acq_rel);
    if (batch == nullptr) return false;
    const int count = kind == int(FilterEffectUnitKind::Vowel) ? 1 : 2;
    for (int c = 0; c < count; ++c)
    {
        std::unique_ptr<FilterEffectUnit>& unit = effectUnit(f, kind, c);
        // Swapping puts the old unit, or null, into the batch, so nothing is freed on the audio
        // thread. The incoming unit is non-null because only complete batches are published.
        unit.swap(batch->units[c]);
        unit->setSampleRate(sampleRate);
        const int u = 2 * f + c;
        // A fresh unit lacks its fixed parameters. These flags make the next setFlanger or
        // setPhaser reset it and set them.
        if (kind == int(FilterEffectUnitKind::Flanger)) flangerResumed[u] = 0;
        if (kind == int(FilterEffectUnitKind::Phaser)) phaserNeedsInit[u] = 1;
    }
    // One flag serves both slots, so the next vowel recompute sets the rate of, and resets, the
    // other slot's vowel unit too.
    if (kind == int(FilterEffectUnitKind::Vowel)) vowelNeedsRate = 1;
    // Published last, with release, so the reserving thread sees the finished swap before it
    // deletes the batch.
    retiredUnits[f][kind].store(batch, std::memory_order_release);
    return true;
}

bool FilterModule::takeMissingEffectUnits()
{
    bool took = false, missing = false;
    for (int f = 0; f < 2; ++f)
    {
        const int kind = effectKindOf(type[f]);
        if (kind < 0 || hasEffectUnits(f, type[f])) continue;
        // The call stands before the || so that it runs for slot 2 even when slot 1 has already
        // taken units.
        took = takeReservedEffectUnits(f, kind, false) || took;
        missing = missing || !hasEffectUnits(f, type[f]);
    }
    effectUnitsPending = missing ? 1 : 0;
    return took;
}

bool FilterModule::usesModalFilter(int t)
{
    const FilterTypeInfo* info = filterTypeInfo(t);
    return info != nullptr && info->unit == FilterUnit::Modal;
}

void FilterModule::reserveModalBuffers()
{
    if (hasReservedModalBuffers()) return;
    auto* made = new ModalBuffers{ZovidiraModalFilter::WorkBuffers::make(XjAudioBuffer::kMaxFrames),
                                  ZovidiraModalFilter::WorkBuffers::make(XjAudioBuffer::kMaxFrames)};
    reservedModal.store(made, std::memory_order_release);
}

void FilterModule::makeModalBuffers()
{
    reserveModalBuffers();
    takeReservedModalBuffers();
}

void FilterModule::takeReservedModalBuffers()
{
    // Both filters receive their buffers in the same loop, so the first one answers for both.
    // Returning here also keeps a second call from moving out of a holder that is already emptied.
    if (modal[0].hasBuffers()) return;
    if (ModalBuffers* reserved = reservedModal.load(std::memory_order_acquire))
        for (size_t i = 0; i < 2; ++i)
            modal[i].adoptBuffers(std::move((*reserved)[i]));
}

void FilterModule::setUnitRate(int u, float fs)
{
    // Vowel and modal units are absent because they are one per slot and set up lazily:
    // vowelNeedsRate and modalNeedsRate make computeCoefficients do it once such a type is in use.
    cascade[u].setSampleRate(fs);
    bandpass[u].reset(fs);
    notch[u].reset(fs);
    saturatingSection[u].setSampleRate(fs);
    highpass[u].reset(fs);
    stateVariable[u].setSampleRate(fs);
    dualFourPole[u].reset(fs);
    ladder[u].setSampleRate(fs);
    feedbackOnePole[u].reset(fs);
    twoSection[u].setSampleRate(fs);
    lowHighTone[u].setSampleRate(fs);
    if (phaser[u]) phaser[u]->setSampleRate(fs);
    if (flanger[u]) flanger[u]->setSampleRate(fs);
}

void FilterModule::setSampleRate(float fs)
{
    // Stored first because takeReservedEffectUnits sets the units it takes to this rate.
    sampleRate = fs;
    // Reserved modal buffers and effect units are taken here, at a note's start.
    takeReservedModalBuffers();
    // Replacing is allowed here, so units made for a higher rate can supersede ones already held.
    for (int f = 0; f < 2; ++f)
        for (int k = 0; k < kEffectKinds; ++k)
            takeReservedEffectUnits(f, k, true);
    for (int u = 0; u < kUnits; ++u)
    {
        if (!unitUsed[u]) continue;
        setUnitRate(u, fs);
        phaserNeedsInit[u] = 1;
        unitUsed[u] = 0;
    }
    vowelNeedsRate = 1;
    modalNeedsRate = 1;
    for (auto& unit : stereoTone)
        unit.clearState();
    for (auto& ramp : variantRamp)
        ramp.setRate(0.005f);
    active = 0;
    parametersSettled = 0;
    filterOn[0] = filterOn[1] = 0;
    unitsKnownAlike[0] = unitsKnownAlike[1] = 0;
    secondUnitBehind[0] = secondUnitBehind[1] = 0; // the units were cleared
    cutoffTarget = cutoffCurrent = 0.0f;
    gliding = 0;
    // Makes the next active setParameters jump to the cutoff and variants instead of gliding from
    // the zeros set above.
    forceRecalc = 1;
    justActivated = 1;
}

static_assert(FilterModule::kSettledSpan % 4 == 0, "the settled fields are whole words");

NIMBRA_HOT_PATH bool FilterModule::sameAsSettled(const FilterModuleSettings& s) const
{
    // Word by word without branches: the compiler compares four words at a time, no library call.
    const auto* fields = reinterpret_cast<const unsigned char*>(&s) + offsetof(FilterModuleSettings, active);
    // Gain lies outside the span of copied fields, so it is compared on its own. Comparing bits
    // rather than floats makes 0.0 and -0.0 differ, which costs no more than one full call, and
    // lets an unchanged NaN count as equal.
    uint32_t differ = std::bit_cast<uint32_t>(s.gain) ^ std::bit_cast<uint32_t>(settledGain);
    for (size_t k = 0; k < kSettledSpan / 4; ++k)
    {
        uint32_t x, y;
        std::memcpy(&x, fields + 4 * k, 4);
        std::memcpy(&y, settledFields + 4 * k, 4);
        differ |= x ^ y;
    }
    return differ == 0;
}

// Leaves early when the module is settled, when nothing is flagged as changed and the variant
// ramps rest, or when it is inactive and stays so. Otherwise it either jumps to the new settings
// or sets up a glide for run to carry out. Every exit goes through finish, which clears the
// owner's change flags.
NIMBRA_HOT_PATH void FilterModule::setParameters(FilterModuleSettings& s, int force)
{
    auto finish = [&s]()
    {
        s.changed = 0;
        s.activationFlags[0] = 0;
    };
    // Settled and handed the same settings bit for bit: the full path below would only write back
    // what the module holds.
    // Units a slot's type waited for have been made: a full recompute sets them up.
    if (effectUnitsPending && takeMissingEffectUnits()) force = 1;
    if (parametersSettled && !force && sameAsSettled(s))
    {
        finish();
        return;
    }
    parametersSettled = 0;
    if (!active && s.active)
    {
        justActivated = 1;
        s.changed = s.activationFlags[0] = s.activationFlags[1] = 1;
    }
    // On activation the mix starts at its value rather than ramping from the last note's.
    // justActivated stays set until run or processMono has handled a block.
    if (justActivated) mixRamp.target = mixRamp.current = s.mix;

    auto settled = [](const LinearRamp& r) { return std::fabs(r.current - r.target) < 0.001f; };
    if (!s.changed && !force && settled(variantRamp[0]) && settled(variantRamp[1]))
    {
        finish();
        return;
    }
    if (!active && !s.active)
    {
        finish();
        return;
    }

    active = s.active;
    // A glide only moves coefficients of units already in use; a newly chosen type needs its units
    // set up in full.
    if (type[0] != s.filter1Type || type[1] != s.filter2Type) force = 1;
    type[0] = s.filter1Type;
    type[1] = s.filter2Type;
    // Must come before computeCoefficients, so that units taken here receive their parameters in
    // the same call.
    if (force && (usesEffectUnit(type[0]) || usesEffectUnit(type[1]))) takeMissingEffectUnits();

    mixRamp.setTarget(s.mix);
    // The mix moves one step per call that gets this far, not per frame.
    mixValue = mixRamp.advance();

    // Compared here because both branches below may overwrite appliedSettings.
    const bool changedKnobs = FilterModuleSettings::differsFrom(appliedSettings, s);
    // An offset of 0.5 is neutral: 2 * 0.5 + v - 1 = v. With variant 0.5, an offset of 0.75 gives
    // 1 and one of 0.25 gives 0; results beyond 0..1 are clamped. computeCoefficients uses the
    // same form for cutoff and resonance.
    const float slotVariant[2] = {clamp01(2.0f * s.filter1VariantOffset + s.variant - 1.0f),
                                  clamp01(2.0f * s.filter2VariantOffset + s.variant - 1.0f)};
    if (force || forceRecalc)
    {
        subBlockSize = 1;
        forceRecalc = 0;
        remaining = 0;
        gliding = 0;
        cutoffTarget = cutoffCurrent = clamp01(s.cutoff);
        appliedSettings = s;
        for (int f = 0; f < 2; ++f)
            variantRamp[f].target = variantRamp[f].current = slotVariant[f];
        // This clears parametersSettled, so a forced call never counts as settled; a later call
        // that finds nothing moving does.
        computeCoefficients(cutoffCurrent, appliedSettings);
    }
    else
    {
        // A variant change no larger than the ramp's current step does not restart the ramp.
        for (int f = 0; f < 2; ++f)
            if (std::fabs(slotVariant[f] - variantRamp[f].target) > std::fabs(variantRamp[f].step))
                variantRamp[f].setTarget(slotVariant[f]);
        const float u = clamp01(s.cutoff);
        cutoffTarget = u;
        const bool moving = std::fabs(cutoffCurrent - u) >= 0.001f || !settled(variantRamp[0]) ||
                            !settled(variantRamp[1]) || changedKnobs;
        if (moving)
        {
            // Higher cutoffs get longer sub-blocks: u = 0 gives 8 frames, 0.5 gives 23 and 1 gives
            // 128.
            subBlockSize = int(120.0f * u * u * u + 8.5f);
            if (usesLongSubBlocks(type[0]) || usesLongSubBlocks(type[1])) subBlockSize = 64;
            // Scaled so that the glide covers its distance in about 128 frames whatever the
            // sub-block size. With 64-frame sub-blocks each step is half the distance.
            cutoffStep = (u - cutoffCurrent) * float(subBlockSize) / 128.0f;
            gliding = 1;
            // Resonance and offsets do not glide; they take effect at the next recompute in run.
            // The cutoff itself reaches computeCoefficients separately, as its x argument.
            if (changedKnobs) appliedSettings = s;
        }
        else
        {
            cutoffStep = 0.0f;
            gliding = 0;
            // While the mix ramp still moves the module must not count as settled, because the
            // shortcut at the top would skip the advance and freeze the mix.
            parametersSettled = mixRamp.current == mixRamp.target ? 1 : 0;
        }
    }
    parallel = s.parallel;
    filterOn[0] = s.filter1On;
    filterOn[1] = s.filter2On;
    gainAfterFilters = s.gainAfterFilters;
    gain = faderToGain(s.gain);
    if (parametersSettled)
    {
        std::memcpy(settledFields, reinterpret_cast<const unsigned char*>(&s) + offsetof(FilterModuleSettings, active),
                    kSettledSpan);
        settledGain = s.gain;
    }
    finish();
}

void FilterModule::advanceCutoff()
{
    cutoffCurrent += cutoffStep;
    // Only passing the target ends the glide. A step of 0, when just a knob or variant moved,
    // meets neither test, so run keeps recomputing, and thereby advancing the variant ramps, until
    // setParameters finds everything at rest.
    if ((cutoffStep > 0.0f && cutoffCurrent > cutoffTarget) ||
        (cutoffStep < 0.0f && cutoffCurrent < cutoffTarget))
    {
        cutoffCurrent = cutoffTarget;
        gliding = 0;
    }
}

void FilterModule::process(XjAudioBuffer& block)
{
    process(block.left(), block.right(), int(block.frameCount));
}

void FilterModule::process(float* left, float* right, int n)
{
    run(left, right, n, false);
}

NIMBRA_HOT_PATH void FilterModule::processMono(float* left, float* right, int n)
{
    // Settled, slot 1 alone and a linear state-variable low- or high-pass whose units are alike: what run
    // would do comes down to the gain, the first unit and the copy to right.
    const int t = type[0];
    // unitsKnownAlike is set only by unitsAlike, so after a change a mono block first goes through
    // run, whose keepsMono compares the units; later blocks can then take the short path.
    if (gliding || !active || n <= 0 || filterOn[1] || !filterOn[0] || (t != 23 && t != 7) || !unitsKnownAlike[0])
    {
        run(left, right, n, true);
        return;
    }
    if (!gainAfterFilters && gain != 1.0f) scale(left, n, gain);
    if (t == 23)
        stateVariable[0].processLowpass(left, n);
    else
        stateVariable[0].processHighpass(left, n);
    // This path bypasses runSlot, so it keeps the same books: both units count as used, since the
    // second will take the first one's state and setSampleRate must clear it too.
    unitUsed[0] = unitUsed[1] = 1;
    secondUnitBehind[0] = 1;
    if (gainAfterFilters && gain != 1.0f) scale(left, n, gain);
    if (right != left) std::memcpy(right, left, sizeof(float) * size_t(n));
    justActivated = 0;
}

void FilterModule::run(float* left, float* right, int n, bool mono)
{
    if (n < 0) n = 0;
    const int total = n;
    int offset = 0;
    auto piece = [&](int count)
    {
        // Asked again for each piece, because the recompute before a piece clears unitsKnownAlike
        // and may have given the two channels different coefficients.
        if (mono && !keepsMono())
        {
            // The channels part here: right takes left's frames, filtered so far and not yet, and the
            // rest of the block runs on both.
            if (right != left) std::memcpy(right, left, sizeof(float) * size_t(total));
            mono = false;
        }
        processSubBlock(left + offset, (mono ? left : right) + offset, count, mono);
        offset += count;
    };
    if (gliding)
    {
        if (remaining > 0)
        {
            // Finishes a sub-block that the last block's end cut short, with the coefficients it
            // already has. With 23-frame sub-blocks and a 64-frame block, two whole ones take 46
            // frames, 18 follow, and 5 remain for the next block.
            const int k = n < remaining ? n : remaining;
            piece(k);
            remaining -= k;
            n -= k;
        }
        const int size = subBlockSize > 0 ? subBlockSize : 1;
        // gliding is tested only at the start of the block. If the target is reached midway,
        // further steps overshoot and are clamped back to it, so the cutoff holds still for the
        // rest.
        while (n >= size)
        {
            advanceCutoff();
            computeCoefficients(cutoffCurrent, appliedSettings);
            piece(size);
            n -= size;
        }
        if (n > 0)
        {
            advanceCutoff();
            computeCoefficients(cutoffCurrent, appliedSettings);
            piece(n);
            remaining = size - n;
        }
        else
            remaining = 0;
    }
    else
        piece(n);
    if (mono && right != left) std::memcpy(right, left, sizeof(float) * size_t(total));
    justActivated = 0;
}

bool FilterModule::unitsAlike(int f)
{
    if (!unitsKnownAlike[f])
    {
        // The second unit may be stale after mono blocks, so it is brought up to date before
        // comparing. Only a positive answer is remembered; unlike units are compared again at the
        // next call.
        syncSecondUnit(f);
        unitsKnownAlike[f] = stateVariable[2 * f].sameStateAs(stateVariable[2 * f + 1]);
    }
    return unitsKnownAlike[f] != 0;
}

bool FilterModule::keepsMono()
{
    // An inactive module leaves the audio alone, so the channels stay equal.
    if (!active) return true;
    for (int f = 0; f < 2; ++f)
    {
        if (!filterOn[f]) continue;
        const int t = type[f];
        if (t <= 0 || t > 39) continue; // these leave the audio unchanged
        if (!usesStateVariable(t) || !unitsAlike(f)) return false;
    }
    return true;
}

void FilterModule::processSubBlock(float* left, float* right, int n, bool mono)
{
    if (!active || n <= 0) return;
    if (!gainAfterFilters) scaleChannels(left, right, n, gain);
    // With slot 2 off, parallel routing falls through to the series path, where slot 1 runs alone
    // and the mix has no effect.
    if (parallel && filterOn[1])
    {
        const float m = clamp01(mixValue);
        // The weights follow curves rather than summing to 1: m = 0 gives 1 and 0, m = 0.5 gives
        // 0.75 each, and m = 1 gives 0 and 1.
        const float w1 = 1.0f - m * m, w2 = 1.0f - (1.0f - m) * (1.0f - m);
        // The copies hold one audio block; longer runs go through them in pieces.
        for (int start = 0; start < n; start += XjAudioBuffer::kMaxFrames)
        {
            const int count = n - start < XjAudioBuffer::kMaxFrames ? n - start : XjAudioBuffer::kMaxFrames;
            float* l = left + start;
            float* r = right + start;
            const bool oneChannel = l == r;
            std::memcpy(leftCopy, l, sizeof(float) * size_t(count));
            std::memcpy(rightCopy, r, sizeof(float) * size_t(count));
            // With slot 1 off, l and r keep the unfiltered input, which is then mixed with slot
            // 2's output.
            if (filterOn[0]) runSlot(0, l, r, count, mono);
            runSlot(1, leftCopy, oneChannel ? leftCopy : rightCopy, count, mono);
            for (int j = 0; j < count; ++j)
            {
                l[j] = w1 * l[j] + w2 * leftCopy[j];
                if (!oneChannel) r[j] = w1 * r[j] + w2 * rightCopy[j];
            }
        }
    }
    else
        for (int f = 0; f < 2; ++f)
            if (filterOn[f]) runSlot(f, left, right, n, mono);
    if (gainAfterFilters) scaleChannels(left, right, n, gain);
}

void FilterModule::runSlot(int f, float* left, float* right, int n, bool mono)
{
    const int t = type[f];
    // Marked before any return below, so setSampleRate clears this slot's units whichever branch
    // ran.
    unitUsed[2 * f] = unitUsed[2 * f + 1] = 1;
    switch (t)
    {
    case 10:
    case 11:
    case 12:
    case 13:
        stereoTone[f].process(t - 10, n, left, right, left, right);
        return;
    case 19:
        runUnit(vowel[f].get(), left, right, n);
        return;
    case 25:
    case 31:
    case 32:
    case 33:
    case 34:
    case 35:
        // Buffers reserved while the note plays are taken at once: the chosen type is heard without
        // waiting for the next note.
        if (!modal[f].hasBuffers()) takeReservedModalBuffers();
        modal[f].process(left, right, n);
        return;
    default:
        break;
    }
    const bool stateVariableType = usesStateVariable(t);
    // A mono block, or a stereo one whose channels and units are alike: one unit runs; the other's state
    // is what that one would have computed, a copy of it, taken when the other unit is next read.
    if (mono || (left != right && stateVariableType && std::memcmp(left, right, sizeof(float) * size_t(n)) == 0 &&
                 unitsAlike(f)))
    {
        runChannel(t, 2 * f, left, n);
        if (!stateVariableType) return; // a mono block runs no other type
        secondUnitBehind[f] = 1;
        if (!mono) std::memcpy(right, left, sizeof(float) * size_t(n));
        return;
    }
    // Both units run from here on, so the second must first hold its true state. The known-alike
    // mark is dropped next, because differing input lets the states part.
    syncSecondUnit(f);
    if (stateVariableType) unitsKnownAlike[f] = 0;
    if (left != right && stateVariableType)
    {
        // Both channels' units side by side.
        StateVariableFilter& first = stateVariable[2 * f];
        StateVariableFilter& second = stateVariable[2 * f + 1];
        if (t == 7)
            first.processHighpassPair(second, left, right, n);
        else if (t == 23)
            first.processLowpassPair(second, left, right, n);
        else
            first.processPair(nonlinearForm(t), second, left, right, n);
        return;
    }
    runChannel(t, 2 * f, left, n);
    runChannel(t, 2 * f + 1, right, n);
}

void FilterModule::runChannel(int t, int u, float* s, int n)
{
    switch (t)
    {
    case 1:
        dualFourPole[u].process(s, n);
        break;
    case 2:
        cascade[u].process(s, n);
        break;
    case 3:
        bandpass[u].process(s, n);
        break;
    case 4:
        notch[u].process(s, n);
        break;
    case 5:
        highpass[u].process(s, n);
        break;
    case 6:
        saturatingSection[u].process(s, n, false);
        break;
    case 7:
        stateVariable[u].processHighpass(s, n);
        break;
    case 8:
        ladder[u].process(s, n, 0.0f);
        break;
    case 9:
        feedbackOnePole[u].process(s, n);
        break;
    case 14:
    case 15:
    case 16:
    case 17:
        // Types 14 to 17 share this call; what sets them apart is the mode and flag that
        // computeCoefficients stored in the unit.
        twoSection[u].process(s, n);
        break;
    case 18:
        lowHighTone[u].process(s, n);
        break;
    case 20:
    case 21:
    case 36:
    case 37:
        runUnit(flanger[u].get(), s, s, n); // the flanger leaves its result in the one buffer
        break;
    case 22:
        runUnit(phaser[u].get(), s, nullptr, n); // the phaser then processes only the first channel
        break;
    case 23:
        stateVariable[u].processLowpass(s, n);
        break;
    case 24:
        stateVariable[u].processLowpassDriven24(s, n);
        break;
    case 26:
        stateVariable[u].processLowpassDriven(s, n);
        break;
    case 27:
        stateVariable[u].processHighpassDriven(s, n);
        break;
    case 28:
        stateVariable[u].processHighpassDriven24(s, n);
        break;
    case 29:
        stateVariable[u].processBandpassDriven(s, n);
        break;
    case 30:
        stateVariable[u].processBandpassDriven24(s, n);
        break;
    case 38:
        stateVariable[u].processMorph(s, n);
        break;
    case 39:
        stateVariable[u].processMorph24(s, n);
        break;
    default:
        break; // type 0 and numbers above 39 leave the audio unchanged
    }
}

void FilterModule::setFlanger(int u, int t, float delayKnob, float r, int f)
{
    FilterEffectUnit* unit = flanger[u].get();
    if (!unit) return;
    // Runs once per unit after it is taken: a reset, then parameters that mostly stay fixed.
    // Parameters 4 and 5 are written again below on every recompute.
    if (!flangerResumed[u])
    {
        unit->reset();
        flangerResumed[u] = 1;
        unit->setParameter(3, 0.0f);
        unit->setParameter(0, 1.0f);
        unit->setParameter(1, 0.0f);
        unit->setParameter(2, 0.0f);
        unit->setParameter(4, 0.16f);
        unit->setParameter(11, intToParam(1));
        unit->setParameter(5, r);
        unit->setParameter(7, 1.0f);
        unit->setParameter(9, 1.0f);
    }
    unit->setParameter(6, (t == 20 || t == 36) ? 1.0f : 0.0f);
    unit->setParameter(4, delayKnob);
    unit->setParameter(5, r);
    // Types 36 and 37 advance the variant ramp once per channel, so the two flangers get
    // successive values while it moves and equal ones at rest. Types 20 and 21 leave the ramp
    // alone here.
    const float damping = (t == 20 || t == 21) ? 1.0f : variantRamp[f].advance();
    unit->setDampingKnob(damping);
}

void FilterModule::setPhaser(int u, float k, float r)
{
    FilterEffectUnit* unit = phaser[u].get();
    if (!unit) return;
    if (phaserNeedsInit[u])
    {
        unit->reset();
        phaserNeedsInit[u] = 0;
        unit->setParameter(0, 1.0f);
        unit->setParameter(1, 0.0f);
        unit->setParameter(2, 1.0f);
        unit->setParameter(3, 0.0f);
        unit->setParameter(4, 1.0f);
    }
    // Raises the lower part of the knob's range while keeping its ends: 0.25 becomes 0.4375, 0.5
    // becomes 0.75, and 0 and 1 stay put.
    unit->setParameter(5, 1.0f - (1.0f - k) * (1.0f - k));
    unit->setParameter(6, 0.75f * r + 0.25f);
    unit->setParameter(7, 1.0f);
}

void FilterModule::setModal(int f, int t, float K, float r)
{
    // One flag covers both slots, so the first modal recompute after setSampleRate resets both
    // filters, and a module using no modal type skips that work.
    if (modalNeedsRate)
    {
        for (auto& m : modal)
            m.setSampleRateAndReset(sampleRate);
        modalNeedsRate = 0;
    }
    const ModalSetting setting = modalSetting(t);
    ZovidiraModalFilterPoly& m = modal[f];
    // Never allocates: the buffers come from the owner, made off the audio thread.
    m.selectType(setting.modalType);
    m.setPoles(setting.poles);
    if (t == 33) r = std::fmin(r, 0.85f);
    if (t == 35) r = 0.8f * r;
    const float rr = 0.7f * r;
    // The spread is 0 at variant 0.5 and rises to 1 at either end; 0.25 gives 0.5.
    m.setSpread(2.0f * std::fabs(0.5f - variantRamp[f].advance()));
    m.setCutoffAndResonance(K, rr);
    // Drive falls steeply as resonance rises: r = 0 gives 0.1, while r = 1 gives d = 0.3 and a
    // drive of 0.0027.
    const float d = 1.0f - rr;
    m.setDrive(0.1f * d * d * d);
}

void FilterModule::computeCoefficients(float x, const FilterModuleSettings& s)
{
    // Coefficients written here may differ from those of the settled settings, so the shortcut in
    // setParameters must not be taken on the next call.
    parametersSettled = 0;
    // Pending copies are made before any retuning: from here on the two channels may differ, and a
    // late copy would no longer be the state the second unit should have.
    syncSecondUnit(0);
    syncSecondUnit(1);
    const float K[2] = {clamp01(2.0f * s.filter1CutoffOffset + x - 1.0f),
                        clamp01(2.0f * s.filter2CutoffOffset + x - 1.0f)};
    const float R[2] = {clamp01(2.0f * s.filter1ResonanceOffset + s.resonance - 1.0f),
                        clamp01(2.0f * s.filter2ResonanceOffset + s.resonance - 1.0f)};
    float knob[2][2];
    for (int f = 0; f < 2; ++f)
    {
        // The variant parts the channels around K: at 0.5 both get K, while at 1 a K of 0.6 gives
        // 0.3 on the left and 0.9 on the right. Each recompute advances the ramp twice here, and
        // some types below advance it further.
        const float vl = variantRamp[f].advance();
        knob[f][0] = clamp01(K[f] * (1.5f - vl));
        const float vr = variantRamp[f].advance();
        knob[f][1] = clamp01(K[f] * (0.5f + vr));
    }
    for (int f = 0; f < 2; ++f)
    {
        const int t = type[f];
        const float r = R[f];
        // The channels may now be tuned differently, so unitsAlike has to compare them again.
        if (usesStateVariable(t)) unitsKnownAlike[f] = 0;
        for (int c = 0; c < 2; ++c)
        {
            const int u = 2 * f + c;
            const float k = knob[f][c];
            const float hz = filterKnobToHz(k);
            StateVariableFilter& svf = stateVariable[u];
            switch (t)
            {
            case 1:
                dualFourPole[u].setCutoff(hz, r);
                break;
            case 2:
                cascade[u].setCutoff(hz, r, 2, 0.0f, 0.0f);
                break;
            case 3:
                bandpass[u].setCutoff(filterKnobToHz(1.0f - (1.0f - k) * (1.0f - k)), r);
                break;
            case 4:
                notch[u].setNotch(hz, r);
                break;
            case 5:
                highpass[u].setCutoff(hz, r);
                break;
            case 6:
                saturatingSection[u].setCoefficients(hz, r, false);
                break;
            case 7:
                svf.setCutoffResonance(filterKnobToHz(0.825f * k), r, false);
                break;
            case 8:
                ladder[u].setCutoff(hz, r);
                break;
            case 9:
                feedbackOnePole[u].setCutoff(hz, r, 1.0f);
                break;
            case 10:
            case 11:
            case 12:
            case 13:
                // A stereo unit is set once, with both channels' knobs squared, so a knob of 0.5
                // becomes 0.25.
                if (c == 0) stereoTone[f].setParameters(knob[f][0] * knob[f][0], knob[f][1] * knob[f][1], r);
                break;
            case 14:
            case 15:
            case 16:
            case 17:
                // Type 14 takes mode 0, types 15 and 16 mode 1, and type 17 mode 2; the flag on
                // the next line separates 16 from 15.
                twoSection[u].setMode(t == 14 ? 0 : (t == 17 ? 2 : 1));
                twoSection[u].setCoefficients(hz, r, t == 16);
                break;
            case 18:
                lowHighTone[u].setTone(k, r);
                break;
            case 19:
                if (c != 0) break;
                if (vowelNeedsRate)
                {
                    for (auto& v : vowel)
                        if (v)
                        {
                            v->setSampleRate(sampleRate);
                            v->reset();
                        }
                    // Cleared even if a vowel unit is absent: takeReservedEffectUnits sets it
                    // again when one arrives.
                    vowelNeedsRate = 0;
                }
                if (vowel[f])
                {
                    vowel[f]->setParameter(0, 1.0f);
                    vowel[f]->setParameter(4, 0.2f);
                    vowel[f]->setParameter(5, 1.0f);
                    vowel[f]->setParameter(3, std::fmin(r, 0.85f));
                    vowel[f]->setParameter(2, K[f]);
                }
                {
                    // Advanced outside the null check, so the variant ramp moves on at the same
                    // pace whether or not the unit exists yet.
                    const float headSize = variantRamp[f].advance();
                    if (vowel[f]) vowel[f]->setParameter(1, headSize);
                }
                break;
            case 20:
            case 21:
                setFlanger(u, t, k, r, f);
                break;
            case 36:
            case 37:
                // These types use K unsplit, so both channels get the same delay knob; the variant
                // goes to damping in setFlanger instead.
                setFlanger(u, t, 1.22f * K[f], r, f);
                break;
            case 22:
                setPhaser(u, k, r);
                break;
            case 23:
                svf.setCutoffResonance(hz, r, false);
                break;
            case 24:
            case 28:
            case 30:
                svf.setCutoffResonance(hz, r, false);
                svf.cubic = 0.03f * svf.dampingResonance;
                break;
            case 26:
            case 27:
            case 29:
                svf.setCutoffResonance(hz, r, true);
                break;
            case 25:
            case 31:
            case 32:
            case 33:
            case 34:
            case 35:
                // The modal filter is one per slot and takes the unsplit K; its variant sets the
                // spread.
                if (c == 0) setModal(f, t, K[f], r);
                break;
            case 38:
            case 39:
                // The ramp advances per channel, so the two units get different variants while it
                // moves. At rest both get the same variant and the unsplit K, which lets a mono
                // block stay on one unit.
                svf.variant = variantRamp[f].advance();
                svf.setVariant();
                svf.setCutoffResonance(filterKnobToHz(K[f]), r, t == 38);
                if (t == 39) svf.cubic = 0.03f * svf.dampingResonance;
                break;
            default:
                break;
            }
        }
    }
}
