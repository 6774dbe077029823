#pragma once

#include <cstdint>

/**
    A flourish: a short rhythm of step velocities that a held key plays, one
    character per step ("." rest, "=" tie, "a".."m" velocities 7..127).
*/
class FlourishTemplate
{
public:
    static constexpr int kMaxSteps = 32;
    static constexpr uint8_t kRest = 255;
    static constexpr uint8_t kTie = 254;
    /** The built-in templates, numbered 1..kCount. */
    static constexpr int kCount = 15;

    explicit FlourishTemplate(const char* text);

    /** Built-in template number (1..15); null for any other number. */
    static const FlourishTemplate* get(int number);
    /** The velocity byte of a template character. */
    static uint8_t decode(char c);

    int getStepCount() const { return stepCount; }
    /** Velocity (1..127), kRest or kTie of step i. */
    uint8_t getStep(int i) const { return steps[i]; }
    /** Step length in beats: 1 / step count, 1/16 from 16 characters on. */
    double getStepLength() const { return stepLength; }
    /** The display form: "." rest, "=" tie, "x" below 107, "X" from 107. */
    void toDisplayText(char* text, int capacity) const;

private:
    uint8_t steps[kMaxSteps] = {};
    int stepCount = 0;
    double stepLength = 0.0;
};
