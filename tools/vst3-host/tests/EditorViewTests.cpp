// The editor view through the test host under a private X display: the
// controller makes the view, the host attaches it to a window of its own, runs
// the view's tick on its run loop, resizes, takes a screenshot, closes and
// opens it again. The bundle's editor is driven through the VST 3 interfaces
// only; an in-process instance lets a test reach the editor object behind.

#include "tools/vst3-host/Vst3HostEditorWindow.h"
#include "tools/vst3-host/tests/HostTestSupport.h"
#include "tools/vst3-host/tests/InProcessEditorTest.h"
#include "tools/vst3-host/tests/InProcessShell.h"

#include "dsp/FaderTaper.h"
#include "foundation/ChoiceValues.h"
#include "foundation/PreferencesStore.h"
#include "foundation/XjString.h"
#include "gui/panes/master/KestrinMasterPane.h"
#include "gui/panes/tests/PaneImages.h"
#include "gui/toolkit/frame/GOFrame.h"
#include "gui/toolkit/panes/GOFrameBackground.h"
#include "gui/toolkit/menus/GOHierMenu.h"
#include "gui/toolkit/controls/GOKnob.h"
#include "gui/toolkit/controls/GOKnobWithLabel.h"
#include "gui/toolkit/controls/GOMeter.h"
#include "gui/toolkit/core/GOPane.h"
#include "gui/toolkit/controls/GOSlider.h"
#include "gui/toolkit/controls/GOSliderWithMeter.h"
#include "gui/toolkit/core/GuiBitmapCache.h"
#include "gui/toolkit/frame/NotificationAlert.h"
#include "gui/toolkit/core/SignalControl.h"
#include "platform/gui/CBitmap.h"
#include "platform/gui/CDrawContext.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/COnOffButton.h"
#include "platform/gui/CParamDisplay.h"
#include "platform/gui/testing/XvfbDisplay.h"
#include "platform/gui/tests/GuiTestViews.h"
#include "plugin/vst3/Vst3EditController.h"
#include "plugin/vst3/Vst3Editor.h"
#include "plugin/KestrinEngine.h"
#include "plugin/KestrinMasterEngine.h"
#include "plugin/ZuzavUvivurEngine.h"
#include "plugin/vst3/Vst3EditorView.h"
#include "engine/part/SynthEngine.h"
#include "gui/toolkit/params/ParameterUpdateQueue.h"
#include "plugin/tests/RichPatch.h"
#include "tools/vst3-host/tests/ListeningCases.h"
#include "tools/vst3-host/tests/ListeningSupport.h"
#include "tools/vst3-host/tests/ListeningTables.h"
#include "tools/vst3-host/tests/PopupMenuUser.h"
#include "tools/vst3-host/tests/SlotLearnTable.h"

#include "pluginterfaces/vst/ivstmidicontrollers.h"

#include <cairo.h>

#include <cfloat>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <thread>

using namespace Steinberg;

namespace
{
// The product's window at its default magnification 1.2: 1160 x 670 scaled.
constexpr int kEditorWidth = 1392;
constexpr int kEditorHeight = 804;

/** A control that a click sets to 0.25 inside an edit gesture. */
class ClickControl : public CControl
{
public:
    ClickControl(const CRect& size, CControlListener* listener, int tag) : CControl(size, listener, tag) {}
    CMouseEventResult onMouseDown(CPoint&, const CButtonState&) override
    {
        beginEdit();
        setValue(0.25f);
        if (getListener() != nullptr) getListener()->valueChanged(nullptr, this);
        endEdit();
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
};

/** A top pane with one control of tag at (100, 100, 140, 140); notes what the status display shows. */
class ClickPane : public GOPane
{
public:
    ClickPane(GOControlListener* editor, int tag) : GOPane(editor, 0)
    {
        control = new ClickControl(CRect(100, 100, 140, 140), this, tag);
        addControlAndRegister(control);
        rebuildTagIndex(true);
    }
    ~ClickPane() override
    {
        // The pane made its control and deletes it.
        removeView(control, false);
        control->forget();
    }
    int hintSuffix(int, XjString& text, int) override
    {
        hints.push_back(text.getText() != nullptr ? text.getText() : "");
        return 0;
    }

    ClickControl* control;
    std::vector<std::string> hints;
};

int countColours(const std::vector<uint32_t>& pixels)
{
    std::set<uint32_t> colours(pixels.begin(), pixels.end());
    return static_cast<int>(colours.size());
}

/** The colours of a window rectangle of a capture width pixels wide. */
int countColoursIn(const std::vector<uint32_t>& pixels, int width, const CRect& area)
{
    std::vector<uint32_t> inside;
    for (int y = int(area.top); y < int(area.bottom); ++y)
        for (int x = int(area.left); x < int(area.right); ++x)
            inside.push_back(pixels[size_t(y) * size_t(width) + size_t(x)] & 0xffffffu);
    return countColours(inside);
}

} // namespace

//==============================================================================
class EditorViewTest : public PluginTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(sharedDisplay().isRunning()) << "Xvfb is needed: " << sharedDisplay().getError();
        PluginTest::SetUp();
        installOwnLibrary();
    }
};

TEST_F(EditorViewTest, ControllerMakesOnlyTheEditorViewOfTheX11EmbedType)
{
    EXPECT_EQ(controller()->createView("other"), nullptr);
    EXPECT_EQ(controller()->createView(nullptr), nullptr);
    IPlugView* view = controller()->createView(Vst::ViewType::kEditor);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID), kResultTrue);
    for (FIDString other : {kPlatformTypeHWND, kPlatformTypeNSView, kPlatformTypeHIView, "x11embedwindowid"})
        EXPECT_EQ(view->isPlatformTypeSupported(other), kResultFalse) << other;
    EXPECT_EQ(view->canResize(), kResultFalse);
    // Before attached the host's own size comes back, its origin at 0.
    ViewRect size(5, 5, 300, 200);
    EXPECT_EQ(view->getSize(&size), kResultOk);
    EXPECT_EQ(size.left, 0);
    EXPECT_EQ(size.top, 0);
    EXPECT_EQ(size.right, 300);
    EXPECT_EQ(size.bottom, 200);
    // The wrong platform type is refused before anything opens.
    EXPECT_NE(view->attached(reinterpret_cast<void*>(1), kPlatformTypeHWND), kResultOk);
    view->release();
}

TEST_F(EditorViewTest, HostOpensDrawsTicksResizesClosesAndReopensTheEditor)
{
    Vst3HostEditorWindow window(*context);
    std::string error;
    ASSERT_TRUE(window.connect(nullptr, error)) << error;
    const int timersBefore = context->getTimerCount();

    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round);
        ASSERT_TRUE(window.open(controller(), error)) << error;
        // The editor asked for its size through the frame when it opened.
        ASSERT_FALSE(window.getResizeRequests().empty());
        EXPECT_EQ(window.getResizeRequests().back().getWidth(), kEditorWidth);
        EXPECT_EQ(window.getResizeRequests().back().getHeight(), kEditorHeight);
        ViewRect size;
        ASSERT_EQ(window.getView()->getSize(&size), kResultOk);
        EXPECT_EQ(size.getWidth(), kEditorWidth);
        EXPECT_EQ(size.getHeight(), kEditorHeight);
        int width = 0, height = 0;
        window.getWindowSize(width, height);
        EXPECT_EQ(width, kEditorWidth);
        EXPECT_EQ(height, kEditorHeight);

        // The view's tick and its X connection run on the host's loop.
        EXPECT_EQ(context->getTimerCount(), timersBefore + 1);
        EXPECT_EQ(context->getEventHandlerCount(), 1);
        const long callsBefore = context->getTimerCallCount();
        context->runFor(200);
        EXPECT_GE(context->getTimerCallCount() - callsBefore, 2);

        // The editor drew into its window inside the host's.
        int shotWidth = 0, shotHeight = 0;
        const std::vector<uint32_t> pixels = window.capture(shotWidth, shotHeight);
        ASSERT_EQ(shotWidth, kEditorWidth);
        ASSERT_EQ(shotHeight, kEditorHeight);
        EXPECT_GE(countColours(pixels), 2);

        // A host resize the view cannot follow leaves the editor at its size.
        EXPECT_EQ(window.resize(800, 600), kResultOk);
        ASSERT_EQ(window.getView()->getSize(&size), kResultOk);
        EXPECT_EQ(size.getWidth(), kEditorWidth);

        window.close();
        // Closed: the tick and the event handler are gone, only the controller's timer stays.
        EXPECT_EQ(context->getTimerCount(), timersBefore);
        EXPECT_EQ(context->getEventHandlerCount(), 0);
        context->runFor(20);
    }
}

TEST_F(EditorViewTest, ScreenshotOfTheOpenedEditorIsWrittenAsPng)
{
    Vst3HostEditorWindow window(*context);
    std::string error;
    ASSERT_TRUE(window.open(controller(), error)) << error;
    context->runFor(100);
    const std::string path = std::string(NIMBRA_BUILD_DIR) + "/editor-screenshot.png";
    std::filesystem::remove(path);
    ASSERT_TRUE(window.saveScreenshot(path));
    // Read back through Cairo's own PNG reader: the editor's size, and not one flat colour.
    cairo_surface_t* image = cairo_image_surface_create_from_png(path.c_str());
    ASSERT_EQ(cairo_surface_status(image), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(cairo_image_surface_get_width(image), kEditorWidth);
    EXPECT_EQ(cairo_image_surface_get_height(image), kEditorHeight);
    const unsigned char* data = cairo_image_surface_get_data(image);
    const int stride = cairo_image_surface_get_stride(image);
    std::vector<uint32_t> pixels;
    for (int y = 0; y < kEditorHeight; ++y)
        for (int x = 0; x < kEditorWidth; ++x)
            pixels.push_back(reinterpret_cast<const uint32_t*>(data + y * stride)[x] & 0xffffffu);
    EXPECT_GE(countColours(pixels), 2);
    // The top pane shows over the background: the master gain slider and the header's status display
    // and width toggle (content rectangles at 1.2).
    EXPECT_GE(countColoursIn(pixels, kEditorWidth, CRect(1190, 24, 1357, 48)), 6);
    EXPECT_GE(countColoursIn(pixels, kEditorWidth, CRect(64, 14, 304, 36)), 2);
    EXPECT_GE(countColoursIn(pixels, kEditorWidth, CRect(313, 14, 340, 36)), 4);
    cairo_surface_destroy(image);
    window.close();
}

TEST_F(EditorViewTest, HostThatUnloadsTheBundleKeepsItsOwnXErrorHandlerAndFonts)
{
    // The command-line host unloads the bundle for good after the editor was shown, then provokes an X
    // error: a handler left behind by the editor would be unloaded code and the host would crash.
    // Throughout, the host holds a Cairo font of its own; it draws text with it after the unload and
    // exits with it still alive: a plug-in that reset Cairo's or fontconfig's caches, at unload or at
    // exit, would make Cairo abort the host.
    // The bundle frees what it kept at its unload and leaves the libraries with caches of their own loaded:
    // the leak check at the host's exit (in the sanitizer build) finds nothing of it and the host ends with 0.
    const std::filesystem::path folder = makeTempFolder("nimbra-editor-unload");
    const std::string command = "XDG_DATA_HOME='" + folder.string() +
                                "' XDG_CACHE_HOME='" + folder.string() + "' '" + NIMBRA_VST3_HOST_PROGRAM + "' editor-unload '" + NIMBRA_VST3_BUNDLE_PATH +
                                "' 2>&1; echo \"exit $?\"";
    const std::string output = runAndRead(command);
    // The leak check's list of suppressed system-library reports may stand before the exit line.
    const size_t drawn = output.find("host error handler calls 1\nhost text pixels after unload drawn\n");
    EXPECT_NE(drawn, std::string::npos) << output;
    EXPECT_NE(output.find("\nexit 0", drawn == std::string::npos ? 0 : drawn), std::string::npos) << output;
    std::filesystem::remove_all(folder);
}

//==============================================================================
TEST_F(InProcessEditorTest, EditorResizesTheHostWindowThroughItsFrame)
{
    Vst3HostEditorWindow window(*context);
    std::string error;
    ASSERT_TRUE(window.open(controller(), error)) << error;
    KestrinVST3_Editor* editor = shellController().getEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_FLOAT_EQ(editor->getScale(), 1.2f);
    EXPECT_TRUE(editor->isOpen());

    // Magnification 1.5 keeps the window below the 1080-pixel screen less 50; 2.0 does not.
    ASSERT_TRUE(editor->setMagnification(1.5f, false));
    int width = 0, height = 0;
    window.getWindowSize(width, height);
    EXPECT_EQ(width, 1740);
    EXPECT_EQ(height, 1005);
    EXPECT_EQ(window.getResizeRequests().back().getWidth(), 1740);
    EXPECT_FALSE(editor->setMagnification(2.0f, false));
    window.getWindowSize(width, height);
    EXPECT_EQ(height, 1005);

    // A change of the process-wide magnification reaches the window on a tick of the host's loop (the
    // first ticks after an open redraw the whole window, which takes a while in a sanitizer build).
    CFrame::setMagnification(1.0);
    for (int i = 0; i < 100 && width != 1160; ++i)
    {
        context->runFor(20);
        window.getWindowSize(width, height);
    }
    EXPECT_EQ(width, 1160);
    EXPECT_EQ(height, 670);
    window.close();
    EXPECT_FALSE(editor->isOpen());
}

TEST_F(InProcessEditorTest, WithoutAHostRunLoopTheViewTicksOnlyOnTheHostsThread)
{
    Vst3HostEditorWindow window(*context, false);
    std::string error;
    ASSERT_TRUE(window.open(controller(), error)) << error;
    auto* view = dynamic_cast<VST3_EditorView*>(window.getView());
    ASSERT_NE(view, nullptr);
    EXPECT_FALSE(view->usesHostRunLoop());
    EXPECT_EQ(context->getEventHandlerCount(), 0);

    // A change of the magnification waits while the host does not call the view: nothing of ours runs
    // the editor (and so resizes the host's window) on a thread of its own.
    const size_t requests = window.getResizeRequests().size();
    CFrame::setMagnification(1.0);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(window.getResizeRequests().size(), requests);

    // The host's next calls of the view run the due tick on the host's thread.
    ViewRect size;
    for (int i = 0; i < 200 && size.getWidth() != 1160; ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(VST3_EditorView::kTickIntervalMs));
        view->getSize(&size);
    }
    EXPECT_EQ(size.getWidth(), 1160);
    EXPECT_EQ(size.getHeight(), 670);
    ASSERT_GT(window.getResizeRequests().size(), requests);
    for (const std::thread::id& thread : window.getResizeThreads())
        EXPECT_EQ(thread, std::this_thread::get_id());
    window.close();
}

TEST_F(InProcessEditorTest, ViewOutlivingTheControllersEditorIsHarmless)
{
    Vst3HostEditorWindow window(*context);
    std::string error;
    ASSERT_TRUE(window.open(controller(), error)) << error;
    IPlugView* view = window.getView();
    view->addRef();
    window.close();
    // The host keeps the view past terminate, which deletes the editor.
    plugin.reset();
    ViewRect size;
    EXPECT_EQ(view->getSize(&size), kNotInitialized);
    EXPECT_EQ(view->onKeyDown('a', 0, 0), kResultFalse);
    EXPECT_NE(view->attached(reinterpret_cast<void*>(window.getWindowId()), kPlatformTypeX11EmbedWindowID),
              kResultOk);
    view->release();
}

TEST_F(InProcessEditorTest, SecondViewMadeAndReleasedLeavesTheShownViewItsWindow)
{
    Vst3HostEditorWindow window(*context);
    KestrinVST3_Editor* editor = openEditor(window);
    ASSERT_NE(editor, nullptr);

    // The host asks for another view and lets it go again without attaching it.
    IPlugView* second = controller()->createView(Vst::ViewType::kEditor);
    ASSERT_NE(second, nullptr);
    second->release();

    // The width toggle still resizes the host's window through the shown view.
    const size_t requests = window.getResizeRequests().size();
    const CPoint toggle = inWindow(*editor, editor->getMasterPane()->getWidthToggle()->getViewSize()).getCenter();
    editor->getFrame()->injectMouseDown(toggle, kLButton);
    int width = 0, height = 0;
    window.getWindowSize(width, height);
    EXPECT_EQ(width, 1068);
    ASSERT_GT(window.getResizeRequests().size(), requests);
    EXPECT_EQ(window.getResizeRequests().back().getWidth(), 1068);

    // Closing the shown view closes the editor: its window goes and so does its X connection.
    EXPECT_EQ(window.countMappedChildWindows(), 1);
    window.close();
    EXPECT_FALSE(editor->isOpen());
    EXPECT_EQ(window.countMappedChildWindows(), 0);
    EXPECT_EQ(editor->getFrameFileDescriptor(), -1);
}

TEST_F(InProcessEditorTest, ClickReachesTheEngineAndHostAutomationMovesTheControlOnTheNextTick)
{
    // Host automation slot 3 is the master's level.
    const int level = ZuzavUvivurEngine::kLevelId;
    SlotBinding binding(master(), level);
    Vst3HostEditorWindow window(*context);
    KestrinVST3_Editor* editor = openEditor(window);
    ASSERT_NE(editor, nullptr);
    auto* pane = new ClickPane(editor, level);
    editor->setTopPane(pane);
    plugin->getComponentHandler().takeCalls();

    // A click in the window (content times 1.2) sets the parameter with an edit gesture on its slot.
    ASSERT_FLOAT_EQ(editor->getScale(), 1.2f);
    editor->getFrame()->injectMouseDown(CPoint(144, 144), kLButton);
    editor->getFrame()->injectMouseUp(CPoint(144, 144), kLButton);
    EXPECT_FLOAT_EQ(master().getParameter(level), 0.25f);
    std::string kinds;
    for (const auto& call : plugin->getComponentHandler().takeCalls())
        if (call.id == 3) kinds += call.kind;
    EXPECT_EQ(kinds, "bpe");

    // The touched parameter's value shows in the status display on the next two ticks only.
    for (int tick = 0; tick < 4; ++tick)
        editor->editorTick();
    EXPECT_EQ(pane->hints.size(), 2u);

    // Host automation reaches the engine at once and the control on the editor's next tick.
    plugin->getParameterChanges().set(3, 0, 0.7);
    ASSERT_EQ(plugin->process(kBlock), kResultOk);
    const float automated = master().getParameter(level);
    EXPECT_NE(automated, 0.25f);
    EXPECT_FLOAT_EQ(pane->control->getValue(), 0.25f);
    editor->editorTick();
    EXPECT_FLOAT_EQ(pane->control->getValue(), automated);

    window.close();
}

TEST_F(InProcessEditorTest, SignalsRescaleAndNarrowTheWindowKeysAndGesturesWithoutSlot)
{
    Vst3HostEditorWindow window(*context);
    std::string error;
    ASSERT_TRUE(window.open(controller(), error)) << error;
    KestrinVST3_Editor* editor = shellController().getEditor();
    int width = 0, height = 0;

    RescaleSignal rescale(1.5f);
    editor->valueChanged(nullptr, &rescale);
    window.getWindowSize(width, height);
    EXPECT_EQ(width, 1740);
    EXPECT_EQ(height, 1005);
    // The narrow layout shows the right-hand 890 pixels of the content; 1160 shows it all again.
    ResizeSignal narrow(890, 670);
    editor->valueChanged(nullptr, &narrow);
    window.getWindowSize(width, height);
    EXPECT_EQ(width, 1335);
    EXPECT_EQ(editor->getFrame()->getContentOffset().x, -270);
    ResizeSignal full(1160, 670);
    editor->valueChanged(nullptr, &full);
    window.getWindowSize(width, height);
    EXPECT_EQ(width, 1740);
    EXPECT_EQ(window.getResizeRequests().back().getWidth(), 1740);

    // The host's own shortcut key is taken without reaching the editor; no view takes a plain key.
    IPlugView* view = window.getView();
    EXPECT_EQ(view->onKeyDown(26, 170, 0), kResultOk);
    EXPECT_EQ(view->onKeyUp(26, 170, 0), kResultFalse);
    EXPECT_EQ(view->onKeyDown('a', 0, 0), kResultFalse);

    // An edit gesture on a parameter without automation slot marks the edit and tells the host nothing.
    plugin->getComponentHandler().takeCalls();
    editor->beginEdit(ZuzavUvivurEngine::kLevelId + 1);
    EXPECT_TRUE(editor->isEditInProgress());
    editor->endEdit(ZuzavUvivurEngine::kLevelId + 1);
    EXPECT_FALSE(editor->isEditInProgress());
    EXPECT_TRUE(plugin->getComponentHandler().takeCalls().empty());
    window.close();
}

//==============================================================================
TEST_F(InProcessEditorTest, TopPaneRendersHeadlessAndFollowsHostAutomationOnTheNextTick)
{
    const int gain = KestrinMasterPane::kMasterGainTag;
    SlotBinding binding(master(), gain);
    Vst3HostEditorWindow window(*context);
    KestrinVST3_Editor* editor = openEditor(window);
    ASSERT_NE(editor, nullptr);
    KestrinMasterPane* pane = editor->getMasterPane();
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(editor->getTopPane(), pane);
    // No warning: the installed library fits the product.
    EXPECT_EQ(editor->getGOFrame()->getModalDepth(), 0);
    // The first open read every control from the engine; the background is the frame's first view.
    EXPECT_FLOAT_EQ(pane->getMasterGain()->getValue(), master().getParameter(gain));
    EXPECT_NE(dynamic_cast<GOFrameBackground*>(editor->getFrame()->getChildren().front()), nullptr);

    const CRect knob = inWindow(*editor, pane->getMasterGain()->getViewSize());
    auto before = editor->getFrame()->renderToImage();
    ASSERT_NE(before, nullptr);
    EXPECT_EQ(before->getWidth(), kEditorWidth);

    // Host automation reaches the engine at once and the gain slider on the editor's next tick.
    plugin->getParameterChanges().set(3, 0, 0.1);
    ASSERT_EQ(plugin->process(kBlock), kResultOk);
    const float automated = master().getParameter(gain);
    ASSERT_LT(automated, 0.5f);
    EXPECT_FLOAT_EQ(pane->getMasterGain()->getValue(), 0.75f);
    editor->editorTick();
    EXPECT_FLOAT_EQ(pane->getMasterGain()->getValue(), automated);
    auto after = editor->getFrame()->renderToImage();
    EXPECT_GT(differingPixels(*before, *after, knob), 50);
    // Only the slider moved.
    EXPECT_EQ(differingPixels(*before, *after, CRect(0, 0, kEditorWidth, knob.top - 1)), 0);
    EXPECT_EQ(differingPixels(*before, *after, CRect(0, knob.bottom + 1, kEditorWidth, kEditorHeight)), 0);
    window.close();
}

TEST_F(InProcessEditorTest, DraggingTheMasterGainSliderSetsTheEngineInsideAnEditGestureAndShowsTheValue)
{
    const int gain = KestrinMasterPane::kMasterGainTag;
    SlotBinding binding(master(), gain);
    Vst3HostEditorWindow window(*context);
    KestrinVST3_Editor* editor = openEditor(window);
    ASSERT_NE(editor, nullptr);
    KestrinMasterPane* pane = editor->getMasterPane();
    ASSERT_NE(pane, nullptr);
    plugin->getComponentHandler().takeCalls();

    // 24 window pixels right are 20 content pixels at 1.2, of the handle's 127 (to the pixel's rounding).
    const CPoint centre = inWindow(*editor, pane->getMasterGain()->getViewSize()).getCenter();
    CFrame& frame = *editor->getFrame();
    frame.injectMouseDown(centre, kLButton);
    frame.injectMouseMoved(CPoint(centre.x + 12, centre.y), kLButton);
    frame.injectMouseMoved(CPoint(centre.x + 24, centre.y), kLButton);
    frame.injectMouseUp(CPoint(centre.x + 24, centre.y), kLButton);
    EXPECT_NEAR(master().getParameter(gain), 0.75f + 20.0f / 127.0f, 0.005);
    std::string kinds;
    for (const auto& call : plugin->getComponentHandler().takeCalls())
        if (call.id == 3) kinds += call.kind;
    ASSERT_GE(kinds.size(), 3u);
    EXPECT_EQ(kinds.front(), 'b');
    EXPECT_EQ(kinds.back(), 'e');
    EXPECT_NE(kinds.find('p'), std::string::npos);

    // The touched value shows in the status display on the next tick: the engine's own text for it.
    editor->editorTick();
    XjString shown;
    master().getParameterDisplay(gain, shown, FLT_MIN);
    ASSERT_NE(shown.getText(), nullptr);
    EXPECT_STREQ(pane->getStatusDisplay()->getText(), shown.getText());
    window.close();
}

TEST_F(InProcessEditorTest, WidthToggleNarrowsTheWindowMovesTheHeaderAndWidensItAgain)
{
    Vst3HostEditorWindow window(*context);
    std::string error;
    ASSERT_TRUE(window.open(controller(), error)) << error;
    KestrinVST3_Editor* editor = shellController().getEditor();
    KestrinMasterPane* pane = editor->getMasterPane();
    ASSERT_NE(pane, nullptr);
    COnOffButton& toggle = *pane->getWidthToggle();
    GOPane& header = *pane->getHeaderPane();

    const CPoint fullPlace = inWindow(*editor, toggle.getViewSize()).getCenter();
    editor->getFrame()->injectMouseDown(fullPlace, kLButton);
    int width = 0, height = 0;
    window.getWindowSize(width, height);
    EXPECT_EQ(width, 1068);
    EXPECT_EQ(height, kEditorHeight);
    EXPECT_EQ(window.getResizeRequests().back().getWidth(), 1068);
    EXPECT_EQ(editor->getFrame()->getContentOffset().x, -270);
    EXPECT_FLOAT_EQ(toggle.getValue(), 1.0f);
    EXPECT_EQ(header.getViewSize().left, KestrinMasterPane::kHeaderCompactX);
    EXPECT_EQ(header.getViewSize().top, KestrinMasterPane::kHeaderCompactY);
    // The compact window shows the knob and the header at their new places.
    auto compact = editor->getFrame()->renderToImage();
    ASSERT_NE(compact, nullptr);
    EXPECT_EQ(compact->getWidth(), 1068);

    // The toggle moved with the header; a click there widens the window again.
    const CPoint compactPlace = inWindow(*editor, toggle.getViewSize()).getCenter();
    EXPECT_NE(compactPlace.x, fullPlace.x);
    editor->getFrame()->injectMouseDown(compactPlace, kLButton);
    window.getWindowSize(width, height);
    EXPECT_EQ(width, kEditorWidth);
    EXPECT_EQ(editor->getFrame()->getContentOffset().x, 0);
    EXPECT_FLOAT_EQ(toggle.getValue(), 0.0f);
    EXPECT_EQ(header.getViewSize().left, KestrinMasterPane::kHeaderFullX);
    EXPECT_EQ(header.getViewSize().top, KestrinMasterPane::kHeaderFullY);

    // Closed in the compact layout, the editor opens again at full width with the pane to match.
    editor->getFrame()->injectMouseDown(fullPlace, kLButton);
    ASSERT_FLOAT_EQ(toggle.getValue(), 1.0f);
    window.close();
    ASSERT_TRUE(window.open(controller(), error)) << error;
    window.getWindowSize(width, height);
    EXPECT_EQ(width, kEditorWidth);
    EXPECT_FLOAT_EQ(toggle.getValue(), 0.0f);
    EXPECT_EQ(header.getViewSize().left, KestrinMasterPane::kHeaderFullX);
    EXPECT_EQ(editor->getMasterPane(), pane);
    window.close();
}

TEST_F(InProcessEditorTest, FirstOpenWarnsOnceOfContentThatNeedsANewerProduct)
{
    installOwnLibrary(2, 9, 0);
    Vst3HostEditorWindow window(*context);
    std::string error;
    bool opened = window.open(controller(), error);
    KestrinVST3_Editor* editor = opened ? shellController().getEditor() : nullptr;
    // The check runs on the open editor's first tick.
    if (editor != nullptr) editor->editorTick();
    installOwnLibrary();
    ASSERT_TRUE(opened) << error;
    AlertView* alert = AlertView::shownOn(*editor->getGOFrame());
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->getTitle(), "Notice");
    EXPECT_EQ(alert->getText(), "An installed Factory patch library requires a newer version of Nimbra.  Visit the "
                                "Halcyra website to check for updates.");
    EXPECT_EQ(editor->getGOFrame()->getModalDepth(), 1);
    // While it shows, a click on the master gain slider does nothing; OK takes it away.
    const float gain = master().getParameter(KestrinMasterPane::kMasterGainTag);
    const CPoint knob = inWindow(*editor, editor->getMasterPane()->getMasterGain()->getViewSize()).getCenter();
    editor->getFrame()->injectMouseDown(knob, kLButton | kControl);
    editor->getFrame()->injectMouseDown(inWindow(*editor, alert->getOkRect()).getCenter(), kLButton);
    EXPECT_EQ(AlertView::shownOn(*editor->getGOFrame()), nullptr);
    EXPECT_FLOAT_EQ(master().getParameter(KestrinMasterPane::kMasterGainTag), gain);
    window.close();

    // The warning is for the first open of this editor only.
    installOwnLibrary(3, 0, 0);
    opened = window.open(controller(), error);
    if (opened) editor->editorTick();
    installOwnLibrary();
    ASSERT_TRUE(opened) << error;
    EXPECT_EQ(editor->getGOFrame()->getModalDepth(), 0);
    window.close();
}

TEST_F(InProcessEditorTest, MasterGainSetThroughTheEditorIsHeardAndSurvivesAStateRestore)
{
    ASSERT_TRUE(loadListeningSine());
    const int gain = KestrinMasterPane::kMasterGainTag;
    const float before = master().getParameter(gain);
    const double loud = listeningLevel(*plugin);
    ASSERT_GT(loud, 1e-3);

    // Left by 72 window pixels (60 content pixels at 1.2) of the handle's 127: the gain falls by 60 / 127.
    Vst3HostEditorWindow window(*context);
    std::string error;
    ASSERT_TRUE(window.open(controller(), error)) << error;
    KestrinVST3_Editor* editor = shellController().getEditor();
    const CPoint centre = inWindow(*editor, editor->getMasterPane()->getMasterGain()->getViewSize()).getCenter();
    editor->getFrame()->injectMouseDown(centre, kLButton);
    editor->getFrame()->injectMouseMoved(CPoint(centre.x - 72, centre.y), kLButton);
    editor->getFrame()->injectMouseUp(CPoint(centre.x - 72, centre.y), kLButton);
    window.close();
    const float after = master().getParameter(gain);
    ASSERT_NEAR(after, before - 60.0f / 127.0f, 0.005);

    // The output level follows the master gain's fader law.
    const double expected = toDecibels(faderToGain(after) / faderToGain(before));
    const double quiet = listeningLevel(*plugin);
    EXPECT_NEAR(toDecibels(quiet / loud), expected, 0.5);

    Vst3HostPlugin restored(*context);
    ASSERT_TRUE(restoreInto(*plugin, restored));
    EXPECT_NEAR(toDecibels(listeningLevel(restored) / loud), expected, 0.5);
}

TEST_F(InProcessEditorTest, StateRestoreRefreshesTheControlsAndShowsNoSignalValueInTheStatusLine)
{
    const int gain = KestrinMasterPane::kMasterGainTag;
    Vst3HostEditorWindow window(*context);
    KestrinVST3_Editor* editor = openEditor(window);
    ASSERT_NE(editor, nullptr);
    KestrinMasterPane* pane = editor->getMasterPane();
    ASSERT_NE(pane, nullptr);
    std::vector<char> state;
    ASSERT_TRUE(plugin->getState(state));
    const float saved = master().getParameter(gain);

    // Turned down in the editor, then the host restores the saved state.
    const CPoint centre = inWindow(*editor, pane->getMasterGain()->getViewSize()).getCenter();
    editor->getFrame()->injectMouseDown(centre, kLButton);
    editor->getFrame()->injectMouseMoved(CPoint(centre.x - 60, centre.y), kLButton);
    editor->getFrame()->injectMouseUp(CPoint(centre.x - 60, centre.y), kLButton);
    ASSERT_LT(master().getParameter(gain), saved - 0.2f);
    for (int tick = 0; tick < 3; ++tick)
        editor->editorTick();
    ASSERT_TRUE(plugin->setState(state));
    std::set<std::string> shown;
    for (int tick = 0; tick < 10; ++tick)
    {
        ASSERT_EQ(plugin->process(kBlock), kResultOk);
        context->runFor(5);
        editor->editorTick();
        shown.insert(pane->getStatusDisplay()->getText());
    }
    // The controls show the restored values; the status line shows no value for the restore itself (its
    // signals), only the touched gain's.
    EXPECT_FLOAT_EQ(pane->getMasterGain()->getValue(), saved);
    for (const std::string& text : shown)
        EXPECT_TRUE(text.empty() || text.find(" dB") != std::string::npos) << text;
    window.close();
}

namespace
{
/** A top pane with one control per tag; the controls keep what the editor pushes into them. */
class TagsPane : public GOPane
{
public:
    TagsPane(GOControlListener* editor, const std::vector<int>& tags) : GOPane(editor, 0)
    {
        for (size_t i = 0; i < tags.size(); ++i)
        {
            auto* control = new ClickControl(CRect(10 + 20 * i, 10, 20 + 20 * i, 20), this, tags[i]);
            control->setValue(-1.0f);
            addControlAndRegister(control);
            controls.push_back(control);
        }
        rebuildTagIndex(true);
    }
    ~TagsPane() override
    {
        for (CControl* control : controls)
        {
            removeView(control, false);
            control->forget();
        }
    }
    float valueOf(size_t i) const { return controls[i]->getValue(); }

    std::vector<CControl*> controls;
};
} // namespace

TEST_F(InProcessEditorTest, PatchChangeOfAPartRefreshesItsControlsInSlicesAndTheHostRereadsItsValues)
{
    Vst3HostEditorWindow window(*context);
    KestrinVST3_Editor* editor = openEditor(window);
    ASSERT_NE(editor, nullptr);
    // Part 3's block: its parameter 3 (one of the first six, left out), 10 (first slice), 900 (third slice).
    const int base = 662 + 3 * 2936;
    auto* pane = new TagsPane(editor, {base + 3, base + 10, base + 900, base + 2935});
    editor->setTopPane(pane);
    context->runFor(20);
    plugin->getComponentHandler().takeCalls();

    // The engine reports the part's parameter 1 (its patch) twice before a tick: one sliced refresh waits.
    editor->setParameter(base + 1, master().getParameter(base + 1));
    editor->setParameter(base + 1, master().getParameter(base + 1));
    std::vector<std::vector<bool>> refreshed;
    for (int tick = 0; tick < 10; ++tick)
    {
        editor->editorTick();
        std::vector<bool> now;
        for (size_t i = 0; i < pane->controls.size(); ++i)
            now.push_back(pane->valueOf(i) != -1.0f);
        refreshed.push_back(now);
    }
    // One slice of 400 parameters per tick: parameter 10 first, 900 on the third slice, 2935 on the eighth.
    const size_t firstTick = std::find(refreshed.begin(), refreshed.end(),
                                       std::vector<bool>{false, true, false, false}) - refreshed.begin();
    ASSERT_LT(firstTick, 3u);
    EXPECT_EQ(refreshed[firstTick + 1], (std::vector<bool>{false, true, false, false}));
    EXPECT_EQ(refreshed[firstTick + 2], (std::vector<bool>{false, true, true, false}));
    EXPECT_EQ(refreshed[firstTick + 6], (std::vector<bool>{false, true, true, false}));
    EXPECT_EQ(refreshed[firstTick + 7], (std::vector<bool>{false, true, true, true}));
    EXPECT_FLOAT_EQ(pane->valueOf(2), master().getParameter(base + 900));

    // The layout parameter refreshes every control, the first six included, and the host reads its values
    // again.
    editor->setParameter(294, master().getParameter(294));
    editor->editorTick();
    EXPECT_FLOAT_EQ(pane->valueOf(0), master().getParameter(base + 3));
    context->runFor(50);
    bool reread = false;
    for (const auto& call : plugin->getComponentHandler().takeCalls())
        reread = reread || (call.kind == 'r' && (call.id & Vst::kParamValuesChanged) != 0);
    EXPECT_TRUE(reread);
    window.close();
}

TEST_F(InProcessEditorTest, AWheelRouteMovesItsTargetAfterARestoreAndAgainAfterTheEditorsFullRefresh)
{
    // Part 0 plays a sine whose coarse tune the mod wheel raises through route 0 at depth 0.05: the full
    // wheel lifts A4 by 16^(2 x 0.05).
    ASSERT_TRUE(loadMulti(*plugin, [](KestrinMasterEngine& m)
    {
        KestrinEngine& part = *static_cast<KestrinEngine*>(m.getPart(0));
        makeListeningSine(part);
        routeModulation(part, 0, "Wheel", layerParam(0, 6), 0.05f);
        part.applyDeferredParameters();
    }));
    Vst3HostEditorWindow window(*context);
    KestrinVST3_Editor* editor = openEditor(window);
    ASSERT_NE(editor, nullptr);
    const double lifted = 440.0 * std::pow(16.0, 0.1);
    const std::vector<ListenSlot> wheelNote{{0, 69, 0.8f, {{Vst::ControllerNumbers::kCtrlModWheel, 1.0}}}};
    const auto wheelNotePitch = [&]
    {
        const std::vector<Vst3HostRenderResult> audio = playSlots(*plugin, wheelNote, 48 * kListenBlock,
                                                                  60 * kListenBlock);
        return dominantFrequency(monoMix(audio.at(0)), framesOf(0.2), framesOf(0.25));
    };
    EXPECT_NEAR(wheelNotePitch(), lifted, lifted * 0.005) << "as loaded";

    // The host restores the state while the editor is open.
    std::vector<char> state;
    ASSERT_TRUE(plugin->getState(state));
    ASSERT_TRUE(plugin->setState(state));
    settleAfterLoad(*plugin);
    for (int tick = 0; tick < 10; ++tick)
    {
        ASSERT_EQ(plugin->process(kBlock), kResultOk);
        context->runFor(5);
        editor->editorTick();
    }
    EXPECT_NEAR(wheelNotePitch(), lifted, lifted * 0.005) << "after the restore";

    // The part's matrix falls out of step with its stored route: the wheel no longer reaches the tune ...
    static_cast<SynthEngine*>(master().getPart(0))->getModMatrix().setSlotSource(-1, 0);
    EXPECT_NEAR(wheelNotePitch(), 440.0, 440.0 * 0.005) << "route lost";
    // ... until the editor's full refresh has every part apply its routes again.
    editor->postUpdate(ParameterUpdateQueue::kRefreshAll, 0.0f, nullptr, -1);
    editor->editorTick();
    EXPECT_NEAR(wheelNotePitch(), lifted, lifted * 0.005) << "after the full refresh";
    window.close();
}

TEST_F(InProcessEditorTest, OpeningLaysOutOnceAsksTheHostOnceAndDrawsTheWindowOnce)
{
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round);
        Vst3HostEditorWindow window(*context);
        KestrinVST3_Editor* editor = openEditor(window);
        ASSERT_NE(editor, nullptr);
        // One resize request of the final size, and one full redraw, however the open sized the window.
        ASSERT_EQ(window.getResizeRequests().size(), 1u);
        EXPECT_EQ(window.getResizeRequests().front().getWidth(), kEditorWidth);
        EXPECT_EQ(window.getResizeRequests().front().getHeight(), kEditorHeight);
        EXPECT_EQ(editor->getFrame()->getFullRedrawCount(), 1);
        EXPECT_FALSE(editor->getFrame()->isDrawingHeld());
        window.close();
    }
}

TEST_F(InProcessEditorTest, HierarchicalMenuInTheEditorChoosesALeafOfASubmenuForTheMasterGainAndTheSound)
{
    ASSERT_TRUE(loadListeningSine());
    const int gain = KestrinMasterPane::kMasterGainTag;
    const float before = master().getParameter(gain);
    const double loud = listeningLevel(*plugin);
    ASSERT_GT(loud, 1e-3);

    Vst3HostEditorWindow window(*context);
    KestrinVST3_Editor* editor = openEditor(window);
    ASSERT_NE(editor, nullptr);
    KestrinMasterPane* pane = editor->getMasterPane();
    ASSERT_NE(pane, nullptr);

    // "Quiet", a submenu "Levels" of 25 leaves (flat 1 to 25), "Loud": bound to the master gain.
    auto* menu = new GOHierMenu(300, 600, pane, gain, false, 1);
    menu->appendEntry("Quiet");
    GOHierMenu* levels = menu->addSubMenu("Levels");
    for (int i = 1; i <= 25; ++i) levels->appendEntry(("Level " + std::to_string(i)).c_str());
    menu->appendEntry("Loud");
    menu->setCurrentIndex(0, 1);
    pane->addControlAndRegister(menu);
    pane->rebuildTagIndex(true);

    // A user in the popup window: down to "Levels", into it, to its last leaf, and Return.
    using Key = PopupMenuUser::Key;
    PopupMenuUser user(sharedDisplay().getName(), window.getWindowId(), {Key::down, Key::right, Key::end, Key::enter});
    const CPoint centre = inWindow(*editor, CRect(300, 600, 410, 615)).getCenter();
    editor->getFrame()->injectMouseDown(centre, kLButton);
    ASSERT_TRUE(user.finish()) << "the popup window appeared";

    EXPECT_EQ(menu->getSelectedIndex(), 25);
    XjString shown;
    menu->getCurrentText(shown);
    EXPECT_STREQ(shown.getText(), "Level 25");
    EXPECT_TRUE(menu->getItem(1)->isChecked()) << "the submenu's entry carries the check";
    const float chosen = master().getParameter(gain);
    EXPECT_FLOAT_EQ(chosen, intToParam(25));
    // The next tick gives the engine's value back to the menu unchanged.
    editor->editorTick();
    EXPECT_EQ(menu->getSelectedIndex(), 25);
    pane->removeControl(menu, true);
    menu->forget();
    window.close();

    expectLevelFollowsTheGain(before, chosen, loud);
}

TEST_F(InProcessEditorTest, SliderAndWheelInTheEditorMoveTheMasterGainAndTheSound)
{
    const int gain = KestrinMasterPane::kMasterGainTag;
    double loud = 0;
    Vst3HostEditorWindow window(*context);
    KestrinVST3_Editor* editor = openListeningEditor(window, loud);
    ASSERT_NE(editor, nullptr);
    KestrinMasterPane* pane = editor->getMasterPane();
    const float before = master().getParameter(gain);

    // A slider bound to the master gain, placed in the open editor's pane like any of its controls.
    auto blank = [](int width, int height)
    {
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
        CBitmap* bitmap = CBitmap::createFromSurface(surface);
        cairo_surface_destroy(surface);
        return bitmap;
    };
    CBitmap* handle = blank(20, 10);
    CBitmap* track = blank(100, 4);
    auto* slider = new GOHorizSlider(300, 600, pane, gain, 0, 0, 0, nullptr, -1, -1, 0, 0, 0, 100, nullptr, nullptr,
                                     handle, track, false, nullptr, nullptr, false);
    handle->forget();
    track->forget();
    slider->setValue(before);
    pane->addControlAndRegister(slider);
    pane->rebuildTagIndex(true);

    // 60 window pixels left are 50 content pixels at 1.2: half the track, half the range.
    const CPoint centre = inWindow(*editor, slider->getViewSize()).getCenter();
    CFrame& frame = *editor->getFrame();
    frame.injectMouseDown(centre, kLButton);
    frame.injectMouseMoved(CPoint(centre.x - 60, centre.y), kLButton);
    frame.injectMouseUp(CPoint(centre.x - 60, centre.y), kLButton);
    const float dragged = master().getParameter(gain);
    EXPECT_NEAR(dragged, before - 0.5f, 0.005);

    // Two wheel notches over the slider add 0.02 (0.005 per unit, a notch turns by 2).
    EXPECT_TRUE(frame.injectWheel(centre, 4.0f));
    const float after = master().getParameter(gain);
    EXPECT_NEAR(after, dragged + 0.02f, 1e-4);
    pane->removeControl(slider, true);
    slider->forget();
    window.close();

    expectLevelFollowsTheGain(before, after, loud);
}

TEST_F(InProcessEditorTest, LabelledKnobInTheEditorFollowsTheEngineAndMovesTheGainAndTheSound)
{
    const int gain = KestrinMasterPane::kMasterGainTag;
    SlotBinding binding(master(), gain);
    double loud = 0;
    Vst3HostEditorWindow window(*context);
    KestrinVST3_Editor* editor = openListeningEditor(window, loud);
    ASSERT_NE(editor, nullptr);
    KestrinMasterPane* pane = editor->getMasterPane();
    const float before = master().getParameter(gain);

    // A labelled knob bound to the master gain, drawn from 31 grey frames (20 + 6 x frame).
    constexpr int kFrames = 31;
    CBitmap* strip = makeGreyStrip(40, kFrames, 6);
    auto* knob = new GOKnobWithLabel(300, 560, pane, gain, nullptr, strip, nullptr, 0, 0, 80, 14, "Gain", 4);
    strip->forget();
    knob->setValue(master().getParameter(gain));
    knob->setDefaultValue(0.5f);
    pane->addControlAndRegister(knob);
    pane->rebuildTagIndex(true);
    const CPoint centre = inWindow(*editor, knob->getKnob()->getViewSize()).getCenter();
    const auto shownFrame = [&]
    {
        auto image = editor->getFrame()->renderToImage();
        return (image->getPixel(int(centre.x), int(centre.y)).red - 20 + 3) / 6;
    };

    // Host automation moves the knob on the editor's next tick, and it draws the frame of that value.
    plugin->getParameterChanges().set(3, 0, 0.3);
    ASSERT_EQ(plugin->process(kBlock), kResultOk);
    const float automated = master().getParameter(gain);
    editor->editorTick();
    EXPECT_FLOAT_EQ(knob->getValue(), automated);
    EXPECT_EQ(shownFrame(), int(std::lround(automated * (kFrames - 1))));

    // The editor moves the engine: a drag (48 window pixels up are 40 content pixels, a fifth of the
    // range), two wheel notches (0.005 per unit, a notch turns by 2), then Control-click to the default.
    CFrame& frame = *editor->getFrame();
    struct Step
    {
        const char* name;
        std::function<void()> act;
        float expected;
    };
    const Step steps[] = {
        {"drag up", [&] {
             frame.injectMouseDown(centre, kLButton);
             frame.injectMouseMoved(CPoint(centre.x, centre.y - 48), kLButton);
             frame.injectMouseUp(CPoint(centre.x, centre.y - 48), kLButton);
         }, automated + 0.2f},
        {"wheel", [&] { EXPECT_TRUE(frame.injectWheel(centre, 4.0f)); }, automated + 0.22f},
        {"Control-click", [&] {
             frame.injectMouseDown(centre, kLButton | kControl);
             frame.injectMouseUp(centre, kControl);
         }, 0.5f},
        {"drag down", [&] {
             frame.injectMouseDown(centre, kLButton);
             frame.injectMouseMoved(CPoint(centre.x, centre.y + 24), kLButton);
             frame.injectMouseUp(CPoint(centre.x, centre.y + 24), kLButton);
         }, 0.4f},
    };
    for (const Step& step : steps)
    {
        step.act();
        EXPECT_NEAR(master().getParameter(gain), step.expected, 0.006) << step.name;
        EXPECT_FLOAT_EQ(knob->getValue(), master().getParameter(gain)) << step.name;
        editor->editorTick();
        EXPECT_EQ(shownFrame(), int(std::lround(knob->getValue() * (kFrames - 1)))) << step.name;
    }
    const float after = master().getParameter(gain);
    pane->removeControl(knob, true);
    knob->forget();
    window.close();

    expectLevelFollowsTheGain(before, after, loud);
}

TEST_F(InProcessEditorTest, OutputMeterShowsTheLevelOfWhatIsPlayingAndFallsInSilence)
{
    ASSERT_TRUE(loadListeningSine());
    Vst3HostEditorWindow window(*context);
    KestrinVST3_Editor* editor = openEditor(window);
    ASSERT_NE(editor, nullptr);
    KestrinMasterPane* pane = editor->getMasterPane();
    ASSERT_NE(pane, nullptr);
    GOHorizMeter* meter = pane->getOutputMeter(0);
    GOHorizMeter* rightBar = pane->getOutputMeter(1);
    ASSERT_GT(meter->getWidth(), 0) << "the meter's bar image";
    const CRect meterArea = inWindow(*editor, meter->getViewSize());
    editor->editorTick();
    auto quiet = editor->getFrame()->renderToImage();
    EXPECT_FLOAT_EQ(meter->getDisplayedLevel(), 0.0f);

    // A note plays: the meter shows the level of the output, at most its peak.
    const Vst3HostRenderResult audio = renderNotes(*plugin, listeningNote(), framesAt(0.3), kListenBlock);
    float peak = 0.0f;
    for (const float s : audio.left) peak = std::max(peak, std::fabs(s));
    ASSERT_GT(peak, 0.05f);
    editor->editorTick();
    const float shown = meter->getDisplayedLevel();
    EXPECT_GT(shown, 0.3f * peak);
    EXPECT_LE(shown, peak + 1e-6f);
    EXPECT_GT(rightBar->getDisplayedLevel(), 0.0f);
    auto playing = editor->getFrame()->renderToImage();
    EXPECT_GT(differingPixels(*quiet, *playing, meterArea), 10) << "the bars are drawn in the meter's frame";

    // The note's end plays out; then nothing more is rendered, and the shown level falls a fifth of
    // the way on each tick.
    renderNotes(*plugin, {}, framesAt(0.5), kListenBlock);
    editor->editorTick();
    const float tail = meter->getDisplayedLevel();
    ASSERT_GT(tail, 0.0f);
    float last = tail;
    for (int tick = 0; tick < 10; ++tick)
    {
        editor->editorTick();
        EXPECT_NEAR(meter->getDisplayedLevel(), 0.8f * last, 1e-6f) << tick;
        last = meter->getDisplayedLevel();
    }
    window.close();
}
