#pragma once

/** Feedback scale of the one-pole ladders: 199 entries, entry i belongs to the pole
    i / 99 - 1 (-1..+1). */

/** Entry i; 0 below the table, the last entry above it. */
float resonanceTableEntry(int i);
/** Linear interpolation at a table position (pole + 1) x 99; the lower entry is limited to 0..197. */
float resonanceTableAt(float position);
