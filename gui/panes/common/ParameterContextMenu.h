#pragma once

#include "gui/toolkit/menus/GOContextualMenu.h"
#include "gui/toolkit/core/GOPane.h"

#include <string>
#include <vector>

class GOMappedPopupMenu;
class MidiLearnManager;
class XjEngine;
class XjString;

/**
    What the parameter menu asks of the panes above it and of the engine beyond
    the master engine's parameter operations: modulation of part parameters,
    the floating parameter display and the learn tools that live higher up.
    Every default does nothing and finds nothing.
*/
class ParameterMenuServices
{
public:
    virtual ~ParameterMenuServices() = default;

    /** Whether part-local id of part is a modulation target, and how many routes it has. */
    virtual void modulationState(int part, int localId, bool& isTarget, int& routeCount)
    {
        (void)part, (void)localId;
        isTarget = false;
        routeCount = 0;
    }
    /** The display name of the source of route k of the parameter. */
    virtual void modulationSourceName(int part, int localId, int route, XjString& name);
    virtual void showModulationRoute(int part, int localId, int route) { (void)part, (void)localId, (void)route; }
    virtual void addModulation(int part, int localId, int sourceCode) { (void)part, (void)localId, (void)sourceCode; }
    virtual void removeModulations(int part, int localId) { (void)part, (void)localId; }
    virtual void fillModulationSourceMenu(GOMappedPopupMenu* menu, int part) { (void)menu, (void)part; }
    /** Shows text in the floating parameter display, with its cancel button when asked. */
    virtual void showParameterText(const char* text, bool withCancel) { (void)text, (void)withCancel; }
    /** Shows a "Notice" alert. */
    virtual void showNotice(const char* text);
    /** Opens the full MIDI learn report. */
    virtual void showLearnReport() {}
    /** Copies the learns of a part parameter to the other layers; the notice to show (empty: none). */
    virtual void copyLearnsToOtherLayers(int tag, XjString& notice);
    /** The first id of the effect slot holding tag; false when tag lies in no effect slot. */
    virtual bool effectSlotOf(int tag, int& firstId) { (void)tag, (void)firstId; return false; }
    /** Tells the host that parameter titles changed. */
    virtual void parameterTitlesChanged() {}
    /** Opens the inline value field over the control for the parameter, holding text. */
    virtual void openValueField(CControl* control, int tag, const char* text) { (void)control, (void)tag, (void)text; }
};

/**
    The right-click menu of every control that edits an engine parameter: reset
    to default, typed value entry, modulation, the MIDI learns, host automation,
    unlearn and the learn tools. The entries are rewritten for the clicked control
    just before the menu opens; the chosen command is carried out on it.

    The menu is a pane only to be a listener: it is never shown as one. Its
    parent receives the value changes the menu makes (up to the editor).
    User-interface thread only.
*/
class ParameterContextMenu : public GOPane, public GOContexualMenuPreprocessor, public GOMouseClickCallback
{
public:
    /** Commands, numbered as the entries not counting separators. */
    enum Command
    {
        kResetToDefault = 0,
        kEnterValue,
        kModulate,
        kShowModulation,
        kUnmodulate,
        kCcLearn,
        kCcLearnInverted,
        kNoteLearn,
        kNoteLearnInverted,
        kProgramChangeLearn,
        kHostAutomation,
        kUnlearn,
        kLearnReport,
        kCopyLearns,
        kCaptureLearn,
        kCaptureDelete,
        kCaptureActivation,
        kEndless
    };
    /** Entry positions (separators counted) of the entries rewritten per control. */
    enum Entry
    {
        kEntryReset = 0,
        kEntryValue = 1,
        kEntryModulate = 2,
        kEntryShowModulation = 3,
        kEntryUnmodulate = 4,
        kEntryCc = 6,
        kEntryCcInverted = 7,
        kEntryNote = 8,
        kEntryNoteInverted = 9,
        kEntryProgramChange = 10,
        kEntryHostAutomation = 11,
        kEntryUnlearn = 13,
        kEntryCapture = 16,
        kEntryEndless = 19
    };
    /** The context kinds that change the menu: 1 takes program changes, 5 no notes, 6 a preset menu. */
    static constexpr int kKindProgramChange = 1;
    static constexpr int kKindNoNotes = 5;
    static constexpr int kKindPresetMenu = 6;
    /** Learn descriptions listed in the Unlearn entry. */
    static constexpr int kMaxListedLearns = 9;

    /** master: the master engine (not owned); services: may be null. */
    ParameterContextMenu(GOControlListener* parent, XjEngine* master, ParameterMenuServices* services);
    ~ParameterContextMenu() override;

    /** The menu that the frame opens. */
    GOContextualMenu* getMenu() const { return menu; }
    /** Makes the menu the right-click menu of control (which keeps its own kind when it has one). */
    void attachTo(CControl* control);

    /** Rewrites the entries for the target control (null: none). */
    void prepare(CControl* target);
    /** Carries out a command of the main list on the control. */
    void perform(CControl* target, int command);
    /** Turns a typed text into the parameter's value and sends it up; false when it holds no usable number. */
    bool commitValueText(int tag, const char* text);

    /** The entry's current title (separators counted) and whether it can be chosen (no separator, not greyed). */
    std::string entryTitle(int entry) const;
    bool isEntryEnabled(int entry) const;
    /** The submenus: Modulate, Controller, route list, All Mod Sources, NRPN, flex. */
    GOPopupMenu* getModulateList() const { return modulateList; }
    GOPopupMenu* getControllerList() const { return controllerList; }
    GOPopupMenu* getRouteList() const { return routeList; }
    GOPopupMenu* getNrpnList() const { return nrpnList; }
    GOPopupMenu* getFlexList() const { return flexList; }

    //==============================================================================
    void controlMenuChosen(CDrawContext* context, CControl* control, int32_t choice) override;
    /** Choices of the submenus. */
    void valueChanged(CDrawContext* context, CControl* control) override;
    void preprocessContextualMenu(GOContextualMenu* menu, int phase, const CPoint& where) override;
    void mouseClicked(CControl* control, int detail, int phase, const CPoint& where) override;

private:
    struct Location
    {
        int tag = -1;
        int part = -1;
        int localId = -1;
        int learnId = -1;
        int kind = 0;
    };
    Location locate(CControl* control) const;
    MidiLearnManager* learns() const;
    void parameterName(int tag, XjString& name) const;
    void show(const char* text, bool withCancel);
    void notice(const char* text);
    int choiceCount(CControl* control) const;
    /** The current entry's text of a file menu (a control learned by its text); empty for any other control. */
    std::string fileMenuText(CControl* control) const;
    /** Room for a file menu's entry text. */
    static constexpr int kTextCaptureBytes = 256;
    bool takesTypedValue(CControl* control) const;
    void armLearn(CControl* control, int kind, bool inverted, bool withChoices, const char* prompt);
    void enableHostAutomation(CControl* control);
    void unlearn(CControl* control);
    void toggleEndless(CControl* control);
    void chooseNrpn(int item);
    void chooseFlex(int item);
    void setShowModulation(int routes);
    /** The normalised value whose display number is number (+0.01, then -0.01); false when none. */
    bool valueForNumber(int tag, double number, float& value) const;

    XjEngine* master;
    ParameterMenuServices* services;
    ParameterMenuServices noServices;
    GOContextualMenu* menu = nullptr;
    GOPopupMenu* modulateList = nullptr;
    GOPopupMenu* controllerList = nullptr;
    GOPopupMenu* routeList = nullptr;
    GOMappedPopupMenu* allSourcesList = nullptr;
    GOPopupMenu* nrpnList = nullptr;
    GOPopupMenu* flexList = nullptr;
    /** The control the menu was opened for. */
    CControl* target = nullptr;
    int routeCount = 0;
    /** The command chosen in the current opening, -1 for none yet. */
    int chosenCommand = -1;
};
