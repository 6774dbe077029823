/*
 * Lays out one mixer channel strip per part and ties the controls to parameter tags, so an edit
 * travels up through GOPane to the parent listener and an engine value comes back down through
 * setParameterValue. The constructor builds the strips first, then adds and places the mute and
 * solo group, and indexes the tags last. The stripControls array is the shared state: the getters,
 * meters, part names and click handling reach a strip's controls through it. Metering runs apart
 * from the tags, with updateMeters pulling levels from the engine access and writing them straight
 * to the meters.
 */
#include "gui/panes/master/EightPartMixerPane.h"

#include "engine/part/XjEngine.h"
#include "foundation/XjString.h"
#include "gui/panes/common/LayerPageArt.h"
#include "gui/panes/master/MasterEngineAccess.h"
#include "gui/panes/common/MasterPaneTab.h"
#include "gui/panes/common/PageCaptionArt.h"
#include "gui/toolkit/controls/GOKickButton.h"
#include "gui/toolkit/controls/GOKnob.h"
#include "gui/toolkit/controls/GOMeter.h"
#include "gui/toolkit/controls/GOOnOffButton.h"
#include "gui/toolkit/menus/GOPopupMenu.h"
#include "gui/toolkit/controls/GOSlider.h"
#include "gui/toolkit/controls/GOSliderWithMeter.h"
#include "gui/toolkit/text/GOTextDisplay.h"
#include "gui/toolkit/core/GuiBitmapCache.h"
#include "gui/toolkit/controls/MuteSoloButtonGroup.h"
#include "gui/toolkit/core/SignalControl.h"
#include "platform/gui/CBitmap.h"

#include <algorithm>
#include <cstdio>

namespace
{
// The columns of the strips, where the page's background image heads them; strip i lies at
// y = kFirstStripY + kStripPitch x i within the page.
constexpr int kFirstStripY = MixerPageArt::kFirstStripY;
constexpr int kStripPitch = MixerPageArt::kStripPitch;
constexpr int kMenuX = MixerPageArt::kMenuX, kMenuWidth = MixerPageArt::kMenuWidth, kMenuHeight = 17;
constexpr int kMuteX = MixerPageArt::kMuteX, kSoloX = MixerPageArt::kSoloX;
constexpr int kNameAreaX = 176, kNameAreaWidth = 224;
constexpr int kNameX = MixerPageArt::kNameX, kNameWidth = 211, kNameHeight = 22;
constexpr int kLevelX = MixerPageArt::kLevelX, kLevelTravel = MixerPageArt::kLevelTravel;
constexpr int kPanX = MixerPageArt::kPanX, kFirstSendX = MixerPageArt::kFirstSendX, kSendPitch = MixerPageArt::kSendPitch;
constexpr int kMuteImage = 48101, kSoloImage = 48105;
// Start and default positions on the controls' 0 to 1 scale; 0.5 puts pan in the middle.
constexpr float kDefaultLevel = 0.75f;
constexpr float kDefaultPan = 0.5f;

const CColor kHighlight (94, 182, 255, 255);
const CColor kPageColour (45, 46, 53, 255);

/** A menu of the strip, sized as the layout asks, in the highlight colour. */
GOPopupMenu* makeStripMenu (int x, int y, CControlListener* listener, int32_t tag)
{
    auto* menu = new GOPopupMenu (x, y, listener, tag, true, false, 0, kMenuWidth);
    menu->setViewSize (CRect (x, y, x + kMenuWidth, y + kMenuHeight), false);
    menu->setMouseableArea (menu->getViewSize());
    menu->setFontColor (kHighlight);
    return menu;
}
} // namespace

// The strip count is clamped to 0..kMaxStrips because stripControls and names are fixed arrays of
// that size. Later bounds checks compare with strips alone and rely on this.
EightPartMixerPane::EightPartMixerPane (int x, int y, GOControlListener* parent, int base, int stripCount,
                                        MasterEngineAccess* engineAccess)
    : GOPane (parent, base), access (engineAccess), baseTag (base), strips (std::clamp (stripCount, 0, kMaxStrips))
{
    // The page fills the editor's page area (right of the left column, which the compact layout hides) from the
    // tab area's top down.
    setViewSize (CRect (x, y, x + MasterPaneTab::kMultiPageWidth, y + MasterPaneTab::kMultiPageHeight), false);
    setMouseableArea (getViewSize());
    // The page covers the editor's art behind the tab area.
    setBackgroundColor (kPageColour);
    addPageArt (this, x, y, MixerPageArt::kImage, MixerPageArt::kPlace);

    CBitmap* mute = getArchiveImage (kMuteImage);
    CBitmap* solo = getArchiveImage (kSoloImage);
    // muteImage is set only when the image is drawn here. The destructor releases just what that
    // field holds, so an image from the archive leaves it null and is not released by the page.
    if (mute == nullptr)
        mute = muteImage = makeLayerPageButton (20, 16, "M");
    if (solo == nullptr)
        solo = soloImage = makeLayerPageButton (20, 16, "S");
    // The group gets the tags of part 1, hence the + 1: ids count parts from 1 while strip indices
    // count from 0.
    muteSolo = std::make_unique<MuteSoloButtonGroup> (strips, baseTag + kMuteId + 1, baseTag + kSoloId + 1, this, mute,
                                                      solo);

    XjEngine* master = access != nullptr ? access->getMasterEngine() : nullptr;
    // Without a master engine the output menus offer nine pairs. An engine that reports none still
    // gives one entry, so selecting entry 0 in buildStrip stays valid.
    const int outputPairs = master != nullptr ? std::max (master->getOutputPairCount(), 1) : 9;
    for (int i = 0; i < strips; ++i)
        buildStrip (i, x, y + kFirstStripY + kStripPitch * i, outputPairs);
    muteSolo->addToPane (this);
    for (int i = 0; i < strips; ++i)
    {
        // Must be the same y that was passed to buildStrip, or the buttons would drift from their
        // strip's row.
        const int stripY = y + kFirstStripY + kStripPitch * i;
        muteSolo->moveButton (true, i, x + kMuteX, stripY - 1);
        muteSolo->moveButton (false, i, x + kSoloX, stripY - 1);
    }
    // Runs last, once the strips' controls and the mute and solo buttons are all in the pane.
    rebuildTagIndex (true);
}

EightPartMixerPane::~EightPartMixerPane()
{
    // The name areas and displays are plain views, not controls of the pane: a pane leaves its views
    // to their owner, so they are released here.
    for (Strip& s : stripControls)
        for (CView* view : {static_cast<CView*> (s.nameArea), static_cast<CView*> (s.name)})
            if (view != nullptr && ! removeView (view, true))
                view->forget();
    // The controls go before the images below, which the mute and solo buttons may have been given
    // to draw with.
    deleteControls();
    if (muteImage != nullptr)
        muteImage->forget();
    if (soloImage != nullptr)
        soloImage->forget();
}

// Fills stripControls[i] and adds its controls at row y. Tags use n = i + 1: with base tag 112,
// the channel menu of strip 2 gets 112 + 124 + 3 = 239. The level, pan, send and menu controls are
// registered under their tags, while the name area and name display are added as plain views.
void EightPartMixerPane::buildStrip (int i, int x, int y, int outputPairs)
{
    Strip& s = stripControls[size_t (i)];
    const int n = i + 1;

    s.channel = makeStripMenu (x + kMenuX, y - 9, this, baseTag + kChannelId + n);
    char text[16];
    for (int c = 1; c <= 16; ++c)
    {
        std::snprintf (text, sizeof (text), "CH. %d", c);
        s.channel->addEntry (text);
    }
    // Lands at index 16, after the sixteen channels, which makes up the kChannelEntries entries.
    s.channel->addEntry ("Any");
    s.channel->setCurrentIndex (0, 0);
    addControlAndRegister (s.channel);

    s.output = makeStripMenu (x + kMenuX, y + 12, this, baseTag + kOutputId + n);
    for (int pair = 0; pair < outputPairs; ++pair)
    {
        // Letters stop at Z: pair 0 is "OUT A", pair 25 is "OUT Z", and any further pair repeats Z
        // instead of running into other characters.
        std::snprintf (text, sizeof (text), "OUT %c", char ('A' + std::min (pair, 25)));
        s.output->addEntry (text);
    }
    s.output->setCurrentIndex (0, 0);
    addControlAndRegister (s.output);

    // Has no parameter tag, so valueChanged recognises it by its pointer.
    s.nameArea = new GOKickButtonInvisible (x + kNameAreaX, y, this, kNameAreaWidth, kNameHeight);
    addView (s.nameArea);
    s.name = new GOTextDisplay (x + kNameX, y, kNameWidth, kNameHeight, nullptr, -1, 0, 0);
    s.name->setFontColor (kHighlight);
    // The display overlaps the name area, so it gives up the mouse and clicks on the name can
    // reach the area.
    s.name->setMouseEnabled (false);
    addView (s.name);

    s.level = new GOHorizSliderWithMeter (x + kLevelX, y - 10, this, baseTag + kLevelId + n, 0, 0, 0, nullptr,
                                          GOHorizSlider::kSmallHandle, GOHorizSlider::kSmallTrack, 0, 0, 0, kLevelTravel,
                                          nullptr, nullptr, nullptr, nullptr, false, 0, 0, 10);
    s.level->setDefaultValue (kDefaultLevel);
    // The default is given to the inner slider as well as to the combined control, since the two
    // are separate objects.
    if (s.level->getSlider() != nullptr)
        s.level->getSlider()->setDefaultValue (kDefaultLevel);
    s.level->setValue (kDefaultLevel);
    addControlAndRegister (s.level);

    s.pan = new GOKnob (x + kPanX, y - 4, this, baseTag + kPanId + n, nullptr, nullptr, nullptr, 0, 0);
    s.pan->setDefaultValue (kDefaultPan);
    s.pan->setValue (kDefaultPan);
    addControlAndRegister (s.pan);
    for (int k = 0; k < 4; ++k)
    {
        // Sends are numbered from 0 across all strips, four to a strip, without the + 1 of the
        // other ids. Send 1 of strip 2 has id 83 + 8 + 1 = 92.
        auto* send = new GOKnob (x + kFirstSendX + kSendPitch * k, y - 4, this, baseTag + kAuxSendId + 4 * i + k,
                                 nullptr, nullptr, nullptr, 0, 0);
        send->setDefaultValue (0.0f);
        s.sends[size_t (k)] = send;
        addControlAndRegister (send);
    }
}

// The one bounds check for part numbers behind the getters, setPartName and getMeterValue. A
// non-null result has its controls in place, because the constructor built every strip below
// strips.
const EightPartMixerPane::Strip* EightPartMixerPane::strip (int part) const
{
    return part >= 0 && part < strips ? &stripControls[size_t (part)] : nullptr;
}

GOHorizSliderWithMeter* EightPartMixerPane::getLevelSlider (int part) const { return strip (part) ? strip (part)->level : nullptr; }
GOKnob* EightPartMixerPane::getPanKnob (int part) const { return strip (part) ? strip (part)->pan : nullptr; }
GOPopupMenu* EightPartMixerPane::getChannelMenu (int part) const { return strip (part) ? strip (part)->channel : nullptr; }
GOPopupMenu* EightPartMixerPane::getOutputMenu (int part) const { return strip (part) ? strip (part)->output : nullptr; }
GOTextDisplay* EightPartMixerPane::getNameDisplay (int part) const { return strip (part) ? strip (part)->name : nullptr; }
GOKickButtonInvisible* EightPartMixerPane::getNameArea (int part) const { return strip (part) ? strip (part)->nameArea : nullptr; }

GOKnob* EightPartMixerPane::getSendKnob (int part, int send) const
{
    return strip (part) != nullptr && send >= 0 && send < 4 ? strip (part)->sends[size_t (send)] : nullptr;
}

float EightPartMixerPane::getMeterValue (int part) const
{
    const Strip* s = strip (part);
    GOHorizMeter* meter = s != nullptr ? s->level->getMeter (0) : nullptr;
    return meter != nullptr ? meter->getValue() : 0.0f;
}

// A null name counts as empty. The last text is kept in names so that repeating it leaves the
// display alone; the part is checked before names is indexed.
void EightPartMixerPane::setPartName (int part, const char* name)
{
    const Strip* s = strip (part);
    const std::string text = name != nullptr ? name : "";
    if (s == nullptr || names[size_t (part)] == text)
        return;
    names[size_t (part)] = text;
    s->name->setText (text.c_str());
}

// Adds to totalLeft and totalRight without clearing them, so the caller sets their starting
// values. Peaks of 0.5 and 0.25 show 0.375 on the meter and add 0.375 to the result. Without
// engine access nothing is touched and the result is 0.
float EightPartMixerPane::updateMeters (float& totalLeft, float& totalRight, int part, float& partLeft,
                                        float& partRight)
{
    float sum = 0.0f;
    if (access == nullptr)
        return sum;
    // Bounded by both counts, as the page may have more strips than the engine has parts, or
    // fewer.
    for (int i = 0; i < std::min (strips, access->getPartCount()); ++i)
    {
        float left = 0.0f, right = 0.0f;
        // A part that yields no levels is skipped whole: its meter keeps its value, and partLeft
        // and partRight stay as they were even if it is the requested part.
        if (! access->takePartLevels (i, left, right))
            continue;
        const float mean = (left + right) * 0.5f;
        if (GOHorizMeter* meter = stripControls[size_t (i)].level->getMeter (0))
            meter->setValueIfChanged (mean);
        totalLeft += left;
        totalRight += right;
        sum += mean;
        if (i == part)
        {
            partLeft = left;
            partRight = right;
        }
    }
    return sum;
}

void EightPartMixerPane::valueChanged (CDrawContext* context, CControl* control)
{
    for (int i = 0; i < strips; ++i)
    {
        const Strip& s = stripControls[size_t (i)];
        // A name click ends here and is not passed up, as it carries no parameter.
        if (control == s.nameArea)
        {
            if (onPartClicked)
                onPartClicked (i);
            return;
        }
        if (control == s.output)
        {
            GOPane::valueChanged (context, control);
            control->setDirty (true);
            // The signal lives on the stack, so its pointer is good only during the call that
            // passes it up.
            SignalControl signal (-1, 0.0f);
            GOPane::valueChanged (context, &signal);
            GOPane::valueChanged (context, control);
            return;
        }
    }
    GOPane::valueChanged (context, control);
}

void EightPartMixerPane::setParameterValue (int tag, float value)
{
    // Goes first so the button already holds the new value when the solo state is read below.
    GOPane::setParameterValue (tag, value);
    // A mute or solo change: the mute buttons follow the solo state.
    int part = tag - baseTag - kSoloId - 1;
    if (part < 0 || part >= strips)
        part = tag - baseTag - kMuteId - 1;
    // Mute ids 56 to 63 and solo ids 65 to 72 do not overlap, so a tag matches one range at most.
    // With base 112, tag 179 is solo of part 2; tag 170 gives -7 as a solo and then 2 as a mute. A
    // mute change passes on that part's current solo value, so the group is brought up to date
    // either way.
    if (part >= 0 && part < strips)
        muteSolo->updateForSolo (baseTag + kSoloId + 1 + part, muteSolo->getSoloButton (part)->getValue());
}
