/*
 * Loads a groove template and turns the stored grid and shift parameters into beats.
 */
#include "content/groove/GrooveSettings.h"

#include "foundation/ChoiceValues.h"

namespace
{
constexpr double kGridBeats[24] = {1.0,       0.5,       0.25,      0.125,     0.0625, 1.0 / 3.0, 1.0 / 6.0, 4.0,
                                   2.0,       2.0 / 3.0, 8.0 / 3.0, 4.0 / 3.0, 2.0 / 3.0, 1.0 / 3.0, 1.0 / 6.0, 1.0 / 12.0,
                                   1.0 / 24.0, 6.0,      3.0,       1.5,       0.75,   0.375,     0.1875,    0.09375};
}

void GrooveSettings::setSequence(const SliceSequence* sequence)
{
    if (sequence == nullptr)
    {
        reset(1);
        return;
    }
    copyFrom(sequence);
    removeCloseOnsets();
}

double GrooveSettings::getGridBeats() const
{
    // Choices count from 1: choice 3 reads entry 2, a grid of 0.25 beats.
    const int c = paramToInt(grid);
    return c >= 1 && c <= 24 ? kGridBeats[c - 1] : 0.0;
}

double GrooveSettings::getShiftBeats(double tempo) const
{
    if (!(shiftOn > 0.5f)) return 0.0;
    // The fine part is in seconds, hence tempo / 60; coarse 20 with fine 0.5 gives -1 beat.
    return -((2.0 * fineShift - 1.0) * tempo / 60.0 + (paramToInt(coarseShift) - 16) * 0.25);
}
