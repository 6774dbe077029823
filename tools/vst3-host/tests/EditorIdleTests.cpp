// An open editor with nothing to show draws nothing: the real editor of an in-process instance in a host
// window, ticked as a host's timer ticks it while the instance renders silence, after a note has played
// and its meters have fallen.

#include "tools/vst3-host/tests/InProcessEditorTest.h"

#include "gui/panes/master/EightPartMixerPane.h"
#include "gui/panes/master/KestrinMasterPane.h"
#include "gui/panes/common/MasterPaneTab.h"
#include "gui/panes/master/MasterTabBar.h"
#include "gui/toolkit/controls/GOSliderWithMeter.h"

namespace
{
/** Ticks the editor n times, a block of silence rendered before each, as a host plays and redraws. */
void tickInSilence(Vst3HostPlugin& plugin, KestrinVST3_Editor& editor, int n)
{
    for (int i = 0; i < n; ++i)
    {
        renderNotes(plugin, {}, kListenBlock, kListenBlock);
        editor.editorTick();
    }
}
} // namespace

class EditorIdleTest : public InProcessEditorTest
{
protected:
    /** Clicks the tab's button in the window. */
    static void clickTab(KestrinVST3_Editor& editor, int tab)
    {
        const CPoint at = inWindow(editor, editor.getMasterPane()->getTabBar()->buttonRect(tab)).getCenter();
        editor.getFrame()->injectMouseDown(at, kLButton);
        editor.getFrame()->injectMouseUp(at, kLButton);
    }
};

TEST_F(EditorIdleTest, AnEditorShowingSilenceDrawsNothingOnThePagesWithMeters)
{
    using namespace MasterPaneTab;
    Vst3HostEditorWindow window(*context);
    double loud = 0.0;
    KestrinVST3_Editor* editor = openListeningEditor(window, loud);
    ASSERT_NE(editor, nullptr);
    CFrame* frame = editor->getFrame();
    // The part page and the Multi tab's mixer, each with meters of its own beside the header's.
    for (const int tab : {int(kFirstPart), int(kMulti)})
    {
        SCOPED_TRACE(tab);
        clickTab(*editor, tab);
        // A note lights the meters; they fall back within a few seconds of ticks (30 a second).
        renderNotes(*plugin, {{0, framesAt(0.3), 69, 0.8f, 0}}, framesAt(0.4), kListenBlock);
        tickInSilence(*plugin, *editor, 5 * 30);
        const double before = frame->getDrawnPixelCount();
        tickInSilence(*plugin, *editor, 30);
        EXPECT_EQ(frame->getDrawnPixelCount() - before, 0.0) << "a second of silence redraws nothing";
    }
}

TEST_F(EditorIdleTest, MetersFarApartAreRedrawnApartNotAsTheRectangleAroundThem)
{
    using namespace MasterPaneTab;
    Vst3HostEditorWindow window(*context);
    double loud = 0.0;
    KestrinVST3_Editor* editor = openListeningEditor(window, loud);
    ASSERT_NE(editor, nullptr);
    KestrinMasterPane* top = editor->getMasterPane();
    CFrame* frame = editor->getFrame();
    clickTab(*editor, kMulti);
    tickInSilence(*plugin, *editor, 10);
    // A held note: the header's meters and part 1's mixer meter move on every tick.
    const double before = frame->getDrawnPixelCount();
    const int ticks = 30;
    for (int i = 0; i < ticks; ++i)
    {
        renderNotes(*plugin, {{0, kListenBlock, 69, 0.8f, 0}}, kListenBlock, kListenBlock);
        editor->editorTick();
    }
    const double perTick = (frame->getDrawnPixelCount() - before) / ticks;
    EXPECT_GT(perTick, 0.0) << "the moving meters are drawn";
    // What moves: the header's level slider with its two meters, and part 1's level slider with its meter.
    const CRect header = inWindow(*editor, top->getMasterGain()->getViewSize());
    const CRect part = inWindow(*editor, top->getMixer()->getLevelSlider(0)->getViewSize());
    const double apart = header.width() * header.height() + part.width() * part.height();
    CRect around(header);
    around.unite(part);
    ASSERT_GT(around.width() * around.height(), 4.0 * apart) << "the two lie far apart";
    EXPECT_LE(perTick, 1.5 * apart) << "only the meters and what moves with them, not the area between them";
}
