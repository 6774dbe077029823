/*
 * Reads and writes the tuning preferences as text in one scope. Numbers are converted on the way,
 * and the master tune uses C-locale formatting and parsing so that a saved value reads back under
 * a locale with another decimal sign. Scope numbers are passed on without a range check, so
 * callers must cope with other values.
 */
#include "plugin/MasterTuningSettings.h"

#include "engine/part/CLocaleFormat.h"
#include "foundation/CLocaleNumbers.h"
#include "foundation/PreferencesStore.h"

#include <cstdio>
#include <cstdlib>

namespace
{
constexpr const char* kScope = "General";

/** The text's leading digits (after an optional sign), as the C library reads them. */
int readScope(const char* name, const char* def)
{
    XjString text;
    getPreference(kScope, name, text, def);
    // Text without leading digits gives 0, which is not the default "2" of the scale scope.
    return std::atoi(text.getText());
}

void writeScope(const char* name, int scope)
{
    char text[16];
    std::snprintf(text, sizeof(text), "%d", scope);
    setPreference(kScope, name, text, true);
}
} // namespace

float readMasterTuneSetting()
{
    XjString text;
    getPreference(kScope, "MasterTune", text, "440");
    const double hz = parseDoubleC(text.getText());
    // Both limits are excluded, so a stored 880 gives 440.
    return hz > 220.0 && hz < 880.0 ? static_cast<float>(hz) : 440.0f;
}

int readTuningScopeSetting()
{
    return readScope("TuningScope", "0");
}

void readScaleNameSetting(XjString& name)
{
    getPreference(kScope, "ScaleName", name, "Equal Temperament");
}

int readScaleScopeSetting()
{
    return readScope("ScaleScope", "2");
}

void writeMasterTuneSetting(float frequency)
{
    XjString text;
    // Five decimals: 440 is written as "440.00000".
    appendFormatC(text, "%5.5f", static_cast<double>(frequency));
    setPreference(kScope, "MasterTune", text.getText(), true);
}

void writeTuningScopeSetting(int scope)
{
    writeScope("TuningScope", scope);
}

void writeScaleNameSetting(const char* name)
{
    setPreference(kScope, "ScaleName", name != nullptr ? name : "", true);
}

void writeScaleScopeSetting(int scope)
{
    writeScope("ScaleScope", scope);
}
