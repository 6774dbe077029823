#pragma once

#include "effects/rack/units/StudioTableUnit.h"

/** "Divari Vuroza Zaze+Zidirev" (type 69) and "Vedode Dedeva" (type 100): the console-and-tape model
    with its oversampling on; "Saturation" records hotter and plays back correspondingly lower. */
class EffAnalogStudio : public StudioTableUnit
{
public:
    /** The unit of type 69, or of type 100 when other is set. */
    explicit EffAnalogStudio (bool other = false);

    void setParameter (int index, float value) override;
};

/** Registers types 69 and 100. */
void registerConsoleTapeUnits();
