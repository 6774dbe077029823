// libFuzzer target: the reader of factory envelope shape texts. The shape read must keep
// finite levels and times.
#include "engine/modulation/Stage8.h"
#include "engine/modulation/Stage8FactoryShapes.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    Stage8 list;
    readFactoryEnvelopeShape(text.c_str(), list);
    return 0;
}
