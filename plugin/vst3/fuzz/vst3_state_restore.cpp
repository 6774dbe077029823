// libFuzzer target: arbitrary streams handed to the processor's state restore
// (framed states, bare multi texts, VST 2 banks), one instance for the run.

#include "plugin/vst3/NimbraPluginIds.h"
#include "plugin/vst3/Vst3Processor.h"

#include "public.sdk/source/common/memorystream.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace
{
KestrinVST3_Processor* processor = nullptr;
} // namespace

/** Creates the instance once, before the first input (building its parts takes a while). */
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The instance writes its preferences and log below fresh folders, never the user's.
    const auto base = std::filesystem::temp_directory_path() /
                      ("nimbra-fuzz-state-" + std::to_string(static_cast<long>(getpid())));
    std::filesystem::create_directories(base / "data");
    std::filesystem::create_directories(base / "cache");
    setenv("XDG_DATA_HOME", (base / "data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (base / "cache").c_str(), 1);
    processor = new KestrinVST3_Processor(NimbraPluginIds::kControllerClass);
    processor->initialize(nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Steinberg::MemoryStream stream(const_cast<uint8_t*>(data), static_cast<Steinberg::TSize>(size));
    processor->setState(&stream);
    return 0;
}
