// The custom page's patch name: the name with its folder icon and previous/next steppers, placed by the skin.

#include "gui/panes/custom/CustomPane.h"

#include "foundation/XjString.h"
#include "gui/toolkit/controls/GOKickButton.h"
#include "gui/toolkit/text/GOTextEdit.h"
#include "gui/toolkit/text/GOTextDisplay.h"
#include "gui/toolkit/core/GuiBitmapCache.h"
#include "gui/toolkit/panes/PatchNameWithSteppersPane.h"
#include "platform/gui/CBitmap.h"

#include <algorithm>
#include <cstdint>

namespace
{
/** Offsets from the page's origin of the folder icon, the name and the steppers, before the skin's shifts. */
constexpr int kFolderLeft = 269, kFolderTop = 92, kNameLeft = 293, kNameTop = 90, kSteppersLeft = 589, kSteppersTop = 88;
/** A folder icon whose top lies outside these is not shown. */
constexpr int64_t kFolderTopLimit = 900;
/** Retired patch-name panes kept after a rebuild. */
constexpr size_t kRetiredPanesKept = 10;
/** The standard step arrows of the toolkit. */
constexpr int kUpArrowBitmap = PatchNameWithSteppersPane::kUpArrowBitmap;
constexpr int kDownArrowBitmap = PatchNameWithSteppersPane::kDownArrowBitmap;
} // namespace

void CustomPane::rebuildPatchNamePane()
{
    if (closing) return;
    // The old pane may hold the arrow whose press is being handled: it is taken off, deleted later.
    if (patchNamePane != nullptr)
    {
        removePane(patchNamePane, true);
        retiredPatchNamePanes.emplace_back(patchNamePane);
        patchNamePane = nullptr;
        if (retiredPatchNamePanes.size() > kRetiredPanesKept)
            retiredPatchNamePanes.erase(retiredPatchNamePanes.begin(),
                                        retiredPatchNamePanes.end() - std::ptrdiff_t(kRetiredPanesKept));
    }
    // Skin positions come from a library's file: the sums are taken wide and held within the page.
    const auto at = [](int base, int offset, int shift) {
        return base + CustomPageModel::withinPage(int64_t(offset) + int64_t(shift), -CustomPageModel::kMaxWidth);
    };
    const SkinPoint folder = skin.positions[kSkinFolderIcon], name = skin.positions[kSkinPatchName],
                    steppers = skin.positions[kSkinSteppers];
    const int64_t folderTop = int64_t(kOriginY) + kFolderTop + folder.y;
    const bool withFolder = folderTop >= 0 && folderTop <= kFolderTopLimit;
    const int nameX = at(kOriginX, kNameLeft, name.x), nameY = at(kOriginY, kNameTop, name.y);
    const int right = std::max(at(kOriginX, kSteppersLeft, steppers.x), nameX + 1);
    const int left = withFolder ? at(kOriginX, kFolderLeft, folder.x) : nameX;
    const int top = withFolder ? at(kOriginY, kFolderTop, folder.y) : nameY;

    CBitmap* folderIcon = nullptr;
    if (withFolder)
        folderIcon = skin.frameImages[kSkinFolderIconImage] != nullptr ? skin.frameImages[kSkinFolderIconImage]
                                                                       : getArchiveImage(kFolderIconBitmap);
    CBitmap* up = skin.frameImages[kSkinStepperArrowUp] != nullptr ? skin.frameImages[kSkinStepperArrowUp]
                                                                    : getArchiveImage(kUpArrowBitmap);
    CBitmap* down = skin.frameImages[kSkinStepperArrowDown] != nullptr ? skin.frameImages[kSkinStepperArrowDown]
                                                                       : getArchiveImage(kDownArrowBitmap);
    patchNamePane = new PatchNameWithSteppersPane(this, 0, std::min(left, right - 1), top, nameX, nameY, right,
                                                  at(kOriginY, kSteppersTop, steppers.y), folderIcon, up, down,
                                                  "Patch");
    // The name in the skin's PatchName colour and the patch-name family's font at its own size.
    const SkinColour& colour = skin.colours[kSkinPatchNameColour];
    patchNamePane->getNameDisplay()->setFontColor(CColor(colour.red, colour.green, colour.blue, colour.alpha));
    patchNamePane->getNameDisplay()->setFont(
        skinFamilyFont(skin, kSkinPatchNameFont, skin.fonts[kSkinPatchNameFont].defaultSize));
    // The pane covers its parts only, so that the page's controls around it keep their clicks.
    CRect bounds = patchNamePane->getClickArea()->getViewSize();
    for (CControl* part : {static_cast<CControl*>(patchNamePane->getUpArrow()),
                           static_cast<CControl*>(patchNamePane->getDownArrow()),
                           static_cast<CControl*>(patchNamePane->getNameDisplay())})
        bounds.unite(part->getViewSize());
    patchNamePane->setViewSize(bounds, false);
    patchNamePane->setMouseableArea(bounds);
    addPane(patchNamePane);
    showPatchName();
}

void CustomPane::showPatchName()
{
    if (patchNamePane == nullptr) return;
    XjString title;
    engine.getPresetTitle(title, true);
    patchNamePane->setName(title.getText());
    // The steppers are off on the MLCC page.
    for (CControl* arrow : {static_cast<CControl*>(patchNamePane->getUpArrow()),
                            static_cast<CControl*>(patchNamePane->getDownArrow())})
        arrow->setVisible(!mlccShown);
    patchNamePane->setDirty();
}

void CustomPane::openPatchNameEdit()
{
    if (patchNamePane == nullptr) return;
    if (patchNameEdit == nullptr)
    {
        patchNameEdit = new GOTextEdit(CRect(-2000, -2000, -1880, -1980), this, -1, "", nullptr, 0, 1, "new Part name");
        patchNameEdit->applyDefaultColours();
        patchNameEdit->setMouseEnabled(false);
        addControl(patchNameEdit);
    }
    // Above every widget a rebuild added since.
    removeView(patchNameEdit, false);
    addView(patchNameEdit);
    // The name as stored, without the modified mark.
    XjString title;
    engine.getPresetTitle(title, false);
    GOTextEdit::openOverControl(patchNameEdit, patchNamePane->getNameDisplay(), 0, title.getText(), 1, 0, true);
}

void CustomPane::closePatchNameEdit()
{
    if (patchNameEdit == nullptr) return;
    // Off the page again: the field's closing shows the edit once more.
    const CRect away(-2000, -2000, -1880, -1980);
    patchNameEdit->setViewSize(away);
    patchNameEdit->setMouseableArea(away);
    patchNameEdit->setMouseEnabled(false);
    patchNameEdit->setVisible(false);
    setDirty();
}
