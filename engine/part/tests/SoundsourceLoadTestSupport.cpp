/*
 * Gives tests control over when sample loads run and finish. Shared thread-pool workers can be
 * occupied or made to refuse jobs, and a fake sample service builds known data, then asks the
 * throttler pass by pass whether to work. Jobs and loads run on pool threads while the test thread
 * steers them through gates and atomics, so a test sets those before it starts a load. Every wait
 * here has a time limit, so a stuck load ends in a failed check instead of a hang.
 */
#include "engine/part/tests/SoundsourceLoadTestSupport.h"

bool waitFor(const std::function<bool()>& cond, std::chrono::milliseconds limit)
{
    // The condition is tested before the clock, so even a limit of 0 gives it one chance.
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!cond())
    {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void Gate::open()
{
    // The flag changes under the mutex; otherwise a waiter could test it, miss the notify and
    // sleep on until its deadline.
    std::lock_guard<std::mutex> lock(mutex);
    opened = true;
    changed.notify_all();
}

void Gate::close()
{
    std::lock_guard<std::mutex> lock(mutex);
    opened = false;
}

bool Gate::wait()
{
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, kLoadDeadline, [this] { return opened; });
}

//==============================================================================
PoolBlocker::PoolBlocker(int leaveFree)
{
    // With 8 workers and leaveFree 2, six jobs block. leaveFree must not exceed the worker count:
    // started never reaches a negative count, so the constructor would sit out the full deadline.
    ThreadPool::getSubPoolStatus(0, nullptr, &count);
    count -= leaveFree;
    for (int i = 0; i < count; ++i)
        ThreadPool::addJob(this, &blockedJob, 2, 0, false, true, 0);
    waitFor([this] { return started.load() == count; });
}

PoolBlocker::~PoolBlocker()
{
    // The jobs hold a raw pointer to this object, so it must outlive the last decrement of
    // started.
    release();
    waitFor([this] { return started.load() == 0; });
}

void PoolBlocker::release()
{
    if (released) return;
    released = true;
    gate.open();
}

void PoolBlocker::blockedJob(void* self)
{
    auto* blocker = static_cast<PoolBlocker*>(self);
    ++blocker->started;
    blocker->gate.wait();
    --blocker->started;
}

//==============================================================================
namespace
{
constexpr uint64_t kRefusalKey = 0x5eed;
}

PoolRefusal::PoolRefusal()
{
    ThreadPool::addJob(this, &heldJob, 2, 0, false, true, kRefusalKey);
    // The job must be running before the drain starts, so that the drain has something to wait for
    // and the pool stays closed.
    waitFor([this] { return holding.load(); });
    drainer = std::thread([] { ThreadPool::waitUntilJobsAreFinished(kRefusalKey); });
    waitFor([] { return !ThreadPool::pools[0]->isAccepting(); });
}

PoolRefusal::~PoolRefusal()
{
    end();
}

void PoolRefusal::end()
{
    // Opening comes first because the drainer returns only once the held job ends. A second call
    // is harmless: the gate stays open and the thread is no longer joinable.
    hold.open();
    if (drainer.joinable()) drainer.join();
}

void PoolRefusal::heldJob(void* self)
{
    auto* refusal = static_cast<PoolRefusal*>(self);
    refusal->holding = true;
    refusal->hold.wait();
}

//==============================================================================
float fakeSample(int k)
{
    return 0.25f + 0.001f * static_cast<float>(k);
}

InstrumentMultisample*
FakeSampleService::loadInstrumentMultisample(const char*, const char* name, const char*,
                                             SampleLoadThrottler* throttler, SoundsourceLoadRequest* request,
                                             int spigotMode, int, const ThinningRule& rule)
{
    lastSpigotMode = spigotMode;
    auto made = std::make_unique<FakeMultisample>(name);
    // The whole soundsource exists before anyone is told about it.
    for (int k = 0; k < kFakeSampleCount; ++k)
        made->samples.push_back(fakeSample(k));
    FakeMultisample* sample = made.get();
    {
        std::lock_guard<std::mutex> lock(mutex);
        loaded.push_back(std::move(made));
    }
    InstrumentMultisample* multisample = sample;
    // The request carries a void pointer, so this cast relies on the host's getLoadEngine()
    // handing out its controller, as FakeLoadHost does.
    auto* controller = static_cast<SoundsourceLoadController*>(request->engine);
    auto work = [&](int pass)
    {
        if (pass == gatedPass.load()) workGate.wait();
        if (passMilliseconds.load() > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(passMilliseconds));
        log({request->engine, request->layer, request->slot, pass, 'w', 1});
    };

    int slot = -1;
    if (throttler == nullptr)
    {
        work(0);
        controller->installLoadedSample(multisample, name, slot, request);
        return multisample;
    }
    if (loadsToMeet.load() > 0)
    {
        ++loadsBegun;
        for (int waited = 0; loadsBegun.load() < loadsToMeet.load() && waited < 5000; ++waited)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    bool installed = false;
    for (int pass = 0;; ++pass)
    {
        ThinningRule passRule = rule;
        const int answer = throttler->beforePass(pass, this, multisample, passRule, request);
        log({request->engine, request->layer, request->slot, pass, 'a', answer});
        // 0 abandons the load, 2 ends it, 1 works the pass, and other answers skip to the next
        // pass. An abandoned load still counts in countLoads().
        if (answer == 0) return nullptr;
        if (answer == 2) break;
        if (answer != 1) continue;
        work(pass);
        if (!installed) controller->installLoadedSample(multisample, name, slot, request);
        installed = true;
    }
    return multisample;
}

void FakeSampleService::log(const LoadEvent& event)
{
    std::lock_guard<std::mutex> lock(mutex);
    eventLog.push_back(event);
}

std::vector<LoadEvent> FakeSampleService::events()
{
    std::lock_guard<std::mutex> lock(mutex);
    return eventLog;
}

int FakeSampleService::countLoads()
{
    std::lock_guard<std::mutex> lock(mutex);
    return static_cast<int>(loaded.size());
}

//==============================================================================
LoadingPart::LoadingPart(FakeSampleService& service, int partIndex, int loadMode)
{
    // The host's values are set before the controller is built on it; the back pointer can only
    // follow afterwards.
    host.partIndex = partIndex;
    host.loadMode = loadMode;
    controller = std::make_unique<SoundsourceLoadController>(host, &service, true);
    host.controller = controller.get();
}

SoundsourceEntry makeEntry(const char* name, const char* attributes)
{
    SoundsourceEntry entry;
    entry.name = name;
    entry.library = "Lib";
    entry.folder = "/lib";
    entry.attributes = attributes;
    return entry;
}

void cancelWhileGated(SoundsourceLoadController& controller, FakeSampleService& service,
                      const std::function<void()>& cancel)
{
    // The cancel blocks this thread until the gated load ends, so a second thread has to open the
    // gate.
    std::thread opener(
        [&]
        {
            waitFor([&] { return controller.loadsAborted() == 1; });
            service.workGate.open();
        });
    cancel();
    opener.join();
}
