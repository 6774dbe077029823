#pragma once

#include "engine/part/XjSynthEngine.h"
#include "gui/panes/custom/CustomInspectorFields.h"
#include "gui/panes/custom/CustomPageModel.h"
#include "gui/panes/custom/CustomSettingsControls.h"
#include "gui/panes/common/PartEditorIds.h"
#include "gui/toolkit/skin/CustomSkinLoader.h"
#include "gui/toolkit/menus/GOContextualMenu.h"
#include "gui/toolkit/core/GOPane.h"
#include "gui/toolkit/menus/PresetMenu.h"
#include "platform/gui/CColor.h"

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

class CBitmap;
class CControl;
class CustomControlList;
class GORadioButtonBar;
class GOScroll;
class GOTextList;
class CustomRoutingArea;
class CustomWaveforms;
class GOCanvas;
class GOCanvasWithBitmapFromDiskFile;
class GOContextualMenu;
class GOKickButtonInvisible;
class GOPopupMenu;
class GOTextDisplay;
class GOTextDisplayOnOff;
class GOTextEdit;
class PatchNameWithSteppersPane;

/**
    The part editor's "Custom" page: up to 128 user-placed controls built from
    the part engine's custom control records, the inspector that creates,
    deletes, restyles and routes them, and the page and cluster preset menus.

    Every edit changes a record in the engine and rebuilds the page's widgets
    from the records; a control widget carries the tag of its control value
    parameter, whose changes the engine passes on to the control's routings.
    Editing gestures need Alt: Alt-drag moves the selected controls, Alt-arrows
    nudge them, Alt-wheel changes their widths.

    Editor thread only. The page owns its widgets; replaced widgets are kept
    until a later trim, since the one that reported a change may still be at work.
*/
class CustomPane : public GOPane,
                   public PresetMenuCallbackHandler,
                   public CustomControlLearnListener,
                   public GOContexualMenuPreprocessor
{
public:
    /** Part-local ids: control values, the scene, the patch-loaded trigger. */
    static constexpr int kControlValueId = 2552;
    static constexpr int kSceneId = 2690;
    /** Part-local trigger of scene 1; scene k's is this + k (set above 0.01, it recalls scene k). */
    static constexpr int kSceneTriggerId = 2681;
    /** Idle calls after a click on the selected scene control or a cluster paste that a new patch keeps the selection. */
    static constexpr int kSelectionHoldIdles = 20;
    static constexpr int kPatchLoadedId = 2;
    /** The part gain ("Engine Gain"). */
    static constexpr int kPartGainId = 2499;
    /** The master id of part 1's level; part p's is this + p. */
    static constexpr int kMasterPartLevel = 132;
    /** The page's origin in the editor and the right edge of its art, Info and Settings widgets. */
    static constexpr int kOriginX = 270, kOriginY = 55;
    static constexpr int kPageRight = 875;
    /** The inspector's place on the side page, in the editor's left column, and its width (the column's). */
    static constexpr int kInspectorX = 0, kInspectorY = 62;
    static constexpr int kInspectorWidth = 269;
    /** The page's Close button, at the page area's top right. */
    static constexpr int kCloseX = 1100, kCloseY = kOriginY + 4;
    /** The inspector's highlight (defined capture rows, pressed buttons) and background colours. */
    static constexpr CColor kHighlightColour{90, 170, 220, 255};
    static constexpr CColor kInspectorBackColour{36, 38, 44, 255};
    /** Retired widgets kept after a rebuild. */
    static constexpr size_t kRetiredKept = 256;
    /** Layers shown: a record outside 0..kLayerLimit - 1 has no widget. */
    static constexpr int kLayerLimit = 256;
    /** An Alt-drag moves nothing before this many milliseconds have passed since the press. */
    static constexpr double kDragDelayMs = 150.0;
    /** Menu ids of the preset menus. */
    enum PresetKind
    {
        kPagePresets = 0,
        kClusterPresets = 1,
        kCurvePresets = 3,
        kScalePresets = CustomSettingsControls::kScaleMenuContext
    };
    /** The inspector's text fields. */
    enum Field
    {
        kLabelField = CustomInspectorFields::kLabelText,
        kWidthField = CustomInspectorFields::kWidthText,
        kXField = CustomInspectorFields::kXText,
        kYField = CustomInspectorFields::kYText,
        kFieldCount = CustomInspectorFields::kTextFieldCount
    };
    /** Where the page's right-click menu (its lock entry) answers: this size from the page's origin. */
    static constexpr int kPageMenuWidth = 900, kPageMenuHeight = 600;
    /** The inspector's command buttons. */
    enum Command
    {
        kCreate, kDelete, kClearRoutings, kAssignNext, kUndoMove, kRestoreParams, kSendToBack, kLock,
        kClearScenes, ///< in the place of "Clear All Routings", shown instead of it for a scene control
        kCommandCount
    };

    /**
        partIndex 0..7; engine: the part engine (not owned); parent: the part editor;
        partLevelTag: the flat id of the part's level parameter.
    */
    CustomPane(int partIndex, XjSynthEngine& engine, GOControlListener* parent, int partLevelTag);
    ~CustomPane() override;

    //==============================================================================
    /** Creates a control of the kind the inspector's Kind menu shows (alerts when refused). */
    void createControl();
    void deleteSelectedControls();
    void sendSelectedToBack();
    void undoLastMove();
    /** Loads the part's patch again, every section but its custom controls. */
    void restoreOriginalParameters();
    void setLocked(bool locked);
    void selectOnly(int index);
    void deselectAll();
    int firstSelected() const { return model.firstSelected(); }
    int selectedCount() const { return model.selectedCount(); }
    /**
        Capture row k (0..7) of the selected control: a scene control captures scene k, a choice
        control defines position k from its routed parameters' values (with alt: clears it after asking).
    */
    void captureRow(int k, bool alt);
    /** "X" of row k: clears scene k or position k without asking. */
    void clearRow(int k);
    /** Captures scene k of the part's scene control (asking before it overwrites a captured scene). */
    void captureScene(int k, bool ask);
    /** "Clear All Scenes": clears the eight scenes without asking. */
    void clearAllScenes();
    /** The scene control's right-click menu ("Capture Scene" for the scene button under the mouse). */
    GOContextualMenu* getSceneMenu() const { return sceneMenu; }
    /** Replaces the page's questions (tests answer them); true means yes. */
    void setQuestion(std::function<bool(const char*)> question) { ask = std::move(question); }
    /** Arms the single selected control for the next parameter touched in the part; whether it was armed. */
    bool assignToNextTouched();
    /** Routes the first selected control to part-local localId on routing tab tab. */
    bool assignParameter(int tab, int localId);
    /** The Kind menu shows kind. */
    void setInspectorKind(int kind);
    /** Shows the inspector's rows and buttons that kind uses, the Style menu listing its family's styles. */
    void configureInspectorForKind(int kind);
    /** Shows record index in the inspector's text lines. */
    void showControlInInspector(int index);

    /** Builds every control widget again from the records; with rereadSkin the skin first. */
    void rebuildPage(bool rereadSkin);
    /**
        Sets every control widget from the engine's values. A record the engine holds busy is
        never waited for: the push is marked pending and done again at the next idle.
    */
    void pushValuesToControls();
    bool isValuePushPending() const { return valuePushPending; }
    /** Makes routing tab routing (0..47) the inspector's current one, which the curve presets read and write. */
    void setCurrentRouting(int routing);

    //==============================================================================
    // The side page
    /**
        The page's side page: the inspector, which the part editor shows in its left column. The page owns
        it; the part editor holds it in its side panel.
    */
    GOPane* getSidePage() const { return sidePage.get(); }
    /** Whether a control was shown in the inspector since the last call, asking for the side page; clears it. */
    bool takeSidePageRequest();
    /** The side page's on/off button at its top left: the part editor shows its part browser in its place. */
    CControl* getSidePageButton() const { return sidePageButton; }
    /** The page's Close button: the part editor goes back to the page shown before. */
    GOTextDisplayOnOff* getCloseButton() const { return closeButton; }
    /** Whether a learn completed since the last call: the part editor shows the page again. Clears it. */
    bool takeShowRequest() { return std::exchange(showRequested, false); }
    /**
        Whether a routed parameter changed while "Assign To Next Touched..." was armed (that first update is
        not shown): the part editor shows its remembered page again. Clears it.
    */
    bool takeRestoreRequest() { return std::exchange(restoreRequested, false); }
    /** Whether the page armed "Assign To Next Touched..." and has seen no routed update since. */
    bool isAssignArmed() const { return assignArmed; }
    /**
        Loads name.png from the patch's skin folder at the skin's resolution (its flag read again); null when
        the page found no skin folder or the folder has no such image. The caller owns the bitmap.
    */
    CBitmap* loadSkinFolderImage(const char* name);

    //==============================================================================
    // Pages
    /** Page ids: the patch image, the Info page, the Settings page, then user page k at kFirstUserPage + k. */
    enum PageId
    {
        kImagePage = 0,
        kInfoPage = 1,
        kSettingsPage = 2,
        kFirstUserPage = 3
    };
    /** Whether the skin splits the page into pages (with a page bar). */
    bool pagesEnabled() const { return skin.pagesFlag != 0; }
    /** Shows page id (kImagePage .. kFirstUserPage + 9); the controls of other pages are not built. */
    void showPage(int pageId);
    int getShownPage() const { return shownPageId; }
    /** The user page whose controls are shown; -1 while the image, Info or Settings page is. */
    int shownUserPage() const;
    /** Builds the page bar: pageCount page entries, then "Settings" and "Info". */
    void buildPageBar(int pageCount);
    int getPageBarPageCount() const { return barPages; }
    /** The page bar's entry e (pages, then Settings, then Info), null when none. */
    GOTextDisplayOnOff* getPageBarEntry(int e) const;
    /** "Add Page": the bar gets one page more than the records use (at most nine). */
    void addPage();
    /** The page-name field's edit: the title of the bar's current entry. */
    void renameShownPage(const char* title);
    /** "Copy targets" and "Paste targets" (withLook: Alt or Ctrl held). */
    void copyTargets();
    void pasteTargets(bool withLook);
    GOTextDisplayOnOff* getCopyButton() const { return copyButton; }
    GOTextDisplayOnOff* getPasteButton() const { return pasteButton; }
    GOTextDisplayOnOff* getAddPageButton() const { return addPageButton; }
    GOTextEdit* getPageNameField() const { return pageNameField; }
    /**
        "Learn More" of the Info page: opens the patch's web site (its entry's "URL" attribute) when it is an
        http or https address, handed to xdg-open as one argument; false when nothing was opened.
    */
    bool openLearnMore();
    /** "Learn More": the skin's image, else a drawn button. */
    CControl* getLearnMoreButton() const { return learnMoreButton; }
    /** Replaces where the patch's web address comes from (tests give their own). */
    void setPatchUrlLookup(std::function<std::string()> lookup) { patchUrlLookup = std::move(lookup); }
    /**
        Without pages: the three-way switch among the patch image, the Info page and the Settings page (its
        value times two is the page id); hidden with pages and while "MLCC" is on.
    */
    GORadioButtonBar* getImageInfoSettingsSwitch() const { return imageInfoSettings; }
    /** The Info page: the patch's name and its entry's "Description", word-wrapped. */
    GOTextDisplay* getInfoPatchName() const { return infoPatchName; }
    GOTextList* getInfoText() const { return infoText; }
    /** The Info text's scroll bar: the skin's "ScrollBarTop", "...Middle" and "...Bottom" when it has the top. */
    GOScroll* getInfoScrollBar() const { return infoScrollBar; }
    /** Shows the patch's name and description on the Info page (looked up again whenever the page is shown). */
    void refreshInfoPage();
    /** Replaces where the patch's entry description comes from (tests give their own). */
    void setPatchDescriptionLookup(std::function<std::string()> lookup) { patchDescriptionLookup = std::move(lookup); }
    /** "Legal Info" of the Info page, shown when the skin gives its image. */
    CControl* getLegalInfoButton() const { return legalInfoButton; }
    /** Opens "Documentation/Soundsource Legal Info/index.html" of the product's data folder; false when absent. */
    bool openLegalInfo();
    /** The frame's "Help" button, shown when the skin places it: the skin's image, else a drawn button. */
    CControl* getHelpButton() const { return helpButton; }
    /** The picture of the part's patch, shown on the image page and on the Info page. */
    GOCanvasWithBitmapFromDiskFile* getPartImage() const { return partImage; }
    /** The skin's Settings and Info page backgrounds, shown on their pages; null without their images. */
    GOCanvas* getSettingsBackground() const { return settingsBackground; }
    GOCanvas* getInfoBackground() const { return infoBackground; }
    /** The skin's container background behind the controls of the user pages (not the MLCC page); null without it. */
    GOCanvas* getContainerBackground() const { return containerBackground; }
    /**
        The invisible button over the Settings background: opens the patch's web site (as "Learn More") when
        the skin puts the Arp switch off the page (x 1200 or beyond); null without the background.
    */
    GOKickButtonInvisible* getSettingsLinkArea() const { return settingsLinkArea; }
    /** The skin's overlay graphic k (0..3), null without its image. */
    GOCanvas* getOverlay(int k) const { return k >= 0 && k < 4 ? overlays[size_t(k)] : nullptr; }
    /** The skin's splash hot spot (82 x 82, asks the top pane for its information page); null when none. */
    GOKickButtonInvisible* getSplashHotSpot() const { return splashHotSpot; }
    /**
        The strip under the skin's background: as wide as the background and kBackgroundStripHeight high,
        right under it, shown while the background is at most kStripBackgroundLimit high.
    */
    GOTextDisplay* getBackgroundStrip() const { return backgroundStrip; }
    static constexpr int kBackgroundStripHeight = 10, kStripBackgroundLimit = 576;
    static constexpr CColor kBackgroundStripColour{18, 19, 23, 255};
    /** Whether a skin file's values place the frame's widgets (else the page's own layout does). */
    bool isFramePlacedBySkin() const { return framePlacedBySkin; }
    /**
        Opens "Documentation/index.html" of the product's data folder when that folder holds the patch's library
        among its factory patches; false when it does not or the file is absent.
    */
    bool openHelp();
    /** Replaces who opens a local document (tests record the paths); answers whether it was opened. */
    void setDocumentOpener(std::function<bool(const std::string&)> opener) { documentOpener = std::move(opener); }
    /** The Settings page's Gain menu: entry k (0..34) is k - 24 dB of part gain. */
    GOPopupMenuWithUpDownArrows* getGainMenu() const { return gainMenu; }
    /** Sets the part gain to entry k of the Gain menu, through the editor as a user's change. */
    void chooseGain(int entry);
    /** The Settings page's Octave menu ("+2" .. "-2"): carries layer A's octave, and sets all four layers'. */
    GOPopupMenuWithUpDownArrows* getOctaveMenu() const { return octaveMenu; }
    /** "MLCC": shows the MLCC page (new controls go there) and hides the page bar; off returns to page 0. */
    void setMlcc(bool on);
    bool isMlccShown() const { return mlccShown; }
    GOTextDisplayOnOff* getMlccButton() const { return mlccButton; }
    /** Whether an Alt-drag on the background is drawing a marquee. */
    bool isMarqueeActive() const { return marqueeArmed; }

    /** Where the part's output levels come from for the page's VU meter; false when there are none. */
    using LevelSource = std::function<bool(float& left, float& right)>;
    /** The part editor's owner gives the source; the first VU meter shows it at every idle. */
    void setLevelSource(LevelSource source) { levelSource = std::move(source); }

    /** Finds a library's folder for the skin lookup (tests and the product's index). */
    void setSkinLibraryLookup(SkinLibraryLookup lookup) { libraryLookup = std::move(lookup); }
    /** The milliseconds clock that times Alt-drags (tests give their own). */
    void setClock(std::function<double()> clock) { now = std::move(clock); }
    /** Replaces the page's alert (tests record the texts). */
    void setAlert(std::function<void(const char*)> alert) { notice = std::move(alert); }

    //==============================================================================
    /** Deletes every widget, the retired ones included; the page stays usable but empty. */
    void deleteControls() override;
    void valueChanged(CDrawContext* context, CControl* control) override;
    void setParameterValue(int tag, float value) override;
    int idle() override;
    CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override;
    bool onWheel(const CPoint& where, float distance, const CButtonState& buttons) override;
    int32_t onKeyDown(VstKeyCode& key) override;

    // PresetMenuCallbackHandler
    void savePreset(const XjString& path, int context) override;
    void loadPreset(const XjString& path, int context) override;
    // CustomControlLearnListener
    bool acceptsLearnTarget(int id) override;
    void learnCompleted(int control, int id, float value) override;
    // GOContexualMenuPreprocessor: notes the scene button under the mouse as the scene menu opens
    void preprocessContextualMenu(GOContextualMenu* menu, int phase, const CPoint& where) override;
    /** "Capture Scene" chosen on the scene menu captures the noted button's scene; others go on as before. */
    void controlMenuChosen(CDrawContext* context, CControl* control, int32_t choice) override;

    //==============================================================================
    CustomPageModel& getModel() { return model; }
    /** The live widget of slot i, null when none. */
    CControl* controlWidget(int i) const;
    /** Where Alt-clicks select slot i: its widget, or 60 x 60 from its corner while the widget has no size. */
    CRect controlArea(int i) const;
    /** The kind slot i's widget was built for, -1 when none. */
    int builtKind(int i) const;
    GOTextDisplayOnOff* getCommandButton(Command c) const { return commandButtons[size_t(c)]; }
    GOPopupMenu* getKindMenu() const { return kindMenu; }
    /** The inspector's property rows: style, polarity, label and "HIDE", label gap, font size, choice labels. */
    const CustomInspectorFields& getInspectorFields() const { return inspectorFields; }
    /** The page's right-click menu: its one entry locks or unlocks the page. */
    GOContextualMenu* getPageMenu() const { return pageMenu; }
    GOTextEdit* getField(Field f) const { return fields[size_t(f)]; }
    /** Capture row k's "Capture" and "X" buttons. */
    GOTextDisplayOnOff* getCaptureButton(int k) const { return captureButtons[size_t(k)]; }
    GOTextDisplayOnOff* getClearButton(int k) const { return clearButtons[size_t(k)]; }
    PresetMenu* getPresetMenu(PresetKind kind) const { return presetMenus[size_t(kind)]; }
    const CustomSkin& getSkin() const { return skin; }
    /** The inspector's line of record facts: its number and name, then position and width. */
    GOTextDisplay* getInspectorLine(int line) const { return inspectorLines[size_t(line)]; }
    /** The inspector's routing area: routing tabs, parameter menu, range menu and curve editor. */
    CustomRoutingArea* getRoutingArea() const { return routingArea; }
    CustomControlList* getControlList() const { return controlList; }
    /** The Settings page's bend-range menus and velocity-curve view. */
    CustomSettingsControls* getSettingsControls() const { return settingsControls.get(); }
    /** Where the part editor keeps its patch-lock flags, which the velocity-curve lock edits. */
    void setPatchLockFlags(std::function<uint32_t*()> source);
    /** Control i's label: its own text display, or the label of its knob's or slider's compound; null without. */
    CControl* controlLabel(int i) const;
    /**
        The patch name with its folder icon and previous/next steppers, where the skin places them. The part
        editor loads the previous (up arrow) or next (down arrow) patch of the part's browser list, and opens
        the browser on a click of the name; the steppers are off on the MLCC page.
    */
    PatchNameWithSteppersPane* getPatchNamePane() const { return patchNamePane; }
    /** Shows the part's patch title (marked when modified) in the patch-name pane. */
    void showPatchName();
    /**
        Opens the patch-name editor over the name with the part's patch name, in editing; its result goes up
        the listener chain as a change of getPatchNameEdit(), where the part editor renames the patch.
    */
    void openPatchNameEdit();
    /** Hides the patch-name editor again (its result taken). */
    void closePatchNameEdit();
    /** The patch-name editor, null until first opened. */
    GOTextEdit* getPatchNameEdit() const { return patchNameEdit; }
    /** Built-in images of the patch-name pane: its folder icon. */
    static constexpr int kFolderIconBitmap = 6387;
    /** The page's waveform controls (kinds 24 to 29). */
    CustomWaveforms* getWaveforms() const { return waveforms.get(); }
    /** The "MIDI Sequence GUI" toggle that shows or hides the control list. */
    GOTextDisplayOnOff* getControlListToggle() const { return listToggle; }
    size_t retiredCount() const { return retired.size(); }
    /** The name of part-local parameter localId ("" when it has none). */
    std::string parameterName(int localId);
    /** Whether a file is a custom-controls document whose controls pass the engine's checks. */
    static bool isCustomControlsFile(const char* path);

private:
    int tagOf(int slot) const { return partBase + kControlValueId + slot; }
    int slotOfTag(int tag) const;
    /** The topmost slot whose widget holds the point; -1 when none. */
    int slotAt(const CPoint& where) const;
    CControl* buildWidget(int slot, const CustomControlInfo& record, int& kind);
    void retire(CControl* widget);
    /** Puts the shown control list back on top of the page's widgets. */
    void raiseControlList();
    void trimRetired();
    void buildInspector();
    void refreshInspector();
    void readSkin();
    /** The parameter a control shows: its fixed target, the part level or its first routing; -1 none. */
    int displayedParameter(const CustomControlInfo& record) const;
    void showNotice(const char* text);
    void handleCommand(int command);
    /** Applies an edited field to the first selected control; false when control is no field. */
    bool applyField(CControl* control);
    /** Shows the capture rows for choice and scene kinds, lit where the row is defined. */
    void refreshCaptureRows(const CustomControlInfo* record, int slot);
    /** The slot of the part's scene control, -1 when none. */
    int sceneControlSlot() const;
    /** The scene control's number of scene buttons (its choice labels, at most eight); 0 without one. */
    int sceneButtonCount() const;
    /** The scene button of the scene control at a point of the page; -1 when none. */
    int sceneButtonAt(const CPoint& where) const;
    /**
        A change of the scene control's group: the chosen scene's trigger (the group's second tag + k) goes up
        the chain as one edit; a click on the selected scene control starts the selection hold. False when
        control is not the scene group.
    */
    bool sceneGroupChanged(CControl* control);
    /** Sends trigger tag (a scene's, value 1) up the chain as one edit: the engine makes that scene current. */
    void sendSceneTrigger(int tag);
    /**
        Recalls scene k as a click on its button does: its trigger alone goes up the chain, a selected scene
        control keeps its selection a while, and the FREE scene may show the scene tip.
    */
    void chooseScene(int k);
    /** Scene button k was chosen (by a click or a key): the FREE scene may show the scene tip. */
    void sceneButtonChosen(int k);
    /** Once per user, on the FREE scene: tells how to capture scenes. */
    void showSceneTip();
    /** Left and Right step the scenes (when the preference lets them); false when the key is left to others. */
    bool stepScene(int direction);
    /** Builds "Clear All Scenes", the scene carrier and the scene control's right-click menu. */
    void buildSceneTools();
    /** Gives the scene control's widget (and every view inside it) the scene menu as its right-click menu. */
    void attachSceneMenu(CView* widget);
    /** Asks a yes/no question titled "Caution". */
    bool confirm(const char* text);
    /** Builds the page widgets of the inspector: copy/paste, "Add Page" and the page-name field. */
    void buildPageTools(int x, int y);
    /** The "URL" attribute of the patch's entry in the patch index; "" when none. */
    std::string patchWebSite();
    /** The first value of attribute of the patch's entry in the patch index; "" when none. */
    std::string patchEntryAttribute(const char* attribute);
    /** Builds the Info page's widgets and the Help button (hidden until the skin's layout places them). */
    void buildInfoPage();
    /** Gives the Info text's scroll bar the text's scroll metrics. */
    void syncInfoScrollBar();
    /**
        Places the Info and Settings pages' widgets, the part image and the Help button (by a skin file's
        positions when one was read), rebuilds the frame's buttons with the skin's images and replaces the
        three-way switch.
    */
    void layoutFramePages();
    /** Moves the Settings page's widgets at settings (and the gain and octave menus) clear of each other. */
    void keepSettingsApart(CustomSettingsControls::Placement& settings);
    /**
        Builds the Settings page's menus anew (gain, octave, bend ranges, polyphony) with the skin's stepper
        arrows and text colour, wider with pages; each keeps its place and shows the part's value.
    */
    void rebuildFrameMenus();
    /** Lays the strip under the skin's background: as wide as it, shown while it is at most 576 high. */
    void placeBackgroundStrip();
    /** Builds "Learn More", "Legal Info" and "Help" anew: the skin's images, else the drawn buttons. */
    void rebuildFrameButtons();
    /**
        Builds the skin's frame art anew: the Settings and Info page backgrounds (behind every other widget),
        the Settings background's link area, the four overlay graphics and the splash hot spot.
    */
    void rebuildFrameArt();
    /** Puts art (a widget of the page) behind every widget but the backdrop and the art put there before it. */
    void sendBehindWidgets(CControl* art, size_t& artCount);
    /** Builds the patch-name pane anew at the skin's places with its images, colour and font. */
    void rebuildPatchNamePane();
    /** With pages, the patch's picture, once loaded, is the page's second background at the page's origin. */
    void updateSecondBackground();
    /** The picture the second background shows now: the loaded patch picture with pages, else null. */
    CBitmap* secondBackgroundPicture() const;
    /** Shows the skin's background (or the backdrop's colour under a picture) and picture as the backgrounds. */
    void showBackgrounds(CBitmap* picture);
    /** Shows the picture of the part's current patch in the part image. */
    void showPatchPicture();
    /** The part's current patch: its library, name and folder. */
    std::string patchIdentity();
    /** Shows the Info page's widgets while it is the page shown, and the switch's position without pages. */
    void showFramePages();
    /** Opens a local document when it exists; false when not. */
    bool openLocalDocument(const std::string& path);
    /** The page bar entry of a page id and back. */
    int barEntryOfPageId(int pageId) const;
    int pageIdOfBarEntry(int entry) const;
    /** Handles the page widgets' changes; false when control is none of them. */
    bool pageToolChanged(CControl* control);
    /** The marquee's gestures; false when the press starts none. */
    bool startMarquee(const CPoint& where, const CButtonState& buttons);
    void dragMarquee(const CPoint& where);

    XjSynthEngine& engine;
    CustomPageModel model;
    /** The inspector's pane (see getSidePage), its on/off button and the request to show it. */
    std::unique_ptr<GOPane> sidePage;
    CControl* sidePageButton = nullptr;
    CBitmap* sidePageButtonImage = nullptr;
    bool sidePageRequested = false;
    bool showRequested = false;
    bool restoreRequested = false;
    /** Set by "Assign To Next Touched..."; cleared by the first routed update after it and by a new patch. */
    bool assignArmed = false;
    GOTextDisplayOnOff* closeButton = nullptr;
    int partIndex;
    int partBase;
    int partLevelTag;
    std::array<CControl*, CustomPageModel::kSlotCount> widgets{};
    std::array<CControl*, CustomPageModel::kSlotCount> labels{};
    std::array<int, CustomPageModel::kSlotCount> builtKinds{};
    /** The routed parameters of each built slot, as the last rebuild found them. */
    std::array<std::vector<int>, CustomPageModel::kSlotCount> routedIds;
    /** The part-local sync switch that turns each built knob's synced-rate detents on; -1 none. */
    std::array<int, CustomPageModel::kSlotCount> detentSwitches{};
    std::vector<CControl*> retired;
    std::mutex retiredLock;
    std::array<GOTextDisplayOnOff*, kCommandCount> commandButtons{};
    std::array<GOTextDisplay*, 2> inspectorLines{};
    CustomRoutingArea* routingArea = nullptr;
    CustomControlList* controlList = nullptr;
    std::unique_ptr<CustomWaveforms> waveforms;
    std::unique_ptr<CustomSettingsControls> settingsControls;
    GOTextDisplayOnOff* listToggle = nullptr;
    std::array<GOTextEdit*, kFieldCount> fields{};
    CustomInspectorFields inspectorFields;
    GOContextualMenu* pageMenu = nullptr;
    std::array<GOTextDisplayOnOff*, 8> captureButtons{};
    std::array<GOTextDisplayOnOff*, 8> clearButtons{};
    /** Invisible carriers of the scene triggers (part-local 2681..2688), whose changes go up the chain. */
    std::array<CControl*, 8> sceneTriggers{};
    GOContextualMenu* sceneMenu = nullptr;
    /** The scene button the scene menu was opened on, -1 when none. */
    int sceneMenuButton = -1;
    /** Idle calls left in which a new patch keeps the selection (and the inspector's control). */
    int selectionHold = 0;
    /** The current scene, as the engine last reported it or the page last sent it. */
    int currentScene = 0;
    std::array<PresetMenu*, 4> presetMenus{};
    GOPopupMenu* kindMenu = nullptr;
    /** The page's plain backdrop, hidden while the skin draws a background. */
    GOTextDisplay* backdrop = nullptr;
    GOTextDisplay* backgroundStrip = nullptr;
    CBitmap* shownBackground = nullptr;
    /** The backdrop's colour over the page area, the first background under a picture without a skin's one. */
    CBitmap* plainBackground = nullptr;
    static constexpr CColor kBackdropColour{30, 32, 38, 255};
    CustomSkin skin;
    CustomSkinLayout layout;
    SkinLibraryLookup libraryLookup;
    std::function<double()> now;
    std::function<void(const char*)> notice;
    std::function<bool(const char*)> ask;
    int shownPageId = kFirstUserPage;
    int barPages = 0;
    std::vector<GOTextDisplayOnOff*> pageBar;
    GOTextDisplayOnOff* copyButton = nullptr;
    GOTextDisplayOnOff* pasteButton = nullptr;
    GOTextDisplayOnOff* addPageButton = nullptr;
    GOTextEdit* pageNameField = nullptr;
    CControl* learnMoreButton = nullptr;
    GORadioButtonBar* imageInfoSettings = nullptr;
    /** The switch's built-in image, kept while the page lives. */
    CBitmap* switchImage = nullptr;
    GOTextDisplay* infoPatchName = nullptr;
    GOTextList* infoText = nullptr;
    GOScroll* infoScrollBar = nullptr;
    CControl* legalInfoButton = nullptr;
    CControl* helpButton = nullptr;
    GOCanvasWithBitmapFromDiskFile* partImage = nullptr;
    GOCanvas* settingsBackground = nullptr;
    GOKickButtonInvisible* settingsLinkArea = nullptr;
    GOCanvas* infoBackground = nullptr;
    GOCanvas* containerBackground = nullptr;
    std::array<GOCanvas*, 4> overlays{};
    GOKickButtonInvisible* splashHotSpot = nullptr;
    PatchNameWithSteppersPane* patchNamePane = nullptr;
    /** Patch-name panes taken off the page, deleted after later rebuilds (the newest few are kept). */
    std::vector<std::unique_ptr<PatchNameWithSteppersPane>> retiredPatchNamePanes;
    /** The patch-name editor: off the page and mouse-disabled until opened. */
    GOTextEdit* patchNameEdit = nullptr;
    /** Set while the skin puts the Arp switch at x 1200 or beyond: the Settings background is a link then. */
    bool arpOffPage = false;
    /** Set while the values of a skin file that was read are in force. */
    bool framePlacedBySkin = false;
    /** Where the Settings page's bend menus, velocity view and lock stand in the page's own layout. */
    CustomSettingsControls::Placement builtInSettings;
    std::function<std::string()> patchDescriptionLookup;
    std::function<bool(const std::string&)> documentOpener;
    GOPopupMenuWithUpDownArrows* gainMenu = nullptr;
    /** The invisible carrier of the part gain's tag, whose changes go up the chain. */
    CControl* gainCarrier = nullptr;
    GOPopupMenuWithUpDownArrows* octaveMenu = nullptr;
    GOTextDisplayOnOff* mlccButton = nullptr;
    bool mlccShown = false;
    /** Carriers of layers B, C and D's octave parameters. */
    std::array<CControl*, 3> octaveCarriers{};
    std::function<std::string()> patchUrlLookup;
    LevelSource levelSource;
    bool marqueeArmed = false;
    bool marqueeAdds = false;
    CPoint marqueeStart;
    std::set<int> marqueeBefore;
    bool valuePushPending = false;
    bool rebuildPending = false;
    bool closing = false;
    bool dragArmed = false;
    bool dragging = false;
    double pressTime = 0.0;
    CPoint lastPoint;
    float lastPatchTrigger = -1.0f;
    std::string lastPatchIdentity;
    /**
        The parameters a learn may take: those the parameter menu lists, once the menu is made (any part
        parameter before). Written once on the editor thread, read on whatever thread changes a parameter.
    */
    std::array<std::atomic<bool>, PartEditorIds::kPartStride> learnable{};
    std::atomic<bool> learnableKnown{false};
    /** The slot a learn completed on, -1 when none, and the parameter it took; guarded by retiredLock. */
    int learnedSlot = -1;
    int learnedId = -1;
};
