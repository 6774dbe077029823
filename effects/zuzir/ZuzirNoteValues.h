#pragma once

/** The note values by which the Zuzir LFOs lock to the tempo: 23 divisions, "16x" to "1/16 T". */
namespace ZuzirNoteValues
{
constexpr int kCount = 23;

/** LFO cycles per beat of division k (0..22): a cycle lasts 4 / table value beats. */
double cyclesPerBeat (int k);
/** The text of division k; "" outside 0..22. */
const char* name (int k);
/** The division a normalised value selects, trunc(x scale), kept within 0..22. */
int fromValue (float x, float scale);
} // namespace ZuzirNoteValues
