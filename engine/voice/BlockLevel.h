#pragma once

class XjAudioBuffer;

// Measurements and helpers on audio blocks.

/** Sum of |sample| over the block's channels and all 128 frames, x 1/256. */
float blockMeanAbsLevel(const XjAudioBuffer& block);
/** RMS over the frame count: of the mid signal (L + R) / 2 when channels >= 2, else of
    channel 0 (squares summed in double precision); 0 for an empty block. */
float blockRmsLevel(const XjAudioBuffer& block, int channels);
/** Adds pairs 1..count-1 into pair 0; count below 2 does nothing. */
void sumStereoPairs(float* const* lefts, float* const* rights, int count, int frames);
