/*
 * Shapes a velocity response curve from four values, and carries those values and a name between a
 * part and a small document. One table of keys and parameter ids drives both reading and writing,
 * so the two directions cannot drift apart. The part stays the only store: nothing is kept here
 * between calls.
 */
#include "engine/part/VelocityCurve.h"

#include "engine/part/XjEngine.h"
#include "foundation/ObjectArchive.h"
#include "foundation/Polyline2D.h"
#include "foundation/XjPath.h"

#include <memory>

namespace VelocityCurve
{
namespace
{
struct Value
{
    const char* key;
    int id;
};
// Saved files carry these keys, so renaming one would leave that value unread in existing files.
constexpr Value kValues[] = {{"vcx", kXId}, {"vcy", kYId}, {"vcg", kGId}, {"vcb", kBId}};
} // namespace

void buildCurve(Polyline2D& curve, float x, float y, float gain, float bias)
{
    Polyline2D control;
    control.addPoint(0.0f, 0.0f);
    control.addPoint(x, y);
    control.addPoint(1.0f, 1.0f);
    curve.smoothBezier(control, false, kCurvePoints);
    // Gain and bias of 0.5 leave y as it is: (0.5 + 0.5) y + 0. A gain of 0.75 lifts every point
    // by 0.5; the result is not clamped here.
    for (int i = 0; i < curve.count; ++i)
        curve.setPointY(i, (bias + 0.5f) * curve.pointAt(i)->y + (2.0f * gain - 1.0f));
}

void getUserDefaultPath(XjEngine& part, XjString& path)
{
    part.getDataFolder(path);
    for (const char* name : {"Settings Library", "Presets", "User", "Velocity Curve"})
        appendPathComponent(path, name);
    appendPathComponent(path, "User default.");
    path.append(kExtension);
}

int load(XjEngine& part, const char* path)
{
    if (path == nullptr) return 1;
    ObjectFileArchive archive(path);
    ArchiveElement document;
    ArchiveElement root;
    if (!archive.openForRead(document) || !document.nextChild(root) ||
        root.name.compare("VelocityCurve") != 0)
        return 1;

    // The file name goes in first as a fallback; a non-empty "VCname" replaces it below.
    std::unique_ptr<XjString> fileName(newFileNameWithoutExtension(path));
    part.setStringParameter(kNameId, fileName != nullptr ? fileName->getText() : "");
    for (const Value& v : kValues)
        part.archiveParameter(root, v.key, v.id, part.getParameter(v.id), false, nullptr, 1);
    XjString name;
    if (root.getAttribute("VCname", name) && name.getLength() > 0)
        part.setStringParameter(kNameId, name.getText());
    return 1;
}

int write(XjEngine& part, const char* path)
{
    if (path == nullptr) return 0;
    ObjectFileArchive archive(path);
    ArchiveElement root;
    if (!archive.openForWrite(root)) return 0;
    root.writeStart("VelocityCurve");
    for (const Value& v : kValues)
        root.writeFloat(v.key, part.getParameter(v.id));
    const char* name = part.getStringParameter(kNameId);
    // An unnamed curve gets no attribute, so load names it after its file.
    if (name != nullptr && name[0] != '\0') root.writeAttribute("VCname", name);
    root.endStartTag();
    root.writeEnd("VelocityCurve");
    return archive.close() ? 1 : 0;
}
} // namespace VelocityCurve
