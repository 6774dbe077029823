// The stack page's input markers in the real editor of an in-process instance on a private X display: a
// key held at the plug-in's input is marked over its key on the keyboard row, the mark goes when the key is
// released, and with the velocity axis chosen on the page's split bar the mark stands at the velocity the
// key was struck with.

#include "tools/vst3-host/tests/InProcessEditorTest.h"

#include "gui/panes/master/KestrinMasterPane.h"
#include "gui/panes/live/LivePages.h"
#include "gui/panes/master/MultiPages.h"
#include "gui/panes/stack/StackPane.h"
#include "gui/panes/stack/StackPaneInputMarkers.h"
#include "gui/toolkit/controls/GORadioButtons.h"

namespace
{
constexpr int kHeldKey = 64;
} // namespace

class StackInputMarkersEditorTest : public InProcessEditorTest
{
protected:
    /** One block played with events already queued, between two idles of the top pane (the editor's timer
        calls them): the first asks the audio thread for the held keys, the block hands them over, the second
        shows them. */
    void playBlockBetweenIdles(KestrinVST3_Editor& editor)
    {
        editor.getMasterPane()->idle();
        plugin->process(kListenBlock);
        editor.getMasterPane()->idle();
        editor.getFrame()->idle();
    }
    /** The window's colour at the centre of key's marker place on the keyboard row. */
    static CColor pixelOverKey(KestrinVST3_Editor& editor, StackPane& stack, int key)
    {
        const CRect page = stack.getViewSize();
        const CRect place(page.left + StackPane::keyToX(key), page.top + StackPane::kKeyboardTop + 5,
                          page.left + StackPane::keyToX(key) + 6, page.top + StackPane::kKeyboardTop + 8);
        auto image = editor.getFrame()->renderToImage();
        const CPoint at = inWindow(editor, place).getCenter();
        return image->getPixel(int(at.x), int(at.y));
    }
};

TEST_F(StackInputMarkersEditorTest, AHeldKeyIsMarkedOverItsKeyAndOverItsVelocityUntilReleased)
{
    Vst3HostEditorWindow window(*context);
    double loud = 0.0;
    KestrinVST3_Editor* editor = openListeningEditor(window, loud);
    ASSERT_NE(editor, nullptr);
    {
        ASSERT_NE(showMultiPage(*editor, MultiPages::kStackPage), nullptr) << "the Multi tab shows the Stack page";
        StackPane* stack = editor->getMasterPane()->getInputMapperPane()->getStackPage();
        ASSERT_NE(stack, nullptr);
        ASSERT_EQ(stack->getSplitMode(), 0) << "the key axis by default";
        StackPaneInputMarkers* markers = stack->getInputMarkers();
        const CRect page = stack->getViewSize();
        playBlockBetweenIdles(*editor);
        EXPECT_EQ(markers->getMarkerCount(), 0) << "nothing held";
        const CColor unmarked = pixelOverKey(*editor, *stack, kHeldKey);

        plugin->getEvents().addNoteOn(0, 0, kHeldKey, 100.0f / 127.0f);
        playBlockBetweenIdles(*editor);
        ASSERT_EQ(markers->getMarkerCount(), 1) << "the held key is marked";
        EXPECT_EQ(markers->getMarker(0).left, page.left + StackPane::keyToX(kHeldKey));
        EXPECT_NE(pixelOverKey(*editor, *stack, kHeldKey), unmarked) << "and the mark is drawn over its key";
        EXPECT_GT(writeEditorPng(*editor, "stack-input-marker.png"), 0);

        // The velocity axis clicked on the split bar: the mark moves to the velocity the key was struck with.
        GORadioButtonBar* split = stack->getSplitBar();
        const CRect bar = split->getViewSize();
        const CPoint velocityCell(bar.left + bar.getWidth() * 1.5 / 3.0, bar.top + bar.getHeight() / 2.0);
        const CPoint at = inWindow(*editor, CRect(velocityCell.x, velocityCell.y, velocityCell.x + 1, velocityCell.y + 1)).getTopLeft();
        editor->getFrame()->injectMouseDown(at, kLButton);
        editor->getFrame()->injectMouseUp(at, kLButton);
        ASSERT_EQ(stack->getSplitMode(), 1) << "the click chose the velocity axis";
        playBlockBetweenIdles(*editor);
        ASSERT_EQ(markers->getMarkerCount(), 1);
        EXPECT_EQ(markers->getMarker(0).left, page.left + StackPane::kAxisLeft - 1 + 6 * 100) << "velocity 100";

        plugin->getEvents().addNoteOff(0, 0, kHeldKey);
        playBlockBetweenIdles(*editor);
        EXPECT_EQ(markers->getMarkerCount(), 0) << "the released key is no longer marked";
        stack->setSplitMode(0);
        playBlockBetweenIdles(*editor);
        EXPECT_EQ(markers->getMarkerCount(), 0);
        EXPECT_EQ(pixelOverKey(*editor, *stack, kHeldKey), unmarked);
    }
    window.close();
}
