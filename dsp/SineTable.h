#pragma once

/** Reader of the process-wide table of one sine period (44,100 entries plus 100 guard
    entries that repeat the first ones). Construction builds the table once. A read:
    x = phase x scale (phase 0..2 pi), i = int(x), value = table[i] (1 - f) + table[i + 1] f. */
class SineTable
{
public:
    static constexpr int kPeriod = 44100;
    static constexpr int kGuard = 100;
    static constexpr int kSize = kPeriod + kGuard;

    SineTable();

    /** Linearly interpolated sine at a phase in 0..2 pi. */
    float read(float phase) const
    {
        const float x = phase * scale;
        const int i = int(x);
        const float f = x - float(i);
        return table[i] * (1.0f - f) + table[i + 1] * f;
    }

    /** Table index per radian, 44100 / 2 pi. */
    float scale;
    /** Entry 0 of the shared table (not owned). */
    const float* table;
};
