#pragma once

#include "gui/toolkit/core/GOPane.h"

#include <array>
#include <functional>
#include <memory>
#include <string>

class CBitmap;
class GOHorizSliderWithMeter;
class GOKickButtonInvisible;
class GOKnob;
class GOPopupMenu;
class GOTextDisplay;
class MasterEngineAccess;
class MuteSoloButtonGroup;

/**
    The "Mixer" page of the top pane's "Multi" tab: one channel strip per part with
    the part's name, its MIDI channel and output pair menus, mute and solo, the level
    slider with a live meter, pan and the four aux sends. Every control edits a
    master parameter: its tag is the master block's base tag plus the parameter's id
    within the block. The meters are fed from the parts' output peaks on the top
    pane's idle.

    Editor thread only. The page owns its controls and its mute and solo group.
*/
class EightPartMixerPane : public GOPane
{
public:
    /** The most strips a page shows. */
    static constexpr int kMaxStrips = 8;
    /** Ids within the master block of part n = 1..8 (add n), and of its aux send k (add 4(n - 1) + k). */
    static constexpr int kPanId = 10, kLevelId = 19, kMuteId = 55, kSoloId = 64, kAuxSendId = 83;
    static constexpr int kOutputId = 115, kChannelId = 124;
    /** The master block's first flat id: the base tag the top pane gives the page. */
    static constexpr int kMasterBlockBase = 112;
    /** Entries of the channel menu: channels 1 to 16, then "Any". */
    static constexpr int kChannelEntries = 17;

    /**
        A page at (x, y) under parent for strips parts (at most kMaxStrips), with tags from baseTag.
        access: the master engine and its parts (not owned; null: no meters, nine output pairs).
    */
    EightPartMixerPane (int x, int y, GOControlListener* parent, int baseTag, int strips, MasterEngineAccess* access);
    ~EightPartMixerPane() override;

    /**
        Reads and clears every part's output peaks and shows their mean on the part's meter. totalLeft and
        totalRight get the sums of the peaks; partLeft and partRight the peaks of part (untouched for a part
        out of range). Answers the sum of the means.
    */
    float updateMeters (float& totalLeft, float& totalRight, int part, float& partLeft, float& partRight);

    /** Shows a part's patch name (strips out of range are ignored). */
    void setPartName (int part, const char* name);

    /** An output menu's change goes up, the menu redraws, a tag -1 signal follows and the change once more. */
    void valueChanged (CDrawContext* context, CControl* control) override;
    /** Shows an engine value; the mute buttons then follow the solo state. */
    void setParameterValue (int tag, float value) override;

    /** Told the part whose name area was clicked (empty: nothing). */
    std::function<void (int part)> onPartClicked;

    int getStripCount() const { return strips; }
    /** The strip's controls; null for a strip out of range. */
    GOHorizSliderWithMeter* getLevelSlider (int part) const;
    GOKnob* getPanKnob (int part) const;
    GOKnob* getSendKnob (int part, int send) const;
    GOPopupMenu* getChannelMenu (int part) const;
    GOPopupMenu* getOutputMenu (int part) const;
    GOTextDisplay* getNameDisplay (int part) const;
    GOKickButtonInvisible* getNameArea (int part) const;
    MuteSoloButtonGroup& getMuteSolo() const { return *muteSolo; }
    /** The level the meter of part was last given (0 out of range). */
    float getMeterValue (int part) const;

private:
    struct Strip
    {
        GOHorizSliderWithMeter* level = nullptr;
        GOTextDisplay* name = nullptr;
        GOKickButtonInvisible* nameArea = nullptr;
        GOPopupMenu* channel = nullptr;
        GOPopupMenu* output = nullptr;
        GOKnob* pan = nullptr;
        std::array<GOKnob*, 4> sends{};
    };
    const Strip* strip (int part) const;
    void buildStrip (int i, int x, int y, int outputPairs);

    MasterEngineAccess* access;
    int baseTag;
    int strips;
    std::array<Strip, kMaxStrips> stripControls{};
    std::unique_ptr<MuteSoloButtonGroup> muteSolo;
    std::array<std::string, kMaxStrips> names;
    /** Images drawn here when the archive has none; released with the page. */
    CBitmap* muteImage = nullptr;
    CBitmap* soloImage = nullptr;
};
