#pragma once

#include "content/samples/InstrumentMultisample.h"
#include "engine/part/SoundsourceLoadController.h"
#include "foundation/ThreadPool.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

/** How long a test waits for background work before it fails (never a timing check). */
constexpr auto kLoadDeadline = std::chrono::seconds(30);

/** Polls cond every millisecond until it holds or the deadline passes; answers whether it held. */
bool waitFor(const std::function<bool()>& cond, std::chrono::milliseconds limit = kLoadDeadline);

/** A gate that blocks its callers until it is opened. */
class Gate
{
public:
    void open();
    void close();
    /** Waits until open or until the deadline; answers whether it opened. */
    bool wait();

private:
    std::mutex mutex;
    std::condition_variable changed;
    bool opened = false;
};

/**
    Occupies every worker of thread-pool sub-pool 0 but leaveFree until release(), so
    that jobs added meanwhile start together (or only leaveFree at a time).
*/
class PoolBlocker
{
public:
    explicit PoolBlocker(int leaveFree = 0);
    ~PoolBlocker();
    void release();

private:
    static void blockedJob(void* self);
    Gate gate;
    std::atomic<int> started{0};
    int count = 0;
    bool released = false;
};

/**
    Makes thread-pool sub-pool 0 refuse new jobs while it lives: another owner's
    job is kept running while a drain waits for it.
*/
class PoolRefusal
{
public:
    PoolRefusal();
    ~PoolRefusal();
    /** Ends the refusal. */
    void end();

private:
    static void heldJob(void* self);
    Gate hold;
    std::atomic<bool> holding{false};
    std::thread drainer;
};

/** A loaded soundsource of the fake database: a block of known samples. */
struct FakeMultisample : InstrumentMultisample
{
    /** A multisample without zones (the part finds no sample in it) under the loaded name. */
    explicit FakeMultisample(const char* loadedName) : InstrumentMultisample(loadedName), name(loadedName) {}

    std::string name;
    std::vector<float> samples;
};

/** One event of a fake load: which slot, which pass, what happened. */
struct LoadEvent
{
    void* engine;
    int layer;
    int slot;
    int pass;
    /** 'a' after the throttler answered (answer holds it), 'w' after the pass's work. */
    char what;
    int answer;
};

/**
    A sample database that takes a controllable time per pass, reports loads to
    the controller named in the request and keeps what it loaded.
*/
class FakeSampleService : public SampleLoadService
{
public:
    InstrumentMultisample* loadInstrumentMultisample(const char* library, const char* name,
                                                     const char* folder, SampleLoadThrottler* throttler,
                                                     SoundsourceLoadRequest* request, int spigotMode,
                                                     int roundRobinMode, const ThinningRule& rule) override;
    void releaseUnused() override { ++releases; }

    std::vector<LoadEvent> events();
    int countLoads();

    /** Milliseconds each pass (or a plain load) takes. */
    std::atomic<int> passMilliseconds{0};
    /**
        When above 0, each load waits (at most 5 s) until that many loads have begun
        before its first pass, so that every load of a batch holds its barrier tickets.
    */
    std::atomic<int> loadsToMeet{0};
    /** When set, the work of this pass waits at workGate. */
    std::atomic<int> gatedPass{-1};
    Gate workGate;
    std::atomic<int> releases{0};
    std::atomic<int> lastSpigotMode{-1};

private:
    void log(const LoadEvent& event);
    std::atomic<int> loadsBegun{0};
    std::mutex mutex;
    std::vector<LoadEvent> eventLog;
    std::vector<std::unique_ptr<FakeMultisample>> loaded;
};

/** A part engine stand-in for the controller. */
class FakeLoadHost : public SoundsourceLoadHost
{
public:
    void* getLoadEngine() override { return controller; }
    int getPartIndex() override { return partIndex; }
    int getLoadMode() override { return loadMode; }
    bool isLayerReversed(int layer) override { return layer == reversedLayer; }
    void deriveEffectiveThinning(int, int, const ThinningRule& requested, ThinningRule& effective) override
    {
        effective = requested;
    }
    void stopAllNotes() override { ++stops; }
    void refreshVoiceMultiplier(int) override { ++refreshes; }
    UndoManager* getUndoManager() override { return undo; }
    void queueAuditionNote() override { ++auditions; }

    SoundsourceLoadController* controller = nullptr;
    int partIndex = 0;
    int loadMode = 1;
    int reversedLayer = -1;
    UndoManager* undo = nullptr;
    std::atomic<int> stops{0};
    std::atomic<int> refreshes{0};
    std::atomic<int> auditions{0};
};

/** A host and its controller on a fake database. */
struct LoadingPart
{
    explicit LoadingPart(FakeSampleService& service, int partIndex = 0, int loadMode = 1);
    FakeLoadHost host;
    std::unique_ptr<SoundsourceLoadController> controller;
};

/** An entry of library "Lib" with an attribute text. */
SoundsourceEntry makeEntry(const char* name, const char* attributes = "");

/** Sample value k of a fake soundsource: distinct, never 0. */
float fakeSample(int k);
constexpr int kFakeSampleCount = 256;

/**
    Runs cancel (a cancel with abort of controller's loads) while a load waits behind service's work
    gate: the gate opens once the barriers are aborted, so the cancel's wait for the running load ends.
*/
void cancelWhileGated(SoundsourceLoadController& controller, FakeSampleService& service,
                      const std::function<void()>& cancel);
