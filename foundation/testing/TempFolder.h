#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>
#include <chrono>

/** A fixture with a fresh temporary folder, removed after the test. */
class TempFolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/nimbra-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
    }
    void TearDown() override
    {
        // A library's background thread (font or settings caches under HOME) may still add a file
        // while the folder goes: try again a few times before calling it a failure.
        std::error_code error;
        for (int attempt = 0; attempt < 20; ++attempt)
        {
            error.clear();
            std::filesystem::remove_all(folder, error);
            if (!error)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ADD_FAILURE() << "cannot remove " << folder << ": " << error.message();
    }

    std::string folder;
};

/** A fresh temporary folder that is also HOME while the test runs (HOME is restored after it). */
class TempHomeTest : public TempFolderTest
{
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        const char* home = std::getenv("HOME");
        savedHome = home != nullptr ? home : "";
        hadHome = home != nullptr;
        setenv("HOME", folder.c_str(), 1);
    }
    void TearDown() override
    {
        if (hadHome)
            setenv("HOME", savedHome.c_str(), 1);
        else
            unsetenv("HOME");
        TempFolderTest::TearDown();
    }

private:
    std::string savedHome;
    bool hadHome = false;
};
