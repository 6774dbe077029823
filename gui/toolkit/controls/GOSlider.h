#pragma once

#include "gui/toolkit/controls/ContinuousControlAPI.h"
#include "gui/toolkit/controls/ControlDetents.h"
#include "gui/toolkit/controls/ControlTaper.h"
#include "platform/gui/CColor.h"
#include "platform/gui/CSlider.h"

class GOControlListener;

/** The bitmaps a bitmap slider draws from (null where not given; caps only count in pairs). */
struct SliderBitmaps
{
    CBitmap* handle = nullptr;
    CBitmap* track = nullptr;
    CBitmap* fill = nullptr;
    CBitmap* capA = nullptr;  ///< left or top cap
    CBitmap* capB = nullptr;  ///< right or bottom cap
    CBitmap* highlightHandle = nullptr;
};

/** Behaviour the bitmap sliders share with the knobs: taper, detents, gesture flag, value display. */
template <typename SliderBase>
class GOBitmapSliderBase : public TaperedControl<SliderBase>, public ControlWithDetents, public ContinuousControlAPI
{
public:
    using TaperedControl<SliderBase>::TaperedControl;
    ~GOBitmapSliderBase() override;

    CMouseEventResult onMouseDown (CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseUp (CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseMoved (CPoint& where, const CButtonState& buttons) override;
    bool onWheel (const CPoint& where, float distance, const CButtonState& buttons) override;
    /** Keys are not taken. */
    int32_t onKeyDown (VstKeyCode&) override { return -1; }

    GOControlListener* getOwner() const { return owner; }
    const SliderBitmaps& getBitmaps() const { return bitmaps; }
    /** The bitmap id of the handle when it came from the store by id, else -1. */
    int getHandleId() const { return handleId; }

protected:
    void showValue (CControl* control, int32_t keepWhileDragging);
    /** Takes references on the bitmaps and sets the shared settings of the bitmap sliders. */
    void adopt (GOControlListener* owner, const SliderBitmaps& bitmaps, int handleId, bool centred);

    GOControlListener* owner = nullptr;
    SliderBitmaps bitmaps;
    int handleId = -1;
    bool centred = false;
    /** The vertical slider keeps the value display up while it is pressed. */
    bool showValueWhilePressed = false;
};

/**
    A horizontal slider drawn from a handle, a track, an optional fill, end caps
    and a highlight handle, with an optional range bar around the handle.
*/
class GOHorizSlider : public GOBitmapSliderBase<CHorizontalSlider>
{
public:
    /** The horizontal default handle and track, and the highlight handles of the default and small handles. */
    static constexpr int kDefaultHandle = 2045;
    static constexpr int kDefaultTrack = 2047;
    static constexpr int kSmallHandle = 2055;
    static constexpr int kSmallTrack = 2057;
    static constexpr int kDefaultHandleHighlight = 8402;
    static constexpr int kSmallHandleHighlight = 8403;

    GOHorizSlider (int x, int y, GOControlListener* owner, int32_t tag, int ignored1, int32_t style, int ignored2,
                   CBitmap* background, int handleId, int trackId, int ignored3, int backgroundOffsetX,
                   int backgroundOffsetY, int trackLength, CBitmap* highlightHandle, CBitmap* fill, CBitmap* handle,
                   CBitmap* track, bool centred, CBitmap* leftCap, CBitmap* rightCap, bool fillFromHalfHandle);

    /** Shows a bar from low to high (in travel lengths) around the handle with a marker; marks dirty. */
    virtual void setRangeDisplay (bool enabled, float low, float high, float marker);

    void draw (CDrawContext* context) override;

    /** The handle drawn now (the highlight substitute while highlighted). */
    CBitmap* currentHandle() const;

private:
    bool fillFromHalfHandle;
    bool rangeEnabled = false;
    float rangeLow = 0, rangeHigh = 0, rangeMarker = 0;
};

/** The small horizontal slider: handle 2055, track 2057. */
class GOSmallHorizSlider : public GOHorizSlider
{
public:
    GOSmallHorizSlider (int x, int y, GOControlListener* owner, int32_t tag, int ignored1, int32_t style,
                        int ignored2, CBitmap* background, int backgroundOffsetX, int backgroundOffsetY,
                        int trackLength);
};

/** A vertical slider drawn from bitmaps; with a track at least as wide as the handle, the handle runs inside it. */
class GOVertSlider : public GOBitmapSliderBase<CVerticalSlider>
{
public:
    static constexpr int kDefaultHandle = 2035;
    static constexpr int kDefaultTrack = 2034;
    /** A handle with its own highlight handle. */
    static constexpr int kHandleWithHighlight = 2064;
    static constexpr int kHighlightOfHandle = 8409;

    GOVertSlider (int x, int y, GOControlListener* owner, int32_t tag, int ignored1, int32_t style, int ignored2,
                  CBitmap* background, int handleId, int trackId, int ignored3, int backgroundOffsetX,
                  int backgroundOffsetY, int trackLength, CBitmap* highlightHandle, CBitmap* handle, CBitmap* track,
                  CBitmap* fill, bool centred, CBitmap* topCap, CBitmap* bottomCap);

    bool onWheel (const CPoint& where, float distance, const CButtonState& buttons) override;
    void draw (CDrawContext* context) override;

    bool isInset() const { return inset; }
    /** The handle drawn now (the highlight substitute while highlighted). */
    CBitmap* currentHandle() const;

private:
    bool inset = false;
};

/** A slider drawn by code in one colour: a frame and a bar up to the value; a press moves it to the pointer. */
class GOHorizVectorSlider : public TaperedControl<CHorizontalSlider>
{
public:
    GOHorizVectorSlider (int x, int y, int width, int height, CControlListener* listener, const CColor& colour,
                         int32_t tag);
    void draw (CDrawContext* context) override;

private:
    CColor colour;
};
