#include "effects/composite/DizurezezUnit.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

bool DizurezezDescription::menuText(int k, int j, char* text) const
{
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
    if (!std::isfinite(value)) value = 0.0;
    // A value that rounds to zero prints without a sign.
    if (std::fabs(value) < 0.5 * std::pow(10.0, -decimals)) value = 0.0;
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer) - 1, value, std::chars_format::fixed, decimals);
    *result.ptr = 0;
    std::strcpy(text, buffer);
}

DizurezezUnit::DizurezezUnit(const DizurezezDescription& d) : EffModule(nullptr, 1, d.count), info(d) {}

void DizurezezUnit::applyDefaults()
{
    for (int k = 0; k < info.count; ++k)
        setParameter(k, info.params[k].defaultValue);
}

void DizurezezUnit::addSmoother(FrameSmoother& smoother)
{
    if (smootherCount < kMaxSmoothers) smoothers[smootherCount++] = &smoother;
}

void DizurezezUnit::setSampleRate(float hz)
{
    if (!(hz > 0.0f) || !std::isfinite(hz)) return;
    EffModule::setSampleRate(hz);
    prepare(hz);
    for (int i = 0; i < smootherCount; ++i)
        smoothers[i]->setSampleRate(hz);
    prepared = true;
    reset();
}

void DizurezezUnit::reset()
{
    if (prepared) clearSignal();
    mixer.jumpToTargets();
    for (int i = 0; i < smootherCount; ++i)
        smoothers[i]->reset();
}

void DizurezezUnit::process(float* const* in, float* const* out, int frames)
{
    if (!prepared)
    {
        // No buffers yet: the block passes unchanged.
        for (int c = 0; c < 2; ++c)
            if (in[c] != nullptr && out[c] != nullptr && in[c] != out[c])
                std::memmove(out[c], in[c], sizeof(float) * size_t(std::max(frames, 0)));
        return;
    }
    for (int at = 0; at < frames; at += kUnitChunkFrames)
    {
        const int n = std::min(kUnitChunkFrames, frames - at);
        const bool stereo = in[1] != nullptr && out[1] != nullptr;
        float* chunkIn[2] = {in[0] + at, stereo ? in[1] + at : nullptr};
        float* chunkOut[2] = {out[0] + at, stereo ? out[1] + at : nullptr};
        processChunk(chunkIn, chunkOut, n);
    }
}

void DizurezezUnit::processChunk(float* const* in, float* const* out, int frames)
{
    const bool stereo = in[1] != nullptr;
    const float* channels[2] = {in[0], stereo ? in[1] : in[0]};
    dry.copyFromChannels(channels, 2, frames);
    beginBlock(frames);
    render(dry.left(), stereo ? dry.right() : nullptr, out[0], stereo ? out[1] : nullptr, frames);
    float* wet[2] = {out[0], stereo ? out[1] : spareOutput};
    const float* dryPair[2] = {dry.left(), dry.right()};
    mixer.process(dryPair, wet, frames);
    endBlock(out[0], stereo ? out[1] : nullptr, frames);
}

void DizurezezUnit::getParameterDisplay(int index, char* text, float)
{
    if (index < 0 || index >= info.count) return;
    displayText(index, getParameter(index), text);
}

void DizurezezUnit::getParameterLabel(int index, char* text)
{
    std::strcpy(text, index >= 0 && index < info.count ? info.params[index].label : "");
}

void DizurezezUnit::getParameterName(int index, char* text)
{
    std::strcpy(text, index >= 0 && index < info.count ? info.params[index].name : "");
}

bool DizurezezUnit::getEffectName(char* text)
{
    std::strcpy(text, info.displayName);
    return true;
}

int DizurezezUnit::setProgramName(const char* text)
{
    std::strncpy(programName, text, sizeof(programName) - 1);
    programName[sizeof(programName) - 1] = 0;
    return 0;
}

void DizurezezUnit::getProgramName(char* text) const
{
    std::strcpy(text, programName);
}

bool DizurezezUnit::getProductString(char* text) const
{
    std::strcpy(text, info.displayName);
    return true;
}
