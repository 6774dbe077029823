/*
 * Supplies the parameter tables, role lists and preset values for a limiter and a compressor that
 * share one templated unit. The role list tells that unit what each knob position means, so the
 * two units can order their controls differently. Each constructor passes its description and
 * roles to the base and then loads its bank, with row 0 of the preset table as the first program
 * and the factory list supplying the rest.
 */
#include "effects/zuzir/ZuzirPeakRmsUnits.h"

namespace
{
using Role = ZuzirDynamicsRole;

namespace TubeLimiter
{
// The position in this table is the parameter index; kRoles and each row of kPrograms must keep
// the same order, or a value reaches the wrong control.
const ZuzirParam kParams[] = {
    {"LIMIT", kZuzirSwitch, 1.0f, ""},
    {"Threshold", kZuzirKnob, 0.504f, "dB"},
    {"Gain", kZuzirKnob, 0.168f, "dB"},
    {"Peak/RMS", kZuzirMenu, 0.0f, "", kZuzirPeakRmsItems},
    {"Attack", kZuzirKnob, 0.85f, "ms"},
    {"Release", kZuzirKnob, 0.19f, "ms"},
};
// One role per entry of kParams: index 4 is Attack there and Role::attack here. There is no ratio
// role, as this unit has no such knob.
const Role kRoles[] = {Role::limit, Role::threshold, Role::gain, Role::mode, Role::attack, Role::release};
const ZuzirDescription kDescription{"Tube Limiter", nullptr, 7, 6, kParams};

// Program 5 keeps LIMIT at the record default's value (on).
const float kPrograms[7][6] = {
    {1, 0.38944408f, 0.1581139f, 1, 0.52898014f, 0.21469091f},
    {1, 0.34156504f, 0.20412415f, 1, 0.157341f, 0.34385532f},
    {1, 0.254951f, 0, 1, 0.35571286f, 0.28838572f},
    {1, 0.32914031f, 0.1118034f, 0, 0.16809838f, 0.073830225f},
    {1, 0.509902f, 0.19364917f, 0, 0.16809838f, 0.073830225f},
    {1, 0.34156504f, 0.12909944f, 1, 0.45640123f, 0.42284465f},
    {1, 0.2f, 0.1581139f, 1, 0.022363476f, 0.63150424f},
};
// Numbering starts at 1 because row 0 is handed to loadBank separately with its own name.
const ZuzirUnit::FactoryProgram kFactory[] = {
    {1, "Att: 10 ms - Rel: 600 ms", kPrograms[1]}, {2, "Soft RMS Limiter", kPrograms[2]},
    {3, "Peak Limiter", kPrograms[3]},             {4, "Popped Hard Peak", kPrograms[4]},
    {5, "Relaxed Pump", kPrograms[5]},             {6, "Fast Attack Limiter", kPrograms[6]},
};
} // namespace TubeLimiter

namespace VintageCompressor
{
// LIMIT comes last here but first in the limiter, so preset rows cannot be copied between the two
// units without reordering them and adding or dropping the ratio.
const ZuzirParam kParams[] = {
    {"Threshold", kZuzirKnob, 0.574f, "dB"},
    {"Ratio", kZuzirKnob, 1.0f, " "},
    {"Gain", kZuzirKnob, 0.198f, "dB"},
    {"Peak/RMS", kZuzirMenu, 0.0f, "", kZuzirPeakRmsItems},
    {"Attack", kZuzirKnob, 0.99f, "ms"},
    {"Release", kZuzirKnob, 0.11f, "ms"},
    {"LIMIT", kZuzirSwitch, 0.0f, ""},
};
// Seven roles for seven parameters; the additional one is the ratio at index 1.
const Role kRoles[] = {Role::threshold, Role::ratio,   Role::gain, Role::mode,
                       Role::attack,    Role::release, Role::limit};
const ZuzirDescription kDescription{"Vintage Compressor", nullptr, 7, 7, kParams};

// Columns are threshold, ratio, gain, Peak/RMS, attack, release and LIMIT. The rows all set LIMIT
// to 1, although the parameter's own default is 0. Rows 3 and 4 hold 0 for Peak/RMS and the others
// 1.
const float kPrograms[7][7] = {
    {0.38944408f, 0.2f, 0.1581139f, 1, 0.52898014f, 0.21469091f, 1},
    {0.40824831f, 0.421637f, 0.20412415f, 1, 0.157341f, 0.34385532f, 1},
    {0.254951f, 0.421637f, 0, 1, 0.35571286f, 0.28838572f, 1},
    {0.51639777f, 0.58689386f, 0.19364917f, 0, 0.16809838f, 0.073830225f, 1},
    {0.67823303f, 0.64117944f, 0.32274863f, 0, 0.2361439f, 0.2796362f, 1},
    {0.34156504f, 0.421637f, 0.12909944f, 1, 0.45640123f, 0.42284465f, 1},
    {0.35118848f, 0.53748381f, 0.22360681f, 1, 0.022363476f, 0.63150424f, 1},
};
// The pointers refer to rows 1 to 6, so inserting a row above shifts which values each name gets.
const ZuzirUnit::FactoryProgram kFactory[] = {
    {1, "Att: 10 ms - Rel: 600 ms", kPrograms[1]}, {2, "Soft RMS Compressor", kPrograms[2]},
    {3, "Peak Compressor", kPrograms[3]},          {4, "Popped Hard Peak", kPrograms[4]},
    {5, "Relaxed Pump", kPrograms[5]},             {6, "Fast Attack Compressor", kPrograms[6]},
};
} // namespace VintageCompressor
} // namespace

CZuzir_FA770::CZuzir_FA770() : ZuzirDynamicsUnit(TubeLimiter::kDescription, TubeLimiter::kRoles)
{
    // The last argument is the number of kFactory entries and must change with that table.
    loadBank(TubeLimiter::kPrograms[0], "Hard RMS Limiter", TubeLimiter::kFactory, 6);
}

const ZuzirDescription& CZuzir_FA770::description()
{
    return TubeLimiter::kDescription;
}

CZuzir_CP2S::CZuzir_CP2S() : ZuzirDynamicsUnit(VintageCompressor::kDescription, VintageCompressor::kRoles)
{
    loadBank(VintageCompressor::kPrograms[0], "Hard RMS Compressor", VintageCompressor::kFactory, 6);
}

const ZuzirDescription& CZuzir_CP2S::description()
{
    return VintageCompressor::kDescription;
}
