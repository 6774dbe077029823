// An instance of the plug-in bundle made through its factory as a host makes one: createInstance of the
// component, initialize, the controller made from the class id it names and initialised, both connected,
// setupProcessing (48 kHz, 512 frames, real time), every bus on, setActive, setProcessing and the first
// process. The factory set is installed in a temporary data folder first, as the run command installs it.
// Every measurement runs in a process of its own, forked before anything of the plug-in is loaded, so
// the first instance meets a fresh process as in a host that has just started:
// - Vst3InstanceFirst: the first instance of the process ("load_ms" is the module's load before it);
// - Vst3InstanceFurther: each of three further instances, made while the first one lives;
// - Vst3ScanCold: a host's scan in a fresh process (load the module, read the factory's classes, make the
//   component, initialise it, ask for its buses and controller class id, terminate it, unload);
// - Vst3ScanWarm: the same scan again in the process that has scanned once.
// Counters: "wall_ms" and "cpu_ms" (the CPU of the thread that makes the instance, the host's thread),
// their budgets, "threads" (threads the process gained) and "faults" (the host thread's page faults, the
// first touches of fresh memory: unlike the times, they do not grow with the machine's load). The bundle
// is NIMBRA_VST3_BUNDLE, else Nimbra.vst3 in the build folder.

#include "bench/RenderBench.h"

#include "tools/vst3-host/Vst3HostModule.h"
#include "tools/vst3-host/Vst3HostPlugin.h"

#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace renderbench;

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;
constexpr double kFirstBudgetMs = 150.0;
constexpr double kFurtherBudgetMs = 50.0;
constexpr double kScanBudgetMs = 200.0;
constexpr int kFurtherInstances = 3;

/** Wall and host-thread CPU milliseconds of one step. */
struct Cost
{
    double wallMs = 0.0;
    double cpuMs = 0.0;
    double threads = 0.0;
    double faults = 0.0;
};

class Stopwatch
{
public:
    Stopwatch()
        : wallStart(std::chrono::steady_clock::now()), cpuStart(threadCpuMs()), threadStart(threadCount()),
          faultStart(threadFaults())
    {
    }
    Cost elapsed() const
    {
        Cost cost;
        cost.wallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wallStart).count();
        cost.cpuMs = threadCpuMs() - cpuStart;
        cost.threads = threadCount() - threadStart;
        cost.faults = threadFaults() - faultStart;
        return cost;
    }

    static double threadCpuMs()
    {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return 1.0e3 * double(t.tv_sec) + 1.0e-6 * double(t.tv_nsec);
    }
    /** Page faults of the calling thread: the first touches of fresh memory, whatever the machine's load. */
    static double threadFaults()
    {
        rusage usage{};
        getrusage(RUSAGE_THREAD, &usage);
        return double(usage.ru_minflt + usage.ru_majflt);
    }
    static double threadCount()
    {
        int count = 0;
        if (DIR* tasks = opendir("/proc/self/task"))
        {
            while (const dirent* entry = readdir(tasks))
                if (entry->d_name[0] != '.') ++count;
            closedir(tasks);
        }
        return count;
    }

private:
    std::chrono::steady_clock::time_point wallStart;
    double cpuStart;
    double threadStart;
    double faultStart;
};

/** The factory set installed into the temporary data folder, once; empty on success, else what failed. */
const std::string& installFactorySet()
{
    static const std::string failure = []() -> std::string
    {
        if (useTemporaryDataFolders().empty()) return "no temporary data folder";
        const std::string command =
            std::string("'") + NIMBRA_FACTORY_SET_PROGRAM + "' install '" + NIMBRA_FACTORY_SET_DIR + "' 2>&1";
        FILE* pipe = popen(command.c_str(), "r");
        if (pipe == nullptr) return "cannot run " + command;
        std::string output;
        char buffer[512];
        while (std::fgets(buffer, sizeof(buffer), pipe) != nullptr)
            output += buffer;
        const int status = pclose(pipe);
        if (status != 0) return "the factory set was not installed: " + output;
        return {};
    }();
    return failure;
}

/** An instance made as a host makes one, then its first block; false with the failure in error. */
bool makeInstance(Vst3HostPlugin& plugin, Vst3HostModule& module, std::string& error)
{
    if (!plugin.create(module.getFactory(), error)) return false;
    if (!plugin.setup(kRate, kBlock))
    {
        error = "setup failed";
        return false;
    }
    if (plugin.process(kBlock) != Steinberg::kResultOk)
    {
        error = "the first process failed";
        return false;
    }
    return true;
}

/** A host's scan of the module: its classes, the component made, initialised, asked and terminated. */
bool scanModule(Vst3HostModule& module, Vst3HostContext& context, std::string& error)
{
    Steinberg::IPluginFactory* factory = module.getFactory();
    Steinberg::PFactoryInfo info;
    if (factory->getFactoryInfo(&info) != Steinberg::kResultOk)
    {
        error = "no factory information";
        return false;
    }
    bool scanned = false;
    for (Steinberg::int32 i = 0; i < factory->countClasses(); ++i)
    {
        Steinberg::PClassInfo classInfo;
        if (factory->getClassInfo(i, &classInfo) != Steinberg::kResultOk) continue;
        if (std::strcmp(classInfo.category, kVstAudioEffectClass) != 0) continue;
        Steinberg::Vst::IComponent* component = nullptr;
        if (factory->createInstance(classInfo.cid, Steinberg::Vst::IComponent::iid,
                                    reinterpret_cast<void**>(&component)) != Steinberg::kResultOk ||
            component == nullptr)
        {
            error = "createInstance failed";
            return false;
        }
        if (component->initialize(static_cast<Steinberg::Vst::IHostApplication*>(&context)) != Steinberg::kResultOk)
        {
            component->release();
            error = "initialize failed";
            return false;
        }
        Steinberg::TUID controller{};
        component->getControllerClassId(controller);
        const Steinberg::int32 outputs = component->getBusCount(Steinberg::Vst::kAudio, Steinberg::Vst::kOutput);
        for (Steinberg::int32 bus = 0; bus < outputs; ++bus)
        {
            Steinberg::Vst::BusInfo busInfo;
            component->getBusInfo(Steinberg::Vst::kAudio, Steinberg::Vst::kOutput, bus, busInfo);
        }
        component->getBusCount(Steinberg::Vst::kEvent, Steinberg::Vst::kInput);
        component->terminate();
        component->release();
        scanned = outputs > 0;
    }
    if (!scanned) error = "no instrument with output buses was found";
    return scanned;
}

/** Runs measure in a forked process; its costs, or the failure in error. */
template <typename Measure>
std::vector<Cost> inFreshProcess(Measure measure, std::string& error)
{
    int channel[2];
    if (pipe(channel) != 0)
    {
        error = "no pipe";
        return {};
    }
    const pid_t child = fork();
    if (child == 0)
    {
        close(channel[0]);
        std::string failure;
        std::vector<Cost> costs = measure(failure);
        const int count = failure.empty() ? int(costs.size()) : -1;
        ssize_t written = write(channel[1], &count, sizeof(count));
        if (count < 0)
        {
            const int length = int(failure.size());
            written += write(channel[1], &length, sizeof(length));
            written += write(channel[1], failure.data(), failure.size());
        }
        else if (count > 0)
            written += write(channel[1], costs.data(), sizeof(Cost) * costs.size());
        close(channel[1]);
        _exit(written > 0 ? 0 : 1);
    }
    close(channel[1]);
    std::vector<Cost> costs;
    int count = 0;
    FILE* in = fdopen(channel[0], "rb");
    if (in == nullptr || child < 0 || std::fread(&count, sizeof(count), 1, in) != 1)
        error = "the measuring process gave no answer";
    else if (count < 0)
    {
        int length = 0;
        if (std::fread(&length, sizeof(length), 1, in) == 1 && length > 0 && length < 4096)
        {
            error.resize(size_t(length));
            if (std::fread(error.data(), 1, size_t(length), in) != size_t(length)) error = "failed";
        }
        else
            error = "failed";
    }
    else
    {
        costs.resize(size_t(count));
        if (count > 0 && std::fread(costs.data(), sizeof(Cost), costs.size(), in) != costs.size())
            error = "the measuring process was cut short";
    }
    if (in != nullptr)
        std::fclose(in);
    else
        close(channel[0]);
    int status = 0;
    if (child > 0) waitpid(child, &status, 0);
    if (error.empty() && (!WIFEXITED(status) || WEXITSTATUS(status) != 0))
        error = "the measuring process ended badly";
    return costs;
}

/** The measurements of each iteration as manual time and counters (means over every measurement). */
template <typename Measure>
void runMeasured(benchmark::State& state, double budgetMs, Measure measure)
{
    if (!installFactorySet().empty())
    {
        state.SkipWithError(installFactorySet().c_str());
        return;
    }
    double wall = 0.0, cpu = 0.0, threads = 0.0, faults = 0.0, load = 0.0, worstWall = 0.0;
    int measured = 0;
    int iterations = 0;
    for (auto _ : state)
    {
        std::string error;
        const std::vector<Cost> costs = inFreshProcess(measure, error);
        if (!error.empty() || costs.size() < 2)
        {
            state.SkipWithError(error.empty() ? "nothing measured" : error.c_str());
            return;
        }
        // The first entry is the module's load; the others are what is measured.
        load += costs[0].wallMs;
        double iterationWall = 0.0;
        for (size_t i = 1; i < costs.size(); ++i)
        {
            wall += costs[i].wallMs;
            cpu += costs[i].cpuMs;
            threads += costs[i].threads;
            faults += costs[i].faults;
            iterationWall += costs[i].wallMs;
            worstWall = std::max(worstWall, costs[i].wallMs);
            ++measured;
        }
        state.SetIterationTime(1.0e-3 * iterationWall / double(costs.size() - 1));
        ++iterations;
    }
    state.counters["wall_ms"] = wall / measured;
    state.counters["worst_wall_ms"] = worstWall;
    state.counters["cpu_ms"] = cpu / measured;
    state.counters["threads"] = threads / measured;
    state.counters["faults"] = faults / measured;
    state.counters["load_ms"] = load / iterations;
    state.counters["budget_ms"] = budgetMs;
}

/** Loads the bundle, its cost the first of costs; false with the failure in error. */
bool loadTimed(Vst3HostModule& module, std::vector<Cost>& costs, std::string& error)
{
    Stopwatch loading;
    if (!module.load(bundlePath(), error)) return false;
    costs.push_back(loading.elapsed());
    return true;
}

void Vst3InstanceFirst(benchmark::State& state)
{
    runMeasured(state, kFirstBudgetMs,
                [](std::string& error)
                {
                    std::vector<Cost> costs;
                    Vst3HostModule module;
                    if (!loadTimed(module, costs, error)) return costs;
                    Vst3HostContext context;
                    Vst3HostPlugin plugin(context);
                    Stopwatch making;
                    if (!makeInstance(plugin, module, error)) return costs;
                    costs.push_back(making.elapsed());
                    return costs;
                });
}
BENCHMARK(Vst3InstanceFirst)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void Vst3InstanceFurther(benchmark::State& state)
{
    runMeasured(state, kFurtherBudgetMs,
                [](std::string& error)
                {
                    std::vector<Cost> costs;
                    Vst3HostModule module;
                    if (!loadTimed(module, costs, error)) return costs;
                    Vst3HostContext context;
                    std::vector<std::unique_ptr<Vst3HostPlugin>> plugins;
                    for (int i = 0; i <= kFurtherInstances; ++i)
                    {
                        plugins.push_back(std::make_unique<Vst3HostPlugin>(context));
                        Stopwatch making;
                        if (!makeInstance(*plugins.back(), module, error)) return costs;
                        if (i > 0) costs.push_back(making.elapsed());
                    }
                    return costs;
                });
}
BENCHMARK(Vst3InstanceFurther)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

/** Arg: scans before the timed one in the same process (0: cold, 1: warm). */
void Vst3Scan(benchmark::State& state, int earlierScans)
{
    runMeasured(state, kScanBudgetMs,
                [earlierScans](std::string& error)
                {
                    std::vector<Cost> costs;
                    Vst3HostContext context;
                    for (int scan = 0; scan <= earlierScans; ++scan)
                    {
                        Stopwatch scanning;
                        Vst3HostModule module;
                        if (!module.load(bundlePath(), error)) return costs;
                        const Cost loaded = scanning.elapsed();
                        if (!scanModule(module, context, error)) return costs;
                        module.unload();
                        if (scan < earlierScans) continue;
                        costs.push_back(loaded);
                        costs.push_back(scanning.elapsed());
                    }
                    return costs;
                });
}
void Vst3ScanCold(benchmark::State& state) { Vst3Scan(state, 0); }
void Vst3ScanWarm(benchmark::State& state) { Vst3Scan(state, 1); }
BENCHMARK(Vst3ScanCold)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(Vst3ScanWarm)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace
