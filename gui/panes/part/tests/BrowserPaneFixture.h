#pragma once

#include "gui/browser/tests/BrowserTestSupport.h"

#include "foundation/PreferencesStore.h"

#include <cstdlib>

/** The top of a browser's chain: its changes end here. */
class ChainEnd : public GOControlListener
{
public:
    void valueChanged(CDrawContext*, CControl*) override {}
};

/** The fixture's index with the data and cache folders and the preference file in its own folder. */
class BrowserPaneFixture : public browsertest::PatchIndexFixture
{
protected:
    void SetUp() override
    {
        PatchIndexFixture::SetUp();
        setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
        setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
        loadPreferences((root / "prefs.xml").c_str());
    }

    ChainEnd top;
};
