// The custom page's Info page (the patch's name and description, "Legal Info"), the frame's "Help" button
// and, for skins without pages, the three-way switch among the patch image, the Info and Settings pages.

#include "gui/panes/CustomPane.h"

#include "gui/panes/CustomInspectorWidgets.h"
#include "gui/panes/LayerPageArt.h"

#include "foundation/TextHelpers.h"
#include "foundation/XjString.h"
#include "gui/toolkit/GORadioButtons.h"
#include "gui/toolkit/GOTextDisplay.h"
#include "gui/toolkit/GOTextList.h"
#include "platform/gui/CBitmap.h"
#include "platform/gui/CFontDesc.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

namespace
{
/** The Info page's name line, text and Legal Info button (below "Learn More"), before the skin's offsets. */
constexpr int kInfoLeft = CustomPane::kOriginX + 20, kInfoNameTop = CustomPane::kOriginY + 96;
constexpr int kInfoTextTop = kInfoNameTop + 22, kInfoButtonTop = CustomPane::kOriginY + 67;
/** The three-way switch: its cells and its place before the skin's offsets. */
constexpr int kSwitchCell = 60, kSwitchHeight = 18;
constexpr int kSwitchLeft = CustomPane::kOriginX + 344, kSwitchTop = CustomPane::kOriginY + 295;
/** The Help button: the page frame's top right corner, before the skin's offsets; none at this X. */
constexpr int kHelpLeft = CustomPane::kInspectorX - 60, kHelpTop = CustomPane::kOriginY + 5, kNoHelp = -999;

void placeAt(CControl* control, double x, double y)
{
    if (control == nullptr) return;
    const CRect box = control->getViewSize();
    control->setViewSize(CRect(x, y, x + box.getWidth(), y + box.getHeight()), false);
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
    legalInfoButton = makeInspectorButton(kInfoLeft, kInfoButtonTop, 90, this, -1, false, "Legal Info");
    helpButton = makeInspectorButton(kHelpLeft, kHelpTop, 50, this, -1, false, "Help");
    for (CControl* c : {static_cast<CControl*>(infoPatchName), static_cast<CControl*>(infoText),
                        static_cast<CControl*>(legalInfoButton), static_cast<CControl*>(helpButton)})
    {
        c->setVisible(false);
        addControl(c);
    }
    switchImage = makeLayerPageBar(kSwitchCell, kSwitchHeight, {"Image", "Info", "Settings"});
}

void CustomPane::layoutFramePages()
{
    const SkinPoint iis = skin.positions[kSkinImageInfoSettings], info = skin.positions[kSkinInfo];
    const double ix = info.x + iis.x, iy = info.y + iis.y;
    placeAt(infoPatchName, kInfoLeft + ix, kInfoNameTop + iy);
    if (infoText != nullptr)
    {
        // The skin's text size, within the page area left of the inspector.
        const double width = std::clamp(skin.infoTextWidth, 40.0, double(kInspectorX - 5) - (kInfoLeft + ix));
        const double height = std::clamp(skin.infoTextHeight, 20.0, 600.0);
        infoText->setViewSize(CRect(kInfoLeft + ix, kInfoTextTop + iy, kInfoLeft + ix + width, kInfoTextTop + iy + height),
                              false);
        infoText->setMouseableArea(infoText->getViewSize());
    }
    const SkinPoint legal = skin.positions[kSkinLegalInfo], help = skin.positions[kSkinHelp];
    placeAt(legalInfoButton, kInfoLeft + ix + legal.x, kInfoButtonTop + iy + legal.y);
    placeAt(helpButton, kHelpLeft + help.x, kHelpTop + help.y);
    if (helpButton != nullptr) helpButton->setVisible(std::lround(help.x) != kNoHelp);

    // Without pages the switch chooses among the image, Info and Settings; a new one keeps the old one's value.
    const float value = imageInfoSettings != nullptr ? imageInfoSettings->getValue() : 0.0f;
    retire(imageInfoSettings);
    imageInfoSettings = nullptr;
    // With pages the bar has no entry for the image: its first page stands in.
    if (pagesEnabled() && shownPageId == kImagePage) shownPageId = kFirstUserPage;
    if (pagesEnabled() || closing) return;
    const SkinPoint tab = skin.positions[kSkinTabButton];
    CBitmap* image = skin.frameImages[kSkinTabSwitch] != nullptr ? skin.frameImages[kSkinTabSwitch] : switchImage;
    imageInfoSettings = new GORadioButtonBar(int(kSwitchLeft + iis.x + tab.x), int(kSwitchTop + iis.y + tab.y), 3, image,
                                             this, -1, nullptr, 1, false, false);
    imageInfoSettings->setValue(value);
    imageInfoSettings->setVisible(!mlccShown);
    addControl(imageInfoSettings);
    shownPageId = int(std::floor(value * 2.0f + 0.5f));
}

void CustomPane::showFramePages()
{
    const bool info = shownPageId == kInfoPage && !mlccShown;
    for (CControl* c : {static_cast<CControl*>(infoPatchName), static_cast<CControl*>(infoText)})
        if (c != nullptr) c->setVisible(info);
    // "Legal Info" needs the skin's image for it.
    if (legalInfoButton != nullptr) legalInfoButton->setVisible(info && skin.frameImages[kSkinLegalInfoButton] != nullptr);
    if (info) refreshInfoPage();
    if (imageInfoSettings != nullptr && shownPageId <= kSettingsPage)
        imageInfoSettings->setValue(float(shownPageId) / 2.0f);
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
    }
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
