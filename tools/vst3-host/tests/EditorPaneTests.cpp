// A tabbed pane, a scrollable list and the patch name stepper in the real editor of an in-process instance:
// placed in the master pane as a pane places its own, worked with X button and wheel events sent to the
// editor's window, and read back from the drawn editor and the engine. The file compiles alone: Xlib's
// macros would reach the sources after it in a batch.

#include "tools/vst3-host/tests/InProcessEditorTest.h"

#include "foundation/ChoiceValues.h"
#include "gui/panes/master/KestrinMasterPane.h"
#include "gui/toolkit/controls/GOKickButton.h"
#include "gui/toolkit/controls/GOListControl.h"
#include "gui/toolkit/core/GOPane.h"
#include "gui/toolkit/core/GOScroll.h"
#include "gui/toolkit/text/GOTextDisplay.h"
#include "gui/toolkit/text/GOTextList.h"
#include "gui/toolkit/panes/PatchNameWithSteppersPane.h"
#include "gui/toolkit/panes/TabbedPane.h"
#include "platform/gui/CBitmap.h"
#include "platform/gui/CDrawContext.h"
#include "platform/gui/testing/X11TestInput.h"

#include <cairo.h>

#include <cstdlib>
#include <string>
#include <vector>

// Last: Xlib defines macros (None, Bool, Status) that clash with other headers.
#include <X11/Xlib.h>

namespace
{
/** Steps through patch names when the stepper's arrows are pressed, as a patch browser does. */
class NameStepper : public GOControlListener
{
public:
    void valueChanged(CDrawContext*, CControl* control) override
    {
        if (pane == nullptr || control == nullptr || control->getValue() < 0.5f) return;
        const int n = int(names.size());
        if (control == pane->getDownArrow())
            index = (index + 1) % n;
        else if (control == pane->getUpArrow())
            index = (index + n - 1) % n;
        else
            return;
        pane->setName(names[size_t(index)].c_str());
    }
    PatchNameWithSteppersPane* pane = nullptr;
    std::vector<std::string> names{"default", "Bright Keys", "Warm Pad"};
    int index = 0;
};

/** A bitmap of width x height in one colour. */
CBitmap* filledBitmap(int width, int height, const CColor& colour)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, colour.red / 255.0, colour.green / 255.0, colour.blue / 255.0);
    cairo_paint(cr);
    cairo_destroy(cr);
    CBitmap* bitmap = CBitmap::createFromSurface(surface);
    cairo_surface_destroy(surface);
    return bitmap;
}

/** One wheel notch (button 4 away from the user, 5 towards) at (x, y) of window. */
bool sameColour(const CColor& a, const CColor& b, int tolerance = 12)
{
    return std::abs(a.red - b.red) <= tolerance && std::abs(a.green - b.green) <= tolerance &&
           std::abs(a.blue - b.blue) <= tolerance;
}
} // namespace

TEST_F(InProcessEditorTest, TabsAListAndTheNameStepperWorkInTheRealEditor)
{
    const int channelTag = 237;
    SlotBinding binding(master(), channelTag);
    Vst3HostEditorWindow window(*context);
    KestrinVST3_Editor* editor = openEditor(window);
    ASSERT_NE(editor, nullptr);
    KestrinMasterPane* pane = editor->getMasterPane();
    ASSERT_NE(pane, nullptr);
    CFrame* frame = editor->getFrame();
    const Window editorWindow = frame->getWindow();
    Display* display = XOpenDisplay(sharedDisplay().getName().c_str());
    ASSERT_NE(display, nullptr);
    const auto handle = [&]
    {
        XSync(display, False);
        frame->handleEvents();
    };
    const auto click = [&](const CPoint& p)
    {
        x11test::sendButton(display, editorWindow, ButtonPress, int(p.x), int(p.y));
        x11test::sendButton(display, editorWindow, ButtonRelease, int(p.x), int(p.y));
        handle();
    };
    const auto shownColour = [&](const CPoint& p)
    {
        auto image = frame->renderToImage();
        return image->getPixel(int(p.x), int(p.y));
    };

    // Two pages, red and blue, under headers at content (300..360, 330..350) and (360..420, 330..350).
    auto* tabs = new TabbedPaneWithTabs(4, 300, 330, 60, 20, 0, 0, pane, -1, 0, 0, false, CColor(40, 40, 40, 255),
                                        CColor(200, 120, 0, 255), CFontDesc("ArialMT", 12), false, false, -1,
                                        false);
    const CColor pageColours[] = {CColor(255, 0, 0, 255), CColor(0, 0, 255, 255)};
    GOPane* pages[2] = {};
    GOTextDisplay* fills[2] = {};
    for (int i = 0; i < 2; ++i)
    {
        pages[i] = new GOPane(tabs, -1);
        auto* fill = fills[i] = new GOTextDisplay(300, 350, 200, 60, pages[i], -1, 1, 0);
        fill->setBackColor(pageColours[i]);
        fill->setFrameColor(pageColours[i]);
        pages[i]->addControl(fill);
        tabs->addTab(pages[i], i == 0 ? "Red" : "Blue");
    }
    pane->addPane(tabs);

    // Sixteen channels in a list of three rows of 20 pixels, bound to part 1's MIDI channel.
    auto* list = new GOListControl(540, 330, pane, -1, nullptr, 150, 60, 20, 0, 0, GOListControl::kPlain, false,
                                   true);
    for (int i = 1; i <= 16; ++i)
        list->addEntry(("Channel " + std::to_string(i)).c_str());
    list->getList()->setTag(channelTag);
    list->setCurrentIndex(0, 0);
    pane->addPane(&list->asPane());
    pane->rebuildTagIndex(true);

    // The stepper's name spans content 320..510 at 430; its arrows lie at x 513.
    NameStepper stepper;
    CBitmap* back = filledBitmap(200, 30, CColor(30, 30, 30, 255));
    CBitmap* up = filledBitmap(12, 8, CColor(0, 200, 0, 255));
    CBitmap* down = filledBitmap(12, 8, CColor(200, 0, 200, 255));
    auto* names = new PatchNameWithSteppersPane(&stepper, 0, 310, 430, 320, 434, 510, 432, back, up, down, "Piano");
    stepper.pane = names;
    names->setName(stepper.names[0].c_str());
    pane->addPane(names);
    frame->idle();

    // The tabs: the first page shows; a click on the second header shows the blue page, one on the first
    // brings the red one back.
    const CPoint onPage = inWindow(*editor, CRect(380, 370, 420, 390)).getCenter();
    EXPECT_TRUE(sameColour(shownColour(onPage), pageColours[0]));
    click(inWindow(*editor, CRect(360, 330, 420, 350)).getCenter());
    EXPECT_EQ(tabs->getCurrentIndex(), 1);
    EXPECT_TRUE(sameColour(shownColour(onPage), pageColours[1]));
    click(inWindow(*editor, CRect(300, 330, 360, 350)).getCenter());
    EXPECT_EQ(tabs->getCurrentIndex(), 0);
    EXPECT_TRUE(sameColour(shownColour(onPage), pageColours[0]));

    // The list: two notches towards the user scroll it down three lines each, one away scrolls back three; a
    // click on the second row then selects "Channel 5", the engine's channel follows and the row is drawn
    // selected.
    const CPoint onList = inWindow(*editor, CRect(560, 340, 600, 380)).getCenter();
    x11test::sendButton(display, editorWindow, ButtonPress, int(onList.x), int(onList.y), 0, Button5);
    x11test::sendButton(display, editorWindow, ButtonPress, int(onList.x), int(onList.y), 0, Button5);
    handle();
    EXPECT_EQ(list->getList()->getFirstVisible(), 2 * GOListControl::kWheelRows);
    x11test::sendButton(display, editorWindow, ButtonPress, int(onList.x), int(onList.y), 0, Button4);
    handle();
    EXPECT_EQ(list->getList()->getFirstVisible(), GOListControl::kWheelRows);
    const CPoint secondRow = inWindow(*editor, CRect(550, 352, 680, 368)).getCenter();
    click(secondRow);
    EXPECT_EQ(list->getSelectedIndex(), 4);
    EXPECT_FLOAT_EQ(master().getParameter(channelTag), intToParam(4));
    EXPECT_TRUE(sameColour(shownColour(inWindow(*editor, CRect(670, 352, 680, 368)).getCenter()),
                           list->getList()->selectionColour, 6));
    // The next tick gives the engine's value back to the list unchanged.
    editor->editorTick();
    EXPECT_EQ(list->getSelectedIndex(), 4);
    // Host automation of the channel selects its line on the editor's next tick.
    plugin->getParameterChanges().set(3, 0, intToParam(5));
    ASSERT_EQ(plugin->process(kBlock), Steinberg::kResultOk);
    EXPECT_FLOAT_EQ(master().getParameter(channelTag), intToParam(5));
    editor->editorTick();
    EXPECT_EQ(list->getSelectedIndex(), 5);

    // The stepper: the down arrow steps to the next name, twice; the up arrow back once.
    EXPECT_STREQ(names->getNameDisplay()->getTextPointer(), "default Piano");
    const CPoint downArrow = inWindow(*editor, names->getDownArrow()->getViewSize()).getCenter();
    const CPoint upArrow = inWindow(*editor, names->getUpArrow()->getViewSize()).getCenter();
    EXPECT_TRUE(sameColour(shownColour(downArrow), CColor(200, 0, 200, 255)));
    click(downArrow);
    EXPECT_STREQ(names->getNameDisplay()->getTextPointer(), "Bright Keys");
    click(downArrow);
    EXPECT_STREQ(names->getNameDisplay()->getTextPointer(), "Warm Pad");
    click(upArrow);
    EXPECT_STREQ(names->getNameDisplay()->getTextPointer(), "Bright Keys");
    EXPECT_EQ(stepper.index, 1);

    pane->removePane(names, true);
    names->forget();
    // A canvas does not own its bitmap: the test's images go once the stepper is gone.
    for (CBitmap* bitmap : {back, up, down})
        bitmap->forget();
    pane->removePane(&list->asPane(), true);
    list->asPane().forget();
    pane->rebuildTagIndex(true);
    for (GOPane* page : pages)
        tabs->removePane(page, true);
    pane->removePane(tabs, true);
    tabs->forget();
    for (GOPane* page : pages)
        page->forget();
    // A pane does not own its controls.
    for (GOTextDisplay* fill : fills)
        fill->forget();
    XCloseDisplay(display);
    window.close();
}
