/*
 * Saves a Polyline2D as numbered attribute pairs on one element and loads it back. Writing goes
 * straight from the curve to the file archive, while reading takes the whole text into memory,
 * parses it there and collects the points in a local curve that replaces the caller's at the end.
 */
#include "gui/panes/custom/CustomCurveFile.h"

#include "foundation/ObjectArchive.h"
#include "foundation/XjFileIO.h"
#include "foundation/XjString.h"

#include <cmath>
#include <string>

namespace CustomCurveFile
{
bool write(const char* path, const Polyline2D& curve)
{
    if (path == nullptr) return false;
    ObjectFileArchive archive(path);
    ArchiveElement root;
    if (!archive.openForWrite(root)) return false;
    root.writeStart("Curve");
    for (int k = 0; k < curve.count; ++k)
    {
        char name[16];
        std::snprintf(name, sizeof(name), "X%d", k);
        root.writeFloat(name, curve.pointAt(k)->x);
        std::snprintf(name, sizeof(name), "Y%d", k);
        root.writeFloat(name, curve.pointAt(k)->y);
    }
    // The coordinates are attributes, so they all have to be written before the start tag is
    // ended.
    root.endStartTag();
    root.writeEnd("Curve");
    return archive.close();
}

bool read(const char* path, Polyline2D& curve)
{
    std::string text;
    if (path == nullptr || !readWholeFile(path, text) || text.empty()) return false;
    XjString memory(text.c_str());
    ObjectArchive archive(&memory);
    ArchiveElement document, root;
    if (!archive.openForRead(document) || !document.nextChild(root))
    {
        archive.close();
        return false;
    }
    // Everything is read before the curve changes: a broken file leaves it as it was.
    Polyline2D points;
    for (int k = 0; k < kMaxPoints; ++k)
    {
        char name[16];
        std::snprintf(name, sizeof(name), "X%d", k);
        float x = 0.0f, y = 0.5f;
        // Numbering must be unbroken: X0, X1, X3 gives two points, since the missing X2 ends the
        // loop.
        if (!root.getFloat(name, x)) break;
        std::snprintf(name, sizeof(name), "Y%d", k);
        root.getFloat(name, y, 0.5f);
        // A non-finite coordinate also ends the reading; the points before it are kept and the
        // result is still true.
        if (!std::isfinite(x) || !std::isfinite(y)) break;
        points.addPoint(x, y);
    }
    archive.close();
    curve = points;
    return true;
}
} // namespace CustomCurveFile
