#pragma once

#include "engine/part/XjEngineListeners.h"
#include "gui/toolkit/panes/TabbedPane.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

class BrowserDetailsPane;
class SimpleBrowserPane;
class SimpleProjectObjectIndex;
struct SimpleEntryDescriptor;
class CBitmap;
class COnOffButton;
class CustomPane;
class GOKickButton;
class ParameterContextMenu;
class PartEditorCommands;
class XjString;
class GOHorizSlider;
class GOHorizSliderWithMeter;
class GOOnOffButton3State;
class GOTextDisplay;
class GOTextDisplayOnOff;
class LayerSoundsourceOverlays;
class PatternEditorPageLink;
class SingleModulationEditorTallPane;
class SynthEngine;
class SynthPartBrowserPane;
class SynthVoicePane;
struct PartPageParameters;
class XjEngine;

/** Told by a part engine that the modulation routing of part-local ids a and b changed (negative: none). */
class PartRoutingListener
{
public:
    virtual ~PartRoutingListener() = default;
    /** May come from any thread: an implementation never waits. */
    virtual void routingChanged(int a, int b) = 0;
};

/**
    The patch libraries whose index lacks the oscillator-type tags, as the part
    editor asks about them when its browser page is first shown in the process.
*/
class PatchIndexTagUpdater
{
public:
    virtual ~PatchIndexTagUpdater() = default;
    /** The names of the writable patch libraries whose index is older than the tags. */
    virtual std::vector<std::string> librariesLackingTags() = 0;
    /** Rebuilds the index of the named library; runs on a pool thread. */
    virtual void rebuildIndex(const std::string& library) = 0;
};

/**
    The editor of one part: a tabbed pane of thirteen pages (Orb, Main, the four
    layers, Effects, Arp, Vel, two blank pages, Browser, Custom) with the tab bar
    and its buttons, the layer strip, the effects pages and the side panel in the
    left column. The side panel shows a blank page, the part browser (by default),
    the four layers' tall modulation editors, or the custom page's side page; the
    Browser page is blank and lets the part browser spread over the page area in
    its full layout (on every other page it keeps to the column). Control changes of
    its pages are routed here before they go up to the top pane; engine values
    come down through setParameterValue; idle does the periodic work.

    Construction builds the Orb, Main and pattern pages and light layer panes (see
    SynthVoicePane). The Effects, Arp, Vel, Browser and Custom pages start as empty
    stand-ins and are built on their first showing, on an idle after the first draw
    (one page to an idle, after the layer pages), or when getBuiltPage asks for them;
    they then read the part's present values.

    Modulation routing notices may arrive from engine threads: they are queued
    without waiting and turned into modulation markers on the next idle. Jobs
    the pane starts on the thread pool hold only a shared state block, never the
    pane: a job that ends after the pane is gone touches nothing of it.

    User-interface thread only, except routingChanged. The pane owns its pages
    and controls.
*/
class SynthEnginePane : public XjEngineParamListener,
                        public TabbedPaneWithRadioBar,
                        public TabbedPaneCallbackHandler,
                        public PartRoutingListener
{
public:
    /** The root's pages. */
    enum Page
    {
        kOrbPage = 0,
        kMainPage = 1,
        kLayerAPage = 2,
        kEffectsPage = 6,
        kArpPage = 7,
        kVelPage = 8,
        kNoPatternPage = 9,
        kNoKeyPage = 10,
        kBrowserPage = 11,
        kCustomPage = 12,
        kPageCount = 13
    };
    /** The effects pages: the aux rack, the four layer racks, the common rack. */
    enum EffectsPage
    {
        kAuxRackPage = 0,
        kCommonRackPage = 5,
        kEffectsPageCount = 6
    };
    /** The side panel's pages. */
    enum SidePage
    {
        kSideBlank = 0,
        kSideBrowser = 1,
        kSideModulation = 2,
        kSideCustom = 3,
        kSidePageCount = 4
    };
    /** Link groups of the top pane's registry. */
    static constexpr int kPagesLinkGroup = 1411;
    static constexpr int kEffectsLinkGroup = 444;
    static constexpr int kTabBarPositions = 8;
    /** Tab-bar buttons 68 pixels apart; strip groups 190 apart. */
    static constexpr int kTabButtonSpacing = 68;
    static constexpr int kStripSpacing = 190;
    /** Modulation notices held by the pending list before an idle takes them. */
    static constexpr int kPendingListSize = 12;
    /** Words of the bit set of part-local ids whose notices found the lock taken. */
    /** The pool key of the pane's jobs (no other key drains remove them). */
    static constexpr uint64_t kJobKey = 0x50454a42;
    static constexpr int kDeferredWords = (2936 + 63) / 64;

    /**
        partIndex: 0..7; engine: the part engine (not owned; may be null in tests); parent: the top
        pane; links: the top pane's link registry (may be null).
    */
    SynthEnginePane(int partIndex, XjEngine* engine, GOControlListener* parent, TabbedPaneSyncManager* links);
    ~SynthEnginePane() override;

    //==============================================================================
    /** The editor window's wide and narrow widths and its height. */
    virtual int getWideWidth() const = 0;
    virtual int getNarrowWidth() const = 0;
    virtual int getHeight() const = 0;
    /**
        Asks the panes above for the wide window form (the resize signal with the wide width and the
        height); the top pane does nothing while the window shows it already.
    */
    void askForWideForm();

    /**
        Nothing to do: engine values reach the pane through setParameterValue. The pane does not register
        with the engine, whose threads could otherwise still be calling it while it is deleted.
    */
    void parameterChanged(int, float, XjEngine*, int) override {}
    // PartRoutingListener
    void routingChanged(int a, int b) override;

    //==============================================================================
    /** Routes a control change of the editor (see the cpp), then passes it up. */
    void valueChanged(CDrawContext* context, CControl* control) override;
    /** A code of 2 or less selects the first layer page and then the start page. */
    void broadcast(int code) override;
    /** Shows an engine value; some ids also refresh what depends on them. */
    void setParameterValue(int tag, float value) override;
    /** The periodic work: effects state, modulation markers, background job state; 1. */
    int idle() override;
    /** Passed up the chain, except while the pane is destroyed: the panes above may already be gone then. */
    void removeAnimatedControl(CControl* control) override;
    /** A tabbed pane of the editor shows a new page. */
    /** Builds the Browser page's browser once the patch index is there, and a layer page on its first showing. */
    void tabRequested(int index, TabbedPane* pane) override;
    void tabSelected(int index, TabbedPane* pane) override;

    /**
        Page index, built first when it waits (see the class note); what getPage gives for a page that waits
        is its empty stand-in. For the Browser page (blank itself) this is the part browser of the side panel
        once the patch index is there.
    */
    GOPane* getBuiltPage(int index);
    /** Whether page index is an empty stand-in still waiting to be built. */
    bool isPageWaiting(int index) const;
    /** Builds every page that waits (the layer pages included). */
    void buildAllPages();
    /** Layer l's page (0 to 3), built first when it waits; null when the editor has no such layer page. */
    SynthVoicePane* getBuiltLayerPage(int l);
    /**
        The parameter menu description (see ParameterMenuDescription), made from this editor's own pages
        when no part editor of the process made it yet.
    */
    std::string getParameterMenuDescription();
    /**
        The parameter tags of the Arp page in the order its controls were made (the editor's tag index
        sorts the page's own list once it is built); empty while the page waits.
    */
    const std::vector<int>& getArpPageTagsAsMade() const { return arpTagsAsMade; }
    /** The lists of the pages made with the editor, taken when it was made (see ParameterMenuDescription). */
    const PartPageParameters& getMadePageLists() const { return *madePageLists; }

    /** Shows the page the preference "General"/"NimbraStartupPage_v2" names. */
    void chooseStartPage();
    /** Remembers the shown page (and shows the custom page). */
    void showCustomPage();
    /**
        The custom-page button near the top left of the left column: shows the Custom page with its side page
        (the inspector). Shown unless the Browser or Custom page shows or the current layer pane its browser or
        blank page; null when the part has no custom page.
    */
    GOKickButton* getCustomPageButton() const { return customButton; }
    /** Shows the part's current patch (name, library, size, picture, description) on the Main page. */
    void showPatchPicture();
    /**
        Shows the part browser's details pane with the part's current patch over the page shown, 6 pixels
        right of and 150 below the editor's origin; nothing when the part has no patch browser.
    */
    void showPatchDetails();
    /** A browser's details pane while the editor shows it over a page (null otherwise). */
    BrowserDetailsPane* getLentPatchDetails() const { return lentDetails; }
    /** Lights the Main page lamp unless the part plays plainly (normal time scale, no glide, no solo). */
    void updateMainPageLamp();
    /** Whether any of the part's 24 effect units has a type and is on. */
    bool anyEffectUnitActive() const;

    /**
        Runs work on the thread pool's sub-pool 0 at priority 2; the busy indicator shows until it ends.
        work must not refer to the pane. False when it could not be queued.
    */
    bool startBackgroundJob(std::function<void()> work);
    //==============================================================================
    // The part editor's side of the parameter menu's modulation entries (part-local ids)
    /** Whether localId is a modulation target, and the number of routes that reach it. */
    void modulationState(int localId, bool& isTarget, int& routeCount) const;
    /** The name of the source of the route-th route that reaches localId. */
    void modulationSourceName(int localId, int route, XjString& name) const;
    /** Routes a source (0 LFO .. 10 Orb, 11.. controllers, 10000 + n source n) to localId; false when none was free. */
    bool addModulation(int localId, int sourceCode);
    /** Takes every route to localId away. */
    void removeModulations(int localId);
    /** Shows the route-th route that reaches localId (see selectModulationRow); nothing when there is none. */
    void showModulationRoute(int localId, int route);
    /**
        Shows modulation row (0..47): every layer's tall editor that shows the row's routing, and always the
        current layer's, selects it; then the side panel shows the current layer's tall editor, and every
        layer's matrix page marks the row.
    */
    void selectModulationRow(int row);

    //==============================================================================
    // The side panel
    TabbedPane* getSidePanel() const { return sidePanel; }
    /** The side panel's page shown (a SidePage). */
    int getSidePage() const;
    /** Shows side panel page (a SidePage). */
    void showSidePage(int page);
    /** The side panel follows the shown page: blank while a layer page shows its soundsource browser, else the part browser. */
    void sidePanelFollowsShownPage();
    /** The side panel's tall-editor pages (one per layer). */
    TabbedPane* getTallEditorPages() const { return tallPages; }
    /** Layer l's tall modulation editor (0..3), made first when it waits; null for no layer. */
    SingleModulationEditorTallPane* getTallEditor(int l);
    /** The tall editors' close button: the side panel then shows the part browser. */
    GOTextDisplayOnOff* getTallEditorCloseButton() const { return tallClose; }
    /** Shows the custom page's side page (its inspector) in the side panel; nothing while the page waits. */
    void showCustomSidePage();
    /** The part browser in the side panel: null until the patch index is there. */
    SynthPartBrowserPane* getPartBrowser();
    /** Makes menu (not owned; null: none) the right-click menu of every parameter control of the pane. */
    void setParameterMenu(ParameterContextMenu* menu);

    /**
        Saves the part's patch. quick overwrites the patch's own file after "Overwrite current Patch?"
        when it is a named user file of the data folder; otherwise (and without quick) the browser's save.
    */
    void savePatch(bool quick);
    /**
        The part's patch takes name: its title and the name it is saved under. An empty name changes nothing; a
        name that cannot be a file name is refused with a notice. true when renamed.
    */
    bool renamePatch(const char* name);

    /** The part's commands: audio import from the chooser and from drops on the layers. */
    PartEditorCommands& getCommands() const { return *commands; }

    /** Where the Custom page's level meter reads the part's output levels (given to it when it is built). */
    void setCustomLevelSource(std::function<bool(float& left, float& right)> source);

    /** The libraries the browser page asks about (not owned; null: nothing is asked). */
    void setPatchIndexTagUpdater(PatchIndexTagUpdater* updater) { tagUpdater = updater; }

    //==============================================================================
    int getPartIndex() const { return partIndex; }
    int getPartBase() const { return partBase; }
    XjEngine* getEngine() const { return engine; }
    int getCurrentLayer() const { return currentLayer; }
    int getRememberedPage() const { return rememberedPage; }
    int getSoloedLayer() const { return soloedLayer; }
    /** Tab-bar button of position i (0..7); position 1 is the Main page lamp. */
    CControl* getTabBarButton(int i) const;
    COnOffButton* getStripButton(int layer) const;
    COnOffButton* getLinkButton(int layer) const;
    GOHorizSliderWithMeter* getLevelSlider(int layer) const;
    /** The send slider of effects page i (the Effects page is built first when it waits). */
    GOHorizSlider* getSendSlider(int i) const;
    /** The Effects page's rack pages (built first when they wait). */
    TabbedPaneWithRadioBar* getEffectsPages() const;
    GOToggledPane* getLayerStrip() const { return layerStrip; }
    /**
        Shows layer's soundsource overlay on radio position (0..2; -1 keeps its position), in front of the
        details of the soundsource the layer plays, which its browser lends at (273, 234); nothing for no layer.
    */
    void selectLayerSource(int layer, int position);
    /**
        Shows layer's page with its soundsource browser open (the layer switched on); the browser's back button
        then returns to returnPage (a page of the editor), or to the layer's Edit page when it is -1.
    */
    void openLayerBrowser(int layer, int returnPage);
    /** Where the layer browsers' back button returns: a page of the editor, or -1 (the layer's Edit page). */
    int getLayerBrowserReturnPage() const { return layerBrowserReturn; }
    LayerSoundsourceOverlays* getSoundsourceOverlays() const { return soundsourceOverlays.get(); }
    /** The way between the Arp and pattern pages (the Arp page is built first when it waits). */
    PatternEditorPageLink* getPatternLink() const;
    GOTextDisplay* getBusyIndicator() const { return busyIndicator; }
    /** Whether the controls of the tag show a modulation marker. */
    bool hasModulationMarker(int tag) const { return markedTags.count(tag) != 0; }
    /** Whether the tab bar (radio bar and tab-bar buttons) is shown. */
    bool isTabBarShown() const;

protected:
    /** The modifier keys held with the current mouse event (bits 0x10 to 0x80). */
    virtual int getModifiers() const;
    /** Whether a modulation route of the part targets part-local id. */
    virtual bool routesTarget(int localId) const;
    /** Shows or removes the modulation marker of the controls of tag. */
    virtual void setModulationMarker(int tag, bool on);

    /** Guards the pending list of modulation notices. */
    std::mutex pendingLock;

private:
    struct JobState;

    void buildTabBar();
    void buildLayerStrip();
    void buildEffectsPages();
    GOPane* makePlaceholder(const char* title);
    /** Builds layer l's page if it waits (see SynthVoicePane::build); whether it did. */
    bool buildLayerPage(int l);
    /** Builds page index if it waits: makes it, puts it in its stand-in's place, gives it the part's values. */
    bool buildPage(int index);
    /** The page index's content, made now. */
    GOPane* makePage(int index);
    /** Gives a page built after the pane what the pane's pages met when it was made: its broadcast and the values. */
    void settleBuiltPage(GOPane& page);
    /** Builds the Browser page's patch browser when the patch index is there; whether it did. */
    bool buildBrowserPage();
    /** Shows the page of the layer whose id localId is (the Main page for a part id). */
    void showPageOfTarget(int localId);
    /** Builds the side panel: its blank page, the part browser's place, the tall-editor pages and the custom side page. */
    void buildSidePanel();
    /** The part browser keeps to the left column on every page but the Browser page. */
    void placePartBrowser();
    /** Gives the send controls of the rack pages the parameter menu (or none). */
    void attachSendMenu();

    /** Hands the change up the chain of panes. */
    void passUp(CControl* control);
    /** Sets the control to value and hands the change up. */
    void setAndPassUp(CControl* control, float value);
    /**
        The custom page's thinning button and its lock: the button sets the four layers' thinning (switched
        off, it also releases the lock and its patch-lock flag); the lock, switched on over an unlit button,
        clears the flag and switches thinning on. false for any other control.
    */
    bool routeCustomThinning(CControl* control);
    /** The custom page's Glide switch: handed to the Main page's all-layers glide button. */
    bool routeCustomGlide(CControl* control);
    int layerOfButton(const CControl* control) const;
    int layerOfLinkButton(const CControl* control) const;
    /** Steps the layer's soundsource when control is a Main page soundsource arrow; whether it is one. */
    bool stepMainPageSoundsource(CControl* control);
    /**
        The other soundsource controls of the Main page's layer rows and the layer pages: a row's picture or
        name opens the layer's browser, its mode button the layer's overlay; a layer browser's back button
        returns where the browser was opened from. Whether control was one of them.
    */
    bool routeLayerSourceControl(CControl* control);
    /**
        A page button j of layer l's tall editor: the layer's envelope group and Env page show envelope j and
        the editor shows the layer's Env page. Whether control was one.
    */
    bool routeTallPageButton(CControl* control);
    /** The LFO preset menus of the built layers' groups and of the tall editors show each other's choices. */
    void linkLfoPresetMenus();
    /**
        An engine value of a tag that a tall editor shows: its layer's page and oscillator group are redrawn
        and the panes take the value once more; when the tag is a tall editor's source and the value names
        an LFO or a layer envelope, the layer's LFO or envelope group shows it. True for a source tag.
    */
    bool followTallEditors(int tag, float value);
    /** The layer on/off rule; true when the change was handled and must not be passed on. */
    bool routeLayerButton(int layer, CControl* control);
    void routeLinkButton(int layer, CControl* control);
    void soloLayer(int layer);
    void endSolo(bool notify);
    void refreshEffectsState();
    void drainModulationNotices();
    /** Reports routes whose targets changed since the last look at the part's matrix. */
    void pollRoutes();
    /** Shows or hides the tab bar, the layer strip and the custom-page button for the shown page. */
    void updateBars();
    /** The Custom page once built as the custom control page, else null. */
    CustomPane* builtCustomPane() const;
    /**
        The custom page's patch name: its arrows load the previous or next patch of the part browser's list, its
        name opens the browser, or with a modifier key held the name editor, whose result renames the patch.
        False when control is none of them.
    */
    bool routeCustomPatchName(CControl* control);
    /** Whether the part's patch opens on its Custom page (see CustomPageStart). */
    bool patchBringsCustomPage() const;
    /** The custom-page button shows "PopupCustomPaneButton.png" of the patch's skin, else its drawn image. */
    void updateCustomButtonImage();
    /** Shows the remembered page again, and the current layer pane's remembered sub-page. */
    void showRememberedPage();
    void askForIndexTags();
    /**
        Shows browser's details pane with entry over the page shown, at (x, y) of the editor: the browser lends
        it to the editor (a pane lent before by another browser goes back first).
    */
    void lendDetails(SimpleBrowserPane& browser, int x, int y, const SimpleEntryDescriptor& entry,
                     SimpleProjectObjectIndex* index);
    /** Hides the details pane lent to the editor and gives it back to its browser, at its own place. */
    void returnLentDetails();
    float parameter(int localId) const;

    int partIndex;
    int partBase;
    XjEngine* engine;
    SynthEngine* synth;
    TabbedPaneSyncManager* links;

    std::array<GOPane*, kPageCount> pages{};
    TabbedPane* sidePanel = nullptr;
    std::array<GOPane*, kSidePageCount> sidePages{};
    TabbedPane* tallPages = nullptr;
    std::array<SingleModulationEditorTallPane*, 4> tallEditors{};
    SynthPartBrowserPane* partBrowser = nullptr;
    GOTextDisplayOnOff* tallClose = nullptr;
    /** The pages still standing in for their content. */
    std::array<bool, kPageCount> waiting{};
    /** Whether the Custom page is the custom control page (decided at construction, as when built at once). */
    bool customControls = false;
    std::function<bool(float&, float&)> customLevelSource;
    ParameterContextMenu* parameterMenu = nullptr;
    TabbedPaneWithRadioBar* effectsPages = nullptr;
    std::array<GOPane*, kEffectsPageCount> rackPages{};
    std::array<GOHorizSlider*, kEffectsPageCount> sendSliders{};
    std::array<COnOffButton*, 4> sendOnButtons{};
    std::array<CControl*, kTabBarPositions> tabButtons{};
    GOToggledPane* layerStrip = nullptr;
    std::array<COnOffButton*, 4> stripButtons{};
    std::array<COnOffButton*, 4> linkButtons{};
    std::array<GOHorizSliderWithMeter*, 4> levelSliders{};
    std::array<GOTextDisplay*, 4> stripLabels{};
    std::vector<GOTextDisplay*> captions;
    GOTextDisplay* busyIndicator = nullptr;
    GOKickButton* customButton = nullptr;
    /** The custom-page button's drawn image, shown while the patch's skin has none. */
    CBitmap* customButtonArt = nullptr;
    std::vector<CBitmap*> bitmaps;

    int currentLayer = 0;
    int rememberedPage = 2;
    int rememberedLayerPage = 0;
    int soloedLayer = -1;
    int layerBrowserReturn = -1;
    unsigned soloSet = 0;
    bool effectsRefresh = false;
    bool firstIdle = true;
    std::vector<int> arpTagsAsMade;
    std::unique_ptr<PartPageParameters> madePageLists;
    /** While the start page is chosen, a layer page passed on the way is not built. */
    bool layerBuildHeld = false;
    bool destroying = false;

    /** Notices taken while the lock was free, and the ids of notices that found it taken. */
    std::vector<int> pendingList;
    std::array<std::atomic<uint64_t>, kDeferredWords> deferredIds{};
    std::array<int, 48> routeTargets{};
    std::set<int> markedTags;

    std::shared_ptr<JobState> jobState;
    std::unique_ptr<PartEditorCommands> commands;
    std::unique_ptr<LayerSoundsourceOverlays> soundsourceOverlays;
    /** The arpeggiator page's way to the pattern page and back. */
    std::unique_ptr<PatternEditorPageLink> patternLink;
    PatchIndexTagUpdater* tagUpdater = nullptr;
    /** The part browser's details pane while the editor shows it, the browser it belongs to and its place there. */
    BrowserDetailsPane* lentDetails = nullptr;
    GOPane* detailsOwner = nullptr;
    int lentMoveX = 0, lentMoveY = 0;
};

/** The product's part editor: the window sizes it switches between. */
class KestrinEnginePane : public SynthEnginePane
{
public:
    KestrinEnginePane(int partIndex, XjEngine* engine, GOControlListener* parent,
                      TabbedPaneSyncManager* links = nullptr)
        : SynthEnginePane(partIndex, engine, parent, links)
    {
    }
    int getWideWidth() const override { return 1160; }
    int getNarrowWidth() const override { return 890; }
    int getHeight() const override { return 670; }
};
