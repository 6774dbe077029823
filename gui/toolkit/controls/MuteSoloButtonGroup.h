#pragma once

#include "platform/gui/CControl.h"

#include <vector>

class GOOnOffButton;
class GOPane;

/**
    One mute and one solo button per part, for the panes that show parts side by
    side. While any part is soloed, the other parts show as muted by solo (mute
    value 0.75) and their mute buttons take no clicks. Mute values: 0 not muted,
    1 muted, 0.75 muted by another part's solo, 0.001 muted but suspended by the
    part's own solo. The group never deletes its buttons: the pane they are
    added to owns them.
*/
class MuteSoloButtonGroup
{
public:
    /** Mute value of a part muted because another part is soloed. */
    static constexpr float kMutedBySolo = 0.75f;
    /** Mute value of a muted part whose own solo suspends the mute. */
    static constexpr float kMuteSuspended = 0.001f;

    /** count pairs of buttons at (0, 0); mute i has tag firstMuteTag + i, solo i firstSoloTag + i. */
    MuteSoloButtonGroup (int count, int32_t firstMuteTag, int32_t firstSoloTag, CControlListener* listener,
                         CBitmap* muteBitmap, CBitmap* soloBitmap);

    /** Adds the mute and then the solo button of every pair to the pane, registering their tags. */
    void addToPane (GOPane* pane);

    int getCount() const { return (int) muteButtons.size(); }
    /** The button of pair i; below 0 the first, past the end the last. */
    GOOnOffButton* getMuteButton (int i) const;
    GOOnOffButton* getSoloButton (int i) const;
    /** Places one button with its top-left corner at (x, y). */
    void moveButton (bool isMute, int i, CCoord x, CCoord y);

    /** Brings the mute buttons in line after the solo button with soloTag reported value. */
    void updateForSolo (int32_t soloTag, float value);

private:
    std::vector<GOOnOffButton*> muteButtons;
    std::vector<GOOnOffButton*> soloButtons;
};
