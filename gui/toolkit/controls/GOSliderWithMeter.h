#pragma once

#include "gui/toolkit/core/CompoundControl.h"

#include <initializer_list>
#include <vector>

class GOControlListener;
class GOHorizMeter;
class GOHorizSlider;

/**
    A GOHorizSlider over one bar meter (drawn under it). The compound has the
    slider's rectangle and the slider is its main control; the owner feeds the
    meter through getMeter.
*/
class GOHorizSliderWithMeter : public CompoundControl
{
public:
    /** The slider's first 19 arguments, then the meter's kind and its offset from (x, y). */
    GOHorizSliderWithMeter (int x, int y, GOControlListener* owner, int32_t tag, int ignored1, int32_t style,
                            int ignored2, CBitmap* background, int handleId, int trackId, int ignored3,
                            int backgroundOffsetX, int backgroundOffsetY, int trackLength, CBitmap* highlightHandle,
                            CBitmap* fill, CBitmap* handle, CBitmap* track, bool centred, int meterKind, int meterDx,
                            int meterDy);

    GOHorizSlider* getSlider() const { return slider; }
    /** Meter i (0, or 0 and 1 for the stereo compound); null outside. */
    GOHorizMeter* getMeter (int i) const;

protected:
    /** Builds the meters at the vertical offsets, then the slider over them. */
    GOHorizSliderWithMeter (int x, int y, GOControlListener* owner, int32_t tag, int32_t style, CBitmap* background,
                            int handleId, int trackId, int backgroundOffsetX, int backgroundOffsetY, int trackLength,
                            CBitmap* highlightHandle, CBitmap* fill, CBitmap* handle, CBitmap* track, bool centred,
                            int meterKind, int meterDx, std::initializer_list<int> meterDys);

private:
    GOHorizSlider* slider = nullptr;
    std::vector<GOHorizMeter*> meters;
};

/** A GOHorizSlider over two bar meters (left and right). */
class GOHorizSliderWithStereoMeter : public GOHorizSliderWithMeter
{
public:
    GOHorizSliderWithStereoMeter (int x, int y, GOControlListener* owner, int32_t tag, int ignored1, int32_t style,
                                  int ignored2, CBitmap* background, int handleId, int trackId, int ignored3,
                                  int backgroundOffsetX, int backgroundOffsetY, int trackLength,
                                  CBitmap* highlightHandle, CBitmap* fill, CBitmap* handle, CBitmap* track,
                                  bool centred, int meterKind, int meterDx, int meterDy1, int meterDy2);
};
