/*
 * Shifts pitch by writing the input into a ring buffer and reading it back with moving heads whose
 * windowed outputs are summed. setParameter stores plain targets; render smooths pitch and
 * feedback into per-frame values and gives the same values to both channels. Each Channel keeps
 * its own buffer, head phases and last output, and must be prepared before it processes.
 */
#include "effects/composite/PitchShifter.h"

#include <algorithm>

namespace
{
const char* const kQualityItems[] = {"Vintage", "Modern", nullptr};

const DizurezezParam kParams[] = {
    {"Mix", 0, 1.0f, "%"},
    {"Pitch", 0, 0.5f, "semis"},
    {"Feedback", 0, 0.0f, "%"},
    {"Quality", 1, 1.0f, "", kQualityItems},
};
const DizurezezDescription kDescription{"Dizurezez Pitch Shifter", 4, kParams};

const ParamRange kPitchRange{0, -24.0f, 24.0f};
} // namespace

const DizurezezDescription& EffDizurezezPitchShifter::description()
{
    return kDescription;
}

EffDizurezezPitchShifter::EffDizurezezPitchShifter() : DizurezezUnit(kDescription)
{
    addSmoother(pitchSmoother);
    addSmoother(feedbackSmoother);
    applyDefaults();
}

void EffDizurezezPitchShifter::setParameter(int index, float value)
{
    EffModule::setParameter(index, value);
    const float x = getParameter(index);
    switch (index)
    {
        case 0: mixer.setMix(x); break;
        case 1: pitch = kPitchRange.toNative(x); break;
        case 2: feedback = x; break;
        case 3: cubic = x > 0.01f; break;
        default: break;
    }
}

bool EffDizurezezPitchShifter::displayText(int index, float x, char* text)
{
    switch (index)
    {
        case 1: formatFixed(text, kPitchRange.toNative(x), 2); return true;
        case 3: return false;
        default: formatFixed(text, x * 100.0, 2); return true;
    }
}

int EffDizurezezPitchShifter::getTailKind() const
{
    return getParameter(2) > 0.75f ? 2 : 1;
}

void EffDizurezezPitchShifter::prepare(float rate)
{
    left.prepare(rate);
    right.prepare(rate);
}

void EffDizurezezPitchShifter::clearSignal()
{
    left.clear();
    right.clear();
}

void EffDizurezezPitchShifter::render(const float* dryLeft, const float* dryRight, float* outLeft, float* outRight,
                                      int frames)
{
    const float* pitches = pitchSmoother.fill(pitch, frames);
    const float* feedbacks = feedbackSmoother.fill(feedback, frames);
    left.process(dryLeft, pitches, feedbacks, cubic, outLeft, frames);
    // outRight is null for mono output; the right channel's buffer and heads then stand still.
    if (outRight != nullptr) right.process(dryRight, pitches, feedbacks, cubic, outRight, frames);
}

void EffDizurezezPitchShifter::Channel::prepare(float rate)
{
    // At 44100 Hz this gives 3307 samples. The minimum of 4 keeps the buffer usable at very low
    // rates.
    length = std::max(4, int(0.075f * rate));
    buffer.assign(size_t(length), 0.0f);
    clear();
}

void EffDizurezezPitchShifter::Channel::clear()
{
    std::fill(buffer.begin(), buffer.end(), 0.0f);
    writeIndex = 0;
    lastOutput = 0.0f;
    for (int v = 0; v < kVoices; ++v)
    {
        phase[v] = 0.0f;
        // Spreads the heads evenly: with two voices they start at 0 and at half the buffer.
        startOffset[v] = float(v) * float(length) / float(kVoices);
    }
}

void EffDizurezezPitchShifter::Channel::process(const float* input, const float* pitch, const float* feedback,
                                                bool cubic, float* output, int frames)
{
    const float l = float(length);
    for (int n = 0; n < frames; ++n)
    {
        // The feedback takes the sum from the frame before, since this frame's heads have not been
        // read yet.
        buffer[size_t(writeIndex)] = input[n] + feedback[n] * lastOutput;
        if (++writeIndex == length) writeIndex = 0;
        const float ratio = std::exp2(pitch[n] / 12.0f);
        float sum = 0.0f;
        for (int v = 0; v < kVoices; ++v)
        {
            float pos = phase[v] + startOffset[v];
            if (pos >= l) pos -= l;
            const float s = fractionalRead(buffer.data(), length, pos, cubic);
            // The head's distance behind the write position as a fraction of the buffer, wrapped
            // into 0 to 1. The window is zero at both ends, which hides the jump where a head
            // meets the write position. The two heads lie 0.5 apart, so their squared weights add
            // up to 1: at 0.25 and 0.75 each weighs one half.
            float x = (float(writeIndex) - pos) / l;
            if (x < 0.0f) x += 1.0f;
            const float w = SineTable::sine(0.5 * double(x));
            sum += w * w * s;
            phase[v] += ratio;
            // One subtraction is enough while the ratio is no larger than the buffer: 24 semitones
            // give a ratio of 4, the minimum length.
            if (phase[v] >= l) phase[v] -= l;
            else if (phase[v] < 0.0f) phase[v] += l;
        }
        output[n] = lastOutput = sum;
    }
}
