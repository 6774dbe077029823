#pragma once

#include "foundation/PreferencesStore.h"

#include <string>

/**
    Points the process-wide preferences at file, written first as a store without
    scopes. Loading a file that does not exist keeps what the store holds, so a
    test that only names a new file would see the values an earlier test of the
    program set; this gives every test an empty store. True when the load worked.
*/
inline bool useFreshPreferences(const std::string& file)
{
    PreferencesStore empty;
    empty.path = file.c_str();
    return empty.save() && loadPreferences(file.c_str());
}
