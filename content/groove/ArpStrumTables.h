#pragma once

/** The strum tables: 8 rows of 6 columns, read at (note + 6 x row) mod 48. */
namespace ArpStrumTables
{
/** Timing jitter of each note, as a fraction of one note's share of the spread. */
extern const float downTiming[48];
extern const float upTiming[48];
/** The part of each note's velocity that the stroke takes away. */
extern const float downVelocity[48];
extern const float upVelocity[48];
} // namespace ArpStrumTables
