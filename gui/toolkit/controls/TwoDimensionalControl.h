#pragma once

#include "gui/toolkit/controls/BoundedTrajectory.h"
#include "platform/gui/CControl.h"

#include <cstdint>
#include <functional>
#include <vector>

class CBitmap;
class GOControlListener;

/**
    A control that edits two parameters a point with one gesture: per point a
    radius tag and an angle tag, the current values (0 to 1) and the values last
    sent. A change is sent as a change of the radius tag, then of the angle tag;
    values equal to the last sent ones are not sent again. The view reaches half
    the puck image beyond the area on every side. The control keeps a reference
    to its puck image.
*/
class TwoDimensionalControl : public CControl
{
public:
    /** The last sent value before anything was sent. */
    static constexpr float kNeverSent = -999.999f;

    TwoDimensionalControl(int x, int y, int width, int height, int radiusTag, int angleTag, GOControlListener* owner,
                          CBitmap* puck);
    ~TwoDimensionalControl() override;

    /** Forgets what was sent and puts the point at radius and angle 0. */
    virtual void resetValues();

    /** Sends the point's values (only those that changed since the last send when onlyChanged). */
    void sendChangedValues(bool onlyChanged = true);
    /** Sets the point's values (nothing is sent). */
    void setPosition(float radius, float angle, int point = 0);

    float getRadius(int point = 0) const { return radius[size_t(point)]; }
    float getAngle(int point = 0) const { return angle[size_t(point)]; }
    int getRadiusTag(int point = 0) const { return radiusTags[size_t(point)]; }
    int getAngleTag(int point = 0) const { return angleTags[size_t(point)]; }
    const CRect& getArea() const { return area; }

protected:
    /** Sends value with tag through the listener, keeping the control's own tag. */
    void sendTagged(int tag, float value);

    CRect area;
    std::vector<int> radiusTags, angleTags;
    std::vector<float> radius, angle;
    std::vector<float> sentRadius, sentAngle;
    CBitmap* puck;
};

/**
    A puck inside a circle, edited as radius (distance from the centre over the
    circle's radius, at most 1) and angle (0 to the right, counter-clockwise, in
    turns). A press opens an edit gesture on both tags and the release closes them.
*/
class PolarControl : public TwoDimensionalControl
{
public:
    PolarControl(int x, int y, int width, int height, int radiusTag, int angleTag, GOControlListener* owner,
                 CBitmap* puck, CBitmap* secondPuck);
    ~PolarControl() override;

    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override;

    /** Moves the puck to the mouse position and sends what changed. */
    void trackMouse(const CPoint& where);
    /** The puck's centre in view coordinates. */
    CPoint puckCentre() const;
    /** Draws the second puck image instead of the first. */
    void setSecondImage(bool on) { secondImage = on; invalid(); }
    bool isSecondImage() const { return secondImage; }
    int getCentreX() const { return cx; }
    int getCentreY() const { return cy; }
    int getCircleRadius() const { return circleRadius; }

protected:
    /** Opens (begin) or closes the edit gesture on both tags. */
    void gesture(bool begin);

    int cx, cy, circleRadius;
    CBitmap* secondPuck;
    bool secondImage = false;
};

/**
    A polar puck that keeps moving after release: thrown with the speed it had
    when let go, or along a strange attractor; the owning page calls step on its
    idle ticks while its motion switch is on.
*/
class PolarControlWithBallistics : public PolarControl
{
public:
    PolarControlWithBallistics(int x, int y, int width, int height, int radiusTag, int angleTag,
                               GOControlListener* owner, CBitmap* puck, CBitmap* secondPuck);

    CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override;
    void resetValues() override;

    /** Moves the released puck one step of the active trajectory and sends what changed. */
    virtual void step();

    /** Makes the attractor (its time step back to 0) or the thrown puck the active trajectory. */
    void useAttractor(bool on);
    BoundedTrajectory& getActiveTrajectory() { return *active; }
    BoundedTrajectory& getThrow() { return thrown; }
    BoundedTrajectoryWithStrangeAttractor& getAttractor() { return attractor; }
    bool isRunning() const { return running; }
    float getRadialVelocity() const { return radialVelocity; }
    float getAngularVelocity() const { return angularVelocity; }
    /** The clock of the release speed, in microseconds (a steady clock unless a test sets another). */
    void setClock(std::function<int64_t()> microseconds) { clock = std::move(microseconds); }

private:
    BoundedTrajectory thrown{1};
    BoundedTrajectoryWithStrangeAttractor attractor;
    BoundedTrajectory* active = &thrown;
    bool running = true;
    int64_t lastEvent = 0;
    float lastRadius = 0.0f, lastAngle = 0.0f;
    float radialVelocity = 0.0f, angularVelocity = 0.0f;
    std::function<int64_t()> clock;
};
