#pragma once

#include "gui/toolkit/panes/GOPopupPane.h"

class GOKickButtonInvisible;
class GOOnOffButton;
class GOPopupMenu;

/**
    A menu of note names for keys 0 to count - 1 (127 down when descending), with
    octave numbers that make key 60 "C4"; key 60 is chosen. The caller owns it.
*/
GOPopupMenu* makeNoteMenu(GOControlListener* pane, int x, int y, int tag, int count, bool descending);

/**
    The popup of the browser settings. Each control carries a master parameter tag
    (tagBase + k), so that a change reaches every browser through the engine; with
    a negative tagBase the controls have no tag.
*/
class BrowserSettingsPane : public GOPopupPane
{
public:
    /** Offsets of the settings from the browser tag base. */
    enum Setting
    {
        kAutoPlay = 0,
        kProgressiveLoading = 1,
        kBrowserSteppers = 2,
        kScenesArrowKeys = 3,
        kShareSwitch = 5,
        kResetOnCategory = 6,
        kListLayout = 7,
        kAuditionNote = 9,
        kAuditionLength = 10,
        kSearchTextLock = 11
    };

    BrowserSettingsPane(int tagBase, int x, int y, GOControlListener* browser);
    ~BrowserSettingsPane() override;

    /** The close area hides the popup; every report goes on to the browser. */
    void valueChanged(CDrawContext* context, CControl* control) override;

    GOOnOffButton* getAutoPlaySwitch() const { return autoPlay; }
    GOPopupMenu* getNoteMenu() const { return noteMenu; }
    GOPopupMenu* getLengthMenu() const { return lengthMenu; }
    GOOnOffButton* getCategorySwitch() const { return categorySwitch; }
    GOKickButtonInvisible* getCloseArea() const { return closeArea; }
    /** The switches of offsets 1, 2, 3 and 5 in that order. */
    GOOnOffButton* getSwitch(int i) const { return switches[i]; }
    /** Copies every control's value from another settings pane. */
    void copyValuesFrom(const BrowserSettingsPane& other);
    using GOPopupPane::copyValuesFrom;

private:
    GOKickButtonInvisible* closeArea = nullptr;
    GOOnOffButton* autoPlay = nullptr;
    GOPopupMenu* noteMenu = nullptr;
    GOPopupMenu* lengthMenu = nullptr;
    GOOnOffButton* switches[4] = {};
    GOOnOffButton* categorySwitch = nullptr;
};
