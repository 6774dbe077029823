/*
 * Tests a tree of panes: values, highlights, modulation marks, messages and moves enter at one
 * pane and are checked on the controls below it or at the listener above it. Most tests build a
 * small tree, call one pane and then read the controls back; the drawing tests read pixels
 * instead. Controls belong to a helper declared ahead of the panes, so they outlive panes that are
 * locals. Sub-panes are taken out of their parent at the end of a test, before any pane is
 * destroyed, because the parent holds plain pointers to them.
 */
#include "gui/toolkit/core/GOPane.h"

#include "foundation/XjArray.h"
#include "gui/toolkit/core/ViewAttributes.h"
#include "platform/gui/CBitmap.h"
#include "platform/gui/CDrawContext.h"
#include "platform/gui/CFrame.h"

#include <gtest/gtest.h>

#include <cairo.h>
#include <memory>
#include <string>
#include <vector>

namespace
{
/** Collects what reaches the end of the listener chain. */
struct ChainEnd : GOControlListener
{
    std::vector<int> tags;
    GOPane* refreshedPane = nullptr;
    void valueChanged (CDrawContext*, CControl* control) override
    {
        tags.push_back (control->getTag());
        // Read during the callback, so a test can check the pane afterwards without holding on to
        // the control that carried it.
        control->getAttributeValue (kAttrRefreshPane, refreshedPane);
    }
};

/** A pane that counts the parameter values it is asked for. */
struct CountingPane : GOPane
{
    using GOPane::GOPane;
    int asked = 0;
    void setParameterValue (int tag, float value) override
    {
        ++asked;
        // Forwarding keeps delivery working, so a test can check both the count and the values
        // that arrive.
        GOPane::setParameterValue (tag, value);
    }
    // Lets a test hold the pane's own mutex and so play the part of another user of the tag index.
    std::mutex& tagLock() { return lock; }
};

/** Panes and controls of one test; controls are owned here, as pane subclasses own theirs. */
struct PaneTree
{
    // Growing the vector moves only the owning pointers, so the raw control pointers handed out
    // earlier stay valid.
    std::vector<std::unique_ptr<CControl>> owned;

    CControl* make (int tag, CRect rect = CRect (0, 0, 10, 10))
    {
        owned.push_back (std::make_unique<CControl> (rect, nullptr, tag));
        return owned.back().get();
    }

    CControl* addTo (GOPane& pane, int tag, CRect rect = CRect (0, 0, 10, 10))
    {
        CControl* c = make (tag, rect);
        pane.addControlAndRegister (c);
        return c;
    }
};

// The caller owns the returned bitmap and gives it up with forget(). The local surface reference
// is dropped here, so the bitmap is all that is left to manage.
CBitmap* solidBitmap (int width, int height, double red, double green, double blue)
{
    cairo_surface_t* surface = cairo_image_surface_create (CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create (surface);
    cairo_set_source_rgb (cr, red, green, blue);
    cairo_paint (cr);
    cairo_destroy (cr);
    CBitmap* bitmap = CBitmap::createFromSurface (surface);
    cairo_surface_destroy (surface);
    return bitmap;
}

// Makes a distinct non-null pointer with no menu behind it: 1 gives address 16, 2 gives 32. It may
// be stored and compared but must not be dereferenced.
GOPopupMenu* fakeMenu (int n)
{
    return reinterpret_cast<GOPopupMenu*> (uintptr_t (n) * 16);
}
} // namespace

TEST (GOPane, ParameterValueReachesEveryControlOfItsTag)
{
    PaneTree tree;
    GOPane pane (nullptr, 100);
    std::vector<CControl*> shared;
    // Even i gives five controls of tag 120; odd i gives tags 111, 113, 115 and 117 in between, so
    // the shared tag's controls are not neighbours.
    for (int i = 0; i < 9; ++i)
        if (i % 2 == 0)
            shared.push_back (tree.addTo (pane, 120));
        else
            tree.addTo (pane, 110 + i);
    tree.addTo (pane, -3);

    // The first pass delivers without a valid index, the second with one; both must reach the same
    // controls.
    for (const bool indexed : { false, true })
    {
        if (indexed)
            pane.rebuildTagIndex (true);
        EXPECT_EQ (pane.isTagIndexValid(), indexed);
        // The values differ so that the second pass cannot succeed on what the first one left
        // behind.
        const float value = indexed ? 0.75f : 0.25f;
        pane.setParameterValue (120, value);
        for (CControl* c : shared)
        {
            EXPECT_EQ (c->getValue(), value) << "indexed " << indexed;
            EXPECT_TRUE (c->isDirty());
        }
        // Child 1 carries tag 111 and must stay at its initial value in both passes.
        EXPECT_EQ (pane.control (1)->getValue(), 0.0f);
    }
    pane.setParameterValue (500, 1.0f); // no control has it
    EXPECT_EQ (shared[0]->getValue(), 0.75f);
}

TEST (GOPane, ControlRegisteredAfterTheRangesWereBuiltIsStillReached)
{
    PaneTree tree;
    GOPane top (nullptr, -1);
    GOPane part (&top, 3000);
    top.addPane (&part);
    tree.addTo (top, 10);
    tree.addTo (part, 3010);
    top.rebuildTagIndex (true);

    // Tag 5000 lies outside everything indexed so far, whose highest tag is 3010. A lookup relying
    // on the old ranges alone would skip this pane.
    CControl* late = tree.addTo (part, 5000);
    top.setParameterValue (5000, 0.5f);
    EXPECT_EQ (late->getValue(), 0.5f);

    // After the rebuild the same tag must be found through the new ranges; another value shows
    // that this second delivery arrived.
    top.rebuildTagIndex (true);
    top.setParameterValue (5000, 0.25f);
    EXPECT_EQ (late->getValue(), 0.25f);
    EXPECT_TRUE (top.isInRange (5000));
    EXPECT_TRUE (top.removePane (&part, true));
}

TEST (GOPane, TagRangesSkipSubtreesThatCannotHoldTheTag)
{
    PaneTree tree;
    GOPane top (nullptr, -1);
    CountingPane partA (&top, 1000);
    CountingPane partB (&top, 5000);
    top.addPane (&partA);
    top.addPane (&partB);
    CControl* master = tree.addTo (partA, 20); // a master parameter shown in a part: range B
    CControl* a = tree.addTo (partA, 1005);
    CControl* b = tree.addTo (partB, 5005);

    int lowA = 0, highA = 0, lowB = 0, highB = 0;
    // Range A spans the tags of both parts, 1005 to 5005, while the outlier 20 gets range B to
    // itself. In a single range, 20 to 5005, part A's outlier would make nearly every tag look
    // possible.
    top.buildTagIndex (&lowA, &highA, true, &lowB, &highB);
    // The master parameter that part A shows lies far below its split, in range B.
    EXPECT_EQ (lowA, 1005);
    EXPECT_EQ (highA, 5005);
    EXPECT_EQ (lowB, 20);
    EXPECT_EQ (highB, 20);

    top.setParameterValue (1005, 0.5f);
    top.setParameterValue (20, 0.25f);
    top.setParameterValue (5005, 0.75f);
    // 3000 lies inside the top pane's range A but in neither part's own: part A covers 1005 and
    // 20, part B covers 5005. Neither counter may rise.
    top.setParameterValue (3000, 1.0f);
    EXPECT_EQ (a->getValue(), 0.5f);
    EXPECT_EQ (master->getValue(), 0.25f);
    EXPECT_EQ (b->getValue(), 0.75f);
    EXPECT_EQ (partA.asked, 2); // 1005 and 20
    EXPECT_EQ (partB.asked, 1); // 5005
    EXPECT_TRUE (partA.isInRange (20));
    // Range B of part A is exactly 20 to 20, so even the next tag is outside.
    EXPECT_FALSE (partA.isInRange (21));
    top.removePane (&partA, true);
    top.removePane (&partB, true);
}

TEST (GOPane, UserInterfaceTagsReachEveryControlCarryingThemInTheTree)
{
    PaneTree tree;
    GOPane top (nullptr, -1);
    GOPane child (&top, -1);
    top.addPane (&child);
    CControl* inTop = tree.make (-150);
    top.addControl (inTop);
    CControl* inChild = tree.make (-150);
    child.addControl (inChild);
    // Both start at 1 because the value sent is 0; from a control's initial 0 a lost delivery
    // would go unnoticed.
    inTop->setValue (1.0f);
    inChild->setValue (1.0f);
    top.rebuildTagIndex (true);
    top.setParameterValue (-150, 0.0f);
    EXPECT_EQ (inTop->getValue(), 0.0f);
    EXPECT_EQ (inChild->getValue(), 0.0f);
    top.removePane (&child, true);
}

TEST (GOPane, HighlightsFollowTheTagAndAreSkippedWhileTheIndexIsBusy)
{
    PaneTree tree;
    CountingPane pane (nullptr, 0);
    CControl* first = tree.addTo (pane, 7);
    CControl* second = tree.addTo (pane, 7);
    CControl* other = tree.addTo (pane, 8);
    pane.rebuildTagIndex (true);

    // The first argument is the tag to light, the second the one to clear; no control here has tag
    // -1, so nothing is cleared.
    pane.moveHighlight (7, -1);
    EXPECT_EQ (first->getHighlightState(), 1);
    EXPECT_EQ (second->getHighlightState(), 1);
    pane.moveHighlight (8, 7);
    EXPECT_EQ (first->getHighlightState(), 0);
    EXPECT_EQ (other->getHighlightState(), 1);

    {
        // The mutex is already held by this same thread, so setHighlight has to give up at once.
        // Waiting for the lock would hang the test.
        std::lock_guard<std::mutex> busy (pane.tagLock());
        pane.setHighlight (7, 1);
    }
    EXPECT_EQ (first->getHighlightState(), 0);

    pane.clearHighlights();
    EXPECT_EQ (other->getHighlightState(), 0);
}

TEST (GOPane, ModulationMarksMoveBetweenTagsThroughTheTreeAndAreDrawnAsADot)
{
    PaneTree tree;
    CFrame frame (CRect (0, 0, 100, 60), nullptr);
    auto* pane = new GOPane (nullptr, 0);
    auto* child = new GOPane (nullptr, 0);
    frame.addView (pane);
    pane->addPane (child);
    CControl* first = tree.addTo (*pane, 7, CRect (10, 10, 40, 40));
    CControl* inChild = tree.addTo (*child, 7, CRect (50, 10, 80, 40));
    CControl* other = tree.addTo (*pane, 8, CRect (10, 45, 40, 55));
    // The unmarked picture is the baseline for the places where no dot may appear.
    const auto plain = frame.renderToImage();

    pane->setModulationIndicator (7, -1);
    EXPECT_TRUE (GOPane::hasModulationIndicator (first));
    EXPECT_TRUE (GOPane::hasModulationIndicator (inChild));
    EXPECT_FALSE (GOPane::hasModulationIndicator (other));
    const auto marked = frame.renderToImage();
    // The dot is probed 4 pixels in from the right edge and 4 below the top: the control ending at
    // x 40 and starting at y 10 gives (36, 14), the child's gives (76, 14) and the lower one (36,
    // 49).
    EXPECT_EQ (marked->getPixel (36, 14), CColor (94, 182, 255, 255));
    EXPECT_EQ (marked->getPixel (76, 14), CColor (94, 182, 255, 255));
    EXPECT_EQ (marked->getPixel (36, 49), plain->getPixel (36, 49));

    // The mark moves from 7 to 8; a hidden control keeps its mark but draws no dot.
    pane->setModulationIndicator (8, 7);
    EXPECT_FALSE (GOPane::hasModulationIndicator (first));
    EXPECT_FALSE (GOPane::hasModulationIndicator (inChild));
    EXPECT_TRUE (GOPane::hasModulationIndicator (other));
    other->setVisible (false);
    const auto hidden = frame.renderToImage();
    EXPECT_EQ (hidden->getPixel (36, 14), plain->getPixel (36, 14));
    EXPECT_EQ (hidden->getPixel (36, 49), plain->getPixel (36, 49));

    // The tree is taken apart from the outside in: out of the frame, then child from parent, and
    // only then the deletes, so nothing still refers to a deleted pane.
    frame.removeView (pane, false);
    pane->removePane (child, true);
    delete child;
    delete pane;
}

TEST (GOPane, NotifyParentHandsTheControlAndTheNameUpAsAHint)
{
    struct HintEnd : GOControlListener
    {
        void valueChanged (CDrawContext*, CControl*) override {}
        void showValueHint (CControl* c, int32_t keep, void* owner, int32_t, int32_t showName) override
        {
            control = c;
            kept = keep;
            named = showName;
            // The name travels in the untyped owner argument as a C string. A null pointer would
            // be recorded as "(none)", which tells it apart from an empty name.
            name = owner != nullptr ? static_cast<const char*> (owner) : "(none)";
        }
        CControl* control = nullptr;
        // Starting at -1 makes the expected zeros proof that the hint arrived.
        int32_t kept = -1, named = -1;
        std::string name;
    } end;
    PaneTree tree;
    GOPane top (&end, 0);
    GOPane inner (&top, 0);
    CControl* arrow = tree.make (-1);
    // From a pane two levels down, through its parent pane, to the end of the chain.
    inner.notifyParent (arrow, "Small Hall");
    EXPECT_EQ (end.control, arrow);
    EXPECT_EQ (end.name, "Small Hall");
    EXPECT_EQ (end.kept, 0);
    EXPECT_EQ (end.named, 0);
    top.notifyParent (nullptr, nullptr);
    EXPECT_EQ (end.control, nullptr);
    // A null name reaches the end of the chain as an empty string, not as a null pointer.
    EXPECT_EQ (end.name, "");
}

TEST (GOPane, SubPanesAreAddedOnceInFrontOrInsertedBehind)
{
    PaneTree tree;
    GOPane top (nullptr, -1);
    GOPane first (&top, -1);
    GOPane second (&top, -1);
    GOPane behind (&top, -1);
    CControl* c = tree.addTo (top, 1);
    top.addPane (&first);
    top.addPane (&second);
    // Adding a pane that is already there moves it to the front instead of duplicating it:
    // control, first, second becomes control, second, first.
    top.addPane (&first);
    EXPECT_EQ (top.getNbViews(), 3);
    EXPECT_EQ (top.getView (2), &first);
    // childPane counts panes only, so index 0 is the view at position 1, behind which lies the
    // control.
    EXPECT_EQ (top.childPane (0), &second);
    EXPECT_EQ (top.childPane (1), &first);
    EXPECT_EQ (top.childPane (2), nullptr);

    // Position 0 is drawn first, so the inserted pane lies behind even the control.
    top.insertPane (&behind);
    EXPECT_EQ (top.getView (0), &behind);

    // Each registered once: a value reaches the sub-pane's control once.
    CountingPane counted (&top, -1);
    top.addPane (&counted);
    top.addPane (&counted);
    top.setParameterValue (1, 0.5f);
    EXPECT_EQ (counted.asked, 1);
    EXPECT_EQ (c->getValue(), 0.5f);

    for (GOPane* p : { &first, &second, &behind, static_cast<GOPane*> (&counted) })
        EXPECT_TRUE (top.removePane (p, true));
    EXPECT_EQ (top.getNbViews(), 1);
}

TEST (GOPane, BroadcastHandsTheFrameDownBeforeVisitingGrandchildrenAndTakesItAwayOnClose)
{
    // Notes the frame on entry, before the base class passes the code on. seen must be set before
    // the first broadcast, as it is used unchecked.
    struct Recording : GOPane
    {
        using GOPane::GOPane;
        std::vector<CFrame*>* seen = nullptr;
        void broadcast (int code) override
        {
            seen->push_back (getPaneFrame());
            GOPane::broadcast (code);
        }
    };
    CFrame frame (CRect (0, 0, 400, 300), nullptr);
    auto* top = new GOPane (nullptr, -1);
    frame.addView (top);
    top->setFrame (&frame);
    std::vector<CFrame*> seen;
    Recording child (top, -1);
    Recording grandchild (&child, -1);
    child.seen = grandchild.seen = &seen;
    top->addPane (&child);
    child.addPane (&grandchild);
    // Both frames are cleared so that the broadcast alone can supply them. The grandchild's entry
    // is right only if the child got its frame before passing the code on.
    child.setFrame (nullptr);
    grandchild.setFrame (nullptr);

    top->broadcast (GOPane::kBroadcastFrameAttached);
    EXPECT_EQ (seen, (std::vector<CFrame*> { &frame, &frame }));

    top->broadcast (GOPane::kBroadcastEditorClosing);
    EXPECT_EQ (child.getPaneFrame(), nullptr);
    EXPECT_EQ (grandchild.getPaneFrame(), nullptr);
    EXPECT_EQ (top->getPaneFrame(), nullptr);

    child.removePane (&grandchild, true);
    top->removePane (&child, true);
    frame.removeView (top, false);
    delete top;
}

TEST (GOPane, MovesByOffsetOrToAPointKeepingACoordinate)
{
    PaneTree tree;
    GOPane pane (nullptr, -1);
    GOPane child (&pane, -1);
    pane.addPane (&child);
    CControl* a = tree.addTo (pane, 1, CRect (100, 200, 120, 220));
    CControl* b = tree.addTo (child, 2, CRect (150, 180, 160, 190));

    CRect bounds;
    EXPECT_EQ (pane.getBounds (bounds), CRect (100, 180, 160, 220));
    // The bounds' top goes from 180 to 50, an offset of -130 applied to the whole tree: a moves
    // from 200 to 70 and b, in the sub-pane, from 180 to 50. x stays as it was.
    pane.moveTo (GOPane::kKeepCoordinate, 50, true, true);
    EXPECT_EQ (pane.getBounds (bounds), CRect (100, 50, 160, 90));
    EXPECT_EQ (a->getViewSize(), CRect (100, 70, 120, 90));
    EXPECT_EQ (b->getMouseableArea(), CRect (150, 50, 160, 60));
    EXPECT_EQ (pane.top(), -130);
    pane.removePane (&child, true);
}

TEST (GOPane, BoundsCountBackgroundsOnlyWithAVisibleControl)
{
    PaneTree tree;
    GOPane pane (nullptr, -1);
    CBitmap* bitmap = solidBitmap (40, 30, 1, 0, 0);
    pane.setBackground (bitmap, 10, 20);
    EXPECT_EQ (pane.getViewSize(), CRect (10, 20, 50, 50));
    // Filled with a non-empty position beforehand, so the empty answer has to be written, not
    // merely left in place.
    CRect bounds (1, 1, 1, 1);
    EXPECT_EQ (pane.getBounds (bounds), CRect());

    CControl* c = tree.addTo (pane, 1, CRect (60, 60, 70, 70));
    // The union of the background (10, 20, 50, 50) and the control (60, 60, 70, 70).
    EXPECT_EQ (pane.getBounds (bounds), CRect (10, 20, 70, 70));
    c->setVisible (false);
    EXPECT_EQ (pane.getBounds (bounds), CRect());
    bitmap->forget();
}

TEST (GOPane, DrawsBothBackgroundsBehindItsChildren)
{
    PaneTree tree;
    GOPane pane (nullptr, -1);
    CBitmap* red = solidBitmap (40, 40, 1, 0, 0);
    CBitmap* blue = solidBitmap (10, 10, 0, 0, 1);
    pane.setBackground (red, 0, 0);
    pane.setSecondBackground (blue, 20, 20);
    auto context = CDrawContext::createOffscreen (40, 40);
    pane.drawRect (context.get(), CRect (0, 0, 40, 40));
    const CColor outside = context->getPixel (5, 5);
    // The blue bitmap covers 20 to 30 both ways, so (25, 25) shows it over the red one while (5,
    // 5) shows red alone.
    const CColor inside = context->getPixel (25, 25);
    EXPECT_EQ (outside.red, 255);
    EXPECT_EQ (outside.blue, 0);
    EXPECT_EQ (inside.blue, 255);
    EXPECT_EQ (inside.red, 0);
    red->forget();
    blue->forget();
}

TEST (GOPane, MenusAndControlsAreFoundOnlyInAnAttachedTree)
{
    PaneTree tree;
    CFrame frame (CRect (0, 0, 400, 300), nullptr);
    auto* top = new GOPane (nullptr, -1);
    GOPane child (top, -1);
    top->addPane (&child);
    CControl* inChild = tree.addTo (child, 3);
    // Has the same tag as the child's control but is in no pane, so a search by tag instead of by
    // object would give a wrong hit.
    CControl* loose = tree.make (3);
    EXPECT_EQ (top->findPaneOfControl (inChild), nullptr);
    top->setContextMenu (fakeMenu (1), CRect (0, 0, 400, 300));
    child.setContextMenu (fakeMenu (2), CRect (10, 10, 50, 50));

    GOPane* owner = nullptr;
    EXPECT_EQ (top->contextMenuAt (20, 20, &owner), nullptr); // not attached yet
    frame.addView (top);
    EXPECT_EQ (top->findPaneOfControl (inChild), &child);
    EXPECT_EQ (top->findPaneOfControl (loose), nullptr);
    // The point lies in both menu areas; the deeper pane wins and is reported as the owner.
    EXPECT_EQ (top->contextMenuAt (20, 20, &owner), fakeMenu (2));
    EXPECT_EQ (owner, &child);
    // x 10 is the left edge of the child's area, which counts as outside, so the search falls back
    // to the top pane.
    EXPECT_EQ (top->contextMenuAt (10, 20, &owner), fakeMenu (1)); // on the child's border
    EXPECT_EQ (owner, top);
    CRect rect;
    EXPECT_EQ (child.getContextMenu (&rect), fakeMenu (2));
    EXPECT_EQ (rect, CRect (10, 10, 50, 50));

    child.removeControl (inChild, false);
    top->removePane (&child, true);
    frame.removeView (top, false);
    delete top;
}

TEST (GOPane, CollectsTagsCopiesValuesAndReloadsFromASource)
{
    PaneTree tree;
    GOPane top (nullptr, -1);
    GOPane source (&top, 0);
    GOPane twin (&top, 0);
    GOPane inner (&source, 0);
    source.addPane (&inner);
    for (GOPane* p : { &source, &twin })
    {
        tree.addTo (*p, 4)->setValue (p == &source ? 0.4f : 0.0f);
        tree.addTo (*p, -2);
    }
    tree.addTo (inner, 9);
    tree.addTo (inner, 4);
    top.addPane (&source);
    top.addPane (&twin);

    XjIntArray tags;
    // Tag 4 occurs in both panes but is listed once, and the negative tag is left out. The number
    // of tags is in count, not in the return value.
    EXPECT_EQ (source.collectParameterTags (tags, true, false), 1);
    ASSERT_EQ (tags.count, 2);
    EXPECT_EQ (tags.get (0), 4);
    EXPECT_EQ (tags.get (1), 9);
    XjIntArray attached;
    source.collectParameterTags (attached, true, true);
    EXPECT_EQ (attached.count, 0);

    twin.copyValuesFrom (&source);
    EXPECT_EQ (twin.control (0)->getValue(), 0.4f);

    std::vector<int> asked;
    // The source pane decides which tags are asked for, each once although three controls show tag
    // 4. The values go in through the top pane, so the twin gets them too.
    top.reloadParameters (source, [&asked] (int tag) {
        asked.push_back (tag);
        return float (tag) / 10.0f;
    });
    EXPECT_EQ (asked, (std::vector<int> { 4, 9 }));
    EXPECT_EQ (inner.control (0)->getValue(), 0.9f);
    EXPECT_EQ (twin.control (0)->getValue(), 0.4f); // the twin shows the same parameter
    source.removePane (&inner, true);
    top.removePane (&source, true);
    top.removePane (&twin, true);
}

TEST (GOPane, RemovingAndReplacingControlsKeepsTheTagIndexUsable)
{
    PaneTree tree;
    ChainEnd end;
    GOPane pane (&end, 0);
    CControl* a = tree.addTo (pane, 5);
    CControl* b = tree.addTo (pane, 6);
    pane.rebuildTagIndex (true);

    pane.removeControl (a, true);
    EXPECT_EQ (pane.getNbViews(), 1);
    // The index was built while the control was still a child; the removed control must no longer
    // be reached through it.
    pane.setParameterValue (5, 0.5f);
    EXPECT_EQ (a->getValue(), 0.0f);

    CControl* replacement = tree.make (7);
    pane.replaceControl (b, replacement);
    EXPECT_EQ (pane.control (0), replacement);
    EXPECT_FALSE (pane.isChild (b));
    // Tag 7 was not there when the index was built, so replacing a control must leave the new one
    // reachable without a rebuild by the caller.
    pane.setParameterValue (7, 0.25f);
    EXPECT_EQ (replacement->getValue(), 0.25f);

    pane.requestRefresh();
    // The request goes up as an ordinary value change with tag -12, and the pane itself travels as
    // an attribute of the control sent.
    EXPECT_EQ (end.tags, std::vector<int> { -12 });
    EXPECT_EQ (end.refreshedPane, &pane);
}
