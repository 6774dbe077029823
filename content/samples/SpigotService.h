#pragma once

class SampleFileSpigot;

/**
    The background helper of the streamed spigots. Audio threads must neither queue
    thread-pool jobs (which takes the pool's lock and may allocate) nor wait for readers to
    leave, so a spigot whose fill should start or whose filled memory should go only flags
    itself here; one helper thread then does the work (SampleFileSpigot::serviceStep) and
    keeps polling a spigot while its step asks for it.
*/
class SpigotService
{
public:
    /** Starts the helper thread once. Not on an audio thread. */
    static void start();

    /** Asks for a step of the spigot soon. Lock-free and allocation-free: safe on audio threads. */
    static void notify(SampleFileSpigot* spigot);

    /** Drops the spigot from the helper and waits for a step of it in progress. Call it only
        once nothing can notify the spigot any more (closing). Not on an audio thread. */
    static void forget(SampleFileSpigot* spigot);
};
