#pragma once

#include "gui/panes/ParameterContextMenu.h"

#include <array>
#include <functional>

class SynthEnginePane;

/**
    The parameter menu's services as the top pane gives them: modulation entries
    go to the part editor of the parameter's part, texts to the top pane's
    parameter display, and the effect slot of a parameter is found from the
    part's rack layout.
*/
class PartEditorMenuServices : public ParameterMenuServices
{
public:
    static constexpr int kMaxParts = 8;

    /** The part editor of part (null: none yet). */
    void setPartEditor(int part, SynthEnginePane* editor);
    SynthEnginePane* getPartEditor(int part) const;
    /** Where showParameterText goes (text, with a cancel button). */
    void setTextDisplay(std::function<void(const char*, bool)> display) { textDisplay = std::move(display); }

    void modulationState(int part, int localId, bool& isTarget, int& routeCount) override;
    void modulationSourceName(int part, int localId, int route, XjString& name) override;
    void showModulationRoute(int part, int localId, int route) override;
    void addModulation(int part, int localId, int sourceCode) override;
    void removeModulations(int part, int localId) override;
    void showParameterText(const char* text, bool withCancel) override;
    /** The first id of the effect unit (17 ids) of a part's aux, common or layer rack that holds tag. */
    bool effectSlotOf(int tag, int& firstId) override;

private:
    std::array<SynthEnginePane*, kMaxParts> editors{};
    std::function<void(const char*, bool)> textDisplay;
};
