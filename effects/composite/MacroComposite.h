#pragma once

#include "effects/composite/CompositeUnit.h"

/**
    A composite driven by macro parameters: each value is stored and handed to applyParameter, a
    "Mix" at index 0 goes to the dry/wet mixer, and some parameters show the value text and label of
    an inner unit's parameter while the others show the unit's own.
*/
class MacroComposite : public CompositeUnit
{
public:
    /** Stores the value (an index outside the unit's parameters is ignored), then acts on it. */
    void setParameter(int index, float value) override;
    void getParameterDisplay(int index, char* text, float value) override;
    void getParameterLabel(int index, char* text) override;

protected:
    using CompositeUnit::CompositeUnit;

    /** What the unit does with the stored value x of parameter index (other than a dry-mix "Mix"). */
    virtual void applyParameter(int index, float x) = 0;

    /** Parameter index shows the text and label of parameter innerIndex of unit (at most twelve such). */
    void forwardText(int index, EffModule& unit, int innerIndex);

private:
    struct Forward
    {
        int index;
        EffModule* unit;
        int innerIndex;
    };
    /** The entry for parameter index, null when it shows its own text. */
    const Forward* find(int index) const;

    static constexpr int kMaxForwards = 12;
    Forward forwards[kMaxForwards] = {};
    int forwardCount = 0;
};
