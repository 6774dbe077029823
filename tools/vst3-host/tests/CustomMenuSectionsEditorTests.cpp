// The Custom page's parameter menu reaches the layer pages' parameters, in the real editor on a private X
// display: a knob routed through the menu's popup ("Envelopes", "Layer A", "Amp Env") to layer A's
// amplitude release sets how long a released note goes on sounding; a knob routed through "LFOs", "LFO1"
// to LFO 1's rate sets how fast the held note's level swings (LFO 1 drives layer A's amplitude). Each is
// measured at two knob positions, then again in a fresh instance restored from the state.

#include "tools/vst3-host/tests/CustomRoutingEditorTest.h"
#include "tools/vst3-host/tests/ListeningCases.h"

#include "plugin/tests/RichPatch.h"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace
{
/** Layer A's amplitude envelope (part-local first id) and its release summary value. */
constexpr int kAmpEnvelope = 7 + 166;
constexpr int kAmpRelease = kAmpEnvelope + 23;
/** LFO 1's rate (part-local). */
constexpr int kLfoRate = kLfoBase + 3;
constexpr size_t kLevelWindow = 480; // 100 level measures a second

/** The level (dB) of a saw A3 150 to 250 ms after its release, against its held level. */
double levelAfterRelease(Vst3HostPlugin& instance)
{
    const Vst3HostRenderResult audio =
        renderNotes(instance, {{0, framesAt(0.4), 57, 0.8f, 0}}, framesAt(1.0), kListenBlock);
    const double held = rmsLevel(audio.left, framesOf(0.2), framesOf(0.15));
    const double after = rmsLevel(audio.left, framesOf(0.55), framesOf(0.1));
    return held > 0.0 ? toDecibels(std::max(after, 1e-9) / held) : 0.0;
}

/** The rate (Hz) at which a held A4's level swings, past its first 0.2 s. */
double swingRate(Vst3HostPlugin& instance)
{
    const Vst3HostRenderResult audio =
        renderNotes(instance, {{0, framesAt(1.6), 69, 0.8f, 0}}, framesAt(1.7), kListenBlock);
    const std::vector<float> mono = monoMix(audio);
    const std::vector<float> held(mono.begin() + long(framesOf(0.2)), mono.begin() + long(framesOf(1.5)));
    return oscillationRate(levelCurve(held, kLevelWindow), kListenRate / double(kLevelWindow));
}
} // namespace

class CustomMenuSectionsEditorTest : public CustomRoutingEditorTest
{
protected:
    /**
        Opens the editor of a part 1 set up by setup, shows its Custom page, makes a knob and routes it through
        the parameter menu's popup along names to part-local id; the knob's slot, -1 when a step failed.
    */
    int routeNewKnob(Vst3HostEditorWindow& window, const std::function<void(KestrinEngine&)>& setup,
                     const std::vector<std::string>& names, int id)
    {
        KestrinVST3_Editor* editor = openEditorWithMulti(window, [&](KestrinMasterEngine& m) {
            setup(*static_cast<KestrinEngine*>(m.getPart(0)));
        });
        CustomPane* page = editor != nullptr ? showCustomPage(*editor) : nullptr;
        if (page == nullptr) return -1;
        clickOn(*editor, page->getCommandButton(CustomPane::kCreate));
        const int slot = page->firstSelected();
        const std::vector<int> path = pathThrough(*page, names, id);
        EXPECT_EQ(path.size(), names.size() + 1) << "the menu lists " << page->parameterName(id);
        if (slot < 0 || path.size() != names.size() + 1) return -1;
        if (!chooseInPopup(*editor, window.getWindowId(), page->getRoutingArea()->getParameterMenu(), path)) return -1;
        CustomControlInfo record;
        if (!page->getModel().copy(slot, record) || record.getTargetCount() != 1) return -1;
        EXPECT_EQ(record.getTargetParameter(0), id);
        editor->editorTick();
        return slot;
    }

    /** What measure gives with the knob of slot at each of xs, in instance; the routed parameter follows. */
    static std::vector<double> atKnob(Vst3HostPlugin& instance, int slot, int id, std::vector<float> xs,
                                      const std::function<double(Vst3HostPlugin&)>& measure)
    {
        std::vector<double> out;
        for (float x : xs)
        {
            masterOf(instance).setParameter(kPart1 + CustomPane::kControlValueId + slot, x);
            EXPECT_NEAR(masterOf(instance).getParameter(kPart1 + id), x, 1e-4) << "knob at " << x;
            out.push_back(measure(instance));
        }
        return out;
    }

    /** Runs expect on this instance, then on a fresh instance restored from its state. */
    void hereAndRestored(const std::function<void(Vst3HostPlugin&)>& expect)
    {
        {
            SCOPED_TRACE("this instance");
            expect(*plugin);
        }
        Vst3HostPlugin restored(*context);
        ASSERT_TRUE(restoreInto(*plugin, restored));
        SCOPED_TRACE("the restored instance");
        expect(restored);
    }
};

TEST_F(CustomMenuSectionsEditorTest, AKnobRoutedToTheAmpEnvelopesReleaseSetsHowLongANoteRingsOn)
{
    Vst3HostEditorWindow window(*context);
    const int slot = routeNewKnob(
        window,
        [](KestrinEngine& part) {
            makeListeningSaw(part);
            setLayerFilter(part, 23, 1.0f, 0.0f);
            setEnvelope(part, kAmpEnvelope, envelopeValue(0.005), 0.0f, envelopeValue(0.05), 1.0f, envelopeValue(0.05));
        },
        {"Envelopes", "Layer A", "Amp Env"}, kAmpRelease);
    ASSERT_GE(slot, 0);

    // A 0.2 s release has died away 150 ms after it; a 3.2 s one has hardly begun.
    hereAndRestored([&](Vst3HostPlugin& instance) {
        const std::vector<double> after =
            atKnob(instance, slot, kAmpRelease, {envelopeValue(0.2), envelopeValue(3.2)}, levelAfterRelease);
        EXPECT_LT(after[0], -40.0) << "short release";
        EXPECT_GT(after[1], -12.0) << "long release";
    });
    window.close();
}

TEST_F(CustomMenuSectionsEditorTest, AKnobRoutedToAnLfosRateSetsHowFastTheLevelSwings)
{
    Vst3HostEditorWindow window(*context);
    const int slot = routeNewKnob(
        window,
        [](KestrinEngine& part) {
            makeListeningSine(part);
            noPerVoiceLfo(part);
            setupLfo(part, 0, 4.0);
            routeModulation(part, 0, "LFO1", layerParam(0, 22), 1.0f);
            part.applyDeferredParameters();
        },
        {"LFOs", "LFO1"}, kLfoRate);
    ASSERT_GE(slot, 0);

    // The rate value v swings the level at 48 v^3 Hz.
    hereAndRestored([&](Vst3HostPlugin& instance) {
        const std::vector<double> hz = atKnob(instance, slot, kLfoRate, {lfoRateValue(3.0), lfoRateValue(7.0)}, swingRate);
        EXPECT_NEAR(hz[0], 3.0, 0.3);
        EXPECT_NEAR(hz[1], 7.0, 0.7);
    });
    window.close();
}
