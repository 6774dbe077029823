// The shared layer path heard through the plug-in: with "Shared" chosen every layer of a note runs
// through layer A's envelope, filter and pan, each at its own level; measured before and after a state
// round trip.

#include "tools/vst3-host/tests/ListeningCases.h"
#include "tools/vst3-host/tests/ListeningTables.h"

#include "dsp/FaderTaper.h"
#include "plugin/KestrinEngine.h"
#include "plugin/tests/RichPatch.h"

#include <cmath>
#include <string>

namespace
{

constexpr int kKey = 69; // 440 Hz
constexpr double kHeld = 0.4, kSpan = 0.5, kFrom = 0.1, kLength = 0.25;
constexpr float kLowerLevel = 0.5f;
/** Layer A's low-pass sits at about 310 Hz, below both layers' partials. */
constexpr float kCutoffKnob = 0.24f;

/** The part's layer sharing switch: off is "Normal", on "Shared". */
void setShared(KestrinEngine& part, bool on)
{
    part.setParameter(2477, on ? 1.0f : 0.0f);
}

/** Layer B plays a sine an octave above layer A, with layer A's amplitude envelope. */
void addOctaveLayer(KestrinEngine& part)
{
    part.setParameter(layerParam(1, 196), 1.0f);
    part.setParameter(layerParam(1, 9), intToParam(24 - 12));
    setEnvelope(part, layerParam(1, 166), 0.0f, 0.0f, 0.0f, 1.0f, 0.03f);
}

ListenCase sineCase(const PartSetup& more)
{
    ListenCase c;
    c.setup = [more](KestrinEngine& part) {
        makeListeningSine(part);
        if (more) more(part);
    };
    c.notes = {{0, framesAt(kHeld), kKey, 0.8f, 0}};
    return c;
}

/**
    Case 0 layer A alone on the normal path; 1 the same shared; 2 shared with layer A's level lowered;
    3 and 4 layers A and B through layer A's low-pass, on the normal path and shared.
*/
std::vector<ListenCase> sharedCases()
{
    const auto twoLayersFiltered = [](bool shared) {
        return [shared](KestrinEngine& part) {
            addOctaveLayer(part);
            setLayerFilter(part, 23, kCutoffKnob, 0.0f);
            setShared(part, shared);
        };
    };
    return {sineCase(nullptr), sineCase([](KestrinEngine& part) { setShared(part, true); }),
            sineCase([](KestrinEngine& part) {
                part.setParameter(layerParam(0, 1), kLowerLevel);
                setShared(part, true);
            }),
            sineCase(twoLayersFiltered(false)), sineCase(twoLayersFiltered(true))};
}

SharedListening shared(sharedCases, framesAt(kSpan));

} // namespace

TEST(ListenSharedPath, ALayerSoundsAtItsLevelOnTheSharedPath)
{
    const std::vector<ListenedCase>* heard = nullptr;
    ASSERT_TRUE(shared.hear(heard));
    const double fullGain = faderToGain(0.75f), lowerGain = faderToGain(kLowerLevel);
    for (int pass = 0; pass < 2; ++pass)
    {
        const char* when = pass == 0 ? "before the round trip" : "after the round trip";
        auto levelOf = [&](size_t c) {
            const ListenedCase& h = (*heard)[c];
            return rmsLevel(monoMix(pass == 0 ? h.before : h.after), framesOf(kFrom), framesOf(kLength));
        };
        const double normal = levelOf(0), sharedLevel = levelOf(1), lowered = levelOf(2);
        ASSERT_GT(normal, 0.01) << when;
        EXPECT_NEAR(toDecibels(sharedLevel), toDecibels(normal), 0.5) << "shared as loud as normal, " << when;
        EXPECT_NEAR(toDecibels(lowered) - toDecibels(sharedLevel), toDecibels(lowerGain / fullGain), 0.5)
            << "the layer's level follows its fader, " << when;
    }
}

TEST(ListenSharedPath, EveryLayerRunsThroughLayerAsFilterWhenShared)
{
    const std::vector<ListenedCase>* heard = nullptr;
    ASSERT_TRUE(shared.hear(heard));
    for (int pass = 0; pass < 2; ++pass)
    {
        const char* when = pass == 0 ? "before the round trip" : "after the round trip";
        auto spectrumOf = [&](size_t c) {
            const ListenedCase& h = (*heard)[c];
            return Spectrum(monoMix(pass == 0 ? h.before : h.after), framesOf(kFrom), framesOf(kLength));
        };
        const Spectrum normal = spectrumOf(3), sharedSpectrum = spectrumOf(4);
        const double a = keyHz(kKey), b = 2.0 * a;
        // Layer A's partial is filtered on both paths; layer B's only on the shared one, as the two-pole
        // low-pass without resonance (damping 2) answers at 880 Hz.
        EXPECT_NEAR(partialGainDb(sharedSpectrum, normal, a), 0.0, 1.0) << when;
        const double x = b / filterKnobHz(kCutoffKnob);
        const double expected = -10.0 * std::log10((1.0 - x * x) * (1.0 - x * x) + 4.0 * x * x);
        EXPECT_NEAR(partialGainDb(sharedSpectrum, normal, b), expected, 1.5)
            << "layer B through layer A's low-pass, " << when;
    }
}
