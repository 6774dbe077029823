/*
 * Sets up one console-and-tape model as two unit types that share parameters and settings and
 * differ in type number and name. Parameters go to the model through the table, except
 * "Saturation", which one value turns into two opposing levels.
 */
#include "effects/rack/units/ConsoleTapeUnit.h"

#include "effects/models/ModelFactory.h"

#include <cmath>

namespace
{
using P = StudioUnitParam;
constexpr int kUnit = DizudodaWrapper::kMapPlainNumber;

// Menu texts end with nullptr, so a new item goes before it.
const char* const kSpeedMenu[] = {"30", "15", "7.5", nullptr};
const char* const kModelMenu[] = {"S4000", "n80", "T88", nullptr};
// Parameter 5 reaches the model's flutter amount, the entry after its published ones.
const P kParams[] = {
    {"Tape On/Off", 2, 9, -1, nullptr, 0.5f},     {"Saturation", 0, kUnit, -1, nullptr, 0.5f},
    {"Speed", 1, 12, -1, kSpeedMenu, 0.5f},       {"Over Bias", 2, 13, -1, nullptr, 0.5f},
    {"Wow", 0, 14, -1, nullptr, 0.5f},            {"Flutter", 0, 20, -1, nullptr, 0.5f},
    {"Unused", 3, kUnit, -1, nullptr, 0.5f},      {"Console On/Off", 2, 0, -1, nullptr, 0.5f},
    {"Input", 0, 2, -1, nullptr, 0.5f},           {"Model", 1, 1, -1, kModelMenu, 0.5f},
    {"Mic Pre On/Off", 2, 3, -1, nullptr, 0.5f},  {"Tolerances On/Off", 2, 5, -1, nullptr, 0.5f},
    {"Fader", 0, 4, -1, nullptr, 0.5f},
};
// One instance, oversampling on.
const StudioModelSetting kSettings[] = {{6, 0.0f}, {19, 1.0f}};
const StudioUnitTable kTable = {69, "Divari Vuroza Zaze+Zidirev", kModelConsoleTape, 13, kParams, kSettings, 2, -1};
const StudioUnitTable kOtherTable = {100, "Vedode Dedeva", kModelConsoleTape, 13, kParams, kSettings, 2, -1};

// Model parameters that no row of kParams names; only "Saturation" moves them.
constexpr int kRecLevel = 10, kPlayBackLevel = 11;
} // namespace

EffAnalogStudio::EffAnalogStudio (bool other) : StudioTableUnit (other ? kOtherTable : kTable) { applyDefaults(); }

void EffAnalogStudio::setParameter (int index, float value)
{
    // "Saturation" is marked kUnit in the table, so it is stored and sent on here.
    if (index != 1)
    {
        StudioTableUnit::setParameter (index, value);
        return;
    }
    if (std::isnan (value)) return;
    storeParameter (index, value);
    const float v = getParameter (index);
    // The two levels add up to 1: a saturation of 0.7 records at 0.7 and plays back at 0.3.
    setModelParameter (kRecLevel, v);
    setModelParameter (kPlayBackLevel, 1.0f - v);
}

void registerConsoleTapeUnits()
{
    StudioTableUnit::registerTable<69> (kTable, [] (int) -> EffModule* { return new EffAnalogStudio(); });
    // The flag picks the table in the constructor, so it must agree with the type number
    // registered here.
    StudioTableUnit::registerTable<100> (kOtherTable, [] (int) -> EffModule* { return new EffAnalogStudio (true); });
}
