/*
 * Maps a division index to LFO speed and text through two parallel tables, which must keep the
 * same order.
 */
#include "effects/zuzir/ZuzirNoteValues.h"

#include <algorithm>

namespace ZuzirNoteValues
{
namespace
{
constexpr double kTable[kCount] = {1.0 / 16, 1.0 / 8, 1.0 / 7, 1.0 / 6, 1.0 / 5, 1.0 / 4, 1.0 / 3, 1.0 / 2,
                                   1, 2, 4, 8, 16, 32, 64, 4.0 / 3, 8.0 / 3, 16.0 / 3, 32.0 / 3, 3, 6, 12, 24};
const char* const kNames[kCount] = {"16x",  "8x",    "7x",    "6x",    "5x",     "4x",    "3x",    "2x",
                                    "1/1",  "1/2",   "1/4",   "1/8",   "1/16",   "1/32",  "1/64",  "1/2 D",
                                    "1/4 D", "1/8 D", "1/16 D", "1/2 T", "1/4 T", "1/8 T", "1/16 T"};
} // namespace

double cyclesPerBeat (int k)
{
    // Division 10, "1/4", gives 4 x 0.25 = 1 cycle per beat; its dotted form gives 2/3 and its
    // triplet form 1.5.
    return kTable[std::clamp (k, 0, kCount - 1)] * 0.25;
}

const char* name (int k)
{
    return k >= 0 && k < kCount ? kNames[k] : "";
}

int fromValue (float x, float scale)
{
    const float v = std::clamp (x, 0.0f, 1.0f) * scale;
    // With a scale of 23, x = 1 would give 23, so the result is held at 22.
    return std::clamp (int (v), 0, kCount - 1);
}
} // namespace ZuzirNoteValues
