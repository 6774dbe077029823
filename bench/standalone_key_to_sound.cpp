// The standalone program's round trip from a MIDI event to sound: the program runs on a private JACK
// server's dummy backend at 48 kHz and 256 frames per period, playing the built instrument (a sine on
// part 1) under a private X display; a probe client listens to its first output. Each note enters the
// program's MIDI input as a device's message does, at a random moment of a period; the figure is the
// distance in the output stream from that moment (placed between the starts of the two cycles around it)
// to the note's first sample, in periods: the median and the maximum over the notes played. Needs jackd
// (Debian jackd2) and Xvfb.

#include "standalone/core/HostEditorComponent.h"
#include "standalone/core/MainHostWindow.h"
#include "standalone/core/PluginHostApp.h"
#include "standalone/core/tests/JackDummyServer.h"
#include "standalone/core/tests/StandaloneTestSupport.h"

#include "platform/gui/testing/XvfbDisplay.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
constexpr int kSampleRate = 48000;
constexpr int kPeriod = 256;
constexpr int kNotes = 40;
/** A sample above this level is the note's first (the sine's second sample is far above it). */
constexpr float kOnsetLevel = 1.0e-3f;

/** The program's environment: a fresh HOME and data folders, the built instrument, a default multi with a sine. */
class ProgramEnvironment : public StandaloneEnvironmentTest
{
public:
    bool begin()
    {
        SetUp();
        return writeSineDefaultMulti();
    }
    void end() { TearDown(); }

private:
    void TestBody() override {}
};

void sendToInput(PluginHostApp& app, const juce::MidiMessage& message)
{
    auto& input = app.getMainWindow()->getHostEditorComponent()->getMidiInput();
    input.addMessageToQueue(juce::MidiMessage(message, juce::Time::getMillisecondCounterHiRes() * 0.001));
}

void keyToSoundOnJack(benchmark::State& state)
{
    ProgramEnvironment environment;
    if (!environment.begin())
    {
        state.SkipWithError("the default multi could not be written");
        return;
    }
    {
        XvfbDisplay display;
        const JackDummyServer server(kSampleRate, kPeriod);
        if (!display.isRunning() || !server.isRunning())
        {
            state.SkipWithError((display.getError() + " " + server.getError()).c_str());
            environment.end();
            return;
        }
        setenv("JACK_DEFAULT_SERVER", server.getName().c_str(), 1);

        juce::JUCEApplicationBase::createInstance = [] { return static_cast<juce::JUCEApplicationBase*>(nullptr); };
        auto runtime = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        auto app = std::make_unique<PluginHostApp>();
        app->initialise({});
        auto& devices = app->getMainWindow()->getDeviceManager();
        for (auto* type : devices.getAvailableDeviceTypes())
            if (type->getTypeName() == "JACK") type->scanForDevices();
        devices.setCurrentAudioDeviceType("JACK", true);
        JackProbe probe(server.getName());
        const bool ready = runMessageLoopUntil([&app] { return app->hasStarted(); }, 30.0) && !app->hasStartFailed()
                           && devices.getCurrentAudioDevice() != nullptr && probe.isOpen()
                           && probe.connectFrom("Nimbra:out_1");
        std::vector<double> periods;
        if (!ready) state.SkipWithError("the program did not start on the JACK server");
        std::mt19937 random(99);
        std::uniform_int_distribution<int> pause(20, 40);
        for (auto _ : state)
        {
            if (!ready) break;
            for (int note = 0; note < kNotes; ++note)
            {
                // Silence first (the last note's release has faded), then the key at a random moment.
                probe.takePeak();
                for (int wait = 0; wait < 100; ++wait)
                {
                    runMessageLoopUntil([] { return false; }, 0.03);
                    if (probe.takePeak() < kOnsetLevel) break;
                }
                runMessageLoopUntil([] { return false; }, pause(random) / 1000.0);
                probe.watchOnset(kOnsetLevel);
                const int64_t sent = JackProbe::getTimeNow();
                sendToInput(*app, juce::MidiMessage::noteOn(1, 69, static_cast<juce::uint8>(100)));
                const bool heard = runMessageLoopUntil([&probe] { return probe.getOnsetPosition() >= 0.0; }, 2.0);
                sendToInput(*app, juce::MidiMessage::noteOff(1, 69));
                const double entered = probe.getStreamPosition(sent);
                if (heard && entered >= 0.0) periods.push_back(probe.getOnsetPosition() - entered);
            }
        }
        if (!periods.empty())
        {
            std::sort(periods.begin(), periods.end());
            state.counters["median_periods"] = periods[periods.size() / 2];
            state.counters["max_periods"] = periods.back();
            state.counters["min_periods"] = periods.front();
            state.counters["notes"] = static_cast<double>(periods.size());
        }
        else if (ready)
        {
            state.SkipWithError("no note was heard");
        }
        app->systemRequestedQuit();
        app->shutdown();
        app.reset();
        runtime.reset();
        juce::JUCEApplicationBase::createInstance = nullptr;
        unsetenv("JACK_DEFAULT_SERVER");
    }
    environment.end();
}
BENCHMARK(keyToSoundOnJack)->Iterations(1)->Unit(benchmark::kMillisecond);
} // namespace
