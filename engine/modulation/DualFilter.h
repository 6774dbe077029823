#pragma once

#include <cstdint>
#include <xmmintrin.h>

/** Entries in a dual-filter coefficient table: 256 cutoff coefficients, then 256 damping values. */
constexpr int kDualFilterTableSize = 512;
/** Oversampled samples per control word. */
constexpr int kDualFilterBlock = 64;

/** Fills a coefficient table for the base sample rate fs: g(i) = 2 sin(pi f(i) / (4 fs)), then the damping
 * list. */
void fillCoefficientTable(float* table, float fs);
/** The coefficient table for fs, shared by every filter of the process and only read: the first call for a
    rate fills it in static storage (it allocates nothing and takes no lock, so the audio thread may call it). */
const float* sharedCoefficientTable(float fs);
/** Frequency i (0..255) of the cutoff list in Hz, 17.125 .. 18318. */
float dualFilterFrequency(int i);
/** Damping value i (0..255), 0.0018916003 .. 3.0. */
float dualFilterDamping(int i);

/**
    Two nonlinear state-variable stages (A and B) per channel at twice the base rate. Kinds
    0 to 2 run the stages in series ("LP 24", "BP 24", "HP 24"), kinds 3 to 8 and 10 to 15 side
    by side; each block of 64 samples carries one control word per channel whose low half
    sets stage A's cutoff and damping indices and whose high half stage B's.
*/
class DualFilter
{
public:
    virtual ~DualFilter() = default;
    /** Requests a reset at the next process: 0 the state, 1 the state and the coefficient ramps. */
    virtual void requestReset(int full) = 0;
    /**
        Runs blockCount blocks of 64 samples. buffers = {in1, out1, in2, out2}, controls =
        {ctl1, ctl2} (one word per block); channelSelect 1 channel 1, 2 channel 2, 3 both.
        Kind 9 and kinds outside 0..15 run nothing (a pending reset still applies).
    */
    virtual void process(float* const* buffers, const uint32_t* const* controls, int channelSelect,
                         int blockCount, int kind) = 0;
    /** The coefficient table (512 floats, owned by the caller). */
    virtual void setCoefficientTable(const float* table) { coefficientTable = table; }

    const float* coefficientTable = nullptr;
};

/** The four-lane implementation: lane 0 stage A of channel 1, lane 1 stage A of channel 2,
    lane 2 stage B of channel 1, lane 3 stage B of channel 2. */
class alignas(16) DualFilterSseIntrinsic : public DualFilter
{
public:
    DualFilterSseIntrinsic();
    void requestReset(int full) override;
    void process(float* const* buffers, const uint32_t* const* controls, int channelSelect, int blockCount,
                 int kind) override;

    __m128 bandIntegrator;
    __m128 lowIntegrator;
    __m128 bandNode;
    __m128 inputExcess;
    __m128 cutoffCoef;
    __m128 dampingCoef;
    /** Stage A's outputs of one block waiting for stage B (series kinds). */
    __m128 pipeline[32];
    /** 0 none, 1 clear the state, 2 clear the state and the coefficient ramps. */
    int32_t pendingReset = 0;

private:
    void applyReset(int kind);
};
