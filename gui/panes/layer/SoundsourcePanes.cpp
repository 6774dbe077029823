/*
 * Builds and runs the overlays that edit the sampled soundsource of a layer on top of the part
 * editor. LayerSoundsourceOverlays makes one details pane per layer on first need, fills it from
 * the part engine's parameters and the soundsource loader's slots, and hides the other overlays
 * before showing it. Edits climb from the mixer and edit page through the details pane to the
 * editor; the page radio and the release menu are handled on the way and go no further. Parameter
 * changes come back down through setParameterValue. The overlays object must go before the editor
 * and the layer pages it has put panes and buttons on.
 */
#include "gui/panes/layer/SoundsourcePanes.h"

#include "engine/part/SoundsourceLoadController.h"
#include "engine/part/SynthEngine.h"
#include "engine/part/XjEngine.h"
#include "foundation/ChoiceValues.h"
#include "foundation/MusicNames.h"
#include "foundation/XjPath.h"
#include "foundation/XjString.h"
#include "gui/panes/common/ButtonStrip.h"
#include "gui/panes/common/LayerPageArt.h"
#include "gui/panes/common/PaneMenu.h"
#include "gui/panes/common/PartPageParts.h"
#include "gui/panes/layer/SoundsourceBrowserPane.h"
#include "gui/toolkit/images/GOCanvasWithBitmapFromDiskFile.h"
#include "gui/toolkit/controls/GOKickButton.h"
#include "gui/toolkit/controls/GOListControl.h"
#include "gui/toolkit/controls/GOOnOffButton.h"
#include "gui/toolkit/menus/GOPopupMenu.h"
#include "gui/toolkit/controls/GORadioButtons.h"
#include "gui/toolkit/controls/GOSlider.h"
#include "gui/toolkit/text/GOTextDisplay.h"
#include "gui/toolkit/core/SignalControl.h"
#include "gui/toolkit/images/StandInPicture.h"
#include "platform/gui/CBitmap.h"

#include <string>

namespace
{
const CColor kWhite (255, 255, 255, 255);
// Shared by the overlay's content page and the mixer's name fields, so that a name's box does not
// stand out from the slate around it.
const CColor kSoundsourceBack (38, 40, 46, 255);
// The same position serves all the layer pages; it is passed to the button as it is, with no page
// offset added.
constexpr int kOpenButtonX = 1040, kOpenButtonY = 612;
/** The loader's slot of a layer's release soundsource. */
constexpr int kReleaseSlot = 1;
// In the order of selectPosition's positions: 0 shows the articulation controls, 1 the thinning
// controls and 2 the soundsource's description.
const char* const kRadioNames[3] = {"Release", "Thin", "Info"};
const char* const kNoRelease = "No Release Soundsource";
// In menu order, which differs from the stored values in the first two places: stored 1 shows as
// "Default" and stored 0 as "Brennor". From 2 on, position and value agree. Reordering the names
// changes what a stored value is shown as.
const char* const kReleaseRuleNames[8] = {"Default", "Brennor", "E. Piano 1", "E. Piano 2", "Clav", "Piano", "Small Keys", "Belltone"};

// The slider starts at its default and stays there until a parameter value arrives through
// setParameterValue, so defaultValue is also what a pane built without a part engine shows.
GOHorizSlider* makeSlider (int x, int y, GOControlListener* owner, int tag, int travel, float defaultValue)
{
    auto* slider = new GOHorizSlider (x, y, owner, tag, 0, 0, 0, nullptr, GOHorizSlider::kSmallHandle,
                                      GOHorizSlider::kSmallTrack, 0, 0, 0, travel, nullptr, nullptr, nullptr, nullptr, false,
                                      nullptr, nullptr, false);
    slider->setDefaultValue (defaultValue);
    slider->setValue (defaultValue);
    return slider;
}

std::string defaultSourceImage (const char* imagesFolder)
{
    // Returned by value: the details pane hands its c_str() to the base constructor, and that
    // pointer is good only until the base constructor returns.
    return std::string (imagesFolder != nullptr ? imagesFolder : "") + "/default sound source image.jpg";
}

GOPopupMenu* makeMenu (int x, int y, int width, int height, CControlListener* listener, int tag)
{
    return makePaneMenu (x, y, width, height, listener, tag, kWhite);
}

/** A control's name on the overlay, centred in width at (x, y), in the look of the part pages' names. */
GOTextDisplay* makeName (int x, int y, int width, int height, const char* text)
{
    GOTextDisplay* name = makePartPageCaption (x, y, width, text);
    // The caption helper takes no height, so the whole rectangle is set again here with the wanted
    // one.
    name->setViewSize (CRect (x, y, x + width, y + height), false);
    name->setHoriAlign (kCenterText);
    name->setMouseEnabled (false);
    return name;
}

/** The mixer's column names sit between the picture and the first row. */
constexpr int kMixerNamesY = 180, kMixerNamesHeight = 13;
/** A name above or below a control on the edit page. */
constexpr int kOverlayNameHeight = 16;
} // namespace

//==============================================================================
SublayerMixerPane::SublayerMixerPane (int x, int y, GOControlListener* parent, int firstId, const char* imagesFolder,
                                      const char* dataFolder)
    : GOPane (parent, -1)
{
    // One bitmap of each kind serves all the rows. The pane keeps its own reference to it until
    // the destructor.
    onImage = makeLayerPageButton (24, 16, "On");
    muteImage = makeLayerPageButton (20, 16, "M");
    phaseImage = makeLayerPageButton (20, 16, "\xc3\x98");
    for (int k = 0; k < kRows; ++k)
    {
        // Rows are 45 pixels apart: row 0 lies at y + 200 and row 2 at y + 290. The parameter ids
        // run in blocks of five by kind, so row 2 uses firstId + 2 for its level, + 7 for on, + 12
        // for mute and + 17 for phase. With more than five rows these blocks would overlap.
        const int rowY = y + 200 + 45 * k;
        levels[size_t (k)] = makeSlider (x + 92, rowY - 7, this, firstId + k, 144, 0.75f);
        addControlAndRegister (levels[size_t (k)]);
        actives[size_t (k)] = new GOOnOffButton (x + 58, rowY - 1, this, firstId + 5 + k, onImage, false);
        addControlAndRegister (actives[size_t (k)]);
        mutes[size_t (k)] = new GOOnOffButton (x + 278, rowY, this, firstId + 10 + k, muteImage, false);
        addControlAndRegister (mutes[size_t (k)]);
        phases[size_t (k)] = new GOOnOffButton (x + 323, rowY, this, firstId + 15 + k, phaseImage, false);
        addControlAndRegister (phases[size_t (k)]);
        // A name is text only: it has no parameter, hence the tag -1, and it is added without
        // being registered. "Mic" stands until setSublayerName replaces it.
        names[size_t (k)] = new GOTextDisplay (x + 95, rowY + 21, 165, 15, nullptr, -1, 0, 0.0);
        names[size_t (k)]->setText ("Mic");
        names[size_t (k)]->setFontColor (kWhite);
        // On the overlay's own slate: the last row's name lies over the description's light credit strip.
        names[size_t (k)]->setBackColor (kSoundsourceBack);
        names[size_t (k)]->setFrameColor (kSoundsourceBack);
        names[size_t (k)]->setMouseEnabled (false);
        addControl (names[size_t (k)]);
    }
    // Null folders become empty strings before the path components are appended, so the pane can
    // also be built without a data folder.
    XjString thumb (imagesFolder != nullptr ? imagesFolder : "");
    appendPathComponent (thumb, "default sound source image_thumb.jpg");
    XjString library (dataFolder != nullptr ? dataFolder : "");
    appendPathComponent (library, "SoundSources");
    // The rows' column names.
    struct Column
    {
        int left, width;
        const char* text;
    };
    // The left edges and widths are chosen to centre each name over its control. "On" spans 50 to
    // 90 and so centres on 70, as does the 24 pixel button at 58; "Mute" centres on 288, as does
    // the 20 pixel button at 278. Moving a control means moving its column too.
    for (const Column& c : {Column{50, 40, "On"}, Column{92, 144, "Level"}, Column{268, 40, "Mute"}, Column{313, 40, "Phase"}})
        addControl (makeName (x + c.left, y + kMixerNamesY, c.width, kMixerNamesHeight, c.text));
    // A square of 125 by 125 pixels that ends just above the column names at y + 180. It starts
    // with the default thumbnail; showSoundsource puts in the picture of the layer's soundsource.
    image = new GOCanvasWithBitmapFromDiskFile (CRect (x + 142, y + 54, x + 267, y + 179), true, true, false,
                                                thumb.getText(), nullptr, nullptr, library.getText(), nullptr, false);
    addControl (image);
    // Comes last, when all the tagged controls are in the pane; a control added later would need
    // the index rebuilt again.
    rebuildTagIndex (true);
}

SublayerMixerPane::~SublayerMixerPane()
{
    // The controls go first because they draw from the button bitmaps, whose references are given
    // up below.
    deleteControls();
    for (CBitmap* b : {onImage, muteImage, phaseImage})
        if (b != nullptr)
            b->forget();
}

void SublayerMixerPane::setSublayerName (int k, const char* name)
{
    // A row out of range is ignored, and a null name blanks the row's text.
    if (k < 0 || k >= kRows)
        return;
    names[size_t (k)]->setText (name != nullptr ? name : "");
    names[size_t (k)]->setDirty();
}

//==============================================================================
SS_SublayerMixerAndThinningAndArticulationsPane::SS_SublayerMixerAndThinningAndArticulationsPane (
    int x, int y, GOControlListener* parent, int firstIdIn, int partBase)
    : GOPane (parent, -1), firstId (firstIdIn)
{
    // Wide enough for the name, which takes the place of the description's name.
    setViewSize (CRect (x, y, x + 805, y + 330), false);
    setMouseableArea (getViewSize());
    // Runs from x + 328 for 477 pixels, which is exactly the right edge of the 805 pixel wide
    // pane. A wider name needs a wider pane.
    nameDisplay = new GOTextDisplay (x + 328, y, 477, 40, nullptr, -1, 0, 0.0);
    nameDisplay->setText ("empty");
    nameDisplay->setFontColor (kWhite);
    nameDisplay->setMouseEnabled (false);
    addControl (nameDisplay);

    buttonImage = makeLayerPageButton (40, 18, "On");
    // Adds and registers a control and hands it back, so that the page lists below can be filled
    // in the same expression that creates their controls.
    auto add = [this] (CControl* control) { addControlAndRegister (control); return control; };
    auto* keyTrack = new GOOnOffButton (x + 346, y + 86, this, firstId + kKeyTrackRelease, buttonImage, false);
    keyTrack->setValue (1.0f);
    releaseVolume = makeSlider (x + 472, y + 115, this, firstId + kReleaseVolume, 160, 0.75f);
    releaseRule = makeMenu (x + 689, y + 88, 99, 19, this, firstId + kRelRule);
    for (const char* name : kReleaseRuleNames)
        releaseRule->addEntry (name);
    // The indexes set in this constructor are starting values; setParameterValue replaces the one
    // of the release rule through releaseRulePosition.
    releaseRule->setCurrentIndex (0, 0);
    // The release soundsources are offered once the overlay is first shown.
    releaseMenu = makeMenu (x + 459, y + 86, 215, 23, this, -1);
    // This entry stays at position 0, which is why the release soundsources are counted from 1
    // everywhere else. The menu's tag is -1: its choice is not a parameter, and the details pane
    // recognises the menu by its pointer.
    releaseMenu->addEntry (kNoRelease);
    releaseMenu->setCurrentIndex (0, 0);
    legatoInterval = makeMenu (x + 348, y + 264, 99, 19, this, partBase + kLegatoInterval);
    // Entry 0 is one semitone and entry 23 is two octaves; there is no entry for a zero interval.
    for (int semitones = 1; semitones <= 24; ++semitones)
    {
        XjString name;
        intervalName (semitones, name);
        legatoInterval->addEntry (name.getText());
    }
    damperLimit = makeMenu (x + 705, y + 236, 63, 21, this, partBase + kDamperLimit);
    damperLimit->addEntry ("Off");
    // The notes run downwards after "Off", so note n sits at position 128 - n: 127 at 1, 60 at 68
    // and 0 at 128, which makes 129 entries.
    for (int note = 127; note >= 0; --note)
    {
        XjString name;
        getNoteName (note, name, 4, false, true);
        damperLimit->addEntry (name.getText());
    }
    // showPage switches visibility through these lists. A control that is added but put in neither
    // list would stay visible on both pages, unless showPage names it itself as it does
    // damperLimit.
    articulation = {add (keyTrack),
                    add (releaseVolume),
                    add (makeSlider (x + 340, y + 115, this, firstId + kSusRelXFade, 80, 0.5f)),
                    add (releaseRule),
                    add (makeSlider (x + 472, y + 222, this, firstId + kPedalVolume, 160, 0.5f)),
                    add (new GOOnOffButton (x + 517, y + 287, this, firstId + kPedalEffects, buttonImage, false)),
                    add (new GOOnOffButton (x + 346, y + 226, this, partBase + kUseLegato, buttonImage, false)),
                    add (legatoInterval),
                    add (releaseMenu)};
    add (damperLimit);
    struct Name
    {
        int left, top, width;
        const char* text;
        int page;
    };
    // Offsets are from the pane's corner, and the last number is the page, 0 for articulation and
    // 1 for thinning. Two places are used twice, "Key Track" with "Thinning" and "Release Volume"
    // with "Sound Thin", because their controls share a place too and just one page shows at a
    // time.
    static constexpr Name kNames[] = {
        {346, 66, 100, "Key Track", 0},      {459, 66, 215, "Release Soundsource", 0}, {689, 66, 99, "Release Rule", 0},
        {334, 134, 110, "Sus Rel XFade", 0}, {472, 134, 160, "Release Volume", 0},     {472, 241, 160, "Pedal Volume", 0},
        {487, 269, 100, "Pedal Effects", 0}, {346, 208, 100, "Use Legato", 0},         {348, 287, 110, "Legato Interval", 0},
        {690, 218, 95, "Damper Limit", 0},   {346, 66, 100, "Thinning", 1},            {472, 134, 160, "Sound Thin", 1},
        {646, 208, 100, "Enforce Range", 1},
    };
    for (const Name& n : kNames)
    {
        GOTextDisplay* name = makeName (x + n.left, y + n.top, n.width, kOverlayNameHeight, n.text);
        addControl (name);
        (n.page == 0 ? articulationNames : thinningNames).push_back (name);
    }

    // The thinning page: the amount, its on/off and the range switch.
    enforceRange = new GOOnOffButton (x + 666, y + 226, this, firstId + kEnforceRange, buttonImage, false);
    thinning = {add (makeSlider (x + 472, y + 115, this, firstId + kSoundThin, 160, 0.0f)),
                add (new GOOnOffButton (x + 346, y + 86, this, firstId + kThinning, buttonImage, false)), add (enforceRange)};
    rebuildTagIndex (true);
    // Both pages have been built on top of each other by now; this hides the thinning controls and
    // their names.
    showPage (0);
}

SS_SublayerMixerAndThinningAndArticulationsPane::~SS_SublayerMixerAndThinningAndArticulationsPane()
{
    // As in the mixer, the buttons must be gone before the bitmap they share is given up.
    deleteControls();
    if (buttonImage != nullptr)
        buttonImage->forget();
}

void SS_SublayerMixerAndThinningAndArticulationsPane::showPage (int pageIn)
{
    // Any number other than 1 selects the articulation page, so the description's position 2 would
    // end up there as well; selectPosition does not call this for it.
    page = pageIn == 1 ? 1 : 0;
    for (CControl* control : articulation)
        control->setVisible (page == 0);
    damperLimit->setVisible (page == 0);
    for (CControl* control : thinning)
        control->setVisible (page == 1);
    for (GOTextDisplay* name : articulationNames)
        name->setVisible (page == 0);
    for (GOTextDisplay* name : thinningNames)
        name->setVisible (page == 1);
    setDirty();
}

void SS_SublayerMixerAndThinningAndArticulationsPane::setSoundsourceName (const char* name)
{
    // A null name and an empty one both show as "empty", so the heading is never blank.
    nameDisplay->setText (name != nullptr && name[0] != '\0' ? name : "empty");
    nameDisplay->setDirty();
}

bool SS_SublayerMixerAndThinningAndArticulationsPane::fillReleaseMenu (const std::vector<ReleaseSoundsource>& sources)
{
    // The menu is filled once in the pane's life. A second call changes nothing, even with other
    // sources, and returns false.
    if (releaseMenuFilled)
        return false;
    // Must be set before setReleaseName is called below, which only remembers the name while the
    // flag is false.
    releaseMenuFilled = true;
    releases = sources;
    for (const ReleaseSoundsource& source : releases)
        releaseMenu->addEntry (source.name.c_str());
    releaseMenu->setCurrentIndex (0, 0);
    // The layer's release name may have arrived while the menu was still unfilled. It was kept
    // then and is selected now that there are entries to find it among.
    if (! pendingReleaseName.empty())
        setReleaseName (pendingReleaseName.c_str());
    return true;
}

void SS_SublayerMixerAndThinningAndArticulationsPane::setReleaseName (const char* name)
{
    // Remembered in every case, so that fillReleaseMenu can select it later. Null counts as empty,
    // meaning no release soundsource.
    pendingReleaseName = name != nullptr ? name : "";
    if (! releaseMenuFilled)
        return;
    // Position 0, the entry for no release soundsource, also stands for a name the list does not
    // hold.
    int position = 0;
    for (size_t i = 0; i < releases.size() && ! pendingReleaseName.empty(); ++i)
        if (releases[i].name == pendingReleaseName)
        {
            // Shifted by one for the entry at the top: the source at index 2 is position 3. When
            // two sources have the same name, the first is selected, since libraries are not
            // compared here.
            position = int (i) + 1;
            break;
        }
    releaseMenu->setCurrentIndex (position, 0);
    releaseMenu->setDirty();
}

const ReleaseSoundsource* SS_SublayerMixerAndThinningAndArticulationsPane::getReleaseSoundsource (int position) const
{
    // Turns a menu position back into a source: with three sources, positions 1 to 3 give
    // releases[0] to releases[2], and 0, a negative number or 4 gives null. The pointer leads into
    // the pane's own list, so it must not be kept beyond the pane.
    return position >= 1 && size_t (position) <= releases.size() ? &releases[size_t (position - 1)] : nullptr;
}

// Maps 0 to 1, 1 to 0 and, for example, 5 to 5. The swap is its own inverse, and valueChanged
// relies on releaseRuleValue undoing it; if the two disagreed, a choice would come back as another
// entry.
int SS_SublayerMixerAndThinningAndArticulationsPane::releaseRulePosition (int value)
{
    // The first two positions are swapped against the stored values.
    return value == 0 ? 1 : (value == 1 ? 0 : value);
}

void SS_SublayerMixerAndThinningAndArticulationsPane::valueChanged (CDrawContext* context, CControl* control)
{
    if (control == releaseRule)
    {
        // The menu itself would report its position, so a temporary control with the same tag
        // carries the stored value instead. It lives on the stack and is gone when this call
        // returns, so a listener must not keep it.
        SignalControl mapped (releaseRule->getTag(), intToParam (releaseRuleValue (releaseRule->getSelectedIndex())));
        GOPane::valueChanged (context, &mapped);
        return;
    }
    GOPane::valueChanged (context, control);
}

void SS_SublayerMixerAndThinningAndArticulationsPane::setParameterValue (int tag, float value)
{
    if (tag == firstId + kRelRule)
    {
        // The way back from valueChanged: the stored value is turned into a menu position. Left to
        // the base pane, a stored 0 would not be mapped to "Brennor" at position 1.
        releaseRule->setCurrentIndex (releaseRulePosition (paramToInt (value)), 0);
        return;
    }
    GOPane::setParameterValue (tag, value);
}

//==============================================================================
SoundsourceDetailsWithEditControlsPane::SoundsourceDetailsWithEditControlsPane (int x, int y, GOControlListener* parent,
                                                                                int firstId, int layerIn, int partBase,
                                                                                const char* dataFolder,
                                                                                const char* imagesFolder)
    : BrowserDetailsPane (x, y, parent, dataFolder, defaultSourceImage (imagesFolder).c_str(), nullptr, true),
      layer (layerIn)
{
    // The overlay covers the part editor's pages under it, no further than the details pane's own picture:
    // a larger painted page would stick out below and to the right of it.
    CRect area (x, y, x + 880, y + 440);
    if (const CControl* picture = getBackgroundCanvas())
        area = picture->getViewSize();
    else if (const CControl* drawn = getDrawnBackground())
        area = drawn->getViewSize();
    // The pane and its content page get the same area for drawing and for the mouse, so that
    // clicks are taken exactly where the overlay covers the page below.
    for (GOPane* pane : {static_cast<GOPane*> (this), getContentPage()})
    {
        pane->setViewSize (area, false);
        pane->setMouseableArea (area);
    }
    // Only the content page is painted: the hidden overlay leaves the page under it alone.
    getContentPage()->setBackgroundColor (kSoundsourceBack);
    radioImage = makeStrip (3 * 50, 18, 3, 3, kRadioNames);
    // Tag -1 keeps the radio out of the parameters; valueChanged knows it by its pointer.
    radio = new GORadioButtonBar (x + 662, y + 20, 3, radioImage, this, -1, nullptr, 1, true, false);
    addControl (radio);
    // The edit page and the mixer both count from firstId: they share the layer's parameter block,
    // and their ids within it must stay apart. partBase is passed as well, for the controls whose
    // parameters belong to the whole part.
    editPage = new SS_SublayerMixerAndThinningAndArticulationsPane (x + 41, y + 53, this, firstId, partBase);
    addPane (editPage);
    mixer = new SublayerMixerPane (x, y, this, firstId, imagesFolder, dataFolder);
    addPane (mixer);
    rebuildTagIndex (true);
    // Needs the radio, the edit page and the mixer, so it comes after all three are built.
    selectPosition (0);
}

SoundsourceDetailsWithEditControlsPane::~SoundsourceDetailsWithEditControlsPane()
{
    // The panes are taken out of the parent first, and then this pane's own references are given
    // up. The radio goes the same way, before the strip it draws from.
    removePane (mixer, true);
    removePane (editPage, true);
    mixer->forget();
    editPage->forget();
    removeControl (radio, false);
    radio->forget();
    if (radioImage != nullptr)
        radioImage->forget();
}

void SoundsourceDetailsWithEditControlsPane::selectPosition (int positionIn)
{
    // A position outside 0 to 2 falls back to 0, so 3 and -1 both open the articulation page.
    position = positionIn < 0 || positionIn > 2 ? 0 : positionIn;
    radio->setValue (intToParam (position));
    const bool editing = position != 2;
    editPage->setVisible (editing);
    // This addresses the whole edit page, both lists at once. showPage has to follow it, to leave
    // just the chosen page's controls visible.
    setControlsVisible (editPage, editing);
    mixer->setVisible (editing);
    setControlsVisible (mixer, editing);
    if (editing)
        editPage->showPage (position);
    if (position == 1)
        fillReleaseMenu();
    // Runs for every position, since the description and the editing panes take the same space and
    // exactly one of them may show.
    showDescription (! editing);
    setDirty();
}

void SoundsourceDetailsWithEditControlsPane::showDescription (bool shown)
{
    // The edit page and the mixer lie where the description's name, picture and text are: while they show,
    // the description is hidden, so that one name is drawn there, not two.
    for (CControl* control : {static_cast<CControl*> (getNameDisplay()), static_cast<CControl*> (getPicture()),
                              static_cast<CControl*> (getCreditDisplay())})
        control->setVisible (shown);
    getDetailsList()->setVisible (shown);
    setControlsVisible (getDetailsList(), shown);
    // The picture button returns only if the base pane had it visible for the current entry;
    // showEntry has recorded that in pictureFromFile.
    getPictureButton()->setVisible (shown && pictureFromFile);
    // The description's bottom buttons show only with the description.
    for (GOOnOffButton* button : {getWebButton(), getLegalButton()})
        if (button != nullptr)
            button->setVisible (shown);
}

void SoundsourceDetailsWithEditControlsPane::showEntry (const SimpleEntryDescriptor* entry, SimpleProjectObjectIndex* index)
{
    // The order matters: the base pane fills the description and decides on the picture button,
    // that decision is read next, and only then does showDescription hide what the edit page
    // covers. Read after it, the button's state would reflect the position and not the entry.
    BrowserDetailsPane::showEntry (entry, index);
    pictureFromFile = getPictureButton()->isVisible();
    showDescription (position == 2);
}

void SoundsourceDetailsWithEditControlsPane::showSoundsource (int sourceMode, const SimpleEntryDescriptor* entry,
                                                              SimpleProjectObjectIndex* index)
{
    // For any other source mode the overlay keeps what it showed before.
    if (sourceMode != kSampledSourceMode)
        return;
    showEntry (entry, index);
    // Without an entry the name reads "empty" and the mixer's picture is loaded from no file, so
    // nothing of the previous soundsource stays in view.
    editPage->setSoundsourceName (entry != nullptr ? entry->name.getText() : nullptr);
    if (entry != nullptr && index != nullptr)
        mixer->getImage()->showEntryImage (*entry, index);
    else
        mixer->getImage()->loadImageFile (nullptr);
}

void SoundsourceDetailsWithEditControlsPane::fillReleaseMenu()
{
    // Spares the search through the index once the menu is filled, as this is called on each
    // showing.
    if (editPage->isReleaseMenuFilled())
        return;
    // No index yet (the sample database still starting): a later showing fills the menu.
    if (SimpleProjectObjectIndex* index = SoundsourceBrowserPane::findIndex())
        editPage->fillReleaseMenu (findReleaseSoundsources (*index));
}

void SoundsourceDetailsWithEditControlsPane::setShown (bool show, CFrame* frame)
{
    // Filled before the pane appears, so that the menu is complete, with the layer's release
    // selected, when it is first seen.
    if (show)
        fillReleaseMenu();
    BrowserDetailsPane::setShown (show, frame);
    setVisible (show);
    setMouseEnabled (show);
}

void SoundsourceDetailsWithEditControlsPane::valueChanged (CDrawContext* context, CControl* control)
{
    // The radio and the release menu both have tag -1, so they are told apart by pointer and
    // stopped here. Passed on, they would reach the editor as changes without a usable parameter
    // id.
    if (control == radio)
    {
        selectPosition (radio->getSelectedIndex());
        return;
    }
    if (control == editPage->getReleaseMenu())
    {
        if (releaseChooser)
            releaseChooser (editPage->getReleaseMenu()->getSelectedIndex());
        return;
    }
    BrowserDetailsPane::valueChanged (context, control);
}

void SoundsourceDetailsWithEditControlsPane::setParameterValue (int tag, float value)
{
    // Both panes are given the value because their controls divide one block of ids between them;
    // this pane does not sort out which of them holds the tag.
    editPage->setParameterValue (tag, value);
    mixer->setParameterValue (tag, value);
}

//==============================================================================
LayerSoundsourceOverlays::LayerSoundsourceOverlays (GOPane& editorIn, int partBaseIn, XjEngine* engineIn, int x, int y)
    : editor (editorIn), partBase (partBaseIn), engine (engineIn), overlayX (x), overlayY (y)
{
    // Without a part engine the data folder stays empty. The folders are read once here and kept
    // as strings, because the overlays that need them are built later.
    XjString folder;
    if (engine != nullptr)
        engine->getDataFolder (folder);
    XjString images (folder);
    appendPathComponent (images, "Images");
    dataFolder = folder.getText() != nullptr ? folder.getText() : "";
    imageFolder = images.getText() != nullptr ? images.getText() : "";
}

SoundsourceDetailsWithEditControlsPane* LayerSoundsourceOverlays::buildOverlay (int l)
{
    auto* overlay = new SoundsourceDetailsWithEditControlsPane (overlayX, overlayY, &editor, partBase + kFirstBlockId + kBlockSize * l,
                                                                l, partBase, dataFolder.c_str(), imageFolder.c_str());
    // Hidden before it joins the editor, so that building an overlay on demand never makes it
    // appear.
    overlay->setShown (false, nullptr);
    // The chooser captures this object, so it must outlive the overlay's use of it; the destructor
    // takes the overlays out of the editor.
    overlay->setReleaseChooser ([this, l] (int position) { chooseReleaseSoundsource (l, position); });
    editor.addPane (overlay);
    overlays[size_t (l)] = overlay;
    return overlay;
}

LayerSoundsourceOverlays::~LayerSoundsourceOverlays()
{
    // The buttons lie on pages owned elsewhere, and they report to this object. They are removed
    // here, which needs those pages still to exist, and the bitmap follows when no button uses it.
    for (int l = 0; l < kLayers; ++l)
        if (openButtons[size_t (l)] != nullptr)
        {
            buttonPages[size_t (l)]->removeControl (openButtons[size_t (l)], false);
            openButtons[size_t (l)]->forget();
        }
    if (openImage != nullptr)
        openImage->forget();
    for (auto* overlay : overlays)
        if (overlay != nullptr)
        {
            editor.removePane (overlay, true);
            overlay->forget();
        }
}

// Gives null for a layer out of range and otherwise builds the overlay on the first request. Code
// that should not cause that, such as setParameterValue and hideAll, reads the overlays array
// directly.
SoundsourceDetailsWithEditControlsPane* LayerSoundsourceOverlays::getOverlay (int layer) const
{
    if (layer < 0 || layer >= kLayers)
        return nullptr;
    // Building an overlay adds a hidden pane to the editor; the set of overlays stays what it was.
    SoundsourceDetailsWithEditControlsPane* overlay = overlays[size_t (layer)];
    return overlay != nullptr ? overlay : const_cast<LayerSoundsourceOverlays*> (this)->buildOverlay (layer);
}

void LayerSoundsourceOverlays::show (int layer, int position)
{
    SoundsourceDetailsWithEditControlsPane* overlay = getOverlay (layer);
    if (overlay == nullptr)
        return;
    // At most one overlay is open at a time, as they all lie at the same place.
    for (auto* other : overlays)
        if (other != nullptr && other != overlay && other->isShown())
            other->setShown (false, nullptr);
    if (engine != nullptr)
    {
        // The part engine keeps its parameters by part-local id.
        const int first = kFirstBlockId + kBlockSize * layer;
        // An overlay built just now has only default values, and setParameterValue skips overlays
        // not yet built, so the layer's whole block is read from the engine. The engine takes the
        // part-local id while the controls' tags include partBase.
        for (int local = first; local < first + kBlockSize; ++local)
            overlay->setParameterValue (partBase + local, engine->getParameter (local));
        // These three belong to the part, not to one layer's block, so the loop above does not
        // reach them.
        for (int local : {SS_SublayerMixerAndThinningAndArticulationsPane::kDamperLimit,
                          SS_SublayerMixerAndThinningAndArticulationsPane::kUseLegato,
                          SS_SublayerMixerAndThinningAndArticulationsPane::kLegatoInterval})
            overlay->setParameterValue (partBase + local, engine->getParameter (local));
    }
    showLayerSoundsource (layer);
    // A negative position keeps the page the overlay had last.
    if (position >= 0)
        overlay->selectPosition (position);
    // Over the page shown now: the page was put in front when its tab was chosen.
    editor.removePane (overlay, false);
    editor.addPane (overlay);
    overlay->setShown (true, editor.getPaneFrame());
    editor.invalid();
}

void LayerSoundsourceOverlays::addOpenButton (GOPane* layerPage, int layer)
{
    // A second button for the same layer is refused; it would overwrite the pointer through which
    // the destructor removes the first.
    if (layerPage == nullptr || layer < 0 || layer >= kLayers || openButtons[size_t (layer)] != nullptr)
        return;
    if (openImage == nullptr)
        openImage = makeLayerPageButton (96, 15, "Soundsource"); // ends above a browser's bottom row
    auto* button = new GOKickButton (kOpenButtonX, kOpenButtonY, this, -1, openImage, true);
    layerPage->addControl (button);
    openButtons[size_t (layer)] = button;
    // Remembered because the destructor has to take the button off the very page it was put on.
    buttonPages[size_t (layer)] = layerPage;
}

void LayerSoundsourceOverlays::valueChanged (CDrawContext*, CControl* control)
{
    for (int l = 0; l < kLayers; ++l)
        if (control != nullptr && control == openButtons[size_t (l)] && control->getValue() > 0.5f)
        {
            // An opener, if set, takes over completely and has to call show itself. The -1 asks
            // for the page shown last.
            if (opener)
                opener (l, -1);
            else
                show (l, -1);
        }
}

void LayerSoundsourceOverlays::showLayerSoundsource (int layer)
{
    // The cast gives null for a null engine as well as for one of another kind, so the one test of
    // loader below covers both, and engine can be used after it.
    auto* synth = dynamic_cast<SynthEngine*> (engine);
    SoundsourceLoadController* loader = synth != nullptr ? synth->getSoundsourceLoader() : nullptr;
    SoundsourceDetailsWithEditControlsPane* overlay = getOverlay (layer);
    if (loader == nullptr || overlay == nullptr)
        return;
    SimpleEntryDescriptor entry;
    const bool named = playingEntry (layer, entry);
    const int source = paramToInt (engine->getParameter (kFirstSourceId + kLayerStride * layer));
    // An unnamed slot is passed as null, which shows "empty". For a layer that is not on its
    // sampled source the call leaves the overlay's contents as they were.
    overlay->showSoundsource (source, named ? &entry : nullptr, SoundsourceBrowserPane::findIndex());
    SoundsourceEntry release;
    // Slot 1 holds the release soundsource, while playingEntry reads slot 0, the layer's own. If
    // the menu is not filled yet, the name waits in the edit page.
    loader->getSlotDescriptor (layer, release, kReleaseSlot);
    overlay->getEditPage()->setReleaseName (release.isNamed() ? release.name.getText() : nullptr);
}

bool LayerSoundsourceOverlays::playingEntry (int layer, SimpleEntryDescriptor& entry) const
{
    // Cleared before any test, so a caller never sees old contents when the result is false.
    entry.clear();
    auto* synth = dynamic_cast<SynthEngine*> (engine);
    SoundsourceLoadController* loader = synth != nullptr ? synth->getSoundsourceLoader() : nullptr;
    if (loader == nullptr || layer < 0 || layer >= kLayers)
        return false;
    SoundsourceEntry playing;
    loader->getSlotDescriptor (layer, playing, 0);
    // Turns a null text into an empty one, so that the entry's fields are assigned from a real
    // string.
    const auto text = [] (const XjString& s) { return s.getText() != nullptr ? s.getText() : ""; };
    entry.name = text (playing.name);
    entry.library = text (playing.library);
    entry.folderPath = text (playing.folder);
    return playing.isNamed();
}

void LayerSoundsourceOverlays::chooseReleaseSoundsource (int layer, int position)
{
    auto* synth = dynamic_cast<SynthEngine*> (engine);
    SoundsourceLoadController* loader = synth != nullptr ? synth->getSoundsourceLoader() : nullptr;
    SoundsourceDetailsWithEditControlsPane* overlay = getOverlay (layer);
    if (loader == nullptr || overlay == nullptr)
        return;
    // Null stands for the top entry, "No Release Soundsource", and for a position beyond the list;
    // both empty the release slot.
    const ReleaseSoundsource* chosen = overlay->getEditPage()->getReleaseSoundsource (position);
    if (chosen == nullptr)
    {
        loader->clearSoundsourceSlot (layer, true, kReleaseSlot);
        return;
    }
    SoundsourceEntry entry;
    // Name and library identify the source; the entry's folder is left unset.
    entry.name = chosen->name.c_str();
    entry.library = chosen->library.c_str();
    ThinningRule rule;
    // The release soundsource is loaded with the thinning requested for the layer, so that both
    // slots follow the same rule.
    loader->getRequestedThinning (layer, rule);
    loader->loadSoundsourceSlot (layer, entry, false, kReleaseSlot, rule);
}

bool LayerSoundsourceOverlays::isCloseArea (const CControl* control) const
{
    // Compares pointers over the overlays built so far; a null control gives false.
    for (auto* overlay : overlays)
        if (overlay != nullptr && control != nullptr && control == overlay->getCloseArea())
            return true;
    return false;
}

void LayerSoundsourceOverlays::hideAll()
{
    for (auto* overlay : overlays)
        if (overlay != nullptr && overlay->isShown())
            overlay->setShown (false, nullptr);
}

void LayerSoundsourceOverlays::setParameterValue (int tag, float value)
{
    // From here on d is the part-local id, the form in which all the id constants are written.
    const int d = tag - partBase;
    for (int l = 0; l < kLayers; ++l)
    {
        // An overlay not built yet reads its values when it is first shown.
        SoundsourceDetailsWithEditControlsPane* overlay = overlays[size_t (l)];
        if (overlay == nullptr)
            continue;
        // Layer l owns the ids from first up to, but not including, first + kBlockSize. With a
        // block size of 100, for instance, layer 2 would start 200 above kFirstBlockId. The
        // part-wide ids named below go to all the built overlays instead.
        const int first = kFirstBlockId + kBlockSize * l;
        if ((d >= first && d < first + kBlockSize) || d == SS_SublayerMixerAndThinningAndArticulationsPane::kDamperLimit ||
            d == SS_SublayerMixerAndThinningAndArticulationsPane::kUseLegato ||
            d == SS_SublayerMixerAndThinningAndArticulationsPane::kLegatoInterval)
            overlay->setParameterValue (tag, value);
        // This parameter signals that the layer's soundsource has changed, so the names and the
        // picture are read again from the loader. The value itself is not looked at.
        if (d == first + kChangedOffset)
            showLayerSoundsource (l);
        // A layer that stops playing its sampled soundsource closes its overlay.
        if (d == kFirstSourceId + kLayerStride * l && paramToInt (value) != SoundsourceDetailsWithEditControlsPane::kSampledSourceMode &&
            overlay->isShown())
            overlay->setShown (false, nullptr);
    }
}
