// libFuzzer target: the reader of factory envelope shape texts. The shape read keeps its point
// count within the limit and finite levels and times.
#include "engine/modulation/Stage8.h"
#include "engine/modulation/Stage8FactoryShapes.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    Stage8 list;
    readFactoryEnvelopeShape(text.c_str(), list);
    if (list.segmentCount < 0 || list.segmentCount > Stage8::kMaxSegments) __builtin_trap();
    for (int i = 0; i <= list.segmentCount && list.levels != nullptr && list.times != nullptr; ++i)
        if (!std::isfinite(list.levels[i]) || !std::isfinite(list.times[i])) __builtin_trap();
    return 0;
}
