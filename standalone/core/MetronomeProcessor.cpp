/*
 * Synthesises one click, resamples it when playback is prepared and writes it into the output at
 * beat positions counted in samples. Each running block first takes over a pending restart or
 * tempo change, then decides whether a beat falls inside it, then copies as much of the click as
 * fits and leaves the rest for the next block. Settings arrive through atomics, while the beat
 * counters are used by the audio callback without locking. Nothing sounds until prepareToPlay has
 * run with a positive rate.
 */
#include "standalone/core/MetronomeProcessor.h"

#include "standalone/core/HostAudioPlayHead.h"

#include <cmath>

namespace
{

/** The output gain is the level step raised by this much. */
constexpr double kClickBoostDb = 5.196;

/** A short decaying 1.8 kHz tone that starts at its peak, quantised to 24 bits as a stored sound would be. */
std::vector<float> makeClickSound()
{
    // The 684 frames last about 15.5 ms, some six decay constants of 2.5 ms, so the tone has
    // fallen to about 0.2 % of its peak where the table ends.
    std::vector<float> click(static_cast<size_t>(MetronomeProcessor::kClickFrames));
    const double rate = MetronomeProcessor::kClickSampleRate;
    for (size_t i = 0; i < click.size(); ++i)
    {
        const double t = static_cast<double>(i) / rate;
        const double value = 0.35 * std::exp(-t / 0.0025) * std::cos(2.0 * juce::MathConstants<double>::pi * 1800.0 * t);
        click[i] = static_cast<float>(std::round(value * 8388607.0) / 8388607.0);
    }
    return click;
}

} // namespace

MetronomeProcessor::MetronomeProcessor()
    : HostInternalProcessor("Metronome", stereoBuses(false, true), false, false),
      gain(static_cast<float>(std::pow(10.0, kClickBoostDb / 20.0)))
{
}

const std::vector<float>& MetronomeProcessor::getClickSound()
{
    // Built on the first call and shared by all instances; prepareToPlay makes that call, so
    // processBlock only reads its own resampled copy.
    static const std::vector<float> click = makeClickSound();
    return click;
}

void MetronomeProcessor::prepareToPlay(double rate, int)
{
    sampleRate.store(rate);
    prepared = false;
    if (rate <= 0.0) return;
    // The click at the device rate, by linear interpolation; at its own rate it is copied as it is.
    const auto& click = getClickSound();
    const double step = kClickSampleRate / rate;
    // At 48 kHz the step is 0.91875, so 684 stored frames become ceil(744.49) = 745.
    const auto frames = static_cast<size_t>(std::ceil(static_cast<double>(click.size()) / step));
    renderedClick.assign(frames, 0.0f);
    for (size_t i = 0; i < frames; ++i)
    {
        const double position = static_cast<double>(i) * step;
        const auto index = static_cast<size_t>(position);
        const double fraction = position - static_cast<double>(index);
        const float a = index < click.size() ? click[index] : 0.0f;
        // Past the last stored frame the neighbour counts as zero, so the interpolation runs out
        // towards silence instead of reading beyond the table.
        const float b = index + 1 < click.size() ? click[index + 1] : 0.0f;
        renderedClick[i] = static_cast<float>(a + (b - a) * fraction);
    }
    // A position at the end means no click is pending, so nothing sounds before the next beat.
    clickPosition = renderedClick.size();
    prepared = true;
}

void MetronomeProcessor::releaseResources()
{
    // A zero rate makes processBlock return right after clearing the buffer.
    sampleRate.store(0.0);
}

//==============================================================================
void MetronomeProcessor::setTempo(double bpm)
{
    // The tempo is a divisor in processBlock, so zero, negative and non-finite values are dropped
    // and the previous tempo stays.
    if (!std::isfinite(bpm) || bpm <= 0.0) return;
    // The value goes in before the flag, so a block that sees the flag reads this tempo or a newer
    // one.
    pendingTempo.store(bpm);
    tempoChanged.store(true);
}

void MetronomeProcessor::setEnabled(bool on)
{
    // Set before enabled, so the first block that finds the metronome on also finds the restart.
    if (on) restartPending.store(true);
    enabled.store(on);
}

float MetronomeProcessor::gainForVolume(float volume)
{
    static constexpr struct
    {
        double above;
        double stepDb;
    } kSteps[] = {{0.99, 0.0}, {0.89, -1.5}, {0.79, -3.0}, {0.69, -6.0}, {0.59, -9.0},
                  {0.49, -12.0}, {0.39, -15.0}, {0.29, -18.0}, {0.19, -24.0}};
    // The thresholds sit just below the tenths, so float rounding of 0.9 still picks its own step.
    // A volume of 0.5 passes 0.49: -12 + 5.196 = -6.804 dB, a gain of about 0.457. Zero selects
    // -36 dB, which is quiet but not silent.
    const auto v = static_cast<double>(volume);
    double stepDb = -36.0;
    for (const auto& step : kSteps)
        if (v > step.above)
        {
            stepDb = step.stepDb;
            break;
        }
    return static_cast<float>(std::pow(10.0, (stepDb + kClickBoostDb) / 20.0));
}

void MetronomeProcessor::setVolume(float volume)
{
    gain.store(gainForVolume(volume));
}

//==============================================================================
void MetronomeProcessor::advance(int samples)
{
    sampleCount += samples;
    if (hostPlayHead != nullptr) hostPlayHead->setMetronomePosition(sampleCount, sampleRate.load(), tempo);
}

void MetronomeProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    buffer.clear();
    const int n = buffer.getNumSamples();
    const double rate = sampleRate.load();
    // Returning before the flags are read keeps a restart or tempo change pending until the
    // metronome can run.
    if (!prepared || !enabled.load() || n == 0 || rate <= 0.0) return;

    if (restartPending.exchange(false))
    {
        samplesSinceClick = -1;
        sampleCount = 0;
    }
    if (tempoChanged.exchange(false))
    {
        const double next = pendingTempo.load();
        if (next != tempo)
        {
            tempo = next;
            resetCountAtNextBeat = true;
        }
    }
    // One click per quarter note, every click the same.
    const auto samplesPerBeat = juce::jmax<int64_t>(1, static_cast<int64_t>(60.0 / tempo * rate));

    int start = 0;
    if (samplesSinceClick < 0)
    {
        // A fresh start already counts from this click, whatever the tempo.
        resetCountAtNextBeat = false;
        clickPosition = 0;
        samplesSinceClick = n;
        beatFlag.fetch_xor(1);
        advance(n);
    }
    else if (samplesSinceClick + n > samplesPerBeat)
    {
        // At 120 bpm and 44.1 kHz a beat is 22050 samples. With 512-sample blocks, 22016 have
        // passed after 43 blocks, so the click starts at 34 and 478 samples count towards the next
        // beat. After a jump to a faster tempo the difference can be negative, and the click then
        // starts at 0.
        start = static_cast<int>(juce::jlimit<int64_t>(0, n - 1, samplesPerBeat - samplesSinceClick));
        clickPosition = 0;
        samplesSinceClick = n - start;
        beatFlag.fetch_xor(1);
        if (resetCountAtNextBeat)
        {
            // After a tempo change the position counts from the first click at the new tempo.
            resetCountAtNextBeat = false;
            sampleCount = 0;
            advance(n - start);
        }
        else
        {
            advance(n);
        }
    }
    else
    {
        samplesSinceClick += n;
        advance(n);
    }

    // The click (or the rest of the last one) from start on; silence elsewhere.
    const size_t available = renderedClick.size() - juce::jmin(clickPosition, renderedClick.size());
    // At 44.1 kHz a click starting a 512-sample block plays 512 frames now and the other 172 in
    // the next block.
    const int frames = static_cast<int>(juce::jmin<size_t>(available, static_cast<size_t>(n - start)));
    if (frames <= 0 || buffer.getNumChannels() == 0) return;
    const float level = gain.load();
    float* left = buffer.getWritePointer(0);
    juce::FloatVectorOperations::copyWithMultiply(left + start, renderedClick.data() + clickPosition, level, frames);
    clickPosition += static_cast<size_t>(frames);
    for (int channel = 1; channel < buffer.getNumChannels(); ++channel)
        buffer.copyFrom(channel, start, left + start, frames);
}
