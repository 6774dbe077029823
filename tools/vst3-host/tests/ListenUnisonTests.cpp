// Unison heard through the plug-in: the number of voices and their detune, measured in the spectrum and
// the level curve of a sine, before and after a state round trip.

#include "tools/vst3-host/tests/ListeningCases.h"
#include "tools/vst3-host/tests/ListeningTables.h"

#include "plugin/KestrinMasterEngine.h"
#include "plugin/tests/RichPatch.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace
{

/** Layer A's unison of a sine: voices control h (6 h^2 + 2 voices), spread, wide or narrow law. */
struct UnisonCase
{
    float voicesControl;
    float spread;
    bool wide;
    /** Voices the control gives. */
    int voices;
};

constexpr int kNoteFrames = 96 * kListenBlock; // about 1 s: voices a few Hz from the key are resolved
constexpr int kSlotFrames = 108 * kListenBlock;
constexpr double kKey = 880.0; // A5
/** Half width (Hz) of the band around the key that counts as the key. */
constexpr double kKeyBand = 8.0;

/**
    The frequencies of the main signal and of the sounding voices by the spread laws: up/down pairs at
    positions 1, 0.75, 0.5, 0.25 of the up and down spans. (Above a spread base of 0.5 the positions are
    pulled toward 0, 0.5 and 1; at the wide law's spread 0.5 that moves them by under 0.1 %.)
*/
std::vector<double> lawFrequencies(const UnisonCase& c)
{
    const double base = c.wide ? 0.994 * c.spread + 0.005 : 0.4473 * c.spread + 0.005;
    const double span = c.wide ? 2.0 * base : base;
    std::vector<double> tones{kKey};
    for (int i = 0; i < c.voices; ++i)
    {
        const double position = 1.0 - 0.25 * (i / 2);
        tones.push_back(kKey * (i % 2 == 0 ? 1.0 + position * 0.12246 * span
                                           : 1.0 - position * 0.1090996561124673 * span));
    }
    return tones;
}

/** With no width the main signal and each voice sound at the same level (0.75 x the voice gain), so the
    key holds the share of the tones that lie within the key band. */
double expectedKeyShare(const UnisonCase& c)
{
    const std::vector<double> tones = lawFrequencies(c);
    const auto near = std::count_if(tones.begin(), tones.end(),
                                    [](double f) { return std::fabs(f - kKey) <= kKeyBand; });
    return double(near) / double(tones.size());
}

/** True when every two tones lie at least 20 Hz apart: their beats are too fast to be heard as a swing of
    the level. Closer tones beat slowly, which is what detune is for. */
bool beatsFast(const UnisonCase& c)
{
    std::vector<double> tones = lawFrequencies(c);
    std::sort(tones.begin(), tones.end());
    for (size_t i = 1; i < tones.size(); ++i)
        if (tones[i] - tones[i - 1] < 20.0) return false;
    return true;
}

void setupUnison(KestrinEngine& part, const UnisonCase& c)
{
    makeListeningSine(part); // full level from the start: the level curve shows the voices alone
    noPerVoiceLfo(part);
    const int b = layerParam(0, 0);
    part.setParameter(b + 25, intToParam(0)); // detune unison
    part.setParameter(b + 26, 1.0f);          // multiplier on
    part.setParameter(b + 95, c.voicesControl);
    part.setParameter(b + 96, c.spread);
    part.setParameter(b + 97, 0.0f);                       // no width: every voice centred
    part.setParameter(b + 98, c.wide ? 1.0f : 0.0f);       // spread law
    part.setParameter(b + 99, intToParam(2));              // no octave
    part.setParameter(b + 100, 0.0f);                      // no drift
    part.setParameter(b + 21, 0.0f);                       // no analog offsets
    part.setParameter(b + 101, 1.0f);                      // every voice starts at phase 0
    part.applyDeferredParameters();
}

std::string describe(const UnisonCase& c)
{
    return "voices " + std::to_string(c.voicesControl) + " spread " + std::to_string(c.spread) +
           (c.wide ? " wide" : " narrow");
}

/** Share of the energy within the key band, count frames from from. */
double keyShare(const std::vector<float>& mono, size_t from, size_t count)
{
    return bandEnergyShare(mono, from, count, kKey - kKeyBand, kKey + kKeyBand);
}

} // namespace

using Vst3ListenUnison = ListeningPair;

TEST_F(Vst3ListenUnison, VoiceCountAndDetuneShowInTheSpectrumFromTheNotesStart)
{
    // Count cases: the wide law at spread 0.5 puts every voice at least 24 Hz from A5, so the key keeps
    // 1 / (1 + n) of the energy. Detune cases: eight voices by the narrow law; the voices leave the key band
    // as the spread grows (none at 0, four at 0.25, six at 0.5, all eight at 1).
    const UnisonCase cases[] = {
        {0.0f, 0.5f, true, 2},
        {float(std::sqrt(1.0 / 3.0)), 0.5f, true, 4},
        {float(std::sqrt(2.0 / 3.0)), 0.5f, true, 6},
        {1.0f, 0.5f, true, 8},
        {1.0f, 0.0f, false, 8},
        {1.0f, 0.25f, false, 8},
        {1.0f, 0.5f, false, 8},
        {1.0f, 1.0f, false, 8},
    };
    std::vector<ListenSlot> slots;
    for (int p = 0; p < 8; ++p)
        slots.push_back({p, 81, 0.8f, {}});
    BeforeAfter heard;
    ASSERT_TRUE(playBeforeAndAfter(played, restored, [&](KestrinMasterEngine& master)
    {
        for (int p = 0; p < 8; ++p)
            setupUnison(*static_cast<KestrinEngine*>(master.getPart(p)), cases[p]);
    }, slots, kNoteFrames, kSlotFrames, heard));

    const size_t settled = framesOf(0.1), start = framesOf(0.02), early = framesOf(0.2);
    for (const char* when : {"before", "after"})
    {
        const std::vector<Vst3HostRenderResult>& notes = std::string(when) == "before" ? heard.before : heard.after;
        for (int p = 0; p < 8; ++p)
        {
            const UnisonCase& c = cases[p];
            SCOPED_TRACE(describe(c) + ", " + when);
            const std::vector<float> mono = monoMix(excerpt(notes[size_t(p)], 0, size_t(kNoteFrames)));
            // 0.04: at spread 0.25 a voice 0.4 Hz outside the key band leaks a little into it.
            EXPECT_NEAR(keyShare(mono, settled, size_t(kNoteFrames) - settled), expectedKeyShare(c), 0.04);
            if (!beatsFast(c)) continue;
            // The voices sound from the note's start: the first 0.2 s hold the same share, and the level
            // holds within 1 dB from 20 ms on.
            EXPECT_NEAR(keyShare(mono, start, early), expectedKeyShare(c), 0.03);
            const std::vector<double> level =
                levelCurve(excerpt(notes[size_t(p)], start, size_t(kNoteFrames) - start).left, early);
            EXPECT_LT(toDecibels(curveMax(level) / curveMin(level)), 1.0);
        }
    }
    for (int p = 0; p < 8; ++p)
        EXPECT_LT(largestDifference(heard.before[size_t(p)], heard.after[size_t(p)]), 1e-5) << describe(cases[p]);
}
