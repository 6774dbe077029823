#pragma once

#include "engine/modulation/BandpassBiquad.h"
#include "engine/modulation/DualFilter.h"
#include "engine/modulation/HalfBandDecimator.h"
#include "dsp/SoftSaturator.h"

#include <cstdint>
#include <memory>

/** The notch of a modal filter channel. */
using NotchSection = NotchBiquad;

/**
    Stereo multi-mode filter: the mode is the filter type (0 off, 1..13). The base handles the
    notch (mode 4) itself with an input limiter per channel; derived classes run the others.
*/
class ModalFilter
{
public:
    ModalFilter();
    virtual ~ModalFilter() = default;
    ModalFilter(const ModalFilter&) = delete;
    ModalFilter& operator=(const ModalFilter&) = delete;

    /** Sets the mode, resets through setSampleRateAndReset and recomputes the notch in mode 4. */
    virtual void setMode(int newMode);
    virtual int getMode() const { return mode; }
    /** 4 if p is 4, else 2. */
    virtual void setPoles(int p);
    virtual int getPoles() const { return poles; }
    /** Spread -1..1; nothing in the base. */
    virtual void setSpread(float) {}
    /** Both input limiters' amount = 1 - x. */
    virtual void setDrive(float x);
    /** Cutoff knob 0..1 (50 + 20050 x^2 Hz) and resonance 0..1. */
    virtual void setCutoffAndResonance(float x, float res);
    /** In place (notch mode only in the base). */
    virtual void process(float* ch1, float* ch2, int n);
    /** Flushes NaN and subnormal notch state in mode 4. */
    virtual void flushDenormals();
    virtual void setSampleRate(float fs) { sampleRate = fs; }
    /** Both notch sections take fs and clear their state. */
    virtual void setSampleRateAndReset(float fs);
    virtual void setOutputGain(float g) { outputGain = g; }

    /** One sample through an input limiter (only non-negative samples are limited). */
    static float limitSample(SoftSaturator& s, float x);

    float outputGain = 1.0f;
    NotchSection notch[2];
    float cutoffHz = 10000.0f;
    float resonance = 0.5f;
    float sampleRate = 44100.0f;
    int32_t mode = 0;
    SoftSaturator limiter[2];
    int32_t poles = 4;
};

/**
    The modal filter whose modes other than off and notch run through the dual-filter engine
    at twice the sample rate: each input sample is repeated, the engine filters whole blocks of
    64 oversampled samples and a half-band decimator returns to the base rate. The output lags
    the input by 32 base-rate samples for any call size.
*/
class ZovidiraModalFilter : public ModalFilter
{
public:
    static constexpr int kParameterCount = 7;

    /**
        The work buffers of a filter for blocks of at most a frame count: made where allocating is
        allowed, handed to a filter by adoptBuffers.
    */
    struct WorkBuffers
    {
        std::unique_ptr<float[]> allocation;
        std::unique_ptr<uint32_t[]> controlWords;
        std::unique_ptr<HalfBandDecimator> decimator;
        std::unique_ptr<DualFilterSseIntrinsic> dualFilter;
        int maxFrames = 0;

        /** Allocates the buffers for blocks of at most frames (at least 1). */
        static WorkBuffers make(int frames);
    };

    /** A filter without work buffers: it passes audio through until it gets them. */
    ZovidiraModalFilter();
    ~ZovidiraModalFilter() override;

    void setPoles(int p) override;
    /** Parameter 2 = (x + 1) / 2. */
    void setSpread(float x) override;
    /** The base operation, then parameter 0 = max(x, 0.01). */
    void setDrive(float x) override;
    void setCutoffAndResonance(float x, float res) override;
    void process(float* ch1, float* ch2, int n) override;
    /** Fills the coefficient table, then stores fs. */
    void setSampleRate(float fs) override;
    void setSampleRateAndReset(float fs) override;

    /** Adds n frames per channel (nothing without buffers). */
    virtual void processAdding(float* const* inputs, float* const* outputs, int n);
    /** Writes n frames per channel (nothing without buffers). */
    virtual void processReplacing(float* const* inputs, float* const* outputs, int n);
    /** Index 0..6 (others ignored); values limited to 0..1, NaN as 0; index 4 also sets the kind. */
    virtual void setParam(int index, float x);
    virtual void setKind(int k) { kind = k; }
    /** Allocates the work buffers for blocks of at most maxFrames (kept when already that size). */
    virtual void setMaxBlockSize(int maxFrames);
    /** Takes made buffers in place of its own and clears them; allocates nothing. */
    void adoptBuffers(WorkBuffers&& made);
    /** Whether the filter has its work buffers. */
    bool hasBuffers() const { return allocation != nullptr; }
    virtual void resetBuffers();
    /** Selects the filter type and its engine kind, allocating buffers for maxFrames. */
    virtual void setType(int type, int maxFrames);
    /**
        Selects the filter type and its engine kind without allocating: a filter without buffers
        keeps passing audio through until it adopts them.
    */
    void selectType(int type);
    /** Frequency of a cutoff knob 0..1 (limited to that range) on the engine's cutoff list. */
    virtual float cutoffToHz(float x);
    /** Filters n frames per channel (in pieces when n exceeds the maximum block size). */
    virtual void processBlock(float* const* inputs, float* const* outputs, int n, int replace);
    virtual void freeBuffers();

    int getKind() const { return kind; }
    float getParam(int index) const
    {
        return index >= 0 && index < kParameterCount ? parameters[index] : 0.0f;
    }
    int getMaxFrames() const { return maxFrames; }

    /** input 1, input 2, output 1, output 2 (twice the rate), inside one allocation. */
    float* buffers[4] = {nullptr, nullptr, nullptr, nullptr};
    std::unique_ptr<HalfBandDecimator> decimator;
    int32_t historyCount = 64;
    int32_t pendingCount = 0;
    float parameters[kParameterCount] = {0.0f, 1.0f, 0.5f, 0.0f, 0.12f, 1.0f, 1.0f};
    std::unique_ptr<DualFilterSseIntrinsic> dualFilter;
    std::unique_ptr<uint32_t[]> controlWords;
    int32_t kind = 9;
    /** While nonzero, each process call returns silence and counts it down. */
    int32_t muteBlocks = 0;
    /** The process's shared table for the filter's rate. */
    const float* coefficientTable = nullptr;
    int32_t bufferBytes = 0;

protected:
    /** The control word of the current parameters. */
    uint32_t controlWord() const;

private:
    std::unique_ptr<float[]> allocation;
    int maxFrames = 0;
};

/** The variant that the filter module embeds: process clears muteBlocks first. */
class ZovidiraModalFilterPoly : public ZovidiraModalFilter
{
public:
    void process(float* ch1, float* ch2, int n) override;
};
