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
} // namespace

void SynthEngine::applyNoteVelocity(XjLayeredNote& note, int /*key*/, int velocity)
{
    // g is 0 at full velocity and rises by 1/127 per step below it.
    const float g = 1.0f - static_cast<float>(velocity) / 127.0f;
    const float partSensitivity = getParameter(2495);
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
    }
    // The layer envelopes' speeds and the modulation envelope's depth follow their targets in
    // every render pass; its speed is fixed at the start.
    if (const ModTarget* speed = modEnvSpeedTargets[polyModEnvelopeOrZero()]; speed != nullptr)
        note.setEnvelopeSpeeds(nullptr, nullptr, clampedValue(*speed));
}
