/*
 * Paces plug-in blocks by a steady clock and runs threads that load the processor; the first paced
 * block starts at once and sets the schedule.
 */
#include "tools/vst3-host/tests/PacedBlocks.h"

#include <algorithm>
#include <cmath>

BlockPacer::BlockPacer(Vst3HostPlugin& plugin_, bool paced_) : plugin(plugin_), paced(paced_) {}

Steinberg::tresult BlockPacer::process(int frames)
{
    if (!paced) return plugin.process(frames);
    const auto now = std::chrono::steady_clock::now();
    if (!started)
    {
        due = now;
        started = true;
    }
    if (now < due)
        std::this_thread::sleep_until(due);
    else if (now - due > std::chrono::duration<double>(frames / plugin.getSampleRate()))
    {
        ++lateBlocks;
        // Drops the backlog, so later blocks don't run back to back to catch up.
        due = now;
    }
    const Steinberg::tresult result = plugin.process(frames);
    // Counted from the due time, not from now: with 10 ms blocks, a start 4 ms late leaves the
    // next due 6 ms after it.
    due += std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(frames / plugin.getSampleRate()));
    return result;
}

BusyCores::BusyCores()
{
    // hardware_concurrency may return 0.
    const unsigned count = std::max(std::thread::hardware_concurrency(), 2u);
    for (unsigned i = 0; i < count; ++i)
        threads.emplace_back(
            [this, i]
            {
                volatile double x = 1.0 + i;
                while (!stopping.load(std::memory_order_relaxed))
                    for (int k = 0; k < 10000; ++k)
                        x = std::sqrt(x * x + 1.0);
            });
}

BusyCores::~BusyCores()
{
    // Set before joining, or the spinning loops would never end.
    stopping = true;
    for (std::thread& thread : threads)
        thread.join();
}
