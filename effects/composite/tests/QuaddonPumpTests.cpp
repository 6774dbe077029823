#include "effects/composite/QuaddonPump.h"
#include "effects/composite/QuaddonPumpShapes.h"
#include "effects/composite/QuaddonUnits.h"
#include "effects/composite/tests/CompositeTestSupport.h"
#include "effects/composite/tests/QuaddonTestSupport.h"
#include "effects/rack/EffectTypeRegistry.h"
#include "effects/rack/units/MultibandCompressors.h"
#include "effects/rack/units/TubeTapeUnits.h"
#include "dsp/FaderTaper.h"
#include "engine/modulation/Stage8.h"
#include "foundation/ChoiceValues.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
enum
{
    kPumpMix,
    kPumpMode,
    kRateMenu,
    kShape,
    kAmount,
    kPumpColor,
    kBreakup,
    kTrigger = 8,
    kLoop,
    kSongPosition,
    kCompression,
    kPumpOutput
};
constexpr int kQuickDipItem = 17, kFlutterItem = 20, kBouncerItem = 11, kHalfNoteItem = 3;

std::unique_ptr<EffQuaddonPump> pump(float bpm, int shapeItem)
{
    auto unit = std::make_unique<EffQuaddonPump>();
    unit->setTempo(bpm);
    unit->setSampleRate(float(kRate));
    unit->reset();
    const std::pair<int, float> settings[] = {
        {kPumpMix, 1.0f},           {kPumpMode, intToParam(0)},  {kRateMenu, intToParam(kHalfNoteItem)},
        {kShape, intToParam(shapeItem)}, {kAmount, 0.75f}, {kPumpColor, intToParam(0)},
        {kBreakup, 0.0f},       {kLoop, 1.0f},           {kSongPosition, 0.0f},
        {kCompression, 1.0f},   {kPumpOutput, 0.75f}};
    for (const auto& [index, value] : settings)
        unit->setParameter(index, value);
    return unit;
}

/** Attribute name of every point of an "ENV" document (eight hex digits of the float's bits), read
    without the archive reader. */
std::vector<float> pointValues(const std::string& document, const char* name)
{
    const std::string key = std::string(" ") + name + "=\"";
    std::vector<float> values;
    for (size_t at = document.find("<p "); at != std::string::npos; at = document.find("<p ", at + 1))
    {
        unsigned bits = 0;
        std::sscanf(document.c_str() + document.find(key, at) + key.size(), "%x", &bits);
        float x;
        std::memcpy(&x, &bits, sizeof(x));
        values.push_back(x);
    }
    return values;
}

std::vector<double> pointTimes(const std::string& document)
{
    const std::vector<float> t = pointValues(document, "t");
    return {t.begin(), t.end()};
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
    EXPECT_FLOAT_EQ(getEffectParamDefault(91, kPumpOutput), 0.75f);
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

TEST(QuaddonPump, ShapeChoicesReachTheAudioThreadAtItsNextBlockWithoutAllocation)
{
    auto unit = pump(120.0f, kQuickDipItem);
    std::vector<float> left(128, 0.25f), right(128, -0.25f);
    float* channels[2] = {left.data(), right.data()};
    unit->process(channels, 128);
    ASSERT_EQ(unit->getShapeRow(), 4);

    struct Step
    {
        int item, row, bands;
    };
    const Step steps[] = {{kBouncerItem, 13, 4}, {kFlutterItem, 0, 1}, {7, 20, 4}, {kQuickDipItem, 4, 1}};
    AllocationCounter counter;
    for (const Step& step : steps)
    {
        unit->setParameter(kShape, intToParam(step.item));
        // Only published: the bands still play the old row until the audio thread's next block.
        EXPECT_NE(unit->getShapeRow(), step.row);
        for (int k = 0; k < 4; ++k)
            unit->process(channels, 128);
        EXPECT_EQ(unit->getShapeRow(), step.row);
        EXPECT_EQ(unit->getBandCount(), step.bands);
        EXPECT_NEAR(unit->getShapeLength(0), kRate, 1.0) << "two beats at 120 BPM";
    }
    EXPECT_EQ(counter.allocations(), 0);
}

TEST(QuaddonPump, AFreshUnitPlaysTheRowItLoadedSoEveryShapeCanBeChosen)
{
    // The constructor loads the four-band row 13; the unit must say so, or choosing row 0 would be
    // taken for no change and the bands would keep playing row 13.
    auto unit = std::make_unique<EffQuaddonPump>();
    EXPECT_EQ(unit->getShapeRow(), 13);
    EXPECT_EQ(unit->getBandCount(), 4);
    unit->setSampleRate(float(kRate));
    unit->setParameter(kShape, intToParam(kFlutterItem));
    render(*unit, std::vector<float>(128, 0.1f));
    EXPECT_EQ(unit->getShapeRow(), 0);
    EXPECT_EQ(unit->getBandCount(), 1);
}

TEST(QuaddonPump, FourBandRowsMoveEachBandOnItsOwnOneBandRowsMoveThemTogether)
{
    constexpr int kSustainLo = 3, kSustainLoMid = 6;
    for (int item : {kQuickDipItem, kBouncerItem})
    {
        auto unit = pump(120.0f, item);
        std::vector<float> left(128, 0.25f), right(128, -0.25f);
        float* channels[2] = {left.data(), right.data()};
        double largest = 0.0;
        for (int k = 0; k < int(kRate) / 128; ++k)
        {
            unit->process(channels, 128);
            const MultibandComp& comp = unit->getCompressor();
            largest = std::max(largest, std::fabs(double(comp.getParameter(kSustainLo)) -
                                                  double(comp.getParameter(kSustainLoMid))));
        }
        if (item == kQuickDipItem)
            EXPECT_LT(largest, 1e-6);
        else
            EXPECT_GT(largest, 0.1);
    }
}

TEST(QuaddonPump, EveryShapeLoopsOverTwoBeatsAndReadsAsItsDocument)
{
    for (int row = 0; row < kQuaddonShapeRows; ++row)
        for (int slot = 0; slot < (row <= kQuaddonLastSingleRow ? 1 : kQuaddonShapeSlots); ++slot)
        {
            SCOPED_TRACE(testing::Message() << "row " << row << " slot " << slot);
            const std::string document = quaddonPumpShapeText(row, slot);
            const std::vector<float> times = pointValues(document, "t");
            const std::vector<float> levels = pointValues(document, "l");
            const Stage8& list = quaddonPumpShapeList(row, slot);
            ASSERT_EQ(list.segmentCount + 1, int(times.size()));
            // The loop ends at the last point but one, two beats in.
            EXPECT_FLOAT_EQ(times[times.size() - 2], 0.02f);
            for (size_t i = 0; i < times.size(); ++i)
            {
                if (i > 0)
                {
                    EXPECT_GE(times[i], times[i - 1]) << i;
                }
                EXPECT_EQ(list.getTime(int(i)), times[i]) << i;
                EXPECT_EQ(list.getLevel(int(i)), levels[i]) << i;
            }
        }
}

TEST(QuaddonPump, LatencyReportEqualsTheMeasuredDelay)
{
    // With Amount 0 nothing moves: the wet path is the compressor at fixed settings, then the saturator.
    // The pump's output is a standalone compressor's at the same settings, delayed by the latency.
    auto unit = pump(120.0f, kQuickDipItem);
    unit->setParameter(kAmount, 0.0f);
    const std::vector<float> noise = whiteNoise(size_t(kRate) * 2, 0.2f, 1);
    const auto out = render(*unit, noise);
    MultibandComp reference;
    reference.setSampleRate(float(kRate));
    for (int j = 0; j < MultibandComp::kNumParams; ++j)
        reference.setParameter(j, unit->getCompressor().getParameter(j));
    reference.reset();
    const auto expected = render(reference, noise);

    // Past the saturator's start-up fade, the best-matching lag.
    double bestCorrelation = 0.0;
    const int best = bestMatchingLag(out.left, expected.left, size_t(kRate), 64, bestCorrelation);
    EXPECT_GT(bestCorrelation, 0.8);
    EXPECT_EQ(best, unit->getLatency());
}

TEST(QuaddonPump, OutputScalesOnlyTheWetPath)
{
    auto renderAt = [](float mix, float outputFader)
    {
        auto unit = pump(120.0f, kQuickDipItem);
        unit->setParameter(kPumpMix, mix);
        unit->setParameter(kPumpOutput, outputFader);
        unit->reset();
        return render(*unit, sine(440.0, 8192)).left;
    };
    EXPECT_EQ(renderAt(0.0f, 0.75f), renderAt(0.0f, 0.3f));
    const double unity = toneAmplitude(renderAt(1.0f, 0.75f), 4096, 8192, 440.0);
    const double lowered = toneAmplitude(renderAt(1.0f, 0.3f), 4096, 8192, 440.0);
    EXPECT_NEAR(decibels(lowered / unity), decibels(faderToGain(0.3f)), 0.1);
}

TEST(QuaddonPump, ANoteWithAFrameOffsetRestartsTheCycleOnceThatManyFramesHavePassed)
{
    // "Quick Dip" at 120 BPM falls at every two beats (48000 frames) from its start.
    auto unit = pump(120.0f, kQuickDipItem);
    const std::vector<float> tone = sine(1000.0, size_t(kRate) * 2);
    const std::vector<float> first(tone.begin(), tone.begin() + 36000);
    const std::vector<float> rest(tone.begin() + 36000, tone.end());
    render(*unit, first);
    unit->retrigger(true, 0.0, 64);
    const auto out = render(*unit, rest);
    // Restarted in the block after the note: a beat of shape 0, the rise, the fall two beats on. Left
    // alone the cycle would have peaked and fallen 12000 frames after the note.
    const double peak = levelDb(out.left, 47000.0);
    EXPECT_LT(levelDb(out.left, 11000.0), peak - 15.0);
    EXPECT_LT(levelDb(out.left, 49500.0), peak - 15.0);
}

// The one-band shapes each move the level their own way, and each as deeply as the documented
// "Quick Dip" does: its level contour over the two-beat loop differs from every other's, and it
// spans most of the dip's range.
TEST(QuaddonPump, EveryOneBandShapeIsDistinctAndMovesTheLevelDeeply)
{
    const std::pair<int, const char*> items[] = {{0, "Ramp"},     {1, "Pump"},      {6, "Upbeat"},     {9, "Kicker"},
                                                 {10, "Step Up"}, {12, "Off-Ramp"}, {13, "Snippy"},    {14, "Sharp"},
                                                 {15, "Wavey"},   {17, "Quick Dip"}, {18, "Wob Sharp"}, {19, "Wob Soft"},
                                                 {20, "Flutter"}};
    constexpr double kLoop = kRate; // two beats at 120 BPM
    constexpr int kWindows = 50;
    std::vector<std::vector<double>> contours;
    std::vector<double> depths;
    for (const auto& entry : items)
    {
        auto unit = pump(120.0f, entry.first);
        const auto out = render(*unit, sine(1000.0, size_t(3.0 * kLoop)));
        std::vector<double> contour;
        for (int w = 0; w < kWindows; ++w)
            contour.push_back(levelDb(out.left, 2.0 * kLoop + w * kLoop / kWindows, 480));
        const double peak = *std::max_element(contour.begin(), contour.end());
        for (double& level : contour)
            level = std::max(level - peak, -40.0);
        depths.push_back(-*std::min_element(contour.begin(), contour.end()));
        contours.push_back(contour);
    }
    const double dipDepth = depths[9];
    for (size_t a = 0; a < contours.size(); ++a)
    {
        SCOPED_TRACE(items[a].second);
        EXPECT_GT(depths[a], 0.6 * dipDepth) << "the level moves " << depths[a] << " dB, the dip " << dipDepth;
        for (size_t b = a + 1; b < contours.size(); ++b)
        {
            double apart = 0.0;
            for (int w = 0; w < kWindows; ++w)
                apart = std::max(apart, std::fabs(contours[a][size_t(w)] - contours[b][size_t(w)]));
            EXPECT_GT(apart, 3.0) << "sounds as " << items[b].second;
        }
    }
}
