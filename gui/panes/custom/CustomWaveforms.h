#pragma once

#include "gui/panes/layer/WaveformDisplayPane.h"
#include "platform/gui/CColor.h"

#include <vector>

class CControl;
class CustomControlInfo;
class GOPane;
class XjSynthEngine;

/**
    The waveform controls of a custom page (kinds 24 to 29): each embeds a waveform chooser with its drawn
    preview of one oscillator (main, ring or FM) of layer A or B. The preview is rendered at idle from the part
    engine's parameter values, never from the audio thread's voices, so drawing waits on no lock.

    At most kMaxShown are built at a time. A rebuild takes the embedded panes off the page and keeps them,
    since the one that reported a change may still be at work; trim deletes all but the newest few.

    Editor thread only. The panes are owned here.
*/
class CustomWaveforms
{
public:
    static constexpr int kMaxShown = 7;
    static constexpr size_t kRetiredKept = 10;
    /** The wave height never goes below this. */
    static constexpr int kMinHeight = 30;
    static constexpr const char* kLimitMessage =
        "Cannot add another waveform control.  Reached limit.  Delete other waveforms.";

    static bool isWaveformKind(int kind) { return kind >= 24 && kind <= 29; }
    /** The layer of a waveform kind: 0 (A) for 24, 26, 28, 1 (B) for 25, 27, 29. */
    static int layerOfKind(int kind) { return (kind - 24) % 2; }
    /** The oscillator of a waveform kind (WaveformDisplayPane's kinds): main, ring, FM. */
    static int oscillatorOfKind(int kind);
    /** The wave height of a record's label gap. */
    static int waveHeight(int labelOffset);
    /** The share of height the line takes, the rest being the chooser's row in points-sized text. */
    static float lineFraction(int height, int points);

    /** page: where the panes are embedded and where their choices go; partBase: the part's first flat id. */
    CustomWaveforms(GOPane& page, XjSynthEngine& engine, int partBase);
    ~CustomWaveforms();
    CustomWaveforms(const CustomWaveforms&) = delete;
    CustomWaveforms& operator=(const CustomWaveforms&) = delete;

    /**
        Embeds the pane of record (a waveform kind) at (x, y), width the record's, as a sub-pane of the
        page; its display, or null once kMaxShown are built (takeLimitReached() then says so).
    */
    CControl* build(const CustomControlInfo& record, int x, int y, int labelPoints, const CColor& lineColour);
    /** Takes every embedded pane off the page into the retired list (the start of a rebuild). */
    void retireAll();
    /** Deletes the retired panes but the newest keep. */
    void trim(size_t keep = kRetiredKept);
    /** Whether widget is the display of a built pane. */
    bool owns(const CControl* widget) const { return paneOf(widget) != nullptr; }
    WaveformDisplayPane* paneOf(const CControl* widget) const;
    /** Renders the previews that engine values have marked. */
    void idle();
    /** Whether a build since the last call was refused for the limit. */
    bool takeLimitReached();
    int shownCount() const { return int(shown.size()); }

private:
    GOPane& page;
    XjSynthEngine& engine;
    int partBase;
    PartWaveformMenus menus;
    std::vector<WaveformDisplayPane*> shown;
    std::vector<WaveformDisplayPane*> retired;
    bool limitReached = false;
};
