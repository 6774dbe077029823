#include "engine/voice/SynthWaveforms.h"

#include "engine/voice/HalfcomplexFft.h"
#include "engine/voice/SynthWaveformData.h"
#include "foundation/SystemHelpers.h"
#include "foundation/XjString.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace
{

double windowWeight(int window, int h, int n)
{
    if (window == 1) return 0.5 + 0.5 * std::cos(M_PI * (h - 1) / double(n));
    if (window == 2) return std::cos(M_PI * (h - 1) / (2.0 * n));
    return 1.0;
}

std::mutex lockMutex;
SynthWaveforms* instance = nullptr;

/** Who builds the tables, and whether they are built. */
struct BuildState
{
    std::mutex mutex;
    std::condition_variable finished;
    /** Set once a background build has been asked for (it stays set). */
    std::atomic<bool> inBackground{false};
    std::atomic<bool> built{false};
    /** Tells a background build to stop: the sets are being taken down. */
    std::atomic<bool> stopping{false};
    bool building = false;
    std::thread builder;
};
BuildState buildState;

} // namespace

void synthesizeTable(const float* sine, const float* cosine, float offset, int window, int harmonics,
                     int windowHarmonics, float* out)
{
    constexpr int n = SynthWaveforms::kTableSize;
    // Halfcomplex: a cos + b sin comes back from the unscaled backward transform
    // when harmonic h holds a / 2 and -b / 2.
    std::vector<double> spectrum(n, 0.0);
    spectrum[0] = offset;
    const int top = harmonics < SynthWaveformData::kMaxHarmonic ? harmonics : SynthWaveformData::kMaxHarmonic;
    for (int h = 1; h <= top; ++h)
    {
        const double w = windowWeight(window, h, windowHarmonics);
        spectrum[size_t(h)] = 0.5 * cosine[h] * w;
        spectrum[size_t(n - h)] = -0.5 * sine[h] * w;
    }
    std::vector<double> table;
    HalfcomplexFft(n).backward(spectrum, table);
    for (int i = 0; i < n; ++i)
        out[i] = float(table[size_t(i)]);
}

SynthWaveforms::SynthWaveforms()
{
    allocate();
    std::lock_guard<std::mutex> guard(lockMutex);
    instance = this;
}

SynthWaveforms::~SynthWaveforms()
{
    buildState.stopping.store(true, std::memory_order_relaxed);
    if (buildState.builder.joinable()) buildState.builder.join();
    unlockSynthWaveforms();
    {
        std::lock_guard<std::mutex> guard(lockMutex);
        instance = nullptr;
    }
    delete[] map;
    delete[] banks;
    delete[] sine;
    delete[] crash;
    delete[] silent;
}

SynthWaveforms& SynthWaveforms::sets()
{
    static SynthWaveforms sets; // allocated once, thread-safe
    return sets;
}

const SynthWaveforms& SynthWaveforms::get()
{
    SynthWaveforms& shared = sets();
    if (!buildState.built.load(std::memory_order_acquire)) shared.waitUntilBuilt();
    return shared;
}

const SynthWaveforms& SynthWaveforms::addresses()
{
    if (buildState.inBackground.load(std::memory_order_acquire)) return sets();
    return get();
}

void SynthWaveforms::buildInBackground()
{
    SynthWaveforms& shared = sets();
    std::lock_guard<std::mutex> guard(buildState.mutex);
    if (buildState.built.load(std::memory_order_relaxed) || buildState.building) return;
    buildState.building = true;
    buildState.inBackground.store(true, std::memory_order_release);
    buildState.builder = std::thread(
        [&shared]
        {
            const bool complete = shared.build();
            std::lock_guard<std::mutex> done(buildState.mutex);
            buildState.building = false;
            buildState.built.store(complete, std::memory_order_release);
            buildState.finished.notify_all();
        });
}

void SynthWaveforms::waitUntilBuilt()
{
    std::unique_lock<std::mutex> lock(buildState.mutex);
    buildState.finished.wait(lock, [] { return !buildState.building; });
    if (buildState.built.load(std::memory_order_relaxed)) return;
    // Nobody builds them: built here, with the lock held so that no second build starts.
    buildState.built.store(build(), std::memory_order_release);
}

void SynthWaveforms::allocate()
{
    using namespace SynthWaveformData;
    constexpr size_t tableFloats = size_t(kTableSize);
    static_assert(kTables == kUsedTables && kTables <= kBankTables && kTables <= kCrashTables);
    // Only the filled tables are stored, each written whole by build(); the silent ones past them share one.
    map = new int32_t[kMapSize];
    banks = new float[3 * kUsedTables * tableFloats];
    sine = new float[tableFloats]();
    crash = new float[kUsedTables * tableFloats];
    silent = new float[tableFloats]();
    prefaultMemoryRange(map, sizeof(int32_t) * size_t(kMapSize));
    // The transform plans are made before the sets are complete, so that they are taken down after the sets,
    // which stop a build still running first.
    HalfcomplexFft plans(kTableSize);

    // Each table's range runs up to the next table's start; the last to the end of the map.
    for (int k = 0; k < kTables; ++k)
    {
        const int end = k + 1 < kTables ? tableStart[k + 1] : kMapSize;
        for (int i = tableStart[k]; i < end; ++i)
            map[i] = k;
    }
}

bool SynthWaveforms::build()
{
    using namespace SynthWaveformData;
    constexpr size_t tableFloats = size_t(kTableSize);
    // Mapped in one call each: the first write to every page of fresh memory would cost far more.
    prefaultMemoryRange(banks, sizeof(float) * 3 * kUsedTables * tableFloats);
    prefaultMemoryRange(crash, sizeof(float) * kUsedTables * tableFloats);

    for (int family = 0; family < 3; ++family)
        for (int k = 0; k < kTables; ++k)
        {
            if (buildState.stopping.load(std::memory_order_relaxed)) return false;
            synthesizeTable(familySine[family], familyCosine[family], familyOffset[family],
                            familyWindow[family], harmonicCount[k], harmonicCount[k],
                            banks + (size_t(family) * kUsedTables + size_t(k)) * tableFloats);
        }
    synthesizeTable(familySine[kSine], familyCosine[kSine], familyOffset[kSine], familyWindow[kSine], 1, 1,
                    sine);

    // The crash partials are few per table: summed directly over one sine period.
    std::vector<double> period(tableFloats);
    for (size_t i = 0; i < tableFloats; ++i)
        period[i] = std::sin(2.0 * M_PI * double(i) / double(kTableSize));
    for (int k = 0; k < kTables; ++k)
    {
        if (buildState.stopping.load(std::memory_order_relaxed)) return false;
        float* out = crash + size_t(k) * tableFloats;
        for (int i = 0; i < kTableSize; ++i)
        {
            double v = 0.0;
            for (int p = crashPartialStart[k]; p < crashPartialStart[k + 1]; ++p)
                v += crashAmplitude[p] * period[size_t((int64_t(crashHarmonic[p]) * i) & (kTableSize - 1))];
            out[i] = float(v);
        }
    }

    // Pinned so that the audio thread never waits for a page fault on a table read.
    std::lock_guard<std::mutex> guard(lockMutex);
    lockMemoryRange(map, int64_t(kMapSize) * 4);
    lockMemoryRange(banks, int64_t(3 * kUsedTables * tableFloats) * 4);
    lockMemoryRange(sine, int64_t(tableFloats) * 4);
    lockMemoryRange(crash, int64_t(kUsedTables * tableFloats) * 4);
    lockMemoryRange(silent, int64_t(tableFloats) * 4);
    locked = true;
    return true;
}

void SynthWaveforms::unlockSynthWaveforms()
{
    std::lock_guard<std::mutex> guard(lockMutex);
    SynthWaveforms* sets = instance;
    if (sets == nullptr || !sets->locked) return;
    unlockMemoryRange(sets->map, int64_t(kMapSize) * 4);
    unlockMemoryRange(sets->banks, int64_t(3 * kUsedTables * kTableSize) * 4);
    unlockMemoryRange(sets->sine, int64_t(kTableSize) * 4);
    unlockMemoryRange(sets->crash, int64_t(kUsedTables * kTableSize) * 4);
    unlockMemoryRange(sets->silent, int64_t(kTableSize) * 4);
    sets->locked = false;
}

int SynthWaveforms::tableForFrequency(float frequencyValue) const
{
    int i = frequencyValue >= 32767.0f ? 32767 : int(frequencyValue);
    if (i < 1) i = 1;
    return map[i];
}

const float* SynthWaveforms::table(int waveform, int k) const
{
    if (waveform == kSine) return sine;
    if (waveform < 0 || waveform > kTriangle || k < 0 || k >= kBankTables) return nullptr;
    if (k >= kUsedTables) return silent;
    return banks + (size_t(waveform) * kUsedTables + size_t(k)) * kTableSize;
}

const float* SynthWaveforms::crashTable(int k) const
{
    if (k < 0 || k >= kCrashTables) return nullptr;
    if (k >= kUsedTables) return silent;
    return crash + size_t(k) * kTableSize;
}

int synthWaveformName(int id, XjString& text)
{
    static const char* const names[] = {"Sawsquare Thin", "Sawsquare Fat", "Triangle", "Sine"};
    if (id < 0 || id > 3) return 0;
    text = names[id];
    return 1;
}
