#pragma once

#include "SampleTestSupport.h"

#include "content/samples/SampleDatabaseWithSpigots.h"
#include "content/samples/SampleLibrary.h"
#include "foundation/XjStringList.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

// Libraries of WAV files written by the tests, and clients of the sample database.
namespace dbtest
{
using namespace sampletest;

/** The 16-bit value of frame f of pattern file `file`. */
inline int16_t wavValue(int file, int f) { return int16_t(((f * 13 + file * 977) % 30000) - 15000); }

/** A mono 16-bit WAV of the pattern with a sampler loop (end inclusive) and unity note. */
inline std::string writeLoopedWav(const std::string& path, int file, int frames, int loopStart, int loopEnd,
                                  int unityNote)
{
    std::vector<unsigned char> smpl;
    putId(smpl, "smpl");
    putLE32(smpl, 60);
    for (int i = 0; i < 3; ++i)
        putLE32(smpl, 0);
    putLE32(smpl, uint32_t(unityNote));
    for (int i = 0; i < 3; ++i)
        putLE32(smpl, 0);
    for (uint32_t v : {1u, 0u, 0u, 0u, uint32_t(loopStart), uint32_t(loopEnd), 0u, 0u})
        putLE32(smpl, v);
    std::vector<unsigned char> b;
    const uint32_t bytes = uint32_t(frames) * 2u;
    putWavHeader(b, 1, 16, 44100, 8 + bytes + uint32_t(smpl.size()));
    b.insert(b.end(), smpl.begin(), smpl.end());
    putId(b, "data");
    putLE32(b, bytes);
    for (int f = 0; f < frames; ++f)
        putLE16(b, uint16_t(wavValue(file, f)));
    writeBytes(path, b);
    return path;
}

/** A sound numbered id of one layer whose one stack (all velocities) plays the sample file at path. */
inline SingleSound* oneSampleSound(const char* soundName, int id, const std::string& path, int baseNote)
{
    auto* sound = new SingleSound(soundName);
    sound->id = id;
    auto* layer = new LayerWithStackOfVelocities("Main");
    auto* stack = new VelocityWithStackOfSampleWaveforms();
    stack->minimum = 0;
    stack->maximum = 127;
    auto* waveform = new SampleWaveform();
    waveform->audioFilePath = path.c_str();
    waveform->baseNote = baseNote;
    stack->addWaveform(waveform);
    layer->addStack(stack);
    sound->addLayer(layer);
    return sound;
}

/** One sample file of the test library: its zone keys, stack velocities and loop. */
struct Wave
{
    int lowKey, highKey, lowVelocity, highVelocity, loopStart, loopEnd;
    std::string path;
};

/**
    Writes a library folder lib/{name}: a sampled instrument "Inst" whose sound n (one
    per key range) has one layer with a velocity stack per wave of that range, and a
    multisample {name}MS with one zone per key range. Each wave is a WAV of `frames`.
*/
inline std::vector<Wave> writeLibrary(const TempFolder& temp, const std::string& name,
                                      const std::vector<std::pair<int, int>>& keyRanges,
                                      const std::vector<std::pair<int, int>>& velocityRanges, int frames,
                                      int firstFile = 0)
{
    const std::string folder = temp.file("lib/" + name);
    std::filesystem::create_directories(folder + "/Waves");
    SampleLibrary library(folder.c_str());
    auto* instrument = new SampledInstrument("Inst");
    instrument->folder = (folder + "/Instruments").c_str();
    instrument->pitchedInstr = 1;
    auto* multisample = new InstrumentMultisample((name + "MS").c_str());
    std::vector<Wave> waves;
    int file = firstFile;
    for (size_t r = 0; r < keyRanges.size(); ++r)
    {
        auto* sound = new SingleSound(("Sound" + std::to_string(r)).c_str());
        sound->id = int(r);
        auto* layer = new LayerWithStackOfVelocities("Main");
        for (const auto& [low, high] : velocityRanges)
        {
            auto* stack = new VelocityWithStackOfSampleWaveforms();
            stack->minimum = low;
            stack->maximum = high;
            Wave wave{keyRanges[r].first, keyRanges[r].second, low, high, 10 + file, frames - 20 + file % 7, ""};
            wave.path = writeLoopedWav(folder + "/Waves/w" + std::to_string(file) + ".wav", file, frames,
                                       wave.loopStart, wave.loopEnd, keyRanges[r].first);
            auto* w = new SampleWaveform();
            w->audioFilePath = wave.path.c_str();
            w->baseNote = keyRanges[r].first;
            stack->addWaveform(w);
            layer->addStack(stack);
            waves.push_back(wave);
            ++file;
        }
        sound->addLayer(layer);
        instrument->sounds.addRecord(sound, true);
        auto* zone = new MultisampleZone();
        zone->minPitch = keyRanges[r].first;
        zone->maxPitch = keyRanges[r].second;
        zone->minVelocity = 0;
        zone->maxVelocity = 127;
        zone->id = int(r);
        zone->names.sampledInstrumentName = "Inst";
        zone->names.libraryName = ".";
        multisample->addZone(zone);
    }
    library.addSampledInstrument(instrument);
    library.addMultisample(multisample, false);
    library.save(nullptr, false);
    return waves;
}

/** A client standing for one plug-in instance: the multisamples its parts play, and its messages. */
class Client : public SampleDatabaseClient
{
public:
    void play(InstrumentMultisample* multisample)
    {
        std::lock_guard<std::mutex> lock(mutex);
        playing.push_back(multisample);
    }
    void stopAll()
    {
        std::lock_guard<std::mutex> lock(mutex);
        playing.clear();
    }
    bool said(const char* text)
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (const std::string& m : messages)
            if (m.find(text) != std::string::npos) return true;
        return false;
    }
    void collectMultisamplesInUse(ListOfInstrumentMultisamplePointers& list) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (InstrumentMultisample* m : playing)
            list[list.count] = m;
    }
    void showDatabaseMessage(const char* text, int) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        messages.push_back(text);
        peakResident = std::max(peakResident, SampleFileSpigot::sampleMemoryBytes());
    }
    /** A finished load is installed in the part, as the master engine does. */
    int reportProgress(float fraction, InstrumentMultisample* multisample, SoundsourceLoadRequest* request) override
    {
        if (request != nullptr && fraction >= 0.999f && multisample != nullptr) play(multisample);
        return 0;
    }
    /** The most sample memory resident when the database spoke. */
    int64_t peakResidentBytes()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return peakResident;
    }

private:
    std::mutex mutex;
    std::vector<InstrumentMultisample*> playing;
    std::vector<std::string> messages;
    int64_t peakResident = 0;
};

/** A request of one part's layer whose handler is the client. */
inline SoundsourceLoadRequest requestFor(Client& client, void* engine, int layer = 0)
{
    SoundsourceLoadRequest request;
    request.layer = layer;
    request.engine = engine;
    request.handler = &client;
    return request;
}
/** A database with one client whose roots are {temp}/lib. */
struct Database : ::testing::Test
{
    TempFolder temp;
    SampleDatabaseWithSpigots database;
    Client client;

    void registerLibraries()
    {
        XjStringList roots;
        XjString root(temp.file("lib").c_str());
        roots.addString(&root, true);
        database.registerClient(roots, &client);
    }
    InstrumentMultisample* load(const char* library, const char* name, Client& by, const ThinningRule& rule,
                                int layer = 0)
    {
        SoundsourceLoadRequest request = requestFor(by, &by, layer);
        return database.loadInstrumentMultisample(library, name, nullptr, nullptr, &request, kSpigotWhole, 0, rule);
    }
};
} // namespace dbtest
