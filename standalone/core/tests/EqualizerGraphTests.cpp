// The two equalizers as the program's internal plug-in format makes them, played in a processor graph on
// the paced null audio device: a sine tone into the equalizer, the device's output measured against the
// equalizer's design.

#include "standalone/core/InternalPluginFormat.h"
#include "standalone/core/InternalProcessors.h"
#include "standalone/core/tests/StandaloneTestSupport.h"
#include "standalone/core/testing/PacedNullAudioDevice.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <complex>
#include <functional>
#include <vector>

namespace
{

/** A stereo sine of settable frequency and amplitude 0.25. */
class SineSource : public HostInternalProcessor
{
public:
    SineSource() : HostInternalProcessor("Sine", stereoBuses(false, true), false, false) {}

    std::atomic<double> frequency{1000.0};
    static constexpr float kAmplitude = 0.25f;

    void prepareToPlay(double sampleRate, int) override { rate = sampleRate; }
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        const double step = 2.0 * M_PI * frequency.load() / rate;
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const float v = kAmplitude * float(std::sin(phase));
            phase = std::fmod(phase + step, 2.0 * M_PI);
            for (int c = 0; c < buffer.getNumChannels(); ++c)
                buffer.setSample(c, i, v);
        }
    }

private:
    double rate = 48000.0;
    double phase = 0.0;
};

/** The amplitude of the tone at hz in x, by projection onto a sine and a cosine. */
double toneAmplitude(const std::vector<float>& x, double hz, double rate)
{
    std::complex<double> sum = 0.0;
    for (size_t n = 0; n < x.size(); ++n)
        sum += double(x[n]) * std::polar(1.0, -2.0 * M_PI * hz * double(n) / rate);
    return 2.0 * std::abs(sum) / double(x.size());
}

/** The bilinear-mapped analog low shelf of gain dB, corner hz0 and quality q, at hz (dB). */
double lowShelfDb(double hz, double rate, double dB, double hz0, double q)
{
    const double A = std::pow(10.0, dB / 40.0), w = 2.0 * rate * std::tan(M_PI * hz0 / rate);
    const std::complex<double> s(0.0, 2.0 * rate * std::tan(M_PI * hz / rate));
    return 20.0 * std::log10(std::abs((s * s + A * w / q * s + A * A * w * w) / (s * s + w / q * s + w * w)));
}

/** The cookbook peaking section of gain dB at hz0 with quality q, at hz (dB). */
double peakDb(double hz, double rate, double dB, double hz0, double q)
{
    const double A = std::pow(10.0, dB / 40.0), w0 = 2.0 * M_PI * hz0 / rate, alpha = std::sin(w0) / (2.0 * q);
    const std::complex<double> z = std::polar(1.0, -2.0 * M_PI * hz / rate);
    const std::complex<double> num = (1.0 + alpha * A) - 2.0 * std::cos(w0) * z + (1.0 - alpha * A) * z * z;
    const std::complex<double> den = (1.0 + alpha / A) - 2.0 * std::cos(w0) * z + (1.0 - alpha / A) * z * z;
    return 20.0 * std::log10(std::abs(num / den));
}

} // namespace

TEST(EqualizerGraph, EachEqualizerShapesASineInAGraphOnTheNullDeviceAsItsDesignSays)
{
    const juce::ScopedJuceInitialiser_GUI juceRuntime;
    constexpr double kRate = PacedNullAudioDevice::kSampleRate;
    struct Case
    {
        const char* name;
        std::function<double(double)> designDb;
    };
    const Case cases[] = {
        {"Studio EQ", [](double hz) { return lowShelfDb(hz, kRate, 2.2, 49.1, 0.2); }},
        {"Vintage EQ2", [](double hz) { return peakDb(hz, kRate, 2.2, 50.0, 1.0); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        juce::AudioDeviceManager devices;
        devices.addAudioDeviceType(std::make_unique<PacedNullAudioDeviceType>());
        ASSERT_TRUE(devices.initialise(0, 2, nullptr, false).isEmpty());
        ASSERT_NE(devices.getCurrentAudioDevice(), nullptr);

        juce::AudioProcessorGraph graph;
        // The output node takes its channels from the graph's own.
        graph.setPlayConfigDetails(0, 2, kRate, PacedNullAudioDevice::kBlockSize);
        InternalPluginFormat format;
        auto source = std::make_unique<SineSource>();
        SineSource* sine = source.get();
        auto equalizer = format.createInstance(c.name);
        ASSERT_NE(equalizer, nullptr);
        using IO = juce::AudioProcessorGraph::AudioGraphIOProcessor;
        const auto sourceNode = graph.addNode(std::move(source));
        const auto eqNode = graph.addNode(std::move(equalizer));
        const auto outputNode = graph.addNode(std::make_unique<IO>(IO::audioOutputNode));
        for (int ch = 0; ch < 2; ++ch)
        {
            ASSERT_TRUE(graph.addConnection({{sourceNode->nodeID, ch}, {eqNode->nodeID, ch}}));
            ASSERT_TRUE(graph.addConnection({{eqNode->nodeID, ch}, {outputNode->nodeID, ch}}));
        }
        juce::AudioProcessorPlayer player;
        player.setProcessor(&graph);
        devices.addAudioCallback(&player);
        PacedNullAudioDevice* device = PacedNullAudioDevice::getCurrent();
        ASSERT_NE(device, nullptr);

        for (double hz : {30.0, 50.0, 100.0, 400.0, 2000.0})
        {
            SCOPED_TRACE(hz);
            sine->frequency = hz;
            // Past the change and the filter's settling, half a second is captured: a whole number of cycles.
            const int start = device->getBlocksRendered();
            ASSERT_TRUE(runMessageLoopUntil([&] { return device->getBlocksRendered() > start + 30; }, 10.0));
            const int frames = int(kRate / 2.0);
            device->startCapture(frames);
            ASSERT_TRUE(runMessageLoopUntil([&] { return int(device->getCaptured(0).size()) >= frames; }, 10.0));
            for (int ch = 0; ch < 2; ++ch)
            {
                const double heard = 20.0 * std::log10(toneAmplitude(device->getCaptured(ch), hz, kRate) / SineSource::kAmplitude);
                EXPECT_NEAR(heard, c.designDb(hz), 0.05) << "channel " << ch;
            }
        }
        devices.removeAudioCallback(&player);
        player.setProcessor(nullptr);
    }
}
