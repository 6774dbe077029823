// libFuzzer target: the files users and third parties hand the engine. The first byte picks the
// reader, the rest is the file: 0 tuning file, 1 user waveform file, 2 envelope preset text,
// 3 effect rack preset file, 4 patch file, 5 multi file, 6 hardware profile, 7 stack ramp file (as the
// stack page opens it). After each input the instance renders a block, which must stay finite.

#include "engine/part/PartParamLayout.h"
#include "engine/part/PartQueries.h"
#include "engine/part/SynthEngine.h"
#include "foundation/XjPath.h"
#include "plugin/ZuzavUvivurEngine.h"
#include "plugin/vst3/MasterPaneAccess.h"
#include "plugin/vst3/fuzz/FuzzInstance.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace
{
KestrinVST3_Processor* processor = nullptr;
std::filesystem::path scratch;

ZuzavUvivurEngine& master()
{
    return *static_cast<ZuzavUvivurEngine*>(processor->getEngine());
}

SynthEngine& part()
{
    return *static_cast<SynthEngine*>(master().getPart(0));
}

void writeFile(const std::filesystem::path& path, const uint8_t* data, size_t size)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data), std::streamsize(size));
}

/** Where the part looks for a named file of a reader, as a path inside the data folder. */
std::filesystem::path dataFolderFile(const char* relative)
{
    XjString folder;
    part().getDataFolder(folder);
    return std::filesystem::path(folder.getText()) / relative;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    scratch = makeFuzzFolders("nimbra-fuzz-files");
    processor = makeFuzzInstance();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    const uint8_t selector = data[0] % 8;
    ++data;
    --size;
    switch (selector)
    {
    case 0:
    {
        const char* relative = "Settings Library/Presets/Tuning File/fuzz.tun";
        writeFile(dataFolderFile(relative), data, size);
        part().setTuningFile(relative, false);
        break;
    }
    case 1:
    {
        XjString folder;
        PartQueries::getWavetablesFolder(part(), folder);
        writeFile(std::filesystem::path(folder.getText()) / "fuzz.stmwf", data, size);
        part().loadWaveformFile(0, 0, "fuzz.stmwf", -1);
        break;
    }
    case 2:
        part().loadEnvelopeText(kModEnvelope1Base, std::string(reinterpret_cast<const char*>(data), size).c_str());
        break;
    case 3:
        writeFile(scratch / "fuzz.rack", data, size);
        part().loadEffectRackPresetFile((scratch / "fuzz.rack").c_str(), kPartRackBase, 1);
        break;
    case 4:
        writeFile(scratch / "fuzz.patch", data, size);
        part().loadPatchFromFile((scratch / "fuzz.patch").c_str(), "", 1);
        break;
    case 5:
        writeFile(scratch / "fuzz.multi", data, size);
        master().loadMultiFileByPath((scratch / "fuzz.multi").c_str());
        break;
    case 7:
    {
        writeFile(scratch / "fuzz.ramps", data, size);
        MasterPaneAccess access(master());
        access.readStackRamps((scratch / "fuzz.ramps").c_str());
        break;
    }
    default:
    {
        writeFile(scratch / "profile" / "attrib.txt", data, size);
        ZuzavUvivurEngine::HardwareProfile profile;
        master().readHardwareProfile((scratch / "profile").c_str(), profile);
        break;
    }
    }
    if (!renderFuzzBlockIsFinite(*processor)) std::abort();
    return 0;
}
