/*
 * Lets a test run the whole standalone program inside its own process, away from the user's files
 * and sound hardware. The fixture first points the environment at a temporary folder, a default
 * multi can then be written there, and the start functions make the JUCE runtime and the
 * application and switch it to the paced null device. No main loop runs by itself here: timers,
 * the deferred start and dialogs advance while runMessageLoopUntil pumps messages, so the waits
 * for the program go through it.
 */
#include "standalone/core/tests/StandaloneTestSupport.h"

#include "foundation/XjString.h"
#include "standalone/core/MainHostWindow.h"
#include "standalone/core/PluginHostApp.h"
#include "standalone/core/testing/PacedNullAudioDevice.h"
#include "plugin/KestrinMasterEngine.h"
#include "plugin/tests/MultiSinePatch.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace
{
// The position in this list is also the index into the fixture's saved and had arrays, so a
// further name needs both arrays and the loops in SetUp and TearDown enlarged with it.
const char* const kVariables[5] = {"HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "NIMBRA_INSTRUMENT_LIBRARY",
                                   "XDG_CONFIG_HOME"};
}

bool runMessageLoopUntil(const std::function<bool()>& done, double seconds)
{
    // The condition is tested before the clock, so one that already holds gives true even with
    // seconds at 0. Messages are pumped in slices of 10 ms, so a time-out is noticed after the
    // current slice and its callbacks have ended.
    const auto end = juce::Time::getMillisecondCounterHiRes() + seconds * 1000.0;
    while (!done())
    {
        if (juce::Time::getMillisecondCounterHiRes() > end) return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
    }
    return true;
}

ModalAnswerer::ModalAnswerer(int answer) : result(answer)
{
    startTimer(20);
}

void ModalAnswerer::timerCallback()
{
    auto* modal = juce::ModalComponentManager::getInstance();
    // Counting down keeps the remaining indices valid while each answered dialog drops out of the
    // list. The name is taken before the exit, as the component may be deleted once its modal
    // state ends.
    for (int i = modal->getNumModalComponents(); --i >= 0;)
        if (auto* component = modal->getModalComponent(i))
        {
            titles.add(component->getName());
            component->exitModalState(result);
        }
}

bool waitForSilence()
{
    PacedNullAudioDevice* device = PacedNullAudioDevice::getCurrent();
    // The 10 s limit is checked between captures of 2400 samples; a capture that does not fill
    // within 5 s gives up earlier. One window of channel 0 wholly below 1.0e-4 counts as silence.
    // Without a device the answer is false at once.
    const auto end = juce::Time::getMillisecondCounterHiRes() + 10000.0;
    while (device != nullptr && juce::Time::getMillisecondCounterHiRes() < end)
    {
        device->startCapture(2400);
        if (!runMessageLoopUntil([device] { return device->getCaptured(0).size() >= 2400; }, 5.0)) return false;
        const auto heard = device->getCaptured(0);
        if (std::all_of(heard.begin(), heard.end(), [](float s) { return std::fabs(s) < 1.0e-4f; })) return true;
    }
    return false;
}

::testing::AssertionResult startProgramOnNullDevice(std::unique_ptr<juce::ScopedJuceInitialiser_GUI>& runtime,
                                                    std::unique_ptr<PluginHostApp>& app)
{
    // JUCE takes a process for a standalone application when createInstance is set. The function
    // makes no application, because startAppOnNullDevice constructs it directly. The caller owns
    // both objects and must destroy app before runtime.
    juce::JUCEApplicationBase::createInstance = [] { return static_cast<juce::JUCEApplicationBase*>(nullptr); };
    runtime = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    return startAppOnNullDevice(app);
}

::testing::AssertionResult startAppOnNullDevice(std::unique_ptr<PluginHostApp>& app)
{
    app = std::make_unique<PluginHostApp>();
    app->initialise({});
    auto& devices = app->getMainWindow()->getDeviceManager();
    // The device manager is reached through the main window, so the null type can be added after
    // initialise and not before. The deferred start then runs in the message loop below.
    devices.addAudioDeviceType(std::make_unique<PacedNullAudioDeviceType>());
    devices.setCurrentAudioDeviceType("Null", true);
    if (!runMessageLoopUntil([&app] { return app->hasStarted(); }, 30.0))
        return ::testing::AssertionFailure() << "the program did not start";
    if (app->hasStartFailed()) return ::testing::AssertionFailure() << "the instrument could not be created";
    // The current device is looked up anew on each turn, as it may be opened late or replaced
    // during the wait; the fifth rendered block ends it.
    if (!runMessageLoopUntil([] { return PacedNullAudioDevice::getCurrent() != nullptr
                                         && PacedNullAudioDevice::getCurrent()->getBlocksRendered() > 4; }, 10.0))
        return ::testing::AssertionFailure() << "the null device renders nothing";
    return ::testing::AssertionSuccess();
}

std::string builtInstrumentLibrary()
{
    return std::string(NIMBRA_BUILD_DIR) + "/Nimbra.vst3/Contents/x86_64-linux/Nimbra.so";
}

std::string sineMultiChunk()
{
    KestrinMasterEngine master(nullptr);
    master.initialize(nullptr);
    makeSinePatch(*static_cast<KestrinEngine*>(master.getPart(0)));
    XjString chunk;
    const int size = master.getChunk(chunk);
    master.cleanup();
    // The size sets the string's length, so zero bytes inside the chunk are kept. A size of 0 or
    // less gives an empty string.
    return size > 0 ? std::string(chunk.getText(), static_cast<size_t>(size)) : std::string();
}

void StandaloneEnvironmentTest::SetUp()
{
    TempFolderTest::SetUp();
    for (int i = 0; i < 5; ++i)
    {
        const char* value = std::getenv(kVariables[i]);
        // An unset variable and one set to nothing would both be saved as an empty string; had
        // tells them apart, so that TearDown unsets the first and restores the second.
        had[i] = value != nullptr;
        saved[i] = value != nullptr ? value : "";
    }
    std::filesystem::create_directories(folder + "/home");
    std::filesystem::create_directories(folder + "/data");
    std::filesystem::create_directories(folder + "/cache");
    setenv("HOME", (folder + "/home").c_str(), 1);
    setenv("XDG_DATA_HOME", (folder + "/data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (folder + "/cache").c_str(), 1);
    setenv("NIMBRA_INSTRUMENT_LIBRARY", builtInstrumentLibrary().c_str(), 1);
    unsetenv("XDG_CONFIG_HOME"); // the program's configuration folder is then ~/.config in the temporary HOME
}

void StandaloneEnvironmentTest::TearDown()
{
    for (int i = 0; i < 5; ++i)
    {
        if (had[i])
            setenv(kVariables[i], saved[i].c_str(), 1);
        else
            unsetenv(kVariables[i]);
    }
    // The settings query that JUCE starts when it opens a display may outlive its wait and still write its
    // cache into the folder: the removal is retried for a while before it counts as failed.
    for (int attempt = 0; attempt < 40; ++attempt)
    {
        std::error_code error;
        std::filesystem::remove_all(folder, error);
        if (!error) break;
        // Forty attempts with 50 ms between them allow about two seconds.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    TempFolderTest::TearDown();
}

::testing::AssertionResult StandaloneEnvironmentTest::writeSineDefaultMulti()
{
    KestrinMasterEngine master(nullptr);
    master.initialize(nullptr);
    makeSinePatch(*static_cast<KestrinEngine*>(master.getPart(0)));
    XjString file;
    // The engine itself names the path, so this belongs after SetUp has moved the folders and
    // before the program starts.
    master.getDefaultMultiPath(file, 0);
    const std::string path = file.getText();
    defaultMultiFile = path;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    const bool saved = master.saveMultiToFile(path.c_str(), nullptr, false) == 1;
    master.cleanup();
    if (!saved) return ::testing::AssertionFailure() << "default multi not saved to " << path;
    return ::testing::AssertionSuccess();
}

// The X library's window-tree query leaves an 8-byte list behind when JUCE asks for a window's
// children; it is the X library's and JUCE's, not ours, so the leak check passes over it.
extern "C" const char* __lsan_default_suppressions()
{
    // LeakSanitizer calls this hook by its name and skips leaks whose allocation stack contains a
    // match.
    return "leak:XQueryTree\n";
}
