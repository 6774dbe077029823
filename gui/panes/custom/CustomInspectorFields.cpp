/*
 * Builds the property rows of the inspector and carries values both ways between them and the
 * page's data. buildRows and buildChoiceField create the widgets once; configureForKind then
 * adapts visibility, captions and style entries to a kind, and show fills in a record, relying on
 * the style menu that configureForKind left. In the other direction apply finds which widget
 * changed, calls the matching model edit and returns how soon the page must be rebuilt. A null
 * styleMenu stands for rows that are not built, and configureForKind, show and apply then do
 * nothing.
 */
#include "gui/panes/custom/CustomInspectorFields.h"

#include "engine/part/CustomControlInfo.h"

#include "gui/panes/custom/CustomInspectorWidgets.h"
#include "gui/panes/custom/CustomPageModel.h"
#include "gui/panes/custom/CustomWaveforms.h"

#include "foundation/XjString.h"
#include "foundation/XjStringList.h"
#include "gui/toolkit/skin/CustomSkin.h"
#include "gui/toolkit/core/GOPane.h"
#include "gui/toolkit/menus/GOPopupMenu.h"
#include "gui/toolkit/controls/GORadioTextButtons.h"
#include "gui/toolkit/text/GOTextDisplay.h"
#include "gui/toolkit/text/GOTextEdit.h"

#include <cstdlib>
#include <iterator>

namespace
{
using CustomInspectorStyle::kRowHeight;
using CustomInspectorStyle::kRowPitch;

/** A number typed into a field: its leading whole number, 0 for anything else. */
int wholeNumberIn(const char* text)
{
    // "12 px" gives 12, "-3" gives -3, and "abc", an empty text or null gives 0.
    return int(std::strtol(text != nullptr ? text : "", nullptr, 10));
}

GOTextEdit* makeRowField(GOPane& side, GOControlListener* listener, int x, int y, int width, const char* text)
{
    auto* field = new GOTextEdit(CRect(x, y, x + width, y + kRowHeight), listener, -1, text, nullptr, 0, 1, nullptr);
    styleInspectorField(*field);
    side.addControl(field);
    return field;
}

GOTextDisplay* makeRowCaption(GOPane& side, int x, int y, int width, const char* text)
{
    GOTextDisplay* caption = makeInspectorText(x, y, width, kRowHeight, text, CustomInspectorStyle::kText);
    side.addControl(caption);
    return caption;
}

GOPopupMenu* makeRowMenu(GOPane& side, GOControlListener* listener, int x, int y, int width)
{
    auto* menu = new GOPopupMenu(x, y, listener, -1, false, false, 0, width);
    side.addControl(menu);
    return menu;
}

void showRowIf(CView* view, bool shown)
{
    if (view != nullptr) view->setVisible(shown);
}
} // namespace

//==============================================================================
CustomInspectorRows CustomInspectorRows::forKind(int kind)
{
    // Style and width are listed by exception, so a kind not named here shows both. Kind 9, for
    // example, gets style, polarity and a width row captioned "Height", while kind 14 has none of
    // style, label or width.
    CustomInspectorRows rows;
    rows.style = kind != 5 && kind != 6 && kind != 14 && kind != 17 && kind != 18;
    rows.polarity = kind == 7 || kind == 8 || kind == 9;
    rows.label = kind != 12 && kind != 14 && kind != 17 && kind != 18 && !CustomWaveforms::isWaveformKind(kind);
    // Waveform kinds have no label row, yet keep the gap row because it serves as their wave
    // height.
    rows.labelGap = rows.label || CustomWaveforms::isWaveformKind(kind);
    rows.gapIsWaveHeight = CustomWaveforms::isWaveformKind(kind);
    rows.width = kind != 4 && kind != 7 && kind != 12 && kind != 14 && kind != 21;
    rows.widthIsHeight = kind == 9 || kind == 18;
    rows.assign = CustomPageModel::hasFreeRoutings(kind);
    rows.clearRoutings = rows.assign && !CustomPageModel::isSceneKind(kind);
    rows.clearScenes = CustomPageModel::isSceneKind(kind);
    rows.captureRows = CustomPageModel::isChoiceKind(kind) || CustomPageModel::isSceneKind(kind);
    return rows;
}

//==============================================================================
const char* CustomInspectorFields::fontSizeText(int size)
{
    static const char* const kTexts[kFontSizes] = {"Very small", "Smaller", "Small", "Medium", "Big", "Very big"};
    return size >= 0 && size < kFontSizes ? kTexts[size] : "";
}

// Each row moves y down by kRowPitch. Starting at y = 100 the four rows lie at 100, 121, 142 and
// 163, and 184 is returned for whatever the caller places next.
int CustomInspectorFields::buildRows(GOPane& side, GOControlListener* listener, int x, int y)
{
    // Style, with the polarity at its right.
    styleCaption = makeRowCaption(side, x, y, 40, "Style");
    styleMenu = makeRowMenu(side, listener, x + 45, y, 120);
    XjStringList polarities;
    polarities.add("Uni");
    polarities.add("Bi");
    polarity = new GORadioTextButtons(x + 175, y, listener, -1, polarities, false, 35, kRowHeight);
    polarity->select(0);
    // The polarity is a pane, not a control, so it is added by addPane and release has to take it
    // down separately.
    side.addPane(polarity);
    y += kRowPitch;

    // Label, with "HIDE" at its right.
    labelCaption = makeRowCaption(side, x, y, 40, "Label");
    textFields[kLabelText] = makeRowField(side, listener, x + 42, y, 150, "Label String");
    hideToggle = makeInspectorButton(x + 200, y, 45, listener, -1, true, "HIDE");
    side.addControl(hideToggle);
    y += kRowPitch;

    // Label gap and font size.
    labelGapCaption = makeRowCaption(side, x, y, 60, "Label gap");
    labelGapField = makeRowField(side, listener, x + 62, y, 44, "Label offset");
    fontSizeCaption = makeRowCaption(side, x + 110, y, 54, "Font size");
    fontSizeMenu = makeRowMenu(side, listener, x + 166, y, 79);
    for (int size = 0; size < kFontSizes; ++size) fontSizeMenu->addEntry(fontSizeText(size));
    // Entry 2, "Small", is also what show falls back to for a size out of range.
    fontSizeMenu->setCurrent(2);
    y += kRowPitch;

    // Width, X and Y in one row.
    static const char* const kCaptions[] = {"Width", "X", "Y"};
    // Relies on kWidthText, kXText and kYText being consecutive and in the order of kCaptions; the
    // three land at x, x + 85 and x + 170.
    for (int f = kWidthText; f < kTextFieldCount; ++f)
    {
        const int left = x + 85 * (f - kWidthText);
        GOTextDisplay* caption = makeRowCaption(side, left, y, 40, kCaptions[f - kWidthText]);
        // Only this caption is kept, because configureForKind changes it to "Height" for some
        // kinds.
        if (f == kWidthText) widthCaption = caption;
        textFields[size_t(f)] = makeRowField(side, listener, left + 42, y, 40, "");
    }
    return y + kRowPitch;
}

void CustomInspectorFields::buildChoiceField(GOPane& side, GOControlListener* listener, int k, int x, int y, int width)
{
    if (k >= 0 && k < 8) choiceFields[size_t(k)] = makeRowField(side, listener, x, y, width, "Enum Label");
}

void CustomInspectorFields::release(GOPane& side)
{
    // The polarity is taken off side before it is deleted. The assignment at the end nulls every
    // pointer, so later calls see unbuilt rows until buildRows runs again.
    if (polarity != nullptr)
    {
        side.removePane(polarity, true);
        delete polarity;
    }
    *this = CustomInspectorFields();
}

//==============================================================================
void CustomInspectorFields::configureForKind(int kind, const CustomSkin& skin)
{
    if (styleMenu == nullptr) return;
    const CustomInspectorRows rows = CustomInspectorRows::forKind(kind);
    // The Style menu lists the family's styles in order; a kind without one (the waveforms among them) offers none.
    styleMenu->removeAllEntry();
    const int family = CustomPageModel::styleFamilyOfKind(kind);
    const int count = family >= 0 ? skin.countStyles(family) : 0;
    for (int s = 0; s < count; ++s)
    {
        // An unnamed style is numbered from 1: s = 2 reads "Style 3".
        XjString name;
        if (skin.styleNames[family][s].empty())
            name.appendFormat("Style %d", s + 1);
        else
            name = skin.styleNames[family][s].c_str();
        styleMenu->addEntry(name.getText());
    }
    // Keeps one entry in the menu, so that entry 0 exists for the selection below and for show.
    if (count == 0) styleMenu->addEntry("No styles available");
    styleMenu->setCurrent(0);
    for (CView* v : {static_cast<CView*>(styleCaption), static_cast<CView*>(styleMenu)}) showRowIf(v, rows.style);
    showRowIf(polarity, rows.polarity);
    for (CView* v : {static_cast<CView*>(labelCaption), static_cast<CView*>(textFields[kLabelText]),
                     static_cast<CView*>(hideToggle)})
        showRowIf(v, rows.label);
    for (CView* v : {static_cast<CView*>(labelGapCaption), static_cast<CView*>(labelGapField)}) showRowIf(v, rows.labelGap);
    // The caption is set in both cases because the same widget is reused from kind to kind.
    labelGapCaption->setText(rows.gapIsWaveHeight ? "Wave hght" : "Label gap");
    for (CView* v : {static_cast<CView*>(widthCaption), static_cast<CView*>(textFields[kWidthText])}) showRowIf(v, rows.width);
    widthCaption->setText(rows.widthIsHeight ? "Height" : "Width");
    for (GOTextEdit* field : choiceFields) showRowIf(field, rows.captureRows);
}

void CustomInspectorFields::show(const CustomControlInfo* record)
{
    if (styleMenu == nullptr) return;
    if (record == nullptr)
    {
        // Only the text fields are emptied. The menus, the "HIDE" toggle and the polarity keep
        // their state, so isBipolar still answers with the last choice.
        for (GOTextEdit* field : textFields) field->setText("");
        labelGapField->setText("");
        for (GOTextEdit* field : choiceFields) field->setText("");
        return;
    }
    // A style beyond what the skin offers shows the menu's first entry.
    styleMenu->setCurrent(record->style >= 0 && record->style < styleMenu->getNbEntries() ? record->style : 0);
    polarity->select(record->polarity == 1 ? 1 : 0);
    // The toggle is the inverse of the record: showName 0 lights "HIDE". apply turns it back by
    // treating a value under 0.5 as label shown.
    hideToggle->setValue(record->showName == 0 ? 1.0f : 0.0f);
    textFields[kLabelText]->setText(record->label.getText() != nullptr ? record->label.getText() : "");
    fontSizeMenu->setCurrent(record->labelSize >= 0 && record->labelSize < kFontSizes ? record->labelSize : 2);
    const int numbers[] = {record->labelOffset, record->width, record->x, record->y};
    // Must stay in the same order as numbers, as the two arrays are walked by one index.
    GOTextEdit* const numberFields[] = {labelGapField, textFields[kWidthText], textFields[kXText], textFields[kYText]};
    for (size_t n = 0; n < std::size(numbers); ++n)
    {
        XjString text;
        text.appendFormat("%d", numbers[n]);
        numberFields[n]->setText(text.getText());
    }
    // All eight choice fields have to exist by now, hidden or not; buildRows does not make them,
    // buildChoiceField does.
    for (int k = 0; k < 8; ++k)
    {
        XjString text;
        record->getChoiceText(k, text);
        choiceFields[size_t(k)]->setText(text.getText() != nullptr ? text.getText() : "");
    }
}

CustomInspectorFields::Edit CustomInspectorFields::apply(CControl* control, CustomPageModel& model)
{
    if (control == nullptr || styleMenu == nullptr) return Edit::notMine;
    const int i = model.firstSelected();
    // The widgets are all created with tag -1, so the sender is recognised by its address, not its
    // tag.
    if (control == styleMenu)
    {
        model.setStyle(i, styleMenu->getSelectedIndex());
        return Edit::rebuildLater;
    }
    // The radio buttons report through their value holder, so that control is compared rather than
    // the pane.
    if (control == polarity->getValueHolder())
    {
        model.setPolarity(i, isBipolar());
        return Edit::rebuildLater;
    }
    if (control == hideToggle)
    {
        model.setSelectedLabelShown(hideToggle->getValue() < 0.5f);
        return Edit::rebuildNow;
    }
    if (control == fontSizeMenu)
    {
        model.setSelectedFontSize(fontSizeMenu->getSelectedIndex());
        return Edit::rebuildNow;
    }
    if (control == labelGapField)
    {
        // Text that is not a number sets the gap to 0 instead of being refused.
        model.setSelectedLabelGap(wholeNumberIn(labelGapField->getText()));
        return Edit::rebuildNow;
    }
    for (int k = 0; k < 8; ++k)
        if (control == choiceFields[size_t(k)])
        {
            model.setChoiceLabel(i, k, choiceFields[size_t(k)]->getText());
            return Edit::rebuildLater;
        }
    return Edit::notMine;
}

bool CustomInspectorFields::isBipolar() const
{
    return polarity != nullptr && polarity->getChosenIndex() == 1;
}
