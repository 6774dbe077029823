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
} // namespace

int CustomStyledControls::naturalWidth(const CustomSkin& skin, int kind, int style)
{
    double natural = 0.0;
    if (kind == 8 || kind == 16)
    {
        if (const CBitmap* slot = skin.styleImage(kSkinHorizSliderSlot, style)) natural = slot->getWidth();
    }
    else if (kind == 9)
    {
        if (const CBitmap* slot = skin.styleImage(kSkinVertSliderSlot, style)) natural = slot->getHeight();
    }
    else if (const CBitmap* background = skin.styleImage(kSkinMenuBackground, style))
        natural = background->getWidth();
    // A skin's image may be any size: its length is held within the page like a record's width.
    return natural >= 1.0 ? int(std::min(natural, double(CustomPageModel::kMaxWidth))) : kNaturalTravel;
}

int CustomStyledControls::travelOf(const CustomSkin& skin, int kind, int style, int width)
{
    if (width < 0) width = naturalWidth(skin, kind, style);
    return std::clamp(width, kLeastTravel, CustomPageModel::kMaxWidth);
}

GOKnob* CustomStyledControls::knob(const CustomSkin& skin, int style, int x, int y, GOControlListener* owner, int tag)
{
    return new GOKnob(x, y, owner, tag, nullptr, skin.styleImage(kSkinKnobStack, style), nullptr, 0, 0);
}

GOHorizSlider* CustomStyledControls::horizSlider(const CustomSkin& skin, int style, int x, int y, int width,
                                                 GOControlListener* owner, int tag)
{
    CBitmap* handle = skin.styleImage(kSkinHorizSliderHandle, style);
    CBitmap* slot = skin.styleImage(kSkinHorizSliderSlot, style);
    CBitmap* highlight = skin.styleImage(kSkinHorizSliderSlotHighlight, style);
    const int travel = travelOf(skin, 8, style, width);
    return new GOHorizSlider(x, y, owner, tag, 0, 0, 0, nullptr, GOHorizSlider::kDefaultHandle,
                             GOHorizSlider::kDefaultTrack, 0, 0, 0, travel, nullptr, highlight, handle, slot, false,
                             nullptr, nullptr, false);
}

GOVertSlider* CustomStyledControls::vertSlider(const CustomSkin& skin, int style, int x, int y, int width,
                                               GOControlListener* owner, int tag)
{
    CBitmap* handle = skin.styleImage(kSkinVertSliderHandle, style);
    CBitmap* slot = skin.styleImage(kSkinVertSliderSlot, style);
    CBitmap* highlight = skin.styleImage(kSkinVertSliderSlotHighlight, style);
    const int travel = travelOf(skin, 9, style, width);
    return new GOVertSlider(x, y, owner, tag, 0, 0, 0, nullptr, GOVertSlider::kDefaultHandle,
                            GOVertSlider::kDefaultTrack, 0, 0, 0, travel, nullptr, handle, slot, highlight, false,
                            nullptr, nullptr);
}

GOHorizMeterStereo* CustomStyledControls::meter(const CustomSkin& skin, int x, int y)
{
    return new GOHorizMeterStereo(x, y, -1, 0, skin.frameImages[kSkinVUmeter], skin.frameImages[kSkinVUmeterBackground],
                                  0, 0, kMeterBarGap);
}
