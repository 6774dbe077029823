/*
 * Keeps a row of mute and solo buttons consistent with each other. The two vectors run in
 * parallel, so one index names the same part in both. The buttons are created at (0, 0), handed to
 * a pane and positioned with moveButton; after a solo change, updateForSolo rewrites the mute
 * values and locks or unlocks the mute buttons.
 */
#include "gui/toolkit/controls/MuteSoloButtonGroup.h"

#include "gui/toolkit/core/GOPane.h"
#include "gui/toolkit/controls/GOOnOffButton.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float kValueTolerance = 0.001f;
constexpr float kSoloOn = 0.01f;

bool about (float value, float target)
{
    // The suspended value, 0.001, is as small as the normal tolerance, so a plain 0 would pass for
    // it. The tighter 0.0001 keeps the two apart in that test.
    const float tolerance = target == MuteSoloButtonGroup::kMuteSuspended ? 0.0001f : kValueTolerance;
    return std::fabs (value - target) <= tolerance;
}

void setMuteValue (GOOnOffButton* button, float value)
{
    button->setValue (value);
    button->setDirty (true);
}
} // namespace

MuteSoloButtonGroup::MuteSoloButtonGroup (int count, int32_t firstMuteTag, int32_t firstSoloTag,
                                          CControlListener* listener, CBitmap* muteBitmap, CBitmap* soloBitmap)
{
    for (int i = 0; i < count; ++i)
    {
        muteButtons.push_back (new GOOnOffButton (0, 0, listener, firstMuteTag + i, muteBitmap, false));
        soloButtons.push_back (new GOOnOffButton (0, 0, listener, firstSoloTag + i, soloBitmap, false));
    }
}

void MuteSoloButtonGroup::addToPane (GOPane* pane)
{
    for (size_t i = 0; i < muteButtons.size(); ++i)
    {
        pane->addControlAndRegister (muteButtons[i]);
        pane->addControlAndRegister (soloButtons[i]);
    }
}

GOOnOffButton* MuteSoloButtonGroup::getMuteButton (int i) const
{
    if (muteButtons.empty())
        return nullptr;
    // The empty case has to be handled first, since clamp needs an upper bound that is not below
    // the lower one.
    return muteButtons[(size_t) std::clamp (i, 0, getCount() - 1)];
}

GOOnOffButton* MuteSoloButtonGroup::getSoloButton (int i) const
{
    if (soloButtons.empty())
        return nullptr;
    return soloButtons[(size_t) std::clamp (i, 0, getCount() - 1)];
}

void MuteSoloButtonGroup::moveButton (bool isMute, int i, CCoord x, CCoord y)
{
    if (GOOnOffButton* button = isMute ? getMuteButton (i) : getSoloButton (i))
        GOPane::moveView (button, x, y, false);
}

void MuteSoloButtonGroup::updateForSolo (int32_t soloTag, float value)
{
    const auto found = std::find_if (soloButtons.begin(), soloButtons.end(),
                                     [soloTag] (const GOOnOffButton* b) { return b->getTag() == soloTag; });
    // A tag that no solo button carries leaves the whole group unchanged.
    if (found == soloButtons.end())
        return;
    const size_t soloed = (size_t) (found - soloButtons.begin());
    const auto isOn = [] (const GOOnOffButton* b) { return b->getValue() > kSoloOn; };
    // This reads the buttons and not the reported value, so the solo button must already hold its
    // new value when this method is called.
    const bool anySolo = std::any_of (soloButtons.begin(), soloButtons.end(), isOn);

    GOOnOffButton* mute = muteButtons[soloed];
    if (value > kSoloOn)
    {
        if (about (mute->getValue(), 1.0f) || about (mute->getValue(), kMutedBySolo))
            setMuteValue (mute, 0.0f);
    }
    else if (about (mute->getValue(), kMuteSuspended))
        setMuteValue (mute, 1.0f);
    mute->setDirty (true);

    for (size_t i = 0; i < muteButtons.size(); ++i)
    {
        GOOnOffButton* m = muteButtons[i];
        // While a solo is on, this locks every mute button, the soloed part's own included.
        m->setMouseEnabled (! anySolo);
        // With three unmuted parts and only part 1 soloed, mutes 0 and 2 go from 0 to 0.75, and
        // return to 0 once no solo is left. A mute at 1 matches neither branch and keeps its
        // value.
        if (anySolo && about (m->getValue(), 0.0f) && ! isOn (soloButtons[i]))
            setMuteValue (m, kMutedBySolo);
        else if (! anySolo && about (m->getValue(), kMutedBySolo))
            setMuteValue (m, 0.0f);
    }

    // Pairs whose mute tag is negative are forced to off. This runs last so that it overrides what
    // the loop above gave them.
    for (size_t i = 0; i < muteButtons.size(); ++i)
        if (muteButtons[i]->getTag() < 0)
        {
            muteButtons[i]->setValue (0.0f);
            soloButtons[i]->setValue (0.0f);
        }
}
