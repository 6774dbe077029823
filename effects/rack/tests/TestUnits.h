#pragma once

#include "effects/rack/EffModule.h"
#include "dsp/XjAudioBuffer.h"

#include <atomic>
#include <cmath>
#include <cstdio>

/**
    A unit that multiplies its input by 1 + parameter 0 and counts what the rack
    asks of it. Its live-instance count and a marker that its destructor clears
    show a unit used or counted after it was freed.
*/
class ScalingUnit : public EffModule
{
public:
    static inline std::atomic<int> live{0};
    static inline std::atomic<int> deadUse{0};

    explicit ScalingUnit(int typeId = 0) : EffModule(kMaxParameters), type(typeId) { ++live; }
    ~ScalingUnit() override
    {
        marker = 0;
        --live;
    }

    void processBuffers(XjAudioBuffer& block) override
    {
        if (marker != kAlive) ++deadUse;
        const float gain = 1.0f + values[0];
        for (float* channel : {block.left(), block.right()})
            for (uint32_t i = 0; i < block.frameCount; ++i)
                channel[i] *= gain;
        ++blocks;
    }
    void reset() override { ++resets; }
    void setTempo(float bpm) override
    {
        EffModule::setTempo(bpm);
        ++tempoCalls;
    }
    float getTempo() const { return tempo; }
    bool getEffectName(char* text) override
    {
        std::snprintf(text, 64, "Scaler%d", type);
        return true;
    }
    void getParameterName(int k, char* text) override { std::snprintf(text, 32, "Gain%d", k); }
    void getParameterLabel(int k, char* text) override { std::snprintf(text, 32, "%s", k == 0 ? "x" : ""); }
    unsigned char* getTailFlag() override { return withTailFlag ? &tailFlag : nullptr; }
    /** Its meter reads parameter 1. */
    float getMeterValue() override { return values[1]; }

    int type;
    int resets = 0;
    int tempoCalls = 0;
    std::atomic<int> blocks{0};
    bool withTailFlag = false;
    unsigned char tailFlag = 0;

private:
    static constexpr int kAlive = 0x5eed;
    volatile int marker = kAlive;
};

/**
    A unit that adds to its input a running sum of everything it heard (scaled by 0): a value that is
    not finite stays in the sum, and in its output, until a reset. It notes when two threads are inside
    it at once.
*/
class LatchingUnit : public EffModule
{
public:
    static inline std::atomic<int> overlaps{0};

    LatchingUnit() : EffModule(kMaxParameters) {}

    void processBuffers(XjAudioBuffer& block) override
    {
        Entry entry(*this);
        if (poisonNext) sum = std::nanf("");
        poisonNext = false;
        for (float* channel : {block.left(), block.right()})
            for (uint32_t i = 0; i < block.frameCount; ++i)
            {
                sum += channel[i];
                channel[i] = channel[i] * (1.0f + values[0]) + sum * 0.0f;
            }
    }
    void setParameter(int k, float value) override
    {
        Entry entry(*this);
        EffModule::setParameter(k, value);
    }
    void setTempo(float bpm) override
    {
        Entry entry(*this);
        EffModule::setTempo(bpm);
    }
    void reset() override
    {
        Entry entry(*this);
        sum = 0.0f;
    }

    /** The next block turns the sum, and every output after it, into NaN. */
    bool poisonNext = false;

private:
    struct Entry
    {
        explicit Entry(LatchingUnit& u) : unit(u)
        {
            if (unit.inside.fetch_add(1) != 0) ++overlaps;
        }
        ~Entry() { unit.inside.fetch_sub(1); }
        LatchingUnit& unit;
    };
    std::atomic<int> inside{0};
    float sum = 0.0f;
};

