/*
 * Builds the controls of a zoom page and hands them to that page, which also listens to the tagged
 * ones. The add functions place an optional caption first, then create the control and register it
 * with the page. Backdrops and decorations have tag -1 and just draw, an archive picture where
 * there is one. MultiplierSwitchState turns two engine values into one lamp, and sendZoomChange
 * passes on a value that no control on the page produced.
 */
#include "gui/panes/layer/ZoomPageControls.h"

#include "gui/panes/common/LayerPageArt.h"
#include "gui/panes/common/MasterPaneTab.h"
#include "gui/panes/common/PartPageParts.h"

#include "foundation/ChoiceValues.h"
#include "gui/toolkit/controls/GOKnob.h"
#include "gui/toolkit/controls/GOOnOffButton.h"
#include "gui/toolkit/core/GOPane.h"
#include "gui/toolkit/controls/GOSlider.h"
#include "gui/toolkit/text/GOTextDisplay.h"
#include "gui/toolkit/core/SignalControl.h"
#include "gui/toolkit/controls/StepperDisplay.h"

#include "gui/toolkit/core/GuiBitmapCache.h"
#include "platform/gui/CBitmap.h"
#include "platform/gui/CDrawContext.h"

namespace
{
constexpr int kZoomCaptionRise = 18;

/** The archive's image id, null when the archive does not hold it. */
CBitmap* archiveImage(int id)
{
    // A negative id means that no picture was asked for, so the archive is not consulted.
    return id >= 0 ? getArchiveImage(id) : nullptr;
}

/** A filled panel that takes no mouse, with the archive's picture over it where there is one. */
class ZoomPageBackdrop : public CControl
{
public:
    ZoomPageBackdrop(const CRect& area, int imageId) : CControl(area, nullptr, -1), image(imageId)
    {
        setMouseEnabled(false);
    }
    void draw(CDrawContext* context) override
    {
        context->setFillColor(CColor{30, 33, 40, 255});
        // The fill comes before the picture, so the panel stays opaque when there is no picture or
        // it has clear parts.
        context->fillRect(getViewSize());
        if (CBitmap* picture = archiveImage(image)) picture->draw(context, getViewSize());
        setDirty(false);
    }

private:
    int image;
};

/** A decorative picture: the archive's image, else a framed grille of fine lines. */
class ZoomPageDecoration : public CControl
{
public:
    ZoomPageDecoration(const CRect& area, int imageId) : CControl(area, nullptr, -1), image(imageId)
    {
        setMouseEnabled(false);
    }
    void draw(CDrawContext* context) override
    {
        const CRect& r = getViewSize();
        if (CBitmap* picture = archiveImage(image))
            picture->draw(context, r);
        else
        {
            context->setFillColor(CColor{22, 25, 31, 255});
            context->fillRect(r);
            const CColor oldColour = context->getFrameColor();
            const CCoord oldWidth = context->getLineWidth();
            context->setLineWidth(1);
            context->setFrameColor(kGrilleColour);
            // Lines lie 4 pixels apart and keep clear of the frame: in an area 40 high they run at
            // 4, 8 and so on to 36 below the top, nine in all.
            for (CCoord y = r.top + 4; y < r.bottom - 2; y += 4)
                context->drawLine(CPoint(r.left + 4, y), CPoint(r.right - 4, y));
            context->setFrameColor(kEdgeColour);
            context->drawRect(r);
            // The frame colour and line width go back to what they were, since whatever draws next
            // may use the same context.
            context->setFrameColor(oldColour);
            context->setLineWidth(oldWidth);
        }
        setDirty(false);
    }
    static constexpr CColor kGrilleColour{76, 86, 104, 255};
    static constexpr CColor kEdgeColour{100, 110, 132, 255};

private:
    int image;
};
} // namespace

CControl* addZoomBackdrop(GOPane& page, int imageId)
{
    // It ends a pixel short of the page area's right border line, which stays drawn beside it.
    auto* backdrop = new ZoomPageBackdrop(CRect(300, 132, MasterPaneTab::kPageAreaRight - 2, 610), imageId);
    page.addControl(backdrop);
    return backdrop;
}

CControl* addZoomDecoration(GOPane& page, const CRect& area, int imageId)
{
    auto* decoration = new ZoomPageDecoration(area, imageId);
    page.addControl(decoration);
    return decoration;
}

GOHorizSlider* addZoomSlider(GOPane& page, int x, int y, int tag, int length, const char* caption, float reset)
{
    if (caption != nullptr) page.addControl(makePartPageCaption(x, y - kZoomCaptionRise, 120, caption));
    auto* slider = new GOHorizSlider(x, y, &page, tag, 0, 0, 0, nullptr, GOHorizSlider::kSmallHandle,
                                     GOHorizSlider::kSmallTrack, 0, 0, 0, length, nullptr, nullptr, nullptr, nullptr,
                                     false, nullptr, nullptr, false);
    // Zero is a valid reset value; a negative one leaves the slider's own default in place.
    if (reset >= 0.0f) slider->setDefaultValue(reset);
    page.addControlAndRegister(slider);
    return slider;
}

GOKnob* addZoomKnob(GOPane& page, int x, int y, int tag, const char* caption, float reset, int captionWidth)
{
    // The knob's centre is taken as x + 25: with x 100 and a width of 70 the caption runs from 90
    // to 160, centred on 125.
    if (caption != nullptr)
        page.addControl(makePartPageCaption(x + 25 - captionWidth / 2, y - kZoomCaptionRise, captionWidth, caption));
    auto* knob = new GOKnob(x, y, &page, tag, nullptr, nullptr, nullptr, 0, 0);
    if (reset >= 0.0f) knob->setDefaultValue(reset);
    page.addControlAndRegister(knob);
    return knob;
}

GOOnOffButton* addZoomButton(GOPane& page, int x, int y, int tag, CBitmap* lamp, const char* caption)
{
    // The name reads from the switch on, beside it.
    if (caption != nullptr)
    {
        GOTextDisplay* name = makePartPageCaption(x + 26, y - 2, 104, caption);
        name->setHoriAlign(kLeftText);
        page.addControl(name);
    }
    auto* button = new GOOnOffButton(x, y, &page, tag, lamp, false);
    page.addControlAndRegister(button);
    return button;
}

CControl* addTagCarrier(GOPane& page, int tag)
{
    auto* carrier = new GOOnOffButton(0, 0, &page, tag, nullptr, false);
    carrier->setVisible(false);
    carrier->setMouseEnabled(false);
    page.addControlAndRegister(carrier);
    return carrier;
}

// Keeps the new value, then works out the lamp from both, so the two may arrive in either order.
// With layerTag 1000, tag 1026 is the switch and 1025 the type. Until a type arrives it stays -1,
// which matches no column from 0 to 2, so the lamp stays dark.
bool MultiplierSwitchState::take(CControl& button, int tag, float value)
{
    if (tag == layerTag + kOnOffset)
        on = value;
    else if (tag == layerTag + kTypeOffset)
        type = paramToInt(value);
    else
        return false;
    button.setValue(on > 0.01f && type == column ? 1.0f : 0.0f);
    button.setDirty(true);
    return true;
}

StepperDisplay* addPhaseSyncStepper(GOPane& page, int x, int y, int tag, std::vector<CBitmap*>& images)
{
    CBitmap* steps = makeLayerPageBar(24, 16, {"0", "1", "2", "3", "4"});
    CBitmap* back = makeStepButton(14, 8, false);
    CBitmap* forward = makeStepButton(14, 8, true);
    images.insert(images.end(), {steps, back, forward});
    // Above the stepper's arrows, which reach above its bar.
    page.addControl(makePartPageCaption(x, y - 28, 90, "Phase Sync"));
    // The count of 5 must match the five labels drawn into the bar above.
    auto* stepper = new StepperDisplay(x, y, &page, tag, steps, 5, back, forward);
    page.addControlAndRegister(stepper);
    return stepper;
}

void sendZoomChange(GOPane& page, int tag, float value)
{
    SignalControl change(tag, value);
    // The qualified call runs GOPane's own handler even if the page overrides it, so the page's
    // override is not entered. The signal lives on the stack, so a receiver must not keep its
    // pointer after the call.
    page.GOPane::valueChanged(nullptr, &change);
}
