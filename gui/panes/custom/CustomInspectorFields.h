#pragma once

#include <array>
#include <cstddef>

class CControl;
class CustomControlInfo;
class CustomPageModel;
class CustomSkin;
class GOControlListener;
class GOPane;
class GOPopupMenu;
class GORadioTextButtons;
class GOTextDisplay;
class GOTextDisplayOnOff;
class GOTextEdit;

/** Which of the inspector's rows and buttons a control of some kind shows. */
struct CustomInspectorRows
{
    bool style = false;
    bool polarity = false;
    bool label = false;
    bool labelGap = false;
    bool width = false;
    /** "Height" in place of "Width": vertical sliders and lines. */
    bool widthIsHeight = false;
    /** "Wave hght" in place of "Label gap": the waveform kinds. */
    bool gapIsWaveHeight = false;
    /** "Assign To Next Touched...": kinds with routings of the user's choosing. */
    bool assign = false;
    /** "Clear All Routings": those kinds but the scene controls. */
    bool clearRoutings = false;
    /** "Clear All Scenes", in the place of "Clear All Routings": the scene controls. */
    bool clearScenes = false;
    /** The capture rows and their choice labels: choice and scene kinds. */
    bool captureRows = false;

    static CustomInspectorRows forKind(int kind);
};

/**
    The property rows of the custom page's inspector: "Style", the "Uni"/"Bi"
    polarity, "Label" with its "HIDE" toggle, "Label gap", "Font size" and the
    "Width", "X" and "Y" fields, plus the choice-label field of each capture row.

    The rows' widgets belong to the pane they are added to; this object keeps
    pointers to them, shows a record in them, hides what a kind does not use and
    turns their edits into edits of the page's model.

    Editor thread only.
*/
class CustomInspectorFields
{
public:
    /** The text fields the page reads as a whole (label, width, position). */
    enum TextField
    {
        kLabelText, kWidthText, kXText, kYText,
        kTextFieldCount
    };
    /** What an edit came to. */
    enum class Edit
    {
        notMine,     ///< the control is none of these rows
        rebuildLater, ///< the page is rebuilt at its next idle
        rebuildNow   ///< the page is rebuilt at once
    };
    /** Entries of the "Font size" menu. */
    static constexpr int kFontSizes = 6;
    static const char* fontSizeText(int size);

    /** Builds the rows on side from (x, y), reporting to listener; the y below the last row. */
    int buildRows(GOPane& side, GOControlListener* listener, int x, int y);
    /** Adds the choice-label field of capture row k at (x, y), width wide. */
    void buildChoiceField(GOPane& side, GOControlListener* listener, int k, int x, int y, int width);
    /** Deletes the polarity buttons (a pane of their own on side) and forgets the other widgets, which side deletes. */
    void release(GOPane& side);

    /** Shows and hides the rows for kind and fills the Style menu with the skin's styles of the kind's family. */
    void configureForKind(int kind, const CustomSkin& skin);
    /** Shows record's properties in the rows configured for its kind (null: the fields emptied). */
    void show(const CustomControlInfo* record);
    /**
        Applies a change of control to the model: the style and polarity and the choice labels edit the first
        selected control, "HIDE", "Font size" and "Label gap" every selected one. The text fields are the page's.
    */
    Edit apply(CControl* control, CustomPageModel& model);

    /** Whether the polarity shows "Bi": new controls take it. */
    bool isBipolar() const;

    GOTextEdit* getTextField(TextField f) const { return textFields[size_t(f)]; }
    GOPopupMenu* getStyleMenu() const { return styleMenu; }
    GORadioTextButtons* getPolarity() const { return polarity; }
    GOTextDisplayOnOff* getHideToggle() const { return hideToggle; }
    GOTextEdit* getLabelGapField() const { return labelGapField; }
    GOPopupMenu* getFontSizeMenu() const { return fontSizeMenu; }
    GOTextEdit* getChoiceField(int k) const { return k >= 0 && k < 8 ? choiceFields[size_t(k)] : nullptr; }
    /** The captions of the label gap and width fields ("Wave hght", "Height" for some kinds). */
    GOTextDisplay* getLabelGapCaption() const { return labelGapCaption; }
    GOTextDisplay* getWidthCaption() const { return widthCaption; }

private:
    GOTextDisplay* styleCaption = nullptr;
    GOPopupMenu* styleMenu = nullptr;
    GORadioTextButtons* polarity = nullptr;
    GOTextDisplay* labelCaption = nullptr;
    GOTextDisplayOnOff* hideToggle = nullptr;
    GOTextDisplay* labelGapCaption = nullptr;
    GOTextEdit* labelGapField = nullptr;
    GOTextDisplay* fontSizeCaption = nullptr;
    GOPopupMenu* fontSizeMenu = nullptr;
    GOTextDisplay* widthCaption = nullptr;
    std::array<GOTextEdit*, kTextFieldCount> textFields{};
    std::array<GOTextEdit*, 8> choiceFields{};
};
