#pragma once

/** The page indexes of the top pane's tab area. */
namespace MasterPaneTab
{
enum : int
{
    kFirstPart = 0,  ///< parts 1 to 8 are tabs 0 to 7
    kLastPart = 7,
    kMulti = 8,
    kSystem = 9,
    kMultiBrowser = 10,
    kPicture = 11,
    kInformation = 12,
    kCount = 13
};

inline bool isPartTab (int tab) { return tab >= kFirstPart && tab <= kLastPart; }

/**
    The page area of the window (1160 x 670): right of the left column, which the compact layout hides,
    and below the header strip. The part editors' pages and the Multi tab's effects racks lie inside it;
    the window background draws it as one plain panel.
*/
constexpr int kPageAreaLeft = 269, kPageAreaTop = 48, kPageAreaRight = 1156, kPageAreaBottom = 666;
/** The size of a Multi tab page placed at the page area's left edge and the tab area's top (y 40). */
constexpr int kMultiPageWidth = kPageAreaRight - kPageAreaLeft, kMultiPageHeight = kPageAreaBottom - 40;
} // namespace MasterPaneTab
