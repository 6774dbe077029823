// Modulation heard through the plug-in: each LFO routed to pitch, level and pan, and each family of
// modulation sources routed to a target, measured in the audio before and after a state round trip.

#include "tools/vst3-host/tests/ListeningCases.h"
#include "tools/vst3-host/tests/ListeningTables.h"

#include "plugin/KestrinMasterEngine.h"
#include "plugin/tests/RichPatch.h"

#include "pluginterfaces/vst/ivstmidicontrollers.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <cstdio>
#include <string>

namespace
{

/** What an LFO route aims at: layer A's coarse tune, its amplitude or its pan. */
enum class Aim
{
    Pitch,
    Level,
    Pan
};

struct LfoCase
{
    int lfo;
    bool perVoice;
    Aim aim;
};

/** LFO k runs at 5 + k Hz, so that each case shows its own LFO. */
double lfoHz(int k)
{
    return 5.0 + k;
}

constexpr float kPitchDepth = 0.05f;
constexpr float kPanDepth = 0.5f;
constexpr int kWindow = 480; // 100 measures per second
constexpr int kNoteFrames = 60 * kListenBlock;
constexpr int kSlotFrames = 72 * kListenBlock;

const char* aimName(Aim aim)
{
    return aim == Aim::Pitch ? "pitch" : (aim == Aim::Level ? "level" : "pan");
}

std::string describe(const LfoCase& c)
{
    return std::string(c.perVoice ? "per-voice " : "") + "LFO" + std::to_string(c.lfo + 1) + " to " +
           aimName(c.aim);
}

/**
    Layer A's amplitude envelope rises and falls within a few milliseconds (whatever the length of a time
    unit), so that a note has ended before the next slot starts.
*/
void setShortAmplitudeEnvelope(KestrinEngine& part)
{
    setEnvelope(part, layerParam(0, 166), 0.02f, 0.0f, 0.0f, 1.0f, 0.05f);
}

void setupLfoCase(KestrinEngine& part, const LfoCase& c)
{
    makeSinePatch(part);
    setShortAmplitudeEnvelope(part);
    if (c.perVoice)
    {
        part.setParameter(2503, intToParam(c.lfo));
        part.setParameter(2504, intToParam(999));
    }
    else
        noPerVoiceLfo(part);
    setupLfo(part, c.lfo, lfoHz(c.lfo));
    const char* source[] = {"LFO1", "LFO2", "LFO3", "LFO4", "LFO5", "LFO6", "LFO7", "LFO8"};
    if (c.aim == Aim::Pitch) routeModulation(part, 0, source[c.lfo], layerParam(0, 6), kPitchDepth);
    if (c.aim == Aim::Pan) routeModulation(part, 0, source[c.lfo], layerParam(0, 11), kPanDepth);
    if (c.aim == Aim::Level) routeModulation(part, 0, source[c.lfo], layerParam(0, 22), 1.0f);
    part.applyDeferredParameters();
}

/** The measures of one LFO case against what its route asks. */
void checkLfoCase(const LfoCase& c, const Vst3HostRenderResult& heard, const char* when)
{
    SCOPED_TRACE(describe(c) + ", " + when);
    // Skip the note's attack and its release.
    const Vst3HostRenderResult held = excerpt(heard, framesOf(0.05), size_t(kNoteFrames) - framesOf(0.05));
    const std::vector<float> mono = monoMix(held);
    ASSERT_GT(rmsLevel(mono, 0, mono.size()), 0.01) << "silent";
    const double hz = lfoHz(c.lfo);
    if (c.aim == Aim::Pitch)
    {
        // Coarse tune c gives 16^(2c - 1); the route adds depth x (LFO - 0.5), the LFO swings 0.5 around
        // 0.5: the pitch swings by 2^(+-4 depth) around the key's.
        const std::vector<double> pitch = pitchCurve(mono, kWindow);
        EXPECT_NEAR(oscillationRate(pitch, kListenRate / kWindow), hz, 0.1 * hz);
        EXPECT_NEAR(curveMax(pitch) / curveMin(pitch), std::pow(2.0, 8.0 * kPitchDepth), 0.03);
        EXPECT_NEAR(std::sqrt(curveMax(pitch) * curveMin(pitch)), 440.0, 440.0 * 0.01);
    }
    else if (c.aim == Aim::Pan)
    {
        // Pan 0.5 +- depth / 2: at 0.75 the left gain is 2 - 2 x 0.75 = 0.5 and the right 1, a balance of 1/3.
        const std::vector<double> balance = balanceCurve(held, kWindow);
        EXPECT_NEAR(oscillationRate(balance, kListenRate / kWindow), hz, 0.1 * hz);
        EXPECT_NEAR(curveMax(balance), 1.0 / 3.0, 0.06);
        EXPECT_NEAR(curveMin(balance), -1.0 / 3.0, 0.06);
    }
    else
    {
        const std::vector<double> level = levelCurve(mono, kWindow);
        EXPECT_NEAR(oscillationRate(level, kListenRate / kWindow), hz, 0.1 * hz);
        EXPECT_GT(curveMax(level), 1.5 * curveMin(level));
    }
}

} // namespace

using Vst3ListenModulation = ListeningPair;

TEST_F(Vst3ListenModulation, EachLfoSwingsPitchLevelAndPanAtItsRate)
{
    std::vector<LfoCase> cases;
    for (Aim aim : {Aim::Pitch, Aim::Level, Aim::Pan})
        for (int k = 0; k < 8; ++k)
            cases.push_back({k, false, aim});
    // The per-voice LFO: LastLFOPoly names it.
    cases.push_back({0, true, Aim::Pitch});
    cases.push_back({3, true, Aim::Level});
    cases.push_back({7, true, Aim::Pan});

    for (size_t first = 0; first < cases.size(); first += 8)
    {
        const std::vector<LfoCase> multi(cases.begin() + long(first),
                                         cases.begin() + long(std::min(first + 8, cases.size())));
        std::vector<ListenSlot> slots;
        for (size_t p = 0; p < multi.size(); ++p)
            slots.push_back({int(p), 69, 0.8f, {}});
        BeforeAfter heard;
        ASSERT_TRUE(playBeforeAndAfter(played, restored, [&](KestrinMasterEngine& master)
        {
            for (size_t p = 0; p < multi.size(); ++p)
                setupLfoCase(*static_cast<KestrinEngine*>(master.getPart(int(p))), multi[p]);
        }, slots, kNoteFrames, kSlotFrames, heard));
        for (size_t p = 0; p < multi.size(); ++p)
        {
            checkLfoCase(multi[p], heard.before[p], "before");
            checkLfoCase(multi[p], heard.after[p], "after");
            // Each LFO restarts at the note and the sine starts at phase 0: the same samples.
            EXPECT_LT(largestDifference(heard.before[p], heard.after[p]), 1e-5) << describe(multi[p]);
        }
    }
}

namespace
{

using Steinberg::Vst::ControllerNumbers;

constexpr float kSourceDepth = 0.05f;

/** The pitch of A4 moved by a route of kSourceDepth from a source at x (unipolar): 440 x 16^(2 depth x). */
double movedPitch(double x, double key = 440.0)
{
    return key * std::pow(16.0, 2.0 * kSourceDepth * x);
}

/** A family of modulation sources routed to layer A's coarse tune, with the notes that show it. */
struct SourceCase
{
    const char* name;
    const char* source;
    /** Extra settings of the part (envelopes, per-voice envelope), after the route. */
    std::function<void(KestrinEngine&)> setup;
    std::vector<ListenSlot> notes;
    /** Checks the notes' audio (one render per note). */
    std::function<void(const std::vector<Vst3HostRenderResult>&)> check;
    /** Whether the notes start from fixed values, so the restored instance plays the same samples. */
    bool fixed = true;
};

constexpr int kSourceNoteFrames = 48 * kListenBlock;
constexpr int kSourceSlotFrames = 60 * kListenBlock;

/** The steady pitch of a note: the strongest frequency from 0.2 s to its end. */
double steadyPitch(const Vst3HostRenderResult& note)
{
    const std::vector<float> mono = monoMix(note);
    return dominantFrequency(mono, framesOf(0.2), size_t(kSourceNoteFrames) - framesOf(0.2));
}

/** A note of key at velocity (MIDI value) with controllers set before it. */
ListenSlot note(int key, int velocity, std::vector<std::pair<int, double>> controls = {})
{
    return {0, key, float(velocity) / 127.0f, std::move(controls)};
}

std::function<void(const std::vector<Vst3HostRenderResult>&)> steadyAt(std::vector<double> pitches)
{
    return [pitches](const std::vector<Vst3HostRenderResult>& notes)
    {
        for (size_t i = 0; i < pitches.size(); ++i)
            EXPECT_NEAR(steadyPitch(notes[i]), pitches[i], pitches[i] * 0.005) << "note " << i;
    };
}

std::vector<SourceCase> sourceCases()
{
    const auto none = [](KestrinEngine&) {};
    std::vector<SourceCase> cases;
    // Velocity: v x v / 16129 with the identity curve.
    cases.push_back({"velocity", "Velo", none, {note(69, 127), note(69, 64)},
                     steadyAt({movedPitch(1.0), movedPitch(64.0 * 64.0 / 16129.0)})});
    // Key tracking: key x 1.5 / 127 - 0.25, on top of the key's own pitch.
    cases.push_back({"key tracking", "Key", none, {note(57, 100), note(81, 100)},
                     steadyAt({movedPitch(57 * 1.5 / 127 - 0.25, 220.0), movedPitch(81 * 1.5 / 127 - 0.25, 880.0)})});
    // Controllers at their value / full scale.
    cases.push_back({"mod wheel", "Wheel", none, {note(69, 100, {{ControllerNumbers::kCtrlModWheel, 1.0}})},
                     steadyAt({movedPitch(1.0)})});
    cases.push_back({"breath", "Breath", none, {note(69, 100, {{ControllerNumbers::kCtrlBreath, 0.5}})},
                     steadyAt({movedPitch(64.0 / 127.0)})});
    cases.push_back({"aftertouch", "After", none, {note(69, 100, {{ControllerNumbers::kAfterTouch, 1.0}})},
                     steadyAt({movedPitch(1.0)})});
    // The bender as a source only: both bend ranges are 0, so the note itself is not bent.
    cases.push_back({"pitch-bend source", "Bender",
                     [](KestrinEngine& part)
                     {
                         part.setParameter(2508, intToParam(0));
                         part.setParameter(2509, intToParam(0));
                     },
                     {note(69, 100, {{ControllerNumbers::kPitchBend, 1.0}})}, steadyAt({movedPitch(1.0)})});
    cases.push_back({"constant", "Constant", none, {note(69, 100)}, steadyAt({movedPitch(1.0)})});
    // Modulation envelopes 1 (part-wide) and 2 (per voice) at full depth: the pitch rises over the attack
    // (0.2 x 0.1^2 = 0.002 time units: 0.2 s at 100 s a unit) to the sustain level (1) and holds it.
    const auto modEnvelopeRises = [](const std::vector<Vst3HostRenderResult>& notes)
    {
        const std::vector<double> pitch = pitchCurve(monoMix(notes[0]), kWindow);
        ASSERT_GT(pitch.size(), 40u);
        EXPECT_LT(pitch[0], movedPitch(0.5)) << "the attack starts low";
        for (size_t i : {size_t(30), size_t(40)})
            EXPECT_NEAR(pitch[i], movedPitch(1.0), movedPitch(1.0) * 0.005) << "sustain at " << i;
    };
    for (int k : {0, 1})
        cases.push_back({k == 0 ? "modulation envelope" : "per-voice modulation envelope",
                         k == 0 ? "ModEnv1" : "ModEnv2",
                         [k](KestrinEngine& part)
                         {
                             setEnvelope(part, modEnvelopeBase(k), 0.1f, 0.0f, 0.0f, 1.0f, 0.3f);
                             part.setParameter(modEnvelopeBase(k) + 7, 1.0f); // full depth
                             part.setParameter(2504, intToParam(k == 1 ? 1 : 999));
                         },
                         {note(69, 100)},
                         modEnvelopeRises});
    // Random sources draw anew at every note from a generator seeded by the clock, so a restored instance
    // draws other values: each note lies within bipolar 16^(+-depth) or unipolar up to 16^(2 depth), and
    // four notes do not all draw the same value.
    const auto randomWithin = [](double low, double high)
    {
        return [low, high](const std::vector<Vst3HostRenderResult>& notes)
        {
            std::vector<double> pitches;
            for (const Vst3HostRenderResult& n : notes)
                pitches.push_back(steadyPitch(n));
            for (double p : pitches)
            {
                EXPECT_GE(p, low * 0.995);
                EXPECT_LE(p, high * 1.005);
            }
            const auto [least, most] = std::minmax_element(pitches.begin(), pitches.end());
            EXPECT_GT(*most - *least, 0.5) << "every note drew the same value";
        };
    };
    const std::vector<ListenSlot> fourNotes(4, note(69, 100));
    cases.push_back(
        {"random", "Random", none, fourNotes, randomWithin(movedPitch(-0.5), movedPitch(0.5)), false});
    cases.push_back({"random unipolar", "Random Unipolar", none, fourNotes,
                     randomWithin(movedPitch(0.0), movedPitch(1.0)), false});
    // The alternating source flips between 1 and 0 at every note.
    cases.push_back({"alternate", "Alt", none, {note(69, 100), note(69, 100)},
                     [](const std::vector<Vst3HostRenderResult>& notes)
                     {
                         double a = steadyPitch(notes[0]), b = steadyPitch(notes[1]);
                         if (a > b) std::swap(a, b);
                         EXPECT_NEAR(a, 440.0, 440.0 * 0.005);
                         EXPECT_NEAR(b, movedPitch(1.0), movedPitch(1.0) * 0.005);
                     },
                     false});
    return cases;
}

} // namespace

TEST_F(Vst3ListenModulation, EachSourceFamilyMovesItsTargetByItsValue)
{
    // Every source is routed with depth 0.05 to layer A's coarse tune of a sine: a source value x moves
    // the pitch by 16^(2 x 0.05 x) (x - 0.5 for a bipolar source).
    const std::vector<SourceCase> cases = sourceCases();
    for (size_t first = 0; first < cases.size(); first += 8)
    {
        const size_t count = std::min<size_t>(8, cases.size() - first);
        std::vector<ListenSlot> slots;
        std::vector<std::pair<size_t, size_t>> owner; // case, note
        for (size_t p = 0; p < count; ++p)
            for (size_t n = 0; n < cases[first + p].notes.size(); ++n)
            {
                ListenSlot slot = cases[first + p].notes[n];
                slot.channel = int(p);
                slots.push_back(slot);
                owner.push_back({first + p, n});
            }
        BeforeAfter heard;
        ASSERT_TRUE(playBeforeAndAfter(played, restored, [&](KestrinMasterEngine& master)
        {
            for (size_t p = 0; p < count; ++p)
            {
                KestrinEngine& part = *static_cast<KestrinEngine*>(master.getPart(int(p)));
                makeSinePatch(part);
                setShortAmplitudeEnvelope(part);
                noPerVoiceLfo(part);
                routeModulation(part, 0, cases[first + p].source, layerParam(0, 6), kSourceDepth);
                cases[first + p].setup(part);
                part.applyDeferredParameters();
            }
        }, slots, kSourceNoteFrames, kSourceSlotFrames, heard));
        for (size_t p = 0; p < count; ++p)
        {
            const SourceCase& c = cases[first + p];
            std::vector<Vst3HostRenderResult> before, after;
            for (size_t s = 0; s < slots.size(); ++s)
                if (owner[s].first == first + p)
                {
                    before.push_back(heard.before[s]);
                    after.push_back(heard.after[s]);
                    if (c.fixed)
                    {
                        EXPECT_LT(largestDifference(heard.before[s], heard.after[s]), 1e-5) << c.name;
                    }
                }
            {
                SCOPED_TRACE(std::string(c.name) + ", before");
                c.check(before);
            }
            {
                SCOPED_TRACE(std::string(c.name) + ", after");
                c.check(after);
            }
        }
    }
}
