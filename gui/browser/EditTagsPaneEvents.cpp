/*
 * Handles the user's events in the tag popup: changed controls, clicks on the type menu and
 * finished text edits. A single text editor serves the notes, new types, new values and whole
 * value rows, and textMode remembers which of them it is open for. It is set just before the
 * editor opens and taken back when the edit ends, so the two always have to go together. Edits of
 * types and values go into userTags, after which the rows are refreshed; the save, cancel and step
 * controls are passed on to the parent listener.
 */
#include "gui/browser/EditTagsPane.h"

#include "gui/toolkit/frame/FileChooser.h"
#include "gui/toolkit/controls/GOKickButton.h"
#include "gui/toolkit/controls/GOOnOffButton.h"
#include "gui/toolkit/text/GOScrollablePane.h"
#include "gui/toolkit/text/GOTextDisplay.h"
#include "gui/toolkit/text/GOTextEdit.h"
#include "gui/toolkit/frame/NotificationAlert.h"
#include "gui/toolkit/core/SignalControl.h"
#include "gui/toolkit/panes/TabbedPane.h"
#include "platform/gui/CBitmap.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <memory>
#include <string>

namespace
{
// What the text editor is open for, kept in textMode, where -1 means no edit. Value rows use
// kModeFirstRow plus their row, 9 to 16 for eight rows, so kModeFirstRow must stay the highest
// entry.
enum TextMode
{
    kModeDescription = 0,
    kModeKeywords = 1,
    kModeSpecs = 2,
    kModeUrl = 3,
    kModeNewType = 6,
    kModeNewValue = 8,
    kModeFirstRow = 9
};
} // namespace

// The edited text comes back through textEditFinished, which subtracts kModeFirstRow again and
// calls takeRowText.
void EditTagsPane::editRowAsText(int row)
{
    if (!controlsBuilt || !curationMode || row < 0 || row >= kRows) return;
    XjString text;
    valueRows[size_t(row)]->getText(text);
    textMode = kModeFirstRow + row;
    GOTextEdit::openOverControl(textEditor, valueRows[size_t(row)], textMode, text.getText(), 1, 0, true);
}

// Replaces all values of the row's type by those named in text; null counts as empty. Pieces are
// checked against the value buttons, which belong to the selected type, so the row's type must be
// selected first, as valueChanged does.
void EditTagsPane::takeRowText(int row, const char* text)
{
    if (!controlsBuilt || row < 0 || row >= kRows) return;
    XjString type;
    typeLabels[size_t(row)]->getText(type);
    valueRows[size_t(row)]->setText(text != nullptr ? text : "");
    if (type.getLength() == 0) return;
    // The old values go first and the placeholder takes their place, so the type stays in userTags
    // even when no piece is accepted.
    userTags.removeName(type.getText());
    userTags.add(type.getText(), kEmptyValue, true);
    // Only values the value buttons offer are taken; each other piece is named in a notice.
    const std::string all(text != nullptr ? text : "");
    size_t start = 0;
    // For "a, b" the first pass takes "a" and moves start to 2, the second takes " b" and moves
    // start to 5, past the size of 4, which ends the loop. Without a further separator, min turns
    // npos into the end of the text.
    while (start <= all.size())
    {
        const size_t end = std::min(all.find_first_of(",\r\n", start), all.size());
        std::string piece = all.substr(start, end - start);
        start = end + 1;
        // A piece of blanks only gives npos here, which erases it whole; the next line then skips
        // it, as it does the empty piece between "\r" and "\n".
        piece.erase(0, piece.find_first_not_of(" \t"));
        if (piece.empty()) continue;
        const bool known = std::any_of(valueButtons.begin(), valueButtons.end(), [&piece](GOTextDisplayOnOff* b)
                                       { return piece == b->getTextPointer(); });
        if (known)
        {
            userTags.add(type.getText(), piece.c_str(), true);
            // A type with a real value must not keep the placeholder as well.
            const XjString empty(kEmptyValue);
            userTags.remove(type, &empty);
        }
        else
        {
            const std::string message = "Invalid assignment " + piece + " ignored";
            NotificationAlert(nullptr).alert("Notice", message.c_str());
        }
    }
    refreshRows(true);
}
// Works in two steps around the type menu: phase 0 fixes the row and rebuilds the menu, a later
// phase carries out the choice. In between, valueChanged sets typeMenuChosen; without it the menu
// was left with no choice and nothing happens.
void EditTagsPane::mouseClicked(CControl* control, int, int phase, const CPoint& where)
{
    if (control != typeMenu) return;
    if (phase == 0)
    {
        typeMenuChosen = false;
        // The rows begin 129 pixels below y0. A click at y0 + 215 gives 86 / 41, row 2; clicks
        // above or below the rows count for the first or last one.
        typeMenuRow = std::clamp((static_cast<int>(where.y) - (y0 + 129)) / kRowHeight, 0, kRows - 1);
        rebuildTypeMenu();
        return;
    }
    if (!typeMenuChosen) return;
    typeMenuChosen = false;
    XjString chosen;
    typeMenu->getCurrentText(chosen);
    XjString rowType;
    typeLabels[size_t(typeMenuRow)]->getText(rowType);
    if (chosen.compare("Remove This Attribute") == 0)
    {
        if (rowType.getLength() == 0) return;
        userTags.removeName(rowType.getText());
        typeLabels[size_t(typeMenuRow)]->setText("");
        // With the selection emptied, the new-value button can't add values to the type just
        // removed.
        if (selectedType.compareNoCase(rowType.getText()) == 0) selectedType = "";
        refreshRows(true);
    }
    else if (chosen.compare("Create New Attribute Type") == 0)
    {
        textMode = kModeNewType;
        textEditor->openAt(typeMenu->getClickX() + 10, typeMenu->getClickY(), 140, kModeNewType,
                           GOTextEdit::kNewTextPrompt, 1, true);
    }
    else if (chosen.getLength() > 0)
    {
        addType(chosen.getText());
    }
}

// Ends every edit: the editor is read and hidden, then the text goes to the place textMode names.
void EditTagsPane::textEditFinished()
{
    XjString text;
    textEditor->getText(text);
    textEditor->setVisible(false);
    if (getParentListener() != nullptr)
    {
        SignalControl redraw(kSignalTagRedrawNow);
        getParentListener()->valueChanged(nullptr, &redraw);
    }
    // The mode is cleared before any early return, so a refused or untouched text leaves no edit
    // pending.
    const int mode = textMode;
    textMode = -1;
    // The prompt still standing there means nothing was typed, so nothing changes.
    if (text.compare(GOTextEdit::kNewTextPrompt) == 0) return;
    // A text this long would only slow every list and menu that shows it: it is refused, the old one kept.
    if (text.getLength() > kMaxTextBytes)
    {
        const std::string message = "This text is too long to be kept: at most " + std::to_string(kMaxTextBytes) +
                                    " characters. The previous text is unchanged.";
        NotificationAlert(nullptr).alert("Notice", message.c_str());
        return;
    }
    switch (mode)
    {
    case kModeDescription: description = text; descriptionField->setText(text); break;
    case kModeKeywords: keywords = text; keywordsField->setText(text); break;
    case kModeSpecs: specs = text; specsField->setText(text); break;
    case kModeUrl: url = text; urlField->setText(text); break;
    case kModeNewType: addType(text.getText()); break;
    // One case for each row, so they must match kRows; mode 12, for example, is row 3.
    case kModeFirstRow + 0: case kModeFirstRow + 1: case kModeFirstRow + 2: case kModeFirstRow + 3:
    case kModeFirstRow + 4: case kModeFirstRow + 5: case kModeFirstRow + 6: case kModeFirstRow + 7:
        takeRowText(mode - kModeFirstRow, text.getText());
        break;
    case kModeNewValue:
    {
        std::string value(text.getText() != nullptr ? text.getText() : "");
        value.erase(0, value.find_first_not_of(' '));
        if (value.empty() || selectedType.getLength() == 0) break;
        // Unlike takeRowText, this accepts a value that no button offers yet.
        userTags.add(selectedType.getText(), value.c_str(), true);
        XjString empty(kEmptyValue);
        userTags.remove(selectedType, &empty);
        refreshRows(true);
        rebuildValueButtons();
        typesModified = true;
        break;
    }
    default:
        break;
    }
}

// Finds the control's branch by comparing pointers; each branch returns, so only the controls
// named at the end reach the parent.
void EditTagsPane::valueChanged(CDrawContext* context, CControl* control)
{
    if (control == nullptr) return;
    if (control == textEditor)
    {
        textEditFinished();
        return;
    }
    for (int i = 0; i < kRows; ++i)
        if (control == typeLabels[size_t(i)] || control == valueRows[size_t(i)])
        {
            XjString type;
            typeLabels[size_t(i)]->getText(type);
            if (type.getLength() > 0)
                selectType(type.getText());
            else
                typeLabels[size_t(i)]->setValue(0.0f);
            // Comes after selectType, because takeRowText checks the text against the selected
            // type's buttons.
            if (control == valueRows[size_t(i)] && curationMode) editRowAsText(i);
            return;
        }
    const auto button = std::find(valueButtons.begin(), valueButtons.end(), control);
    if (button != valueButtons.end())
    {
        XjString value;
        (*button)->getText(value);
        // A place without a value stays off.
        if (value.getLength() == 0) (*button)->setValue(0.0f);
        setValueOfSelectedType(value.getText(), (*button)->isOn());
        return;
    }
    if (control == typeMenu)
    {
        // Only noted here; mouseClicked acts on it, as it knows the row that was clicked.
        typeMenuChosen = true;
        return;
    }
    if (control == toolsMenu)
    {
        runToolsChoice(toolsMenu->getSelectedIndex());
        return;
    }
    if (control == pageSwitch)
    {
        showValueGrid(control->getValue() > 0.5f);
        return;
    }
    if (control == highlightSwitch || control == groupSwitch)
    {
        (control == highlightSwitch ? colourValuesByKind() : groupValuesByKind()) = control->getValue() > 0.5f;
        rebuildValueButtons();
        return;
    }
    if (control == resetButton)
    {
        // Only the on value acts, so the button's return to zero doesn't reset a second time.
        if (control->getValue() > 0.5f) resetToRequired();
        return;
    }
    if (control == newValueButton)
    {
        if (control->getValue() > 0.5f && selectedType.getLength() > 0)
        {
            textMode = kModeNewValue;
            GOTextEdit::openOverControl(textEditor, newValueButton, kModeNewValue, GOTextEdit::kNewTextPrompt, 1, 140,
                                        true);
        }
        return;
    }
    const std::pair<GOTextDisplay*, int> fields[] = {
        {descriptionField, kModeDescription}, {keywordsField, kModeKeywords}, {specsField, kModeSpecs},
        {urlField, kModeUrl}};
    for (const auto& [field, mode] : fields)
        if (control == field)
        {
            XjString text;
            field->getText(text);
            textMode = mode;
            GOTextEdit::openOverControl(textEditor, field, mode, text.getText(), 1, 0, true);
            return;
        }
    // The Save, Cancel and step controls are the owner's.
    if ((control == saveArea || control == cancelArea || control == stepNextButton || control == stepPreviousButton) &&
        getParentListener() != nullptr)
        getParentListener()->valueChanged(context, control);
}
