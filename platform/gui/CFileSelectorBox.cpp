/*
 * Lists a folder and lets the user pick or type a path, which is then accepted or cancelled. The
 * answer being edited is line, while folder and entries describe the folder listed; typing changes
 * line alone, and a pick builds it anew from folder. Mouse and keys lead to pick and accept, and
 * accept either lists another folder or sets state, which ends the dialog through isFinished.
 * Changes to what is shown set dirty, and drawContent clears it.
 */
#include "platform/gui/CFileSelectorBox.h"

#include "platform/gui/CDrawContext.h"
#include "platform/gui/CFontDesc.h"

#include <strings.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace
{
constexpr CColor kSelectorBack{236, 236, 236, 255};
constexpr CColor kSelectorInk{0, 0, 0, 255};
constexpr CColor kFieldBack{255, 255, 255, 255};
constexpr CColor kFieldEdge{110, 110, 110, 255};
constexpr CColor kPickedBack{51, 120, 215, 255};
constexpr CCoord kSelectorMargin = 12;
constexpr CCoord kFieldTop = 36;
constexpr CCoord kListTop = kFieldTop + 30;
const CFontDesc kSelectorFont{"ArialMT", 12};
const CFontDesc kSelectorTitleFont{"ArialMT", 13, kBoldFace};

bool lessIgnoringCase (const std::string& a, const std::string& b)
{
    // Names that differ only in case count as equal, so their order among themselves is not fixed.
    return strcasecmp (a.c_str(), b.c_str()) < 0;
}
} // namespace

CFileSelectorBox::CFileSelectorBox (Mode m, std::string t, const std::string& startFolder, const std::string& name,
                                    std::vector<std::string> e)
    : mode (m), title (std::move (t)), extensions (std::move (e))
{
    // Reads mode and extensions, so both must be set by now.
    openFolder (startFolder);
    // An absolute name replaces the folder in this join.
    line = (fs::path (folder) / name).string();
    if (name.empty() && ! line.empty() && line.back() != '/')
        line += "/";
}

std::string CFileSelectorBox::run (CFrame* owner, Mode mode, const char* title, const std::string& folder,
                                   const std::string& name, const std::vector<std::string>& extensions)
{
    CFileSelectorBox box (mode, title != nullptr ? title : "", folder, name, extensions);
    // The path is read only after acceptance, since line also holds text when the user cancels.
    if (! ModalLoopWindow::run (box, ModalLoopWindow::Kind::dialog, owner, CPoint(), title) || ! box.isAccepted())
        return {};
    return box.getPath();
}

void CFileSelectorBox::openFolder (const std::string& f)
{
    // f may be line itself, so line must not change in this method; callers adjust it afterwards.
    folder = f;
    entries.clear();
    std::vector<std::string> folders, files;
    std::error_code error;
    // A folder that cannot be read gives an empty list. The increment sets error afresh before the
    // loop tests it, so a failed is_directory on one entry does not end the listing.
    for (fs::directory_iterator it (folder, error), end; ! error && it != end; it.increment (error))
    {
        const std::string name = it->path().filename().string();
        if (name.empty() || name[0] == '.')
            continue;
        if (it->is_directory (error))
            folders.push_back (name + "/");
        else if (mode != Mode::selectFolder)
        {
            const std::string ext = it->path().extension().string();
            const bool matches = extensions.empty()
                                 || std::any_of (extensions.begin(), extensions.end(), [&] (const std::string& x) {
                                        // The extension comes with its dot, which + 1 skips:
                                        // ".PNG" matches "png". The size test turns away names
                                        // with no extension or just a final dot.
                                        return ext.size() > 1 && strcasecmp (ext.c_str() + 1, x.c_str()) == 0;
                                    });
            if (matches)
                files.push_back (name);
        }
    }
    std::sort (folders.begin(), folders.end(), lessIgnoringCase);
    std::sort (files.begin(), files.end(), lessIgnoringCase);
    entries = std::move (folders);
    entries.insert (entries.end(), files.begin(), files.end());
    selected = -1;
    firstShown = 0;
    dirty = true;
}

CPoint CFileSelectorBox::getContentSize() const
{
    // With 16 rows the height is 66 + 16 * 18 + 12 = 366.
    return {kWidth, kListTop + kVisibleRows * kRowHeight + kSelectorMargin};
}

CRect CFileSelectorBox::getEntryRect (int index) const
{
    // Rows count from the first one shown: entry 5 with firstShown 2 is row 3, from 120 to 138.
    // Entries scrolled out get a rectangle outside the list, so callers keep to the visible range.
    const int row = index - firstShown;
    const CCoord top = kListTop + row * kRowHeight;
    return {kSelectorMargin, top, kWidth - kSelectorMargin, top + kRowHeight};
}

void CFileSelectorBox::drawContent (CDrawContext& context)
{
    const CPoint size = getContentSize();
    context.setFillColor (kSelectorBack);
    context.drawRect (CRect (0, 0, size.x, size.y), kDrawFilled);
    context.setFontColor (kSelectorInk);
    context.setFont (kSelectorTitleFont);
    context.drawString (title.c_str(), CRect (kSelectorMargin, 8, size.x - kSelectorMargin, 28), kLeftText);
    const CRect field (kSelectorMargin, kFieldTop, size.x - kSelectorMargin, kFieldTop + 22);
    context.setFillColor (kFieldBack);
    context.drawRect (field, kDrawFilled);
    context.setFrameColor (kFieldEdge);
    context.setLineWidth (1);
    context.drawRect (field, kDrawStroked);
    context.setFont (kSelectorFont);
    // The end of a long path stays visible.
    std::string shown = line;
    // Measured in the font set just above, so that call must stay before the loop. The field is
    // 496 wide, so text is cut to 486 and fits the 488 it is drawn in. The last byte is kept even
    // if too wide.
    while (shown.size() > 1 && context.getStringWidth (shown.c_str()) > field.width() - 10)
        shown.erase (0, 1);
    context.drawString (shown.c_str(), CRect (field.left + 4, field.top, field.right - 4, field.bottom), kLeftText);
    const CRect list (kSelectorMargin, kListTop, size.x - kSelectorMargin, kListTop + kVisibleRows * kRowHeight);
    context.setFillColor (kFieldBack);
    context.drawRect (list, kDrawFilled);
    context.drawRect (list, kDrawStroked);
    for (int i = firstShown; i < (int) entries.size() && i < firstShown + kVisibleRows; ++i)
    {
        const CRect row = getEntryRect (i);
        if (i == selected)
        {
            context.setFillColor (kPickedBack);
            context.drawRect (row, kDrawFilled);
        }
        context.setFontColor (i == selected ? kFieldBack : kSelectorInk);
        context.drawString (entries[(size_t) i].c_str(), CRect (row.left + 4, row.top, row.right, row.bottom),
                            kLeftText);
    }
    dirty = false;
}

void CFileSelectorBox::pick (int index)
{
    if (entries.empty())
        return;
    // Clamping lets the arrow keys pass any neighbour: with nothing selected, Up gives -2 and Down
    // 0, and both pick the first entry.
    selected = std::clamp (index, 0, (int) entries.size() - 1);
    if (selected < firstShown)
        firstShown = selected;
    else if (selected >= firstShown + kVisibleRows)
        firstShown = selected - kVisibleRows + 1;
    std::string name = entries[(size_t) selected];
    if (! name.empty() && name.back() == '/')
        name.pop_back();
    // Built from the listed folder, so text typed before the pick is lost.
    line = (fs::path (folder) / name).string();
    dirty = true;
}

void CFileSelectorBox::accept()
{
    std::error_code error;
    const bool isFolder = fs::is_directory (line, error);
    // Outside selectFolder mode a folder is never the answer; it is listed, and the slash added to
    // line lets a file name be typed right after it.
    if (isFolder && mode != Mode::selectFolder)
    {
        openFolder (line);
        if (line.back() != '/')
            line += "/";
        return;
    }
    // The dialog stays open on an empty line or, when opening, on a missing file. The other modes
    // accept a path that does not exist yet.
    if (line.empty() || (mode == Mode::openFile && ! fs::exists (line, error)))
        return;
    // "/tmp/" is returned as "/tmp", but "/" alone stays.
    while (line.size() > 1 && line.back() == '/')
        line.pop_back();
    state = State::accepted;
}

void CFileSelectorBox::contentMouseDown (const CPoint& where, CButtonState buttons)
{
    if ((buttons & kLButton) == 0)
        return;
    for (int i = firstShown; i < (int) entries.size() && i < firstShown + kVisibleRows; ++i)
        if (getEntryRect (i).pointInside (where))
        {
            // Must be read before pick changes selected. No time limit applies, and an entry
            // chosen with the arrow keys needs just one click.
            const bool again = i == selected;
            pick (i);
            // A second click on a name opens a folder or accepts a file.
            if (again || entries[(size_t) i].back() == '/')
                accept();
            // accept may have replaced entries, so the loop must not go on.
            return;
        }
}

void CFileSelectorBox::contentKeyDown (const VstKeyCode& key)
{
    switch (key.virt)
    {
        case VKEY_ESCAPE: state = State::cancelled; return;
        case VKEY_RETURN:
        case VKEY_ENTER: accept(); return;
        case VKEY_UP: pick (selected - 1); return;
        case VKEY_DOWN: pick (selected + 1); return;
        case VKEY_BACK:
            if (! line.empty())
                line.pop_back();
            dirty = true;
            return;
        default: break;
    }
    // Printable ASCII only; other characters leave the line as it is.
    if (key.character >= 0x20 && key.character < 0x7f)
    {
        line += (char) key.character;
        dirty = true;
    }
}
