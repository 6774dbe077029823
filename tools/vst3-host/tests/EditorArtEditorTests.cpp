// Every page a user reaches in the real editor of an in-process instance, on a private X display, at
// magnification 1.0 and 1.2: each page's screenshot is written to the build folder and read with OCR
// (tesseract): no page shows an image number in place of its picture, and on the pages whose art names
// their controls every control's name is read whole beside it, over no control.

#include "tools/vst3-host/tests/BrowserEditorSupport.h"
#include "tools/vst3-host/tests/EditorPageViews.h"
#include "tools/vst3-host/tests/InProcessEditorTest.h"

#include "content/groove/Arpeggiator.h"
#include "gui/panes/arp/ArpeggiatorPane.h"
#include "gui/panes/master/KestrinMasterPane.h"
#include "gui/panes/master/MultiBrowserPane.h"
#include "gui/panes/common/MasterPaneTab.h"
#include "gui/panes/master/MultiPages.h"
#include "gui/panes/part/OrbPane.h"
#include "gui/panes/layer/GranularityZoomPane.h"
#include "gui/panes/layer/HarmoniaZoomPane.h"
#include "gui/panes/layer/OscMainZoomPane.h"
#include "gui/panes/layer/OscModulatorZoomPanes.h"
#include "gui/panes/layer/OscUnisonZoomPane.h"
#include "gui/panes/layer/WaveShaperZoomPane.h"
#include "gui/panes/layer/WaveformDisplayPane.h"
#include "gui/panes/part/SynthEnginePane.h"
#include "gui/panes/layer/SynthVoicePane.h"
#include "gui/panes/master/EightPartMixerPane.h"
#include "gui/panes/layer/FilterModulePane.h"
#include "gui/panes/master/SettingsPane.h"
#include "gui/panes/layer/LayerModulationPage.h"
#include "gui/panes/layer/LayerPane.h"
#include "gui/panes/layer/ModMatrixPane.h"
#include "gui/panes/layer/ModulationMenus.h"
#include "gui/panes/layer/SingleModulationEditorPane.h"
#include "gui/panes/layer/SoundsourceBrowserPane.h"
#include "gui/panes/layer/StepEnvelopePane.h"
#include "gui/panes/layer/SynthEditEnvelopePane.h"
#include "gui/panes/layer/SynthEditLFOPane.h"
#include "gui/panes/layer/LayerPageGroups.h"
#include "gui/panes/live/LivePages.h"
#include "gui/panes/arp/PatternEditorPane.h"
#include "gui/panes/stack/StackPane.h"
#include "gui/toolkit/core/GuiBitmapCache.h"
#include "gui/toolkit/controls/GOKickButton.h"
#include "gui/toolkit/menus/GOPopupMenu.h"
#include "gui/toolkit/menus/PresetMenu.h"
#include "gui/toolkit/controls/GOSlider.h"
#include "gui/toolkit/controls/GOSliderWithMeter.h"
#include "gui/toolkit/text/GOTextDisplay.h"
#include "gui/toolkit/panes/TabbedPane.h"
#include "effects/rack/EffRack.h"
#include "engine/part/PartParamLayout.h"
#include "foundation/XjString.h"
#include "platform/gui/CViewContainer.h"

#include <cairo.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace
{
/** A control of the open editor (null when it is not there). */
using ControlOf = std::function<CView*(KestrinVST3_Editor&)>;

/** A name a user reads beside a control. */
struct ControlName
{
    // findName splits this at white space and looks for the parts one by one, so "Key Track"
    // passes when "Key" and "Track" are both read near the control, on one line or on two. The
    // match is exact in case and spelling. The pointer is kept as it is, so it has to outlive the
    // table; string literals do.
    const char* text;
    // Called when the page has been shown and read, not when the table is built, so it finds the
    // control of the editor that is open now. A null result is reported as a control that is not
    // shown.
    ControlOf control;
};

/** A page of the editor, how a user reaches it and the names its controls show. */
struct EditorPage
{
    // Goes into the screenshot's file name and the failure trace, as in "part-orb-1.20.png". Two
    // pages with the same name would overwrite each other's picture within one magnification.
    const char* name;
    // Brings the page up and returns false when it could not. Callers go on to the next page after
    // a failure, so a show function should not count on the page before it having been reached.
    std::function<bool(KestrinVST3_Editor&)> show;
    // Left empty for a page whose art names none of its controls: its picture is still read, but
    // just for image numbers.
    std::vector<ControlName> names = {};
};

// The cast gives null both when the tab holds no page and when it holds a page of another type, so
// callers have one case to test. The editor must be open, as its master pane and tabs are used
// without a test.
SettingsPane* systemPage(KestrinVST3_Editor& editor)
{
    return dynamic_cast<SettingsPane*>(editor.getMasterPane()->getTabs()->getPage(MasterPaneTab::kSystem));
}

// The getter is a plain function pointer, which a lambda without captures turns into. It gets a
// page that is known to exist, so the getters in the table need no null test of their own.
ControlName onSystemPage(const char* text, CView* (*control)(SettingsPane&))
{
    // The closure keeps copies of the pointers and no editor or page, so the same entry serves the
    // editors opened one after the other at the two magnifications.
    return {text, [control](KestrinVST3_Editor& e) -> CView*
            {
                SettingsPane* page = systemPage(e);
                return page != nullptr ? control(*page) : nullptr;
            }};
}

// The table lists a slot twice, once with the label beside it and once with the source the menu
// shows. The second kind lies on the menu itself, which findName accepts because the menu's own
// text holds the word.
ControlName slotName(const char* text, int slot)
{
    return {text, [slot](KestrinVST3_Editor& e) -> CView*
            {
                // Slots count from 0, in the order of the table's rows: slot 0 is read as "Mod
                // Wheel" and shows "1 Wheel", slot 10 is "User" and shows "69 User CC".
                SettingsPane* page = systemPage(e);
                return page != nullptr ? page->getSlotMenu(slot) : nullptr;
            }};
}

ControlName onMixer(const char* text, CView* (*control)(EightPartMixerPane&))
{
    return {text, [control](KestrinVST3_Editor& e) -> CView*
            {
                // The mixer is asked for anew at each lookup and may be null. Its getters in the
                // table take part index 0, so the names are looked for beside part 1's strip.
                EightPartMixerPane* mixer = e.getMasterPane()->getMixer();
                return mixer != nullptr ? control(*mixer) : nullptr;
            }};
}

/** Part 1's page page as a T; null when it is not there. */
template <typename T>
T* partOnePage(KestrinVST3_Editor& e, int page)
{
    // Parts count from 0, so pane 0 is part 1. Two casts guard the way: one for the kind of part
    // pane, one for the kind of page. A page number paired with the wrong T therefore gives null
    // and a reported failure, not a pane read as the wrong type.
    auto* part = dynamic_cast<KestrinEnginePane*>(e.getMasterPane()->getPartPane(0));
    return part != nullptr ? dynamic_cast<T*>(part->getPage(page)) : nullptr;
}

/** A name beside control of part 1's page page, a T. */
template <typename T>
ControlName onPartPage(const char* text, int page, CView* (*control)(T&))
{
    // The page number and T have to belong together. T is worked out from the getter's parameter
    // type or named by the caller, and a wrong pair shows up as "the control is not shown" when
    // the page is read.
    return {text, [page, control](KestrinVST3_Editor& e) -> CView*
            {
                T* shown = partOnePage<T>(e, page);
                return shown != nullptr ? control(*shown) : nullptr;
            }};
}

ControlName onOrbPage(const char* text, CView* (*control)(OrbPane&))
{
    return onPartPage<OrbPane>(text, SynthEnginePane::kOrbPage, control);
}

ControlName onLayer(const char* text, CView* (*control)(SynthVoicePane&))
{
    return onPartPage<SynthVoicePane>(text, SynthEnginePane::kLayerAPage, control);
}

ControlName onArpPage(const char* text, CView* (*control)(ArpeggiatorPane&))
{
    return onPartPage<ArpeggiatorPane>(text, SynthEnginePane::kArpPage, control);
}

/** Layer A's oscillator zoom page page as a T; null when it is not there. */
template <typename T>
T* zoomPage(KestrinVST3_Editor& e, int page)
{
    // The way leads from part 1 to layer A's page, then to its zoom bar and the page there. The
    // table uses these numbers: 0 main, 1 FM, 2 ring, 3 wave shaper, 4 unison, 5 harmonia, 6
    // granular. A change in the zoom bar's order has to be carried into each of them.
    auto* layer = partOnePage<SynthVoicePane>(e, SynthEnginePane::kLayerAPage);
    return layer != nullptr ? dynamic_cast<T*>(layer->getZoomBar()->getPage(page)) : nullptr;
}

/** A name beside control of layer A's zoom page page, a T. */
template <typename T>
ControlName onZoomPage(const char* text, int page, CView* (*control)(T&))
{
    return {text, [page, control](KestrinVST3_Editor& e) -> CView*
            {
                T* shown = zoomPage<T>(e, page);
                return shown != nullptr ? control(*shown) : nullptr;
            }};
}

ControlName onUnisonPage(const char* text, CView* (*control)(OscUnisonZoomPane&))
{
    // The 4 is the unison page's place in the zoom bar and has to match the number its row in
    // editorPages shows.
    return onZoomPage<OscUnisonZoomPane>(text, 4, control);
}

/** The shown control under view that takes the mouse and carries tag; null when there is none. */
CView* shownControlOf(CView* view, int tag)
{
    // A hidden view ends the search for its whole branch, so a control inside a hidden tab is not
    // found even if its own visible flag is set. This matters where two tabs of one page hold
    // controls with the same tag: the one on show is taken.
    if (view == nullptr || !view->isVisible()) return nullptr;
    if (CViewContainer* container = view->asViewContainer())
    {
        // The search goes depth first in child order and the first match wins. When two shown
        // controls carry the same tag, the one drawn earlier is returned.
        for (CView* child : container->getChildren())
            if (CView* found = shownControlOf(child, tag)) return found;
        return nullptr;
    }
    // The mouse test passes over a label or meter that carries the same tag but cannot be
    // operated. The name is then measured against the control a user would turn or click.
    auto* control = dynamic_cast<CControl*>(view);
    return control != nullptr && control->getMouseEnabled() && control->getTag() == tag ? view : nullptr;
}

/** A name beside the shown control of layer A's zoom page page that edits the page's entry offset. */
ControlName onZoomEntry(const char* text, int page, int offset)
{
    return {text, [page, offset](KestrinVST3_Editor& e) -> CView*
            {
                // GOPane is enough here because just the tag base is needed, so this works for
                // zoom pages of any class. With a tag base of 1000 and an offset of 7, the control
                // looked for carries tag 1007.
                GOPane* shown = zoomPage<GOPane>(e, page);
                return shown != nullptr ? shownControlOf(shown, shown->getTagBase() + offset) : nullptr;
            }};
}

/** A name beside the control of layer A's main zoom page that edits offset of the layer's multisample block. */
ControlName onMainSampled(const char* text, int offset)
{
    return {text, [offset](KestrinVST3_Editor& e) -> CView*
            {
                // The multisample controls sit on the same page but edit another block of the
                // layer. The sum takes kLayerBase out of the page's tag base and puts
                // kMultisampleBase in: from a tag base of kLayerBase + n the tag becomes
                // kMultisampleBase + n + offset. What n adds for the part and layer is kept.
                auto* shown = zoomPage<OscMainZoomPane>(e, 0);
                return shown != nullptr
                           ? shownControlOf(shown, shown->getTagBase() - kLayerBase + kMultisampleBase + offset)
                           : nullptr;
            }};
}

/** The names beside the controls of a modulator's zoom page page (FM or ring) that edits entries. */
std::vector<ControlName> modulatorNames(int page, const OscFMZoomPane::Entries& entries, const char* onOff,
                                        const char* frequency, const char* depth)
{
    // The offsets are copied into the closures, so entries has to live just for this call. Both
    // modulator pages are looked up as OscFMZoomPane for "Waveform"; if the ring page stopped
    // being one, that name alone would fail while the others, found by tag, would go on working.
    return {onZoomEntry(onOff, page, entries.onOff), onZoomEntry("Key Track", page, entries.keyTrack),
            onZoomPage<OscFMZoomPane>("Waveform", page,
                                      [](OscFMZoomPane& p) -> CView* { return p.getWaveformPane()->getDisplay(); }),
            onZoomEntry(frequency, page, entries.frequency), onZoomEntry(depth, page, entries.depth),
            onZoomEntry("Scale", page, entries.scale), onZoomEntry("Shape", page, entries.shape),
            onZoomEntry("Pulse Width", page, entries.pulseWidth), onZoomEntry("Hard Sync", page, entries.hardSync)};
}

/** A name beside a control of the harmonia page's first voice row (the column's head). */
ControlName onHarmoniaVoice(const char* text, int attribute)
{
    // Voice row 0 is used because the columns' names are drawn once, at the head, and findName
    // takes names within kNear. A lower row could lie too far from them.
    return {text, [attribute](KestrinVST3_Editor& e) -> CView*
            {
                auto* page = zoomPage<HarmoniaZoomPane>(e, 5);
                return page != nullptr ? page->getVoiceControl(0, attribute) : nullptr;
            }};
}

/** A control of layer A's Edit page by its layer-local id. */
ControlName onLayerEditPage(const char* text, int localId)
{
    // The id is looked up on the Edit page itself, without a tag base. The same name can stand for
    // two ids: "Inv" is listed for key tracking and again for envelope depth, and each has to be
    // read beside its own button.
    return {text, [localId](KestrinVST3_Editor& e) -> CView*
            {
                auto* layer = partOnePage<SynthVoicePane>(e, SynthEnginePane::kLayerAPage);
                return layer != nullptr ? layer->getEditPage()->getControlOf(localId) : nullptr;
            }};
}

/** The control of the unit parameter the unit in slot of rack names text (its own name, asked of the engine's unit). */
ControlName onRack(const char* text, EffectsRackPane* (*rackOf)(KestrinVST3_Editor&), int slot)
{
    // The rack is given as a function and asked for at reading time, because the units are put
    // into the slots by the page's show function. When the table is built there is no editor, and
    // so no unit, to ask.
    return {text, [text, rackOf, slot](KestrinVST3_Editor& e) -> CView*
            {
                EffectsRackPane* rack = rackOf(e);
                // The pane can exist without an engine rack behind it. Both are needed: the rack
                // gives the parameter names and the pane gives the controls.
                if (rack == nullptr || rack->getRack() == nullptr) return nullptr;
                // Goes through the slot's parameters until the engine's name for one equals text,
                // whole and in the same case; that parameter's index then picks the control. This
                // way the test does not fix which knob shows what: if the unit reorders its
                // parameters, the name is looked for beside the control that now edits it. With no
                // match the result is null, reported as a control that is not shown.
                for (int k = 0; k < EffectsRackPane::kParamsPerSlot; ++k)
                {
                    XjString name;
                    rack->getRack()->getUnitParamName(slot, k, name);
                    if (std::string(name.getText()) == text) return rack->getParameterControl(slot, k);
                }
                return nullptr;
            }};
}

ControlName onPartRack(const char* text, int slot)
{
    // Counts on partRackWithUnits having been run by the page's show function, as the names asked
    // for are those of the units it sets up.
    return onRack(text, EditorPageViews::partRack, slot);
}

ControlName onMasterRack(const char* text, int slot)
{
    return onRack(text, EditorPageViews::masterRack, slot);
}

/** A control of the Multi tab's master rack. */
ControlName onMasterRackControl(const char* text, CView* (*control)(EffectsRackPane&))
{
    return {text, [control](KestrinVST3_Editor& e) -> CView*
            {
                // Used for the rack's own buttons, which are there whatever unit a slot holds.
                // That is why it takes a getter and does not search by parameter name as onRack
                // does.
                EffectsRackPane* rack = EditorPageViews::masterRack(e);
                return rack != nullptr ? control(*rack) : nullptr;
            }};
}

/** A control of layer A's soundsource overlay. */
ControlName onOverlay(const char* text, CView* (*control)(SoundsourceDetailsWithEditControlsPane&))
{
    return {text, [control](KestrinVST3_Editor& e) -> CView*
            {
                // Three links can each be missing: the part pane, its overlays and overlay 0,
                // which is layer A's. Each is tested before the next is asked for. The overlay is
                // put up by EditorPageViews::soundsourceOverlay in the page's show function.
                auto* part = dynamic_cast<KestrinEnginePane*>(e.getMasterPane()->getPartPane(0));
                LayerSoundsourceOverlays* overlays = part != nullptr ? part->getSoundsourceOverlays() : nullptr;
                SoundsourceDetailsWithEditControlsPane* overlay = overlays != nullptr ? overlays->getOverlay(0) : nullptr;
                return overlay != nullptr ? control(*overlay) : nullptr;
            }};
}

// The Stack and Live pages both hang off this pane, so their lookups start here. It may be null,
// and callers test it first.
InputMapperPane* inputMapper(KestrinVST3_Editor& e)
{
    return e.getMasterPane()->getInputMapperPane();
}

ControlName onStackPage(const char* text, CView* (*control)(StackPane&))
{
    return {text, [control](KestrinVST3_Editor& e) -> CView*
            {
                // The mapper is tested before its page is asked for, and the page before the
                // getter runs, so a page not built yet ends as a reported name and not as a crash
                // of the whole run.
                StackPane* stack = inputMapper(e) != nullptr ? inputMapper(e)->getStackPage() : nullptr;
                return stack != nullptr ? control(*stack) : nullptr;
            }};
}

ControlName onLivePage(const char* text, CView* (*control)(LiveSingleOrLiveDualPane&))
{
    return {text, [control](KestrinVST3_Editor& e) -> CView*
            {
                // The tabbed pane and the live page inside it are tested in turn. The getter gets
                // the page now on show, so the same names would be checked on whichever of its
                // live pages is up.
                LiveSingleVsDualTabbedPane* live = inputMapper(e) != nullptr ? inputMapper(e)->getLivePages() : nullptr;
                return live != nullptr && live->getLivePage() != nullptr ? control(*live->getLivePage()) : nullptr;
            }};
}

ControlName onPatternPage(const char* text, CView* (*control)(PatternEditorPane&))
{
    return onPartPage<PatternEditorPane>(text, SynthEnginePane::kNoPatternPage, control);
}

/** A control of layer A's Filter page by its offset in the filter block. */
ControlName onFilterPage(const char* text, int offset)
{
    return {text, [offset](KestrinVST3_Editor& e) -> CView*
            {
                // The Filter page is asked by an offset within its block. In the table, offsets
                // such as kFilter1 + 2 reach the entries behind a filter's first one: + 2 is read
                // as "Cutoff Offset", + 3 as "Res Offset" and + 4 as "Variant Offset".
                auto* layer = partOnePage<SynthVoicePane>(e, SynthEnginePane::kLayerAPage);
                return layer != nullptr ? layer->getFilterPage()->getControlOf(offset) : nullptr;
            }};
}

/** A control of layer A's Mod Matrix page. */
ControlName onMatrix(const char* text, CView* (*control)(ModMatrixPane&))
{
    return {text, [control](KestrinVST3_Editor& e) -> CView*
            {
                // The layer, its modulation page and the matrix on it are each tested. The getters
                // in the table then read row 0, the row nearest the column names.
                auto* layer = partOnePage<SynthVoicePane>(e, SynthEnginePane::kLayerAPage);
                LayerModulationPage* page = layer != nullptr ? layer->getModulationPage() : nullptr;
                return page != nullptr && page->getMatrix() != nullptr ? control(*page->getMatrix()) : nullptr;
            }};
}

/** A control of layer A's Browser page. */
ControlName onLayerBrowser(const char* text, CView* (*control)(SimpleBrowserPane&))
{
    return {text, [control](KestrinVST3_Editor& e) -> CView*
            {
                // The getters take a SimpleBrowserPane, the same type onMultiBrowser uses, so one
                // kind of getter serves both browsers.
                auto* layer = partOnePage<SynthVoicePane>(e, SynthEnginePane::kLayerAPage);
                SimpleBrowserPane* browser = layer != nullptr ? layer->getSoundsourceBrowser() : nullptr;
                return browser != nullptr ? control(*browser) : nullptr;
            }};
}

/** A control of the Multi tab's browser. */
ControlName onMultiBrowser(const char* text, CView* (*control)(SimpleBrowserPane&))
{
    return {text, [control](KestrinVST3_Editor& e) -> CView*
            {
                // The Multi tab's browser passes as a SimpleBrowserPane through its base class, so
                // the getters written for a layer's browser work on it unchanged.
                KestrinMultiBrowserPane* browser = e.getMasterPane()->getMultiBrowser();
                return browser != nullptr ? control(*browser) : nullptr;
            }};
}

/** Layer A's Env page showing its amplitude envelope. */
bool ampEnvelopeShown(KestrinVST3_Editor& e)
{
    // This test has to stay first: a true result means layer A's page is up, and the lines below
    // use layer without a null test.
    if (!layerAPageShown(e, SynthVoicePane::kEnvelopePage)) return false;
    auto* layer = partOnePage<SynthVoicePane>(e, SynthEnginePane::kLayerAPage);
    layer->getEnvelopePage()->selectTab(0, false);
    // Reads the tab back and does not take selectTab at its word, so a page that did not change is
    // reported as not shown and the names are not looked for on another envelope.
    return layer->getEnvelopePage()->getCurrentIndex() == 0;
}

/** A control of the amplitude envelope's page on layer A's Env page. */
ControlName onEnvelopePage(const char* text, CView* (*control)(EnvPane&))
{
    return {text, [control](KestrinVST3_Editor& e) -> CView*
            {
                // The cast to EnvPane is needed because the tabbed pane hands out its pages as a
                // more general type. Page 0 is the same index ampEnvelopeShown selects, and the
                // two have to stay together.
                auto* layer = partOnePage<SynthVoicePane>(e, SynthEnginePane::kLayerAPage);
                auto* page = layer != nullptr ? dynamic_cast<EnvPane*>(layer->getEnvelopePage()->getPage(0)) : nullptr;
                return page != nullptr ? control(*page) : nullptr;
            }};
}

/** One word tesseract read, in content pixels. */
struct ReadWord
{
    // Held without punctuation at either end, so a label drawn as "Tune:" compares equal to
    // "Tune". Punctuation inside the word is kept.
    std::string text;
    // The magnification and the content's place in the window are taken out, so the box can be
    // compared with a view's getViewSize at 1.0 and 1.2 alike, and kNear means the same distance
    // at both.
    CRect box;
};

/** The words tesseract reads in the PNG at path, drawn at magnification scale; false when it did not run. */
bool readWords(KestrinVST3_Editor& editor, const std::string& path, std::vector<ReadWord>& words)
{
    // Small interface text reads far better three times larger.
    constexpr int kZoom = 3;
    // Cairo hands back a surface in an error state, not null, when the file is missing or is no
    // PNG. The status has to be asked, and the surface still has to be destroyed.
    cairo_surface_t* shot = cairo_image_surface_create_from_png(path.c_str());
    if (cairo_surface_status(shot) != CAIRO_STATUS_SUCCESS)
    {
        cairo_surface_destroy(shot);
        return false;
    }
    // A shot of 1000 by 600 pixels becomes a surface of 3000 by 1800. The boxes tesseract returns
    // are in these larger pixels and are divided by kZoom again below.
    const int width = cairo_image_surface_get_width(shot), height = cairo_image_surface_get_height(shot);
    cairo_surface_t* big = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width * kZoom, height * kZoom);
    cairo_t* cr = cairo_create(big);
    // The order of the next calls matters. Cairo ties a source to the scale in force when the
    // source is set, so the scaling comes first. The filter belongs to the source pattern, so it
    // can be set just after the source is.
    cairo_scale(cr, kZoom, kZoom);
    cairo_set_source_surface(cr, shot, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
    cairo_paint(cr);
    cairo_destroy(cr);
    // Written beside the shot under a name made from it, so the shot itself stays as the editor
    // drew it and can be looked at after a failure.
    const std::string zoomed = path + ".ocr.png";
    // The result is kept in a variable so that both surfaces are freed on the way out whether or
    // not the file could be written.
    const bool written = cairo_surface_write_to_png(big, zoomed.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(big);
    cairo_surface_destroy(shot);
    if (!written) return false;

    // One thread: tesseract's own threads crawl on a busy machine.
    const std::string command = "OMP_THREAD_LIMIT=1 tesseract '" + zoomed + "' stdout --psm 11 tsv 2>/dev/null";
    // Page mode 11 makes tesseract look for scattered text, which suits names spread over a page
    // with no lines or columns, and tsv gives a box with each word. Its messages go to /dev/null,
    // so the pipe holds nothing but the table.
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return false;
    std::string output;
    char buffer[4096];
    // Reads until the pipe is at its end before pclose is called. Tesseract could otherwise stall
    // on a full pipe while this side waits for it to finish.
    for (size_t n; (n = fread(buffer, 1, sizeof(buffer), pipe)) > 0;)
        output.append(buffer, n);
    // popen succeeds even when the shell cannot find the program, so the exit status is what tells
    // that tesseract ran. An output with nothing in it counts as a failure too, because a good run
    // writes at least the header line.
    const int status = pclose(pipe);
    // Removed before the status is looked at, so the enlarged copy does not stay behind when
    // tesseract fails.
    std::filesystem::remove(zoomed);
    if (status != 0 || output.empty()) return false;

    // Columns: level page block paragraph line word left top width height confidence text.
    const CRect window = editor.getFrame()->contentToWindow(CRect(0, 0, 1000, 1000));
    // The corner rectangle of 1000 content pixels shows both the scale and the offset: at
    // magnification 1.2 it is 1200 window pixels wide, so scale is 1.2. The one value is used for
    // both directions, so the editor has to be magnified evenly.
    const double scale = window.getWidth() / 1000.0;
    std::istringstream lines(output);
    std::string line;
    // The first line holds the column names and is dropped.
    std::getline(lines, line);
    while (std::getline(lines, line))
    {
        std::istringstream fields(line);
        std::vector<std::string> f;
        // Splitting this way gives no last field when a row ends in a tab. A row with an empty
        // text column therefore has 11 fields, not 12, and is turned away by the size test below.
        for (std::string field; std::getline(fields, field, '\t');)
            f.push_back(field);
        // Level 5 is a word; the lower levels are the page, block, paragraph and line boxes around
        // it. The size is tested first because f[0] and f[11] can be read just when those fields
        // exist.
        if (f.size() < 12 || f[0] != "5" || f[11].empty()) continue;
        // A copy is trimmed at both ends. The casts to unsigned char are needed because ispunct is
        // undefined for negative values, which the bytes of a non-ASCII letter can be.
        std::string text = f[11];
        while (!text.empty() && std::ispunct(static_cast<unsigned char>(text.back()))) text.pop_back();
        while (!text.empty() && std::ispunct(static_cast<unsigned char>(text.front()))) text.erase(0, 1);
        // A frame line or an arrow read as "|" or ">" is nothing once it is trimmed, and would be
        // noise in the failure reports.
        if (text.empty()) continue;
        // Worked through at magnification 1.2 with the content at the window's left edge: a word
        // at 720, 90 wide, in the enlarged picture is at 240 to 270 in the shot, and 200 to 225 in
        // content pixels.
        const double left = std::stod(f[6]) / kZoom, top = std::stod(f[7]) / kZoom;
        const double right = left + std::stod(f[8]) / kZoom, bottom = top + std::stod(f[9]) / kZoom;
        words.push_back({text, CRect((left - window.left) / scale, (top - window.top) / scale,
                                     (right - window.left) / scale, (bottom - window.top) / scale)});
    }
    // True with an empty list means that tesseract ran and saw no words. Just a failed run returns
    // false, so a page without any text is not taken for a missing program.
    return true;
}

/** The distance between two rectangles (0 when they touch or overlap). */
double distanceBetween(const CRect& a, const CRect& b)
{
    // Each axis gives the gap between the two rectangles, or 0 when they share a stretch of it.
    // For (0, 0, 10, 10) and (13, 14, 20, 20) the gaps are 3 and 4 and the distance is 5. With one
    // gap at 0, the other is the distance.
    const double dx = std::max({0.0, double(a.left - b.right), double(b.left - a.right)});
    const double dy = std::max({0.0, double(a.top - b.bottom), double(b.top - a.bottom)});
    return std::sqrt(dx * dx + dy * dy);
}

bool overlaps(const CRect& a, const CRect& b)
{
    // The comparisons are strict, so rectangles that just share an edge do not overlap. A name
    // drawn right up against its control is not counted as lying over it.
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

/** A shown control that draws, the text it shows itself ("" for none) and whether it takes the mouse. */
struct ShownControl
{
    // The view's rectangle in content pixels, the same measure as ReadWord::box.
    CRect size;
    // Lets findName tell a label that shows a word from a control the word is drawn across by
    // mistake.
    std::string text;
    // Also decides what counts as ground: expectNamesRead drops a control from the list when
    // another one that takes the mouse lies within it.
    bool mouse = true;
    /** Its class, for the report. */
    std::string type;
    /** The panes painted later over part of it: words there are drawn on them, not on it. */
    std::vector<CRect> paintedOver = {};
};

bool within(const CRect& outer, const CRect& inner)
{
    // Equal edges count as inside, so a rectangle is within itself. A caller that compares the
    // members of one list has to leave out the member itself, as expectNamesRead does. The outer
    // rectangle comes first.
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right && inner.bottom <= outer.bottom;
}

/** The shown controls under view that draw, in drawing order: page-sized backdrops and invisible click areas left
    out, and those a later pane paints over. */
void collectControls(CView* view, std::vector<ShownControl>& out)
{
    // A hidden pane is left with all it holds, so the controls of tabs that are not on show do not
    // get into the list.
    if (view == nullptr || !view->isVisible()) return;
    if (CViewContainer* container = view->asViewContainer())
    {
        // An empty pane draws nothing; one that paints its background hides what was drawn under it before.
        const CRect area = container->getViewSize();
        // Returns before the children are visited, so controls inside a pane shrunk to nothing are
        // not listed although they may be marked visible.
        if (area.isEmpty()) return;
        if (!area.isEmpty() && (container->getBackgroundColor().alpha == 255 || container->getBackground() != nullptr))
        {
            // At this point out holds just what was drawn before this pane; its own children are
            // added further down. Doing this after the children would remove them too, as they lie
            // within the pane.
            out.erase(std::remove_if(out.begin(), out.end(), [&](const ShownControl& c) { return within(area, c.size); }),
                      out.end());
            // What is still in the list sticks out of the pane. Take a pane from x 100 to 200 and
            // a control from x 50 to 150, with the pane covering its full height. The control
            // stays, with the pane noted on it. A word at x 110 to 140 is then on the pane, while
            // one at x 60 to 90 still lies over the control.
            for (ShownControl& c : out)
                if (overlaps(area, c.size)) c.paintedOver.push_back(area);
        }
        // Children are visited in order, which is the order they are drawn in. The erasing above
        // and the pick of the topmost control in findName both depend on that.
        for (CView* child : container->getChildren())
            collectControls(child, out);
        return;
    }
    const CRect r = view->getViewSize();
    // Three kinds are left out: views that are no controls, invisible click areas, and anything of
    // 100000 square pixels or more. A picture of 400 by 250 is just large enough to be dropped;
    // one of 399 by 250 is kept.
    if (dynamic_cast<CControl*>(view) == nullptr || dynamic_cast<GOKickButtonInvisible*>(view) != nullptr ||
        r.getWidth() * r.getHeight() >= 100000)
        return;
    // A display and a menu draw their own words (a menu its name until a choice is made, else the choice).
    const auto* display = dynamic_cast<GOTextDisplay*>(view);
    // A control that is neither a display nor a menu keeps the empty text, so a name word found on
    // it counts as lying over it.
    std::string text = display != nullptr ? display->getTextPointer() : "";
    // This is a test of its own and not an else, since a menu's words replace whatever the display
    // test gave.
    if (auto* menu = dynamic_cast<GOPopupMenu*>(view))
    {
        // The display text wins over the chosen entry. The entry is asked for just when an index
        // is chosen and the menu has entries; otherwise the text stays as it was.
        if (menu->getDisplayText() != nullptr)
            text = menu->getDisplayText();
        else if (menu->getSelectedIndex() >= 0 && menu->getNbEntries() > 0)
        {
            XjString current;
            menu->getCurrentText(current);
            text = current.getText() != nullptr ? current.getText() : "";
        }
    }
    // typeid on the dereferenced view gives the class of the object itself, not CView, because the
    // type has virtual functions. The name is in the compiler's own spelling and is used just in
    // failure texts. The covering panes start out empty and are filled in when later panes are
    // visited.
    out.push_back({r, text, view->getMouseEnabled(), typeid(*view).name()});
}

/** How far from its control a name may lie, in content pixels. */
constexpr double kNear = 60;

/** The words of a name found beside control (within kNear), over no control; "" when found, else why not. */
std::string findName(const std::vector<ReadWord>& words, const ControlName& name, const CRect& control,
                     const std::vector<ShownControl>& controls)
{
    // The name is taken word by word and each one has to be found; the first that is not ends the
    // search with its reason. "Speed Position" beside a slider needs a reading of "Speed" and one
    // of "Position", both within kNear of it, in any place relative to each other.
    std::istringstream parts(name.text);
    for (std::string part; parts >> part;)
    {
        // The nearest reading of the word beside the control that lies over no control (the control's own
        // text may read the same).
        const ReadWord* found = nullptr;
        // Remembers why a near reading was turned down. It is used just when no other reading of
        // the word passes, so one word that lies over a control does no harm while a clear one is
        // also there.
        std::string over;
        for (const ReadWord& word : words)
        {
            // The distance is measured between the nearest edges, not the centres, so a name
            // beside a long slider counts as near wherever along the slider it stands.
            if (word.text != part || distanceBetween(word.box, control) > kNear) continue;
            // Tesseract's boxes reach a pixel past the glyphs.
            const CRect inked(word.box.left + 1, word.box.top + 1, word.box.right - 1, word.box.bottom - 1);
            // A label that shows the word itself is where it is drawn, not something it lies over.
            const ShownControl* under = nullptr;
            // A control is in the way when three things hold: the shrunk word box overlaps it, its
            // own text does not contain the word, and no pane painted later covers the whole word.
            // The loop does not stop at the first, so the one named in the report is the last in
            // drawing order, the topmost.
            for (const ShownControl& other : controls)
                if (overlaps(inked, other.size) && other.text.find(part) == std::string::npos &&
                    std::none_of(other.paintedOver.begin(), other.paintedOver.end(),
                                 [&](const CRect& pane) { return within(pane, inked); }))
                    under = &other;
            if (under != nullptr)
            {
                const CRect& r = under->size;
                over = "\"" + part + "\" lies over a control " + under->type + " at (" + std::to_string(int(r.left)) +
                       ", " + std::to_string(int(r.top)) + ") to (" + std::to_string(int(r.right)) + ", " +
                       std::to_string(int(r.bottom)) + ")";
                // Goes on to the other readings, because the same word can stand in several places
                // near the control.
                continue;
            }
            // The strict comparison keeps the earlier reading when two are equally far away.
            if (found == nullptr || distanceBetween(word.box, control) < distanceBetween(found->box, control))
                found = &word;
        }
        if (found != nullptr) continue;
        // Comes before the general message because it says more: the word was read, but on top of
        // something, and the class and corners of that control are given.
        if (!over.empty()) return over;
        // Lists what was read in the neighbourhood. A misread name, such as "Ievel" for "Level",
        // can then be told at once from a label that was not drawn.
        std::string near;
        for (const ReadWord& word : words)
            if (distanceBetween(word.box, control) <= kNear) near += " \"" + word.text + "\"";
        return "\"" + part + "\" not read beside it; read there:" + near;
    }
    // Reached when all the words were found. Callers compare with the empty string, so a failure
    // prints the reason itself.
    return "";
}

/**
    Words that read as an image number (2000 to 59999): a picture drawn as its id. Digits spread wider than a
    number's glyphs (tesseract joins a row of single-digit buttons, the part tabs, into one word) are no number.
*/
std::string imageNumbers(const std::vector<ReadWord>& words)
{
    constexpr double kWidestDigit = 14;
    std::string found;
    for (const ReadWord& word : words)
    {
        // The length limit does two jobs: it fits the range looked for, and it keeps std::stoi
        // below from getting a digit string too long for an int, which would throw.
        const bool digits = word.text.size() >= 4 && word.text.size() <= 5 &&
                            std::all_of(word.text.begin(), word.text.end(),
                                        [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; });
        // A four-digit word may be at most 56 pixels wide and a five-digit one 70. A number such
        // as 4711 drawn in small text is far narrower, while "1234" read from four separate
        // buttons 25 pixels apart is wider and passes as no number.
        const bool compact = word.box.getWidth() <= kWidestDigit * double(word.text.size());
        // The order of the tests matters: std::stoi throws on a word that does not begin with a
        // number, so digits has to be true before it is reached. 2000 and 59999 are both reported,
        // 1999 and 60000 are not.
        if (digits && compact && std::stoi(word.text) >= 2000 && std::stoi(word.text) < 60000)
            found += " " + word.text;
    }
    // Empty when there is none, which is what expectNamesRead compares with; otherwise the numbers
    // follow each other with a space before each.
    return found;
}

const std::vector<EditorPage>& editorPages()
{
    // Built once, on the first call, and shared by the tests, which works because the entries hold
    // no editor. The pages are shown in this order in one open editor, so a row is read in the
    // state the rows before it left behind. Move a row with care, above all the soundsource rows
    // at the end: visitEveryPane closes their overlay after the last row.
    static const std::vector<EditorPage> pages = {
        {"part-orb",
         [](KestrinVST3_Editor& e) { return partOnePageShown(e, SynthEnginePane::kOrbPage); },
         {onOrbPage("Orb", [](OrbPane& p) -> CView* { return p.getOnOffButton(); }),
          onOrbPage("Record", [](OrbPane& p) -> CView* { return p.getRecordButton(); }),
          onOrbPage("Clear", [](OrbPane& p) -> CView* { return p.getClearButton(); }),
          onOrbPage("Dice", [](OrbPane& p) -> CView* { return p.getDiceButton(); }),
          onOrbPage("Trigger", [](OrbPane& p) -> CView* { return p.getTriggerMenu(); }),
          onOrbPage("Length", [](OrbPane& p) -> CView* { return p.getLengthMenu(); }),
          onOrbPage("DEPTH", [](OrbPane& p) -> CView* { return p.getDepthSlider(); }),
          onOrbPage("INERTIA", [](OrbPane& p) -> CView* { return p.getInertiaSlider(); }),
          onOrbPage("On", [](OrbPane& p) -> CView* { return p.getInertiaButton(); }),
          onOrbPage("Attractor", [](OrbPane& p) -> CView* { return p.getMotionModelButton(); })}},
        {"part-main", [](KestrinVST3_Editor& e) { return partOnePageShown(e, SynthEnginePane::kMainPage); }},
        {"part-effects", [](KestrinVST3_Editor& e) { return partOnePageShown(e, SynthEnginePane::kEffectsPage); }},
        {"part-arp",
         [](KestrinVST3_Editor& e) { return partOnePageShown(e, SynthEnginePane::kArpPage); },
         {onArpPage("Arp", [](ArpeggiatorPane& p) -> CView* { return p.getOnOffButton(); }),
          onArpPage("Mode", [](ArpeggiatorPane& p) -> CView* { return p.getModeMenu(); }),
          onArpPage("Rate", [](ArpeggiatorPane& p) -> CView* { return p.getClockMenu(); }),
          onArpPage("Gate", [](ArpeggiatorPane& p) -> CView* { return p.getKnob(Arpeggiator::kLengthId); }),
          onArpPage("Swing", [](ArpeggiatorPane& p) -> CView* { return p.getKnob(Arpeggiator::kSwingId); }),
          onArpPage("Vel Mix", [](ArpeggiatorPane& p) -> CView* { return p.getKnob(Arpeggiator::kVelocityMixId); }),
          onArpPage("Pattern", [](ArpeggiatorPane& p) -> CView* { return p.getCommandMenu(); }),
          onArpPage("Arpeggiator", [](ArpeggiatorPane& p) -> CView* { return p.getPresetMenu(); }),
          // The step switches' name ("Steps") is left out: tesseract misreads it beside their row of squares.
          onArpPage("Span", [](ArpeggiatorPane& p) -> CView* { return p.getGrid(); }),
          onArpPage("Velocity", [](ArpeggiatorPane& p) -> CView* { return p.getGrid(); }),
          onArpPage("Modifier", [](ArpeggiatorPane& p) -> CView* { return p.getModifierMenu(0); }),
          onArpPage("Groove Lock", [](ArpeggiatorPane& p) -> CView* { return p.getGrooveZone(); }),
          onArpPage("Clear", [](ArpeggiatorPane& p) -> CView* { return p.getClearGrooveButton(); })}},
        {"part-velocity", [](KestrinVST3_Editor& e) { return partOnePageShown(e, SynthEnginePane::kVelPage); }},
        {"part-pattern",
         [](KestrinVST3_Editor& e) { return partOnePageShown(e, SynthEnginePane::kNoPatternPage); },
         {onPatternPage("Arp", [](PatternEditorPane& p) -> CView* { return p.getOnOffButton(); }),
          onPatternPage("Gate", [](PatternEditorPane& p) -> CView* { return p.getLengthKnob(); }),
          onPatternPage("Phase", [](PatternEditorPane& p) -> CView* { return p.getPhaseMenu(); }),
          onPatternPage("Rate", [](PatternEditorPane& p) -> CView* { return p.getClockMenu(); })}},
        {"part-effects-units",
         [](KestrinVST3_Editor& e) { return EditorPageViews::partRackWithUnits(e) != nullptr; },
         {onPartRack("Sustain", 0), onPartRack("Cutoff", 1), onPartRack("Type", 1),
          onPartRack("Threshold", 2), onPartRack("Mix", 2), onPartRack("Beat", 3), onPartRack("Feedback", 3)}},
        {"multi-effects-units",
         [](KestrinVST3_Editor& e) { return EditorPageViews::masterRackWithUnits(e) != nullptr; },
         {onMasterRack("Time", 0), onMasterRack("Diffusion", 0), onMasterRack("Drive", 1), onMasterRack("Sync", 1),
          onMasterRack("Threshold", 3), onMasterRack("Release", 3), onMasterRack("EQ1 Mode", 2),
          onMasterRack("EQ2 Mode", 2)}},
        {"part-key", [](KestrinVST3_Editor& e) { return partOnePageShown(e, SynthEnginePane::kNoKeyPage); }},
        {"part-browser", [](KestrinVST3_Editor& e) { return partOnePageShown(e, SynthEnginePane::kBrowserPage); }},
        {"layer-edit",
         [](KestrinVST3_Editor& e) { return layerAPageShown(e, SynthVoicePane::kEditPage); },
         {onLayerEditPage("Filter", SynthVoiceOverviewPane::kFilterOn),
          onLayerEditPage("Cutoff", SynthVoiceOverviewPane::kCutoff),
          onLayerEditPage("Resonance", SynthVoiceOverviewPane::kResonance),
          onLayerEditPage("Inv", SynthVoiceOverviewPane::kFilterKeyTrackingInvert),
          onLayerEditPage("Inv", SynthVoiceOverviewPane::kEnvelopeDepthInvert),
          onLayerEditPage("Amplitude", SynthVoiceOverviewPane::kAmplitude),
          onLayerEditPage("Pan", SynthVoiceOverviewPane::kPan),
          onLayer("Att", [](SynthVoicePane& l) -> CView* { return l.getEnvelopeGroup()->getEnvelopePane(0)->getSlider(0); }),
          onLayer("Dec", [](SynthVoicePane& l) -> CView* { return l.getEnvelopeGroup()->getEnvelopePane(0)->getSlider(1); }),
          onLayer("Sus", [](SynthVoicePane& l) -> CView* { return l.getEnvelopeGroup()->getEnvelopePane(0)->getSlider(2); }),
          onLayer("Rel", [](SynthVoicePane& l) -> CView* { return l.getEnvelopeGroup()->getEnvelopePane(0)->getSlider(3); }),
          onLayer("Simple",
                  [](SynthVoicePane& l) -> CView* { return l.getEnvelopeGroup()->getEnvelopePane(0)->getSimplifyButton(); }),
          onLayer("Velocity",
                  [](SynthVoicePane& l) -> CView* { return l.getEnvelopeGroup()->getEnvelopePane(0)->getSecondKnob(); }),
          onLayer("Rate", [](SynthVoicePane& l) -> CView* { return l.getLfoGroup()->getLfoPage(0)->getRateKnob(); }),
          onLayer("Depth", [](SynthVoicePane& l) -> CView* { return l.getLfoGroup()->getLfoPage(0)->getDepthKnob(); }),
          onLayer("Source",
                  [](SynthVoicePane& l) -> CView* { return l.getModulationGroup()->getEditor()->getSourceMenu(); }),
          onLayer("Depth",
                  [](SynthVoicePane& l) -> CView* { return l.getModulationGroup()->getEditor()->getDepthSlider(); }),
          onLayer("UNISON", [](SynthVoicePane& l) -> CView* { return l.getOscillatorGroup()->getModeKick(3); })}},
        {"layer-envelope",
         ampEnvelopeShown,
         {onEnvelopePage("Snap", [](EnvPane& p) -> CView* { return p.getToolButton(0); }),
          onEnvelopePage("Follow", [](EnvPane& p) -> CView* { return p.getToolButton(1); }),
          onEnvelopePage("Constrain", [](EnvPane& p) -> CView* { return p.getToolButton(2); }),
          onEnvelopePage("Fine", [](EnvPane& p) -> CView* { return p.getToolButton(3); }),
          onEnvelopePage("Stretch", [](EnvPane& p) -> CView* { return p.getToolButton(4); }),
          onEnvelopePage("Speed", [](EnvPane& p) -> CView* { return p.getSpeedSlider(); }),
          onEnvelopePage("Velocity", [](EnvPane& p) -> CView* { return p.getDepthSlider(); }),
          onEnvelopePage("Zoom", [](EnvPane& p) -> CView* { return p.getZoomSlider(); })}},
        {"layer-filter",
         [](KestrinVST3_Editor& e) { return layerAPageShown(e, SynthVoicePane::kFilterPage); },
         {onFilterPage("Filter", FilterModulePane::kOnOff), onFilterPage("Routing", FilterModulePane::kParallel),
          onFilterPage("Filter Mix", FilterModulePane::kMix), onFilterPage("Filter Gain", FilterModulePane::kGain),
          onFilterPage("Cutoff", FilterModulePane::kCutoff), onFilterPage("Resonance", FilterModulePane::kResonance),
          onFilterPage("Variant", FilterModulePane::kVariant),
          onFilterPage("Key Track", FilterModulePane::kKeyTracking),
          onFilterPage("Inv", FilterModulePane::kKeyTrackingInvert),
          onFilterPage("Env Depth", FilterModulePane::kEnvelopeDepth),
          onFilterPage("Inv", FilterModulePane::kEnvelopeDepthInvert),
          onFilterPage("Key Mid", FilterModulePane::kKeyTrackingMid),
          onFilterPage("Filter 1", FilterModulePane::kFilter1), onFilterPage("Filter 2", FilterModulePane::kFilter2),
          onFilterPage("Cutoff Offset", FilterModulePane::kFilter1 + 2),
          onFilterPage("Res Offset", FilterModulePane::kFilter1 + 3),
          onFilterPage("Variant Offset", FilterModulePane::kFilter1 + 4),
          onFilterPage("Distortion", FilterModulePane::kDistortionPost)}},
        {"layer-browser",
         [](KestrinVST3_Editor& e) { return layerAPageShown(e, SynthVoicePane::kBrowserPage); },
         {onLayerBrowser("Projects", [](SimpleBrowserPane& b) -> CView* { return b.getProjectMenu(); }),
          onLayerBrowser("Sort", [](SimpleBrowserPane& b) -> CView* { return b.getSortMenu(); }),
          onLayerBrowser("Shuffle", [](SimpleBrowserPane& b) -> CView* { return b.getShuffleButton(); }),
          onLayerBrowser("Refresh", [](SimpleBrowserPane& b) -> CView* { return b.getRefreshButton(); }),
          onLayerBrowser("Auto Play", [](SimpleBrowserPane& b) -> CView* { return b.getAutoPlayMenu(); }),
          // The buttons whose pictures carry their names (Next, Prev, Play, Tags, Settings) read as text over
          // a control: the check takes names beside controls only.
          onLayerBrowser("Layout", [](SimpleBrowserPane& b) -> CView* { return b.getListLayoutButton(); })}},
        {"layer-modmatrix",
         [](KestrinVST3_Editor& e) { return layerAPageShown(e, SynthVoicePane::kModMatrixPage); },
         {onMatrix("Smooth", [](ModMatrixPane& m) -> CView* { return m.getRow(0).smooth; }),
          onMatrix("Mute", [](ModMatrixPane& m) -> CView* { return m.getRow(0).mute; }),
          onMatrix("Inv", [](ModMatrixPane& m) -> CView* { return m.getRow(0).invert; }),
          onMatrix("Source", [](ModMatrixPane& m) -> CView* { return m.getRow(0).source; }),
          onMatrix("Depth", [](ModMatrixPane& m) -> CView* { return m.getRow(0).depth; }),
          onMatrix("Target", [](ModMatrixPane& m) -> CView* { return m.getRow(0).target->getMenu(); }),
          onMatrix("Value", [](ModMatrixPane& m) -> CView* { return m.getRow(0).value; }),
          onMatrix("Page", [](ModMatrixPane& m) -> CView* { return m.getBar(); })}},
        {"zoom-main",
         [](KestrinVST3_Editor& e) { return layerAPageShown(e, SynthVoicePane::kZoomPage, 0); },
         {onZoomEntry("Transpose", 0, OscMainZoomPane::kSemitones),
          onZoomPage<OscMainZoomPane>("Coarse Sync", 0,
                                      [](OscMainZoomPane& p) -> CView* { return p.getCoarseSlider(OscMainZoomPane::kSynthTab); }),
          onZoomEntry("Sync", 0, OscMainZoomPane::kPitchOrSync), onZoomEntry("Fine", 0, OscMainZoomPane::kTuneFine),
          onZoomEntry("Fine Scale", 0, OscMainZoomPane::kFineScale),
          onZoomEntry("Key Track", 0, OscMainZoomPane::kKeyTracking),
          // The Sample / Synth switch reads its own positions.
          onZoomPage<OscMainZoomPane>("Waveform", 0, [](OscMainZoomPane& p) -> CView* { return p.getWaveformPane()->getDisplay(); }),
          onZoomEntry("Analog", 0, OscMainZoomPane::kAnalog), onZoomEntry("Phase", 0, OscMainZoomPane::kPhase),
          onZoomEntry("Shape", 0, OscMainZoomPane::kShape), onZoomEntry("Symmetry", 0, OscMainZoomPane::kSymmetry),
          onZoomEntry("Hard Sync", 0, OscMainZoomPane::kHardSync),
          onZoomEntry("Start Slope", 0, OscMainZoomPane::kSynthStartSlope)}},
        {"zoom-main-sampled",
         [](KestrinVST3_Editor& e) { return EditorPageViews::mainZoomPageSampledTab(e) != nullptr; },
         {onZoomEntry("Coarse", 0, OscMainZoomPane::kTune), onZoomEntry("Transpose", 0, OscMainZoomPane::kSemitones),
          onZoomEntry("Fine", 0, OscMainZoomPane::kTuneFine), onZoomEntry("Fine Scale", 0, OscMainZoomPane::kFineScale),
          onZoomEntry("Key Track", 0, OscMainZoomPane::kKeyTracking),
          onZoomEntry("Start Slope", 0, OscMainZoomPane::kSampledStartSlope),
          onMainSampled("Reverse", OscMainZoomPane::kReverse), onMainSampled("Timbre", OscMainZoomPane::kTimbre),
          onMainSampled("Timbre Mode", OscMainZoomPane::kTimbreMode), onMainSampled("Start", OscMainZoomPane::kStart)}},
        {"zoom-fm",
         [](KestrinVST3_Editor& e) { return layerAPageShown(e, SynthVoicePane::kZoomPage, 1); },
         modulatorNames(1, OscFMZoomPane::kFmEntries, "FM", "Frequency", "Depth")},
        {"zoom-ring",
         [](KestrinVST3_Editor& e) { return layerAPageShown(e, SynthVoicePane::kZoomPage, 2); },
         modulatorNames(2, OscFMZoomPane::kRingEntries, "Ring", "Ring Freq", "Ring Depth")},
        {"zoom-waveshaper",
         [](KestrinVST3_Editor& e) { return layerAPageShown(e, SynthVoicePane::kZoomPage, 3); },
         {onZoomEntry("Wave Shaper", 3, WaveShaperZoomPane::kOnOff),
          onZoomPage<WaveShaperZoomPane>("Preset", 3, [](WaveShaperZoomPane& p) -> CView* { return p.getPresetMenu(); }),
          onZoomEntry("Bit Crush", 3, WaveShaperZoomPane::kBitCrush),
          onZoomEntry("Crush Force", 3, WaveShaperZoomPane::kBitCrushForce), onZoomEntry("Mix", 3, WaveShaperZoomPane::kMix),
          onZoomEntry("Depth", 3, WaveShaperZoomPane::kDepth), onZoomEntry("Type", 3, WaveShaperZoomPane::kType),
          onZoomEntry("Speed Position", 3, WaveShaperZoomPane::kPosition),
          onZoomEntry("SR Reduce", 3, WaveShaperZoomPane::kRateReduce),
          onZoomEntry("SR Animation", 3, WaveShaperZoomPane::kRateAnimation),
          onZoomEntry("Gain", 3, WaveShaperZoomPane::kGain)}},
        {"zoom-unison",
         [](KestrinVST3_Editor& e) { return layerAPageShown(e, SynthVoicePane::kZoomPage, 4); },
         {onUnisonPage("Unison", [](OscUnisonZoomPane& p) -> CView* { return p.getMultiplierButton(); }),
          onZoomEntry("Depth", 4, OscUnisonZoomPane::kDepth), onZoomEntry("Spread", 4, OscUnisonZoomPane::kSpread),
          onUnisonPage("Octave", [](OscUnisonZoomPane& p) -> CView* { return p.getOctaveMenu(); }),
          onZoomEntry("Phase Sync", 4, OscUnisonZoomPane::kPhaseSync),
          onUnisonPage("Detune", [](OscUnisonZoomPane& p) -> CView* { return p.getDetuneSlider(); }),
          onUnisonPage("Wide Detune", [](OscUnisonZoomPane& p) -> CView* { return p.getDetuneRangeButton(); }),
          onUnisonPage("Drift", [](OscUnisonZoomPane& p) -> CView* { return p.getDriftSlider(); }),
          onUnisonPage("Analog", [](OscUnisonZoomPane& p) -> CView* { return p.getAnalogSlider(); })}},
        {"zoom-harmonia",
         [](KestrinVST3_Editor& e) { return layerAPageShown(e, SynthVoicePane::kZoomPage, 5); },
         {onZoomEntry("Mix", 5, HarmoniaZoomPane::kMix),
          onZoomPage<HarmoniaZoomPane>("Preset", 5, [](HarmoniaZoomPane& p) -> CView* { return p.getPresetMenu(); }),
          onZoomEntry("Phase Sync", 5, HarmoniaZoomPane::kPhaseSync),
          onZoomPage<HarmoniaZoomPane>("Harmonia", 5, [](HarmoniaZoomPane& p) -> CView* { return p.getMultiplierButton(); }),
          onHarmoniaVoice("On", HarmoniaZoomPane::kOnOff), onHarmoniaVoice("Level", HarmoniaZoomPane::kLevel),
          onHarmoniaVoice("Pan", HarmoniaZoomPane::kPan), onHarmoniaVoice("Semi", HarmoniaZoomPane::kSemitones),
          onHarmoniaVoice("Tune", HarmoniaZoomPane::kTune), onHarmoniaVoice("Shape", HarmoniaZoomPane::kShape),
          onHarmoniaVoice("Symmetry", HarmoniaZoomPane::kSymmetry), onHarmoniaVoice("Sync", HarmoniaZoomPane::kSync),
          onHarmoniaVoice("Waveform", HarmoniaZoomPane::kWaveform)}},
        {"zoom-granular",
         [](KestrinVST3_Editor& e) { return layerAPageShown(e, SynthVoicePane::kZoomPage, 6); },
         {onZoomEntry("Grains V1", 6, GranularityZoomPane::kSampleGrains),
          onZoomEntry("Frame Location", 6, GranularityZoomPane::kFrameLocation),
          onZoomPage<GranularityZoomPane>("Preset", 6, [](GranularityZoomPane& p) -> CView* { return p.getPresetMenu(); }),
          onZoomPage<GranularityZoomPane>("Granular", 6,
                                          [](GranularityZoomPane& p) -> CView* { return p.getMultiplierButton(); }),
          onZoomEntry("Expand", 6, GranularityZoomPane::kExpand), onZoomEntry("Depth", 6, GranularityZoomPane::kDepth),
          onZoomEntry("Intensity", 6, GranularityZoomPane::kIntensity),
          onZoomEntry("Smoothing", 6, GranularityZoomPane::kSmoothing),
          onZoomEntry("Spread", 6, GranularityZoomPane::kSpread), onZoomEntry("Detune", 6, GranularityZoomPane::kDetune),
          onZoomEntry("Grains", 6, GranularityZoomPane::kGrains), onZoomEntry("Interval", 6, GranularityZoomPane::kInterval),
          onZoomEntry("Gliding", 6, GranularityZoomPane::kGliding),
          onZoomEntry("Pitch Direction", 6, GranularityZoomPane::kPitchDirection),
          onZoomEntry("Accumulation", 6, GranularityZoomPane::kPitchAccumulation)}},
        {"multi-mixer",
         [](KestrinVST3_Editor& e) { return showMultiPage(e, MultiPages::kMixerPage) != nullptr; },
         {onMixer("MIDI", [](EightPartMixerPane& m) -> CView* { return m.getChannelMenu(0); }),
          onMixer("Level", [](EightPartMixerPane& m) -> CView* { return m.getLevelSlider(0); }),
          onMixer("Pan", [](EightPartMixerPane& m) -> CView* { return m.getPanKnob(0); }),
          onMixer("Send 1", [](EightPartMixerPane& m) -> CView* { return m.getSendKnob(0, 0); }),
          onMixer("Send 2", [](EightPartMixerPane& m) -> CView* { return m.getSendKnob(0, 1); }),
          onMixer("Send 3", [](EightPartMixerPane& m) -> CView* { return m.getSendKnob(0, 2); }),
          onMixer("Send 4", [](EightPartMixerPane& m) -> CView* { return m.getSendKnob(0, 3); })}},
        {"multi-effects",
         [](KestrinVST3_Editor& e) { return showMultiPage(e, MultiPages::kEffectsPage) != nullptr; },
         // The rack bar's buttons and the rack preset menu show their names themselves.
         {onMasterRackControl("On", [](EffectsRackPane& r) -> CView* { return r.getOnButton(0); }),
          onMasterRackControl("Preset", [](EffectsRackPane& r) -> CView* { return r.getPresetArrow(0, false); }),
          onMasterRackControl("More", [](EffectsRackPane& r) -> CView* { return r.getFlipButton(0); }),
          onMasterRackControl("On", [](EffectsRackPane& r) -> CView* { return r.getOnButton(3); }),
          onMasterRackControl("Preset", [](EffectsRackPane& r) -> CView* { return r.getPresetArrow(3, true); })}},
        {"multi-live",
         [](KestrinVST3_Editor& e) { return showMultiPage(e, MultiPages::kLivePage) != nullptr; },
         {onLivePage("Level", [](LiveSingleOrLiveDualPane& p) -> CView* { return p.getLevelSlider(0); }),
          onLivePage("Trigger immediate", [](LiveSingleOrLiveDualPane& p) -> CView* { return p.getTriggerMenu(0); })}},
        {"multi-stack",
         [](KestrinVST3_Editor& e) { return showMultiPage(e, MultiPages::kStackPage) != nullptr; },
         {onStackPage("Stack Preset", [](StackPane& p) -> CView* { return p.getPresetMenu(); }),
          onStackPage("Controller", [](StackPane& p) -> CView* { return p.getControllerMenu(); }),
          onStackPage("Channel", [](StackPane& p) -> CView* { return p.getChannelMenu(); })}},
        {"system",
         [](KestrinVST3_Editor& e) { return topTabShown(e, MasterPaneTab::kSystem); },
         {onSystemPage("Sample Memory Limit", [](SettingsPane& p) -> CView* { return p.getMemoryMenu(); }),
          onSystemPage("Master Tune", [](SettingsPane& p) -> CView* { return p.getTuneMenu(); }),
          onSystemPage("Tune Scope", [](SettingsPane& p) -> CView* { return p.getTuningScopeMenu(); }),
          onSystemPage("File Scope", [](SettingsPane& p) -> CView* { return p.getScaleScopeMenu(); }),
          onSystemPage("Layer On When Edited", [](SettingsPane& p) -> CView* { return p.getLayerSwitchMenu(); }),
          onSystemPage("Sync Tabbed Pages", [](SettingsPane& p) -> CView* { return p.getTabSyncMenu(); }),
          onSystemPage("Round Robin", [](SettingsPane& p) -> CView* { return p.getRoundRobinMenu(); }),
          onSystemPage("Start Page", [](SettingsPane& p) -> CView* { return p.getStartPageMenu(); }),
          onSystemPage("Browser Folder", [](SettingsPane& p) -> CView* { return p.getBrowserFolderMenu(); }),
          onSystemPage("Custom Tab Reset", [](SettingsPane& p) -> CView* { return p.getCustomTabResetMenu(); }),
          onSystemPage("Remote Control", [](SettingsPane& p) -> CView* { return p.getRemoteControlMenu(); }),
          slotName("Mod Wheel", 0), slotName("Aftertouch", 1), slotName("Pitch Bend", 2), slotName("Breath", 3),
          slotName("Foot", 4), slotName("Expression", 5), slotName("Sustain", 6), slotName("Sostenuto", 7),
          slotName("Soft", 8), slotName("Legato", 9), slotName("User", 10),
          // Each slot shows its source whole, a controller with its number.
          slotName("1 Wheel", 0), slotName("Aftertouch", 1), slotName("Pitch Bender", 2),
          slotName("2 Breath Controller", 3), slotName("4 Foot Controller", 4), slotName("11 Expression", 5),
          slotName("64 Sustain", 6), slotName("66 Sostenuto", 7), slotName("67 Soft Pedal", 8),
          slotName("68 Legato", 9), slotName("69 User CC", 10)}},
        {"multi-browser",
         [](KestrinVST3_Editor& e) { return topTabShown(e, MasterPaneTab::kMultiBrowser); },
         // Next, Prev and Play carry their names in their pictures.
         {onMultiBrowser("Sort", [](SimpleBrowserPane& b) -> CView* { return b.getSortMenu(); }),
          onMultiBrowser("Shuffle", [](SimpleBrowserPane& b) -> CView* { return b.getShuffleButton(); }),
          onMultiBrowser("Refresh", [](SimpleBrowserPane& b) -> CView* { return b.getRefreshButton(); }),
          onMultiBrowser("Auto Play", [](SimpleBrowserPane& b) -> CView* { return b.getAutoPlayButton(); })}},
        // Last: the overlay stays over the part editor until it is closed.
        {"soundsource-articulation",
         [](KestrinVST3_Editor& e) { return EditorPageViews::soundsourceOverlay(e, 0) != nullptr; },
         {onOverlay("Level", [](SoundsourceDetailsWithEditControlsPane& o) -> CView* { return o.getMixer()->getLevelSlider(0); }),
          onOverlay("Mute", [](SoundsourceDetailsWithEditControlsPane& o) -> CView* { return o.getMixer()->getMuteButton(0); }),
          onOverlay("Phase", [](SoundsourceDetailsWithEditControlsPane& o) -> CView* { return o.getMixer()->getPhaseButton(0); }),
          onOverlay("Release Volume",
                    [](SoundsourceDetailsWithEditControlsPane& o) -> CView* { return o.getEditPage()->getReleaseVolumeSlider(); }),
          onOverlay("Sus Rel XFade",
                    [](SoundsourceDetailsWithEditControlsPane& o) -> CView* { return o.getEditPage()->getSusRelXFadeSlider(); }),
          onOverlay("Pedal Volume",
                    [](SoundsourceDetailsWithEditControlsPane& o) -> CView* { return o.getEditPage()->getPedalVolumeSlider(); }),
          onOverlay("Release Rule",
                    [](SoundsourceDetailsWithEditControlsPane& o) -> CView* { return o.getEditPage()->getReleaseRuleMenu(); }),
          onOverlay("Legato Interval",
                    [](SoundsourceDetailsWithEditControlsPane& o) -> CView* { return o.getEditPage()->getLegatoIntervalMenu(); }),
          onOverlay("Damper Limit",
                    [](SoundsourceDetailsWithEditControlsPane& o) -> CView* { return o.getEditPage()->getDamperLimitMenu(); })}},
        {"soundsource-thinning",
         [](KestrinVST3_Editor& e) { return EditorPageViews::soundsourceOverlay(e, 1) != nullptr; },
         {onOverlay("Sound Thin",
                    [](SoundsourceDetailsWithEditControlsPane& o) -> CView* { return o.getEditPage()->getSoundThinSlider(); }),
          onOverlay("Enforce Range",
                    [](SoundsourceDetailsWithEditControlsPane& o) -> CView* { return o.getEditPage()->getEnforceRangeButton(); })}},
        {"soundsource-description", [](KestrinVST3_Editor& e) { return EditorPageViews::soundsourceOverlay(e, 2) != nullptr; }},
    };
    return pages;
}

/**
    Shows the editor's present page in the screenshot editor-pages/shot and reads it: no image number in place of
    a picture, and every name read beside its control, over no control.
*/
void expectNamesRead(KestrinVST3_Editor& editor, const std::string& shot, const std::vector<ControlName>& names)
{
    // Has to name the same place as the relative path given to writeEditorPng below, since the
    // picture is written through one and read through the other.
    const std::string folder = std::string(NIMBRA_BUILD_DIR) + "/editor-pages";
    // The tick and the frame's idle come before the picture, so that changes they bring to the
    // controls after a page switch are in it. The controls' rectangles and texts are collected
    // after that from the same state.
    editor.editorTick();
    editor.getFrame()->idle();
    // A failed ASSERT in a helper leaves just the helper. The caller's loop goes on to the next
    // page, so one bad picture does not hide the results of the rest.
    ASSERT_GT(writeEditorPng(editor, "editor-pages/" + shot), 0);
    std::vector<ReadWord> words;
    ASSERT_TRUE(readWords(editor, folder + "/" + shot, words)) << "tesseract read nothing";
    // An EXPECT, so the names are still checked when a picture is missing.
    EXPECT_EQ(imageNumbers(words), "") << "image numbers shown in place of pictures";

    // Two lists are needed because a member of the first is judged against all the others: whether
    // it is ground depends on what else lies within it.
    std::vector<ShownControl> shown, controls;
    // Starts at the frame and not at the page, because a misplaced name can run over a neighbour's
    // controls, such as the tabs or the browser column. In the loop below, a 300 by 200 picture
    // with a 40 by 40 knob on it is left out of controls, while the knob stays in, unless it holds
    // a control itself.
    collectControls(editor.getFrame(), shown);
    // A picture or an area behind controls (it holds one that takes the mouse) is the ground names are drawn on.
    for (const ShownControl& c : shown)
        if (std::none_of(shown.begin(), shown.end(),
                         [&](const ShownControl& o) { return &o != &c && o.mouse && within(c.size, o.size); }))
            controls.push_back(c);
    for (const ControlName& label : names)
    {
        // Looked up after the picture is taken, while the page is still on show. The pointer is
        // used just within this round and is not kept.
        CView* control = label.control(editor);
        if (control == nullptr || !control->isVisible())
        {
            // Reports and goes on, so that one run lists all the names that are wrong on a page
            // and not just the first.
            ADD_FAILURE() << label.text << ": the control is not shown";
            continue;
        }
        // findName gives its reason as text, so comparing with "" prints that reason on failure.
        EXPECT_EQ(findName(words, label, control->getViewSize(), controls), "") << label.text;
    }
}

/** A control of part 1's Browser page, the part browser in its wide layout. */
ControlName onPartBrowser(const char* text, CView* (*control)(SynthPartBrowserPane&))
{
    return {text, [control](KestrinVST3_Editor& e) -> CView*
            {
                // The same browser pane is found through the Browser page's id even while another
                // page is up. The browser test counts on that: it looks up the buttons of the
                // compact column on the Main page through this function too.
                auto* part = dynamic_cast<SynthEnginePane*>(e.getMasterPane()->getPartPane(0));
                auto* browser =
                    part != nullptr ? dynamic_cast<SynthPartBrowserPane*>(part->getBuiltPage(SynthEnginePane::kBrowserPage))
                                    : nullptr;
                return browser != nullptr ? control(*browser) : nullptr;
            }};
}

/** The names a user reads on part 1's Browser page with patches listed. */
std::vector<ControlName> partBrowserNames()
{
    using B = SynthPartBrowserPane;
    // The tabs and the buttons whose pictures carry their names (Sounds, Folders, Match, Share, Next, Prev, Play,
    // Tags, Settings, Details, Notes) read as text over a control: the check takes names beside controls only.
    return {onPartBrowser("Library", [](B& b) -> CView* { return b.getValueWidget(0); }),
            onPartBrowser("Category", [](B& b) -> CView* { return b.getValueList(1)->getList(); }),
            onPartBrowser("Type", [](B& b) -> CView* { return b.getValueList(2)->getList(); }),
            onPartBrowser("Genre", [](B& b) -> CView* { return b.getValueList(3)->getList(); }),
            onPartBrowser("Author", [](B& b) -> CView* { return b.getValueList(4)->getList(); }),
            onPartBrowser("Projects", [](B& b) -> CView* { return b.getProjectMenu(); }),
            onPartBrowser("Sort", [](B& b) -> CView* { return b.getSortMenu(); }),
            onPartBrowser("Shuffle", [](B& b) -> CView* { return b.getShuffleButton(); }),
            onPartBrowser("Refresh", [](B& b) -> CView* { return b.getRefreshButton(); }),
            onPartBrowser("Auto Play", [](B& b) -> CView* { return b.getAutoPlayMenu(); }),
            onPartBrowser("Layout", [](B& b) -> CView* { return b.getListLayoutButton(); })};
}

} // namespace

// Opens the real editor through its base class and adds one thing: the life of a patch index that
// a test lends to the part browsers.
class EditorArtEditorTest : public InProcessEditorTest
{
protected:
    /** The patch index a test hands the part editors goes after the instance, whose browsers use it. */
    void TearDown() override
    {
        InProcessEditorTest::TearDown();
        // Tests that made no index have nothing to release. The release comes before the reset, so
        // the object is given back while it still exists.
        if (patchIndex != nullptr) releasePatchIndexes();
        patchIndex.reset();
    }
    // Held here and not as a local of the test, because the plug-in instance lives until TearDown,
    // after the test's locals are gone. Stays null in tests that browse without patches.
    std::unique_ptr<SimpleProjectObjectIndex> patchIndex;
};

// Goes through the whole table twice, once for each magnification. Small text and rounding differ
// between the two, so a name can fit at 1.00 and touch its control at 1.20.
TEST_F(EditorArtEditorTest, EveryPageShowsItsNamesBesideItsControlsAndNoImageNumber)
{
    const std::string folder = std::string(NIMBRA_BUILD_DIR) + "/editor-pages";
    std::filesystem::create_directories(folder);
    // A missing tesseract fails the test at once. Without this the run would go on and give the
    // same reading error for each page.
    ASSERT_EQ(std::system("tesseract --version > /dev/null 2>&1"), 0) << "tesseract (tesseract-ocr) is needed";
    // One editor open a magnification, showing every page in turn.
    for (const char* scale : {"1.00", "1.20"})
    {
        // Set before the editor is opened, so that the editor comes up at this magnification. It
        // is also why each pass has its own window.
        setPreference("General", "Scale", scale, false);
        Vst3HostEditorWindow window(*context);
        KestrinVST3_Editor* editor = openEditor(window);
        ASSERT_NE(editor, nullptr) << "at magnification " << scale;
        for (const EditorPage& page : editorPages())
        {
            // Puts the page and magnification on the failures raised inside expectNamesRead, which
            // does not know either by itself.
            SCOPED_TRACE(std::string(page.name) + " at magnification " + scale);
            if (!page.show(*editor))
            {
                // Does not end the test: the rest of the table is still read.
                ADD_FAILURE() << "the page is not shown";
                continue;
            }
            // The scale is part of the file name, so the second pass leaves the first one's
            // pictures in place: "part-orb-1.00.png" and "part-orb-1.20.png".
            expectNamesRead(*editor, std::string(page.name) + "-" + scale + ".png", page.names);
        }
        // Closes this pass's editor before the preference is changed for the next one.
        window.close();
    }
}

TEST_F(EditorArtEditorTest, TheBrowserPageWithPatchesListedShowsItsNames)
{
    // The part's Browser page as a user sees it with a patch library indexed: its filter columns, lists and
    // buttons are shown, not the empty page of an instance with nothing to browse. The other pages are read
    // without an index, as the test above shows them.
    namespace fs = std::filesystem;
    std::filesystem::create_directories(std::string(NIMBRA_BUILD_DIR) + "/editor-pages");
    ASSERT_EQ(std::system("tesseract --version > /dev/null 2>&1"), 0) << "tesseract (tesseract-ocr) is needed";
    const fs::path folder = makeTempFolder("nimbra-browser-names");
    // Done before any editor is opened, so the browsers find the library when they are first
    // shown. Part 0 has to be a KestrinEngine, as the static_cast does not test it. The index is
    // handed to the fixture, which keeps it until the instance is gone.
    patchIndex = givePartBrowsersASineLibrary(*static_cast<KestrinEngine*>(master().getPart(0)), folder);
    atEachMagnification(
        [](KestrinVST3_Editor& editor, const std::string& scale)
        {
            // An ASSERT inside the callback leaves just the callback. The other magnification is
            // still tried and the folder is still removed at the end.
            ASSERT_NE(showPartOneBrowser(editor), nullptr);
            expectNamesRead(editor, "part-browser-patches-" + scale + ".png", partBrowserNames());
            // On the other pages the browser's compact column names its bottom row the same way.
            ASSERT_TRUE(partOnePageShown(editor, SynthEnginePane::kMainPage));
            using B = SynthPartBrowserPane;
            // Only the bottom row is asked for here: the compact column is read for the four names
            // listed, not for the filter columns checked above.
            expectNamesRead(editor, "part-main-patches-" + scale + ".png",
                            {onPartBrowser("Sort", [](B& b) -> CView* { return b.getSortMenu(); }),
                             onPartBrowser("Shuffle", [](B& b) -> CView* { return b.getShuffleButton(); }),
                             onPartBrowser("Refresh", [](B& b) -> CView* { return b.getRefreshButton(); }),
                             onPartBrowser("Auto Play", [](B& b) -> CView* { return b.getAutoPlayMenu(); })});
        });
    // The index object lives on until TearDown, after its folder is gone, so nothing in TearDown
    // may need the files.
    fs::remove_all(folder);
}

TEST_F(EditorArtEditorTest, PresetMenusShowTheChosenPresetsName)
{
    const std::string folder = std::string(NIMBRA_BUILD_DIR) + "/editor-pages";
    std::filesystem::create_directories(folder);
    ASSERT_EQ(std::system("tesseract --version > /dev/null 2>&1"), 0) << "tesseract (tesseract-ocr) is needed";
    // Pairs the way to a page with the way to its preset menu. Plain function pointers are enough,
    // since none of the lambdas captures anything.
    struct MenuPage
    {
        const char* name;
        bool (*show)(KestrinVST3_Editor&);
        PresetMenu* (*menu)(KestrinVST3_Editor&);
    };
    // Takes any pane that has a getPresetMenu, and passes a null pane on as a null menu. It is
    // static so that the lambdas below can use it without capturing it; with a capture they would
    // no longer turn into function pointers.
    static constexpr auto menuOf = [](auto* pane) -> PresetMenu* { return pane != nullptr ? pane->getPresetMenu() : nullptr; };
    const MenuPage pages[] = {
        {"waveshaper", [](KestrinVST3_Editor& e) { return layerAPageShown(e, SynthVoicePane::kZoomPage, 3); },
         [](KestrinVST3_Editor& e) -> PresetMenu* { return menuOf(zoomPage<WaveShaperZoomPane>(e, 3)); }},
        {"harmonia", [](KestrinVST3_Editor& e) { return layerAPageShown(e, SynthVoicePane::kZoomPage, 5); },
         [](KestrinVST3_Editor& e) -> PresetMenu* { return menuOf(zoomPage<HarmoniaZoomPane>(e, 5)); }},
        {"granular", [](KestrinVST3_Editor& e) { return layerAPageShown(e, SynthVoicePane::kZoomPage, 6); },
         [](KestrinVST3_Editor& e) -> PresetMenu* { return menuOf(zoomPage<GranularityZoomPane>(e, 6)); }},
        {"arp", [](KestrinVST3_Editor& e) { return partOnePageShown(e, SynthEnginePane::kArpPage); },
         [](KestrinVST3_Editor& e) -> PresetMenu* { return menuOf(partOnePage<ArpeggiatorPane>(e, SynthEnginePane::kArpPage)); }},
    };
    Vst3HostEditorWindow window(*context);
    KestrinVST3_Editor* editor = openEditor(window);
    ASSERT_NE(editor, nullptr);
    for (const MenuPage& page : pages)
    {
        SCOPED_TRACE(page.name);
        // In the body of the test this ASSERT ends the whole test, unlike the one inside
        // expectNamesRead, so the pages after a failing one are not tried.
        ASSERT_TRUE(page.show(*editor));
        PresetMenu* menu = page.menu(*editor);
        ASSERT_NE(menu, nullptr);
        // Before a choice the menu reads as its prompt; once a preset is loaded, as the preset's name.
        for (const std::vector<const char*>& shown : {std::vector<const char*>{"Presets"}, {"Warm", "Bells"}})
        {
            // The size tells the two rounds apart: one word is the prompt, two are the preset. The
            // prompt has to be read first, as nothing in the loop takes a loaded preset away
            // again.
            if (shown.size() > 1) menu->selectLeafByText("Warm Bells");
            // Comes after the choice, so that the picture shows the menu with its new text.
            editor->editorTick();
            editor->getFrame()->idle();
            // Both rounds write to the same file. What is left after a full run is the picture
            // with the preset chosen, and after a failure in the first round it is soon replaced
            // by the second one's.
            const std::string name = std::string("preset-menu-") + page.name + ".png";
            ASSERT_GT(writeEditorPng(*editor, "editor-pages/" + name), 0);
            std::vector<ReadWord> words;
            ASSERT_TRUE(readWords(*editor, folder + "/" + name, words)) << "tesseract read nothing";
            // The word has to be read on the menu itself, so the limit below is 2 pixels and not
            // kNear: a "Presets" label drawn next to the menu at some distance does not pass for
            // the menu's own text.
            const CRect at = menu->getViewSize();
            for (const char* part : shown)
                EXPECT_TRUE(std::any_of(words.begin(), words.end(), [&](const ReadWord& w)
                                        { return w.text == part && distanceBetween(w.box, at) <= 2; }))
                    << part << " not read on the menu";
        }
    }
    window.close();
}

/** Shows every page a user reaches through the editor's tabs, and the pages inside them, in turn. */
void visitEveryPane(KestrinVST3_Editor& editor, const std::function<void(const std::string&)>& shown)
{
    // The callback runs while the page is still up, because the next round replaces it. Pages that
    // cannot be shown are reported and do not reach the callback.
    for (const EditorPage& page : editorPages())
        if (page.show(editor)) shown(page.name);
        else ADD_FAILURE() << page.name << " is not shown";
    // The table ends with a soundsource overlay open over the part editor.
    if (auto* part = dynamic_cast<KestrinEnginePane*>(editor.getMasterPane()->getPartPane(0)))
        part->getSoundsourceOverlays()->hideAll();
    // These two pages have no row in the table. The cast makes both members of the list an int, as
    // the loop needs one type for the list. The overlays are hidden before this point, since they
    // would otherwise stay over the part editor and these pages.
    for (int page : {int(SynthEnginePane::kCustomPage), SynthEnginePane::kLayerAPage + 1})
        if (partOnePageShown(editor, page)) shown("part page " + std::to_string(page));
    if (layerAPageShown(editor, SynthVoicePane::kBrowserPage)) shown("layer browser");
    auto* part = dynamic_cast<KestrinEnginePane*>(editor.getMasterPane()->getPartPane(0));
    if (part != nullptr && part->getEffectsPages() != nullptr)
    {
        // The racks are tabs inside the Effects page, so that page has to be selected first for
        // them to be on show and drawn.
        part->selectTab(SynthEnginePane::kEffectsPage, false);
        // The limit is inclusive: kCommonRackPage is itself a tab to visit, the last one here.
        for (int rack = 0; rack <= SynthEnginePane::kCommonRackPage; ++rack)
        {
            part->getEffectsPages()->selectTab(rack, false);
            shown("effects rack " + std::to_string(rack));
        }
    }
    SynthVoicePane* layer = showLayerAPane(editor);
    if (layer == nullptr) return;
    // The six envelopes appear in two places, full size on the Env page and small in the group on
    // the Edit page. Just one of those pages is up at a time, so each round goes to the Env page,
    // then back to the Edit page, and calls shown at both.
    for (int kind = 0; kind < 6; ++kind)
    {
        layer->selectTab(SynthVoicePane::kEnvelopePage, false);
        layer->getEnvelopePage()->selectTab(kind, false);
        shown("envelope page " + std::to_string(kind));
        // The last round leaves the Edit page selected. The LFO loop below depends on that: it
        // selects tabs of the LFO group without selecting a page first.
        layer->selectTab(SynthVoicePane::kEditPage, false);
        layer->getEnvelopeGroup()->selectTab(kind, false);
        shown("envelope group " + std::to_string(kind));
    }
    for (int lfo = 0; lfo < 8; ++lfo)
    {
        layer->getLfoGroup()->selectTab(lfo, false);
        // Tabs count from 0 and the names from 1, so tab 0 is reported as "LFO 1" and tab 7 as
        // "LFO 8".
        shown("LFO " + std::to_string(lfo + 1));
    }
}

TEST_F(EditorArtEditorTest, EveryImageTheEditorAsksForIsInTheArt)
{
    // The one image left out on purpose: without a default horizontal track the master gain draws its groove
    // over its output meter, which a track image would cover.
    constexpr int kGainTrack = GOHorizSlider::kDefaultTrack;
    Vst3HostEditorWindow window(*context);
    KestrinVST3_Editor* editor = openEditor(window);
    ASSERT_NE(editor, nullptr);
    std::string missingOn;
    // Ids that have been put down to a page already. The cache's list is asked for again after
    // each page, so without this an id that is still in it would be named once more for each later
    // page.
    std::vector<int> reported;
    visitEveryPane(*editor,
                   [&](const std::string& name)
                   {
                       // The tick and idle let the page settle, then renderToImage draws it. The
                       // picture is not used: drawing is what makes the controls ask for their
                       // images, and an image that is not there then shows in the cache's list.
                       editor->editorTick();
                       editor->getFrame()->idle();
                       editor->getFrame()->renderToImage();
                       // Name the first page that asks for each image the art lacks.
                       for (int id : GuiBitmapCache::instance().getMissingIds())
                           if (id != kGainTrack && std::find(reported.begin(), reported.end(), id) == reported.end())
                           {
                               // An id that was in the list before the first page was visited,
                               // from the opening of the editor for instance, is put down to that
                               // first page. The name therefore says where the lack was first
                               // noticed.
                               reported.push_back(id);
                               // Gives entries such as " 2113 (part-orb)", strung together in one
                               // text.
                               missingOn += " " + std::to_string(id) + " (" + name + ")";
                           }
                   });
    // Checked once, after all the pages, so a single run lists the images that are lacking and
    // where each was first met.
    EXPECT_EQ(missingOn, "") << "images the art lacks";
    window.close();
}
