#include "engine/part/PartParamLayout.h"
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

namespace
{
/** Calls visit with the base of every envelope that may play a groove. */
template <typename Visit>
void forEachGrooveEnvelope(const SynthEngine& part, Visit&& visit)
{
    for (int k = 0; k < PartModSources::kModEnvelopeCount; ++k)
        visit(part.modEnvelopeBase(k));
    for (int layer = 0; layer < SynthEngine::kLayerCount; ++layer)
        for (int offset : kLayerEnvelopeOffsets)
            visit(kLayerBase + kLayerStride * layer + offset);
}
} // namespace

void SynthEngine::refreshEnvelopeGrooves()
{
    envelopeGroovesStale.store(false);
    forEachGrooveEnvelope(*this, [this](int base)
    {
        const bool valid = base >= 0 && base + kGrooveFlagOffset < getParameterCount();
        if (valid && stepped(base + kGrooveModeOffset) == kGrooveMode)
            envelopeGrooves.prepare(stepped(base + kGrooveIndexOffset));
    });
}

void SynthEngine::refreshEnvelopeGroovesIfStale()
{
    if (envelopeGroovesStale.load()) refreshEnvelopeGrooves();
}

void SynthEngine::noteEnvelopeGrooveParameter(int id)
{
    bool matches = false;
    forEachGrooveEnvelope(*this, [&](int base)
    {
        matches = matches || (base >= 0 && (id == base + kGrooveModeOffset || id == base + kGrooveIndexOffset));
    });
    if (matches) envelopeGroovesStale.store(true);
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
