#pragma once

// The audition that a browser choice starts while Auto Play is on (the default): the part plays the
// audition key (60) for the audition time. Tests that listen right after a choice wait it out first.

#include "tools/vst3-host/tests/ListeningSupport.h"
#include "tools/vst3-host/tests/ListeningTables.h"

#include "engine/part/SoundsourceLoadController.h"
#include "plugin/KestrinEngine.h"

#include <chrono>
#include <thread>

/** Waits (up to 10 s) until part's loads have ended and its layer A holds a soundsource again. */
inline bool waitForLayerALoads(KestrinEngine& part)
{
    SoundsourceLoadController* loader = part.getSoundsourceLoader();
    for (int i = 0; i < 1000; ++i)
    {
        if (loader->getLoadsQueued() == 0 && loader->getLoadsInFlight() == 0 &&
            loader->getSlotMultisample(0, 0) != nullptr)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

/** What part 1 played of an audition: its pitch and level where steady, and whether it ended. */
struct HeardAudition
{
    bool heard = false;
    double pitch = 0.0;
    double level = 0.0;
    bool ended = false;
};

/**
    Waits (up to about 5 s) until plugin sounds with no note played, as the audition of a choice starts
    once its load has ended; measures it, then renders until it has ended (at most 10 s of audio).
*/
inline HeardAudition listenToAudition(Vst3HostPlugin& plugin)
{
    HeardAudition audition;
    for (int attempt = 0; attempt < 500 && !audition.heard; ++attempt)
    {
        const Vst3HostRenderResult probe = renderNotes(plugin, {}, kListenBlock * 2, kListenBlock);
        audition.heard = rmsLevel(probe.left, 0, probe.left.size()) > 1e-3;
        if (!audition.heard) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!audition.heard) return audition;
    const Vst3HostRenderResult audio = renderNotes(plugin, {}, framesAt(0.5), kListenBlock);
    audition.pitch = dominantFrequency(audio.left, framesOf(0.1), framesOf(0.25));
    audition.level = rmsLevel(audio.left, framesOf(0.15), framesOf(0.2));
    for (int step = 0; step < 20 && !audition.ended; ++step)
    {
        const Vst3HostRenderResult rest = renderNotes(plugin, {}, framesAt(0.5), kListenBlock);
        audition.ended = rmsLevel(rest.left, framesOf(0.4), framesOf(0.1)) < 1e-4;
    }
    return audition;
}
