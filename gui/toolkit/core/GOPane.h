#pragma once

#include "gui/toolkit/core/GOControlListener.h"
#include "platform/gui/CViewContainer.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

class CBitmap;
class GOPopupMenu;
class XjIntArray;
class XjString;

/**
    The base of every pane of the editor: a container of controls and sub-panes,
    and the listener of its controls, passing what it does not handle to its
    parent so that every edit travels up to the editor.

    Engine values travel down: setParameterValue finds the pane's registered
    controls of a tag by binary search of its tag-sorted list, and passes the
    value on to the registered sub-panes whose tag ranges hold the tag. Every
    control bound to the tag receives the value.

    A pane does not own its controls or sub-panes: whoever creates them deletes
    them. The destructor only detaches the children.
*/
class GOPane : public GOControlListener, public CViewContainer
{
public:
    /** The bounds of a rectangle this size until a background sets them. */
    static constexpr int kDefaultWidth = 2000;
    static constexpr int kDefaultHeight = 1400;
    /** Tags from tagBase - kRangeSplit up fall in range A, smaller ones in range B. */
    static constexpr int kRangeSplit = 300;
    /** The low end of an empty range. */
    static constexpr int kNoRangeLow = 2147483647;
    /** A coordinate of moveTo that leaves that coordinate unchanged. */
    static constexpr int kKeepCoordinate = -9876;

    /** Broadcast codes. */
    enum BroadcastCode
    {
        kBroadcastEditorClosing = 3,
        kBroadcastFrameAttached = 4,
        kBroadcastResyncLinkedTabs = 6
    };

    /** parent: where unhandled calls go (may be null); tagBase: the first parameter id of the pane's part, -1 when none. */
    GOPane (GOControlListener* parent, int tagBase);
    ~GOPane() override;

    //==============================================================================
    // GOControlListener: passed on to the parent.
    void valueChanged (CDrawContext* context, CControl* control) override;
    void controlDoubleClicked (CControl* control, CButtonState buttons) override;
    void showValueHint (CControl* control, int32_t keepWhileDragging, void* owner, int32_t first,
                        int32_t showName) override;
    void addAnimatedControl (CControl* control) override;
    void removeAnimatedControl (CControl* control) override;

    //==============================================================================
    /** Deletes every control added (for subclass destructors) and forgets them. */
    virtual void deleteControls();
    /** Asks the editor, up the listener chain, to re-read this pane's parameters from the engine. */
    virtual void requestRefresh();
    /** This pane when the control is one of its attached controls, else the first child pane that finds it. */
    virtual GOPane* findPaneOfControl (CControl* control);
    /** The right-click menu of the deepest pane whose menu rectangle strictly holds (x, y). */
    virtual GOPopupMenu* contextMenuAt (int x, int y, GOPane** outPane);
    virtual void setContextMenu (GOPopupMenu* menu, const CRect& rect);
    virtual GOPopupMenu* getContextMenu (CRect* outRect);
    /** Passes a state change down the tree of child panes (see BroadcastCode). */
    virtual void broadcast (int code);

    /** Registers the sub-pane and puts it in front of the other children. */
    virtual void addPane (GOPane* pane);
    /**
        Appends the control to the controls and puts it in front. A control with a tag of 0 or above whose
        class chose no contextual-menu kind becomes an ordinary control (kind 0): a right click opens the
        frame's default menu, the parameter menu. registerControl does the same.
    */
    virtual CControl* addControl (CControl* control);
    /** addControl, then registerControl. */
    virtual void addControlAndRegister (CControl* control);
    /** Registers the sub-pane and puts it behind the other children. */
    virtual void insertPane (GOPane* pane);
    /** Takes the pane out of the container (unregistering it when asked) without releasing it. */
    virtual bool removePane (GOPane* pane, bool unregister);
    /** Takes the control out of the container and the lists, without releasing it. */
    virtual void removeControl (CControl* control, bool reindex);
    /** Puts newControl in the place of oldControl in the container and the lists. */
    virtual void replaceControl (CControl* oldControl, CControl* newControl);

    /**
        Gives value to every registered control of this tree bound to the tag. A
        negative tag (a user-interface tag) reaches every control carrying it in
        this pane and its child panes.
    */
    virtual void setParameterValue (int tag, float value);
    /**
        Modulation marks: the controls of this tree carrying offTag lose the mark, then those carrying
        onTag get it (each when 0 or above). A marked control shows a small dot at its top right corner.
    */
    virtual void setModulationIndicator (int onTag, int offTag);
    /** Whether the control carries the modulation mark. */
    static bool hasModulationIndicator (const CControl* control);
    /** Tells the parent, as a value hint without keeping, of control (may be null) with a name (as the owner). */
    void notifyParent (CControl* control, const char* name);
    /** Highlight off for oldTag, on for newTag (each when 0 or above). */
    virtual void moveHighlight (int newTag, int oldTag);
    /** Sets the highlight state of the tag's controls; skipped when the tag index is busy. */
    virtual void setHighlight (int tag, int state);
    virtual void clearHighlights();
    /** Copies the values of another pane built alike, control by control and sub-pane by sub-pane. */
    virtual void copyValuesFrom (GOPane* other);
    /** Appends each tag of 0 or above not yet in the list; returns 1. */
    virtual int collectParameterTags (XjIntArray& list, bool recurse, bool attachedOnly);
    /** Stores a flag that the frame uses. */
    virtual void setMarked (uint8_t flag);
    /** Tells the registered sub-panes that the frame was resized. */
    virtual void frameResized();
    /** Tells the child panes that they were shown or hidden. */
    virtual void paneShown (bool shown);
    /** The first background, drawn at (x, y); the pane takes the bitmap's bounds there. */
    virtual void setBackground (CBitmap* bitmap, int x, int y);
    /** Extra text for a value hint; the base adds nothing and answers 0. */
    virtual int hintSuffix (int tag, XjString& text, int flag);
    /** Periodic work; answers whether any was done (the base does none). */
    virtual int idle();
    /** Moves by (x, y), or to (x, y) when absolute; moveSelf also moves the pane's own rectangle. */
    virtual void moveTo (int x, int y, bool absolute, bool moveSelf);
    /** The union of the visible controls, the backgrounds and the child panes. */
    virtual CRect& getBounds (CRect& rect);
    /** buildTagIndex without outputs. */
    virtual void rebuildTagIndex (bool withRanges);
    /**
        Sorts the tag list; withRanges also builds the tag ranges of this pane and its
        registered sub-panes and writes them to the outputs that are not null.
    */
    virtual void buildTagIndex (int* outLowA, int* outHighA, bool withRanges, int* outLowB, int* outHighB);
    /** Adds the control to the controls that receive parameter values (duplicates allowed). */
    virtual void registerControl (CControl* control);
    /** Adds the pane to the sub-panes that receive parameter values (once). */
    virtual void registerSubPane (GOPane* pane);
    /** After a move by (dx, dy): moves the backgrounds and the pane's own rectangle. */
    virtual void afterMove (int dx, int dy);

    //==============================================================================
    /** Panes are drawn through drawRect. The one-argument form is not for panes and does nothing. */
    void setBackground (CBitmap* bitmap) override;
    /** The first background bitmap. */
    CBitmap* getBackground() const { return background; }
    /** Draws the two backgrounds, then the children. */
    void drawRect (CDrawContext* context, const CRect& updateRect) override;

    /** Stores the frame and makes it the container's frame. */
    void setFrame (CFrame* frame);
    /**
        The container's frame, kept as the pane's frame too: a pane built before it was attached then
        hands the window's frame to the panes it adds or shows later.
    */
    void setParentFrame (CFrame* frame) override;
    CFrame* getPaneFrame() const { return frame; }
    void setSecondBackground (CBitmap* bitmap, int x, int y);
    CBitmap* getSecondBackground (int* outX, int* outY) const;
    /** The i-th child that is a pane; null past the end. */
    GOPane* childPane (int i) const;
    /** Control i in the order of adding; null out of range. */
    CControl* control (int i) const;
    int getNumControls() const { return int (controls.size()); }
    /** Shows or hides every control of the pane and of its child panes. */
    static void setControlsVisible (GOPane* pane, bool visible);
    /** Moves the view by (x, y), or its top-left corner to (x, y), with its mouse area. */
    static void moveView (CView* view, CCoord x, CCoord y, bool relative);
    static void moveViewX (CView* view, CCoord x);
    static void moveViewY (CView* view, CCoord y);
    int left() const { return int (getViewSize().left); }
    int top() const { return int (getViewSize().top); }

    /**
        Sets on this pane, for every parameter tag of source (its whole tree, shown
        or not), the value that valueOf gives: how the editor re-reads a pane.
    */
    void reloadParameters (GOPane& source, const std::function<float (int)>& valueOf);

    int getTagBase() const { return tagBase; }
    GOControlListener* getParentListener() const { return parent; }
    bool isTagIndexValid() const { return tagIndexValid != 0; }
    /** True when the tag lies in range A or range B (ends included). */
    bool isInRange (int tag) const;

protected:
    int tagBase;
    GOControlListener* parent;
    std::vector<CControl*> controls;
    uint8_t marked = 0;
    CBitmap* background = nullptr;
    int backgroundX = 0;
    int backgroundY = 0;
    CBitmap* secondBackground = nullptr;
    int secondBackgroundX = 0;
    int secondBackgroundY = 0;
    std::vector<CControl*> tagList;
    std::vector<GOPane*> subPanes;
    CRect contextMenuRect;
    GOPopupMenu* contextMenu = nullptr;
    int tagIndexValid = 0;
    int firstTagIndex = -1;
    int rangeALow = kNoRangeLow;
    int rangeAHigh = 0;
    int rangeBLow = kNoRangeLow;
    int rangeBHigh = 0;
    CFrame* frame = nullptr;
    /** Guards sorting and searching of the tag list. */
    std::mutex lock;

private:
    /** True while no control or sub-pane was registered anywhere since the ranges were built. */
    bool rangesAreCurrent() const;
    /** Whether a call for the tag may skip this pane by its ranges. */
    bool skipsByRange (int tag) const;
    /** The run of the sorted tag list holding the tag. */
    std::pair<size_t, size_t> findTagRun (int tag) const;
    void widenRanges (int tag);

    /** The registration count when this pane's ranges were last built; 0 when never. */
    uint64_t rangesBuiltAt = 0;
};
