/*
 * Filters a stereo block with one of four algorithms, picked anew in each process call. Both
 * channels keep their history in five floats, left and right, and each algorithm gives those slots
 * its own meaning: the ladder uses all five, the resonator slots 1 and 2, the biquads slots 0 to
 * 3. A change of kind does not clear them, so clearState has to run first if the new kind is to
 * start from silence. Coefficients come from the stored cutoffs and resonance at the start of
 * every run of up to kRun samples.
 */
#include "engine/modulation/StereoToneUnit.h"

#include "dsp/DenormalFlush.h"

#include <cmath>

namespace
{

// Longest stretch on one set of coefficients; a call of 70 samples runs as 32, 32 and 6.
constexpr int kRun = 32;

// Holds a cutoff inside 0.0005..0.4995, so setParameters with a = 1 stores 0.5 and the filter runs
// at 0.4995.
inline float clampCutoff(float x)
{
    return x < 0.0005f ? 0.0005f : (x > 0.4995f ? 0.4995f : x);
}

/** The direct-form-I step on a state of x1, x2, y1, y2. */
inline float biquadStep(float* st, float x, float b0, float b1, float b2, float a1, float a2)
{
    // The coefficients are already divided by a0. y has to be taken before the shifts below, which
    // overwrite the older value of each pair first.
    const float y = b0 * x + b1 * st[0] + b2 * st[1] - a1 * st[2] - a2 * st[3];
    st[1] = st[0];
    st[0] = x;
    st[3] = st[2];
    st[2] = y;
    return y;
}

/** The gain of +3 dB on the level fader. */
constexpr float kLadderMakeup = 1.41066f;

} // namespace

void StereoToneUnit::setParameters(float a, float b, float res)
{
    cutoffLeft = a / 2.0f;
    cutoffRight = b / 2.0f;
    resonance = res;
}

void StereoToneUnit::initClip()
{
    // inverseWidth is the reciprocal of kneeEnd minus threshold, 1 / (1.2 - 1.0), and has to
    // change with them.
    clip.threshold = 1.0f;
    clip.negativeThreshold = -1.0f;
    clip.ceiling = 1.1f;
    clip.kneeEnd = 1.2f;
    clip.inverseWidth = 4.9999995f;
    clip.unity = 1.0f;
}

void StereoToneUnit::clearState()
{
    for (int i = 0; i < 5; ++i)
        left[i] = right[i] = 0.0f;
}

void StereoToneUnit::process(int kind, int n, const float* inL, const float* inR, float* outL, float* outR)
{
    for (int i = 0; i < 5; ++i)
    {
        left[i] = flushDenormal(left[i]);
        right[i] = flushDenormal(right[i]);
    }
    switch (kind)
    {
    case 0:
        processLadder(n, inL, inR, outL, outR);
        break;
    case 1:
        processResonator(n, inL, inR, outL, outR);
        break;
    case 2:
    case 3:
        processBiquad(kind == 3, n, inL, inR, outL, outR);
        break;
    default:
        for (int j = 0; j < n; ++j)
        {
            outL[j] += inL[j];
            outR[j] += inR[j];
        }
        break;
    }
}

void StereoToneUnit::processLadder(int n, const float* inL, const float* inR, float* outL, float* outR)
{
    for (int start = 0; start < n; start += kRun)
    {
        const int end = start + kRun < n ? start + kRun : n;
        // Both channels share one feedback gain, Y, taken from the mean cutoff, while p and k
        // follow each channel's own. With L = R = 0.25, q is 0.75, p is 0.4, k is -0.2 and Y is
        // 2.275 times the resonance.
        const float L = clampCutoff(cutoffLeft), R = clampCutoff(cutoffRight), M = resonance;
        const float w = (L + R) / 2.0f, q = 1.0f - w;
        const float p[2] = {L + 0.8f * L * q, R + 0.8f * R * q};
        const float k[2] = {2.0f * p[0] - 1.0f, 2.0f * p[1] - 1.0f};
        const float Y = M * (1.0f + 0.5f * q * (w + 5.6f * q * q));
        const float* in[2] = {inL, inR};
        float* out[2] = {outL, outR};
        float* state[2] = {left, right};
        for (int ch = 0; ch < 2; ++ch)
        {
            float* st = state[ch];
            for (int j = start; j < end; ++j)
            {
                float x = kneeClip(in[ch][j], clip);
                // The feedback is the fourth stage's output of the previous sample, subtracted
                // after the clip, so the clip bounds only the input.
                x = x - st[4] * Y;
                // Each stage needs its previous input and output, so the state is written only
                // after all four are computed. As 1 + k equals 2p, a stage passes a constant input
                // at gain 1.
                const float z1 = (x + st[0]) * p[ch] - st[1] * k[ch];
                const float z2 = (st[1] + z1) * p[ch] - st[2] * k[ch];
                const float z3 = (st[2] + z2) * p[ch] - st[3] * k[ch];
                float z4 = (st[3] + z3) * p[ch] - st[4] * k[ch];
                // The cubic bends the stage output before it is stored, so the feedback is limited
                // too: 1 becomes about 0.833.
                z4 = z4 - z4 * z4 * z4 * 0.166667f;
                st[0] = x;
                st[1] = z1;
                st[2] = z2;
                st[3] = z3;
                st[4] = z4;
                out[ch][j] = z4;
            }
        }
    }
    // The makeup gain is applied outside the loop on the state, so it does not raise the feedback.
    for (int j = 0; j < n; ++j)
    {
        outL[j] *= kLadderMakeup;
        outR[j] *= kLadderMakeup;
    }
}

void StereoToneUnit::processResonator(int n, const float* inL, const float* inR, float* outL, float* outR)
{
    for (int start = 0; start < n; start += kRun)
    {
        const int end = start + kRun < n ? start + kRun : n;
        const float d = 24.0f * resonance + 2.0f;
        const float cut[2] = {clampCutoff(cutoffLeft), clampCutoff(cutoffRight)};
        const float* in[2] = {inL, inR};
        float* out[2] = {outL, outR};
        float* state[2] = {left, right};
        for (int ch = 0; ch < 2; ++ch)
        {
            const float v = 3.14159f * cut[ch];
            // B is the pole radius and v the pole angle. At a cutoff of 0.25, B is about 0.416 at
            // resonance 0 and 0.969 at resonance 1, which rings far longer.
            const float B = 1.0f - v / (1.0f / (v + 1.0f) + d + v - 2.0f);
            const float o = B * B;
            // This value of u gives gain 1 at 0 Hz. It is summed in double because the terms
            // nearly cancel when v is small and B is close to 1.
            const float u = float(double(o) + 1.0 - 2.0 * std::cos(double(v)) * double(B));
            float pos = state[ch][1], vel = state[ch][2];
            for (int j = start; j < end; ++j)
            {
                const float v2 = (in[ch][j] - pos) * u + vel;
                pos = pos + v2;
                vel = o * v2;
                out[ch][j] = pos;
            }
            state[ch][1] = pos;
            state[ch][2] = vel;
        }
    }
}

void StereoToneUnit::processBiquad(bool highPass, int n, const float* inL, const float* inR, float* outL,
                                   float* outR)
{
    for (int start = 0; start < n; start += kRun)
    {
        const int end = start + kRun < n ? start + kRun : n;
        // The biquads take both channels' coefficients from the left cutoff. The upper limit of 3
        // lies below pi, which keeps the sine, and so alpha, positive.
        float w = 6.0f * cutoffLeft;
        w = w < 0.001f ? 0.001f : (w > 3.0f ? 3.0f : w);
        const float s = std::sin(w), c = std::cos(w);
        // This corresponds to a Q of 0.5 at resonance 0, rising at resonance 1 to 6.5 for the
        // low-pass and 12.5 for the high-pass.
        const float alpha = s / ((highPass ? 24.0f : 12.0f) * resonance + 1.0f);
        const float t = 1.0f / (1.0f + alpha);
        float b0, b1, b2;
        if (highPass)
        {
            b0 = b2 = (1.0f + c) / 2.0f * t;
            b1 = -(1.0f + c) * t;
        }
        else
        {
            b1 = (1.0f - c) * t;
            b0 = b2 = b1 / 2.0f;
        }
        const float a1 = -2.0f * c * t, a2 = (1.0f - alpha) * t;
        for (int j = start; j < end; ++j)
        {
            const float y = biquadStep(left, inL[j], b0, b1, b2, a1, a2);
            // Only the output sample is zeroed here; the left state keeps y and the recursion runs
            // on.
            if (highPass && (!std::isnormal(y) || std::fabs(y) > 4.0f))
                outL[j] = 0.0f;
            else
                outL[j] = y;
        }
        float rb0 = b0, rb1 = b1, ra1 = a1, ra2 = a2;
        for (int j = start; j < end; ++j)
        {
            const float y = biquadStep(right, inR[j], rb0, rb1, b2, ra1, ra2);
            if (highPass && std::fabs(y) > 3.0f)
            {
                // A runaway right channel goes silent until the next coefficient computation.
                outR[j] = 0.0f;
                right[0] = right[1] = right[2] = right[3] = 0.0f;
                rb0 = rb1 = ra1 = ra2 = 0.0f;
            }
            else
                outR[j] = y;
        }
    }
}
