// The parameter menu over a master engine with a real learn table: the entries as they are rewritten for
// the clicked control, and what each command does to the engine, the learn table and the services above.

#include "gui/panes/common/ParameterContextMenu.h"

#include "control/MidiLearnManager.h"
#include "control/MidiLearnRecord.h"
#include "engine/part/XjEngine.h"
#include "foundation/XjString.h"
#include "gui/panes/part/PartEditorMenuServices.h"
#include "gui/panes/tests/ScriptedDialogs.h"
#include "gui/toolkit/frame/DialogService.h"
#include "gui/toolkit/text/GOTextEdit.h"
#include "platform/gui/CFrame.h"
#include "gui/toolkit/menus/GOMappedPopupMenu.h"
#include "gui/toolkit/menus/GOPopupMenu.h"
#include "gui/toolkit/core/ViewAttributes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace
{
/** A master engine of 8 parts whose parameters are named "P<id>" and whose learns act on its values. */
class MenuTestMaster : public XjEngine, public MidiLearnOwner
{
public:
    // The table is handed the engine as its owner. Base classes are built before members, so the
    // owner part of the object already exists when the table receives it.
    MenuTestMaster() : XjEngine(nullptr, 4, 24150), table(*this) {}

    void applyParameter(int, float) override {}
    // No audio is needed here. The tests look at parameter values through getParameter, so
    // applying a value and rendering are left empty.
    int render(XjAudioBufferStereoBundle**, int, int, void*, float, float, int, int) override { return 0; }
    // The returned pointer points into the caller's own text, so it is good only until that text
    // changes or goes away. These names turn up in the menu's prompts: id 670 reads "P670".
    const char* getParameterName(int id, XjString& text) override
    {
        text = "";
        text.appendFormat("P%d", id);
        return text.getText();
    }
    int getPartCount() const override { return 8; }
    // The menu reaches the learn table through this call, while the tests use the member directly.
    // Both see the same object, so a learn armed by a command can be completed by the test with
    // capture.
    MidiLearnManager* getMidiLearnManager() override { return &table; }

    float learnTargetValue(int param) override { return getParameter(param); }
    // A learned controller ends here: the table passes the new value, and it is written to the
    // engine, where getParameter shows it. Without this write the controller tests would see no
    // movement.
    int applyLearn(const MidiLearnAction& action, float& value) override
    {
        setParameter(action.param, value);
        return action.param;
    }

    MidiLearnManager table;
};

/** The chain above the control: sets the engine's parameter as the editor does and records gestures. */
class MenuChainEnd : public GOControlListener
{
public:
    explicit MenuChainEnd(XjEngine& e) : engine(e) {}
    void valueChanged(CDrawContext*, CControl* control) override
    {
        // A negative tag names no parameter, so it never reaches the engine, but it is still
        // written into the gesture record below.
        if (control->getTag() >= 0) engine.setParameter(control->getTag(), control->getValue());
        gestures += "v" + std::to_string(control->getTag());
    }
    // Begin, value and end each append a letter and the tag, so the string keeps their order as
    // well as their number. One full edit of tag 670 reads "b670v670e670".
    void controlBeginEdit(CControl* control) override { gestures += "b" + std::to_string(control->getTag()); }
    void controlEndEdit(CControl* control) override { gestures += "e" + std::to_string(control->getTag()); }
    // Held by reference, so the engine has to outlive the chain. The fixture declares the engine
    // first for that reason.
    XjEngine& engine;
    std::string gestures;
};

/** Modulation answers and the texts shown, as the top pane and the part editor give and take them. */
class RecordingMenuServices : public ParameterMenuServices
{
public:
    // The part is ignored and answers are keyed by the part-local id alone. The count is looked up
    // before the map is indexed, because indexing a missing key would insert it.
    void modulationState(int, int localId, bool& isTarget, int& count) override
    {
        isTarget = targets.count(localId) != 0;
        count = routes.count(localId) != 0 ? routes[localId] : 0;
    }
    void modulationSourceName(int, int, int route, XjString& name) override
    {
        name = "";
        // Routes are counted from 0 but named from 1, so route 2 is "Source 3".
        name.appendFormat("Source %d", route + 1);
    }
    void showModulationRoute(int part, int localId, int route) override
    {
        shownRoutes.push_back({part, localId, route});
    }
    void addModulation(int part, int localId, int code) override { added.push_back({part, localId, code}); }
    // Dropping the map entry makes the next modulationState report 0 routes, which is how a later
    // prepare comes to grey the Unmodulate entry.
    void removeModulations(int, int localId) override
    {
        ++removals;
        routes.erase(localId);
    }
    void showParameterText(const char* text, bool withCancel) override
    {
        shown = text;
        cancel = withCancel;
    }
    void showNotice(const char* text) override { notices.push_back(text); }
    // A fixed answer, whatever the part. Seeing this text among the notices shows that the command
    // got as far as the services and was not turned down by the menu itself.
    void copyLearnsToOtherLayers(int, XjString& notice) override { notice = "This parameter does not have any learns."; }
    bool effectSlotOf(int tag, int& firstId) override
    {
        // The first id is filled in even when the answer is false, so it means something only
        // after true. The slot covers tags 3000 to 3016.
        firstId = 3000;
        return tag >= 3000 && tag < 3017;
    }
    void parameterTitlesChanged() override { ++titleChanges; }

    std::set<int> targets;
    std::map<int, int> routes;
    // Rows are {part, local id, route} for shown routes and {part, local id, source code} for
    // added ones.
    std::vector<std::vector<int>> shownRoutes, added;
    int removals = 0;
    std::string shown;
    bool cancel = false;
    std::vector<std::string> notices;
    int titleChanges = 0;
};

// Ties one menu to the fake engine, chain and services. A test makes controls, lets prepare
// rewrite the entries for one of them or perform run a command on it, then reads the outcome from
// the engine, its table or the services' records.
class ParameterMenu : public ::testing::Test
{
protected:
    ParameterMenu() : chain(master), menu(&chain, &master, &services) {}

    /** A control of tag whose listener is the chain's end. */
    CControl& control(int tag, int kind = 0)
    {
        // Controls are held by pointer, so references given out earlier stay valid when the vector
        // grows. Tests rely on this when they keep one control and create another.
        controls.push_back(std::make_unique<CControl>(CRect(100, 100, 140, 120), &chain, tag));
        controls.back()->setContextualMenuKind(kind);
        return *controls.back();
    }
    int countNotices(const std::string& prefix) const
    {
        // Searching backwards from position 0 can match only at the start of the text, which makes
        // this a prefix test.
        return int(std::count_if(services.notices.begin(), services.notices.end(),
                                 [&](const std::string& n) { return n.rfind(prefix, 0) == 0; }));
    }

    MenuTestMaster master;
    MenuChainEnd chain;
    RecordingMenuServices services;
    // Declared after the chain, engine and services because it is built from their addresses. It
    // is therefore also destroyed before them.
    ParameterContextMenu menu;
    std::vector<std::unique_ptr<CControl>> controls;

    /** Layer A's level of part 1. */
    static constexpr int kPartTag = 662 + 7 + 1;
};
using E = ParameterContextMenu::Entry;
using C = ParameterContextMenu::Command;
} // namespace

// One menu is prepared for one control after another, so a state left over from the previous case
// would show up as a failure. The last row greys entries that the rows before it had enabled.
TEST_F(ParameterMenu, EntriesAreGreyedByTheControlsKind)
{
    struct Case
    {
        const char* what;
        int kind;
        bool switchLike;
        // Expected state of the entries. The cc column stands for both the plain and the inverted
        // controller learn.
        bool reset, value, cc, note, programChange, automation;
    };
    const Case cases[] = {
        {"a knob", 0, false, true, true, true, true, false, true},
        {"a button", 0, true, true, false, true, true, false, true},
        {"program changes", 1, false, true, true, true, true, true, true},
        {"no notes", 5, false, true, true, true, false, false, true},
        {"a preset menu", 6, false, false, false, false, false, false, false},
    };
    for (const Case& c : cases)
    {
        CControl& knob = control(kPartTag, c.kind);
        // The attribute is set with no data, since its presence alone marks the control as
        // switch-like. The kind stays 0, so this row differs from the plain knob only by the
        // attribute, and typing a value is what it loses.
        if (c.switchLike) knob.setAttribute(kAttrSwitchLike, 0, nullptr);
        menu.prepare(&knob);
        EXPECT_EQ(menu.isEntryEnabled(E::kEntryReset), c.reset) << c.what;
        EXPECT_EQ(menu.isEntryEnabled(E::kEntryValue), c.value) << c.what;
        EXPECT_EQ(menu.isEntryEnabled(E::kEntryCc), c.cc) << c.what;
        EXPECT_EQ(menu.isEntryEnabled(E::kEntryCcInverted), c.cc) << c.what;
        EXPECT_EQ(menu.isEntryEnabled(E::kEntryNote), c.note) << c.what;
        EXPECT_EQ(menu.isEntryEnabled(E::kEntryProgramChange), c.programChange) << c.what;
        // An entry that does not apply keeps its place with a single space as its title, so the
        // numbering of the entries after it does not shift.
        EXPECT_EQ(menu.entryTitle(E::kEntryProgramChange), c.programChange ? "MIDI Program Change Learn" : " ");
        EXPECT_EQ(menu.isEntryEnabled(E::kEntryHostAutomation), c.automation) << c.what;
        EXPECT_EQ(menu.entryTitle(E::kEntryHostAutomation), "Enable Host Automation");
        // Capture stays available for each kind in the table, even for the preset menu, where the
        // other entries checked here are grey.
        EXPECT_TRUE(menu.isEntryEnabled(E::kEntryCapture));
    }
}

TEST_F(ParameterMenu, ModulationEntriesFollowTheRoutesOfAPartParameter)
{
    // The services are asked with part-local ids, so tag 670 becomes 670 - 662 = 8 in part 0.
    const int local = kPartTag - 662;
    CControl& knob = control(kPartTag);
    // A master parameter is never a target.
    menu.prepare(&control(120));
    EXPECT_FALSE(menu.isEntryEnabled(E::kEntryModulate));
    EXPECT_FALSE(menu.isEntryEnabled(E::kEntryShowModulation));
    EXPECT_FALSE(menu.isEntryEnabled(E::kEntryUnmodulate));

    // One route: a plain item that brings the route up.
    services.targets = {local};
    services.routes[local] = 1;
    menu.prepare(&knob);
    EXPECT_TRUE(menu.isEntryEnabled(E::kEntryModulate));
    EXPECT_EQ(menu.getMenu()->getItem(E::kEntryShowModulation)->getSubmenu(), nullptr);
    // With a single route there is nothing to choose from, so the command itself shows route 0.
    menu.perform(&knob, C::kShowModulation);
    ASSERT_EQ(services.shownRoutes.size(), 1u);
    EXPECT_EQ(services.shownRoutes[0], (std::vector<int>{0, local, 0}));

    // Three routes: a list of their three sources; a line shows its route.
    services.routes[local] = 3;
    // The submenu is decided while preparing, so a changed route count needs a new prepare before
    // the entry is looked at.
    menu.prepare(&knob);
    EXPECT_EQ(menu.getMenu()->getItem(E::kEntryShowModulation)->getSubmenu(), menu.getRouteList());
    ASSERT_EQ(menu.getRouteList()->getNbEntries(), 3);
    XjString line;
    menu.getRouteList()->getEntryText(2, line, true);
    EXPECT_STREQ(line.getText(), "Source 3");
    menu.getRouteList()->setCurrentIndex(1, 0);
    menu.valueChanged(nullptr, menu.getRouteList());
    EXPECT_EQ(services.shownRoutes.back(), (std::vector<int>{0, local, 1}));

    // The Modulate list, the controller list: the source codes.
    menu.getModulateList()->setCurrentIndex(4, 0);
    menu.valueChanged(nullptr, menu.getModulateList());
    menu.getControllerList()->setCurrentIndex(10, 0);
    menu.valueChanged(nullptr, menu.getControllerList());
    EXPECT_EQ(services.added, (std::vector<std::vector<int>>{{0, local, 4}, {0, local, 21}}));

    // Unmodulate asks first with three routes (declined: nothing), not with one; it removes every route
    // and, with none left, shows none.
    ScriptedDialogs dialogs;
    dialogs.answer = false;
    menu.perform(&knob, C::kUnmodulate);
    EXPECT_EQ(services.removals, 0);
    EXPECT_EQ(dialogs.asked, (std::vector<std::string>{"Caution: Remove all mod routings for this parameter?"}));
    services.routes[local] = 1;
    menu.prepare(&knob);
    // Remembered so that the check after the removal does not depend on how many routes were shown
    // earlier in the test.
    const size_t shownBefore = services.shownRoutes.size();
    menu.perform(&knob, C::kUnmodulate);
    // Still the one question from the declined attempt: removing a single route asks nothing.
    EXPECT_EQ(dialogs.asked.size(), 1u);
    EXPECT_EQ(services.removals, 1);
    EXPECT_EQ(services.shownRoutes.size(), shownBefore);
    menu.prepare(&knob);
    EXPECT_FALSE(menu.isEntryEnabled(E::kEntryUnmodulate));
}

TEST_F(ParameterMenu, ResetToDefaultSetsTheEngineParameterInOneGesture)
{
    CControl& knob = control(kPartTag);
    knob.setDefaultValue(0.75f);
    knob.setValue(0.2f);
    // Engine and control both start at 0.2, so the checks for 0.75 prove that the reset moved
    // both. The engine gets its value only through the chain's valueChanged.
    master.setParameter(kPartTag, 0.2f);
    menu.perform(&knob, C::kResetToDefault);
    EXPECT_FLOAT_EQ(master.getParameter(kPartTag), 0.75f);
    EXPECT_FLOAT_EQ(knob.getValue(), 0.75f);
    // Exactly one value between one begin and one end, so whatever listens above sees a single
    // edit.
    EXPECT_EQ(chain.gestures, "b670v670e670");

    // A preset menu has no default to go back to.
    CControl& presets = control(kPartTag + 1, ParameterContextMenu::kKindPresetMenu);
    presets.setValue(0.4f);
    menu.perform(&presets, C::kResetToDefault);
    EXPECT_FLOAT_EQ(presets.getValue(), 0.4f);
}

TEST_F(ParameterMenu, LearnArmsTheTableAndTheNextControllerMovesTheParameter)
{
    CControl& knob = control(kPartTag);
    // No prepare comes first: perform works from the control it is given.
    menu.perform(&knob, C::kCcLearn);
    EXPECT_EQ(services.shown, "Touch HW control for P670");
    EXPECT_TRUE(services.cancel);
    EXPECT_TRUE(master.table.isLearning());

    // Controller 20 on channel 1 completes the learn; its values then move the parameter.
    EXPECT_TRUE(master.table.capture(0, 20, kLearnController, 64, false));
    EXPECT_FALSE(master.table.isLearning());
    // The answer is the learned controller number, and -1 once the parameter has no learn, as
    // checked after the Unlearn.
    EXPECT_EQ(master.table.getLearnOfParam(0, kPartTag), 20);
    // The value travels from the table through applyLearn into the engine. Controller values 127
    // and 0 land on the two ends of the parameter's range, 1 and 0.
    master.table.applyControllerInput(0, 20, 127, kLearnController, false);
    EXPECT_NEAR(master.getParameter(kPartTag), 1.0f, 1e-3f);
    master.table.applyControllerInput(0, 20, 0, kLearnController, false);
    EXPECT_NEAR(master.getParameter(kPartTag), 0.0f, 1e-3f);

    // The Unlearn entry names the learn; Unlearn removes it.
    menu.prepare(&knob);
    EXPECT_TRUE(menu.isEntryEnabled(E::kEntryUnlearn));
    // Only the length is compared, so the wording that describes the learn may change without
    // breaking the test.
    EXPECT_GT(menu.entryTitle(E::kEntryUnlearn).size(), std::string("Unlearn ").size());
    EXPECT_TRUE(menu.isEntryEnabled(E::kEntryEndless));
    menu.perform(&knob, C::kUnlearn);
    EXPECT_EQ(services.shown, "Unlearned P670");
    EXPECT_EQ(master.table.getLearnOfParam(0, kPartTag), -1);
    menu.prepare(&knob);
    EXPECT_EQ(menu.entryTitle(E::kEntryUnlearn), "Unlearn");
    EXPECT_FALSE(menu.isEntryEnabled(E::kEntryUnlearn));
    EXPECT_FALSE(menu.isEntryEnabled(E::kEntryEndless));

    // Note learn: its prompt and the note kind.
    menu.perform(&knob, C::kNoteLearn);
    EXPECT_EQ(services.shown, "Play note for P670");
    EXPECT_TRUE(master.table.capture(0, 60, kLearnNote, 100, false));
    // A found learn is reported as an index, so 0 is a hit and only a negative result means none.
    EXPECT_GE(master.table.findLearn(kPartTag, -1, -1, -1, kLearnNote, nullptr, 0), 0);
}

TEST_F(ParameterMenu, UnlearnListsAtMostNineLearns)
{
    CControl& knob = control(kPartTag);
    // Eleven learns are two more than the title may list. Nine names joined by "; " have 8
    // separators, which is what the loop below counts.
    for (int cc = 1; cc <= 11; ++cc)
        ASSERT_GE(master.table.addLearn(kPartTag, kLearnController, cc, 0, false, false, false, nullptr, 0), 0);
    menu.prepare(&knob);
    const std::string title = menu.entryTitle(E::kEntryUnlearn);
    size_t separators = 0;
    for (size_t at = title.find("; "); at != std::string::npos; at = title.find("; ", at + 1)) ++separators;
    EXPECT_EQ(separators, 8u) << title;
}

TEST_F(ParameterMenu, HostAutomationTakesAFreeIdAndShowsIt)
{
    CControl& knob = control(kPartTag);
    // Parameter 500 occupies automation id 0, so the next free id, the one the knob must get, is
    // 1.
    ASSERT_GE(master.table.addLearn(500, kLearnHostAutomation, 0, 0, false, false, false, nullptr, 0), 0);
    menu.perform(&knob, C::kHostAutomation);
    EXPECT_EQ(master.table.getHostAutomationIdForParam(kPartTag), 1);
    EXPECT_EQ(services.shown, "P670 Automated, ID=1");
    EXPECT_EQ(services.titleChanges, 1);
    menu.prepare(&knob);
    EXPECT_EQ(menu.entryTitle(E::kEntryHostAutomation), "Host Automation ID: 1");
    // Once automated, the entry only displays the id and can no longer be chosen.
    EXPECT_FALSE(menu.isEntryEnabled(E::kEntryHostAutomation));

    // A control standing for another parameter (its learn id) automates that one.
    CControl& proxy = control(kPartTag + 5);
    proxy.setAttributeValue(kAttrParameterId, int32_t(777));
    menu.perform(&proxy, C::kHostAutomation);
    // Ids 0 and 1 are in use by now, so parameter 777 gets 2, and the control's own tag, 675,
    // stays without one.
    EXPECT_EQ(master.table.getHostAutomationIdForParam(777), 2);
    EXPECT_EQ(master.table.getHostAutomationIdForParam(kPartTag + 5), -1);
}

TEST_F(ParameterMenu, CommandsOnNegativeTagsAndMissingLearnsChangeNothing)
{
    CControl& signal = control(-3);
    // These commands need a parameter to work on. With tag -3 they must neither arm the table, add
    // a record nor show a prompt.
    for (int command : {C::kCcLearn, C::kNoteLearn, C::kHostAutomation, C::kUnlearn, C::kEndless, C::kCaptureLearn})
        menu.perform(&signal, command);
    EXPECT_FALSE(master.table.isLearning());
    EXPECT_EQ(master.table.recordCount(), 0);
    EXPECT_TRUE(services.shown.empty());

    CControl& knob = control(kPartTag);
    menu.perform(&knob, C::kEndless);
    EXPECT_EQ(services.notices.back(), "Could not find a MIDI learning to toggle endless behavior");

    // Tag 100 lies below 662, where the tags of the first part begin, so the menu refuses it
    // before asking the services.
    menu.perform(&control(100), C::kCopyLearns);
    EXPECT_EQ(services.notices.back(),
              "Copy learns only works on per-part parameters.  This is not a per-part parameter.");
    menu.perform(&knob, C::kCopyLearns);
    EXPECT_EQ(services.notices.back(), "This parameter does not have any learns.");
}

TEST_F(ParameterMenu, FlexLearnNeedsAnEffectSlotAndExplainsItselfOnce)
{
    // Tag 670 is outside the 3000 to 3016 that effectSlotOf accepts, so the choice ends in a
    // notice and the table stays unarmed.
    menu.prepare(&control(kPartTag));
    menu.getFlexList()->setCurrentIndex(1, 0);
    menu.valueChanged(nullptr, menu.getFlexList());
    EXPECT_EQ(services.notices.back(), "Can only do flex-learn on Effects rack parameters");
    EXPECT_FALSE(master.table.isLearning());

    // On an effect slot's knob the learn targets the slot's second effect parameter.
    menu.prepare(&control(3005));
    // Choosing twice checks that the explanation is not repeated. The bound is an upper one, so a
    // run in which it does not appear also passes.
    for (int i = 0; i < 2; ++i)
    {
        menu.getFlexList()->setCurrentIndex(1, 0);
        menu.valueChanged(nullptr, menu.getFlexList());
    }
    EXPECT_LE(countNotices("It does not matter"), 1);
    EXPECT_TRUE(master.table.isLearning());
    EXPECT_TRUE(master.table.capture(0, 30, kLearnController, 10, false));
    EXPECT_EQ(master.table.getLearnOfParam(0, 3000 + 2 + 1), 30);
}

TEST_F(ParameterMenu, TypedValuesNeedANumberTheParameterCanShow)
{
    // The engine shows values with three decimals: "0.25" is the value 0.25.
    EXPECT_TRUE(menu.commitValueText(kPartTag, "  0.25 "));
    EXPECT_NEAR(master.getParameter(kPartTag), 0.25f, 1e-3f);
    EXPECT_FALSE(menu.commitValueText(kPartTag, "loud"));
    EXPECT_NEAR(master.getParameter(kPartTag), 0.25f, 1e-3f);
    EXPECT_FALSE(menu.commitValueText(-1, "0.5"));
}

TEST_F(ParameterMenu, EnterParameterValueOpensAFieldWhoseNumberSetsTheParameter)
{
    CFrame window(CRect(0, 0, 800, 600), nullptr);
    auto* host = new GOPane(&chain, -1);
    window.addView(host);
    // This test needs an actual text field, so it uses the part editor's own services and a second
    // menu built on them, in place of the fixture's recording ones.
    PartEditorMenuServices fieldServices;
    ParameterContextMenu valueMenu(&chain, &master, &fieldServices);
    // The menu takes the services when it is built, and the services need the menu afterwards, so
    // the link is made in two steps and in this order.
    fieldServices.setValueField(host, &valueMenu);

    CControl& knob = control(kPartTag);
    master.setParameter(kPartTag, 0.2f);
    // The menu closes with "Enter Parameter Value" chosen: the field opens left of the control.
    valueMenu.getMenu()->setContextView(&knob, CPoint(110, 110));
    // The opening is played by hand: the first click call starts it, the choice arrives while the
    // menu is open, and the second click call ends it. The field is looked for only after that
    // end.
    valueMenu.mouseClicked(valueMenu.getMenu(), 0, 0, CPoint(110, 110));
    valueMenu.controlMenuChosen(nullptr, &knob, C::kEnterValue);
    valueMenu.mouseClicked(valueMenu.getMenu(), 0, 1, CPoint(110, 110));
    GOTextEdit* field = fieldServices.getValueField();
    ASSERT_NE(field, nullptr);
    EXPECT_FALSE(field->isReported()) << "open, waiting for the text";
    // The control spans x 100 to 140. The field starts 40 pixels further left and, being 140 wide,
    // reaches to x 200.
    EXPECT_EQ(field->getViewSize().left, 60);
    EXPECT_EQ(field->getViewSize().getWidth(), 140);
    XjString text;
    field->getText(text);
    EXPECT_STREQ(text.getText(), "0.200");

    // The typed number becomes the value through the chain; the field hides.
    field->setText("0.6");
    // Reporting the field by hand stands for the end of typing. The menu parses the text and sends
    // 0.6 through the chain to the engine, after which the field counts as reported and hides.
    field->valueChanged(nullptr, field);
    EXPECT_NEAR(master.getParameter(kPartTag), 0.6f, 1e-3f);
    EXPECT_TRUE(field->isReported());
    EXPECT_FALSE(field->isVisible());

    // An opening that ends without that choice opens no field.
    valueMenu.mouseClicked(valueMenu.getMenu(), 0, 0, CPoint(110, 110));
    valueMenu.mouseClicked(valueMenu.getMenu(), 0, 1, CPoint(110, 110));
    EXPECT_TRUE(field->isReported());
    valueMenu.getMenu()->setContextView(nullptr, CPoint());
}
