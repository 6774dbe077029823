// The plug-in bundle driven through the headless host as a host drives it:
// eight parts (MIDI channels 0..7) holding 16 notes each, 48 kHz, 512-frame
// blocks. Reports the real-time factor (audio seconds per processing second).
// The bundle is NIMBRA_VST3_BUNDLE, else Nimbra.vst3 in the build folder.

#include "tools/vst3-host/Vst3HostModule.h"
#include "tools/vst3-host/Vst3HostPlugin.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace
{

std::string bundlePath()
{
    if (const char* path = std::getenv("NIMBRA_VST3_BUNDLE")) return path;
    char exe[PATH_MAX] = {};
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
    std::string folder = n > 0 ? std::string(exe, static_cast<size_t>(n)) : std::string();
    folder = folder.substr(0, folder.find_last_of('/'));
    return folder.substr(0, folder.find_last_of('/')) + "/Nimbra.vst3";
}

void Vst3RenderEightPartsSixteenVoices(benchmark::State& state)
{
    constexpr double kRate = 48000.0;
    constexpr int kBlock = 512;
    Vst3HostModule module;
    std::string error;
    if (!module.load(bundlePath(), error))
    {
        state.SkipWithError(error.c_str());
        return;
    }
    Vst3HostContext context;
    Vst3HostPlugin plugin(context);
    if (!plugin.create(module.getFactory(), error) || !plugin.setup(kRate, kBlock))
    {
        state.SkipWithError(error.empty() ? "setup failed" : error.c_str());
        return;
    }
    for (int part = 0; part < 8; ++part)
        for (int voice = 0; voice < 16; ++voice)
            plugin.getEvents().addNoteOn(voice, part, 36 + voice * 3 + part, 0.8f);
    plugin.process(kBlock);

    double seconds = 0.0;
    long blocks = 0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        plugin.process(kBlock);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++blocks;
        benchmark::DoNotOptimize(plugin.getOutput(0, 0)[0]);
    }
    const double audioSeconds = static_cast<double>(blocks) * kBlock / kRate;
    state.counters["realtime_factor"] = seconds > 0.0 ? audioSeconds / seconds : 0.0;
    state.SetItemsProcessed(blocks * kBlock);
}
BENCHMARK(Vst3RenderEightPartsSixteenVoices)->Unit(benchmark::kMicrosecond);

} // namespace
