#pragma once

#include "gui/panes/common/InputMapperServices.h"
#include "gui/toolkit/menus/GOContextualMenu.h"
#include "gui/toolkit/core/GOPane.h"
#include "gui/toolkit/text/GOTextDisplay.h"
#include "gui/toolkit/menus/PresetMenu.h"

#include <array>
#include <string>

class GOOnOffButton;
class GOPolygonWithText;
class GORadioButtonBar;
class StackKeyboard;
class StackPaneAxisLabels;
class StackPaneInputMarkers;
class StackPane;
class XjEngine;

/**
    One row (bar) of the stack page: the parts placed in it are edited by
    dragging their zone's edges and ramps with the left button; the right
    button opens the page's part menu.
*/
class SplitBarWithMultiplePartsAndDragging : public GOTextDisplay
{
public:
    SplitBarWithMultiplePartsAndDragging (int x, int y, int row, StackPane* page);

    CMouseEventResult onMouseDown (CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseMoved (CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseUp (CPoint& where, const CButtonState& buttons) override;

    int getRow() const { return row; }
    /** The part being dragged, -1 when none. */
    int getDraggedPart() const { return draggedPart; }

private:
    int row;
    StackPane* page;
    int draggedPart = -1;
    int dragCode = 0;
    int pressX = 0;
    int startValue = 0;
    int startHigh = 0;
    InputMapperServices::Zones startZones{};
};

/**
    The "Stack" page of the live pages: the parts placed in eight rows over
    the keyboard (or the velocity or a controller's value), each covering a
    zone with a ramp at each end. The zones belong to the input mapper; the
    page draws them, edits them with the mouse and the part menu, and saves
    and loads them as "StackRamps" presets. Editor thread only.
*/
class StackPane : public GOPane, public PresetMenuCallbackHandler, public GOContexualMenuPreprocessor
{
public:
    static constexpr int kRows = 8;
    static constexpr int kParts = 8;
    // Master parameter ids.
    static constexpr int kStackOnOffId = 3;
    static constexpr int kLiveModeId = 5;
    static constexpr int kStackSplitId = 6;
    static constexpr int kStackCcId = 7;
    static constexpr int kStackLabelId = 8;
    static constexpr int kStackChannelId = 9;
    /** The Live page's first behaviour block's note naming: 0 "C3 is 60 ", 1 "C4 is 60 ". */
    static constexpr int kNoteNamingId = 23;
    static constexpr int kPanicId = 119;
    static constexpr int kFirstLatchId = 141;
    static constexpr int kFirstTriggerId = 150;
    // Geometry, in pane coordinates (from the page's top left). The page lies at the page area's left edge,
    // so the axis runs from the window's x 331 to 1099.
    static constexpr int kAxisLeft = 62;
    static constexpr int kAxisRight = 830;
    static constexpr int kKeyboardTop = 522;
    static constexpr int kKeyboardBottom = 561;
    static constexpr int kPixelsPerStep = 6;
    static constexpr int kFirstRowY = 191;
    static constexpr int kRowHeight = 39;

    /** Drag codes: which edge of a zone the pointer holds. */
    enum DragCode
    {
        kLowKey = 0,
        kLowRamp = 1,
        kHighRamp = 2,
        kHighKey = 3,
        kWholeZone = 4
    };

    /** Part menu entries (separators take no index). */
    enum MenuEntry
    {
        kRemovePart = 0,
        kBrowsePatch = 1,
        kLatchMode = 2,
        kAllNotesOff = 3,
        kFirstTrigger = 4,
        kFirstAddPart = 8
    };

    /**
        x, y: the page's top left (the page area's left edge); services: the input mapper (may be null:
        nothing to edit); master: the master engine whose parameters the
        labels read (may be null); the two zone colours of alternate parts.
    */
    StackPane (int x, int y, GOControlListener* parent, InputMapperServices* services, XjEngine* master,
               const CColor& firstZoneColour, const CColor& secondZoneColour);
    ~StackPane() override;

    //==============================================================================
    /** Value v (0..128) on the axis, in pane x. */
    static int keyToX (int value);
    /**
        The part in row whose zone the pointer (pane coordinates) holds, with
        the drag code; false when no part of the row is there. inside: the
        pointer must also lie inside the row (the menu's test).
    */
    static bool findZoneUnder (const InputMapperServices::Zones& zones, int row, int x, int y, bool inside,
                               int& part, int& code);
    /** The value a drag of code starts from: low, the low ramp, minus the high ramp, or high. */
    static int dragStartValue (const InputMapperServices::Zone& zone, int code);
    /** zone after a drag of code that started at startValue (and startHigh) moved by step values. */
    static InputMapperServices::Zone applyDrag (InputMapperServices::Zone zone, int code, int startValue,
                                                int startHigh, int step);

    //==============================================================================
    /** Stores the part's name (or "Unnamed"), renames its "Add part" entry and relabels its zone. */
    void setPartLabel (int part, const char* name, float latch = -1.0f, int trigger = -1);
    /** Re-reads the zones and places the zone shapes; then redraws the rows. */
    void updateStackBars();
    /** The zone colours for the present "Live Mode". */
    void updateZoneColours();
    /**
        The axis shown: 0 keys, 1 velocity, 2 controller value; the keyboard, its learned-note
        markers and the axis label bar (named as the Live page names notes) show on the key axis only.
    */
    void setSplitMode (int mode);
    int getSplitMode() const { return splitMode; }
    /** Marks on the keyboard the notes that select parts through note learns (1..119, at most 18). */
    void showLearnedNotes();
    /**
        Marks on the keyboard row what is held at the input: every held key (key axis), every
        velocity a held key was struck with (velocity axis), or the chosen controller's value when
        it is 0 or more (controller axis); at most 18 markers. True when the markers changed.
    */
    bool showInputMarkers (const HeldNoteSnapshot& held, int controllerValue);
    /** The top pane's idle: reads the held keys and the chosen controller from the input mapper and marks them. */
    int pollInputMarkers();
    /** A part menu choice (index) made over row at the pane point (x, y). */
    void stackMenuCommand (int index, int row, int x, int y);

    //==============================================================================
    void setParameterValue (int tag, float value) override;
    void valueChanged (CDrawContext* context, CControl* control) override;
    void controlMenuChosen (CDrawContext* context, CControl* control, int32_t choice) override;
    void broadcast (int code) override;
    void savePreset (const XjString& path, int context) override;
    void loadPreset (const XjString& path, int context) override;
    void preprocessContextualMenu (GOContextualMenu* menu, int phase, const CPoint& where) override;

    //==============================================================================
    InputMapperServices* getServices() const { return services; }
    SplitBarWithMultiplePartsAndDragging* getBar (int row) const { return bars[size_t (row)]; }
    GOPolygonWithText* getZoneShape (int part) const { return shapes[size_t (part)]; }
    GOContextualMenu* getPartMenu() const { return partMenu; }
    GOOnOffButton* getOnOffButton() const { return onOff; }
    GORadioButtonBar* getSplitBar() const { return splitBar; }
    GOPopupMenu* getControllerMenu() const { return ccMenu; }
    GOPopupMenu* getLabelMenu() const { return labelMenu; }
    GOPopupMenu* getChannelMenu() const { return channelMenu; }
    StackKeyboard* getKeyboard() const { return keyboard; }
    StackPaneInputMarkers* getInputMarkers() const { return inputMarkers; }
    StackPaneAxisLabels* getAxisLabels() const { return axisLabels; }
    PresetMenu* getPresetMenu() const { return presetMenu; }
    /** The zone label of part as shown. */
    std::string getZoneLabel (int part) const;
    /** Page x of a pane point. */
    int paneX (CCoord frameX) const { return int (frameX - getViewSize().left); }
    int paneY (CCoord frameY) const { return int (frameY - getViewSize().top); }

private:
    friend class SplitBarWithMultiplePartsAndDragging;

    /** Sends a master parameter up the listener chain as the editor's edit. */
    void sendParameter (int id, float value);
    void refreshAll();
    float masterValue (int id) const;

    InputMapperServices* services;
    XjEngine* master;
    CColor zoneColours[2];
    std::array<SplitBarWithMultiplePartsAndDragging*, kRows> bars{};
    std::array<GOPolygonWithText*, kParts> shapes{};
    std::array<std::string, kParts> partNames;
    std::array<float, kParts> latches{};
    std::array<int, kParts> triggers{};
    GOOnOffButton* onOff = nullptr;
    StackKeyboard* keyboard = nullptr;
    StackPaneInputMarkers* inputMarkers = nullptr;
    StackPaneAxisLabels* axisLabels = nullptr;
    GORadioButtonBar* splitBar = nullptr;
    GOPopupMenu* labelMenu = nullptr;
    GOPopupMenu* ccMenu = nullptr;
    GOPopupMenu* channelMenu = nullptr;
    CControl* modeListener = nullptr;
    PresetMenuForFactoryAndUserFolders* presetMenu = nullptr;
    GOContextualMenu* partMenu = nullptr;
    CBitmap* onOffImage = nullptr;
    CBitmap* splitImage = nullptr;
    int splitMode = 0;
};
