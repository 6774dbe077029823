/*
 * Works out the top pane's numbers, captions and paths from plain arguments, keeping no state
 * between calls. A caller that refreshes a part in slices therefore has to carry the counter from
 * one result into the next call. Two functions touch the file system: one looks for an unused
 * name, the other reads and checks a path handed over in a file.
 */
#include "gui/panes/master/MasterPaneRules.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace MasterPaneRules
{
Area logoButtonArea (int tab)
{
    // The offsets are relative to the page origin, so tab 0 gives left 269 + 707 = 976.
    constexpr int x0 = kPaneOriginX;
    if (tab < 0)
        return { x0 + 700, 96, x0 + 820, 200 };
    // Tabs 0 to 7 are the part pages.
    if (tab <= 7)
        return { x0 + 707, 147, x0 + 820, 200 };
    return { x0 + 715, 96, x0 + 810, 144 };
}

ModeLamp modeLampFor (int mapMode)
{
    switch (mapMode)
    {
    case 1: // Live
    case 2: // Dual
    case 4: // Cycle
        return ModeLamp::live;
    case 3:
        return ModeLamp::stack;
    default:
        return ModeLamp::none;
    }
}

std::string freeDataFilePath (const std::string& folder, int start)
{
    std::error_code error;
    for (int n = std::max (0, start), tries = 0; tries < kDataFileTries && n >= 0; ++n, ++tries)
    {
        std::string path = folder + "/Data_" + std::to_string (n) + ".txt";
        // symlink_status does not follow links, so a dangling link also counts as a taken name.
        if (! std::filesystem::exists (std::filesystem::symlink_status (path, error)))
            return path;
    }
    return {};
}

PartSlice partSlice (int part, bool full, int stride, int counter)
{
    PartSlice slice;
    const int partFirst = kFirstPartId + std::max (0, part) * stride;
    const int partLast = partFirst + stride - 1;
    // A negative part is treated as part 0 and, like a negative counter, gets one unsliced range.
    if (counter < 0 || part < 0)
    {
        slice.first = full ? partFirst : partFirst + kLeadingIds;
        slice.count = partLast - slice.first + 1;
        slice.nextCounter = -1;
        return slice;
    }
    // Part 1 with stride 2936 starts at 3598. Without full, counter 0 covers 3604 to 4003 and
    // counter 400 starts at 3998, so six ids repeat but none is missed.
    slice.first = counter != 0 ? partFirst + counter : (full ? partFirst : partFirst + kLeadingIds);
    slice.count = std::max (0, std::min (kSliceSize, partLast - slice.first + 1));
    // The slice that reaches the part's last id ends the run: at counter 2800 and stride 2936, 136
    // ids remain and -1 is returned.
    slice.nextCounter = slice.first + slice.count - 1 >= partLast ? -1 : counter + kSliceSize;
    return slice;
}

std::string multiNameForDisplay (const char* name)
{
    if (name == nullptr || name[0] == 0)
        return "(empty)";
    // The lower-case copy serves the comparison alone; "DEFAULT" is shown as "DEFAULT Multi".
    std::string lower (name);
    std::transform (lower.begin(), lower.end(), lower.begin(), [] (unsigned char c) { return char (std::tolower (c)); });
    return lower == "default" ? std::string (name) + " Multi" : std::string (name);
}

void appendLinkText (std::string& text, int linkState)
{
    if (linkState == -1)
    {
        text += " Shared";
        return;
    }
    if (linkState <= 0)
        return;
    std::string letters;
    for (int bit = 0; bit < 4; ++bit)
        if ((linkState & (1 << bit)) != 0)
        {
            if (! letters.empty())
                letters += ",";
            letters += char ('A' + bit);
        }
    // A mask with none of bits 0 to 3 set, such as 16, adds nothing.
    if (! letters.empty())
        text += " Link " + letters;
}

ProgressReport parseProgressText (const char* text)
{
    ProgressReport report;
    std::string copy = text != nullptr ? text : "";
    // An R marks a preview and ends the number: "45R" reads as 45 with "Preview Ready". From 100
    // on, "Complete" wins even with an R.
    const size_t r = copy.find ('R');
    const bool preview = r != std::string::npos;
    if (preview)
        copy.resize (r);
    // A text that is not a number reads as 0.
    report.percent = std::max (0, std::atoi (copy.c_str()));
    report.track = report.captionColour = 0xffc0c0c0;
    if (report.percent >= 100)
    {
        report.caption = "Complete";
        report.fill = 0xff2e9734;
        report.countdown = 40;
    }
    else if (preview)
    {
        report.caption = "Preview Ready";
        report.fill = 0xff31aee0;
    }
    else
    {
        report.caption = "Please Wait";
        report.fill = 0xff3243d2;
    }
    return report;
}

bool readHandOffPath (const char* path, std::string& out)
{
    out.clear();
    if (path == nullptr)
        return false;
    FILE* file = std::fopen (path, "rb");
    if (file == nullptr)
        return false;
    // The extra byte leaves room for the terminator when the read fills the limit.
    char buffer[kHandOffReadLimit + 1];
    const size_t read = std::fread (buffer, 1, kHandOffReadLimit, file);
    std::fclose (file);
    buffer[read] = 0;
    std::string text (buffer, std::strlen (buffer));
    while (! text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '\t'))
        text.pop_back();
    if (text.empty() || text.front() != '/')
        return false;
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7f)
            return false;
    // No component may step out of the folder the path names.
    size_t start = 1;
    // Walks the components between slashes: "/a/../b" yields "a", then "..", and is refused.
    while (start <= text.size())
    {
        size_t end = text.find ('/', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string part = text.substr (start, end - start);
        if (part == "." || part == "..")
            return false;
        start = end + 1;
    }
    // The multi is saved under the path's file name: there must be one.
    if (text.back() == '/')
        return false;
    // Set only after all checks pass; on failure out stays empty from the clear at the top.
    out = text;
    return true;
}
} // namespace MasterPaneRules
