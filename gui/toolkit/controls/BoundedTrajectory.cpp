/*
 * Moves a puck in polar coordinates, one increment per step call, either as a throw that slows
 * down or along a Lorenz attractor. The plain version adds velocities to posX and posY; the
 * attractor version advances lorenz and derives both from two of its axes. init must come before
 * step, as the velocities and the time step are 0 until then.
 */
#include "gui/toolkit/controls/BoundedTrajectory.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

// Leaves enabled and decay alone, so they carry over from throw to throw.
void BoundedTrajectory::init(float x, float y, float vx, float vy)
{
    stepCount = 0;
    posX = x;
    posY = y;
    velX = vx;
    velY = vy;
}

bool BoundedTrajectory::step(float& x, float& y)
{
    x = posX;
    y = posY;
    if (enabled == 0 || decay == 0.0f || (velX == 0.0f && velY == 0.0f)) return false;
    ++stepCount;
    // With decay 0.5, step 25 gives 1 - 0.2 * 0.5 * 5 = 0.5, and the speed is spent after about
    // 100 steps. A decay above 1 would make the factor grow, hence the cap at 1.
    float k = 1.0f - 0.2f * (1.0f - decay) * std::sqrt(float(stepCount));
    if (k < 0.0f) return false;
    k = std::min(k, 1.0f);
    if (wrapMode != 0)
    {
        posY += 0.5f * k * velY;
        if (posY >= 1.0f)
            posY -= 1.0f;
        else if (posY < 0.0f)
            posY += 1.0f;
        posX += 0.5f * k * velX;
        if (posX > 1.0f)
        {
            posX = 1.0f;
            velX = -velX;
        }
        else if (posX < 0.0f)
        {
            posX = 0.0f;
            velX = -velX;
        }
    }
    x = posX;
    y = posY;
    return true;
}

//==============================================================================
void LorenzState::advance()
{
    // All three derivatives are taken from the old state before a coordinate moves.
    dx = sigma * (y - x);
    dy = x * rho - y - z * x;
    dz = x * y - beta * z;
    x += dx * dt;
    y += dy * dt;
    z += dz * dt;
    for (double* v : {&x, &y, &z})
        if (std::fabs(*v) > 500.0) *v = 0.0;
}

double* LorenzState::axis(int which)
{
    // Per assignment: the axis of the radius, the angle and the free value.
    static constexpr int kAxes[6][3] = {{0, 2, 1}, {2, 0, 1}, {1, 2, 0}, {2, 1, 0}, {0, 1, 2}, {1, 0, 2}};
    double* xyz[3] = {&x, &y, &z};
    return xyz[kAxes[std::clamp(axes, 0, 5)][std::clamp(which, 0, 2)]];
}

double lorenzRandomCoordinate() { return double(std::rand() & 0x7fff) * 40.0 / 32767.0 - 20.0; }

void BoundedTrajectoryWithStrangeAttractor::placeAt(float r, float a)
{
    // Inverts the mapping in step, so that the attractor starts exactly under the puck: r = 0.75
    // becomes 10, and 10 * 0.025 + 0.5 is 0.75 again.
    if (lorenz.angleScale != 0.0f) a = (a - lorenz.angleOffset) / lorenz.angleScale + 0.5f;
    *lorenz.axis(0) = r * 40.0 - 20.0;
    *lorenz.axis(2) = lorenzRandomCoordinate();
    *lorenz.axis(1) = a * 40.0 - 20.0;
}

void BoundedTrajectoryWithStrangeAttractor::init(float x, float y, float vx, float vy)
{
    BoundedTrajectory::init(x, y, vx, vy);
    lorenz.axes = (std::rand() & 0x7fff) % 6;
    lorenz.angleOffset = 0.5f;
    lorenz.angleScale = 1.0f;
    lorenz.x = lorenzRandomCoordinate();
    lorenz.y = lorenzRandomCoordinate();
    lorenz.z = lorenzRandomCoordinate();
    for (int i = 0; i < 50; ++i) lorenz.advance();
    placeAt(x, y);
    const double r = x;
    // The angular speed counts in proportion to the radius; vx = 0.5 with vy = 0 gives 0.06 * 0.5
    // = 0.03.
    lorenz.dt = 0.02 * 3.0 * std::sqrt(std::fabs(r * r * 39.47842 * vy * vy) + std::fabs(double(vx) * vx));
}

bool BoundedTrajectoryWithStrangeAttractor::step(float& x, float& y)
{
    lorenz.advance();
    const double r = *lorenz.axis(0) * 0.025 + 0.5;
    double m = std::fabs(r);
    while (m > 2.0) m -= 2.0;
    // Folds the radius back at 1: 1.3 becomes 0.7, and 2.4 becomes 0.4.
    posX = float(m <= 1.0 ? m : 2.0 - m);
    double a = *lorenz.axis(1) * 0.025 * lorenz.angleScale + lorenz.angleOffset;
    // A negative radius lies on the opposite side of the centre, half a turn away.
    if (r < 0.0) a += 0.5;
    a -= std::floor(a);
    posY = float(a);
    x = posX;
    y = posY;
    return true;
}
