#pragma once

#include "engine/part/ParamBlock.h"

/*
    The name tables of the part's block classes (PartBlockNameTables.cpp). Entries
    formed from a pattern over a range are added by the block classes.
*/
extern const ParamNameEntry kAmpEnv2Names[];
extern const ParamNameEntry kEnvNames[];
extern const ParamNameEntry kFilterModuleNames[];
extern const ParamNameEntry kFilterNames[];
extern const ParamNameEntry kHarmonyNames[];
extern const ParamNameEntry kMultisampleNames[];
/** Indexes below 79 always; from 79 on only for an oscillator with its full set. */
extern const ParamNameEntry kOscNames[];
extern const ParamNameEntry kWaveShaperNames[];
extern const ParamNameEntry kVoiceOwnNames[];
extern const ParamNameEntry kSynthEngineNames[];
extern const ParamNameEntry kLfoNames[];

extern const int kAmpEnv2NameCount;
extern const int kEnvNameCount;
extern const int kFilterModuleNameCount;
extern const int kFilterNameCount;
extern const int kHarmonyNameCount;
extern const int kMultisampleNameCount;
extern const int kOscNameCount;
extern const int kWaveShaperNameCount;
extern const int kVoiceOwnNameCount;
extern const int kSynthEngineNameCount;
extern const int kLfoNameCount;
