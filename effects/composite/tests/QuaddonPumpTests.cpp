#include "effects/composite/QuaddonPump.h"
#include "effects/composite/QuaddonPumpShapes.h"
#include "effects/composite/QuaddonUnits.h"
#include "effects/composite/tests/CompositeTestSupport.h"
#include "effects/rack/EffectTypeRegistry.h"
#include "foundation/ChoiceValues.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace
{
enum
{
    kMix,
    kMode,
    kRateMenu,
    kShape,
    kAmount,
    kColor,
    kBreakup,
    kTrigger = 8,
    kLoop,
    kSongPosition,
    kCompression,
    kOutput
};
constexpr int kQuickDipItem = 17, kFlutterItem = 20, kBouncerItem = 11, kHalfNoteItem = 3;

std::unique_ptr<EffQuaddonPump> pump(float bpm, int shapeItem)
{
    auto unit = std::make_unique<EffQuaddonPump>();
    unit->setTempo(bpm);
    unit->setSampleRate(float(kRate));
    unit->reset();
    const std::pair<int, float> settings[] = {
        {kMix, 1.0f},           {kMode, intToParam(0)},  {kRateMenu, intToParam(kHalfNoteItem)},
        {kShape, intToParam(shapeItem)}, {kAmount, 0.75f}, {kColor, intToParam(0)},
        {kBreakup, 0.0f},       {kLoop, 1.0f},           {kSongPosition, 0.0f},
        {kCompression, 1.0f},   {kOutput, 0.75f}};
    for (const auto& [index, value] : settings)
        unit->setParameter(index, value);
    return unit;
}

/** The point times of an "ENV" document, read from its "t" attributes (eight hex digits of the bits). */
std::vector<double> pointTimes(const std::string& document)
{
    std::vector<double> times;
    for (size_t at = document.find(" t=\""); at != std::string::npos; at = document.find(" t=\"", at + 1))
    {
        unsigned bits = 0;
        std::sscanf(document.c_str() + at + 4, "%x", &bits);
        float t;
        std::memcpy(&t, &bits, sizeof(t));
        times.push_back(double(t));
    }
    return times;
}

/** The RMS level in dB of x[from, from + frames), clipped to the signal. */
double levelDb(const std::vector<float>& x, double from, size_t frames = 480)
{
    const size_t begin = size_t(std::clamp(from, 0.0, double(x.size() - frames)));
    double sum = 0.0;
    for (size_t i = begin; i < begin + frames; ++i)
        sum += double(x[i]) * double(x[i]);
    return 10.0 * std::log10(std::max(sum / double(frames), 1e-30));
}
} // namespace


TEST(QuaddonPump, RegisteredWithItsNameAndMenus)
{
    registerQuaddonUnits();
    std::unique_ptr<EffModule> unit(createEffectUnit(91));
    ASSERT_NE(unit, nullptr);
    char text[64] = {};
    unit->getEffectName(text);
    EXPECT_STREQ(text, "Quaddon Pump");
    EXPECT_EQ(getEffectParamCount(91), 13);
    EXPECT_EQ(getEffectParamKind(91, kTrigger), 7);
    EXPECT_EQ(getEffectParamKind(91, 7), 8);
    EXPECT_FLOAT_EQ(getEffectParamDefault(91, kOutput), 0.75f);
    getEffectMenuItemText(91, kShape, kQuickDipItem, text);
    EXPECT_STREQ(text, "Quick Dip");
    getEffectMenuItemText(91, kRateMenu, 12, text);
    EXPECT_STREQ(text, "1/16");
}

// The "Quick Dip" document: flat for a beat, a curved rise to full over the second, back at two beats.
const std::string kQuickDipDocument =
    "<ENV  c=\"4\"  pan=\"0\"  zoom=\"3ec8b50a\" ><p  l=\"0\"  t=\"0\"  s=\"18\"  c=\"3e510434\" ></p> <p  l=\"0\" "
    " t=\"3c23d709\"  s=\"18\"  c=\"3f018182\" > </p> <p  l=\"3f800000\"  t=\"3ca3d70a\"  s=\"18\"  c=\"3ea8b3da\" ></p> "
    "<p  l=\"0\"  t=\"3ca3d70a\"  s=\"18\"  c=\"3eb02410\" ></p> <p  l=\"0\"  t=\"3cc6f8d4\"  s=\"0\"  c=\"3f800000\" "
    "></p> </ENV>";

TEST(QuaddonPump, GainFollowsTheShapeInTimeWithTheTempo)
{
    ASSERT_EQ(std::string(quaddonPumpShapeText(4, 0)), kQuickDipDocument);
    const std::vector<double> times = pointTimes(kQuickDipDocument);
    ASSERT_EQ(times.size(), 5u);
    for (double bpm : {120.0, 90.0})
    {
        SCOPED_TRACE(bpm);
        auto unit = pump(float(bpm), kQuickDipItem);
        // A point at time t lies t x 100 beats after the start; at "1/2" the shape plays at that speed.
        auto frameOf = [&](double t) { return t * 100.0 * 60.0 / bpm * kRate; };
        const double beat = frameOf(0.01);
        const auto out = render(*unit, sine(1000.0, size_t(frameOf(times[3]) * 2.5)));
        EXPECT_NEAR(unit->getShapeLength(0), frameOf(times[3]), 1.0);
        // Windows of whole periods of the tone, so that only the gain moves the level.
        auto levelAt = [&](double frame) { return levelDb(out.left, frame - 240.0); };
        for (int cycle = 0; cycle < 2; ++cycle)
        {
            SCOPED_TRACE(cycle);
            const double start = frameOf(times[3]) * cycle;
            // Rising from 0 at point 1 to 1 at point 2: the level climbs all the way.
            double previous = levelAt(start + frameOf(times[1]));
            for (double f : {0.25, 0.5, 0.75, 0.97})
            {
                const double level = levelAt(start + frameOf(times[1]) + f * beat);
                EXPECT_GT(level, previous + 0.5) << f;
                previous = level;
            }
            // While the shape is 0 the level stays far below its peak.
            for (double f : {0.2, 0.5, 0.8})
                EXPECT_LT(levelAt(start + frameOf(times[1]) * f), previous - 15.0) << f;
            // Back to 0 at point 3: 6 dB down within 10 ms of that frame (the band ramp and the compressor
            // take a few runs), whatever the tempo.
            double fall = start + frameOf(times[3]) - 0.25 * beat;
            while (fall < start + frameOf(times[3]) + 0.25 * beat && levelDb(out.left, fall, 48) > previous - 6.0)
                fall += 48.0;
            EXPECT_GE(fall, start + frameOf(times[3]));
            EXPECT_LT(fall, start + frameOf(times[3]) + 480.0);
        }
    }
}
