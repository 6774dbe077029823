#pragma once

#include "engine/part/CustomControlInfo.h"
#include "platform/gui/CRect.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

class XjSynthEngine;

/**
    The editing side of a part's custom page without its widgets: the kinds and
    what a new control of each kind looks like, the selection, the lock, the
    move-undo history and every edit of the part engine's control records.

    Records are copied out with the engine's state lock only tried: an edit of a
    record the engine holds busy is skipped (false), never waited for.

    Editor thread only.
*/
class CustomPageModel
{
public:
    static constexpr int kSlotCount = 128;
    /** Kind menu entries; the widest width Alt-wheel and the width field give. */
    static constexpr int kKindMenuCount = 31;
    static constexpr int kMaxWidth = CustomControlInfo::kMaxWidth;
    /**
        A width, offset or position of a record (or a record's plus a skin's) held
        within the page: low..kMaxWidth. Records come from patches: any int may arrive.
    */
    static constexpr int withinPage(int64_t value, int low = 0)
    {
        return int(std::clamp<int64_t>(value, low, kMaxWidth));
    }
    /** A record's coordinate moved by delta, saturating at the ends of int instead of overflowing. */
    static constexpr int shifted(int coordinate, int delta)
    {
        return int(std::clamp<int64_t>(int64_t(coordinate) + delta, INT32_MIN, INT32_MAX));
    }
    /** Routing tabs of the inspector; the most routings "Create New Routing" makes. */
    static constexpr int kRoutingTabs = 48;
    static constexpr int kMaxCreatedRoutings = 47;
    /** The MLCC page; the page count; where new controls land. */
    static constexpr int kMlccPage = 8;
    static constexpr int kPageCount = 10;
    static constexpr int kNewX = 440, kNewY = 330;
    /** Where a new control goes when the landing place is taken: the next place to its right (the gap holds
        the widget's caption, which reaches past its width), then rows of this pitch below, inside the page
        (page coordinates). */
    static constexpr int kNewStep = 130, kNewGap = 70, kNewRowPitch = 90, kNewAreaLeft = 60, kNewAreaRight = 660;
    static constexpr int kNewAreaBottom = 600;
    /** The page that shows a record of page: a page outside 0..kPageCount - 1 shows on the last one. */
    static constexpr int pageShowing(int page) { return page >= 0 && page < kPageCount ? page : kPageCount - 1; }
    /** A position snapshot entry of a free slot. */
    static constexpr int kFreeMark = -999;

    /** What creating a control came to. */
    enum class CreateResult
    {
        created,
        secondSceneControl, ///< "Cannot have two or more scene controls"
        full,               ///< "Cannot create new control: maximum number reached"
        noPage,             ///< the Settings or Info page is shown: nothing happens
        busy                ///< the engine held the record
    };

    explicit CustomPageModel(XjSynthEngine& engine);

    //==============================================================================
    // Kinds
    /** The kind of Kind menu entry pos (0..30); 7 for any other position. */
    static int kindOfMenuPosition(int pos);
    /** The Kind menu entry showing kind; kinds it does not offer show "Knob" (0). */
    static int menuPositionOfKind(int kind);
    /** The Kind menu's text of entry pos. */
    static const char* kindMenuText(int pos);
    /** The name a new control of kind gets. */
    static const char* creationName(int kind);
    /** The width a new control of kind gets: 300, -1 (natural size) or 130. */
    static int creationWidth(int kind);
    static bool isChoiceKind(int kind);
    static bool isSceneKind(int kind);
    /** Kinds that take routings of the user's choosing. */
    static bool hasFreeRoutings(int kind);
    /** The part-local parameter kinds 22..33 edit; -1 for other kinds. */
    static int fixedTarget(int kind);
    /** The skin's font family (SkinFontFamily) new controls of kind take their default size from. */
    static int fontFamilyOfKind(int kind);
    /** The skin's style family (SkinStyleFamily) the Style menu lists for kind; -1 when the kind has none. */
    static int styleFamilyOfKind(int kind);

    //==============================================================================
    // Records
    /** Copies record i out; false when the engine holds it or i is no slot. */
    bool copy(int i, CustomControlInfo& record) const;
    bool store(int i, const CustomControlInfo& record);
    /** The kind of slot i, 0 when free or busy. */
    int kindOf(int i) const;
    /** Whether any record has a scene kind. */
    bool hasSceneControl() const;

    /**
        Creates a control of kind on page (negative: no page can take it) with the given font
        size and polarity; the new slot in slot when created.
    */
    CreateResult createControl(int kind, int page, bool bipolar, int fontSize, int& slot);
    /** A free place on page for a new control of width (below 1: a natural width), at or after the landing place. */
    CPoint newControlPlace(int page, int width) const;
    /** Resets every selected record and clears the selection. */
    void deleteSelected();

    //==============================================================================
    // Selection and lock
    void selectOnly(int i);
    /** Toggles i's selection; true when it is selected afterwards. */
    bool toggleSelection(int i);
    void deselectAll() { selection.clear(); }
    bool isSelected(int i) const { return selection.count(i) != 0; }
    /** The lowest selected slot, -1 when none. */
    int firstSelected() const { return selection.empty() ? -1 : *selection.begin(); }
    int selectedCount() const { return int(selection.size()); }
    const std::set<int>& getSelection() const { return selection; }
    /** Locking clears the selection. */
    void setLocked(bool locked);
    bool isLocked() const { return locked; }

    //==============================================================================
    // Moves and layers
    /** Pushes the positions of all 128 slots onto the move-undo history. */
    void pushMoveSnapshot();
    /** Moves every selected control by (dx, dy). */
    void moveSelected(int dx, int dy);
    /** Takes the newest snapshot back; false when the history is empty. */
    bool undoLastMove();
    void clearMoveHistory() { history.clear(); }
    size_t moveHistorySize() const { return history.size(); }
    /** Each selected control in turn goes to layer 0 and the controls below it rise by one. */
    void sendSelectedToBack();
    /** Changes the width of every selected control but knobs and sliders by steps, within 0..kMaxWidth. */
    void changeSelectedWidths(int steps);

    //==============================================================================
    // Inspector edits of record i
    /** The kind edit: polarity 0, the family's font size, the kind's width rule and the choice labels. */
    bool setKind(int i, int kind, int fontSize);
    /** The width field: held to -1..kMaxWidth. */
    bool setWidth(int i, int width);
    bool setPosition(int i, int x, int y);
    bool setName(int i, const char* name);
    /** The style edit: index style (0..) of the kind's family; sliders and menus take their natural width again. */
    bool setStyle(int i, int style);
    /** The polarity edit: 1 bipolar ("Bi"), 0 unipolar ("Uni"); knobs and sliders rest at 0.5 or 0. */
    bool setPolarity(int i, bool bipolar);
    /** Sets the label of choice position k (0..7) of control i. */
    bool setChoiceLabel(int i, int k, const char* text);
    /** "HIDE": hides (or shows) the label of every selected control. */
    void setSelectedLabelShown(bool shown);
    /** "Font size": size 0..5 ("Very small" .. "Very big") for every selected control. */
    void setSelectedFontSize(int size);
    /** "Label gap": the gap between control and label (a waveform's wave height), within the page's height. */
    void setSelectedLabelGap(int gap);

    //==============================================================================
    // Routings
    /**
        Routes control i to part-local parameter localId on routing tab tab (0..47): the routings
        are rebuilt from the tabs in order, tab getting a new routing with the curve (0,0), (1,1);
        a routing to the same parameter elsewhere is replaced in place. A control still named
        "New Control" takes name on tab 0. False when the kind takes no free routings or the
        parameter is a control value.
    */
    bool assignRouting(int i, int tab, int localId, const char* name);
    bool deleteRouting(int i, int tab);
    /** Every selected control loses its routings and is named "Empty". */
    void clearSelectedRoutings();
    /** Replaces the curve of control i's routing tab; false when it has no such routing. */
    bool setRoutingCurve(int i, int tab, const Polyline2D& curve);
    /** Shows routing tab (-1: the control's own value) on control i. */
    bool setDisplayedRouting(int i, int tab);

    /** The range menu's entries, in menu order. */
    enum class RangeEntry
    {
        reset,   ///< "Reset the range for this control to 0 to 1"
        minimum, ///< "Make current value the minimum value for this control"
        middle,  ///< "Make current value the middle value for this control"
        maximum  ///< "Make current value the maximum value for this control"
    };
    /** The range menu's text of entry. */
    static const char* rangeEntryText(RangeEntry entry);
    /** Changes curve as entry does with the parameter's current value v (held to 0..1). */
    static void applyRange(Polyline2D& curve, RangeEntry entry, float v);
    /** Kinds whose routings have a response curve to edit: on/off buttons, knobs and sliders. */
    static bool hasCurveEditor(int kind) { return kind == 4 || kind == 6 || kind == 7 || kind == 8 || kind == 9; }
    /** Kinds that offer the range menu's middle entry: knobs and sliders. */
    static bool offersMiddleValue(int kind) { return kind == 7 || kind == 8 || kind == 9; }

    //==============================================================================
    // Pages and their titles
    /** Titles 0..9 name pages; these two the Settings and the Info page. */
    static constexpr int kSettingsTitle = 10, kInfoTitle = 11;
    /** Most user pages the page bar gives. */
    static constexpr int kMaxBarPages = 9;
    /**
        The page count "Add Page" gives: the different pages that all records show on (free slots
        included, the MLCC page not counted) plus one, at most kMaxBarPages.
    */
    int pageCountForAddPage() const;
    /** The bar's text for title k: the engine's title, else "Page %d", "Settings" or "Info". */
    std::string titleText(int k) const;
    /** Sets title k (0..11) in the engine; false for any other k. */
    bool setTitle(int k, const char* text);

    //==============================================================================
    // Marquee
    /** The marquee's selection: the controls inside alone, or with additive those added to before. */
    void selectMarquee(const std::set<int>& inside, bool additive, const std::set<int>& before);

    //==============================================================================
    // The routing clipboard, shared by the custom pages of every part
    enum class ClipboardResult
    {
        done,
        notOne,      ///< "Select exactly 1 control."
        kindsDiffer, ///< "Cannot paste if control kind is different that source control kind"
        empty,       ///< nothing copied yet
        busy         ///< the engine held the record
    };
    /** "Copy targets": the single selected control's whole record goes to the clipboard. */
    ClipboardResult copyTargets();
    /**
        "Paste targets" onto the single selected control. With takeLook (Alt or Ctrl) it takes the
        clipboard's kind and look, keeping its name, labels and (where the kind allows) routings;
        else, when the kinds agree, it takes the clipboard's routings, name and choice labels.
    */
    ClipboardResult pasteTargets(bool takeLook);
    /** Whether routings copied from a control of sourceKind may be pasted onto one of kind. */
    static bool pasteAllowed(int sourceKind, int kind);
    /** Empties the clipboard (a fresh plug-in has none). */
    static void clearClipboard();

private:
    XjSynthEngine& engine;
    std::set<int> selection;
    bool locked = false;
    std::vector<std::array<std::array<int, 2>, kSlotCount>> history;
};
