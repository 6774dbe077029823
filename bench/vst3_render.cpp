// The plug-in bundle driven through the headless host as a host drives it, at 48 kHz in 512-frame
// blocks. Each instance starts with a default multi written by the engine's own code: eight parts,
// each a synthesized patch (saw through a low-pass filter with an amplitude envelope), part i on
// MIDI channel i and output bus i + 1. The case's voices are held, spread over the parts (at least
// one each); every part must be heard on its bus before and after the timed blocks, or the case
// fails. The bundle is NIMBRA_VST3_BUNDLE, else Nimbra.vst3 in the build folder.

#include "bench/RenderBench.h"

#include "tools/vst3-host/Vst3HostModule.h"
#include "tools/vst3-host/Vst3HostPlugin.h"

#include <benchmark/benchmark.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <unistd.h>

using namespace renderbench;

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;
/** Blocks rendered before the keys go down and again before the timed blocks (0.32 s each). */
constexpr int kSettleBlocks = 30;

/** The bundle, loaded once with the default multi in place; null with the failure in error. */
Vst3HostModule* loadedModule(std::string& error)
{
    static std::string failure;
    static Vst3HostModule* module = []() -> Vst3HostModule*
    {
        if (useTemporaryDataFolders().empty())
        {
            failure = "no temporary data folder";
            return nullptr;
        }
        failure = writeDefaultSynthMulti();
        if (!failure.empty()) return nullptr;
        auto* loaded = new Vst3HostModule();
        if (loaded->load(bundlePath(), failure)) return loaded;
        delete loaded;
        return nullptr;
    }();
    error = failure;
    return module;
}

/** Empty when every part is heard on its output bus in the last block, else which part is not. */
std::string partNotSounding(const Vst3HostPlugin& plugin)
{
    for (int part = 0; part < kParts; ++part)
    {
        const int bus = part + 1;
        if (bus >= plugin.getOutputBusCount()) return "no output bus for part " + std::to_string(part + 1);
        const double level = stereoLevel(plugin.getOutput(bus, 0), plugin.getOutput(bus, 1), kBlock);
        if (!isSoundingLevel(level))
            return "part " + std::to_string(part + 1) + " plays at level " + std::to_string(level);
    }
    return {};
}

/** Arg: voices held over the eight parts. */
void Vst3RenderEightParts(benchmark::State& state)
{
    const int voices = static_cast<int>(state.range(0));
    std::string error;
    Vst3HostModule* module = loadedModule(error);
    if (module == nullptr)
    {
        state.SkipWithError(error.c_str());
        return;
    }
    Vst3HostContext context;
    Vst3HostPlugin plugin(context);
    if (!plugin.create(module->getFactory(), error) || !plugin.setup(kRate, kBlock))
    {
        state.SkipWithError(error.empty() ? "setup failed" : error.c_str());
        return;
    }
    // The parts take the default multi's parameters a share per block (polyphony among them); the
    // keys go down once they all have, and the envelopes reach their sustain before the timing.
    for (int b = 0; b < 2 * kSettleBlocks; ++b)
    {
        if (b == kSettleBlocks)
            for (int part = 0; part < kParts; ++part)
                for (int v = 0; v < voicesOfPart(voices, part); ++v)
                    plugin.getEvents().addNoteOn(0, part, keyOfVoice(v), 0.8f);
        if (plugin.process(kBlock) != Steinberg::kResultOk)
        {
            state.SkipWithError("process failed");
            return;
        }
    }
    error = partNotSounding(plugin);
    if (!error.empty())
    {
        state.SkipWithError(error.c_str());
        return;
    }

    long blocks = 0;
    const double cpuStart = processCpuSeconds();
    for (auto _ : state)
    {
        plugin.process(kBlock);
        benchmark::DoNotOptimize(plugin.getOutput(1, 0)[0]);
        ++blocks;
    }
    const double cpuSeconds = processCpuSeconds() - cpuStart;
    error = partNotSounding(plugin);
    if (!error.empty())
    {
        state.SkipWithError(error.c_str());
        return;
    }
    setRenderCounters(state, voices, static_cast<double>(blocks) * kBlock / kRate, cpuSeconds);
}
BENCHMARK(Vst3RenderEightParts)->ArgName("voices")->Arg(8)->Arg(64)->Arg(256)->Unit(benchmark::kMicrosecond);

} // namespace
