#pragma once

#include "effects/composite/DescribedUnit.h"
#include "effects/composite/LumoraBlocks.h"

/**
    The dual filter unit (type 108): two filter stages in series, each with a menu of thirteen
    shapes and frequency, gain and Q knobs, run as one biquad block per channel.
*/
class EffDizudodaFilters : public DescribedUnit
{
public:
    /** The shapes of the "Type" menus. */
    enum Shape
    {
        bypass,
        onePoleHighPass,
        onePoleLowPass,
        onePoleLowShelf,
        onePoleHighShelf,
        peaking,
        highPass,
        lowPass,
        bandPass,
        lowShelf,
        highShelf,
        tiltShelf,
        oneKnobHighPass,
        shapeCount
    };

    EffDizudodaFilters();
    static const DizurezezDescription& description();

    void setParameter(int index, float value) override;
    /** Stores the rate (a rate that is not a positive number is refused), redesigns both stages and resets. */
    void setSampleRate(float rate) override;
    /** Shows the stored value, whatever value is given. */
    void getParameterDisplay(int index, char* text, float value) override;
    /** Clears the filters' state. */
    void reset() override;

    /** The frequency in Hz that a "Freq" value x means for a shape. */
    static double frequencyOf(int shape, float x);
    /** The section stage s (0 or 1) runs on the left channel. */
    const BiquadSection& stageSection(int s) const { return filters[s][0].section; }

protected:
    void processChunk(float* const* in, float* const* out, int frames) override;

private:
    /** Designs both filters of stage s from its four parameters; an unknown shape passes the signal. */
    void designStage(int s);

    int shapes[2] = {};
    /** Stage, then channel. */
    LumoraBiquadFilter filters[2][2];
};
