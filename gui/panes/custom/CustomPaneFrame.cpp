// The custom page's frame art from the skin: the container background of the user pages, the Settings and
// Info page backgrounds, the Settings background's link area, the four overlay graphics, the splash hot spot,
// the strip under a short background and, with pages, the patch's picture as the page's second background.

#include "gui/panes/custom/CustomPane.h"

#include "gui/panes/common/MasterInfoPages.h"
#include "gui/toolkit/core/GOCanvas.h"
#include "gui/toolkit/images/GOCanvasWithBitmapFromDiskFile.h"
#include "gui/toolkit/controls/GOKickButton.h"
#include "gui/toolkit/text/GOTextDisplay.h"
#include "gui/toolkit/core/BitmapNotFromResourceFile.h"
#include "platform/gui/CBitmap.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

namespace
{
/** The page area, left of the inspector: no frame art leaves it. */
constexpr double kArtAreaLeft = CustomPane::kOriginX, kArtAreaTop = CustomPane::kOriginY;
constexpr double kArtAreaRight = CustomPane::kPageRight, kArtAreaBottom = 660;
/** The splash hot spot's side, and the Arp switch's skin x from which the Settings background is a link. */
constexpr double kHotSpotSide = 82, kArpOffPageX = 1200;

/** width x height (bounded by the page area) at (x, y), moved as little as needed to lie inside the page area. */
CRect rectInPage(double x, double y, double width, double height)
{
    width = std::clamp(width, 1.0, kArtAreaRight - kArtAreaLeft);
    height = std::clamp(height, 1.0, kArtAreaBottom - kArtAreaTop);
    x = std::max(kArtAreaLeft, std::min(x, kArtAreaRight - width));
    y = std::max(kArtAreaTop, std::min(y, kArtAreaBottom - height));
    return CRect(x, y, x + width, y + height);
}

/** A mouse-transparent picture of image at (x, y), cut to the page area. */
GOCanvas* makeArt(CBitmap* image, double x, double y)
{
    const CRect box = rectInPage(x, y, image->getWidth(), image->getHeight());
    auto* art = new GOCanvas(box, image, true, nullptr, -1);
    art->setMouseEnabled(false);
    return art;
}
} // namespace

void CustomPane::sendBehindWidgets(CControl* art, size_t& artCount)
{
    // The backdrop lies at the back; the art goes right in front of it and of the art placed before it.
    const auto& children = getChildren();
    const auto at = std::find(children.begin(), children.end(), static_cast<CView*>(backdrop));
    const size_t index = at == children.end() ? 0 : size_t(at - children.begin()) + 1;
    removeView(art, false);
    insertView(art, std::min(index + artCount, children.size()));
    ++artCount;
}

void CustomPane::rebuildFrameArt()
{
    if (closing) return;
    for (CControl* old : {static_cast<CControl*>(settingsBackground), static_cast<CControl*>(settingsLinkArea),
                          static_cast<CControl*>(infoBackground), static_cast<CControl*>(splashHotSpot),
                          static_cast<CControl*>(containerBackground)})
        retire(old);
    for (GOCanvas* overlay : overlays) retire(overlay);
    settingsBackground = infoBackground = containerBackground = nullptr;
    settingsLinkArea = splashHotSpot = nullptr;
    overlays.fill(nullptr);

    const SkinPoint* at = skin.positions;
    const SkinPoint iis = at[kSkinImageInfoSettings], info = at[kSkinInfo];
    size_t artCount = 0;
    // The page backgrounds and the overlays lie behind every other widget, in this order.
    if (CBitmap* image = skin.frameImages[kSkinContainerBackground])
    {
        const SkinPoint bg = at[kSkinContainerBG];
        containerBackground = makeArt(image, kOriginX + bg.x, kOriginY + bg.y);
        addControl(containerBackground);
        sendBehindWidgets(containerBackground, artCount);
    }
    if (CBitmap* image = skin.frameImages[kSkinSettingsBackground])
    {
        const SkinPoint bg = at[kSkinSettingsBG];
        settingsBackground = makeArt(image, kOriginX + 287 + bg.x + iis.x, kOriginY + 170 + bg.y + iis.y);
        addControl(settingsBackground);
        sendBehindWidgets(settingsBackground, artCount);
        const CRect box = settingsBackground->getViewSize();
        settingsLinkArea = new GOKickButtonInvisible(int(box.left), int(box.top), this, int(box.getWidth()), int(box.getHeight()));
        addControl(settingsLinkArea);
        sendBehindWidgets(settingsLinkArea, artCount);
    }
    if (CBitmap* image = skin.frameImages[kSkinInfoBackground])
    {
        const SkinPoint bg = at[kSkinInfoBG];
        infoBackground = makeArt(image, kOriginX + 235 + bg.x + info.x + iis.x, kOriginY + 183 + bg.y + info.y + iis.y);
        addControl(infoBackground);
        sendBehindWidgets(infoBackground, artCount);
    }
    for (int k = 0; k < 4; ++k)
        if (CBitmap* image = skin.frameImages[kSkinOverlayImage1 + k])
        {
            const SkinPoint p = at[kSkinOverlay1 + k];
            overlays[size_t(k)] = makeArt(image, kOriginX + p.x, kOriginY + p.y);
            addControl(overlays[size_t(k)]);
            sendBehindWidgets(overlays[size_t(k)], artCount);
        }
    // A skin places the Arp switch at x 1200 or beyond to leave the Settings background to its link.
    arpOffPage = framePlacedBySkin && kOriginX + iis.x + 630 + at[kSkinArp].x >= kArpOffPageX;
    // The splash hot spot: centred on the skin's point, when its x is above 0; it lies over the page's widgets.
    const SkinPoint splash = at[kSkinSplashHotSpot];
    if (splash.x > 0)
    {
        const CRect box = rectInPage(kOriginX + splash.x - kHotSpotSide / 2, kOriginY + splash.y - kHotSpotSide / 2,
                                     kHotSpotSide, kHotSpotSide);
        splashHotSpot = new GOKickButtonInvisible(int(box.left), int(box.top), this, int(kHotSpotSide), int(kHotSpotSide));
        splashHotSpot->setTag(MasterInfoPages::kShowInformationTag);
        addControl(splashHotSpot);
    }
}

CBitmap* CustomPane::secondBackgroundPicture() const
{
    // With pages there is no image page: the patch's picture lies under the pages instead, once it is loaded.
    if (pagesEnabled() && !mlccShown && partImage != nullptr && partImage->hasImageSet() && partImage->isLoaded())
        return partImage->getPicture();
    return nullptr;
}

void CustomPane::showBackgrounds(CBitmap* picture)
{
    // The skin's background, else (under a picture) the backdrop's plain colour as a bitmap: the backdrop
    // widget would cover the picture.
    CBitmap* first = skin.background;
    if (first == nullptr && picture != nullptr)
    {
        if (plainBackground == nullptr)
        {
            const int width = int(kArtAreaRight - kArtAreaLeft), height = int(kArtAreaBottom - kArtAreaTop);
            cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
            cairo_t* cr = cairo_create(surface);
            cairo_set_source_rgb(cr, kBackdropColour.red / 255.0, kBackdropColour.green / 255.0, kBackdropColour.blue / 255.0);
            cairo_paint(cr);
            cairo_destroy(cr);
            plainBackground = CBitmap::createFromSurface(surface);
            cairo_surface_destroy(surface);
        }
        first = plainBackground;
    }
    // The page keeps its own size and place whatever the background's size.
    const CRect size = getViewSize(), mouseArea = getMouseableArea();
    setBackground(first, kOriginX, kOriginY);
    setViewSize(size, false);
    setMouseableArea(mouseArea);
    setSecondBackground(picture, kOriginX, kOriginY);
    if (backdrop != nullptr) backdrop->setVisible(first == nullptr);
    setDirty();
}

void CustomPane::placeBackgroundStrip()
{
    if (backgroundStrip == nullptr) return;
    // Without a skin's background there is nothing for the strip to close off: it does not show.
    CBitmap* image = skin.background;
    const double height = image != nullptr ? image->getHeight() : 0.0;
    if (image == nullptr || height > kStripBackgroundLimit)
    {
        backgroundStrip->setVisible(false);
        return;
    }
    const CRect box = rectInPage(kOriginX, kOriginY + height, image->getWidth(), kBackgroundStripHeight);
    backgroundStrip->setViewSize(box, false);
    backgroundStrip->setMouseableArea(box);
    backgroundStrip->setVisible(true);
    backgroundStrip->setDirty();
}

void CustomPane::updateSecondBackground()
{
    CBitmap* picture = secondBackgroundPicture();
    if (getSecondBackground(nullptr, nullptr) != picture) showBackgrounds(picture);
}
