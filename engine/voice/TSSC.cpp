/*
 * Keeps one set of tone wheels for many notes: each wheel is rendered once into its own block, and
 * notes copy from the blocks. build fills readers and blocks, advAll renders the wheels marked
 * active, and getWheelBlock marks a wheel and copies its latest block. One busy flag covers the
 * wheels and the cached name; the mutex is held just long enough to test or change that flag. A
 * mark stays set until the wheels are released.
 */
#include "engine/voice/TSSC.h"

#include "engine/voice/TonewheelVoice.h"
#include "engine/voice/TuningTable.h"
#include "foundation/SystemHelpers.h"

#include <algorithm>
#include <cstring>

TSSC::TSSC() = default;

TSSC::~TSSC()
{
    clear();
}

// Sleeps outside the guard's scope, so that the holder can take the mutex in release() and lower
// the flag meanwhile.
void TSSC::acquireWaiting()
{
    for (;;)
    {
        {
            std::lock_guard<std::mutex> guard(mutex);
            if (busy == 0)
            {
                busy = 1;
                return;
            }
        }
        sleepMicroseconds(1000);
    }
}

bool TSSC::tryAcquire()
{
    std::lock_guard<std::mutex> guard(mutex);
    if (busy != 0) return false;
    busy = 1;
    return true;
}

void TSSC::release()
{
    std::lock_guard<std::mutex> guard(mutex);
    busy = 0;
}

// Call with the busy flag held: it frees what advAll and getWheelBlock use. Emptying cachedName
// makes the next build() of the same multisample load again.
void TSSC::releaseWheels()
{
    built = 0;
    cachedName = "";
    for (int w = 0; w < kWheels; ++w)
    {
        delete readers[w];
        readers[w] = nullptr;
        delete blocks[w];
        blocks[w] = nullptr;
        active[w].store(0);
    }
}

void TSSC::build(const char* multisampleName, const ReaderFactory& createReader, float sampleRate,
                 const TuningTable* tuningIn)
{
    tuning = tuningIn;
    if (multisampleName == nullptr || multisampleName[0] == '\0') return;

    acquireWaiting();
    // The name alone decides: with a new factory, sample rate or tuning under the same name the
    // old readers stay, unless clear() came first.
    if (built != 0 && std::strcmp(cachedName.getText(), multisampleName) == 0)
    {
        release();
        return;
    }
    releaseWheels();
    cachedName = multisampleName;
    for (int key = kFirstKey; key < kFirstKey + kWheels; ++key)
    {
        const float f = tuning != nullptr ? tuning->frequency(key, 0.0f, 1) : 0.0f;
        TonewheelWheelReader* reader = createReader ? createReader(key, f, sampleRate) : nullptr;
        if (reader == nullptr) continue;
        readers[key - kFirstKey] = reader;
        blocks[key - kFirstKey] = new XjAudioBuffer(2);
    }
    built = 1;
    release();
}

void TSSC::clear()
{
    acquireWaiting();
    releaseWheels();
    release();
}

void TSSC::advAll(int frames)
{
    if (!tryAcquire())
    {
        missed.fetch_add(1);
        return;
    }
    if (built != 0)
    {
        const int n =
            frames < 0 ? 0 : (frames > XjAudioBuffer::kMaxFrames ? XjAudioBuffer::kMaxFrames : frames);
        for (int w = 0; w < kWheels; ++w)
            if (active[w].load() != 0 && readers[w] != nullptr && blocks[w] != nullptr)
            {
                readers[w]->render(blocks[w]->left(), blocks[w]->right(), n);
                blocks[w]->frameCount = uint32_t(n);
            }
    }
    release();
}

int TSSC::wheelForFrequency(float frequency) const
{
    int w = TonewheelVoice::keyForFrequency(tuning, frequency) - kFirstKey;
    // Key 20 gives w = -4, then (-4 + 12) % 12 = 8, which is key 32; the + 12 is needed because %
    // keeps the negative sign.
    if (w < 0) w = ((w % 12) + 12) % 12;
    // Key 115 gives w = 91, then 79 + 12 % 12 = 79, which is key 103; folded wheels land in
    // 79..90.
    if (w > kWheels - 1) w = 79 + (w - 79) % 12;
    return w;
}

int TSSC::getWheelBlock(int wheel, XjAudioBuffer& into)
{
    if (!tryAcquire()) return 0;
    int result = 0;
    if (built != 0)
    {
        const int w = wheel < 0 ? 0 : (wheel > kWheels - 1 ? kWheels - 1 : wheel);
        active[w].store(1);
        // Copied while the flag is held: a loader may free the block as soon as it is released.
        if (blocks[w] != nullptr)
        {
            const uint32_t frames = into.frameCount;
            into.copyFrom(*blocks[w]);
            if (frames < into.frameCount) into.frameCount = frames;
            result = 1;
        }
    }
    release();
    return result;
}

void TSSC::activateWheelsForKey(float frequency)
{
    const int w = wheelForFrequency(frequency);
    // Semitone distances of the ratios 0.5, 1.5, 1, 2, 3, 4, 5, 6 and 8. Wheels out of range are
    // dropped, not folded: from w = 60, offsets 31 and 36 mark nothing.
    for (int offset : {-12, 7, 0, 12, 19, 24, 28, 31, 36})
        if (w + offset >= 0 && w + offset < kWheels) active[w + offset].store(1);
}

//==============================================================================
SpigotWheelReader::SpigotWheelReader(SampleFileSpigot* stream, float frequency, float sampleRate)
{
    reader.attach(stream, frequency, sampleRate, 0);
}

void SpigotWheelReader::render(float* left, float* right, int frames)
{
    for (int at = 0; at < frames; at += SampleFileSpigotClone::kBlockFrames)
    {
        const int n = std::min(frames - at, SampleFileSpigotClone::kBlockFrames);
        if (isAttached())
        {
            // A wheel turns for as long as the cache stands: a sample without a loop starts again at its end.
            if (reader.render(left + at, right + at, n, 0, nullptr, 0, 1.0f, 1.0f) != 0)
            {
                // The second call fills the whole chunk from the sample's start, replacing what
                // the first wrote before the end.
                reader.restart(0.0f, 0, 0);
                reader.render(left + at, right + at, n, 0, nullptr, 0, 1.0f, 1.0f);
            }
            continue;
        }
        // A closed stream leaves the reader without data: the wheel is silent.
        std::fill(left + at, left + at + n, 0.0f);
        std::fill(right + at, right + at + n, 0.0f);
    }
}
