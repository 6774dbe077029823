// The factory organ's layer A given the factory soundsource (a plucked tone without loops) in its soundsource
// browser in the real editor (an in-process instance on a private X display, clicked with X events), twice:
// the organ then builds its tone wheels from that soundsource, and keys 48, 60 and 72 keep sounding at their
// own pitches after the first choice and after the same soundsource is chosen again, however long the wheels
// turn.

#include "tools/vst3-host/tests/BrowserAudition.h"
#include "tools/vst3-host/tests/EditorSearchInput.h"
#include "tools/vst3-host/tests/FactoryOrganEditorTest.h"

#include "foundation/ChoiceValues.h"
#include "gui/panes/layer/LayerPageGroups.h"
#include "gui/panes/layer/SoundsourceBrowserPane.h"
#include "gui/panes/layer/SynthVoicePane.h"
#include "gui/panes/tests/ScriptedDialogs.h"
#include "gui/toolkit/controls/GOListControl.h"
#include "gui/toolkit/text/GOTextList.h"
#include "gui/toolkit/controls/GORadioButtons.h"

#include <algorithm>
#include <cmath>

namespace OrganSoundsourceChoice
{
/** The keys measured: the factory soundsource's three root keys. */
constexpr int kKeys[] = {48, 60, 72};

class OrganSoundsourceChoiceEditorTest : public FactoryOrganEditorTest
{
protected:
    /**
        What a held key plays where it sounds steadily: its level, the share of its energy at the key's own
        pitch, and the share at the harmonics of the key's lower octave (every drawbar partial of a note in
        tune and their harmonics; 2 % either side, at least the window's spread of 8 Hz).
    */
    struct Heard
    {
        double level = 0.0;
        double own = 0.0;
        double inTune = 0.0;
    };
    Heard listen(int key)
    {
        const Vst3HostRenderResult audio =
            renderNotes(*plugin, {{0, framesAt(0.5), key, 0.8f, 0}}, framesAt(0.6), kListenBlock);
        const double f = 440.0 * std::pow(2.0, (key - 69) / 12.0);
        const size_t from = framesOf(0.1), count = framesOf(0.3);
        Heard heard;
        heard.level = rmsLevel(audio.left, from, count);
        const auto shareAt = [&](double hz)
        {
            const double width = std::max(hz * 0.02, 8.0);
            return bandEnergyShare(audio.left, from, count, hz - width, hz + width);
        };
        heard.own = shareAt(f);
        for (int k = 1; k <= 24; ++k)
            heard.inTune += shareAt(k * f / 2);
        return heard;
    }
    /** Waits (up to 10 s) until part 1's loads have ended and layer A holds a soundsource again. */
    bool waitForLoads() { return waitForLayerALoads(*static_cast<KestrinEngine*>(master().getPart(0))); }
    /** Expects every measured key sounding at its own pitch. */
    void expectKeysInTune(const char* when)
    {
        for (int key : kKeys)
        {
            const Heard heard = listen(key);
            EXPECT_GT(heard.level, 1e-3) << when << ": key " << key << " sounds";
            EXPECT_GT(heard.own, 0.05) << when << ": key " << key << " sounds its own pitch";
            // Most of the sound lies on the key's own series; the margin holds for the slow thread-sanitizer
            // build.
            EXPECT_GT(heard.inTune, 0.6) << when << ": key " << key << " sounds nothing out of tune";
        }
    }
};

TEST_F(OrganSoundsourceChoiceEditorTest, TheOrgansSoundsourceChosenAgainKeepsEveryKeySoundingInTune)
{
    ScriptedDialogs dialogs;
    Vst3HostEditorWindow window(*context);
    KestrinVST3_Editor* editor = openOnTheFactoryOrgan(window);
    ASSERT_NE(editor, nullptr);
    {
        expectKeysInTune("the factory organ");
        SynthVoicePane* layer = showLayerAPane(*editor);
        ASSERT_NE(layer, nullptr);
        EditorSearchInput input(*editor);
        ASSERT_TRUE(input.isOpen());
        // The Edit page's Sample/Synth switch on "Sample", then its soundsource name opens the layer's
        // browser.
        const CRect cells = layer->getOscillatorGroup()->getSampleSynthSwitch()->getViewSize();
        input.click(
            CRect(cells.left + 2, cells.top + 2, cells.left + cells.getWidth() / 2 - 2, cells.bottom - 2));
        ASSERT_EQ(paramToInt(master().getParameter(662 + 7)), SynthEditOscillatorPaneGroup::kSampledType);
        clickOn(*editor, layer->getOscillatorGroup()->getBrowserArea());
        ASSERT_EQ(layer->getCurrentIndex(), SynthVoicePane::kBrowserPage);
        SoundsourceBrowserPane* browser = layer->getSoundsourceBrowser();
        ASSERT_NE(browser, nullptr);
        browser->runQuery(0, true);
        ASSERT_TRUE(browser->waitForQuery(10000));
        editor->getFrame()->idle();
        input.searchAndChoose(*browser, "plucked", "Plucked Tone");
        context->runFor(20);
        ASSERT_TRUE(waitForLoads()) << "the first choice loads";
        EXPECT_TRUE(listenToAudition(*plugin).ended);
        expectKeysInTune("chosen once");

        // The same row clicked again: the soundsource the layer already has.
        GOTextList* rows = browser->getList()->getList();
        ASSERT_EQ(rows->getLineCount(), 1);
        const CRect& box = rows->getViewSize();
        input.click(CRect(box.left + 10, box.top + 2, box.left + 120, box.top + rows->getLineHeight()));
        context->runFor(20);
        ASSERT_TRUE(waitForLoads()) << "the second choice loads";
        EXPECT_TRUE(listenToAudition(*plugin).ended);
        expectKeysInTune("chosen again");
    }
    window.close();
}
} // namespace OrganSoundsourceChoice
