#pragma once

/**
    The motion of a thrown puck in polar coordinates: x is the radius and y the
    angle (both 0 to 1). Each step moves by half the velocities times a speed
    factor that falls with the square root of the step count, faster for a
    smaller decay. In wrap mode the angle wraps around and the radius bounces
    off 0 and 1; otherwise the position stays. The owner sets enabled and decay.
*/
class BoundedTrajectory
{
public:
    explicit BoundedTrajectory(int wrap = 1) : wrapMode(wrap) {}
    virtual ~BoundedTrajectory() = default;

    /** Starts a throw from (x, y) with velocities vx (radius) and vy (angle). */
    virtual void init(float x, float y, float vx, float vy);
    /** One step: false when the puck stops (not enabled, no decay or velocity, speed spent); x and y are
        the current position either way. */
    virtual bool step(float& x, float& y);

    int stepCount = 0;
    float posX = 0.0f;
    float posY = 0.0f;
    int enabled = 0;
    float decay = 0.0f;
    int wrapMode;
    float velX = 0.0f;
    float velY = 0.0f;
};

/** A Lorenz system integrated with explicit Euler steps. */
struct LorenzState
{
    double x = 0.0, y = 0.0, z = 0.0;
    /** The derivatives of the last step. */
    double dx = 0.0, dy = 0.0, dz = 0.0;
    double sigma = 10.0;
    double rho = 28.0;
    double beta = 8.0 / 3.0;
    double dt = 0.0;
    /** Which axes carry radius, angle and nothing (0 to 5, see axesOf). */
    int axes = 0;
    float angleOffset = 0.5f;
    float angleScale = 1.0f;

    /** One Euler step; a coordinate beyond 500 in magnitude restarts at 0. */
    void advance();
    /** The radius, angle and free axis values of assignment a: 0 (x, z, y), 1 (z, x, y), 2 (y, z, x),
        3 (z, y, x), 4 (x, y, z), 5 (y, x, z). */
    double* axis(int which);
};

/**
    A puck that follows a strange attractor after release: two of the Lorenz
    axes, chosen anew at every throw, give radius and angle. It never stops.
*/
class BoundedTrajectoryWithStrangeAttractor : public BoundedTrajectory
{
public:
    BoundedTrajectoryWithStrangeAttractor() : BoundedTrajectory(1) {}

    /** A new axis choice and a random start run in for 50 steps, then the state at the puck; the time
        step follows the throw's speed. */
    void init(float x, float y, float vx, float vy) override;
    /** One attractor step; always true. */
    bool step(float& x, float& y) override;
    /** Puts the state's radius and angle axes at the puck (radius r, angle a), the free axis at random. */
    void placeAt(float r, float a);

    LorenzState lorenz;
};

/** A draw of the process-wide pseudo-random generator mapped to -20 .. 20. */
double lorenzRandomCoordinate();
