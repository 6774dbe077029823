/*
 * Runs jackd as a child process and measures, as one of its JACK clients, the audio another client
 * sends. The server's constructor polls until a short-lived client can connect, and its destructor
 * ends the child with signals. The probe's process callback runs on JACK's thread and passes its
 * findings to the test through atomics, without a lock. Each cycle stores its start time first and
 * raises the cycle count last, so the count covers finished entries, and the reading methods
 * depend on that order.
 */
#include "standalone/core/tests/JackDummyServer.h"

#include <jack/jack.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <thread>

extern char** environ;

namespace
{
/** Opens a client of the server without starting one; null when it does not answer. */
jack_client_t* openClient(const char* clientName, const std::string& server)
{
    jack_status_t status{};
    // JackServerName makes JACK read the extra argument as the server's name; JackNoStartServer
    // keeps a failed attempt from launching a default server.
    return jack_client_open(clientName, static_cast<jack_options_t>(JackNoStartServer | JackServerName), &status,
                            server.c_str());
}

/** Reaps the child within the time; true when it ended. */
bool waitForExit(int pid, double seconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end)
    {
        // With WNOHANG the call returns 0 while the child still runs, so the loop can keep its
        // time limit.
        if (waitpid(pid, nullptr, WNOHANG) == pid) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}
} // namespace

JackDummyServer::JackDummyServer(int sampleRate, int period)
{
    static std::atomic<int> counter{0};
    // The process id separates test programs running side by side, the counter separates servers
    // within one program.
    name = "nimbra-test-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
    const std::string rate = std::to_string(sampleRate), frames = std::to_string(period);
    // The array borrows the characters of name, rate and frames, so these strings must live until
    // the spawn call returns.
    const char* argv[] = {"jackd", "--no-realtime", "-n", name.c_str(), "-d", "dummy", "-r", rate.c_str(),
                          "-p", frames.c_str(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t child = -1;
    const int spawned = posix_spawnp(&child, "jackd", &actions, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
    {
        error = "jackd could not be started (Debian package jackd2)";
        return;
    }
    pid = child;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end)
    {
        if (jack_client_t* client = openClient("nimbra-test-ready", name))
        {
            jack_client_close(client);
            return;
        }
        if (waitpid(pid, nullptr, WNOHANG) == pid)
        {
            // The child is already reaped here; forgetting its id keeps the destructor from
            // signalling a process that has since taken the number.
            pid = -1;
            error = "jackd ended at its start (Debian package jackd2)";
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // pid stays set, so the destructor still stops the silent child, while the error text makes
    // isRunning false.
    error = "jackd took no client within 10 s";
}

JackDummyServer::~JackDummyServer()
{
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    if (!waitForExit(pid, 5.0))
    {
        kill(pid, SIGKILL);
        waitForExit(pid, 5.0);
    }
}

JackProbe::JackProbe(const std::string& server)
{
    auto* opened = openClient("probe", server);
    if (opened == nullptr) return;
    client = opened;
    input = jack_port_register(opened, "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    jack_set_process_callback(opened, &JackProbe::process, this);
    // The callback is set before activation because JACK takes it from inactive clients only. On
    // failure the null client makes isOpen false and the other methods return early.
    if (input == nullptr || jack_activate(opened) != 0)
    {
        jack_client_close(opened);
        client = nullptr;
    }
}

JackProbe::~JackProbe()
{
    if (client == nullptr) return;
    auto* opened = static_cast<jack_client_t*>(client);
    jack_deactivate(opened);
    jack_client_close(opened);
}

std::vector<std::string> JackProbe::findPorts(const std::string& pattern) const
{
    std::vector<std::string> names;
    if (client == nullptr) return names;
    const char** ports = jack_get_ports(static_cast<jack_client_t*>(client), pattern.c_str(), nullptr, 0);
    for (const char** p = ports; p != nullptr && *p != nullptr; ++p)
        names.emplace_back(*p);
    if (ports != nullptr) jack_free(ports);
    return names;
}

bool JackProbe::connectFrom(const std::string& sourcePort)
{
    if (client == nullptr) return false;
    auto* opened = static_cast<jack_client_t*>(client);
    return jack_connect(opened, sourcePort.c_str(), jack_port_name(static_cast<jack_port_t*>(input))) == 0;
}

void JackProbe::watchOnset(float level)
{
    // The old result is cleared before the level arms the callback; the other way round, an onset
    // found in between would be wiped out.
    onsetFrame.store(-1);
    onsetLevel.store(level);
}

double JackProbe::getOnsetPosition() const
{
    const int64_t frame = onsetFrame.load();
    // With 512 frames a period, frame 1300 gives 1300 / 512 = 2.54, a little past the middle of
    // cycle 2.
    return frame < 0 ? -1.0 : static_cast<double>(frame) / periodFrames.load();
}

int64_t JackProbe::getTimeNow()
{
    return static_cast<int64_t>(jack_get_time());
}

double JackProbe::getStreamPosition(int64_t timeMicros) const
{
    const int64_t count = cycles.load();
    // Cycle count - 1 has no known successor yet, so the search starts at count - 2. It stops
    // short of count - kCycleTimes, whose slot the running cycle overwrites.
    for (int64_t cycle = count - 2; cycle >= 0 && cycle > count - kCycleTimes; --cycle)
    {
        const int64_t start = cycleTimes[cycle % kCycleTimes].load();
        if (start > timeMicros) continue;
        const int64_t next = cycleTimes[(cycle + 1) % kCycleTimes].load();
        // If cycle 8 started at 1000 and cycle 9 at 11000, the time 3500 gives 8 + 2500 / 10000 =
        // 8.25.
        return static_cast<double>(cycle) + static_cast<double>(timeMicros - start) / static_cast<double>(next - start);
    }
    return -1.0;
}

int JackProbe::process(unsigned int frames, void* self)
{
    auto* probe = static_cast<JackProbe*>(self);
    const int64_t cycle = probe->cycles.load();
    probe->cycleTimes[cycle % kCycleTimes].store(static_cast<int64_t>(jack_get_time()));
    const auto* samples =
        static_cast<const float*>(jack_port_get_buffer(static_cast<jack_port_t*>(probe->input), frames));
    if (const float level = probe->onsetLevel.load(); level >= 0.0f)
        for (unsigned int i = 0; i < frames; ++i)
            if (std::fabs(samples[i]) > level)
            {
                // The period is stored before the frame, so a reader that sees the frame divides
                // by the matching period. The negative level then disarms the watch, which keeps
                // the first onset.
                probe->periodFrames.store(static_cast<int>(frames));
                probe->onsetFrame.store(cycle * frames + i);
                probe->onsetLevel.store(-1.0f);
                break;
            }
    float blockPeak = 0.0f;
    for (unsigned int i = 0; i < frames; ++i)
        blockPeak = std::fmax(blockPeak, std::fabs(samples[i]));
    float previous = probe->peak.load();
    // takePeak may reset the peak meanwhile; a failed exchange reloads previous, and the
    // comparison is made again with the new value.
    while (blockPeak > previous && !probe->peak.compare_exchange_weak(previous, blockPeak)) {}
    probe->cycles.store(cycle + 1);
    return 0;
}
