#pragma once

#include "gui/browser/EditTagsPane.h"

class CFrame;
class SimpleBrowserPane;

/**
    Saving a patch or a multi under a new name with its tags: the user picks a file in a
    category folder of a library; the folders below the library become the location tags
    (library, category, subcategories); the tag editor shows the object's tags so that the
    required ones can be filled in; Save writes the object (through the browser's
    saveTaggedObject) into the folder the tags name and adds it to the index.

    Tag values never reach the file system unchecked: the category and subcategory values
    and the name must each be one plain folder or file name (no separators, no "." or "..",
    no control characters), and the file must land inside its library's folder.

    Editor thread only.
*/
class SaveWithAttributesPane : public EditTagsPane
{
public:
    /** extension: "prt_nbr" or "mlt_nbr"; kindLabel: "Patch" or "Multi". */
    SaveWithAttributesPane(SimpleBrowserPane* browser, const char* extension, const char* kindLabel,
                           SimpleProjectObjectIndex* index, int x, int y, GOControlListener* parent, bool showName,
                           const char* factoryLibraryName);

    /**
        Asks for a file in a category folder (starting at folder/name.extension) until one is chosen
        or the chooser is cancelled, takes the location tags from its folders and shows the editor
        with tags; without showEditor it saves at once. False when cancelled.
    */
    virtual bool chooseFolderAndTag(const char* folder, const AttributeValueGroup& tags, const char* name,
                                    CFrame* frame, const char* label, bool showEditor);
    /** Writes the object where its tags say; true when it was written and indexed. */
    bool save();
    void valueChanged(CDrawContext* context, CControl* control) override;

    const XjString& getTargetFolder() const { return targetFolder; }
    /** One plain folder or file name: not empty, no "/" or "\", not "." or "..", no control characters. */
    static bool isSafePathComponent(const char* name);

private:
    /** The folder the tags name below the library's folder; false (with a warning) when they name none safely. */
    bool computeTargetFolder(const XjString& directory, const XjString& category, XjString& out);

    SimpleBrowserPane* browser;
    XjString extension;
    XjString kindLabel;
    XjString targetFolder;
    CFrame* chooserFrame = nullptr;
};
