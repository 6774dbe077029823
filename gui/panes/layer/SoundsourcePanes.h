#pragma once

#include "content/index/ReleaseSoundsources.h"
#include "gui/browser/BrowserDetailsPane.h"
#include "gui/toolkit/core/GOPane.h"

#include <array>
#include <functional>
#include <string>
#include <vector>

class GOCanvasWithBitmapFromDiskFile;
class GOHorizSlider;
class GOKickButton;
class GOOnOffButton;
class GOPopupMenu;
class GORadioButtonBar;
class GOTextDisplay;

/**
    The sublayer mixer of a layer's soundsource overlay: four rows of level,
    on/off, mute and phase for the soundsource's sublayers, their names, and
    the soundsource's picture.
*/
class SublayerMixerPane : public GOPane
{
public:
    static constexpr int kRows = 4;

    /** x, y: the overlay's origin; firstId: S(L), the layer's first soundsource id. */
    SublayerMixerPane (int x, int y, GOControlListener* parent, int firstId, const char* imagesFolder,
                       const char* dataFolder);
    ~SublayerMixerPane() override;

    /** The name of sublayer k (0..3) as the part editor reads it from the index. */
    void setSublayerName (int k, const char* name);
    int idle() override { return 0; }

    GOHorizSlider* getLevelSlider (int k) const { return levels[size_t (k)]; }
    GOOnOffButton* getActiveButton (int k) const { return actives[size_t (k)]; }
    GOOnOffButton* getMuteButton (int k) const { return mutes[size_t (k)]; }
    GOOnOffButton* getPhaseButton (int k) const { return phases[size_t (k)]; }
    GOTextDisplay* getNameDisplay (int k) const { return names[size_t (k)]; }
    GOCanvasWithBitmapFromDiskFile* getImage() const { return image; }

private:
    std::array<GOHorizSlider*, kRows> levels{};
    std::array<GOOnOffButton*, kRows> actives{};
    std::array<GOOnOffButton*, kRows> mutes{};
    std::array<GOOnOffButton*, kRows> phases{};
    std::array<GOTextDisplay*, kRows> names{};
    GOCanvasWithBitmapFromDiskFile* image = nullptr;
    CBitmap* onImage = nullptr;
    CBitmap* muteImage = nullptr;
    CBitmap* phaseImage = nullptr;
};

/**
    The edit page of a layer's soundsource overlay: the release, pedal and
    legato settings (articulation page) or the thinning settings (thinning
    page), with the soundsource's name.
*/
class SS_SublayerMixerAndThinningAndArticulationsPane : public GOPane
{
public:
    /** Offsets of the soundsource block S(L). */
    static constexpr int kReleaseVolume = 20, kPedalVolume = 21, kPedalEffects = 22, kSusRelXFade = 23,
                         kRelRule = 24, kSoundThin = 25, kThinning = 26, kEnforceRange = 27, kKeyTrackRelease = 32;
    /** Part-local offsets of the part's settings on this page. */
    static constexpr int kDamperLimit = 2512, kUseLegato = 2518, kLegatoInterval = 2519;

    /** x, y: the page's origin; firstId: S(L); partBase: P, the part's first id. */
    SS_SublayerMixerAndThinningAndArticulationsPane (int x, int y, GOControlListener* parent, int firstId, int partBase);
    ~SS_SublayerMixerAndThinningAndArticulationsPane() override;

    /** Shows the articulation page (0) or the thinning page (1). */
    void showPage (int page);
    int getPage() const { return page; }
    /** The soundsource name display's text. */
    void setSoundsourceName (const char* name);

    /** The "Rel Rule Choice" menu position shown for engine value (an encoded choice), and back. */
    static int releaseRulePosition (int value);
    static int releaseRuleValue (int position) { return releaseRulePosition (position); }

    /**
        Fills the release soundsource menu once: "No Release Soundsource", then
        the given soundsources; then selects the release name told before, if
        any. False (nothing changes) when the menu was filled already.
    */
    bool fillReleaseMenu (const std::vector<ReleaseSoundsource>& sources);
    bool isReleaseMenuFilled() const { return releaseMenuFilled; }
    /**
        The layer's release soundsource by name (null or empty: none): selected
        at once in a filled menu (position 0 when it is not there), else kept
        until the menu is filled.
    */
    void setReleaseName (const char* name);
    /** The soundsource of menu position (1..n); null for position 0 or outside the menu. */
    const ReleaseSoundsource* getReleaseSoundsource (int position) const;

    void valueChanged (CDrawContext* context, CControl* control) override;
    void setParameterValue (int tag, float value) override;

    GOPopupMenu* getReleaseRuleMenu() const { return releaseRule; }
    GOPopupMenu* getReleaseMenu() const { return releaseMenu; }
    GOPopupMenu* getLegatoIntervalMenu() const { return legatoInterval; }
    GOPopupMenu* getDamperLimitMenu() const { return damperLimit; }
    GOHorizSlider* getReleaseVolumeSlider() const { return releaseVolume; }
    /** The articulation page's sustain-release crossfade and pedal volume sliders; the thinning page's amount. */
    CControl* getSusRelXFadeSlider() const { return articulation[2]; }
    CControl* getPedalVolumeSlider() const { return articulation[4]; }
    CControl* getSoundThinSlider() const { return thinning[0]; }
    GOOnOffButton* getEnforceRangeButton() const { return enforceRange; }
    GOTextDisplay* getNameDisplay() const { return nameDisplay; }

private:
    int firstId;
    int page = 0;
    GOTextDisplay* nameDisplay = nullptr;
    GOPopupMenu* releaseRule = nullptr;
    GOPopupMenu* releaseMenu = nullptr;
    std::vector<ReleaseSoundsource> releases;
    bool releaseMenuFilled = false;
    std::string pendingReleaseName;
    GOPopupMenu* legatoInterval = nullptr;
    GOPopupMenu* damperLimit = nullptr;
    GOHorizSlider* releaseVolume = nullptr;
    GOOnOffButton* enforceRange = nullptr;
    std::array<CControl*, 9> articulation{};
    std::array<CControl*, 3> thinning{};
    /** The names of the controls of the articulation page and of the thinning page. */
    std::vector<GOTextDisplay*> articulationNames, thinningNames;
    CBitmap* buttonImage = nullptr;
};

/**
    A layer's soundsource overlay over the part editor: a three-position bar
    chooses the edit page's articulation page, its thinning page, or the plain
    description of the soundsource (the details pane underneath, with its two
    bottom buttons). The sublayer mixer shows with the edit page.
*/
class SoundsourceDetailsWithEditControlsPane : public BrowserDetailsPane
{
public:
    /** The layer plays its sampled soundsource with this source value. */
    static constexpr int kSampledSourceMode = 10000;

    /**
        x, y: the overlay's origin; firstId: S(L); layer: L; partBase: P;
        dataFolder: the product's data folder; imagesFolder: the editor's images.
    */
    SoundsourceDetailsWithEditControlsPane (int x, int y, GOControlListener* parent, int firstId, int layer, int partBase,
                                            const char* dataFolder, const char* imagesFolder);
    ~SoundsourceDetailsWithEditControlsPane() override;

    /** Radio position 0 articulation, 1 thinning, 2 the description. */
    void selectPosition (int position);
    int getPosition() const { return position; }
    /**
        Shows the layer's soundsource: its description only in mode 10000 (the
        sampled soundsource); the mixer's picture is the entry's, else the default.
    */
    void showSoundsource (int sourceMode, const SimpleEntryDescriptor* entry, SimpleProjectObjectIndex* index);
    int getLayer() const { return layer; }

    /** Who loads or removes the layer's release soundsource chosen in the menu (position 0: none). */
    void setReleaseChooser (std::function<void (int position)> chooser) { releaseChooser = std::move (chooser); }
    /** Fills the edit page's release menu from the process's soundsource index, once there is one. */
    void fillReleaseMenu();

    /** A hidden overlay takes no room: neither drawing nor the mouse reach it. Showing fills the release menu. */
    void setShown (bool show, CFrame* frame) override;
    void valueChanged (CDrawContext* context, CControl* control) override;
    void setParameterValue (int tag, float value) override;

    /** The description, then the position's choice of what shows (the description only on position 2). */
    void showEntry (const SimpleEntryDescriptor* entry, SimpleProjectObjectIndex* index) override;

    SS_SublayerMixerAndThinningAndArticulationsPane* getEditPage() const { return editPage; }
    SublayerMixerPane* getMixer() const { return mixer; }
    GORadioButtonBar* getRadioBar() const { return radio; }

private:
    /** Shows or hides the description's own controls: its name, picture, text, credit and buttons. */
    void showDescription (bool shown);

    int layer;
    int position = 0;
    /** Whether the description's picture came from a file (its picture button then shows with it). */
    bool pictureFromFile = false;
    GORadioButtonBar* radio = nullptr;
    CBitmap* radioImage = nullptr;
    SS_SublayerMixerAndThinningAndArticulationsPane* editPage = nullptr;
    SublayerMixerPane* mixer = nullptr;
    std::function<void (int)> releaseChooser;
};

class XjEngine;

/**
    The four soundsource overlays of a part editor, one per layer: built with
    the editor, placed in it hidden, shown on a page when asked, hidden when
    their layer stops playing its sampled soundsource. Engine values of their
    ids reach them through setParameterValue.
*/
class LayerSoundsourceOverlays : public GOControlListener
{
public:
    static constexpr int kLayers = 4;
    /** Part-local first id of layer L's soundsource block: 2032 + 34 x L; the layer's source parameter: 7 + 422 x L. */
    static constexpr int kFirstBlockId = 2032, kBlockSize = 34, kFirstSourceId = 7, kLayerStride = 422;
    /** Offset in the block of the soundsource-changed notification. */
    static constexpr int kChangedOffset = 33;
    /** Where a part editor puts the overlays: inside its page area, below its tab bar. */
    static constexpr int kOverlayX = 273, kOverlayY = 110;

    /** editor: the part editor the overlays lie in (their parent); engine may be null (tests). An overlay is
        built when it is first asked for (getOverlay, show). */
    LayerSoundsourceOverlays (GOPane& editor, int partBase, XjEngine* engine, int x, int y);
    ~LayerSoundsourceOverlays();

    /** Shows layer's overlay on radio position (0..2; -1 keeps its position), re-read from the engine. */
    void show (int layer, int position);
    void hideAll();
    /** Puts layer's "Soundsource" button, which opens its overlay, on the layer's page. */
    void addOpenButton (GOPane* layerPage, int layer);
    GOKickButton* getOpenButton (int layer) const { return layer >= 0 && layer < kLayers ? openButtons[size_t (layer)] : nullptr; }
    void valueChanged (CDrawContext* context, CControl* control) override;
    /** Layer's overlay, built on the first call; null for no layer. */
    SoundsourceDetailsWithEditControlsPane* getOverlay (int layer) const;
    /**
        An engine value: to the overlay whose ids hold tag; a source other than sampled hides its
        overlay; the soundsource-changed notification of a layer shows its new soundsource.
    */
    void setParameterValue (int tag, float value);
    /** Shows the soundsource layer plays now (its name, and the default picture) on its overlay. */
    void showLayerSoundsource (int layer);
    /** Position 0 removes the layer's release soundsource; position n loads the menu's n-th one in its place. */
    void chooseReleaseSoundsource (int layer, int position);
    /** The soundsource layer plays (name, library, folder) into entry; false when it plays none. */
    bool playingEntry (int layer, SimpleEntryDescriptor& entry) const;
    /** Whether control is the close area of one of the overlays. */
    bool isCloseArea (const CControl* control) const;
    /** Who opens an overlay from a layer page's "Soundsource" button (layer, position -1); unset: show. */
    void setOpener (std::function<void (int layer, int position)> openIn) { opener = std::move (openIn); }

private:
    /** Builds layer's overlay, hidden, in the editor. */
    SoundsourceDetailsWithEditControlsPane* buildOverlay (int layer);

    GOPane& editor;
    int partBase;
    XjEngine* engine;
    int overlayX, overlayY;
    std::string dataFolder, imageFolder;
    std::array<SoundsourceDetailsWithEditControlsPane*, kLayers> overlays{};
    std::array<GOKickButton*, kLayers> openButtons{};
    std::array<GOPane*, kLayers> buttonPages{};
    CBitmap* openImage = nullptr;
    std::function<void (int, int)> opener;
};
