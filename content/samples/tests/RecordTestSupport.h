#pragma once

#include "SampleTestSupport.h"

#include "content/samples/DatabaseRecord.h"
#include "content/samples/InstrumentMultisample.h"
#include "content/samples/SampledInstrument.h"
#include "foundation/ObjectArchive.h"

#include <set>
#include <string>

// Shared helpers of the sample-database record tests: documents written as text,
// folder listings, and instrument trees built in memory with stand-in streams.
namespace recordtest
{
namespace fs = std::filesystem;
using sampletest::TempFolder;

/** Writes text to path, creating the folders above it. */
inline void writeText(const std::string& path, const std::string& text)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

inline std::string readText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/** Every file and folder below root, as paths relative to it. */
inline std::set<std::string> listTree(const fs::path& root)
{
    std::set<std::string> names;
    std::error_code ignored;
    for (const auto& entry : fs::recursive_directory_iterator(root, ignored))
        names.insert(fs::relative(entry.path(), root).string());
    return names;
}

/** The record written as a memory document. */
inline std::string documentOf(DatabaseRecord& record)
{
    XjString text;
    ObjectArchive archive(&text);
    ArchiveElement root;
    archive.openForWrite(root);
    record.write(root);
    archive.close();
    return text.getText();
}

/** Reads the first top-level element of a memory document into record; the read's answer, or -1. */
inline int readDocument(DatabaseRecord& record, const std::string& document)
{
    XjString text(document.c_str());
    ObjectArchive archive(&text);
    ArchiveElement root, top;
    if (!archive.openForRead(root) || !root.nextChild(top)) return -1;
    return record.read(top);
}

/** Stand-in streams: waveforms only need one attached to count as loaded. */
struct Streams
{
    SampleFileSpigot forward;
    SampleFileSpigot reversed;
    Streams() { reversed.mode = kSpigotWholeAndReversed; }
};

/** A stack low..high with waveforms numbered by the given round-robin numbers, attached to stream. */
inline VelocityWithStackOfSampleWaveforms* addStack(LayerWithStackOfVelocities& layer, int low, int high,
                                                    std::initializer_list<int> numbers, SampleFileSpigot* stream)
{
    auto* stack = new VelocityWithStackOfSampleWaveforms();
    stack->minimum = low;
    stack->maximum = high;
    for (int n : numbers)
    {
        auto* w = new SampleWaveform();
        w->roundRobinSequenceNum = n;
        w->spigot = stream;
        w->audioFilePath.appendFormat("s%d_%d_%d.wav", low, high, n);
        stack->addWaveform(w);
    }
    layer.addStack(stack);
    return stack;
}

/** A sound with id and one layer per name, appended to group. */
inline SingleSound* addSound(SoundGroup& group, const char* soundName, int id,
                             std::initializer_list<const char*> layerNames)
{
    auto* sound = new SingleSound(soundName);
    sound->id = id;
    for (const char* layerName : layerNames)
        sound->addLayer(new LayerWithStackOfVelocities(layerName));
    group.sounds.addRecord(sound, true);
    return sound;
}

/** A zone of keys lowKey..highKey and velocities lowVel..highVel playing sound id, added to m. */
inline MultisampleZone* addZone(InstrumentMultisample& m, int lowKey, int highKey, int lowVel = 1,
                                int highVel = 127, int id = 0)
{
    auto* zone = new MultisampleZone();
    zone->minPitch = lowKey;
    zone->maxPitch = highKey;
    zone->minVelocity = lowVel;
    zone->maxVelocity = highVel;
    zone->id = id;
    m.addZone(zone);
    return zone;
}

/** The waveform's round-robin number of pair i's primary, or -1 when empty. */
inline int primaryNumber(const PlayInfoCrossfadePairsPerLayer& pairs, int i)
{
    const SampleWaveform* w = pairs.at(i).primary.waveform;
    return w != nullptr ? w->roundRobinSequenceNum : -1;
}
} // namespace recordtest
