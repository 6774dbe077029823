/*
 * Turns a skin and a style number into ready-made toolkit controls. Each factory fetches the
 * style's images, drops those too large for the page and passes null in their place, which selects
 * the built-in look. Slider lengths come from the record's width or, when that is negative, from
 * the slot image, and are then held within fixed limits. Nothing is kept between calls, and the
 * caller receives each new control.
 */
#include "gui/panes/CustomStyledControls.h"

#include "gui/panes/CustomPageModel.h"
#include "gui/toolkit/CustomSkin.h"
#include "gui/toolkit/GOKnob.h"
#include "gui/toolkit/GOMeter.h"
#include "gui/toolkit/GOSlider.h"
#include "platform/gui/CBitmap.h"

#include <algorithm>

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
    // One limit serves both directions, and an image exactly at the limit still passes. A strip's
    // height is not checked, since it grows with the number of frames.
    constexpr double limit = CustomPageModel::kMaxWidth;
    if (image == nullptr || image->getWidth() > limit || (!strip && image->getHeight() > limit)) return nullptr;
    return image;
}

// Each image is checked by itself, so an oversized handle does not cost the slider its slot or
// highlight.
SliderArt sliderArt(const CustomSkin& skin, int handle, int slot, int highlight, int style)
{
    return {withinPage(skin.styleImage(handle, style)), withinPage(skin.styleImage(slot, style)),
            withinPage(skin.styleImage(highlight, style))};
}
} // namespace

int CustomStyledControls::naturalWidth(const CustomSkin& skin, int kind, int style)
{
    // Stays 0 when the image is missing or too large, which leads to kNaturalTravel at the end.
    double natural = 0.0;
    if (kind == 8 || kind == 16)
    {
        if (const CBitmap* slot = withinPage(skin.styleImage(kSkinHorizSliderSlot, style))) natural = slot->getWidth();
    }
    else if (kind == 9)
    {
        // An upright slider travels along its slot's height, so the height stands for the record's
        // width here.
        if (const CBitmap* slot = withinPage(skin.styleImage(kSkinVertSliderSlot, style))) natural = slot->getHeight();
    }
    else if (const CBitmap* background = withinPage(skin.styleImage(kSkinMenuBackground, style)))
        natural = background->getWidth();
    return natural >= 1.0 ? int(natural) : kNaturalTravel;
}

int CustomStyledControls::travelOf(const CustomSkin& skin, int kind, int style, int width)
{
    // Only a negative width asks for the natural one; 0 counts as given and becomes 50. A slot
    // image 40 wide gives a natural width of 40, which the clamp also raises to 50.
    if (width < 0) width = naturalWidth(skin, kind, style);
    return std::clamp(width, kLeastTravel, CustomPageModel::kMaxWidth);
}

GOKnob* CustomStyledControls::knob(const CustomSkin& skin, int style, int x, int y, GOControlListener* owner, int tag)
{
    return new GOKnob(x, y, owner, tag, nullptr, withinPage(skin.styleImage(kSkinKnobStack, style), true), nullptr, 0, 0);
}

GOHorizSlider* CustomStyledControls::horizSlider(const CustomSkin& skin, int style, int x, int y, int width,
                                                 GOControlListener* owner, int tag)
{
    // The kind passed to travelOf below, 8, must match the slot family loaded here, or a negative
    // width would be measured on another image.
    const SliderArt art = sliderArt(skin, kSkinHorizSliderHandle, kSkinHorizSliderSlot, kSkinHorizSliderSlotHighlight, style);
    return new GOHorizSlider(x, y, owner, tag, 0, 0, 0, nullptr, GOHorizSlider::kDefaultHandle,
                             GOHorizSlider::kDefaultTrack, 0, 0, 0, travelOf(skin, 8, style, width), nullptr,
                             art.highlight, art.handle, art.slot, false, nullptr, nullptr, false);
}

GOVertSlider* CustomStyledControls::vertSlider(const CustomSkin& skin, int style, int x, int y, int width,
                                               GOControlListener* owner, int tag)
{
    const SliderArt art = sliderArt(skin, kSkinVertSliderHandle, kSkinVertSliderSlot, kSkinVertSliderSlotHighlight, style);
    // The images go in as handle, slot, highlight, whereas the horizontal slider takes highlight,
    // handle, slot; swapped bitmaps would still compile.
    return new GOVertSlider(x, y, owner, tag, 0, 0, 0, nullptr, GOVertSlider::kDefaultHandle,
                            GOVertSlider::kDefaultTrack, 0, 0, 0, travelOf(skin, 9, style, width), nullptr, art.handle,
                            art.slot, art.highlight, false, nullptr, nullptr);
}

GOHorizMeterStereo* CustomStyledControls::meter(const CustomSkin& skin, int x, int y)
{
    // The meter's images belong to the frame, not to a style, so no style number is needed.
    // Neither is treated as a strip, so both must fit in height too.
    return new GOHorizMeterStereo(x, y, -1, 0, withinPage(skin.frameImages[kSkinVUmeter]),
                                  withinPage(skin.frameImages[kSkinVUmeterBackground]), 0, 0, kMeterBarGap);
}
