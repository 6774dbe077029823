// The sound browser's marking: shift-clicks mark rows (a range from the last marked row), the
// marked-items button shares the marked entries, and the count of listed rows while curating.

#include "gui/browser/SimpleBrowserPane.h"

#include "foundation/TextHelpers.h"
#include "foundation/XjStringList.h"
#include "gui/toolkit/controls/GOKickButton.h"
#include "gui/toolkit/controls/GOListControl.h"
#include "gui/toolkit/text/GOTextDisplay.h"
#include "gui/toolkit/text/GOTextList.h"
#include "gui/toolkit/core/GuiBitmapCache.h"
#include "gui/toolkit/core/GuiColours.h"
#include "gui/toolkit/frame/NotificationAlert.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
constexpr int kMarkedItemsBitmap = 50017;
constexpr int kMarkedRowIcon = 6094;

// A row without a name gives an empty text, which the range marking below leaves out.
std::string textOfRow(SimpleBrowserPane& pane, int row)
{
    XjString name;
    pane.getRowName(row, name);
    return name.getText() != nullptr ? name.getText() : "";
}
} // namespace

// Needs both result lists, so it runs after they are built. The count display is made only while
// curating, and updateEntryCount relies on it being null otherwise.
void SimpleBrowserPane::buildMarkingControls()
{
    markedItemsButton = new GOKickButton(x0 + 690, y0 + 55, this, -1, getBitmap(kMarkedItemsBitmap), false);
    addControlAndRegister(markedItemsButton);
    if (browserShared().curationMode)
    {
        const CColor clear(255, 255, 255, 0);
        entryCountDisplay = new GOTextDisplayOnOff(x0 + 1, 1, 47, 16, this, -1, false, false, false, kToolkitBlue,
                                                   kToolkitBlue, clear, clear, clear, clear, false, 1, 0.0, false);
        addControlAndRegister(entryCountDisplay);
    }
    // Marked rows carry an icon in both result lists.
    for (GOListControl* rows : {currentList, bigResultList})
        if (rows != nullptr) rows->getList()->setMarkedIcon(getBitmap(kMarkedRowIcon));
}

// Returns true for the button's release as well as its press, so that valueChanged stops there.
// Only the press shares, and the value is set back to 0 afterwards.
bool SimpleBrowserPane::handleMarkingControl(CControl* control)
{
    if (control == markedItemsButton)
    {
        if (control->getValue() > 0.5f)
        {
            shareMarkedItems();
            markedItemsButton->setValue(0.0f);
        }
        return true;
    }
    return false;
}

void SimpleBrowserPane::updateEntryCount()
{
    if (entryCountDisplay == nullptr) return;
    const int count = currentList != nullptr ? currentList->getList()->getLineCount() : 0;
    entryCountDisplay->setText(formatThousands(uint64_t(count)));
    entryCountDisplay->setDirty();
}

// Marks are kept as row texts and not as row numbers, so rows of the same name are marked and
// unmarked together. Example: after a first shift-click on row 2, one on row 5 marks rows 2 to 5.
// Row 5 is then the anchor, and one on row 8 adds rows 6 to 8.
void SimpleBrowserPane::markRowsByShiftClick(int row)
{
    GOTextList* rows = currentList != nullptr ? currentList->getList() : nullptr;
    if (rows == nullptr || row < 0 || row >= rows->getLineCount()) return;
    std::vector<std::string> marked = rows->getMarkedTexts();
    const std::string name = textOfRow(*this, row);
    const auto isMarked = [&marked](const std::string& text)
    { return std::find(marked.begin(), marked.end(), text) != marked.end(); };

    if (isMarked(name))
    {
        std::erase(marked, name);
        // With the anchor gone, the next shift-click marks a single row and no range.
        markAnchor.clear();
    }
    else
    {
        int anchor = -1;
        // The anchor is looked up again by its text because a query may have moved it to another
        // row. If it is no longer marked or listed, only the clicked row is marked.
        if (!markAnchor.empty() && isMarked(markAnchor))
            for (int i = 0; i < rows->getLineCount() && anchor < 0; ++i)
                if (textOfRow(*this, i) == markAnchor) anchor = i;
        // min and max let the range run upwards as well as downwards from the anchor.
        const int first = anchor < 0 ? row : std::min(anchor, row);
        const int last = anchor < 0 ? row : std::max(anchor, row);
        for (int i = first; i <= last; ++i)
        {
            const std::string text = textOfRow(*this, i);
            if (!text.empty() && !isMarked(text)) marked.push_back(text);
        }
        markAnchor = name;
    }
    XjStringList texts;
    for (const std::string& text : marked)
        texts.add(text.c_str());
    rows->setMarkedTexts(texts);
    rows->setDirty();
}

// Tags the marked entries with a throwaway project, shares that project and takes the tag off
// again. Without marks it only explains how to set them and returns false.
bool SimpleBrowserPane::shareMarkedItems()
{
    if (currentList == nullptr || currentList->getList()->getMarkedTexts().empty())
    {
        NotificationAlert(nullptr).alert("Notice",
                                         "Shift-click on patches, soundsources, or multis to mark them.  After "
                                         "marking, then you can share marked items or add them into a project.");
        return false;
    }
    // The marked entries carry the temporary project in the index only, for as long as the share takes.
    const std::string project = "ProjectTemp" + std::to_string(std::rand());
    setProjectTag(project.c_str(), true, false);
    // The result is kept rather than returned at once, since the tag has to come off the entries
    // even when the share fails.
    const bool stored = shareProject(project.c_str(), "MyShareData");
    XjStringList values;
    values.add(project.c_str());
    applyProjectAction("Project", values, nullptr, false, false, false);
    return stored;
}
