#include "engine/part/ModRoutingHelpers.h"
#include "engine/part/SynthEngine.h"
#include "foundation/HotPath.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
/** Parameters of a rack slot: kind, "active", P0..P14; only P0..P14 are modulated. */
constexpr int kSlotIds = 17;
constexpr int kUnitParameters = 15;
constexpr int kRackSlots = 4;

/** The routing helpers reach the part's racks through this. */
class EffectTargetsHost : public ModRoutingHost
{
public:
    explicit EffectTargetsHost(SynthEngine& p) : part(p) {}
    EffRack* getRack(int rack) override
    {
        if (rack >= 0 && rack < SynthEngine::kLayerCount) return &part.getLayer(rack).getRack();
        if (rack == 4) return &part.getPartRack();
        if (rack == 5) return &part.getAuxRack();
        return nullptr;
    }

private:
    SynthEngine& part;
};
} // namespace

//==============================================================================
void SynthEngine::exchangeUnitModulation(int firstA, int firstB)
{
    if (firstA == firstB) return;
    EffectTargetsHost host(*this);
    ModRoutingHelpers(*this, matrix, host).swapModulationTargets(firstA + 2, firstB + 2);
}

void SynthEngine::reportModulationTargets(XjEngineParamListener* listener)
{
    if (listener == nullptr) return;
    for (int s = 0; s < kModSlotCount; ++s)
    {
        // The editor asks while automation may reroute a slot on the audio thread: the published routes.
        const ModSlotRoute route = matrix.getSlotRoute(s);
        if (route.source < 0 || route.target < 0) continue;
        const int id = matrix.getTargetParamId(route.target);
        if (id >= 0) listener->modulationTargetsChanged(id, -1);
    }
}

void SynthEngine::listEffectTargets(int rack, XjStringList& texts, XjStringList& keys)
{
    EffectTargetsHost host(*this);
    ModRoutingHelpers(*this, matrix, host).listEffectParameterNames(rack, texts, keys);
}

//==============================================================================
EffRack* SynthEngine::modulatedRack(int rack)
{
    if (rack < kLayerCount) return &layers[size_t(rack)]->getRack();
    return rack == kLayerCount ? &partRack : &auxRack;
}

NIMBRA_HOT_PATH void SynthEngine::applyRackModulation()
{
    constexpr float kNone = std::numeric_limits<float>::quiet_NaN();
    for (int r = 0; r < kModulatedRacks; ++r)
    {
        EffRack* rack = modulatedRack(r);
        const int first = modulatedRackFirstId(r);
        for (int s = 0; s < kRackSlots; ++s)
        {
            // While a unit of the stored type is still to be built, the slot's unit is the leaving one: the
            // values, meant for the new type, wait for the new unit, which takes the latest when it is built.
            const int kind = rack->getSlotType(s);
            const bool reaches = kind == std::max(paramToInt(getParameterValueAt(first + kSlotIds * s)), 0);
            // A new unit in the slot has its defaults: what is modulated is handed to it again.
            const bool newUnit = reaches && kind != rackAppliedKind[r][s];
            if (reaches) rackAppliedKind[r][s] = kind;
            for (int k = 0; k < kUnitParameters; ++k)
            {
                const int i = s * kUnitParameters + k;
                const ModTarget* target = rackTargets[r][i];
                if (target == nullptr) continue;
                float& applied = rackApplied[r][i];
                // A parameter whose change loads a file or builds memory is no modulation target: this thread
                // could not start the load. It keeps its own value, which is bound to it directly.
                if (reaches && rack->unitParameterLoads(s, k))
                {
                    applied = kNone;
                    rackModulated[r][i].store(kNone, std::memory_order_relaxed);
                    continue;
                }
                const bool routed = target->slotCount > 0;
                if (!routed && std::isnan(applied)) continue; // bound directly, as any parameter
                // The parameter's own value (the stored one: the editor's thread writes the target's base)
                // plus the routings' sums, which this thread writes. Without routings the sums are cleared:
                // the unit goes back to its own value, once.
                const float own = getParameterValueAt(first + kSlotIds * s + 2 + k);
                const float value = std::clamp(own + target->globalSum + target->lastVoiceSum, 0.0f, 1.0f);
                rackModulated[r][i].store(routed ? value : kNone, std::memory_order_relaxed);
                if (!reaches) continue;
                if (value != applied || newUnit) rack->setUnitParameter(s, k, value);
                applied = routed ? value : kNone;
            }
        }
    }
}

float SynthEngine::getRackUnitValue(int id)
{
    for (int r = 0; r < kModulatedRacks; ++r)
    {
        const int local = id - modulatedRackFirstId(r);
        if (local < 0 || local >= kRackSlots * kSlotIds || local % kSlotIds < 2) continue;
        const float modulated =
            rackModulated[r][local / kSlotIds * kUnitParameters + local % kSlotIds - 2].load(std::memory_order_relaxed);
        if (!std::isnan(modulated)) return modulated;
    }
    return getParameter(id);
}

int SynthEngine::modulatedRackFirstId(int rack)
{
    return rack < kLayerCount ? kLayerBaseId(rack) + 198 : (rack == kLayerCount ? kPartRackBase : kAuxRackBase);
}

void SynthEngine::cacheRackTargets()
{
    for (int r = 0; r < kModulatedRacks; ++r)
    {
        const int first = modulatedRackFirstId(r);
        for (int s = 0; s < kRackSlots; ++s)
        {
            rackAppliedKind[r][s] = 0;
            for (int k = 0; k < kUnitParameters; ++k)
            {
                const int i = s * kUnitParameters + k;
                rackTargets[r][i] = findParameterTarget(first + kSlotIds * s + 2 + k);
                rackApplied[r][i] = std::numeric_limits<float>::quiet_NaN();
                rackModulated[r][i].store(std::numeric_limits<float>::quiet_NaN(), std::memory_order_relaxed);
            }
        }
    }
}
