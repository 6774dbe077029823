/*
 * Draws and handles three filmstrip knobs: a continuous one, a display that follows a float, and a
 * stepped one with text labels. A mouse press first meets the class's own special cases, such as
 * Alt or an event handler, and then goes on to CAnimKnob. Value hints go to a GOControlListener:
 * GOKnob stores it as owner, while the stepped knob finds it by casting its listener. The stepped
 * knob measures a drag from the index stored at mouse down, so a move relies on the press that
 * came before it. Bitmaps kept beside the main filmstrip are reference counted through holdBitmap.
 */
#include "gui/toolkit/controls/GOKnob.h"

#include "foundation/ChoiceValues.h"
#include "gui/toolkit/core/GOControlListener.h"
#include "gui/toolkit/core/GuiBitmapCache.h"
#include "gui/toolkit/core/GuiResources.h"
#include "gui/toolkit/core/ViewAttributes.h"
#include "platform/gui/CBitmap.h"
#include "platform/gui/CDrawContext.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float kKnobZoom = 10.0f;
constexpr float kKnobWheelStep = 0.005f;
// This is 3.14159 / 180, precise enough for label anchors that are cut to whole pixels.
constexpr double kDegreesToRadians = 0.01745327777777778;

// Filmstrips with their own highlight filmstrip.
constexpr int kStripWithHighlightA = 25007;
constexpr int kHighlightOfStripA = 8408;
constexpr int kStripWithHighlightB = 5022;
constexpr int kHighlightOfStripB = 8316;

CBitmap* knobFilmstripOrDefault (CBitmap* filmstrip)
{
    return filmstrip != nullptr ? filmstrip : getBitmap (guiResources().knobFilmstrip);
}

// Frames are square, so the strip's width gives both sides of the view. Without a strip the result
// is an empty rectangle at (x, y).
CRect squareAt (int x, int y, CBitmap* strip)
{
    const CCoord w = strip != nullptr ? strip->getWidth() : 0;
    return CRect (x, y, x + w, y + w);
}

void holdBitmap (CBitmap*& slot, CBitmap* bitmap)
{
    // The new bitmap is retained before the old one is released. When both are the same bitmap,
    // the opposite order could drop its last reference and leave the slot pointing at a destroyed
    // object.
    if (bitmap != nullptr)
        bitmap->remember();
    if (slot != nullptr)
        slot->forget();
    slot = bitmap;
}
/** The listener of a display-only knob: it takes every notification and does nothing. */
class ProgressKnobListener : public GOControlListener
{
public:
    void valueChanged (CDrawContext*, CControl*) override {}
};
} // namespace

//==============================================================================
GOKnob::GOKnob (int x, int y, GOControlListener* ownerIn, int32_t tagIn, CBitmap* backgroundImageIn,
                CBitmap* filmstrip, CBitmap* highlightFilmstripIn, int backgroundOffsetX, int backgroundOffsetY)
    : TaperedControl<CAnimKnob> (squareAt (x, y, knobFilmstripOrDefault (filmstrip)), ownerIn, tagIn,
                                 knobFilmstripOrDefault (filmstrip)),
      owner (ownerIn), backgroundOffset (backgroundOffsetX, backgroundOffsetY)
{
    // Both slots start as null through their member initialisers, so holdBitmap has nothing to
    // release here. The filmstrip itself is handed to the base class and is not counted here.
    holdBitmap (backgroundImage, backgroundImageIn);
    holdBitmap (highlightFilmstrip, highlightFilmstripIn);
    setZoomFactor (kKnobZoom);
    setWheelInc (kKnobWheelStep);
}

GOKnob::~GOKnob()
{
    removeDetents (this);
    // Storing null gives back the reference taken by the constructor or setBitmaps.
    holdBitmap (backgroundImage, nullptr);
    holdBitmap (highlightFilmstrip, nullptr);
}

// The top left corner stays in place: a strip 40 wide on a knob at (10, 20) gives the view (10,
// 20, 50, 60). Unlike in the constructor, a null filmstrip is not replaced by the default one and
// leaves an empty view.
void GOKnob::setBitmaps (CBitmap* filmstrip, CBitmap* highlight)
{
    setBackground (filmstrip);
    holdBitmap (highlightFilmstrip, highlight);
    const CCoord w = filmstrip != nullptr ? filmstrip->getWidth() : 0;
    setViewSize (CRect (size.left, size.top, size.left + w, size.top + w));
}

void GOKnob::showValue (CControl* control, int32_t keepWhileDragging)
{
    if (owner != nullptr)
        owner->showValueHint (control, keepWhileDragging, nullptr, 0, 0);
}

void GOKnob::draw (CDrawContext* context)
{
    // The last argument is the point in the image where copying starts. With the knob at x 100 and
    // an offset of 30, drawing starts at image column 70, so the offset is where the image's own
    // left edge would lie in view coordinates.
    if (backgroundImage != nullptr)
        backgroundImage->draw (context, size,
                               CPoint (size.left - backgroundOffset.x, size.top - backgroundOffset.y));
    CBitmap* strip = getBackground();
    bool substituted = false;
    if (getHighlightState() != 0)
    {
        const GuiResources& resources = guiResources();
        // The knob's own highlight strip wins over the known pairs below. Those compare pointers,
        // so they match only while getBitmap returns the same object for the same id.
        if (highlightFilmstrip != nullptr)
        {
            strip = highlightFilmstrip;
            substituted = true;
        }
        else if (strip == getBitmap (resources.knobFilmstrip))
        {
            strip = getBitmap (resources.knobHighlightFilmstrip);
            substituted = true;
        }
        else if (strip == getBitmap (kStripWithHighlightA))
        {
            strip = getBitmap (kHighlightOfStripA);
            substituted = true;
        }
        else if (strip == getBitmap (kStripWithHighlightB))
        {
            strip = getBitmap (kHighlightOfStripB);
            substituted = true;
        }
    }
    // The same frame number is used for either strip, so a highlight strip has to arrange its
    // frames like the plain one.
    drawFrame (context, strip, frameOf (value));
    // The overlay is the fallback for a highlighted knob for which no other strip was found; on
    // top of a substituted strip it would mark the highlight twice.
    if (getHighlightState() != 0 && ! substituted)
        getBitmap (kHighlightOverlay)->draw (context, size, CPoint (0, 0));
    setDirty (false);
}

CMouseEventResult GOKnob::onMouseDown (CPoint& where, const CButtonState& buttons)
{
    // A double click is reported and then still handled as a press below.
    if ((buttons & kDoubleClick) != 0 && owner != nullptr)
        owner->controlDoubleClicked (this, buttons);
    // Leaving before beginDetentTracking means that an Alt press starts neither detent tracking
    // nor a drag.
    if ((buttons & kAlt) != 0)
    {
        showValue (this, 0);
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
    beginDetentTracking (this);
    // The comparison is exact apart from the double click bit: left button with Control is a
    // reset, but left button with Control and Shift is not.
    const bool reset = (buttons & ~kDoubleClick) == (kLButton | kControl);
    // Set before the base class handles the press, so that a listener called from inside it
    // already finds the right state. A reset is complete at once, without waiting for the release.
    gestureFinished = reset ? 1 : 0;
    const CMouseEventResult result = CAnimKnob::onMouseDown (where, buttons);
    afterPress (this, owner, result, ! reset);
    return result;
}

CMouseEventResult GOKnob::onMouseUp (CPoint& where, const CButtonState& buttons)
{
    if ((buttons & kAlt) != 0)
    {
        showValue (this, 0);
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
    endDetentTracking (this);
    // The flag goes up before the notification, so the listener can tell this last call from those
    // sent during the drag. The null control then hides the value display.
    gestureFinished = 1;
    notifyValueChanged();
    showValue (nullptr, 0);
    return CAnimKnob::onMouseUp (where, buttons);
}

CMouseEventResult GOKnob::onMouseMoved (CPoint& where, const CButtonState& buttons)
{
    // Alt pressed in the middle of a drag ends detent tracking, and the base class does not see
    // the movement, so the pointer does not turn the knob.
    if ((buttons & kAlt) != 0)
    {
        endDetentTracking (this);
        showValue (this, 0);
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
    return CAnimKnob::onMouseMoved (where, buttons);
}

// Compares squared distances, which saves a square root. The centre is cut to whole pixels: a view
// from (10, 20) to (51, 61) has its centre at (30, 40) and radius 20. Point (49, 40) gives 361 <
// 400 and hits; (50, 40) gives 400 and misses.
bool GOKnob::hitTest (const CPoint& where, const CButtonState&)
{
    const auto cx = (int64_t) (size.left + size.width() / 2);
    const auto cy = (int64_t) (size.top + size.height() / 2);
    const double dx = where.x - (double) cx;
    const double dy = where.y - (double) cy;
    const double r = (double) cx - size.left;
    return (int64_t) (dx * dx + dy * dy) < (int64_t) (r * r);
}

bool GOKnob::onWheel (const CPoint& where, float distance, const CButtonState& buttons)
{
    showValue (this, 0);
    return CAnimKnob::onWheel (where, distance, buttons);
}

int32_t GOKnob::onKeyDown (VstKeyCode&)
{
    return -1;
}

// Calls CControl directly, bypassing any version in the classes between, and requests a redraw
// even if the value was already within its limits.
void GOKnob::bounceValue()
{
    CControl::bounceValue();
    setDirty (true);
}

//==============================================================================
int GOProgressBarControlWithUpdateCircular::defaultFilmstrip = 6243;

GOProgressBarControlWithUpdateCircular::GOProgressBarControlWithUpdateCircular (int x, int y,
                                                                                const float* watchedValue,
                                                                                CBitmap* filmstrip,
                                                                                CBitmap* backgroundImageIn)
    : GOKnob (x, y, nullptr, -1, backgroundImageIn,
              filmstrip != nullptr ? filmstrip : getBitmap (defaultFilmstrip), nullptr, 0, 0),
      ownListener (new ProgressKnobListener()), watched (watchedValue)
{
    // The base class was built with a null owner because ownListener does not exist until the base
    // is complete. Both pointers are filled in here, so code that calls the owner or the listener
    // finds an object that does nothing.
    owner = ownListener;
    setListener (ownListener);
}

GOProgressBarControlWithUpdateCircular::~GOProgressBarControlWithUpdateCircular()
{
    // The base destructors run after this body, so the control must let go of the listener before
    // it is deleted.
    setListener (nullptr);
    delete ownListener;
}

// Has to be called repeatedly, as nothing announces a change of the float. The float is not owned
// and must outlive this control. Since lastSeen starts at -1, a first reading of 0 counts as a
// change and is drawn.
void GOProgressBarControlWithUpdateCircular::update()
{
    if (watched == nullptr || *watched == lastSeen)
        return;
    lastSeen = *watched;
    setValue (lastSeen);
    setDirty (true);
}

CMouseEventResult GOProgressBarControlWithUpdateCircular::onMouseDown (CPoint&, const CButtonState&)
{
    return kMouseEventNotHandled;
}

CMouseEventResult GOProgressBarControlWithUpdateCircular::onMouseUp (CPoint&, const CButtonState&)
{
    return kMouseEventNotHandled;
}

CMouseEventResult GOProgressBarControlWithUpdateCircular::onMouseMoved (CPoint&, const CButtonState&)
{
    return kMouseEventNotHandled;
}

//==============================================================================
namespace
{
// Row n - 2 holds the angles for n positions; the unused places at the end of a row are zero, and
// labelAngle refuses to read them. Neighbours are 45 degrees apart up to 7 positions and 40
// degrees apart for 8, which keeps the arc within 140 degrees either side of the top.
constexpr float kRadioLabelAngles[7][8] = {
    { -22.5f, 22.5f },
    { -45.0f, 0.0f, 45.0f },
    { -67.5f, -22.5f, 22.5f, 67.5f },
    { -90.0f, -45.0f, 0.0f, 45.0f, 90.0f },
    { -112.5f, -67.5f, -22.5f, 22.5f, 67.5f, 112.5f },
    { -135.0f, -90.0f, -45.0f, 0.0f, 45.0f, 90.0f, 135.0f },
    { -140.0f, -100.0f, -60.0f, -20.0f, 20.0f, 60.0f, 100.0f, 140.0f },
};
constexpr int kMinPositions = 2;
constexpr int kMaxPositions = 8;
constexpr int kContextualMenuKindRadio = 5;
// Pixels of drag per step.
constexpr double kRadioStep = 0.1;

// Leaves room for a label and a 2 pixel gap on each side of the frame. A strip 40 wide with labels
// of 30 by 14 gives a view of 104 by 72.
CRect radioKnobRect (int x, int y, CBitmap* strip, int labelWidth, int labelHeight)
{
    const CCoord w = strip != nullptr ? strip->getWidth() : 0;
    return CRect (x, y, x + w + 2 * labelWidth + 4, y + w + 2 * labelHeight + 4);
}
} // namespace

// The number of positions is clamped to 2 to 8, the range covered by the angle table and the
// filmstrip blocks. The label list may be shorter than that number.
GORadioKnob::GORadioKnob (int x, int y, int positionsIn, CBitmap* filmstrip, CControlListener* listenerIn,
                          int32_t tagIn, const std::vector<std::string>& labelsIn, int labelWidthIn,
                          int labelHeightIn, bool allowDefaultResetIn, int extraLabelRadiusIn, bool showValueIn)
    : CAnimKnob (radioKnobRect (x, y, filmstrip, labelWidthIn, labelHeightIn), listenerIn, tagIn, filmstrip),
      positions (std::clamp (positionsIn, kMinPositions, kMaxPositions)), labels (labelsIn), labelWidth (labelWidthIn),
      labelHeight (labelHeightIn), extraLabelRadius (extraLabelRadiusIn), allowDefaultReset (allowDefaultResetIn),
      showValueFlag (showValueIn), labelFont ("ArialMT", 14, 1)
{
    setContextualMenuKind (kContextualMenuKindRadio);
    setAttribute (kAttrSwitchLike, 0, nullptr);
}

int GORadioKnob::getSelectedIndex() const
{
    return paramToInt (getValue());
}

// The index is not range checked here. onMouseMoved clamps before calling, and frameIndex clamps
// just the frame that is drawn.
void GORadioKnob::setSelectedIndex (int index)
{
    setValue (intToParam (index));
}

float GORadioKnob::labelAngle (int n, int i)
{
    if (n < kMinPositions || n > kMaxPositions || i < 0 || i >= n)
        return 0.0f;
    return kRadioLabelAngles[n - kMinPositions][i];
}

int GORadioKnob::frameIndex() const
{
    const int index = std::clamp (getSelectedIndex(), 0, positions - 1);
    // The blocks before that of n positions hold 2 + 3 + ... + (n - 1) = n(n - 1)/2 - 1 frames.
    // Index 2 of 4 positions is frame 2 + 6 - 1 = 7; index 7 of 8 is 7 + 28 - 1 = 34, the last
    // frame.
    return std::clamp (index + positions * (positions - 1) / 2 - 1, 0, kFrameCount - 1);
}

void GORadioKnob::draw (CDrawContext* context)
{
    if (CBitmap* strip = getBackground())
    {
        const CCoord w = strip->getWidth();
        const CCoord left = size.left + labelWidth + 2;
        const CCoord top = size.top + labelHeight + 2;
        strip->draw (context, CRect (left, top, left + w, top + w), CPoint (0, frameIndex() * w));
    }
    const CBitmap* strip = getBackground();
    const double w = strip != nullptr ? strip->getWidth() : 0;
    const double cx = (size.left + size.right) / 2;
    const double cy = (size.top + size.bottom) / 2;
    const double r = w / 2 + 2 + extraLabelRadius;
    // Works on a copy because labelStyle replaces the font's own style, and the font given to
    // setLabelFont should stay as it was.
    CFontDesc font = labelFont;
    font.setStyle (labelStyle);
    context->setFont (font);
    context->setFontColor (labelColour);
    // Positions without a label text are left blank, and surplus texts are ignored.
    const int count = std::min (positions, (int) labels.size());
    for (int i = 0; i < count; ++i)
    {
        const double a = labelAngle (positions, i) * kDegreesToRadians;
        // Angles run clockwise from the top while y grows downwards, hence sine for x and minus
        // cosine for y. At angle 0 the anchor lies r pixels straight above the centre.
        const auto ax = (CCoord) (int) (cx + std::sin (a) * r);
        const auto ay = (CCoord) (int) (cy - std::cos (a) * r);
        const CCoord top = ay - labelHeight / 2.0;
        CRect box;
        CHoriTxtAlign align;
        // Labels grow away from the knob: those of the first half end at their anchor, those of
        // the second half start there. With 5 positions, 0 and 1 go left, 2 is centred and 3 and 4
        // go right; 4 positions have no centred label.
        if (i < positions / 2)
        {
            box = CRect (ax - labelWidth, top, ax, top + labelHeight);
            align = kRightText;
        }
        else if (positions % 2 == 1 && i == positions / 2)
        {
            box = CRect (ax - labelWidth / 2.0, top, ax + labelWidth / 2.0, top + labelHeight);
            align = kCenterText;
        }
        else
        {
            box = CRect (ax, top, ax + labelWidth, top + labelHeight);
            align = kLeftText;
        }
        context->drawString (labels[(size_t) i], box, align);
    }
    setDirty (false);
}

void GORadioKnob::showValue (CControl* control)
{
    // A listener that is not a GOControlListener, or a null one, gets no value display.
    if (auto* owner = dynamic_cast<GOControlListener*> (listener))
        owner->showValueHint (control, 0, nullptr, 0, 0);
}

CMouseEventResult GORadioKnob::onMouseDown (CPoint& where, const CButtonState& buttons)
{
    if (mouseEventHandler != nullptr && mouseEventHandler->onMouseDownCallback (where, buttons, this) == 1)
        return kMouseEventHandled;
    // The starting point for the whole drag. The old value is stored as well, so that onMouseMoved
    // can tell when the index really changes.
    indexAtMouseDown = getSelectedIndex();
    setOldValue (getValue());
    CButtonState passed = buttons;
    // With the Control bit removed, the base class sees a plain press and has no reason to reset
    // the value.
    if (! allowDefaultReset)
        passed = passed & ~kControl;
    const CMouseEventResult result = CAnimKnob::onMouseDown (where, passed);
    if (result == kMouseEventHandled && showValueFlag)
        showValue (this);
    return result;
}

CMouseEventResult GORadioKnob::onMouseMoved (CPoint& where, const CButtonState& buttons)
{
    if (mouseEventHandler != nullptr && mouseEventHandler->onMouseMovedCallback (where, buttons, this) == 1)
        return kMouseEventHandled;
    if ((buttons & kLButton) == 0 || ! dragging || where == dragLast)
        return kMouseEventHandled;
    dragLast = where;
    // Right and up both count as forward, so a diagonal drag adds the two distances.
    const double moved = (where.x - dragStart.x) + (dragStart.y - where.y);
    // Computed from the index at mouse down and not from the last move, so cut-off fractions do
    // not add up. From index 2, a drag of 25 pixels to the right gives 2.5 + 2 = 4.5, which
    // becomes 4.
    const int index = std::clamp ((int) (moved * kRadioStep + indexAtMouseDown), 0, positions - 1);
    setSelectedIndex (index);
    // Notifies once per step: moves that stay on the same index leave the value equal to the old
    // one and are not reported.
    if (getValue() != getOldValue())
    {
        setOldValue (getValue());
        setDirty (true);
        notifyValueChanged();
    }
    if (isDirty())
        invalid();
    return kMouseEventHandled;
}

CMouseEventResult GORadioKnob::onMouseUp (CPoint& where, const CButtonState& buttons)
{
    if (mouseEventHandler != nullptr && mouseEventHandler->onMouseUpCallback (where, buttons, this) == 1)
        return kMouseEventHandled;
    if (showValueFlag)
        showValue (nullptr);
    return CAnimKnob::onMouseUp (where, buttons);
}
