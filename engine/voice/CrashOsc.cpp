/*
 * Plays a waveform table without interpolation by stepping a phase through its 4096 entries.
 * startCrashOsc puts the rate, phase and table in place, setFrequency picks the step and the table
 * for a pitch, and generate, generatePulse and render move the same phase on. The constructor
 * starts at 440 Hz, so a table is selected before the first read.
 */
#include "engine/voice/CrashOsc.h"

#include "dsp/SharedRandom.h"
#include "engine/voice/SynthWaveforms.h"

#include <cmath>

namespace
{

constexpr float kTableLength = 4096.0f;

/** Reads a crash table at a phase kept inside 0..4096. */
inline float readAt(const float* table, float p)
{
    const int i = int(p);
    return table[i >= 0 && i < 4096 ? i : 0];
}

} // namespace

CrashOsc::CrashOsc()
{
    startCrashOsc(440.0f, 44100.0f);
}

void CrashOsc::startCrashOsc(float frequencyIn, float sampleRateIn)
{
    sampleRate = sampleRateIn > 0.0f ? sampleRateIn : 44100.0f;
    frequency = baseFrequency = frequencyIn;
    period = sampleRate / frequencyIn;
    resetForStart();
    sampleRateScale = sampleRate / 2048.0f;
    phase = 600.0f + 200.0f * randomUnipolar();
    setFrequency(frequencyIn);
}

void CrashOsc::setFrequency(float x)
{
    float m = x > 0.002f ? x : 0.002f;
    if (!(m < sampleRate)) m = sampleRate; // also catches infinity

    // Only the stored frequency has the 10 Hz floor; the step keeps the lower value, so 1 Hz at 48
    // kHz stores 10 but steps by about 0.085.
    frequency = m > 10.0f ? m : 10.0f;
    increment = m * kTableLength / sampleRate;
    const float index = 2.0f * m;
    // Half-hertz steps index the map: 440 Hz reads entry 880, with the ends held at 1 and 32767.
    tableNumber =
        SynthWaveforms::addresses().frequencyMap()[index >= 32767.0f ? 32767 : (index < 1.0f ? 1 : int(index))];
    currentTable = SynthWaveforms::addresses().crashTable(tableNumber);
}

float CrashOsc::setFrequencyAndTable(float f, int)
{
    setFrequency(f);
    return increment;
}

float CrashOsc::generate()
{
    const float value = readAt(currentTable, phase);
    phase += increment;
    while (phase > kTableLength)
        phase -= kTableLength;
    // A phase of exactly 4096 would read one past the table.
    if (phase >= kTableLength) phase = 0.0f;
    return value;
}

float CrashOsc::generatePulse(float width)
{
    const float a = readAt(currentTable, phase);
    width = width > 0.0f ? (width < 1.0f ? width : 1.0f) : 0.0f;
    // The second read trails by 40.96 to 4055.04 entries, less than a full table, so one wrap is
    // enough; width 0.5 gives 2048, half a table.
    float q = phase - (4014.08f * width + 40.96f);
    while (q < 0.0f)
        q += kTableLength;
    const float b = readAt(currentTable, q);
    phase += increment;
    while (phase > kTableLength)
        phase -= kTableLength;
    if (phase >= kTableLength) phase = 0.0f;
    return a - b;
}

void CrashOsc::render(float* left, float* right, int frames, float, float, float, int, const float*)
{
    for (int k = 0; k < frames; ++k)
        left[k] = generate();
    if (right != left)
        for (int k = 0; k < frames; ++k)
            right[k] = left[k];
}
