// libFuzzer target: a curve preset file of the custom page, read as the page reads a routing's curve.
// A curve that was read holds finite points, no more than the format allows, and written back and read
// again gives the very same points; a file that cannot be read leaves the curve as it was.

#include "foundation/testing/FuzzInputFile.h"
#include "gui/panes/custom/CustomCurveFile.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace
{
bool samePoints(const Polyline2D& a, const Polyline2D& b)
{
    if (a.count != b.count) return false;
    for (int k = 0; k < a.count; ++k)
        if (a.pointAt(k)->x != b.pointAt(k)->x || a.pointAt(k)->y != b.pointAt(k)->y) return false;
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = writeFuzzInput(data, size, "-curve.crv_nbr");
    if (path.empty()) return 0;

    Polyline2D curve;
    curve.addPoint(0.25f, 0.75f);
    if (!CustomCurveFile::read(path.c_str(), curve))
    {
        if (curve.count != 1 || curve.pointAt(0)->x != 0.25f || curve.pointAt(0)->y != 0.75f) std::abort();
        return 0;
    }
    if (curve.count > CustomCurveFile::kMaxPoints) std::abort();
    for (int k = 0; k < curve.count; ++k)
        if (!std::isfinite(curve.pointAt(k)->x) || !std::isfinite(curve.pointAt(k)->y)) std::abort();

    const std::string again = fuzzInputPath("-again.crv_nbr");
    if (!CustomCurveFile::write(again.c_str(), curve)) return 0;
    Polyline2D reread;
    if (!CustomCurveFile::read(again.c_str(), reread) || !samePoints(curve, reread)) std::abort();
    return 0;
}
