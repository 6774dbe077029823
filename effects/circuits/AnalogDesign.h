#pragma once

#include "effects/models/BiquadSection.h"

/**
    An analog filter of order 0..5 and its digital counterpart by the bilinear transform,
    with an optional correction of the analog prototype that makes the digital response follow
    the analog one more closely (tables for second order, a closed form for first order).
    Coefficient k of an analog array multiplies s^k, of a digital array z^-k. Fixed storage:
    a design allocates nothing.
*/
class BaseFilter
{
public:
    static constexpr int kMaxOrder = 5;

    /** A negative stateLength means the order. */
    BaseFilter (int order, int stateLength);
    virtual ~BaseFilter() = default;

    virtual void clearCoefficients();
    virtual void clearState();
    virtual void copyState (const BaseFilter& other);
    virtual void processBuffer (const double* in, double* out, int count);
    virtual double processSample (double x) = 0;

    /** Analog arrays to digital ones: optionally corrects the prototype, then transforms and
        (optionally) normalises so that digitalDenominator[0] is 1. */
    void convert (double sampleRate, bool normalize, bool correct);
    /** Order 1: closed-form correction; order 2: table correction; other orders: none. */
    void correctAnalogPrototype (double sampleRate);

    /** Class 0..9 of the second-order numerator form. */
    int classifySection() const;

    int order = 0;
    int stateLength = 0;
    double analogDenominator[kMaxOrder + 1] = {};
    double analogNumerator[kMaxOrder + 1] = {};
    double digitalDenominator[kMaxOrder + 1] = {};
    double digitalNumerator[kMaxOrder + 1] = {};
    double inputHistory[kMaxOrder + 1] = {};
    double outputHistory[kMaxOrder + 1] = {};

private:
    void correctSecondOrder (double sampleRate);
};

/** The order-2 filter: direct form I. */
class BiquadraticFilter : public BaseFilter
{
public:
    BiquadraticFilter() : BaseFilter (2, 2) {}
    double processSample (double x) override;
};

/** A second-order analog section described for the correction. */
struct SectionShape
{
    double gain = 1.0;
    double p1 = 0.0;
    double p2 = 0.0;
    double damping = 0.0;
    double naturalFrequency = 0.0;
    double nyquistMagnitude = 0.0;
};

/**
    Designs section for H(s) = (b2 s^2 + b1 s + b0) / (a2 s^2 + a1 s + a0) at sampleRate: the
    corrected bilinear transform, whose response is exact at DC and at half the rate. Only
    the coefficients change (state and the section's own rate stay). Returns false and leaves
    the section alone when the result would not be finite.
*/
bool designBiquadFromAnalog (BiquadSection& section, float sampleRate, float b2, float b1, float b0, float a2,
                             float a1, float a0);

/** s = 2 fs (1 - z^-1) / (1 + z^-1) for both polynomials of the given order (0..5). */
void bilinearTransform (double sampleRate, const double* analogDenominator, const double* analogNumerator,
                        double* digitalDenominator, double* digitalNumerator, int order, bool normalize);

/** Divides both digital arrays by digitalDenominator[0]. */
void normalizeDigitalCoefficients (double* digitalDenominator, double* digitalNumerator, int order);

/** The first-order correction of (b1 s + b0) / (a1 s + a0), in place. */
void correctFirstOrderSection (double sampleRate, double* analogDenominator, double* analogNumerator);

/** The description of a monic second-order section of the given class. */
SectionShape describeSection (int sectionClass, const double* analogDenominator, const double* analogNumerator,
                              double sampleRate);
