/*
 * Runs the block cycle shared by the self-contained units: copy the dry input, let the derived
 * unit render its wet signal into the outputs, mix the two, then pass the result to the unit once
 * more. Derived units list their smoothers through addSmoother, and setSampleRate later gives
 * these their rate along with the unit's own buffers. Until a valid rate has come, blocks pass
 * through unprocessed.
 */
#include "effects/composite/DizurezezUnit.h"

#include <algorithm>
#include <cmath>
#include <cstring>

DizurezezUnit::DizurezezUnit(const DizurezezDescription& d) : DescribedUnit(d) {}

void DizurezezUnit::addSmoother(FrameSmoother& smoother)
{
    // A smoother past the sixth is dropped silently and gets neither rate nor reset.
    if (smootherCount < kMaxSmoothers) smoothers[smootherCount++] = &smoother;
}

void DizurezezUnit::setSampleRate(float hz)
{
    // Written as a negation so that NaN is refused too.
    if (!(hz > 0.0f) || !std::isfinite(hz)) return;
    EffModule::setSampleRate(hz);
    prepare(hz);
    for (int i = 0; i < smootherCount; ++i)
        smoothers[i]->setSampleRate(hz);
    // Has to be set before reset, which clears the signal only in a prepared unit.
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
    DescribedUnit::process(in, out, frames);
}

void DizurezezUnit::processChunk(float* const* in, float* const* out, int frames)
{
    const bool stereo = in[1] != nullptr;
    const float* channels[2] = {in[0], stereo ? in[1] : in[0]};
    dry.copyFromChannels(channels, 2, frames);
    beginBlock(frames);
    render(dry.left(), stereo ? dry.right() : nullptr, out[0], stereo ? out[1] : nullptr, frames);
    // The mixer wants two wet channels, so a mono block lends it a spare one whose content is not
    // used.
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
