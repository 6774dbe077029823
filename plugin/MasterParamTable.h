#pragma once

#include "foundation/XjString.h"

/** Kinds of master parameters and how their values are stored. */
enum MasterParamKind
{
    kMasterParamUndefined = -1,
    /** The value itself. */
    kMasterParamContinuous = 0,
    /** An integer choice through intToParam. */
    kMasterParamInteger = 1,
    /** 0 or 1. */
    kMasterParamSwitch = 3,
    /** 0..100000 stored as n x 1e-5. */
    kMasterParamLargeInteger = 5,
    /** A button, stored 0. */
    kMasterParamMomentary = 6
};

/** The definition of one master parameter id. */
struct MasterParamEntry
{
    /** Exact buffers (the table's 662 entries reserve nothing for texts they never change). */
    XjString key = nullptr;
    XjString name = nullptr;
    int kind = kMasterParamUndefined;
    /** The stored (normalised) default. */
    float defaultValue = 0.0f;

    bool isDefined() const { return kind != kMasterParamUndefined; }
};

/** Master ids 0..661. */
constexpr int kMasterParamCount = 662;

/** The definition of master id; an undefined entry outside 0..661 and for ids without one. */
const MasterParamEntry& masterParamEntry(int id);

/** The kind-5 integer of a stored value: nearest integer to clamp(x, 0, 1) x 100000. */
int largeIntegerOfParam(float x);
