// The oscillator zoom pages of a layer alone, over a real part engine: the MAIN page's tabs and the
// oscillator type, its pitch controls' value codes; the FM and ring pages' scale bar and tags; the
// waveform display's menu layouts and its preview; the unison page's codes and picture; the
// granular and harmonia pages' menus, switches, soundsource state and presets; the granular
// picture's grain markers over a playing part; each page drawn at magnification 1.0 and 1.2.

#include "gui/panes/common/LayerPageArt.h"
#include "gui/panes/layer/GranularityZoomPane.h"
#include "gui/panes/layer/HarmoniaZoomPane.h"
#include "gui/panes/layer/OscMainZoomPane.h"
#include "gui/panes/layer/OscModulatorZoomPanes.h"
#include "gui/panes/layer/OscUnisonZoomPane.h"
#include "gui/panes/layer/OscillatorZoomPages.h"
#include "gui/panes/common/PartEditorIds.h"
#include "gui/panes/layer/PitchTransposeMenu.h"
#include "gui/panes/layer/WaveShaperZoomPane.h"
#include "gui/panes/layer/WaveformDisplayPane.h"
#include "gui/panes/tests/PaneDataFolderTest.h"
#include "gui/panes/tests/ScriptedDialogs.h"

#include "engine/part/LayerGrainSnapshot.h"
#include "engine/part/PartParamLayout.h"
#include "engine/part/tests/NoteTestPart.h"
#include "engine/part/SynthEngine.h"
#include "engine/part/UndoManager.h"
#include "foundation/ChoiceValues.h"
#include "foundation/XjString.h"
#include "gui/toolkit/frame/ContextualMenuCFrame.h"
#include "gui/toolkit/images/GOCanvasWithBitmapFromDiskFile.h"
#include "gui/toolkit/frame/GOFrame.h"
#include "gui/toolkit/controls/GOKickButton.h"
#include "gui/toolkit/controls/GOOnOffButton.h"
#include "gui/toolkit/menus/GOPopupMenu.h"
#include "gui/toolkit/controls/GORadioButtons.h"
#include "gui/toolkit/controls/GOSlider.h"
#include "gui/toolkit/text/GOTextDisplay.h"
#include "gui/toolkit/core/GuiColours.h"
#include "gui/toolkit/controls/LineControls.h"
#include "platform/gui/CBitmap.h"
#include "gui/toolkit/controls/StepperDisplay.h"
#include "platform/gui/CButtonState.h"
#include "platform/gui/CDrawContext.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/VSTGUIEditorInterface.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
namespace ids = PartEditorIds;

/**
    The editor's place in the chain: every change is recorded in order, set on the part engine and
    shown again on the page, as the editor's loop of values would.
*/
class ZoomChainEnd : public GOControlListener, public VSTGUIEditorInterface
{
public:
    ZoomChainEnd(SynthEngine& p, UndoManager& u) : part(p), undo(u) {}
    void valueChanged(CDrawContext*, CControl* control) override
    {
        // The order matters: the change is recorded, then set on the part, then shown on the page.
        // A page that reads the part while it is being shown the value therefore finds the new
        // one.
        const int tag = control->getTag();
        const float value = control->getValue();
        sent.push_back({tag, value});
        // Noted at the moment of sending, so entry i tells whether undo was suppressed while
        // sent[i] arrived.
        suppressed.push_back(undo.isSuppressed());
        const int local = tag - ids::partBase(kPart);
        // Tags below the part's range are recorded but not set, such as the -1 that the
        // soundsource arrows send.
        if (local >= 0) part.setParameter(local, value);
        if (page != nullptr && local >= 0) page->setParameterValue(tag, value);
    }
    // Searches from the newest change backwards and returns -1 when the tag was not sent.
    float lastOf(int tag) const
    {
        for (auto it = sent.rbegin(); it != sent.rend(); ++it)
            if (it->first == tag) return it->second;
        return -1.0f;
    }
    static constexpr int kPart = 1;
    SynthEngine& part;
    UndoManager& undo;
    // Not owned. With null the feedback is cut and changes are just recorded and set. closeShown
    // clears it before the page is destroyed.
    GOPane* page = nullptr;
    std::vector<std::pair<int, float>> sent;
    std::vector<bool> suppressed;
};

// Holds a real part engine, an undo manager and at most one page in a headless window. A page does
// not read the fixture's settings by itself: tests set values on the part, on the page, or on
// both, depending on which side they are checking.
class ZoomPages : public PaneDataFolderTest
{
protected:
    void SetUp() override
    {
        PaneDataFolderTest::SetUp();
        part = std::make_unique<SynthEngine>(nullptr, 128, kPartParameterCount, true, kModEnvelope2Base, true, 4);
        // The undo manager is attached before any page exists, so the steps that preset and
        // waveform loads record can be counted.
        part->setUndoManager(&undo);
        top = std::make_unique<ZoomChainEnd>(*part, undo);
    }
    void TearDown() override
    {
        // The window and the page go first, because they refer to the part and the chain end. The
        // magnification is static, so a test that ended at 1.2 would otherwise hand it on to the
        // next one.
        closeShown();
        CFrame::setMagnification(1.0);
        part->setUndoManager(nullptr);
        PaneDataFolderTest::TearDown();
    }

    static constexpr int kPart = ZoomChainEnd::kPart, kLayer = 1;
    static int partBase() { return ids::partBase(kPart); }
    // The editor tag of the layer's first entry, which is the oscillator type. That is why tests
    // set a page's type with L() alone.
    static int L() { return ids::layerBase(kPart, kLayer); }
    // Turns an offset within the layer into the part's own parameter number, the counterpart of
    // the tag L() + k.
    static int local(int k) { return L() - partBase() + k; }

    /** The page, fed back by the chain end, shown in a headless window until closeShown. */
    template <typename Page>
    Page* show(std::unique_ptr<Page> page)
    {
        Page* p = page.get();
        // From here on, what the page sends comes back to it as an engine value, which several
        // tests rely on.
        top->page = p;
        frame = std::make_unique<GOFrame>(CRect(0, 0, 1160, 670), top.get());
        EXPECT_NE(frame->openWindow(0), nullptr);
        frame->addPane(p);
        shown = std::move(page);
        return p;
    }
    // Does no harm when nothing is shown. The frame goes before the page because it holds a
    // pointer to it, and the chain end forgets the page before it is deleted.
    void closeShown()
    {
        if (frame != nullptr)
        {
            frame->closeWindow();
            frame.reset();
        }
        top->page = nullptr;
        shown.reset();
    }
    /** A user change of control to value, told to the pane that holds it. */
    static void move(GOPane& pane, CControl* control, float value)
    {
        // Setting the value does not by itself tell the pane here, so valueChanged is called as
        // the control's listener call would be.
        control->setValue(value);
        pane.valueChanged(nullptr, control);
    }
    /** The window drawn at scale, written as a PNG named name-<scale>.png in the build folder. */
    std::unique_ptr<CDrawContext> drawAt(double scale, const std::string& name)
    {
        CFrame::setMagnification(scale);
        CFrame& window = *frame->getFrameWindow();
        // The window has to grow with the magnification to hold the whole content: at 1.2 it is
        // 1392 by 804 pixels.
        window.setSize(std::lround(1160 * scale), std::lround(670 * scale));
        auto image = window.renderToImage();
        EXPECT_NE(image, nullptr);
        if (image == nullptr) return image;
        const std::string path =
            std::string(NIMBRA_BUILD_DIR) + "/" + name + "-" + (scale == 1.0 ? "1.0" : "1.2") + ".png";
        EXPECT_TRUE(image->savePng(path));
        // The file is read back to prove that a complete picture was written. Cairo reports a
        // failed read through the surface's status and not by a null pointer, and the surface must
        // be destroyed in either case.
        cairo_surface_t* read = cairo_image_surface_create_from_png(path.c_str());
        EXPECT_EQ(cairo_surface_status(read), CAIRO_STATUS_SUCCESS);
        EXPECT_EQ(cairo_image_surface_get_width(read), int(std::lround(1160 * scale)));
        cairo_surface_destroy(read);
        return image;
    }
    /** Columns of image (window pixels at scale) within content rectangle r that hold a pixel near colour c. */
    static int columnsWith(CDrawContext& image, const CRect& r, double scale, const CColor& c)
    {
        int count = 0;
        // The rectangle is in content units and the image in window pixels, so both bounds are
        // scaled and cut to whole pixels.
        for (int x = int(r.left * scale); x < int(r.right * scale); ++x)
            for (int y = int(r.top * scale); y < int(r.bottom * scale); ++y)
            {
                const CColor p = image.getPixel(x, y);
                if (std::abs(p.red - c.red) < 40 && std::abs(p.green - c.green) < 40 && std::abs(p.blue - c.blue) < 40)
                {
                    ++count;
                    break;
                }
            }
        return count;
    }

    // Members are destroyed from the bottom up, so the page, the frame and the chain end go before
    // the part, and the undo manager goes last.
    UndoManager undo;
    std::unique_ptr<SynthEngine> part;
    std::unique_ptr<ZoomChainEnd> top;
    std::unique_ptr<GOFrame> frame;
    std::unique_ptr<GOPane> shown;
    // Built with neither a part nor a pane. The waveform menu test builds its own with both,
    // because there a choice has to travel up a chain.
    PartWaveformMenus menus{nullptr, nullptr};
};
} // namespace

//==============================================================================
TEST_F(ZoomPages, MainPageTabsSwitchTheOscillatorTypeAndRememberTheSynthWaveform)
{
    // The layer starts out sampled on both sides: the part holds the type and the page is told it
    // below. The page has thus not seen a synth waveform yet.
    part->setParameter(local(OscMainZoomPane::kType), intToParam(OscMainZoomPane::kSampledType));
    auto* page = show(std::make_unique<OscMainZoomPane>(300, 20, partBase(), L(), top.get(), part.get(), &menus, kLayer));
    page->setParameterValue(L(), intToParam(OscMainZoomPane::kSampledType));
    EXPECT_EQ(page->getCurrentIndex(), OscMainZoomPane::kSampledTab);
    GORadioButtonBar* tabs = page->getBar();
    // Chooses a tab as a click would and returns the type that the part holds afterwards.
    auto choose = [&](int tab)
    {
        tabs->setSelectedIndex(tab);
        page->valueChanged(nullptr, tabs);
        return paramToInt(part->getParameter(local(OscMainZoomPane::kType)));
    };
    EXPECT_EQ(choose(OscMainZoomPane::kSynthTab), 0) << "a sampled layer's first synth choice is waveform 0";
    EXPECT_EQ(page->getCurrentIndex(), OscMainZoomPane::kSynthTab);

    // The user picks Triangle (3); sampled and back to synth keep it.
    page->setParameterValue(L(), intToParam(3));
    part->setParameter(local(OscMainZoomPane::kType), intToParam(3));
    // The chain end shows the sampled type to the page again. That echo must not replace the
    // remembered waveform, or the return to the synth tab would not give 3.
    EXPECT_EQ(choose(OscMainZoomPane::kSampledTab), OscMainZoomPane::kSampledType);
    EXPECT_EQ(page->getCurrentIndex(), OscMainZoomPane::kSampledTab);
    EXPECT_EQ(choose(OscMainZoomPane::kSynthTab), 3);
    EXPECT_EQ(page->getRememberedSynthType(), 3);

    // An engine type picks the tab without sending anything.
    const size_t before = top->sent.size();
    // The feedback is cut, so the count shows what the page sends of its own accord. A page that
    // answered an engine value with a change would start a loop.
    top->page = nullptr;
    page->setParameterValue(L(), intToParam(OscMainZoomPane::kSampledType));
    EXPECT_EQ(page->getCurrentIndex(), OscMainZoomPane::kSampledTab);
    EXPECT_EQ(tabs->getSelectedIndex(), OscMainZoomPane::kSampledTab);
    EXPECT_EQ(top->sent.size(), before);
}

TEST_F(ZoomPages, MainPagePitchControlsSendTheirValueCodes)
{
    auto* page = show(std::make_unique<OscMainZoomPane>(300, 20, partBase(), L(), top.get(), part.get(), &menus, kLayer));
    // Fine scale: positions send 1, 7 and 12; engine values show 7 and 12 at their places, others at 0.
    const int scaleTag = L() + OscMainZoomPane::kFineScale;
    for (int position = 0; position < 3; ++position)
    {
        page->getFineScaleBar()->setSelectedIndex(position);
        page->valueChanged(nullptr, page->getFineScaleBar());
        // The chain end also shows the sent value on the page again, so the position check after
        // this covers the way back from value to position.
        EXPECT_EQ(paramToInt(top->lastOf(scaleTag)), OscMainZoomPane::kFineScaleValues[size_t(position)]);
        EXPECT_EQ(page->getFineScaleBar()->getSelectedIndex(), position);
    }
    // 3 and 0 are not among the three codes and fall back to position 0.
    const struct { int value, position; } shown[] = {{1, 0}, {7, 1}, {12, 2}, {3, 0}, {0, 0}};
    for (const auto& s : shown)
    {
        page->setParameterValue(scaleTag, intToParam(s.value));
        EXPECT_EQ(page->getFineScaleBar()->getSelectedIndex(), s.position) << "value " << s.value;
    }

    // Transposition: the layer's "TuneSemi" plays 24 - n semitones, so entry "+24 " (the top) writes 0.
    PitchTransposeMenu* transpose = page->getTransposeMenu();
    XjString text;
    // The written number is the entry's own position, counted down from the top: entry 36 writes
    // 36 and plays 24 - 36 = -12 semitones.
    const struct { int entry; const char* text; int choice; } entries[] = {{0, "+24 ", 0}, {24, "0 ", 24},
                                                                             {36, "-12 ", 36}, {48, "-24 ", 48}};
    for (const auto& e : entries)
    {
        ASSERT_TRUE(transpose->getEntryText(e.entry, text, false));
        EXPECT_STREQ(text.getText(), e.text);
        transpose->setCurrentIndex(e.entry, 1);
        page->valueChanged(nullptr, transpose);
        EXPECT_EQ(paramToInt(part->getParameter(local(OscMainZoomPane::kSemitones))), e.choice) << e.text;
        // Moved away first, so that the selection checked next comes from the engine value and not
        // from the choice made above.
        transpose->setCurrentIndex(0, 1);
        page->setParameterValue(L() + OscMainZoomPane::kSemitones, intToParam(e.choice));
        EXPECT_EQ(transpose->getSelectedIndex(), e.entry);
    }
    // The reset value is the code of 24, which is 24 - 24 = 0 semitones, and not 0, which would be
    // +24.
    EXPECT_FLOAT_EQ(transpose->getDefaultValue(), intToParam(24));

    // The pitch/sync switch binds the synth tab's first slider to coarse tune or to hard sync.
    part->setParameter(local(OscMainZoomPane::kTune), 0.3f);
    part->setParameter(local(OscMainZoomPane::kHardSync), 0.8f);
    GOHorizSlider* first = page->getCoarseSlider(OscMainZoomPane::kSynthTab);
    page->setParameterValue(L() + OscMainZoomPane::kPitchOrSync, 1.0f);
    EXPECT_EQ(first->getTag(), L() + OscMainZoomPane::kHardSync);
    EXPECT_FLOAT_EQ(first->getValue(), 0.8f);
    // The slider lives on the synth tab's own pane, so that pane is told of the change and passes
    // it up.
    move(*page->getPage(OscMainZoomPane::kSynthTab), first, 0.6f);
    EXPECT_FLOAT_EQ(part->getParameter(local(OscMainZoomPane::kHardSync)), 0.6f) << "the slider edits hard sync";
    // A value just above 0 still counts as pitch, so the switch is not tested for being exactly 0.
    page->setParameterValue(L() + OscMainZoomPane::kPitchOrSync, 0.0005f);
    EXPECT_EQ(first->getTag(), L() + OscMainZoomPane::kTune);
    EXPECT_FLOAT_EQ(first->getValue(), 0.3f);
}

TEST_F(ZoomPages, WaveformMenusMapPositionsToEngineValuesInBothLayouts)
{
    // The two layouts order the same engine values differently: value 2 is at position 4 of the
    // main menu but at position 0 of a modulator's. Positions past the built-in entries, 5 and 4,
    // give -1.
    const struct { int kind, position, value; } rows[] = {
        {WaveformDisplayPane::kMainOscillator, 0, 5}, {WaveformDisplayPane::kMainOscillator, 1, 0},
        {WaveformDisplayPane::kMainOscillator, 2, 3}, {WaveformDisplayPane::kMainOscillator, 3, 1},
        {WaveformDisplayPane::kMainOscillator, 4, 2}, {WaveformDisplayPane::kMainOscillator, 5, -1},
        {WaveformDisplayPane::kFmModulator, 0, 2},    {WaveformDisplayPane::kFmModulator, 1, 1},
        {WaveformDisplayPane::kRingModulator, 2, 0},  {WaveformDisplayPane::kRingModulator, 3, 3},
        {WaveformDisplayPane::kFmModulator, 4, -1},
    };
    for (const auto& r : rows)
    {
        EXPECT_EQ(PartWaveformMenus::valueOfPosition(r.kind, r.position), r.value) << r.kind << " " << r.position;
        // -1 stands for no built-in waveform and so has no position to map back to.
        if (r.value >= 0)
        {
            EXPECT_EQ(PartWaveformMenus::positionOfValue(r.kind, r.value), r.position);
        }
    }

    // Through the FM page's chooser: an engine value selects its entry, a choice sends its value.
    GOPane chainPane(top.get(), L());
    PartWaveformMenus sending(part.get(), &chainPane);
    // The page is not shown in a window, so nothing is fed back. The engine values below are given
    // to it by hand.
    auto fm = std::make_unique<OscFMZoomPane>(320, 160, L(), partBase(), top.get(), part.get(), &sending, kLayer,
                                              WaveformDisplayPane::kFmModulator);
    WaveformDisplay* display = fm->getWaveformPane()->getDisplay();
    GOPopupMenu* menu = display->getMenu();
    ASSERT_GT(menu->getEntryCount(), 3) << "the built-in entries are there from the start";
    XjString text;
    ASSERT_TRUE(menu->getEntryText(0, text, false));
    EXPECT_STREQ(text.getText(), "Saw");
    // Engine value 0 stands at position 2 in the modulator layout, which a page that used the
    // value as a position would get wrong.
    fm->setParameterValue(L() + 81, intToParam(0)); // Sine
    EXPECT_EQ(menu->getSelectedIndex(), 2);
    menu->setCurrentIndex(3, 1); // Noise
    fm->getWaveformPane()->valueChanged(nullptr, menu);
    EXPECT_EQ(paramToInt(part->getParameter(local(81))), 3);
    EXPECT_EQ(paramToInt(top->lastOf(L() + 81)), 3) << "the choice travels up the chain";
}

TEST_F(ZoomPages, AWaveformBundleThatDoesNotLoadIsReportedInOneUndoStep)
{
    ScriptedDialogs dialogs;
    // The loader has a part but no pane to send through.
    PartWaveformMenus loader(part.get(), nullptr);
    WaveformDisplayPane pane(342, 181, top.get(), "", L(), partBase(), 150, kLayer, part.get(), &loader,
                             XjStringList(), WaveformDisplayPane::kFmModulator);
    const float before = part->getParameter(local(81));
    const int steps = undo.getRecordCount();
    const std::string missing = folder + "/no such bundle";
    pane.loadWaveform(XjString(missing.c_str()), 0);
    // Must hold before the first message is read, and it shows that the failure is reported just
    // once.
    ASSERT_EQ(dialogs.asked.size(), 1u);
    EXPECT_EQ(dialogs.asked[0], "Notice: Could not load waveform: some waveform files in the bundle may be corrupted");
    // The step is recorded although nothing was loaded, so a failed load still adds one record.
    EXPECT_EQ(undo.getRecordCount(), steps + 1) << "one step \"Waveform\"";
    EXPECT_FALSE(undo.isSuppressed()) << "the suppression ends with the load";
    EXPECT_FLOAT_EQ(part->getParameter(local(81)), before) << "the waveform entry is left as it was";
    // The preview is marked after a failed load as well, so it will be rendered again.
    EXPECT_TRUE(pane.isPreviewMarked());
}

TEST_F(ZoomPages, ModulatorPagesScaleBarAndTheRingPagesEntries)
{
    auto* fm = show(std::make_unique<OscFMZoomPane>(320, 160, L(), partBase(), top.get(), part.get(), &menus, kLayer,
                                              WaveformDisplayPane::kFmModulator));
    GORadioButtonBar* scale = fm->getScaleBar();
    EXPECT_EQ(scale->getTag(), L() + 82);
    // Position 1 stands for the value 2 and not for 1, so the bar's index must not be sent as it
    // is.
    scale->setSelectedIndex(1);
    fm->valueChanged(nullptr, scale);
    EXPECT_FLOAT_EQ(part->getParameter(local(82)), intToParam(2)) << "position 1 writes the code of 2";
    scale->setSelectedIndex(0);
    fm->valueChanged(nullptr, scale);
    EXPECT_FLOAT_EQ(part->getParameter(local(82)), 0.0f);
    // Values other than 0 are all shown at position 1, whichever code they hold. The bar is put
    // back to 0 before each one, so that an earlier value cannot make the check pass.
    for (float value : {0.04f, 0.02f, 0.5f})
    {
        scale->setSelectedIndex(0);
        fm->setParameterValue(L() + 82, value);
        EXPECT_EQ(scale->getSelectedIndex(), 1) << value;
    }
    fm->setParameterValue(L() + 82, 0.0f);
    EXPECT_EQ(scale->getSelectedIndex(), 0);

    OscRingZoomPane ring(320, 160, L(), partBase(), top.get(), part.get(), &menus, kLayer);
    // Pairs the offset of a control on the FM page with that of its counterpart on the ring page.
    // The distances differ, 7 for 79 and 12 for 80, so one cannot be worked out from the other by
    // a fixed shift.
    const struct { int fm, ring; } tags[] = {{79, 86}, {80, 92}, {16, 90}, {17, 91}, {83, 87}, {84, 88}, {85, 89}};
    for (const auto& t : tags)
    {
        EXPECT_NE(fm->getControlOf(t.fm), nullptr) << t.fm;
        EXPECT_NE(ring.getControlOf(t.ring), nullptr) << t.ring;
        // The ring page must not carry the FM page's own 79 and 80, or it would edit the other
        // modulator.
        EXPECT_EQ(ring.getControlOf(t.fm), t.fm == 79 || t.fm == 80 ? nullptr : ring.getControlOf(t.fm));
    }
    // The ring page keeps its scale at 94 and its waveform at 93, where the FM page has 82 and 81.
    EXPECT_EQ(ring.getScaleBar()->getTag(), L() + 94);
    EXPECT_EQ(ring.getWaveformPane()->getDisplay()->getTag(), L() + 93);
    // The layer link is an entry of the part and not of a layer, so its tag is counted from
    // partBase.
    EXPECT_EQ(ring.getLinkLine()->getTag(), partBase() + OscRingZoomPane::kLayerLink);
}

TEST_F(ZoomPages, AShapeChangeRendersThePreviewAndTheUnisonPictureAgain)
{
    // Set on the part because the preview's samples are rendered by the engine. The page is told
    // separately so that its tab and display follow.
    part->setParameter(local(0), intToParam(1)); // a sine
    auto* page = show(std::make_unique<OscMainZoomPane>(300, 20, partBase(), L(), top.get(), part.get(), &menus, kLayer));
    page->setParameterValue(L(), intToParam(1));
    WaveformDisplayPane* preview = page->getWaveformPane();
    // Rendering is left to idle: a change marks the preview, and the next idle call of the shown
    // page renders it and clears the mark.
    EXPECT_EQ(page->idle(), 1);
    EXPECT_FALSE(preview->isPreviewMarked()) << "rendered while shown";
    const std::vector<float>& sine = preview->getDisplay()->samples;
    std::vector<float> expected(sine.size());
    // Asks the engine directly for as many samples as the display holds, so the comparison can be
    // exact.
    part->getWaveformPreview(2, kLayer, int(expected.size()), expected.data(), 0, -1);
    EXPECT_EQ(sine, expected);
    float peak = 0;
    for (float s : sine) peak = std::max(peak, std::fabs(s));
    // Two silent buffers would be equal as well, so the peak proves that there is a real waveform.
    EXPECT_GT(peak, 0.5f);

    OscUnisonZoomPane unison(320, 160, L(), top.get(), part.get(), kLayer, CColor{13, 19, 9, 255});
    // The unison page is not in the window, so its picture is drawn by hand onto a rendered image.
    // Drawing is what fetches its samples and clears the mark.
    unison.getVisualizer()->draw(frame->getFrameWindow()->renderToImage().get());
    EXPECT_FALSE(unison.getVisualizer()->areSamplesMarked());

    // The shape change is given to the pages and not to the part, so it is the message alone that
    // marks both pictures.
    for (GOPane* p : {static_cast<GOPane*>(page), static_cast<GOPane*>(&unison)})
        p->setParameterValue(L() + 14, 0.7f);
    EXPECT_TRUE(preview->isPreviewMarked());
    EXPECT_TRUE(unison.getVisualizer()->areSamplesMarked());
    page->idle();
    EXPECT_FALSE(preview->isPreviewMarked());
}

TEST_F(ZoomPages, UnisonPageCodesAndItsPicturesLayers)
{
    auto* page = show(std::make_unique<OscUnisonZoomPane>(320, 160, L(), top.get(), part.get(), kLayer,
                                                    CColor{13, 19, 9, 255}));
    // Phase sync: step s sends 1 - 0.25 s, and the value shows that step again.
    StepperDisplay* stepper = page->getPhaseSyncStepper();
    // Its back button (the upper one) shows a minus, its forward button a plus.
    for (bool forward : {false, true})
    {
        // The buttons are compared by address, so makeStepButton has to return the same shared
        // bitmap for the same arguments. The reference it hands out is given back with forget.
        CBitmap* marked = makeStepButton(14, 8, forward);
        EXPECT_EQ((forward ? stepper->getSecondButton() : stepper->getFirstButton())->getBackground(), marked);
        marked->forget();
    }
    for (int s = 0; s < OscUnisonZoomPane::kPhaseSteps; ++s)
    {
        // The stepper itself holds the plain step number and the pane converts it: step 1 is sent
        // as 0.75 and step 2 as 0.5. The chain end's echo then has to lead back to the same step.
        stepper->setValue(intToParam(s));
        page->valueChanged(nullptr, stepper);
        EXPECT_FLOAT_EQ(part->getParameter(local(OscUnisonZoomPane::kPhaseSync)), 1.0f - 0.25f * float(s));
        EXPECT_EQ(stepper->getIndex(), s);
    }
    // Octave: menu index i sends 4 - i; "-2" (index 4) reads the samples four times slower than "0".
    GOPopupMenuWithUpDownArrows* octave = page->getOctaveMenu();
    EXPECT_EQ(octave->getSelectedIndex(), 2) << "starts at \"0\"";
    UnisonVisualizer* picture = page->getVisualizer();
    // Layer 3 is given fixed constants, so that its step before and after the octave change can be
    // compared.
    picture->setLayerConstants(3, 0.25f, 5.0f);
    // Octave value 2 is the "0" entry, since 4 - 2 = 2, so this is the neutral pace the later step
    // is measured against.
    page->setParameterValue(L() + OscUnisonZoomPane::kOctave, intToParam(2));
    page->setParameterValue(L() + OscUnisonZoomPane::kDetune, 0.5f);
    const float plain = picture->layerStep(3);
    // Index 4 sends 4 - 4 = 0. Two octaves down is 1/4 of the pace, hence the factor 0.25.
    octave->setCurrentIndex(4, 1);
    page->valueChanged(nullptr, octave);
    EXPECT_EQ(paramToInt(part->getParameter(local(OscUnisonZoomPane::kOctave))), 0);
    EXPECT_EQ(octave->getSelectedIndex(), 4);
    EXPECT_FLOAT_EQ(picture->layerStep(3), plain * 0.25f);
    EXPECT_FLOAT_EQ(picture->layerStep(0), 0.5f * 0.0f + 2.0f) << "the front keeps its pace";

    // Depth 0 draws layer 1 and the front; depth 1 layers 1 to 8.
    const struct { float depth; int lastDrawn; } depths[] = {{0.0f, 1}, {1.0f, 8}};
    for (const auto& d : depths)
    {
        page->setParameterValue(L() + OscUnisonZoomPane::kDepth, d.depth);
        for (int n = 0; n < UnisonVisualizer::kLayers; ++n)
            EXPECT_EQ(picture->isLayerDrawn(n), n <= d.lastDrawn) << "depth " << d.depth << " layer " << n;
    }

    // A soundsource layer hides drift, analog and phase sync and takes them out of the picture.
    page->setParameterValue(L() + OscUnisonZoomPane::kDrift, 0.6f);
    page->setParameterValue(L() + OscUnisonZoomPane::kAnalog, 0.4f);
    page->setParameterValue(L(), intToParam(OscUnisonZoomPane::kSampledType));
    EXPECT_FALSE(page->getDriftSlider()->isVisible());
    EXPECT_FALSE(page->getAnalogSlider()->isVisible());
    EXPECT_FALSE(stepper->isVisible());
    EXPECT_EQ(picture->getPictureValue(UnisonVisualizer::kDrift), 0.0f);
    EXPECT_EQ(picture->getPictureValue(UnisonVisualizer::kAnalog), 0.0f);
    page->setParameterValue(L(), intToParam(1));
    EXPECT_TRUE(page->getDriftSlider()->isVisible());

    // The multiplier switch: "Multiplier", then unison as the voice multiplier.
    move(*page, page->getMultiplierButton(), 1.0f);
    // At least two changes must have been recorded before the one next to last is read.
    ASSERT_GE(top->sent.size(), 2u);
    EXPECT_EQ(top->sent[top->sent.size() - 2].first, L() + OscUnisonZoomPane::kMultiplier);
    EXPECT_EQ(top->sent.back().first, L() + OscUnisonZoomPane::kMultiplierType);
    EXPECT_FLOAT_EQ(top->sent.back().second, intToParam(0));
}

TEST_F(ZoomPages, GranularPageMenusSwitchAndPresets)
{
    auto* page = show(std::make_unique<GranularityZoomPane>(320, 150, L(), partBase(), top.get(), part.get(), kLayer));
    // "Wild" writes 1.0, not the menu code of 1; any engine value but 0 shows "Wild".
    GOPopupMenu* wild = page->getAccumulationMenu();
    wild->setCurrentIndex(1, 1);
    page->valueChanged(nullptr, wild);
    EXPECT_FLOAT_EQ(part->getParameter(local(GranularityZoomPane::kPitchAccumulation)), 1.0f);
    const struct { float value; int shown; } accumulations[] = {{0.02f, 1}, {1.0f, 1}, {0.0f, 0}};
    for (const auto& a : accumulations)
    {
        page->setParameterValue(L() + GranularityZoomPane::kPitchAccumulation, a.value);
        EXPECT_EQ(wild->getSelectedIndex(), a.shown) << a.value;
    }
    // The knobs' reset values and the picture's copies of the engine's values.
    for (size_t i = 0; i < GranularityZoomPane::kKnobOffsets.size(); ++i)
        EXPECT_FLOAT_EQ(page->getKnob(GranularityZoomPane::kKnobOffsets[i])->getDefaultValue(),
                        GranularityZoomPane::kKnobResets[i]);
    page->setParameterValue(L() + GranularityZoomPane::kGrains, 0.4f);
    // The picture keeps its own copies under its own numbering, where 5 holds the grains value, so
    // one message has to reach both the knob and the picture.
    EXPECT_FLOAT_EQ(page->getVisualizer()->getKeptValue(5), 0.4f);
    EXPECT_FLOAT_EQ(page->getKnob(GranularityZoomPane::kGrains)->getValue(), 0.4f);

    // The multiplier switch chooses granularity.
    move(*page, page->getMultiplierButton(), 1.0f);
    EXPECT_FLOAT_EQ(part->getParameter(local(GranularityZoomPane::kMultiplier)), 1.0f);
    // The multiplier type is 2 for granularity, where the unison page sends 0 for the same entry.
    EXPECT_EQ(paramToInt(part->getParameter(local(GranularityZoomPane::kMultiplierType))), 2);

    // A saved preset comes back in one undo step.
    part->setParameter(local(GranularityZoomPane::kDepth), 0.33f);
    part->setParameter(local(GranularityZoomPane::kSpread), 0.66f);
    const std::string file = folder + "/mine.granularity";
    page->savePreset(XjString(file.c_str()), 0);
    part->setParameter(local(GranularityZoomPane::kDepth), 0.9f);
    part->setParameter(local(GranularityZoomPane::kSpread), 0.1f);
    // Counted just before the load, so the changes made above do not enter into it. Several
    // entries change, yet they must add up to one record.
    const int steps = undo.getRecordCount();
    page->loadPreset(XjString(file.c_str()), 0);
    EXPECT_NEAR(part->getParameter(local(GranularityZoomPane::kDepth)), 0.33f, 1e-4f);
    EXPECT_NEAR(part->getParameter(local(GranularityZoomPane::kSpread)), 0.66f, 1e-4f);
    EXPECT_EQ(undo.getRecordCount(), steps + 1);
    EXPECT_FALSE(undo.isSuppressed());
}

TEST_F(ZoomPages, HarmoniaPageTranspositionWaveformsAndASoundsourceLayer)
{
    auto* page = show(std::make_unique<HarmoniaZoomPane>(320, 170, L(), partBase(), top.get(), part.get(), &menus, kLayer));
    // The getter counts rows from 0 while voiceEntry counts voices from 1, so row 1 belongs to
    // voice 2.
    PitchTransposeMenu* semis = page->getTransposeMenu(1);
    const int semisTag = L() + HarmoniaZoomPane::voiceEntry(2, HarmoniaZoomPane::kSemitones);
    EXPECT_EQ(semis->getTag(), semisTag);
    // The entry written here is 48 - index, the reverse of the main page: the top entry writes 48
    // here and 0 there. The middle, 24, is the same on both.
    const struct { int entry, choice; } rows[] = {{0, 48}, {24, 24}, {48, 0}};
    for (const auto& r : rows)
    {
        semis->setCurrentIndex(r.entry, 1);
        page->valueChanged(nullptr, semis);
        EXPECT_EQ(paramToInt(part->getParameter(semisTag - partBase())), r.choice);
    }

    // Waveform choosers: a built-in entry goes up as its number; a file value without a file shows "OSC".
    GOPopupMenu* wave = page->getWaveformChooser(0)->getMenu();
    const int waveTag = L() + HarmoniaZoomPane::voiceEntry(1, HarmoniaZoomPane::kWaveform);
    XjString text;
    ASSERT_TRUE(wave->getEntryText(4, text, false));
    EXPECT_STREQ(text.getText(), "Sine");
    wave->setCurrentIndex(3, 1);
    // The chooser, not its inner menu, is handed over as the changed control. The page has to find
    // from it which voice is meant.
    page->valueChanged(nullptr, page->getWaveformChooser(0));
    EXPECT_EQ(paramToInt(part->getParameter(waveTag - partBase())), 3);
    page->setParameterValue(waveTag, intToParam(2));
    EXPECT_EQ(wave->getSelectedIndex(), 2);
    EXPECT_STREQ(wave->getDisplayText(), "SawSquare Bright");
    // 7 lies beyond the built-in entries and no file was loaded for it, so the selection falls
    // back to entry 0, while the text keeps it from passing for that waveform.
    page->setParameterValue(waveTag, intToParam(7));
    EXPECT_EQ(wave->getSelectedIndex(), 0);
    EXPECT_STREQ(wave->getDisplayText(), "OSC");

    // A soundsource layer: "N / A" in the four waveform places, shapes hidden; a synth layer again shows them.
    page->setParameterValue(L(), intToParam(HarmoniaZoomPane::kSampledType));
    for (int row = 0; row < HarmoniaZoomPane::kVoiceRows; ++row)
    {
        EXPECT_TRUE(page->getUnavailableLabel(row)->isVisible());
        EXPECT_FALSE(page->getWaveformChooser(row)->isVisible());
        EXPECT_FALSE(page->getVoiceControl(row, HarmoniaZoomPane::kShape)->isVisible());
        // The level still applies to a soundsource, so its control stays visible while the shape
        // goes.
        EXPECT_TRUE(page->getVoiceControl(row, HarmoniaZoomPane::kLevel)->isVisible());
    }
    EXPECT_FALSE(page->getPhaseSyncStepper()->isVisible());
    page->setParameterValue(L(), intToParam(0));
    EXPECT_FALSE(page->getUnavailableLabel(3)->isVisible());
    EXPECT_TRUE(page->getWaveformChooser(3)->isVisible());

    // A harmonia preset: saved, changed, loaded back in one step and every entry sent up.
    const int level = local(HarmoniaZoomPane::voiceEntry(3, HarmoniaZoomPane::kLevel));
    // Changed on the part alone, so the preset again has to take its values from the engine.
    part->setParameter(level, 0.42f);
    const std::string file = folder + "/Bright Fifths.harmony";
    page->savePreset(XjString(file.c_str()), HarmoniaZoomPane::kPresetMenuId);
    part->setParameter(level, 0.9f);
    const int steps = undo.getRecordCount();
    // Both lists are emptied together, which keeps them in step and leaves just the changes sent
    // by the load.
    top->sent.clear();
    top->suppressed.clear();
    page->loadPreset(XjString(file.c_str()), HarmoniaZoomPane::kPresetMenuId);
    EXPECT_NEAR(part->getParameter(level), 0.42f, 1e-3f);
    EXPECT_EQ(undo.getRecordCount(), steps + 1);
    // This also proves that something was sent, since lastOf would otherwise give -1. Without it
    // the loop below could pass over an empty list.
    EXPECT_NEAR(top->lastOf(level + partBase()), 0.42f, 1e-3f);
    for (bool s : top->suppressed) EXPECT_TRUE(s) << "the entries sent up leave no steps of their own";
}

// The FM page serves as the reference: its corner pixels are kept, and the wave shaper page must
// show exactly the same colours at the same places.
TEST_F(ZoomPages, TheWaveShaperPageStandsOnThePanelOfTheOtherPages)
{
    // Empty corners of the pages' panel, clear of every control.
    const CPoint corners[] = {CPoint(306, 137), CPoint(1150, 604)};
    std::vector<CColor> panel;
    // The factory returns a plain pointer that the caller owns, so it is wrapped at once.
    show(std::unique_ptr<GOPane>(makeOscillatorZoomPage(1, kPart, kLayer, top.get(), part.get(), &menus)));
    auto image = drawAt(1.0, "zoom-fm-panel");
    ASSERT_NE(image, nullptr);
    for (const CPoint& c : corners)
        panel.push_back(image->getPixel(int(c.x), int(c.y)));
    // The first page has to be closed before the second is shown. The image is a separate picture,
    // and the pixels needed are already copied.
    closeShown();

    const int offset = WaveShaperZoomPane::kLayerOffset;
    // The wave shaper's entries start at an offset within the layer, so the page is given that
    // start both as an editor tag and as a part-local number.
    show(std::make_unique<WaveShaperZoomPane>(320, 190, L() + offset, partBase(), top.get(), part.get(), local(offset)));
    image = drawAt(1.0, "zoom-ws-panel");
    ASSERT_NE(image, nullptr);
    for (size_t i = 0; i < std::size(corners); ++i)
        EXPECT_EQ(image->getPixel(int(corners[i].x), int(corners[i].y)), panel[i]) << i;
}

TEST_F(ZoomPages, EveryZoomPageDrawsAtBothMagnifications)
{
    part->setParameter(local(0), intToParam(1));
    // A page's place in this list is the position given to the factory. The null entry is skipped.
    const char* names[] = {"zoom-main", "zoom-fm", "zoom-ring", nullptr, "zoom-unison", "zoom-harm", "zoom-gran"};
    for (int position = 0; position < 7; ++position)
    {
        if (names[position] == nullptr) continue;
        SCOPED_TRACE(names[position]);
        std::unique_ptr<GOPane> page(makeOscillatorZoomPage(position, kPart, kLayer, top.get(), part.get(), &menus));
        ASSERT_NE(page, nullptr);
        GOPane* shownPage = show(std::move(page));
        shownPage->setParameterValue(L(), intToParam(1));
        // The preview is rendered at idle, so without this call the main page's display would be
        // drawn without the layer's waveform.
        shownPage->idle();
        for (double scale : {1.0, 1.2})
        {
            auto image = drawAt(scale, names[position]);
            ASSERT_NE(image, nullptr);
            // Something was drawn where the page stands.
            int lit = 0;
            // Looks at every third pixel of an area inside the page and counts those whose red and
            // green together exceed 120. More than 50 of them rule out an empty page.
            for (int y = int(200 * scale); y < int(400 * scale); y += 3)
                for (int x = int(330 * scale); x < int(1100 * scale); x += 3)
                    lit += image->getPixel(x, y).red + image->getPixel(x, y).green > 120 ? 1 : 0;
            EXPECT_GT(lit, 50);
            // Just the main page has this display, so the cast selects it and the other pages skip
            // the check.
            if (auto* main = dynamic_cast<OscMainZoomPane*>(shownPage))
            {
                // The synth tab's waveform display draws the layer's sine across its width.
                const CRect r = main->getWaveformPane()->getDisplay()->getViewSize();
                // The preview has one point per content column, so the expected number grows with
                // the scale. The 10 percent left over allows for columns whose pixels fall outside
                // the colour tolerance.
                EXPECT_GT(columnsWith(*image, r, scale, kToolkitBlue),
                          int(0.9 * WaveformDisplayPane::kPreviewPoints * scale));
            }
        }
        closeShown();
        // drawAt left the magnification at 1.2, and the next window is to be opened at 1.0.
        CFrame::setMagnification(1.0);
    }
    // The granular picture draws the sine across its width in its line colour.
    auto* gran = show(std::make_unique<GranularityZoomPane>(320, 150, L(), partBase(), top.get(), part.get(), kLayer));
    gran->setParameterValue(L(), intToParam(1));
    auto image = drawAt(1.2, "zoom-gran-picture");
    ASSERT_NE(image, nullptr);
    const CRect r = gran->getVisualizer()->getViewSize();
    const int width = gran->getVisualizer()->getColumns();
    EXPECT_GT(columnsWith(*image, r, 1.2, GranWaveVisualizer::kLineColour), int(0.95 * width * 1.2));
    EXPECT_EQ(gran->getVisualizer()->getOscillatorType(), 1);
}

//==============================================================================
TEST_F(ZoomPages, GranularPictureMarksTheGrainsOfThePlayingNotes)
{
    part->setSampleRate(44100.0f);
    // The common sine setup comes first, so the settings made after it for this layer are the ones
    // that hold.
    setUpSineLayers(*part);
    part->setParameter(local(196), 1.0f); // the page's layer sounds
    part->setParameter(local(0), intToParam(1));
    part->setParameter(local(GranularityZoomPane::kMultiplier), 1.0f);
    part->setParameter(local(GranularityZoomPane::kMultiplierType), intToParam(2));
    part->setParameter(local(GranularityZoomPane::kDepth), 0.5f);
    part->setParameter(local(GranularityZoomPane::kIntensity), 0.3f);
    XjAudioBufferStereoBundle bundle;
    renderPart(*part, bundle, 128);

    auto* gran = show(std::make_unique<GranularityZoomPane>(320, 150, L(), partBase(), top.get(), part.get(), kLayer));
    gran->setParameterValue(L(), intToParam(1));
    // Spread and grains are given to the page alone: they shape how the picture draws its markers,
    // while the grains themselves come from the part.
    gran->setParameterValue(L() + GranularityZoomPane::kSpread, 1.0f);
    gran->setParameterValue(L() + GranularityZoomPane::kGrains, 1.0f);
    GranWaveVisualizer& picture = *gran->getVisualizer();
    // Picture and engine take turns: a drawing leaves a request, and the next render fills it. The
    // render therefore stands before the drawing.
    const auto drawPicture = [&] {
        renderPart(*part, bundle, 256); // the render answers the picture's last request
        picture.draw(frame->getFrameWindow()->renderToImage().get());
    };

    // No note: nothing to mark.
    drawPicture();
    drawPicture();
    EXPECT_EQ(picture.getMarkersDrawn(), 0);

    // 0x90 is a note-on on the first MIDI channel, here note 69 at velocity 100.
    part->queueEvent(makeMidiEvent(0x90, 69, 100), 0, nullptr);
    // 4096 frames are about 93 ms at 44100 Hz, which gives the note time to start some grains.
    renderPart(*part, bundle, 4096);
    drawPicture();
    drawPicture();
    EXPECT_GT(picture.getMarkersDrawn(), 0);
    EXPECT_LE(picture.getMarkersDrawn(), GranWaveVisualizer::kMarkerGrains);
    // With a single note playing it takes the first slot, and an id of 0 or more tells a taken
    // slot from a free one.
    EXPECT_EQ(picture.getNoteSlots()[0].note, 69);
    EXPECT_GE(picture.getNoteSlots()[0].id, 0);

    // The markers show in the window: blue lines over the grey waveform.
    const CRect r = picture.getViewSize();
    // Grains come and go as the note plays, and every other one is drawn highlighted (not blue) at this
    // grains setting: render on until a drawn block holds a plain marker.
    for (double scale : {1.0, 1.2})
    {
        int blueColumns = 0;
        // Up to 64 blocks of 256 frames are tried, about 0.37 s of sound, and the loop ends at the
        // first blue column. If none appears, the check after the loop fails.
        for (int tries = 0; tries < 64 && blueColumns == 0; ++tries)
        {
            renderPart(*part, bundle, 256);
            auto image = drawAt(scale, "zoom-gran-markers");
            ASSERT_NE(image, nullptr);
            for (int x = int(r.left * scale); x < int(r.right * scale) && blueColumns == 0; ++x)
                for (int y = int(r.top * scale); y < int(r.bottom * scale); y += 2)
                {
                    const CColor p = image->getPixel(x, y);
                    // Blue has to be bright and to stand well above red. A grey pixel has equal
                    // channels, so the waveform behind the markers cannot pass.
                    if (p.blue > 120 && p.blue > p.red + 60)
                    {
                        ++blueColumns;
                        break;
                    }
                }
        }
        EXPECT_GT(blueColumns, 0) << scale;
    }

    // The multiplier switch turns the markers off; the grain source switch picks the sample grains,
    // which a synthesized layer has none of.
    part->setParameter(local(GranularityZoomPane::kSampleGrains), 1.0f);
    // One round is enough here: the last drawing left a request, and this render answers it with
    // the new setting already in place.
    drawPicture();
    EXPECT_EQ(picture.getMarkersDrawn(), 0);
    // The grain source is put back first, so that the missing markers can be traced to the
    // multiplier switch alone.
    part->setParameter(local(GranularityZoomPane::kSampleGrains), 0.0f);
    part->setParameter(local(GranularityZoomPane::kMultiplier), 0.0f);
    drawPicture();
    EXPECT_EQ(picture.getMarkersDrawn(), 0);
}

// Works without a window or a part: snapshots of the playing notes are made by hand and given to
// the picture, and the marker functions are static.
TEST(GranularMarkers, SlotsKeepTheirNotesAndTheMarkersTheirLook)
{
    GranWaveVisualizer picture(CRect(0, 0, 832, 166), nullptr, 0);
    auto snapshot = std::make_unique<LayerGrainSnapshot>();
    // Each triple is id, order and note. The entry is reset before it is filled, so nothing stays
    // over from the previous snapshot.
    const auto setNotes = [&](std::initializer_list<std::array<int, 3>> notes) {
        snapshot->count = 0;
        for (const auto& n : notes)
        {
            GrainNoteState& s = snapshot->notes[size_t(snapshot->count++)];
            s = GrainNoteState{};
            s.id = n[0];
            s.order = n[1];
            s.note = n[2];
            // Note 64 plays the part of a voice without a sample in this test, and the other notes
            // have one.
            s.hasSample = n[2] != 64;
        }
    };
    // Looks at the first three slots, where -1 marks a free one.
    const auto slotIds = [&] {
        std::vector<int> ids;
        for (const auto& slot : picture.getNoteSlots()) ids.push_back(slot.id);
        ids.resize(3);
        return ids;
    };
    setNotes({{3, 100, 60}, {5, 50, 62}});
    picture.updateNoteSlots(*snapshot, false);
    EXPECT_EQ(slotIds(), (std::vector<int>{3, 5, -1}));
    // A gone note frees its slot; the others stay where they were; a new note takes the first free slot.
    setNotes({{5, 80, 62}, {7, 10, 64}});
    picture.updateNoteSlots(*snapshot, false);
    EXPECT_EQ(slotIds(), (std::vector<int>{7, 5, -1}));
    // A voice whose order went down plays a new note: it starts again in the first free slot.
    setNotes({{7, 20, 64}, {5, 2, 67}});
    picture.updateNoteSlots(*snapshot, false);
    EXPECT_EQ(slotIds(), (std::vector<int>{7, 5, -1}));
    EXPECT_EQ(picture.getNoteSlots()[1].note, 67);
    // On a soundsource layer only notes that play a sample take a slot.
    setNotes({{7, 30, 64}, {9, 1, 60}});
    picture.updateNoteSlots(*snapshot, true);
    EXPECT_EQ(slotIds(), (std::vector<int>{7, 9, -1}));
    // Both earlier notes are gone and the new one has no sample, so all three slots end up free.
    setNotes({{11, 1, 64}});
    picture.updateNoteSlots(*snapshot, true);
    EXPECT_EQ(slotIds(), (std::vector<int>{-1, -1, -1}));

    // GranGrains 0 highlights nothing, 1 every second marker.
    for (int g = 0; g < 6; ++g)
    {
        EXPECT_EQ(GranWaveVisualizer::markerColour(g, 0.0f, 0.0f, 0.0f).alpha, 160) << g;
        // At 1 the highlighted markers are the even ones, drawn at alpha 220 against 160 for the
        // plain ones.
        EXPECT_EQ(GranWaveVisualizer::markerColour(g, 1.0f, 0.0f, 0.0f).alpha, g % 2 == 0 ? 220 : 160) << g;
    }
    // The period is the distance between highlighted markers. It is 2 at a setting of 1 and grows
    // as the setting falls, so 0.15 highlights one marker in 14.
    EXPECT_EQ(GranWaveVisualizer::highlightPeriod(0.15f), 14);
    CColor highlight;
    paletteColour(18 + 5, highlight);
    EXPECT_EQ(GranWaveVisualizer::markerColour(0, 1.0f, 0.5f, 0.0f).red, highlight.red);
    // Detune darkens red and green by (7 g mod 99) %: grain 3 by 21 %, blue kept.
    const CColor detuned = GranWaveVisualizer::markerColour(3, 0.0f, 0.0f, 1.0f);
    // Exact equality is asked for, so the expected value is formed as a float product and cut to 8
    // bits. Grain 3 gives 7 x 3 = 21, which leaves a factor of 0.79.
    EXPECT_EQ(detuned.red, uint8_t(float(kToolkitBlue.red) * 0.79f));
    EXPECT_EQ(detuned.green, uint8_t(float(kToolkitBlue.green) * 0.79f));
    EXPECT_EQ(detuned.blue, kToolkitBlue.blue);
    // The inset: (23 + 186 g) mod 100 hundredths of the height times 0.165 x spread.
    EXPECT_NEAR(GranWaveVisualizer::markerInset(0, 166.0, 1.0f), 0.23 * 166.0 * 0.165, 1e-9);
    EXPECT_NEAR(GranWaveVisualizer::markerInset(1, 166.0, 0.5f), 0.09 * 166.0 * 0.0825, 1e-9);
    EXPECT_EQ(GranWaveVisualizer::markerInset(4, 166.0, 0.0f), 0.0);
}

TEST_F(ZoomPages, MainPageSampledTabNamesAnEmptySlot)
{
    // Built without waveform menus, so this also shows that the page can be made and told its type
    // when that pointer is null.
    auto* page = show(std::make_unique<OscMainZoomPane>(300, 132, partBase(), L(), top.get(), part.get(), nullptr, kLayer));
    page->setParameterValue(L(), intToParam(OscMainZoomPane::kSampledType));
    XjString name;
    page->getSoundsourceName()->getText(name);
    EXPECT_STREQ(name.getText(), "(empty)");
    // The name stands on the sampled tab, below the picture.
    const CRect label = page->getSoundsourceName()->getViewSize();
    // The coordinates grow downwards, so a larger top means that the label starts below the
    // picture's lower edge.
    EXPECT_GT(label.top, page->getSoundsourcePicture()->getViewSize().bottom);
}

TEST_F(ZoomPages, RingAndUnisonPagesDrawTheirDecorativePictures)
{
    // The image archive holds no pictures for them here: each is drawn as a framed grille.
    const CColor grille{76, 86, 104, 255};
    auto* ring = show(std::make_unique<OscRingZoomPane>(320, 150, L(), partBase(), top.get(), part.get(), nullptr, kLayer));
    for (double scale : {1.0, 1.2})
    {
        auto image = drawAt(scale, "zoom-ring-decorations");
        ASSERT_NE(image, nullptr);
        for (int i = 0; i < 2; ++i)
        {
            const CRect r = ring->getDecoration(i)->getViewSize();
            // At least four fifths of the columns have to show the grille's colour, so a frame
            // alone, with little but its two upright edges in other columns, would need its
            // horizontal lines as well.
            EXPECT_GT(columnsWith(*image, r, scale, grille), int(0.8 * r.getWidth() * scale)) << i << " at " << scale;
        }
    }
    // The ring page is closed and the magnification put back before the unison page gets its
    // window.
    closeShown();
    CFrame::setMagnification(1.0);

    auto* unison = show(std::make_unique<OscUnisonZoomPane>(320, 150, L(), top.get(), part.get(), kLayer,
                                                            CColor{0x0d, 0x13, 0x09, 0xff}));
    // Taken while the picture is visible, so that the same area can be searched again after it has
    // been hidden.
    const CRect r = unison->getDecoration()->getViewSize();
    unison->setParameterValue(L(), intToParam(1));
    auto image = drawAt(1.0, "zoom-unison-decoration");
    ASSERT_NE(image, nullptr);
    EXPECT_GT(columnsWith(*image, r, 1.0, grille), int(0.8 * r.getWidth()));
    // A soundsource layer hides it with the drift and analog sliders.
    unison->setParameterValue(L(), intToParam(OscUnisonZoomPane::kSampledType));
    EXPECT_FALSE(unison->getDecoration()->isVisible());
    image = drawAt(1.0, "zoom-unison-soundsource");
    ASSERT_NE(image, nullptr);
    // Finding no column at all proves that the picture is really gone from the window and not just
    // flagged as hidden.
    EXPECT_EQ(columnsWith(*image, r, 1.0, grille), 0);
}

TEST_F(ZoomPages, TheSampledTabsSoundsourceArrowsAreDrawnAndPassTheirPressesUp)
{
    auto* page = show(std::make_unique<OscMainZoomPane>(300, 20, partBase(), L(), top.get(), part.get(), &menus, kLayer));
    page->setParameterValue(L(), intToParam(OscMainZoomPane::kSampledType));
    // Pairs each arrow with the step it stands for and the place of its upper left corner. The two
    // arrows stand one above the other at the same left edge.
    const struct
    {
        GOKickButton* arrow;
        int step;
        CPoint at;
    } arrows[] = {{page->getPreviousArrow(), -1, CPoint(830, 247)}, {page->getNextArrow(), 1, CPoint(830, 264)}};
    for (const auto& a : arrows)
    {
        ASSERT_NE(a.arrow, nullptr);
        EXPECT_EQ(CPoint(a.arrow->getViewSize().left, a.arrow->getViewSize().top), a.at);
        EXPECT_EQ(page->soundsourceStep(a.arrow), a.step);
        // A press through the window reaches the page's parent (the layer pane steps the soundsource there).
        const size_t before = top->sent.size();
        CFrame& window = *frame->getFrameWindow();
        // The mouse works in window pixels while the controls are placed in content units, so the
        // point is converted.
        const CPoint centre = window.contentToWindow(a.arrow->getViewSize().getCenter());
        window.injectMouseDown(centre, kLButton);
        ASSERT_GT(top->sent.size(), before);
        // The arrow has tag -1, so the chain end records the press but sets nothing on the part.
        // The step has to be read from the control with soundsourceStep.
        EXPECT_EQ(top->sent[before], (std::pair<int, float>{-1, 1.0f}));
        // The button is released before the next arrow is pressed, so that each press starts from
        // a free mouse.
        window.injectMouseUp(centre, kLButton);
    }
    // 0 means that the control is not an arrow. A null pointer gets the same answer, so a caller
    // need not test for it first.
    EXPECT_EQ(page->soundsourceStep(page->getSoundsourceName()), 0);
    EXPECT_EQ(page->soundsourceStep(nullptr), 0);
    // Both arrows stand out of the page's backdrop at both magnifications.
    for (double scale : {1.0, 1.2})
    {
        auto image = drawAt(scale, "zoom-main-arrows");
        ASSERT_NE(image, nullptr);
        for (const auto& a : arrows)
        {
            // Converted after drawAt, because the conversion depends on the magnification that
            // drawAt has just set.
            const CPoint p = frame->getFrameWindow()->contentToWindow(a.arrow->getViewSize().getCenter());
            // The comparison point lies 12 to the left of the arrow and 8 below its top, so for
            // the first arrow at (830, 247) it is (818, 255), outside the control.
            const CPoint beside = frame->getFrameWindow()->contentToWindow(CPoint(a.at.x - 12, a.at.y + 8));
            EXPECT_NE(image->getPixel(int(p.x), int(p.y)), image->getPixel(int(beside.x), int(beside.y))) << scale;
        }
    }
}
