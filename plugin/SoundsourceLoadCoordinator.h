#pragma once

#include "engine/part/SingleDataBackgroundLoadManager.h"

#include <atomic>

/**
    The soundsource loading shared by the parts of one master: one background
    load manager for all of them and a busy mark that the master sets while it
    waits for every background load of the instance to stop (parts then start
    no new loads).
*/
class SoundsourceLoadCoordinator
{
public:
    SoundsourceLoadCoordinator() = default;
    SoundsourceLoadCoordinator(const SoundsourceLoadCoordinator&) = delete;
    SoundsourceLoadCoordinator& operator=(const SoundsourceLoadCoordinator&) = delete;

    /** The load manager the parts queue their background loads on. */
    SingleDataBackgroundLoadManager& getLoadManager() { return loadManager; }
    /** Set while the master stops the instance's background work. */
    void setBusy(bool on) { busy.store(on); }
    bool isBusy() const { return busy.load(); }

private:
    SingleDataBackgroundLoadManager loadManager;
    std::atomic<bool> busy{false};
};
