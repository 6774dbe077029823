/*
 * Routes one numbered shaper value to its settings field and marks the settings as changed.
 */
#include "engine/part/WaveShaperSettings.h"

#include "foundation/ChoiceValues.h"

void applyWaveShaperParameter(int k, float value, WaveShaperSettings& s)
{
    float* const amounts[] = {&s.depth,    &s.gain,          &s.mix,      &s.tone,
                              &s.bitCrush, &s.rateReduction, &s.mogrify1, &s.mogrify2};
    switch (k)
    {
    case 0:
        s.on = paramToInt(value);
        break;
    case 1:
        s.type = paramToInt(value);
        break;
    case 2:
        s.position = paramToInt(value);
        break;
    default:
        // k = 3 reaches depth and k = 10 mogrify2; other numbers leave without setting changed.
        if (k < 3 || k > 10) return;
        *amounts[k - 3] = value;
        break;
    }
    s.changed = 1;
}
