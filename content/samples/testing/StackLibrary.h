#pragma once

// A sample library for tests and benchmarks: one multisample whose velocity stacks each hold
// one sample file.

#include "content/samples/InstrumentMultisample.h"
#include "content/samples/SampleLibrary.h"
#include "content/samples/SampledInstrument.h"

#include <filesystem>
#include <string>
#include <vector>

namespace sampledpart
{
/** One velocity stack: its velocities and its sample file. */
struct StackFile
{
    int lowVelocity, highVelocity;
    std::string path;
};

/** Adds to multisample a zone of every velocity on keys low..high that plays sound number sound of "Inst". */
inline void addInstrumentZone(InstrumentMultisample& multisample, int low, int high, int sound)
{
    auto* zone = new MultisampleZone();
    zone->minPitch = low;
    zone->maxPitch = high;
    zone->minVelocity = 0;
    zone->maxVelocity = 127;
    zone->id = sound;
    zone->names.sampledInstrumentName = "Inst";
    zone->names.libraryName = ".";
    multisample.addZone(zone);
}

/**
    Writes the library folder root/name: a sampled instrument "Inst" of one sound with one layer
    holding a velocity stack per entry (root key rootKey), and the multisample name + "MS" with
    one zone over every key, with attributeText (when given) as its index attributes. Answers the
    multisample's name.
*/
inline std::string writeStackLibrary(const std::string& root, const std::string& name,
                                     const std::vector<StackFile>& stacks, int rootKey,
                                     const char* attributeText = nullptr)
{
    const std::string folder = root + "/" + name;
    std::filesystem::create_directories(folder);
    SampleLibrary library(folder.c_str());
    auto* instrument = new SampledInstrument("Inst");
    instrument->folder = (folder + "/Instruments").c_str();
    instrument->pitchedInstr = 1;
    auto* sound = new SingleSound("Sound0");
    sound->id = 0;
    auto* layer = new LayerWithStackOfVelocities("Main");
    for (const StackFile& file : stacks)
    {
        auto* stack = new VelocityWithStackOfSampleWaveforms();
        stack->minimum = file.lowVelocity;
        stack->maximum = file.highVelocity;
        auto* wave = new SampleWaveform();
        wave->audioFilePath = file.path.c_str();
        wave->baseNote = rootKey;
        stack->addWaveform(wave);
        layer->addStack(stack);
    }
    sound->addLayer(layer);
    instrument->sounds.addRecord(sound, true);
    auto* multisample = new InstrumentMultisample((name + "MS").c_str());
    if (attributeText != nullptr) multisample->attributeText = attributeText;
    addInstrumentZone(*multisample, 0, 127, 0);
    library.addSampledInstrument(instrument);
    library.addMultisample(multisample, false);
    library.save(nullptr, false);
    return name + "MS";
}

/** One key zone: its keys and its sample file. */
struct ZoneFile
{
    int lowKey, highKey;
    std::string path;
};

/**
    Writes the library folder root/name: a sampled instrument "Inst" with one sound per entry (sound i
    holds file i, root key rootKey, every velocity), and the multisample name + "MS" whose zone i plays
    sound i on keys lowKey..highKey. Answers the multisample's name.
*/
inline std::string writeZoneLibrary(const std::string& root, const std::string& name,
                                    const std::vector<ZoneFile>& zones, int rootKey)
{
    const std::string folder = root + "/" + name;
    std::filesystem::create_directories(folder);
    SampleLibrary library(folder.c_str());
    auto* instrument = new SampledInstrument("Inst");
    instrument->folder = (folder + "/Instruments").c_str();
    instrument->pitchedInstr = 1;
    auto* multisample = new InstrumentMultisample((name + "MS").c_str());
    for (size_t i = 0; i < zones.size(); ++i)
    {
        auto* sound = new SingleSound(("Sound" + std::to_string(i)).c_str());
        sound->id = int(i);
        auto* layer = new LayerWithStackOfVelocities("Main");
        auto* stack = new VelocityWithStackOfSampleWaveforms();
        stack->minimum = 0;
        stack->maximum = 127;
        auto* wave = new SampleWaveform();
        wave->audioFilePath = zones[i].path.c_str();
        wave->baseNote = rootKey;
        stack->addWaveform(wave);
        layer->addStack(stack);
        sound->addLayer(layer);
        instrument->sounds.addRecord(sound, true);
        addInstrumentZone(*multisample, zones[i].lowKey, zones[i].highKey, int(i));
    }
    library.addSampledInstrument(instrument);
    library.addMultisample(multisample, false);
    library.save(nullptr, false);
    return name + "MS";
}

} // namespace sampledpart
