// Views in containers: ownership, attachment, attributes and dirty tracking.

#include "GuiTestViews.h"

#include "platform/gui/CBitmap.h"
#include "platform/gui/CFrame.h"

#include <gtest/gtest.h>

namespace
{
/** A view that counts its destruction. */
struct CountedView : CView
{
    // Keeps a reference to the caller's counter, so the counter has to outlive the view. The
    // destructor adds one, which makes a leak show as too low a count and a double release as too
    // high.
    explicit CountedView (int& deaths) : CView (CRect (0, 0, 10, 10)), counter (deaths) {}
    ~CountedView() override { ++counter; }
    int& counter;
};
} // namespace

TEST (ViewTree, ContainerReleasesWhatItHoldsAndHandsBackWhatIsRemoved)
{
    int deaths = 0;
    auto* kept = new CountedView (deaths);
    {
        // The inner scope ends the container's life before the counts are checked.
        CViewContainer container (CRect (0, 0, 100, 100));
        auto* owned = new CountedView (deaths);
        EXPECT_TRUE (container.addView (owned));
        EXPECT_TRUE (container.addView (kept));
        EXPECT_FALSE (container.addView (kept)) << "a view is in one container only";
        EXPECT_FALSE (container.addView (nullptr));
        EXPECT_EQ (container.getNbViews(), 2);
        // With false the view is taken out but not released, and the caller owns it again. That is
        // why kept survives the container and is deleted by hand below.
        EXPECT_TRUE (container.removeView (kept, false));
        EXPECT_EQ (kept->getParentView(), nullptr);
        EXPECT_FALSE (container.removeView (kept, false));
    }
    EXPECT_EQ (deaths, 1) << "only the view still held was released";
    delete kept;
    EXPECT_EQ (deaths, 2);
}

TEST (ViewTree, DeletedViewLeavesItsContainerAndOrderFollowsAdding)
{
    CViewContainer container (CRect (0, 0, 100, 100));
    auto* a = new ColourView (CRect (0, 0, 10, 10), kBlackCColor);
    auto* b = new ColourView (CRect (0, 0, 10, 10), kBlackCColor);
    auto* c = new ColourView (CRect (0, 0, 10, 10), kBlackCColor);
    // The list runs from back to front. Without a second argument a view goes to the end, with a
    // sibling just behind that sibling, and with an explicit nullptr to the very back. The order
    // grows from a, b to a, c, b and then d, a, c, b.
    container.addView (a);
    container.addView (b);
    container.addView (c, b); // just behind b
    auto* d = new ColourView (CRect (0, 0, 10, 10), kBlackCColor);
    container.addView (d, nullptr); // behind all
    EXPECT_EQ (container.getView (0), d);
    EXPECT_EQ (container.getView (1), a);
    EXPECT_EQ (container.getView (2), c);
    EXPECT_EQ (container.getView (3), b);
    EXPECT_EQ (container.getView (4), nullptr);
    ColourView stranger (CRect (0, 0, 1, 1), kBlackCColor);
    auto* e = new ColourView (CRect (0, 0, 10, 10), kBlackCColor);
    // A refused view is not taken over, so the test still owns e and has to delete it.
    EXPECT_FALSE (container.addView (e, &stranger)) << "before is not a child";
    delete e;
    // Deleting a child directly must also take it out of its container, which would otherwise keep
    // a dangling pointer and release it again later. The count falls from 4 to 3.
    delete a;
    EXPECT_EQ (container.getNbViews(), 3);
    EXPECT_FALSE (container.isChild (a));
    EXPECT_EQ (container.getViewAt (CPoint (5, 5)), b) << "the topmost";
}

TEST (ViewTree, FrameReachesNestedViewsAndLeavesRemovedOnes)
{
    CFrame frame (CRect (0, 0, 100, 100), nullptr);
    auto* outer = new CViewContainer (CRect (0, 0, 100, 100));
    auto* inner = new CViewContainer (CRect (0, 0, 50, 50));
    auto* leaf = new ColourView (CRect (0, 0, 10, 10), kBlackCColor);
    // The tree is built before it meets the frame, so attaching the outermost container has to
    // reach views two levels down.
    inner->addView (leaf);
    outer->addView (inner);
    EXPECT_FALSE (leaf->isAttached());
    EXPECT_EQ (leaf->getFrame(), nullptr);
    frame.addView (outer);
    EXPECT_TRUE (leaf->isAttached());
    EXPECT_EQ (leaf->getFrame(), &frame);
    // The second argument asks for the search to go into nested containers; all three views cover
    // (5, 5), and the innermost is returned.
    EXPECT_EQ (frame.getViewAt (CPoint (5, 5), true), leaf);

    frame.setFocusView (leaf);
    // The removed view is not the one with the focus but its grandparent. The frame must still
    // drop the focus, or it would send keys to a view that is no longer in it.
    frame.removeView (outer, false);
    EXPECT_FALSE (leaf->isAttached());
    EXPECT_EQ (leaf->getFrame(), nullptr);
    EXPECT_EQ (frame.getFocusView(), nullptr) << "the focus left with its container";
    // Removed with false, so the test holds the reference. Giving it up releases inner and leaf
    // with it.
    outer->forget();
}

TEST (ViewTree, AttributesStoreReplaceAndRefuse)
{
    ColourView view (CRect (0, 0, 1, 1), kBlackCColor);
    int32_t width = 1160;
    EXPECT_TRUE (view.setAttribute (0, 4, &width));
    float scale = 1.5f;
    EXPECT_TRUE (view.setAttributeValue (7, scale));
    // Size 0 without data is a valid entry whose mere existence counts. A size of 8 without data
    // is refused, as there is nothing to copy from.
    EXPECT_TRUE (view.setAttribute (6, 0, nullptr)) << "presence only";
    EXPECT_FALSE (view.setAttribute (8, 8, nullptr));

    int32_t size = -1;
    EXPECT_TRUE (view.getAttributeSize (6, size));
    EXPECT_EQ (size, 0);
    EXPECT_TRUE (view.hasAttribute (6));
    EXPECT_FALSE (view.getAttributeSize (5, size));

    float readScale = 0;
    EXPECT_TRUE (view.getAttributeValue (7, readScale));
    EXPECT_EQ (readScale, 1.5f);
    int16_t tooSmall = 0;
    // Four bytes are stored under 0 and the target holds two, so the read is refused rather than
    // cut short.
    EXPECT_FALSE (view.getAttributeValue (0, tooSmall)) << "buffer smaller than the data";

    int32_t narrower = 890;
    // Setting an id that is already in use replaces its value: 890 is read back instead of 1160.
    view.setAttribute (0, 4, &narrower);
    int32_t got = 0;
    EXPECT_TRUE (view.getAttributeValue (0, got));
    EXPECT_EQ (got, 890);
    EXPECT_TRUE (view.removeAttribute (0));
    EXPECT_FALSE (view.getAttributeValue (0, got));

    void* pointer = &view;
    // Ids may be negative. Here the value is the pointer itself, so what comes back is the same
    // address and not a copy of the view.
    view.setAttributeValue (-12, pointer);
    void* readPointer = nullptr;
    EXPECT_TRUE (view.getAttributeValue (-12, readPointer));
    EXPECT_EQ (readPointer, &view);
}

TEST (ViewTree, ToolkitAdditionsAndBackgroundReference)
{
    ColourView view (CRect (0, 0, 1, 1), kBlackCColor);
    EXPECT_EQ (view.getContextualMenuKind(), 4);
    EXPECT_EQ (view.getContextualMenu(), nullptr);
    EXPECT_EQ (view.getHighlightState(), 0);
    view.setHighlightState (1);
    EXPECT_EQ (view.getHighlightState(), 1);

    auto* bitmap = new CBitmap();
    view.setBackground (bitmap);
    // A new bitmap starts with one reference held by its creator, and the view adds a second.
    // Setting the background to nullptr drops just the view's share, so the creator still has to
    // call forget.
    EXPECT_EQ (bitmap->getNbReference(), 2);
    view.setBackground (nullptr);
    EXPECT_EQ (bitmap->getNbReference(), 1);
    bitmap->forget();
}

TEST (ViewTree, DirtyViewsAreCollectedAndClearedByIdle)
{
    CFrame frame (CRect (0, 0, 100, 100), nullptr);
    auto* container = new CViewContainer (CRect (0, 0, 100, 100));
    auto* view = new ColourView (CRect (10, 10, 20, 20), kBlackCColor);
    container->addView (view);
    frame.addView (container);
    // Begins from a frame with nothing dirty, so what is seen below comes from setDirty alone.
    frame.idle();
    EXPECT_FALSE (frame.isDirty());
    view->setDirty();
    // A container reports dirty when a view inside it is, so the frame learns of the leaf through
    // two levels.
    EXPECT_TRUE (container->isDirty());
    EXPECT_TRUE (frame.isDirty());
    frame.idle();
    EXPECT_FALSE (view->isDirty());

    // Moving and resizing keep the mouse area with the view.
    view->moveBy (5, 5);
    // As long as the mouse area equals the view's rectangle it follows it: 10 to 20 moved by 5
    // gives 15 to 25.
    EXPECT_EQ (view->getMouseableArea(), CRect (15, 15, 25, 25));
    view->setViewSize (CRect (0, 0, 30, 30));
    EXPECT_EQ (view->getMouseableArea(), CRect (0, 0, 30, 30));
    // From here the area differs from the view's rectangle, and a later resize must leave it
    // alone.
    view->setMouseableArea (CRect (0, 0, 5, 5));
    view->setViewSize (CRect (0, 0, 40, 40));
    EXPECT_EQ (view->getMouseableArea(), CRect (0, 0, 5, 5)) << "a separate mouse area stays";
}

TEST (ViewTree, RectangleOperations)
{
    CRect r (10, 20, 30, 60);
    EXPECT_EQ (r.width(), 20);
    EXPECT_EQ (r.height(), 40);
    // The left and top edges belong to the rectangle, the right and bottom ones do not, so
    // neighbours that share an edge never both contain a point.
    EXPECT_TRUE (r.pointInside (CPoint (10, 20)));
    EXPECT_FALSE (r.pointInside (CPoint (30, 59)));
    // The overlap takes the larger left and top and the smaller right and bottom: 25, 20, 30, 30.
    // Working on copies keeps r at its first values for the checks that follow.
    EXPECT_EQ (CRect (r).bound (CRect (25, 0, 100, 30)), CRect (25, 20, 30, 30));
    EXPECT_TRUE (CRect (r).bound (CRect (50, 50, 60, 60)).isEmpty());
    EXPECT_EQ (CRect (r).unite (CRect (0, 0, 5, 5)), CRect (0, 0, 30, 60));
    // An empty rectangle adds nothing to a union, whichever side it is on.
    EXPECT_EQ (CRect (r).unite (CRect()), r);
    EXPECT_EQ (CRect().unite (r), r);
    EXPECT_EQ (CRect (r).inset (2, 3), CRect (12, 23, 28, 57));
    EXPECT_EQ (CRect (r).offset (1, -1), CRect (11, 19, 31, 59));
    EXPECT_EQ (CRect (r).moveTo (0, 0), CRect (0, 0, 20, 40));
}
