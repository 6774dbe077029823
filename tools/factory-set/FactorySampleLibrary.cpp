/*
 * Synthesizes a plucked tone for each root key, writes the tones as WAV files and builds a sample
 * library around them. Each key yields one file, one instrument that refers to it and one zone of
 * a shared multisample that refers to the instrument by name. The library is saved last, once
 * every wave is on disk, and the first wave that fails ends the run.
 */
#include "tools/factory-set/FactorySampleLibrary.h"

#include "content/samples/InstrumentMultisample.h"
#include "content/samples/SampleFileWAV_Archive.h"
#include "content/samples/SampleLibrary.h"
#include "content/samples/SampledInstrument.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <vector>

namespace
{
constexpr int kRate = 48000;
constexpr double kSeconds = 2.0;

double keyHz(int key)
{
    // Equal temperament from key 69 at 440 Hz: key 57 is twelve semitones lower and gives 220 Hz.
    return 440.0 * std::pow(2.0, (key - 69) / 12.0);
}

/** Writes the plucked tone of key as a mono 24-bit WAV file with its base note; false on failure. */
bool writePluckWav(const std::filesystem::path& path, int key)
{
    const int frames = int(kRate * kSeconds);
    std::vector<float> samples(static_cast<size_t>(frames));
    const double hz = keyHz(key);
    for (int i = 0; i < frames; ++i)
        samples[size_t(i)] = factoryPluckSample(hz, double(i) / kRate);
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    const float* channels[] = {samples.data()};
    const bool written = writeWav24(file, frames, 1, 24, kRate, channels, key, 0, 0);
    // Closing comes first in the condition, so the file is closed even after a failed write.
    return std::fclose(file) == 0 && written;
}

/** The name of the sampled instrument holding the sample of root key. */
std::string instrumentName(int key)
{
    // Instrument and zone both take their name from here, because the zone finds its instrument by
    // that text.
    return "Pluck " + std::to_string(key);
}
} // namespace

float factoryPluckSample(double hz, double t)
{
    // The ramp lasts 2 ms, which is 96 frames at 48000 Hz.
    const double attack = std::min(1.0, t / 0.002); // no click at the start
    double sum = 0.0;
    const double levels[] = {0.5, 0.2, 0.08};
    // Harmonics 1 to 3 decay at rates 1.2, 3.2 and 5.2 per second, so the tone grows duller as it
    // fades. The levels add up to 0.78, which keeps the sum below full scale.
    for (int h = 0; h < 3; ++h)
        sum += levels[h] * std::exp(-t * (1.2 + 2.0 * h)) * std::sin(2.0 * M_PI * hz * (h + 1) * t);
    return float(attack * sum);
}

bool writeFactorySampleLibrary(const std::filesystem::path& soundsourceFolder, std::string& error)
{
    const std::filesystem::path folder = soundsourceFolder / kFactorySampleLibraryName;
    std::error_code failure;
    std::filesystem::create_directories(folder / "Waves", failure);
    if (failure)
    {
        error = "cannot create " + (folder / "Waves").string() + ": " + failure.message();
        return false;
    }
    SampleLibrary library(folder.c_str());
    auto* multisample = new InstrumentMultisample(kFactoryMultisampleName);
    const int keyCount = int(std::size(kFactorySampleRootKeys));
    for (int i = 0; i < keyCount; ++i)
    {
        const int key = kFactorySampleRootKeys[i];
        const std::filesystem::path wave = folder / "Waves" / ("pluck" + std::to_string(key) + ".wav");
        if (!writePluckWav(wave, key))
        {
            error = "cannot write " + wave.string();
            // The multisample is handed to the library only after the loop, so an early return has
            // to delete it here.
            delete multisample;
            return false;
        }
        auto* instrument = new SampledInstrument(instrumentName(key).c_str());
        instrument->folder = (folder / "Instruments").c_str();
        instrument->pitchedInstr = 1;
        auto* sound = new SingleSound("Sound0");
        sound->id = 0;
        auto* layer = new LayerWithStackOfVelocities("Main");
        auto* stack = new VelocityWithStackOfSampleWaveforms();
        stack->minimum = 0;
        stack->maximum = 127;
        auto* waveform = new SampleWaveform();
        // Relative to the library folder, so that the installed library finds its files.
        waveform->audioFilePath = ("Waves/" + wave.filename().string()).c_str();
        waveform->baseNote = key;
        stack->addWaveform(waveform);
        layer->addStack(stack);
        sound->addLayer(layer);
        instrument->sounds.addRecord(sound, true);
        library.addSampledInstrument(instrument);

        // Each sample plays from halfway below its root to halfway up to the next one.
        auto* zone = new MultisampleZone();
        // Integer halving plus one makes neighbouring zones meet without gap or overlap, provided
        // the root keys ascend. For roots 48 and 60 the lower zone would end at 54 and the upper
        // begin at 55. The first and last zones reach out to keys 0 and 127.
        zone->minPitch = i == 0 ? 0 : (kFactorySampleRootKeys[i - 1] + key) / 2 + 1;
        zone->maxPitch = i + 1 == keyCount ? 127 : (key + kFactorySampleRootKeys[i + 1]) / 2;
        zone->minVelocity = 0;
        zone->maxVelocity = 127;
        zone->id = i;
        zone->names.sampledInstrumentName = instrumentName(key).c_str();
        zone->names.libraryName = ".";
        multisample->addZone(zone);
    }
    library.addMultisample(multisample, false);
    if (library.save(nullptr, false) != SampleLibrary::kSaved)
    {
        error = "cannot write the sample library in " + folder.string();
        return false;
    }
    return true;
}
