/*
 * Checks two composite effects, a channel strip and a reverb, mostly by rebuilding them by hand. A
 * test renders a signal through the composite, then through separate units holding the same inner
 * values, and compares the two outputs sample by sample. The helpers make this possible: units are
 * settled and reset before use, inner units are copied through the registry, and the reference is
 * delayed by the strip's latency where needed. Other tests read counters, fade values and inner
 * parameters to check switching, menu rows and clamping. The units must be registered before the
 * registry can build them.
 */
#include "effects/composite/AerinUnits.h"
#include "effects/composite/BuiltEffectUnits.h"
#include "effects/composite/tests/CompositeTestSupport.h"
#include "effects/rack/EffectTypeRegistry.h"
#include "foundation/ChoiceValues.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
// Strip parameters.
constexpr int kInput = 0, kLowCut = 1, kLow = 2, kMid = 3, kHigh = 4, kGain = 5, kLimiter = 7;
// The strip's index 6 has no constant here: its kind is 3, the one entry of that kind, and no test
// sets it.
constexpr int kEnhancerMode = 8, kEnhancerAmount = 9, kTapeMode = 10, kSaturation = 11, kOutput = 12;
// Reverb parameters.
constexpr int kMix = 0, kAmount = 4, kTrails = 5, kColors = 6;

using Settings = std::initializer_list<std::pair<int, float>>;

/** Runs silence through the unit, long enough for every ramp and smoother to settle, then resets it. */
void settle(EffModule& unit)
{
    // 16384 frames are 128 blocks of 128. The reset afterwards clears what the silence left
    // behind, so a unit and its hand-built reference start alike.
    render(unit, std::vector<float>(16384, 0.0f));
    unit.reset();
}

/** A unit of type Unit at rate with the registered families, its parameters set after those of base, settled.
 */
template <class Unit> std::unique_ptr<Unit> aerin(Settings base, Settings settings, double rate = kRate)
{
    // Settings is an initializer_list, which only views its values. They live until the call ends,
    // so the lists must be used up here and not kept.
    registerBuiltEffectUnits();
    auto unit = std::make_unique<Unit>();
    unit->setTempo(120.0f);
    unit->setSampleRate(float(rate));
    // The second list is applied after the first, so a test can override a base value, or name one
    // parameter twice to go from one value to another.
    for (const auto& list : {base, settings})
        for (const auto& [index, value] : list)
            unit->setParameter(index, value);
    settle(*unit);
    return unit;
}

/** The strip with every switched stage off and the tape "Off", then settings. */
std::unique_ptr<EffAerinChannel> bareStrip(Settings settings = {}, double rate = kRate)
{
    return aerin<EffAerinChannel>(
        {{kLowCut, 0.0f}, {kLimiter, 0.0f}, {kEnhancerMode, 0.0f}, {kTapeMode, 0.0f}}, settings, rate);
}

/** A new unit of the inner unit's type, built through the registry, holding the inner unit's values (then
    those of changes), settled. */
std::unique_ptr<EffModule> copyOf(const EffModule& inner, int type, double rate = kRate,
                                  Settings changes = {})
{
    // Built by type number because the inner unit is seen only as an EffModule. Copying all its
    // values also picks up settings that no knob of the composite reaches.
    std::unique_ptr<EffModule> unit(createEffectUnit(type));
    unit->setSampleRate(float(rate));
    for (int k = 0; k < unit->getNumParams(); ++k)
        unit->setParameter(k, inner.getParameter(k));
    for (const auto& [index, value] : changes)
        unit->setParameter(index, value);
    settle(*unit);
    return unit;
}

/** A pair through the units one after the other, in 128-frame blocks. */
Stereo throughChain(const std::vector<EffModule*>& units, Stereo pair)
{
    // A unit renders the whole signal before the next one starts. The units keep their state
    // between calls, so a second call continues where the first stopped; tests that need a fresh
    // start build new copies.
    for (EffModule* unit : units)
        pair = render(*unit, pair.left, pair.right);
    return pair;
}

Stereo throughChain(const std::vector<EffModule*>& units, const std::vector<float>& x)
{
    return throughChain(units, Stereo{x, x});
}

/** x delayed by frames and scaled by gain. */
std::vector<float> delayed(const std::vector<float>& x, size_t frames, double gain = 1.0)
{
    // The result keeps the input's length: the first frames are zero and the last ones of x drop
    // off. A delay as long as the signal or longer gives only zeros.
    std::vector<float> y(x.size(), 0.0f);
    for (size_t i = frames; i < x.size(); ++i)
        y[i] = float(gain * double(x[i - frames]));
    return y;
}

// Walks the length of a, so b must be at least as long.
double largestDifference(const std::vector<float>& a, const std::vector<float>& b)
{
    double worst = 0.0;
    for (size_t i = 0; i < a.size(); ++i)
        worst = std::max(worst, std::fabs(double(a[i]) - double(b[i])));
    return worst;
}

// The tests scale their tolerances by this: 1e-4 of the peak lies 80 dB below it, whatever the
// gain of the chain.
double peak(const std::vector<float>& x)
{
    return std::fabs(double(x[peakIndex(x)]));
}

/** The level in dB at hz of an impulse response, by a direct DFT in double precision. */
double responseDb(const std::vector<float>& h, double hz)
{
    // Evaluates a single frequency, which need not fall on an FFT bin. The phase uses kRate, so
    // the response must have been rendered at that rate.
    std::complex<double> sum = 0.0;
    for (size_t i = 0; i < h.size(); ++i)
        sum += double(h[i]) * std::polar(1.0, -2.0 * M_PI * hz * double(i) / kRate);
    return decibels(std::abs(sum));
}

/** Noise, the same every run. */
std::vector<float> noise(size_t frames, double amplitude)
{
    std::vector<float> x(frames);
    // A linear congruential generator that relies on unsigned wrap-around at 32 bits. The upper 24
    // bits are scaled to -1 up to just below 1: the first state is 87628868, which gives 342300
    // after the shift and -0.9592 before the amplitude is applied.
    uint32_t state = 12345u;
    for (float& v : x)
    {
        state = state * 1664525u + 1013904223u;
        v = float(amplitude * (double(state >> 8) / double(1u << 24) * 2.0 - 1.0));
    }
    return x;
}
} // namespace

//==============================================================================
TEST(AerinChannel, RegisteredWithItsNameParametersAndMenus)
{
    registerBuiltEffectUnits();
    std::unique_ptr<EffModule> unit(createEffectUnit(87));
    ASSERT_NE(unit, nullptr);
    char text[64] = {};
    unit->getEffectName(text);
    EXPECT_STREQ(text, "Aerin Channel");
    EXPECT_EQ(getEffectParamCount(87), 13);
    // In parameter order. The entries of kind 1 are the two menus checked below, at 8 and 10; kind
    // 2 marks the low cut and limiter switches.
    const int kinds[13] = {0, 2, 0, 0, 0, 0, 3, 2, 1, 0, 1, 0, 0};
    for (int k = 0; k < 13; ++k)
        EXPECT_EQ(getEffectParamKind(87, k), kinds[k]) << k;
    EXPECT_FLOAT_EQ(getEffectParamDefault(87, kOutput), 0.75f);
    // The empty string at the end of a list checks that asking one past the last item gives empty
    // text.
    const std::vector<std::pair<int, std::vector<std::string>>> menus = {
        {kEnhancerMode, {"Off", "A", "B", ""}}, {kTapeMode, {"Off", "7.5 ips", "15 ips", "30 ips", ""}}};
    for (const auto& [k, items] : menus)
        for (size_t j = 0; j < items.size(); ++j)
        {
            getEffectMenuItemText(87, k, int(j), text);
            EXPECT_EQ(text, items[j]) << k << " " << j;
        }
}

TEST(AerinChannel, EqualiserKnobsShapeTheResponseExactlyAsTheInnerEqualiserAlone)
{
    struct Case
    {
        float input, low, mid, high, gain, output;
        // The factor expected on the equaliser's output. A fader at 0.5 gives 1.777769 * 0.25,
        // about 0.444.
        double outputGain; // the fader taper: 1.777769 x^2 up to 0.75 (unity), 3 at 1
    };
    const Case cases[] = {
        {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.75f, 1.0},
        {0.5f, 1.0f, 0.5f, 0.0f, 0.5f, 0.75f, 1.0},
        {0.7f, 0.0f, 0.9f, 1.0f, 0.3f, 1.0f, 3.0},
        {0.2f, 0.8f, 0.1f, 0.6f, 0.9f, 0.5f, 1.777769 * 0.25},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << c.input << " " << c.low << " " << c.mid << " " << c.high << " " << c.gain);
        // Starts from the bare strip, so the equaliser, the output fader and the delay are all
        // that shape the signal.
        auto strip = bareStrip({{kInput, c.input},
                                {kLow, c.low},
                                {kMid, c.mid},
                                {kHigh, c.high},
                                {kGain, c.gain},
                                {kOutput, c.output}});
        // The knobs are the equaliser's "Input", "Gain Lo", "Gain Mid 2", "Gain Hi" and "Output".
        auto eq = copyOf(*strip->innerUnit(EffAerinChannel::kEqualiser), 101, kRate,
                         {{0, c.input}, {1, c.low}, {3, c.mid}, {4, c.high}, {5, c.gain}});

        // The impulse starts at frame 100, which leaves silence in front of it where output that
        // comes too early would show up.
        const std::vector<float> x = impulseAt(4096, 100);
        const Stereo out = render(*strip, x);
        const Stereo alone = render(*eq, x);
        // The tape stage's latency delays the chain.
        EXPECT_EQ(strip->getLatency(), 4);
        // Even with the tape "Off" the strip delays by four frames, so the equaliser's own output
        // is shifted and scaled before the comparison.
        const std::vector<float> expected = delayed(alone.left, 4, c.outputGain);
        EXPECT_LT(largestDifference(out.left, expected), 1e-4 * peak(expected));
        EXPECT_LT(largestDifference(out.right, delayed(alone.right, 4, c.outputGain)), 1e-4 * peak(expected));
    }

    // The knobs reach the equaliser: "Lo" and "Hi" at their ends move the response by many dB.
    auto lowUp = bareStrip({{kLow, 1.0f}, {kHigh, 0.0f}});
    // Both shelves are turned the opposite way from the first strip, so one pair of renders shows
    // a rise at 60 Hz and a fall at 12 kHz.
    auto lowDown = bareStrip({{kLow, 0.0f}, {kHigh, 1.0f}});
    const std::vector<float> x = impulseAt(8192, 0);
    const Stereo up = render(*lowUp, x), down = render(*lowDown, x);
    EXPECT_GT(responseDb(up.left, 60.0) - responseDb(down.left, 60.0), 6.0);
    EXPECT_LT(responseDb(up.left, 12000.0) - responseDb(down.left, 12000.0), -6.0);
}

TEST(AerinChannel, LowCutRunsBothEqualisersBeforeTheConsoleEqualiser)
{
    // The two strips differ in the low cut alone, so any difference between their responses comes
    // from that switch.
    auto on = bareStrip({{kLowCut, 1.0f}});
    auto off = bareStrip();
    ASSERT_TRUE(on->isLowCutOn());
    auto shelves = copyOf(*on->innerUnit(EffAerinChannel::kLowCutShelves), 41);
    auto filter = copyOf(*on->innerUnit(EffAerinChannel::kLowCutFilter), 7);
    auto eq = copyOf(*on->innerUnit(EffAerinChannel::kEqualiser), 101);

    // Longer than in the equaliser test, because a filter acting around 30 Hz rings for many more
    // frames than one at higher frequencies.
    const std::vector<float> x = impulseAt(16384, 0);
    const Stereo cut = render(*on, x), plain = render(*off, x);
    // The reference puts the shelves and the filter in front of the equaliser and adds the tape's
    // four frames afterwards.
    const Stereo reference = throughChain({shelves.get(), filter.get(), eq.get()}, x);
    const std::vector<float> expected = delayed(reference.left, 4);
    EXPECT_LT(largestDifference(cut.left, expected), 1e-4 * peak(expected));

    // The cut shows in the response: deep at 30 Hz, little at 3 kHz.
    EXPECT_LT(responseDb(cut.left, 30.0) - responseDb(plain.left, 30.0), -6.0);
    // The 1.5 dB margin allows for the little that the cut still does well above its range.
    EXPECT_NEAR(responseDb(cut.left, 3000.0) - responseDb(plain.left, 3000.0), 0.0, 1.5);
}

TEST(AerinChannel, LimiterThenEnhancerRunInThatOrderWhenSwitchedOn)
{
    auto strip =
        bareStrip({{kLimiter, 1.0f}, {kEnhancerMode, intToParam(2)}, {kEnhancerAmount, 0.8f}, {kLow, 0.8f}});
    ASSERT_TRUE(strip->isLimiterOn() && strip->isEnhancerOn());
    auto eq = copyOf(*strip->innerUnit(EffAerinChannel::kEqualiser), 101);
    auto limiter = copyOf(*strip->innerUnit(EffAerinChannel::kLimiter), 2);
    auto enhancer = copyOf(*strip->innerUnit(EffAerinChannel::kEnhancer), 68);
    // A second set of copies for the swapped order. The first set carries envelope and filter
    // state after its render, which would blur the comparison.
    auto limiterB = copyOf(*strip->innerUnit(EffAerinChannel::kLimiter), 2);
    auto enhancerB = copyOf(*strip->innerUnit(EffAerinChannel::kEnhancer), 68);
    auto eqB = copyOf(*strip->innerUnit(EffAerinChannel::kEqualiser), 101);

    // The noise is loud, with peaks near 0.8, to give the limiter and the enhancer something to
    // react to; the swapped order shows only if they do.
    const std::vector<float> x = noise(24000, 0.8);
    const Stereo out = render(*strip, x);
    const std::vector<float> inOrder =
        delayed(throughChain({eq.get(), limiter.get(), enhancer.get()}, x).left, 4);
    const std::vector<float> swapped =
        delayed(throughChain({eqB.get(), enhancerB.get(), limiterB.get()}, x).left, 4);
    EXPECT_LT(largestDifference(out.left, inOrder), 1e-4 * peak(inOrder));
    // The swapped order must miss by over a hundred times the tolerance of the line above. Without
    // this, the first check could pass with settings where order makes no difference.
    EXPECT_GT(largestDifference(out.left, swapped), 1e-2 * peak(inOrder));

    // The limiter switch alone: tones 6 dB apart and beyond full scale come out at one level below it.
    auto settledPeak = [](bool limiterOn, double amplitude)
    {
        auto strip = bareStrip({{kLimiter, limiterOn ? 1.0f : 0.0f}});
        const std::vector<float> out = render(*strip, sine(1000.0, 24000, amplitude)).left;
        return std::fabs(double(out[peakIndex(out, 12000)]));
    };
    // Amplitudes 4 and 2 are 20 * log10(2) = 6.02 dB apart. With the limiter on that distance must
    // vanish; with it off, it must remain.
    EXPECT_NEAR(decibels(settledPeak(true, 4.0) / settledPeak(true, 2.0)), 0.0, 0.1);
    EXPECT_LT(settledPeak(true, 4.0), 1.0);
    EXPECT_NEAR(decibels(settledPeak(false, 4.0) / settledPeak(false, 2.0)), 6.02, 0.5);
}

TEST(AerinChannel, TapeModeCrossfadesWithAThousandSampleTimeConstant)
{
    auto strip = bareStrip();
    // One block of 128 frames, so a call of render() counts as one block in getTapeBlocks().
    const std::vector<float> x = noise(128, 0.3);
    auto run = [&](int blocks)
    {
        for (int b = 0; b < blocks; ++b)
            render(*strip, x);
    };
    run(4);
    // Zero here also shows that the silence rendered while settling did not run the tape stage.
    EXPECT_EQ(strip->getTapeBlocks(), 0);
    strip->setParameter(kTapeMode, intToParam(2));
    // Eight blocks are 1024 frames. The fade starts at 1, the chain's side, and 0.999^1024 leaves
    // it near 0.359.
    run(8);
    // Each frame the fade moves a thousandth of the way to the tape's side.
    EXPECT_NEAR(strip->getTapeFade(), std::pow(0.999, 1024.0), 1e-4);
    EXPECT_EQ(strip->getTapeBlocks(), 8);
    // Forty blocks, or 5120 frames, have now passed with the tape on, which brings the fade down
    // to about 0.006.
    run(32);
    const double from = strip->getTapeFade();
    const long before = strip->getTapeBlocks();
    strip->setParameter(kTapeMode, 0.0f);
    run(60);
    // Back to "Off": the tape stage runs until the fade passes 0.99, then no more.
    const double frames = std::log(0.01 / (1.0 - from)) / std::log(0.999);
    // On the way back the distance to 1 shrinks by 0.999 a frame. From a fade of 0.006 it takes
    // about 4597 frames to fall to 0.01, which is 35.9 blocks and rounds up to 36 of the 60
    // rendered. One block of slack covers where in a block the limit is checked.
    EXPECT_NEAR(double(strip->getTapeBlocks() - before), std::ceil(frames / 128.0), 1.0);
    EXPECT_GT(strip->getTapeFade(), 0.99f);
}

TEST(AerinChannel, TapeModePicksTheSpeedAndModesPastTheMenuTakeTheLastSpeed)
{
    struct Case
    {
        float mode;
        float speed; // the tape stage's "Speed": "30" 0, "15" 0.02, "7.5" 0.04
        // 0 is the tape's side of the crossfade, so modes past the menu must still keep the tape
        // on.
        float fadeTarget;
    };
    // The last three cases lie past the menu's four items; they must give the same speed as item
    // 3, "30 ips".
    const Case cases[] = {
        {intToParam(1), 0.04f, 0.0f}, {intToParam(2), 0.02f, 0.0f}, {intToParam(3), 0.0f, 0.0f},
        {intToParam(4), 0.0f, 0.0f},  {0.5f, 0.0f, 0.0f},           {1.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mode);
        // Mode 1 comes first and sets "Speed" to 0.04. A later mode that failed to write its own
        // speed would leave that value and be caught.
        auto strip = bareStrip({{kTapeMode, intToParam(1)}, {kTapeMode, c.mode}});
        EXPECT_FLOAT_EQ(strip->innerUnit(EffAerinChannel::kTape)->getParameter(2), c.speed);
        EXPECT_EQ(strip->getTapeFadeTarget(), c.fadeTarget);
    }
    auto strip = bareStrip({{kSaturation, 1.0f}});
    // "Saturation" is scaled on its way in: its full range reaches 0.625 of the tape stage's
    // parameter 1.
    EXPECT_FLOAT_EQ(strip->innerUnit(EffAerinChannel::kTape)->getParameter(1), 0.625f);
}

TEST(AerinChannel, TapeFadeIsAlignedAndTheReportedLatencyIsWhereAnImpulseComesOut)
{
    struct Case
    {
        double rate;
        float tapeMode;
        float lowCut;
    };
    // The rates run from 8 kHz to 192 kHz because the latency is read from the tape stage at the
    // rate in use, not taken as a fixed four frames.
    const Case cases[] = {{44100.0, 0.0f, 0.0f},          {48000.0, intToParam(3), 1.0f},
                          {96000.0, intToParam(1), 0.0f}, {8000.0, 0.0f, 1.0f},
                          {192000.0, 0.0f, 1.0f},         {22050.0, intToParam(2), 0.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, tape " << c.tapeMode << ", low cut " << c.lowCut);
        auto strip = bareStrip({{kTapeMode, c.tapeMode}, {kLowCut, c.lowCut}, {kSaturation, 0.0f}}, c.rate);
        const bool tapeOn = c.tapeMode > 0.0f;
        std::vector<std::unique_ptr<EffModule>> units;
        if (c.lowCut > 0.0f)
        {
            units.push_back(copyOf(*strip->innerUnit(EffAerinChannel::kLowCutShelves), 41, c.rate));
            units.push_back(copyOf(*strip->innerUnit(EffAerinChannel::kLowCutFilter), 7, c.rate));
        }
        units.push_back(copyOf(*strip->innerUnit(EffAerinChannel::kEqualiser), 101, c.rate));
        // The tape joins the reference only when it is heard. In the other cases just its latency
        // matters, and that is added as a plain delay below.
        if (tapeOn) units.push_back(copyOf(*strip->innerUnit(EffAerinChannel::kTape), 69, c.rate));
        std::vector<EffModule*> chain;
        for (auto& unit : units)
            chain.push_back(unit.get());

        // Two seconds of silence let the fade settle (the units beside it hear the same).
        const std::vector<float> silence(size_t(c.rate / 64.0) * 128, 0.0f);
        render(*strip, silence);
        // The result is dropped; the call is there for the state it leaves in the units, so strip
        // and reference meet the impulse with the same past.
        throughChain(chain, silence);
        std::vector<float> x = impulseAt(8192, 0);
        // With the impulse in frame 0, the index of the output's peak is the delay itself.
        x[0] = 0.25f;
        const Stereo out = render(*strip, x);
        const Stereo reference = throughChain(chain, x);
        // The tape's side comes out as the tape stage makes it; the chain's own signal waits for it.
        const std::vector<float> expected =
            tapeOn ? reference.left : delayed(reference.left, size_t(strip->getLatency()));
        EXPECT_LT(largestDifference(out.left, expected), 1e-4 * peak(expected));
        EXPECT_EQ(strip->getLatency(), strip->innerUnit(EffAerinChannel::kTape)->getLatency());
        // The peak position is checked only with the tape off, where the strip's signal is a pure
        // delay of the chain's output.
        if (!tapeOn)
        {
            EXPECT_EQ(long(peakIndex(out.left)), strip->getLatency());
        }
    }
}

TEST(AerinChannel, SwitchingStagesNeverAllocates)
{
    for (int index : {kLowCut, kLimiter, kEnhancerMode, kTapeMode})
    {
        // A new strip for each stage, so memory set aside by one switch cannot hide an allocation
        // in the next. An allocation on the audio thread can block and cause a dropout.
        auto strip = bareStrip();
        EXPECT_EQ(allocationsWhileSwitching(*strip, index, 0.0f, intToParam(2)), 0) << index;
    }
}

//==============================================================================
TEST(AerinVerb, RegisteredWithItsNameParametersAndColors)
{
    registerBuiltEffectUnits();
    std::unique_ptr<EffModule> unit(createEffectUnit(88));
    ASSERT_NE(unit, nullptr);
    char text[64] = {};
    unit->getEffectName(text);
    EXPECT_STREQ(text, "Aerin Verb");
    EXPECT_EQ(getEffectParamCount(88), 7);
    EXPECT_EQ(getEffectParamKind(88, kColors), 1);
    EXPECT_EQ(effectTypeHasHeaderSlider(88), 1);
    // Five names and then an empty text for index 5, the first one past the menu.
    const char* colors[] = {"Airy", "Distant", "Clean", "Warm", "Dark", ""};
    for (int j = 0; j < 6; ++j)
    {
        getEffectMenuItemText(88, kColors, j, text);
        EXPECT_STREQ(text, colors[j]) << j;
    }
}

TEST(AerinVerb, SendPathIsAddedBackAtTheAmountLevelBeforeTheMainPath)
{
    // The amounts give levels of 0, about 0.157 and about 0.522. The first lies under the 0.01
    // limit and so covers the case where the send path is skipped.
    for (float amount : {0.0f, 0.3f, 1.0f})
    {
        SCOPED_TRACE(amount);
        const Settings settings = {
            {kMix, 1.0f}, {kAmount, amount}, {kTrails, 0.3f}, {kColors, intToParam(1)}};
        auto verb = aerin<EffAerinVerb>({}, settings);
        // A twin's inner units, run by hand: the send path on 1.4962 x the input, added at 0.522353 x
        // "Amount" to 0.5721 x the input, then the main path.
        auto twin = aerin<EffAerinVerb>({}, settings);
        // The 0.01 limit used below corresponds to an "Amount" of about 0.019.
        const double level = 0.522353 * double(amount);
        EXPECT_NEAR(verb->getSendLevel(), level, 1e-6);

        const std::vector<float> x = noise(12800, 0.3);
        // Taken after settling, which may already have counted send blocks, so the last check
        // looks at this render alone.
        const long sendBlocks = verb->getSendBlocks();
        const Stereo out = render(*verb, x);
        Stereo send{x, x}, main{x, x};
        for (auto* channel : {&send.left, &send.right})
            for (float& v : *channel)
                v *= 1.4962f;
        // When the send is skipped its signal stays the scaled input, but the level of 0 then
        // removes it from the sum.
        if (level >= 0.01)
            send = throughChain({twin->innerUnit(EffAerinVerb::kPitchShifter),
                                 twin->innerUnit(EffAerinVerb::kEcho), twin->innerUnit(EffAerinVerb::kTape)},
                                send);
        for (size_t i = 0; i < x.size(); ++i)
        {
            main.left[i] = float(level) * send.left[i] + 0.5721f * x[i];
            main.right[i] = float(level) * send.right[i] + 0.5721f * x[i];
        }
        // Since "Mix" is 1, no dry signal is added and the result can be compared with the verb's
        // output directly.
        main = throughChain({twin->innerUnit(EffAerinVerb::kChorus), twin->innerUnit(EffAerinVerb::kReverb),
                             twin->innerUnit(EffAerinVerb::kEqualiser),
                             twin->innerUnit(EffAerinVerb::kCompressor)},
                            main);
        EXPECT_LT(largestDifference(out.left, main.left), 1e-4 * peak(main.left));
        EXPECT_EQ(verb->getSendBlocks() > sendBlocks, level >= 0.01);
    }
}

TEST(AerinVerb, MixZeroGivesTheInputUndelayedAndLeavesTheTailFlag)
{
    auto verb = aerin<EffAerinVerb>({}, {});
    unsigned char* flag = verb->getTailFlag();
    ASSERT_NE(flag, nullptr);
    *flag = 0;
    // The flag was cleared by hand just before, so a value of 1 after this call could only come
    // from setting "Mix" to 0.
    verb->setParameter(kMix, 0.0f);
    EXPECT_EQ(*flag, 0);
    // Gives the mix ramp time to reach 0; the comparison below asks for an exact match and would
    // fail on a ramp still moving.
    settle(*verb);
    const std::vector<float> x = noise(4096, 0.5);
    const Stereo out = render(*verb, x);
    EXPECT_EQ(verb->getLatency(), 0);
    EXPECT_EQ(largestDifference(out.left, x), 0.0);
    // Any audible amount of wet signal has to raise the flag again; 0.01 stands for a small one.
    verb->setParameter(kMix, 0.01f);
    EXPECT_EQ(*flag, 1);
}

TEST(AerinVerb, ColorsWriteTheirRowAndValuesPastTheRowsTakeTheLast)
{
    struct Case
    {
        float colors;
        // The row in use after clamping. Rows 0 to 4 have names in the menu, rows 5 to 7 do not,
        // and index 9 ends at 7.
        int row;
        float drive, speed; // echo "Drive", tape "Speed"; rows past the menu write -1, kept at 0 by the units
    };
    const Case cases[] = {
        {intToParam(0), 0, 0.68f, 0.0f}, {intToParam(1), 1, 0.505f, 0.04f}, {intToParam(4), 4, 0.78f, 0.04f},
        {intToParam(5), 5, 0.0f, 0.0f},  {intToParam(9), 7, 0.0f, 0.0f},    {1.0f, 7, 0.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.colors);
        // Row 4 goes in first and leaves "Drive" at 0.78 and "Speed" at 0.04, so the zeros
        // expected from the later rows show that those rows were really written.
        auto verb = aerin<EffAerinVerb>({}, {{kColors, intToParam(4)}, {kColors, c.colors}});
        EXPECT_EQ(verb->getColor(), c.row);
        EXPECT_FLOAT_EQ(verb->innerUnit(EffAerinVerb::kEcho)->getParameter(1), c.drive);
        EXPECT_FLOAT_EQ(verb->innerUnit(EffAerinVerb::kTape)->getParameter(2), c.speed);
    }
}

TEST(AerinVerb, TrailsSetTheTailKindAndAmountShowsOffAtItsMinimum)
{
    // 0.5 is the edge and still counts as the short kind; 0.51 is the first step past it.
    auto verb = aerin<EffAerinVerb>({}, {{kTrails, 0.5f}});
    EXPECT_EQ(verb->getTailKind(), 1);
    verb->setParameter(kTrails, 0.51f);
    EXPECT_EQ(verb->getTailKind(), 2);

    char text[64] = {}, label[64] = {};
    // As a percentage this would read 0.30; near the minimum the text turns to "OFF" and the label
    // has to go empty with it, or the display would read "OFF %".
    verb->setParameter(kAmount, 0.003f);
    verb->getParameterDisplay(kAmount, text, EffModule::kShowCurrentValue);
    verb->getParameterLabel(kAmount, label);
    EXPECT_STREQ(text, "OFF");
    EXPECT_STREQ(label, "");
    verb->setParameter(kAmount, 0.25f);
    verb->getParameterDisplay(kAmount, text, EffModule::kShowCurrentValue);
    verb->getParameterLabel(kAmount, label);
    EXPECT_STREQ(text, "25.00");
    EXPECT_STREQ(label, "%");
}
