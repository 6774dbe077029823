// The toolkit's menu, text edit, alerts and drag in the real editor of an in-process instance: added to the
// master pane as a pane adds its controls, and worked with X events sent to the editor's window (and to the
// windows it opens) through a connection of the test's own, as a user's server would. The file compiles
// alone: Xlib's macros would reach the sources after it in a batch.

#include "tools/vst3-host/tests/InProcessEditorTest.h"

#include "foundation/ChoiceValues.h"
#include "gui/panes/master/KestrinMasterPane.h"
#include "gui/toolkit/frame/GOFrame.h"
#include "gui/toolkit/controls/GOKnob.h"
#include "gui/toolkit/controls/GOSliderWithMeter.h"
#include "gui/toolkit/frame/NotificationAlert.h"
#include "gui/toolkit/controls/GODraggableControl.h"
#include "gui/toolkit/menus/GOPopupMenu.h"
#include "gui/toolkit/text/GOTextEdit.h"
#include "gui/toolkit/text/GOTextList.h"
#include "platform/gui/testing/X11TestInput.h"

#include <thread>

// Last: Xlib defines macros (None, Bool, Status) that clash with other headers.
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace
{
/** What the pieces report, kept as a pane keeps them. */
class PieceReports : public CControlListener, public DraggableControlCallbackHandler
{
public:
    void valueChanged(CDrawContext*, CControl* control) override
    {
        if (control != nullptr && control->getTag() == GOTextList::kInlineEditorTag)
            editedTexts.push_back(static_cast<GOTextEdit*>(control)->getText());
    }
    int draggableControlEvent(bool released, GODraggableControl*, int, int, int, CView* under, int, int) override
    {
        if (released) droppedOn = under;
        return 0;
    }
    std::vector<std::string> editedTexts;
    CView* droppedOn = nullptr;
};
} // namespace

TEST_F(InProcessEditorTest, AMenuATextEditAnAlertAndADragWorkInTheRealEditor)
{
    Vst3HostEditorWindow window(*context);
    KestrinVST3_Editor* editor = openEditor(window);
    ASSERT_NE(editor, nullptr);
    KestrinMasterPane* pane = editor->getMasterPane();
    ASSERT_NE(pane, nullptr);
    CFrame* frame = editor->getFrame();
    const Window editorWindow = frame->getWindow();
    const Window host = window.getWindowId();
    Display* display = XOpenDisplay(sharedDisplay().getName().c_str());
    ASSERT_NE(display, nullptr);
    const auto at = [&](const CRect& content) { return inWindow(*editor, content).getCenter(); };
    const auto handle = [&]
    {
        XSync(display, False);
        frame->handleEvents();
    };
    /** A user on a connection of their own: waits for the window the editor opens and presses keys there. */
    const auto answerWithKeys = [&](bool popup, std::vector<KeySym> keys)
    {
        return std::thread([name = sharedDisplay().getName(), popup, host, keys]
        {
            Display* own = XOpenDisplay(name.c_str());
            if (own == nullptr) return;
            if (const Window shown = x11test::waitForTopLevel(own, popup, host))
                for (const KeySym key : keys)
                    x11test::sendKey(own, shown, key);
            XCloseDisplay(own);
        });
    };
    PieceReports reports;

    // A menu bound to part 1's MIDI channel: a click opens it as a window of its own, the user picks the third
    // entry, the engine takes the choice and a state restore brings it back.
    const int channelTag = 237;
    auto* menu = new GOPopupMenu(40, 560, pane, channelTag, false, false, 0, 110);
    for (const char* entry : {"1", "2", "3", "4"})
        menu->addEntry(entry);
    menu->setValue(intToParam(0));
    pane->addControlAndRegister(menu);
    frame->idle();
    std::thread user = answerWithKeys(true, {XK_Home, XK_Down, XK_Down, XK_Return});
    const CPoint menuPoint = at(menu->getViewSize());
    x11test::sendButton(display, editorWindow, ButtonPress, int(menuPoint.x), int(menuPoint.y));
    handle();
    user.join();
    EXPECT_EQ(menu->getSelectedIndex(), 2);
    EXPECT_FLOAT_EQ(master().getParameter(channelTag), intToParam(2));
    std::vector<char> state;
    ASSERT_TRUE(plugin->getState(state));
    master().setParameter(channelTag, intToParam(0));
    ASSERT_TRUE(plugin->setState(state));
    settleAfterLoad(*plugin);
    EXPECT_FLOAT_EQ(master().getParameter(channelTag), intToParam(2)) << "stored";

    // A list's inline text edit: Shift and a click on the selected line open it, typed keys replace the text
    // and Return hands it to the list's listener.
    auto* list = new GOTextList(200, 540, &reports, 5, nullptr, 200, 60, 12, 0, 0, false, 0, CFontDesc("ArialMT", 12),
                                20, false, 0);
    list->editable = true;
    list->addLine("Bass");
    list->addLine("Pad");
    list->select(1, true);
    pane->addView(list);
    frame->idle();
    const CPoint linePoint = at(CRect(200, 560, 400, 580));
    x11test::sendButton(display, editorWindow, ButtonPress, int(linePoint.x), int(linePoint.y), ShiftMask);
    x11test::sendButton(display, editorWindow, ButtonRelease, int(linePoint.x), int(linePoint.y), ShiftMask);
    handle();
    ASSERT_TRUE(list->getInlineEditor()->isEditing());
    for (const KeySym key : {XK_l, XK_e, XK_a, XK_d, XK_Return})
    {
        x11test::sendKey(display, editorWindow, key);
        handle();
    }
    EXPECT_EQ(reports.editedTexts, std::vector<std::string>{"lead"});
    EXPECT_FALSE(list->getInlineEditor()->isAttached()) << "the editor leaves the frame with its report";

    // An alert is a box inside the editor that a click on its OK button closes; a question is a window of
    // its own that the user answers by keys.
    GOFrame& editorFrame = *editor->getGOFrame();
    NotificationAlert(&editorFrame).notice("Saved");
    AlertView* alert = AlertView::shownOn(editorFrame);
    ASSERT_NE(alert, nullptr);
    frame->idle();
    const CPoint ok = at(alert->getOkRect());
    x11test::sendButton(display, editorWindow, ButtonPress, int(ok.x), int(ok.y));
    handle();
    EXPECT_EQ(AlertView::shownOn(editorFrame), nullptr);
    user = answerWithKeys(false, {XK_Return});
    EXPECT_TRUE(askConfirmation("Replace the patch?", kDialogKindOkCancel, "Caution"));
    user.join();

    // A drag from a draggable control to the master gain slider: the drop names it as the view under it.
    auto* handleControl = new GODraggableControl(nullptr, 460, 560, 30, 20, nullptr, &reports, 7, false, 0, nullptr,
                                                 GODraggableControl::kReportOnly, 0, nullptr, false, kWhiteCColor,
                                                 kWhiteCColor, kWhiteCColor, kWhiteCColor, kBlackCColor, kBlackCColor,
                                                 nullptr);
    pane->addView(handleControl);
    frame->idle();
    const CPoint from = at(handleControl->getViewSize());
    const CPoint to = at(pane->getMasterGain()->getViewSize());
    x11test::sendButton(display, editorWindow, ButtonPress, int(from.x), int(from.y));
    for (int step = 1; step <= 4; ++step)
        x11test::sendMotion(display, editorWindow, int(from.x + (to.x - from.x) * step / 4),
                            int(from.y + (to.y - from.y) * step / 4), Button1Mask);
    x11test::sendButton(display, editorWindow, ButtonRelease, int(to.x), int(to.y));
    handle();
    EXPECT_EQ(reports.droppedOn, pane->getMasterGain());
    EXPECT_EQ(handleControl->getTrailView(), nullptr);

    pane->removeControl(menu, true);
    menu->forget();
    pane->removeView(list, true);
    pane->removeView(handleControl, true);
    XCloseDisplay(display);
    window.close();
}
