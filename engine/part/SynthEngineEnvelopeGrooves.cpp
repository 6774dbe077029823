#include "engine/part/SynthEngine.h"

namespace
{
constexpr int kGrooveModeOffset = 4;
constexpr int kGrooveIndexOffset = 6;
constexpr int kSensitivityOffset = 9;
constexpr int kGrooveFlagOffset = 10;
constexpr int kGrooveMode = 2;
constexpr int kLayerEnvelopeOffsets[] = {166, 270};
} // namespace

void SynthEngine::setSampleProject(SampleProject* project)
{
    envelopeGrooves.setProject(project);
    refreshEnvelopeGrooves();
}

void SynthEngine::refreshEnvelopeGrooves()
{
    const auto prepare = [this](int base)
    {
        if (base >= 0 && base + kGrooveFlagOffset < getParameterCount() && stepped(base + kGrooveModeOffset) == kGrooveMode)
            envelopeGrooves.prepare(stepped(base + kGrooveIndexOffset));
    };
    for (int k = 0; k < PartModSources::kModEnvelopeCount; ++k)
        prepare(modEnvelopeBase(k));
    for (int layer = 0; layer < kLayerCount; ++layer)
        for (int offset : kLayerEnvelopeOffsets)
            prepare(kLayerBaseId(layer) + offset);
}

void SynthEngine::applyEnvelopeGroove(Stage8& stages, int base, int)
{
    auto* list = dynamic_cast<MultiModeEnvelopeInitializer*>(&stages);
    if (list == nullptr) return;
    list->groove = nullptr;
    if (base < 0 || base + kGrooveFlagOffset >= getParameterCount()) return;
    if (stepped(base + kGrooveModeOffset) != kGrooveMode) return;
    // Only a groove prepared beforehand is taken: the audio thread reads the published pointer.
    GrooveEnvelopeGroove* groove = envelopeGrooves.get(stepped(base + kGrooveIndexOffset));
    if (groove == nullptr) return;
    list->mode = kGrooveMode;
    list->groove = groove;
    // The loop follows the list's tempo, which is the host's when the envelope is synced (tempoIndex);
    // the envelope's own flag plays every slice reversed.
    list->grooveFlag = getParameter(base + kGrooveFlagOffset) > 0.5f;
    list->sensitivity = getParameter(base + kSensitivityOffset);
}
