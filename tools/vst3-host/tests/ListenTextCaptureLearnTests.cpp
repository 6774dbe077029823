// A controller learned by capturing a menu entry's name, heard through the plug-in: two effect types of a
// part rack slot are captured by name on one controller, and moving the controller to each captured value
// chooses that type on the audio thread (the part's job builds it), heard as the same type chosen in the
// editor; a state restore into a fresh instance brings the learn back and it plays the same. Names the part's
// job looks up (a route's target, a layer's waveform) and a master rack's type are heard the same way.

#include "tools/vst3-host/tests/InProcessShell.h"

#include "control/MidiLearnManager.h"
#include "effects/rack/EffRack.h"
#include "effects/rack/EffectTypeRegistry.h"
#include "engine/modulation/ModMatrix.h"
#include "engine/part/PartParamLayout.h"
#include "foundation/ChoiceValues.h"
#include "plugin/KestrinEngine.h"
#include "plugin/KestrinMasterEngine.h"
#include "plugin/ZuzavUvivurEngine.h"
#include "plugin/tests/MultiSinePatch.h"
#include "plugin/vst3/Vst3Processor.h"
#include "tools/vst3-host/tests/ListeningSupport.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using namespace Steinberg;

namespace
{
constexpr int kNameLearnCc = 20;
/** Bands (Hz) around an octave below the held A4, the fundamental, and its third and fifth harmonics. */
constexpr std::array<double, 2> kNameLearnBands[] = {{200.0, 240.0}, {420.0, 460.0}, {1300.0, 1340.0}, {2180.0, 2220.0}};

/** A type captured by its menu name and the controller value that chooses it. */
struct CapturedType
{
    const char* name;
    int value;
};
const CapturedType kCapturedTypes[] = {{"Foxxy Fuzz", 10}, {"Octaver", 100}};

KestrinEngine& namePart(Vst3HostPlugin& plugin)
{
    auto* shell = dynamic_cast<VST3_Processor*>(plugin.getComponent());
    auto* master = dynamic_cast<ZuzavUvivurEngine*>(shell->getEngine());
    return *dynamic_cast<KestrinEngine*>(master->getPart(0));
}

/** Renders blocks until the part rack's slot 0 holds a unit of type; false after 5 s. */
bool waitForNamedType(Vst3HostPlugin& plugin, int type)
{
    EffRack& rack = namePart(plugin).getPartRack();
    return renderUntil(plugin, [&] { return rack.getSlotType(0) == type && (rack.getUnit(0) != nullptr) == (type != 0); });
}

/** Holds A4 for 0.6 s and answers the levels (dB) of the left output in kNameLearnBands from 0.2 to 0.5 s. */
std::vector<double> namedTypeBands(Vst3HostPlugin& plugin)
{
    return heldA4BandLevels(plugin, {std::begin(kNameLearnBands), std::end(kNameLearnBands)});
}

/** Each band within 3 dB of expected; a band expected below -60 dB (residue near the floor) stays below it. */
void expectBandsNear(const std::vector<double>& heard, const std::vector<double>& expected, const std::string& what)
{
    ASSERT_EQ(heard.size(), expected.size());
    for (size_t b = 0; b < heard.size(); ++b)
    {
        if (expected[b] < -60.0)
            EXPECT_LT(heard[b], -60.0) << what << ", band " << b;
        else
            EXPECT_NEAR(heard[b], expected[b], 3.0) << what << ", band " << b;
    }
}

/** The slot's values at the type's own defaults, so that every way of choosing it starts alike. */
void slotValuesFor(KestrinEngine& part, const char* name)
{
    const int type = findEffectTypeByName(name);
    for (int k = 0; k < EffRack::kSlotParameterCount - 2; ++k)
        part.setParameter(kPartRackBase + 2 + k, k < getEffectParamCount(type) ? getEffectParamDefault(type, k) : 0.0f);
}

/** Moves the controller on channel 1 through the processor. */
void moveNameController(Vst3HostPlugin& plugin, int value)
{
    plugin.getParameterChanges().set(midiControllerParameter(plugin, 0, kNameLearnCc), 0, value / 127.0);
    ASSERT_EQ(plugin.process(kListenBlock), kResultOk);
}

class TextCaptureLearnListening : public InProcessShellTest
{
protected:
    void SetUp() override
    {
        InProcessShellTest::SetUp();
        ASSERT_TRUE(loadMulti(*plugin, [](KestrinMasterEngine& m) {
            auto& part = *static_cast<KestrinEngine*>(m.getPart(0));
            makeSinePatch(part);
            part.setParameter(kPartRackBase + 1, 1.0f); // slot 0 switched on, empty
        }));
    }
};
} // namespace

TEST_F(TextCaptureLearnListening, ALearnedControllerChoosesEachCapturedTypeOfAPartRackSlotAlsoAfterARestore)
{
    KestrinEngine& part = namePart(*plugin);
    const std::vector<double> dry = namedTypeBands(*plugin);

    // The references: each type chosen in turn by its name on the editor's thread, as the rack's menu does,
    // from the first type's defaults.
    slotValuesFor(part, kCapturedTypes[0].name);
    std::vector<std::vector<double>> references;
    for (const CapturedType& t : kCapturedTypes)
    {
        part.setParameter(kPartRackBase, 0.0f, t.name, 1);
        ASSERT_TRUE(waitForNamedType(*plugin, findEffectTypeByName(t.name))) << t.name;
        references.push_back(namedTypeBands(*plugin));
    }
    EXPECT_GT(references[0][2], dry[2] + 20.0) << "the fuzz makes a third harmonic the sine lacks";
    EXPECT_GT(references[1][0], references[0][0] + 20.0) << "the octaver adds the octave below";
    // Emptied and back at the first type's defaults (no part job has run: the editor's choices build at once).
    part.setParameter(kPartRackBase, 0.0f);
    ASSERT_TRUE(waitForNamedType(*plugin, 0));
    slotValuesFor(part, kCapturedTypes[0].name);

    // Each name captured on the same controller, at its own value.
    MidiLearnManager& learns = *master().getMidiLearnManager();
    const int flat = ZuzavUvivurEngine::partFlatId(0) + kPartRackBase;
    for (const CapturedType& t : kCapturedTypes)
    {
        ASSERT_TRUE(learns.startCaptureLearn(flat, t.name, 0, nullptr)) << t.name;
        ASSERT_NO_FATAL_FAILURE(moveNameController(*plugin, t.value));
        ASSERT_FALSE(learns.isLearning()) << "the controller completed the capture";
        learns.cancelCapture(); // the capture window closes
    }
    MidiParamCtrlTableEntry learn;
    ASSERT_EQ(learns.getLearnOfParam(0, flat, &learn), kNameLearnCc);
    ASSERT_EQ(learn.captures.size(), 2u) << "one learn holds both names";

    // The controller chooses each type in turn, the second replacing the first one's built unit. The part's
    // job builds them: from here on only the audio thread and that job touch the part.
    auto playEach = [&](Vst3HostPlugin& instance, const char* when)
    {
        KestrinEngine& played = namePart(instance);
        for (size_t i = 0; i < std::size(kCapturedTypes); ++i)
        {
            const CapturedType& t = kCapturedTypes[i];
            ASSERT_NO_FATAL_FAILURE(moveNameController(instance, t.value));
            ASSERT_TRUE(waitForNamedType(instance, findEffectTypeByName(t.name))) << when << ", " << t.name;
            EXPECT_EQ(paramToInt(played.getParameter(kPartRackBase)), findEffectTypeByName(t.name));
            expectBandsNear(namedTypeBands(instance), references[i], std::string(when) + ", " + t.name);
        }
    };
    playEach(*plugin, "learned");

    // Saved with the state and restored into a fresh instance, the learn plays the same (from the same start).
    Vst3HostPlugin restored(*context);
    std::string error;
    ASSERT_TRUE(restored.create(factory, error)) << error;
    ASSERT_TRUE(restoreInto(*plugin, restored));
    auto* restoredShell = dynamic_cast<VST3_Processor*>(restored.getComponent());
    MidiLearnManager& restoredLearns =
        *dynamic_cast<ZuzavUvivurEngine*>(restoredShell->getEngine())->getMidiLearnManager();
    ASSERT_EQ(restoredLearns.getLearnOfParam(0, flat, &learn), kNameLearnCc);
    ASSERT_EQ(learn.captures.size(), 2u);
    EXPECT_STREQ(learn.captures[1].text.getText(), kCapturedTypes[1].name);
    slotValuesFor(namePart(restored), kCapturedTypes[0].name);
    playEach(restored, "after a restore");
}

namespace
{
/** A target chosen by entry name: two captured names, the editor's way of choosing each, and when it plays. */
struct NamedTarget
{
    const char* what;
    int flat;
    const char* names[2];
    /** Sets the target up on the first instance (before the references). */
    std::function<void(ZuzavUvivurEngine&)> setUp;
    /** The editor's choice of name i, on the editor's thread. */
    std::function<void(ZuzavUvivurEngine&, int)> choose;
    /** Whether name i is in place (and what it needs is built) in an instance. */
    std::function<bool(ZuzavUvivurEngine&, int)> chosen;
    /**
        For waveforms: the level (dB) of the third harmonic against the fundamental that name i plays, checked
        instead of the editor's reference (a layer's waveform carries some of the previous one's sound after a
        change, so the same choice sounds slightly different after different earlier ones).
    */
    double thirdHarmonic[2] = {0.0, 0.0};
};

KestrinEngine& partOfMaster(ZuzavUvivurEngine& master)
{
    return *dynamic_cast<KestrinEngine*>(master.getPart(0));
}

/** Whether slot 0 of rack holds a unit of type. */
bool holdsType(EffRack* rack, int type)
{
    return rack != nullptr && rack->getSlotType(0) == type && rack->getUnit(0) != nullptr;
}

constexpr int kNamedValues[2] = {10, 100};
} // namespace

TEST_F(TextCaptureLearnListening, ALearnedControllerChoosesRoutesWaveformsAndMasterRackTypesByNameAlsoAfterARestore)
{
    const int part0 = ZuzavUvivurEngine::partFlatId(0);
    const int fuzz = findEffectTypeByName("Foxxy Fuzz");
    const int octaver = findEffectTypeByName("Octaver");
    // The fuzz's "Level" (P2), low, raised by the note's velocity when route 0 aims at it.
    const int fuzzLevel = kPartRackBase + 2 + 2;
    ModMatrix& matrix = namePart(*plugin).getModMatrix();
    const NamedTarget targets[] = {
        {"route 0's target", part0 + kRoutingBase + 1, {"OFF", nullptr},
         [&](ZuzavUvivurEngine& m)
         {
             KestrinEngine& part = partOfMaster(m);
             part.setParameter(kPartRackBase, intToParam(fuzz));
             part.setParameter(kPartRackBase + 1, 1.0f);
             slotValuesFor(part, "Foxxy Fuzz");
             part.setParameter(fuzzLevel, 0.2f);
             part.setParameter(kRoutingBase, intToParam(matrix.indexOfSourceName("Velo") + 1));
             part.setParameter(kRoutingBase + 3, 0.75f);
         },
         [&](ZuzavUvivurEngine& m, int i)
         {
             KestrinEngine& part = partOfMaster(m);
             part.setParameter(kRoutingBase + 1, intToParam(i == 0 ? 0 : part.getModMatrix().indexOfTargetId(fuzzLevel) + 1));
         },
         [&](ZuzavUvivurEngine& m, int i)
         {
             KestrinEngine& part = partOfMaster(m);
             const int expected = i == 0 ? 0 : part.getModMatrix().indexOfTargetId(fuzzLevel) + 1;
             return paramToInt(part.getParameter(kRoutingBase + 1)) == expected && holdsType(&part.getPartRack(), fuzz);
         }},
        {"layer A's waveform", part0 + kLayerBase, {"Triangle", "Saw"}, [](ZuzavUvivurEngine&) {},
         [](ZuzavUvivurEngine& m, int i) { partOfMaster(m).setParameter(kLayerBase, intToParam(i == 0 ? 3 : 5)); },
         [](ZuzavUvivurEngine& m, int i)
         { return paramToInt(partOfMaster(m).getParameter(kLayerBase)) == (i == 0 ? 3 : 5); },
         // A triangle's odd harmonics fall as 1/n^2, a saw's as 1/n.
         {20.0 * std::log10(1.0 / 9.0), 20.0 * std::log10(1.0 / 3.0)}},
        {"the master rack's slot 0 type", ZuzavUvivurEngine::kMasterRackId, {"Foxxy Fuzz", "Octaver"},
         [&](ZuzavUvivurEngine& m)
         {
             // Switched on, with the fuzz's own defaults (the master's racks keep values across types).
             m.setParameter(ZuzavUvivurEngine::kMasterRackId + 1, 1.0f);
             for (int k = 0; k < getEffectParamCount(fuzz); ++k)
                 m.setParameter(ZuzavUvivurEngine::kMasterRackId + 2 + k, getEffectParamDefault(fuzz, k));
         },
         [&](ZuzavUvivurEngine& m, int i)
         { m.setParameter(ZuzavUvivurEngine::kMasterRackId, intToParam(i == 0 ? fuzz : octaver)); },
         [&](ZuzavUvivurEngine& m, int i)
         { return holdsType(m.getEffectRackAt(ZuzavUvivurEngine::kMasterRackId), i == 0 ? fuzz : octaver); }},
    };
    // The route's second name is the menu's key of the fuzz level's target.
    const std::string levelKey = matrix.getTargetName(matrix.indexOfTargetId(fuzzLevel));
    MidiLearnManager& learns = *master().getMidiLearnManager();
    for (const NamedTarget& t : targets)
    {
        SCOPED_TRACE(t.what);
        const char* names[2] = {t.names[0], t.names[1] != nullptr ? t.names[1] : levelKey.c_str()};
        t.setUp(master());
        std::vector<double> references[2];
        for (int i = 0; i < 2; ++i)
        {
            t.choose(master(), i);
            ASSERT_TRUE(renderUntil(*plugin, [&] { return t.chosen(master(), i); })) << names[i];
            references[i] = namedTypeBands(*plugin);
        }
        double widest = 0.0;
        for (size_t b = 0; b < references[0].size(); ++b)
            widest = std::max(widest, std::abs(references[1][b] - references[0][b]));
        EXPECT_GT(widest, 6.0) << "the two names sound apart";

        for (int i = 0; i < 2; ++i)
        {
            ASSERT_TRUE(learns.startCaptureLearn(t.flat, names[i], 0, nullptr)) << names[i];
            ASSERT_NO_FATAL_FAILURE(moveNameController(*plugin, kNamedValues[i]));
            ASSERT_FALSE(learns.isLearning()) << "the controller completed the capture";
            learns.cancelCapture();
        }
        // From here on only the audio thread and the jobs touch the instance.
        auto playEach = [&](Vst3HostPlugin& instance, const char* when)
        {
            for (int i = 0; i < 2; ++i)
            {
                SCOPED_TRACE(std::string(when) + ", " + names[i]);
                ASSERT_NO_FATAL_FAILURE(moveNameController(instance, kNamedValues[i]));
                ASSERT_TRUE(renderUntil(instance, [&] { return t.chosen(masterOf(instance), i); }));
                const std::vector<double> heard = namedTypeBands(instance);
                if (t.thirdHarmonic[i] != 0.0)
                    EXPECT_NEAR(heard[2] - heard[1], t.thirdHarmonic[i], 3.0) << "the waveform's third harmonic";
                else
                    expectBandsNear(heard, references[i], when);
            }
        };
        playEach(*plugin, "learned");

        Vst3HostPlugin restored(*context);
        std::string error;
        ASSERT_TRUE(restored.create(factory, error)) << error;
        ASSERT_TRUE(restoreInto(*plugin, restored));
        playEach(restored, "after a restore");

        learns.removeLearnsForParam(t.flat);
        t.choose(master(), 0);
        namePart(*plugin).setParameter(kPartRackBase, 0.0f);
        ASSERT_TRUE(waitForNamedType(*plugin, 0));
    }
}
