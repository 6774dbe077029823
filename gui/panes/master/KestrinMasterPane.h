#pragma once

#include "gui/panes/common/BrowserHost.h"
#include "gui/panes/master/MasterPaneRules.h"
#include "gui/toolkit/menus/GOPopupMenu.h"
#include "gui/toolkit/core/GOPane.h"
#include "gui/toolkit/frame/PopupCoverListener.h"
#include "gui/toolkit/panes/TabbedPane.h"

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class EightPartMixerPane;
class InputMapperPane;
class GOHorizMeter;
class GOHorizSliderWithStereoMeter;
class StandInPicture;
class CBitmap;
class COnOffButton;
class CTextLabel;
class GOFrame;
class ParameterContextMenu;
class PartEditorMenuServices;
class GOHierMenu;
class GOProgressBarControl;
class GOKickButton;
class GOKickButtonInvisible;
class GOTextDisplay;
class HardwareProfileMenu;
class KestrinMultiBrowserPane;
class MainMenuCommands;
class MasterInfoPages;
class MasterModeLamp;
class MasterLearnLinks;
class MasterBrowserOwner;
class MasterEngineAccess;
class MasterTabBar;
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
    It holds the tab area with the eight part pages and the other pages (each
    made on its tab's first selection through the page factory), the tab bar
    with the part lamps, the multi name, the main menu with its commands, the
    header pane (the status display and the width toggle), the master gain
    slider with its output meter and the progress bar. Engine values enter through setParameterValue,
    part values only reaching their part's page; the idle picks up the engines'
    messages, meters and note lamps.

    User-interface thread only. The pane owns its controls, its header pane and its pages.
*/
class KestrinMasterPane : public GOPane,
                          public PopupCoverListener,
                          public BrowserHost,
                          private TabbedPaneCallbackHandler,
                          private GOMouseClickCallback
{
public:
    /**
        Makes the page of a tab (MasterPaneTab) on its first selection: the part editor of parts 1 to 8 (tabs
        0 to 7; tagBase is the part's first parameter id) and the other pages. Null makes an empty page.
    */
    using PageFactory = std::function<GOPane* (int tab, int tagBase, KestrinMasterPane& owner)>;
    /** Sets the process-wide page factory (an empty function: empty pages). */
    static void setPageFactory (PageFactory factory);

    /** Where the tab area's pages lie. */
    static constexpr int kPagesTop = 40;
    /** The tab bar, the multi name display and the main menu button. */
    static constexpr int kTabStripLeft = 284, kTabStripTop = 6, kTabStripRight = 988, kTabStripBottom = 42;
    static constexpr int kTabBarX = 290, kTabBarY = 14;
    static constexpr int kMultiNameX = 700, kMultiNameY = 14, kMultiNameWidth = 144;
    /** The previous and next multi arrows right of the multi name, one above the other. */
    static constexpr int kMultiArrowX = kMultiNameX + kMultiNameWidth + 2, kMultiArrowWidth = 16, kMultiArrowHeight = 10;
    /** The main menu button, then the hardware profile menu beside it, both before the master gain. */
    static constexpr int kMenuX = 866, kMenuY = 16, kMenuRight = 906;
    static constexpr int kProfileMenuX = 910, kProfileMenuRight = kTabStripRight - 2;
    /** The "Sync Tabbed Panes" setting, and the master engine's notice that a multi file was loaded. */
    static constexpr int kSyncTabbedPanesId = 275;
    static constexpr int kMultiLoadedId = 294;
    /** Master parameters that step the browser of the shown page: its entry (ObjectStep), its filters 0-4. */
    static constexpr int kObjectStepId = 266;
    static constexpr int kFirstFilterStepId = 267;
    static constexpr int kFilterStepCount = 5;
    /** The input mapper's mode ("Live Mode"), and the live switches after which the mode lamp reads it again. */
    static constexpr int kMapModeId = 5;
    static constexpr int kFirstLiveSwitchId = 1, kLastLiveSwitchId = 3;
    /** How long a multi step waits for the rows of a multi browser that was never shown. */
    static constexpr int kStepQueryWaitMs = 2000;
    /** Ticks the progress bar stays after "Complete". */
    static constexpr int kProgressLingerTicks = 40;
    /** The standalone program's hand-off file in the maker's local folder. */
    static constexpr const char* kHandOffFile = "hcy_temp_path.txt";

    /** Content widths of the full and the compact layout. */
    static constexpr int kFullWidth = 1160;
    static constexpr int kCompactWidth = 890;
    static constexpr int kContentHeight = 670;
    /**
        Where the header pane (the status line, then the width toggle) sits in the full and in the compact
        layout. Compact, it stays in the tab strip with the toggle at the window's left edge, left of the
        part tabs as in the full layout; the status line belongs to the left column and goes out of the window
        with it, so nothing of the header lies over the pages.
    */
    static constexpr int kHeaderFullX = 74, kHeaderFullY = 12;
    /** The width toggle's left edge in the header, right of the status line (and of a compact browser's lock). */
    static constexpr int kHeaderToggleX = 189;
    static constexpr int kHeaderCompactX = kFullWidth - kCompactWidth - kHeaderToggleX, kHeaderCompactY = kHeaderFullY;
    /** The engine's master gain, the parameter of the master gain slider. */
    static constexpr int kMasterGainTag = 115;
    /** The master gain slider in the header, right of the main menu: its place and its handle's travel. */
    static constexpr int kGainX = 992, kGainY = 20, kGainTravel = 127;
    /** The images of the gain slider's handle and track, and of the width toggle. */
    static constexpr int kGainHandleImage = 6215;
    static constexpr int kGainTrackImage = 2047;
    static constexpr int kWidthToggleImage = 6390;
    /** Display ticks a value hint stays after its last change. */
    static constexpr int kHintTicks = 50;

    /** editor: the listener at the top; background: the window's background (a reference is held). */
    KestrinMasterPane (GOControlListener* editor, XjEngine* engine, CBitmap* background, GOFrame* frame);
    ~KestrinMasterPane() override;

    /** The selected part tab and that part's layer (0 here); -1 and -1 while no part tab is selected. */
    void getCurrentPartAndLayer (int& part, int& layer) const;

    /** The master engine's services for the idle and the menu commands (not owned; null: none). */
    void setEngineAccess (MasterEngineAccess* access);
    MasterEngineAccess* getEngineAccess() const { return access; }
    /**
        The checks of a newly built top pane, once it has its engine services: the HOARD folder (located on
        request, "HOARD folder is not writable." when it cannot be written) and the default multi's upgrade.
    */
    void runStartupChecks();
    /** The owner of the browsers (their parts and the MIDI learns of their entries). */
    MasterBrowserOwner* getBrowserOwner() const { return browserOwner.get(); }
    SiblingSimpleBrowserListener* getBrowserListener() const override;

    /** Selects a tab (MasterPaneTab); a part tab builds its part pane first. */
    void selectTab (int tab);
    int getCurrentTab() const;
    TabbedPane* getTabs() const { return tabs; }
    /** The registry of tabbed panes that follow each other while "Sync Tabbed Panes" is on. */
    TabbedPaneSyncManager& getSyncManager() { return syncManager; }
    MasterTabBar* getTabBar() const { return tabBar; }
    /** The part pane of part (0..7), null until its tab was first needed. */
    GOPane* getPartPane (int part) const;
    /**
        The parameter context menu, the frame's default right-click menu of every control bound to a parameter,
        and its services; null until the engine access is known.
    */
    ParameterContextMenu* getParameterMenu() const { return parameterMenu.get(); }
    PartEditorMenuServices* getMenuServices() const { return menuServices.get(); }
    /** The GUI-link commands and the learn report, and the hardware-profile menu; null without the engine's learn services. */
    MasterLearnLinks* getLearnLinks() const { return learnLinks.get(); }
    /** The picture and information pages (tabs 11 and 12) and the clicks between them. */
    MasterInfoPages* getInfoPages() const { return infoPages.get(); }
    HardwareProfileMenu* getProfileMenu() const { return profileMenu.get(); }
    /** Builds the part pane of part when it has none yet; selectNow also selects its tab. */
    void createPartPane (int part, bool selectNow);
    /** How many part panes were built (each at most once). */
    int getPartPanesBuilt() const { return partPanesBuilt; }

    /** Engine values: part ids go to their part pane (nowhere while it is not built), the rest to every page. */
    void setParameterValue (int id, float value) override;
    /**
        Pushes a part's values into its controls: all of its ids (all but the first six without full), or with a
        slice counter one slice of MasterPaneRules::kSliceSize ids, the counter then naming the next slice or
        -1 after the last. A load in progress on the part (its state lock taken) defers a slice to the next call.
    */
    void updatePartControls (int part, bool full, int stride, int* sliceCounter);
    /** Shows text for parameter id in the value display, with the parameter's link state appended. */
    void showParameterText (int id, const char* text, bool show);

    /** The main menu button and its commands. */
    GOHierMenu* getMainMenu() const { return mainMenu; }
    MainMenuCommands* getCommands() const { return commands.get(); }
    /** The command of the chosen entry of the main menu; runs it and asks the editor for its refresh. */
    void runMenuCommand (int command);
    GOTextDisplay* getMultiNameDisplay() const { return multiName; }
    /** The press area over the multi name that opens the multi browser page. */
    GOKickButtonInvisible* getMultiNameButton() const { return multiNameButton; }
    /** The previous and next multi arrows of the header. */
    GOKickButton* getMultiArrow (bool next) const { return next ? nextMultiArrow : previousMultiArrow; }
    /** Unless the browsers' step lock is set, the multi browser loads its previous or next multi. */
    void stepMulti (bool forward);
    /**
        Shows the browser of part (its patch browser, or for a layer 0-3 that layer's soundsource browser):
        the part's tab, its Browser page (the patch browser in its full layout) or the layer's page with
        its browser sub-page.
    */
    void showPartBrowser (int part, int layer) override;
    /** Re-reads the multi's name into the header. */
    void refreshMultiName();
    /** Whether part's activity lamp is lit. */
    bool isPartLampLit (int part) const;
    GOProgressBarControl* getProgressBar() const { return progressBar; }
    bool isProgressShown() const { return progressShown; }
    /** Given the base path that the standalone program hands over (checked); empty function: the multi browser's. */
    std::function<void (const std::string&)> onStandaloneHandOff;
    /**
        The multi browser page's browser, built on first need (and again once the multi index exists when it
        was built before); null while the engine offers no multi services.
    */
    KestrinMultiBrowserPane* getMultiBrowser();
    /** The left column that shows the multi browser on the Multi page and the multi browser page. */
    GOPane* getMultiHolder() const { return multiHolder; }
    /** Set by the editor while it re-reads the pane's controls. */
    void setRefreshing (bool on) { refreshing = on; }
    bool isRefreshing() const { return refreshing; }

    /**
        The width toggle sends the resize signal; a page's resize signal goes the same way unless the window
        shows that width already; everything else goes to the editor.
    */
    void valueChanged (CDrawContext* context, CControl* control) override;
    /** The content width the window shows: kFullWidth, less while the frame hides the left part (compact). */
    int getShownWidth() const;
    /** Moves the header to its place in the full or the compact layout for the tab shown (the editor calls it). */
    void placeHeader (bool compact);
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
    /** Ctrl+Z undoes (asking first), Shift+Z and Ctrl+Y redo; other keys go to the views. */
    int32_t onKeyDown (VstKeyCode& key) override;
    /** Files no page took: share packages are installed, anything else gets the drop notice. */
    bool onDrop (CDragContainer* drag, const CPoint& where) override;
    /** The source of the output meter (not owned; null: the meter rests). */
    void setMeterSource (MasterMeterSource* source) { meterSource = source; }
    /** The master gain slider is drawn after the pages: a popup of a page over it hides it until every such
        popup has closed. */
    void popupCovers (const CView& popup, const CRect& area, bool covers) override;

    /** The "Multi" tab's mixer page, null until that tab was first shown. */
    EightPartMixerPane* getMixer() const { return mixer; }
    InputMapperPane* getInputMapperPane() const { return inputMapper.get(); }
    /** The status display and the width toggle; hidden with the master gain slider on the multi browser,
        picture and information tabs, and while the shown part editor shows a browser. */
    GOPane* getHeaderPane() const { return header; }
    COnOffButton* getWidthToggle() const { return widthToggle; }
    /** The master gain slider over its output meter (tag kMasterGainTag). */
    GOHorizSliderWithStereoMeter* getMasterGain() const { return masterGain; }
    /** The output meter's bar (0 left, 1 right) under the gain slider's handle. */
    GOHorizMeter* getOutputMeter (int bar) const;
    /** The drawn groove under the gain slider while the image archive has no track image; else null. */
    StandInPicture* getGainGroove() const { return gainGroove; }
    CTextLabel* getStatusDisplay() const { return statusDisplay; }
    /** The press area over the status display: a shift-click writes the engine's diagnostics to a data file. */
    GOKickButtonInvisible* getStatusButton() const { return statusButton; }
    /** The press area over the logo that opens the information page; it moves with the shown tab. */
    GOKickButtonInvisible* getLogoButton() const { return logoButton; }
    /** The lamp under the "Multi" tab that shows the input mapper's Live or Stack mode. */
    MasterModeLamp* getModeLamp() const { return modeLamp; }
    /**
        Writes the master engine's diagnostics to a new "Data_<n>.txt" in the maker's shared data folder (an
        existing file is never replaced) and says where; a failure is reported as a notice.
    */
    void writeDataFile();
    XjEngine* getEngine() const { return engine; }
    GOFrame* getGOFrame() const { return goFrame; }

private:
    /** Builds the parameter menu once the engine access is known and makes it the frame's default menu. */
    void buildParameterMenu();
    /** Part p's editor on the engine's part p, with the parameter menu on its controls; null without an engine. */
    GOPane* createPartEditor (int part);
    /** The "System" tab's settings page over the master engine, with the multi's present settings. */
    void createMultiPages();
    void createSettingsPage();
    /** Before the main menu opens (phase 0) its entries follow the selected part and the magnification. */
    void mouseClicked (CControl* control, int detail, int phase, const CPoint& where) override;
    void tabSelected (int index, TabbedPane* pane) override;
    void tabRequested (int index, TabbedPane* pane) override;
    void buildTabs();
    /** Puts page at tab in place of its blank page (deleted). */
    void replacePage (int tab, GOPane* page);
    void buildMenuAndHeader();
    void handleMasterMessages();
    void handleProgress (const char* text);
    void handleHandOff (float value);
    void showHint (const char* text);
    void alert (const char* title, const char* text);
    void sendSignal (int tag);

    XjEngine* engine;
    MasterEngineAccess* access = nullptr;
    /** Outlives the pages: their browsers leave it when they go. */
    std::unique_ptr<MasterBrowserOwner> browserOwner;
    TabbedPane* tabs = nullptr;
    TabbedPaneSyncManager syncManager;
    MasterTabBar* tabBar = nullptr;
    GOHierMenu* mainMenu = nullptr;
    std::unique_ptr<MainMenuCommands> commands;
    GOTextDisplay* multiName = nullptr;
    GOKickButtonInvisible* multiNameButton = nullptr;
    GOKickButton* previousMultiArrow = nullptr;
    GOKickButton* nextMultiArrow = nullptr;
    std::array<GOPane*, 8> partPanes{};
    /** The parameter context menu of every part editor, and what it asks of the part editors. */
    std::unique_ptr<PartEditorMenuServices> menuServices;
    std::unique_ptr<ParameterContextMenu> parameterMenu;
    std::unique_ptr<MasterLearnLinks> learnLinks;
    std::unique_ptr<MasterInfoPages> infoPages;
    /** Whether a browser is on screen: a part's Browser page, or a layer's soundsource browser. */
    bool isBrowserShown() const;
    /** A part editor's browser came or went: the header with the master gain slider hides while it shows. */
    void browserOpened (bool open);
    std::unique_ptr<HardwareProfileMenu> profileMenu;
    GOPane* progressPane = nullptr;
    GOProgressBarControl* progressBar = nullptr;
    bool progressShown = false;
    int progressCountdown = -1;
    int partPanesBuilt = 0;
    CBitmap* windowBackground;
    GOFrame* goFrame;
    GOPane* header = nullptr;
    EightPartMixerPane* mixer = nullptr;
    KestrinMultiBrowserPane* multiBrowser = nullptr;
    /** The left column that holds the multi browser: shown on the Multi page and the multi browser page. */
    GOPane* multiHolder = nullptr;
    /** Shows or hides the multi browser's column; the browser hears of a change as a page does. */
    void showMultiHolder (bool shown);
    /** The input mapper's Live and Stack pages of the "Multi" tab, built with the mixer. */
    std::unique_ptr<InputMapperPane> inputMapper;
    COnOffButton* widthToggle = nullptr;
    GOHorizSliderWithStereoMeter* masterGain = nullptr;
    StandInPicture* gainGroove = nullptr;
    MasterMeterSource* meterSource = nullptr;
    /** The shown popups that cover the master gain slider (compared only, never used). */
    std::vector<const CView*> gainCovers;
    void buildMasterGain();
    /** The master gain slider shows with the header while no popup covers it. */
    void showMasterGain();
    /** Shows or hides the header with the master gain slider. */
    void showHeader (bool shown);
    /** Set while the width toggle selects the shown tab again. */
    bool reselecting = false;
    /** Whether the header has its compact place. */
    bool compactHeader = false;
    /** Moves the header to the place of the layout shown. */
    void moveHeader();
    CTextLabel* statusDisplay = nullptr;
    GOKickButtonInvisible* statusButton = nullptr;
    GOKickButtonInvisible* logoButton = nullptr;
    MasterModeLamp* modeLamp = nullptr;
    /** Places the logo button for tab (-1: where it is built). */
    void placeLogoButton (int tab);
    bool refreshing = false;
    /** Per step parameter (ObjectStep, then the filters): the last value taken (-1: none) and the direction. */
    std::array<float, 1 + kFilterStepCount> stepPrevious{-1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f};
    std::array<bool, 1 + kFilterStepCount> stepForward{true, true, true, true, true, true};
    /** Steps the shown page's browser for a step parameter's new value; false for other ids. */
    bool takeBrowserStep (int id, float value);
    /**
        The input mapper's mode reaches the controls tagged with it and the mode lamp; every part's patch browser
        drops its extra filter, and one sorted by least sound match sorts by best match (its reference kept).
    */
    void showMapMode (float mode);
    bool hintKept = false;
    int hintTicksLeft = 0;
};
