// The custom page's Info page (the patch's name and description, "Legal Info"), the frame's "Help" button
// and, for skins without pages, the three-way switch among the patch image, the Info and Settings pages.

#include "gui/panes/custom/CustomPane.h"

#include "gui/toolkit/core/GOScroll.h"
#include "gui/toolkit/menus/ScaleMenu.h"

#include "gui/panes/custom/CustomInspectorWidgets.h"
#include "gui/panes/common/LayerPageArt.h"
#include "gui/panes/common/PartPatchIndex.h"

#include "content/index/SimpleEntryDescriptor.h"
#include "content/index/SimpleProjectObjectIndex.h"
#include "engine/part/SynthEngine.h"

#include "foundation/TextHelpers.h"
#include "foundation/XjString.h"
#include "gui/toolkit/core/GOCanvas.h"
#include "gui/toolkit/images/GOCanvasWithBitmapFromDiskFile.h"
#include "gui/toolkit/controls/GOKickButton.h"
#include "gui/toolkit/controls/GOOnOffButton.h"
#include "gui/toolkit/menus/GOPopupMenu.h"
#include "gui/toolkit/controls/GOPopupMenuWithUpDownArrows.h"
#include "gui/toolkit/controls/GORadioButtons.h"
#include "gui/toolkit/text/GOTextDisplay.h"
#include "gui/toolkit/text/GOTextList.h"
#include "platform/gui/CBitmap.h"
#include "platform/gui/CFontDesc.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <system_error>
#include <vector>

namespace
{
/** The page's own layout: the Info page's name line, text and buttons, the part image, the Settings row. */
constexpr int kInfoLeft = CustomPane::kOriginX + 20, kInfoNameTop = CustomPane::kOriginY + 96;
constexpr int kInfoTextTop = kInfoNameTop + 22, kInfoButtonTop = CustomPane::kOriginY + 67;
constexpr int kLearnMoreTop = CustomPane::kOriginY + 46, kFrameButtonWidth = 90;
constexpr int kImageLeft = kInfoLeft, kImageTop = CustomPane::kOriginY + 235;
constexpr int kGainLeft = CustomPane::kOriginX + 20, kOctaveLeft = CustomPane::kOriginX + 120;
constexpr int kSettingsRowTop = CustomPane::kOriginY + 46;
/** The three-way switch: its cells and its place before the skin's offsets. */
constexpr int kSwitchCell = 60, kSwitchHeight = 18;
constexpr int kSwitchLeft = CustomPane::kOriginX + 344, kSwitchTop = CustomPane::kOriginY + 295;
/** The Help button in the page's own layout; none while the skin's X is this. */
constexpr int kHelpLeft = CustomPane::kPageRight - 55, kHelpTop = CustomPane::kOriginY + 5, kNoHelp = -999;
/** The page area, left of the inspector: no frame widget leaves it. */
constexpr double kPageLeft = CustomPane::kOriginX, kPageTop = CustomPane::kOriginY;
constexpr double kPageRight = CustomPane::kPageRight, kPageBottom = 660;
/** The least room between two Settings page widgets that had to be moved apart. */
constexpr double kSettingsGap = 2;

/** A corner that keeps a width x height rectangle inside the page area (its top left corner first). */
CPoint keptInPage(double x, double y, double width, double height)
{
    return CPoint(std::max(kPageLeft, std::min(x, kPageRight - width)), std::max(kPageTop, std::min(y, kPageBottom - height)));
}

/** Moves control, keeping its size, to (x, y) or as near as the page area allows. */
void placeInPage(CControl* control, double x, double y)
{
    if (control == nullptr) return;
    const CRect box = control->getViewSize();
    const CPoint at = keptInPage(x, y, box.getWidth(), box.getHeight());
    control->setViewSize(CRect(at.x, at.y, at.x + box.getWidth(), at.y + box.getHeight()), false);
    control->setMouseableArea(control->getViewSize());
}

/** The rectangle control takes: a menu's with its arrows. */
CRect areaOf(CControl* control)
{
    if (auto* menu = dynamic_cast<GOPopupMenuWithUpDownArrows*>(control)) return menu->getArea();
    return control->getViewSize();
}

/** The velocity view with its lock where settings put them: the two keep their places to each other. */
CRect velocityArea(const CustomSettingsControls& sc, const CustomSettingsControls::Placement& settings)
{
    const CPoint viewFrom = sc.getPlacement().view;
    CRect area = sc.viewArea();
    area.offset(settings.view.x - viewFrom.x, settings.view.y - viewFrom.y);
    if (const CControl* lock = sc.getVelocityLock())
    {
        CRect l = lock->getViewSize();
        l.offset(settings.lock.x - l.left, settings.lock.y - l.top);
        area.unite(l);
    }
    return area;
}

/** Moves menu and its arrows to (x, y), or as near as the page area allows for both. */
void placeMenuInPage(GOPopupMenuWithUpDownArrows* menu, double x, double y)
{
    if (menu == nullptr) return;
    const CRect area = menu->getArea(), box = menu->getViewSize();
    const CPoint at = keptInPage(x + area.left - box.left, y + area.top - box.top, area.getWidth(), area.getHeight());
    CustomSettingsControls::moveFrameMenu(menu, CPoint(at.x + box.left - area.left, at.y + box.top - area.top));
}

/** Sets control's rectangle: width x height (bounded by the page area) at (x, y), kept inside the page area. */
void sizeInPage(CControl* control, double x, double y, double width, double height)
{
    if (control == nullptr) return;
    width = std::clamp(width, 1.0, kPageRight - kPageLeft);
    height = std::clamp(height, 1.0, kPageBottom - kPageTop);
    const CPoint at = keptInPage(x, y, width, height);
    control->setViewSize(CRect(at.x, at.y, at.x + width, at.y + height), false);
    control->setMouseableArea(control->getViewSize());
}

std::string textOf(const XjString& text)
{
    return text.getText() != nullptr ? text.getText() : "";
}

/** The engine's data folder without its closing slash; "" when none. */
std::string dataFolderOf(XjEngine& engine)
{
    XjString folder;
    engine.getDataFolder(folder);
    std::string text = textOf(folder);
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}
} // namespace

void CustomPane::buildInfoPage()
{
    infoPatchName = makeInspectorText(kInfoLeft, kInfoNameTop, 400, 18, "", CustomInspectorStyle::kText);
    infoText = new GOTextList(kInfoLeft, kInfoTextTop, this, -1, nullptr, 400, 100, 12, 0, 0, false, 0,
                              CFontDesc("ArialMT", 12), 16, false, 4);
    infoText->textColour = CustomInspectorStyle::kText;
    infoScrollBar = new GOScroll(kInfoLeft + 400, kInfoTextTop, this, 0, 0, 100, true, 0, 0, 0);
    infoText->setScrollBarUpdater([this] { syncInfoScrollBar(); });
    // The patch's picture, with the product's default part picture until one is shown; clicks go through it.
    XjString images;
    engine.getImagesFolder(images);
    const std::string defaultPicture =
        images.getLength() > 0 ? (std::filesystem::path(images.getText()) / "default part image.jpg").string() : std::string();
    partImage = new GOCanvasWithBitmapFromDiskFile(
        CRect(kImageLeft, kImageTop, kImageLeft + layout.imageWidth, kImageTop + layout.imageHeight), true, false, false,
        defaultPicture.empty() ? nullptr : defaultPicture.c_str(), nullptr, nullptr, nullptr, nullptr, false);
    partImage->setMouseEnabled(false);
    for (CControl* c : {static_cast<CControl*>(infoPatchName), static_cast<CControl*>(infoText),
                        static_cast<CControl*>(infoScrollBar), static_cast<CControl*>(partImage)})
    {
        c->setVisible(false);
        addControl(c);
    }
    switchImage = makeLayerPageBar(kSwitchCell, kSwitchHeight, {"Image", "Info", "Settings"});
}

void CustomPane::rebuildFrameButtons()
{
    struct Button
    {
        CControl*& control;
        int image;
        const char* text;
    };
    for (const Button& b : {Button{learnMoreButton, kSkinLearnMoreButton, "Learn More"},
                            Button{legalInfoButton, kSkinLegalInfoButton, "Legal Info"},
                            Button{helpButton, kSkinHelpButton, "Help"}})
    {
        // The old button may be the one whose press is being handled: it is retired, not deleted.
        const CPoint at = b.control != nullptr ? b.control->getViewSize().getTopLeft() : CPoint(kHelpLeft, kHelpTop);
        retire(b.control);
        if (CBitmap* image = skin.frameImages[b.image])
            b.control = new GOKickButton(int(at.x), int(at.y), this, -1, image, false);
        else
            b.control = makeInspectorButton(int(at.x), int(at.y), kFrameButtonWidth, this, -1, false, b.text);
        b.control->setVisible(false);
        addControl(b.control);
    }
}

void CustomPane::layoutFramePages()
{
    if (closing) return;
    rebuildFrameButtons();
    const SkinPoint* at = skin.positions;
    const SkinPoint iis = at[kSkinImageInfoSettings], info = at[kSkinInfo];
    const double textWidth = std::clamp(skin.infoTextWidth, 40.0, kPageRight - kPageLeft);
    const double textHeight = std::clamp(skin.infoTextHeight, 20.0, 600.0);
    CustomSettingsControls::Placement settings = builtInSettings;
    if (framePlacedBySkin)
    {
        // The skin file's positions: each widget's own offset, the area's ("ImageInfoSettings") and, on the Info
        // page, the Info page's.
        const double ox = kOriginX + iis.x, oy = kOriginY + iis.y;
        const double ix = ox + info.x, iy = oy + info.y;
        sizeInPage(infoText, ix + 235, iy + 183, textWidth, textHeight);
        const CRect text = infoText->getViewSize();
        placeInPage(infoPatchName, text.left, text.top - 22);
        placeInPage(learnMoreButton, ix + 715 + at[kSkinLearnMore].x, iy + 221 + at[kSkinLearnMore].y);
        placeInPage(legalInfoButton, ix + 715 + at[kSkinLegalInfo].x, iy + 221 + at[kSkinLegalInfo].y);
        placeInPage(helpButton, kOriginX + 847 + at[kSkinHelp].x, kOriginY + 5 + at[kSkinHelp].y);
        sizeInPage(partImage, ox + 287 + at[kSkinImage].x, oy + 170 + at[kSkinImage].y, skin.imageWidth, skin.imageHeight);
        placeMenuInPage(gainMenu, ox + at[kSkinGain].x, oy + 30 + at[kSkinGain].y);
        placeMenuInPage(octaveMenu, ox + 236 + at[kSkinOctave].x, oy + 247 + at[kSkinOctave].y);
        const SkinPoint up = at[kSkinBendUp], down = at[kSkinBendDown], curve = at[kSkinVelCurve];
        settings.bendUp = CPoint(ox + 386 + up.x, oy + 216 + up.y);
        settings.bendDown = CPoint(ox + 386 + down.x, oy + 247 + down.y);
        settings.view = CPoint(ox + 500 + curve.x, oy + 230 + curve.y);
        settings.lock = CPoint(ox + 669 + curve.x, oy + 207 + curve.y);
        const SkinPoint voice = at[kSkinVoice], arp = at[kSkinArp], solo = at[kSkinSolo], glide = at[kSkinGlide];
        settings.polyphony = CPoint(ox + 236 + voice.x, oy + 216 + voice.y);
        settings.switches[CustomSettingsControls::kArpSwitch] = CPoint(ox + 630 + arp.x, oy + 210 + arp.y);
        settings.switches[CustomSettingsControls::kSoloSwitch] = CPoint(ox + 476 + solo.x, oy + 210 + solo.y);
        settings.switches[CustomSettingsControls::kGlideSwitch] = CPoint(ox + 553 + glide.x, oy + 210 + glide.y);
        settings.thinning = CPoint(ox + at[kSkinThinning].x, oy + 30 + at[kSkinThinning].y);
        settings.scale = CPoint(ox + 552 + at[kSkinScale].x, oy + 250 + at[kSkinScale].y);
    }
    else
    {
        sizeInPage(infoText, kInfoLeft, kInfoTextTop, textWidth, textHeight);
        placeInPage(infoPatchName, kInfoLeft, kInfoNameTop);
        placeInPage(learnMoreButton, kInfoLeft, kLearnMoreTop);
        placeInPage(legalInfoButton, kInfoLeft, kInfoButtonTop);
        placeInPage(helpButton, kHelpLeft, kHelpTop);
        sizeInPage(partImage, kImageLeft, kImageTop, skin.imageWidth, skin.imageHeight);
        placeMenuInPage(gainMenu, kGainLeft, kSettingsRowTop);
        placeMenuInPage(octaveMenu, kOctaveLeft, kSettingsRowTop);
    }
    // The Info text's scroll bar at its right, inside the page: the skin's images when it has the top one.
    if (infoScrollBar != nullptr)
    {
        infoScrollBar->setThumbBitmaps(skin.frameImages[kSkinScrollBarTop], skin.frameImages[kSkinScrollBarMiddle],
                                       skin.frameImages[kSkinScrollBarBottom]);
        const CRect text = infoText->getViewSize();
        const double width = std::min(infoScrollBar->getViewSize().getWidth(), 40.0);
        const double left = std::min(double(text.right), kPageRight - width);
        const CRect bar(left, text.top, left + width, text.bottom);
        infoScrollBar->setViewSize(bar, false);
        infoScrollBar->setMouseableArea(bar);
        syncInfoScrollBar();
    }
    if (settingsControls != nullptr)
    {
        // The menus stay in the page area, and so does the whole velocity view with its lock, which keeps its
        // place beside the view's gain slider.
        using Switch = CustomSettingsControls::Switch;
        CustomSettingsControls& sc = *settingsControls;
        const std::pair<CPoint*, CControl*> corners[] = {
            {&settings.bendUp, sc.getBendUpMenu()},
            {&settings.bendDown, sc.getBendDownMenu()},
            {&settings.polyphony, sc.getPolyphonyMenu()},
            {&settings.switches[Switch::kArpSwitch], sc.getSwitch(Switch::kArpSwitch)},
            {&settings.switches[Switch::kSoloSwitch], sc.getSwitch(Switch::kSoloSwitch)},
            {&settings.switches[Switch::kGlideSwitch], sc.getSwitch(Switch::kGlideSwitch)},
            {&settings.thinning, sc.getThinningButton()},
            {&settings.scale, sc.getScaleMenu()}};
        for (const auto& [corner, control] : corners)
            if (control != nullptr)
                *corner = keptInPage(corner->x, corner->y, areaOf(control).getWidth(), areaOf(control).getHeight());
        const CRect area = velocityArea(sc, settings);
        const CPoint kept = keptInPage(area.left, area.top, area.getWidth(), area.getHeight());
        const double dx = kept.x - area.left, dy = kept.y - area.top;
        settings.view = CPoint(settings.view.x + dx, settings.view.y + dy);
        settings.lock = CPoint(settings.lock.x + dx, settings.lock.y + dy);
        keepSettingsApart(settings);
        settingsControls->place(settings);
        settingsControls->showCaptions(!framePlacedBySkin);
    }
    rebuildFrameArt();
    if (helpButton != nullptr) helpButton->setVisible(std::lround(at[kSkinHelp].x) != kNoHelp);
    // The picture's size variant follows the part image's size; with pages it is the second background too.
    showPatchPicture();
    updateSecondBackground();

    // Without pages the switch chooses among the image, Info and Settings; a new one keeps the old one's value.
    const float value = imageInfoSettings != nullptr ? imageInfoSettings->getValue() : 0.0f;
    retire(imageInfoSettings);
    imageInfoSettings = nullptr;
    // With pages the bar has no entry for the image: its first page stands in.
    if (pagesEnabled() && shownPageId == kImagePage) shownPageId = kFirstUserPage;
    if (pagesEnabled()) return;
    const SkinPoint tab = at[kSkinTabButton];
    CBitmap* image = skin.frameImages[kSkinTabSwitch] != nullptr ? skin.frameImages[kSkinTabSwitch] : switchImage;
    imageInfoSettings = new GORadioButtonBar(0, 0, 3, image, this, -1, nullptr, 1, false, false);
    placeInPage(imageInfoSettings, kSwitchLeft + iis.x + tab.x, kSwitchTop + iis.y + tab.y);
    imageInfoSettings->setValue(value);
    imageInfoSettings->setVisible(!mlccShown);
    addControl(imageInfoSettings);
    shownPageId = int(std::floor(value * 2.0f + 0.5f));
}

void CustomPane::keepSettingsApart(CustomSettingsControls::Placement& settings)
{
    // A skin without positions puts the velocity view over the bend and scale menus: each widget the skin does
    // not place moves clear of those it places and of those before it (the view with its lock first, then the
    // switches, the menus, thinning and the scale menu).
    using Switch = CustomSettingsControls::Switch;
    CustomSettingsControls& sc = *settingsControls;
    struct Item
    {
        CRect box;
        bool given;
        std::function<void(double dx, double dy)> move;
    };
    std::vector<Item> items;
    auto given = [this](SkinPosition p) { return framePlacedBySkin && skin.positionGiven[p]; };
    auto movesCorner = [](CPoint* corner) {
        return [corner](double dx, double dy) { *corner = CPoint(corner->x + dx, corner->y + dy); };
    };
    auto addCorner = [&](CPoint* corner, CControl* control, CRect area, SkinPosition p) {
        const CRect now = control->getViewSize();
        area.offset(corner->x - now.left, corner->y - now.top);
        items.push_back({area, given(p), movesCorner(corner)});
    };
    // The view and its lock move as one.
    items.push_back({velocityArea(sc, settings), given(kSkinVelCurve), [&settings](double dx, double dy) {
                         settings.view = CPoint(settings.view.x + dx, settings.view.y + dy);
                         settings.lock = CPoint(settings.lock.x + dx, settings.lock.y + dy);
                     }});
    const SkinPosition switchPositions[CustomSettingsControls::kSwitchCount] = {kSkinArp, kSkinSolo, kSkinGlide};
    for (int s = 0; s < CustomSettingsControls::kSwitchCount; ++s)
        if (CControl* c = sc.getSwitch(Switch(s))) addCorner(&settings.switches[s], c, c->getViewSize(), switchPositions[s]);
    if (CControl* c = sc.getPolyphonyMenu()) addCorner(&settings.polyphony, c, areaOf(c), kSkinVoice);
    for (const auto& [menu, p] : {std::pair{octaveMenu, kSkinOctave}, std::pair{gainMenu, kSkinGain}})
        if (menu != nullptr)
            items.push_back({menu->getArea(), given(p), [menu = menu](double dx, double dy) {
                                 const CRect box = menu->getViewSize();
                                 CustomSettingsControls::moveFrameMenu(menu, CPoint(box.left + dx, box.top + dy));
                             }});
    if (CControl* c = sc.getBendUpMenu()) addCorner(&settings.bendUp, c, areaOf(c), kSkinBendUp);
    if (CControl* c = sc.getBendDownMenu()) addCorner(&settings.bendDown, c, areaOf(c), kSkinBendDown);
    if (CControl* c = sc.getThinningButton())
    {
        // The lock stands beside the button and moves with it.
        CRect both = c->getViewSize();
        if (CControl* lock = sc.getThinningLock())
        {
            const CRect l = lock->getViewSize();
            both = CRect(std::min(both.left, l.left), std::min(both.top, l.top), std::max(both.right, l.right),
                         std::max(both.bottom, l.bottom));
        }
        addCorner(&settings.thinning, c, both, kSkinThinning);
    }
    if (CControl* c = sc.getScaleMenu()) addCorner(&settings.scale, c, c->getViewSize(), kSkinScale);

    // What the skin places stays; the rest moves in its order.
    std::stable_partition(items.begin(), items.end(), [](const Item& item) { return item.given; });
    std::vector<CRect> boxes;
    for (const Item& item : items) boxes.push_back(item.box);
    const size_t fixedCount = size_t(std::count_if(items.begin(), items.end(), [](const Item& i) { return i.given; }));
    CustomSettingsControls::keepApart(boxes, fixedCount, CRect(kPageLeft, kPageTop, kPageRight, kPageBottom),
                                      kSettingsGap);
    for (size_t i = 0; i < items.size(); ++i)
        if (boxes[i] != items[i].box) items[i].move(boxes[i].left - items[i].box.left, boxes[i].top - items[i].box.top);
}

void CustomPane::showFramePages()
{
    const bool info = shownPageId == kInfoPage && !mlccShown;
    for (CControl* c : {static_cast<CControl*>(infoPatchName), static_cast<CControl*>(infoText),
                        static_cast<CControl*>(infoScrollBar), learnMoreButton})
        if (c != nullptr) c->setVisible(info);
    // "Legal Info" needs the skin's image for it.
    if (legalInfoButton != nullptr) legalInfoButton->setVisible(info && skin.frameImages[kSkinLegalInfoButton] != nullptr);
    // The patch's picture shows on the image page and on the Info page.
    if (partImage != nullptr)
    {
        partImage->setVisible(!mlccShown && (info || shownPageId == kImagePage));
        partImage->setDirty();
    }
    // The Settings page's widgets show with it alone (a skin without pages may follow one with pages).
    const bool settingsShown = shownPageId == kSettingsPage && !mlccShown;
    for (CControl* c : {static_cast<CControl*>(settingsBackground), static_cast<CControl*>(settingsLinkArea),
                        static_cast<CControl*>(gainMenu), static_cast<CControl*>(octaveMenu)})
        if (c != nullptr) c->setVisible(settingsShown);
    if (settingsControls != nullptr) settingsControls->setVisible(settingsShown);
    if (infoBackground != nullptr) infoBackground->setVisible(info);
    // The container background lies behind the controls of the user pages; the MLCC page has none.
    if (containerBackground != nullptr)
        containerBackground->setVisible(shownUserPage() >= 0 && shownUserPage() != CustomPageModel::kMlccPage);
    if (info) refreshInfoPage();
    if (imageInfoSettings != nullptr && shownPageId <= kSettingsPage)
        imageInfoSettings->setValue(float(shownPageId) / 2.0f);
}

std::string CustomPane::patchIdentity()
{
    XjString library, name;
    engine.getPatchLibraryName(library);
    engine.getSourcePatchName(name);
    std::string identity = textOf(library) + '\n' + textOf(name);
    if (auto* synth = dynamic_cast<SynthEngine*>(&engine))
    {
        std::lock_guard<std::recursive_mutex> guard(synth->getStateLock());
        identity += '\n' + textOf(synth->getEntryDescriptor().folder);
    }
    return identity;
}

void CustomPane::showPatchPicture()
{
    if (partImage == nullptr) return;
    // The patch as the part keeps it, copied under the part's state lock that its loads hold.
    SimpleEntryDescriptor entry;
    if (auto* synth = dynamic_cast<SynthEngine*>(&engine))
    {
        std::lock_guard<std::recursive_mutex> guard(synth->getStateLock());
        const SoundsourceEntry& patch = synth->getEntryDescriptor();
        entry.name = patch.name;
        entry.library = patch.library;
        entry.folderPath = patch.folder;
    }
    partImage->showPartImage(entry, PartPatchIndex::find().get(), false, true, &engine);
    partImage->setDirty();
}

void CustomPane::refreshInfoPage()
{
    XjString name;
    engine.getSourcePatchName(name);
    if (infoPatchName != nullptr) infoPatchName->setText(name);
    const std::string description = patchDescriptionLookup ? patchDescriptionLookup() : patchEntryAttribute("Description");
    if (infoText != nullptr)
    {
        infoText->setText(description.c_str(), nullptr, true);
        infoText->setDirty();
        syncInfoScrollBar();
    }
}

void CustomPane::syncInfoScrollBar()
{
    if (infoText == nullptr || infoScrollBar == nullptr) return;
    float total = 0, visible = 0, position = 0;
    infoText->getScrollMetrics(total, visible, position);
    infoScrollBar->setScrollMetrics(total, visible, position);
}

bool CustomPane::openLocalDocument(const std::string& path)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return false;
    if (documentOpener) return documentOpener(path);
    openFileUrl(path.c_str());
    return true;
}

bool CustomPane::openLegalInfo()
{
    const std::string data = dataFolderOf(engine);
    return !data.empty() && openLocalDocument(data + "/Documentation/Soundsource Legal Info/index.html");
}

bool CustomPane::openHelp()
{
    XjString library;
    engine.getPatchLibraryName(library);
    const std::string data = dataFolderOf(engine), name = textOf(library);
    // The library name comes from the patch: it names one folder, never a way out of the factory folder.
    if (data.empty() || name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
        return false;
    std::error_code error;
    if (!std::filesystem::is_directory(data + "/Settings Library/Patches/Factory/" + name, error)) return false;
    return openLocalDocument(data + "/Documentation/index.html");
}
