// What a host reads back from the controller: the value it set there, until the engine reports its
// own or a state is restored.

#include "tools/vst3-host/tests/HostTestSupport.h"

#include <limits>
#include <vector>

using namespace Steinberg;

using Vst3ControllerValues = PluginTest;

TEST_F(Vst3ControllerValues, ValuesSetAreReadBackUntilAStateIsRestored)
{
    struct Case
    {
        Vst::ParamID id;
        double value;
        double expected;
    };
    const Case cases[] = {
        {3097, 1.0, 1.0},       // bypass
        {3097, 0.0, 0.0},
        {5, 0.3, 0.3},          // an automation slot
        {1001 + 7, 0.8, 0.8},   // channel 1's controller 7
        {5, 1.5, 1.0},          // limited to 0..1
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.id);
        ASSERT_EQ(controller()->setParamNormalized(c.id, c.value), kResultOk);
        EXPECT_EQ(controller()->getParamNormalized(c.id), c.expected);
    }
    EXPECT_EQ(controller()->setParamNormalized(3098, 0.5), kInvalidArgument);
    EXPECT_EQ(controller()->setParamNormalized(5, std::numeric_limits<double>::quiet_NaN()), kInvalidArgument);
    EXPECT_EQ(controller()->getParamNormalized(5), 1.0);

    // A bypassed state is saved; the host then switches bypass off on both sides and restores it.
    ASSERT_TRUE(plugin->setup(48000.0, 512));
    plugin->getParameterChanges().set(3097, 0, 1.0);
    ASSERT_EQ(plugin->process(512), kResultOk);
    std::vector<char> saved;
    ASSERT_TRUE(plugin->getState(saved));
    ASSERT_EQ(controller()->setParamNormalized(3097, 0.0), kResultOk);
    plugin->getParameterChanges().set(3097, 0, 0.0);
    ASSERT_EQ(plugin->process(512), kResultOk);
    EXPECT_EQ(controller()->getParamNormalized(3097), 0.0);

    ASSERT_TRUE(plugin->setState(saved));
    EXPECT_EQ(controller()->getParamNormalized(3097), 1.0) << "the restored bypass";
    EXPECT_EQ(controller()->getParamNormalized(5), 0.5) << "an unbound slot's own value again";
}
