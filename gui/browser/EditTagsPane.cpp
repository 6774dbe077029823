/*
 * Edits the tags of one entry: attribute types on draggable labels, their values as buttons, and
 * some text fields. loadTags splits a group of attributes into userTags and hiddenTags,
 * refreshRows draws the rows from them, and gatherTags joins both with the texts into a new group.
 * The controls are made at the first setShown, and a load that comes earlier is parked until then.
 * selectedType decides which values the buttons offer. The first requiredCount rows hold the types
 * the index requires for the library and category; dragging a label or the divider stores a new
 * choice there.
 */
#include "gui/browser/EditTagsPane.h"

#include "content/index/SimpleEntryDescriptor.h"
#include "content/index/SimpleProjectObjectIndex.h"
#include "foundation/WellKnownFolders.h"
#include "foundation/XjFileOps.h"
#include "foundation/XjPath.h"
#include "gui/toolkit/frame/FileChooser.h"
#include "gui/toolkit/core/GOCanvas.h"
#include "gui/toolkit/controls/GOKickButton.h"
#include "gui/toolkit/controls/GOOnOffButton.h"
#include "gui/toolkit/text/GOPolygonWithText.h"
#include "gui/toolkit/text/GOScrollablePane.h"
#include "gui/toolkit/text/GOTextDisplay.h"
#include "gui/toolkit/text/GOTextEdit.h"
#include "gui/toolkit/core/GuiBitmapCache.h"
#include "gui/toolkit/core/GuiFonts.h"
#include "gui/toolkit/frame/NotificationAlert.h"
#include "gui/toolkit/frame/PopupCoverListener.h"
#include "gui/toolkit/core/SignalControl.h"
#include "gui/toolkit/images/StandInPicture.h"
#include "gui/toolkit/panes/TabbedPane.h"
#include "platform/gui/CBitmap.h"
#include "platform/gui/CViewContainer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <memory>
#include <string>

namespace
{
constexpr int kTagsBackground = 8009;
constexpr int kRowsBackground = 10012;
constexpr int kValueButtonHeight = 14;
constexpr int kValueColumnLeft = 941;
constexpr int kValueColumnWidth = 197;
/** The rows page reaches from the grid's left edge to the value column's right edge. */
constexpr int kRowsPageWidth = kValueColumnLeft + kValueColumnWidth - 223;
constexpr CColor kFactoryAndCategory{64, 100, 193, 255};
constexpr CColor kCategoryOnly{180, 57, 18, 255};
constexpr CColor kBlack{0, 0, 0, 255};
constexpr CColor kWhite{255, 255, 255, 255};
constexpr CColor kClear{255, 255, 255, 0};
constexpr CColor kLabelOn{94, 182, 255, 255};
constexpr CColor kRequiredRed{239, 85, 85, 255};
constexpr int kRowsTop = 129;
/** A label press that moves less than this is a click, not a drag. */
constexpr int kDragSlop = 4;
// A full column takes 22 * 14 = 308 pixels; laid from 132 it ends at 440, above the grid's lower
// edge at 129 + 332 = 461.
constexpr int kGridRows = 22;
// The same 223 is written out in kRowsPageWidth, which is declared before this constant, so the
// two must change together.
constexpr int kGridLeft = 223;
constexpr int kGridWidth = 914;
constexpr int kGridHeight = 332;
/** The wheel moves the grid by its narrowest column and the gap after it. */
constexpr int kGridWheelStep = 106;
constexpr CColor kGridColour{214, 214, 221, 255};

constexpr int kCoverImage = 8404;
/** The pane's size without its image: it holds every control of the pane. */
constexpr int kDrawnWidth = 1200;
constexpr int kDrawnHeight = 680;
constexpr CColor kCaptionColour{40, 42, 50, 255};
constexpr CColor kDrawnEdge{150, 155, 170, 255};

CBitmap* tagsBackground()
{
    return getArchiveImage(kTagsBackground);
}

CBitmap* rowsBackground()
{
    return getArchiveImage(kRowsBackground);
}

/** A caption in the drawn background. */
StandInShape caption(const CRect& box, const char* text, CHoriTxtAlign align = kLeftText)
{
    return StandInShape::label(box, text, kCaptionColour, kBoldFont12, align);
}

/**
    The pane's background drawn without the image archive: a light panel (the labels and rows show
    black on it) with a title, captions of the fields, a column behind the type labels beside the
    strip that opens the type menu, and the Cancel and Save areas drawn as buttons.
*/
std::vector<StandInShape> drawnTagsBackground()
{
    return {
        StandInShape::panel(CRect(0, 0, kDrawnWidth, kDrawnHeight), {232, 233, 238, 255}),
        StandInShape::label(CRect(32, 58, 400, 84), "Edit Tags", kCaptionColour, kBoldFont14),
        caption(CRect(56, 108, 216, 126), "Attributes"),
        caption(CRect(962, 104, 1138, 126), "Values"),
        caption(CRect(480, 62, 558, 80), "Specs", kRightText),
        caption(CRect(32, 483, 445, 499), "Keywords"),
        caption(CRect(462, 483, 1125, 499), "Description"),
        caption(CRect(32, 539, 445, 555), "URL"),
        caption(CRect(31, 605, 238, 621), "Directory"),
        caption(CRect(253, 605, 431, 621), "Category"),
        StandInShape::panel(CRect(31, 129, 55, 461), {200, 204, 214, 255}),
        StandInShape::panel(CRect(56, 129, 219, 461), {246, 247, 250, 255}),
        StandInShape::button(CRect(900, 608, 1020, 638), {70, 73, 86, 255}, kCaptionColour, "Cancel", kWhite,
                             kBoldFont12),
        StandInShape::button(CRect(1030, 616, 1190, 646), {64, 100, 193, 255}, kCaptionColour, "Save", kWhite,
                             kBoldFont12),
    };
}

/**
    The cover drawn over the controls without the image archive: the pane's edge and frames around the
    rows and the type column, transparent everywhere else so that every control shows through.
*/
std::vector<StandInShape> drawnTagsCover()
{
    return {
        StandInShape::panel(CRect(0, 0, kDrawnWidth, kDrawnHeight), kClear, {70, 73, 86, 255}, 2),
        StandInShape::panel(CRect(16, 48, kDrawnWidth - 16, 49), kDrawnEdge),
        StandInShape::panel(CRect(16, 594, kDrawnWidth - 16, 595), kDrawnEdge),
        StandInShape::panel(CRect(55, 128, 220, 462), kClear, kDrawnEdge),
        StandInShape::panel(CRect(222, 128, 1139, 462), kClear, kDrawnEdge),
    };
}

/** A page's plain area (drawn where it has no image) filled with colour. */
void colourArea(GORectangularPane& page, const CColor& colour)
{
    if (auto* area = dynamic_cast<GOTextDisplay*>(page.getTextArea()))
    {
        area->setBackColor(colour);
        area->setFrameColor(colour);
    }
}

// Loading, drawing, gathering and the type menu share this test, so that they agree on which names
// are hidden.
bool isHidden(const char* name)
{
    return AttributeValueGroup::isHiddenAttributeName(name, true);
}

/** The values of name in group, sorted ignoring case and joined by ", ". */
std::string joinedValues(const AttributeValueGroup& group, const char* name, const char* extra)
{
    XjStringList values;
    group.getValues(name, values);
    if (extra != nullptr) values.add(extra);
    values.sortNoCase();
    std::string text;
    for (int i = 0; i < values.count; ++i)
    {
        // The placeholder marks a type without values and is not shown: bright, the placeholder
        // and Warm give "bright, Warm", the placeholder alone gives an empty text.
        if (std::strcmp(values.at(i)->getText(), EditTagsPane::kEmptyValue) == 0) continue;
        if (!text.empty()) text += ", ";
        text += values.at(i)->getText();
    }
    return text;
}

// Takes the last of several values, or an empty text when there are none: from First and Second it
// returns Second.
std::string lastValue(const AttributeValueGroup& group, const char* name)
{
    XjStringList values;
    group.getValues(name, values);
    return values.count > 0 ? values.at(values.count - 1)->getText() : "";
}

GOTextDisplay* makeField(GOPane& pane, int x, int y, int width, int height)
{
    auto* field = new GOTextDisplay(x, y, width, height, &pane, -1, 1, 0.0);
    field->setFontColor(kBlack);
    field->setBackColor(kWhite);
    pane.addControlAndRegister(field);
    return field;
}
} // namespace

// Sets only the size, the drawn background and the hidden state. The controls wait for
// buildControls at the first showing, so until then there are none to reach. A null factory
// library becomes an empty name.
EditTagsPane::EditTagsPane(SimpleProjectObjectIndex* indexIn, int x, int y, GOControlListener* parent,
                           bool showName, const char* factoryLibrary)
    : GOPopupPane(tagsBackground(), parent, x, y,
                  tagsBackground() != nullptr ? static_cast<int>(tagsBackground()->getWidth()) : kDrawnWidth,
                  tagsBackground() != nullptr ? static_cast<int>(tagsBackground()->getHeight()) : kDrawnHeight,
                  0, -1),
      index(indexIn), factoryLibraryName(factoryLibrary != nullptr ? factoryLibrary : ""), showNameField(showName),
      x0(x), y0(y)
{
    // Without its image a drawn background covers what lies under the pane; the controls come over it.
    if (tagsBackground() == nullptr)
    {
        drawnBackground =
            new StandInPicture(CRect(x, y, x + kDrawnWidth, y + kDrawnHeight), drawnTagsBackground(), true);
        addControlAndRegister(drawnBackground);
    }
    // Hidden, the popup takes no clicks from the controls below it.
    setVisible(false);
}

EditTagsPane::~EditTagsPane()
{
    // The tab pages are this pane's: they go with the value buttons and rows they hold.
    if (rowsTabs != nullptr)
    {
        // The buttons lie on whichever page valueButtonHolder names at the time, so they are taken
        // off there before either page is deleted.
        for (GOTextDisplayOnOff* button : valueButtons)
        {
            valueButtonHolder->removeControl(button, false);
            delete button;
        }
        valueButtons.clear();
        if (GOPane* shown = rowsTabs->getPage(rowsTabs->getCurrentIndex())) rowsTabs->removePane(shown, true);
        removePane(rowsTabs, true);
        rowsPage->removePane(valueColumn, true);
        for (GOTextDisplay*& row : valueRows)
        {
            rowsPage->removeControl(row, false);
            delete row;
            row = nullptr;
        }
        delete valueColumn;
        delete valueGrid;
        delete rowsPage;
        delete rowsTabs;
    }
    // Every other control the pane built lies on its content page.
    if (GOPane* page = getContentPage()) page->deleteControls();
}

void EditTagsPane::buildControls()
{
    if (controlsBuilt) return;
    // Set before any control exists because setCurationMode, called at the end to apply a mode
    // chosen earlier, returns at once while this is false.
    controlsBuilt = true;
    // The value rows and the value column lie on the rows page; the value grid is the other tab page.
    // Without its image the rows page is a plain area coloured like the grid page.
    rowsTabs = new TabbedPane(this, -1, false);
    rowsPage = new GORectangularPane(rowsBackground(), this, x0 + kGridLeft, y0 + kRowsTop, kRowsPageWidth,
                                     kGridHeight, false, -1, false);
    colourArea(*rowsPage, kGridColour);
    // The labels move up and down inside the rows; a drop reorders the types.
    const CRect labelLimit(x0 + 56, y0 + 110, x0 + 219, y0 + 130 + kRowHeight * kRows + 40);
    // A label's id is its row number, by which draggableControlEvent finds it again. The last
    // label is 44 high instead of 41; moveLabelHome repeats this geometry, so a change here is
    // needed there too.
    for (int i = 0; i < kRows; ++i)
    {
        auto* label = new GODraggableControl(nullptr, x0 + 56, y0 + 130 + kRowHeight * i, 163,
                                             i == kRows - 1 ? 44 : 41, this, this, i, true, 4, &labelLimit,
                                             GODraggableControl::kMove, 0, nullptr, true, kLabelOn, kBlack, kClear,
                                             kClear, kClear, kClear, nullptr);
        addControlAndRegister(label);
        typeLabels[size_t(i)] = label;
        auto* row = new GOTextDisplay(x0 + 229, y0 + 130 + kRowHeight * i, 704, 41, this, -1, 1, 0.0);
        row->setFontColor(kBlack);
        row->setBackColor(kClear);
        row->setFrameColor(kClear);
        rowsPage->addControlAndRegister(row);
        valueRows[size_t(i)] = row;
    }
    // The value column scrolls up and down a value at a time when the values do not fit.
    valueColumn = new GOScrollablePane(nullptr, this, x0 + kValueColumnLeft, y0 + kRowsTop, kValueColumnWidth,
                                       kGridHeight, true, false, kValueButtonHeight, 0, true,
                                       GOScrollablePane::kNoZoom, 0, true);
    colourArea(*valueColumn, kWhite);
    rowsPage->addPane(valueColumn);
    // The value grid scrolls sideways when its columns do not fit.
    valueGrid = new GOScrollablePane(nullptr, this, x0 + kGridLeft, y0 + kRowsTop, kGridWidth, kGridHeight, false,
                                     true, kValueButtonHeight, kGridWheelStep, false, GOScrollablePane::kNoZoom, 0,
                                     true);
    colourArea(*valueGrid, kGridColour);
    // The order sets the tab numbers that showValueGrid selects: 0 for the rows, 1 for the grid.
    rowsTabs->addTab(rowsPage, "Rows");
    rowsTabs->addTab(valueGrid, "Grid");
    addPane(rowsTabs);
    // New buttons are made on this page and existing ones are taken off it, so the pointer must
    // name the page they really lie on.
    valueButtonHolder = valueColumn;
    bracket = new GOPolygonWithText(x0 + 29, y0 + kRowsTop - 2, 192, kRowHeight * kRows + 4, 3.0f, nullptr, nullptr);
    bracket->setMouseEnabled(false);
    bracket->setFrameColor(kRequiredRed);
    bracket->fillColour = kClear;
    bracket->closed = 0;
    // placeRequiredMarks sets points 0 to 3 by number, so four must exist before its first call.
    for (int i = 0; i < 4; ++i)
        bracket->outline.addPoint(0.0f, 0.0f);
    addControlAndRegister(bracket);
    CBitmap* dividerImage = getBitmap(46216);
    // An image without width counts as missing, or the handle would have no area to grab; the
    // divider then measures 24 by 10.
    if (dividerImage != nullptr && dividerImage->getWidth() <= 0) dividerImage = nullptr;
    const int dividerWidth = dividerImage != nullptr ? static_cast<int>(dividerImage->getWidth()) : 24;
    const int dividerHeight = dividerImage != nullptr ? static_cast<int>(dividerImage->getHeight()) : 10;
    const CRect dividerLimit(x0 + 31 - dividerWidth, y0 + 124 - dividerHeight, x0 + 218, y0 + 457 + dividerHeight);
    divider = new GODraggableControl(nullptr, x0 + 31 - dividerWidth, y0 + kRowsTop - dividerHeight / 2,
                                     dividerWidth, dividerHeight, this, this, kDividerId, false, 4, &dividerLimit,
                                     GODraggableControl::kMove, 0, dividerImage, true, kRequiredRed, kRequiredRed,
                                     kRequiredRed, kRequiredRed, kRequiredRed, kRequiredRed, nullptr);
    addControlAndRegister(divider);
    typeMenu = new GOPopupMenuRelocatable(x0 + 32, y0 + 129, this, -1);
    typeMenu->resize(23, 332);
    typeMenu->setOpenListener(this);
    addControlAndRegister(typeMenu);
    resetButton = new GOKickButton(x0 + 222, y0 + 105, this, -1, getBitmap(6099), false);
    addControlAndRegister(resetButton);
    newValueButton = new GOKickButton(x0 + 934, y0 + 104, this, -1, getBitmap(46105), false);
    addControlAndRegister(newValueButton);
    pageSwitch = new GOOnOffButton(x0 + 962, y0 + 466, this, -1, getBitmap(6217), false);
    addControlAndRegister(pageSwitch);
    highlightSwitch = new GOOnOffButton(x0 + 1012, y0 + 466, this, -1, getBitmap(6218), false);
    addControlAndRegister(highlightSwitch);
    groupSwitch = new GOOnOffButton(x0 + 1091, y0 + 466, this, -1, getBitmap(6213), false);
    addControlAndRegister(groupSwitch);
    toolsMenu = new GOPopupMenu(x0 + 1006, y0 + 12, this, -1, false, false, 0, 120);
    for (const char* entry : {"Add SubCategory Attribute", "Save Tags to text metadta file",
                              "Read Tags from metadata file", "Copy Tags", "Paste Tags & Notes (exclude Legato)",
                              "Paste Tags (exclude Legato & Notes)"})
        toolsMenu->appendEntry(entry);
    addControlAndRegister(toolsMenu);
    descriptionField = makeField(*this, x0 + 462, y0 + 501, 663, 78);
    keywordsField = makeField(*this, x0 + 32, y0 + 501, 413, 18);
    specsField = makeField(*this, x0 + 564, y0 + 62, 363, 18);
    urlField = makeField(*this, x0 + 32, y0 + 557, 413, 18);
    nameField = makeField(*this, x0 + 447, y0 + 622, 259, 18);
    // The field is made even when it is not to be seen, because loadTags writes to it without a
    // test.
    nameField->setVisible(showNameField);
    directoryLabel = makeField(*this, x0 + 31, y0 + 623, 207, 18);
    categoryLabel = makeField(*this, x0 + 253, y0 + 623, 178, 18);
    // Until a load sets the library this word stands in its place, and requiredTypes and
    // storeRequiredTypes take it to mean that there is none.
    directoryLabel->setText("Directory");
    categoryLabel->setText("Category");
    // The area lies over the drawn Cancel button, 900 to 1020 by 608 to 638, as saveArea lies over
    // 1030 to 1190 by 616 to 646. A drawn button and its area must move together.
    cancelArea = new GOKickButtonInvisible(x0 + 900, y0 + 608, this, 120, 30);
    addControlAndRegister(cancelArea);
    saveArea = new GOKickButtonInvisible(x0 + 1030, y0 + 616, this, 160, 30);
    addControlAndRegister(saveArea);
    stepPreviousButton = new GOTextDisplayOnOff(x0 + 547, y0 + 649, 150, 20, this, -1, false, false, true, kLabelOn,
                                                kBlack, kBlack, kBlack, kWhite, kWhite, false, 1, 0.0, false);
    stepPreviousButton->setText("Save & Step Previous");
    addControlAndRegister(stepPreviousButton);
    stepNextButton = new GOTextDisplayOnOff(x0 + 727, y0 + 649, 150, 20, this, -1, false, false, true, kLabelOn,
                                            kBlack, kBlack, kBlack, kWhite, kWhite, false, 1, 0.0, false);
    stepNextButton->setText("Save & Step Next");
    addControlAndRegister(stepNextButton);
    textEditor = new GOTextEdit(CRect(-2000, -2000, -1860, -1982), this, -1, "", nullptr, 0, 1,
                                GOTextEdit::kNewTextPrompt);
    addControlAndRegister(textEditor);
    // Outside curation a cover lies over the controls (drawn only: it takes no clicks); without its image
    // a drawn one, transparent but for the pane's edge and frames.
    if (CBitmap* coverImage = getArchiveImage(kCoverImage))
        cover = new GOCanvas(CRect(x0, y0, x0 + static_cast<int>(coverImage->getWidth()),
                                   y0 + static_cast<int>(coverImage->getHeight())),
                             coverImage, true, nullptr, -1);
    else
        cover =
            new StandInPicture(CRect(x0, y0, x0 + kDrawnWidth, y0 + kDrawnHeight), drawnTagsCover(), false);
    cover->setMouseEnabled(false);
    addControlAndRegister(cover);
    setCurationMode(curationMode);
    clearRows(true);
}

// On showing, the order matters: controls first, then the parked load that fills them, then the
// switches and value buttons, and only then the popup itself. Hiding skips all this and leaves the
// controls in place for the next time.
void EditTagsPane::setShown(bool show, CFrame* frame)
{
    if (show)
    {
        buildControls();
        if (hasPendingLoad)
        {
            hasPendingLoad = false;
            // Forced, because isShown is still false here and loadTags would otherwise park the
            // same tags once more.
            loadTags(pendingTags, pendingName.getText(), true);
        }
        // The switches are shared by every tag editor: another one may have changed them.
        highlightSwitch->setValue(colourValuesByKind() ? 1.0f : 0.0f);
        groupSwitch->setValue(groupValuesByKind() ? 1.0f : 0.0f);
        rebuildValueButtons();
    }
    GOPopupPane::setShown(show, frame);
    setVisible(show);
    // Views its parents draw over their pages (the master gain slider) step aside while it covers them.
    PopupCoverListener::tellParents(*this, coveredArea(), show);
}

// The popup can close while the base class handles the code. Comparing the state before and after
// catches that, so the parents learn that the area is free again.
void EditTagsPane::broadcast(int code)
{
    const bool wasShown = isShown();
    GOPopupPane::broadcast(code);
    if (wasShown && !isShown()) PopupCoverListener::tellParents(*this, coveredArea(), false);
}

CRect EditTagsPane::coveredArea() const
{
    if (drawnBackground != nullptr) return drawnBackground->getViewSize();
    if (getBackgroundCanvas() != nullptr) return getBackgroundCanvas()->getViewSize();
    return getViewSize();
}

//==============================================================================
void EditTagsPane::clearRows(bool alsoValueButtons)
{
    for (int i = 0; i < kRows; ++i)
    {
        if (typeLabels[size_t(i)] != nullptr)
        {
            typeLabels[size_t(i)]->setText("");
            typeLabels[size_t(i)]->setValue(0.0f);
        }
        if (valueRows[size_t(i)] != nullptr) valueRows[size_t(i)]->setText("");
    }
    if (alsoValueButtons)
        for (GOTextDisplayOnOff* button : valueButtons)
            button->setText("");
}

// Takes over the tags of an entry. Before the controls exist, or while the pane is hidden and
// force is not set, tags and name are only parked, a later load replacing an earlier one.
// Otherwise the sets, labels and text fields are refilled and the first type is selected.
void EditTagsPane::loadTags(const AttributeValueGroup& group, const char* name, bool force)
{
    if (!controlsBuilt || (!force && !isShown()))
    {
        pendingTags.clear();
        pendingTags.fromText("", true);
        XjString text;
        group.toText(text, true);
        // The group is copied by way of its text form, so the parked tags do not depend on the
        // caller's group staying alive.
        pendingTags.fromText(text.getText(), true);
        pendingName = name != nullptr ? name : "";
        hasPendingLoad = true;
        return;
    }
    userTags.clear();
    hiddenTags.clear();
    // refreshRows also reads types from the labels, so those of the entry loaded before must be
    // gone by then.
    clearRows(false);
    AttributeValueGroup sorted;
    XjString text;
    group.toText(text, true);
    sorted.fromText(text.getText(), true);
    sorted.sortByName();

    XjString library, category;
    sorted.getFirstValue("Library", library);
    sorted.getFirstValue("Category", category);
    // Library and category must be in their labels before refreshRows runs, since requiredTypes
    // reads them from there.
    directoryLabel->setText(library);
    categoryLabel->setText(category);
    // Visible names can be edited; hidden ones are carried along for gatherTags to hand back,
    // apart from the four texts, which have members of their own.
    for (int i = 0; i < sorted.count(); ++i)
    {
        XjString pairName, value;
        sorted.getAt(i, &pairName, &value);
        (isHidden(pairName.getText()) ? hiddenTags : userTags).add(pairName.getText(), value.getText(), true);
    }
    // With no selection refreshRows leaves the value buttons alone, and selectType below then sees
    // a change and builds them even if the type's name is the same as before.
    selectedType = "";
    refreshRows(true);
    XjString first;
    typeLabels[0]->getText(first);
    if (first.getLength() > 0) selectType(first.getText());
    nameField->setText(name != nullptr && name[0] != 0 ? name : "(Unnamed)");
    // gatherTags writes out these members and not the contents of the fields, so an edit has to
    // reach the member as well.
    description = lastValue(sorted, "Description").c_str();
    keywords = lastValue(sorted, "Keywords").c_str();
    // Several values become one text: A and B show as "A, B", and gatherTags hands that back as a
    // single value.
    specs = joinedValues(sorted, "Specs", nullptr).c_str();
    url = joinedValues(sorted, "URL", nullptr).c_str();
    descriptionField->setText(description);
    keywordsField->setText(keywords);
    specsField->setText(specs);
    urlField->setText(url);
}

// Fills out with the types the index requires for the shown library and category. The list stays
// empty without an index, before the controls exist and while no library is set.
void EditTagsPane::requiredTypes(XjStringList& out)
{
    out.removeAll();
    if (index == nullptr || directoryLabel == nullptr) return;
    XjString library, category;
    directoryLabel->getText(library);
    categoryLabel->getText(category);
    if (library.getLength() == 0 || library.compare("Directory") == 0) return;
    index->getLibraryAttributeNames(library.getText(), category.getText(), out);
}

// Rebuilds the rows from the tags: required types first in their stored order, then the others
// sorted ignoring case. With Type and Genre required and mood, Author and Type present, the rows
// read Type, Genre, Author, mood.
void EditTagsPane::refreshRows(bool rebuildButtons)
{
    if (!controlsBuilt) return;
    XjStringList names;
    for (GOTextDisplayOnOff* label : typeLabels)
    {
        XjString text;
        label->getText(text);
        if (text.getLength() > 0) names.add(text.getText());
    }
    userTags.getNames(names);

    XjStringList required;
    requiredTypes(required);
    // Capped so that the bracket and divider stay within the rows, and set before
    // placeRequiredMarks, which works from it.
    requiredCount = std::min(required.count, kRows);
    placeRequiredMarks();
    XjStringList others;
    for (int i = 0; i < names.count; ++i)
        if (required.indexOfText(names.at(i)->getText(), true) < 0 &&
            others.indexOfText(names.at(i)->getText(), true) < 0)
            others.add(names.at(i)->getText());
    others.sortNoCase();
    XjStringList order;
    order.assign(required, true);
    for (int i = 0; i < others.count; ++i)
        order.add(others.at(i)->getText());

    clearRows(false);
    // Types past the last row are not shown but remain in userTags, so gatherTags still returns
    // their values.
    for (int row = 0; row < kRows && row < order.count; ++row)
    {
        const char* type = order.at(row)->getText();
        typeLabels[size_t(row)]->setText(type);
        // A hidden type can get a row by being required. It shows its hidden values with
        // "[Automatic]" among them, a mark that is for display and is not stored.
        const std::string values =
            isHidden(type) ? joinedValues(hiddenTags, type, "[Automatic]") : joinedValues(userTags, type, nullptr);
        valueRows[size_t(row)]->setText(values.c_str());
    }
    if (rebuildButtons) rebuildValueButtons();
    // The type is the same, so this does not rebuild the buttons again; it lights the label that
    // clearRows switched off.
    if (selectedType.getLength() > 0) selectType(selectedType.getText());
    setDirty();
}

// Offers the values of the selected type: those the index knows plus the entry's own, sorted,
// grouped and put on reused buttons. Without a type or an index it returns and the buttons stay as
// they were.
void EditTagsPane::rebuildValueButtons()
{
    if (!controlsBuilt || selectedType.getLength() == 0 || index == nullptr) return;
    XjString category;
    categoryLabel->getText(category);
    XjStringList values;
    std::vector<int> inCategory, inFactory;
    AttributeValueCounts counts;
    counts.condition1Name = "Category";
    counts.condition1Value = category.getText();
    counts.counts1 = &inCategory;
    counts.condition2Name = "Library";
    counts.condition2Value = factoryLibraryName.getText();
    counts.counts2 = &inFactory;
    index->getAttributeValues(selectedType.getText(), values, nullptr, nullptr, counts);
    // Pads missing counts with zero, so that both vectors match values place by place; the code
    // below uses one position for all three.
    inCategory.resize(size_t(values.count), 0);
    inFactory.resize(size_t(values.count), 0);
    XjStringList own;
    userTags.getValues(selectedType.getText(), own);
    // A value the index does not list still has to be offered, or the user could not switch it
    // off. Its counts of 1 put it into the first group.
    for (int i = 0; i < own.count; ++i)
        if (values.indexOfText(own.at(i)->getText(), true) < 0 && own.at(i)->compare(kEmptyValue) != 0)
        {
            values.add(own.at(i)->getText());
            inCategory.push_back(1);
            inFactory.push_back(1);
        }

    struct Value
    {
        std::string text;
        int group;
    };
    std::vector<Value> offered;
    for (int i = 0; i < values.count; ++i)
    {
        const bool category = inCategory[size_t(i)] > 0;
        const bool factory = inFactory[size_t(i)] > 0;
        // Three uses in the category and none in the factory library give group 1; none and five
        // give group 2, the same as a value used in neither.
        offered.push_back({values.at(i)->getText(), category && factory ? 0 : category ? 1 : 2});
    }
    // Sorted before the grouping, so each group stays alphabetical. laidOut points into offered,
    // which therefore must not change after this.
    std::stable_sort(offered.begin(), offered.end(), [](const Value& a, const Value& b)
                     { return strcasecmp(a.text.c_str(), b.text.c_str()) < 0; });
    // Grouped: used in the category and the factory library, in the category only, the rest; one
    // empty place between groups that have values.
    std::vector<const Value*> laidOut;
    if (groupValuesByKind())
    {
        for (int group = 0; group < 3; ++group)
        {
            bool any = false;
            for (const Value& value : offered)
                if (value.group == group)
                {
                    // Opens a gap only between groups: two values in group 0, none in 1 and three
                    // in 2 take 2 + 1 + 3 = 6 places.
                    if (!any && !laidOut.empty()) laidOut.push_back(nullptr);
                    any = true;
                    laidOut.push_back(&value);
                }
        }
    }
    else
    {
        for (const Value& value : offered)
            laidOut.push_back(&value);
    }

    // The pool grows as needed and is not cut back here. Six places ask for at least nine buttons;
    // those past the places are blanked below.
    while (valueButtons.size() < laidOut.size() + 3)
    {
        auto* button = new GOTextDisplayOnOff(x0 + 943, y0 + 131, 180, kValueButtonHeight, valueButtonHolder, -1,
                                              true, false, true, kWhite, kBlack, kClear, kClear, kFactoryAndCategory,
                                              kClear, false, 1, 0.0, false);
        valueButtonHolder->addControlAndRegister(button);
        valueButtons.push_back(button);
    }
    const bool colours = colourValuesByKind();
    for (size_t j = 0; j < valueButtons.size(); ++j)
    {
        GOTextDisplayOnOff* button = valueButtons[j];
        const Value* value = j < laidOut.size() ? laidOut[j] : nullptr;
        button->setText(value != nullptr ? value->text.c_str() : "");
        const CColor colour = value == nullptr || !colours ? kBlack
                              : value->group == 0          ? kFactoryAndCategory
                              : value->group == 1          ? kCategoryOnly
                                                           : kBlack;
        button->setColours(kWhite, colour, kClear, kClear, kFactoryAndCategory, kClear);
        button->setValue(value != nullptr && userTags.contains(selectedType.getText(), value->text.c_str()) ? 1.0f
                                                                                                             : 0.0f);
    }
    // valueCount leaves out the gaps and picks the text size of the grid, while the layout needs
    // the number of places with them.
    valueCount = offered.size();
    layOutValueButtons(laidOut.size());
}

// Can be called before the controls exist: the mode is kept and buildControls applies it at its
// end. The step buttons and the cover exclude each other.
void EditTagsPane::setCurationMode(bool on)
{
    curationMode = on;
    if (!controlsBuilt) return;
    stepNextButton->setVisible(on);
    stepPreviousButton->setVisible(on);
    if (cover != nullptr) cover->setVisible(!on);
    setDirty();
}

// Places the buttons on the page in use. The count includes gaps, and the texts must already be
// set, because an empty text is what marks a gap.
void EditTagsPane::layOutValueButtons(size_t used)
{
    if (!valueGridShown)
    {
        // One value a line, placed as the column shows them unscrolled; the column then hides what lies
        // below its edge. A place without a value (between groups, or past the values) has no height.
        valueColumn->updateLayout(true);
        for (size_t j = 0; j < valueButtons.size(); ++j)
        {
            GOTextDisplayOnOff* button = valueButtons[j];
            const bool value = j < used && button->getTextPointer()[0] != 0;
            const int top = y0 + 131 + (j < used ? kValueButtonHeight * static_cast<int>(j) : 0);
            button->setFont(kNormalFontSmall);
            button->setViewSize(CRect(x0 + 943, top, x0 + 1123, top + (value ? kValueButtonHeight : 0)));
            button->setMouseableArea(button->getViewSize());
        }
        valueColumn->updateLayout(true);
        setDirty();
        return;
    }
    // The grid: columns of 22, each as wide as its longest text (at least 100); more values, smaller text.
    // The columns are placed as the page shows them unscrolled; the page then hides what lies outside.
    valueGrid->updateLayout(true);
    // The factor is the width allowed for one character and must go with the font chosen below. 66
    // values fill three columns of 22 and 88 fill four, gaps aside, which is where the steps lie.
    const int factor = valueCount < 67 ? 8 : valueCount < 89 ? 7 : 6;
    const CFontDesc& font =
        valueCount < 67 ? kNormalFontSmall : valueCount < 89 ? kNormalFontSmaller : kNormalFontVerySmall;
    int left = x0 + 225;
    for (size_t first = 0; first < used; first += kGridRows)
    {
        const size_t end = std::min(used, first + kGridRows);
        int longest = 0;
        for (size_t j = first; j < end; ++j)
            longest = std::max(longest, static_cast<int>(std::strlen(valueButtons[j]->getTextPointer())));
        // An estimate from the text length, not a measurement: at a factor of 8, 12 characters
        // give 96 and are raised to 100, while 20 give 160.
        const int width = std::max(100, longest * factor);
        for (size_t j = first; j < end; ++j)
        {
            GOTextDisplayOnOff* button = valueButtons[j];
            const int top = y0 + 132 + kValueButtonHeight * static_cast<int>(j - first);
            button->setFont(font);
            // A place without a value (between groups) keeps its room but has no height: nothing to click.
            const int height = button->getTextPointer()[0] != 0 ? kValueButtonHeight : 0;
            button->setViewSize(CRect(left, top, left + width, top + height));
            button->setMouseableArea(button->getViewSize());
        }
        // The gap of 6 after the narrowest column of 100 makes the 106 of kGridWheelStep; the
        // three numbers belong together.
        left += width + 6;
    }
    for (size_t j = used; j < valueButtons.size(); ++j)
    {
        GOTextDisplayOnOff* button = valueButtons[j];
        button->setViewSize(CRect(x0 + 225, y0 + 132, x0 + 225, y0 + 132));
        button->setMouseableArea(button->getViewSize());
    }
    valueGrid->updateLayout(true);
    setDirty();
}

void EditTagsPane::moveValueButtonsToShownPage()
{
    GOScrollablePane* holder = valueGridShown ? valueGrid : valueColumn;
    if (holder == valueButtonHolder) return;
    // Back at the page's unscrolled place first: the other page lays the buttons out from there.
    valueButtonHolder->updateLayout(true);
    // The buttons report to their page, so that the wheel over them scrolls; it passes the rest on here.
    for (GOTextDisplayOnOff* button : valueButtons)
    {
        valueButtonHolder->removeControl(button, false);
        holder->addControlAndRegister(button);
        button->setListener(holder);
    }
    valueButtonHolder = holder;
}

// The flag comes first, because moving the buttons and laying them out both read it.
void EditTagsPane::showValueGrid(bool on)
{
    if (!controlsBuilt) return;
    valueGridShown = on;
    pageSwitch->setValue(on ? 1.0f : 0.0f);
    moveValueButtonsToShownPage();
    rowsTabs->selectTab(on ? 1 : 0, false);
    rebuildValueButtons();
    // rebuildValueButtons returns early without a type, so the moved buttons are collapsed here
    // instead of keeping places meant for the other page.
    if (selectedType.getLength() == 0)
    {
        valueCount = 0;
        layOutValueButtons(0);
    }
}

// Returns a reference to one setting kept while the program runs, so a caller can assign to it. A
// pane shows the change when it next rebuilds its buttons.
bool& EditTagsPane::colourValuesByKind()
{
    static bool on = true;
    return on;
}

bool& EditTagsPane::groupValuesByKind()
{
    static bool on = true;
    return on;
}

// Puts the bracket around the required rows and the divider on their lower edge. Both depend on
// requiredCount, which must be current before the call. With no required types the bracket is
// flat, as bottom equals top.
void EditTagsPane::placeRequiredMarks()
{
    if (bracket == nullptr || divider == nullptr) return;
    const float left = static_cast<float>(x0 + 31);
    const float right = static_cast<float>(x0 + 218);
    const float top = static_cast<float>(y0 + kRowsTop);
    const float bottom = top + static_cast<float>(kRowHeight * requiredCount);
    bracket->outline.setPoint(0, left, bottom);
    bracket->outline.setPoint(1, left, top);
    bracket->outline.setPoint(2, right, top);
    bracket->outline.setPoint(3, right, bottom);
    bracket->setDirty();
    CRect place = divider->getViewSize();
    // Moves by the distance from the handle's present centre to the edge, so its height does not
    // matter: going from one to three required types shifts it by 2 * kRowHeight.
    place.offset(0, (y0 + kRowsTop + kRowHeight * requiredCount) - (place.top + place.getHeight() / 2));
    divider->setViewSize(place);
    divider->setMouseableArea(place);
    // The bracket stays on top of the labels a drag brought forward.
    if (auto* page = dynamic_cast<CViewContainer*>(bracket->getParentView()); page != nullptr && page->removeView(bracket, false))
        page->addView(bracket);
}

// Stores the first count names of order in the index as the required types of the shown library
// and category, so the change reaches beyond this entry. Nothing is stored while no library is
// set.
void EditTagsPane::storeRequiredTypes(const XjStringList& order, int count)
{
    XjString library, category;
    directoryLabel->getText(library);
    categoryLabel->getText(category);
    if (index == nullptr || library.getLength() == 0 || library.compare("Directory") == 0) return;
    XjStringList required;
    for (int i = 0; i < count && i < order.count; ++i)
        required.add(order.at(i)->getText());
    index->setLibraryAttributeNames(library.getText(), category.getText(), required);
}

void EditTagsPane::dropDivider(int y)
{
    if (!controlsBuilt) return;
    // The 20 lets a row count when the drop falls up to 20 pixels short of its lower edge; the
    // clamp holds drops outside the rows to none or all.
    const int count = std::clamp((y - kRowsTop + 20) / kRowHeight, 0, kRows);
    XjStringList order;
    for (GOTextDisplayOnOff* label : typeLabels)
        if (label->getTextPointer()[0] != 0) order.add(label->getTextPointer());
    storeRequiredTypes(order, count);
    refreshRows(true);
}

void EditTagsPane::moveLabelHome(int row)
{
    GODraggableControl* label = typeLabels[size_t(row)];
    const CRect home(x0 + 56, y0 + 130 + kRowHeight * row, x0 + 56 + 163,
                     y0 + 130 + kRowHeight * row + (row == kRows - 1 ? 44 : 41));
    label->setViewSize(home);
    label->setMouseableArea(home);
    setDirty();
}

// The control itself goes back to its row; a drop only moves the name within the order, and
// refreshRows writes the names onto the labels anew.
void EditTagsPane::dropTypeLabel(int row, int y)
{
    if (!controlsBuilt || row < 0 || row >= kRows) return;
    GODraggableControl* label = typeLabels[size_t(row)];
    moveLabelHome(row);
    const std::string moved = label->getTextPointer();
    if (moved.empty()) return;
    // The 110 lies 20 above the first label's top at 130, so a drop up to 20 pixels above a row's
    // top already counts for that row.
    const int target = std::clamp((y - 110) / kRowHeight, 0, kRows);
    std::vector<std::string> names;
    for (GOTextDisplayOnOff* other : typeLabels)
        if (other != label && other->getTextPointer()[0] != 0) names.emplace_back(other->getTextPointer());
    // The target counts among the other names: dragging A in A, B, C, D to row 2 gives B, C, A, D.
    // A target past the end appends.
    names.insert(names.begin() + std::min<size_t>(size_t(target), names.size()), moved);
    XjStringList order;
    for (const std::string& name : names)
        order.add(name.c_str());
    // The number of required types stays: with two required of Type, Genre, Mood, dragging Mood to
    // the top makes Mood and Type required and Genre optional. The order below the divider is not
    // kept, as refreshRows sorts that part.
    storeRequiredTypes(order, requiredCount);
    refreshRows(true);
}

int EditTagsPane::draggableControlEvent(bool released, GODraggableControl* control, int itemId, int, int y,
                                        CView*, int, int pressY)
{
    if (!released) return 0;
    if (control == divider)
    {
        dropDivider(y - y0);
        return 0;
    }
    if (itemId < 0 || itemId >= kRows || control != typeLabels[size_t(itemId)]) return 0;
    // A press that hardly moved is a click: it selects the type (the label reports it) and moves nothing.
    if (std::abs(y - pressY) < kDragSlop)
        moveLabelHome(itemId);
    else
        dropTypeLabel(itemId, y - y0);
    return 0;
}

void EditTagsPane::selectType(const char* type)
{
    if (type == nullptr || !controlsBuilt) return;
    // Compared before the assignment, or no change would be seen and the buttons would stay with
    // the old type.
    const bool changed = selectedType.compareNoCase(type) != 0;
    selectedType = type;
    for (GOTextDisplayOnOff* label : typeLabels)
    {
        XjString text;
        label->getText(text);
        label->setValue(text.getLength() > 0 && text.compareNoCase(type) == 0 ? 1.0f : 0.0f);
    }
    if (changed) rebuildValueButtons();
}

void EditTagsPane::addType(const char* type)
{
    if (type == nullptr || !controlsBuilt) return;
    std::string trimmed(type);
    // For a text of blanks the search gives npos and everything is erased; the next line then has
    // nothing left to erase, as npos + 1 is 0. "  Mood " becomes "Mood".
    trimmed.erase(0, trimmed.find_first_not_of(" \t"));
    trimmed.erase(trimmed.find_last_not_of(" \t") + 1);
    if (trimmed.empty()) return;
    for (GOTextDisplayOnOff* label : typeLabels)
    {
        XjString text;
        label->getText(text);
        if (text.compareNoCase(trimmed.c_str()) == 0) return;
    }
    // The placeholder keeps the type in userTags until it gets a value; gatherTags leaves it out.
    userTags.add(trimmed.c_str(), kEmptyValue, true);
    refreshRows(true);
    selectType(trimmed.c_str());
    typesModified = true;
}

void EditTagsPane::setValueOfSelectedType(const char* value, bool on)
{
    if (selectedType.getLength() == 0 || value == nullptr || value[0] == 0) return;
    const char* type = selectedType.getText();
    if (on)
    {
        userTags.add(type, value, true);
        const XjString empty(kEmptyValue);
        // The first real value drives out the placeholder, and taking off the last one brings it
        // back below, so that the type keeps its row.
        userTags.remove(XjString(type), &empty);
    }
    else
    {
        XjString removed(value);
        userTags.remove(XjString(type), &removed);
        XjStringList left;
        userTags.getValues(type, left);
        if (left.count == 0) userTags.add(type, kEmptyValue, true);
    }
    // The buttons are not rebuilt, so a value just switched off stays on offer even if only this
    // entry used it.
    refreshRows(false);
}

// Drops the editable tags and leaves each required type with the placeholder. hiddenTags and the
// text members are untouched.
void EditTagsPane::resetToRequired()
{
    userTags.clear();
    clearRows(false);
    XjStringList required;
    requiredTypes(required);
    for (int i = 0; i < required.count; ++i)
        userTags.add(required.at(i)->getText(), kEmptyValue, true);
    refreshRows(true);
}

// Reading clears the flag, so additions are reported once.
bool EditTagsPane::takeTypesModified()
{
    const bool was = typesModified;
    typesModified = false;
    return was;
}

// Collects the edited tags into out and returns false when a required visible type has no value;
// out is filled in that case too. Before the controls exist out is empty and the result is true,
// even if a load is parked.
bool EditTagsPane::gatherTags(AttributeValueGroup& out, XjString* name, XjString* category, XjString* directory)
{
    out.clear();
    if (!controlsBuilt) return true;
    for (int i = 0; i < userTags.count(); ++i)
    {
        XjString pairName, value;
        userTags.getAt(i, &pairName, &value);
        // The placeholder and the prompt of a new text are no values: a type with nothing else
        // drops out here, which makes the check at the end fail if it is required.
        if (value.compare(kEmptyValue) == 0 || value.compare(GOTextEdit::kNewTextPrompt) == 0) continue;
        out.add(pairName.getText(), value.getText(), true);
    }
    for (int i = 0; i < hiddenTags.count(); ++i)
    {
        XjString pairName, value;
        hiddenTags.getAt(i, &pairName, &value);
        // The four texts may also be among the hidden tags as loaded; those copies are skipped in
        // favour of the members added below.
        bool text = false;
        for (const char* own : {"Description", "Keywords", "Specs", "URL"})
            text = text || pairName.compareNoCase(own) == 0;
        if (!text) out.add(pairName.getText(), value.getText(), true);
    }
    const std::pair<const char*, const XjString*> texts[] = {
        {"Description", &description}, {"Keywords", &keywords}, {"Specs", &specs}, {"URL", &url}};
    // An emptied text is left out, so clearing the description removes it from the tags.
    for (const auto& [pairName, value] : texts)
        if (value->getLength() > 0) out.add(pairName, value->getText(), true);
    if (name != nullptr) nameField->getText(*name);
    if (category != nullptr) categoryLabel->getText(*category);
    if (directory != nullptr) directoryLabel->getText(*directory);

    XjStringList required;
    requiredTypes(required);
    for (int i = 0; i < required.count; ++i)
    {
        const char* type = required.at(i)->getText();
        // Hidden types are not asked for, matching the "[Automatic]" they show in their row.
        if (!isHidden(type) && !out.contains(type, nullptr)) return false;
    }
    return true;
}

// Lists the types the index knows and those on the labels, sorted and without hidden names. The
// two commands come last, so their positions move with the number of types.
void EditTagsPane::rebuildTypeMenu()
{
    typeMenu->removeAllEntry();
    XjStringList names;
    if (index != nullptr) index->getAttributeNames(names, nullptr, nullptr);
    for (GOTextDisplayOnOff* label : typeLabels)
    {
        XjString text;
        label->getText(text);
        if (text.getLength() > 0 && names.indexOfText(text.getText(), true) < 0) names.add(text.getText());
    }
    names.sortNoCase();
    for (int i = 0; i < names.count; ++i)
        if (!isHidden(names.at(i)->getText())) typeMenu->appendEntry(names.at(i)->getText());
    typeMenu->appendEntry("-");
    typeMenu->appendEntry("Remove This Attribute");
    typeMenu->appendEntry("Create New Attribute Type");
}
