#pragma once

#include "foundation/XjString.h"

class Polyline2D;
class XjEngine;

/**
    A part's velocity curve: the part parameters "vcx", "vcy", "vcg" and "vcb"
    and the curve's name (the part's text parameter 2513), stored in ".velcrv"
    documents with the root element "VelocityCurve".
*/
namespace VelocityCurve
{
constexpr int kNameId = 2513;
constexpr int kXId = 2514;
constexpr int kYId = 2515;
constexpr int kGId = 2516;
constexpr int kBId = 2517;
constexpr const char* kExtension = "velcrv";

/** Points of the curve between its three control points. */
constexpr int kCurvePoints = 40;

/**
    The curve a part plays for bend point (x, y), gain and bias: the Bezier curve of
    (0, 0), (x, y), (1, 1) in kCurvePoints points, every y then (bias + 0.5) y + 2 gain - 1.
*/
void buildCurve(Polyline2D& curve, float x, float y, float gain, float bias);

/** The user's default curve: "Settings Library/Presets/User/Velocity Curve/User default.velcrv" in the data
 * folder. */
void getUserDefaultPath(XjEngine& part, XjString& path);

/**
    Reads a curve file into the part. A file that cannot be read or whose root is
    not "VelocityCurve" changes nothing. The name becomes "VCname" when present and
    not empty, else the file name without extension; the four values are read
    under their keys (applied only while load-mask bit 0 is set). Answers 1.
*/
int load(XjEngine& part, const char* path);

/** Writes the part's curve (and "VCname" when the name is not empty) to path; 1 on success, 0 on failure. */
int write(XjEngine& part, const char* path);
} // namespace VelocityCurve
