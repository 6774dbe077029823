/*
 * Turns index entries into records whose attribute names and values are integer ids. load collects
 * the descriptors and passes each to addEntry, which interns the pairs and builds the search text.
 * An id is the text's position in its vector, so those vectors may only grow. Nothing here locks,
 * so loading must be finished before another thread reads the set.
 */
#include "gui/browser/BrowserEntrySet.h"

#include "content/index/SimpleProjectObjectIndex.h"

#include <cctype>

std::string browserUpperCase(const std::string& text)
{
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

std::string browserLowerCase(const std::string& text)
{
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

void BrowserEntrySet::load(SimpleProjectObjectIndex& index)
{
    std::vector<std::unique_ptr<SimpleEntryDescriptor>> read;
    index.collectEntries(read, nullptr, nullptr);
    entries.reserve(entries.size() + read.size());
    for (auto& descriptor : read)
    {
        // Copied out first, since addEntry takes the descriptor away.
        const std::string library = descriptor->library.getText();
        if (libraryKinds.find(library) == libraryKinds.end())
            libraryKinds[library] = index.getLibraryKind(library.c_str());
        addEntry(std::move(descriptor));
    }
    extension = index.getExtension();
    pathSensitive = index.isPathSensitive();
}

void BrowserEntrySet::addEntry(std::unique_ptr<SimpleEntryDescriptor> descriptor)
{
    BrowserEntry entry;
    // Stays valid after the move below, which transfers ownership but leaves the object in place.
    entry.descriptor = descriptor.get();
    entry.name = descriptor->name.getText();
    entry.library = descriptor->library.getText();
    entry.folderPath = descriptor->folderPath.getText();
    // Name "Pad" with values "Warm" and "Dark" gives "PAD\nWARM\nDARK"; the line feeds keep a term
    // from matching across two values.
    entry.searchText = browserUpperCase(entry.name);
    XjString name, value;
    const AttributeValueGroup& attributes = descriptor->attributes;
    entry.pairs.reserve(static_cast<size_t>(attributes.count()));
    for (int i = 0; attributes.getAt(i, &name, &value); ++i)
    {
        entry.pairs.emplace_back(internName(name.getText()), internValue(value.getText()));
        entry.searchText += '\n';
        entry.searchText += browserUpperCase(value.getText());
    }
    // The added slash lets a path that ends in "/Factory" count too.
    const std::string folder = entry.folderPath + "/";
    entry.underInstalledLibrary =
        folder.find("/Factory/") != std::string::npos || folder.find("/Ostrand/") != std::string::npos;
    entries.push_back(std::move(entry));
    descriptors.push_back(std::move(descriptor));
}

int BrowserEntrySet::internName(const std::string& name)
{
    const auto [it, added] = nameIds.try_emplace(name, static_cast<int>(names.size()));
    if (added) names.push_back(name);
    return it->second;
}

int BrowserEntrySet::internValue(const std::string& value)
{
    const auto [it, added] = valueIds.try_emplace(value, static_cast<int>(values.size()));
    if (added)
    {
        values.push_back(value);
        // "Warm", "warm" and "Dark" get value ids 0, 1, 2 and folded ids 0, 0, 1.
        const auto folded = foldedValueIds.try_emplace(browserLowerCase(value), static_cast<int>(foldedValueIds.size()));
        foldedIds.push_back(folded.first->second);
    }
    return it->second;
}

int BrowserEntrySet::findName(const std::string& name) const
{
    const auto it = nameIds.find(name);
    return it == nameIds.end() ? -1 : it->second;
}

int BrowserEntrySet::findFoldedValue(const std::string& value) const
{
    const auto it = foldedValueIds.find(browserLowerCase(value));
    return it == foldedValueIds.end() ? -1 : it->second;
}

int BrowserEntrySet::libraryKind(const std::string& library) const
{
    const auto it = libraryKinds.find(library);
    // A library never met gives 0.
    return it == libraryKinds.end() ? 0 : it->second;
}
