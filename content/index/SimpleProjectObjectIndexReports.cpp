// The maintenance reports over a project index: which patches use which soundsources, and the tags
// of the entries per category (missing, rare and summed).

#include "content/index/SimpleProjectObjectIndex.h"

#include "content/index/SimpleEntryDescriptor.h"
#include "foundation/ObjectArchive.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <strings.h>
#include <vector>

namespace
{
using EntryList = std::vector<std::unique_ptr<SimpleEntryDescriptor>>;
using Guard = std::lock_guard<std::recursive_mutex>;

/** Closes the report file when the report ends. */
struct ReportFile
{
    // Opening with "w" empties a report already at that path. A null path or a failed open leaves
    // file null, so whoever makes a ReportFile has to test it before printing.
    explicit ReportFile(const char* path) : file(path != nullptr ? std::fopen(path, "w") : nullptr) {}
    ~ReportFile()
    {
        // The null test is needed because fclose on a null pointer is undefined.
        if (file != nullptr) std::fclose(file);
    }
    std::FILE* file;
};

// Strings that differ only in case count as equal here, so the sorts that use this are stable
// ones, to give such strings a fixed order.
bool lessIgnoringCase(const std::string& a, const std::string& b)
{
    return strcasecmp(a.c_str(), b.c_str()) < 0;
}

/** The names, once each, of the soundsources a patch document names ("OSC" and "MS_IM_..." elements). */
void collectSoundsourceNames(const ArchiveElement& element, std::vector<std::string>& names)
{
    // One child object is reused for all siblings. The walk is depth first, so names come out in
    // document order, an outer element before those nested in it.
    ArchiveElement child;
    while (element.nextChild(child))
    {
        if (child.name.compare("OSC") == 0 || child.name.startsWith("MS_IM_"))
        {
            XjString library, name;
            child.getAttribute("library", library, "");
            child.getAttribute("name", name, "");
            // Both attributes must be non-empty, but only the name is kept. A name met twice in
            // one patch is entered once, so that the patch adds one to its count and not two.
            if (library.getLength() > 0 && name.getLength() > 0 &&
                std::find(names.begin(), names.end(), name.getText()) == names.end())
                names.emplace_back(name.getText());
        }
        // Matched elements are descended into as well, so a soundsource nested in another one is
        // found too.
        collectSoundsourceNames(child, names);
    }
}

/** Counts of names, sorted ignoring case when reported. */
using Counts = std::vector<std::pair<std::string, int>>;

// The comparison is exact, so "Pad" and "pad" get separate counts. New names go to the end, which
// keeps the list in order of first appearance until sortCounts runs.
void count(Counts& counts, const char* name)
{
    // The binding is a reference, so the increment changes the stored count and not a copy.
    for (auto& [known, n] : counts)
        if (known == name)
        {
            ++n;
            return;
        }
    counts.emplace_back(name, 1);
}

void sortCounts(Counts& counts)
{
    // Spellings that differ only in case end up next to each other, in the order in which they
    // were first counted.
    std::stable_sort(counts.begin(), counts.end(),
                     [](const auto& a, const auto& b) { return lessIgnoringCase(a.first, b.first); });
}

struct CategoryRecord
{
    // Counts every attribute name, hidden ones included.
    Counts types;
    // Counts values without their attribute name, so "Dark" given under two different names adds
    // to one count. Values of hidden names are left out.
    Counts assignments;
};

void printRule(std::FILE* file, const char* title)
{
    std::fprintf(file, "\n====================================================================\n%s\n"
                       "====================================================================\n",
                 title);
}
} // namespace

// Works in three steps: gather the library's soundsource names, search each patch document of the
// matching kind for them, then print the totals. names and counts are parallel, one counter per
// name at the same index.
void SimpleProjectObjectIndex::writeSoundsourceUsageReport(SimpleProjectObjectIndex& soundsources,
                                                           const char* libraryName, SimpleProjectObjectIndex& patches,
                                                           const char* reportPath, const char* folderFilter)
{
    ReportFile report(reportPath);
    // The file is opened before libraryName is tested, so a null name still leaves an empty report
    // behind.
    if (report.file == nullptr || libraryName == nullptr) return;

    EntryList all;
    soundsources.collectEntries(all, nullptr, nullptr);
    std::vector<std::string> names;
    std::vector<int> counts;
    // Text that the path of a patch must contain. It stays null when no entry belongs to the
    // library or when the first one lies in neither folder.
    const char* kind = nullptr;
    for (const auto& entry : all)
    {
        if (entry->library.compare(libraryName) != 0) continue;
        // True for the first matching entry only, since each match adds a name below. That one
        // entry's path decides the kind for the whole library, and "/Ostrand" wins if both texts
        // occur.
        if (names.empty())
        {
            XjString path;
            entry->getFilePath("zmap", path);
            kind = path.find("/Ostrand") >= 0 ? "/Ostrand" : path.find("/Factory/") >= 0 ? "/Factory" : nullptr;
        }
        names.emplace_back(entry->name.getText());
        counts.push_back(0);
    }

    // Held until the function returns, so the patch index stays locked while the documents are
    // read. The mutex is recursive, so locking it again on this thread does not block.
    Guard guard(patches.lock);
    EntryList patchEntries;
    // Without a kind the patch list stays empty. That also keeps the null pointer out of the path
    // search in the loop, and every soundsource is then listed with a count of 0.
    if (kind != nullptr) patches.collectEntries(patchEntries, nullptr, folderFilter);
    std::string previousLibrary;
    for (const auto& patch : patchEntries)
    {
        XjString path;
        patch->getFilePath(patches.getExtension(), path);
        if (path.find(kind) < 0) continue;
        ObjectFileArchive archive(path.getText());
        ArchiveElement document;
        // A patch that cannot be opened is skipped and adds to no count.
        if (!archive.openForRead(document)) continue;
        std::vector<std::string> used;
        collectSoundsourceNames(document, used);
        archive.close();
        // Stays true until the patch proves to use a soundsource of this library, so other patches
        // leave no line and no heading.
        bool first = true;
        for (const std::string& name : used)
        {
            const auto found = std::find(names.begin(), names.end(), name);
            if (found == names.end()) continue;
            ++counts[size_t(found - names.begin())];
            if (first)
            {
                // The heading is printed when the library differs from that of the last patch
                // printed, so patches of one library share a heading only while they follow one
                // another.
                if (previousLibrary != patch->library.getText())
                {
                    previousLibrary = patch->library.getText();
                    std::fprintf(report.file, " \n\n*****  %s *****\n\n", previousLibrary.c_str());
                }
                std::fprintf(report.file, "\"%s\" uses SSs:  ", patch->name.getText());
                first = false;
            }
            std::fprintf(report.file, "   %s,", name.c_str());
        }
        if (!first) std::fprintf(report.file, "\n");
    }

    std::fprintf(report.file, "\n\n\n\n******* Count of how many patches use each soundsource ********\n\n");
    // max_element on an empty vector returns its end, which must not be dereferenced, hence the 0.
    const int highest = counts.empty() ? 0 : *std::max_element(counts.begin(), counts.end());
    // Prints in falling order of count without moving the parallel vectors. Counts of 2, 0 and 2
    // give the first name, the third, then the second; equal counts keep the collected order.
    for (int n = highest; n >= 0; --n)
        for (size_t i = 0; i < names.size(); ++i)
            if (counts[i] == n) std::fprintf(report.file, "%2d \"%s\"\n", n, names[i].c_str());
}

// One pass counts names and values per category, and the sections are then printed from those
// counts. The result speaks of forbidden tags alone: it is false once one was found, and true also
// when the report could not be opened.
bool SimpleProjectObjectIndex::writeTagReport(const char* reportPath, const char* folderFilter)
{
    ReportFile report(reportPath);
    if (report.file == nullptr) return true;
    Guard guard(lock);
    EntryList entries;
    collectEntries(entries, nullptr, folderFilter);

    bool clean = true;
    std::map<std::string, CategoryRecord> categories;
    // Parallel to entries: the category of the entry at the same index, kept for the missing types
    // pass.
    std::vector<std::string> categoryOf;
    for (const auto& entry : entries)
    {
        XjString category;
        // An entry without a category leaves the string empty and is counted under the empty name.
        entry->attributes.getFirstValue("Category", category);
        CategoryRecord& record = categories[category.getText()];
        categoryOf.emplace_back(category.getText());
        XjStringList names;
        entry->attributes.getNames(names);
        for (int i = 0; i < names.count; ++i)
        {
            const char* name = names.at(i)->getText();
            count(record.types, name);
            // Checked only when a folder filter is given, and in any case of letters. These lines
            // are written during counting, so they stand before the first section heading.
            if (folderFilter != nullptr && (strcasecmp(name, "Project") == 0 || strcasecmp(name, "Rtng") == 0))
            {
                std::fprintf(report.file, "Patch %s has forbidden tag \"%s\"\n", entry->name.getText(), name);
                clean = false;
            }
            // The hidden name itself is already counted as a type above; only its values are
            // passed over.
            if (AttributeValueGroup::isHiddenAttributeName(name, false)) continue;
            XjStringList values;
            entry->attributes.getValues(name, values);
            for (int v = 0; v < values.count; ++v)
                count(record.assignments, values.at(v)->getText());
        }
    }
    // Sorting comes before all sections, because each of them, and the order of missing types
    // within a line, follows these lists.
    for (auto& [name, record] : categories)
    {
        sortCounts(record.types);
        sortCounts(record.assignments);
    }

    printRule(report.file, "Missing Types Report");
    std::vector<std::string> lines;
    for (size_t e = 0; e < entries.size(); ++e)
    {
        const SimpleEntryDescriptor& entry = *entries[e];
        const std::string& category = categoryOf[e];
        std::vector<std::string> missing;
        // A type counted 11 times or more in the category is expected of all its entries; with a
        // count of 10 its absence is not reported. The lookup ignores case, so "mood" satisfies
        // "Mood".
        for (const auto& [type, n] : categories[category].types)
            if (n > 10 && !entry.attributes.contains(type.c_str(), nullptr)) missing.push_back(type);
        // These three are expected whatever their count. The search keeps one that the loop above
        // has already added from being listed twice.
        for (const char* wanted : {"URL", "Description", "Keywords"})
            if (!entry.attributes.contains(wanted, nullptr) &&
                std::find(missing.begin(), missing.end(), wanted) == missing.end())
                missing.emplace_back(wanted);
        std::string line;
        for (const std::string& type : missing)
        {
            char piece[512];
            // The first missing type opens the line with the entry's name and category, and later
            // ones are appended to it. Each piece is cut at 511 characters.
            if (line.empty())
                std::snprintf(piece, sizeof piece, "\t%-30s\t[%s]\t\t%s", entry.name.getText(), category.c_str(),
                              type.c_str());
            else
                std::snprintf(piece, sizeof piece, ", \t%s", type.c_str());
            line += piece;
        }
        if (!line.empty()) lines.push_back(line);
    }
    // Each line starts with a tab and the entry name, so this sorts by name, ignoring case.
    std::stable_sort(lines.begin(), lines.end(), lessIgnoringCase);
    for (const std::string& line : lines)
        std::fprintf(report.file, "%s\n", line.c_str());

    printRule(report.file, "Rare types and assignments");
    for (const auto& [category, record] : categories)
    {
        std::fprintf(report.file, "  \n\n Rare types in Category %s:\n", category.c_str());
        // Rare means counted once or twice. Hidden types can show up here, while the summary below
        // filters them out.
        for (const auto& [type, n] : record.types)
            if (n < 3) std::fprintf(report.file, "      %4d   %s\n", n, type.c_str());
        std::fprintf(report.file, "   Rare Assignments:\n");
        for (const auto& [value, n] : record.assignments)
            if (n < 3) std::fprintf(report.file, "      %4d  %s\n", n, value.c_str());
    }

    for (const auto& [category, record] : categories)
    {
        char title[512];
        std::snprintf(title, sizeof title, "Summary Statistics for Category %s", category.c_str());
        printRule(report.file, title);
        for (const auto& [type, n] : record.types)
            if (!AttributeValueGroup::isHiddenAttributeName(type.c_str(), false))
                std::fprintf(report.file, "       %4d    %s\n", n, type.c_str());
        std::fprintf(report.file, "   Values:\n");
        for (const auto& [value, n] : record.assignments)
            std::fprintf(report.file, "       %4d    %s\n", n, value.c_str());
    }
    return clean;
}
