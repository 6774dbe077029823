/*
 * Turns one placed parameter of an effect kind into a ready GUI control. The kind's layout record,
 * read from the registry, supplies image ids, segment counts and offsets; the cell supplies the
 * control kind and the span. Pictures are looked up from the most specific to the most general,
 * ending in a strip drawn with cairo where nothing else was found. A strip drawn for a single
 * control travels back in Made::ownedStrip, while the drawn knob strip is shared and is not
 * reported there. Controls that merely show something lose the mouse at the end of make.
 */
#include "gui/panes/effects/EffectKindControls.h"

#include "gui/panes/common/ButtonStrip.h"
#include "gui/panes/effects/EffectFileMenu.h"
#include "gui/panes/effects/EffectKindPictures.h"

#include "effects/rack/EffectTypeRegistry.h"
#include "gui/toolkit/controls/ControlDetents.h"
#include "gui/toolkit/menus/GOHierMenu.h"
#include "gui/toolkit/controls/GOKickButton.h"
#include "gui/toolkit/controls/GOKnob.h"
#include "gui/toolkit/controls/GOOnOffButton.h"
#include "gui/toolkit/core/GOPane.h"
#include "gui/toolkit/menus/GOPopupMenu.h"
#include "gui/toolkit/controls/GOPopupMenuWithUpDownArrowsWithLabelCompound.h"
#include "gui/toolkit/controls/GORadioButtons.h"
#include "gui/toolkit/controls/GOSlider.h"
#include "gui/toolkit/core/GuiBitmapCache.h"
#include "platform/gui/CBitmap.h"

#include <cairo.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
using namespace EffectControlKind;
/** Default image ids of the controls. */
constexpr int kKnobImage = 34009, kButtonImage = 34015, kLampImage = 25009, kColumnImage = 34025;
constexpr int kMenuUpArrow = 50145, kMenuDownArrow = 50146;
constexpr int kNeedleFrames = 120;
constexpr int kMaxDetents = 128;
constexpr int kHeaderSliderLength = 46;
/** Drawn stand-ins: a cell of a button bar or column, a lamp. */
constexpr int kCellWidth = 34, kCellHeight = 14, kLampWidth = 18, kLampHeight = 12;

/** The archive's bitmap id when it has one with pixels, else null. */
CBitmap* usable(int id)
{
    // A negative id in a layout record means "no picture", so it is answered here without asking
    // the archive.
    return id >= 0 ? getArchiveImage(id) : nullptr;
}

/**
    A knob filmstrip drawn once for the process (square frames stacked downwards, the pointer sweeping
    from 7 to 5 o'clock), for an image archive without knob pictures. Kept for the process's life.
*/
CBitmap* drawnKnobStrip()
{
    // The lambda runs on the first call and later calls get the same bitmap. Knobs share it, so no
    // single knob's owner may release it.
    static CBitmap* strip = []
    {
        constexpr int kSide = 36, kFrames = 61;
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSide, kSide * kFrames);
        cairo_t* cr = cairo_create(surface);
        for (int f = 0; f < kFrames; ++f)
        {
            // Frame f is centred at f * 36 + 18, so frame 2 lies at y = 90. The radius of 15
            // leaves 3 pixels around the disc, which keeps its outline from running into the
            // neighbouring frames.
            const double cx = kSide / 2.0, cy = f * kSide + kSide / 2.0, r = kSide / 2.0 - 3.0;
            cairo_arc(cr, cx, cy, r, 0.0, 2.0 * M_PI);
            cairo_set_source_rgb(cr, 0.2, 0.22, 0.26);
            cairo_fill_preserve(cr);
            cairo_set_source_rgb(cr, 0.55, 0.58, 0.62);
            cairo_set_line_width(cr, 1.5);
            cairo_stroke(cr);
            // Cairo's y axis points down, so angles grow clockwise. Frame 0 gives 0.75 pi (down
            // left), frame 30 gives 1.5 pi (straight up) and frame 60 gives 2.25 pi (down right).
            const double angle = (0.75 + 1.5 * f / (kFrames - 1)) * M_PI;
            cairo_move_to(cr, cx, cy);
            cairo_line_to(cr, cx + r * std::cos(angle), cy + r * std::sin(angle));
            cairo_set_source_rgb(cr, 0.95, 0.55, 0.1);
            cairo_set_line_width(cr, 2.5);
            cairo_stroke(cr);
        }
        cairo_destroy(cr);
        CBitmap* bitmap = CBitmap::createFromSurface(surface);
        cairo_surface_destroy(surface);
        return bitmap;
    }();
    return strip;
}

/** A drawn strip of count cells labelled with the parameter's menu texts where it has them. */
CBitmap* drawnCells(int kind, int n, int count, int cellWidth, int cellHeight)
{
    // The labels point into these strings, so texts has to stay alive and unchanged until
    // makeStrip has returned. Cells beyond the last text keep a null label, and texts beyond count
    // are ignored.
    const std::vector<std::string> texts = EffectKindControls::menuTexts(kind, n);
    std::vector<const char*> labels(size_t(count), nullptr);
    for (size_t i = 0; i < labels.size() && i < texts.size(); ++i) labels[i] = texts[i].c_str();
    return makeStrip(cellWidth * count, cellHeight, count, count, labels.data());
}

void moveTo(CControl* control, int x, int y)
{
    // Shifts the area by the difference to its present corner, which keeps its size. The mouse
    // area is set along with the view area; otherwise clicks would still land where the control
    // was built.
    CRect area = control->getViewSize();
    area.offset(x - area.left, y - area.top);
    control->setViewSize(area, false);
    control->setMouseableArea(area);
}

GOHorizSlider* makeSlider(GOPane* pane, int tag, int x, int y)
{
    // Serves both the header slider, with a pane and a tag, and the needle substitute, which
    // passes a null pane and tag -1.
    return new GOHorizSlider(x, y, pane, tag, 0, 0, 0, nullptr, GOHorizSlider::kSmallHandle, GOHorizSlider::kSmallTrack,
                             0, 0, 0, kHeaderSliderLength, nullptr, nullptr, nullptr, nullptr, false, nullptr, nullptr,
                             false);
}
} // namespace

namespace EffectKindControls
{
std::vector<std::string> menuTexts(int kind, int n)
{
    // Position j in the result is the registry's entry j, because reading stops at the first empty
    // text instead of skipping it. The loop also ends after 256 entries.
    std::vector<std::string> texts;
    char text[256];
    for (int j = 0; j < 256; ++j)
    {
        getEffectMenuItemText(kind, n, j, text);
        if (text[0] == 0) break;
        texts.emplace_back(text);
    }
    return texts;
}

// Must agree with the cases in make: the strip and lamp controls are built there with tag -1, and
// the placeholders without a listener.
bool isDisplayOnly(int controlKind)
{
    return controlKind == kPlaceholder || controlKind == kContinuation || controlKind == kStrip ||
           controlKind == kLamps;
}

Made make(const EffectKindLayout::Cell& cell, int kind, GOPane* pane, int tag, int xC, int yT)
{
    // Entries used below: 0 knob image, 1 button image, 2 and 3 lamp image and its segments, 5 to
    // 7 needle strip and its offset, 11 and 12 button cells image and their number, 13 and 14
    // offset of a column. The starting values match those in EffectKindLayout::of, so both judge a
    // kind alike.
    int layout[kEffectLayoutEntries] = {-1, -1, -1, 0, -1, -1, 0, 0, -1, -1, 0, -1, 0, 0, 0};
    getEffectLayout(kind, layout);
    const int n = cell.parameter;
    Made made;
    // Column 0 has to be handled before the switch: its cell carries kKnob as control kind and
    // would otherwise become a knob.
    if (cell.column == 0)
    {
        // The header slider: parameter 0 of kinds that show it beside the kind menu.
        made.control = makeSlider(pane, tag, xC - 66, yT + 35);
        made.control->setDefaultValue(getEffectParamDefault(kind, n));
        return made;
    }
    switch (cell.controlKind)
    {
        case kKnob:
        {
            // The kind's own picture comes first, then the common knob picture, then the shared
            // drawn strip. The last is deliberately not put into ownedStrip, since the caller
            // releases what it finds there.
            CBitmap* strip = usable(layout[0]);
            if (strip == nullptr) strip = usable(kKnobImage);
            if (strip == nullptr) strip = drawnKnobStrip();
            auto* knob = new GOKnob(0, 0, pane, tag, nullptr, strip, nullptr, 0, 0);
            // The knob is built at the origin because its size comes from the strip. Half the
            // width serves for both directions, which presumes square frames: a knob 36 wide goes
            // to xC - 14, yT - 3, so its centre is at xC + 4, yT + 15.
            const int w = int(knob->getViewSize().getWidth()) / 2;
            moveTo(knob, xC - w + 4, yT - w + 15);
            knob->setDefaultValue(getEffectParamDefault(kind, n));
            float detents[kMaxDetents];
            int mode = 0;
            // The array's size is passed as the limit. With a count of zero the knob gets neither
            // a detent mode nor detents.
            if (const int count = getEffectKnobDetents(kind, n, detents, kMaxDetents, &mode); count > 0)
            {
                ControlWithDetents::setDetentMode(knob, mode);
                for (int i = 0; i < count; ++i) ControlWithDetents::addDetent(knob, detents[i]);
            }
            made.control = knob;
            break;
        }
        case kMenu:
        case kStructuredMenu:
        {
            // Spans of 1, 2 and 3 columns give widths of 59, 127 and 195. The single menu is 2
            // pixels lower in height but starts 1 pixel further down, so both sizes are centred on
            // yT + 16.5.
            const int m = cell.width;
            const int width = 68 * m - 9;
            const int height = m > 1 ? 15 : 13;
            const int x = xC - 25, y = yT + 9 + (m == 1 ? 1 : 0);
            CBitmap* up = usable(kMenuUpArrow);
            CBitmap* down = usable(kMenuDownArrow);
            // The arrow pictures count as a pair: if either is missing, the value for "no
            // pictures" is passed.
            const int arrows = up != nullptr && down != nullptr ? -1 : 0;
            // Black text over the archive's picture of the kind; light text over a drawn one.
            const CColor black =
                EffectKindPictures::isDrawn(kind, 0) ? CColor(220, 220, 220, 255) : CColor(0, 0, 0, 255);
            GOPopupMenuWithUpDownArrowsWithLabelCompound* compound = nullptr;
            if (cell.controlKind == kMenu)
            {
                compound = new GOPopupMenuWithUpDownArrowsWithLabelCompound(
                    x, y, pane, tag, width, height, false, 1, arrows, up, down, nullptr, black, nullptr, nullptr, 0, 0,
                    "", 0);
                // Entries are added in registry order without gaps, so a menu index equals the
                // registry's entry number.
                for (const std::string& text : menuTexts(kind, n)) compound->getMenu()->addEntry(text.c_str());
                // The units play a stored choice past their entries as the last entry (a default of 0.5 is one).
                compound->getMenu()->clampsPastLastEntry = true;
            }
            else
            {
                // The folder tree needs the hierarchical menu's interface, hence the cast from the
                // general menu type. If the kind describes no structured menu, fillFor leaves the
                // menu as it was built.
                compound = new GOStructuredHierMenuWithUpDownArrowsWithLabelCompound(
                    nullptr, x, y, pane, tag, width, height, false, 1, arrows, up, down, nullptr, black, nullptr, nullptr,
                    0, 0, "", 0);
                // The files the parameter chooses from, as their folder tree.
                if (auto* files = dynamic_cast<GOHierMenu*>(compound->getMenu()))
                    EffectFileMenu::fillFor(*files, kind, n);
            }
            compound->getMenu()->setFontColor(black);
            compound->setDefaultValue(getEffectParamDefault(kind, n));
            made.control = compound;
            break;
        }
        case kSwitch:
        case kMomentary:
        {
            // The drawn button is recorded in ownedStrip in the same statement, so the caller can
            // release it; pictures from the archive are not recorded. Half the image's width
            // centres the button on xC + 4.
            CBitmap* image = usable(layout[1]);
            if (image == nullptr) image = usable(kButtonImage);
            if (image == nullptr) image = made.ownedStrip = makeStrip(16, 12, 2, 1, nullptr);
            const int b = int(image->getWidth());
            const int x = xC - b / 2 + 4, y = yT - 9;
            if (cell.controlKind == kSwitch)
                made.control = new GOOnOffButton(x, y, pane, tag, image, false);
            else
                made.control = new GOKickButton(x, y, pane, tag, image, false);
            break;
        }
        case kPlaceholder:
        case kContinuation:
        {
            // A hidden control still gives the cell a non-null result, although nothing is drawn.
            auto* placeholder = new GOKickButtonInvisible(xC, yT, nullptr, 76, 116);
            placeholder->setVisible(false);
            made.control = placeholder;
            break;
        }
        // Uses the same test as controlIsMade, layout[5] > 0. For other records the control stays
        // null.
        case kStrip:
        {
            // A needle: the archive's strip of 120 frames, else a slider that only shows.
            if (CBitmap* strip = layout[5] > 0 ? usable(layout[5]) : nullptr)
                made.control = new GORadioButtonBar(xC + layout[6], yT + layout[7], kNeedleFrames, strip, nullptr, -1,
                                                    nullptr, 1, false, false);
            else if (layout[5] > 0)
                made.control = makeSlider(nullptr, -1, xC - 30, yT + 20);
            break;
        }
        case kLamps:
        {
            // The segment count belongs to the kind's own image. Once that is missing the count
            // becomes 2, even if the common lamp picture is missing too, so the drawn strip is
            // then 36 by 12.
            int segments = layout[3];
            CBitmap* image = usable(layout[2]);
            if (image == nullptr) image = usable(kLampImage), segments = 2;
            if (image == nullptr)
                image = made.ownedStrip = makeStrip(kLampWidth * segments, kLampHeight, segments, segments, nullptr);
            made.control = new GORadioButtonBar(xC - 18, yT - 9, segments, image, pane, -1, nullptr, 1, false, false);
            break;
        }
        case kButtonColumn:
        case kButtonBar:
        {
            // The common picture exists for columns alone and sets 3 entries, whether or not it is
            // found. A count below 2 is raised to 3 for a column or 2 for a bar before cells are
            // drawn; a bar of 4 gets a strip 136 wide.
            int entries = layout[12];
            CBitmap* image = usable(layout[11]);
            if (image == nullptr && cell.controlKind == kButtonColumn) image = usable(kColumnImage), entries = 3;
            if (entries < 2) entries = cell.controlKind == kButtonColumn ? 3 : 2;
            if (image == nullptr) image = made.ownedStrip = drawnCells(kind, n, entries, kCellWidth, kCellHeight);
            if (cell.controlKind == kButtonColumn)
                made.control = new GORadioButtonColumn(xC + layout[13], yT + layout[14], entries, image, pane, tag,
                                                       false);
            else
                made.control = new GORadioButtonBar(xC - 25, yT + 7, entries, image, pane, tag, nullptr, 1, false, false);
            break;
        }
        default: break;
    }
    // The null test is needed because a strip without an image id and an unknown control kind make
    // nothing.
    if (made.control != nullptr && isDisplayOnly(cell.controlKind)) made.control->setMouseEnabled(false);
    return made;
}

} // namespace EffectKindControls
