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
} // namespace MasterPaneTab
