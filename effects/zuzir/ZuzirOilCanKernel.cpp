/*
 * Runs a two-channel echo in which a head travels round a circular buffer at a variable speed, so
 * the echo time is the loop length divided by that speed. setParameter turns knob positions into
 * the derived numbers that process uses, and a tone or rate change goes through updateTone. In
 * process the old value is read first, fed back into the cells being written and only then sent
 * through drive and tone, so those two stages do not build up over the repeats. Loop, head and
 * filter states are separate per channel, while the flutter phase and the drive stage are shared.
 */
#include "effects/zuzir/ZuzirOilCanKernel.h"

#include <cmath>

namespace
{
constexpr float kOffset = kZuzirDenormalOffset;

// Rounds to the nearest whole rate; a non-finite rate, or a result outside 1 to 1000000, falls
// back to 44100.
int roundedRate(float rate)
{
    const double r = std::isfinite(rate) ? std::floor(double(rate) + 0.5) : 0.0;
    return r >= 1.0 && r <= 1.0e6 ? int(r) : 44100;
}
} // namespace

COilCan::COilCan(int rate) : table(zuzir::raisedCosineTable())
{
    fs = rate > 0 ? rate : 44100;
    for (int c = 0; c < 2; ++c)
    {
        loop[c].resize(4 * fs);
        loopLength[c] = 4 * fs;
    }
    updateTone();
}

void COilCan::setSampleRate(float rate)
{
    const int r = roundedRate(rate);
    // A loop of length 0 goes through resize again even when the rate has not changed.
    if (r == fs && loop[0].length > 0 && loop[1].length > 0) return;
    for (int c = 0; c < 2; ++c)
    {
        loop[c].resize(4 * r);
        loopLength[c] = 4 * r;
        // A head that lies beyond the end of a shorter loop restarts at cell 0.
        if (head[c] >= 4.0 * r) head[c] = 0.0;
    }
    fs = r;
    updateTone();
}

void COilCan::updateTone()
{
    // The feedback keeps the resonance of the reference rate; the coefficient keeps the corner.
    toneCoefficient = zuzirRateScaledCoefficient(tone, fs);
    // tone stays between 0.1 and about 0.9, so the divisor cannot reach zero; the result runs from
    // about 0.21 to 1.1.
    toneFeedback = 0.1f / (1.0f - tone) + 0.1f;
}

void COilCan::clear()
{
    for (int c = 0; c < 2; ++c)
    {
        loop[c].clear();
        toneF[c] = toneG[c] = 0.0f;
        hpQuantised[c] = hpOutput[c] = 0.0f;
        previous[c] = 0.0f;
    }
    drive.envelope = 0.0f;
}

void COilCan::setParameter(int k, float x)
{
    x = zuzirClamp01(x);
    switch (k)
    {
    case 0:
        speedSetting = x;
        // Speed falls as x rises: x = 0.25 gives 7.75 cells per sample, while getParameter reports
        // 3.25. On a four-second loop, speed 10 repeats after 0.4 s and speed 1 after 4 s, flutter
        // aside.
        baseSpeed = 10.0f - 9.0f * x;
        break;
    case 1:
        tone = 0.1f + 0.79999995f * x;
        updateTone();
        break;
    case 2:
        feedback = 0.95f * x;
        break;
    case 3:
        mode = x;
        break;
    case 4:
        flutterRate = 0.01f + 0.99f * x;
        break;
    case 5:
        flutterAmount = 0.01f + 0.25f * x;
        break;
    case 6:
        width = x;
        break;
    case 7:
        drive.set(x);
        break;
    case 8:
        // x = 0.5 gives 7.5 bits; x = 1 gives 32, at which process skips the reducer.
        bitDepth = 4.0f + 28.0f * x * x * x;
        bitScale = float(std::pow(2.0, double(bitDepth)));
        break;
    case 9:
        freeze = x > 0.5f ? 1.0f : 0.0f;
        break;
    default:
        break;
    }
}

float COilCan::getParameter(int k) const
{
    switch (k)
    {
    case 0:
        return 1.0f + 9.0f * speedSetting;
    case 1:
        return tone;
    case 2:
        return feedback;
    case 3:
        return mode;
    case 4:
        return flutterRate;
    case 5:
        return flutterAmount;
    case 6:
        return width;
    case 7:
        return drive.drive;
    case 8:
        return bitDepth;
    case 9:
        return freeze;
    default:
        return 0.0f;
    }
}

// At 44100 the modes give 176400, 88200, 44100 and 22050 cells. The buffers stay allocated for
// four seconds, so changing mode needs no new memory.
int COilCan::loopLengthForMode() const
{
    switch (int(mode * 3.0f))
    {
    case 0:
        return 4 * fs;
    case 1:
        return 2 * fs;
    case 2:
        return fs;
    default:
        return (4 * fs) / 8;
    }
}

float COilCan::process(int ch, float x)
{
    ch &= 1;
    float* buffer = loop[ch].samples;
    if (buffer == nullptr) return 0.0f;

    const bool frozen = freeze == 1.0f;
    const float u = frozen ? 0.0f : x + kOffset;
    const float loopGain = frozen ? 1.0f : feedback;

    // Flutter: shared by both channels, advanced by every call.
    flutterPhase += flutterRate / float(fs / 6);
    // With two channels the phase moves twice per frame: at 44100 the step is flutterRate / 7350,
    // so a rate of 1 makes 12 cycles a second in stereo and 6 in mono.
    if (flutterPhase >= 1.0f) flutterPhase = 0.0f;
    flutter = zuzirLfoValue(table, flutterPhase, flutterAmount);

    const double position = head[ch];
    const double f = std::floor(position);
    const int L = loopLength[ch] = loopLengthForMode();

    // Slow DC block, then the bit reducer.
    const float k = 0.9999999f;
    const float uu = u + kOffset;
    const float h = k * hpOutput[ch] + uu - hpQuantised[ch];
    float q = h;
    if (bitDepth < 32.0f) q = float(std::floor(double(h * bitScale)) / double(bitScale));
    hpQuantised[ch] = q;
    hpOutput[ch] = k * h + q - uu;
    const float v = hpOutput[ch];

    // Read just ahead of the writing head.
    const long long fi = (long long)f;
    // These reads must come before the write below, which at speeds above 1 can overwrite the same
    // cells. The index wraps: with L = 22050 and position 22048.5, the result is midway between
    // cells 22049 and 0.
    const float r1 = buffer[(fi + 1) % L];
    const float r2 = buffer[(fi + 2) % L];
    float A = float(double(r1) + (double(r2) - double(r1)) * (position - f) + double(kOffset));

    // At width 0 the right channel gets the left one's flutter; at width 1 it gets 1 - flutter, so
    // 0.2 on the left becomes 0.8 on the right.
    const float speed =
        ch == 0 ? baseSpeed + flutter
                : baseSpeed + float(double(width) * width * width * (1.0 - 2.0 * flutter) + flutter);
    double next = position + double(speed);

    // Every cell the head passes in this sample gets the same value.
    const float fed = A * loopGain;
    // From position 100 at speed 10, next is 110 and the divisor 11, so cells 100 to 109 all
    // receive the previous input moved one eleventh of the way to the new one, plus the feedback.
    const double cell = (double(v) - previous[ch]) / (next - f + 1.0) + previous[ch] + double(fed);
    for (long long n = fi; n < (long long)next; ++n)
        buffer[n % L] = float(cell);
    previous[ch] = v;
    // A switch to a shorter mode can leave the head several loop lengths too far, so one
    // subtraction may not be enough.
    while (next >= double(L))
        next -= double(L);
    head[ch] = next;

    A += kOffset;
    if (drive.isActive()) A = drive.process(A);

    const float c = toneCoefficient;
    const float fb = toneFeedback;
    float& F = toneF[ch];
    float& G = toneG[ch];
    // F uses G from the previous sample, and G then uses the new F; swapping the two lines changes
    // the filter's response.
    F = F + c * ((A - F) + fb * (F - G)) + kOffset;
    G = G + c * (F - G) + kOffset;
    return G + kOffset;
}
