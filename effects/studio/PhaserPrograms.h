#pragma once

/**
    One program of the large phaser: a name and its 17 values (0..1) in the unit's setting order:
    "Mix", "sweep freq.", "min. depth", "max. depth", "nr. stages", "sync", "stereo", "feedback",
    "env-lfo mixture", "attack", "release", "min env", "max env", "distortion", "out gain",
    "freq. range", "invert".
*/
struct PhaserProgram
{
    static constexpr int kValues = 17;
    char name[32] = {};
    float values[kValues] = {};
};

/** The large phaser's 64 programs, which are also its live parameter store. */
struct PhaserProgramBank
{
    static constexpr int kPrograms = 64;
    /** Programs 0..47 carry factory values and names; 48..63 are "init". */
    static constexpr int kNamedPrograms = 48;
    PhaserProgram programs[kPrograms];

    /** Fills every program with its factory name and values. */
    void initPrograms();
};
