#pragma once

class ArchiveElement;

/** The slicer a loop slices with and its eight parameters (normalised 0..1). */
struct SlicerSettings
{
    float P1, P2, P3, P4, P5, P6, P7, P8;
    int slicerId;

    SlicerSettings() { reset(); }
    /** Id 0; 1, 1, 0.5, 0.5, 0.17, 1, 1, 0. */
    void reset();
    /** 1 when the id or any parameter differs (a NaN never counts as different). */
    int differs(const SlicerSettings& other) const;
    void copyFrom(const SlicerSettings& other) { *this = other; }
    int getSlicerId() const { return slicerId; }
    /** "S" and "P1".."P8", then the end of the start tag. */
    void writeAttributes(ArchiveElement& element) const;
    /** "S" and "P1".."P8"; an absent attribute leaves its field as it is. */
    void readAttributes(const ArchiveElement& element);
};

/** The stretch mode of a slice and its eight parameters; mode 0 means none stored. */
struct StretchSettings
{
    float P1, P2, P3, P4, P5, P6, P7, P8;
    int stretchMode;
    /** Copied with the record, never compared, written or read. */
    float stretchSpare;

    StretchSettings() { reset(); }
    /** Mode 1; 0.5, 0, 0.5, 0.5, 0.17, 1, 1, 0; spare 1. */
    void reset();
    /** 1 when the mode or any parameter differs (the spare value is not compared). */
    int differs(const StretchSettings& other) const;
    void copyFrom(const StretchSettings& other) { *this = other; }
    int getStretchMode() const { return stretchMode; }
};
