#pragma once

#include "foundation/XjString.h"

/**
    The instance's tuning preferences (scope "General"): the master tune in Hz
    and where it comes from, the scale name and where it comes from. Reads give
    the default when a preference is missing; writes flush the preferences file.
*/

/** "MasterTune" in Hz; 440 when missing or not strictly between 220 and 880. */
float readMasterTuneSetting();
/** "TuningScope": 0 the preference "MasterTune", 1 the multi's "tunV", 2 fixed 440 Hz. */
int readTuningScopeSetting();
/** "ScaleName" ("Equal Temperament" when missing). */
void readScaleNameSetting(XjString& name);
/** "ScaleScope": 0 the preference "ScaleName", 1 the multi's scale, 2 the parts' own patches. */
int readScaleScopeSetting();

void writeMasterTuneSetting(float frequency);
void writeTuningScopeSetting(int scope);
void writeScaleNameSetting(const char* name);
void writeScaleScopeSetting(int scope);
