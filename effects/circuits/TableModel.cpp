/*
 * Filters parameter writes, smooths settings block by block and copies filter designs between
 * sections.
 */
#include "effects/circuits/TableModel.h"

#include <cmath>

float TableModel::setNativeParameter (int index, float native, int convertOnly)
{
    if (index < 0 || index >= numParams || std::isnan (native)) return 0.0f;
    float v = native;
    const float n = params[index].range.toNormalized (v);
    if (convertOnly == 0) applyParameter (index, v, n);
    return n;
}

float SmoothedSetting::step()
{
    // From 0 towards 1 the value runs 0.08, 0.1536 and so on, so the glide time depends on the
    // block rate.
    current += (target - current) * 0.08f;
    if (std::fabs (current) < 1e-6f) current = 0.0f;
    return current;
}

void copySectionDesign (BiquadSection& to, const BiquadSection& from)
{
    // The filter history is left out, so a running section can be retuned without restarting.
    to.fs = from.fs;
    to.b0 = from.b0;
    to.b1 = from.b1;
    to.b2 = from.b2;
    to.a1 = from.a1;
    to.a2 = from.a2;
}

void copySectionDesign (BilinSection& to, const BilinSection& from)
{
    to.fs = from.fs;
    to.b0 = from.b0;
    to.b1 = from.b1;
    to.a1 = from.a1;
}
