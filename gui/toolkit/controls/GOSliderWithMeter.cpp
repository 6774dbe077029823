/*
 * Combines a horizontal slider with one or two bar meters that lie beneath it. Both public
 * constructors end in the protected one, which differs for them only in the list of vertical meter
 * offsets. That one creates the meters first and the slider last, then shrinks or grows the
 * compound to the slider's rectangle. The meters receive neither the owner nor the slider's tag,
 * so their levels have to come in through getMeter.
 */
#include "gui/toolkit/controls/GOSliderWithMeter.h"

#include "gui/toolkit/core/GOControlListener.h"
#include "gui/toolkit/controls/GOMeter.h"
#include "gui/toolkit/controls/GOSlider.h"

// The braces turn the single offset into a one-element list, which selects the protected
// constructor.
GOHorizSliderWithMeter::GOHorizSliderWithMeter (int x, int y, GOControlListener* owner, int32_t tagIn, int,
                                                int32_t style, int, CBitmap* background, int handleId, int trackId,
                                                int, int backgroundOffsetX, int backgroundOffsetY, int trackLength,
                                                CBitmap* highlightHandle, CBitmap* fill, CBitmap* handle,
                                                CBitmap* track, bool centred, int meterKind, int meterDx, int meterDy)
    : GOHorizSliderWithMeter (x, y, owner, tagIn, style, background, handleId, trackId, backgroundOffsetX,
                              backgroundOffsetY, trackLength, highlightHandle, fill, handle, track, centred, meterKind,
                              meterDx, { meterDy })
{
}

// The compound starts as an empty rectangle at (x, y), since its real size is known only once the
// slider exists.
GOHorizSliderWithMeter::GOHorizSliderWithMeter (int x, int y, GOControlListener* owner, int32_t tagIn, int32_t style,
                                                CBitmap* background, int handleId, int trackId, int backgroundOffsetX,
                                                int backgroundOffsetY, int trackLength, CBitmap* highlightHandle,
                                                CBitmap* fill, CBitmap* handle, CBitmap* track, bool centred,
                                                int meterKind, int meterDx, std::initializer_list<int> meterDys)
    : CompoundControl (CRect (x, y, x, y), owner, tagIn)
{
    // Meters are added before the slider so that the slider is drawn over them; adding the slider
    // first would let the bars cover its handle.
    for (const int dy : meterDys)
    {
        // Offsets count from the compound's corner: x = 10 with meterDx = 4 puts the meter at 14.
        auto* meter = new GOHorizMeter (x + meterDx, y + dy, -1, meterKind);
        // The vector keeps the list's order, which is what gives getMeter its indices.
        meters.push_back (meter);
        addItem (meter);
    }
    slider = new GOHorizSlider (x, y, owner, tagIn, 0, style, 0, background, handleId, trackId, 0, backgroundOffsetX,
                                backgroundOffsetY, trackLength, highlightHandle, fill, handle, track, centred, nullptr,
                                nullptr, false);
    addItem (slider);
    setMainItem (slider);
    // The qualified call runs CControl's own version and bypasses overrides in derived classes.
    CControl::setViewSize (slider->getViewSize(), false);
    setMouseableArea (slider->getViewSize());
}

GOHorizMeter* GOHorizSliderWithMeter::getMeter (int i) const
{
    // The lower bound is tested before the cast, because a negative i would turn into a huge
    // size_t. With two meters, 0 and 1 are valid and 2 gives null.
    return i >= 0 && i < (int) meters.size() ? meters[(size_t) i] : nullptr;
}

// The list order fixes the numbering: meterDy1 belongs to meter 0 and meterDy2 to meter 1.
GOHorizSliderWithStereoMeter::GOHorizSliderWithStereoMeter (int x, int y, GOControlListener* owner, int32_t tagIn,
                                                            int, int32_t style, int, CBitmap* background,
                                                            int handleId, int trackId, int, int backgroundOffsetX,
                                                            int backgroundOffsetY, int trackLength,
                                                            CBitmap* highlightHandle, CBitmap* fill, CBitmap* handle,
                                                            CBitmap* track, bool centred, int meterKind, int meterDx,
                                                            int meterDy1, int meterDy2)
    : GOHorizSliderWithMeter (x, y, owner, tagIn, style, background, handleId, trackId, backgroundOffsetX,
                              backgroundOffsetY, trackLength, highlightHandle, fill, handle, track, centred, meterKind,
                              meterDx, { meterDy1, meterDy2 })
{
}
