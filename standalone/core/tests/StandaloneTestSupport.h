#pragma once

// Shared by the standalone program's tests: a fresh HOME and data folders, the built instrument's
// library, and a default multi that plays a sine on part 1 so that notes are heard.

#include "foundation/testing/TempFolder.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <string>

class PluginHostApp;
namespace juce
{
class ScopedJuceInitialiser_GUI;
}

/** Answers every modal dialog with a fixed result as soon as it appears, keeping the titles it saw. */
class ModalAnswerer : private juce::Timer
{
public:
    explicit ModalAnswerer(int answer);
    juce::StringArray titles;

private:
    void timerCallback() override;
    int result;
};

/** Runs JUCE's message loop until done answers true or seconds pass; false on time-out. */
bool runMessageLoopUntil(const std::function<bool()>& done, double seconds);

/** Waits until the paced null device's output is quiet (the last note's release has faded); false after 10 s. */
bool waitForSilence();

/** The instrument's library as the build lays it out. */
std::string builtInstrumentLibrary();

/** The state chunk of a multi whose part 1 plays a sine at the key's pitch. */
std::string sineMultiChunk();

/**
    Starts the program as JUCE's main loop would, on the paced null audio device: makes the runtime and the
    application, runs initialise and the deferred start, and waits until the device has rendered a few blocks.
*/
::testing::AssertionResult startProgramOnNullDevice(std::unique_ptr<juce::ScopedJuceInitialiser_GUI>& runtime,
                                                    std::unique_ptr<PluginHostApp>& app);
/** Starts the application again in a runtime already made, as startProgramOnNullDevice does after making it. */
::testing::AssertionResult startAppOnNullDevice(std::unique_ptr<PluginHostApp>& app);

/**
    A temporary HOME (with the configuration folder beneath it), XDG_DATA_HOME and XDG_CACHE_HOME for the
    test; the previous values come back afterwards.
*/
class StandaloneEnvironmentTest : public TempFolderTest
{
protected:
    void SetUp() override;
    void TearDown() override;
    /** Writes the user's default multi: part 1 plays a sine at the key's pitch. */
    ::testing::AssertionResult writeSineDefaultMulti();
    /** Where writeSineDefaultMulti wrote the default multi. */
    std::string defaultMultiFile;

private:
    std::string saved[5];
    bool had[5] = {};
};
