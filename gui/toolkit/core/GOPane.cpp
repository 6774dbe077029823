/*
 * Runs a tree of panes in which control edits climb through parent and engine values descend
 * through registered lists. Two structures exist side by side: the container's children, walked by
 * childPane for menus, moves and broadcasts, and tagList with subPanes, walked for parameter
 * values and highlights. A control or pane can be in one and not in the other. buildTagIndex sorts
 * tagList and works out tag ranges, so that lookups can search by halves and skip whole subtrees.
 * Registering makes that index or the ranges stale, and lookups fall back to plain scans until it
 * is built again, so register first and index afterwards.
 */
#include "gui/toolkit/core/GOPane.h"

#include "foundation/XjArray.h"
#include "gui/toolkit/core/SignalControl.h"
#include "gui/toolkit/core/ViewAttributes.h"
#include "platform/gui/CBitmap.h"
#include "platform/gui/CDrawContext.h"
#include "platform/gui/CFrame.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

namespace
{
/**
    Counts registrations of controls and sub-panes in every pane. Tag ranges built
    before the latest registration may miss its tags, so they are only used to skip
    a subtree while this count has not moved since they were built.
*/
std::atomic<uint64_t> registrations { 1 };

void noteRegistration()
{
    registrations.fetch_add (1, std::memory_order_relaxed);
}

/**
    A control bound to a parameter whose class chose no right-click behaviour is an ordinary control: a
    right click opens its own menu or the frame's default one, the editor's parameter menu.
*/
void takeParameterMenu (CControl* c)
{
    if (c->getTag() >= 0 && ! c->hasChosenContextualMenuKind())
        c->setContextualMenuKind (0);
}

bool byTag (const CControl* a, const CControl* b)
{
    return a->getTag() < b->getTag();
}

bool isEmptyRange (int low, int high)
{
    return low == GOPane::kNoRangeLow || high == 0 || high < low;
}

// Merging 20..25 into a fresh range gives 20..25, and 5..9 after that gives 5..25. The gap is
// covered too, so a tag inside a range may be present, while one outside is not.
void mergeRange (int& low, int& high, int otherLow, int otherHigh)
{
    if (isEmptyRange (otherLow, otherHigh))
        return;
    low = std::min (low, otherLow);
    high = std::max (high, otherHigh);
}

bool isZero (const CRect& r)
{
    return r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0;
}

// A zero rectangle stands for nothing yet. In a plain union it would stretch (100, 50, 200, 80)
// back to the origin.
void uniteIgnoringZero (CRect& result, const CRect& r)
{
    if (isZero (r))
        return;
    if (isZero (result))
        result = r;
    else
        result.unite (r);
}

// Reads the bitmap's size, so callers check it for null first.
CRect bitmapRect (const CBitmap* bitmap, int x, int y)
{
    return CRect (x, y, x + bitmap->getWidth(), y + bitmap->getHeight());
}
} // namespace

GOPane::GOPane (GOControlListener* parentListener, int firstParameter)
    : CViewContainer (CRect (0, 0, kDefaultWidth, kDefaultHeight)),
      tagBase (firstParameter),
      parent (parentListener)
{
}

GOPane::~GOPane()
{
    // False takes the children out without releasing them. It happens here because the container's
    // own destructor runs after this body and must no longer hold them.
    removeAll (false);
    controls.clear();
    tagList.clear();
    subPanes.clear();
}

//==============================================================================
void GOPane::valueChanged (CDrawContext* context, CControl* control)
{
    // A pane without a parent ends the chain and the call is dropped; the four forwarders below do
    // the same.
    if (parent != nullptr)
        parent->valueChanged (context, control);
}

void GOPane::controlDoubleClicked (CControl* control, CButtonState buttons)
{
    if (parent != nullptr)
        parent->controlDoubleClicked (control, buttons);
}

void GOPane::showValueHint (CControl* control, int32_t keepWhileDragging, void* owner, int32_t first,
                            int32_t showName)
{
    if (parent != nullptr)
        parent->showValueHint (control, keepWhileDragging, owner, first, showName);
}

void GOPane::addAnimatedControl (CControl* control)
{
    if (parent != nullptr)
        parent->addAnimatedControl (control);
}

void GOPane::removeAnimatedControl (CControl* control)
{
    if (parent != nullptr)
        parent->removeAnimatedControl (control);
}

//==============================================================================
void GOPane::deleteControls()
{
    // The list is emptied before the first delete, so code that reads controls while a destructor
    // runs finds no dead entries. Erasing from tagList keeps the rest in order, so a valid index
    // stays usable.
    std::vector<CControl*> doomed;
    doomed.swap (controls);
    // The tag list must not keep pointers to deleted controls.
    std::erase_if (tagList, [&doomed] (CControl* c) {
        return std::find (doomed.begin(), doomed.end(), c) != doomed.end();
    });
    for (CControl* c : doomed)
        delete c; // a view leaves its container by itself
}

void GOPane::requestRefresh()
{
    // The signal lives on the stack for this one call, so a receiver has to act on it before
    // returning and must not keep the pointer.
    SignalControlPaneRefresher signal (this);
    valueChanged (nullptr, &signal);
}

GOPane* GOPane::findPaneOfControl (CControl* control)
{
    // A pane that is not attached answers null for its whole subtree.
    if (control == nullptr || ! isAttached())
        return nullptr;
    // A listed control without a frame is not matched here, and the search goes on in the child
    // panes.
    if (std::find (controls.begin(), controls.end(), control) != controls.end() && control->getFrame() != nullptr)
        return this;
    for (int i = 0; GOPane* child = childPane (i); ++i)
        if (GOPane* found = child->findPaneOfControl (control))
            return found;
    return nullptr;
}

GOPopupMenu* GOPane::contextMenuAt (int x, int y, GOPane** outPane)
{
    // Children are asked before this pane's own menu, so an inner menu wins over an outer one
    // covering the same point. outPane is written on a hit and otherwise left as it was.
    for (int i = 0; GOPane* child = childPane (i); ++i)
        if (GOPopupMenu* menu = child->contextMenuAt (x, y, outPane))
            return menu;
    if (contextMenu == nullptr || ! isAttached())
        return nullptr;
    // The edges do not count: with left 10 and right 20, x hits from 11 to 19.
    if (contextMenuRect.left < x && x < contextMenuRect.right && contextMenuRect.top < y
        && y < contextMenuRect.bottom)
    {
        if (outPane != nullptr)
            *outPane = this;
        return contextMenu;
    }
    return nullptr;
}

void GOPane::setContextMenu (GOPopupMenu* menu, const CRect& rect)
{
    contextMenu = menu;
    contextMenuRect = rect;
}

GOPopupMenu* GOPane::getContextMenu (CRect* outRect)
{
    if (outRect != nullptr)
        *outRect = contextMenuRect;
    return contextMenu;
}

void GOPane::broadcast (int code)
{
    for (int i = 0; GOPane* child = childPane (i); ++i)
    {
        // The child needs the frame before the code, because its own loop hands its frame member
        // on to the next level.
        if (code == kBroadcastFrameAttached)
            child->setFrame (frame);
        child->broadcast (code);
    }
    // Cleared after the children have handled the code, so this pane still has its frame while
    // they close.
    if (code == kBroadcastEditorClosing)
        setFrame (nullptr);
}

//==============================================================================
void GOPane::addPane (GOPane* pane)
{
    if (pane == nullptr)
        return;
    registerSubPane (pane);
    // Taking the pane out first lets a present child be added again to bring it to the front,
    // instead of being listed twice.
    removeView (pane, false);
    addView (pane);
    pane->setFrame (frame);
    if (frame != nullptr)
        frame->invalidateAll();
}

void GOPane::insertPane (GOPane* pane)
{
    if (pane == nullptr)
        return;
    registerSubPane (pane);
    removeView (pane, false);
    // getView (0) is read after the removal, when it can no longer be the pane itself.
    addView (pane, getView (0));
    pane->setFrame (frame);
    if (frame != nullptr)
        frame->invalidateAll();
}

CControl* GOPane::addControl (CControl* c)
{
    if (c == nullptr)
        return nullptr;
    // A control that is only added is drawn, moved and reached by negative tags, but gets no
    // engine value until registerControl puts it in tagList.
    controls.push_back (c);
    takeParameterMenu (c);
    addView (c);
    // A frame that the control already has by now is left alone.
    if (c->getFrame() == nullptr && frame != nullptr)
        c->setParentFrame (frame);
    return c;
}

void GOPane::addControlAndRegister (CControl* c)
{
    if (c == nullptr)
        return;
    addControl (c);
    registerControl (c);
}

void GOPane::registerControl (CControl* c)
{
    if (c == nullptr)
        return;
    takeParameterMenu (c);
    tagList.push_back (c);
    // The new entry sits at the end, out of tag order, so binary search is off until buildTagIndex
    // runs.
    tagIndexValid = 0;
    // Panes further up hold ranges that do not know this tag; moving the count stops them from
    // skipping it.
    noteRegistration();
}

void GOPane::registerSubPane (GOPane* pane)
{
    // A pane listed twice would get each value twice.
    if (pane == nullptr || std::find (subPanes.begin(), subPanes.end(), pane) != subPanes.end())
        return;
    subPanes.push_back (pane);
    // tagList is unchanged and still in order, so tagIndexValid stays. The count alone keeps old
    // ranges from hiding the new pane's tags.
    noteRegistration();
}

bool GOPane::removePane (GOPane* pane, bool unregister)
{
    if (pane == nullptr)
        return false;
    // A pane taken out but left registered goes on receiving values and highlights, so it is up to
    // date when it is put back.
    if (unregister)
        std::erase (subPanes, pane);
    return removeView (pane, false);
}

void GOPane::removeControl (CControl* c, bool reindex)
{
    if (c == nullptr)
        return;
    removeView (c, false);
    const auto position = std::find (controls.begin(), controls.end(), c);
    if (position == controls.end())
        return;
    controls.erase (position);
    const auto inTags = std::find (tagList.begin(), tagList.end(), c);
    if (inTags != tagList.end())
        tagList.erase (inTags);
    // Erasing kept the order, so this matters for refreshing firstTagIndex and for a list that was
    // unsorted before.
    if (reindex)
        buildTagIndex (nullptr, nullptr, false, nullptr, nullptr);
}

void GOPane::replaceControl (CControl* oldControl, CControl* newControl)
{
    if (oldControl == nullptr || newControl == nullptr)
        return;
    // The new control takes over the old one's index, so control (i) keeps its numbering, although
    // in the container it goes to the front. The old control is not deleted.
    const auto position = std::find (controls.begin(), controls.end(), oldControl);
    if (position == controls.end())
        return;
    *position = newControl;
    removeView (oldControl, false);
    addView (newControl);
    if (newControl->getFrame() == nullptr && frame != nullptr)
        newControl->setParentFrame (frame);
    // Duplicates are allowed in tagList, so the loop goes on after the first match.
    for (CControl*& entry : tagList)
    {
        if (entry != oldControl)
            continue;
        entry = newControl;
        // A different tag would break the order that the search relies on.
        if (newControl->getTag() != oldControl->getTag())
            tagIndexValid = 0;
    }
    newControl->setDirty (true);
}

//==============================================================================
bool GOPane::isInRange (int tag) const
{
    // An unfilled range runs from 2147483647 to 0 and holds no tag.
    return (tag >= rangeALow && tag <= rangeAHigh) || (tag >= rangeBLow && tag <= rangeBHigh);
}

bool GOPane::rangesAreCurrent() const
{
    // The count starts at 1, so 0 is free to mean that the ranges were never built.
    return rangesBuiltAt != 0 && rangesBuiltAt == registrations.load (std::memory_order_relaxed);
}

bool GOPane::skipsByRange (int tag) const
{
    // Answers false when the list is unsorted or the ranges are stale, which costs a needless
    // search but loses no value.
    return tagIndexValid != 0 && rangesAreCurrent() && ! isInRange (tag);
}

std::pair<size_t, size_t> GOPane::findTagRun (int tag) const
{
    // Needs a sorted list, and both callers hold the lock. For tags -1, 4, 7, 7, 9, tag 7 gives
    // {2, 4}, and the absent tag 8 gives the empty run {4, 4}.
    const auto first = std::partition_point (tagList.begin(), tagList.end(),
                                             [tag] (const CControl* c) { return c->getTag() < tag; });
    const auto last = std::partition_point (first, tagList.end(),
                                            [tag] (const CControl* c) { return c->getTag() == tag; });
    return { size_t (first - tagList.begin()), size_t (last - tagList.begin()) };
}

void GOPane::widenRanges (int tag)
{
    // With tagBase 1000 the split is at 700, so tag 1040 widens A and tag 12 widens B, and the
    // tags between them stay outside. With tagBase -1 the split is -301, and tags of 0 or above
    // all go to A.
    if (tag >= tagBase - kRangeSplit)
        mergeRange (rangeALow, rangeAHigh, tag, tag);
    else
        mergeRange (rangeBLow, rangeBHigh, tag, tag);
}

void GOPane::buildTagIndex (int* outLowA, int* outHighA, bool withRanges, int* outLowB, int* outHighB)
{
    firstTagIndex = -1;
    if (! tagList.empty())
    {
        std::lock_guard<std::mutex> guard (lock);
        // The sort is stable because copyValuesFrom pairs entries by position: controls sharing a
        // tag must keep their registration order in panes built alike.
        std::stable_sort (tagList.begin(), tagList.end(), byTag);
        // Negative tags gather at the front. Tags -1, -1, 5, 8 give a firstTagIndex of 2; it stays
        // -1 when no tag is 0 or above.
        const auto firstTagged = std::partition_point (tagList.begin(), tagList.end(),
                                                       [] (const CControl* c) { return c->getTag() < 0; });
        if (firstTagged != tagList.end())
            firstTagIndex = int (firstTagged - tagList.begin());

        // Ranges are merged into the earlier ones and do not shrink here. A removed tag stays
        // covered, which means an extra visit but no missed value.
        if (withRanges && firstTagIndex >= 0)
        {
            const int smallest = tagList[size_t (firstTagIndex)]->getTag();
            // In a sorted list, a smallest tag above the split puts them all in A, so the two ends
            // are enough. Otherwise each tag is placed by itself.
            if (smallest >= tagBase - kRangeSplit)
                mergeRange (rangeALow, rangeAHigh, smallest, tagList.back()->getTag());
            else
                for (size_t i = size_t (firstTagIndex); i < tagList.size(); ++i)
                    widenRanges (tagList[i]->getTag());
        }
    }

    if (withRanges)
    {
        for (GOPane* pane : subPanes)
        {
            if (pane == nullptr)
                continue;
            // The sub-pane leaves its result in its own members, which are merged next. It splits
            // by its own tagBase, so A here can gain tags below this pane's split.
            pane->buildTagIndex (nullptr, nullptr, true, nullptr, nullptr);
            mergeRange (rangeALow, rangeAHigh, pane->rangeALow, pane->rangeAHigh);
            mergeRange (rangeBLow, rangeBHigh, pane->rangeBLow, pane->rangeBHigh);
        }
        rangesBuiltAt = registrations.load (std::memory_order_relaxed);
        if (outLowA != nullptr)
            *outLowA = rangeALow;
        if (outHighA != nullptr)
            *outHighA = rangeAHigh;
        if (outLowB != nullptr)
            *outLowB = rangeBLow;
        if (outHighB != nullptr)
            *outHighB = rangeBHigh;
    }
    // Set for an empty list and without ranges too: this flag vouches for the order of tagList,
    // while rangesBuiltAt vouches for the ranges.
    tagIndexValid = 1;
}

void GOPane::rebuildTagIndex (bool withRanges)
{
    buildTagIndex (nullptr, nullptr, withRanges, nullptr, nullptr);
}

void GOPane::setParameterValue (int tag, float value)
{
    if (tag < 0)
    {
        // Controls that carry a user-interface tag: every one in the tree gets the value.
        for (const auto* list : { &controls, &tagList })
            for (CControl* c : *list)
                if (c->getTag() == tag)
                {
                    // Both lists are searched because a control may be in just one of them. One
                    // that is in both gets the same value twice.
                    c->setValue (value);
                    c->setDirty (true);
                }
        // Follows the container's children, so a registered pane that is currently taken out is
        // not reached, unlike with tags of 0 or above.
        for (int i = 0; GOPane* child = childPane (i); ++i)
            child->setParameterValue (tag, value);
        return;
    }

    if (tagIndexValid != 0)
    {
        // The ranges include those of the sub-panes, so returning here rules out the whole
        // subtree.
        if (skipsByRange (tag))
            return;
        if (firstTagIndex >= 0)
        {
            // Held while the values are set as well, since a sort in between would make the
            // indices point at other controls.
            std::lock_guard<std::mutex> guard (lock);
            const auto [first, last] = findTagRun (tag);
            for (size_t i = first; i < last; ++i)
            {
                tagList[i]->setValue (value);
                tagList[i]->setDirty (true);
            }
        }
    }
    else
    {
        for (CControl* c : tagList)
            if (c->getTag() == tag)
            {
                c->setValue (value);
                c->setDirty (true);
            }
    }

    for (GOPane* pane : subPanes)
        if (pane != nullptr && ! pane->skipsByRange (tag))
            pane->setParameterValue (tag, value);
}

void GOPane::setHighlight (int tag, int state)
{
    const auto highlight = [state] (CControl* c) {
        c->setHighlightState (state);
        c->setDirty (true);
    };

    if (tagIndexValid != 0)
    {
        if (skipsByRange (tag))
            return;
        if (firstTagIndex >= 0)
        {
            // When the lock is taken the whole call is given up, sub-panes included, and the
            // highlight is not retried. setParameterValue waits for the lock instead.
            std::unique_lock<std::mutex> guard (lock, std::try_to_lock);
            if (! guard.owns_lock())
                return;
            const auto [first, last] = findTagRun (tag);
            for (size_t i = first; i < last; ++i)
                highlight (tagList[i]);
        }
    }
    else
    {
        for (CControl* c : tagList)
            if (c->getTag() == tag)
                highlight (c);
    }

    for (GOPane* pane : subPanes)
        if (pane != nullptr)
            pane->setHighlight (tag, state);
}

void GOPane::setModulationIndicator (int onTag, int offTag)
{
    const auto mark = [] (CControl* c, bool on)
    {
        // A control already in the wanted state is left alone, which saves a redraw.
        if (on == hasModulationIndicator (c))
            return;
        // The attribute has no data; its presence is the mark, and hasModulationIndicator tests
        // for that and ignores the size.
        if (on)
            c->setAttribute (kAttrModulated, 0, nullptr);
        else
            c->removeAttribute (kAttrModulated);
        c->setDirty (true);
    };
    for (CControl* c : controls)
    {
        if (c == nullptr)
            continue;
        // Off comes before on, so a control whose tag is both offTag and onTag ends up marked.
        if (offTag >= 0 && c->getTag() == offTag)
            mark (c, false);
        if (onTag >= 0 && c->getTag() == onTag)
            mark (c, true);
    }
    for (CView* child : getChildren())
        if (auto* pane = dynamic_cast<GOPane*> (child))
            pane->setModulationIndicator (onTag, offTag);
}

bool GOPane::hasModulationIndicator (const CControl* control)
{
    int32_t size = 0;
    return control != nullptr && control->getAttributeSize (kAttrModulated, size);
}

void GOPane::notifyParent (CControl* control, const char* name)
{
    // The name travels in the owner argument, which is not const, so the receiver must only read
    // it. A null name becomes empty text. The call goes straight to the parent, past this pane's
    // own showValueHint.
    if (parent != nullptr)
        parent->showValueHint (control, 0, const_cast<char*> (name != nullptr ? name : ""), 0, 0);
}

void GOPane::moveHighlight (int newTag, int oldTag)
{
    // The old tag goes dark first, so that moving a highlight onto the same tag leaves it lit.
    if (oldTag >= 0)
        setHighlight (oldTag, 0);
    if (newTag >= 0)
        setHighlight (newTag, 1);
}

void GOPane::clearHighlights()
{
    for (CControl* c : tagList)
    {
        c->setHighlightState (0);
        c->setDirty (true);
    }
    for (GOPane* pane : subPanes)
        if (pane != nullptr)
            pane->clearHighlights();
}

void GOPane::copyValuesFrom (GOPane* other)
{
    if (other == nullptr)
        return;
    // Entries pair by position and not by tag, so both lists must be sorted or both still in
    // registration order. Surplus entries of the longer list are ignored.
    for (size_t i = 0; i < tagList.size() && i < other->tagList.size(); ++i)
    {
        tagList[i]->setValue (other->tagList[i]->getValue());
        tagList[i]->setDirty (true);
    }
    for (size_t i = 0; i < subPanes.size() && i < other->subPanes.size(); ++i)
        if (subPanes[i] != nullptr)
            subPanes[i]->copyValuesFrom (other->subPanes[i]);
}

int GOPane::collectParameterTags (XjIntArray& list, bool recurse, bool attachedOnly)
{
    // The test cuts off the sub-panes too, and 1 is returned here as well.
    if (attachedOnly && ! isAttached())
        return 1;
    for (CControl* c : tagList)
        if (c->getTag() >= 0)
            list.addUnique (c->getTag());
    if (recurse)
        for (GOPane* pane : subPanes)
            if (pane != nullptr)
                pane->collectParameterTags (list, recurse, attachedOnly);
    return 1;
}

void GOPane::reloadParameters (GOPane& source, const std::function<float (int)>& valueOf)
{
    XjIntArray tags;
    // The tags are gathered without repeats before anything is set, so valueOf is asked once per
    // tag even when several controls share it.
    source.collectParameterTags (tags, true, false);
    for (int i = 0; i < tags.count; ++i)
        setParameterValue (tags.get (i), valueOf (tags.get (i)));
}

//==============================================================================
void GOPane::setMarked (uint8_t flag)
{
    marked = flag;
}

void GOPane::frameResized()
{
    for (GOPane* pane : subPanes)
        if (pane != nullptr)
            pane->frameResized();
}

void GOPane::paneShown (bool shown)
{
    // Goes by the container's children, whereas frameResized goes by the registered sub-panes.
    for (int i = 0; GOPane* child = childPane (i); ++i)
        child->paneShown (shown);
}

int GOPane::hintSuffix (int, XjString&, int)
{
    return 0;
}

int GOPane::idle()
{
    return 0;
}

void GOPane::setFrame (CFrame* newFrame)
{
    frame = newFrame;
    setParentFrame (newFrame);
}

void GOPane::setParentFrame (CFrame* newFrame)
{
    frame = newFrame;
    CViewContainer::setParentFrame (newFrame);
}

void GOPane::setBackground (CBitmap* bitmap, int x, int y)
{
    background = bitmap;
    backgroundX = x;
    backgroundY = y;
    const CRect old = getViewSize();
    // Without a bitmap the pane keeps its size and only its corner moves: 2000 by 1400 at (10, 20)
    // becomes (10, 20, 2010, 1420).
    CRect moved (x, y, x + old.width(), y + old.height());
    if (bitmap != nullptr)
        moved = bitmapRect (bitmap, x, y);
    // Saved and put back, so that the mouse area stays as it was whatever setViewSize does to it.
    const CRect mouseArea = getMouseableArea();
    setViewSize (moved);
    setMouseableArea (mouseArea);
}

void GOPane::setBackground (CBitmap*)
{
    std::fputs ("GOPane::setBackground should not be called with one parameter\n", stdout);
}

void GOPane::setSecondBackground (CBitmap* bitmap, int x, int y)
{
    secondBackground = bitmap;
    secondBackgroundX = x;
    secondBackgroundY = y;
}

CBitmap* GOPane::getSecondBackground (int* outX, int* outY) const
{
    if (outX != nullptr)
        *outX = secondBackgroundX;
    if (outY != nullptr)
        *outY = secondBackgroundY;
    return secondBackground;
}

void GOPane::drawRect (CDrawContext* context, const CRect& updateRect)
{
    // The frame applies its content offset to everything drawn, backgrounds included.
    const CRect& own = getViewSize();
    if (background != nullptr)
    {
        CRect destination = own;
        // When the corners agree the pane's own rectangle is used; otherwise the bitmap goes to
        // its stored position in its own size.
        if (own.left != backgroundX || own.top != backgroundY)
            destination = bitmapRect (background, backgroundX, backgroundY);
        background->draw (context, destination);
    }
    if (secondBackground != nullptr)
    {
        CRect destination = own;
        if (own.left != secondBackgroundX || own.top != secondBackgroundY)
            destination = bitmapRect (secondBackground, secondBackgroundX, secondBackgroundY);
        // The pane's rectangle follows the first background. In a pane of 400 by 300, a second
        // bitmap of 120 by 80 at the same corner is therefore cut back to its own size.
        if (destination.width() != secondBackground->getWidth()
            || destination.height() != secondBackground->getHeight())
            destination = bitmapRect (secondBackground, int (destination.left), int (destination.top));
        secondBackground->draw (context, destination);
    }
    CViewContainer::drawRect (context, updateRect);
    // Modulated controls carry a dot at their top right corner, over whatever they draw.
    const CColor markColour (94, 182, 255, 255);
    for (const CControl* c : controls)
    {
        if (c == nullptr || ! c->isVisible() || ! hasModulationIndicator (c))
            continue;
        const CRect& r = c->getViewSize();
        // For a control with right 100 and top 20 the dot is (93, 21, 99, 27), six units wide and
        // one in from the corner.
        const CRect dot (r.right - 7, r.top + 1, r.right - 1, r.top + 7);
        if (! dot.rectOverlap (updateRect))
            continue;
        context->setFillColor (markColour);
        context->drawEllipse (dot, kDrawFilled);
    }
}

//==============================================================================
GOPane* GOPane::childPane (int i) const
{
    if (i < 0)
        return nullptr;
    // The index counts panes alone: among control, pane, control, pane, index 1 is the fourth
    // child. Loops count up until null, so the children must not change while one runs.
    for (CView* child : getChildren())
    {
        auto* pane = dynamic_cast<GOPane*> (child);
        if (pane == nullptr)
            continue;
        if (i-- == 0)
            return pane;
    }
    return nullptr;
}

CControl* GOPane::control (int i) const
{
    return i >= 0 && size_t (i) < controls.size() ? controls[size_t (i)] : nullptr;
}

void GOPane::setControlsVisible (GOPane* pane, bool visible)
{
    if (pane == nullptr)
        return;
    for (CControl* c : pane->controls)
        c->setVisible (visible);
    for (int i = 0; GOPane* child = pane->childPane (i); ++i)
        setControlsVisible (child, visible);
}

void GOPane::moveView (CView* view, CCoord x, CCoord y, bool relative)
{
    if (view == nullptr)
        return;
    CRect size = view->getViewSize();
    CRect mouseArea = view->getMouseableArea();
    // An absolute target is turned into a distance so that the mouse area keeps its place relative
    // to the view. From left 30 to x 50 both move by 20.
    const CCoord dx = relative ? x : x - size.left;
    const CCoord dy = relative ? y : y - size.top;
    size.offset (dx, dy);
    mouseArea.offset (dx, dy);
    view->setViewSize (size);
    view->setMouseableArea (mouseArea);
    view->setDirty (true);
}

void GOPane::moveViewX (CView* view, CCoord x)
{
    if (view != nullptr)
        moveView (view, x, view->getViewSize().top, false);
}

void GOPane::moveViewY (CView* view, CCoord y)
{
    if (view != nullptr)
        moveView (view, view->getViewSize().left, y, false);
}

void GOPane::moveTo (int x, int y, bool absolute, bool moveSelf)
{
    if (absolute)
    {
        CRect bounds;
        getBounds (bounds);
        // The distance is measured from the visible bounds and not from the pane's rectangle: with
        // bounds starting at 40, x 100 gives 60. kKeepCoordinate is recognised only in this
        // branch.
        const int dx = x == kKeepCoordinate ? 0 : x - int (bounds.left);
        const int dy = y == kKeepCoordinate ? 0 : y - int (bounds.top);
        moveTo (dx, dy, false, moveSelf);
        return;
    }
    for (CControl* c : controls)
        moveView (c, x, y, true);
    // Children move by the same distance; sending each to an absolute corner would destroy their
    // layout.
    for (int i = 0; GOPane* child = childPane (i); ++i)
        child->moveTo (x, y, false, moveSelf);
    if (moveSelf)
        afterMove (x, y);
}

void GOPane::afterMove (int dx, int dy)
{
    // drawRect compares these positions with the pane's corner, so they have to shift together
    // with the rectangle.
    backgroundX += dx;
    backgroundY += dy;
    secondBackgroundX += dx;
    secondBackgroundY += dy;
    CRect size = getViewSize();
    size.offset (dx, dy);
    setViewSize (size, true);
}

CRect& GOPane::getBounds (CRect& rect)
{
    rect = CRect();
    bool anyVisible = false;
    for (CControl* c : controls)
        if (c->isVisible())
        {
            anyVisible = true;
            uniteIgnoringZero (rect, c->getViewSize());
        }

    // A pane whose controls are all hidden leaves its backgrounds out, and without child panes it
    // returns the zero rectangle.
    if (anyVisible)
    {
        if (background != nullptr)
            uniteIgnoringZero (rect, bitmapRect (background, backgroundX, backgroundY));
        if (secondBackground != nullptr)
            uniteIgnoringZero (rect, bitmapRect (secondBackground, secondBackgroundX, secondBackgroundY));
    }

    // Without visible controls the child panes alone give the bounds.
    for (int i = 0; GOPane* child = childPane (i); ++i)
    {
        CRect childBounds;
        uniteIgnoringZero (rect, child->getBounds (childBounds));
    }
    return rect;
}
