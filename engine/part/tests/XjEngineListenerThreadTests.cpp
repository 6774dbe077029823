// An editor adds and removes itself as a parameter listener on its own thread
// while an engine thread notifies: nothing is lost, nothing is torn.

#include "engine/part/tests/PartTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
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
