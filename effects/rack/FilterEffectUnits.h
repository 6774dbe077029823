#pragma once

class EffModule;

/*
    The effect units that the filter module of a voice layer embeds. The module drives them
    through EffModule: setParameter, setSampleRate, reset (the first call allocates, later
    calls clear) and an in-place process. The flanger also takes a damping knob.
*/

/** The embedded unit kinds. */
enum class FilterEffectUnitKind
{
    Vowel,
    Phaser,
    Flanger
};

/** Implemented by the flanger: x within 0.001 of 1 switches its damping low-pass off,
    otherwise both low-pass sections take the cutoff x^3 x 19500 + 50 Hz. */
class FlangerDampingControl
{
public:
    virtual ~FlangerDampingControl() = default;
    virtual void setDampingKnob(float x) = 0;
};

/** A new unit for a filter module: the unit (owned by the caller, null when none exists)
    and, for the flanger, its damping control (the same object). */
struct FilterEffectUnit
{
    EffModule* unit = nullptr;
    FlangerDampingControl* damping = nullptr;
};

/** Makes a unit of a kind for a filter module. */
using FilterEffectUnitFactory = FilterEffectUnit (*)(FilterEffectUnitKind kind);
