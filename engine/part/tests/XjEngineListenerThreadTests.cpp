// An editor adds and removes itself as a parameter listener on its own thread
// while an engine thread notifies: nothing is lost, nothing is torn.

#include "engine/part/tests/PartTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace
{
class AtomicCountingListener : public XjEngineParamListener
{
public:
    void parameterChanged(int, float, XjEngine*, int) override { calls.fetch_add(1); }
    std::atomic<int> calls{0};
};
} // namespace

TEST(XjEngineListeners, AddAndRemoveBesideNotificationsLoseNoCall)
{
    RecordingEngine engine(100);
    AtomicCountingListener kept, coming;
    engine.addParameterListener(&kept);
    constexpr int kNotifications = 20000;
    std::atomic<bool> done{false}, started{false};
    std::thread notifier([&] {
        // The notifications begin once the editor side has come and gone once: on a busy machine this
        // thread could otherwise finish before the other one starts.
        while (!started.load())
            std::this_thread::yield();
        for (int i = 0; i < kNotifications; ++i)
            engine.setParameterAndNotify(7, (i % 100) * 0.01f, 1);
        done = true;
    });
    int rounds = 0;
    do
    {
        engine.addParameterListener(&coming);
        engine.removeParameterListener(&coming);
        ++rounds;
        started = true;
    } while (!done.load());
    notifier.join();
    EXPECT_EQ(kept.calls.load(), kNotifications);
    EXPECT_LE(coming.calls.load(), kNotifications);
    // The slot of the coming and going listener was reused: two slots were ever used.
    EXPECT_EQ(engine.removeParameterListener(&coming), 2);
    EXPECT_GT(rounds, 0);
}

namespace
{
/** A listener whose calls take a while and tell when they start and end. */
class SlowListener : public XjEngineParamListener
{
public:
    void parameterChanged(int, float, XjEngine*, int) override
    {
        entered = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        finished = true;
    }
    std::atomic<bool> entered{false}, finished{false};
};

/** A listener that removes itself from inside its own call. */
class SelfRemovingListener : public XjEngineParamListener
{
public:
    void parameterChanged(int, float, XjEngine* engine, int) override
    {
        removedAt = engine->removeParameterListener(this);
    }
    int removedAt = -1;
};
} // namespace

TEST(XjEngineListeners, RemovalWaitsForACallInProgressOnAnotherThread)
{
    RecordingEngine engine(100);
    auto listener = std::make_unique<SlowListener>();
    engine.addParameterListener(listener.get());
    std::thread notifier([&] { engine.setParameterAndNotify(7, 0.5f, 1); });
    while (!listener->entered.load())
        std::this_thread::yield();
    EXPECT_EQ(engine.removeParameterListener(listener.get()), 0);
    // The call has returned: the listener may be deleted now.
    EXPECT_TRUE(listener->finished.load());
    listener.reset();
    notifier.join();
}

TEST(XjEngineListeners, AListenerRemovesItselfFromItsOwnCall)
{
    RecordingEngine engine(100);
    SelfRemovingListener listener;
    engine.addParameterListener(&listener);
    engine.setParameterAndNotify(7, 0.5f, 1);
    EXPECT_EQ(listener.removedAt, 0);
    listener.removedAt = -1;
    engine.setParameterAndNotify(7, 0.25f, 1);
    EXPECT_EQ(listener.removedAt, -1);
}
