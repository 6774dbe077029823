#pragma once

#include <cstdint>

/** The settings of a filter module that its owner writes and hands to setParameters.
    Knob values are 0..1; the owner's own fields are kept in place but not read by the module. */
struct FilterModuleSettings
{
    FilterModuleSettings();

    /** True when cutoff, resonance, variant or any of the six slot offsets differ by 0.001 or more. */
    static bool differsFrom(const FilterModuleSettings& a, const FilterModuleSettings& b);

    int32_t active = 1;
    int32_t parallel = 0;
    float cutoff = 0.5f;
    float resonance = 0.5f;
    float ownerValues[5] = {0.5f, 0.0f, 0.0f, 1.0f, 0.0f};
    float mix = 0.5f;
    float variant = 0.5f;
    int32_t filter1On = 1;
    int32_t filter1Type = 1;
    float filter1CutoffOffset = 0.5f;
    float filter1ResonanceOffset = 0.5f;
    float filter1VariantOffset = 0.5f;
    int32_t filter2On = 0;
    int32_t filter2Type = 0;
    float filter2CutoffOffset = 0.5f;
    float filter2ResonanceOffset = 0.5f;
    float filter2VariantOffset = 0.5f;
    int32_t gainAfterFilters = 0;
    int32_t ownerFlag = 0;
    float ownerSettings[47] = {};
    /** Gain-stage fader position; 0.75 is unity. */
    float gain = 0.75f;
    float ownerExtras[12] = {};
    /** Set by the owner when it changed a field; cleared by the module. */
    int32_t changed = 0;
    int32_t activationFlags[2] = {0, 0};
};
