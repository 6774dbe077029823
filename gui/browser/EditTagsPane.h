#pragma once

#include "content/index/AttributeValueGroup.h"
#include "foundation/XjString.h"
#include "gui/toolkit/controls/GODraggableControl.h"
#include "gui/toolkit/menus/GOPopupMenu.h"
#include "gui/toolkit/panes/GOPopupPane.h"

#include <array>
#include <vector>

class GOKickButton;
class GOKickButtonInvisible;
class GOOnOffButton;
class GOPolygonWithText;
class GORectangularPane;
class GOScrollablePane;
class GOTextDisplay;
class GOTextDisplayOnOff;
class GOTextEdit;
class SimpleProjectObjectIndex;
class StandInPicture;
class TabbedPane;

/**
    The popup in which the user edits the tags of one browser entry: the tag types with
    their values (chosen from the values the index knows), the description, keywords,
    specs and URL texts. It works on a copy loaded with loadTags; its owner stores the
    result (gatherTags) when the Save area is pressed. Tags can be copied and pasted
    through a metadata text file. The first rows are the required types of the entry's
    library and category, each of which must have a value before the tags can be stored:
    dragging the divider sets how many rows are required, dragging a type label reorders
    them, and both store the library's required list. The known values show on one of two
    tab pages: the rows page holds the value rows and a value column that scrolls up and
    down, the grid page lays them out in columns that scroll sideways when they do not
    fit; coloured and grouped by where they are used.

    Editor thread only.
*/
class EditTagsPane : public GOPopupPane, public GOMouseClickCallback, public DraggableControlCallbackHandler
{
public:
    static constexpr int kRows = 8;
    /** The height of a type row, in pixels. */
    static constexpr int kRowHeight = 41;
    /** The item id of the required divider (type labels carry their row). */
    static constexpr int kDividerId = -1;
    /** The value a shown type without a value holds. */
    static constexpr const char* kEmptyValue = "(empty)";
    /** The longest text (in bytes) a tag type, a tag value or a note field takes; a longer one is refused. */
    static constexpr int kMaxTextBytes = 4096;

    /** At (x, y) over index; the entry-name field only with showNameField. */
    EditTagsPane(SimpleProjectObjectIndex* index, int x, int y, GOControlListener* parent, bool showNameField,
                 const char* factoryLibraryName);
    ~EditTagsPane() override;

    /** Showing builds the controls on first use and applies a load that arrived while hidden. */
    void setShown(bool show, CFrame* frame) override;
    /** A broadcast that hides the editor tells the views it lies in, as closing it does. */
    void broadcast(int code) override;
    /** Creates the controls once. */
    virtual void buildControls();

    /** Shows group's pairs and the entry name (kept for the next show while hidden, unless force). */
    void loadTags(const AttributeValueGroup& group, const char* name, bool force);
    /** Empties the type labels and value rows (and, when asked, the value buttons). */
    void clearRows(bool alsoValueButtons);
    /**
        The edited pairs into out (and, when asked, the name, category and directory shown); false when
        a required type lacks a value.
    */
    bool gatherTags(AttributeValueGroup& out, XjString* name, XjString* category, XjString* directory);

    /** Shows type (no case) as a row when it is not shown yet, with no value; it becomes the selected type. */
    void addType(const char* type);
    /** The type whose values the value buttons show. */
    void selectType(const char* type);
    /** Adds or removes a value of the selected type, as its value button does. */
    void setValueOfSelectedType(const char* value, bool on);
    /** The rows back to the required types, without values. */
    void resetToRequired();
    /**
        Replaces the shown tags by those of a metadata text file ("size" and "ReleaseIM" always kept;
        "LegatoIM" and "Description" kept unless pasted). A file that cannot be read changes nothing
        and a notice tells so; false then.
    */
    bool pasteTagsFromFile(const char* path, bool pasteLegato, bool pasteNotes);
    /** Writes the gathered tags as metadata text to path; false when it cannot be written. */
    bool writeTagsToFile(const char* path);
    /** "copyPasteMetadata.txt" in the maker's local folder: the file of Copy Tags and Paste Tags. */
    static XjString clipboardPath();
    /** The folder of the last metadata file written or read (process-wide). */
    static XjString& lastMetadataFolder();

    /**
        Drops the type label of row at pane y: it takes that row place in the order (below the last
        row: the end) and the first getRequiredCount() names become the required list.
    */
    void dropTypeLabel(int row, int y);
    /** Drops the required divider at pane y: the rows above it become the required list. */
    void dropDivider(int y);
    /**
        Curation mode: the "Save & Step" buttons show, a click on a value row edits its values as
        text, and the cover over the controls goes. Off in ordinary use.
    */
    void setCurationMode(bool on);
    bool isCurationMode() const { return curationMode; }
    /** Opens the text editor over value row (curation mode), its values as text. */
    void editRowAsText(int row);
    /** Takes a value row's text (curation mode): each ","- or line-separated value that is known. */
    void takeRowText(int row, const char* text);
    /** Shows the grid page (on) or the rows page with its value column. */
    void showValueGrid(bool on);
    bool isValueGridShown() const { return valueGridShown; }
    /** Values coloured by where they are used (all tag editors; initially on). */
    static bool& colourValuesByKind();
    /** Values grouped by where they are used (all tag editors; initially on). */
    static bool& groupValuesByKind();

    void valueChanged(CDrawContext* context, CControl* control) override;
    void mouseClicked(CControl* control, int detail, int phase, const CPoint& where) override;
    int draggableControlEvent(bool released, GODraggableControl* control, int itemId, int x, int y,
                              CView* viewUnderPointer, int pressX, int pressY) override;

    //==============================================================================
    const AttributeValueGroup& getUserTags() const { return userTags; }
    const AttributeValueGroup& getHiddenTags() const { return hiddenTags; }
    const XjString& getSelectedType() const { return selectedType; }
    int getRequiredCount() const { return requiredCount; }
    bool takeTypesModified();
    bool areControlsBuilt() const { return controlsBuilt; }
    GOKickButtonInvisible* getSaveArea() const { return saveArea; }
    GOKickButtonInvisible* getCancelArea() const { return cancelArea; }
    GOPopupMenu* getToolsMenu() const { return toolsMenu; }
    GOPopupMenuRelocatable* getTypeMenu() const { return typeMenu; }
    GODraggableControl* getTypeLabel(int row) const { return typeLabels[size_t(row)]; }
    GODraggableControl* getDivider() const { return divider; }
    GOPolygonWithText* getBracket() const { return bracket; }
    GOOnOffButton* getPageSwitch() const { return pageSwitch; }
    /** The two tab pages: the rows page (0) and the value grid (1). */
    TabbedPane* getRowsTabs() const { return rowsTabs; }
    /** Page 0: the value rows and the value column. */
    GORectangularPane* getRowsPage() const { return rowsPage; }
    /** The value column on the rows page; the value buttons lie in it while the rows page shows. */
    GOScrollablePane* getValueColumn() const { return valueColumn; }
    /** Page 1; the value buttons lie on it while the grid shows. */
    GOScrollablePane* getValueGrid() const { return valueGrid; }
    GOOnOffButton* getHighlightSwitch() const { return highlightSwitch; }
    GOOnOffButton* getGroupSwitch() const { return groupSwitch; }
    GOTextDisplay* getValueRow(int row) const { return valueRows[size_t(row)]; }
    const std::vector<GOTextDisplayOnOff*>& getValueButtons() const { return valueButtons; }
    GOTextDisplay* getNameField() const { return nameField; }
    GOTextDisplay* getKeywordsField() const { return keywordsField; }
    GOTextDisplay* getDirectoryLabel() const { return directoryLabel; }
    GOTextDisplay* getCategoryLabel() const { return categoryLabel; }
    GOTextEdit* getTextEditor() const { return textEditor; }
    GOKickButton* getNewValueButton() const { return newValueButton; }
    GOTextDisplayOnOff* getStepNextButton() const { return stepNextButton; }
    GOTextDisplayOnOff* getStepPreviousButton() const { return stepPreviousButton; }
    /** The background drawn when the image archive lacks the pane's image, else null. */
    StandInPicture* getDrawnBackground() const { return drawnBackground; }
    /** The cover over the controls (shown outside curation mode); null until the controls are built. */
    CControl* getCover() const { return cover; }

protected:
    /** What the pane draws over (its picture, drawn or not), in content coordinates. */
    CRect coveredArea() const;
    /** The preferred (required) type names of the shown library and category. */
    void requiredTypes(XjStringList& out);
    void refreshRows(bool rebuildButtons);
    void rebuildValueButtons();
    void rebuildTypeMenu();
    /** The required list becomes the first count names of order. */
    void storeRequiredTypes(const XjStringList& order, int count);
    /** The bracket and the divider at the required rows. */
    void placeRequiredMarks();
    /** The type label of row back at its row place. */
    void moveLabelHome(int row);
    /** The value buttons in the column or the grid, as shown. */
    void layOutValueButtons(size_t used);
    /** Puts the value buttons on the grid page while it shows, else in the value column. */
    void moveValueButtonsToShownPage();
    void runToolsChoice(int entry);
    void textEditFinished();
    /** The folder offered by the metadata choosers. */
    XjString defaultMetadataFolder();

    SimpleProjectObjectIndex* index;
    XjString factoryLibraryName;
    AttributeValueGroup userTags;
    AttributeValueGroup hiddenTags;
    AttributeValueGroup pendingTags;
    XjString pendingName;
    bool hasPendingLoad = false;
    int requiredCount = 0;
    XjString selectedType;
    bool typesModified = false;
    bool showNameField;
    bool controlsBuilt = false;
    bool typeMenuChosen = false;
    int typeMenuRow = 0;
    bool valueGridShown = false;
    bool curationMode = false;
    size_t valueCount = 0;
    int textMode = -1;
    int x0;
    int y0;
    XjString description;
    XjString keywords;
    XjString specs;
    XjString url;

    std::array<GODraggableControl*, kRows> typeLabels{};
    GODraggableControl* divider = nullptr;
    GOPolygonWithText* bracket = nullptr;
    GOTextDisplayOnOff* stepNextButton = nullptr;
    GOTextDisplayOnOff* stepPreviousButton = nullptr;
    StandInPicture* drawnBackground = nullptr;
    CControl* cover = nullptr;
    GOOnOffButton* pageSwitch = nullptr;
    TabbedPane* rowsTabs = nullptr;
    GORectangularPane* rowsPage = nullptr;
    GOScrollablePane* valueColumn = nullptr;
    GOScrollablePane* valueGrid = nullptr;
    /** Where the value buttons lie now: the value column or the grid page. */
    GOScrollablePane* valueButtonHolder = nullptr;
    GOOnOffButton* highlightSwitch = nullptr;
    GOOnOffButton* groupSwitch = nullptr;
    std::array<GOTextDisplay*, kRows> valueRows{};
    std::vector<GOTextDisplayOnOff*> valueButtons;
    GOPopupMenuRelocatable* typeMenu = nullptr;
    GOKickButton* resetButton = nullptr;
    GOKickButton* newValueButton = nullptr;
    GOPopupMenu* toolsMenu = nullptr;
    GOTextDisplay* descriptionField = nullptr;
    GOTextDisplay* keywordsField = nullptr;
    GOTextDisplay* specsField = nullptr;
    GOTextDisplay* urlField = nullptr;
    GOTextDisplay* nameField = nullptr;
    GOTextDisplay* directoryLabel = nullptr;
    GOTextDisplay* categoryLabel = nullptr;
    GOKickButtonInvisible* cancelArea = nullptr;
    GOKickButtonInvisible* saveArea = nullptr;
    GOTextEdit* textEditor = nullptr;
};
