// The custom page's pages (page bar, titles, "Add Page"), the routing clipboard's buttons and the marquee.

#include "gui/panes/custom/CustomPane.h"

#include "gui/panes/custom/CustomInspectorWidgets.h"
#include "gui/panes/custom/CustomRoutingArea.h"
#include "gui/panes/custom/CustomSettingsControls.h"
#include "gui/panes/common/PartPatchIndex.h"

#include "content/index/SimpleEntryDescriptor.h"
#include "content/index/SimpleProjectObjectIndex.h"
#include "foundation/XjString.h"
#include "foundation/XjStringList.h"
#include "dsp/FaderTaper.h"
#include "gui/browser/BrowserDetailsPane.h"
#include "gui/toolkit/controls/GOKickButton.h"
#include "gui/toolkit/menus/GOPopupMenu.h"
#include "gui/toolkit/controls/GORadioButtons.h"
#include "gui/toolkit/core/GOScroll.h"
#include "gui/toolkit/text/GOTextDisplay.h"
#include "gui/toolkit/text/GOTextEdit.h"
#include "gui/toolkit/text/GOTextList.h"
#include "gui/toolkit/core/WheelState.h"
#include "platform/gui/CButtonState.h"

#include <algorithm>
#include <cmath>

namespace
{
/** Page bar entries: width and pitch; the bar's row lies at the top of the page. */
constexpr int kBarEntryWidth = 70, kBarEntryPitch = 74, kBarY = CustomPane::kOriginY + 6;
/** The page tools' width: their names fit it whole. */
constexpr int kToolWidth = 86;
/** The octave parameters of layers A to D (part-local). */
constexpr int kLayerOctaveIds[4] = {19, 441, 863, 1285};
/** The page area the marquee may start in. */
const CRect kPageArea(CustomPane::kOriginX, CustomPane::kOriginY, CustomPane::kPageRight, 660);
} // namespace

// Stacks the tools in rows one kRowPitch apart from y down: copy, paste, Add Page, the page name
// and MLCC. The visible tools go on sidePage, while the hidden carriers go on the page itself. A
// carrier is a control without a face of its own: its tag names an engine parameter, and sending
// its change through GOPane::valueChanged passes the value on for that parameter.
void CustomPane::buildPageTools(int x, int y)
{
    const int pitch = CustomInspectorStyle::kRowPitch, height = CustomInspectorStyle::kRowHeight;
    copyButton = makeInspectorButton(x, y, kToolWidth, this, -1, false, "Copy targets");
    pasteButton = makeInspectorButton(x, y + pitch, kToolWidth, this, -1, false, "Paste targets");
    addPageButton = makeInspectorButton(x, y + 2 * pitch, kToolWidth, this, -1, false, "Add Page");
    mlccButton = makeInspectorButton(x, y + 4 * pitch, kToolWidth, this, -1, true, "MLCC");
    sidePage->addControl(mlccButton);
    pageNameField = new GOTextEdit(CRect(x, y + 3 * pitch, x + kToolWidth, y + 3 * pitch + height), this, -1, "<page name>",
                                   nullptr, 0, 1, nullptr);
    styleInspectorField(*pageNameField);
    // Carriers exist for layers B to D alone, as the Octave menu is itself tagged for layer A.
    // Hence the k + 1: carrier 0 takes partBase + 441. The array must not hold more than three
    // carriers, or the index would run past kLayerOctaveIds.
    for (size_t k = 0; k < octaveCarriers.size(); ++k)
    {
        octaveCarriers[k] = makeInspectorText(-1000, -1000, 1, 1, "", CustomInspectorStyle::kText);
        octaveCarriers[k]->setTag(partBase + kLayerOctaveIds[k + 1]);
        octaveCarriers[k]->setVisible(false);
        addControl(octaveCarriers[k]);
    }
    // The bend-range menus beside them, the velocity curve below.
    const SkinColour& on = skin.colours[kSkinOnColour];
    settingsControls = std::make_unique<CustomSettingsControls>(*this, engine, partBase, kOriginX + 220, kBarY + 40,
                                                                CColor(on.red, on.green, on.blue, on.alpha));
    builtInSettings = settingsControls->getPlacement();
    // The Gain menu has the tag -1 because its value is an entry index and no fader position. This
    // carrier has the gain's tag and takes the converted value in chooseGain.
    gainCarrier = makeInspectorText(-1000, -1000, 1, 1, "", CustomInspectorStyle::kText);
    gainCarrier->setTag(partBase + kPartGainId);
    gainCarrier->setVisible(false);
    for (CControl* c : {static_cast<CControl*>(copyButton), static_cast<CControl*>(pasteButton),
                        static_cast<CControl*>(addPageButton), static_cast<CControl*>(pageNameField)})
        sidePage->addControl(c);
    addControl(gainCarrier);
}

// Drops the Gain and Octave menus and makes them anew with the skin's stepper image and text
// colour. Nothing but the place is taken over from the old menus: the values are read from the
// engine again, and the visibility is worked out from the page shown.
void CustomPane::rebuildFrameMenus()
{
    using Settings = CustomSettingsControls;
    const SkinColour& base = skin.colours[kSkinBaseColour];
    Settings::MenuLook look;
    look.stepper = skin.frameImages[kSkinMenuStepper];
    look.text = CColor(base.red, base.green, base.blue, base.alpha);
    look.pages = pagesEnabled();
    const bool settingsShown = shownPageId == kSettingsPage && !mlccShown;
    // Each keeps the place its predecessor had (the layout moves them after a skin is read).
    auto cornerOf = [](const GOPopupMenuWithUpDownArrows* old, CPoint fallback) {
        return old != nullptr ? old->getViewSize().getTopLeft() : fallback;
    };
    // Both corners are read before either menu is dropped, since the old menus cannot be asked
    // afterwards. On the first build there is no old menu and the fixed places are used.
    const CPoint gainAt = cornerOf(gainMenu, CPoint(kOriginX + 20, kBarY + 40));
    const CPoint octaveAt = cornerOf(octaveMenu, CPoint(kOriginX + 120, kBarY + 40));
    Settings::dropFrameMenu(*this, gainMenu);
    Settings::dropFrameMenu(*this, octaveMenu);
    // The Gain menu: one entry per dB from -24 to +10; its changes go up through the gain's carrier.
    gainMenu = Settings::makeFrameMenu(*this, gainAt, -1, Settings::frameMenuWidth(look.pages, true), look);
    gainMenu->addDecibelEntries();
    // The entry index is the dB value plus 24: -24 dB is entry 0, 0 dB entry 24 and +10 dB entry
    // 34. A gain outside the menu's range shows the nearest end entry.
    gainMenu->setCurrentIndex(std::clamp(dbForFaderPosition(engine.getParameter(kPartGainId)) + 24, 0, 34), 0);
    gainMenu->setVisible(settingsShown);
    // The Octave menu carries layer A's octave; its changes go to the other three layers as well.
    octaveMenu = Settings::makeFrameMenu(*this, octaveAt, partBase + kLayerOctaveIds[0],
                                         Settings::frameMenuWidth(look.pages, true), look);
    for (const char* text : {"+2", "+1", "0", "-1", "-2"}) octaveMenu->addEntry(text);
    // Entry 2 is "0", the middle of the five; the engine's own value is set right after it.
    octaveMenu->setCurrentIndex(2, 0);
    octaveMenu->setValue(engine.getParameter(kLayerOctaveIds[0]));
    octaveMenu->setVisible(settingsShown);
    if (settingsControls != nullptr) settingsControls->setMenuLook(look);
}

//==============================================================================
int CustomPane::shownUserPage() const
{
    // The MLCC page goes before everything else, so shownPageId can stay as it is while MLCC is
    // on. Without pages there is just page 0. With pages, an id below kFirstUserPage gives -1,
    // meaning that no user page is shown.
    if (mlccShown) return CustomPageModel::kMlccPage;
    if (!pagesEnabled()) return 0;
    return shownPageId >= kFirstUserPage ? shownPageId - kFirstUserPage : -1;
}

// Shows a page and brings the bar, the Gain menu, the frame and the name field in line with it.
// shownPageId has to be set first, as the bar entry is derived from it.
void CustomPane::showPage(int pageId)
{
    shownPageId = std::clamp(pageId, int(kImagePage), int(kFirstUserPage) + CustomPageModel::kMaxBarPages);
    const int entry = barEntryOfPageId(shownPageId);
    // Lights the matching entry and puts out the others. A page without a bar entry gives -1,
    // which matches no index, so the whole bar goes dark.
    for (size_t e = 0; e < pageBar.size(); ++e)
    {
        pageBar[e]->setValue(int(e) == entry ? 1.0f : 0.0f);
        pageBar[e]->setDirty();
    }
    if (gainMenu != nullptr)
        gainMenu->setCurrentIndex(std::clamp(dbForFaderPosition(engine.getParameter(kPartGainId)) + 24, 0, 34), 0);
    showFramePages();
    // The name field takes the text of the lit entry. With no bar, or a page that has no entry, it
    // keeps the text it had.
    if (pageNameField != nullptr && entry >= 0 && entry < int(pageBar.size()))
        pageNameField->setText(pageBar[size_t(entry)]->getTextPointer());
    rebuildPage(false);
}

// The bar holds the user pages first, then Settings, then Info. With barPages at 3, the first user
// page is entry 0, Settings is 3 and Info is 4. The numbers of the last two move when a page is
// added, so an entry number holds only for the current bar.
int CustomPane::barEntryOfPageId(int pageId) const
{
    if (pageId == kSettingsPage) return barPages;
    if (pageId == kInfoPage) return barPages + 1;
    return pageId >= kFirstUserPage ? pageId - kFirstUserPage : -1;
}

// The inverse of barEntryOfPageId, and to be changed together with it: with barPages at 3, entry 2
// gives kFirstUserPage + 2 and entry 3 gives kSettingsPage.
int CustomPane::pageIdOfBarEntry(int entry) const
{
    if (entry == barPages) return kSettingsPage;
    if (entry == barPages + 1) return kInfoPage;
    return kFirstUserPage + entry;
}

void CustomPane::setMlcc(bool on)
{
    // Set before the calls below, because showPatchName and shownUserPage read it.
    mlccShown = on;
    if (mlccButton != nullptr) mlccButton->setValue(on ? 1.0f : 0.0f);
    for (GOTextDisplayOnOff* entry : pageBar) entry->setVisible(!on);
    if (imageInfoSettings != nullptr) imageInfoSettings->setVisible(!on);
    deselectAll();
    updateSecondBackground();
    showPatchName();
    // Off: back to page 0 (without pages, to what the three-way switch chooses).
    const int back = imageInfoSettings != nullptr ? int(std::lround(imageInfoSettings->getValue() * 2.0f)) : int(kFirstUserPage);
    // Turning MLCC on passes the current id, so shownPageId is kept and the page is merely built
    // again; shownUserPage then answers with the MLCC page.
    showPage(on ? shownPageId : back);
}

GOTextDisplayOnOff* CustomPane::getPageBarEntry(int e) const
{
    return e >= 0 && e < int(pageBar.size()) ? pageBar[size_t(e)] : nullptr;
}

void CustomPane::buildPageBar(int pageCount)
{
    for (GOTextDisplayOnOff* entry : pageBar) retire(entry);
    pageBar.clear();
    // Stored before the early return, so the count is right even when no bar is built.
    barPages = std::clamp(pageCount, 0, CustomPageModel::kMaxBarPages);
    if (!pagesEnabled() || closing) return;
    // Two more for Settings and Info. In the centring below, the 4 is the gap after the last entry
    // (74 - 70), which is not part of the bar: three user pages make 5 entries and a width of 5 *
    // 74 - 4 = 366.
    const int entries = barPages + 2;
    // Centred over the page area.
    int x = (int(kPageArea.left) + int(kPageArea.right)) / 2 - (entries * kBarEntryPitch - 4) / 2;
    for (int e = 0; e < entries; ++e, x += kBarEntryPitch)
    {
        // Settings and Info have title numbers of their own, apart from their places in the bar,
        // so their titles stay with them when the number of pages changes.
        const int title = e < barPages ? e : e == barPages ? CustomPageModel::kSettingsTitle : CustomPageModel::kInfoTitle;
        auto* entry = makeInspectorButton(x, kBarY, kBarEntryWidth, this, -1, true, model.titleText(title).c_str());
        entry->setVisible(!mlccShown);
        pageBar.push_back(entry);
        addControl(entry);
    }
    const int entry = barEntryOfPageId(shownPageId);
    // New entries have to be lit here, as adding a page does not go through showPage.
    for (size_t e = 0; e < pageBar.size(); ++e) pageBar[e]->setValue(int(e) == entry ? 1.0f : 0.0f);
}

// Only the bar is built again, with the count the model gives; the page shown stays the same.
void CustomPane::addPage()
{
    buildPageBar(model.pageCountForAddPage());
    setDirty();
}

void CustomPane::renameShownPage(const char* title)
{
    const int entry = barEntryOfPageId(shownPageId);
    // For an entry of -1 this k is meaningless, but the test below returns before k is used.
    const int k = entry < barPages ? entry : entry == barPages ? CustomPageModel::kSettingsTitle : CustomPageModel::kInfoTitle;
    if (entry < 0 || !model.setTitle(k, title)) return;
    if (GOTextDisplayOnOff* bar = getPageBarEntry(entry))
    {
        // The text is read back from the model, so the bar shows the title as stored and not as
        // typed.
        bar->setText(model.titleText(k).c_str());
        bar->setDirty();
    }
}

//==============================================================================
void CustomPane::copyTargets()
{
    if (model.copyTargets() == CustomPageModel::ClipboardResult::notOne) showNotice("Select exactly 1 control.");
}

// Pastes into the one selected control. A result without a notice of its own ends quietly, and the
// page is rebuilt only when the paste was done.
void CustomPane::pasteTargets(bool withLook)
{
    switch (model.pasteTargets(withLook))
    {
    case CustomPageModel::ClipboardResult::notOne: showNotice("Select exactly 1 control."); return;
    case CustomPageModel::ClipboardResult::kindsDiffer:
        showNotice("Cannot paste if control kind is different that source control kind");
        return;
    case CustomPageModel::ClipboardResult::done: break;
    default: return;
    }
    // Taken before the rebuild, so that the inspector can return to the same control afterwards.
    const int i = model.firstSelected();
    rebuildPage(true);
    showControlInInspector(i);
}

// Handles a change of one of the page's own tools and returns true; false leaves the control to
// the caller. The null test must come first: several tools may be null themselves, and a null
// control would then match one of them.
bool CustomPane::pageToolChanged(CControl* control)
{
    if (control == nullptr) return false;
    if (control == infoScrollBar)
    {
        float total = 0, visible = 0, position = 0;
        infoScrollBar->getScrollMetrics(total, visible, position);
        if (infoText->scrollToPixel(position)) infoText->setDirty();
        return true;
    }
    if (infoText != nullptr && control == infoText->getWheelSignal())
    {
        // A wheel turned towards the user moves down the Info text; its scroll bar follows.
        if (getWheelDirection() != 0)
            infoText->lineUp();
        else
            infoText->lineDown();
        infoText->setDirty();
        syncInfoScrollBar();
        return true;
    }
    if (control == pageNameField)
    {
        renameShownPage(pageNameField->getText());
        return true;
    }
    if (control == mlccButton)
    {
        // The click has already changed the button's value, so it is the wanted state.
        setMlcc(mlccButton->getValue() > 0.5f);
        return true;
    }
    if (control == octaveMenu)
    {
        // Layer A's octave goes up the chain as the menu's own value, then the same value for B, C and D.
        GOPane::valueChanged(nullptr, octaveMenu);
        for (CControl* carrier : octaveCarriers)
        {
            // The carriers differ in their tags alone, so one choice in the menu sends four
            // parameter changes. The call names GOPane to go straight to the base class and not
            // through an override here.
            carrier->setValue(octaveMenu->getValue());
            GOPane::valueChanged(nullptr, carrier);
        }
        return true;
    }
    if (control == imageInfoSettings)
    {
        deselectAll();
        // The switch's value times two, rounded, is the page id: 0, 0.5 and 1 give 0, 1 and 2.
        showPage(int(std::lround(imageInfoSettings->getValue() * 2.0f)));
        return true;
    }
    if (control == gainMenu)
    {
        chooseGain(gainMenu->getCurrentIndex());
        return true;
    }
    if (control != nullptr && control == settingsLinkArea)
    {
        if (control->getValue() > 0.5f && arpOffPage) openLearnMore();
        return true;
    }
    const bool pressed = control->getValue() > 0.5f;
    if (control == copyButton || control == pasteButton || control == addPageButton || control == learnMoreButton ||
        control == legalInfoButton || control == helpButton)
    {
        // The buttons act when their value goes up. The change back to zero does nothing, yet
        // still counts as handled.
        if (pressed)
        {
            // For the paste button, any modifier key held at the press makes the paste include the
            // look.
            if (control == learnMoreButton) openLearnMore();
            else if (control == legalInfoButton) openLegalInfo();
            else if (control == helpButton) openHelp();
            else if (control == copyButton) copyTargets();
            else if (control == pasteButton) pasteTargets(pasteButton->lastPressModifiers != 0);
            else addPage();
        }
        return true;
    }
    const auto it = std::find(pageBar.begin(), pageBar.end(), control);
    if (it == pageBar.end()) return false;
    // A radio group: the chosen entry stays lit, whatever the click did to it.
    deselectAll();
    showPage(pageIdOfBarEntry(int(it - pageBar.begin())));
    return true;
}

// The source is handed on and not kept here, so this has an effect only after buildPageTools has
// made settingsControls.
void CustomPane::setPatchLockFlags(std::function<uint32_t*()> source)
{
    if (settingsControls != nullptr) settingsControls->setLockFlagsSource(std::move(source));
}

// Takes a menu entry, not a dB value: entry 30 is +6 dB, which goes up as a fader position.
// Entries outside 0 to 34 are held to the ends.
void CustomPane::chooseGain(int entry)
{
    if (gainCarrier == nullptr) return;
    gainCarrier->setValue(faderPositionForDb(std::clamp(entry, 0, 34) - 24));
    GOPane::valueChanged(nullptr, gainCarrier);
    if (gainMenu != nullptr) gainMenu->setCurrentIndex(std::clamp(entry, 0, 34), 0);
}

//==============================================================================
std::string CustomPane::patchWebSite()
{
    // A lookup function, when set, replaces the patch index altogether; an empty answer from it is
    // not followed by a search there.
    return patchUrlLookup ? patchUrlLookup() : patchEntryAttribute("URL");
}

std::string CustomPane::patchEntryAttribute(const char* attribute)
{
    // The attribute of the patch's entry in the product's patch index.
    const std::shared_ptr<SimpleProjectObjectIndex> index = PartPatchIndex::find();
    if (index == nullptr) return {};
    SimpleEntryDescriptor entry;
    XjString name, library;
    engine.getSourcePatchName(name);
    engine.getPatchLibraryName(library);
    // Without a patch name there is no entry to ask for. Each way this method can fail gives an
    // empty string, which openLearnMore takes as having no address.
    if (name.getLength() == 0) return {};
    entry.name = name;
    entry.library = library;
    XjStringList values;
    if (!index->getEntryAttributeValues(entry, attribute, values) || values.count == 0 || values.stringAt(0) == nullptr)
        return {};
    const char* text = values.stringAt(0)->getText();
    // A std::string must not be made from a null pointer. The returned string is a copy, so it
    // outlives values, which the text belongs to.
    return text != nullptr ? text : "";
}

bool CustomPane::openLearnMore()
{
    // Only an http or https address is opened, with xdg-open given it as one argument.
    const std::string url = patchWebSite();
    return !url.empty() && openWebSiteUrl(url.c_str());
}

//==============================================================================
bool CustomPane::startMarquee(const CPoint& where, const CButtonState& buttons)
{
    // Returning false starts nothing and leaves the press to the caller.
    if (model.isLocked() || !kPageArea.pointInside(where)) return false;
    marqueeArmed = true;
    marqueeAdds = (buttons & kShift) != 0;
    marqueeStart = where;
    // Each drag step starts from this saved selection and not from the last step's result, so
    // controls the marquee has left again are not kept by mistake.
    marqueeBefore = model.getSelection();
    // Applied at once with a rectangle of no size, so a press without any movement already has its
    // effect on the selection.
    dragMarquee(where);
    return true;
}

void CustomPane::dragMarquee(const CPoint& where)
{
    // The corners are sorted, so the drag may go any way: from (300, 200) to (250, 260) the area
    // runs from 250 to 300 across and from 200 to 260 down.
    CRect area(std::min(marqueeStart.x, where.x), std::min(marqueeStart.y, where.y), std::max(marqueeStart.x, where.x),
               std::max(marqueeStart.y, where.y));
    // Only the shown page's controls have widgets: the others cannot be caught.
    std::set<int> inside;
    for (int i = 0; i < CustomPageModel::kSlotCount; ++i)
    {
        if (controlWidget(i) == nullptr) continue;
        const CRect box = controlArea(i);
        // Overlapping is enough, a control need not lie wholly inside. Shared edges count too,
        // which lets a marquee of no size catch the control under the pointer.
        if (box.left <= area.right && area.left <= box.right && box.top <= area.bottom && area.top <= box.bottom)
            inside.insert(i);
    }
    model.selectMarquee(inside, marqueeAdds, marqueeBefore);
    setDirty();
}
