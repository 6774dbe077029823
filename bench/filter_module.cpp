// Filter module cost per sample for every filter type: steady, with a cutoff glide, and on
// a decaying tail (flush-to-zero and denormals-are-zero set, as on the audio path).

#include "effects/composite/BuiltEffectUnits.h"
#include "engine/modulation/FilterModule.h"

#include <benchmark/benchmark.h>
#include <pmmintrin.h>
#include <xmmintrin.h>

#include <memory>

namespace
{

void setFlushToZero()
{
    _MM_SET_FLUSH_ZERO_MODE(_MM_FLUSH_ZERO_ON);
    _MM_SET_DENORMALS_ZERO_MODE(_MM_DENORMALS_ZERO_ON);
}

void fillNoise(XjAudioBuffer& block, unsigned& seed)
{
    block.frameCount = XjAudioBuffer::kMaxFrames;
    for (int c = 0; c < 2; ++c)
        for (int j = 0; j < XjAudioBuffer::kMaxFrames; ++j)
        {
            seed = seed * 1664525u + 1013904223u;
            block.channels[c][j] = float(int(seed >> 8) - (1 << 23)) / float(1 << 23) * 0.5f;
        }
}

enum class Load
{
    Steady,
    Glide,
    Tail
};

void runType(benchmark::State& state, Load load)
{
    setFlushToZero();
    registerBuiltEffectUnits();
    auto module = std::make_unique<FilterModule>();
    module->makeModalBuffers(); // as a note's module has them once its part uses a modal type
    module->makeEffectUnits(44100.0f); // and its effect units once it uses such a type
    FilterModuleSettings settings;
    settings.filter1Type = int(state.range(0));
    settings.cutoff = 0.6f;
    settings.resonance = 0.7f;
    module->setSampleRate(44100.0f);
    module->setParameters(settings, 1);
    XjAudioBuffer block;
    unsigned seed = 1;
    fillNoise(block, seed);
    int blockIndex = 0;
    for (auto _ : state)
    {
        if (load == Load::Glide)
        {
            settings.cutoff = (blockIndex & 1) ? 0.3f : 0.8f;
            settings.changed = 1;
            module->setParameters(settings, 0);
        }
        if (load == Load::Tail)
            block.clear(XjAudioBuffer::kMaxFrames);
        else
            fillNoise(block, seed);
        module->process(block);
        benchmark::DoNotOptimize(block.samples[5]);
        ++blockIndex;
    }
    state.SetItemsProcessed(state.iterations() * XjAudioBuffer::kMaxFrames);
    state.counters["ns/sample"] =
        benchmark::Counter(double(state.iterations()) * XjAudioBuffer::kMaxFrames,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_FilterType(benchmark::State& state)
{
    runType(state, Load::Steady);
}

void BM_FilterTypeGlide(benchmark::State& state)
{
    runType(state, Load::Glide);
}

void BM_FilterTypeTail(benchmark::State& state)
{
    runType(state, Load::Tail);
}

} // namespace

BENCHMARK(BM_FilterType)->DenseRange(0, 39);
BENCHMARK(BM_FilterTypeGlide)->DenseRange(0, 39);
BENCHMARK(BM_FilterTypeTail)->DenseRange(0, 39);
