#pragma once

/** The wave shaper settings of a layer, written by the part when a shaper parameter is applied. */
struct WaveShaperSettings
{
    int on = 0;
    int type = 0;
    /** 0 before the insert, 1 after the filter module, 2 after the pan. */
    int position = 0;
    float depth = 0.0f;
    float gain = 0.0f;
    float mix = 0.0f;
    float tone = 0.0f;
    float bitCrush = 0.0f;
    float rateReduction = 0.0f;
    float mogrify1 = 0.0f;
    float mogrify2 = 0.0f;
    /** Set by every accepted change; cleared by the reader. */
    int changed = 0;
};
