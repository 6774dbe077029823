#pragma once

// Half-band IIR rate converters (two polyphase branches of first-order all-pass cells),
// the Oversampler record that chains them for 2x and 4x, and polynomial upsamplers.

/** 2:1 decimators; state: the cells of both branches then the last branch-B output.
    count is the number of output samples. */
void decimate2xAllpass3 (float* state, float* out, const float* in, int count);
void decimate2xAllpass4 (float* state, float* out, const float* in, int count);
void decimate2xAllpass5 (float* state, float* out, const float* in, int count);

/** 1:2 upsamplers; state: the cells of both branches. count is the number of input samples. */
void upsample2xAllpass4 (float* state, float* out, const float* in, int count);
void upsample2xAllpass (float* state, float* out, const float* in, int count);
void upsample2xAllpass7 (float* state, float* out, const float* in, int count);

/** The three-cell pair of the waveshaper's 16x chain; state: six floats, branch A's cells
    then branch B's. The upsampler writes branch B's output first: out[2i] = B(x), out[2i+1] = A(x);
    the decimator has no branch delay: out[i] = (A(in[2i]) + B(in[2i+1])) / 2. */
void upsample2xAllpass6 (float* state, float* out, const float* in, int count);
void decimate2xAllpass6 (float* state, float* out, const float* in, int count);

/** Zeroes the six or seven floats of a decimator or upsampler state. */
void clearState24 (float* state);
void clearState28 (float* state);

/** 1:2 by the 4-point half-band midpoint rule; state: the last three inputs, oldest first.
    The output lags by one input sample; count >= 4 inputs. */
void upsample2xCubic (float* state, float* out, const float* in, int count);
/** 1:4 over 32 inputs (128 outputs) by Catmull-Rom interpolation; latency two inputs. */
void upsample4xCubic (float* state, float* out, const float* in);
/** 1:4 over 32 inputs by linear interpolation; state: the last input. */
void upsample4xLinear (float* state, float* out, const float* in);

/** One channel's oversampling record. The model upsamples with upsample2xAllpass on
    upState1 (and, in 4x mode, upsample2xAllpass4 on upState2 from upBuffer), runs its
    nonlinear stage, then decimates here; the dry path is delayed to match. */
struct Oversampler
{
    float upBuffer[64] = {};
    float upState1[8] = {};
    float upState2[8] = {};
    float downBuffer[64] = {};
    float downState1[6] = {};
    float downState2[6] = {};
    /** 4: four-times oversampling; any other value two-times. */
    int mode = 2;
    float alignRing[4] = {};
    float shiftHistory[4] = {};

    /** 64 samples at twice the rate to 32. */
    void decimate2x (float* out, const float* in);
    /** 128 samples at four times the rate to 32. */
    void decimate4x (float* out, const float* in);
    /** 32 samples at twice the rate to 16. */
    void decimate2xHalfBlock (float* out, const float* in);
    /** Delays a 32-sample dry block in place by 4 samples (mode 4) or 3 (other modes). */
    void alignBlockDelay (float* block);
    /** Passes 32 samples delayed like the oversampled path and keeps the filters silent. */
    void shiftBlock (float* out, const float* in);
    /** Zeroes every filter state, the alignment ring and the shift history. */
    void reset();

    /** Latency of the oversampled path in samples at the base rate. */
    int latency() const { return mode == 4 ? 4 : 3; }

private:
    void clearFilters();
};
