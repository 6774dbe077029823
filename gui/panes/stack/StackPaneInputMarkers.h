#pragma once

#include "platform/gui/CControl.h"

#include <array>

/**
    The stack page's input markers: small marks over the keyboard row at the
    held keys, the held velocities or the chosen controller's value, at most 18.
    Drawn over the keyboard and shown on every axis.
*/
class StackPaneInputMarkers : public CControl
{
public:
    static constexpr int kMaxMarkers = 18;
    static constexpr int kMarkerHeight = 10;
    /** From the row's top to the markers' top: below the black keys' upper half. */
    static constexpr int kMarkerTop = 2;

    /** area: the keyboard row; the markers lie in its upper part. */
    explicit StackPaneInputMarkers (const CRect& area);

    /** Shows a marker of width pixels at each of the first 18 lefts (pixels from the area's left); false when nothing changed. */
    bool setMarkers (const int* lefts, int count, int width);
    int getMarkerCount() const { return count; }
    /** Marker i in frame coordinates. */
    CRect getMarker (int i) const;

    void draw (CDrawContext* context) override;

private:
    std::array<int, kMaxMarkers> xs{};
    int count = 0;
    int width = 6;
};
