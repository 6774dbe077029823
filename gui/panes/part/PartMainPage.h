#pragma once

#include "gui/panes/common/PartPageParts.h"
#include "gui/toolkit/core/GOPane.h"
#include "gui/toolkit/text/GOTextDisplay.h"
#include "gui/toolkit/menus/PresetMenu.h" // makePartPageCaption hands one to addControl

#include <array>
#include <vector>

class CBitmap;
class GOCanvasWithBitmapFromDiskFile;
class GOKickButton;
class GOListControl;
class SimpleProjectObjectIndex;
class GOHorizSlider;
class GOOnOffButton;
class GOPopupMenu;
class GORadioButtonBar;
class GORadioButtonColumn;

class GOVertSlider;
class MainPageLayerSources;
class ScaleMenu;
class SignalControl;
class SimpleCurveEditor;
class TabbedPaneWithRadioBar;
class XjEngine;
struct SimpleEntryDescriptor;

/**
    The Main page of a part: the part-wide settings (polyphony, octave, bend ranges,
    gain, time scale, master filter, glide, legato and sustain behaviour, sharing,
    latch, trigger, expression and sustain enables) and the overview of the four
    layers (on/off and level), with the panel of the loaded patch (name, library, size,
    picture, description; a click on the picture asks for the patch browser, its details
    button for the patch's details); a two-position switch shows the panel or the overview. Every control is tagged with the flat id it edits; the
    octave, gain, glide time and all-layers glide controls go through the page's own
    rules before they reach the parent listener. The scale menu chooses the part's
    tuning file. The page owns its controls.
*/
class PerPartMainPane : public GOPane, public PresetMenuCallbackHandler
{
public:
    /** Per-part master parameters: master id n + part index. */
    static constexpr int kMasterLatch = 141;
    static constexpr int kMasterTrigger = 150;
    static constexpr int kMasterSustainEnable = 159;
    static constexpr int kMasterExpression = 186;
    /** Part-local ids of the page. */
    static constexpr int kTuningId = 1;
    static constexpr int kLayerAOctave = 19;
    static constexpr int kShare = 2477;
    static constexpr int kPolyphony = 2496;
    static constexpr int kEngineGain = 2499;
    static constexpr int kBendUp = 2508;
    static constexpr int kBendDown = 2509;
    static constexpr int kSustainMode = 2510;
    static constexpr int kSoloMode = 2520;
    static constexpr int kSoloLegato = 2521;
    static constexpr int kGlideLegato = 2522;
    static constexpr int kMasterFilter = 2523;
    static constexpr int kMasterFilterQ = 2524;
    static constexpr int kMasterFilterMode = 2525;
    static constexpr int kTimeScale = 2526;
    static constexpr int kGlideTime = 2551;
    /** Layer-local ids of the page. */
    static constexpr int kLayerOctave = 12;
    static constexpr int kLayerGlide = 10;
    /** Entries of the gain menu: -24 dB .. +10 dB, one a dB. */
    static constexpr int kGainEntries = 35;
    static constexpr int kGainZeroEntry = 24;

    /** partIndex 0..7; engine: the part engine (not owned, may be null); parent: the part editor. */
    PerPartMainPane(int partIndex, XjEngine* engine, GOControlListener* parent);
    ~PerPartMainPane() override;

    /** Applies the page's rules to a change of one of its controls, then passes it on (see the cpp). */
    void valueChanged(CDrawContext* context, CControl* control) override;
    /** Shows an engine value on every control of the tag, then updates what depends on it. */
    void setParameterValue(int tag, float value) override;
    /** The page's parameter tags, without its hidden receivers (they edit nothing). */
    int collectParameterTags(XjIntArray& list, bool recurse, bool attachedOnly) override;
    /** Refreshes the scale menu from the part, then passes the code on. */
    void broadcast(int code) override;
    /** A tuning file chosen in the scale menu: the part keeps it as its patch's scale (applied by scope). */
    void loadPreset(const XjString& path, int context) override;

    /** The part-local ids of the velocity curve: X, Y, gain and bias. */
    static constexpr int kVelocityCurveX = 2514;
    /** The undo step of a velocity preset and the tag under which its four changes are one step. */
    static constexpr int kVelocityUndoTag = 877;
    /** Positions of the velocity preset bar. */
    static constexpr int kVelocityPresets = 4;
    /** The velocity curve's X, Y, gain and bias of preset position (clamped). */
    static void velocityPresetValues(int position, float values[4]);
    /** Sends the four velocity-curve values of preset position as changes, recorded as one undo step. */
    void applyVelocityPreset(CDrawContext* context, int position);
    GORadioButtonBar* getVelocityPresetBar() const { return velocityPresets; }
    /** The side of the square velocity-curve display below the preset bar. */
    static constexpr int kVelocityCurveSide = 30;
    /** The display of the part's velocity curve (values only; it takes no mouse). */
    SimpleCurveEditor* getVelocityCurveDisplay() const { return velocityCurve; }
    /** The invisible button over the curve display that opens the part's Vel page (the part editor handles it). */
    CControl* getVelocityPageButton() const { return velocityButton; }

    /** The part-local 2499 value of gain entry n (0 = -24 dB); n is clamped. */
    static float gainValue(int entry);
    /** The gain entry whose value is nearest to value (the lower one on a tie). */
    static int nearestGainEntry(float value);
    /** The glide time's taper: slider position to parameter value, and back; both limited to 0..1. */
    static float glideSliderToValue(float position);
    static float glideValueToSlider(float value);

    /** Where the patch's picture lies on the page, and its size. */
    static constexpr int kPatchImageX = 900, kPatchImageY = 165, kPatchImageSide = 125;
    /** The patch information panel: name, library label and size above the picture, the description below. */
    static constexpr int kInfoX = 850, kInfoY = 110, kInfoWidth = 300;
    static constexpr int kDescriptionX = 745, kDescriptionY = 300, kDescriptionWidth = 391, kDescriptionHeight = 96;

    /**
        Shows the part's current patch in the information panel: its title (with "*" when changed), "<library>
        Patch", the size of its file, its picture and its description, the entry's tags looked up in index (may
        be null: then no size and no description).
    */
    void showPatchInfo(SimpleProjectObjectIndex* index);
    GOCanvasWithBitmapFromDiskFile* getPatchImage() const { return patchImage; }
    /** Whether control is the patch's picture (whose click opens the patch browser). */
    bool isPatchImage(const CControl* control) const;
    GOTextDisplay* getPatchNameDisplay() const { return patchName; }
    GOTextDisplay* getPatchLibraryLabel() const { return patchLibrary; }
    GOTextDisplay* getPatchSizeDisplay() const { return patchSize; }
    GOListControl* getDescriptionList() const { return description; }
    /** The part's current patch as its entry: name, library and folder (empty without a part engine). */
    SimpleEntryDescriptor getPatchEntry() const;

    /** The positions of the switch between the patch information panel and the layer overview. */
    static constexpr int kInfoPosition = 0, kLayerOverviewPosition = 1;
    /** Where the switch's bar and the panel's details button lie on the page. */
    static constexpr int kSwitchX = 1056, kSwitchY = 84, kSwitchCellWidth = 48, kSwitchHeight = 18;
    static constexpr int kDetailsButtonX = 1040, kDetailsButtonY = 270, kDetailsButtonWidth = 60;
    /** Shows the patch information panel (kInfoPosition) or the layer overview (kLayerOverviewPosition). */
    void showInfoOrLayers(int position);
    /** The switch's position: kInfoPosition or kLayerOverviewPosition. */
    int getInfoOrLayersPosition() const;
    TabbedPaneWithRadioBar* getInfoLayerSwitch() const { return infoLayerSwitch; }
    /** The panel's button that asks the part editor for the patch's details. */
    GOKickButton* getDetailsButton() const { return detailsButton; }
    /** Whether control is the panel's details button. */
    bool isDetailsButton(const CControl* control) const;

    int getPartBase() const { return partBase; }
    GOPopupMenu* getOctaveMenu() const { return octaveMenu; }
    GOPopupMenu* getGainMenu() const { return gainMenu; }
    GOPopupMenu* getTimeScaleMenu() const { return timeScaleMenu; }
    GOPopupMenu* getShareMenu() const { return shareMenu; }
    ScaleMenu* getScaleMenu() const { return scaleMenu; }
    /** Whether the indicator beside the scale menu shows (a scale other than "Equal Temperament"). */
    bool isScaleIndicatorShown() const;
    GOVertSlider* getGlideTimeSlider() const { return glideTime; }
    GOOnOffButton* getAllLayersGlideButton() const { return allGlide; }
    GOOnOffButton* getLayerGlideButton(int layer) const;
    GOOnOffButton* getLayerOnButton(int layer) const;
    GOHorizSlider* getLayerLevelSlider(int layer) const;
    GOHorizSlider* getMasterFilterSlider() const { return masterFilter; }
    GORadioButtonColumn* getMasterFilterModeColumn() const { return masterFilterMode; }
    GORadioButtonColumn* getSustainModeColumn() const { return sustainMode; }
    bool isTimeScaleIndicatorShown() const;
    bool isShareIndicatorShown() const;

    /** What each layer plays (soundsource or synth page), beside its row of the layer overview. */
    MainPageLayerSources* getLayerSources() const { return layerSources; }
    /** The layer pages follow their layers' soundsources. */
    int idle() override;

private:
    /** Adds the layer overview's soundsource and synth pages (getLayerSources). */
    void addLayerSources();
    GOPopupMenu* addMenu(int x, int y, int width, int tag, const std::vector<const char*>& entries);
    /** An on/off button on pane (the page itself when null). */
    GOOnOffButton* addButton(int x, int y, int tag, GOPane* pane = nullptr);
    /** Sends value under tag up the chain as if a control with that tag had changed. */
    void sendChange(CDrawContext* context, int tag, float value);
    /** The scale menu shows the part's tuning file (so does its peer); the indicator follows. */
    void showScale();
    /** Value of curve coordinate which (0 X .. 3 bias) to the curve display; the preset bar shows the curve's shape. */
    void showVelocityCurve(int which, float value);
    /** Puts the panel's and the overview's pages on the two-position switch, with the details button. */
    void buildInfoLayerSwitch();

    int partIndex;
    int partBase;
    XjEngine* engine;
    CBitmap* lamp = nullptr;
    CBitmap* column = nullptr;

    GOPopupMenu* octaveMenu = nullptr;
    GOPopupMenu* gainMenu = nullptr;
    GOPopupMenu* timeScaleMenu = nullptr;
    GOPopupMenu* shareMenu = nullptr;
    ScaleMenu* scaleMenu = nullptr;
    GOTextDisplay* scaleIndicator = nullptr;
    GOVertSlider* glideTime = nullptr;
    GOOnOffButton* allGlide = nullptr;
    GOHorizSlider* masterFilter = nullptr;
    GORadioButtonColumn* masterFilterMode = nullptr;
    GORadioButtonColumn* sustainMode = nullptr;
    GORadioButtonBar* velocityPresets = nullptr;
    SimpleCurveEditor* velocityCurve = nullptr;
    CControl* velocityButton = nullptr;
    CBitmap* velocityBarImage = nullptr;
    GOTextDisplay* timeScaleIndicator = nullptr;
    GOTextDisplay* shareIndicator = nullptr;
    GOCanvasWithBitmapFromDiskFile* patchImage = nullptr;
    GOTextDisplay* patchName = nullptr;
    GOTextDisplay* patchLibrary = nullptr;
    GOTextDisplay* patchSize = nullptr;
    GOListControl* description = nullptr;
    /** Page 0 of the switch holds the patch information panel, page 1 the layer overview. */
    GOPane* infoPage = nullptr;
    GOPane* overviewPage = nullptr;
    TabbedPaneWithRadioBar* infoLayerSwitch = nullptr;
    GOKickButton* detailsButton = nullptr;
    CBitmap* detailsImage = nullptr;
    std::array<GOOnOffButton*, 4> layerGlide{};
    std::array<GOOnOffButton*, 4> layerOn{};
    std::array<GOHorizSlider*, 4> layerLevel{};
    MainPageLayerSources* layerSources = nullptr;
};
