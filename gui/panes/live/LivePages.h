#pragma once

#include "gui/toolkit/controls/GODraggableControl.h"
#include "gui/toolkit/core/GOPane.h"
#include "gui/toolkit/panes/TabbedPane.h"

#include "control/MidiLearnManager.h"

#include <array>
#include <atomic>
#include <memory>
#include <string>

class GOHorizSlider;
class GOKickButton;
class GOOnOffButton;
class GOPopupMenu;
class GOTextDisplay;
class GOTextDisplayOnOff;
class InputMapperLiveZoomPane;
class MidiLearnManager;
class InputMapperPane;
class InputMapperServices;
class GORadioButtonBar;
class MuteSoloButtonGroup;
class StackPane;
class XjEngine;

/**
    A part's selection button on a live page: toggles the selection of its row
    when clicked, and is dragged onto another part's button to reorder them.
*/
class PartButtonForLiveModule : public GODraggableControl
{
public:
    /** row: the row it stands for (its drag item); tag: the row's "LivePart" id. */
    PartButtonForLiveModule (int x, int y, int width, int height, CControlListener* listener,
                             DraggableControlCallbackHandler* callback, int row, int tag);
};

/**
    One live page of the input mapper: the eight parts in rows, each with its
    selection button, level, latch and trigger; the page's on/off button and
    its PREVIOUS and NEXT steppers. LiveSinglePane works the Live block,
    LiveDualPane the two Dual blocks (parts 1-4 left, 5-8 right).
*/
class LiveSingleOrLiveDualPane : public GOPane, public DraggableControlCallbackHandler
{
public:
    /** Layouts: parts in a list, parts as big buttons, the behaviour settings. */
    enum Layout
    {
        kListLayout = 0,
        kBigButtonLayout = 1,
        kSettingsLayout = 2
    };
    static constexpr int kParts = 8;
    static constexpr int kRowPitch = 52;
    static constexpr int kFirstRowY = 130;
    static constexpr int kFirstLevelId = 132;
    static constexpr int kFirstLatchId = 141;
    static constexpr int kFirstTriggerId = 150;
    static constexpr int kFirstMuteId = 168;
    static constexpr int kFirstSoloId = 177;
    static constexpr int kLiveModeId = 5;

    /** master: whose MIDI learns the shortcut labels show (may be null: none). */
    LiveSingleOrLiveDualPane (int x, int y, InputMapperPane* hub, InputMapperServices* services, bool single,
                              XjEngine* master = nullptr);
    ~LiveSingleOrLiveDualPane() override;

    /** Re-reads the order of the parts, the names, the selection and the page's active state. */
    virtual void refresh();
    /** The "LivePart" id of the selection switch shown in row (Live 27 + row; Dual 52 + row or 77 + row). */
    virtual int partTag (int row) const;
    /** 1 for the Live page, 0 for the Dual page. */
    virtual int isSingle() const { return single ? 1 : 0; }
    /** The page index the input mapper keeps its order under: 0 Live, 1 Dual. */
    int pageIndex() const { return single ? 0 : 1; }

    /**
        The shortcut shown beside a part's button: for learnKind -1 the part
        number; otherwise the learn of that kind (144 note, 176 controller, 192
        program change) of partTag: a note by name (noteDisplay 0 "C3 is 60 ",
        1 "C4 is 60 "), a controller by number, a program number by
        programDisplay (0 "11 to 88", 1 "0 to 127", 2 "1 to 128"); no learn, no text.
    */
    static std::string shortcutText (MidiLearnManager* learns, int learnKind, int partTag, int part, int noteDisplay,
                                     int programDisplay);
    /** The learn kind the shortcut display menu asks for (-1: part numbers). */
    int shortcutLearnKind() const;
    GOPopupMenu* getShortcutMenu() const { return shortcutMenu; }

    /** The part's patch name (or "Unnamed") on its button. */
    void setPartName (int part, const char* name);
    /** Moves the part in row from to row to by swaps of neighbouring rows; then refreshes. */
    void moveLivePart (int from, int to);
    /** Shows the parts as a list, as big buttons in two columns of four, or hides them for the behaviour settings. */
    void setLayout (int layout);
    int getLayout() const { return layout; }
    /** The behaviour settings of block half (Live: 0; Dual: 0 left, 1 right); null outside. */
    InputMapperLiveZoomPane* getBehaviourPane (int half) const;

    /** A part button dropped on another part button moves its part to that row; every drop snaps back and redraws. */
    int draggableControlEvent (bool released, GODraggableControl* control, int itemId, int x, int y, CView* viewUnderPointer,
                               int pressX, int pressY) override;
    void setParameterValue (int tag, float value) override;
    void valueChanged (CDrawContext* context, CControl* control) override;

    GOTextDisplayOnOff* getPartButton (int row) const { return rows[size_t (row)].button; }
    GOTextDisplay* getShortcutLabel (int row) const { return rows[size_t (row)].shortcut; }
    GOHorizSlider* getLevelSlider (int part) const { return parts[size_t (part)].level; }
    GOOnOffButton* getLatchButton (int part) const { return parts[size_t (part)].latch; }
    GOPopupMenu* getTriggerMenu (int part) const { return parts[size_t (part)].trigger; }
    GOOnOffButton* getOnOffButton() const { return onOff; }
    GOKickButton* getNextButton (int half) const { return next[size_t (half)]; }
    GOKickButton* getPreviousButton (int half) const { return previous[size_t (half)]; }
    MuteSoloButtonGroup& getMuteSolo() const { return *muteSolo; }
    /** Whether the page shows its mode as the live mode. */
    bool isActive() const { return active; }

private:
    struct Row
    {
        GOTextDisplayOnOff* button = nullptr;
        GOTextDisplay* shortcut = nullptr;
    };
    struct PartControls
    {
        GOHorizSlider* level = nullptr;
        GOOnOffButton* latch = nullptr;
        GOPopupMenu* trigger = nullptr;
        std::string name = "Unnamed";
    };
    /** Puts each part's controls into the row the input mapper shows it in. */
    void layoutRows();
    int rowY (int row) const;
    /** The button rectangle of row in the current layout. */
    CRect buttonRect (int row) const;

    InputMapperPane* hub;
    InputMapperServices* services;
    XjEngine* master;
    GOPopupMenu* shortcutMenu = nullptr;
    bool single;
    bool active = false;
    int layout = kListLayout;
    std::array<InputMapperLiveZoomPane*, 2> behaviour{};
    std::array<Row, kParts> rows;
    std::array<PartControls, kParts> parts;
    GOOnOffButton* onOff = nullptr;
    std::array<GOKickButton*, 2> next{};
    std::array<GOKickButton*, 2> previous{};
    std::unique_ptr<MuteSoloButtonGroup> muteSolo;
    /** The name over the level sliders' column, shown with the list. */
    GOTextDisplay* levelName = nullptr;
    CBitmap* onOffImage = nullptr;
    CBitmap* latchImage = nullptr;
    CBitmap* nextImage = nullptr;
    CBitmap* previousImage = nullptr;
    CBitmap* muteImage = nullptr;
    CBitmap* soloImage = nullptr;
    CControl* modeListener = nullptr;
};

/** The "Live" page of the Multi tab: the Live and Dual pages under a two-position bar, and the panic button. */
class LiveSingleVsDualTabbedPane : public TabbedPaneWithRadioBar
{
public:
    static constexpr int kPanicId = 119;

    LiveSingleVsDualTabbedPane (int x, int y, InputMapperPane* hub, InputMapperServices* services, XjEngine* master = nullptr);
    ~LiveSingleVsDualTabbedPane() override;

    LiveSingleOrLiveDualPane* getLivePage() const { return livePage; }
    LiveSingleOrLiveDualPane* getDualPage() const { return dualPage; }
    GOKickButton* getPanicButton() const { return panic; }
    /** The two-position layout bar (list, big buttons) and the settings toggle. */
    GORadioButtonBar* getLayoutBar() const { return layoutBar; }
    GOOnOffButton* getSettingsToggle() const { return settings; }

    void setParameterValue (int tag, float value) override;
    void valueChanged (CDrawContext* context, CControl* control) override;

private:
    InputMapperPane* hub;
    LiveSingleOrLiveDualPane* livePage;
    LiveSingleOrLiveDualPane* dualPage;
    GOKickButton* panic = nullptr;
    GORadioButtonBar* layoutBar = nullptr;
    GOOnOffButton* settings = nullptr;
    CBitmap* barImage = nullptr;
    CBitmap* panicImage = nullptr;
    CBitmap* layoutImage = nullptr;
    CBitmap* settingsImage = nullptr;
    /** Applies the bar's layout, or the settings when the toggle is on, to both pages. */
    void applyLayout();
    int liveMode = 0;
};

/**
    The editor of the input mapper: builds and owns the Live page and the
    Stack page, which the top pane shows on its Multi tab, and keeps them in
    step (mode, names, refreshes). Value changes of both pages pass through
    it up to the editor. Editor thread only.
*/
class InputMapperPane : public GOPane, public MidiLearnAssignmentListener
{
public:
    /** x, y: the pages' top left; services may be null (nothing to reorder or stack); master may be null. */
    InputMapperPane (int x, int y, GOControlListener* parent, InputMapperServices* services, XjEngine* master);
    ~InputMapperPane() override;

    LiveSingleVsDualTabbedPane* getLivePages() const { return live; }
    StackPane* getStackPage() const { return stack; }
    /** The part's patch name on its Live and Dual buttons and on its stack zone. */
    void setPartName (int part, const char* name);
    /** Refreshes the live pages and the stack bars and redraws them. */
    void refreshAll();
    /** A parameter update of the pages (input-mapper ids and the parts' master parameters). */
    void setParameterValue (int tag, float value) override;
    /** The live mode last heard ("Live Mode"). */
    int getLiveMode() const { return liveMode; }
    /** The top pane's idle: after a change of the master's MIDI learns the pages show the learns anew. */
    int idle() override;
    /** Any thread: a learn changed. */
    void learnAssignmentChanged (int param, const MidiParamCtrlTableEntry* record, MidiLearnManager& table, int flag) override;

private:
    MidiLearnManager* learns = nullptr;
    std::atomic<int> learnChanges{0};
    int learnChangesShown = 0;
    LiveSingleVsDualTabbedPane* live;
    StackPane* stack;
    std::array<std::string, 8> names;
    int liveMode = 0;
};
