#pragma once

#include "effects/models/SampleBlock.h"
#include "effects/models/TEffect.h"
#include "effects/studio/ReverbRebuildFade.h"

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

/**
    The 60 dB decay time in ms of an impulse response, from the slope of its Schroeder curve
    between fromDb and toDb (past the build-up, before the truncated end).
*/
inline double schroederDecayMs (const std::vector<float>& h, double rate, double fromDb = -15.0, double toDb = -45.0)
{
    std::vector<double> energy (h.size() + 1, 0.0);
    for (size_t i = h.size(); i-- > 0;)
        energy[i] = energy[i + 1] + double (h[i]) * double (h[i]);
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    int n = 0;
    for (size_t i = 0; i < h.size(); ++i)
    {
        const double db = 10.0 * std::log10 (energy[i] / energy[0]);
        if (db > fromDb || db < toDb) continue;
        const double t = double (i) / rate;
        sx += t;
        sy += db;
        sxx += t * t;
        sxy += t * db;
        ++n;
    }
    const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
    return -60.0 / slope * 1000.0;
}

/** Two channels of a model's output. */
struct StereoSignal
{
    std::vector<float> left, right;
};

/** Runs a model over whole 32-frame blocks of left (and right, or left again when empty). */
inline StereoSignal renderModel (TEffect& model, const std::vector<float>& left, const std::vector<float>& right = {})
{
    StereoSignal out;
    const size_t blocks = left.size() / kBlockSize;
    out.left.resize (blocks * kBlockSize);
    out.right.resize (blocks * kBlockSize);
    SampleBlock in[2], result[2];
    for (size_t b = 0; b < blocks; ++b)
    {
        in[0].assign (left.data() + b * kBlockSize);
        in[1].assign ((right.empty() ? left : right).data() + b * kBlockSize);
        model.process (result, in, 0);
        for (int i = 0; i < kBlockSize; ++i)
        {
            out.left[b * kBlockSize + size_t (i)] = result[0][i];
            out.right[b * kBlockSize + size_t (i)] = result[1][i];
        }
    }
    return out;
}

/** A unit impulse at frame 0, frames long. */
inline std::vector<float> impulse (size_t frames)
{
    std::vector<float> x (frames, 0.0f);
    x[0] = 1.0f;
    return x;
}

/**
    Plays noise through a model with a rebuild cycle while another thread keeps calling its idle():
    change (round) runs before each of 40 rounds of four passes. Then plays on until the cycle
    rests. Returns whether every output sample was finite.
*/
template <class Model, class Change>
bool playWhileIdleRebuilds (Model& model, Change change)
{
    std::atomic<bool> done {false};
    std::thread idler ([&] {
        while (!done.load())
            model.idle();
    });
    std::vector<float> noise (kBlockSize * 64);
    for (float& v : noise)
        v = nextNoiseSample();
    bool finite = true;
    for (int round = 0; round < 40; ++round)
    {
        change (round);
        for (int i = 0; i < 4; ++i)
        {
            const StereoSignal out = renderModel (model, noise);
            for (size_t k = 0; k < out.left.size(); ++k)
                finite = finite && std::isfinite (out.left[k]) && std::isfinite (out.right[k]);
        }
    }
    done = true;
    idler.join();
    for (int i = 0; i < 400 && model.getRebuildFade().getState() != ReverbRebuildFade::kIdle; ++i)
        renderModel (model, noise);
    return finite;
}
