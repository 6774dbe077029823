/*
 * Keeps a browsable object's name, library, folder and attribute pairs together, and moves them
 * between descriptors, file paths and archive elements. The lock is recursive and belongs to each
 * descriptor, so it is never copied with the fields.
 */
#include "content/index/SimpleEntryDescriptor.h"

#include "foundation/ObjectArchive.h"
#include "foundation/XjPath.h"

#include <memory>

SimpleEntryDescriptor::SimpleEntryDescriptor(const SimpleEntryDescriptor& other)
{
    std::lock_guard<std::recursive_mutex> guard(other.lock);
    name = other.name;
    library = other.library;
    folderPath = other.folderPath;
    attributes = other.attributes;
}

SimpleEntryDescriptor& SimpleEntryDescriptor::operator=(const SimpleEntryDescriptor& other)
{
    if (this == &other) return *this;
    // Takes both locks as one step, so that two threads assigning a = b and b = a cannot block
    // each other.
    std::scoped_lock guard(lock, other.lock);
    name = other.name;
    library = other.library;
    folderPath = other.folderPath;
    attributes = other.attributes;
    return *this;
}

void SimpleEntryDescriptor::clear()
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    name = "";
    library = "";
    folderPath = "";
    attributes.clear();
}

void SimpleEntryDescriptor::copyFrom(const SimpleEntryDescriptor* source)
{
    // Copying from itself would clear nothing and gain nothing, so it ends before any lock is
    // taken.
    if (source == nullptr || source == this) return;
    std::lock_guard<std::recursive_mutex> mine(lock);
    std::lock_guard<std::recursive_mutex> theirs(source->lock);
    name = source->name;
    library = source->library;
    folderPath = source->folderPath;
    XjString text;
    source->attributes.toText(text, true);
    attributes.fromText(text.getText(), true);
}

void SimpleEntryDescriptor::getFilePath(const char* extension, XjString& out) const
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    out = folderPath;
    // Adds a slash only where one is needed: "/a/b" or "/a/b/" with "Pad" and "txt" gives
    // "/a/b/Pad.txt". An empty folder gives "Pad.txt", not a path from the root.
    if (out.getLength() > 0 && out.getText()[out.getLength() - 1] != '/') out.append("/");
    out.append(name.getText());
    if (extension != nullptr)
    {
        out.append(".");
        out.append(extension);
    }
}

bool SimpleEntryDescriptor::matches(const SimpleEntryDescriptor* other) const
{
    return other != nullptr && name.compare(other->name.getText()) == 0 &&
           library.compare(other->library.getText()) == 0;
}

void SimpleEntryDescriptor::setFromPath(const char* path)
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    // The helpers hand over new strings, which the unique_ptrs delete; a null result leaves the
    // field empty. The library is not touched.
    std::unique_ptr<XjString> fileName(newFileNameWithoutExtension(path));
    std::unique_ptr<XjString> parent(newParentFolder(path));
    name = fileName != nullptr ? fileName->getText() : "";
    folderPath = parent != nullptr ? parent->getText() : "";
}

void SimpleEntryDescriptor::archive(ArchiveElement& element, bool writing, bool withAttributes,
                                    SimpleEntryDescriptorPathCallback* callback)
{
    if (writing)
    {
        std::lock_guard<std::recursive_mutex> guard(lock);
        element.writeAttribute("name", name.getText());
        element.writeAttribute("library", library.getText());
        if (withAttributes)
        {
            XjString text;
            attributes.toText(text, false);
            element.writeAttribute("ATTRIB_VALUE_DATA", text.getText());
        }
        return;
    }
    // A copy for the callback, which runs after the lock is released and so should not read the
    // shared field.
    XjString libraryName;
    {
        std::lock_guard<std::recursive_mutex> guard(lock);
        if (!element.getAttribute("name", name)) element.getAttribute("partName", name, "");
        element.getAttribute("library", library, "");
        XjString text;
        element.getAttribute("ATTRIB_VALUE_DATA", text, "");
        attributes.fromText(text.getText(), true);
        libraryName = library;
        // With a callback the former folder stays in place until the lookup has answered.
        if (callback == nullptr) folderPath = "";
    }
    if (callback == nullptr) return;
    XjString folder;
    // The name, library and pairs are already read at this point, so the callback can use them to
    // find the folder. Calling it unlocked keeps a slow lookup from holding up other threads.
    const bool found = callback->resolvePath(libraryName.getText(), *this, folder);
    std::lock_guard<std::recursive_mutex> guard(lock);
    folderPath = found ? folder.getText() : "";
}

void SimpleEntryDescriptor::formatAttributeValues(const char* attribute, const char* label, XjString& out,
                                                  bool upperCaseLabel, int ending) const
{
    attributes.formatValues(attribute, label, out, upperCaseLabel, ending, false);
}

bool SimpleEntryDescriptor::writeMetadataText()
{
    XjString path;
    // getFilePath locks for itself; the pairs are then written without the lock.
    getFilePath("txt", path);
    return attributes.writeMetadataText(path.getText());
}
