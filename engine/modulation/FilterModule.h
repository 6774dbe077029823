#pragma once

#include "engine/modulation/FilterEffectUnits.h"
#include "engine/modulation/BandpassBiquad.h"
#include "engine/modulation/BiquadCascadeFilter.h"
#include "engine/modulation/DualFourPoleFilter.h"
#include "engine/modulation/FeedbackOnePoleFilter.h"
#include "engine/modulation/FilterModuleSettings.h"
#include "engine/modulation/LowHighToneFilter.h"
#include "engine/modulation/ModalFilter.h"
#include "engine/modulation/SaturatingLowpassSection.h"
#include "engine/modulation/StateVariableFilter.h"
#include "engine/modulation/StereoToneUnit.h"
#include "engine/modulation/LadderFilter.h"
#include "dsp/LinearRamp.h"
#include "dsp/XjAudioBuffer.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

/**
    The filter section of one voice layer: two slots, each running one of the filter types
    0..39 on both channels, in series or in parallel with a crossfade, a gain stage before
    or after the filters, a per-slot stereo cutoff split and a cutoff glide that recomputes
    coefficients in sub-blocks. It owns one instance of every filter unit a type may need (per-channel
    units at index 2 x slot + channel, stereo units one per slot), so a type change never
    allocates. The modal filters' work buffers and the effect units (vowel filter, phaser, flanger)
    alone come from the owner, made off the audio thread once a type that needs them is chosen
    (reserveModalBuffers, reserveEffectUnits); until then those types pass audio through.
    Runs on the audio thread of its owner.
*/
class FilterModule
{
public:
    /** Number of per-channel units of each kind. */
    static constexpr int kUnits = 4;

    FilterModule();
    ~FilterModule();
    FilterModule(const FilterModule&) = delete;
    FilterModule& operator=(const FilterModule&) = delete;

    /** Sets the rate of the units used so far and clears them; audio passes unfiltered until the next
     * setParameters. */
    void setSampleRate(float fs);
    /** Applies the owner's settings; force makes a full recompute. Clears s.changed. */
    void setParameters(FilterModuleSettings& s, int force);
    /** Filters the block in place. */
    void process(XjAudioBuffer& block);
    /** In place on two channels of n frames (the same pointer twice for one channel). */
    void process(float* left, float* right, int n);
    /** The same as process on a block whose right channel equals its left one, without reading right:
        while both channels stay alike the filter runs once, on left, and right becomes its copy at the
        end; from the first sub-block that would part them (a per-channel cutoff, a stereo type) it runs
        on both. Writes all n frames of right (a channel apart from left). */
    void processMono(float* left, float* right, int n);
    /** Brings slot f's second state-variable unit up to date: while mono blocks ran on the first one
        alone, its state is the first one's. Call before reading that unit's state from outside. */
    void syncSecondUnit(int f)
    {
        if (secondUnitBehind[f] == 0) return;
        stateVariable[2 * f + 1].copyStateFrom(stateVariable[2 * f]);
        secondUnitBehind[f] = 0;
    }
    /** Recomputes the selected units' coefficients at the cutoff position x. */
    void computeCoefficients(float x, const FilterModuleSettings& s);

    /**
        Makes the modal filters' work buffers and publishes them (off the audio thread; once: later
        calls do nothing). The module takes them at its next block of a modal type or its next
        setSampleRate (a note's start), whichever comes first.
    */
    void reserveModalBuffers();
    /** Gives the modal filters their work buffers at once (allocates: for an owner made off the audio thread). */
    void makeModalBuffers();
    /** Whether the modal filters' buffers were reserved (any thread). */
    bool hasReservedModalBuffers() const { return reservedModal.load(std::memory_order_acquire) != nullptr; }
    /** Whether the modal filters have their work buffers (the module's own thread). */
    bool hasModalBuffers() const { return modal[0].hasBuffers() && modal[1].hasBuffers(); }
    /** Whether filter type t runs on a modal filter. */
    static bool usesModalFilter(int t);

    /** Whether filter type t runs an effect unit (a vowel filter, phaser or flanger type). */
    static bool usesEffectUnit(int t);
    /**
        Makes the effect units that type t needs in slot f (0 or 1), their memory sized for sampleRate,
        and publishes them (off the audio thread; one caller at a time). Does nothing when t needs none
        or when that slot's units of that kind were made for that rate or a higher one. The module takes
        them at its next change of type or its next setSampleRate (a note's start), whichever comes first.
    */
    void reserveEffectUnits(int f, int t, float sampleRate);
    /** Makes every effect unit of both slots and takes them at once (allocates: for an owner made off
        the audio thread). */
    void makeEffectUnits(float sampleRate);
    /** The rate slot f's units for type t were reserved for, 0 when none were (the reserving thread). */
    float reservedEffectUnitRate(int f, int t) const;
    /** Whether slot f holds the effect units type t runs (the module's own thread). */
    bool hasEffectUnits(int f, int t) const;

    // What a block of a settled module reads comes first, the glide state next, the units after them: a
    // block's work touches these every time, the units only as used.
    /** 1 while the last setParameters left nothing moving (no glide, ramps at rest, no recompute due) and
        nothing has changed the module since: a call with the same settings would write what it holds. */
    int32_t parametersSettled = 0;
    int32_t active = 0;
    int32_t type[2] = {0, 0};
    int32_t filterOn[2] = {0, 0};
    int32_t parallel = 0;
    int32_t gainAfterFilters = 0;
    float gain = 1.0f;
    float mixValue = 0.5f;
    int32_t gliding = 0;
    int32_t justActivated = 1;
    /** Per slot: its two state-variable units were found alike bit for bit and have not changed apart
        since (cleared whenever they may have). */
    int32_t unitsKnownAlike[2] = {1, 1};
    /** Per slot: while the block stays mono only the first state-variable unit runs; the second one's
        state is then its copy, taken when something first reads that unit (see syncSecondUnit). */
    int32_t secondUnitBehind[2] = {0, 0};
    /** Per unit: run since the last setSampleRate (which resets only these). */
    int32_t unitUsed[kUnits] = {1, 1, 1, 1};
    float settledGain = 0.0f;
    /** The settings setParameters reads, as at that call: the fields from active to gainAfterFilters
        (see kSettledSpan), then gain (settledGain). */
    static constexpr size_t kSettledSpan = offsetof(FilterModuleSettings, gainAfterFilters) + sizeof(int32_t) -
                                           offsetof(FilterModuleSettings, active);
    alignas(16) unsigned char settledFields[kSettledSpan] = {};
    LinearRamp variantRamp[2];
    LinearRamp mixRamp;
    float cutoffCurrent = 0.0f;
    float cutoffTarget = 0.0f;
    int32_t subBlockSize = 1;
    float cutoffStep = 0.0f;
    int32_t forceRecalc = 1;
    int32_t remaining = 0;
    int32_t modalNeedsRate = 1;
    int32_t vowelNeedsRate = 1;
    float sampleRate = 44100.0f;
    FilterModuleSettings appliedSettings;
    StateVariableFilter stateVariable[kUnits];

    int32_t phaserNeedsInit[kUnits] = {1, 1, 1, 1};
    BiquadCascadeFilter cascade[kUnits];
    BandpassBiquad bandpass[kUnits];
    NotchBiquad notch[kUnits];
    SaturatingLowpassSection saturatingSection[kUnits];
    HighpassBiquad highpass[kUnits];
    DualFourPoleFilter dualFourPole[kUnits];
    LadderFilter ladder[kUnits];
    FeedbackOnePoleFilter feedbackOnePole[kUnits];
    TwoSectionLowpass twoSection[kUnits];
    StereoToneUnit stereoTone[2];
    LowHighToneFilter lowHighTone[kUnits];
    ZovidiraModalFilterPoly modal[2];
    std::unique_ptr<FilterEffectUnit> vowel[2];
    std::unique_ptr<FilterEffectUnit> phaser[kUnits];
    std::unique_ptr<FilterEffectUnit> flanger[kUnits];
    /** Whether a flanger has been resumed (its delay memory exists). */
    int32_t flangerResumed[kUnits] = {};
    /** Slot 2's input in parallel routing; one audio block long, so the audio path never allocates. */
    alignas(16) float leftCopy[XjAudioBuffer::kMaxFrames];
    alignas(16) float rightCopy[XjAudioBuffer::kMaxFrames];

private:
    /** Effect units made off the audio thread for one slot and kind (the second one is a flanger's or
        phaser's for the right channel). */
    struct EffectUnitBatch
    {
        std::unique_ptr<FilterEffectUnit> units[2];
    };
    static constexpr int kEffectKinds = 3;
    /** Units waiting for the audio thread, per slot and kind. */
    std::atomic<EffectUnitBatch*> reservedUnits[2][kEffectKinds] = {};
    /** Units the audio thread has handed back (replaced), for the reserving thread to free. */
    std::atomic<EffectUnitBatch*> retiredUnits[2][kEffectKinds] = {};
    /** The rate each slot's latest units of a kind were made for (0: none); written by the reserver. */
    std::atomic<float> reservedRate[2][kEffectKinds] = {};
    /** Set while a slot's type needs effect units the module does not hold; setParameters looks again. */
    int32_t effectUnitsPending = 0;
    /** The module's unit of a kind for slot f, channel c (vowel units are one per slot). */
    std::unique_ptr<FilterEffectUnit>& effectUnit(int f, int kind, int c);
    const std::unique_ptr<FilterEffectUnit>& effectUnit(int f, int kind, int c) const;
    /** Moves slot f's reserved units of a kind into the module: always when replace, otherwise only when
        the module holds none. Allocates and frees nothing. Whether it took them. */
    bool takeReservedEffectUnits(int f, int kind, bool replace);
    /** Takes reserved units for slot types that lack them; whether it took any. Updates effectUnitsPending. */
    bool takeMissingEffectUnits();
    /** Frees the units the audio thread handed back (the reserving thread). */
    void freeRetiredEffectUnits();

    /** The work buffers of the two modal filters. */
    using ModalBuffers = std::array<ZovidiraModalFilter::WorkBuffers, 2>;
    /** Reserved buffers, owned: the audio thread moves them into the filters and never frees the holder. */
    std::atomic<ModalBuffers*> reservedModal{nullptr};
    /** Moves reserved buffers into modal filters that have none; allocates and frees nothing. */
    void takeReservedModalBuffers();

    /** process and processMono; mono: right is to be left's copy. */
    void run(float* left, float* right, int n, bool mono);
    /** Whether the slots in use keep a mono block mono: each is a state-variable type with alike units or
        leaves audio unchanged. */
    bool keepsMono();
    /** Whether slot f's state-variable units are alike (checked once after every change). */
    bool unitsAlike(int f);
    /** mono: left and right are one channel that stands for both. */
    void processSubBlock(float* left, float* right, int n, bool mono);
    void runSlot(int slot, float* left, float* right, int n, bool mono);
    /** Runs type t's per-channel unit u in place. */
    void runChannel(int t, int u, float* s, int n);
    /** Whether s holds the settings of the settled call bit for bit (see parametersSettled). */
    bool sameAsSettled(const FilterModuleSettings& s) const;
    /** Advances the glide one sub-block step. */
    void advanceCutoff();
    void setUnitRate(int unit, float fs);
    void setFlanger(int unit, int slotType, float delayKnob, float r, int slot);
    void setPhaser(int unit, float k, float r);
    void setModal(int slot, int slotType, float K, float r);
};
