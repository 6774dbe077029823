// libFuzzer target: the part's single-unit preset documents. The first byte picks the reader,
// the rest is the file: 0 effect preset, 1 wavetable preset, 2 granularity text, 3 filter module
// preset (short form by the next byte's bit 0), 4 waveform bundle metadata. After each input
// the part renders a held note for a few blocks, which must stay finite.
#include "engine/part/PartParamLayout.h"
#include "engine/part/PartQueries.h"
#include "engine/part/SynthEngine.h"
#include "dsp/XjAudioBuffer.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

namespace
{
namespace fs = std::filesystem;

fs::path scratch;
// Never deleted: its destructor would run after the statics it uses at exit.
SynthEngine* part = nullptr;

void writeFile(const fs::path& path, const uint8_t* data, size_t size)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data), std::streamsize(size));
}

void queueMidi(int status, int key, int velocity)
{
    Vst2::VstMidiEvent midi{};
    midi.type = Vst2::kVstMidiType;
    midi.byteSize = sizeof(midi);
    midi.midiData[0] = static_cast<char>(status);
    midi.midiData[1] = static_cast<char>(key);
    midi.midiData[2] = static_cast<char>(velocity);
    Vst2::VstEvent event;
    std::memcpy(&event, &midi, sizeof(event));
    part->queueEvent(event, 0, nullptr);
}

/** Plays a note for four blocks and releases it; false when a sample is not finite. */
bool renderIsFinite()
{
    for (int i = 0; i <= kPartParameterCount / XjEngine::kMaxAppliedPerDrain + 1; ++i)
        part->applyDeferredParameters();
    queueMidi(0x90, 60, 100);
    XjAudioBufferStereoBundle bundle;
    bool finite = true;
    for (int block = 0; block < 4; ++block)
    {
        if (block == 3) queueMidi(0x80, 60, 0);
        bundle.resizeAndClear(128);
        XjAudioBufferStereoBundle* list[1] = {&bundle};
        part->render(list, 128, 1, nullptr, 1.0f, 0.5f, 0, 0);
        for (int b = 0; b < bundle.blockCount(); ++b)
            for (uint32_t i = 0; i < bundle.block(b)->frameCount; ++i)
                finite = finite && std::isfinite(bundle.block(b)->left()[i]) &&
                         std::isfinite(bundle.block(b)->right()[i]);
    }
    return finite;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    scratch = fs::temp_directory_path() / ("nimbra-fuzz-part-" + std::to_string(long(getpid())));
    fs::create_directories(scratch / "data");
    fs::create_directories(scratch / "cache");
    setenv("XDG_DATA_HOME", (scratch / "data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (scratch / "cache").c_str(), 1);
    part = new SynthEngine(nullptr, 128, kPartParameterCount, true, kModEnvelope2Base, true, 4);
    part->setLoadMask(static_cast<int>(0xdfffffff));
    part->setSampleRate(48000.0f);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    const uint8_t selector = data[0] % 5;
    ++data;
    --size;
    const fs::path file = scratch / "fuzz.preset";
    switch (selector)
    {
    case 0:
        writeFile(file, data, size);
        part->loadEffectPreset(file.c_str(), kPartRackBase, 0, 0);
        break;
    case 1:
        writeFile(file, data, size);
        part->loadWavetablePreset(0, file.c_str());
        break;
    case 2:
        part->loadGranularityText(0, std::string(reinterpret_cast<const char*>(data), size).c_str());
        break;
    case 3:
    {
        const int flags = size > 0 ? data[0] & 1 : 0;
        writeFile(file, data, size);
        SynthEngine::loadFilterModulePreset(kLayerBase + 300, file.c_str(), *part, flags);
        break;
    }
    default:
    {
        XjString folder;
        PartQueries::getWavetablesFolder(*part, folder);
        const fs::path bundle = fs::path(folder.getText()) / "fuzz";
        writeFile(bundle / "archiveMetadata.wfbarmd", data, size);
        part->loadWavetableBundle(bundle.c_str(), 0, -1);
        break;
    }
    }
    if (!renderIsFinite()) std::abort();
    return 0;
}
