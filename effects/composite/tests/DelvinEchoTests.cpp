/*
 * Tests the echo unit as a whole and through its inner shifter, echo, reverb, equalizer and
 * compressor. plainEcho builds a unit with a known neutral setting, on which each test adds what
 * it needs. To prove the order of the chain, referenceChain runs the inner units of a second,
 * equally set unit by hand, and the two outputs are compared sample by sample. Other tests read
 * the inner parameters after setting an outer one, find the repeat by correlation, count
 * allocations during switching and key the compressor directly.
 */
#include "effects/composite/BuiltEffectUnits.h"
#include "effects/composite/DelvinEcho.h"
#include "effects/composite/tests/CompositeTestSupport.h"
#include "effects/rack/units/AmbienceUnit.h"
#include "effects/rack/units/EffPitchShiftedEcho.h"
#include "effects/rack/units/ModelWrapperUnits.h"
#include "effects/rack/units/SolidStateBussUnits.h"
#include "effects/rack/units/StudioEqUnits.h"
#include "effects/rack/EffectTypeRegistry.h"
#include "foundation/ChoiceValues.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace
{
// The indexes count up from 0 in this order. Index 7 is skipped, which is why kPitchMix is set by
// hand.
enum
{
    kEchoMix,
    kEchoTime,
    kEchoSync,
    kEchoFeedback,
    kEchoSpread,
    kColors,
    kTaps,
    kPitchMix = 8,
    kPitch,
    kPosition,
    kEchoVerbMix,
    kEchoVerbTime,
    kDuck,
    kMaster
};

// Works in place, so each stage of the reference chain hands its result to the next in the same
// buffer.
void runIn(EffModule& unit, float* const* channels, int frames)
{
    unit.process(channels, channels, frames);
}

/**
    The wet chain run by hand on the inner units of a twin unit, with the pitch shifter at shifterAt
    (-1 for nowhere): echo, reverb crossfaded in, equalizer, at "Mix" 1 and unity "Master".
*/
Stereo referenceChain(EffDelvinEcho& echoUnit, int shifterAt, const std::vector<float>& input)
{
    EffModule* shifter = &echoUnit.getPitchShifter();
    EffModule* echo = &echoUnit.getEcho();
    EffModule* reverb = &echoUnit.getReverb();
    EffModule* eq = &echoUnit.getEqualizer();
    Stereo out{input, input};
    std::vector<float> wetLeft(128), wetRight(128);
    // 1 means echo alone and 0 means reverb output alone. The value moves by a thousandth of the
    // remaining distance per frame, so about 0.37 of the echo share is left after 1000 frames. It
    // has to start at 1 and persist across blocks, or the beginning of the reference would not
    // match the unit.
    float crossfade = 1.0f;
    const float crossfadeTarget = echoUnit.getParameter(kEchoVerbMix) < 0.004f ? 1.0f : 0.0f;
    for (size_t at = 0; at < input.size(); at += 128)
    {
        const int n = int(std::min<size_t>(128, input.size() - at));
        float* block[2] = {out.left.data() + at, out.right.data() + at};
        // With shifterAt at -1 none of the three positions matches, which leaves any shift to the
        // echo's own feedback path.
        if (shifterAt == EffDelvinEcho::kPreEcho) runIn(*shifter, block, n);
        runIn(*echo, block, n);
        if (shifterAt == EffDelvinEcho::kPostEcho) runIn(*shifter, block, n);
        // The reverb gets a copy, because the crossfade also needs the echo signal without it. The
        // copies hold 128 frames, the largest block this loop makes.
        std::copy_n(block[0], n, wetLeft.begin());
        std::copy_n(block[1], n, wetRight.begin());
        float* wet[2] = {wetLeft.data(), wetRight.data()};
        if (crossfadeTarget < 1.0f) runIn(*reverb, wet, n);
        for (int i = 0; i < n; ++i)
        {
            crossfade += (crossfadeTarget - crossfade) * 0.001f;
            block[0][i] = crossfade * block[0][i] + (1.0f - crossfade) * wetLeft[size_t(i)];
            block[1][i] = crossfade * block[1][i] + (1.0f - crossfade) * wetRight[size_t(i)];
        }
        if (shifterAt == EffDelvinEcho::kPostReverb) runIn(*shifter, block, n);
        runIn(*eq, block, n);
        // Without this fixed gain the reference would be off by a factor of 1.4125 and miss the
        // 1e-4 limit.
        for (int i = 0; i < n; ++i)
        {
            block[0][i] *= 1.4125f;
            block[1][i] *= 1.4125f;
        }
    }
    return out;
}

double maxDifference(const std::vector<float>& a, const std::vector<float>& b)
{
    // The length of a sets the loop, so b must be at least as long. Keeping the largest single
    // difference means that one wrong sample is not averaged away.
    double d = 0.0;
    for (size_t i = 0; i < a.size(); ++i)
        d = std::max(d, std::fabs(double(a[i]) - double(b[i])));
    return d;
}

std::vector<float> toneBurst(double hz, size_t frames, size_t length, double amplitude = 0.5)
{
    std::vector<float> x = sine(hz, frames, amplitude);
    // The burst length must not exceed frames. The silence after it leaves later repeats standing
    // alone.
    std::fill(x.begin() + long(length), x.end(), 0.0f);
    return x;
}

/** The echo with its wet path alone at unity level and nothing switched in but what settings add. */
std::unique_ptr<EffDelvinEcho> plainEcho(std::initializer_list<std::pair<int, float>> settings = {})
{
    auto unit = preparedUnit<EffDelvinEcho>({{kEchoMix, 1.0f}, {kMaster, 0.75f}, {kEchoTime, 0.2f}, {kEchoSync, 0.0f},
                                             {kEchoFeedback, 0.0f}, {kEchoSpread, 0.0f}, {kColors, 0.0f}, {kTaps, 0.0f},
                                             {kPitchMix, 0.0f}, {kPitch, 0.5f}, {kPosition, 0.0f}, {kEchoVerbMix, 0.0f},
                                             {kEchoVerbTime, 0.5f}, {kDuck, 0.0f}});
    // Applied after the neutral values, so a caller's setting replaces the one above. preparedUnit
    // has already reset the unit by then, hence the second reset once the last parameter is in
    // place.
    for (const auto& [index, value] : settings)
        unit->setParameter(index, value);
    unit->reset();
    return unit;
}
} // namespace

TEST(DelvinEcho, RegisteredWithItsNameAndMenus)
{
    // Registration comes before the unit is created by its type number, 90. The assertion then
    // stops the test before a null pointer could be used.
    registerBuiltEffectUnits();
    auto unit = std::unique_ptr<EffModule>(createEffectUnit(90));
    ASSERT_NE(unit, nullptr);
    char text[256] = {};
    unit->getEffectName(text);
    EXPECT_STREQ(text, "Delvin Echo");
    getEffectMenuItemText(90, kColors, 12, text);
    EXPECT_STREQ(text, "Fumes");
    getEffectMenuItemText(90, kPosition, 3, text);
    EXPECT_STREQ(text, "Post-Rev");
    EXPECT_EQ(effectTypeAlwaysRebuilt(90), 1);
}

TEST(DelvinEcho, PitchShifterRunsAtItsPositionInTheChain)
{
    // A 300 Hz burst shifted up an octave: the direct sound shows 600 Hz wherever the shifter runs, and
    // stays at 300 Hz with the shift in the echo's feedback path. The whole output matches the chain run
    // by hand with the shifter at its own position only.
    struct Case
    {
        int position;
        int shifterAt;
        double directHz;
    };
    const Case cases[] = {{EffDelvinEcho::kPreEcho, EffDelvinEcho::kPreEcho, 600.0},
                          {EffDelvinEcho::kFeedback, -1, 300.0},
                          {EffDelvinEcho::kPostEcho, EffDelvinEcho::kPostEcho, 600.0},
                          {EffDelvinEcho::kPostReverb, EffDelvinEcho::kPostReverb, 600.0}};
    const std::vector<float> input = toneBurst(300.0, 48000, 4800);
    const auto make = [](int position)
    {
        return plainEcho({{kEchoFeedback, 0.4f}, {kColors, intToParam(8)}, {kPitchMix, 1.0f}, {kPitch, 1.0f},
                          {kPosition, intToParam(position)}, {kEchoVerbMix, 0.5f}, {kEchoVerbTime, 0.3f}});
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.position);
        auto unit = make(c.position);
        const Stereo out = render(*unit, input);
        // "Time" at 0.2 stands for 0.07 x (1.3 / 0.07)^0.2 = 0.126 s, about 6027 frames. The first
        // 4096 frames therefore end before the first repeat is due, and within the burst of 4800,
        // so only the direct sound is measured.
        EXPECT_NEAR(peakFrequency(out.left, 0, 4096), c.directHz, 10.0);
        for (int at : {-1, 0, 2, 3})
        {
            // The twin has the same settings as the unit, so only the place of the shifter differs
            // between the references. The temporary unit lives until the end of this statement,
            // which is enough because the output is returned by value.
            const Stereo reference = referenceChain(*make(c.position), at, input);
            if (at == c.shifterAt)
                EXPECT_LT(maxDifference(out.left, reference.left), 1e-4) << "shifter at " << at;
            else
                EXPECT_GT(maxDifference(out.left, reference.left), 0.05) << "shifter at " << at;
        }
    }
}

TEST(DelvinEcho, RepeatLiesAtTheEchoTimeInFrames)
{
    // "Time" spans 0.07 to 1.3 s exponentially; the tape glides to a new time, so it settles first.
    std::vector<float> noise(2048);
    // A fixed seed gives the same noise on each run. Unsigned overflow wraps by definition, and
    // the 16 bits taken from the middle map to -1 up to just below 1 before scaling.
    unsigned seed = 1;
    for (float& v : noise)
    {
        seed = seed * 1103515245u + 12345u;
        v = 0.3f * (float((seed >> 8) & 0xffff) / 32768.0f - 1.0f);
    }
    for (float time : {0.1f, 0.5f, 0.8f})
    {
        auto unit = plainEcho({{kEchoTime, time}});
        // Set after plainEcho, because choosing a color also writes this inner parameter.
        unit->getEcho().setParameter(7, 0.0f); // no wow
        const double expected = 0.07 * std::pow(1.3 / 0.07, double(time)) * kRate;
        // Three seconds of silence let the glide finish; the output is dropped, and no reset
        // follows that could undo the settling.
        render(*unit, std::vector<float>(size_t(3.0 * kRate), 0.0f));
        // The extra 8000 frames leave room for the whole 2048-frame noise at the expected lag and
        // for lags beyond it.
        std::vector<float> input(size_t(expected) + 8000, 0.0f);
        std::copy(noise.begin(), noise.end(), input.begin());
        const Stereo out = render(*unit, input);
        double best = 0.0;
        size_t lag = 0;
        // The search starts at 1000 to step over the direct sound, which matches at lag 0. The
        // magnitude is compared, so an inverted repeat would be found too.
        for (size_t l = 1000; l + noise.size() < out.left.size(); ++l)
        {
            double sum = 0.0;
            for (size_t i = 0; i < noise.size(); ++i)
                sum += double(noise[i]) * double(out.left[l + i]);
            if (std::fabs(sum) > best) best = std::fabs(sum), lag = l;
        }
        // The tolerance is 12 frames for short times and a thousandth of the time for longer ones.
        // At 0.5 the time is sqrt(0.07 x 1.3) = 0.3017 s, or 14480 frames, which allows about
        // 14.5.
        EXPECT_NEAR(double(lag), expected, std::max(12.0, 0.001 * expected)) << time;
    }
}

TEST(DelvinEcho, ColorsWriteTheirRowsIntoTheEchoAndTheConsoleEqualizer)
{
    struct Case
    {
        float value;
        float echo[4];  // "Drive", "Tone", "Wow", "Lo Cut"
        float eq[14];   // parameters 0 to 13
    };
    // Each row pairs a color with the values it must write. The last two rows use raw values
    // instead of intToParam to reach items beyond the menu.
    const Case cases[] = {
        {intToParam(0), {0.5f, 0.5f, 0.173124f, 0.285f}, {0.5f, 1, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0, 1, 0, 0.07f, 0.635f, 0.5f, 1}},
        {intToParam(5), {0.5f, 1, 0.45f, 0.795f}, {0.725f, 1, 0.485f, 0.735f, 0.78f, 0, 0.40625f, 1, 1, 0, 0.07f, 0.595f, 0.5f, 1}},
        {intToParam(7), {0.5f, 0.795f, 0.66f, 0.565f}, {0.425f, 1, 0.5f, 0.5f, 0.67f, 0.8f, 0.5f, 0.62f, 0.73f, 0, 0.07f, 0.635f, 0.5f, 1}},
        {intToParam(10), {1, 0, 0.695f, 0}, {0.5f, 1, 0.5f, 0.5f, 0.495f, 0.5f, 0.5f, 0.3f, 0, 0, 0.07f, 0.595f, 0.5f, 1}},
        // Items past the menu take "Fumes".
        {0.5f, {0.7f, 0.5f, 0.24f, 0.84f}, {0.615f, 1, 0.5f, 0.5f, 0.5f, 0.65f, 0.5f, 1, 1, 0, 0.07f, 0.595f, 0.5f, 1}},
        {1.0f, {0.7f, 0.5f, 0.24f, 0.84f}, {0.615f, 1, 0.5f, 0.5f, 0.5f, 0.65f, 0.5f, 1, 1, 0, 0.07f, 0.595f, 0.5f, 1}},
    };
    const std::vector<float> noise = [] {
        std::vector<float> x(4096);
        unsigned seed = 7;
        for (float& v : x)
        {
            seed = seed * 1103515245u + 12345u;
            v = 0.2f * (float((seed >> 8) & 0xffff) / 32768.0f - 1.0f);
        }
        return x;
    }();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.value);
        auto unit = plainEcho({{kColors, c.value}});
        // The inner echo indexes for the four values of Case::echo, in the same order.
        const int echoIndexes[4] = {1, 2, 7, 8};
        for (int k = 0; k < 4; ++k)
            EXPECT_FLOAT_EQ(unit->getEcho().getParameter(echoIndexes[k]), c.echo[k]) << k;
        // The console equalizer alone, set from the row, filters noise as the unit's equalizer does.
        BritishDeskEq alone(*StudioTableUnit::tableFor(103));
        alone.setSampleRate(float(kRate));
        for (int j = 0; j < 14; ++j)
            alone.setParameter(j, c.eq[j]);
        alone.reset();
        // Both equalizers start from a reset and get the same noise, so an output difference can
        // only come from their settings. The stored values are compared as well, further down.
        unit->getEqualizer().reset();
        const Stereo expected = render(alone, noise);
        const Stereo got = render(unit->getEqualizer(), noise);
        EXPECT_LT(maxDifference(got.left, expected.left), 1e-6);
        for (int j = 0; j < 14; ++j)
            EXPECT_FLOAT_EQ(unit->getEqualizer().getParameter(j), c.eq[j]) << j;
    }
}

TEST(DelvinEcho, MixZeroPassesTheInputUndelayedAndTheLatencyReportIsZero)
{
    // Feedback, reverb and ducking are turned up so that a leak from the wet path would show. The
    // burst ends at 4800 and a repeat is due near 6027, inside the 9600 frames compared.
    auto unit = plainEcho({{kEchoMix, 0.0f}, {kEchoFeedback, 0.6f}, {kEchoVerbMix, 1.0f}, {kDuck, 0.5f}});
    const std::vector<float> input = toneBurst(440.0, 9600, 4800);
    const Stereo out = render(*unit, input);
    EXPECT_EQ(unit->getLatency(), 0);
    EXPECT_LT(maxDifference(out.left, input), 1e-7);
    EXPECT_EQ(unit->getTailKind(), 2);
}

TEST(DelvinEcho, PitchDuckAndPositionDriveTheirInnerParameters)
{
    struct Case
    {
        int index;
        float x;
        int inner; // 0 shifter, 1 echo, 4 compressor
        int innerIndex;
        float expected;
    };
    // "Pitch" covers -1200 to +1200 cents and is split into the nearest semitone and a remainder.
    // The inner values are (semitones + 12) / 24 and 0.5 + cents / 200: +48 gives 0.5 and 0.74,
    // while +150 gives 2 semitones, 14 / 24, and -50 cents, 0.25. At position 1 the echo's
    // parameter 13 takes the "Pitch Mix" value, and at the other positions tested it is 0.
    const Case cases[] = {
        {kPitch, 0.5f, 0, 1, 0.5f},          {kPitch, 0.5f, 0, 2, 0.5f},
        {kPitch, 0.0f, 0, 1, 0.0f},          {kPitch, 1.0f, 0, 1, 1.0f},
        {kPitch, 1.0f, 0, 2, 0.5f},          {kPitch, 0.52f, 0, 1, 0.5f}, // +48 cents: 0 semitones, +48
        {kPitch, 0.52f, 0, 2, 0.74f},        {kPitch, 0.5625f, 0, 1, 14.0f / 24.0f}, // +150: 2 semitones, -50
        {kPitch, 0.5625f, 0, 2, 0.25f},        {kDuck, 0.5f, 4, 6, 0.6f},
        {kDuck, 0.5f, 4, 1, 0.5f},           {kPosition, intToParam(1), 1, 13, 0.4f},
        {kPosition, intToParam(2), 1, 13, 0.0f}, {kPosition, intToParam(5), 1, 13, 0.0f},
    };
    for (const Case& c : cases)
    {
        // The pitch mix is set first, so selecting the feedback position has to pick up a value
        // stored earlier.
        auto unit = plainEcho({{kPitchMix, 0.4f}});
        unit->setParameter(c.index, c.x);
        EXPECT_NEAR(unit->innerUnit(c.inner)->getParameter(c.innerIndex), c.expected, 1e-6)
            << c.index << " at " << c.x << " inner " << c.innerIndex;
    }
    auto unit = plainEcho();
    char text[256] = {};
    unit->getParameterDisplay(kEchoSpread, text, 0.0f);
    EXPECT_STREQ(text, "MONO");
    unit->getParameterDisplay(kEchoVerbMix, text, 0.0f);
    EXPECT_STREQ(text, "OFF");
    unit->setParameter(kPitch, 0.0f);
    // The passed 0.7 would read as +480 cents, so the expected -1200 can only come from the stored
    // 0.
    unit->getParameterDisplay(kPitch, text, 0.7f); // the stored value is shown
    EXPECT_STREQ(text, "-1200");
    unit->getParameterLabel(kPitch, text);
    EXPECT_STREQ(text, "cents");
    unit->setParameter(kDuck, 0.0f);
    EXPECT_FALSE(unit->isDuckOn());
}

TEST(DelvinEcho, ReselectionWhileAudioRunsAllocatesNothing)
{
    auto unit = plainEcho({{kEchoVerbMix, 0.5f}, {kDuck, 0.5f}, {kPitchMix, 0.5f}});
    // Each entry holds an index and its off and on values. One unit serves the whole list, and the
    // eight flips end on the off value, so an entry leaves its first value behind: later rows run
    // with the position at intToParam(1).
    const std::pair<int, std::pair<float, float>> switches[] = {{kColors, {0.0f, intToParam(5)}},
                                                                {kPosition, {0.0f, intToParam(3)}},
                                                                {kPosition, {intToParam(1), intToParam(2)}},
                                                                {kEchoVerbMix, {0.0f, 0.7f}},
                                                                {kDuck, {0.0f, 0.5f}},
                                                                {kPitchMix, {0.0f, 1.0f}},
                                                                {kTaps, {0.0f, 1.0f}}};
    for (const auto& [index, values] : switches)
        EXPECT_EQ(allocationsWhileSwitching(*unit, index, values.first, values.second), 0) << index;
}

// The ducking compressor listens to the key it is handed, not to the signal it shapes: a loud
// signal with a silent key passes at its make-up gain, and the same signal keyed by a loud dry
// input is pulled down.
TEST(DelvinEcho, DuckingCompressorFollowsTheDryKey)
{
    auto unit = preparedUnit<EffDelvinEcho>({{kDuck, 0.5f}});
    auto gainWithKey = [&](float keyLevel) {
        EffModule& compressor = unit->getCompressor();
        // The compressor is reset for each key level, so gain reduction left from one run cannot
        // carry into the next.
        compressor.reset();
        const size_t frames = size_t(kRate);
        std::vector<float> signal = sine(997.0, frames, 0.5);
        // The signal is processed in place, so a copy is kept as the reference for the gain.
        const std::vector<float> original = signal;
        std::vector<float> right = signal;
        std::vector<float> key = sine(997.0, frames, keyLevel);
        std::vector<float> keyRight = key;
        // The fixed block of 128 fits because 48000 frames are exactly 375 blocks; another length
        // could run past the buffers.
        for (size_t at = 0; at < frames; at += 128)
        {
            float* io[2] = {signal.data() + at, right.data() + at};
            float* keys[2] = {key.data() + at, keyRight.data() + at};
            compressor.processKeyed(io, io, keys, 128);
        }
        // Only the second half is measured, which leaves the compressor half a second to settle.
        // The ratio of the two amplitudes at 997 Hz is the gain in decibels.
        return decibels(toneAmplitude(signal, frames / 2, frames, 997.0) /
                        toneAmplitude(original, frames / 2, frames, 997.0));
    };
    const double silentKey = gainWithKey(0.0f);
    const double quietKey = gainWithKey(0.001f);
    const double loudKey = gainWithKey(0.5f);
    // Silent and very quiet keys must give the same gain within 0.1 dB, which shows that the loud
    // signal itself does not trigger the compressor. The loud key then has to pull the gain at
    // least 3 dB lower.
    EXPECT_NEAR(silentKey, quietKey, 0.1);
    EXPECT_LT(loudKey, silentKey - 3.0);
}
