/*
 * Turns a custom page record and a skin into ready-made toolkit widgets. For a button, knob or
 * slider the path is the same: fetch the style's image, drop it if it exceeds the page, size the
 * label box from the record, construct the widget, then give its label the skin's font and colour.
 * Buttons and knobs swap in a shared built-in image here, while sliders and the meter pass null on
 * to the toolkit class. The measuring functions are separate from the builders, so a layout can be
 * worked out without a widget. The class keeps no state of its own between calls.
 */
#include "gui/panes/custom/CustomStyledControls.h"

#include "gui/panes/common/ButtonStrip.h"
#include "gui/panes/custom/CustomPageModel.h"
#include "gui/panes/common/LayerPageArt.h"

#include "engine/part/CustomControlInfo.h"
#include "gui/toolkit/skin/CustomSkin.h"
#include "gui/toolkit/controls/GOKnob.h"
#include "gui/toolkit/controls/GOKnobWithLabel.h"
#include "gui/toolkit/controls/GOMeter.h"
#include "gui/toolkit/controls/GOOnOffButton.h"
#include "gui/toolkit/controls/GOPopupMenuWithUpDownArrowsWithLabelCompound.h"
#include "gui/toolkit/controls/GOSlider.h"
#include "gui/toolkit/controls/GOSliderWithLabel.h"
#include "gui/toolkit/text/GOTextDisplay.h"
#include "gui/toolkit/controls/RadioButtonGroup.h"
#include "platform/gui/CBitmap.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace
{
/** Gap between the meter's two bars. */
constexpr int kMeterBarGap = 2;

/** A slider style's images; null where the skin has none (the slider draws its built-in one there). */
struct SliderArt
{
    CBitmap* handle = nullptr;
    CBitmap* slot = nullptr;
    CBitmap* highlight = nullptr;
};

/**
    image when it fits the page: at most as wide as the widest control and, unless it is a film strip (whose
    frames stack downwards), as high; null otherwise, so that an oversized skin image gives the built-in look.
*/
CBitmap* withinPage(CBitmap* image, bool strip = false)
{
    constexpr double limit = CustomPageModel::kMaxWidth;
    // An image exactly at the limit still passes. The null test must come first, because the size
    // tests dereference the pointer.
    if (image == nullptr || image->getWidth() > limit || (!strip && image->getHeight() > limit)) return nullptr;
    return image;
}

// Picks a slider's three images from their style families. Each one is checked on its own, so an
// oversized handle is dropped while the skin's slot and highlight stay in use.
SliderArt sliderArt(const CustomSkin& skin, int handle, int slot, int highlight, int style)
{
    // The braces fill SliderArt in member order, so this list must keep the order handle, slot,
    // highlight.
    return {withinPage(skin.styleImage(handle, style)), withinPage(skin.styleImage(slot, style)),
            withinPage(skin.styleImage(highlight, style))};
}

/** The built-in knobs: square frames of this size, this many from the lowest value to the highest. */
constexpr int kStyledKnobSize = 40, kStyledKnobFrames = 61;
/** A knob's travel: from 7:30 o'clock through 12 to 4:30, in Cairo's clockwise angles. */
constexpr double kStyledKnobStart = 0.75 * M_PI, kStyledKnobSweep = 1.5 * M_PI;

void setCairoColour(cairo_t* cr, int rgb)
{
    // Splits 0xRRGGBB into Cairo's 0 to 1 range: 0xf08c1a becomes 240/255, 140/255 and 26/255, or
    // about 0.94, 0.55 and 0.10.
    cairo_set_source_rgb(cr, ((rgb >> 16) & 0xff) / 255.0, ((rgb >> 8) & 0xff) / 255.0, (rgb & 0xff) / 255.0);
}

/** One frame of the built-in knob of look 0, 1, 2 or 3 (every other style) at angle, centred on (cx, cy). */
void drawStyledKnobFrame(cairo_t* cr, int look, double cx, double cy, double angle)
{
    const double r = kStyledKnobSize / 2.0;
    // Unit vector towards the value. Cairo's y axis points down, so growing angles turn clockwise;
    // at the start angle of 0.75 pi it is about (-0.71, 0.71), the lower left.
    const double dx = std::cos(angle), dy = std::sin(angle);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    switch (look)
    {
    case 0: // a dark cap with a rim and an orange pointer
        cairo_arc(cr, cx, cy, r - 3, 0, 2 * M_PI);
        setCairoColour(cr, 0x30343a);
        // Filling with preserve keeps the circle as the current path, so the stroke below can draw
        // the rim along it. A plain cairo_fill would clear the path and leave no rim.
        cairo_fill_preserve(cr);
        setCairoColour(cr, 0x8c939b);
        cairo_set_line_width(cr, 2);
        cairo_stroke(cr);
        // The pointer runs from 4 to 14 pixels off the centre (r is 20), which keeps it clear of
        // the rim at radius 17.
        cairo_move_to(cr, cx + dx * 4, cy + dy * 4);
        cairo_line_to(cr, cx + dx * (r - 6), cy + dy * (r - 6));
        setCairoColour(cr, 0xf08c1a);
        cairo_set_line_width(cr, 3);
        cairo_stroke(cr);
        break;
    case 1: // a silver cap with a black line
        cairo_arc(cr, cx, cy, r - 2, 0, 2 * M_PI);
        setCairoColour(cr, 0xc8ccd2);
        cairo_fill(cr);
        cairo_move_to(cr, cx, cy);
        cairo_line_to(cr, cx + dx * (r - 4), cy + dy * (r - 4));
        setCairoColour(cr, 0x101010);
        cairo_set_line_width(cr, 2.5);
        cairo_stroke(cr);
        break;
    case 2: // a ring lit in blue up to the value around a small dark hub
        cairo_set_line_width(cr, 5);
        cairo_arc(cr, cx, cy, r - 5, kStyledKnobStart, kStyledKnobStart + kStyledKnobSweep);
        setCairoColour(cr, 0x404650);
        cairo_stroke(cr);
        // At the lowest value the angle equals the start, so the minimum of 0.05 radians keeps a
        // short piece lit. The next frame is already 1.5 pi / 60, about 0.079 radians, further on
        // and is not affected.
        cairo_arc(cr, cx, cy, r - 5, kStyledKnobStart, std::max(angle, kStyledKnobStart + 0.05));
        setCairoColour(cr, 0x2e8cff);
        cairo_stroke(cr);
        cairo_arc(cr, cx, cy, r / 3, 0, 2 * M_PI);
        setCairoColour(cr, 0x1c1f24);
        cairo_fill(cr);
        break;
    default: // a green disc with a white dot
        cairo_arc(cr, cx, cy, r - 4, 0, 2 * M_PI);
        setCairoColour(cr, 0x2f7d4a);
        cairo_fill(cr);
        // The dot's centre sits 10 pixels from the middle and its radius is 3, so it stays within
        // the disc of radius 16.
        cairo_arc(cr, cx + dx * (r - 10), cy + dy * (r - 10), 3, 0, 2 * M_PI);
        setCairoColour(cr, 0xf4f4f4);
        cairo_fill(cr);
        break;
    }
}
} // namespace

// Draws the 61 frames one below the other on a Cairo surface and turns that into a bitmap, handing
// the work to sharedDrawnImage under a name for each look.
CBitmap* CustomStyledControls::builtInKnob(int style)
{
    // Negative styles and those above 2 become look 3 before the name is formed, so style 7 and
    // style -1 share one strip instead of each drawing the same picture again.
    const int look = style >= 0 && style <= 2 ? style : 3;
    // The look is captured by value and is also part of the name, so the name and the picture
    // drawn for it agree. Anything else that changes the drawing would have to enter the name too.
    return sharedDrawnImage("custom knob " + std::to_string(look), [look] {
        cairo_surface_t* surface =
            cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kStyledKnobSize, kStyledKnobSize * kStyledKnobFrames);
        cairo_t* cr = cairo_create(surface);
        // Frame f is centred at 40 * (f + 0.5): 20 for the first, 2420 for the last in a strip
        // 2440 high. Dividing by one less than the frame count makes the last frame land on the
        // end of the travel; frame 30 is at 1.5 pi, which is 12 o'clock.
        for (int f = 0; f < kStyledKnobFrames; ++f)
            drawStyledKnobFrame(cr, look, kStyledKnobSize / 2.0, kStyledKnobSize * (f + 0.5),
                          kStyledKnobStart + kStyledKnobSweep * f / (kStyledKnobFrames - 1));
        // The context holds its own reference to the surface, so both must be released for the
        // surface to be freed. The surface goes last, once the bitmap has been made from it.
        cairo_destroy(cr);
        CBitmap* bitmap = CBitmap::createFromSurface(surface);
        cairo_surface_destroy(surface);
        return bitmap;
    });
}

CBitmap* CustomStyledControls::builtInOnOffButton()
{
    return makeStrip(kBuiltInButtonSize, kBuiltInButtonSize, 2, 1, nullptr);
}

// Kinds 7, 34 and 21 have no case in labelBoxOf and use its default sizes, so a kind added here
// gets the knob's label box unless it is given a case there as well.
bool CustomStyledControls::carriesLabel(int kind)
{
    switch (kind)
    {
    case 4: case 32: case 33: // on/off buttons
    case 7: case 34: case 8: case 16: case 9: // knobs and sliders
    case 10: case 11: case 19: case 20: case 23: // radio groups
    case 13: case 15: case 22: case 30: case 31: // menus
    case 21: return true; // the multi-position knob
    default: return false;
    }
}

// Tries the three labelled compound families in turn. A null widget passes through too, since
// dynamic_cast of a null pointer gives null and the result is then null.
GOTextDisplay* CustomStyledControls::labelOf(const CControl* widget)
{
    if (auto* labelled = dynamic_cast<const CompoundWithCaption*>(widget)) return labelled->getCaption();
    if (auto* group = dynamic_cast<const RadioButtonGroupWithLabelCompound*>(widget)) return group->getCaption();
    if (auto* menu = dynamic_cast<const GOPopupMenuWithUpDownArrowsWithLabelCompound*>(widget)) return menu->getCaption();
    return nullptr;
}

CRect CustomStyledControls::controlBoxOf(const CControl* widget)
{
    if (widget == nullptr) return CRect();
    const GOTextDisplay* label = labelOf(widget);
    auto* compound = dynamic_cast<const CompoundControl*>(widget);
    // Without a label there is nothing to leave out, so the widget's whole box is the answer.
    if (label == nullptr || compound == nullptr) return widget->getViewSize();
    // The main control (a slider without images may be 0 wide) and its other parts, such as a menu's arrows.
    const CControl* main = compound->getMainItem();
    // The main item seeds the box, so its position counts even when its width is 0. The loop then
    // skips it and the label, and widens the box by the remaining parts.
    CRect box = main != nullptr ? main->getViewSize() : CRect();
    for (int i = 0; i < compound->getItemCount(); ++i)
        if (const CControl* item = compound->getItem(i); item != nullptr && item != label && item != main)
            box.unite(item->getViewSize());
    return box;
}

// The result is not null: a hidden name and a label without text both give an empty string, so the
// builders can hand it straight to a constructor.
const char* CustomStyledControls::labelTextOf(const CustomControlInfo& record)
{
    return record.showName != 0 && record.label.getText() != nullptr ? record.label.getText() : "";
}

// Asks for the same font as showLabelLook, so the box is measured with the size the label is drawn
// in. A fractional size is cut off, 9.5 counting as 9.
int CustomStyledControls::labelPointsOf(const CustomSkin& skin, const CustomControlInfo& record)
{
    return int(skinFamilyFont(skin, kSkinLabelFont, record.labelSize).getSize());
}

// Can be applied again to an existing widget, for instance after the record's label size has
// changed. It sets font and colour only; the label box keeps the size it was built with. A widget
// without a label is left untouched.
void CustomStyledControls::showLabelLook(CControl* widget, const CustomSkin& skin, const CustomControlInfo& record)
{
    GOTextDisplay* label = labelOf(widget);
    if (label == nullptr) return;
    const SkinColour& c = skin.colours[kSkinLabelColour];
    label->setFont(skinFamilyFont(skin, kSkinLabelFont, record.labelSize));
    label->setFontColor(CColor(c.red, c.green, c.blue, c.alpha));
    // Marks the whole widget for redrawing, not just its label.
    widget->setDirty();
}

CustomStyledControls::LabelBox CustomStyledControls::labelBoxOf(const CustomControlInfo& record, int points,
                                                                int controlWidth)
{
    using Model = CustomPageModel;
    // A rough width that takes each byte to be as wide as the point size: 8 bytes at 10 points
    // give 80. The product is formed in 64 bits so that a long name cannot overflow before it is
    // limited to the page.
    const int nameWidth = Model::withinPage(int64_t(record.label.getLength()) * points);
    // The gap below the control: the record's label gap, a little more for sliders.
    const auto gapOf = [&record](int extra) {
        // The sum is also formed in 64 bits, as an extreme label gap in the record plus the extra
        // could overflow an int.
        return Model::withinPage(int64_t(record.labelOffset) + extra, -Model::kMaxWidth);
    };
    // The wider of the name and a floor wins. A button 16 wide with a 3 byte name at 10 points
    // gets max(30, 16) = 30, a height of 30 and a gap of labelOffset + 8.
    switch (record.kind)
    {
    case 4:
    case 32:
    case 33: return {std::max(nameWidth, Model::withinPage(controlWidth)), kKnobLabelHeight, gapOf(8)};
    case 8:
    // Horizontal sliders take their floor from the record's width, so controlWidth is not read
    // here and horizSlider passes 0 for it.
    case 16: return {std::max(nameWidth, Model::withinPage(record.width)), points, gapOf(8)};
    case 9: return {std::max(nameWidth, kLeastVertLabelWidth), points + 4, gapOf(6)};
    case 10:
    case 11:
    case 19:
    case 20:
    case 23: return {std::max(nameWidth, kLeastLabelWidth), points, gapOf(8)};
    case 13:
    case 15:
    case 22:
    case 30:
    case 31: return {std::max(nameWidth, kLeastLabelWidth), kKnobLabelHeight, gapOf(0)};
    // Knobs and the multi-position knob: a 40 wide knob with a 6 byte name at 10 points gets a box
    // 60 wide.
    default: return {std::max(nameWidth, Model::withinPage(controlWidth)), kKnobLabelHeight, gapOf(0)};
    }
}

// Applies the same page limit as the builders, so an oversized image that would not be drawn does
// not set the width either.
int CustomStyledControls::naturalWidth(const CustomSkin& skin, int kind, int style)
{
    double natural = 0.0;
    if (kind == 8 || kind == 16)
    {
        if (const CBitmap* slot = withinPage(skin.styleImage(kSkinHorizSliderSlot, style))) natural = slot->getWidth();
    }
    else if (kind == 9)
    {
        // An upright slider travels along its slot's height, so the height stands in for the width
        // here.
        if (const CBitmap* slot = withinPage(skin.styleImage(kSkinVertSliderSlot, style))) natural = slot->getHeight();
    }
    else if (const CBitmap* background = withinPage(skin.styleImage(kSkinMenuBackground, style)))
        natural = background->getWidth();
    // Covers a missing image and one less than a pixel long. Fractions are cut off.
    return natural >= 1.0 ? int(natural) : kNaturalTravel;
}

int CustomStyledControls::travelOf(const CustomSkin& skin, int kind, int style, int width)
{
    // Only negative widths ask for the natural one. A width of 0 is taken as given and raised to
    // 50 below, as is a natural width of 30.
    if (width < 0) width = naturalWidth(skin, kind, style);
    return std::clamp(width, kLeastTravel, CustomPageModel::kMaxWidth);
}

namespace
{
/** The widget with its label in the skin's label family at the record's size and in its Label colour. */
template <typename Labelled>
Labelled* withLabelLook(Labelled* widget, const CustomSkin& skin, const CustomControlInfo& record)
{
    CustomStyledControls::showLabelLook(widget, skin, record);
    return widget;
}
} // namespace

// The label box needs the image's width, so the image is settled before the box and the box before
// the button.
GOOnOffButtonWithLabel* CustomStyledControls::onOffButton(const CustomSkin& skin, const CustomControlInfo& record,
                                                          int x, int y, GOControlListener* owner, int tag)
{
    CBitmap* image = withinPage(skin.styleImage(kSkinOnOffButton, record.style));
    // The built-in image is kept in a pointer of its own because only that reference is the
    // caller's to give up; the skin's image is not forgotten here.
    CBitmap* builtIn = image == nullptr ? builtInOnOffButton() : nullptr;
    if (image == nullptr) image = builtIn;
    const LabelBox box = labelBoxOf(record, labelPointsOf(skin, record), int(image->getWidth()));
    auto* button = new GOOnOffButtonWithLabel(x, y, owner, tag, image, box.width, box.height, labelTextOf(record),
                                              box.gap);
    // Must come after the constructor, which is handed this image; until then the reference held
    // here keeps it alive.
    if (builtIn != nullptr) builtIn->forget();
    return withLabelLook(button, skin, record);
}

// Follows the same steps as onOffButton, with a film strip in place of the button image.
GOKnobWithLabel* CustomStyledControls::knob(const CustomSkin& skin, const CustomControlInfo& record, int x, int y,
                                            GOControlListener* owner, int tag)
{
    // Passing true skips the height test. A strip's height is that of all its frames together,
    // 2440 for the built-in one, and says nothing about the size of the knob.
    CBitmap* strip = withinPage(skin.styleImage(kSkinKnobStack, record.style), true);
    CBitmap* builtIn = strip == nullptr ? builtInKnob(record.style) : nullptr;
    if (strip == nullptr) strip = builtIn;
    const LabelBox box = labelBoxOf(record, labelPointsOf(skin, record), int(strip->getWidth()));
    auto* knob = new GOKnobWithLabel(x, y, owner, tag, nullptr, strip, nullptr, 0, 0, box.width, box.height,
                                     labelTextOf(record), box.gap);
    if (builtIn != nullptr) builtIn->forget();
    return withLabelLook(knob, skin, record);
}

// Missing images stay null for the slider class to deal with, so there is no built-in bitmap to
// forget here.
GOHorizSliderWithLabel* CustomStyledControls::horizSlider(const CustomSkin& skin, const CustomControlInfo& record,
                                                          int x, int y, GOControlListener* owner, int tag)
{
    const int style = record.style;
    const SliderArt art = sliderArt(skin, kSkinHorizSliderHandle, kSkinHorizSliderSlot, kSkinHorizSliderSlotHighlight, style);
    const LabelBox box = labelBoxOf(record, labelPointsOf(skin, record), 0);
    // The images go in as highlight, handle, slot, whereas vertSlider passes handle, slot,
    // highlight. All are CBitmap pointers, so the compiler will not notice a swap. The travel is
    // asked for as kind 8, which naturalWidth treats the same as kind 16.
    auto* slider = new GOHorizSliderWithLabel(x, y, owner, tag, 0, 0, 0, nullptr, GOHorizSlider::kDefaultHandle,
                                              GOHorizSlider::kDefaultTrack, 0, 0, 0,
                                              travelOf(skin, 8, style, record.width), nullptr, art.highlight,
                                              art.handle, art.slot, false, box.width, box.height,
                                              labelTextOf(record), box.gap);
    return withLabelLook(slider, skin, record);
}

GOVertSliderWithLabel* CustomStyledControls::vertSlider(const CustomSkin& skin, const CustomControlInfo& record,
                                                        int x, int y, GOControlListener* owner, int tag)
{
    const int style = record.style;
    const SliderArt art = sliderArt(skin, kSkinVertSliderHandle, kSkinVertSliderSlot, kSkinVertSliderSlotHighlight, style);
    const LabelBox box = labelBoxOf(record, labelPointsOf(skin, record), 0);
    // Kind 9 makes travelOf fall back to the slot's height when the record's width is negative.
    auto* slider = new GOVertSliderWithLabel(x, y, owner, tag, 0, 0, 0, nullptr, GOVertSlider::kDefaultHandle,
                                             GOVertSlider::kDefaultTrack, 0, 0, 0,
                                             travelOf(skin, 9, style, record.width), nullptr, art.handle, art.slot,
                                             art.highlight, false, box.width, box.height, labelTextOf(record),
                                             box.gap);
    return withLabelLook(slider, skin, record);
}

// Takes its images from the skin's frame images, so no record or style is involved, and either may
// be null. It carries no label, and labelBoxOf plays no part.
GOHorizMeterStereo* CustomStyledControls::meter(const CustomSkin& skin, int x, int y)
{
    return new GOHorizMeterStereo(x, y, -1, 0, withinPage(skin.frameImages[kSkinVUmeter]),
                                  withinPage(skin.frameImages[kSkinVUmeterBackground]), 0, 0, kMeterBarGap);
}
