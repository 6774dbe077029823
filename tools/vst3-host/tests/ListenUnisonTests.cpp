// Unison heard through the plug-in: the number of voices and their detune, measured in the spectrum and
// the level curve of a sine, before and after a state round trip.

#include "tools/vst3-host/tests/ListeningCases.h"

#include "plugin/KestrinMasterEngine.h"
#include "plugin/tests/RichPatch.h"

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
    /** Voices the control gives; 0 for the detune cases, which check the spread. */
    int voices;
};

constexpr int kNoteFrames = 24 * kListenBlock;
constexpr int kSlotFrames = 36 * kListenBlock;
constexpr double kKey = 880.0; // A5

void setupUnison(KestrinEngine& part, const UnisonCase& c)
{
    makeSinePatch(part);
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

/** Share of the energy within 8 Hz of the key, from 0.1 s to the note's end. */
double keyShare(const std::vector<float>& mono)
{
    const size_t from = framesOf(0.1);
    return bandEnergyShare(mono, from, size_t(kNoteFrames) - from, kKey - 8.0, kKey + 8.0);
}

} // namespace

using Vst3ListenUnison = ListeningPair;

// Disabled while open: through the plug-in a unison note's level still moves by 1.5 to 16 dB over its
// first second, and the share beside the fundamental does not grow with every detune step.
TEST_F(Vst3ListenUnison, DISABLED_VoiceCountAndDetuneShowInTheSpectrumFromTheNotesStart)
{
    // Count cases: the wide law at spread 0.5 puts every voice at least 24 Hz from A5; the main signal and
    // each centred voice sound at the same level (0.75 x the voice gain), so the key keeps 1 / (1 + n) of
    // the energy. Detune cases: eight voices by the narrow law; the energy beside the key grows with spread.
    const UnisonCase cases[] = {
        {0.0f, 0.5f, true, 2},
        {float(std::sqrt(1.0 / 3.0)), 0.5f, true, 4},
        {float(std::sqrt(2.0 / 3.0)), 0.5f, true, 6},
        {1.0f, 0.5f, true, 8},
        {1.0f, 0.0f, false, 0},
        {1.0f, 0.25f, false, 0},
        {1.0f, 0.5f, false, 0},
        {1.0f, 1.0f, false, 0},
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

    for (const char* when : {"before", "after"})
    {
        const std::vector<Vst3HostRenderResult>& notes = std::string(when) == "before" ? heard.before : heard.after;
        double previousBeside = -1.0;
        for (int p = 0; p < 8; ++p)
        {
            const UnisonCase& c = cases[p];
            SCOPED_TRACE(describe(c) + ", " + when);
            const std::vector<float> mono = monoMix(excerpt(notes[size_t(p)], 0, size_t(kNoteFrames)));
            if (c.voices > 0)
                EXPECT_NEAR(keyShare(mono), 1.0 / (1.0 + c.voices), 0.03);
            else
            {
                const double beside = 1.0 - keyShare(mono);
                if (c.spread == 0.0f)
                {
                    EXPECT_LT(beside, 0.05) << "no spread keeps every voice on the key";
                }
                EXPECT_GT(beside, previousBeside + (previousBeside < 0.0 ? 0.0 : 0.05));
                previousBeside = beside;
            }
            // The voices sound from the note's start: the level holds within 1 dB from 20 ms on.
            const std::vector<double> level = levelCurve(excerpt(notes[size_t(p)], framesOf(0.02),
                                                                 size_t(kNoteFrames) - framesOf(0.02)).left,
                                                         framesOf(0.05));
            EXPECT_LT(toDecibels(curveMax(level) / curveMin(level)), 1.0);
        }
    }
    for (int p = 0; p < 8; ++p)
        EXPECT_LT(largestDifference(heard.before[size_t(p)], heard.after[size_t(p)]), 1e-5) << describe(cases[p]);
}
