#pragma once

/** Samples of each stored spring response, at 44.1 kHz. */
constexpr int kSpringImpulseLength = 12288;
/** Number of stored springs. */
constexpr int kSpringModelCount = 4;

/** The stored response of spring model 0..3 (clamped), kSpringImpulseLength samples. The four
    responses are generated on first use (thread-safe) and never change afterwards. */
const float* springImpulse (int model);
