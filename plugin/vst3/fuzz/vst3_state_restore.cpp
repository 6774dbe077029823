// libFuzzer target: arbitrary streams handed to the processor's state restore
// (framed states, bare multi texts, VST 2 banks), one instance for the run; after
// each restore the instance renders a block, which must stay finite.

#include "plugin/vst3/fuzz/FuzzInstance.h"

#include "public.sdk/source/common/memorystream.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace
{
KestrinVST3_Processor* processor = nullptr;
} // namespace

/** Creates the instance once, before the first input (building its parts takes a while). */
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The instance writes its preferences and log below fresh folders, never the user's.
    makeFuzzFolders("nimbra-fuzz-state");
    processor = makeFuzzInstance();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Steinberg::MemoryStream stream(const_cast<uint8_t*>(data), static_cast<Steinberg::TSize>(size));
    processor->setState(&stream);
    if (!renderFuzzBlockIsFinite(*processor)) std::abort();
    return 0;
}
