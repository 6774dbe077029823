/*
 * Supplies what an effect unit inherits: audio forwarding, a parameter store limited to 0..1 and
 * lookup of parameters by rank. The defaults of process and processBuffers call each other, so
 * overriding either one serves both entry points, and the forwarding flag ends the loop when
 * neither is overridden. The flag belongs to the object, so two threads must not process one unit
 * at the same time.
 */
#include "effects/rack/EffModule.h"

#include "effects/rack/RankingDatabase.h"
#include "dsp/FaderTaper.h"
#include "dsp/XjAudioBuffer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

EffModule::EffModule(void*, int programs, int params) : numPrograms(programs), numParams(params) {}

EffModule::EffModule(int params) : EffModule(nullptr, 1, params) {}

EffModule::~EffModule() = default;

void EffModule::processBuffers(XjAudioBuffer& block)
{
    if (forwarding) return; // neither default overridden: pass through
    float* channels[2] = {block.left(), block.right()};
    forwarding = true;
    process(channels, channels, static_cast<int>(block.frameCount));
    forwarding = false;
}

void EffModule::process(float* const* in, float* const* out, int frames)
{
    if (frames <= 0) return;
    if (frames > XjAudioBuffer::kMaxFrames) frames = XjAudioBuffer::kMaxFrames;
    // A caller may pass one channel: the second pointer is then null.
    const int channels = in[1] != nullptr && out[1] != nullptr ? 2 : 1;
    if (forwarding)
    {
        for (int c = 0; c < channels; ++c)
            if (out[c] != in[c]) std::memmove(out[c], in[c], sizeof(float) * size_t(frames));
        return;
    }
    XjAudioBuffer block(channels);
    block.copyFromChannels(in, channels, frames);
    // The block already holds a copy of the input, so a processBuffers that returns at once still
    // delivers the input to out.
    forwarding = true;
    processBuffers(block);
    forwarding = false;
    int written = 0, count = 0;
    block.copyToChannels(out, &written, &count);
}

void EffModule::getParameterDisplay(int index, char* text, float value)
{
    // The exact comparison holds only while callers pass the constant itself, unchanged by
    // arithmetic.
    if (value == kShowCurrentValue) value = getParameter(index);
    text[0] = 0;
    formatDecimal(value, text, 3);
}

void EffModule::getParameterLabel(int, char* text)
{
    text[0] = 0;
}

void EffModule::setParameter(int index, float value)
{
    // Hosts and documents may pass anything: a NaN is refused, other values are kept within 0..1.
    if (index < 0 || index >= numParams || index >= kMaxParameters || std::isnan(value)) return;
    values[index] = value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
}

// For example, 3F000000 is the pattern of 0.5, while 40000000 is 2.0 and ends up as 1.
void EffModule::setParameterFromHex(int index, const char* text)
{
    if (index < 0 || index >= numParams || text == nullptr) return;
    unsigned int bits = 0;
    if (std::sscanf(text, "%x", &bits) != 1) return;
    float value;
    const uint32_t pattern = bits;
    std::memcpy(&value, &pattern, sizeof(value));
    // Values index menus and tables later: never keep a NaN or a value outside 0..1.
    if (!std::isfinite(value)) return;
    value = value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
    // Indexes in the base store are written directly, without reaching a unit's setParameter
    // override; higher ones go through it, and the base version ignores them.
    if (index < kMaxParameters)
        values[index] = value;
    else
        setParameter(index, value);
}

float EffModule::getParameter(int index) const
{
    return index >= 0 && index < numParams && index < kMaxParameters ? values[index] : 0.0f;
}

int EffModule::archive(ArchiveElement&, void*, int)
{
    return 0;
}

bool EffModule::getEffectName(char* text)
{
    text[0] = 0;
    return true;
}

void EffModule::getParameterName(int, char* text)
{
    text[0] = 0;
}

void EffModule::setEngineCallback(ProcessingClientCallback* callback, int firstId)
{
    engineCallback = callback;
    firstParameterId = firstId;
}

void EffModule::retrigger(bool, double, int) {}

void EffModule::applyPhaseCompensation(XjAudioBuffer&) {}

int EffModule::parameterForRank(int rank, int* index)
{
    // The inner max keeps the bounds in order for a unit without parameters, as std::clamp
    // requires. With 4 parameters, rank 7 becomes 3.
    const int used = std::clamp(rank, 0, std::max(0, std::min(numParams, int(kMaxParameters)) - 1));
    int real = rankedParameterIndex(used, nullptr);
    // When the table answers with an index outside the base store or the unit's count, the rank
    // itself serves as the index.
    if (real < 0 || real >= numParams || real >= kMaxParameters) real = used;
    if (index != nullptr) *index = real;
    return used;
}

int EffModule::rankedParameterIndex(int k, int* extra)
{
    // The unit's own name is the lookup key, and an override must fit it in 255 characters plus
    // the terminator.
    char name[256] = {};
    getEffectName(name);
    return RankingDatabase::instance().lookup(name, k, extra);
}
