#pragma once

/**
    The names, titles and column headers that a page's background image paints: the image is drawn
    behind the page's controls, so a skin of other artwork that paints its own names drops in. Positions
    are in the page's coordinates (its origin is the point the page is built at); y is the middle of
    the text's line.
*/
struct PageCaption
{
    enum Align
    {
        kLeft,
        kCentre,
        kRight
    };
    int x, y;
    const char* text;
    Align align = kLeft;
    /** A section title (larger, in the accent colour) rather than a control's name. */
    bool title = false;
    /** A name in bold, for one that stands beside a busy picture. */
    bool bold = false;
};

/** Where a page's background image lies in the page's coordinates, and its size. */
struct PageArtPlace
{
    int x, y, width, height;
};

/** The System page: four columns of settings, each with its title and every setting's name above it. */
namespace SystemPageArt
{
constexpr int kImage = 7102;
constexpr int kCol1 = 30, kCol2 = 280, kCol3 = 560, kCol4 = 760;
constexpr int kTop = 80;
constexpr int kRowPitch = 35, kSlotPitch = 36;
/** The stream buffer and stream brake sliders lie this far below kTop. */
constexpr int kBufferRow = 220, kBrakeRow = 260;
/** The page lies at the window's top left below the tab area (y 40); its image covers the window below the header. */
constexpr PageArtPlace kPlace{0, 8, 1160, 622};

constexpr PageCaption kCaptions[] = {
    {kCol1, 50, "Memory and Streaming", PageCaption::kLeft, true},
    {kCol1, kTop - 10, "Sample Memory Limit"},
    {kCol1, kTop + kBufferRow - 10, "Stream Buffer"},
    {kCol1, kTop + kBrakeRow - 10, "Stream Brake"},
    {kCol2, 50, "Tuning", PageCaption::kLeft, true},
    {kCol2, kTop - 10, "Master Tune"},
    {kCol2 + 160, kTop - 10, "Tune Scope"},
    {kCol2, kTop + 31, "Tuning File"},
    {kCol2 + 160, kTop + 31, "File Scope"},
    {kCol3, 50, "Options", PageCaption::kLeft, true},
    {kCol3, kTop - 10, "Layer On When Edited"},
    {kCol3, kTop + kRowPitch - 10, "Sync Tabbed Pages"},
    {kCol3, kTop + 2 * kRowPitch - 10, "Round Robin"},
    {kCol3, kTop + 3 * kRowPitch - 10, "Start Page"},
    {kCol3, kTop + 4 * kRowPitch - 10, "Browser Folder"},
    {kCol3, kTop + 5 * kRowPitch - 10, "Custom Tab Reset"},
    {kCol3, kTop + 6 * kRowPitch - 10, "Remote Control"},
    {kCol4 - 80, 50, "Controllers", PageCaption::kLeft, true},
    {kCol4 - 8, kTop + 10, "Mod Wheel", PageCaption::kRight},
    {kCol4 - 8, kTop + kSlotPitch + 10, "Aftertouch", PageCaption::kRight},
    {kCol4 - 8, kTop + 2 * kSlotPitch + 10, "Pitch Bend", PageCaption::kRight},
    {kCol4 - 8, kTop + 3 * kSlotPitch + 10, "Breath", PageCaption::kRight},
    {kCol4 - 8, kTop + 4 * kSlotPitch + 10, "Foot", PageCaption::kRight},
    {kCol4 - 8, kTop + 5 * kSlotPitch + 10, "Expression", PageCaption::kRight},
    {kCol4 - 8, kTop + 6 * kSlotPitch + 10, "Sustain", PageCaption::kRight},
    {kCol4 - 8, kTop + 7 * kSlotPitch + 10, "Sostenuto", PageCaption::kRight},
    {kCol4 - 8, kTop + 8 * kSlotPitch + 10, "Soft", PageCaption::kRight},
    {kCol4 - 8, kTop + 9 * kSlotPitch + 10, "Legato", PageCaption::kRight},
    {kCol4 - 8, kTop + 10 * kSlotPitch + 10, "User", PageCaption::kRight},
};
} // namespace SystemPageArt

/** The Multi tab's mixer page: a header over each column of the eight part strips. */
namespace MixerPageArt
{
constexpr int kImage = 7103;
/** Strip i lies at y = kFirstStripY + kStripPitch x i within the page. */
constexpr int kFirstStripY = 115, kStripPitch = 59;
constexpr int kMenuX = 53, kMenuWidth = 46;
constexpr int kMuteX = 115, kSoloX = 139;
constexpr int kNameX = 189;
constexpr int kLevelX = 419, kLevelTravel = 120;
constexpr int kPanX = 584, kFirstSendX = 670, kSendPitch = 52;
/** Knobs are 40 wide. */
constexpr int kKnobHalf = 20;
constexpr int kHeaderY = 80;
/** The page fills the page area from the tab area's top (887 x 626); its image covers the page area below. */
constexpr PageArtPlace kPlace{0, 8, 887, 618};

constexpr PageCaption kCaptions[] = {
    {kMenuX + kMenuWidth / 2, kHeaderY, "MIDI", PageCaption::kCentre, true},
    {kMuteX + 22, kHeaderY, "Mute Solo", PageCaption::kCentre, true},
    {kNameX, kHeaderY, "Part", PageCaption::kLeft, true},
    {kLevelX + 65, kHeaderY, "Level", PageCaption::kCentre, true},
    {kPanX + kKnobHalf, kHeaderY, "Pan", PageCaption::kCentre, true},
    {kFirstSendX + kKnobHalf, kHeaderY, "Send 1", PageCaption::kCentre, true},
    {kFirstSendX + kSendPitch + kKnobHalf, kHeaderY, "Send 2", PageCaption::kCentre, true},
    {kFirstSendX + 2 * kSendPitch + kKnobHalf, kHeaderY, "Send 3", PageCaption::kCentre, true},
    {kFirstSendX + 3 * kSendPitch + kKnobHalf, kHeaderY, "Send 4", PageCaption::kCentre, true},
};
} // namespace MixerPageArt

/**
    A layer's Edit page: the names of the envelope group's sliders, switch and picture, of the part's LFO
    controls, of the filter's invert switches and of the modulation editor's source and depth. The groups are
    built at these origins with these offsets.
*/
namespace LayerEditPageArt
{
constexpr int kImage = 7104;
/** The filter row of the page's own controls: columns kColumn apart from kLeft. */
constexpr int kLeft = 300, kFilterRow = 140, kColumn = 90;
/** The invert switches right of the key tracking and envelope depth knobs. */
constexpr int kInvertOffset = 50, kKeyInvertX = kLeft + 3 * kColumn + kInvertOffset,
              kDepthInvertX = kLeft + 4 * kColumn + kInvertOffset;
/** The envelope group: its kind bar at (kEnvelopeX, kEnvelopeY), each envelope's preset menu kPaneDrop below,
    then its four sliders kSliderPitch apart, the switch and the second knob kRightX right of the first slider. */
constexpr int kEnvelopeX = 860, kEnvelopeY = 120, kPaneDrop = 26;
constexpr int kSliderPitch = 34, kSliderLength = 100, kPresetHeight = 19, kSliderGap = 12;
constexpr int kRightX = 142, kKnobDrop = 86;
constexpr int kSliderTop = kEnvelopeY + kPaneDrop + kPresetHeight + kSliderGap;
/** The slider handles' width; a knob's side. */
constexpr int kHandleWidth = 20, kKnobSide = 40;
/** The part's LFO group origin and its controls' offsets from it. */
constexpr int kLfoX = 194, kLfoY = -100;
constexpr int kRateX = 210, kRateY = 412, kDepthX = 271, kDepthY = 412;
constexpr int kPhaseX = 122, kPhaseY = 407, kDelayX = 209, kDelayY = 465, kDelayLength = 59;
constexpr int kDirectionX = 175, kDirectionY = 404, kSyncX = 118, kSyncY = 472;
/** The LFO selector bar's offset from the group's origin. */
constexpr int kLfoBarOffsetX = 110, kLfoBarOffsetY = 380;
constexpr int kLfoBarX = kLfoX + kLfoBarOffsetX, kLfoBarY = kLfoY + kLfoBarOffsetY;
/** The modulation editor's origin and its source menu's and depth slider's offsets from it. */
constexpr int kModulationX = 485, kModulationY = 300;
constexpr int kSourceX = 118, kSourceY = 209, kModDepthX = 167, kModDepthY = 232;
/** Where the envelope picture is drawn (a plain attack, decay, sustain and release shape). */
constexpr int kPictureX = 1062, kPictureY = 140, kPictureWidth = 78, kPictureHeight = 30;
/** The image covers the page area below the part's tabs. */
constexpr PageArtPlace kPlace{270, 88, 885, 576};

constexpr PageCaption kCaptions[] = {
    // A few pixels clear of their switches, whose light rims would otherwise read as part of the name.
    {kKeyInvertX + 21, kFilterRow + 6, "Inv"},
    {kDepthInvertX + 21, kFilterRow + 6, "Inv"},
    {kEnvelopeX + kHandleWidth / 2, kSliderTop - 7, "Att", PageCaption::kCentre},
    {kEnvelopeX + kSliderPitch + kHandleWidth / 2, kSliderTop - 7, "Dec", PageCaption::kCentre},
    {kEnvelopeX + 2 * kSliderPitch + kHandleWidth / 2, kSliderTop - 7, "Sus", PageCaption::kCentre},
    {kEnvelopeX + 3 * kSliderPitch + kHandleWidth / 2, kSliderTop - 7, "Rel", PageCaption::kCentre},
    // Clear of its switch, which lit would otherwise run on into the name's first letter.
    {kEnvelopeX + kRightX + 24, kSliderTop + 6, "Simple"},
    {kLfoBarX - 4, kLfoBarY + 8, "LFO", PageCaption::kRight, true},
    {kLfoX + kRateX + kKnobSide / 2, kLfoY + kRateY + kKnobSide + 7, "Rate", PageCaption::kCentre},
    {kLfoX + kDepthX + kKnobSide / 2, kLfoY + kDepthY + kKnobSide + 7, "Depth", PageCaption::kCentre},
    {kLfoX + kPhaseX - 4, kLfoY + kPhaseY + 8, "Phase", PageCaption::kRight},
    {kLfoX + kDirectionX + 21, kLfoY + kDirectionY + 6, "Inv"},
    {kLfoX + kDelayX + (kDelayLength + 10) / 2, kLfoY + kDelayY + 24, "Delay", PageCaption::kCentre},
    {kLfoX + kSyncX + 20, kLfoY + kSyncY + 6, "Sync"},
    {kModulationX + kSourceX - 5, kModulationY + kSourceY + 8, "Source", PageCaption::kRight},
    {kModulationX + kModDepthX - 5, kModulationY + kModDepthY + 8, "Depth", PageCaption::kRight},
};
} // namespace LayerEditPageArt

/** The Arp page: the names of the step switches, the span bar, the velocity bars and the step modifier menus,
    left of the step grid. */
namespace ArpPageArt
{
constexpr int kImage = 7105;
/** The page's left edge; the step grid's top left, its span bar and velocity bars' heights. */
constexpr int kPageX = 290, kGridX = kPageX + 47, kGridY = 200;
constexpr int kSpanBarHeight = 12, kBarsHeight = 160;
/** The step switches' row above the grid and the modifier menus' row below it. */
constexpr int kButtonsY = kGridY - 24, kMenusY = kGridY + kSpanBarHeight + kBarsHeight + 8;
constexpr int kNamesRight = kGridX - 10;
/** The image covers the page area below the part's tabs. */
constexpr PageArtPlace kPlace{270, 88, 885, 576};

constexpr PageCaption kCaptions[] = {
    // Further from the step switches, whose squares would otherwise run on from its last letter.
    {kNamesRight - 8, kButtonsY + 7, "Steps", PageCaption::kRight, false, true},
    {kNamesRight, kGridY + kSpanBarHeight / 2, "Span", PageCaption::kRight, false, true},
    {kNamesRight, kGridY + kSpanBarHeight + 16, "Velocity", PageCaption::kRight, false, true},
    {kNamesRight, kMenusY + 7, "Modifier", PageCaption::kRight, false, true},
};
} // namespace ArpPageArt

class GOPane;

/**
    Puts the archive's image image behind page's controls at place (in the coordinates of a page built at
    x, y); nothing when the archive lacks it. The image takes no mouse.
*/
void addPageArt(GOPane* page, int x, int y, int image, const PageArtPlace& place);
