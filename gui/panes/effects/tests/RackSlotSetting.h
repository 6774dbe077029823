#pragma once

#include "engine/part/XjEngine.h"
#include "foundation/ChoiceValues.h"
#include "gui/toolkit/core/GOPane.h"

/**
    Slot s of a rack whose slot 0 kind has the engine-local id firstLocal holds kind, switched on, with P0 at
    p0: set in the engine, then told to the rack pane as the engine tells it (flat id = local + offset).
*/
inline void giveRackSlot(XjEngine& engine, GOPane& rack, int offset, int firstLocal, int s, int kind, float p0)
{
    const int local = firstLocal + 17 * s;
    engine.setParameter(local, intToParam(kind));
    engine.setParameter(local + 1, 1.0f);
    engine.setParameter(local + 2, p0);
    for (int i = 0; i < 3; ++i) rack.setParameterValue(offset + local + i, engine.getParameter(local + i));
}
