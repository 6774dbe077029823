#pragma once

#include "gui/toolkit/GOPane.h"

class GOKnob;
class GOHorizMeterStereo;
class CBitmap;
class COnOffButton;
class CTextLabel;
class GOFrame;
class XjEngine;

/** Where the master pane's meter reads the output level: the peaks since the last call, each 0 to 1. */
class MasterMeterSource
{
public:
    virtual ~MasterMeterSource() = default;
    virtual void takeMasterLevels (float& left, float& right) = 0;
};

/**
    The editor's top pane: the top of every chain of panes, below the editor.
    It holds the header pane (the status display and the width toggle) and the
    master gain knob, shows the editor's value hints in its status display and
    turns a click on the width toggle into the resize signal that narrows the
    window to its compact width or widens it again.

    User-interface thread only. The pane owns its controls and its header pane.
*/
class KestrinMasterPane : public GOPane
{
public:
    /** Content widths of the full and the compact layout. */
    static constexpr int kFullWidth = 1160;
    static constexpr int kCompactWidth = 890;
    static constexpr int kContentHeight = 670;
    /** Where the header pane sits in the full and in the compact layout. */
    static constexpr int kHeaderFullX = 53, kHeaderFullY = 12;
    static constexpr int kHeaderCompactX = 298, kHeaderCompactY = 58;
    /** The engine's master gain, the parameter of the master knob. */
    static constexpr int kMasterGainTag = 115;
    /** The images of the master knob and the width toggle. */
    static constexpr int kKnobImage = 6015;
    static constexpr int kWidthToggleImage = 6390;
    /** Display ticks a value hint stays after its last change. */
    static constexpr int kHintTicks = 50;

    /** editor: the listener at the top; background: the window's background (a reference is held). */
    KestrinMasterPane (GOControlListener* editor, XjEngine* engine, CBitmap* background, GOFrame* frame);
    ~KestrinMasterPane() override;

    /** The selected part tab and that part's layer; -1 and -1 while there are no part tabs. */
    void getCurrentPartAndLayer (int& part, int& layer) const;
    /** Set by the editor while it re-reads the pane's controls. */
    void setRefreshing (bool on) { refreshing = on; }
    bool isRefreshing() const { return refreshing; }

    /** The width toggle sends the resize signal; everything else goes to the editor. */
    void valueChanged (CDrawContext* context, CControl* control) override;
    /** With a control the editor shows its value in the status display; without one the display clears. */
    void showValueHint (CControl* control, int32_t keepWhileDragging, void* owner, int32_t first,
                        int32_t showName) override;
    /** Shows the text in the status display; 1. */
    int hintSuffix (int tag, XjString& text, int learned) override;
    /**
        Feeds the output meter from its source, and clears a hint once it has been shown for kHintTicks
        ticks (unless kept while dragging); whether it changed anything.
    */
    int idle() override;
    /** The source of the output meter (not owned; null: the meter rests). */
    void setMeterSource (MasterMeterSource* source) { meterSource = source; }

    GOPane* getHeaderPane() const { return header; }
    COnOffButton* getWidthToggle() const { return widthToggle; }
    GOKnob* getMasterKnob() const { return masterKnob; }
    /** The output meter under the master knob. */
    GOHorizMeterStereo* getOutputMeter() const { return outputMeter; }
    CTextLabel* getStatusDisplay() const { return statusDisplay; }
    XjEngine* getEngine() const { return engine; }
    GOFrame* getGOFrame() const { return goFrame; }

private:
    XjEngine* engine;
    CBitmap* windowBackground;
    GOFrame* goFrame;
    GOPane* header = nullptr;
    COnOffButton* widthToggle = nullptr;
    GOKnob* masterKnob = nullptr;
    GOHorizMeterStereo* outputMeter = nullptr;
    MasterMeterSource* meterSource = nullptr;
    CTextLabel* statusDisplay = nullptr;
    bool refreshing = false;
    bool hintKept = false;
    int hintTicksLeft = 0;
};
