/*
 * Draws horizontal and vertical sliders from bitmaps, plus one slider from plain rectangles, and
 * adds detents and a value display to the mouse handling of the bitmap ones. Each bitmap slider's
 * constructor first works out its view rectangle from the chosen bitmaps, then calls adopt, which
 * has to run before drawing because it stores the bitmaps and takes the references that the
 * destructor gives back. The travel set there is read again by draw, so layout and drawing have to
 * agree on the same sizes. The mouse methods wrap those of the platform slider, and Alt shows the
 * value instead of editing it.
 */
#include "gui/toolkit/controls/GOSlider.h"

#include "gui/toolkit/core/GOControlListener.h"
#include "gui/toolkit/core/GuiBitmapCache.h"
#include "gui/toolkit/core/GuiResources.h"
#include "platform/gui/CBitmap.h"
#include "platform/gui/CDrawContext.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float kSliderZoom = 10.0f;
constexpr float kSliderWheelStep = 0.005f;
constexpr CColor kRangeColour { 24, 45, 255, 255 };
constexpr CColor kRangeMarkerColour { 255, 255, 255, 255 };
constexpr CColor kRangeClippedColour { 255, 0, 0, 255 };

CCoord widthOf (const CBitmap* b)
{
    return b != nullptr ? b->getWidth() : 0;
}

CCoord heightOf (const CBitmap* b)
{
    return b != nullptr ? b->getHeight() : 0;
}

/** The given bitmap, else the store's bitmap of id when id >= 0, else the fallback id's. */
CBitmap* bitmapOrId (CBitmap* given, int id, int fallbackId)
{
    if (given != nullptr)
        return given;
    return getBitmap (id >= 0 ? id : fallbackId);
}

int horizontalDefaultHandle()
{
    const int id = guiResources().horizontalSliderHandle;
    return id > 0 ? id : GOHorizSlider::kDefaultHandle;
}

int verticalDefaultHandle()
{
    const int id = guiResources().verticalSliderHandle;
    return id > 0 ? id : GOVertSlider::kDefaultHandle;
}

void drawBitmap (CDrawContext* context, CBitmap* b, const CRect& r, CPoint source = CPoint())
{
    // A missing bitmap or an empty rectangle draws nothing. Callers rely on this: a centred fill
    // has no width while the handle stands in the middle.
    if (b != nullptr && r.width() > 0 && r.height() > 0)
        b->draw (context, r, source);
}

/** Draws a track image over dest: from sourceX when dest is no longer than it, else its ends at dest's ends and the
    part between them repeated over the rest, so a track of any length shows along the whole slider. */
void drawTrack (CDrawContext* context, CBitmap* track, const CRect& dest, CCoord sourceX)
{
    const CCoord tw = widthOf (track);
    // The width limit also protects the loop below: a track image of width 0 would give a middle
    // of 0, and x would never advance.
    if (track == nullptr || dest.width() <= tw || tw < 4)
    {
        drawBitmap (context, track, dest, CPoint (sourceX, 0));
        return;
    }
    // With a track 100 wide and a dest 240 wide, end is 25 and middle 50. The ends cover 0 to 25
    // and 215 to 240, and the loop draws at 25, 75, 125 and 175, the last piece cut to 40 so that
    // it stops at the right end.
    const auto end = (CCoord) (int) (tw / 4);
    const CCoord middle = tw - 2 * end;
    drawBitmap (context, track, CRect (dest.left, dest.top, dest.left + end, dest.bottom));
    for (CCoord x = dest.left + end; x < dest.right - end; x += middle)
        drawBitmap (context, track, CRect (x, dest.top, std::min (x + middle, dest.right - end), dest.bottom),
                    CPoint (end, 0));
    drawBitmap (context, track, CRect (dest.right - end, dest.top, dest.right, dest.bottom), CPoint (tw - end, 0));
}

void fillBar (CDrawContext* context, const CColor& colour, CCoord l, CCoord t, CCoord r, CCoord b)
{
    if (r <= l || b <= t)
        return;
    context->setFillColor (colour);
    context->drawRect (CRect (l, t, r, b), kDrawFilled);
}

/** The slider's bitmaps: handle and track given, else by id, else the defaults; caps only as a pair. */
SliderBitmaps sliderBitmaps (CBitmap* handle, int handleId, int defaultHandle, CBitmap* track, int trackId,
                             int defaultTrack, CBitmap* fill, CBitmap* capA, CBitmap* capB, CBitmap* highlightHandle)
{
    SliderBitmaps b;
    b.handle = bitmapOrId (handle, handleId, defaultHandle);
    b.track = bitmapOrId (track, trackId, defaultTrack);
    b.fill = fill;
    // Both caps are set or neither, which is why the rest of the code tests capA alone before it
    // uses capB.
    if (capA != nullptr && capB != nullptr)
    {
        b.capA = capA;
        b.capB = capB;
    }
    b.highlightHandle = highlightHandle;
    return b;
}

SliderBitmaps horizontalBitmaps (CBitmap* handle, int handleId, CBitmap* track, int trackId, CBitmap* fill,
                                 CBitmap* leftCap, CBitmap* rightCap, CBitmap* highlightHandle)
{
    return sliderBitmaps (handle, handleId, horizontalDefaultHandle(), track, trackId, GOHorizSlider::kDefaultTrack,
                          fill, leftCap, rightCap, highlightHandle);
}

CCoord horizontalTrackLength (int trackLength, const SliderBitmaps& b)
{
    // A negative length asks for the track image's own width; 0 is a real length and gives a
    // slider without travel.
    return trackLength >= 0 ? trackLength : widthOf (b.track);
}

CRect horizontalRect (int x, int y, const SliderBitmaps& b, int trackLength)
{
    // The view has to hold the track plus the handle's overhang, or the caps where these need more
    // room. A handle 20 wide, caps of 12 and 12 and a length of 100 give ends of 24 and a view 124
    // wide.
    CCoord ends = widthOf (b.handle);
    if (b.capA != nullptr)
        ends = std::max (ends, (CCoord) (int) (widthOf (b.capA) + widthOf (b.capB)));
    return CRect (x, y, x + ends + horizontalTrackLength (trackLength, b), y + heightOf (b.handle));
}

SliderBitmaps verticalBitmaps (CBitmap* handle, int handleId, CBitmap* track, int trackId, CBitmap* fill,
                               CBitmap* topCap, CBitmap* bottomCap, CBitmap* highlightHandle)
{
    return sliderBitmaps (handle, handleId, verticalDefaultHandle(), track, trackId, GOVertSlider::kDefaultTrack, fill,
                          topCap, bottomCap, highlightHandle);
}

bool isInsetPair (CBitmap* handle, CBitmap* track)
{
    // Only bitmaps handed in directly can make an inset pair; a handle or track fetched by id
    // leaves the pair incomplete, whatever its width. Equal widths count as inset.
    return handle != nullptr && track != nullptr && widthOf (track) >= widthOf (handle);
}

CRect verticalRect (int x, int y, const SliderBitmaps& b, int trackLength, bool inset)
{
    const CCoord length = trackLength >= 0 ? trackLength : heightOf (b.track);
    CCoord ends = heightOf (b.handle);
    if (b.capA != nullptr)
        ends = std::max (ends, heightOf (b.capA) + heightOf (b.capB));
    // An inset handle stays within the track, so the track's size is the whole view. Otherwise the
    // handle overhangs both ends: a handle 20 high on a track of 120 makes the view 140 high.
    if (inset)
        return CRect (x, y, x + widthOf (b.track), y + length);
    return CRect (x, y, x + widthOf (b.handle), y + ends + length);
}

int handleIdOf (CBitmap* handle, int handleId, int fallback)
{
    // A handle handed in has no store id; the -1 keeps currentHandle from taking it for a store
    // handle that has its own highlight.
    if (handle != nullptr)
        return -1;
    return handleId >= 0 ? handleId : fallback;
}
} // namespace

//==============================================================================
template <typename SliderBase>
GOBitmapSliderBase<SliderBase>::~GOBitmapSliderBase()
{
    ControlWithDetents::removeDetents (this);
    // This list has to name the same bitmaps as the one in adopt, so that each reference taken
    // there is given back once. A bitmap used in two roles is counted twice in both places.
    for (CBitmap* b : { bitmaps.handle, bitmaps.track, bitmaps.fill, bitmaps.capA, bitmaps.capB, bitmaps.highlightHandle })
        if (b != nullptr)
            b->forget();
}

template <typename SliderBase>
void GOBitmapSliderBase<SliderBase>::adopt (GOControlListener* ownerIn, const SliderBitmaps& b, int id, bool centredIn)
{
    owner = ownerIn;
    bitmaps = b;
    handleId = id;
    centred = centredIn;
    for (CBitmap* bitmap : { b.handle, b.track, b.fill, b.capA, b.capB, b.highlightHandle })
        if (bitmap != nullptr)
            bitmap->remember();
    this->setFreeClick (false);
    this->setZoomFactor (kSliderZoom);
    this->setWheelInc (kSliderWheelStep);
}

template <typename SliderBase>
void GOBitmapSliderBase<SliderBase>::showValue (CControl* control, int32_t keepWhileDragging)
{
    if (owner != nullptr)
        owner->showValueHint (control, keepWhileDragging, nullptr, 0, 0);
}

template <typename SliderBase>
CMouseEventResult GOBitmapSliderBase<SliderBase>::onMouseDown (CPoint& where, const CButtonState& buttons)
{
    // An Alt press returns before the gesture flag, the detents and the base class are touched, so
    // no edit starts and no release has to follow.
    if ((buttons & kAlt) != 0)
    {
        showValue (this, 0);
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
    // The flag is cleared and detent tracking started before the base class sees the press, so a
    // value change reported during the press already belongs to an unfinished gesture.
    gestureFinished = 0;
    beginDetentTracking (this);
    if (showValueWhilePressed)
        showValue (this, 1);
    const CMouseEventResult result = SliderBase::onMouseDown (where, buttons);
    afterPress (this, owner, result, true);
    return result;
}

template <typename SliderBase>
CMouseEventResult GOBitmapSliderBase<SliderBase>::onMouseUp (CPoint& where, const CButtonState& buttons)
{
    // The flag goes up before the report, so the closing report finds the gesture marked as
    // finished, even when the value has not moved since the last one. The base class sees the
    // release only after this.
    gestureFinished = 1;
    this->notifyValueChanged();
    endDetentTracking (this);
    showValue (nullptr, 0);
    return SliderBase::onMouseUp (where, buttons);
}

template <typename SliderBase>
CMouseEventResult GOBitmapSliderBase<SliderBase>::onMouseMoved (CPoint& where, const CButtonState& buttons)
{
    if ((buttons & kAlt) != 0)
    {
        endDetentTracking (this);
        showValue (this, 0);
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
    return SliderBase::onMouseMoved (where, buttons);
}

template <typename SliderBase>
bool GOBitmapSliderBase<SliderBase>::onWheel (const CPoint& where, float distance, const CButtonState& buttons)
{
    showValue (this, 0);
    return SliderBase::onWheel (where, distance, buttons);
}

// The member templates are defined here and not in the header, so both bases are instantiated
// here. A slider on another base would need its own line, or its methods would be missing at link
// time.
template class GOBitmapSliderBase<CHorizontalSlider>;
template class GOBitmapSliderBase<CVerticalSlider>;

//==============================================================================
GOHorizSlider::GOHorizSlider (int x, int y, GOControlListener* ownerIn, int32_t tagIn, int, int32_t styleIn, int,
                              CBitmap* background, int handleIdIn, int trackId, int, int backgroundOffsetX,
                              int backgroundOffsetY, int trackLength, CBitmap* highlightHandle, CBitmap* fill,
                              CBitmap* handle, CBitmap* track, bool centredIn, CBitmap* leftCap, CBitmap* rightCap,
                              bool fillFromHalfHandleIn)
    : GOBitmapSliderBase<CHorizontalSlider> (
          horizontalRect (x, y,
                          horizontalBitmaps (handle, handleIdIn, track, trackId, fill, leftCap, rightCap,
                                             highlightHandle),
                          trackLength),
          ownerIn, tagIn, styleIn),
      fillFromHalfHandle (fillFromHalfHandleIn)
{
    // The bitmaps are chosen a second time because the base class needs the view rectangle before
    // any member can be set. Both calls must get the same arguments, or the view would not fit
    // what draw paints.
    const SliderBitmaps b =
        horizontalBitmaps (handle, handleIdIn, track, trackId, fill, leftCap, rightCap, highlightHandle);
    adopt (ownerIn, b, handleIdOf (handle, handleIdIn, horizontalDefaultHandle()), centredIn);
    setHandleStart ((int) (widthOf (b.handle) / 2));
    setHandleTravel (horizontalTrackLength (trackLength, b));
    // The slider keeps its background bitmap and offset for its owner; it does not draw it.
    (void) background;
    (void) backgroundOffsetX;
    (void) backgroundOffsetY;
}

void GOHorizSlider::setRangeDisplay (bool enabled, float low, float high, float marker)
{
    rangeEnabled = enabled;
    rangeLow = low;
    rangeHigh = high;
    rangeMarker = marker;
    setDirty (true);
}

CBitmap* GOHorizSlider::currentHandle() const
{
    if (getHighlightState() == 0)
        return bitmaps.handle;
    // A highlight handle given by the caller wins; otherwise the two store handles below each have
    // a matching highlight. Any other handle, one handed in as a bitmap included, looks the same
    // when highlighted.
    if (bitmaps.highlightHandle != nullptr)
        return bitmaps.highlightHandle;
    if (handleId == horizontalDefaultHandle())
        return getBitmap (kDefaultHandleHighlight);
    if (handleId == kSmallHandle)
        return getBitmap (kSmallHandleHighlight);
    return bitmaps.handle;
}

void GOHorizSlider::draw (CDrawContext* context)
{
    const CCoord L = size.left, T = size.top;
    const CCoord hw = widthOf (bitmaps.handle), hh = heightOf (bitmaps.handle);
    const CCoord tw = widthOf (bitmaps.track), th = heightOf (bitmaps.track);
    const auto R = (CCoord) (int) getHandleTravel();
    const double p = std::clamp (value, 0.0f, 1.0f);
    const CCoord start = getHandleStart();
    const CCoord hl = R * p + start - hw / 2;
    const CCoord c = R * p;
    const bool caps = bitmaps.capA != nullptr;
    const CCoord m = caps ? std::max (widthOf (bitmaps.capA), hw / 2) : hw / 2;
    const CCoord trackTop = hh / 2 - th / 2;

    if (caps)
    {
        const CCoord lw = widthOf (bitmaps.capA), lh = heightOf (bitmaps.capA);
        const CCoord rw = widthOf (bitmaps.capB), rh = heightOf (bitmaps.capB);
        drawBitmap (context, bitmaps.capA, CRect (L + m - lw, T + hh / 2 - lh / 2, L + m, T + hh / 2 - lh / 2 + lh));
        drawBitmap (context, bitmaps.capB,
                    CRect (L + m + R, T + hh / 2 - rh / 2, L + m + R + rw, T + hh / 2 - rh / 2 + rh));
    }
    // A centred track shows the middle of its image: with an image 200 wide and a travel of 100,
    // drawing starts at 50.
    const CCoord sourceX = centred ? (CCoord) (int) ((tw - R) / 2) : 0;
    drawTrack (context, bitmaps.track, CRect (L + m, T + trackTop, L + m + R, T + trackTop + th), sourceX);

    if (bitmaps.fill != nullptr)
    {
        CCoord from, to;
        if (centred)
        {
            // The middle of the travel is a, the handle's centre b. With a handle 20 wide, a
            // travel of 100 and hl at 75 they are 60 and 85, so the fill spans 60 to 85; with the
            // handle left of the middle, min and max put the two in order.
            const auto a = (CCoord) (int) ((hw + R) / 2);
            const auto b = (CCoord) (int) ((hl + hl + hw) / 2);
            from = std::min (a, b);
            to = std::max (a, b);
        }
        else
        {
            from = fillFromHalfHandle ? hw / 2 : 0;
            to = hl + hw / 2;
        }
        const CCoord fh = heightOf (bitmaps.fill);
        drawBitmap (context, bitmaps.fill, CRect (L + from, T + hh / 2 - fh / 2, L + to, T + hh / 2 - fh / 2 + fh));
    }

    if (rangeEnabled)
    {
        float low = rangeLow, high = rangeHigh;
        if (low > high)
            std::swap (low, high);
        // The range is measured from the handle's centre. With a travel of 100 and the centre at
        // 60, low -0.2 and high 0.3 give a bar from 40 to 90.
        const auto base = (CCoord) (int) (c + start);
        CCoord x0 = base + R * low, x1 = base + R * high;
        CCoord y0 = trackTop + 1, y1 = trackTop + th - 1;
        // A track up to 3 high leaves at most one pixel inside its border, so the bar is made 2
        // high from the track's top instead.
        if (y1 - y0 <= 1)
        {
            y0 = trackTop;
            y1 = trackTop + 2;
        }
        const CCoord minX = caps ? m + 1 : m, maxX = caps ? m + R - 1 : m + R;
        // Clipping has to be noted before x0 and x1 are limited, because the overrun cannot be
        // seen afterwards. With minX at 10, an x0 of 0 is moved to 10 and a red mark is drawn from
        // 10 to 12.
        const bool clippedLeft = x0 < minX, clippedRight = x1 > maxX;
        x0 = std::max (x0, minX);
        x1 = std::min (x1, maxX);
        fillBar (context, kRangeColour, L + x0, T + y0, L + x1, T + y1);
        // The marker is up to 6 wide and cut to the visible bar; if it lies wholly outside, its
        // edges cross and fillBar leaves it out.
        const CCoord mx = (CCoord) (int) (R * rangeMarker) + base;
        fillBar (context, kRangeMarkerColour, L + std::max (x0, mx - 3), T + y0, L + std::min (x1, mx + 3), T + y1);
        if (clippedLeft)
            fillBar (context, kRangeClippedColour, L + minX, T + y0, L + minX + 2, T + y1);
        if (clippedRight)
            fillBar (context, kRangeClippedColour, L + maxX - 2, T + y0, L + maxX, T + y1);
    }

    drawBitmap (context, currentHandle(), CRect (L + hl, T, L + hl + hw, T + hh));
    setDirty (false);
}

//==============================================================================
GOSmallHorizSlider::GOSmallHorizSlider (int x, int y, GOControlListener* ownerIn, int32_t tagIn, int ignored1,
                                        int32_t styleIn, int ignored2, CBitmap* background, int backgroundOffsetX,
                                        int backgroundOffsetY, int trackLength)
    : GOHorizSlider (x, y, ownerIn, tagIn, ignored1, styleIn, ignored2, background, kSmallHandle, kSmallTrack, 0,
                     backgroundOffsetX, backgroundOffsetY, trackLength, nullptr, nullptr, nullptr, nullptr, false,
                     nullptr, nullptr, false)
{
}

//==============================================================================
GOVertSlider::GOVertSlider (int x, int y, GOControlListener* ownerIn, int32_t tagIn, int, int32_t styleIn, int,
                            CBitmap* background, int handleIdIn, int trackId, int, int backgroundOffsetX,
                            int backgroundOffsetY, int trackLength, CBitmap* highlightHandle, CBitmap* handle,
                            CBitmap* track, CBitmap* fill, bool centredIn, CBitmap* topCap, CBitmap* bottomCap)
    : GOBitmapSliderBase<CVerticalSlider> (
          verticalRect (x, y,
                        verticalBitmaps (handle, handleIdIn, track, trackId, fill, topCap, bottomCap, highlightHandle),
                        trackLength, isInsetPair (handle, track)),
          ownerIn, tagIn, styleIn)
{
    const SliderBitmaps b = verticalBitmaps (handle, handleIdIn, track, trackId, fill, topCap, bottomCap, highlightHandle);
    inset = isInsetPair (handle, track);
    adopt (ownerIn, b, handleIdOf (handle, handleIdIn, verticalDefaultHandle()), centredIn);
    showValueWhilePressed = true;
    const CCoord length = trackLength >= 0 ? trackLength : heightOf (b.track);
    const CCoord hh = heightOf (b.handle);
    setHandleStart (inset ? hh / 2 : hh / 2);
    // An inset handle takes its own height off the travel: a track of 120 and a handle 20 high
    // leave 100, and a handle higher than the track leaves 0. Without inset the travel is the full
    // track length.
    setHandleTravel (inset ? std::max<CCoord> (0, length - hh) : length);
    (void) background;
    (void) backgroundOffsetX;
    (void) backgroundOffsetY;
}

bool GOVertSlider::onWheel (const CPoint& where, float distance, const CButtonState& buttons)
{
    // Under kBottom draw puts value 0 at the top, so the wheel distance changes sign for that
    // style before the shared handling.
    return GOBitmapSliderBase<CVerticalSlider>::onWheel (where, (getStyle() & kBottom) != 0 ? -distance : distance,
                                                         buttons);
}

CBitmap* GOVertSlider::currentHandle() const
{
    if (getHighlightState() == 0)
        return bitmaps.handle;
    if (bitmaps.highlightHandle != nullptr)
        return bitmaps.highlightHandle;
    if (handleId == kHandleWithHighlight)
        return getBitmap (kHighlightOfHandle);
    return getBitmap (guiResources().verticalSliderHighlightHandle);
}

void GOVertSlider::draw (CDrawContext* context)
{
    const CCoord L = size.left, T = size.top;
    const CCoord hw = widthOf (bitmaps.handle), hh = heightOf (bitmaps.handle);
    const CCoord tw = widthOf (bitmaps.track), th = heightOf (bitmaps.track);
    const CCoord travel = getHandleTravel();
    float v = std::clamp (value, 0.0f, 1.0f);
    if ((getStyle() & kBottom) != 0)
        v = 1.0f - v;
    const bool caps = bitmaps.capA != nullptr;
    // The track's start and the handle's and track's left edges, relative to the view.
    const CCoord trackStart = inset ? 0 : (caps ? std::max (heightOf (bitmaps.capA), hh / 2) : hh / 2);
    // Without inset or caps, a handle 20 high, a travel of 100 and a value of 0.25 give a
    // handleTop of 75; with kBottom, v becomes 0.75 and handleTop 25.
    const CCoord handleTop = (inset ? 0 : trackStart - hh / 2) + (1.0 - v) * travel;
    const CCoord handleLeft = inset ? tw / 2 - hw / 2 : 0;
    const CCoord trackLeft = inset ? 0 : hw / 2 - tw / 2;
    const CCoord trackLength = inset ? travel + hh : travel;
    const CCoord centreX = handleLeft + hw / 2;
    const CCoord handleCentre = handleTop + hh / 2;

    if (caps)
    {
        const CCoord aw = widthOf (bitmaps.capA), ah = heightOf (bitmaps.capA);
        const CCoord bw = widthOf (bitmaps.capB), bh = heightOf (bitmaps.capB);
        drawBitmap (context, bitmaps.capA,
                    CRect (L + centreX - aw / 2, T + trackStart - ah, L + centreX - aw / 2 + aw, T + trackStart));
        drawBitmap (context, bitmaps.capB,
                    CRect (L + centreX - bw / 2, T + trackStart + trackLength, L + centreX - bw / 2 + bw,
                           T + trackStart + trackLength + bh));
    }
    // The track image is cut when it is longer than the slider, but not repeated as drawTrack
    // does, so a longer slider gets no track over the rest of its length.
    drawBitmap (context, bitmaps.track,
                CRect (L + trackLeft, T + trackStart, L + trackLeft + tw, T + trackStart + std::min (th, trackLength)));

    if (bitmaps.fill != nullptr)
    {
        const CCoord fw = widthOf (bitmaps.fill), fh = heightOf (bitmaps.fill);
        const CCoord fl = L + centreX - fw / 2;
        const CCoord travelTop = inset ? hh / 2 : trackStart;
        const CCoord travelEnd = travelTop + travel;
        if (centred)
        {
            const CCoord a = trackStart + trackLength / 2;
            drawBitmap (context, bitmaps.fill,
                        CRect (fl, T + std::min (a, handleCentre), fl + fw, T + std::max (a, handleCentre)));
        }
        else if ((getStyle() & kBottom) != 0)
            drawBitmap (context, bitmaps.fill, CRect (fl, T + travelTop, fl + fw, T + handleCentre));
        else
        {
            // The fill is lined up with the end of the travel. With a fill 100 high and the
            // handle's centre 25 above that end, drawing starts at row 75 of the image, so its
            // lowest rows meet the end; a fill shorter than the gap starts at row 0.
            const CCoord height = travelEnd - handleCentre;
            drawBitmap (context, bitmaps.fill, CRect (fl, T + handleCentre, fl + fw, T + travelEnd),
                        CPoint (0, std::max<CCoord> (0, fh - height)));
        }
    }

    const CCoord nudge = verticalDefaultHandle() == kDefaultHandle ? 1 : 0;
    drawBitmap (context, currentHandle(),
                CRect (L + handleLeft + nudge, T + handleTop, L + handleLeft + nudge + hw, T + handleTop + hh));
    setDirty (false);
}

//==============================================================================
GOHorizVectorSlider::GOHorizVectorSlider (int x, int y, int width, int height, CControlListener* listenerIn,
                                          const CColor& colourIn, int32_t tagIn)
    : TaperedControl<CHorizontalSlider> (CRect (x, y, x + width, y + height), listenerIn, tagIn), colour (colourIn)
{
    // No handle bitmap takes up room here, so the travel covers the full width from 0.
    setHandleStart (0);
    setHandleTravel (width);
    setFreeClick (true);
    setWheelInc (kSliderWheelStep);
}

void GOHorizVectorSlider::draw (CDrawContext* context)
{
    const float p = std::clamp (value, 0.0f, 1.0f);
    context->setLineWidth (1);
    context->setFillColor (colour);
    context->setFrameColor (colour);
    context->drawRect (size, kDrawStroked);
    // The bar's width is cut to whole pixels: at a width of 101 and a value of 0.5 it is 50.
    context->drawRect (CRect (size.left, size.top, size.left + (int) (size.width() * p), size.bottom), kDrawFilled);
    setDirty (false);
}
