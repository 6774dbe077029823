#include "effects/rack/units/FilterModuleUnits.h"

#include "effects/rack/units/EffFlanger.h"
#include "effects/rack/units/EffPhaser.h"
#include "effects/rack/units/VowelFilter.h"
#include "engine/modulation/FilterEffectUnits.h"

#include <memory>
#include <type_traits>

namespace
{

/** A rack unit driven by a filter module. */
template <typename Unit>
class FilterModuleUnit final : public FilterEffectUnit
{
public:
    template <typename... Args>
    explicit FilterModuleUnit(Args... args) : unit(args...)
    {
        // The embedded formant filter starts at its first program, its LFOs still (a rack slot starts
        // at the registry's defaults instead): the type's vowel follows the cutoff and nothing else.
        if constexpr (std::is_same_v<Unit, VowelFilter>) unit.setProgram(0);
    }
    void setParameter(int index, float value) override { unit.setParameter(index, value); }
    /** The module sets the rate to start its units afresh: the unit is cleared as well. */
    void setSampleRate(float hz) override
    {
        unit.setSampleRate(hz);
        unit.reset();
    }
    void reset() override { unit.reset(); }
    void process(float* const* channels, int frames) override { unit.process(channels, channels, frames); }
    void setDampingKnob(float x) override
    {
        if constexpr (std::is_base_of_v<FlangerDampingControl, Unit>)
            unit.setDampingKnob(x);
        else
            (void)x;
    }

private:
    Unit unit;
};

std::unique_ptr<FilterEffectUnit> makeFilterModuleUnit(FilterEffectUnitKind kind, float sampleRate)
{
    switch (kind)
    {
    case FilterEffectUnitKind::Vowel:
        return std::make_unique<FilterModuleUnit<VowelFilter>>();
    case FilterEffectUnitKind::Phaser:
        return std::make_unique<FilterModuleUnit<EffPhaser>>();
    case FilterEffectUnitKind::Flanger:
    {
        const int length = EffFlanger::combLineLength(sampleRate);
        return std::make_unique<FilterModuleUnit<EffFlanger>>(8, length, EffFlanger::combDelayLimit(length), true);
    }
    }
    return nullptr;
}

} // namespace

void registerFilterModuleUnits()
{
    setFilterEffectUnitFactory(&makeFilterModuleUnit);
}
