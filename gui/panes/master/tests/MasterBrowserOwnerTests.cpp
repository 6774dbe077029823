// The master pane as the owner of the browsers: "Copy All Learns on This Browser to Other Layers"
// gives a layer browser's capture learns (among its first eight learns), captured values included, to
// the part's other layers in place of up to eight capture learns of theirs, and a project renamed or deleted in one
// browser reaches one browser of every other kind while the rest list their entries again. With "ShareF" on
// a browser's new query goes to the other browsers of its kind; the next browser after a layer's is the next
// layer's, after a part's the next part's; the step lock is kept and "BrowserSteppers" lets keys step.

#include "control/tests/LearnTestSupport.h"
#include "gui/browser/tests/BrowserFrameFixture.h"

#include "gui/browser/BrowserLearnMenu.h"
#include "gui/browser/SimpleBrowserPane.h"
#include "gui/panes/master/MasterBrowserOwner.h"
#include "gui/panes/tests/ScriptedDialogs.h"
#include "gui/toolkit/controls/GOListControl.h"
#include "gui/toolkit/text/GOTextList.h"
#include "gui/toolkit/tests/WidgetTestHelpers.h"

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace browsertest;

namespace
{
/** Part 2's layer C soundsource browser while curating (the learn menu has its copy entry). */
class LayerBrowserLearnCopy : public BrowserInFrame<>
{
protected:
    void SetUp() override
    {
        BrowserInFrame::SetUp();
        browserShared().curationMode = true;
        SimpleBrowserOptions options;
        options.title = "Soundsource C";
        options.owner = &owner;
        openBrowser(options);
        owner.registerBrowser(browser, 1, 2);
    }
    void TearDown() override
    {
        owner.forgetBrowser(browser);
        BrowserInFrame::TearDown();
    }
    /** Chooses the learn menu's copy entry over the first row. */
    void chooseCopy()
    {
        GOTextList* list = browser->getList()->getList();
        const CRect& box = list->getViewSize();
        browser->getLearnMenu()->chosen(6, CPoint(box.left + 40, box.top + 2 + list->getLineHeight() / 2));
    }

    FakeLearnOwner engine;
    MidiLearnManager table{engine};
    MasterBrowserOwner owner{[this] { return &table; }, [](const char*) {}};
    ScriptedDialogs dialogs;
};

/** A browser that records what the owner asks of it. */
class SiblingRecorder : public SimpleBrowserPane
{
public:
    SiblingRecorder(GOControlListener* parent, MasterBrowserOwner& ownerIn, std::string nameIn,
                    std::vector<std::string>& logIn)
        : SimpleBrowserPane(parent, optionsOf(ownerIn)), name(std::move(nameIn)), log(logIn)
    {
    }
    void onSiblingProjectAction(const XjStringList& values, const char* newValue) override
    {
        log.push_back(name + " renames " + values.at(0)->getText() + " to " + (newValue != nullptr ? newValue : "-"));
    }
    void runQuery(int, bool) override { log.push_back(name + " lists again"); }
    /** The browsers it is asked to hand its filters to, by name. */
    void syncSiblings(int count, ObjectIndexBrowser** browsers) override
    {
        std::vector<std::string> names;
        for (int i = 0; i < count; ++i) names.push_back(dynamic_cast<SiblingRecorder*>(browsers[i])->name);
        std::sort(names.begin(), names.end());
        std::string line = name + " ->";
        for (const std::string& n : names) line += " " + n;
        log.push_back(line);
    }

private:
    static SimpleBrowserOptions optionsOf(MasterBrowserOwner& owner)
    {
        SimpleBrowserOptions options;
        options.owner = &owner;
        return options;
    }
    std::string name;
    std::vector<std::string>& log;
};
} // namespace

TEST_F(LayerBrowserLearnCopy, OtherLayersTakeTheCaptureLearnsAmongTheFirstEightAndKeepTheirOtherLearns)
{
    ASSERT_EQ(BrowserLearnMenu::kCodes[6], 9988);
    const int source = BrowserLearnId::of(1, 2);
    /** A controller learn that captured one soundsource at value 64. */
    const auto captureLearn = [](int controller, const std::string& name)
    {
        MidiParamCtrlTableEntry learn;
        learn.kind = kLearnController;
        learn.controller = controller;
        MidiLearnCapture capture;
        capture.midiValue = 64;
        capture.entry = LearnEntry{XjString(name.c_str()), XjString("Core Library")};
        learn.captures.push_back(capture);
        return learn;
    };
    /** The learns of id as "kind number entry" ("capture number entry" with captured values), sorted. */
    const auto learnsSorted = [&](int id)
    {
        std::vector<std::string> out;
        MidiParamCtrlTableEntry learn;
        for (int n = 0; table.findLearn(id, -1, -1, -1, -1, nullptr, n, &learn) >= 0; ++n)
            out.push_back(learn.captures.empty()
                              ? std::to_string(learn.kind) + " " + std::to_string(learn.controller) + " "
                                    + learn.entry->name.getText()
                              : "capture " + std::to_string(learn.controller) + " "
                                    + learn.captures[0].entry->name.getText());
        std::sort(out.begin(), out.end());
        return out;
    };

    // The source layer's learns in table order: 'p' a note learn, 'c' a capture learn. Only its first
    // eight learns count. Every other layer has a note learn of its own first, then nine capture learns:
    // the copy clears the first eight of those and leaves the note learn.
    struct Case
    {
        const char* learns;
        int copied;
    };
    for (const Case& c : {Case{"pc", 1}, Case{"cccccccc", 8}, Case{"ccccccccc", 8}, Case{"pcccccccc", 7},
                          Case{"ccccccccp", 8}, Case{"pp", 0}})
    {
        SCOPED_TRACE(c.learns);
        table.clearLearns(false, false);
        std::vector<std::string> copies;
        for (int k = 0; c.learns[k] != 0; ++k)
        {
            const std::string name = "Source " + std::to_string(k);
            if (c.learns[k] == 'p')
            {
                const LearnEntry entry{XjString(name.c_str()), XjString("Core Library")};
                ASSERT_GE(table.addLearn(source, kLearnNote, 60 + k, 0, false, false, false, &entry, 0), 0);
                continue;
            }
            ASSERT_GE(table.addLearnCopy(captureLearn(20 + k, name), source), 0);
            if (k < 8) copies.push_back("capture " + std::to_string(20 + k) + " " + name);
        }
        ASSERT_EQ(int(copies.size()), c.copied);
        for (int layer : {0, 1, 3})
        {
            const LearnEntry own{XjString("Own note"), XjString("Core Library")};
            table.addLearn(BrowserLearnId::of(1, layer), kLearnNote, 90, 0, false, false, false, &own, 0);
            for (int i = 0; i < 9; ++i)
                table.addLearnCopy(captureLearn(40 + i, "Own " + std::to_string(i)), BrowserLearnId::of(1, layer));
        }
        table.addLearnCopy(captureLearn(40, "Other part"), BrowserLearnId::of(0, 0));
        const std::vector<std::string> sourceBefore = learnsSorted(source);

        chooseCopy();
        std::vector<std::string> expected = copies;
        expected.push_back("144 90 Own note");
        expected.push_back("capture 48 Own 8");
        std::sort(expected.begin(), expected.end());
        for (int layer : {0, 1, 3})
            EXPECT_EQ(learnsSorted(BrowserLearnId::of(1, layer)), expected) << "layer " << layer;
        EXPECT_EQ(learnsSorted(source), sourceBefore);
        EXPECT_EQ(learnsSorted(BrowserLearnId::of(0, 0)), std::vector<std::string>{"capture 40 Other part"});
    }
    EXPECT_TRUE(dialogs.asked.empty()) << "a copy says nothing, also when it had no capture learn to copy";

    // A layer without learns (part 3's layer C), and a patch browser: notices, nothing changes.
    const std::vector<std::string> layerA = learnsSorted(BrowserLearnId::of(1, 0));
    owner.registerBrowser(browser, 2, 1);
    chooseCopy();
    SimpleEntryDescriptor entry;
    entry.name = "Soft Pad";
    owner.requestEntryLearn(entry, 9988, browser, 1, -1);
    EXPECT_EQ(dialogs.asked,
              (std::vector<std::string>{
                  "Notice: This browser does not have any learns.",
                  "Notice: Copy learns only works on Soundsource browsers.  This is not a  Soundsource browser."}));
    EXPECT_EQ(learnsSorted(BrowserLearnId::of(2, 0)).size(), 0u);
    EXPECT_EQ(learnsSorted(BrowserLearnId::of(1, 0)), layerA);
}

TEST_F(LayerBrowserLearnCopy, CopiedCaptureLearnsKeepTheirCapturedEntries)
{
    // Layer C captures two soundsources on controller 20, each with the learn workflow: the entry's
    // capture learn armed from the browser, then the controller moved to the value that picks it.
    const auto capture = [&](const char* name, int value)
    {
        SimpleEntryDescriptor entry;
        entry.name = name;
        entry.library = "Core Library";
        owner.requestEntryLearn(entry, 240, browser, 1, 2);
        ASSERT_TRUE(table.capture(0, 20, kLearnController, value, false));
        table.cancelCapture();
    };
    capture("Soft Pad", 10);
    capture("Round Bass", 60);
    /** Each learn of id as "controller: value=entry ..." with its captured values. */
    const auto capturesOf = [&](int id)
    {
        std::vector<std::string> out;
        MidiParamCtrlTableEntry learn;
        for (int n = 0; table.findLearn(id, -1, -1, -1, -1, nullptr, n, &learn) >= 0; ++n)
        {
            std::string text = std::to_string(learn.controller) + ":";
            for (const MidiLearnCapture& c : learn.captures)
                text += " " + std::to_string(c.midiValue) + "=" + (c.entry ? c.entry->name.getText() : "-");
            out.push_back(text);
        }
        return out;
    };
    // The second capture on the same controller joins the first one's learn.
    const std::vector<std::string> layerC = {"20: 10=Soft Pad 60=Round Bass"};
    ASSERT_EQ(capturesOf(BrowserLearnId::of(1, 2)), layerC);

    chooseCopy();
    for (int layer : {0, 1, 3})
        EXPECT_EQ(capturesOf(BrowserLearnId::of(1, layer)), layerC) << "layer " << layer;
    EXPECT_TRUE(dialogs.asked.empty());
}

namespace
{
/** Recorders by name, registered with the owner at their (part, layer) (part -2: not registered), forgotten at the end. */
class RecordedBrowsers
{
public:
    struct Place
    {
        const char* name;
        int part, layer;
    };
    RecordedBrowsers(MasterBrowserOwner& ownerIn, std::initializer_list<Place> places) : owner(ownerIn)
    {
        for (const Place& p : places)
        {
            auto& browser = browsers[p.name];
            browser = std::make_unique<SiblingRecorder>(&parent, owner, p.name, log);
            if (p.part > -2) owner.registerBrowser(browser.get(), p.part, p.layer);
        }
        log.clear();
    }
    ~RecordedBrowsers()
    {
        for (auto& [name, browser] : browsers) owner.forgetBrowser(browser.get());
    }
    SiblingRecorder& operator[](const std::string& name) { return *browsers.at(name); }
    /** What every browser asked the owner, in name order (the call of each browser). */
    void askEach(const std::function<void(SimpleBrowserPane&)>& ask)
    {
        for (auto& [name, browser] : browsers) ask(*browser);
    }
    /** The log so far, sorted, and empty again. */
    std::vector<std::string> take()
    {
        std::vector<std::string> lines = std::move(log);
        log.clear();
        std::sort(lines.begin(), lines.end());
        return lines;
    }

    std::vector<std::string> log;

private:
    MasterBrowserOwner& owner;
    widgettest::WidgetListener parent;
    std::map<std::string, std::unique_ptr<SiblingRecorder>> browsers;
};
} // namespace

TEST(MasterBrowserOwnerProjects, ARenameReachesOneBrowserOfEveryOtherKindAndTheRestListAgain)
{
    MasterBrowserOwner owner{[] { return nullptr; }, [](const char*) {}};
    RecordedBrowsers browsers(owner, {{"multi", -1, -1},
                                      {"patch 3", 2, -1},
                                      {"patch 1", 0, -1},
                                      {"sound 1B", 0, 1},
                                      {"sound 1A", 0, 0},
                                      {"sound 2A", 1, 0}});
    XjStringList values;
    values.add("Gig");

    owner.projectActionDone(&browsers["patch 3"], values, "Tour");
    EXPECT_EQ(browsers.take(), (std::vector<std::string>{"multi renames Gig to Tour", "patch 1 lists again",
                                                         "sound 1A renames Gig to Tour", "sound 1B lists again",
                                                         "sound 2A lists again"}));

    owner.projectActionDone(&browsers["multi"], values, nullptr);
    EXPECT_EQ(browsers.take(), (std::vector<std::string>{"patch 1 renames Gig to -", "patch 3 lists again",
                                                         "sound 1A renames Gig to -", "sound 1B lists again",
                                                         "sound 2A lists again"}));
}

TEST(MasterBrowserOwnerServices, SharedFiltersGoToTheOtherBrowsersOfTheAskersKindOnly)
{
    MasterBrowserOwner owner{[] { return nullptr; }, [](const char*) {}};
    float shareFilters = 0.0f;
    owner.setParameterSource([&](int id) { return id == MasterBrowserOwner::kShareFiltersId ? shareFilters : 0.0f; });
    RecordedBrowsers browsers(owner, {{"multi", -1, -1},
                                      {"patch 1", 0, -1},
                                      {"patch 2", 1, -1},
                                      {"sound 1A", 0, 0},
                                      {"sound 2D", 1, 3},
                                      {"unregistered", -2, -1}});
    const auto askAll = [&](bool all)
    {
        browsers.askEach([&](SimpleBrowserPane& pane) { owner.queryChanged(&pane, all); });
        return browsers.take();
    };
    const std::vector<std::string> shared{"patch 1 -> patch 2", "patch 2 -> patch 1", "sound 1A -> sound 2D",
                                          "sound 2D -> sound 1A"};

    EXPECT_FALSE(owner.filtersShared());
    EXPECT_TRUE(askAll(false).empty()) << "\"ShareF\" off: every browser keeps its own filters";
    EXPECT_EQ(askAll(true), shared) << "asked for all of its kind";
    shareFilters = 0.011f;
    EXPECT_TRUE(owner.filtersShared());
    EXPECT_EQ(askAll(false), shared);
    shareFilters = 0.01f;
    EXPECT_TRUE(askAll(false).empty()) << "0.01 is still off";

    // A query that the browser itself applies reaches the owner.
    shareFilters = 1.0f;
    SiblingRecorder& patch2 = browsers["patch 2"];
    browsers.take();
    patch2.SimpleBrowserPane::runQuery(0, true);
    ASSERT_TRUE(patch2.waitForQuery(10000));
    const std::vector<std::string> told = browsers.take();
    ASSERT_FALSE(told.empty());
    for (const std::string& line : told) EXPECT_EQ(line, "patch 2 -> patch 1");
}

TEST(MasterBrowserOwnerServices, NextBrowserWalksTheLayersThenThePartsAndWrapsAround)
{
    struct Case
    {
        int part, layer, parts, nextPart, nextLayer;
    };
    for (const Case& c : std::initializer_list<Case>{{0, -1, 8, 1, -1},
                                                     {7, -1, 8, 0, -1},
                                                     {2, 1, 8, 2, 2},
                                                     {2, 3, 8, 3, 0},
                                                     {7, 3, 8, 0, 0},
                                                     {3, -1, 4, 0, -1},
                                                     {-1, -1, 8, -1, -1}})
        EXPECT_EQ(MasterBrowserOwner::nextBrowserPlace(c.part, c.layer, c.parts), std::make_pair(c.nextPart, c.nextLayer))
            << c.part << "/" << c.layer;

    MasterBrowserOwner owner{[] { return nullptr; }, [](const char*) {}};
    std::vector<std::pair<int, int>> shown;
    owner.setBrowserShower([&](int part, int layer) { shown.emplace_back(part, layer); }, [] { return 8; });
    RecordedBrowsers browsers(owner, {{"multi", -1, -1}, {"patch 8", 7, -1}, {"sound 8D", 7, 3}});
    browsers.askEach([&](SimpleBrowserPane& pane) { owner.nextBrowser(&pane); });
    // In name order: the multi browser (which has no next), part 8's patch browser, part 8's layer D.
    EXPECT_EQ(shown, (std::vector<std::pair<int, int>>{{0, -1}, {0, 0}}));
}

TEST(MasterBrowserOwnerServices, TheStepLockIsKeptAndTheSteppersFollowTheirParameter)
{
    MasterBrowserOwner owner{[] { return nullptr; }, [](const char*) {}};
    EXPECT_EQ(owner.stepLock(), 0);
    owner.setStepLock(3);
    EXPECT_EQ(owner.stepLock(), 3);
    owner.setStepLock(0);
    EXPECT_EQ(owner.stepLock(), 0);

    EXPECT_FALSE(owner.browserSteppersShown()) << "no engine: off";
    float steppers = 1.0f;
    owner.setParameterSource([&](int id) { return id == MasterBrowserOwner::kBrowserSteppersId ? steppers : 0.0f; });
    SiblingSimpleBrowserListener& asBrowsersSee = owner;
    EXPECT_TRUE(owner.browserSteppersShown());
    EXPECT_TRUE(asBrowsersSee.allowsCompactKeys());
    steppers = 0.0f;
    EXPECT_FALSE(asBrowsersSee.allowsCompactKeys());
}
