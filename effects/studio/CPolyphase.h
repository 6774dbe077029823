#pragma once

#include "effects/models/Oversampler.h"

/** One 2x stage of the waveshaper's oversampling chain: two three-cell all-pass branches. */
struct CPolyphase
{
    float state[6] = {};

    /** n inputs to 2n outputs. */
    void upsample2x(const float* src, float* dst, int n) { upsample2xAllpass6(state, dst, src, n); }
    /** 2 nOut inputs to nOut outputs. */
    void downsample2x(const float* src, float* dst, int nOut) { decimate2xAllpass6(state, dst, src, nOut); }
    void reset() { clearState24(state); }
};
