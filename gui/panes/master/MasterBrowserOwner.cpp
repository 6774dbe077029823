/*
 * Keeps a map from each registered browser to its part and layer, and uses it to drive idling,
 * project changes, shared filters and the step to the next browser. Learn requests go through
 * table(), which fetches the current learn table on each use and moves the listener along when it
 * has changed. Changes to learns raise an atomic counter that the browsers poll, because the
 * table's callback may come on any thread while the map has no lock. A browser has to be
 * registered before its filters or its next-browser step have any effect, and forgotten before it
 * is destroyed.
 */
#include "gui/panes/master/MasterBrowserOwner.h"

#include "content/index/SimpleEntryDescriptor.h"
#include "gui/panes/master/KestrinMasterPane.h"
#include "gui/toolkit/frame/NotificationAlert.h"

#include <set>
#include <vector>

namespace
{
// Upper bound for the search loop in findEntryLearn.
constexpr int kMaxLearnsPerEntry = 999;
constexpr int kCopyLearnsCode = 9988;
/** A copy looks at this many learns of the browser and clears at most this many of each other layer. */
constexpr int kCopiedLearns = 8;
constexpr int kLayersPerPart = 4;

// Builds the key under which a browser entry is looked up in the learn table. Null texts become
// empty ones.
LearnEntry learnEntryOf(const SimpleEntryDescriptor& entry)
{
    LearnEntry out;
    out.name = entry.name.getText() != nullptr ? entry.name.getText() : "";
    out.library = entry.library.getText() != nullptr ? entry.library.getText() : "";
    return out;
}

std::string textOf(const XjString& text)
{
    return text.getText() != nullptr ? text.getText() : "";
}
} // namespace

MasterBrowserOwner::MasterBrowserOwner(std::function<MidiLearnManager*()> learnTableIn,
                                       std::function<void(const char*)> statusIn)
    : learnTable(std::move(learnTableIn)), status(std::move(statusIn))
{
}

// Goes by the remembered table and does not fetch the current one. That table must still exist
// here if one is being listened to.
MasterBrowserOwner::~MasterBrowserOwner()
{
    if (listened != nullptr) listened->removeListener(this);
}

// Every use of the learn table goes through here, so the listener sits on the table in use. On a
// change the old table must still be alive, as the owner takes itself off it first; the counter
// rises because learns read from the old table no longer hold.
MidiLearnManager* MasterBrowserOwner::table()
{
    MidiLearnManager* current = learnTable ? learnTable() : nullptr;
    if (current != listened)
    {
        if (listened != nullptr) listened->removeListener(this);
        listened = current;
        if (listened != nullptr) listened->addListener(this);
        generation.fetch_add(1);
    }
    return current;
}

void MasterBrowserOwner::learnAssignmentChanged(int, const MidiParamCtrlTableEntry*, MidiLearnManager&, int)
{
    generation.fetch_add(1); // may run on any thread: the browsers look on their idle
}

int MasterBrowserOwner::getLearnGeneration()
{
    // Called for its side effect: a table swapped since the last poll raises the counter before it
    // is read.
    table();
    return generation.load();
}

void MasterBrowserOwner::registerBrowser(SimpleBrowserPane* pane, int part, int layer)
{
    // Registering a pane again moves it to the new place.
    browsers[pane] = {part, layer};
}

void MasterBrowserOwner::forgetBrowser(SimpleBrowserPane* pane)
{
    browsers.erase(pane);
}

int MasterBrowserOwner::idleBrowsers()
{
    // A browser's idle may load, and a load may build or drop browsers: each is looked up again first.
    std::vector<SimpleBrowserPane*> panes;
    panes.reserve(browsers.size());
    for (const auto& entry : browsers)
        panes.push_back(entry.first);
    int worked = 0;
    // The combining operator runs idle on each pane that is still registered, even after one has
    // reported work. A browser registered during the loop waits for the next round.
    for (SimpleBrowserPane* pane : panes)
        if (browsers.count(pane) != 0) worked |= pane->idle();
    return worked;
}

int MasterBrowserOwner::getBrowserPart(SimpleBrowserPane* pane, int& layer)
{
    const auto at = browsers.find(pane);
    if (at == browsers.end())
    {
        // An unregistered pane gets the same -1 and -1 as the multi browser, so the result alone
        // does not tell the two apart.
        layer = -1;
        return -1;
    }
    layer = at->second.second;
    return at->second.first;
}

// The long text is narrowed to the entry in only when one is given, but the list of entries names
// every target of the learn: its direct entry and those of its captures.
BrowserEntryLearnInfo MasterBrowserOwner::describe(const MidiParamCtrlTableEntry& learn, int hiResCoarseMin,
                                                   const LearnEntry* only)
{
    BrowserEntryLearnInfo info;
    info.id = learn.param;
    info.kind = learn.kind;
    info.number = learn.controller;
    XjString text;
    learn.describe(text, false, hiResCoarseMin, true, only);
    // Channels are counted from 0 in the table and shown from 1, so channel 0 reads "Ch 1".
    text.appendFormat(" : Ch %d", learn.channel + 1);
    info.longText = textOf(text);
    const auto addEntry = [&](const LearnEntry& entry)
    {
        XjString shortText;
        learn.describe(shortText, true, hiResCoarseMin, true, &entry);
        info.entries.push_back({textOf(entry.name), textOf(entry.library), textOf(shortText)});
    };
    if (learn.entry) addEntry(*learn.entry);
    for (const MidiLearnCapture& capture : learn.captures)
        if (capture.entry) addEntry(*capture.entry);
    return info;
}

bool MasterBrowserOwner::findEntryLearn(int part, int layer, const SimpleEntryDescriptor& entry,
                                        std::vector<BrowserEntryLearnInfo>& out)
{
    out.clear();
    MidiLearnManager* learns = table();
    if (learns == nullptr) return false;
    const int id = BrowserLearnId::of(part, layer);
    const LearnEntry wanted = learnEntryOf(entry);
    MidiParamCtrlTableEntry copy;
    // n asks for the nth match of the same entry, and a negative result ends the search.
    for (int n = 0; n < kMaxLearnsPerEntry && learns->findLearn(id, -1, -1, -1, -1, &wanted, n, &copy) >= 0; ++n)
        out.push_back(describe(copy, -1, &wanted));
    return !out.empty();
}

void MasterBrowserOwner::collectBrowserLearns(std::vector<BrowserEntryLearnInfo>& out)
{
    out.clear();
    MidiLearnManager* learns = table();
    if (learns == nullptr) return;
    MidiParamCtrlTableEntry copy;
    for (int i = 0; learns->getLearnAt(i, copy); ++i)
        if (copy.isEntryTarget()) out.push_back(describe(copy, -1, nullptr));
}

// Carries out a browser's learn command by its code. Codes not listed change no learn.
void MasterBrowserOwner::requestEntryLearn(const SimpleEntryDescriptor& entry, int code, SimpleBrowserPane*, int part,
                                           int layer)
{
    MidiLearnManager* learns = table();
    if (learns == nullptr) return;
    const int id = BrowserLearnId::of(part, layer);
    const LearnEntry target = learnEntryOf(entry);
    XjString touch;
    touch.appendFormat("Touch HW control for %s", target.name.getText());
    switch (code)
    {
    case 0:
        learns->removeLearnsForParam(id, &target);
        break;
    case kLearnNote:
    case kLearnController:
    case kLearnProgramChange:
        // Learning is begun before the target is assigned, so the target goes to the learn just
        // begun.
        learns->beginLearn(false, code);
        learns->assignLearnTarget(id, &target, 0);
        if (status) status(touch.getText());
        break;
    case 240:
        // Differs from the next case in the third argument and in showing the touch prompt.
        learns->startCaptureLearn(id, target.name.getText(), 0, &target);
        if (status) status(touch.getText());
        break;
    case 8765:
        learns->startCaptureLearn(id, target.name.getText(), 1, &target);
        break;
    case kCopyLearnsCode:
    {
        XjString notice;
        copyLearnsToOtherLayers(part, layer, notice);
        if (notice.getLength() > 0) NotificationAlert(nullptr).alert("Notice", notice.getText());
        break;
    }
    default:
        break;
    }
    // Raised after every code, so the browsers read their learns again on their next idle.
    generation.fetch_add(1);
}

bool MasterBrowserOwner::copyLearnsToOtherLayers(int part, int layer, XjString& notice)
{
    // The multi browser has a negative part and a patch browser a negative layer, so both are
    // turned away.
    if (part < 0 || layer < 0 || layer >= kLayersPerPart)
    {
        notice = "Copy learns only works on Soundsource browsers.  This is not a  Soundsource browser.";
        return false;
    }
    MidiLearnManager* learns = table();
    if (learns == nullptr) return false;
    // Of the browser's first eight learns, those with captured values are copied; each other layer
    // first loses up to eight capture learns of its own and keeps its other learns.
    const int source = BrowserLearnId::of(part, layer);
    std::vector<MidiParamCtrlTableEntry> captures;
    MidiParamCtrlTableEntry learn;
    int looked = 0;
    // The records are copied out before any layer is changed. If two of the eight have captured
    // values, each of the three other layers gets two copies, six in all.
    for (; looked < kCopiedLearns && learns->findLearn(source, -1, -1, -1, -1, nullptr, looked, &learn) >= 0; ++looked)
        if (!learn.captures.empty()) captures.push_back(learn);
    if (looked == 0)
    {
        notice = "This browser does not have any learns.";
        return false;
    }
    for (int other = 0; other < kLayersPerPart; ++other)
    {
        if (other == layer) continue;
        const int id = BrowserLearnId::of(part, other);
        // Runs even when captures is empty: the other layers then lose their capture learns and
        // gain none.
        learns->removeCaptureLearns(id, kCopiedLearns);
        for (const MidiParamCtrlTableEntry& r : captures)
            learns->addLearnCopy(r, id);
    }
    generation.fetch_add(1);
    return true;
}

void MasterBrowserOwner::projectActionDone(SimpleBrowserPane* pane, const XjStringList& values, const char* newValue)
{
    // Sorts places into kinds: 0 for the multi, 1 for a patch browser, 2 for a soundsource
    // browser.
    const auto kindOf = [](const std::pair<int, int>& place) { return place.first < 0 ? 0 : place.second < 0 ? 1 : 2; };
    // Stays -1 for an unregistered pane; no kind is skipped then, and one browser of each kind
    // repeats the change.
    int reporting = -1;
    if (const auto at = browsers.find(pane); at != browsers.end()) reporting = kindOf(at->second);
    // One browser per kind holds that kind's index: the lowest part (and layer) repeats the change.
    std::map<int, std::pair<std::pair<int, int>, SimpleBrowserPane*>> chosen;
    for (const auto& [browser, place] : browsers)
    {
        const int kind = kindOf(place);
        if (kind == reporting) continue;
        const auto at = chosen.find(kind);
        // Pairs compare by part first and then by layer, so part 0 layer 3 comes before part 1
        // layer 0.
        if (at == chosen.end() || place < at->second.first) chosen[kind] = {place, browser};
    }
    // Starts with the reporting pane, which has made the change itself and needs no new query from
    // here.
    std::set<SimpleBrowserPane*> changed{pane};
    for (const auto& [kind, choice] : chosen)
    {
        choice.second->onSiblingProjectAction(values, newValue);
        changed.insert(choice.second);
    }
    // The browsers over the same indexes list the changed tags too.
    for (const auto& [browser, place] : browsers)
        if (changed.count(browser) == 0) browser->runQuery(0, true);
}

bool MasterBrowserOwner::filtersShared() const
{
    // Without a parameter source the answer is false. The small threshold turns a float value into
    // on or off.
    return parameter && parameter(kShareFiltersId) > 0.01f;
}

bool MasterBrowserOwner::browserSteppersShown() const
{
    return parameter && parameter(kBrowserSteppersId) > 0.01f;
}

void MasterBrowserOwner::queryChanged(SimpleBrowserPane* pane, bool all)
{
    const auto at = browsers.find(pane);
    // The all flag overrides the sharing switch, but not the exclusion of the multi and of
    // unregistered browsers.
    if (at == browsers.end() || at->second.first < 0 || !(all || filtersShared())) return;
    // Siblings must be of the same kind. For a soundsource browser they are gathered from every
    // part, not just from pane's own.
    const bool soundsource = at->second.second >= 0;
    std::vector<ObjectIndexBrowser*> siblings;
    for (const auto& [browser, place] : browsers)
        if (browser != pane && place.first >= 0 && (place.second >= 0) == soundsource) siblings.push_back(browser);
    if (!siblings.empty()) pane->syncSiblings(static_cast<int>(siblings.size()), siblings.data());
}

// Among 8 parts, a patch browser goes from part 7 to part 0. A soundsource browser goes through
// its part's layers first: part 2 layer 1 leads to layer 2, and layer 3 leads to part 3 layer 0.
std::pair<int, int> MasterBrowserOwner::nextBrowserPlace(int part, int layer, int partCount)
{
    if (part < 0 || partCount <= 0) return {-1, -1};
    if (layer < 0) return {(part + 1) % partCount, -1};
    if (layer + 1 < kLayersPerPart) return {part, layer + 1};
    return {(part + 1) % partCount, 0};
}

void MasterBrowserOwner::nextBrowser(SimpleBrowserPane* pane)
{
    const auto at = browsers.find(pane);
    // Both functions are tested before parts() is called, so the step does nothing until
    // setBrowserShower has set them.
    if (at == browsers.end() || !shower || !parts) return;
    const auto [part, layer] = nextBrowserPlace(at->second.first, at->second.second, parts());
    if (part >= 0) shower(part, layer);
}

KestrinMasterPane* findMasterPane(GOControlListener* listener)
{
    // Also null when the host found is not a master pane.
    return dynamic_cast<KestrinMasterPane*>(findBrowserHost(listener));
}
