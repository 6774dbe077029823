// Every page a user reaches in the real editor of an in-process instance, on a private X display, at
// magnification 1.0 and 1.2: each page's screenshot is written to the build folder and read with OCR
// (tesseract): no page shows an image number in place of its picture, and on the pages whose art names
// their controls every control's name is read whole beside it, over no control.

#include "tools/vst3-host/tests/InProcessEditorTest.h"

#include "content/groove/Arpeggiator.h"
#include "gui/panes/arp/ArpeggiatorPane.h"
#include "gui/panes/master/KestrinMasterPane.h"
#include "gui/panes/common/MasterPaneTab.h"
#include "gui/panes/master/MultiPages.h"
#include "gui/panes/part/OrbPane.h"
#include "gui/panes/layer/OscUnisonZoomPane.h"
#include "gui/panes/part/SynthEnginePane.h"
#include "gui/panes/layer/SynthVoicePane.h"
#include "gui/panes/master/EightPartMixerPane.h"
#include "gui/panes/master/SettingsPane.h"
#include "gui/panes/layer/LayerPane.h"
#include "gui/panes/layer/SingleModulationEditorPane.h"
#include "gui/panes/layer/StepEnvelopePane.h"
#include "gui/panes/layer/SynthEditEnvelopePane.h"
#include "gui/panes/layer/SynthEditLFOPane.h"
#include "gui/panes/layer/LayerPageGroups.h"
#include "gui/toolkit/core/GuiBitmapCache.h"
#include "gui/toolkit/controls/GOKickButton.h"
#include "gui/toolkit/controls/GOSlider.h"
#include "gui/toolkit/controls/GOSliderWithMeter.h"
#include "gui/toolkit/text/GOTextDisplay.h"
#include "gui/toolkit/panes/TabbedPane.h"
#include "platform/gui/CViewContainer.h"

#include <cairo.h>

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
    const char* text;
    ControlOf control;
};

/** A page of the editor, how a user reaches it and the names its controls show. */
struct EditorPage
{
    const char* name;
    std::function<bool(KestrinVST3_Editor&)> show;
    std::vector<ControlName> names = {};
};

SettingsPane* systemPage(KestrinVST3_Editor& editor)
{
    return dynamic_cast<SettingsPane*>(editor.getMasterPane()->getTabs()->getPage(MasterPaneTab::kSystem));
}

ControlName onSystemPage(const char* text, CView* (*control)(SettingsPane&))
{
    return {text, [control](KestrinVST3_Editor& e) -> CView*
            {
                SettingsPane* page = systemPage(e);
                return page != nullptr ? control(*page) : nullptr;
            }};
}

ControlName slotName(const char* text, int slot)
{
    return {text, [slot](KestrinVST3_Editor& e) -> CView*
            {
                SettingsPane* page = systemPage(e);
                return page != nullptr ? page->getSlotMenu(slot) : nullptr;
            }};
}

ControlName onMixer(const char* text, CView* (*control)(EightPartMixerPane&))
{
    return {text, [control](KestrinVST3_Editor& e) -> CView*
            {
                EightPartMixerPane* mixer = e.getMasterPane()->getMixer();
                return mixer != nullptr ? control(*mixer) : nullptr;
            }};
}

/** Part 1's page page as a T; null when it is not there. */
template <typename T>
T* partOnePage(KestrinVST3_Editor& e, int page)
{
    auto* part = dynamic_cast<KestrinEnginePane*>(e.getMasterPane()->getPartPane(0));
    return part != nullptr ? dynamic_cast<T*>(part->getPage(page)) : nullptr;
}

/** A name beside control of part 1's page page, a T. */
template <typename T>
ControlName onPartPage(const char* text, int page, CView* (*control)(T&))
{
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

ControlName onUnisonPage(const char* text, CView* (*control)(OscUnisonZoomPane&))
{
    return {text, [control](KestrinVST3_Editor& e) -> CView*
            {
                auto* layer = partOnePage<SynthVoicePane>(e, SynthEnginePane::kLayerAPage);
                auto* unison = layer != nullptr ? dynamic_cast<OscUnisonZoomPane*>(layer->getZoomBar()->getPage(4))
                                                : nullptr;
                return unison != nullptr ? control(*unison) : nullptr;
            }};
}

/** A control of layer A's Edit page by its layer-local id. */
ControlName onLayerEditPage(const char* text, int localId)
{
    return {text, [localId](KestrinVST3_Editor& e) -> CView*
            {
                auto* layer = partOnePage<SynthVoicePane>(e, SynthEnginePane::kLayerAPage);
                return layer != nullptr ? layer->getEditPage()->getControlOf(localId) : nullptr;
            }};
}

/** One word tesseract read, in content pixels. */
struct ReadWord
{
    std::string text;
    CRect box;
};

/** The words tesseract reads in the PNG at path, drawn at magnification scale; false when it did not run. */
bool readWords(KestrinVST3_Editor& editor, const std::string& path, std::vector<ReadWord>& words)
{
    // Small interface text reads far better three times larger.
    constexpr int kZoom = 3;
    cairo_surface_t* shot = cairo_image_surface_create_from_png(path.c_str());
    if (cairo_surface_status(shot) != CAIRO_STATUS_SUCCESS)
    {
        cairo_surface_destroy(shot);
        return false;
    }
    const int width = cairo_image_surface_get_width(shot), height = cairo_image_surface_get_height(shot);
    cairo_surface_t* big = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width * kZoom, height * kZoom);
    cairo_t* cr = cairo_create(big);
    cairo_scale(cr, kZoom, kZoom);
    cairo_set_source_surface(cr, shot, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
    cairo_paint(cr);
    cairo_destroy(cr);
    const std::string zoomed = path + ".ocr.png";
    const bool written = cairo_surface_write_to_png(big, zoomed.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(big);
    cairo_surface_destroy(shot);
    if (!written) return false;

    // One thread: tesseract's own threads crawl on a busy machine.
    const std::string command = "OMP_THREAD_LIMIT=1 tesseract '" + zoomed + "' stdout --psm 11 tsv 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return false;
    std::string output;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof(buffer), pipe)) > 0;)
        output.append(buffer, n);
    const int status = pclose(pipe);
    std::filesystem::remove(zoomed);
    if (status != 0 || output.empty()) return false;

    // Columns: level page block paragraph line word left top width height confidence text.
    const CRect window = editor.getFrame()->contentToWindow(CRect(0, 0, 1000, 1000));
    const double scale = window.getWidth() / 1000.0;
    std::istringstream lines(output);
    std::string line;
    std::getline(lines, line);
    while (std::getline(lines, line))
    {
        std::istringstream fields(line);
        std::vector<std::string> f;
        for (std::string field; std::getline(fields, field, '\t');)
            f.push_back(field);
        if (f.size() < 12 || f[0] != "5" || f[11].empty()) continue;
        std::string text = f[11];
        while (!text.empty() && std::ispunct(static_cast<unsigned char>(text.back()))) text.pop_back();
        while (!text.empty() && std::ispunct(static_cast<unsigned char>(text.front()))) text.erase(0, 1);
        if (text.empty()) continue;
        const double left = std::stod(f[6]) / kZoom, top = std::stod(f[7]) / kZoom;
        const double right = left + std::stod(f[8]) / kZoom, bottom = top + std::stod(f[9]) / kZoom;
        words.push_back({text, CRect((left - window.left) / scale, (top - window.top) / scale,
                                     (right - window.left) / scale, (bottom - window.top) / scale)});
    }
    return true;
}

/** The distance between two rectangles (0 when they touch or overlap). */
double distanceBetween(const CRect& a, const CRect& b)
{
    const double dx = std::max({0.0, double(a.left - b.right), double(b.left - a.right)});
    const double dy = std::max({0.0, double(a.top - b.bottom), double(b.top - a.bottom)});
    return std::sqrt(dx * dx + dy * dy);
}

bool overlaps(const CRect& a, const CRect& b)
{
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

/** A shown control that draws, and the text it shows itself ("" for none). */
struct ShownControl
{
    CRect size;
    std::string text;
};

/** The shown controls under view that draw: page-sized backdrops and invisible click areas left out. */
void collectControls(CView* view, std::vector<ShownControl>& out)
{
    if (view == nullptr || !view->isVisible()) return;
    if (CViewContainer* container = view->asViewContainer())
    {
        for (CView* child : container->getChildren())
            collectControls(child, out);
        return;
    }
    const CRect r = view->getViewSize();
    if (dynamic_cast<CControl*>(view) == nullptr || dynamic_cast<GOKickButtonInvisible*>(view) != nullptr ||
        r.getWidth() * r.getHeight() >= 100000)
        return;
    const auto* display = dynamic_cast<GOTextDisplay*>(view);
    out.push_back({r, display != nullptr ? display->getTextPointer() : ""});
}

/** How far from its control a name may lie, in content pixels. */
constexpr double kNear = 60;

/** The words of a name found beside control (within kNear), over no control; "" when found, else why not. */
std::string findName(const std::vector<ReadWord>& words, const ControlName& name, const CRect& control,
                     const std::vector<ShownControl>& controls)
{
    std::istringstream parts(name.text);
    for (std::string part; parts >> part;)
    {
        // The nearest reading of the word beside the control that lies over no control (the control's own
        // text may read the same).
        const ReadWord* found = nullptr;
        std::string over;
        for (const ReadWord& word : words)
        {
            if (word.text != part || distanceBetween(word.box, control) > kNear) continue;
            // Tesseract's boxes reach a pixel past the glyphs.
            const CRect inked(word.box.left + 1, word.box.top + 1, word.box.right - 1, word.box.bottom - 1);
            // A label that shows the word itself is where it is drawn, not something it lies over.
            const CRect* under = nullptr;
            for (const ShownControl& other : controls)
                if (overlaps(inked, other.size) && other.text.find(part) == std::string::npos) under = &other.size;
            if (under != nullptr)
            {
                over = "\"" + part + "\" lies over a control at (" + std::to_string(int(under->left)) + ", " +
                       std::to_string(int(under->top)) + ") to (" + std::to_string(int(under->right)) + ", " +
                       std::to_string(int(under->bottom)) + ")";
                continue;
            }
            if (found == nullptr || distanceBetween(word.box, control) < distanceBetween(found->box, control))
                found = &word;
        }
        if (found != nullptr) continue;
        if (!over.empty()) return over;
        std::string near;
        for (const ReadWord& word : words)
            if (distanceBetween(word.box, control) <= kNear) near += " \"" + word.text + "\"";
        return "\"" + part + "\" not read beside it; read there:" + near;
    }
    return "";
}

/** Words that read as an image number (2000 to 59999): a picture drawn as its id. */
std::string imageNumbers(const std::vector<ReadWord>& words)
{
    std::string found;
    for (const ReadWord& word : words)
    {
        const bool digits = word.text.size() >= 4 && word.text.size() <= 5 &&
                            std::all_of(word.text.begin(), word.text.end(),
                                        [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; });
        if (digits && std::stoi(word.text) >= 2000 && std::stoi(word.text) < 60000) found += " " + word.text;
    }
    return found;
}

const std::vector<EditorPage>& editorPages()
{
    static const std::vector<EditorPage> pages = {
        {"part-orb",
         [](KestrinVST3_Editor& e) { return partOnePageShown(e, SynthEnginePane::kOrbPage); },
         {onOrbPage("Orb", [](OrbPane& p) -> CView* { return p.getOnOffButton(); }),
          onOrbPage("Record", [](OrbPane& p) -> CView* { return p.getRecordButton(); }),
          onOrbPage("Clear", [](OrbPane& p) -> CView* { return p.getClearButton(); }),
          onOrbPage("Dice", [](OrbPane& p) -> CView* { return p.getDiceButton(); }),
          onOrbPage("DEPTH", [](OrbPane& p) -> CView* { return p.getDepthSlider(); }),
          onOrbPage("Inertia", [](OrbPane& p) -> CView* { return p.getInertiaButton(); }),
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
        {"part-pattern", [](KestrinVST3_Editor& e) { return partOnePageShown(e, SynthEnginePane::kNoPatternPage); }},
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
        {"layer-envelope", [](KestrinVST3_Editor& e) { return layerAPageShown(e, SynthVoicePane::kEnvelopePage); }},
        {"layer-filter", [](KestrinVST3_Editor& e) { return layerAPageShown(e, SynthVoicePane::kFilterPage); }},
        {"layer-modmatrix", [](KestrinVST3_Editor& e) { return layerAPageShown(e, SynthVoicePane::kModMatrixPage); }},
        {"zoom-main", [](KestrinVST3_Editor& e) { return layerAPageShown(e, SynthVoicePane::kZoomPage, 0); }},
        {"zoom-fm", [](KestrinVST3_Editor& e) { return layerAPageShown(e, SynthVoicePane::kZoomPage, 1); }},
        {"zoom-ring", [](KestrinVST3_Editor& e) { return layerAPageShown(e, SynthVoicePane::kZoomPage, 2); }},
        {"zoom-waveshaper", [](KestrinVST3_Editor& e) { return layerAPageShown(e, SynthVoicePane::kZoomPage, 3); }},
        {"zoom-unison",
         [](KestrinVST3_Editor& e) { return layerAPageShown(e, SynthVoicePane::kZoomPage, 4); },
         {onUnisonPage("Unison", [](OscUnisonZoomPane& p) -> CView* { return p.getMultiplierButton(); }),
          onUnisonPage("Octave", [](OscUnisonZoomPane& p) -> CView* { return p.getOctaveMenu(); }),
          onUnisonPage("Detune", [](OscUnisonZoomPane& p) -> CView* { return p.getDetuneSlider(); }),
          onUnisonPage("Wide Detune", [](OscUnisonZoomPane& p) -> CView* { return p.getDetuneRangeButton(); }),
          onUnisonPage("Drift", [](OscUnisonZoomPane& p) -> CView* { return p.getDriftSlider(); }),
          onUnisonPage("Analog", [](OscUnisonZoomPane& p) -> CView* { return p.getAnalogSlider(); })}},
        {"zoom-harmonia", [](KestrinVST3_Editor& e) { return layerAPageShown(e, SynthVoicePane::kZoomPage, 5); }},
        {"zoom-granular", [](KestrinVST3_Editor& e) { return layerAPageShown(e, SynthVoicePane::kZoomPage, 6); }},
        {"multi-mixer",
         [](KestrinVST3_Editor& e) { return showMultiPage(e, MultiPages::kMixerPage) != nullptr; },
         {onMixer("MIDI", [](EightPartMixerPane& m) -> CView* { return m.getChannelMenu(0); }),
          onMixer("Level", [](EightPartMixerPane& m) -> CView* { return m.getLevelSlider(0); }),
          onMixer("Pan", [](EightPartMixerPane& m) -> CView* { return m.getPanKnob(0); }),
          onMixer("Send 1", [](EightPartMixerPane& m) -> CView* { return m.getSendKnob(0, 0); }),
          onMixer("Send 2", [](EightPartMixerPane& m) -> CView* { return m.getSendKnob(0, 1); }),
          onMixer("Send 3", [](EightPartMixerPane& m) -> CView* { return m.getSendKnob(0, 2); }),
          onMixer("Send 4", [](EightPartMixerPane& m) -> CView* { return m.getSendKnob(0, 3); })}},
        {"multi-effects", [](KestrinVST3_Editor& e) { return showMultiPage(e, MultiPages::kEffectsPage) != nullptr; }},
        {"multi-live", [](KestrinVST3_Editor& e) { return showMultiPage(e, MultiPages::kLivePage) != nullptr; }},
        {"multi-stack", [](KestrinVST3_Editor& e) { return showMultiPage(e, MultiPages::kStackPage) != nullptr; }},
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
          slotName("Soft", 8), slotName("Legato", 9), slotName("User", 10)}},
        {"multi-browser", [](KestrinVST3_Editor& e) { return topTabShown(e, MasterPaneTab::kMultiBrowser); }},
    };
    return pages;
}

} // namespace

class EditorArtEditorTest : public InProcessEditorTest
{
};

TEST_F(EditorArtEditorTest, EveryPageShowsItsNamesBesideItsControlsAndNoImageNumber)
{
    const std::string folder = std::string(NIMBRA_BUILD_DIR) + "/editor-pages";
    std::filesystem::create_directories(folder);
    ASSERT_EQ(std::system("tesseract --version > /dev/null 2>&1"), 0) << "tesseract (tesseract-ocr) is needed";
    // One editor open a magnification, showing every page in turn.
    for (const char* scale : {"1.00", "1.20"})
    {
        setPreference("General", "Scale", scale, false);
        Vst3HostEditorWindow window(*context);
        KestrinVST3_Editor* editor = openEditor(window);
        ASSERT_NE(editor, nullptr) << "at magnification " << scale;
        for (const EditorPage& page : editorPages())
        {
            SCOPED_TRACE(std::string(page.name) + " at magnification " + scale);
            if (!page.show(*editor))
            {
                ADD_FAILURE() << "the page is not shown";
                continue;
            }
            editor->editorTick();
            editor->getFrame()->idle();
            const std::string name = std::string(page.name) + "-" + scale + ".png";
            ASSERT_GT(writeEditorPng(*editor, "editor-pages/" + name), 0);
            std::vector<ReadWord> words;
            ASSERT_TRUE(readWords(*editor, folder + "/" + name, words)) << "tesseract read nothing";
            EXPECT_EQ(imageNumbers(words), "") << "image numbers shown in place of pictures";

            std::vector<ShownControl> controls;
            collectControls(editor->getFrame(), controls);
            for (const ControlName& label : page.names)
            {
                CView* control = label.control(*editor);
                if (control == nullptr || !control->isVisible())
                {
                    ADD_FAILURE() << label.text << ": the control is not shown";
                    continue;
                }
                EXPECT_EQ(findName(words, label, control->getViewSize(), controls), "") << label.text;
            }
        }
        window.close();
    }
}

/** Shows every page a user reaches through the editor's tabs, and the pages inside them, in turn. */
void visitEveryPane(KestrinVST3_Editor& editor, const std::function<void(const std::string&)>& shown)
{
    for (const EditorPage& page : editorPages())
        if (page.show(editor)) shown(page.name);
        else ADD_FAILURE() << page.name << " is not shown";
    for (int page : {int(SynthEnginePane::kCustomPage), SynthEnginePane::kLayerAPage + 1})
        if (partOnePageShown(editor, page)) shown("part page " + std::to_string(page));
    if (layerAPageShown(editor, SynthVoicePane::kBrowserPage)) shown("layer browser");
    auto* part = dynamic_cast<KestrinEnginePane*>(editor.getMasterPane()->getPartPane(0));
    if (part != nullptr && part->getEffectsPages() != nullptr)
    {
        part->selectTab(SynthEnginePane::kEffectsPage, false);
        for (int rack = 0; rack <= SynthEnginePane::kCommonRackPage; ++rack)
        {
            part->getEffectsPages()->selectTab(rack, false);
            shown("effects rack " + std::to_string(rack));
        }
    }
    SynthVoicePane* layer = showLayerAPane(editor);
    if (layer == nullptr) return;
    for (int kind = 0; kind < 6; ++kind)
    {
        layer->selectTab(SynthVoicePane::kEnvelopePage, false);
        layer->getEnvelopePage()->selectTab(kind, false);
        shown("envelope page " + std::to_string(kind));
        layer->selectTab(SynthVoicePane::kEditPage, false);
        layer->getEnvelopeGroup()->selectTab(kind, false);
        shown("envelope group " + std::to_string(kind));
    }
    for (int lfo = 0; lfo < 8; ++lfo)
    {
        layer->getLfoGroup()->selectTab(lfo, false);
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
    std::vector<int> reported;
    visitEveryPane(*editor,
                   [&](const std::string& name)
                   {
                       editor->editorTick();
                       editor->getFrame()->idle();
                       editor->getFrame()->renderToImage();
                       // Name the first page that asks for each image the art lacks.
                       for (int id : GuiBitmapCache::instance().getMissingIds())
                           if (id != kGainTrack && std::find(reported.begin(), reported.end(), id) == reported.end())
                           {
                               reported.push_back(id);
                               missingOn += " " + std::to_string(id) + " (" + name + ")";
                           }
                   });
    EXPECT_EQ(missingOn, "") << "images the art lacks";
    window.close();
}
