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
    {kCol1, 199, "Memory in Use"},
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

class GOPane;

/**
    Puts the archive's image image behind page's controls at place (in the coordinates of a page built at
    x, y); nothing when the archive lacks it. The image takes no mouse.
*/
void addPageArt(GOPane* page, int x, int y, int image, const PageArtPlace& place);
