/*
 * Checks EffMurkelChannel by sending impulses, tones, short bursts and silence through it and
 * measuring where, how loud and at what pitch the output appears. Most tests start from quietUnit,
 * which takes the optional stages out, so that a difference in the output belongs to the stage a
 * test puts back. The noise tests depend on files written during static initialisation, and they
 * wait for the loader before rendering because the chosen file arrives from a worker thread. One
 * test drives the unit through EffRack instead, to check that reselecting the type replaces the
 * unit and that processing does not allocate.
 */
#include "effects/composite/BuiltEffectUnits.h"
#include "effects/composite/MurkelChannel.h"
#include "effects/composite/tests/CompositeTestSupport.h"
#include "effects/rack/EffRack.h"
#include "effects/rack/EffectTypeRegistry.h"
#include "effects/rack/tests/ImpulseTestFiles.h"
#include "foundation/ChoiceValues.h"
#include "foundation/XjString.h"

#include <gtest/gtest.h>

#include <chrono>
#include <complex>
#include <random>
#include <thread>

namespace
{
using Channel = EffMurkelChannel;

// The fixed seed makes each file's samples the same on every run, so the level thresholds in the
// tests do not meet a different signal each time. Different seeds keep the three files distinct.
std::vector<float> noiseLoop(size_t frames, unsigned seed)
{
    std::mt19937 generator(seed);
    std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
    std::vector<float> x(frames);
    for (float& v : x)
        v = noise(generator);
    return x;
}

// The noise folder, written before any unit lists it: the listing is built once per program.
bool writeNoiseFolder()
{
    // Without a data home nothing is written, and the false result stops the tests that assert it.
    if (!impulse_test::kDataHomeSet) return false;
    const std::string folder = getImpulseFolder(Channel::kFolderName);
    impulse_test::writeFloatWav(folder + "/noise.wav", noiseLoop(44100, 3), 1);
    impulse_test::writeFloatWav(folder + "/B.WAV", noiseLoop(4410, 4), 1);
    // Listed for its extension only: AIF files follow the WAV files.
    impulse_test::writeFloatWav(folder + "/a.aif", noiseLoop(441, 5), 1);
    return true;
}
// As a namespace-scope constant this is initialised before the test bodies run, which puts the
// write ahead of the listing.
const bool kNoiseFolderWritten = writeNoiseFolder();

/** A unit with every optional stage out and no noise, then the given settings. */
std::unique_ptr<Channel> quietUnit(std::initializer_list<std::pair<int, float>> settings)
{
    // Registering here, not in a shared set-up, lets each test run alone or in any order.
    registerBuiltEffectUnits();
    auto unit = preparedUnit<Channel>({{Channel::kSaturation, 0.0f},
                                       {Channel::kLoCut, 0.0f},
                                       {Channel::kHiCut, 1.0f},
                                       {Channel::kFlutterType, 0.0f},
                                       {Channel::kNoiseType, 0.0f},
                                       {Channel::kCompress, 0.0f},
                                       {Channel::kEnhance, 0.0f}});
    // Applied last, so a caller's value replaces the quiet one: {kSaturation, 0.5f} overrides the
    // 0 given above.
    for (const auto& [index, value] : settings)
        unit->setParameter(index, value);
    return unit;
}

// Polls with 1 ms sleeps, up to 10000 times, so a load that never completes ends in false after
// ten seconds or more instead of hanging the test.
bool waitForLoad(ImpulseLoader& loader)
{
    for (int tries = 0; tries < 10000; ++tries)
    {
        // Both conditions are needed: an idle loader may have finished an earlier index, and
        // playing then would test the wrong clip or none.
        if (!loader.isBusy() && loader.finishedIndex.load() == loader.selectedIndex.load()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

/** The frequency of the largest peak of a short series (mean removed), by a direct DFT scan. */
double dominantRate(const std::vector<double>& series, double seriesRate, double from, double to)
{
    // The mean is removed first because a pitch series near 2000 Hz has a constant part far larger
    // than its wobble, which would leak into the lowest scanned rates and win.
    double mean = 0.0;
    for (double v : series)
        mean += v / double(series.size());
    // Starting below zero power lets the first rate always be accepted, so an empty or constant
    // series still gives a result within the range.
    double best = from, bestPower = -1.0;
    // The 0.01 Hz step is much finer than the tolerances used by the callers. The cost is one full
    // pass over the series per step, so 10 to 40 Hz takes about 3000 passes.
    for (double hz = from; hz <= to; hz += 0.01)
    {
        std::complex<double> sum = 0.0;
        for (size_t i = 0; i < series.size(); ++i)
            sum += (series[i] - mean) * std::polar(1.0, -2.0 * M_PI * hz * double(i) / seriesRate);
        if (std::norm(sum) > bestPower) bestPower = std::norm(sum), best = hz;
    }
    return best;
}
} // namespace

TEST(MurkelChannel, RegisteredWithItsNameParametersAndTexts)
{
    registerBuiltEffectUnits();
    std::unique_ptr<EffModule> unit(createEffectUnit(93));
    ASSERT_NE(unit, nullptr);
    char text[256] = {};
    ASSERT_TRUE(unit->getEffectName(text));
    EXPECT_STREQ(text, "Murkel Channel");
    EXPECT_EQ(effectTypeAlwaysRebuilt(93), 1);

    struct Case
    {
        int index;
        float value;
        const char* display;
        const char* label;
    };
    // The low cut at 0.5 reads 30 x 133.33^0.5 = 346.41 Hz, the same law the low-cut test uses.
    // The noise level is not linear in dB: a straight line from -60 to -6 would give -19.50 at
    // 0.75, not -10.00.
    const Case cases[] = {
        {Channel::kLoCut, 0.5f, "346.41", "Hz"},     {Channel::kLoCut, 0.003f, "OFF", ""},
        {Channel::kSaturation, 0.25f, "25.00", "%"}, {Channel::kCompress, 0.0f, "OFF", ""},
        {Channel::kHiCut, 1.0f, "OFF", ""},          {Channel::kNoiseAmount, 0.75f, "-10.00", "dB"},
        {Channel::kNoiseAmount, 0.6f, "-15.40", "dB"}, {Channel::kNoiseAmount, 0.0f, "-60.00", "dB"},
        {Channel::kNoiseAmount, 1.0f, "-6.00", "dB"},
    };
    for (const Case& c : cases)
    {
        // The value must be stored before the texts are read: getParameterLabel takes no value,
        // yet the label has to be empty where the display says OFF.
        unit->setParameter(c.index, c.value);
        unit->getParameterDisplay(c.index, text, c.value);
        EXPECT_STREQ(text, c.display) << c.index << " at " << c.value;
        unit->getParameterLabel(c.index, text);
        EXPECT_STREQ(text, c.label) << c.index << " at " << c.value;
    }
    // The modes that play noise in silence keep the tail; the default (item 25) adds none.
    for (const auto& [mode, tail] : {std::pair{3, 2}, std::pair{7, 2}, std::pair{0, 1}, std::pair{25, 1}})
    {
        unit->setParameter(Channel::kNoiseMode, intToParam(mode));
        EXPECT_EQ(unit->getTailKind(), tail) << mode;
    }
}

TEST(MurkelChannel, NoiseMenuListsWhatTheLoaderTakesInItsOrder)
{
    ASSERT_TRUE(kNoiseFolderWritten);
    auto unit = quietUnit({});
    const std::vector<std::string> files = listImpulseFiles(unit->getLoader().record);
    // Three files plus the Bypass entry at index 0, so menu item numbers match the loader's
    // indices.
    ASSERT_EQ(files.size(), 4u);
    XjString menu;
    Channel::writeFileMenu(menu);
    const std::string text = menu.getText();
    // An alphabetical list that ignored extensions would put "a" ahead of "noise"; its last place
    // proves the WAV files come first as a group.
    const char* items[] = {"a0=\"Bypass\"", "a1=\"B\"", "a2=\"noise\"", "a3=\"a\""};
    size_t at = 0;
    for (const char* item : items)
    {
        const size_t found = text.find(item);
        ASSERT_NE(found, std::string::npos) << item << " in " << text;
        // Each item must be found after the one before it, so the text has to hold them in this
        // order and not merely contain them.
        EXPECT_GT(found, at) << item;
        at = found;
    }
    EXPECT_EQ(text.find("a4="), std::string::npos);
}

TEST(MurkelChannel, LatencyReportIsWhereAnImpulseComesOut)
{
    // Every stage out, then the defaults' saturation and compression in.
    for (bool stagesIn : {false, true})
    {
        auto unit = quietUnit({});
        if (stagesIn)
        {
            unit->setParameter(Channel::kSaturation, 0.5f);
            unit->setParameter(Channel::kCompress, 0.5f);
        }
        // The latency must be positive even with every stage out, so the position check below
        // cannot pass on an undelayed path that reports 0.
        EXPECT_GT(unit->getLatency(), 0);
        const Stereo out = render(*unit, impulseAt(96000, 48000));
        EXPECT_EQ(peakIndex(out.left, 48000), size_t(48000 + unit->getLatency())) << stagesIn;
        // The height is checked only with the stages out, since saturation and compression may
        // change it; the position must hold in both cases.
        if (!stagesIn)
        {
            EXPECT_NEAR(out.left[size_t(48000 + unit->getLatency())], 1.0f, 0.02f);
        }
    }
}

TEST(MurkelChannel, LowCutFollowsItsHighPassDesignAndHiCutLowPasses)
{
    const double rate = kRate;
    auto amplitude = [&](std::initializer_list<std::pair<int, float>> settings, double hz)
    {
        // A fresh unit for each tone keeps filter state from one frequency out of the next, and
        // measuring from frame 24000 leaves out the start-up transient.
        auto unit = quietUnit(settings);
        const Stereo out = render(*unit, sine(hz, 48000, 0.05));
        return toneAmplitude(out.left, 24000, 48000, hz);
    };
    // The bilinear high-pass at c = 2 fs without prewarping, damping 1.8, times the stage gain.
    const double x = 0.5;
    const double f = 30.0 * std::pow(133.33333, x);
    // At x = 0.5 the stage gain is 2.150 + 3.750 x 0.1 / 0.6 = 2.775 dB; the second term reaches
    // its full 3.750 dB at x = 1, for 5.9 dB in all.
    const double gainDb = 5.9 * 0.3644 + 5.9 * (1.0 - 0.3644) * (x - 0.4) / 0.6;
    const double c = 2.0 * rate, w = 2.0 * M_PI * f, d = 1.8;
    const double D = c * c + w * d * c + w * w;
    // b0 + b1 + b2 is zero, so the reference blocks 0 Hz completely, as a high-pass must.
    const double b0 = c * c / D, b1 = -2.0 * b0, b2 = b0;
    // The feedback terms carry the sign of a difference equation that adds them, which is why the
    // denominator below is 1 - a1 z1 - a2 z1^2. Changing the sign in one place only would give a
    // different filter.
    const double a1 = -2.0 * (w * w - c * c) / D, a2 = (w * d * c - w * w - c * c) / D;
    for (double hz : {60.0, 200.0, 346.41, 1000.0, 4000.0})
    {
        const std::complex<double> z1 = std::polar(1.0, -2.0 * M_PI * hz / rate);
        const std::complex<double> h = (b0 + b1 * z1 + b2 * z1 * z1) / (1.0 - a1 * z1 - a2 * z1 * z1);
        const double expected = decibels(std::abs(h)) + gainDb;
        // Dividing by the same tone through a unit with the low cut out cancels the tone's level
        // and whatever else the unit does at that frequency.
        const double measured =
            decibels(amplitude({{Channel::kLoCut, float(x)}}, hz) / amplitude({}, hz));
        EXPECT_NEAR(measured, expected, 0.3) << hz;
    }

    // Hi Cut: out at the top is flat; lower, the highs fall far below the lows.
    const double flat = decibels(amplitude({}, 8000.0) / amplitude({}, 200.0));
    EXPECT_NEAR(flat, 0.0, 0.5);
    // Both tones use the same Hi Cut setting, so a gain common to all frequencies cancels and only
    // the slope between 200 and 8000 Hz counts.
    const double cut = decibels(amplitude({{Channel::kHiCut, 0.2f}}, 8000.0) / amplitude({{Channel::kHiCut, 0.2f}}, 200.0));
    EXPECT_LT(cut, -20.0);
}

// Compares the combined level of harmonics 2 to 5 (500 to 1250 Hz) with the 250 Hz fundamental.
// Below -60 dB, the harmonics together are under a thousandth of the fundamental.
TEST(MurkelChannel, SaturationAddsHarmonics)
{
    auto harmonics = [](float saturation)
    {
        auto unit = quietUnit({{Channel::kSaturation, saturation}});
        const Stereo out = render(*unit, sine(250.0, 48000, 0.5));
        const double fundamental = toneAmplitude(out.left, 24000, 48000, 250.0);
        double rest = 0.0;
        for (int k = 2; k <= 5; ++k)
            rest += std::pow(toneAmplitude(out.left, 24000, 48000, 250.0 * k), 2.0);
        return decibels(std::sqrt(rest) / fundamental);
    };
    const double off = harmonics(0.0f), full = harmonics(1.0f);
    EXPECT_LT(off, -60.0);
    // The comparison is relative: full saturation must raise the harmonic ratio at least tenfold
    // over the same path with saturation out.
    EXPECT_GT(full, off + 20.0);
}

TEST(MurkelChannel, TapeWobbleBendsThePitchAndTheLevelAtTheirLfoRates)
{
    // "Tape 2": the chorus delay follows a sine LFO at 48 k^3 Hz, k = 0.22 + 0.78 x "Flutter Speed",
    // and the level dips by up to twice the 24.118 Hz LFO's depth (0.5 x 0.25 at full drift).
    const float speed = 0.25f;
    const double knob = 0.22 + 0.78 * speed;
    // At speed 0.25 the knob is 0.415 and the rate 48 x 0.0715 = 3.43 Hz, so the 25 % tolerance
    // accepts about 2.57 to 4.29 Hz.
    const double pitchRate = 48.0 * knob * knob * knob;
    auto unit = quietUnit({{Channel::kFlutterType, intToParam(2)},
                           {Channel::kFlutterDrift, 1.0f},
                           {Channel::kFlutterSpeed, speed}});
    const size_t frames = size_t(4 * kRate);
    const Stereo out = render(*unit, sine(2000.0, frames, 0.25));

    std::vector<double> pitch;
    // At 48 kHz a window lasts 43 ms, short against the 291 ms wobble cycle, so it follows the
    // pitch; the hop gives 187.5 readings per second. Reading starts after one second to skip the
    // start-up.
    const size_t window = 2048, hop = 256;
    for (size_t at = size_t(kRate); at + window < frames; at += hop)
        pitch.push_back(peakFrequency(out.left, at, window));
    double low = 1e9, high = 0.0;
    for (double p : pitch)
        low = std::min(low, p), high = std::max(high, p);
    EXPECT_GT(high - low, 1.0) << "the pitch moves";
    EXPECT_NEAR(dominantRate(pitch, kRate / double(hop), 0.5, 20.0), pitchRate, 0.25 * pitchRate);

    std::vector<double> level;
    // At 48 kHz the 2000 Hz tone has 24 frames per cycle, so 96 frames hold four whole cycles and
    // the RMS does not ripple with the tone itself.
    const size_t span = 96;
    for (size_t at = size_t(kRate); at + span < frames; at += span)
    {
        double sum = 0.0;
        for (size_t i = at; i < at + span; ++i)
            sum += double(out.left[i]) * double(out.left[i]);
        level.push_back(std::sqrt(sum / double(span)));
    }
    // The scan starts at 10 Hz to keep the 3.43 Hz pitch wobble out of the level search.
    EXPECT_NEAR(dominantRate(level, kRate / double(span), 10.0, 40.0), 24.118, 0.5);
}

TEST(MurkelChannel, NoiseFromTheChosenFilePlaysOnOnceTheInputHasArrived)
{
    ASSERT_TRUE(kNoiseFolderWritten);
    auto unit = quietUnit({{Channel::kNoiseMode, intToParam(7)}, {Channel::kNoiseAmount, 1.0f}});
    // Item 2 is "noise", after Bypass (0) and "B" (1).
    unit->setParameter(Channel::kNoiseType, intToParam(2));
    ASSERT_TRUE(waitForLoad(unit->getLoader().record));
    EXPECT_TRUE(unit->getLooper().hasClip());
    EXPECT_NE(unit->getLoader().record.lastPath.find("noise.wav"), std::string::npos);

    auto rms = [](const std::vector<float>& x, size_t from, size_t to)
    {
        double sum = 0.0;
        for (size_t i = from; i < to; ++i)
            sum += double(x[i]) * double(x[i]);
        return std::sqrt(sum / double(to - from));
    };
    // Silence: no noise while "Post-ON" waits; a short burst arms it; silence then carries the noise.
    std::vector<float> input(96000, 0.0f);
    for (size_t i = 48000; i < 48064; ++i)
        input[i] = 0.5f;
    const Stereo out = render(*unit, input, {}, 32);
    // (Only the inner units' anti-denormal offsets, far below the noise, reach the output.)
    EXPECT_LT(rms(out.left, 0, 47000), 1e-6);
    // Measured about 24000 frames after the 64-frame burst, so the level comes from the noise and
    // not from the burst.
    EXPECT_GT(rms(out.left, 72000, 96000), 0.01);

    // A reset re-arms the wait.
    unit->reset();
    // The input is silent throughout: a unit still armed by the earlier burst would go on sounding
    // as it did at the end of the first render.
    const Stereo after = render(*unit, std::vector<float>(9600, 0.0f), {}, 32);
    EXPECT_LT(rms(after.left, 0, 9600), 1e-6);
}

TEST(MurkelChannel, ReselectionBuildsANewUnitAndTheAudioThreadAllocatesNothing)
{
    registerBuiltEffectUnits();
    EffRack rack(4);
    rack.setSampleRate(48000.0f);
    rack.setUnitType(0, 93);
    rack.setSlotActive(0, true);
    for (int k = 0; k < 14; ++k)
        rack.setUnitParameter(0, k, getEffectParamDefault(93, k));
    rack.setUnitParameter(0, Channel::kFlutterType, intToParam(1));
    rack.setUnitParameter(0, Channel::kNoiseMode, intToParam(0));
    XjAudioBuffer block(2);
    auto play = [&](int blocks)
    {
        // The counter lives only while the blocks are processed, after the buffer exists. The
        // first blocks after a set-up are counted too, so an allocation on first use also fails
        // the test.
        AllocationCounter counter;
        for (int b = 0; b < blocks; ++b)
        {
            for (int i = 0; i < 32; ++i)
                block.left()[i] = block.right()[i] = 0.25f * float(std::sin(0.05 * double(b * 32 + i)));
            rack.process(block, 1);
        }
        return counter.allocations();
    };
    EXPECT_EQ(play(200), 0);
    // Kept for its address alone: once the type is set again the old unit may be gone, so this
    // pointer may be compared but not dereferenced.
    EffModule* first = rack.getUnit(0);
    EXPECT_TRUE(rack.setUnitType(0, 93));
    EXPECT_NE(rack.getUnit(0), first);
    // The earlier values went to the earlier unit, so the new one is given the defaults again
    // before its noise settings.
    for (int k = 0; k < 14; ++k)
        rack.setUnitParameter(0, k, getEffectParamDefault(93, k));
    rack.setUnitParameter(0, Channel::kNoiseType, intToParam(2));
    rack.setUnitParameter(0, Channel::kNoiseMode, intToParam(4));
    // The file loads on a worker (which may allocate); the blocks that follow play its noise.
    auto* channel = dynamic_cast<Channel*>(rack.getUnit(0));
    ASSERT_NE(channel, nullptr);
    ASSERT_TRUE(waitForLoad(channel->getLoader().record));
    EXPECT_TRUE(channel->getLooper().hasClip());
    EXPECT_EQ(play(400), 0);
    // The slow gate starts its envelope on the audio thread when the input arrives.
    rack.setUnitParameter(0, Channel::kNoiseMode, intToParam(2));
    // The reset follows the mode change and precedes the counted blocks, so that the input's
    // arrival falls inside the count.
    rack.getUnit(0)->reset();
    EXPECT_EQ(play(100), 0);
}

TEST(MurkelChannel, SlowGateNoiseRisesHoldsWhileTheInputLastsThenFollowsTheEnvelopeOut)
{
    ASSERT_TRUE(kNoiseFolderWritten);
    auto unit = quietUnit({{Channel::kNoiseMode, intToParam(2)}, {Channel::kNoiseAmount, 1.0f}});
    unit->setParameter(Channel::kNoiseType, intToParam(2));
    ASSERT_TRUE(waitForLoad(unit->getLoader().record));

    // A faint tone (RMS above 0.0001) from 0.5 s to 3 s opens the gate; the noise is far louder.
    const size_t start = size_t(0.5 * kRate), stop = size_t(3.0 * kRate), frames = size_t(18.0 * kRate);
    std::vector<float> input(frames, 0.0f);
    for (size_t i = start; i < stop; ++i)
        input[i] = 0.001f * float(std::sin(0.1 * double(i)));
    const Stereo out = render(*unit, input, {}, 32);
    // Takes its limits in seconds, unlike the frame-based helper of the same name in the earlier
    // noise test.
    auto rms = [&](double from, double to)
    {
        double sum = 0.0;
        const size_t a = size_t(from * kRate), b = size_t(to * kRate);
        for (size_t i = a; i < b; ++i)
            sum += double(out.left[i]) * double(out.left[i]);
        return std::sqrt(sum / double(b - a));
    };
    // The reference level is taken from 0.2 s after the input starts, well past the 0.08 s rise.
    const double full = rms(0.7, 1.0);
    EXPECT_LT(rms(0.0, 0.49), 1e-6) << "no noise before the input";
    // The tone's own RMS is only 0.001 / sqrt(2), about 0.0007, so a level above 0.01 must be
    // noise.
    EXPECT_GT(full, 0.01);
    EXPECT_LT(rms(0.5, 0.52), 0.6 * full) << "the noise rises over about 0.08 s";
    EXPECT_NEAR(rms(2.6, 2.95), full, 0.15 * full) << "held past the envelope's hold while the input lasts";
    // The input ended at 3 s: the level goes down smoothly with the envelope, not at once.
    const double falling = rms(3.6, 3.9);
    // The two bounds work together: above 0.8 the level would not have started down, and below 0.2
    // it would have been cut off rather than faded 0.6 s after the input ended.
    EXPECT_LT(falling, 0.8 * full);
    EXPECT_GT(falling, 0.2 * full);
    EXPECT_LT(rms(6.0, 6.3), falling);
    EXPECT_LT(rms(17.5, 18.0), 1e-6) << "silent once the envelope has ended";
}

TEST(MurkelChannel, NoiseBeforeTheChainIsLowCutAndNoiseAfterItIsNot)
{
    ASSERT_TRUE(kNoiseFolderWritten);
    // The share of a signal below about 200 Hz, through three one-pole low-passes.
    auto lowShare = [](const std::vector<float>& x, size_t from)
    {
        // The one-pole coefficient for a 200 Hz corner, about 0.026 at 48 kHz. Three in a row fall
        // by about 18 dB per octave, which keeps the noise above the corner from swamping the
        // result.
        const double a = 2.0 * M_PI * 200.0 / kRate;
        double y[3] = {}, low = 0.0, all = 0.0;
        for (size_t i = from; i < x.size(); ++i)
        {
            y[0] += a * (double(x[i]) - y[0]);
            y[1] += a * (y[0] - y[1]);
            y[2] += a * (y[1] - y[2]);
            low += y[2] * y[2];
            all += double(x[i]) * double(x[i]);
        }
        // A ratio of levels, so the stage gain the low cut adds to the pre-chain noise does not
        // affect the comparison. A silent render would give 0 / 0, which fails both checks.
        return std::sqrt(low / all);
    };
    double share[2] = {};
    for (int post : {0, 1})
    {
        // Mode 3 plays the noise into the chain and mode 7 after it; everything else is the same,
        // so the low cut's effect on the noise is the only difference compared.
        auto unit = quietUnit({{Channel::kNoiseMode, intToParam(post != 0 ? 7 : 3)},
                               {Channel::kNoiseAmount, 1.0f},
                               {Channel::kLoCut, 1.0f}});
        unit->setParameter(Channel::kNoiseType, intToParam(2));
        ASSERT_TRUE(waitForLoad(unit->getLoader().record));
        std::vector<float> input(size_t(kRate), 0.0f);
        for (size_t i = 0; i < 64; ++i)
            input[i] = 0.5f;
        // Measuring from frame 24000 leaves out the burst that arms the noise.
        share[post] = lowShare(render(*unit, input, {}, 32).left, 24000);
    }
    // The 4 kHz low cut leaves the pre-chain noise almost nothing below 200 Hz.
    EXPECT_LT(share[0], 0.1 * share[1]);
    // Keeps the ratio check above from resting on a vanishing reference. White noise at 48 kHz
    // scores about 0.07 here: the three low-passes let through the power of some 118 Hz out of
    // 24000, and the root is taken.
    EXPECT_GT(share[1], 0.02);
}
