/*
 * Orders the rows of a query result and computes sound-match scores. For sorting, sortBrowserRows
 * settles the mode, shuffles where ties should fall at random, has gatherKeys read the keys once
 * per row and then compares only those keys. For scoring, makeSoundMatchReference copies a
 * descriptor into a plain reference, and scoreSoundMatch weighs what an entry shares with it.
 * Sorting by match reads the scores already stored in the rows, so they must be filled in first.
 */
#include "gui/browser/BrowserSortModes.h"

#include "content/index/AttributeValueGroup.h"
#include "content/index/SimpleEntryDescriptor.h"
#include "gui/browser/BrowserEntrySet.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>
#include <strings.h>
#include <sys/stat.h>

float StandardSoundMatchWeighter::getAttributeWeight(const char* attributeName)
{
    if (attributeName == nullptr) return 1.0f;
    const auto is = [attributeName](std::initializer_list<const char*> names)
    {
        return std::any_of(names.begin(), names.end(),
                           [attributeName](const char* n) { return strcasecmp(attributeName, n) == 0; });
    };
    // Tested before the hidden names, so Category weighs 16 whatever that check would say. Names
    // are compared without regard to case, and a name in none of the lists weighs 1.
    if (strcasecmp(attributeName, "Category") == 0) return 16.0f;
    if (AttributeValueGroup::isHiddenAttributeName(attributeName, true)) return 0.0f;
    if (is({"Source", "Type", "Gender", "Technique", "Effect"})) return 8.0f;
    if (is({"Complexity", "Tonality", "Model"})) return 4.0f;
    if (is({"Genre", "Mood", "Timbre"})) return 2.0f;
    return 1.0f;
}

int effectiveSortMode(const BrowserSortSettings& settings)
{
    // On the tab, mode 4 (ratings) becomes 5 (best first), for example, while 11 stays 11.
    if (settings.soundMatchTab)
        return settings.mode == kSortSoundMatchWorstFirst ? kSortSoundMatchWorstFirst : kSortSoundMatchBestFirst;
    return settings.mode;
}

namespace
{
/** The keys of one row that the comparisons read, gathered before the sort. */
struct SortKeys
{
    // Points into the entry set, so the keys must not outlive it.
    const std::string* name = nullptr;
    std::string text;     // rating, category or the marked flag
    double number = 0.0;  // featured order
    bool flag = false;    // has a featured order, is marked, is learned
    int64_t time = 0;     // file modification time
    int learnKind = 0;
    int learnNumber = 0;
    int score = 0;
};

// Gives the value of the first pair with this name; further values of the same name are ignored. A
// negative nameId or an entry without the name gives an empty text.
std::string firstValue(const BrowserEntrySet& set, const BrowserEntry& entry, int nameId)
{
    if (nameId < 0) return {};
    for (const auto& [n, v] : entry.pairs)
        if (n == nameId) return set.valueText(v);
    return {};
}

int compareNames(const SortKeys& a, const SortKeys& b)
{
    return strcasecmp(a.name->c_str(), b.name->c_str());
}

// Reduces a difference to its sign, so that 0.5 gives 1 where a plain conversion to int would give
// 0.
int compareBySign(double difference)
{
    return difference > 0 ? 1 : (difference < 0 ? -1 : 0);
}

// Negative puts a first, positive puts b first. Zero leaves the two in their incoming order,
// because the caller sorts stably.
int compareRows(int mode, const SortKeys& a, const SortKeys& b)
{
    switch (mode)
    {
        case kSortZToA: return compareNames(b, a);
        case kSortRatings:
        {
            // The swapped arguments put the greater text first: "5" comes before "3", and an entry
            // without a rating has an empty text and comes last.
            const int byRating = std::strcmp(b.text.c_str(), a.text.c_str());
            return byRating != 0 ? byRating : compareNames(a, b);
        }
        case kSortFeatured:
            // The higher number goes first, and a row without one counts as 0. Equal numbers fall
            // through to the name.
            if ((a.flag || b.flag) && a.number != b.number) return compareBySign(b.number - a.number);
            return compareNames(a, b);
        case kSortCategoryFeatured:
            if (a.flag != b.flag) return a.flag ? -1 : 1;
            // Two rows without a featured order count as equal, so they stay behind the featured
            // ones in their incoming order.
            if (!a.flag) return 0;
            if (const int byCategory = std::strcmp(a.text.c_str(), b.text.c_str()); byCategory != 0) return byCategory;
            return compareBySign(b.number - a.number);
        case kSortNewestFirst: return compareBySign(static_cast<double>(b.time - a.time));
        case kSortMarkedFirst:
            if (a.flag != b.flag) return a.flag ? -1 : 1;
            return compareNames(a, b);
        case kSortLearnedFirst:
            // Learned rows go by kind and then number, both ascending: notes (144) come before
            // control changes (176), and note 36 before note 40.
            if (a.flag && b.flag)
                return a.learnKind != b.learnKind ? a.learnKind - b.learnKind : a.learnNumber - b.learnNumber;
            if (a.flag != b.flag) return a.flag ? -1 : 1;
            return compareNames(a, b);
        case kSortSoundMatchBestFirst: return b.score - a.score;
        case kSortSoundMatchWorstFirst: return a.score - b.score;
        case kSortRandom: return 0;
        default: return compareNames(a, b);
    }
}

int64_t modificationTime(const std::string& path)
{
    struct stat info{};
    if (::stat(path.c_str(), &info) != 0) return 0; // a missing file counts as the oldest
    return static_cast<int64_t>(info.st_mtime);
}

// Fills keys[i] for rows[i] with what the mode compares, so the rows must keep their order until
// the sort has used the keys. File dates are read only for newest first, which costs one stat call
// per row.
void gatherKeys(const BrowserEntrySet& set, const std::vector<BrowserResultRow>& rows, int mode,
                const BrowserSortSettings& settings, std::vector<SortKeys>& keys)
{
    const int featuredId = set.findName("Featured Order");
    const int ratingId = set.findName("Rtng");
    const int categoryId = set.findName("Category");
    const int markedId = set.findName("2ndary");
    keys.resize(rows.size());
    for (size_t i = 0; i < rows.size(); ++i)
    {
        const BrowserEntry& entry = set.getEntries()[static_cast<size_t>(rows[i].entry)];
        SortKeys& key = keys[i];
        key.name = &entry.name;
        key.score = rows[i].score;
        switch (mode)
        {
            case kSortRatings: key.text = firstValue(set, entry, ratingId); break;
            case kSortFeatured:
            case kSortCategoryFeatured:
            {
                std::string featured = firstValue(set, entry, featuredId);
                // Clearing the text makes the row count as not featured. The category order does
                // not apply this setting.
                if (mode == kSortFeatured && settings.featuredInstalledOnly && !entry.underInstalledLibrary)
                    featured.clear();
                key.flag = !featured.empty();
                // A text that does not start with a number gives 0, yet the row still counts as
                // featured.
                key.number = featured.empty() ? 0.0 : std::strtod(featured.c_str(), nullptr);
                if (mode == kSortCategoryFeatured) key.text = firstValue(set, entry, categoryId);
                break;
            }
            case kSortNewestFirst:
                // Folder "/a", name "Kick" and extension "x" give "/a/Kick.x"; without an
                // extension no dot is added.
                key.time = modificationTime(entry.folderPath + "/" + entry.name +
                                            (set.getExtension().empty() ? "" : "." + set.getExtension()));
                break;
            case kSortMarkedFirst: key.flag = !firstValue(set, entry, markedId).empty(); break;
            case kSortLearnedFirst:
                // Name and library must both match exactly, and the first matching learn decides
                // the row's place.
                for (const BrowserEntryLearn& learn : settings.learns)
                    if (learn.name == entry.name && learn.library == entry.library)
                    {
                        key.flag = true;
                        key.learnKind = learn.kind;
                        key.learnNumber = learn.number;
                        break;
                    }
                break;
            default: break;
        }
    }
}
} // namespace

void sortBrowserRows(const BrowserEntrySet& set, std::vector<BrowserResultRow>& rows,
                     const BrowserSortSettings& settings)
{
    const int mode = effectiveSortMode(settings);
    const bool random = mode == kSortRandom || mode == kSortSoundMatchBestFirst || mode == kSortSoundMatchWorstFirst;
    if (random)
    {
        // One shuffle per query: equal rows (all of them in the random order) keep its order.
        std::mt19937 engine(settings.shuffleSeed);
        std::shuffle(rows.begin(), rows.end(), engine);
        if (mode == kSortRandom) return;
    }
    std::vector<SortKeys> keys;
    gatherKeys(set, rows, mode, settings, keys);
    // Sorts positions instead of rows, because each position indexes both rows and keys. An order
    // of 2, 0, 1 means that rows[2] comes first.
    std::vector<size_t> order(rows.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return compareRows(mode, keys[a], keys[b]) < 0; });
    std::vector<BrowserResultRow> sorted;
    sorted.reserve(rows.size());
    for (size_t i : order)
        sorted.push_back(rows[i]);
    rows.swap(sorted);
}

// Splits at spaces, commas, full stops and semicolons, and drops short words, four filler words
// and whole numbers. "The Big Pad, 808 in C" gives "Big" and "Pad"; the empty piece between comma
// and space fails the length test. Repeated words are kept.
std::vector<std::string> soundMatchNameWords(const std::string& name)
{
    std::vector<std::string> words;
    size_t start = 0;
    // A start equal to the size is still valid for substr and gives an empty last word, as after a
    // trailing separator.
    while (start <= name.size())
    {
        const size_t end = name.find_first_of(" ,.;", start);
        const std::string word = name.substr(start, end == std::string::npos ? std::string::npos : end - start);
        bool keep = word.size() > 2;
        for (const char* skipped : {"the", "and", "under", "with"})
            keep = keep && strcasecmp(word.c_str(), skipped) != 0;
        if (keep)
        {
            char* stop = nullptr;
            errno = 0;
            std::strtol(word.c_str(), &stop, 10);
            // The parse stopped at the terminator, so "808" is dropped while "808s" is kept.
            if (stop != nullptr && *stop == 0) keep = false; // a whole integer
        }
        if (keep) words.push_back(word);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return words;
}

// Adds an attribute's weight for each of its values the entry shares, then the word weight for
// each shared word of the name, and 1 for an identical name. With the standard weights, a shared
// Category, a shared Mood and one shared word give 16 + 2 + 3 = 21.
int scoreSoundMatch(const BrowserEntrySet& set, const BrowserEntry& entry, const SoundMatchReference& reference,
                    const std::vector<std::string>& referenceWords)
{
    float sum = 0.0f;
    for (const SoundMatchReference::Attribute& attribute : reference.attributes)
    {
        const int nameId = set.findName(attribute.name);
        if (nameId < 0) continue;
        for (const std::string& value : attribute.values)
            for (const auto& [n, v] : entry.pairs)
                if (n == nameId && set.valueText(v) == value)
                {
                    sum += attribute.weight;
                    // Leaves the pair loop, so a value the entry holds twice counts once.
                    break;
                }
    }
    int shared = 0;
    // This comparison respects case: "Pad" does not match "pad". A word repeated in the entry's
    // name counts each time.
    for (const std::string& word : soundMatchNameWords(entry.name))
        if (std::find(referenceWords.begin(), referenceWords.end(), word) != referenceWords.end()) ++shared;
    sum += static_cast<float>(shared) * reference.nameWordWeight;
    if (entry.name == reference.name) sum += 1.0f;
    // The fraction is cut off, so 2.75 scores 2.
    return static_cast<int>(sum);
}

SoundMatchReference makeSoundMatchReference(const SimpleEntryDescriptor& entry, SoundMatchAttributeWeighter* weighter)
{
    SoundMatchReference reference;
    // Held for the whole copy, so the name and the attributes are read under one lock; the
    // weighter is called under it too.
    std::lock_guard<std::recursive_mutex> guard(entry.lock);
    reference.name = entry.name.getText();
    if (weighter != nullptr) reference.nameWordWeight = weighter->getNameWordWeight();
    XjString name, value;
    for (int i = 0; entry.attributes.getAt(i, &name, &value); ++i)
    {
        auto found = std::find_if(reference.attributes.begin(), reference.attributes.end(),
                                  [&name](const SoundMatchReference::Attribute& a) { return a.name == name.getText(); });
        if (found == reference.attributes.end())
        {
            SoundMatchReference::Attribute attribute;
            attribute.name = name.getText();
            attribute.weight = weighter != nullptr ? weighter->getAttributeWeight(name.getText()) : 1.0f;
            reference.attributes.push_back(std::move(attribute));
            // push_back may move the elements, so the iterator is taken again.
            found = reference.attributes.end() - 1;
        }
        // A repeated value is stored once; otherwise scoreSoundMatch would add its weight twice.
        if (std::find(found->values.begin(), found->values.end(), value.getText()) == found->values.end())
            found->values.emplace_back(value.getText());
    }
    return reference;
}
