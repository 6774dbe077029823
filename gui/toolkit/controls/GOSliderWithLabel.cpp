/*
 * Builds a slider with a text caption beneath it, in a horizontal and a vertical form. Each
 * constructor creates its slider in the initialiser list and then calls place, which works out the
 * compound's width and the caption's top edge and passes them to placeCaption. The slider has to
 * exist before that call, because both values are read from it.
 */
#include "gui/toolkit/controls/GOSliderWithLabel.h"

#include "gui/toolkit/core/GOControlListener.h"
#include "gui/toolkit/controls/GOSlider.h"

#include <algorithm>

// The caption hangs from the slider's bottom edge: with a bottom of 120 and a gap of 4 its top is
// at 124. A negative gap would move it up over the slider.
void GOSliderWithLabel::place (CControl* slider, int captionWidth, int captionHeight, const char* captionText, int gap)
{
    // A slider 20 wide with a caption 60 wide gives 60, so neither part is cut off.
    const int width = std::max ((int) slider->getWidth(), captionWidth);
    placeCaption (slider, (int) slider->getViewSize().bottom + gap, captionWidth, captionHeight, captionText,
                  centredOn (slider, width), width);
}

//==============================================================================
GOHorizSliderWithLabel::GOHorizSliderWithLabel (int x, int y, GOControlListener* owner, int32_t tagIn, int,
                                                int32_t style, int, CBitmap* background, int handleId, int trackId,
                                                int, int backgroundOffsetX, int backgroundOffsetY, int trackLength,
                                                CBitmap* highlightHandle, CBitmap* fill, CBitmap* handle,
                                                CBitmap* track, bool centred, int captionWidth, int captionHeight,
                                                const char* captionText, int gap)
    : GOSliderWithLabel (owner, tagIn),
      slider (new GOHorizSlider (x, y, owner, tagIn, 0, style, 0, background, handleId, trackId, 0, backgroundOffsetX,
                                 backgroundOffsetY, trackLength, highlightHandle, fill, handle, track, centred, nullptr,
                                 nullptr, true))
{
    // The unnamed int parameters are dropped, and the slider gets 0 in their places.
    place (slider, captionWidth, captionHeight, captionText, gap);
}

//==============================================================================
GOVertSliderWithLabel::GOVertSliderWithLabel (int x, int y, GOControlListener* owner, int32_t tagIn, int,
                                              int32_t style, int, CBitmap* background, int handleId, int trackId, int,
                                              int backgroundOffsetX, int backgroundOffsetY, int trackLength,
                                              CBitmap* highlightHandle, CBitmap* handle, CBitmap* track,
                                              CBitmap* fill, bool centred, int captionWidth, int captionHeight,
                                              const char* captionText, int gap)
    : GOSliderWithLabel (owner, tagIn),
      slider (new GOVertSlider (x, y, owner, tagIn, 0, style, 0, background, handleId, trackId, 0, backgroundOffsetX,
                                backgroundOffsetY, trackLength, highlightHandle, handle, track, fill, centred, nullptr,
                                nullptr))
{
    // The bitmap order here is handle, track, fill, while the horizontal form takes fill, handle,
    // track. All are CBitmap pointers, so the compiler accepts a mix-up.
    place (slider, captionWidth, captionHeight, captionText, gap);
}
