#pragma once

#include "foundation/Polyline2D.h"

/**
    Curve preset files of the custom page's routings: a root element "Curve"
    with the attributes X0, Y0, X1, Y1, ... one pair per point.
*/
namespace CustomCurveFile
{
/** The most points a curve file gives. */
constexpr int kMaxPoints = 99;
constexpr const char* kExtension = "crv_nbr";

/** Writes curve to path (through a temporary file); false when it could not be written. */
bool write(const char* path, const Polyline2D& curve);
/**
    Reads the first element of path, whatever its name: pairs while "X%d" exists, at most
    kMaxPoints, a missing "Y%d" giving 0.5. False, with curve untouched, when the file cannot
    be read; an element without "X0" gives an empty curve.
*/
bool read(const char* path, Polyline2D& curve);
} // namespace CustomCurveFile
