/*
 * Serves a unit's names, labels, menu texts and defaults from its constant parameter table and
 * splits audio blocks into chunks for the derived class. The unit keeps a reference to the
 * description, which must therefore outlive it. Text goes into caller buffers without a size, so
 * these must be large enough.
 */
#include "effects/composite/DescribedUnit.h"

#include "effects/composite/DizurezezBlocks.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

bool DizurezezDescription::menuText(int k, int j, char* text) const
{
    // The text is emptied first, so each false return leaves an empty string, also when j lies
    // past the null that ends the list.
    text[0] = 0;
    if (k < 0 || k >= count || params[k].items == nullptr || j < 0) return false;
    for (int i = 0; params[k].items[i] != nullptr; ++i)
        if (i == j)
        {
            std::strcpy(text, params[k].items[i]);
            return true;
        }
    return false;
}

void formatFixed(char* text, double value, int decimals)
{
    char buffer[64];
    // Infinity and NaN print as zero. With 2 decimals the limit below is 0.005, so -0.004 prints
    // as 0.00.
    if (!std::isfinite(value)) value = 0.0;
    // A value that rounds to zero prints without a sign.
    if (std::fabs(value) < 0.5 * std::pow(10.0, -decimals)) value = 0.0;
    // to_chars writes no terminator; the last byte of the buffer is held back for it.
    const auto result =
        std::to_chars(buffer, buffer + sizeof(buffer) - 1, value, std::chars_format::fixed, decimals);
    *result.ptr = 0;
    std::strcpy(text, buffer);
}

DescribedUnit::DescribedUnit(const DizurezezDescription& d) : EffModule(nullptr, 1, d.count), info(d) {}

void DescribedUnit::process(float* const* in, float* const* out, int frames)
{
    if (in == nullptr || out == nullptr || in[0] == nullptr || out[0] == nullptr) return;
    for (int at = 0; at < frames; at += kUnitChunkFrames)
    {
        // A block of 300 frames runs as 128, 128 and 44.
        const int n = std::min(kUnitChunkFrames, frames - at);
        // If either side lacks its second channel, both second pointers become null together.
        const bool stereo = in[1] != nullptr && out[1] != nullptr;
        float* chunkIn[2] = {in[0] + at, stereo ? in[1] + at : nullptr};
        float* chunkOut[2] = {out[0] + at, stereo ? out[1] + at : nullptr};
        processChunk(chunkIn, chunkOut, n);
    }
}

void DescribedUnit::applyDefaults()
{
    // The virtual setParameter lets a derived class update what it computes from the values.
    for (int k = 0; k < info.count; ++k)
        setParameter(k, info.params[k].defaultValue);
}

void DescribedUnit::getParameterLabel(int index, char* text)
{
    std::strcpy(text, index >= 0 && index < info.count ? info.params[index].label : "");
}

void DescribedUnit::getParameterName(int index, char* text)
{
    std::strcpy(text, index >= 0 && index < info.count ? info.params[index].name : "");
}

bool DescribedUnit::getEffectName(char* text)
{
    std::strcpy(text, info.displayName);
    return true;
}

int DescribedUnit::setProgramName(const char* text)
{
    std::strncpy(programName, text, sizeof(programName) - 1);
    programName[sizeof(programName) - 1] = 0;
    return 0;
}

void DescribedUnit::getProgramName(char* text) const
{
    std::strcpy(text, programName);
}

bool DescribedUnit::getProductString(char* text) const
{
    std::strcpy(text, info.displayName);
    return true;
}
