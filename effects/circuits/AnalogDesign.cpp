/*
 * Turns an analog transfer function, given as polynomials in s, into digital filter coefficients,
 * and runs second-order filters sample by sample. A design enters through designBiquadFromAnalog
 * or a filled-in BaseFilter and goes to convert, which may first reshape the analog arrays and
 * then hands them to bilinearTransform. The second-order reshaping sorts a section by its nonzero
 * numerator terms, describes it by a few numbers, looks up corrections for them in constant tables
 * and rebuilds both polynomials. Coefficients and signal history are kept apart, so a new design
 * leaves the running state alone.
 */
#include "effects/circuits/AnalogDesign.h"

#include "effects/circuits/CorrectionTables.h"
#include "effects/circuits/TableInterpolators.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace
{
constexpr double kPiSquared = 9.869604401089358;

/** Multi-linear interpolation in one correction table from dimension on, extrapolating linearly
    outside the grid: read straight from the constant data, so nothing is built when the library loads. */
double evaluateCorrection (const CorrectionSetData& data, const double* values, int dimension, const double* coordinates)
{
    const double* axis = data.axes[dimension];
    const int count = data.sizes[dimension];
    const double x = coordinates[0];
    int lo = 0, hi = 0;
    // lo and hi must be two different points, because the distance between them on the axis is the
    // divisor below.
    bracketBreakpoints (axis, count, x, lo, hi);
    if (dimension == data.dimensions - 1)
        return values[lo] + (values[hi] - values[lo]) * ((x - axis[lo]) / (axis[hi] - axis[lo]));
    // The last dimension is contiguous, so a step along this axis skips the product of all later
    // sizes: with sizes 5, 4 and 3, one step in the first dimension skips 12 values.
    int stride = 1;
    for (int d = dimension + 1; d < data.dimensions; ++d)
        stride *= data.sizes[d];
    const double a = evaluateCorrection (data, values + lo * stride, dimension + 1, coordinates + 1);
    const double b = evaluateCorrection (data, values + hi * stride, dimension + 1, coordinates + 1);
    return a + (b - a) * (coordinates[0] - axis[lo]) / (axis[hi] - axis[lo]);
}

// Classes 4 to 6 share set 4, which is why 7 and 8 move down to sets 5 and 6. Class 9 would also
// reach the default, but correctSecondOrder returns before asking for it.
int correctionSetOf (int sectionClass)
{
    switch (sectionClass)
    {
        case 0: return 0;
        case 1: return 1;
        case 2: return 2;
        case 3: return 3;
        case 7: return 5;
        case 8: return 6;
        default: return 4;
    }
}
} // namespace

// The class declares order before stateLength, so order is already clamped when a negative length
// falls back to it; the two declarations must keep that sequence.
BaseFilter::BaseFilter (int filterOrder, int length)
    : order (std::clamp (filterOrder, 0, kMaxOrder)), stateLength (length < 0 ? order : std::clamp (length, 0, kMaxOrder))
{
}

void BaseFilter::clearCoefficients()
{
    std::fill (std::begin (analogDenominator), std::end (analogDenominator), 0.0);
    std::fill (std::begin (analogNumerator), std::end (analogNumerator), 0.0);
    std::fill (std::begin (digitalDenominator), std::end (digitalDenominator), 0.0);
    std::fill (std::begin (digitalNumerator), std::end (digitalNumerator), 0.0);
}

void BaseFilter::clearState()
{
    std::fill (std::begin (inputHistory), std::end (inputHistory), 0.0);
    std::fill (std::begin (outputHistory), std::end (outputHistory), 0.0);
}

// The count comes from this filter's own stateLength. The other filter may have a different order,
// since every history array holds kMaxOrder + 1 entries.
void BaseFilter::copyState (const BaseFilter& other)
{
    std::copy (other.inputHistory, other.inputHistory + stateLength + 1, inputHistory);
    std::copy (other.outputHistory, other.outputHistory + stateLength + 1, outputHistory);
}

void BaseFilter::processBuffer (const double* in, double* out, int count)
{
    for (int i = 0; i < count; ++i)
        out[i] = processSample (in[i]);
}

// Needs normalised coefficients: digitalDenominator[0] is taken as 1 and is not read. Entry 1 of a
// history is the previous sample and entry 2 the one before it, so entry 2 has to be moved first.
double BiquadraticFilter::processSample (double x)
{
    const double y = digitalNumerator[0] * x + digitalNumerator[1] * inputHistory[1] + digitalNumerator[2] * inputHistory[2] -
                     digitalDenominator[1] * outputHistory[1] - digitalDenominator[2] * outputHistory[2];
    inputHistory[2] = inputHistory[1];
    inputHistory[1] = x;
    outputHistory[2] = outputHistory[1];
    outputHistory[1] = y;
    return y;
}

// The correction overwrites the analog arrays. Refill them before converting again with correct
// set, or the correction is applied on top of itself.
void BaseFilter::convert (double sampleRate, bool normalize, bool correct)
{
    if (correct) correctAnalogPrototype (sampleRate);
    bilinearTransform (sampleRate, analogDenominator, analogNumerator, digitalDenominator, digitalNumerator, order,
                       normalize);
}

void BaseFilter::correctAnalogPrototype (double sampleRate)
{
    if (order == 1)
        correctFirstOrderSection (sampleRate, analogDenominator, analogNumerator);
    else if (order == 2)
        correctSecondOrder (sampleRate);
}

// The class depends only on which numerator terms are exactly zero. Values 4 and 5 are not
// returned here, though later code treats them like 6; 9 means an all-zero numerator.
int BaseFilter::classifySection() const
{
    const bool s2 = analogNumerator[2] != 0.0, s1 = analogNumerator[1] != 0.0, s0 = analogNumerator[0] != 0.0;
    if (s2 && ! s1 && ! s0) return 0;
    if (! s2 && ! s1 && s0) return 1;
    if (! s2 && s1 && ! s0) return 2;
    if (s2 && ! s1 && s0) return 3;
    if (s2 && s1 && s0) return 6;
    if (! s2 && s1 && s0) return 7;
    if (s2 && s1 && ! s0) return 8;
    return 9;
}

// Expects den[2] to be 1, as correctSecondOrder arranges. The numerator is divided by its gain
// first, so p1, p2 and nyquistMagnitude describe the shape alone and the gain is multiplied back
// in at the end.
SectionShape describeSection (int c, const double* den, const double* num, double fs)
{
    SectionShape shape;
    double b2 = num[2], b1 = num[1], b0 = num[0];
    const double a2 = den[2], a1 = den[1], a0 = den[0];
    if (c == 0 || c == 8)
        shape.gain = b2;
    else if (c == 2)
        shape.gain = b1 / std::sqrt (a0);
    else
        shape.gain = b0 / a0;
    b2 /= shape.gain;
    b1 /= shape.gain;
    b0 /= shape.gain;
    // h is the square of pi x fs, the angular frequency at half the sample rate; the magnitude
    // below is the analog response there.
    const double h = kPiSquared * fs * fs;
    shape.nyquistMagnitude =
        std::sqrt ((b1 * b1 * h + (b0 - b2 * h) * (b0 - b2 * h)) / (a1 * a1 * h + (a0 - a2 * h) * (a0 - a2 * h)));
    shape.naturalFrequency = std::sqrt (a0);
    shape.damping = a1 / shape.naturalFrequency;
    switch (c)
    {
        case 0: shape.p1 = 1.0; break;
        case 1:
        case 2: break;
        case 3: shape.p1 = std::sqrt (b2); break;
        case 7:
        case 8: shape.p1 = b1 / shape.naturalFrequency; break;
        default:
            shape.p1 = std::sqrt (b2);
            shape.p2 = b1 / (shape.p1 * shape.naturalFrequency);
            break;
    }
    return shape;
}

void BaseFilter::correctSecondOrder (double fs)
{
    const int c = classifySection();
    if (c > 8) return;
    // The correction is defined for stable sections; anything else is transformed as it is.
    if (! (analogDenominator[2] != 0.0) || ! (analogDenominator[0] / analogDenominator[2] > 0.0) ||
        ! (analogDenominator[1] / analogDenominator[2] > 0.0))
        return;

    // Dividing both polynomials by a2 leaves H(s) unchanged and gives the monic form that
    // describeSection needs.
    double den[3], num[3];
    const double inverse = 1.0 / analogDenominator[2];
    for (int k = 0; k < 3; ++k)
    {
        den[k] = analogDenominator[k] * inverse;
        num[k] = analogNumerator[k] * inverse;
    }
    const SectionShape shape = describeSection (c, den, num, fs);

    double coordinates[4];
    int n = 0;
    // The order of the coordinates must match the order of the table axes: frequency, then p1,
    // then p2, then damping. Frequency is on a log scale relative to the rate: a section at 441 Hz
    // with fs 44100 gives ln (10) x 0.14476 = 1/3.
    coordinates[n++] = std::log ((159.15494309189535 / fs) * shape.naturalFrequency) * 0.14476482730108395;
    if (c == 3 || (c >= 4 && c <= 6)) coordinates[n++] = std::log (shape.p1) * 17.37177927613007;
    if (c == 7 || c == 8) coordinates[n++] = std::log (shape.p1) * 8.685889638065035;
    if (c >= 4 && c <= 6) coordinates[n++] = std::log (10.0 * std::fabs (shape.p2)) * 0.21714724095162588;
    // Damping is on a log scale too: 0.1, 1 and 10 map to 0, 0.5 and 1.
    coordinates[n++] = std::log (10.0 * shape.damping) * 0.21714724095162588;
    // A negative p1 makes its logarithm NaN, and such a section keeps its uncorrected prototype.
    for (int i = 0; i < n; ++i)
        if (! std::isfinite (coordinates[i])) return;
    if (! std::isfinite (shape.gain) || ! std::isfinite (shape.nyquistMagnitude)) return;

    const CorrectionSetData& set = correctionSetData[correctionSetOf (c)];
    const auto table = [&set, &coordinates] (int t) { return evaluateCorrection (set, set.tables[t], 0, coordinates); };
    double w0 = shape.naturalFrequency * table (0);
    double damping = shape.damping;
    double p2 = shape.p2;
    if (c == 0)
        damping *= table (1);
    else
    {
        // For classes 4 to 6 the table holds a factor for the size of p2, whose sign was dropped
        // for the lookup and is restored here. For the other classes the table value is p2 itself.
        const double t1 = table (1);
        if (c >= 4 && c <= 6)
            p2 = std::copysign (std::fabs (p2) * t1, p2);
        else
            p2 = t1;
        damping *= table (2);
    }

    const double g = shape.gain, m = shape.nyquistMagnitude;
    // The bilinear transform maps half the rate to infinite s, where H is the ratio of the s^2
    // terms. Setting that ratio to m x g gives the digital filter the analog magnitude there, so
    // even a plain low-pass receives an s^2 term.
    analogDenominator[0] = w0 * w0;
    analogDenominator[1] = damping * w0;
    analogDenominator[2] = 1.0;
    analogNumerator[2] = m * g;
    analogNumerator[1] = c == 0 ? 0.0 : std::sqrt (m) * p2 * w0 * g;
    analogNumerator[0] = c == 0 || c == 2 || c == 8 ? 0.0 : w0 * w0 * g;
}

void correctFirstOrderSection (double fs, double* den, double* num)
{
    double b1 = num[1], b0 = num[0];
    const double a1 = den[1], a0 = den[0];
    // The magnitude uses b0 squared, so the sign can be taken off here and put back on the last
    // line.
    const bool negative = b0 < 0.0;
    if (negative) b0 = -b0;
    const double gain = std::max (b0 / a0, b1 / a1);
    b0 /= gain;
    b1 /= gain;
    const double h = kPiSquared * fs * fs;
    const double m = std::sqrt ((h * b1 * b1 + b0 * b0) / (h * a1 * a1 + a0 * a0));
    // Keeps the zero frequency wz finite for a pure low-pass. It comes after m, which therefore
    // uses the real b1.
    if (std::fabs (b1) < 1e-8) b1 = double (1e-8f);
    const double gdc = b0 / a0;
    const double wz = b0 / b1;
    const double wp = a0 / a1;
    constexpr double pi = 3.141592653589793;
    if (wz < 1e-6)
    {
        const double k = std::max (1.0 - 0.07500000298023224 * wp / (pi * fs), 0.75) * m;
        num[0] = 0.0;
        num[1] = k * gain;
        den[0] = k * wp;
        den[1] = 1.0;
    }
    else if (wz >= wp)
    {
        // Lowers the pole as it nears half the rate: wp at half of pi x fs gives k = 0.935, and k
        // stops at 0.35. The DC gain stays b0 / a0, because k scales num[0] and den[0] alike.
        const double k = std::max (1.0 - 0.12999999523162842 * wp / (pi * fs), 0.3499999940395355);
        num[0] = k * gain * gdc * wp;
        num[1] = gain * m;
        den[0] = k * wp;
        den[1] = 1.0;
    }
    else
    {
        num[0] = gain * m * wz;
        num[1] = gain * m;
        den[0] = m * wz / gdc;
        den[1] = 1.0;
    }
    if (negative) num[0] = -num[0];
}

// Multiplies both polynomials by (1 + z^-1)^N to clear the fractions. The outputs must not overlap
// the inputs, which are read again for each output coefficient. An order out of range leaves the
// outputs untouched.
void bilinearTransform (double fs, const double* aDen, const double* aNum, double* dDen, double* dNum, int order,
                        bool normalize)
{
    if (order < 0 || order > BaseFilter::kMaxOrder) return;
    const double k = 2.0 * fs;
    // Coefficients of (1 - z^-1)^j (1 + z^-1)^(N - j), for every j.
    double basis[BaseFilter::kMaxOrder + 1][BaseFilter::kMaxOrder + 1] = {};
    for (int j = 0; j <= order; ++j)
    {
        double poly[BaseFilter::kMaxOrder + 1] = {1.0};
        for (int f = 0; f < order; ++f)
        {
            const double sign = f < j ? -1.0 : 1.0;
            // Runs downwards so that poly[i - 1] still holds the value from before this factor.
            // Order 2 gives the rows 1 2 1, 1 0 -1 and 1 -2 1.
            for (int i = f + 1; i > 0; --i)
                poly[i] += sign * poly[i - 1];
        }
        std::copy (poly, poly + order + 1, basis[j]);
    }
    for (int i = 0; i <= order; ++i)
    {
        double den = 0.0, num = 0.0, power = 1.0;
        for (int j = 0; j <= order; ++j)
        {
            den += aDen[j] * power * basis[j][i];
            num += aNum[j] * power * basis[j][i];
            power *= k;
        }
        dDen[i] = den;
        dNum[i] = num;
    }
    if (normalize) normalizeDigitalCoefficients (dDen, dNum, order);
}

void normalizeDigitalCoefficients (double* dDen, double* dNum, int order)
{
    // The inverse is taken before the loop because its first pass overwrites dDen[0].
    const double inverse = 1.0 / dDen[0];
    for (int i = 0; i <= order; ++i)
    {
        dDen[i] *= inverse;
        dNum[i] *= inverse;
    }
}

bool designBiquadFromAnalog (BiquadSection& section, float sampleRate, float b2, float b1, float b0, float a2,
                             float a1, float a0)
{
    BiquadraticFilter filter;
    filter.analogNumerator[0] = b0;
    filter.analogNumerator[1] = b1;
    filter.analogNumerator[2] = b2;
    filter.analogDenominator[0] = a0;
    filter.analogDenominator[1] = a1;
    filter.analogDenominator[2] = a2;
    filter.convert (sampleRate, true, true);
    // The section stores its feedback terms with the opposite sign to BaseFilter. All five values
    // are checked before the first is written, so a failed design cannot leave a half-updated
    // section.
    const float c[5] = {float (filter.digitalNumerator[0]), float (filter.digitalNumerator[1]),
                        float (filter.digitalNumerator[2]), float (-filter.digitalDenominator[1]),
                        float (-filter.digitalDenominator[2])};
    if (! std::all_of (c, c + 5, [] (float v) { return std::isfinite (v); })) return false;
    section.b0 = c[0];
    section.b1 = c[1];
    section.b2 = c[2];
    section.a1 = c[3];
    section.a2 = c[4];
    return true;
}
