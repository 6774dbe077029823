#include "engine/part/PartParamLayout.h"
#include "engine/part/SynthEngine.h"

#include <algorithm>

namespace
{
/** A target's value clamped to 0..1. */
float clampedValue(const ModTarget& target)
{
    return std::clamp(target.getValue(-1), 0.0f, 1.0f);
}

/**
    The speed knob a Speed target gives: its value, read as its display reads it (above 0.5
    faster). -1 leaves the envelope at its own timing: without a target, and for a layer
    envelope that does not loop.
*/
float speedFrom(const ModTarget* target, bool looping = true)
{
    return looping && target != nullptr ? clampedValue(*target) : -1.0f;
}
} // namespace

void SynthEngine::applyNoteVelocity(XjLayeredNote& note, int /*key*/, int velocity)
{
    // g is 0 at full velocity and rises by 1/127 per step below it.
    const float g = 1.0f - static_cast<float>(velocity) / 127.0f;
    const float partSensitivity = getParameter(2495);
    float ampSpeeds[kLayerCount];
    float filterSpeeds[kLayerCount];
    for (int layer = 0; layer < kLayerCount; ++layer)
    {
        const int b = kLayerBaseId(layer);
        const float e = std::clamp(getParameter(b + 179) + partSensitivity - 0.5f, 0.0f, 1.0f);
        note.ampEnv[layer].setLevelScale((1.0f - e * g) *
                                         (1.0f - clampedValue(layerTargets[layer].ampDepth)));

        const float filterFactor = 1.0f - getParameter(b + 283) * g;
        const bool invert = filterSettings[layer].ownerValues[4] > 0.5f;
        if (ModTarget* depth = findParameterTarget(b + 308); depth != nullptr)
            note.setFilterAmount(layer, filterFactor, depth, invert ? 1 : 0);
        else
            note.setFilterAmount(layer, filterFactor * getParameter(b + 308), nullptr, invert ? 1 : 0);

        ampSpeeds[layer] = speedFrom(findParameterTarget(b + 174), getParameter(b + 169) > 0.01f);
        filterSpeeds[layer] = speedFrom(findParameterTarget(b + 278), getParameter(b + 273) > 0.01f);
    }
    const int k = polyModEnvelopeOrZero();
    note.setEnvelopeSpeeds(ampSpeeds, filterSpeeds, speedFrom(modEnvSpeedTargets[k]));
    if (const ModTarget* depth = modEnvDepthTargets[k]; depth != nullptr)
        note.modEnv.setLevelScale((2.0f - clampedValue(*depth)) * 0.5f);
}
