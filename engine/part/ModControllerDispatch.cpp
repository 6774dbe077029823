/*
 * Scales a MIDI event to 0..1 and hands it to the controller sources whose slots match. The wheel
 * differs: its event sets a glide target and takes the first step, and stepWheelGlide must then
 * run once per render pass to finish. Both functions share the WheelGlide state.
 */
#include "engine/part/ModControllerDispatch.h"

#include "engine/modulation/ModMatrix.h"
#include "engine/part/ModControllerMap.h"
#include "engine/part/PartModSources.h"
#include "foundation/HotPath.h"

#include <algorithm>
#include <cmath>

void dispatchControllerEvent(const ModControllerMap& map, ModSource* const sources[11], WheelGlide& glide, int kind,
                             int data1, int data2, int voice)
{
    // Kinds other than the three below keep 1.0. For pitch bend, data bytes 0 and 64 give 8192 -
    // 8192 = 0 and so the centre, 0.5.
    float value = 1.0f;
    if (kind == 176)
        value = static_cast<float>(data2) * 0.007874016f;
    else if (kind == 208)
        value = static_cast<float>(data1) * 0.007874016f;
    else if (kind == 224)
        value = static_cast<float>(data1 + 128 * data2 - 8192) / 16384.0f + 0.5f;

    for (int i = 0; i < ModControllerMap::kSlotCount; ++i)
    {
        const ModControllerMap::Entry entry = map.getEntry(i);
        if (entry.kind != kind || (kind == 176 && entry.number != data1)) continue;
        // The role comes from the slot's default, not its current assignment, so a pressure slot
        // remapped to a control change still drives sources[1].
        const ControllerDefault role = kControllerDefaults[i];
        if (role.status == 208)
        {
            sources[1]->setValue(value, voice);
            continue;
        }
        if (role.status == 224)
        {
            sources[2]->setValue(value, -1);
            continue;
        }
        if (i == 0)
        {
            glide.target = value;
            // Moving from 0 to 0.9 gives steps of 0.03. The minimum keeps the step nonzero when
            // the target equals the current value.
            glide.stepMagnitude = std::max(std::fabs(glide.target - glide.current) / 30.0f, 0.000001f);
            glide.step = glide.target >= glide.current ? glide.stepMagnitude : -glide.stepMagnitude;
            if (glide.target != glide.current)
            {
                glide.current += glide.step;
                if ((glide.step > 0.0f && glide.current >= glide.target) ||
                    (glide.step < 0.0f && glide.current <= glide.target))
                    glide.current = glide.target;
            }
            sources[0]->setValue(glide.current, -1);
            continue;
        }
        sources[i]->setValue(value, -1);
    }
}

NIMBRA_HOT_PATH void stepWheelGlide(ModSource& wheel, WheelGlide& glide)
{
    if (std::fabs(glide.current - glide.target) < 0.001f) return;
    glide.current += glide.step;
    if ((glide.step > 0.0f && glide.current > glide.target) || (glide.step < 0.0f && glide.current < glide.target))
        glide.current = glide.target;
    wheel.setValue(glide.current, -1);
}
