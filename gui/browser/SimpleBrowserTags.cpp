// The sound browser's tag editor: opening it over the selected entry and storing its tags.

#include "gui/browser/SimpleBrowserPane.h"

#include "content/index/SimpleProjectObjectIndex.h"
#include "gui/browser/EditTagsPane.h"
#include "gui/toolkit/controls/GOKickButton.h"
#include "gui/toolkit/frame/NotificationAlert.h"
#include "platform/gui/CViewContainer.h"

#include <algorithm>

bool SimpleBrowserPane::saveTaggedObject(const SimpleEntryDescriptor& entry, const char*)
{
    // The object stays as it is; its attribute text takes the tags.
    return index != nullptr && index->updateEntryAttributes(entry, false);
}

bool SimpleBrowserPane::saveEntryAttributes(const SimpleEntryDescriptor& entry)
{
    // The tags are rewritten in the entry's own file, whatever the part plays: the object stays as it is.
    if (index->isReadOnly(&entry) || index->updateEntryAttributes(entry, false)) return true;
    NotificationAlert(nullptr).alert("Notice", "Error updating index for tag editing");
    return false;
}

void SimpleBrowserPane::openTagEditor()
{
    SimpleEntryDescriptor entry;
    if (editTagsPane == nullptr || !getSelectedEntry(entry, nullptr))
    {
        NotificationAlert(nullptr).alert("Notice", "Select an item before Editing Tags.");
        return;
    }
    showTagEditor(true);
    editTagsPane->loadTags(entry.attributes, entry.name.getText(), true);
}

void SimpleBrowserPane::showTagEditor(bool show)
{
    // The editor covers the window, beyond the browser's own place: while it shows, the browser lies in
    // front of what its parent put after it (a layer pane's buttons), and goes back behind them after.
    auto* parent = dynamic_cast<CViewContainer*>(getParentView());
    if (show && parent != nullptr && parent->getChildren().back() != this)
    {
        const auto& children = parent->getChildren();
        tagEditorNeighbour = *(std::find(children.begin(), children.end(), this) + 1);
        parent->removeView(this, false);
        parent->addView(this);
    }
    if (show)
    {
        addPane(editTagsPane); // in front of the browser's own controls too
        editTagsPane->setCurationMode(browserShared().curationMode);
    }
    editTagsPane->setShown(show, nullptr);
    if (!show && parent != nullptr && tagEditorNeighbour != nullptr && parent->isChild(tagEditorNeighbour))
    {
        parent->removeView(this, false);
        parent->addView(this, tagEditorNeighbour);
    }
    if (!show) tagEditorNeighbour = nullptr;
}

bool SimpleBrowserPane::commitTagEdits()
{
    if (editTagsPane == nullptr || !editTagsPane->isShown()) return true;
    SimpleEntryDescriptor entry;
    XjString extension;
    if (index == nullptr || !getSelectedEntry(entry, &extension)) return false;
    AttributeValueGroup gathered;
    NotificationAlert alerts(nullptr);
    if (!editTagsPane->gatherTags(gathered, nullptr, nullptr, nullptr))
    {
        alerts.alert("Notice", "One or more required attributes do not have an assigned value");
        return false;
    }
    XjString text;
    gathered.toText(text, true);
    entry.attributes.fromText(text.getText(), true);
    // When the tags cannot be stored the index keeps the old ones too.
    if (!saveEntryAttributes(entry)) return false;
    if (!index->addEntry(entry))
    {
        alerts.alert("Notice", "Error updating index for tag editing");
        return true;
    }
    showEntry(&entry, false);
    if (editTagsPane->takeTypesModified()) resetFilters(true);
    return true;
}

bool SimpleBrowserPane::handleTagEditorControl(CControl* control)
{
    if (editTagsPane == nullptr) return false;
    if (control == editTagsPane->getSaveArea())
    {
        if (control->getValue() > 0.5f && commitTagEdits()) showTagEditor(false);
        return true;
    }
    if (control == editTagsPane->getStepNextButton() || control == editTagsPane->getStepPreviousButton())
    {
        // Stepping on after a failed store would drop the edits shown: the editor stays on this entry.
        if (control->getValue() > 0.5f && commitTagEdits())
        {
            stepAndLoad(control == editTagsPane->getStepNextButton());
            SimpleEntryDescriptor entry;
            if (getSelectedEntry(entry, nullptr)) editTagsPane->loadTags(entry.attributes, entry.name.getText(), true);
        }
        return true;
    }
    if (control == editTagsPane->getCancelArea())
    {
        if (control->getValue() > 0.5f) showTagEditor(false);
        return true;
    }
    return false;
}
