#pragma once

#include "content/samples/SampleFileSpigotClone.h"
#include "dsp/XjAudioBuffer.h"
#include "foundation/XjString.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

class TuningTable;

/** One tone wheel's sample stream: renders frames of the wheel into two channels. */
class TonewheelWheelReader
{
public:
    virtual ~TonewheelWheelReader() = default;
    /** Writes frames samples (overwriting, gain 1) into left and right (which may be the same). */
    virtual void render(float* left, float* right, int frames) = 0;
};

/** A wheel played from a multisample's stream at the wheel's pitch. */
class SpigotWheelReader : public TonewheelWheelReader
{
public:
    /** Attaches at once; isAttached tells whether the stream took the reader. */
    SpigotWheelReader(SampleFileSpigot* stream, float frequency, float sampleRate);
    bool isAttached() const { return reader.getSpigot() != nullptr; }
    void render(float* left, float* right, int frames) override;

private:
    SampleFileSpigotClone reader;
};

/** The tone-wheel cache of one layer: 91 wheel streams at the pitches of keys 24..114,
    rendered once per sub-block for all organ notes together. build and clear run on
    loader threads and wait for the busy flag; advAll and getWheelBlock run on the audio
    thread and never wait. */
class TSSC
{
public:
    static constexpr int kWheels = 91;
    static constexpr int kFirstKey = 24;

    /** Creates a reader for key k at frequency f, or null when the multisample has no zone there. */
    using ReaderFactory = std::function<TonewheelWheelReader*(int key, float frequency, float sampleRate)>;

    TSSC();
    ~TSSC();
    TSSC(const TSSC&) = delete;
    TSSC& operator=(const TSSC&) = delete;

    /** Builds the wheels of a multisample (rebuilt only when its name changed). An empty
        name only stores the tuning table. */
    void build(const char* multisampleName, const ReaderFactory& createReader, float sampleRate,
               const TuningTable* tuningIn);
    /** Releases every wheel. */
    void clear();
    /** Renders every active wheel into its block; while busy, renders nothing and counts
        the missed sub-block (the audio thread writes no log). */
    void advAll(int frames);
    /** Wheel 0..90 of a frequency; keys outside 24..114 fold by octaves into the range. */
    int wheelForFrequency(float frequency) const;
    /** Marks wheel w (limited to 90) active and copies its block into `into` while holding
        the busy flag; 0 when busy, not built or the wheel has no block. */
    int getWheelBlock(int wheel, XjAudioBuffer& into);
    /** Marks the nine drawbar-footage wheels of a note active. */
    void activateWheelsForKey(float frequency);

    bool isBuilt() const { return built != 0; }
    bool isActive(int wheel) const { return wheel >= 0 && wheel < kWheels && active[wheel].load() != 0; }
    /** Sub-blocks that advAll skipped because the cache was busy. */
    int missedBlocks() const { return missed.load(); }

private:
    void acquireWaiting();
    bool tryAcquire();
    void release();
    void releaseWheels();

    int32_t busy = 0;
    std::mutex mutex;
    int32_t built = 0;
    TonewheelWheelReader* readers[kWheels] = {};
    XjAudioBuffer* blocks[kWheels] = {};
    XjString cachedName;
    std::atomic<int32_t> active[kWheels] = {};
    std::atomic<int32_t> missed{0};
    const TuningTable* tuning = nullptr;
};
