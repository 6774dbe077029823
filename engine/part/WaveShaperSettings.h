#pragma once

#include "dsp/ShaperSettings.h"

/** Copies shaper parameter k (0 on, 1 type, 2 position as indexes; 3..10 the amounts) into the settings. */
void applyWaveShaperParameter(int k, float value, WaveShaperSettings& shaper);
