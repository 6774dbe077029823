// The editor's drawing: one full redraw of the main pane at the product's default
// magnification 1.2 (offscreen, from the images of the built bundle's archive),
// and opening the editor of the built bundle in a host's window on an X display
// (DISPLAY, else a private Xvfb): the first open of a process (in fresh child
// processes, at once or a while after the instance was made) and later opens.
// The bundle is NIMBRA_VST3_BUNDLE, else Nimbra.vst3 in the build folder.

#include "bench/RenderBench.h"

#include "gui/panes/master/KestrinMasterPane.h"
#include "gui/toolkit/frame/GOFrame.h"
#include "gui/toolkit/panes/GOFrameBackground.h"
#include "gui/toolkit/core/GuiBitmapCache.h"
#include "gui/toolkit/core/GuiResources.h"
#include "gui/toolkit/frame/ContextualMenuCFrame.h"
#include "platform/gui/CBitmap.h"
#include "platform/gui/CDrawContext.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/VSTGUIEditorInterface.h"
#include "platform/gui/testing/XvfbDisplay.h"
#include "tools/vst3-host/Vst3HostEditorWindow.h"
#include "tools/vst3-host/Vst3HostModule.h"
#include "tools/vst3-host/Vst3HostPlugin.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace
{
using renderbench::bundlePath;

/** The editor's place at the top of the pane chain: takes every value and gesture, does nothing. */
class QuietEditor : public GOControlListener, public VSTGUIEditorInterface
{
public:
    void valueChanged(CDrawContext*, CControl*) override {}
};

/** A full redraw of the main pane (background, header, knob) at 1.2 into a window-sized image. */
void mainPaneFullRedraw(benchmark::State& state)
{
    GuiBitmapCache::instance().getLoader().setArchivePath(bundlePath() + "/Contents/Resources/Utility.db");
    setupGuiResources();
    CBitmap* background = getBitmap(7001);
    if (!background->isLoaded())
    {
        state.SkipWithError("the bundle's image archive has no background");
        return;
    }
    QuietEditor editor;
    auto frame = std::make_unique<GOFrame>(CRect(0, 0, 1160, 670), &editor);
    frame->openWindow(0);
    auto* frameBackground = new GOFrameBackground(CRect(0, 0, 1160, 670), background);
    frame->addBackgroundControl(frameBackground);
    auto pane = std::make_unique<KestrinMasterPane>(&editor, nullptr, background, frame.get());
    frame->addPane(pane.get());
    CFrame::setMagnification(1.2);
    CFrame& window = *frame->getFrameWindow();
    window.setSize(1392, 804);
    auto image = CDrawContext::createOffscreen(1392, 804);
    for (auto _ : state)
    {
        window.drawOffscreen(*image);
        benchmark::DoNotOptimize(image->getPixel(700, 400));
    }
    CFrame::setMagnification(1.0);
    frame->closeWindow();
    pane.reset();
    frame.reset();
    frameBackground->forget();
}
BENCHMARK(mainPaneFullRedraw)->Unit(benchmark::kMillisecond);

/** The private X display when DISPLAY names none. */
void ensureDisplay()
{
    static std::unique_ptr<XvfbDisplay> display;
    if (std::getenv("DISPLAY") == nullptr && display == nullptr) display = std::make_unique<XvfbDisplay>(1920, 1080);
}

/** The processor time this thread has used, in milliseconds. */
double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

/** The wall-clock time of an open and the processor time the opening thread spent in it. */
struct OpenTimes
{
    double wallMs = -1;
    double cpuMs = -1;
};

/** In a fresh child process: loads the bundle, makes an instance, waits pauseMs and times the first open of
    its editor in a host's window. Negative times when something failed. */
OpenTimes firstOpenInChildProcess(int pauseMs)
{
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return {};
    const pid_t child = fork();
    if (child < 0) return {};
    if (child == 0)
    {
        close(pipeEnds[0]);
        OpenTimes ms;
        Vst3HostModule module;
        std::string error;
        Vst3HostContext context;
        Vst3HostEditorWindow window(context);
        Vst3HostPlugin plugin(context);
        if (module.load(bundlePath(), error) && window.connect(nullptr, error) &&
            plugin.create(module.getFactory(), error))
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
            const auto start = std::chrono::steady_clock::now();
            const double cpuStart = threadCpuMs();
            if (window.open(plugin.getController(), error))
            {
                ms.wallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
                ms.cpuMs = threadCpuMs() - cpuStart;
            }
        }
        // The figure is all the parent wants: no teardown.
        if (write(pipeEnds[1], &ms, sizeof ms) != static_cast<ssize_t>(sizeof ms)) _exit(1);
        _exit(0);
    }
    close(pipeEnds[1]);
    OpenTimes ms;
    if (read(pipeEnds[0], &ms, sizeof ms) != static_cast<ssize_t>(sizeof ms)) ms = OpenTimes();
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return ms;
}

/**
    The first open of the editor in a process, pauseMs (the argument) after its instance was made: 0 as
    a host that opens the editor right after inserting the instrument, 1000 as a user who opens it later.
    Five fresh processes; the counters are their median, fastest and slowest first open and the median
    processor time of the opening thread. Runs before any
    other benchmark loads the bundle in this process.
*/
void editorFirstOpen(benchmark::State& state)
{
    ensureDisplay();
    if (renderbench::useTemporaryDataFolders().empty())
    {
        state.SkipWithError("no temporary data folder");
        return;
    }
    const int pauseMs = static_cast<int>(state.range(0));
    std::vector<double> times, cpuTimes;
    for (auto _ : state)
        for (int run = 0; run < 5; ++run)
        {
            const OpenTimes ms = firstOpenInChildProcess(pauseMs);
            if (ms.wallMs < 0)
            {
                state.SkipWithError("the child process could not open the editor");
                return;
            }
            times.push_back(ms.wallMs);
            cpuTimes.push_back(ms.cpuMs);
        }
    std::sort(times.begin(), times.end());
    std::sort(cpuTimes.begin(), cpuTimes.end());
    state.counters["firstOpenMs"] = times[times.size() / 2];
    state.counters["fastestMs"] = times.front();
    state.counters["slowestMs"] = times.back();
    // The opening thread's own processor time: less swayed by a loaded machine than the wall clock.
    state.counters["openCpuMs"] = cpuTimes[cpuTimes.size() / 2];
}
BENCHMARK(editorFirstOpen)->Arg(0)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(1);

/** The bundle loaded once for the process on a display with temporary data folders; null (the state told why)
    when something is missing. */
Vst3HostModule* loadedBundle(benchmark::State& state)
{
    ensureDisplay();
    if (renderbench::useTemporaryDataFolders().empty())
    {
        state.SkipWithError("no temporary data folder");
        return nullptr;
    }
    static Vst3HostModule module;
    std::string error;
    if (!module.isLoaded() && !module.load(bundlePath(), error))
    {
        state.SkipWithError(error.c_str());
        return nullptr;
    }
    return &module;
}

/** Opening the editor of a fresh instance in a host's window (the first open of each instance, once the
    process has opened one editor before). */
void editorOpen(benchmark::State& state)
{
    Vst3HostModule* bundle = loadedBundle(state);
    if (bundle == nullptr) return;
    Vst3HostModule& module = *bundle;
    std::string error;
    Vst3HostContext context;
    Vst3HostEditorWindow window(context);
    if (!window.connect(nullptr, error))
    {
        state.SkipWithError(error.c_str());
        return;
    }
    // The process's first open also decodes the images it shows and scales them: timed apart, as a counter.
    static double firstOpenMs = -1;
    if (firstOpenMs < 0)
    {
        Vst3HostPlugin plugin(context);
        if (!plugin.create(module.getFactory(), error))
        {
            state.SkipWithError(error.c_str());
            return;
        }
        const auto start = std::chrono::steady_clock::now();
        const bool opened = window.open(plugin.getController(), error);
        firstOpenMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        window.close();
        plugin.destroy();
        if (!opened)
        {
            state.SkipWithError(error.c_str());
            return;
        }
    }
    state.counters["firstOpenMs"] = firstOpenMs;
    for (auto _ : state)
    {
        state.PauseTiming();
        Vst3HostPlugin plugin(context);
        if (!plugin.create(module.getFactory(), error))
        {
            state.SkipWithError(error.c_str());
            break;
        }
        state.ResumeTiming();
        if (!window.open(plugin.getController(), error))
        {
            state.SkipWithError(error.c_str());
            break;
        }
        state.PauseTiming();
        window.close();
        plugin.destroy();
        state.ResumeTiming();
    }
}
BENCHMARK(editorOpen)->Unit(benchmark::kMillisecond)->Iterations(5);
/** The processor time the whole process has used, in milliseconds. */
double processCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

/**
    An open editor doing nothing: the host's loop runs the view's timers for three seconds after the window
    has settled. The counters are the share of a core the process and the host's thread used meanwhile (%).
*/
void editorIdle(benchmark::State& state)
{
    Vst3HostModule* bundle = loadedBundle(state);
    if (bundle == nullptr) return;
    Vst3HostModule& module = *bundle;
    std::string error;
    Vst3HostContext context;
    Vst3HostEditorWindow window(context);
    Vst3HostPlugin plugin(context);
    if (!window.connect(nullptr, error) || !plugin.create(module.getFactory(), error) ||
        !window.open(plugin.getController(), error))
    {
        state.SkipWithError(error.c_str());
        return;
    }
    context.runFor(2000);
    double threadMs = 0.0, processMs = 0.0, wallMs = 0.0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        const double thread0 = threadCpuMs(), process0 = processCpuMs();
        context.runFor(3000);
        threadMs += threadCpuMs() - thread0;
        processMs += processCpuMs() - process0;
        wallMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["hostThreadPercent"] = 100.0 * threadMs / wallMs;
    state.counters["processPercent"] = 100.0 * processMs / wallMs;
    window.close();
    plugin.destroy();
}
BENCHMARK(editorIdle)->Unit(benchmark::kMillisecond)->Iterations(1);
} // namespace
