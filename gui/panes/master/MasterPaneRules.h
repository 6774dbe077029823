#pragma once

#include <cstdint>
#include <string>

class XjString;

/** The figures and text rules of the top pane, free of any view. */
namespace MasterPaneRules
{
/** The first flat parameter id of the parts and the ids of one part. */
constexpr int kFirstPartId = 662;
constexpr int kPartStride = 2936;
/** Ids a sliced refresh pushes at most in one call. */
constexpr int kSliceSize = 400;
/** The leading part ids that a refresh without "full" leaves out. */
constexpr int kLeadingIds = 6;

/** The ids one call of a part refresh pushes: first .. first + count - 1; the counter for the next call. */
struct PartSlice
{
    int first = 0;
    int count = 0;
    int nextCounter = -1;
};
/**
    The slice of part's ids pushed for counter (the slice counter, 0 on the first call); full includes the
    part's first six ids. A negative counter stands for no slicing: the whole part in one slice.
*/
PartSlice partSlice (int part, bool full, int stride, int counter);

/** A rectangle in the window's pixels: left, top, right, bottom. */
struct Area
{
    int left = 0, top = 0, right = 0, bottom = 0;
    bool operator== (const Area&) const = default;
};
/** Where the pages start in the window: the origin of the positions below. */
constexpr int kPaneOriginX = 269;
/**
    The logo button's press area: as built (tab -1), and after a change to tab: on the part pages it
    moves down, on the other pages it moves up.
*/
Area logoButtonArea (int tab);

/** What the mode lamp shows for the input mapper's mode (its "Live Mode" value 0..4). */
enum class ModeLamp
{
    none,
    live,
    stack
};
/** Live, Dual and Cycle show the live lamp, Stack the stack lamp, off nothing. */
ModeLamp modeLampFor (int mapMode);

/** How many names a data file looks at before it gives up. */
constexpr int kDataFileTries = 1000;
/**
    The diagnostics data file of a shift-click on the status text: folder + "/Data_<n>.txt" for the first n
    from start on (at most kDataFileTries of them) whose file does not exist, so that no file is replaced;
    empty when every one is taken. start is clamped to 0 or more.
*/
std::string freeDataFilePath (const std::string& folder, int start);

/** The multi's name as the header shows it: "(empty)", "<name> Multi" for "default" (any case), else the name. */
std::string multiNameForDisplay (const char* name);

/** Appends the link state of a parameter: -1 " Shared", a mask of layers " Link A,C", 0 nothing. */
void appendLinkText (std::string& text, int linkState);

/** What a progress text (slot 3) asks of the progress bar. */
struct ProgressReport
{
    int percent = 0;
    std::string caption;
    uint32_t fill = 0;
    uint32_t track = 0;
    uint32_t captionColour = 0;
    /** Ticks until the bar hides: 40 once complete, else -1 (stays). */
    int countdown = -1;
};
ProgressReport parseProgressText (const char* text);

/** Most bytes of the standalone program's hand-off text that are read. */
constexpr int kHandOffReadLimit = 1023;
/**
    Reads the hand-off file at path: at most kHandOffReadLimit bytes, the text ending at the first zero byte,
    trailing line ends and blanks removed. True with a usable base path in out: an absolute path without
    control characters and without "." or ".." components. A missing, empty or unusable file gives false.
*/
bool readHandOffPath (const char* path, std::string& out);
} // namespace MasterPaneRules
