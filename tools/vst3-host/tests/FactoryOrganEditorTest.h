#pragma once

// Editor tests on the factory organ: the factory set installed, a fresh instance started from its default
// multi (part 1 plays the Tonewheel Organ) and its editor opened.

#include "tools/vst3-host/tests/InProcessEditorTest.h"
#include "tools/vst3-host/tests/InstalledFactorySet.h"

class FactoryOrganEditorTest : public InProcessEditorTest
{
protected:
    /** The fresh instance's editor opened in window; null when something failed (reported). */
    KestrinVST3_Editor* openOnTheFactoryOrgan(Vst3HostEditorWindow& window)
    {
        EXPECT_EQ(set.status, 0) << set.output;
        if (set.status != 0) return nullptr;
        restartInstance();
        settleAfterLoad(*plugin);
        return openEditor(window);
    }

    const InstalledFactorySet set;
};
