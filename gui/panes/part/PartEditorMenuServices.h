#pragma once

#include "gui/panes/common/ParameterContextMenu.h"
#include "gui/toolkit/text/GOTextEdit.h"

#include <array>
#include <functional>

class GOPane;
class SynthEnginePane;

/**
    The parameter menu's services as the top pane gives them: modulation entries
    go to the part editor of the parameter's part, texts to the top pane's
    parameter display, and the effect slot of a parameter is found from the
    part's rack layout.
*/
class PartEditorMenuServices : public ParameterMenuServices, private GOControlListener, private GOTextEditFocusListener
{
public:
    static constexpr int kMaxParts = 8;
    /** The value field: 40 pixels left of the control, 140 wide. */
    static constexpr int kValueFieldOffset = 40;
    static constexpr int kValueFieldWidth = 140;

    PartEditorMenuServices() = default;
    ~PartEditorMenuServices() override;

    /** The part editor of part (null: none yet). */
    void setPartEditor(int part, SynthEnginePane* editor);
    SynthEnginePane* getPartEditor(int part) const;
    /** Where showParameterText goes (text, with a cancel button). */
    void setTextDisplay(std::function<void(const char*, bool)> display) { textDisplay = std::move(display); }
    /** The pane that holds the inline value field (attached to the window), and the menu whose typed values
        it commits; neither is owned. */
    void setValueField(GOPane* host, ParameterContextMenu* menu);
    /** The inline value field, null until it was first opened. */
    GOTextEdit* getValueField() const { return valueField; }

    void modulationState(int part, int localId, bool& isTarget, int& routeCount) override;
    void modulationSourceName(int part, int localId, int route, XjString& name) override;
    void showModulationRoute(int part, int localId, int route) override;
    void addModulation(int part, int localId, int sourceCode) override;
    void removeModulations(int part, int localId) override;
    void showParameterText(const char* text, bool withCancel) override;
    /** Opens the learn report (what onLearnReport does; nothing when it is empty). */
    void showLearnReport() override
    {
        if (onLearnReport) onLearnReport();
    }
    /** Writes and opens the full learn report. */
    std::function<void()> onLearnReport;
    /** The first id of the effect unit (17 ids) of a part's aux, common or layer rack that holds tag. */
    bool effectSlotOf(int tag, int& firstId) override;
    /** Opens the value field over the control with the value's text, bound to tag. */
    void openValueField(CControl* control, int tag, const char* text) override;

private:
    /** The field's text was committed: the menu turns it into the parameter's value; the field hides. */
    void valueChanged(CDrawContext* context, CControl* control) override;
    /** The field closed (committed or not): it hides. */
    void textEditFocusChanged(GOTextEdit* edit, int state) override;

    std::array<SynthEnginePane*, kMaxParts> editors{};
    std::function<void(const char*, bool)> textDisplay;
    GOPane* fieldHost = nullptr;
    ParameterContextMenu* fieldMenu = nullptr;
    GOTextEdit* valueField = nullptr;
};
