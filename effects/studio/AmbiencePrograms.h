#pragma once

/** One program of the feedback-delay-network reverb unit: a name and its parameter values. */
struct ReverbProgram
{
    static constexpr int kParameters = 15;
    char name[24] = {};
    float values[20] = {};
};

/** The reverb unit's program bank, which is also its live parameter store. */
struct AmbienceProgramBank
{
    static constexpr int kPrograms = 8;
    ReverbProgram programs[kPrograms];

    /** Every program named "Default"; program 0 and programs 1..7 with their factory values. */
    void initPrograms();
    /** Program 0's value of parameter i (0 outside 0..14). */
    static float factoryValue(int i);
};
