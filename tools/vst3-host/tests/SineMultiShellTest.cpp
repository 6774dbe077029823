/*
 * Gives each test a plug-in already loaded with a multi whose first part holds the sine patch.
 */
#include "tools/vst3-host/tests/SineMultiShellTest.h"

#include "plugin/KestrinEngine.h"
#include "plugin/KestrinMasterEngine.h"
#include "plugin/tests/MultiSinePatch.h"
#include "tools/vst3-host/tests/ListeningSupport.h"

void SineMultiShellTest::SetUp()
{
    // Comes first: the next statement dereferences plugin.
    InProcessShellTest::SetUp();
    ASSERT_TRUE(loadMulti(*plugin, [](KestrinMasterEngine& m)
                          { makeSinePatch(*static_cast<KestrinEngine*>(m.getPart(0))); }));
}
