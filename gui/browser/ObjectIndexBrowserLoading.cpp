/*
 * Lets callers on any thread step through the browser's list, load a row by number or change a
 * column's choice. On the editor thread a call goes straight to runRequest; from another thread it
 * is stored as a plain record under requestLock and waits until runQueuedRequests is called, which
 * idle does. runRequest then moves the selection and loads it, or changes a value menu and starts
 * a new query. rowMark is separate from that path: it gives fillResultRows the mark for a result
 * row.
 */
#include "gui/browser/ObjectIndexBrowser.h"

#include "foundation/SystemHelpers.h"
#include "gui/browser/BrowserEntrySet.h"
#include "gui/browser/BrowserTagsText.h"
#include "gui/toolkit/frame/DialogService.h"
#include "gui/toolkit/controls/GOListControl.h"
#include "gui/toolkit/text/GOTextList.h"
#include "gui/toolkit/frame/NotificationAlert.h"
#include "platform/gui/CBitmap.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <atomic>
#include <strings.h>

//==============================================================================
namespace
{
// Which request fields count depends on the kind: stepping reads forward, loading reads n, and a
// column choice reads forward, column and value. The rest are filled with false or zero.
enum LoaderRequestKind
{
    kStepAndLoad,
    kLoadEntryAt,
    kStepColumnChoice
};
} // namespace

void ObjectIndexBrowser::registerLoader(ObjectLoaderSlot* slot)
{
    // clear runs before set, so registering the same slot again still ends with set; a null slot
    // only detaches the former one.
    if (loaderSlot != nullptr) loaderSlot->clear(&loaderPort);
    loaderSlot = slot;
    if (slot != nullptr) slot->set(&loaderPort);
}

void ObjectIndexBrowser::stepAndLoad(bool forward)
{
    const LoaderRequest request{kStepAndLoad, forward, 0, 0, 0.0f};
    if (onEditorThread())
        runRequest(request);
    else
        queueRequest(request);
}

void ObjectIndexBrowser::loadEntryAt(int n)
{
    const LoaderRequest request{kLoadEntryAt, false, n, 0, 0.0f};
    if (onEditorThread())
        runRequest(request);
    else
        queueRequest(request);
}

void ObjectIndexBrowser::getEntryName(int n, XjString& out)
{
    // Not dispatched, so any thread may ask; the text list guards its lines but not its selection.
    if (n < 0 && !onEditorThread())
        out = "";
    else
        ObjectIndexBrowser::getRowName(n, out);
}

void ObjectIndexBrowser::stepColumnChoice(bool forward, int column, float value)
{
    const LoaderRequest request{kStepColumnChoice, forward, 0, column, value};
    if (onEditorThread())
        runRequest(request);
    else
        queueRequest(request);
}

void ObjectIndexBrowser::queueRequest(const LoaderRequest& request)
{
    std::lock_guard<std::mutex> guard(requestLock);
    requests.push_back(request);
}

int ObjectIndexBrowser::runQueuedRequests()
{
    std::vector<LoaderRequest> taken;
    {
        std::lock_guard<std::mutex> guard(requestLock);
        // The requests run after the lock is released, so one that queues another cannot deadlock;
        // the new one waits for the next call.
        taken.swap(requests);
    }
    for (const LoaderRequest& request : taken)
        runRequest(request);
    return taken.empty() ? 0 : 1;
}

void ObjectIndexBrowser::runRequest(const LoaderRequest& request)
{
    switch (request.kind)
    {
        case kStepAndLoad:
            if (currentList == nullptr) return;
            currentList->stepSelection(request.forward);
            currentList->showSelection(-1);
            loadSelected(nullptr, 0);
            break;
        case kLoadEntryAt:
        {
            // The range is checked when the request runs, because the list may have changed while
            // it was queued.
            if (currentList == nullptr || request.n < 0 || request.n >= currentList->getList()->getLineCount()) return;
            const bool allowed = areDialogsAllowed();
            // The former setting is put back afterwards, not simply true, so no return may be
            // added between the two calls.
            setDialogsAllowed(false);
            currentList->setCurrentIndex(request.n, 1);
            currentList->showSelection(-1);
            loadSelected(nullptr, 0);
            setDialogsAllowed(allowed);
            break;
        }
        case kStepColumnChoice:
        {
            if (request.column < 0 || request.column >= kColumns || valueWidgets[size_t(request.column)] == nullptr)
                return;
            GOPopupMenu* widget = valueWidgets[size_t(request.column)];
            const int count = widget->getEntryCount();
            if (count <= 0) return;
            int current = widget->getSelectedIndex();
            // A value within 0.001 of 1 jumps to the last entry; any other moves one step. With 8
            // entries, index 3 forward gives 4, while value 1.0 gives 7. Stepping on from 7 stays
            // at 7, as the clamp stops it wrapping.
            if (std::abs(request.value - 1.0f) <= 0.001f)
                current = count - 1;
            else
                current += request.forward ? 1 : -1;
            widget->setCurrentIndex(std::clamp(current, 0, count - 1), 1);
            runQuery(0, true);
            break;
        }
        default: break;
    }
}

void ObjectIndexBrowser::loadSelected(CDrawContext* context, int flag)
{
    loadSelection(context, flag);
}

int ObjectIndexBrowser::rowMark(const BrowserQueryResult& result, const BrowserResultRow& row)
{
    int mark = 0;
    if (result.soundMatchTab)
    {
        // Scales the score to 0..20 in whole numbers: 30 with a maximum of 120 gives 30 * 20 / 120
        // = 5. The floor of 1 prevents a division by zero.
        mark = row.score * 20 / std::max(result.soundMatchMax, 1);
    }
    else if (result.entries != nullptr)
    {
        const BrowserEntrySet& set = *result.entries;
        const int ratingId = set.findName("Rtng");
        for (const auto& [name, value] : set.getEntries()[size_t(row.entry)].pairs)
            if (name == ratingId)
            {
                // atoi gives 0 for text that is no number, and the clamp below turns a value such
                // as 35 into 20.
                mark = std::atoi(set.valueText(value).c_str());
                break;
            }
    }
    return std::clamp(mark, 0, 20);
}
