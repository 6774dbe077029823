/*
 * Supplies what units have in common: parameter handling, a bank of programs, text conversion and
 * the checks in front of the audio code. A new value is checked and clamped, stored in EffModule,
 * passed to the unit's applyParameter and recorded in the current program; choosing a program
 * replays its values along the same path. Audio goes from process through processBlock to the
 * unit's render. A derived constructor calls loadBank to fill the bank and apply the defaults.
 */
#include "effects/zuzir/ZuzirUnit.h"

#include "foundation/ChoiceValues.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{
constexpr const char* kVendor = "Zuzir Technologies FX";

float clamp01(float x)
{
    // NaN fails both comparisons and comes back unchanged, so callers reject it first.
    return x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x);
}
} // namespace

void zuzirFormat(char* text, const char* format, double value)
{
    std::snprintf(text, kZuzirTextBytes, format, value);
}

void zuzirCopyText(char* text, const char* fixed)
{
    std::snprintf(text, kZuzirTextBytes, "%s", fixed);
}

void zuzirOnOffText(char* text, float x)
{
    zuzirCopyText(text, x >= 0.5f ? "ON" : "OFF");
}

int zuzirMenuIndex(float x)
{
    return paramToInt(x);
}

bool ZuzirDescription::menuText(int k, int j, char* text) const
{
    text[0] = 0;
    if (k < 0 || k >= count || params[k].items == nullptr || j < 0) return false;
    // Walking the list meets its null terminator before j can run past it: with PRE and POST, j =
    // 2 returns false and leaves an empty text.
    for (int i = 0; params[k].items[i] != nullptr; ++i)
        if (i == j)
        {
            std::strcpy(text, params[k].items[i]);
            return true;
        }
    return false;
}

void ZuzirProgram::setName(const char* text)
{
    name[0] = 0;
    if (text != nullptr) std::strncat(name, text, kNameBytes - 1);
}

// At least one program record is made, even for a type that declares none, so that the current
// program has a place to record into.
ZuzirUnit::ZuzirUnit(const ZuzirDescription& d)
    : EffModule(nullptr, d.numPrograms, d.count), info(d), programs(size_t(d.numPrograms > 0 ? d.numPrograms : 1))
{
}

void ZuzirUnit::loadBank(const float* defaults, const char* defaultName, const FactoryProgram* factory,
                         int numFactory)
{
    // Each slot first gets the defaults, so slots without a factory entry still hold a full
    // program. The value arrays must have info.count entries, spacers included. Call this from the
    // derived constructor's body, when applyParameter already reaches the derived class and its
    // members exist.
    for (auto& program : programs)
    {
        std::copy(defaults, defaults + info.count, program.values);
        program.setName(defaultName);
    }
    for (int f = 0; f < numFactory; ++f)
    {
        if (factory[f].index < 0 || factory[f].index >= int(programs.size())) continue;
        auto& program = programs[size_t(factory[f].index)];
        std::copy(factory[f].values, factory[f].values + info.count, program.values);
        program.setName(factory[f].name);
    }
    // The live values start at the type's defaults, where the rack expects a new unit to stand;
    // the bank keeps its programs, and setProgram applies them.
    for (int k = 0; k < info.count; ++k)
        if (!info.isSpacer(k))
        {
            // The base setter is called directly because this class's setParameter would also
            // write the default into the current program.
            EffModule::setParameter(k, info.params[k].defaultValue);
            applyParameter(k, info.params[k].defaultValue);
        }
}

//==============================================================================
void ZuzirUnit::process(float* const* in, float* const* out, int frames)
{
    processBlock(in, out, frames, true);
}

void ZuzirUnit::processBlock(float* const* in, float* const* out, int frames, bool replacing)
{
    if (frames <= 0 || in == nullptr || out == nullptr || in[0] == nullptr || out[0] == nullptr) return;
    // Stereo needs both second pointers, so in and out must have two entries even for mono, with
    // null in a second one.
    const int channels = in[1] != nullptr && out[1] != nullptr ? 2 : 1;
    render(in, out, frames, channels, replacing);
}

void ZuzirUnit::setSampleRate(float hz)
{
    if (!std::isfinite(hz) || hz < 1.0f) return;
    EffModule::setSampleRate(hz);
    sampleRateChanged(kernelRate());
}

void ZuzirUnit::setTempo(float bpm)
{
    if (!std::isfinite(bpm) || bpm <= 0.0f) return;
    EffModule::setTempo(bpm);
}

//==============================================================================
void ZuzirUnit::setParameter(int index, float value)
{
    if (index < 0 || index >= info.count || info.isSpacer(index) || std::isnan(value)) return;
    const float x = clamp01(value);
    EffModule::setParameter(index, x);
    applyParameter(index, x);
    // Edits become part of the current program, so they are still there after switching away and
    // back.
    programs[size_t(currentProgram)].values[index] = x;
}

float ZuzirUnit::getParameter(int index) const
{
    if (index < 0 || index >= info.count || info.isSpacer(index)) return 0.0f;
    return EffModule::getParameter(index);
}

void ZuzirUnit::getParameterDisplay(int index, char* text, float)
{
    if (index < 0 || index >= info.count || info.isSpacer(index)) return;
    displayText(index, text);
}

void ZuzirUnit::getParameterLabel(int index, char* text)
{
    if (index < 0 || index >= info.count || info.params[index].label == nullptr) return;
    std::strcpy(text, info.params[index].label);
}

void ZuzirUnit::getParameterName(int index, char* text)
{
    if (index < 0 || index >= info.count || info.params[index].name == nullptr) return;
    std::strcpy(text, info.params[index].name);
}

bool ZuzirUnit::getEffectName(char* text)
{
    std::strcpy(text, info.displayName);
    return true;
}

//==============================================================================
void ZuzirUnit::setProgram(int p)
{
    // As unsigned, a negative p becomes very large, so one comparison rejects both ends.
    if (unsigned(p) >= unsigned(programs.size())) return;
    // Must change before the loop, or setParameter would record the new values into the program
    // being left.
    currentProgram = p;
    // Copied first: setParameter records into the program being applied.
    const ZuzirProgram program = programs[size_t(p)];
    for (int k = 0; k < info.count; ++k)
        setParameter(k, program.values[k]);
}

void ZuzirUnit::setProgramName(const char* text)
{
    if (text == nullptr) return;
    programs[size_t(currentProgram)].setName(text);
}

void ZuzirUnit::getProgramName(char* text) const
{
    std::strcpy(text, programs[size_t(currentProgram)].name);
}

bool ZuzirUnit::getProgramNameIndexed(int, int p, char* text) const
{
    if (unsigned(p) >= unsigned(programs.size())) return false;
    std::strcpy(text, programs[size_t(p)].name);
    return true;
}

const ZuzirProgram& ZuzirUnit::getProgramRecord(int p) const
{
    const int last = int(programs.size()) - 1;
    return programs[size_t(p < 0 ? 0 : (p > last ? last : p))];
}

bool ZuzirUnit::string2parameter(int index, const char* text)
{
    if (index < 0 || index >= info.count || info.isSpacer(index)) return false;
    if (text == nullptr) return true;
    while (*text == ' ' || *text == '\t')
        ++text;
    // std::from_chars takes no leading plus or blanks, so both are skipped by hand. The number is
    // the raw 0 to 1 value, not the displayed one: "0.5 dB" sets 0.5, and "50" clamps to 1.
    if (*text == '+') ++text;
    double v = 0.0;
    const auto result = std::from_chars(text, text + std::strlen(text), v);
    // A text without a number, or one that reads as NaN, changes nothing.
    if (result.ec != std::errc() || std::isnan(v)) return false;
    setParameter(index, clamp01(float(v)));
    return true;
}

bool ZuzirUnit::getVendorString(char* text) const
{
    std::strcpy(text, kVendor);
    return true;
}

bool ZuzirUnit::getProductString(char* text) const
{
    std::strcpy(text, info.productString != nullptr ? info.productString : info.displayName);
    return true;
}

int ZuzirUnit::canDo(const char* text) const
{
    return text != nullptr && std::strcmp(text, "receiveVstTimeInfo") == 0 ? 1 : -1;
}
