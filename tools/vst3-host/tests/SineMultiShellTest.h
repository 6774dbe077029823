#pragma once

#include "tools/vst3-host/tests/InProcessShell.h"

/** An in-process instance whose part 1 plays the plain sine patch, set up as a saved multi so that a state
    restore brings the patch back. */
class SineMultiShellTest : public InProcessShellTest
{
protected:
    void SetUp() override;
};
