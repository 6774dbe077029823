/*
 * Turns the choices in the browser's menus into a query and puts the answer back into the same
 * widgets. runQuery gathers the input, adds the sort settings and submits it to the runner; idle
 * later takes a finished result and hands it to applyQueryResult, which refills the title menus,
 * then the value widgets, then the rows. pendingSort links the two halves, since it decides at
 * that later moment whether rows and selection are renewed. The applied result stays in
 * lastResult.
 */
#include "gui/browser/ObjectIndexBrowser.h"

#include "foundation/SystemHelpers.h"
#include "foundation/XjFileOps.h"
#include "gui/browser/BrowserEntrySet.h"
#include "gui/browser/BrowserQueryRunner.h"
#include "gui/browser/BrowserTagsText.h"
#include "gui/toolkit/menus/GOHierMenu.h"
#include "gui/toolkit/controls/GOListControl.h"
#include "gui/toolkit/text/GOTextList.h"
#include "gui/toolkit/frame/NotificationAlert.h"
#include "gui/toolkit/core/SignalControl.h"
#include "gui/toolkit/panes/TabbedPane.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <atomic>
#include <strings.h>

namespace
{
// An entry without text stays in the vector as an empty string, so the size matches the number of
// selected entries; a null menu gives an empty vector.
std::vector<std::string> selectedTexts(GOPopupMenu* menu)
{
    std::vector<std::string> out;
    if (menu == nullptr) return out;
    XjStringList texts;
    menu->collectSelectedTexts(texts);
    for (int i = 0; i < texts.count; ++i)
        out.emplace_back(texts.at(i)->getText() != nullptr ? texts.at(i)->getText() : "");
    return out;
}
} // namespace

//==============================================================================
BrowserQueryInput ObjectIndexBrowser::collectQueryInput(bool sort) const
{
    BrowserQueryInput input;
    for (int i = 0; i < kColumns; ++i)
    {
        const auto names = selectedTexts(titleMenus[size_t(i)]);
        input.columnName[size_t(i)] = names.empty() ? std::string() : names.front();
        if (valueWidgets[size_t(i)] != nullptr && valueLists[size_t(i)] == nullptr)
        {
            XjString current; // a hierarchical menu has one choice, anywhere in its tree
            valueWidgets[size_t(i)]->getCurrentText(current);
            if (current.getLength() > 0) input.selected[size_t(i)].emplace_back(current.getText());
        }
        else
        {
            // A column with a list may have several choices, and all of them go into the query. A
            // column without a widget also lands here and gets none.
            input.selected[size_t(i)] = selectedTexts(valueWidgets[size_t(i)]);
        }
        // The mode is held to 0..2, so an index of -1 becomes 0, the same as a column without a
        // mode menu.
        input.mode[size_t(i)] = modeMenus[size_t(i)] != nullptr ? std::clamp(modeMenus[size_t(i)]->getCurrentIndex(), 0, 2) : 0;
        input.attributeFixed[size_t(i)] = columnState[size_t(i)] == kColumnAttributeFixed;
    }
    input.searchText = getSearchText();
    input.sort = sort;
    return input;
}

void ObjectIndexBrowser::prepareQuery(BrowserQueryInput& input)
{
    input.sortSettings.mode = getSortMode();
    input.sortSettings.shuffleSeed = static_cast<uint32_t>(shuffleSeeds());
}

void ObjectIndexBrowser::runQuery(int, bool sort)
{
    if (runner == nullptr) return;
    BrowserQueryInput input = collectQueryInput(sort);
    prepareQuery(input);
    // Kept for applyQueryResult, where false leaves the rows and the selected entry as they are.
    pendingSort = sort;
    runner->submit(std::move(input));
}

int ObjectIndexBrowser::idle()
{
    // The single | makes both calls run; with || the queued requests would be skipped whenever the
    // base class reported work.
    int done = GOPane::idle() | runQueuedRequests();
    BrowserQueryResult result;
    if (runner != nullptr && runner->takeResult(result))
    {
        applyQueryResult(result);
        done = 1;
    }
    return done;
}

bool ObjectIndexBrowser::waitForQuery(int timeoutMs)
{
    // Fails without a runner or when no result arrives in time. Otherwise the result is applied by
    // calling idle on this thread, which runs queued requests first.
    if (runner == nullptr || !runner->waitForResult(timeoutMs)) return false;
    return idle() != 0;
}

void ObjectIndexBrowser::applyQueryResult(BrowserQueryResult& result)
{
    if (!result.searchNotice.empty()) NotificationAlert(nullptr).notice(result.searchNotice.c_str());

    for (int c = 0; c < kBrowserShownColumns; ++c)
    {
        GOPopupMenu* titleMenu = titleMenus[size_t(c)];
        // A menu the query did not rebuild keeps its entries, and so does a column whose attribute
        // is fixed.
        if (!result.titleRebuilt[size_t(c)] || columnState[size_t(c)] == kColumnAttributeFixed) continue;
        titleMenu->removeAllEntry();
        for (const std::string& entry : result.titleEntries[size_t(c)])
            titleMenu->appendEntry(entry.c_str());
        const std::string& shown = result.titleDisplay[size_t(c)];
        if (!shown.empty()) titleMenu->selectEntryByText(shown.c_str(), false);
        // Set even when shown is empty or matches no entry, so the text always follows the result.
        titleMenu->setDisplayText(shown.c_str());
    }

    for (int c = 0; c < kBrowserShownColumns; ++c)
    {
        GOPopupMenu* widget = valueWidgets[size_t(c)];
        if (widget == nullptr || columnState[size_t(c)] == kColumnValuesFixed) continue;
        // Read before the entries are removed and set again after the refill, so that the refill
        // does not change it.
        const int listOption = widget->getListOption();
        widget->removeAllEntry();
        // Column 0 holds the libraries. A hierarchical menu gets the top entries and one submenu
        // for each group that has names; a plain widget gets all names in one flat run, in the
        // same order. With one top entry, two names in the first group and none in the second, the
        // first form has one entry and one submenu, the second three entries.
        if (c == 0 && libraryMenu != nullptr)
        {
            for (const std::string& entry : result.libraryMenu.top)
                libraryMenu->appendEntry(entry.c_str());
            const std::pair<const char*, const std::vector<std::string>*> submenus[] = {
                {"Ostrand", &result.libraryMenu.ostrand}, {"User Directories", &result.libraryMenu.user}};
            for (const auto& [title, names] : submenus)
            {
                if (names->empty()) continue;
                GOHierMenu* sub = libraryMenu->addSubMenu(title);
                for (const std::string& name : *names)
                    sub->appendEntry(name.c_str());
            }
        }
        else if (c == 0)
        {
            for (const std::string& entry : result.libraryMenu.top)
                widget->appendEntry(entry.c_str());
            for (const auto* names : {&result.libraryMenu.ostrand, &result.libraryMenu.user})
                for (const std::string& name : *names)
                    widget->appendEntry(name.c_str());
        }
        else
        {
            for (const std::string& entry : result.valueEntries[size_t(c)])
                widget->appendEntry(entry.c_str());
        }
        widget->setListOption(listOption);
        const auto& chosen = result.selected[size_t(c)];
        GOListControl* list = valueLists[size_t(c)];
        if (list != nullptr)
        {
            GOTextList* lines = list->getList();
            bool first = true;
            for (const std::string& value : chosen)
            {
                const int line = lines->indexOfText(value.c_str());
                if (line < 0) continue;
                lines->select(line, first);
                first = false;
            }
            if (first) lines->select(0, true);
            list->updateScrollBar();
        }
        else
        {
            // A menu can show one choice, so just the first chosen value is tried; when it is
            // gone, the menu falls back to entry 0.
            const bool found = !chosen.empty() && widget->selectEntryByText(chosen.front().c_str(), false);
            if (!found) widget->setCurrentIndex(0, 1);
        }
    }

    // The rows are filled before the slot is told of the change, so its followers read the new
    // ones.
    if (pendingSort) fillResultRows(result);
    // The engine's followers of the list (remote control) get the new rows.
    if (pendingSort && loaderSlot != nullptr) loaderSlot->listChanged();
    // From here result is moved from, so the steps that read it come earlier and queryApplied gets
    // lastResult.
    lastResult = std::move(result);
    queryApplied(lastResult);
    if (pendingSort) selectCurrentEntry(-1);
}

void ObjectIndexBrowser::fillResultRows(const BrowserQueryResult& result)
{
    if (currentList == nullptr) return;
    GOTextList* list = currentList->getList();
    list->clearLines();
    // The libraries and paths run parallel to the list's lines: entry i of each belongs to line i.
    // Clear and fill all three together, or a row would point to another entry's folder. Without
    // an entry set all three stay empty.
    rowLibraries.removeAll();
    rowPaths.removeAll();
    if (result.entries != nullptr)
    {
        const auto& entries = result.entries->getEntries();
        for (const BrowserResultRow& row : result.rows)
        {
            // row.entry is an index into this result's own entries, so rows and entries must come
            // from the same result.
            const BrowserEntry& entry = entries[size_t(row.entry)];
            list->addLineWithMark(entry.name.c_str(), rowMark(result, row));
            rowLibraries.add(entry.library.c_str());
            rowPaths.add(entry.folderPath.c_str());
        }
    }
    currentList->updateScrollBar();
    list->setDirty();
}
