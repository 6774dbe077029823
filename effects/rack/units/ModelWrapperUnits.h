#pragma once

#include "effects/rack/units/DizudodaWrapper.h"

/*
    The effect types built as wrapper units around one model of the model
    factory. Only the types whose models are built are registered; the others
    keep an empty slot that passes audio through.
*/

/** A wrapper unit around one model, with a fixed table of parameter names and model indexes; every
    parameter is a knob with default 0.5. */
class SingleModelUnit : public DizudodaWrapper
{
public:
    struct Param
    {
        const char* name;
        int modelIndex;
    };

    /** params must outlive the unit (a static table). */
    SingleModelUnit (const char* effectName, int modelId, const Param* params, int numParams);

    bool getEffectName (char* text) override;
    void getParameterName (int index, char* text) override;
    int getParameterKind (int) override { return 0; }
    void getMenuItemText (int, int, XjString&) override {}
    int mapParameter (int unitIndex, int modelIndex) override;

private:
    const char* effectName;
    const Param* params;
};

/** "Pitch Shifter" (type 78): the real-time pitch shifter model. */
class EffPitchShifter : public SingleModelUnit
{
public:
    /** alignedDry: the dry signal is delayed like the shifted one and the delay reported, as the
        "Pitch Shifter" type has it; composite units that place the shifter in a path of their own
        leave it off. */
    explicit EffPitchShifter (bool alignedDry = false);

    /** "Pitch Coarse" and "Mod Depth Coarse" step in whole semitones and show as whole numbers
        ("-12" .. "12"); the others as the wrapper shows them. */
    void getParameterDisplay (int index, char* text, float value) override;
};

/** "Octaver" (type 80): the octave divider model; its output level stays at the model's. */
class EffOctaver : public SingleModelUnit
{
public:
    EffOctaver();
};

/** Registers the wrapper-unit types whose models are built. */
void registerModelWrapperUnits();
