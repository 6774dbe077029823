#pragma once

// A private JACK server on the dummy backend (Debian's jackd2) for a test, and a JACK client in the
// test's process that listens to another client's output port. The server has a name of its own, so
// that it never meets a user's server; it is stopped (and killed when it does not stop) at the end.
// A test that needs it fails, never skips, when jackd cannot be started.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

class JackDummyServer
{
public:
    /** Starts jackd -d dummy at the rate and period; waits up to 10 s for it to take clients. */
    JackDummyServer(int sampleRate, int period);
    /** Stops the server: SIGTERM, then SIGKILL after 5 s. */
    ~JackDummyServer();
    JackDummyServer(const JackDummyServer&) = delete;
    JackDummyServer& operator=(const JackDummyServer&) = delete;

    bool isRunning() const { return pid > 0 && error.empty(); }
    /** The server's name, as JACK_DEFAULT_SERVER or a client's server name gives it. */
    const std::string& getName() const { return name; }
    /** Why the server did not start, empty when it runs. */
    const std::string& getError() const { return error; }

private:
    int pid = -1;
    std::string name;
    std::string error;
};

/** A client of the named server with one input port ("probe:in"); keeps the peak of what it hears. */
class JackProbe
{
public:
    explicit JackProbe(const std::string& server);
    ~JackProbe();
    JackProbe(const JackProbe&) = delete;
    JackProbe& operator=(const JackProbe&) = delete;

    bool isOpen() const { return client != nullptr; }
    /** The names of the server's ports that match the regular expression. */
    std::vector<std::string> findPorts(const std::string& pattern) const;
    /** Connects an output port of another client to the probe's input. */
    bool connectFrom(const std::string& sourcePort);
    /** The peak heard since the last call. */
    float takePeak() { return peak.exchange(0.0f); }
    /** Watches for the first sample above level from now on; getOnsetPosition then gives its place. */
    void watchOnset(float level);
    /** The place of the first sample above the watched level in periods of the probe's cycles, -1 while none came. */
    double getOnsetPosition() const;
    /** The server's clock now, in microseconds. */
    static int64_t getTimeNow();
    /**
        The place of a moment of the server's clock in periods of the probe's cycles: the cycle that started
        last before it, plus the part of the way to the next cycle's start. -1 when the next cycle has not
        started yet or the moment is older than the cycles remembered.
    */
    double getStreamPosition(int64_t timeMicros) const;

private:
    static int process(unsigned int frames, void* self);
    void* client = nullptr;
    void* input = nullptr;
    std::atomic<float> peak{0.0f};
    std::atomic<float> onsetLevel{-1.0f};
    /** The onset's place: its cycle times the period plus its frame in the cycle, -1 while none came. */
    std::atomic<int64_t> onsetFrame{-1};
    std::atomic<int> periodFrames{1};
    /** The cycles run so far and the start times of the last kCycleTimes. */
    static constexpr int kCycleTimes = 4096;
    std::atomic<int64_t> cycles{0};
    std::atomic<int64_t> cycleTimes[kCycleTimes] = {};
};
