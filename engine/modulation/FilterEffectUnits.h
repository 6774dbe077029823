#pragma once

#include <memory>

/*
    The effect units that the filter module of a voice layer embeds as filter types. The
    effects library implements them over its own units and registers the factory when the
    program starts (setFilterEffectUnitFactory); until then those filter types pass audio through.
    Units are made off the audio thread only, when an owner chooses a type that needs them.
*/

/** The embedded unit kinds. */
enum class FilterEffectUnitKind
{
    Vowel,
    Phaser,
    Flanger
};

/** An effect unit inside a filter module, driven with normalised parameters. */
class FilterEffectUnit
{
public:
    virtual ~FilterEffectUnit() = default;
    /** Sets parameter index of the unit to a value 0..1. */
    virtual void setParameter(int index, float value) = 0;
    virtual void setSampleRate(float hz) = 0;
    /** Clears the unit's state (never allocates). */
    virtual void reset() = 0;
    /** Processes two channels in place (a null second channel makes it one). */
    virtual void process(float* const* channels, int frames) = 0;
    /** The flanger's damping: x within 0.001 of 1 switches its damping low-pass off, otherwise
        both low-pass sections take the cutoff x^3 x 19500 + 50 Hz. Other kinds ignore it. */
    virtual void setDampingKnob(float x) { (void)x; }
};

/** Implemented by the flanger unit for its damping knob. */
class FlangerDampingControl
{
public:
    virtual ~FlangerDampingControl() = default;
    virtual void setDampingKnob(float x) = 0;
};

/** Makes a unit of a kind for a filter module, its memory sized for sampleRate (null when none can be
    made). At a higher rate a unit still runs safely, with its delays limited to what it holds. */
using FilterEffectUnitFactory = std::unique_ptr<FilterEffectUnit> (*)(FilterEffectUnitKind kind, float sampleRate);

/** Installs the factory that filter modules take their units from. */
void setFilterEffectUnitFactory(FilterEffectUnitFactory factory);

/** Makes a unit through the installed factory (null without one). Off the audio thread only. */
std::unique_ptr<FilterEffectUnit> makeFilterEffectUnit(FilterEffectUnitKind kind, float sampleRate);
