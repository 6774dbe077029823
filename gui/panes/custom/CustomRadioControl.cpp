/*
 * Turns a control's record into its widget: a multi-position knob for kind 21, a row or column of
 * buttons for the other radio kinds. build() gathers the texts first, because their number sets
 * the count of positions and the longest one sets the space beside or under the buttons. It then
 * takes the image from the skin, or a built-in one where the skin has none for the style, and
 * works out the size from text, font points and image before constructing the widget. The helpers
 * keep no state of their own.
 */
#include "gui/panes/custom/CustomRadioControl.h"

#include "gui/panes/custom/CustomPageModel.h"
#include "gui/panes/custom/CustomStyledControls.h"
#include "gui/panes/common/LayerPageArt.h"

#include "engine/part/CustomControlInfo.h"
#include "foundation/XjString.h"
#include "foundation/XjStringList.h"
#include "gui/toolkit/skin/CustomSkin.h"
#include "gui/toolkit/controls/GOKnob.h"
#include "gui/toolkit/controls/GOKnobWithLabel.h"
#include "gui/toolkit/core/GOPane.h"
#include "gui/toolkit/controls/RadioButtonGroup.h"
#include "gui/toolkit/core/ViewAttributes.h"
#include "platform/gui/CBitmap.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace
{
/** The built-in multi-position knob: square frames of this size. */
constexpr int kKnobSize = 32;
/** The least width of a group; the height added under a row's buttons. */
constexpr int kLeastWidth = 50, kRowExtra = 12;
/** Positions of a choice control. */
constexpr int kPositions = 8;

CColor colourOf(const SkinColour& c)
{
    return CColor(c.red, c.green, c.blue, c.alpha);
}

// A style outside the family's range gives null just as a missing image does, so callers need one
// test to fall back to the built-in image. The family is not checked and must be a valid row of
// styleImages.
CBitmap* styleImage(const CustomSkin& skin, int family, int style)
{
    return style >= 0 && style < CustomSkin::kStylesPerFamily ? skin.styleImages[family][style] : nullptr;
}

/** Frame i of a knob of n positions: the frames of 2, 3, ... 8 positions follow one another. */
void drawKnobFrame(cairo_t* cr, double top, int n, int i)
{
    const double r = kKnobSize / 2.0, cx = r, cy = top + r;
    cairo_arc(cr, cx, cy, r - 2, 0, 2 * M_PI);
    cairo_set_source_rgb(cr, 0.2, 0.22, 0.26);
    // The preserving fill keeps the circle's path for the stroke below; a plain fill would clear
    // it and leave the knob without its rim.
    cairo_fill_preserve(cr);
    cairo_set_source_rgb(cr, 0.55, 0.58, 0.62);
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
    // The angle is in degrees, 0 pointing straight up and growing clockwise: its sine goes to x
    // and its cosine is subtracted from y, because y grows downwards. At 90 degrees the pointer
    // runs from the centre to the right.
    const double a = GORadioKnob::labelAngle(n, i) * M_PI / 180.0;
    cairo_move_to(cr, cx, cy);
    cairo_line_to(cr, cx + std::sin(a) * (r - 4), cy - std::cos(a) * (r - 4));
    cairo_set_source_rgb(cr, 0.95, 0.55, 0.1);
    cairo_set_line_width(cr, 2.5);
    cairo_stroke(cr);
}

/** The built-in multi-position knob's filmstrip; the caller forgets it. */
CBitmap* builtInKnobStrip()
{
    return sharedDrawnImage("custom radio knob", [] {
        cairo_surface_t* surface =
            cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kKnobSize, kKnobSize * GORadioKnob::kFrameCount);
        cairo_t* cr = cairo_create(surface);
        int frame = 0;
        // The loops lay out 2 + 3 + ... + 8 = 35 frames, so the surface needs a height of 35
        // frames for the last one to land on it. The frames for n positions start at n * (n - 1) /
        // 2 - 1: 0 for two positions, 2 for three, 5 for four.
        for (int n = 2; n <= 8; ++n)
            for (int i = 0; i < n; ++i) drawKnobFrame(cr, double(kKnobSize * frame++), n, i);
        cairo_destroy(cr);
        CBitmap* bitmap = CBitmap::createFromSurface(surface);
        cairo_surface_destroy(surface);
        return bitmap;
    });
}

/** The texts of the positions: the record's choices, "LPF" and "HPF" for the master filter. */
std::vector<std::string> labelsOf(const CustomControlInfo& record)
{
    // The record's own choices are not read for this kind. The order matters: index 0 is low pass
    // and index 1 high pass, as the on/off value has it.
    if (record.kind == 23) return {"LPF", "HPF"};
    std::vector<std::string> labels;
    for (int k = 0; k < record.getChoiceCount() && k < kPositions; ++k)
    {
        XjString text;
        record.getChoiceText(k, text);
        // A choice without text still adds an empty label, so that label k stays choice k.
        labels.emplace_back(text.getText() != nullptr ? text.getText() : "");
    }
    return labels;
}

int longestLabel(const std::vector<std::string>& labels)
{
    // Starting from 1 keeps the computed text widths above zero when there are no labels or only
    // empty ones. Lengths are counted in bytes.
    size_t m = 1;
    for (const std::string& label : labels) m = std::max(m, label.size());
    return int(m);
}
} // namespace

bool CustomRadioControl::isRadioKind(int kind)
{
    return kind == 10 || kind == 11 || kind == 19 || kind == 20 || kind == 21 || kind == 23;
}

bool CustomRadioControl::lacksKnobLabels(const CustomControlInfo& record)
{
    return record.kind == 21 && record.getChoiceCount() < 2;
}

CControl* CustomRadioControl::build(const CustomControlInfo& record, int x, int y, int tag, int width,
                                    GOPane* listener, const CustomSkin& skin, int secondTag)
{
    const int kind = record.kind;
    if (!isRadioKind(kind)) return nullptr;
    std::vector<std::string> labels = labelsOf(record);
    const int f = record.labelSize;
    // This clamped size serves only to estimate text widths and heights; the font calls below
    // start from the record's unclamped labelSize.
    const int p = skinFontPoints(std::clamp(f, 0, 5));
    const int w = std::clamp(width, 0, CustomPageModel::kMaxWidth);
    const CColor labelColour = colourOf(skin.colours[kSkinLabelColour]);
    using Styled = CustomStyledControls;
    const int labelPoints = Styled::labelPointsOf(skin, record);

    if (kind == 21)
    {
        if (lacksKnobLabels(record)) labels.insert(labels.end(), 2, "label needed");
        CBitmap* strip = styleImage(skin, kSkinRadioKnobStack, record.style);
        CBitmap* builtIn = strip == nullptr ? builtInKnobStrip() : nullptr;
        // The room for the texts around the knob is estimated as characters times points, with at
        // least four characters: six characters at 10 points give 60. The constructor call caps it
        // at a quarter of the page's greatest width.
        const int ring = std::max(longestLabel(labels), 4) * p;
        CBitmap* image = strip != nullptr ? strip : builtIn;
        const Styled::LabelBox box = Styled::labelBoxOf(record, labelPoints, int(image->getWidth()));
        auto* knob = new GORadioKnobWithLabel(x, y, int(labels.size()), image, listener, tag, labels,
                                              std::min(ring, CustomPageModel::kMaxWidth / 4), false,
                                              skin.radialTextOffset, box.width, box.height,
                                              Styled::labelTextOf(record), box.gap);
        // Only the built-in strip is released, and only after the knob has been constructed with
        // it. The skin's image was merely looked up, so no reference to it is given back here.
        if (builtIn != nullptr) builtIn->forget();
        knob->setLabelStyle(0, skinFamilyFont(skin, kSkinLabelFont, f), skinFamilyFont(skin, kSkinRadioKnobFont, f - 2),
                           labelColour);
        knob->setDefaultValue(0.0f);
        return knob;
    }

    // Rows and columns of buttons: the scene family for scenes, the on/off family for the others.
    const bool vertical = kind == 11 || kind == 20;
    const int family = kind == 19 || kind == 20 ? kSkinSceneButton : kSkinOnOffButton;
    CBitmap* image = styleImage(skin, family, record.style);
    CBitmap* builtIn = image == nullptr ? Styled::builtInOnOffButton() : nullptr;
    CBitmap* button = image != nullptr ? image : builtIn;
    const int imageWidth = int(button->getWidth()), imageHeight = int(button->getHeight());
    const int n = int(labels.size()), m = longestLabel(labels);
    int groupWidth = 0, groupHeight = 0;
    if (vertical)
    {
        // In a column the record's width setting sets the height, the direction in which the
        // buttons are spread; the width follows from the image and the texts.
        groupHeight = std::max(w, kLeastWidth);
        // The texts get 5/4 of characters times points, but at least 30. The two cases meet at a
        // product of 24, where 24 * 5 / 4 = 30. Six characters at 10 points get 75, two get 30.
        groupWidth = imageWidth + (m * p * 5 < 120 ? 30 : m * p * 5 / 4);
    }
    else
    {
        // A row is at least as wide as its images side by side: a setting of 100 with four images
        // of 30 gives 120.
        groupWidth = std::max({w, n * imageWidth, kLeastWidth});
        // Half the image's height counts, then one line of text and the extra: an image 40 high
        // with 10 points gives 20 + 10 + 12 = 42.
        groupHeight = imageHeight / 2 + p + kRowExtra;
    }
    // The page's limit is applied last, so it wins over the minimum sizes above.
    groupWidth = std::min(groupWidth, CustomPageModel::kMaxWidth);
    groupHeight = std::min(groupHeight, CustomPageModel::kMaxWidth);
    // A row keeps its end buttons' texts, centred under them, inside the group.
    const int margin = vertical ? 0 : std::clamp(m * p / 2 - imageWidth / 2, 0, groupWidth / 4);
    XjStringList texts;
    for (const std::string& label : labels) texts.add(label.c_str());
    const CColor radio = colourOf(skin.colours[kSkinRadioColour]);
    const Styled::LabelBox box = Styled::labelBoxOf(record, labelPoints, imageWidth);
    auto* group = new RadioButtonGroupWithLabelCompound(x, y, groupWidth, groupHeight, listener, tag, secondTag, texts,
                                                        vertical, button, 0, radio, radio, false,
                                                        skinFamilyFont(skin, kSkinRadioFont, f - 1), margin,
                                                        box.width, box.height, box.gap, Styled::labelTextOf(record));
    if (builtIn != nullptr) builtIn->forget();
    Styled::showLabelLook(group, skin, record);
    group->getGroup()->setOnOffEncoding(kind == 23);
    if (kind == 19 || kind == 20) group->setAttributeValue(kAttrParameterId, int32_t(tag));
    return group;
}
