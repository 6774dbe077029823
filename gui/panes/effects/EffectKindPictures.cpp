#include "gui/panes/effects/EffectKindPictures.h"

#include "gui/panes/common/LayerPageArt.h"

#include "effects/rack/EffectTypeRegistry.h"
#include "gui/toolkit/core/GuiBitmapCache.h"
#include "platform/gui/CBitmap.h"

#include <cairo.h>

namespace
{
constexpr int kPictureBase0 = 31000, kPictureBase1 = 32000, kNoPicture = 999, kOverlayImage = 33000;
/** The resource id a drawn picture carries (archive images carry their own number). */
constexpr int kDrawnId = -31000;
/** The name's place: the free band at the bottom right of the row, under the kind's controls. */
constexpr double kNameRight = 12.0, kNameBaseline = 7.0, kNameSize = 11.0;

/** The archive's image id when it has one with pixels, else null. */
CBitmap* archived(int id)
{
    return getArchiveImage(id);
}

/** A plain panel of the rack row, with name (if any) at its bottom right. */
CBitmap* drawPanel(const std::string& name)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, EffectKindPictures::kWidth,
                                                          EffectKindPictures::kHeight);
    cairo_t* cr = cairo_create(surface);
    const double w = EffectKindPictures::kWidth, h = EffectKindPictures::kHeight;
    // The editor's slate panel with its edge, in the colours of the editor's other images.
    cairo_rectangle(cr, 1.5, 1.5, w - 3.0, h - 3.0);
    cairo_set_source_rgb(cr, 48 / 255.0, 54 / 255.0, 66 / 255.0);
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 1.0);
    cairo_set_source_rgb(cr, 96 / 255.0, 106 / 255.0, 126 / 255.0);
    cairo_stroke(cr);
    if (!name.empty())
    {
        cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
        cairo_set_font_size(cr, kNameSize);
        cairo_text_extents_t extents;
        cairo_text_extents(cr, name.c_str(), &extents);
        cairo_move_to(cr, w - kNameRight - extents.x_advance, h - kNameBaseline);
        cairo_set_source_rgb(cr, 150 / 255.0, 158 / 255.0, 172 / 255.0);
        cairo_show_text(cr, name.c_str());
    }
    cairo_destroy(cr);
    CBitmap* bitmap = CBitmap::createFromSurface(surface);
    cairo_surface_destroy(surface);
    if (bitmap != nullptr) bitmap->setResourceId(kDrawnId);
    return bitmap;
}

/** The bypass overlay: the rows washed over in the window's slate, "Bypassed" in their middle. */
CBitmap* drawOverlay()
{
    const int w = EffectKindPictures::kOverlayWidth, h = EffectKindPictures::kOverlayHeight;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgba(cr, 24 / 255.0, 26 / 255.0, 30 / 255.0, 0.6);
    cairo_paint(cr);
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, 18.0);
    cairo_text_extents_t extents;
    cairo_text_extents(cr, "Bypassed", &extents);
    cairo_move_to(cr, (w - extents.x_advance) / 2.0, h / 2.0 + extents.height / 2.0);
    cairo_set_source_rgba(cr, 220 / 255.0, 220 / 255.0, 220 / 255.0, 0.9);
    cairo_show_text(cr, "Bypassed");
    cairo_destroy(cr);
    CBitmap* bitmap = CBitmap::createFromSurface(surface);
    cairo_surface_destroy(surface);
    if (bitmap != nullptr) bitmap->setResourceId(kDrawnId);
    return bitmap;
}

/** The drawn picture at offset (both pages alike), shared by every pane that shows it. */
CBitmap* drawnPicture(int offset)
{
    const std::string name = EffectKindPictures::nameOnPicture(offset);
    CBitmap* bitmap = sharedDrawnImage("effect-picture:" + name, [&] { return drawPanel(name); });
    // The store keeps its own reference for the process; the one handed out is not needed.
    if (bitmap != nullptr) bitmap->forget();
    return bitmap;
}
} // namespace

namespace EffectKindPictures
{
int pictureOffset(int kind)
{
    struct Run
    {
        int firstKind, lastKind, firstOffset;
    };
    // Offsets by kind; a run maps consecutive kinds to consecutive offsets (999: no picture of its own).
    static constexpr Run kRuns[] = {
        {0, 14, 0},     {15, 15, 40},   {16, 17, 15},   {18, 18, 26},   {19, 19, 31},  {20, 20, 35},
        {21, 22, 17},   {23, 23, 34},   {24, 24, 19},   {25, 25, 32},   {26, 29, 20},  {30, 30, 29},
        {31, 31, 28},   {32, 32, 25},   {33, 33, 24},   {34, 34, 33},   {35, 38, 36},  {39, 62, 41},
        {63, 65, 90},   {66, 66, 94},   {67, 67, 100},  {68, 77, 65},   {80, 80, 41},  {81, 84, 86},
        {86, 86, 93},   {87, 88, 75},   {89, 96, 78},   {97, 98, 101},
    };
    for (const Run& run : kRuns)
        if (kind >= run.firstKind && kind <= run.lastKind) return run.firstOffset + (kind - run.firstKind);
    return kNoPicture;
}

std::vector<int> kindsWithOffset(int offset)
{
    std::vector<int> kinds;
    for (int kind = 0; kind < kEffectTypeCount; ++kind)
        if (pictureOffset(kind) == offset) kinds.push_back(kind);
    return kinds;
}

std::string nameOnPicture(int offset)
{
    if (offset == kNoPicture) return {};
    const std::vector<int> kinds = kindsWithOffset(offset);
    if (kinds.size() != 1) return {};
    const char* name = getEffectTypeDisplayName(kinds.front());
    return name != nullptr ? name : "";
}

CBitmap* pictureFor(int kind, int page)
{
    if (kind <= 0 || kind >= kEffectTypeCount) return nullptr;
    const int offset = pictureOffset(kind);
    const int base = page == 1 ? kPictureBase1 : kPictureBase0;
    if (offset != kNoPicture)
        if (CBitmap* own = archived(base + offset)) return own;
    // A picture of the kind alone stands in for its own; any other takes the fallback, drawn when missing.
    if (!nameOnPicture(offset).empty()) return drawnPicture(offset);
    if (CBitmap* fallback = archived(base + kNoPicture)) return fallback;
    return drawnPicture(kNoPicture);
}

CBitmap* bypassOverlay()
{
    if (CBitmap* own = archived(kOverlayImage)) return own;
    CBitmap* bitmap = sharedDrawnImage("effect-rack:bypass-overlay", drawOverlay);
    if (bitmap != nullptr) bitmap->forget();
    return bitmap;
}

bool hasOwnPicture(int kind, int page)
{
    if (kind <= 0 || kind >= kEffectTypeCount) return false;
    const int offset = pictureOffset(kind);
    return offset != kNoPicture && archived((page == 1 ? kPictureBase1 : kPictureBase0) + offset) != nullptr;
}

bool isDrawn(int kind, int page)
{
    CBitmap* picture = pictureFor(kind, page);
    return picture != nullptr && picture->getResourceId() == kDrawnId;
}
} // namespace EffectKindPictures
