#pragma once

#include "control/MidiLearnManager.h"
#include "gui/browser/SimpleBrowserPane.h"
#include "gui/panes/common/BrowserHost.h"

#include <atomic>
#include <functional>
#include <map>
#include <utility>

/**
    The master pane as the owner of the browsers: which part and layer a browser
    serves, and the MIDI learns of browser entries, carried out on the master's
    learn table. The table tells of changes on any thread; the owner only counts
    them, and the browsers pick the count up on their idle.

    Editor thread, except learnAssignmentChanged.
*/
class MasterBrowserOwner : public SiblingSimpleBrowserListener,
                           public BrowserRegistry,
                           private MidiLearnAssignmentListener
{
public:
    /** learnTable finds the master's learn table (null while there is none); status shows a text. */
    MasterBrowserOwner(std::function<MidiLearnManager*()> learnTable, std::function<void(const char*)> status);
    ~MasterBrowserOwner() override;

    /** The browser serves part (-1: the multi) and layer (-1: the patch browser); forget drops it. */
    void registerBrowser(SimpleBrowserPane* pane, int part, int layer) override;
    void forgetBrowser(SimpleBrowserPane* pane) override;
    /**
        The master pane's idle: every registered browser's idle, a hidden one's too, so that it takes the
        answers of its queries and the steps and loads asked from other threads (MIDI, remote control).
        1 when one of them worked.
    */
    int idleBrowsers();

    int getBrowserPart(SimpleBrowserPane* pane, int& layer) override;
    bool findEntryLearn(int part, int layer, const SimpleEntryDescriptor& entry,
                        std::vector<BrowserEntryLearnInfo>& out) override;
    void requestEntryLearn(const SimpleEntryDescriptor& entry, int code, SimpleBrowserPane* pane, int part,
                           int layer) override;
    void collectBrowserLearns(std::vector<BrowserEntryLearnInfo>& out) override;
    int getLearnGeneration() override;
    /** Hands the browsers' share requests to builder (the master pane's package builder). */
    void setShareBuilder(std::function<int(const char*, const char*, int, bool, bool)> builder)
    {
        shareBuilder = std::move(builder);
    }
    int buildShareArchive(const char* project, const char* stagingFolder, int publication, bool silent,
                          bool quickShare) override
    {
        return shareBuilder ? shareBuilder(project, stagingFolder, publication, silent, quickShare) : 0;
    }
    /** Hands the part editors' browser openings to handler (the master pane's header). */
    void setOpenedHandler(std::function<void(bool)> handler) { openedHandler = std::move(handler); }
    void browserOpened(bool open) override
    {
        if (openedHandler) openedHandler(open);
    }
    /**
        A project was renamed or deleted in pane: one browser of each other kind (multi, patch, soundsource;
        the first part's first) repeats the change on its index, and every other registered browser lists
        its entries again.
    */
    void projectActionDone(SimpleBrowserPane* pane, const XjStringList& values, const char* newValue) override;
    /**
        Copies the capture learns among the first eight learns of the soundsource browser of (part, layer)
        to the browsers of the part's other layers, which first lose up to eight capture learns of their own
        (their other learns stay); notice says why nothing was copied (not a layer's browser, no learns).
        True when the browser had learns.
    */
    bool copyLearnsToOtherLayers(int part, int layer, XjString& notice);

    /** Master parameters the browsers follow: "BrowserSteppers" and "ShareF". */
    static constexpr int kBrowserSteppersId = 299;
    static constexpr int kShareFiltersId = 302;
    /** Where the owner reads master parameter values (unset: every value 0). */
    void setParameterSource(std::function<float(int)> read) { parameter = std::move(read); }
    /** The browsers share their filters: "ShareF" is on. */
    bool filtersShared() const;
    /** The arrow keys step through a compact browser: "BrowserSteppers" is on. */
    bool browserSteppersShown() const;
    bool allowsCompactKeys() override { return browserSteppersShown(); }
    /**
        While the filters are shared (or with all), the other patch browsers of the parts (for a patch browser)
        or the other layers' soundsource browsers (for a soundsource browser) take pane's filters, rows and
        search text; the multi browser and unregistered browsers hand nothing over.
    */
    void queryChanged(SimpleBrowserPane* pane, bool all) override;
    /** The part and layer of the browser after (part, layer) among partCount parts; part -1 for none. */
    static std::pair<int, int> nextBrowserPlace(int part, int layer, int partCount);
    /** Shows the browser of a part (layer -1: its patch browser) on screen (the master pane). */
    void setBrowserShower(std::function<void(int, int)> show, std::function<int()> partCount)
    {
        shower = std::move(show);
        parts = std::move(partCount);
    }
    /** Shows the browser after pane's (nextBrowserPlace); nothing for the multi browser. */
    void nextBrowser(SimpleBrowserPane* pane) override;
    void setStepLock(int lock) override { steppingLocked = lock; }
    int stepLock() override { return steppingLocked; }

private:
    void learnAssignmentChanged(int param, const MidiParamCtrlTableEntry* record, MidiLearnManager& table,
                                int flag) override;
    /** The table, listened to from its first use on. */
    MidiLearnManager* table();
    static BrowserEntryLearnInfo describe(const MidiParamCtrlTableEntry& learn, int hiResCoarseMin,
                                          const LearnEntry* only);

    std::function<MidiLearnManager*()> learnTable;
    std::function<void(const char*)> status;
    std::function<int(const char*, const char*, int, bool, bool)> shareBuilder;
    std::function<void(bool)> openedHandler;
    std::function<float(int)> parameter;
    std::function<void(int, int)> shower;
    std::function<int()> parts;
    int steppingLocked = 0;
    MidiLearnManager* listened = nullptr;
    std::map<SimpleBrowserPane*, std::pair<int, int>> browsers;
    std::atomic<int> generation{0};
};

class KestrinMasterPane;
/** The master pane above listener in the chain of panes; null when there is none. */
KestrinMasterPane* findMasterPane(GOControlListener* listener);
