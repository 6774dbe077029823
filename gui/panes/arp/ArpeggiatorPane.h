#pragma once

#include "gui/panes/arp/ArpeggiatorCapture.h"
#include "gui/panes/arp/ArpeggiatorSteps.h"
#include "gui/panes/common/PageCaptionArt.h"
#include "gui/toolkit/frame/FileDropHandler.h"
#include "gui/toolkit/core/GOPane.h"
#include "gui/toolkit/text/GOTextDisplay.h"
#include "gui/toolkit/menus/PresetMenu.h"

#include <array>
#include <functional>
#include <memory>

class CBitmap;
class GOOnOffButton;
class GOKickButton;
class GOPopupMenu;
class SynthEngine;
class XjEngine;
class ArpeggiatorPane;

/**
    The arpeggiator page's grid: a column per step, the note bars with their
    velocity as height, the span bar above them. A press or drag on the span
    bar moves the span; on the grid it sets a velocity, with Control or Alt the
    end of the note under the pointer. Owned by its page.
*/
class ArpStepGridView : public CControl
{
public:
    static constexpr int kColumnWidth = 25;
    static constexpr int kSpanBarHeight = ArpPageArt::kSpanBarHeight;
    static constexpr int kBarsHeight = ArpPageArt::kBarsHeight;

    ArpStepGridView(int x, int y, ArpeggiatorPane& page);

    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override;

    /** The step column of a window x, 0..31. */
    int columnAt(double x) const;
    /** The velocity of a window y over the bars, 1..127. */
    int velocityAt(double y) const;
    /** The window x of a tick position of the grid. */
    double xOfTicks(double ticks, double ticksPerStep) const;

private:
    CMouseEventResult track(const CPoint& where, const CButtonState& buttons, bool first);

    ArpeggiatorPane& page;
    bool onSpanBar = false;
    int lengthNote = -1;
};

/** The groove-lock drop zone: shows the groove's file and hands files dropped on it to its handler. */
class ArpGrooveDropZone : public GOTextDisplay
{
public:
    ArpGrooveDropZone(int x, int y, int width, int height, FileDropHandler& handler);
    bool onDrop(CDragContainer* drag, const CPoint& where) override;

private:
    FileDropHandler& handler;
};

/**
    The Arp page of a part editor: the arpeggiator's switch, order, rate, gate,
    swing and velocity mix, its 32 steps with their buttons, modifier menus
    and grid, the pattern commands, and the groove lock (a MIDI file dropped
    on its zone gives the pattern its feel). Every change of the steps is committed
    at once as the part's arpeggiator pattern; the page reads the pattern back
    when a patch or a new pattern arrives. Its controls are tagged with the
    arpeggiator block's ids (Arpeggiator::kModeId ...). The page owns its controls.
*/
class ArpeggiatorPane : public GOPane, public FileDropHandler, public PresetMenuCallbackHandler
{
public:
    /** The part engine's load-complete signals. */
    static constexpr int kLoadSignalA = 1;
    static constexpr int kLoadSignalB = 2;
    /** The pattern commands, in menu order. */
    enum Command
    {
        kDuplicateRange = 0,
        kDuplicateMirror,
        kRotateLeft,
        kRotateRight,
        kReverseOrder,
        kShuffleOrder,
        kClearModifiers,
        kInitializeArp,
        kCommandCount
    };
    /** The grid's left edge is 47 pixels right of the page's x. */
    static constexpr int kPageX = ArpPageArt::kPageX;
    static constexpr int kGridX = ArpPageArt::kGridX;
    static constexpr int kGridY = ArpPageArt::kGridY;

    /** partIndex 0..7; engine: the part engine (not owned, may be null); parent: the part editor. */
    ArpeggiatorPane(int partIndex, XjEngine* engine, GOControlListener* parent);
    ~ArpeggiatorPane() override;

    /** Step buttons, modifier menus and the commands menu are handled here; other changes go up. */
    void valueChanged(CDrawContext* context, CControl* control) override;
    /** Shows an engine value; a new patch or pattern is read into the grid, the span redraws it. */
    void setParameterValue(int tag, float value) override;
    /** Shows what the groove capture reported since the last idle. */
    int idle() override;

    /** A MIDI file dropped on the groove-lock zone becomes the pattern's feel groove. */
    void fileDropped(const XjString& path) override;

    /** Writes the arpeggiator's parameters and pattern to an "arpeg" preset file. */
    void savePreset(const XjString& path, int menuId) override;
    /** Reads an "arpeg" preset as one undo step; the editor and the host hear every parameter it set. */
    void loadPreset(const XjString& path, int menuId) override;
    /**
        "Initialize Arp": loads the factory preset "00. Blank.arpeg" when it is
        installed; without it the arpeggiator goes back to a new patch's (its
        on/off kept), as one undo step as well.
    */
    void initializeArp();
    /** The factory preset "Initialize Arp" loads. */
    XjString blankPresetPath() const;
    /** The preset menu over "Settings Library/Presets/Factory/Arpeggiator" and its User twin. */
    PresetMenuForFactoryAndUserFolders* getPresetMenu() const { return presetMenu; }

    /** Reads the arpeggiator's pattern into the grid and refreshes the page. */
    void readPattern();
    /** Gives the grid to the arpeggiator as its pattern. */
    void commitPattern();
    /** Runs a pattern command; commits and refreshes. */
    void runCommand(int command);
    /** Re-shows the steps' buttons, menus and bars. */
    void refresh();

    //==============================================================================
    // What the grid view does
    /** A press or drag on the grid at column with velocity; lengthNote >= 0 drags that note's end to x. */
    void gridEdited(int column, int velocity, int lengthNote, double x);
    /** The span bar was pressed or dragged at column: the span becomes column + 1. */
    void spanChosen(int column);

    ArpeggiatorSteps& getSteps() { return steps; }
    int getSpan() const;
    /** Ticks of one step of the arpeggiator's pattern (at least 1). */
    int64_t ticksPerStep() const;
    /** The arpeggiator's gate, 0.01..1. */
    float gate() const;

    GOOnOffButton* getStepButton(int i) const;
    GOPopupMenu* getModifierMenu(int i) const;
    GOPopupMenu* getCommandMenu() const { return commandMenu; }
    GOPopupMenu* getModeMenu() const { return modeMenu; }
    GOPopupMenu* getClockMenu() const { return clockMenu; }
    GOOnOffButton* getOnOffButton() const { return onOff; }
    /** The knob of the gate, swing or velocity mix (part-local id); null for other ids. */
    CControl* getKnob(int localId) const;
    ArpStepGridView* getGrid() const { return grid; }
    ArpGrooveDropZone* getGrooveZone() const { return grooveZone; }
    GOKickButton* getClearGrooveButton() const { return clearGroove; }
    ArpeggiatorCapture* getCapture() const { return capture.get(); }
    /** The engine's pattern in gate mode 1 (lengths scaled by the gate), for the bars; false without one. */
    bool soundingPattern(ArpPattern& out) const;

private:
    /** Runs change as the undo step "Arpeggiator Preset"; when it answers true every parameter goes up. */
    void changeAsPreset(const std::function<bool()>& change);
    /** Shows the feel groove's file, or where to drop one. */
    void showGrooveName();
    int stepOfButton(const CControl* control) const;
    int stepOfMenu(const CControl* control) const;
    void sendChange(int tag, float value);
    float parameter(int localId) const;

    int partIndex;
    int partBase;
    XjEngine* engine;
    SynthEngine* synth;
    ArpeggiatorSteps steps;
    CBitmap* lamp = nullptr;

    GOOnOffButton* onOff = nullptr;
    GOPopupMenu* modeMenu = nullptr;
    GOPopupMenu* clockMenu = nullptr;
    GOPopupMenu* commandMenu = nullptr;
    PresetMenuForFactoryAndUserFolders* presetMenu = nullptr;
    ArpStepGridView* grid = nullptr;
    /** The gate, swing and velocity mix knobs. */
    std::array<CControl*, 3> knobs{};
    ArpGrooveDropZone* grooveZone = nullptr;
    GOKickButton* clearGroove = nullptr;
    CBitmap* kick = nullptr;
    std::array<GOOnOffButton*, ArpeggiatorSteps::kSteps> stepButtons{};
    /** Whether modifier menu i offers only None and the slides (it stands on a tie). */
    std::array<bool, ArpeggiatorSteps::kSteps> tieMenus{};
    std::array<GOPopupMenu*, ArpeggiatorSteps::kSteps> modifierMenus{};
    XjString presetFolder;
    /** The groove capture; goes first, so that the recording stops calling it before the controls go. */
    std::unique_ptr<ArpeggiatorCapture> capture;
};
