/*
 * Places an archive image on a page as a canvas that ignores the mouse, and adds nothing when the
 * page or the image is missing.
 */
#include "gui/panes/common/PageCaptionArt.h"

#include "gui/toolkit/core/GOCanvas.h"
#include "gui/toolkit/core/GOPane.h"
#include "gui/toolkit/core/GuiBitmapCache.h"

void addPageArt(GOPane* page, int x, int y, int image, const PageArtPlace& place)
{
    CBitmap* art = getArchiveImage(image);
    if (page == nullptr || art == nullptr) return;
    // The place is an offset from (x, y): x 100 with place.x 5 and width 20 spans 105 to 125.
    const CRect area(x + place.x, y + place.y, x + place.x + place.width, y + place.y + place.height);
    auto* canvas = new GOCanvas(area, art, false, nullptr, -1);
    canvas->setMouseEnabled(false);
    page->addControl(canvas);
}
