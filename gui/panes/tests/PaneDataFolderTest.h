#pragma once

#include "foundation/PreferencesStore.h"
#include "foundation/testing/TempFolder.h"

#include <cstdlib>
#include <string>

/** A fresh temporary folder as the data and cache folders and the preference file of the test. */
class PaneDataFolderTest : public TempFolderTest
{
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        setenv("XDG_DATA_HOME", (folder + "/data").c_str(), 1);
        setenv("XDG_CACHE_HOME", (folder + "/cache").c_str(), 1);
        loadPreferences((folder + "/prefs.xml").c_str());
    }
};
