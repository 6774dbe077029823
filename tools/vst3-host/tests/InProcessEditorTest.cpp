/*
 * Drives the in-process editor for tests, partly as a user would and partly by switching panes
 * directly. The mouse helpers turn a control's content rectangle into a window point with
 * inWindow() and inject events into the frame there. The page helpers mostly start at top tab 0
 * and part pane 0, select a page and return its pane, or null when the cast to the expected type
 * fails. Their selections persist in the editor, so each helper sets the tabs it depends on again.
 */
#include "tools/vst3-host/tests/InProcessEditorTest.h"

#include "tools/vst3-host/tests/PopupMenuUser.h"

#include "foundation/XjString.h"
#include "gui/panes/effects/EffectsRackPane.h"
#include "gui/panes/master/KestrinMasterPane.h"
#include "gui/panes/common/MasterPaneTab.h"
#include "gui/panes/master/MasterTabBar.h"
#include "gui/panes/master/MultiPages.h"
#include "gui/panes/common/ParameterContextMenu.h"
#include "gui/panes/part/PartMainPage.h"
#include "gui/panes/part/SynthEnginePane.h"
#include "gui/panes/layer/SynthVoicePane.h"
#include "gui/toolkit/controls/GORadioButtons.h"
#include "gui/toolkit/panes/TabbedPane.h"
#include "platform/gui/CDrawContext.h"

#include <cairo.h>

#include <filesystem>
#include <fstream>

XvfbDisplay& sharedDisplay()
{
    static XvfbDisplay display(1920, 1080);
    return display;
}

std::string ownLibraryRecord()
{
    XjString folder;
    KestrinEngine::getProductDataFolder(folder);
    return std::string(folder.getText()) + "/Settings Library/Patches/Factory/Nimbra/prop.xml";
}

void installOwnLibrary(int major, int minor, int patch)
{
    const std::string path = ownLibraryRecord();
    // Opening a file for writing creates no folders, so the path has to exist first.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // Truncating replaces an earlier record whole, so a second call with another version leaves
    // just that version.
    std::ofstream out(path, std::ios::trunc);
    out << "<?xml version=\"1.0\" ?>\n<zuvazaz instr=\"Nimbra\" minInstrMajorVers=\"" << major
        << "\" minInstrMinorVers=\"" << minor << "\" minInstrSubminorVers=\"" << patch << "\" vers=\"2.8.7\">\n"
        << "</zuvazaz>\n";
}

CRect inWindow(KestrinVST3_Editor& editor, const CRect& content)
{
    return editor.getFrame()->contentToWindow(content);
}

/** A click in the window on cell n of the Main page's switch between the patch panel and the layer overview. */
void clickMainPageSwitch(KestrinVST3_Editor& editor, PerPartMainPane& main, int n)
{
    // Cells are counted from 0 and share one width: cell 1 runs from one width to two widths right
    // of the bar's left edge, and the click lands at one and a half.
    const CRect bar = main.getInfoLayerSwitch()->getBar()->getViewSize();
    const CPoint at = inWindow(editor, CRect(bar.left + PerPartMainPane::kSwitchCellWidth * n, bar.top,
                                             bar.left + PerPartMainPane::kSwitchCellWidth * (n + 1), bar.bottom))
                          .getCenter();
    editor.getFrame()->injectMouseDown(at, kLButton);
    editor.getFrame()->injectMouseUp(at, kLButton);
    editor.getFrame()->idle();
}

void turnWithWheel(KestrinVST3_Editor& editor, CControl* control, float distance, int steps)
{
    // The point is taken once, before the first notch, so all steps go to the same place. No idle
    // follows here, unlike in the click helpers.
    const CPoint at = inWindow(editor, control->getViewSize()).getCenter();
    for (int i = 0; i < steps; ++i) editor.getFrame()->injectWheel(at, distance);
}

void clickOn(KestrinVST3_Editor& editor, CControl* control)
{
    const CPoint at = inWindow(editor, control->getViewSize()).getCenter();
    editor.getFrame()->injectMouseDown(at, kLButton);
    editor.getFrame()->injectMouseUp(at, kLButton);
    editor.getFrame()->idle();
}

int writeEditorPng(KestrinVST3_Editor& editor, const std::string& name)
{
    const std::string path = std::string(NIMBRA_BUILD_DIR) + "/" + name;
    // Removing the old image first keeps a PNG from an earlier run from being read back as this
    // one's.
    std::filesystem::remove(path);
    auto image = editor.getFrame()->renderToImage();
    if (image == nullptr || !image->savePng(path)) return 0;
    cairo_surface_t* read = cairo_image_surface_create_from_png(path.c_str());
    // Cairo hands back an error surface rather than null for an unreadable file, so the status
    // decides; a width of 0 means failure, as it does when rendering or saving fails.
    const int width = cairo_surface_status(read) == CAIRO_STATUS_SUCCESS ? cairo_image_surface_get_width(read) : 0;
    cairo_surface_destroy(read);
    return width;
}

bool chooseParameterMenuEntry(KestrinVST3_Editor& editor, unsigned long window, CControl* control, int entry,
                              int submenuItem)
{
    ParameterContextMenu* menu = editor.getMasterPane()->getParameterMenu();
    // The menu is prepared for this control first, because the enabled entries and the current
    // entry read below determine the key presses.
    menu->prepare(control);
    if (!menu->isEntryEnabled(entry)) return false; // the popup would stay open
    // The popup starts on the menu's current entry (none at first) and steps over what cannot be chosen.
    const CMenuItem* current = menu->getMenu()->getCurrent();
    // With no selectable current entry the start is -1, one step above the first entry.
    const int start = current != nullptr && current->isSelectable() ? menu->getMenu()->getCurrentIndex() : -1;
    std::vector<PopupMenuUser::Key> keys;
    // At most one of the two loops adds keys. From -1 to entry 3 with entry 1 disabled, i takes 0,
    // 1, 2 and 3 and three downs are added; from 4 to entry 2 with both 3 and 2 enabled, the
    // second loop adds two ups. When the start is the entry itself, neither adds a key.
    for (int i = start + 1; i <= entry; ++i)
        if (menu->isEntryEnabled(i)) keys.push_back(PopupMenuUser::Key::down);
    for (int i = start - 1; i >= entry; --i)
        if (menu->isEntryEnabled(i)) keys.push_back(PopupMenuUser::Key::up);
    // A submenu opens to the right with nothing marked: the first step down marks its first item.
    if (submenuItem >= 0)
    {
        keys.push_back(PopupMenuUser::Key::right);
        // Item 0 therefore takes one step down and item 2 takes three. This count includes each
        // position, with no test for disabled items as in the loops above.
        keys.insert(keys.end(), size_t(submenuItem + 1), PopupMenuUser::Key::down);
    }
    keys.push_back(PopupMenuUser::Key::enter);
    // The key sequence is complete and handed over before the right press that opens the popup;
    // the result is collected after it.
    PopupMenuUser user(sharedDisplay().getName(), window, keys);
    editor.getFrame()->injectMouseDown(inWindow(editor, control->getViewSize()).getCenter(), kRButton);
    return user.finish();
}

KestrinEnginePane* showPartOnePage(KestrinVST3_Editor& editor, int page)
{
    KestrinMasterPane* top = editor.getMasterPane();
    top->selectTab(0);
    auto* part = dynamic_cast<KestrinEnginePane*>(top->getPartPane(0));
    if (part == nullptr) return nullptr;
    // The top tab and the part come before the page, and the controls are refreshed and the frame
    // idled before the pane is handed out, so callers get it after the switch has been processed.
    part->selectTab(page, false);
    editor.refreshPaneControls(part);
    editor.getFrame()->idle();
    return part;
}

SynthVoicePane* showLayerAPane(KestrinVST3_Editor& editor)
{
    KestrinEnginePane* part = showPartOnePage(editor, SynthEnginePane::kLayerAPage);
    // A missing part pane and a page of another type both end as null, so callers need a single
    // check.
    return part != nullptr ? dynamic_cast<SynthVoicePane*>(part->getPage(SynthEnginePane::kLayerAPage)) : nullptr;
}

bool partOnePageShown(KestrinVST3_Editor& editor, int page)
{
    KestrinEnginePane* part = showPartOnePage(editor, page);
    // The index is read back after the selection, so a page that was not taken up gives false.
    return part != nullptr && part->getCurrentIndex() == page;
}

bool layerAPageShown(KestrinVST3_Editor& editor, int page, int zoom)
{
    SynthVoicePane* layer = showLayerAPane(editor);
    if (layer == nullptr) return false;
    layer->selectTab(page, false);
    // A negative zoom leaves the zoom bar where it was. The result below covers the layer's page,
    // not the zoom position.
    if (zoom >= 0) layer->getZoomBar()->selectTab(zoom, false);
    return layer->getCurrentIndex() == page;
}

bool topTabShown(KestrinVST3_Editor& editor, int tab)
{
    editor.getMasterPane()->selectTab(tab);
    return editor.getMasterPane()->getCurrentTab() == tab;
}

MultiPages* showMultiPage(KestrinVST3_Editor& editor, int page)
{
    auto click = [&editor](const CRect& content)
    {
        const CPoint at = inWindow(editor, content).getCenter();
        editor.getFrame()->injectMouseDown(at, kLButton);
        editor.getFrame()->injectMouseUp(at, kLButton);
        editor.getFrame()->idle();
    };
    KestrinMasterPane* top = editor.getMasterPane();
    // The tab is clicked before the bar's rectangle is read, since the second click needs the
    // Multi page showing.
    click(top->getTabBar()->buttonRect(MasterPaneTab::kMulti));
    auto* multi = dynamic_cast<MultiPages*>(top->getTabs()->getPage(MasterPaneTab::kMulti));
    if (multi == nullptr) return nullptr;
    const CRect bar = multi->getBar()->getViewSize();
    // The division is done in double so that fractions of a pixel do not add up across the bar:
    // 100 pixels over 3 cells would put cell 2 at 66.7, not at 66.
    const double cell = bar.getWidth() / double(int(MultiPages::kPageCount));
    click(CRect(bar.left + cell * page, bar.top, bar.left + cell * (page + 1), bar.bottom));
    // Reading the index back shows whether the click reached the right button; otherwise the
    // caller gets null.
    return multi->getCurrentIndex() == page ? multi : nullptr;
}

EffectsRackPane* showCommonRack(KestrinVST3_Editor& editor)
{
    KestrinMasterPane* top = editor.getMasterPane();
    top->selectTab(0);
    auto* pane = dynamic_cast<KestrinEnginePane*>(top->getPartPane(0));
    // The effects pages are checked along with the pane, as the nested selection below goes
    // through them.
    if (pane == nullptr || pane->getEffectsPages() == nullptr) return nullptr;
    // Two levels are switched, the part's effects page and then the common rack inside it, before
    // one refresh and idle serve both.
    pane->selectTab(SynthEnginePane::kEffectsPage, false);
    pane->getEffectsPages()->selectTab(SynthEnginePane::kCommonRackPage, false);
    editor.refreshPaneControls(pane);
    editor.getFrame()->idle();
    return dynamic_cast<EffectsRackPane*>(pane->getEffectsPages()->getPage(SynthEnginePane::kCommonRackPage));
}
