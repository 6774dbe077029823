#pragma once

#include "effects/models/SmoothingRecords.h"
#include "effects/rack/EffModule.h"
#include "effects/studio/AmbiencePrograms.h"
#include "effects/studio/CrossfadePredelay.h"
#include "effects/studio/FdnPlanner.h"
#include "effects/studio/FdnWorker.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

/**
    The algorithmic reverb unit: a feedback-delay network with its decay planner, a
    predelay behind it, a low and a high shelf on the wet signal, and a dry/wet mix with an
    adjustable stereo width. The network sleeps while the input has been silent longer than
    the tail lasts.

    The network's memory is allocated once, when the unit is built; a rate change only lays
    the network out anew. Parameter changes and resets are stored and carried out by the next
    block, so they never compete with a running one; the audio thread only tries the unit's
    lock (a busy block passes the dry signal), so no thread waits on another.
*/
class Ambience : public EffModule
{
public:
    static constexpr int kParameters = 15;

    /** development: the variant that never resets itself on invalid output and runs without ramps. */
    explicit Ambience(bool development = false);
    ~Ambience() override;

    using EffModule::process;
    void process(float* const* in, float* const* out, int frames) override;
    /** A new rate (finite, above 0) re-lays the network at the next reset. */
    void setSampleRate(float hz) override;
    /** At the next block: re-applies the parameters and empties the network and predelay. */
    void reset() override;
    void setParameter(int index, float value) override;
    float getParameter(int index) const override;
    void getParameterDisplay(int index, char* text, float value) override;
    void getParameterLabel(int index, char* text) override;
    bool getEffectName(char* text) override;
    void getParameterName(int index, char* text) override;
    unsigned char* getTailFlag() override { return &tailFlag; }

    /** Registry answers: 2 (switch) for "Hold", else 0. */
    static int paramKind(int k);
    /** Registry answers: the values of the first program. */
    static float paramDefault(int k);

    /** False when the network's memory could not be allocated: the unit is then silent. */
    bool hasNetwork() const { return worker != nullptr; }
    /** True while the network and its run-out are awake. */
    bool isAwake() const { return runOutCountdown > 0.0f; }
    /** How often the unit rebuilt itself after invalid network output. */
    int getSelfResets() const { return selfResets; }

private:
    static constexpr int kChunk = 64;
    static constexpr float kGlideScale = 16777216.0f;

    /** A shelf's coefficients at one point of its glide. */
    struct ShelfCoefficients
    {
        float pole, zero, gain;
    };
    struct Shelf
    {
        FirstOrderShelf target;
        ParameterGlide glide;
        float state[2] = {};
        void startGlide(int steps);
        bool isGliding() const { return glide.stepsRemaining > 0; }
        /** The coefficients where the glide now stands. */
        ShelfCoefficients coefficients() const;
        /** One sample of channel c through coefficients k. */
        float run(int c, float x, const ShelfCoefficients& k);
    };

    float value(int index) const;
    void applyPending();
    void resetLocked();
    void applyParameter(int index, float x);
    void updateWetSplit();
    void processChunk(const float* inL, const float* inR, float* outL, float* outR, int frames, bool& safe);
    void passDry(float* const* in, float* const* out, int frames);

    const bool development;
    AmbienceProgramBank bank;
    std::mutex lock;
    std::atomic<uint32_t> dirty{0};
    std::atomic<bool> resetPending{false};
    std::atomic<bool> rateChanged{true};

    std::unique_ptr<WorkerFpuWithSsePrefetch> worker;
    ClickFreePlanner planner;
    CrossfadePredelay predelay;
    /** Set by the first reset that found the network's memory. */
    std::atomic<bool> started{false};
    float engineRate = 44100.0f;

    Shelf lowShelf, highShelf;
    float dryGain = 0.0f, dryTarget = 0.0f;
    float directGain = 0.0f, directTarget = 0.0f;
    float crossGain = 0.0f, crossTarget = 0.0f;
    float wetLevel = 0.0f;
    float gainCoefficient = 0.0f;

    float runOutCountdown = -1.0f, networkCountdown = -1.0f;
    float runOutDuration = 1.0f, networkDuration = 1.0f;
    bool hold = false;
    int selfResets = 0;
    unsigned char tailFlag = 0;

    float inBuffer[2][kChunk] = {};
    float netBuffer[2][kChunk] = {};
    /** The right output of a one-channel call. */
    float monoScratch[kChunk] = {};
};

/** The same reverb with its development flag set: it keeps running after invalid output. */
class EffDEVProVerb : public Ambience
{
public:
    EffDEVProVerb() : Ambience(true) {}
};
