/*
 * Edits and draws one envelope of the engine as points joined by shaped segments. The editor works
 * on its own copy of the stage list, which is read from the engine, changed by mouse, wheel, menu
 * or a dropped MIDI file, and written back whole by commit. A press fixes what the drag will do,
 * the moves carry it out, and the release closes the edit and the undo suppression. Hit testing
 * and drawing share the same pixel conversion and the same level function, so a change to either
 * affects both. Drawing goes through a cached picture that is rendered again when the points, the
 * view, the size or the device scale change.
 */
#include "gui/panes/layer/EnvEditor.h"

#include "gui/panes/common/PartEditorIds.h"

#include "content/midi/MidiNoteFile.h"
#include "engine/modulation/SegmentShaper.h"
#include "engine/part/SynthEngine.h"
#include "engine/part/UndoManager.h"
#include "foundation/XjString.h"
#include "foundation/XjStringList.h"
#include "gui/toolkit/core/GOPane.h"
#include "platform/gui/CDragContainer.h"
#include "platform/gui/CDrawContext.h"
#include "platform/gui/CFontDesc.h"
#include "platform/gui/CFrame.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <strings.h>
#include <vector>

namespace
{
constexpr float kPointHalf = EnvEditor::kPointSize / 2.0f;
/** The hit tolerance of a segment, in pixels. */
constexpr float kSegmentTolerance = 20.0f;
constexpr float kMinZoom = 0.2f, kMaxZoom = 1.0f;
/** Pixels of a curve drawn per step. */
constexpr int kCurveStep = 2;

const CColor kEnvelopeHighlight(94, 182, 255, 255);

// A text's index is the choice the menu reports, so the order must match kItemShapes and the
// kRemove and kAdd items: "Curve1" at index 2 sets shape 14.
const char* const kMenuTexts[EnvEditor::kMenuItemCount] = {"Remove", "Add",  "Curve1", "Curve2",      "Pulse",
                                                           "Spike",  "Step", "Linear", "Bump", "Four Pulses",
                                                           "Three Pulses"};
/** The shape each item sets (-1: none), and whether it also sets the curve amount 1. */
constexpr int kItemShapes[EnvEditor::kMenuItemCount] = {-1, -1, 14, 18, 3, 7, 11, 0, 19, 20, 21};

/** The curvature of the power and exponential curves from a curve amount c. */
float curvature(float c, float offset)
{
    // The result is symmetric about c = 0.5, where it equals offset; at c = 0 or 1 it is 9 +
    // offset. The direction of the bend is handled separately in segmentLevelAt.
    return (std::max(c, 1.0f - c) - 0.5f) * 18.0f + offset;
}

/** The power form of a curve of curvature e (clamped to 0.00001..9.9999). */
float powerCurve(float t, float e)
{
    e = std::clamp(e, 0.00001f, 9.9999f);
    const int k = int(e);
    const float a = std::pow(t, float(k));
    // Blends linearly between t^k and t^(k+1), so a fractional curvature changes the curve
    // smoothly. For t = 0.5 and e = 2.5 this is halfway between 0.25 and 0.125, which is 0.1875.
    return a + (a * t - a) * (e - float(k));
}

/** The exponential form of a curve of curvature e. */
float exponentialCurve(float t, float e)
{
    t = std::clamp(t, 0.0f, 1.0f);
    // At e = 0 the divisor below would be zero, so the straight line is returned. Otherwise the
    // curve is rescaled to run exactly from 0 to 1; e = 1 and t = 0.5 give about 0.24.
    if (e <= 0.0f) return t;
    const float floor = std::pow(10.0f, -e);
    return (std::pow(10.0f, e * (t - 1.0f)) - floor) / (1.0f - floor);
}

/** Whether two point lists draw the same picture: the same points and segments. */
bool drawsTheSame(const Stage8& a, const Stage8& b)
{
    // The counts must agree before the loops index both lists. There is one more point than there
    // are segments, hence the <= in the first loop.
    if (a.segmentCount != b.segmentCount) return false;
    for (int i = 0; i <= a.segmentCount; ++i)
        if (a.getTime(i) != b.getTime(i) || a.getLevel(i) != b.getLevel(i)) return false;
    for (int i = 0; i < a.segmentCount; ++i)
        if (a.getShape(i) != b.getShape(i) || a.getCurve(i) != b.getCurve(i)) return false;
    return true;
}

/** The plateau of pulse and spike shapes 3..10 as a fraction of the view height (1 top). */
float plateauOf(int shape, float curve)
{
    // Both families repeat the same four heights: 3 and 7 take the curve amount, 4 and 8 use 0.9,
    // 5 and 9 use 0.75, 6 and 10 use 0.5.
    switch ((shape - 3) % 4)
    {
    case 0: return std::clamp(curve, 0.0f, 1.0f);
    case 1: return 0.9f;
    case 2: return 0.75f;
    default: return 0.5f;
    }
}
} // namespace

//==============================================================================
EnvEditor::EnvEditor(int x, int y, CControlListener* page, int tagIn, SynthEngine* partEngine)
    : CControl(CRect(x, y, x + kWidth, y + kHeight), page, tagIn), engine(partEngine), span(visibleSpan(0.5f))
{
    XjStringList texts;
    for (const char* text : kMenuTexts) texts.add(text);
    // The cast yields null when the page is not a GOPane.
    menu = std::make_unique<GOContextualMenu>(dynamic_cast<GOPane*>(page), texts);
    menu->setPreprocessor(this);
    attachContextualMenu(menu.get(), this);
    setContextualMenuKind(2);
}

EnvEditor::~EnvEditor()
{
    // Covers destruction between press and release: the undo manager would otherwise stay
    // suppressed under this editor's tag.
    endUndoSuppression();
    // The menu member is destroyed before the CControl base, so the base must not keep its
    // pointer.
    setContextualMenu(nullptr);
}

float EnvEditor::visibleSpan(float z)
{
    return z * z * z * z * 0.9989f + 0.0011f;
}

// Doubles 0.0025 until the step is at least a tenth of the span, which keeps the number of grid
// lines small at every zoom. A span of 0.0635 needs 0.00635, so the step goes 0.0025, 0.005, 0.01.
float EnvEditor::gridStep(float s)
{
    float step = 0.0025f;
    if (s * 0.1f <= step) return step;
    do
        step *= 2.0f;
    while (step < s * 0.1f);
    return step;
}

float EnvEditor::snapTo(float v, float step)
{
    // A step of zero or less would break the division below, and values further than half a step
    // under zero are returned unsnapped.
    if (step <= 0.0f || v < -step * 0.5f) return v;
    // The nearest multiple; a value exactly halfway goes to the lower one.
    const float m = std::ceil(v / step - 0.5f);
    return std::max(m, 0.0f) * step;
}

//==============================================================================
void EnvEditor::setEnvelope(int id)
{
    envelopeId = id;
    readPoints();
    // A stored zoom of zero or less counts as unset and opens at 0.5, whereas refresh keeps the
    // current zoom in that case.
    setView(points.pan, points.zoom > 0.0f ? points.zoom : 0.5f);
    invalid();
}

void EnvEditor::readPoints()
{
    // Without an engine or with a negative id nothing is read, and the points keep their previous
    // contents.
    if (engine == nullptr || envelopeId < 0 || !engine->getEnvelopeStages(envelopeId, points)) return;
}

void EnvEditor::refresh()
{
    if (dragging) return; // the drag's own copy is the newer one
    readPoints();
    setView(points.pan, points.zoom > 0.0f ? points.zoom : zoom);
    invalid();
}

void EnvEditor::setModeBits(int bits)
{
    // toolBits is the lasting choice; effectiveBits adds the key held at the press and falls back
    // to toolBits on release.
    toolBits = bits;
    effectiveBits = bits;
}

void EnvEditor::applyModifierKeys(CButtonState keys)
{
    int key = 0;
    if ((keys & kAlt) != 0)
        key = kSnap;
    else if ((keys & kShift) != 0)
        key = kConstrain;
    else if ((keys & kControl) != 0)
        key = kFollow;
    // Just one key counts, Alt before Shift before Control, but it is added to the chosen tool's
    // bits. Snap together with constrain therefore needs one of them to come from the tool.
    effectiveBits = toolBits | key;
}

void EnvEditor::setView(float pan, float z)
{
    zoom = std::clamp(z, kMinZoom, kMaxZoom);
    span = visibleSpan(zoom);
    // The start is limited to 0..1 regardless of the span, so the view may reach past time 1.
    viewStart = std::clamp(pan, 0.0f, 1.0f);
}

void EnvEditor::setZoomStored(float z)
{
    // The zoom is stored in the points as well, because the next readPoints and setView take it
    // from there. The page is not told, as only the view changed.
    points.zoom = std::clamp(z, kMinZoom, kMaxZoom);
    setView(viewStart, points.zoom);
    commit(false);
}

void EnvEditor::visibleWindow(float& start, float& end) const
{
    // Start and end are fractions of the envelope's length, not of the 0..1 time range. With the
    // last point at 0.5, a view from 0.1 to 0.3 gives 0.2 to 0.6. The lower limit avoids division
    // by zero, and end can exceed 1.
    const float f = 1.0f / std::max(points.getTime(points.segmentCount), 0.0001f);
    start = viewStart * f;
    end = (viewStart + span) * f;
}

//==============================================================================
CPoint EnvEditor::pointCorner(int i) const
{
    const float w = kWidth - kPointSize, h = kHeight - kPointSize + 1;
    // The corner is relative to the control. Points beyond the right edge are held at that edge,
    // where they can still be grabbed; points left of the view get a negative x and are cut off by
    // the clip.
    const float x = std::min(w * (std::clamp(points.getTime(i), 0.0f, 1.0f) - viewStart) / span - 1.0f, w);
    const float y = h * (1.0f - std::clamp(points.getLevel(i), 0.0f, 1.0f));
    return CPoint(x, y);
}

// Turns a frame position into time and level using the scales of pointCorner, taking the pointer
// as a point's centre. Both results are limited to 0..1, so positions outside the control give the
// nearest valid value.
void EnvEditor::positionAt(const CPoint& where, float& time, float& level) const
{
    const float lx = float(where.x - size.left), ly = float(where.y - size.top);
    time = std::clamp((lx - kPointHalf) / float(kWidth - kPointSize) * span + viewStart, 0.0f, 1.0f);
    level = std::clamp(((kHeight - kPointHalf) - ly) / float(kHeight - kPointSize + 1), 0.0f, 1.0f);
}

int EnvEditor::pointAt(const CPoint& where) const
{
    const float lx = float(where.x - size.left), ly = float(where.y - size.top);
    // The last drawn point lies on top: search from the end.
    for (int i = points.segmentCount; i >= 0; --i)
    {
        const CPoint c = pointCorner(i);
        if (lx >= c.x && lx < c.x + kPointSize && ly >= c.y && ly < c.y + kPointSize) return i;
    }
    return -1;
}

// Looks at the horizontal position alone, between the centres of neighbouring points. Both edges
// are included, so a shared edge belongs to the earlier segment; -1 means before the first or
// after the last point.
int EnvEditor::segmentBandAt(const CPoint& where) const
{
    const float lx = float(where.x - size.left);
    for (int i = 0; i < points.segmentCount; ++i)
    {
        const float a = pointCorner(i).x + kPointHalf, b = pointCorner(i + 1).x + kPointHalf;
        if (lx >= a && lx <= b) return i;
    }
    return -1;
}

float EnvEditor::segmentLevelAt(int i, float f) const
{
    const float a = points.getLevel(i), b = points.getLevel(i + 1);
    const int shape = points.getShape(i);
    const float c = points.getCurve(i);
    if (shape >= 3 && shape <= 6) return f < 0.5f ? plateauOf(shape, c) : b;
    if (shape >= 7 && shape <= 10)
    {
        const float top = plateauOf(shape, c);
        // Each half uses a quarter of a sine period: the first climbs from a to the plateau, the
        // second goes from there to b, and they meet at f = 0.5 where the sine is 1.
        return f < 0.5f ? a + (top - a) * std::sin(float(M_PI) * f) : b + (top - b) * std::sin(float(M_PI) * f);
    }
    if (shape == 11) return f < 1.0f ? a : b;
    // The first half holds a, the second jumps to 0 for shape 12 or to 1 for the others, and b is
    // reached only at f = 1.
    if (shape == 12 || shape == 13 || (shape >= 15 && shape <= 17))
        return f < 0.5f ? a : (f < 1.0f ? (shape == 12 ? 0.0f : 1.0f) : b);
    if (shape == 14 || shape == 18)
    {
        const auto form = [shape, c](float t)
        {
            return shape == 14 ? powerCurve(t, curvature(c, 1.0f)) : exponentialCurve(t, curvature(c, 0.1f));
        };
        // Amounts below 0.5 use the form turned around, which bends the curve the other way. For
        // shape 14, c = 0.5 has curvature 1 and is a straight line, the point where the two
        // directions meet.
        const float y = c >= 0.5f ? form(f) : 1.0f - form(1.0f - f);
        return a + (b - a) * y;
    }
    if (shape >= 19 && shape <= 21)
    {
        // A fresh shaper is started for each query, so the result does not depend on the order in
        // which positions are asked for.
        SegmentShaper shaper;
        shaper.start(shape, c, a, b);
        return shaper.valueAt(f);
    }
    return a + (b - a) * f;
}

int EnvEditor::segmentHitAt(const CPoint& where) const
{
    const int i = segmentBandAt(where);
    if (i < 0) return -1;
    const int shape = points.getShape(i);
    // These are the shapes whose level depends on the curve amount; dragging any other would
    // change nothing in the picture.
    const bool hittable = shape == 3 || shape == 7 || shape == 14 || shape == 18 || (shape >= 19 && shape <= 21);
    if (!hittable) return -1;
    const float a = pointCorner(i).x + kPointHalf, b = pointCorner(i + 1).x + kPointHalf;
    // A segment of zero width is measured at its middle, which avoids dividing by zero.
    const float f = b > a ? (float(where.x - size.left) - a) / (b - a) : 0.5f;
    const float y = (kHeight - kPointSize + 1) * (1.0f - std::clamp(segmentLevelAt(i, f), 0.0f, 1.0f)) + kPointHalf;
    return std::fabs(float(where.y - size.top) - y) <= kSegmentTolerance ? i : -1;
}

int EnvEditor::partOfTag() const
{
    // Integer division drops the control's id within its part and leaves the part index.
    return (tag - PartEditorIds::kPartBase) / PartEditorIds::kPartStride;
}

bool EnvEditor::loopOn() const
{
    return engine != nullptr && envelopeId >= 0 && engine->getParameter(envelopeId + kLoopOffset) > 0.01f;
}

//==============================================================================
void EnvEditor::commit(bool tellPage)
{
    // When the engine has no shape for this id nothing is written, yet the redraw and the message
    // to the page still follow.
    if (engine != nullptr && envelopeId >= 0 && engine->findEnvelopeShape(envelopeId) != nullptr)
    {
        // The audio thread reads the list at note starts: the copy goes in between two blocks.
        engine->enterRenderLock();
        engine->setEnvelopeShape(envelopeId, points);
        engine->leaveRenderLock();
    }
    invalid();
    if (tellPage && listener != nullptr) listener->valueChanged(nullptr, this);
}

void EnvEditor::endUndoSuppression()
{
    // Zero means this editor holds no suppression, so the call may be repeated and never ends one
    // begun elsewhere.
    if (suppressTag == 0) return;
    if (UndoManager* undo = engine != nullptr ? engine->getUndoManager() : nullptr) undo->endSuppress(suppressTag);
    suppressTag = 0;
}

void EnvEditor::insertAt(const CPoint& where)
{
    const int i = segmentBandAt(where);
    if (i < 0) return;
    const CPoint a = pointCorner(i), b = pointCorner(i + 1);
    // Both corners are half a point left of their centres, so their difference is also the
    // distance between the centres. Coinciding points give the middle.
    const float fx = b.x > a.x ? float(where.x - size.left - (a.x + kPointHalf)) / float(b.x - a.x) : 0.5f;
    const float ly = float(where.y - size.top) - kPointHalf;
    float fy = 0.5f;
    // The height is a fraction of the way from a to b, not a level: with a.y = 100, b.y = 20 and
    // ly = 40 it is 0.75. A click above or below both points, or a flat segment, uses the middle.
    if (b.y != a.y && ly >= std::min(a.y, b.y) && ly <= std::max(a.y, b.y)) fy = (ly - float(a.y)) / float(b.y - a.y);
    points.insertPoint(i, 0, std::clamp(fx, 0.0f, 1.0f), fy);
}

CMouseEventResult EnvEditor::onMouseDown(CPoint& where, const CButtonState& buttons)
{
    if (!getMouseEnabled() || engine == nullptr || envelopeId < 0) return kMouseEventNotHandled;
    UndoManager* undo = engine->getUndoManager();
    // The undo step is recorded before the points change, and suppression then folds the whole
    // gesture into that one step. If undo is already suppressed, this editor records nothing and
    // leaves that suppression alone.
    if (undo != nullptr && !undo->isSuppressed() && suppressTag == 0)
    {
        undo->recordUndoStep("Envelope Curve Action", engine, partOfTag(), -2, true, 0);
        undo->beginSuppress(kDragUndoTag);
        suppressTag = kDragUndoTag;
    }
    applyModifierKeys(buttons);
    // Starts from the engine's current list, which may have changed since the last refresh.
    readPoints();
    setView(points.pan, points.zoom > 0.0f ? points.zoom : zoom);

    const int hit = pointAt(where);
    // A double click is complete at once: it asks for no moved or up events, so the suppression
    // has to end here.
    if ((buttons & kDoubleClick) != 0)
    {
        if (hit >= 0)
            points.removePoint(hit); // refused for point 0 and for lists of four points or fewer
        else
            insertAt(where);
        commit(true);
        endUndoSuppression();
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
    if ((buttons & kLButton) == 0)
    {
        effectiveBits = toolBits;
        endUndoSuppression();
        return kMouseEventNotHandled;
    }

    segmentDrag = invertedDrag = scrollDrag = false;
    dragIndex = hit;
    if (hit < 0)
    {
        dragIndex = segmentHitAt(where);
        if (dragIndex >= 0)
        {
            segmentDrag = true;
            // On a rising segment the amount runs against the pointer. With shape 14, a small
            // amount lifts a rising curve but a large one lifts a falling curve, so inverting
            // makes the curve follow the hand in both cases.
            invertedDrag = points.getLevel(dragIndex + 1) > points.getLevel(dragIndex);
        }
        else
            scrollDrag = true;
    }
    // The kind is settled at the press: follow wins over stretch, and kind 4 applies to the point
    // before the last when the loop is off. With five segments that is point 4; with three, points
    // 2 and 1 both qualify.
    const int n = points.segmentCount;
    dragKind = 0;
    if ((effectiveBits & kFollow) != 0)
        dragKind = 2;
    else if ((effectiveBits & kStretch) != 0)
        dragKind = 3;
    else if (!segmentDrag && !scrollDrag && (hit == n - 1 || (n <= 3 && hit == n - 2)) && !loopOn())
        dragKind = 4;
    // Moves are applied with this copy and an absolute position, so small errors do not add up
    // over a long drag.
    dragStart.copyFrom(points);

    pressAt = lastAt = where;
    float t = 0, l = 0;
    positionAt(where, t, l);
    // The distance between pointer and point is kept so that the point does not jump to the
    // pointer. Segment drags keep zero and use the level under the pointer.
    grabTime = grabLevel = 0.0f;
    if (!segmentDrag && !scrollDrag)
    {
        grabTime = t - points.getTime(hit);
        grabLevel = l - points.getLevel(hit);
    }
    // The snapping step is fixed here, so it stays the same even if the view zooms out during the
    // drag.
    dragStep = gridStep(span);
    startPan = viewStart;
    dragging = true;
    // Scrolling is not a parameter edit; onMouseUp skips endEdit under the same condition to keep
    // the pair balanced.
    if (!scrollDrag) beginEdit();
    return kMouseEventHandled;
}

CMouseEventResult EnvEditor::onMouseMoved(CPoint& where, const CButtonState& buttons)
{
    if (!dragging || (buttons & kLButton) == 0) return kMouseEventNotHandled;
    const bool moved = where != lastAt;
    // Constrained: only the larger of the horizontal and vertical movements from the press counts.
    CPoint at = where;
    if ((effectiveBits & kConstrain) != 0)
    {
        if (std::fabs(at.x - pressAt.x) >= std::fabs(at.y - pressAt.y))
            at.y = pressAt.y;
        else
            at.x = pressAt.x;
    }
    // A tenth of the way from the press: a movement of 50 pixels counts as 5.
    if ((effectiveBits & kFine) != 0)
        at = CPoint(pressAt.x + (at.x - pressAt.x) * 0.1, pressAt.y + (at.y - pressAt.y) * 0.1);
    float t = 0, l = 0;
    positionAt(at, t, l);
    t = std::clamp(t - grabTime, 0.0f, 1.0f);
    l = std::clamp(l - grabLevel, 0.0f, 1.0f);
    // Time snaps to quarters of the grid step. Level snaps to 1/48 only when constrain is on too
    // and the movement is vertical.
    if ((effectiveBits & kSnap) != 0) t = snapTo(t, dragStep * 0.25f);
    if ((effectiveBits & kSnap) != 0 && (effectiveBits & kConstrain) != 0 && at.y != pressAt.y)
        l = snapTo(l, 1.0f / 48.0f);

    if (scrollDrag)
    {
        // Uses the raw pointer rather than the constrained or fine position, in whole pixels from
        // the press. Dragging right moves the view to earlier times.
        points.pan = std::clamp(startPan - float(int(where.x - pressAt.x)) / float(kWidth) * span, 0.0f, 1.0f);
        setView(points.pan, zoom);
    }
    else if (segmentDrag)
        points.setCurve(dragIndex, invertedDrag ? 1.0f - l : l);
    else
    {
        if (where.x > size.right && where.x >= lastAt.x)
        {
            // Dragged past the right edge: the view zooms out.
            const float z = zoom + ((effectiveBits & kFine) != 0 ? 0.002f : 0.02f) * (1.0f - zoom);
            points.zoom = std::clamp(z, kMinZoom, kMaxZoom);
            setView(viewStart, points.zoom);
            autoScroll = true;
        }
        if (dragKind == 0)
            points.applyEdit(0, dragStart, dragIndex, l, t);
        else
            points.applyEdit(dragKind, dragStart, dragIndex, l, t);
    }
    value = l;
    // A scroll is written back as well, since the pan is part of the stage list, but the page is
    // not told.
    commit(!scrollDrag);
    if (!moved) setDirty(false);
    lastAt = where;
    return kMouseEventHandled;
}

// Repeats the move with an unmoved pointer, which still meets the test for zooming beyond the
// right edge, so each call zooms one step further. The modifiers are those held at the press.
void EnvEditor::repeatLastMove()
{
    if (!autoScroll || !dragging) return;
    CPoint at = lastAt;
    onMouseMoved(at, kLButton);
}

CMouseEventResult EnvEditor::onMouseUp(CPoint&, const CButtonState&)
{
    // Remembered before the flag is cleared, so that endEdit runs only for a drag that called
    // beginEdit.
    const bool wasDragging = dragging;
    autoScroll = false;
    dragging = false;
    if (wasDragging && !scrollDrag) endEdit();
    effectiveBits = toolBits;
    endUndoSuppression();
    return kMouseEventHandled;
}

bool EnvEditor::onWheel(const CPoint&, float distance, const CButtonState&)
{
    if (engine == nullptr || envelopeId < 0) return false;
    // Rounds away from zero, so a small movement of 0.3 still counts as one full step; zero stays
    // zero.
    const float steps = distance > 0.0f ? std::ceil(distance) : std::floor(distance);
    setZoomStored(zoom + 0.05f * steps);
    return true;
}

//==============================================================================
bool EnvEditor::importMidiFile(const std::string& path)
{
    if (engine == nullptr || envelopeId < 0) return false;
    MidiNoteFile file;
    if (!file.readFile(XjString(path.c_str()))) return false;
    int count = file.getNoteOnCount();
    const int q = file.getTicksPerQuarterNote();
    // A file without a complete note, or with no resolution, gives no envelope: nothing changes.
    if (count <= 0 || q <= 0) return false;
    const size_t room = static_cast<size_t>(count);
    std::vector<int> pitches(room), onTicks(room), offTicks(room);
    int ons = count, offs = count;
    file.getNoteOns(pitches.data(), onTicks.data(), ons);
    // The pitches are overwritten here; only the ticks shape the envelope.
    file.getNoteOffs(pitches.data(), offTicks.data(), offs);
    int n = std::min(ons, offs);
    if (n <= 0) return false;

    // A first note later than tick 0 needs an extra point at time 0, since the list has to start
    // there.
    const bool lead = onTicks[0] != 0;
    // Room for the lead point, the notes, the point after the last note and the end.
    n = std::min(n, Stage8::kMaxSegments - 1 - (lead ? 1 : 0));
    std::vector<float> times, levels;
    std::vector<int> shapes;
    if (lead) times.push_back(0.0f), levels.push_back(0.0f), shapes.push_back(kStepShape);
    for (int i = 0; i < n; ++i)
    {
        // A quarter note lasts 0.01: tick 960 at 480 per quarter gives 0.02. Times never fall
        // below the previous one, and notes beyond 1 collect at 1.
        const float t = std::max(float(onTicks[size_t(i)]) / float(q) * 0.01f, times.empty() ? 0.0f : times.back());
        times.push_back(std::min(t, 1.0f));
        levels.push_back(0.0f);
        shapes.push_back(kSpikeShape);
    }
    // Rounds the last note's end up to a whole quarter. At 480 per quarter, tick 960 ends at 0.02
    // and tick 961 at 0.03; the -1 keeps an exact end from gaining another quarter.
    const int d = (std::max(offTicks[size_t(n - 1)], 1) - 1) / q;
    const float end = std::clamp(float(d + 1) * 0.01f, times.back(), 1.0f);
    // The last note's spike reaches halfway to the end; a step leads on to the end.
    times.push_back(times.back() + (end - times.back()) * 0.5f);
    levels.push_back(0.0f);
    shapes.push_back(kStepShape);
    while (times.size() < 4) // a list holds at least three segments
        times.push_back(end), levels.push_back(0.0f), shapes.push_back(kStepShape);
    // A single note from tick 0 to 480 at 480 per quarter yields the times 0, 0.005, 0.01, 0.01.
    times.back() = end;

    const int segments = int(times.size()) - 1;
    points.setPointCount(segments);
    for (int i = 0; i <= segments; ++i)
    {
        points.times[i] = times[size_t(i)];
        points.levels[i] = levels[size_t(i)];
        if (i < segments)
        {
            points.shapes[i] = shapes[size_t(i)];
            points.curves[i] = 1.0f;
        }
    }
    points.fitZoom();
    setView(points.pan, points.zoom);
    commit(true);
    return true;
}

bool EnvEditor::onDrop(CDragContainer* drag, const CPoint&)
{
    if (drag == nullptr || drag->getCount() != 1) return false;
    const std::vector<std::string> files = drag->getFiles();
    if (files.size() != 1) return false;
    const std::string& path = files[0];
    // The length test comes first because the comparison reads the last four characters; upper and
    // lower case are both accepted.
    if (path.size() < 4 || strcasecmp(path.c_str() + path.size() - 4, ".mid") != 0) return false;
    importMidiFile(path);
    return true;
}

//==============================================================================
int EnvEditor::menuItemOfShapeAt(const CPoint& where) const
{
    const int i = segmentBandAt(where);
    if (i < 0) return -1;
    const int shape = points.getShape(i);
    for (int item = 0; item < kMenuItemCount; ++item)
        if (kItemShapes[item] == shape) return item;
    return -1;
}

void EnvEditor::preprocessContextualMenu(GOContextualMenu* opened, int phase, const CPoint& where)
{
    if (phase != 0 || opened == nullptr) return;
    readPoints();
    // The place and the Control key are kept from the moment of opening, because menuChosen runs
    // later, when the pointer has moved to an entry.
    menuAt = where;
    menuAllSegments = getFrame() != nullptr && (getFrame()->getCurrentMouseButtons() & kControl) != 0;
    const int checked = menuItemOfShapeAt(where);
    const auto& items = opened->getItems();
    for (int i = 0; i < int(items.size()); ++i) items[size_t(i)]->setChecked(i == checked);
}

void EnvEditor::menuChosen(int choice)
{
    applyMenuItem(choice, menuAt, menuAllSegments);
}

void EnvEditor::applyMenuItem(int item, const CPoint& where, bool allSegments)
{
    if (engine == nullptr || envelopeId < 0 || item < 0 || item >= kMenuItemCount) return;
    readPoints();
    const int point = pointAt(where);
    // A point stands for the segment that starts at it; the last point starts none and takes the
    // one before it.
    const int segment = point >= 0 ? std::min(point, points.segmentCount - 1) : segmentBandAt(where);
    if (point < 0 && segment < 0) return;

    UndoManager* undo = engine->getUndoManager();
    // Undo works as in onMouseDown, but a local flag is enough because the suppression begins and
    // ends within this call.
    const bool suppressing = undo != nullptr && !undo->isSuppressed();
    if (suppressing)
    {
        undo->recordUndoStep("Envelope Point Menu", engine, partOfTag(), -2, true, 0);
        undo->beginSuppress(kMenuUndoTag);
    }
    if (item == kRemove)
    {
        if (point >= 0) points.removePoint(point);
    }
    else if (item == kAdd)
    {
        if (point >= 0)
            points.insertPoint(std::min(point, points.segmentCount - 1), 1, 1.0f, 0.0f);
        else
            points.insertPoint(segment, 0, 0.5f, 0.5f);
    }
    else
    {
        const int shape = kItemShapes[item];
        // Pulse, Spike and the shapes from 19 up start at full amount. The two curves keep the
        // amount the segment already has.
        const bool withCurve = shape == 3 || shape == 7 || shape >= 19;
        // Choosing all segments leaves out the last one, into the final point: with five segments,
        // 0 to 3 are changed.
        const int first = allSegments ? 0 : segment, last = allSegments ? points.segmentCount - 2 : segment;
        for (int i = first; i <= last; ++i)
        {
            points.setShape(i, shape);
            if (withCurve) points.setCurve(i, 1.0f);
        }
    }
    commit(true);
    if (suppressing) undo->endSuppress(kMenuUndoTag);
}

//==============================================================================
void EnvEditor::drawSegment(CDrawContext& context, int i) const
{
    const CPoint a = pointCorner(i), b = pointCorner(i + 1);
    const float x0 = float(size.left + a.x + kPointHalf), x1 = float(size.left + b.x + kPointHalf);
    const float h = kHeight - kPointSize + 1;
    const auto yOf = [this, h](float level) { return float(size.top) + h * (1.0f - std::clamp(level, 0.0f, 1.0f)) + kPointHalf; };
    const int shape = points.getShape(i);
    // Curves narrower than a pixel or between equal levels are drawn as a plain line, as are
    // shapes outside the known range.
    const bool straight = shape == 0 || shape == 1 || shape == 2 || shape > 21 || shape < 0 ||
                          ((shape == 14 || shape == 18) && (x1 - x0 < 1.0f || points.getLevel(i) == points.getLevel(i + 1)));
    context.moveTo(CPoint(x0, yOf(points.getLevel(i))));
    if (straight)
    {
        context.lineTo(CPoint(x1, yOf(points.getLevel(i + 1))));
        return;
    }
    const int steps = std::max(1, int((x1 - x0) / kCurveStep));
    for (int s = 1; s <= steps; ++s)
    {
        const float f = float(s) / float(steps);
        // Hold and jump shapes step straight up or down at their edges.
        const float before = segmentLevelAt(i, std::max(0.0f, f - 1.0f / float(steps)) + 1e-6f);
        // Sampled just short of 1, where the hold shapes would already return the end level; the
        // last line goes to the end point's own level instead.
        const float now = segmentLevelAt(i, std::min(f, 0.999999f));
        const float x = x0 + (x1 - x0) * f;
        // A jump of more than 0.2 within one step first draws a vertical line at the pen's
        // position, so the edge does not turn into a slope.
        if (std::fabs(now - before) > 0.2f && shape >= 3 && shape <= 17 && shape != 14)
            context.lineTo(CPoint(context.getPenPosition().x, yOf(now)));
        context.lineTo(CPoint(x, yOf(s == steps ? points.getLevel(i + 1) : now)));
    }
}

void EnvEditor::draw(CDrawContext* context)
{
    if (context == nullptr) return;
    cairo_t* cr = context->getCairo();
    double scale = 1.0, skew = 0.0;
    // Transforming a horizontal unit vector gives the number of device pixels per unit, which sets
    // the picture's resolution.
    cairo_user_to_device_distance(cr, &scale, &skew);
    if (!updatePicture(scale))
        drawPicture(*context);
    else
    {
        // One picture pixel on each device pixel: the copy lands on the nearest whole pixel.
        double x = size.left + context->getOffset().x, y = size.top + context->getOffset().y;
        cairo_user_to_device(cr, &x, &y);
        cairo_save(cr);
        // Under the identity matrix the picture is copied without scaling. The position therefore
        // has to be converted to device pixels beforehand.
        cairo_identity_matrix(cr);
        cairo_set_source_surface(cr, picture->getSurface(), std::round(x), std::round(y));
        cairo_rectangle(cr, std::round(x), std::round(y), picture->getWidth(), picture->getHeight());
        cairo_fill(cr);
        cairo_restore(cr);
    }
    setDirty(false);
}

bool EnvEditor::updatePicture(double scale)
{
    // Written as a negation so that a scale that is not a number is rejected too; draw then paints
    // directly.
    if (!(scale > 0.0) || !std::isfinite(scale)) return false;
    const int w = int(std::ceil(size.width() * scale)), h = int(std::ceil(size.height() * scale));
    // Anything that drawPicture comes to depend on must also be compared here, or the old picture
    // stays on screen.
    bool stale = scale != pictureScale || viewStart != pictureStart || span != pictureSpan ||
                 !drawsTheSame(points, pictureOf);
    if (picture == nullptr || picture->getWidth() != w || picture->getHeight() != h)
    {
        picture = CDrawContext::createOffscreen(w, h);
        if (picture == nullptr) return false;
        stale = true;
    }
    if (!stale) return true;
    cairo_t* cr = picture->getCairo();
    cairo_save(cr);
    // Clears to transparent first, so nothing of the previous rendering remains.
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_save(cr);
    cairo_scale(cr, scale, scale);
    // Moves the control's top left corner to the picture's origin while drawing, as drawPicture
    // uses frame coordinates.
    picture->setOffset(CPoint(-size.left, -size.top));
    drawPicture(*picture);
    picture->setOffset(CPoint(0, 0));
    cairo_restore(cr);
    cairo_surface_flush(picture->getSurface());
    // Stored after the drawing, these values describe what the picture now holds and are what the
    // next call compares with.
    pictureOf.copyFrom(points);
    pictureScale = scale;
    pictureStart = viewStart;
    pictureSpan = span;
    ++pictureRenders;
    return true;
}

void EnvEditor::drawPicture(CDrawContext& ctx) const
{
    CDrawContext* context = &ctx;
    context->saveState();
    context->setClipRect(size);
    context->setFillColor(CColor(14, 18, 26, 255));
    context->fillRect(size);

    // The time grid, labelled at every hundredth.
    const float step = gridStep(span);
    context->setLineWidth(1);
    context->setFont(CFontDesc("Arial", 9));
    context->setFontColor(kEnvelopeHighlight);
    const CColor grid(kEnvelopeHighlight.red / 4, kEnvelopeHighlight.green / 4, kEnvelopeHighlight.blue / 4, 255);
    const float w = kWidth - kPointSize;
    // Starts at the first multiple of the step inside the view, so the lines stay attached to time
    // while scrolling.
    for (float t = std::ceil(viewStart / step) * step; t <= viewStart + span; t += step)
    {
        // On a pixel's centre: a one-pixel line stays sharp.
        const float x = std::floor(float(size.left) + w * (t - viewStart) / span + kPointHalf) + 0.5f;
        context->setFrameColor(grid);
        context->drawLine(CPoint(x, size.top), CPoint(x, size.bottom));
        const float hundredths = t * 100.0f;
        // The tolerance absorbs rounding from the repeated addition of step. Labels count from 1:
        // time 0 reads "1" and 0.04 reads "5", one number per quarter note of an imported MIDI
        // file.
        if (std::fabs(hundredths - std::round(hundredths)) < 0.001f)
        {
            char label[24];
            std::snprintf(label, sizeof(label), "%ld", long(t * 100.0f + 0.001f) + 1);
            context->drawString(label, CRect(x + 2, size.top, x + 22, size.top + 12), kLeftText);
        }
    }

    // The segments; the last one, into the final point, at half brightness.
    context->setLineWidth(2);
    const int n = points.segmentCount;
    for (int i = 0; i < n; ++i)
    {
        context->setFrameColor(i == n - 1 ? CColor(kEnvelopeHighlight.red / 2, kEnvelopeHighlight.green / 2, kEnvelopeHighlight.blue / 2, 255)
                                          : kEnvelopeHighlight);
        drawSegment(*context, i);
    }

    context->setFillColor(CColor(230, 236, 245, 255));
    context->setFrameColor(kEnvelopeHighlight);
    context->setLineWidth(1);
    // Drawn in ascending order, so later points cover earlier ones; pointAt searches backwards to
    // match.
    for (int i = 0; i <= n; ++i)
    {
        const CPoint c = pointCorner(i);
        const CRect r(size.left + c.x, size.top + c.y, size.left + c.x + kPointSize, size.top + c.y + kPointSize);
        context->drawEllipse(r, kDrawFilledAndStroked);
    }
    context->restoreState();
}
