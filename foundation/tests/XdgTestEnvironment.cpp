// Points the well-known folders at a fresh temporary folder for the whole test
// program, before any test runs: the folders are asked once per process.

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace
{
class XdgTestEnvironment : public ::testing::Environment
{
public:
    XdgTestEnvironment()
    {
        ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
        ::setenv("XDG_DESKTOP_DIR", (home / "Desktop").c_str(), 1);
    }

private:
    TempFolder home;
};

[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new XdgTestEnvironment());
} // namespace
