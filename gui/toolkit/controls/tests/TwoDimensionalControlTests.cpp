// The polar puck: where a drag puts radius and angle, what it sends and when, where the puck is drawn,
// the throw after release (speed, bounce, wrap, stop) and the attractor motion.

#include "gui/toolkit/controls/TwoDimensionalControl.h"
#include "gui/toolkit/tests/WidgetTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

namespace
{
using namespace widgettest;

constexpr int kRadiusTag = 40, kAngleTag = 41;

/** Keeps each change as (tag, value) and the gestures as b/e with their tag. */
class TagRecorder : public GOControlListener
{
public:
    void valueChanged(CDrawContext*, CControl* control) override
    {
        changes.emplace_back(control->getTag(), control->getValue());
    }
    void controlBeginEdit(CControl* control) override { gestures.emplace_back('b', control->getTag()); }
    void controlEndEdit(CControl* control) override { gestures.emplace_back('e', control->getTag()); }
    std::vector<std::pair<int, float>> changes;
    std::vector<std::pair<char, int>> gestures;
};

/** A circle of radius 50 centred at (60, 60) with a 16-pixel puck. */
struct Puck
{
    TagRecorder owner;
    PolarControlWithBallistics control{10, 10, 100, 100, kRadiusTag, kAngleTag, &owner, nullptr, nullptr};
    int64_t now = 0;
    Puck()
    {
        control.setClock([this] { return now; });
    }
    void down(double x, double y)
    {
        CPoint p(x, y);
        control.onMouseDown(p, kLButton);
    }
    void move(double x, double y, int64_t afterMicroseconds)
    {
        now += afterMicroseconds;
        CPoint p(x, y);
        control.onMouseMoved(p, kLButton);
    }
    void up(double x, double y)
    {
        CPoint p(x, y);
        control.onMouseUp(p, kLButton);
    }
};
} // namespace

TEST(PolarControl, ADragSetsRadiusAndAngleAndSendsOnlyWhatChanged)
{
    struct Case
    {
        double x, y;
        float radius, angle;
    };
    // Angle 0 to the right, counter-clockwise in turns; beyond the circle the radius stays 1.
    const Case cases[] = {{110, 60, 1.0f, 0.0f},  {60, 10, 1.0f, 0.25f}, {35, 60, 0.5f, 0.5f},
                          {60, 300, 1.0f, 0.75f}, {-400, 60, 1.0f, 0.5f}, {85, 35, float(std::sqrt(1250.0) / 50), 0.125f}};
    Puck p;
    EXPECT_EQ(p.control.getViewSize(), CRect(2, 2, 118, 118)) << "half the puck beyond the area";
    p.down(60, 60);
    ASSERT_EQ(p.owner.gestures, (std::vector<std::pair<char, int>>{{'b', kRadiusTag}, {'b', kAngleTag}}));
    EXPECT_EQ(p.control.getTag(), kRadiusTag) << "the control's own tag is kept";
    for (const Case& c : cases)
    {
        p.owner.changes.clear();
        p.move(c.x, c.y, 1000);
        EXPECT_NEAR(p.control.getRadius(), c.radius, 1e-5) << c.x << "," << c.y;
        EXPECT_NEAR(p.control.getAngle(), c.angle, 1e-5) << c.x << "," << c.y;
        ASSERT_EQ(p.owner.changes.size(), 2u);
        EXPECT_EQ(p.owner.changes[0], std::make_pair(kRadiusTag, p.control.getRadius()));
        EXPECT_EQ(p.owner.changes[1], std::make_pair(kAngleTag, p.control.getAngle()));
        // The same place again sends nothing.
        p.move(c.x, c.y, 1000);
        EXPECT_EQ(p.owner.changes.size(), 2u);
    }
    p.up(60, 60);
    EXPECT_EQ(p.owner.gestures.back(), std::make_pair('e', kAngleTag));
    EXPECT_EQ(p.owner.gestures.size(), 4u);
}

TEST(PolarControl, ThePuckIsDrawnAtItsRadiusAndAngle)
{
    Puck p;
    const CColor ring{242, 242, 242, 255};
    p.control.setPosition(1.0f, 0.25f);
    EXPECT_EQ(p.control.puckCentre(), CPoint(60, 10));
    p.control.setPosition(0.5f, 0.5f);
    EXPECT_EQ(p.control.puckCentre(), CPoint(35, 60));
    auto image = renderInPlace(p.control);
    savePicture(*image, "polar-puck");
    // The puck's light ring is 8 pixels left of its centre; nothing is drawn where the puck is not.
    EXPECT_GT(countPixels(*image, CRect(26, 56, 29, 64), ring, 1.0, 40), 0);
    EXPECT_EQ(countPixels(*image, CRect(90, 50, 118, 70), ring, 1.0, 40), 0);
    p.control.resetValues();
    EXPECT_EQ(p.control.getRadius(), 0.0f);
    EXPECT_EQ(p.control.puckCentre(), CPoint(60, 60));
}

TEST(BoundedTrajectory, AThrowSlowsByItsDecayAndStops)
{
    BoundedTrajectory throwWith(1);
    throwWith.enabled = 1;
    throwWith.decay = 0.9f;
    throwWith.init(0.5f, 0.0f, 0.0f, 0.001f);
    float x = 0, y = 0;
    int steps = 0;
    while (throwWith.step(x, y) && steps < 10000) ++steps;
    // The speed factor 1 - 0.2 (1 - d) sqrt(n) reaches 0 at n = 2500; 0.9 as a float is a little below
    // 0.9, so the last step may be the 2499th.
    EXPECT_GE(steps, 2499);
    EXPECT_LE(steps, 2500);

    // Without decay, not enabled or without speed the puck does not move, and the position is still given.
    for (auto setUp : {+[](BoundedTrajectory& t) { t.decay = 0.0f; }, +[](BoundedTrajectory& t) { t.enabled = 0; },
                       +[](BoundedTrajectory& t) { t.velX = t.velY = 0.0f; }})
    {
        BoundedTrajectory still(1);
        still.enabled = 1;
        still.decay = 0.5f;
        still.init(0.3f, 0.4f, 0.1f, 0.1f);
        setUp(still);
        x = y = -1.0f;
        EXPECT_FALSE(still.step(x, y));
        EXPECT_EQ(x, 0.3f);
        EXPECT_EQ(y, 0.4f);
    }
}

TEST(BoundedTrajectory, TheRadiusBouncesOffTheRimAndTheAngleWraps)
{
    BoundedTrajectory t(1);
    t.enabled = 1;
    t.decay = 1.0f;
    t.init(0.95f, 0.99f, 0.2f, 0.04f);
    float x = 0, y = 0;
    ASSERT_TRUE(t.step(x, y));
    EXPECT_FLOAT_EQ(x, 1.0f) << "the rim stops the radius";
    EXPECT_FLOAT_EQ(t.velX, -0.2f) << "and turns it back";
    EXPECT_NEAR(y, 0.01f, 1e-6) << "0.99 wraps to 0.01";
    ASSERT_TRUE(t.step(x, y));
    EXPECT_FLOAT_EQ(x, 0.9f);
    // Outside wrap mode the position stays.
    BoundedTrajectory fixed(0);
    fixed.enabled = 1;
    fixed.decay = 1.0f;
    fixed.init(0.5f, 0.5f, 0.2f, 0.2f);
    EXPECT_TRUE(fixed.step(x, y));
    EXPECT_EQ(x, 0.5f);
    EXPECT_EQ(y, 0.5f);
}

TEST(PolarControlWithBallistics, AReleasedPuckTravelsAtTheSpeedItWasLetGoWith)
{
    Puck p;
    p.control.getThrow().enabled = 1;
    p.control.getThrow().decay = 1.0f;
    p.down(85, 60);  // radius 0.5, angle 0
    p.move(90, 60, 100000); // radius 0.6 after 0.1 s: 0.1 / 0.1 x 0.025
    EXPECT_NEAR(p.control.getRadialVelocity(), 0.025f, 1e-6);
    EXPECT_EQ(p.control.getAngularVelocity(), 0.0f);
    p.move(60, 10, 1000); // a fast quarter turn: both speeds at their limits
    EXPECT_FLOAT_EQ(p.control.getRadialVelocity(), 0.2f);
    EXPECT_FLOAT_EQ(p.control.getAngularVelocity(), 0.3f);
    p.move(60, 110, 0); // the same microsecond: a finite speed, not a division by zero
    EXPECT_TRUE(std::isfinite(p.control.getAngularVelocity()));
    EXPECT_FLOAT_EQ(p.control.getAngularVelocity(), 0.3f) << "a half turn is taken as +0.5";
    EXPECT_FALSE(p.control.isRunning());
    p.control.step();
    EXPECT_EQ(p.control.getAngle(), 0.75f) << "no motion while held";

    p.up(60, 110);
    EXPECT_TRUE(p.control.isRunning());
    p.owner.changes.clear();
    p.control.step();
    EXPECT_NEAR(p.control.getAngle(), 0.75f + 0.5f * 0.3f, 1e-6);
    EXPECT_FLOAT_EQ(p.control.getRadius(), 1.0f) << "against the rim";
    ASSERT_EQ(p.owner.changes.size(), 2u);
    EXPECT_EQ(p.owner.changes[1].first, kAngleTag);
    // A press stops it again.
    p.down(60, 60);
    const float held = p.control.getAngle();
    p.control.step();
    EXPECT_EQ(p.control.getAngle(), held);
}

TEST(PolarControlWithBallistics, TheAttractorKeepsThePuckInsideTheCircleForever)
{
    Puck p;
    p.control.useAttractor(true);
    EXPECT_EQ(p.control.getAttractor().lorenz.dt, 0.0);
    p.down(85, 60);
    p.move(60, 35, 50000);
    p.up(60, 35);
    const double dt = p.control.getAttractor().lorenz.dt;
    EXPECT_GT(dt, 0.0);
    float lowest = 1, highest = 0;
    for (int i = 0; i < 20000; ++i)
    {
        p.control.step();
        const float r = p.control.getRadius(), a = p.control.getAngle();
        ASSERT_TRUE(r >= 0.0f && r <= 1.0f && a >= 0.0f && a <= 1.0f) << "step " << i << ": " << r << ", " << a;
        lowest = std::min(lowest, r);
        highest = std::max(highest, r);
    }
    EXPECT_GT(highest - lowest, 0.1f) << "the puck moves";
    EXPECT_TRUE(p.control.isRunning());
}

TEST(StrangeAttractor, ThePuckIsPlacedOnTheAxesOfTheAssignment)
{
    // Radius, angle and free axis of each assignment: 0 (x, z, y) .. 5 (y, x, z).
    const int expected[6][3] = {{0, 2, 1}, {2, 0, 1}, {1, 2, 0}, {2, 1, 0}, {0, 1, 2}, {1, 0, 2}};
    for (int a = 0; a < 6; ++a)
    {
        BoundedTrajectoryWithStrangeAttractor t;
        t.lorenz.axes = a;
        t.placeAt(0.75f, 0.25f);
        const double xyz[3] = {t.lorenz.x, t.lorenz.y, t.lorenz.z};
        EXPECT_DOUBLE_EQ(xyz[expected[a][0]], 10.0) << a;
        EXPECT_DOUBLE_EQ(xyz[expected[a][1]], -10.0) << a;
        EXPECT_LE(std::fabs(xyz[expected[a][2]]), 20.0) << a;
    }
    // One Euler step of the Lorenz system, and the escape guard.
    LorenzState s;
    s.x = 1.0, s.y = 2.0, s.z = 3.0, s.dt = 0.01;
    s.advance();
    EXPECT_DOUBLE_EQ(s.x, 1.0 + 0.01 * 10.0);
    EXPECT_DOUBLE_EQ(s.y, 2.0 + 0.01 * (28.0 - 2.0 - 3.0));
    EXPECT_DOUBLE_EQ(s.z, 3.0 + 0.01 * (2.0 - 8.0));
    s.x = 600.0;
    s.dt = 0.0;
    s.advance();
    EXPECT_EQ(s.x, 0.0);
}
