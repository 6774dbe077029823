#include "effects/rack/EffectTypeRegistry.h"
#include "effects/zuzir/ZuzirImager.h"
#include "effects/zuzir/ZuzirUnits.h"
#include "effects/zuzir/ZuzirValveRadio.h"
#include "effects/zuzir/ZuzirVintageEqUnits.h"
#include "effects/zuzir/tests/ZuzirToneTestSupport.h"
#include "foundation/ChoiceValues.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

using namespace ZuzirToneTest;

namespace
{
std::unique_ptr<EffModule> makeUnit (int type, float rate)
{
    registerZuzirUnits();
    std::unique_ptr<EffModule> unit (createEffectUnit (type));
    if (unit) unit->setSampleRate (rate);
    return unit;
}

struct Setting
{
    int index;
    float value;
};

struct CentreCase
{
    int type;
    std::vector<Setting> settings;
    double frequency;
    double expectedDb;
    int settle = 16384;
};

class EqUnitCentreGain : public ::testing::TestWithParam<CentreCase>
{
};

/** A band alone at its centre gives its gain in dB exactly (times the output level), at a host
    rate other than the kernels' own 44.1 kHz. */
TEST_P (EqUnitCentreGain, BandsSitAtTheirFrequencyAndGainAtTheHostRate)
{
    const CentreCase& c = GetParam();
    auto unit = makeUnit (c.type, 48000.0f);
    ASSERT_NE (unit, nullptr);
    for (int k = 0; k < unit->getNumParams(); ++k)
        unit->setParameter (k, getEffectParamDefault (c.type, k));
    for (const Setting& s : c.settings)
        unit->setParameter (s.index, s.value);
    for (int channel = 0; channel < 2; ++channel)
        EXPECT_NEAR (toDb (measureUnitGain (*unit, c.frequency, 48000.0, channel, c.settle)), c.expectedDb, 0.02)
            << "channel " << channel;
}

const double k13Db = 20.0 * std::log10 (13.0);

INSTANTIATE_TEST_SUITE_P (
    Units, EqUnitCentreGain,
    ::testing::Values (
        // 7 bands: 1 kHz at +12 dB, Output 1 (x13).
        CentreCase {9, {{3, 30.0f / 36.0f}, {8, 1.0f}}, 1000.0, 12.0 + k13Db},
        // 12 bands: 1 kHz at -8 dB.
        CentreCase {10, {{5, 0.25f}}, 1000.0, -8.0},
        // Parametric 3: MF at 5900 x 0.4 + 100 = 2460 Hz, +12 dB.
        CentreCase {12, {{3, 0.4f}, {4, 0.8f}}, 2460.0, 12.0},
        // Parametric 2: MLF at 6970 x 0.1 + 30 = 727 Hz, -10 dB, Output 0.25 (x0.5).
        CentreCase {11, {{0, 0.1f}, {2, 0.25f}, {6, 0.25f}}, 727.0, -10.0 + 20.0 * std::log10 (0.5)},
        // Vintage 3: MF item 3 (1200 Hz) at +12 dB.
        CentreCase {8, {{2, 0.06f}, {3, 0.8f}}, 1200.0, 12.0},
        // Vintage 2: Lo Freq item 0 (20 Hz) with Lo Boost 1: +40 dB; a slow section.
        CentreCase {7, {{1, 0.0f}, {0, 1.0f}}, 20.0, 40.0, 480000}));

/** The factory banks hold fractions where the menus expect items; every program must select a
    listed item, and the frequency in use must be that item's. */
TEST (VintageEqUnits, FactoryProgramsSelectListedMenuItems)
{
    CZuzir_PEQ2B two;
    CZuzir_PEQ2A three;
    char text[64];
    for (int p = 0; p < 7; ++p)
    {
        two.setProgram (p);
        three.setProgram (p);
        struct Menu
        {
            ZuzirUnit& unit;
            int index;
            float frequency;
        };
        const Menu menus[] = {{two, 1, two.kernel().getLowFreq()},    {two, 5, two.kernel().getHighFreq()},
                              {three, 0, three.getFrequency (0)},     {three, 2, three.getFrequency (1)},
                              {three, 4, three.getFrequency (2)}};
        for (const Menu& m : menus)
        {
            const int item = paramToInt (m.unit.getParameter (m.index));
            m.unit.description().menuText (m.index, item, text);
            ASSERT_NE (text[0], 0) << "program " << p << " parameter " << m.index << " item " << item;
            EXPECT_EQ (std::atof (text), m.frequency) << "program " << p << " parameter " << m.index;
        }
    }
    EXPECT_EQ (two.kernel().getLowFreq(), 100.0f);
    EXPECT_EQ (two.kernel().getHighFreq(), 12000.0f);
}

/** With the low-pass frequency at its top (22 kHz) the band is designed below half of every
    host rate: at 8 kHz it sits at 0.49 of the rate, at 192 kHz at 22 kHz itself. */
TEST (ValveRadio, FilterFrequenciesStayBelowHalfTheRate)
{
    for (float rate : {8000.0f, 44100.0f, 192000.0f})
    {
        SCOPED_TRACE (rate);
        CZuzir_ValveRadio unit;
        unit.setSampleRate (rate);
        const Setting settings[] = {{0, 1.0f}, {1, 1.0f}, {2, 0.0f}, {3, 0.1f}, {4, 0.0f}, {8, 0.0f}, {11, 0.5f}};
        for (const Setting& s : settings)
            unit.setParameter (s.index, s.value);
        const double fs = rate;
        const double lowPass = std::min (22000.0, 0.49 * fs);
        for (double f : logGrid (40.0, 0.45 * fs, 12))
        {
            const double expected = highPassGain (f, 20.0, 0.75, fs) * lowPassGain (f, lowPass, 0.75, fs);
            EXPECT_NEAR (toDb (measureUnitGain (unit, f, fs)), toDb (expected), 0.05) << "at " << f << " Hz";
        }
    }
}

/** Width sets the side level as G (10/9) sT and the mid level as G (10/9) mT, with the pan law
    sT, mT = q +- c of c = n/256 - 0.5, n = trunc(220 x) and the image gain G of x. */
TEST (Imager, WidthWeightsMidAndSideByItsPanLaw)
{
    for (float width : {0.0f, 0.25f, 0.4f, 0.5f, 0.75f, 0.9f, 1.0f})
    {
        SCOPED_TRACE (width);
        CZuzir_Imager unit;
        const Setting settings[] = {{0, 0.5f}, {1, width}, {2, 0.0f}, {3, 0.0f}, {5, 0.0f}, {7, 0.5f}};
        for (const Setting& s : settings)
            unit.setParameter (s.index, s.value);

        const int n = int (220.0f * width);
        const double c = (n % 256) / 256.0 - 0.5;
        const double q = 0.70710677 - 0.8284271 * c * c;
        const double x = width;
        const double G = n == 110 ? 1.2 : n > 110 ? 1.2 + 4.0 * (x - 0.5) * (x - 0.5) : 1.0 + 0.8 * x * x;
        const double side = G * (10.0 / 9.0) * (q + c);
        const double mid = G * (10.0 / 9.0) * (q - c);

        float l[64], r[64];
        float* io[2] = {l, r};
        for (int i = 0; i < 64; ++i)
            l[i] = 0.3f, r[i] = 0.1f;
        unit.process (io, io, 64);
        // Mid 0.2 and side 0.1: L = mid + side, R = mid - side once the gains have settled.
        EXPECT_NEAR (0.5 * (l[63] + r[63]), 0.2 * mid, 1e-5);
        EXPECT_NEAR (0.5 * (l[63] - r[63]), 0.1 * side, 1e-5);
    }
}

/** Program 3 pans at "1/4", one cycle per beat: at 120 BPM the left channel empties every
    22050 frames (44.1 kHz), when the triangle reaches the right. */
TEST (Imager, SyncedAutoPanCompletesOneCyclePerBeat)
{
    CZuzir_Imager unit;
    unit.setProgram (3);
    unit.setTempo (120.0f);
    char text[64] = "";
    unit.getParameterDisplay (4, text, 0.0f);
    EXPECT_STREQ (text, "1/4");

    std::vector<float> left;
    float l[128], r[128];
    float* io[2] = {l, r};
    for (int block = 0; block < 1000; ++block)
    {
        for (int i = 0; i < 128; ++i)
            l[i] = r[i] = 0.3f;
        unit.process (io, io, 128);
        left.insert (left.end(), l, l + 128);
    }
    std::vector<int> emptied;
    for (int n = 1; n + 1 < int (left.size()); ++n)
        if (std::fabs (left[n]) < 1e-3f && std::fabs (left[n]) <= std::fabs (left[n - 1]) && std::fabs (left[n]) < std::fabs (left[n + 1]))
            emptied.push_back (n);
    ASSERT_GE (emptied.size(), 4u);
    for (size_t k = 1; k < emptied.size(); ++k)
        EXPECT_NEAR (emptied[k] - emptied[k - 1], 22050, 2);
}
} // namespace
