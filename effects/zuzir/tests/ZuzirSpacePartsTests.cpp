/*
 * Checks the cookbook filter designs against their analog prototypes, and the amplifier's cabinet
 * menu against the notch it sets. For each design the digital section's magnitude is read at ten
 * frequencies and compared with the prototype at the frequency the bilinear map assigns to it. The
 * menu test then goes through the unit's parameters and reads both the kernel's notch and the
 * displayed text.
 */
#include "effects/zuzir/ZuzirGuitarAmp.h"
#include "effects/zuzir/ZuzirSpaceParts.h"
#include "foundation/ChoiceValues.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

namespace
{
using Complex = std::complex<double>;

/** The analog prototype of a cookbook design at normalised frequency s = j W (W = 1 at the design frequency).
 */
double prototypeMagnitude(zuzir::CookbookKind kind, double W, double Q, double dB)
{
    const Complex s(0.0, W);
    // A is the square root of the linear gain. At W = 1 the peak filter gives A², so 12 dB means A
    // = 1.995 and a gain of 3.98.
    const double A = std::pow(10.0, dB / 40.0);
    const double root = std::sqrt(A);
    // Both shelves use this fixed value and ignore the Q argument.
    const double shelfQ = 1.0 / std::sqrt(2.0); // shelf slope 1
    Complex h;
    switch (kind)
    {
    case zuzir::CookbookKind::lowPass:
        h = 1.0 / (s * s + s / Q + 1.0);
        break;
    case zuzir::CookbookKind::highPass:
        h = s * s / (s * s + s / Q + 1.0);
        break;
    case zuzir::CookbookKind::peak:
        h = (s * s + s * (A / Q) + 1.0) / (s * s + s / (A * Q) + 1.0);
        break;
    case zuzir::CookbookKind::notch:
        h = (s * s + 1.0) / (s * s + s / Q + 1.0);
        break;
    case zuzir::CookbookKind::lowShelf:
        // At W = 0 this is A², the full shelf gain, and far above the corner it tends to 1. The
        // high shelf mirrors it.
        h = A * (s * s + (root / shelfQ) * s + A) / (A * s * s + (root / shelfQ) * s + 1.0);
        break;
    case zuzir::CookbookKind::highShelf:
        h = A * (A * s * s + (root / shelfQ) * s + 1.0) / (s * s + (root / shelfQ) * s + A);
        break;
    }
    return std::abs(h);
}

struct Design
{
    // The fields follow the order of the brace lists below: design frequency in Hz, Q, gain in dB,
    // sample rate.
    zuzir::CookbookKind kind;
    double frequency, q, dB, rate;
};
} // namespace

class ZuzirCookbookDesign : public ::testing::TestWithParam<Design>
{
};

TEST_P(ZuzirCookbookDesign, MatchesItsAnalogPrototypeUnderThePrewarpedBilinearMap)
{
    const Design d = GetParam();
    BiquadSection section;
    zuzir::designCookbook(section, d.kind, d.frequency, d.rate, d.q, d.dB);
    // The bilinear map bends frequency as tan(pi f / rate). Dividing by its value at the design
    // frequency puts that frequency at W = 1.
    const double warp = std::tan(M_PI * d.frequency / d.rate);
    // All points lie below half of the lowest rate used. The 1600 Hz point falls on the notch
    // design's zero, which takes the level comparison below.
    for (double f : {30.0, 100.0, 270.0, 600.0, 1000.0, 1600.0, 3000.0, 4700.0, 8000.0, 15000.0})
    {
        const double expected = prototypeMagnitude(d.kind, std::tan(M_PI * f / d.rate) / warp, d.q, d.dB);
        // The floor of 1e-9 keeps the logarithm finite where a magnitude is zero.
        const double dBError = 20.0 * std::log10(std::max(double(section.magnitudeAt(float(f))), 1e-9) /
                                                 std::max(expected, 1e-9));
        // Notches are compared by level, not by ratio, near their zero.
        if (expected < 1e-3)
            EXPECT_LT(section.magnitudeAt(float(f)), 2e-3) << f << " Hz";
        else
            EXPECT_NEAR(dBError, 0.0, 0.05) << f << " Hz";
    }
}

// The cases cover boost and cut as well as several rates, with 20 Hz at 96000 Hz as the lowest
// corner relative to the rate.
INSTANTIATE_TEST_SUITE_P(
    Designs, ZuzirCookbookDesign,
    ::testing::Values(Design{zuzir::CookbookKind::lowPass, 2000.0, 3.0, 0.0, 44100.0},
                      Design{zuzir::CookbookKind::highPass, 803.0, 3.0, 0.0, 44100.0},
                      Design{zuzir::CookbookKind::highPass, 20.0, 0.5, 0.0, 96000.0},
                      Design{zuzir::CookbookKind::peak, 80.0, 1.0, 12.0, 44100.0},
                      Design{zuzir::CookbookKind::peak, 3000.0, 1.0, -12.0, 48000.0},
                      Design{zuzir::CookbookKind::notch, 1600.0, 1.0, 0.0, 44100.0},
                      Design{zuzir::CookbookKind::lowShelf, 270.0, 1.0, 15.0, 44100.0},
                      Design{zuzir::CookbookKind::highShelf, 4700.0, 1.0, -15.0, 44100.0},
                      Design{zuzir::CookbookKind::highShelf, 4700.0, 1.0, 9.0, 96000.0}));

TEST(ZuzirGuitarAmp, CabinetMenuPlacesTheNotch)
{
    CZuzir_GAmp unit;
    // Centre frequencies in Hz by menu item. Item 0 switches the notch off, so its entry is not
    // read.
    const double notches[4] = {0.0, 1600.0, 820.0, 520.0};
    for (int item = 0; item < 4; ++item)
    {
        unit.setParameter(CZuzir_GAmp::kCabinets, intToParam(item));
        ASSERT_EQ(item != 0, unit.getKernel().isNotchOn()) << item;
        if (item != 0)
        {
            // The magnitude nearly vanishes only at the notch's own centre, so this pins down the
            // frequency.
            EXPECT_LT(unit.getKernel().getNotch(0).magnitudeAt(float(notches[item])), 2e-3f);
        }
        char text[64] = "";
        unit.getParameterDisplay(CZuzir_GAmp::kCabinets, text, EffModule::kShowCurrentValue);
        const char* names[4] = {"OFF", "1x12", "2x12", "4x12"};
        EXPECT_STREQ(names[item], text);
    }
    // The factory program's cabinet decodes as the menu does: "2x12".
    CZuzir_GAmp fresh;
    // A fresh unit is needed because the loop left the other one at "4x12". The exact comparison
    // below requires the stored program value to equal what the menu item encodes to.
    fresh.setProgram(0);
    char text[64] = "";
    fresh.getParameterDisplay(CZuzir_GAmp::kCabinets, text, EffModule::kShowCurrentValue);
    EXPECT_STREQ("2x12", text);
    EXPECT_EQ(intToParam(2), fresh.getParameter(CZuzir_GAmp::kCabinets));
}
