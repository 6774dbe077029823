#pragma once

// Rendering as a live host renders: one block per block's duration of wall time, optionally beside
// threads that keep every core busy, as other programs on a user's machine do.

#include "tools/vst3-host/Vst3HostPlugin.h"

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

/**
    Processes blocks of a plug-in, offline as fast as it can or, paced, each block once the previous
    one's duration of wall time has passed since the run started (a block is rendered when it is due,
    as a live host asks for it). A run that falls more than a block behind carries on from the present,
    as a host after an overload does.
*/
class BlockPacer
{
public:
    BlockPacer(Vst3HostPlugin& plugin, bool paced);

    /** Renders one block of frames, after waiting until it is due when paced. */
    Steinberg::tresult process(int frames);

    Vst3HostPlugin& getPlugin() { return plugin; }
    bool isPaced() const { return paced; }
    /** Blocks that were due before the previous one had finished (paced runs only). */
    int getLateBlocks() const { return lateBlocks; }

private:
    Vst3HostPlugin& plugin;
    bool paced;
    std::chrono::steady_clock::time_point due;
    bool started = false;
    int lateBlocks = 0;
};

/** Threads that keep every core busy with arithmetic while the object lives. */
class BusyCores
{
public:
    /** Starts one spinning thread per hardware thread (at least two). */
    BusyCores();
    /** Stops and joins the threads. */
    ~BusyCores();
    BusyCores(const BusyCores&) = delete;
    BusyCores& operator=(const BusyCores&) = delete;

    int getThreadCount() const { return static_cast<int>(threads.size()); }

private:
    std::atomic<bool> stopping{false};
    std::vector<std::thread> threads;
};
