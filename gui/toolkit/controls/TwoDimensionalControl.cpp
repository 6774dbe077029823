/*
 * Holds positions as radius and angle, both as fractions of 1, reports each under its own tag, and
 * builds on that a puck dragged within a circle and one that can move on after release.
 * trackMouse() turns the mouse into values, sendChangedValues() passes them on, and puckCentre()
 * turns them back into pixels for draw(). In the ballistic control the moves measure a velocity,
 * the release hands it to the active motion, and step() must then be called repeatedly to advance
 * the puck.
 */
#include "gui/toolkit/controls/TwoDimensionalControl.h"

#include "gui/toolkit/core/GOControlListener.h"
#include "gui/toolkit/controls/XYControl.h"
#include "platform/gui/CBitmap.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace
{
/** The puck image drawn when none is given. */
constexpr int kDefaultPuckSize = 16;
/** The shortest time between mouse events that a release speed is measured over (s). */
constexpr double kShortestEventGap = 1e-6;

// Either way the caller ends up with one reference to give back, so the destructor can call
// forget() without knowing where the image came from.
CBitmap* rememberedOrDefault(CBitmap* image)
{
    if (image == nullptr) return makeXYPointImage(kDefaultPuckSize);
    image->remember();
    return image;
}

// A steady clock does not jump when the system time is set, so differences between events cannot
// become negative.
int64_t steadyMicroseconds()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
} // namespace

TwoDimensionalControl::TwoDimensionalControl(int x, int y, int width, int height, int radiusTag, int angleTag,
                                             GOControlListener* owner, CBitmap* puckImage)
    : CControl(CRect(x, y, x + width, y + height), owner, radiusTag), area(x, y, x + width, y + height),
      radiusTags{radiusTag}, angleTags{angleTag}, radius{0.0f}, angle{0.0f}, sentRadius{kNeverSent},
      sentAngle{kNeverSent}, puck(rememberedOrDefault(puckImage))
{
    // The view reaches half a puck beyond the area on each side, so a puck centred on the edge
    // still lies within it. area keeps the original rectangle for the geometry.
    const double half = puck->getWidth() / 2;
    CRect view = area;
    view.inset(-half, -half);
    setViewSize(view, false);
    setMouseableArea(view);
    setAttribute(XYControl::kNoTypedValueAttribute, 0, nullptr);
}

TwoDimensionalControl::~TwoDimensionalControl() { puck->forget(); }

void TwoDimensionalControl::resetValues()
{
    // As long as kNeverSent differs from 0, the next sendChangedValues() reports each pair even
    // though it is 0.
    std::fill(sentRadius.begin(), sentRadius.end(), kNeverSent);
    std::fill(sentAngle.begin(), sentAngle.end(), kNeverSent);
    std::fill(radius.begin(), radius.end(), 0.0f);
    std::fill(angle.begin(), angle.end(), 0.0f);
    invalid();
}

// Moves a point without reporting it. The sent values stay as they were, so a later
// sendChangedValues(true) still sees the difference. A point outside the list is ignored.
void TwoDimensionalControl::setPosition(float r, float a, int point)
{
    if (point < 0 || point >= int(radius.size())) return;
    radius[size_t(point)] = r;
    angle[size_t(point)] = a;
    invalid();
}

// The listener tells the two halves apart by the control's tag, so the tag is borrowed for the
// call and put back afterwards.
void TwoDimensionalControl::sendTagged(int t, float v)
{
    const int32_t own = getTag();
    setTag(t);
    value = v;
    notifyValueChanged();
    setTag(own);
}

void TwoDimensionalControl::sendChangedValues(bool onlyChanged)
{
    for (size_t i = 0; i < radius.size(); ++i)
    {
        // A pair is skipped only when both halves match what was last sent; a change in one sends
        // both.
        if (onlyChanged && radius[i] == sentRadius[i] && angle[i] == sentAngle[i]) continue;
        sendTagged(radiusTags[i], radius[i]);
        sendTagged(angleTags[i], angle[i]);
        sentRadius[i] = radius[i];
        sentAngle[i] = angle[i];
    }
}

//==============================================================================
PolarControl::PolarControl(int x, int y, int width, int height, int radiusTag, int angleTag, GOControlListener* owner,
                           CBitmap* puckImage, CBitmap* second)
    : TwoDimensionalControl(x, y, width, height, radiusTag, angleTag, owner, puckImage), cx(x + width / 2),
      cy(y + width / 2), circleRadius(std::max(1, width / 2)), secondPuck(second)
{
    if (secondPuck != nullptr) secondPuck->remember();
}

PolarControl::~PolarControl()
{
    if (secondPuck != nullptr) secondPuck->forget();
}

void PolarControl::trackMouse(const CPoint& where)
{
    const double dx = std::trunc(where.x) - cx, dy = std::trunc(where.y) - cy;
    const double dist = std::sqrt(dx * dx + dy * dy);
    // Negating dy makes the angle grow anticlockwise from the right. A point straight above the
    // centre gives atan2(50, 0), a quarter turn or 0.25; one straight below gives a negative
    // quarter, which the next line lifts to 0.75.
    double a = std::atan2(-dy, dx);
    if (a < 0) a += 2 * M_PI;
    // Outside the circle the radius stays at 1: 80 pixels out with a circleRadius of 50 counts as
    // 50. The constructor keeps circleRadius at 1 or more, so the division holds.
    radius[0] = float(std::min(dist, double(circleRadius)) / circleRadius);
    angle[0] = float(a / (2 * M_PI));
    // An angle just below a full turn can round up to 1 as a float; wrapping it keeps the range at
    // 0 up to but not including 1.
    if (angle[0] >= 1.0f) angle[0] = 0.0f;
    invalid();
    sendChangedValues(true);
}

// One drag edits two parameters, so the edit is opened or closed under both tags before the
// control's own tag returns.
void PolarControl::gesture(bool begin)
{
    const int32_t own = getTag();
    for (int t : {radiusTags[0], angleTags[0]})
    {
        setTag(t);
        if (begin)
            beginEdit();
        else
            endEdit();
    }
    setTag(own);
}

CMouseEventResult PolarControl::onMouseDown(CPoint& where, const CButtonState& buttons)
{
    if ((buttons & kLButton) == 0) return kMouseEventNotHandled;
    gesture(true);
    trackMouse(where);
    return kMouseEventHandled;
}

CMouseEventResult PolarControl::onMouseMoved(CPoint& where, const CButtonState& buttons)
{
    if ((buttons & kLButton) == 0) return kMouseEventNotHandled;
    trackMouse(where);
    return kMouseEventHandled;
}

CMouseEventResult PolarControl::onMouseUp(CPoint&, const CButtonState&)
{
    gesture(false);
    return kMouseEventHandled;
}

// The inverse of trackMouse(), with y subtracted because the screen grows downward. Radius 1 and
// angle 0.25 with a circleRadius of 50 give an offset of (0, 50), hence the point (cx, cy - 50).
CPoint PolarControl::puckCentre() const
{
    const double half = area.width() / 2;
    const double turn = 2 * M_PI * angle[0];
    const double ox = std::clamp(std::trunc(std::cos(turn) * radius[0] * circleRadius), -half, half);
    const double oy = std::clamp(std::trunc(std::sin(turn) * radius[0] * circleRadius), -half, half);
    return {cx + ox, cy - oy};
}

void PolarControl::draw(CDrawContext* context)
{
    CBitmap* image = secondImage && secondPuck != nullptr ? secondPuck : puck;
    const CPoint c = puckCentre();
    const double w = image->getWidth(), h = image->getHeight();
    image->draw(context, CRect(c.x - w / 2, c.y - h / 2, c.x + w / 2, c.y + h / 2));
    setDirty(false);
}

//==============================================================================
PolarControlWithBallistics::PolarControlWithBallistics(int x, int y, int width, int height, int radiusTag,
                                                       int angleTag, GOControlListener* owner, CBitmap* puckImage,
                                                       CBitmap* second)
    : PolarControl(x, y, width, height, radiusTag, angleTag, owner, puckImage, second), clock(steadyMicroseconds)
{
}

CMouseEventResult PolarControlWithBallistics::onMouseDown(CPoint& where, const CButtonState& buttons)
{
    if ((buttons & kLButton) == 0) return kMouseEventNotHandled;
    // Stops a motion still under way, so that step() does not pull the puck from under the mouse.
    running = false;
    PolarControl::onMouseDown(where, buttons);
    // Read after the base class has tracked the press, so the first move is measured from the
    // pressed position. With the velocities cleared, a press released without a move passes on no
    // speed.
    lastRadius = radius[0];
    lastAngle = angle[0];
    radialVelocity = angularVelocity = 0.0f;
    lastEvent = clock();
    return kMouseEventHandled;
}

CMouseEventResult PolarControlWithBallistics::onMouseMoved(CPoint& where, const CButtonState& buttons)
{
    if ((buttons & kLButton) == 0) return kMouseEventNotHandled;
    running = false;
    trackMouse(where);
    const int64_t now = clock();
    // Two events within the clock's resolution would divide by zero: the gap counts as its shortest.
    const double t = std::max(double(now - lastEvent) * 1e-6, kShortestEventGap);
    lastEvent = now;
    // The change per second times 0.025, held within limits. A radius going from 0.50 to 0.52 in
    // 10 ms gives 0.02 / 0.01 * 0.025 = 0.05.
    radialVelocity = std::clamp(float((radius[0] - lastRadius) / t * 0.025), -0.2f, 0.2f);
    // Takes the short way round where the angle wraps: from 0.98 to 0.03 the difference is -0.95,
    // which becomes a turn of 0.05.
    float turn = angle[0] - lastAngle;
    if (turn > 0.5f)
        turn -= 1.0f;
    else if (turn < -0.5f)
        turn += 1.0f;
    angularVelocity = std::clamp(float(turn / t * 0.025), -0.3f, 0.3f);
    lastRadius = radius[0];
    lastAngle = angle[0];
    attractor.placeAt(radius[0], angle[0]);
    return kMouseEventHandled;
}

CMouseEventResult PolarControlWithBallistics::onMouseUp(CPoint& where, const CButtonState& buttons)
{
    // Starts the motion from the puck's place with the velocity of the last move. The base class
    // then closes the edit, so what step() sends later lies outside it.
    running = true;
    active->init(radius[0], angle[0], radialVelocity, angularVelocity);
    attractor.placeAt(radius[0], angle[0]);
    return PolarControl::onMouseUp(where, buttons);
}

void PolarControlWithBallistics::step()
{
    // The motion writes into locals, so the puck stays where it is when the motion reports no
    // step.
    float r = 0.0f, a = 0.0f;
    if (!running || !active->step(r, a)) return;
    radius[0] = r;
    angle[0] = a;
    invalid();
    sendChangedValues(true);
}

void PolarControlWithBallistics::resetValues()
{
    TwoDimensionalControl::resetValues();
    // The thrown motion received its own position and velocity at the release, so it is cleared
    // along with the values.
    thrown.init(0.0f, 0.0f, 0.0f, 0.0f);
    secondImage = false;
}

// active points at one of this object's own two motions, so switching allocates and frees nothing.
// running is left alone, so a motion under way continues with the newly chosen one.
void PolarControlWithBallistics::useAttractor(bool on)
{
    if (on)
    {
        attractor.lorenz.dt = 0.0;
        active = &attractor;
    }
    else
        active = &thrown;
}
