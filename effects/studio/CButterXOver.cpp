/*
 * Runs a first-order and a second-order all-pass in parallel and mixes them with weights that set
 * the low-pass/high-pass blend. build() must fill the table for the sample rate before process()
 * reads it. process() then walks glide toward its target, loading new coefficients whenever the
 * index changes.
 */
#include "effects/studio/CButterXOver.h"

#include <cmath>

void CButterXOverTable::build(float fs)
{
    const double top = fs > 44101.0f ? 220.4 : (0.5 * double(fs) - 10.0) * 0.01;
    const double r = std::pow(top, 1.0 / 1024.0);
    auto design = [&](int k, double f) {
        const double d = std::tan(f * 6.283185306 / double(fs) * 0.5);
        const double e = 1.0 / (1.0 + d + d * d);
        allpass1[k] = float((d - 1.0) / (d + 1.0));
        h[k] = float((1.0 - d + d * d) * e);
        l[k] = float((2.0 * d * d - 2.0) * e);
    };
    for (int k = 0; k < kSize - 1; ++k)
    {
        const double f = 100.0 * std::pow(r, double(k));
        design(k, f);
        frequency[k] = float(f);
    }
    design(kSize - 1, 0.5 * double(fs) - 10.0);
    frequency[kSize - 1] = float(100.0 * std::pow(r, double(kSize - 1)));
}

void CButterXOver::setType(float x)
{
    // The constant 0.5187 is 0.5 / tanh(2), so x = 0 and 1 land on angles 0 and pi/2. At x = 0.5
    // both gains are 0.495, weightSecond is 0 and only the first-order all-pass is heard.
    const double theta = (std::tanh(4.0 * double(x) - 2.0) * 0.5186573603637741 + 0.5) * 1.570796;
    const float s = float(0.7 * std::sin(theta));
    const float c = float(0.7 * std::cos(theta));
    weightFirst = (s + c) * 0.5f;
    weightSecond = (c - s) * 0.5f;
}

void CButterXOver::load(const CButterXOverTable& table, int index)
{
    first.setAllPass(table.allpass1[index]);
    second.b0 = table.h[index];
    second.b1 = table.l[index];
    second.b2 = 1.0f;
    second.a1 = -table.l[index];
    second.a2 = -table.h[index];
}

void CButterXOver::process(const CButterXOverTable& table, const float* src, float* dst, int target, int n)
{
    target = target < 0 ? 0 : (target > CButterXOverTable::kSize - 1 ? CButterXOverTable::kSize - 1 : target);
    int index = glide >> 2;
    load(table, index);
    const int direction = index < target ? 1 : -1;
    for (int i = 0; i < n; ++i)
    {
        const float x = src[i];
        dst[i] = first.processSample(x) * weightFirst + second.processSample(x) * weightSecond;
        if (index != target)
        {
            // Going down from 4092 the index changes on the first frame (4091 >> 2 = 1022); going
            // up from 4 x index takes four.
            glide += direction;
            if ((glide >> 2) != index) load(table, index = glide >> 2);
        }
    }
}

void CButterXOver::reset()
{
    first.clearState();
    second.clearState();
}
