#pragma once

#include <cstdint>
#include <memory>

/**
    A raised-sine LFO read from a 4096-entry wavetable with linear interpolation, driven by a
    fixed-point phase of 2^24 units per cycle (bits 12..23 index the table, bits 0..11 are the
    fraction), so that it wraps without floating-point drift. The owner reads it per sample
    with nextValue().
*/
class CWavetableFPOsc
{
public:
    static constexpr int kTableSize = 4096;
    static constexpr uint32_t kUnitsPerCycle = 1u << 24;

    CWavetableFPOsc();
    virtual ~CWavetableFPOsc() = default;

    /** Phase units per sample per Hz follow the rate (ignored unless positive). */
    void setSampleRate(float fs);
    /** increment = trunc(hz x units per Hz), truncated in 64 bits and kept as its low 32. */
    void setFrequency(float hz);
    /** phase = base + trunc(x x 2^23): x = 1 puts the oscillator half a cycle ahead of base. */
    void setPhase(uint32_t base, float x);
    void resetPhase() { phase = 0; }

    /** The value (0..1) at the current phase, then one step. */
    float nextValue()
    {
        const uint32_t i = (phase >> 12) & (kTableSize - 1);
        const float v = fracTable[phase & (kTableSize - 1)] * diffTable[i] + sineTable[i];
        phase += uint32_t(increment);
        return v;
    }

    uint32_t getPhase() const { return phase; }
    int32_t getIncrement() const { return increment; }
    float getUnitsPerHz() const { return unitsPerHz; }

private:
    void fillTables();

    std::unique_ptr<float[]> sineTable;
    std::unique_ptr<float[]> diffTable;
    std::unique_ptr<float[]> fracTable;
    float unitsPerHz = float(kUnitsPerCycle) / 44100.0f;
    uint32_t phase = 0;
    int32_t increment = 0;
};
