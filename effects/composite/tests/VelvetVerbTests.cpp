#include "effects/composite/DizurezezUnits.h"
#include "effects/composite/VelvetVerb.h"
#include "effects/composite/tests/CompositeTestSupport.h"
#include "effects/rack/EffectTypeRegistry.h"
#include "foundation/ChoiceValues.h"

#include <gtest/gtest.h>

namespace
{
constexpr int kType = 10, kTime = 9;

/** A velvet reverb at 48 kHz (its parameters start at their registry defaults), then settings. */
std::unique_ptr<EffVelvetVerb> velvet(std::initializer_list<std::pair<int, float>> settings = {})
{
    auto unit = std::make_unique<EffVelvetVerb>();
    unit->setTempo(120.0f);
    unit->setSampleRate(float(kRate));
    unit->reset();
    for (const auto& [index, value] : settings)
        unit->setParameter(index, value);
    return unit;
}

/** The network reverb's decay time in seconds for a "Time" value: 0.1 s to 20 s, exponential. */
double networkDecaySeconds(double time)
{
    return 0.1 * std::pow(200.0, time);
}

double correlation(const std::vector<float>& a, const std::vector<float>& b, size_t from)
{
    double ab = 0.0, aa = 0.0, bb = 0.0;
    for (size_t i = from; i < a.size(); ++i)
    {
        ab += double(a[i]) * double(b[i]);
        aa += double(a[i]) * double(a[i]);
        bb += double(b[i]) * double(b[i]);
    }
    return ab / std::sqrt(aa * bb);
}

/** The energy of x[from, to) relative to the energy of all of x, in dB. */
double energyDb(const std::vector<float>& x, size_t from, size_t to)
{
    double part = 0.0, all = 0.0;
    for (size_t i = 0; i < x.size(); ++i)
    {
        const double e = double(x[i]) * double(x[i]);
        all += e;
        if (i >= from && i < to) part += e;
    }
    return 10.0 * std::log10(std::max(part, 1e-300) / all);
}
} // namespace

TEST(VelvetVerb, RegisteredWithItsNameParametersAndRoomMenu)
{
    registerDizurezezUnits();
    std::unique_ptr<EffModule> unit(createEffectUnit(63));
    ASSERT_NE(unit, nullptr);
    char text[64] = {};
    unit->getEffectName(text);
    EXPECT_STREQ(text, "Velvet Verb");
    EXPECT_EQ(getEffectParamCount(63), 14);
    EXPECT_EQ(getEffectParamKind(63, 10), 1);
    EXPECT_EQ(getEffectParamKind(63, 7), 3);
    EXPECT_FLOAT_EQ(getEffectParamDefault(63, 13), 0.75f);
    const char* rooms[] = {"Ambience", "Chamber", "Hall 1", "Hall 2", "Plate",
                           "Room 1",   "Room 2",  "Room 3", ""};
    for (int j = 0; j < 9; ++j)
    {
        getEffectMenuItemText(63, 10, j, text);
        EXPECT_STREQ(text, rooms[j]) << j;
    }
}

TEST(VelvetVerb, RoomTypeWritesItsRowAndLevelCompensationFollowsTheCurves)
{
    struct Case
    {
        float type, time;
        int room;
        double levelDb, boostDb;
        float roomSize, diffusion;
    };
    // The default "Type" (0.5) decodes to item 25 and is limited to the last room.
    const Case cases[] = {
        {0.5f, 0.5f, 7, 0.0, 0.0, 0.22f, 1.0f},
        {intToParam(1), 0.0f, 1, -3.5, 0.0, 0.69f, 0.6f},
        {intToParam(0), 0.0f, 0, -2.5, 3.25, 0.43f, 0.21f},
        {intToParam(0), 0.5f, 0, -1.0, 6.5, 0.43f, 0.21f},
        {intToParam(5), 0.1875f, 5, -0.6, 0.0, 0.22f, 0.0f},
        {intToParam(7), 0.0f, 7, -1.07, 0.0, 0.22f, 1.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " time " << c.time);
        auto unit = velvet({{kType, c.type}, {kTime, c.time}});
        EXPECT_EQ(unit->getRoomType(), c.room);
        // The right channel takes the inverse of the left's level, as the stored sounds expect.
        EXPECT_NEAR(unit->getLeftLevel(), std::pow(10.0, (c.levelDb + c.boostDb) / 20.0), 1e-4);
        EXPECT_NEAR(unit->getRightLevel(), std::pow(10.0, (-c.levelDb + c.boostDb) / 20.0), 1e-4);
        EffModule* network = unit->innerUnit(2);
        EXPECT_FLOAT_EQ(network->getParameter(1), c.roomSize);
        EXPECT_FLOAT_EQ(network->getParameter(13), c.diffusion);
        EXPECT_FLOAT_EQ(network->getParameter(2), c.time);
    }
    EXPECT_NEAR(velvet({{kType, intToParam(1)}, {kTime, 0.0f}})->getLeftLevel(), 0.668, 1e-3);
    EXPECT_NEAR(velvet({{kType, intToParam(1)}, {kTime, 0.0f}})->getRightLevel(), 1.496, 1e-3);
}

TEST(VelvetVerb, SwitchesAndTailKindFollowTheirThresholds)
{
    auto unit = velvet();
    unit->setParameter(3, 0.01f);
    EXPECT_FALSE(unit->usesSmallMatrix());
    unit->setParameter(3, 0.011f);
    EXPECT_TRUE(unit->usesSmallMatrix());
    EXPECT_EQ(unit->getTailKind(), 1);
    for (const int index : {1, 2, kTime})
    {
        auto longer = velvet({{index, 0.51f}});
        EXPECT_EQ(longer->getTailKind(), 2) << index;
    }

    // Switching the matrix while audio runs allocates nothing.
    EXPECT_EQ(allocationsWhileSwitching(*unit, 3, 0.0f, 1.0f), 0);
}

TEST(VelvetVerb, SchroederDecayFollowsTheTimeSettingAndTheTailDiesAwayDecorrelated)
{
    // Small matrix at its shortest, fully wet: the network reverb sets the decay.
    const size_t frames = size_t(12.0 * kRate);
    double previous = 0.0;
    for (const float time : {0.3f, 0.45f, 0.6f})
    {
        SCOPED_TRACE(testing::Message() << "time " << time);
        auto unit = velvet({{1, 0.0f}, {2, 0.0f}, {kTime, time}, {kType, intToParam(2)}});
        std::vector<float> input = impulseAt(frames);
        const Stereo h = render(*unit, input, {}, 128);
        const double measured = schroederDecaySeconds(h.left);
        const double expected = networkDecaySeconds(time);
        EXPECT_NEAR(measured, expected, 0.1 * expected);
        EXPECT_GT(measured, previous);
        previous = measured;

        // Well past the decay time the tail is more than 60 dB below the whole response.
        const size_t late = size_t(1.2 * expected * kRate);
        EXPECT_LT(energyDb(h.left, late, frames), -60.0);
        for (const float s : h.left)
            ASSERT_TRUE(std::isfinite(s));

        // The left and right tails are different signals.
        EXPECT_LT(std::fabs(correlation(h.left, h.right, size_t(0.05 * kRate))), 0.3);
    }
}

namespace
{
constexpr int kQuality = 6, kHighs = 12;

/**
    A velvet reverb whose tape stage runs ("Quality" 0) or not (1), with both matrix reverbs kept at
    cubic reads either way, so the two differ only in the tape path.
*/
std::unique_ptr<EffVelvetVerb> velvetWithTape(bool tape, float highs, double rate)
{
    auto unit = preparedUnit<EffVelvetVerb>({{kHighs, highs}, {kQuality, tape ? 0.0f : 1.0f}}, rate);
    for (const int matrix : {0, 1})
        unit->innerUnit(matrix)->setParameter(7, 1.0f);
    return unit;
}

/** The tape's two one-pole low-passes in series (coefficient b) at hz, for a 44.1 kHz rate. */
double tapeLowPassGain(double b, double hz)
{
    const std::complex<double> z = std::polar(1.0, -2.0 * M_PI * hz / 44100.0);
    return std::norm(b / (1.0 - (1.0 - b) * z));
}
} // namespace

TEST(VelvetVerb, QuietTapePathIsTheTapesMakeUpAndLowPassAgainstThePlusOneDbBypass)
{
    // Below the tape's threshold: -10 dB in, the make-up factor 1 + 24 * 0.113625^2, the low-pass
    // whose coefficient "Age" sets ("Highs" 0: Age 1, b = 0.5; "Highs" 0.5: Age 0, b = 0.99), +10 dB out;
    // the bypass is +1 dB.
    const double rate = 44100.0;
    const double makeUp = 1.0 + 24.0 * 0.113625 * 0.113625;
    const size_t frames = size_t(1.5 * rate);
    for (const float highs : {0.0f, 0.5f})
        for (const double hz : {300.0, 4000.0})
        {
            SCOPED_TRACE(testing::Message() << "highs " << highs << " at " << hz << " Hz");
            const std::vector<float> input = sine(hz, frames, 0.01, rate);
            auto withTape = velvetWithTape(true, highs, rate);
            auto without = velvetWithTape(false, highs, rate);
            const Stereo a = render(*withTape, input);
            const Stereo b = render(*without, input);
            const size_t from = size_t(0.5 * rate);
            const double measured = toneAmplitude(a.left, from, frames, hz, rate) /
                                    toneAmplitude(b.left, from, frames, hz, rate);
            const double expected = makeUp * tapeLowPassGain(highs < 0.5f ? 0.5 : 0.99, hz) / 1.12202;
            EXPECT_NEAR(decibels(measured), decibels(expected), 0.2);
        }
}

TEST(VelvetVerb, LoudTailsDriveTheTapeIntoHarmonicsThatTheBypassDoesNotMake)
{
    const double hz = 150.0;
    const size_t frames = size_t(1.5 * kRate);
    const std::vector<float> input = sine(hz, frames, 20.0);
    const size_t from = size_t(0.75 * kRate);
    struct Case
    {
        bool tape;
        double quietestThirdDb, loudestThirdDb;
    };
    // The reverb alone is linear: a pure tone stays pure. The tape's clipper and limiter add odd harmonics.
    for (const Case c : {Case{true, -40.0, 0.0}, Case{false, -300.0, -80.0}})
    {
        SCOPED_TRACE(c.tape ? "tape" : "bypassed");
        auto unit = velvetWithTape(c.tape, 0.5f, kRate);
        const Stereo out = render(*unit, input);
        const double third = toneAmplitude(out.left, from, frames, 3.0 * hz) / toneAmplitude(out.left, from, frames, hz);
        EXPECT_GT(decibels(third), c.quietestThirdDb);
        EXPECT_LT(decibels(third), c.loudestThirdDb);
    }
}
