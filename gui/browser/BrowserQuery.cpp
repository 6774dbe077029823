/*
 * Filters the entries of a browser through a cascade of attribute columns and a search text, and
 * builds the result rows and the column menus from the same pass. BrowserQuery::run normalises the
 * selections and lets QueryPass test each entry column by column; while the last column passes
 * nothing, relaxFilters resets one selection and the pass is repeated. Afterwards the rows are
 * scored and sorted if asked for. While testing, QueryPass records which names and values each
 * column met, and fillColumnMenus reads these marks, so it has to come after the loop.
 */
#include "gui/browser/BrowserQuery.h"

#include "content/index/AttributeValueGroup.h"
#include "content/index/SimpleProjectObjectIndex.h"
#include "foundation/SearchNode.h"
#include "gui/browser/BrowserEntrySet.h"

#include <algorithm>
#include <strings.h>

// The word "Search" in any case counts as no search, like an empty text.
bool isActiveSearchText(const std::string& text)
{
    return !text.empty() && strcasecmp(text.c_str(), "Search") != 0;
}

// An "All" chosen after other values replaces them: "Bass", "All" becomes "All" alone. With "All"
// in first place the values after it are kept, but setSelection looks at the front one and passes
// every entry.
void BrowserQuery::normaliseSelection(std::vector<std::string>& selected)
{
    bool allLater = false;
    for (size_t i = 1; i < selected.size(); ++i)
        allLater = allLater || strcasecmp(selected[i].c_str(), "All") == 0;
    if (selected.empty() || allLater) selected.assign(1, "All");
}

namespace
{
/** A parsed search expression with its terms upper-cased once per pass. */
struct SearchTerm
{
    int kind = SearchNode::kRoot;
    std::string term;
    std::unique_ptr<SearchTerm> left;
    std::unique_ptr<SearchTerm> right;
};

// Copies the parsed tree so that it outlives the local root in prepareSearch, with the terms in
// upper case because evaluateSearch compares characters exactly.
std::unique_ptr<SearchTerm> convertSearch(const SearchNode* node)
{
    if (node == nullptr) return nullptr;
    auto out = std::make_unique<SearchTerm>();
    out->kind = node->kind;
    out->term = browserUpperCase(node->text.getText());
    out->left = convertSearch(node->left);
    out->right = convertSearch(node->right);
    return out;
}

// A missing branch counts as true, so an empty tree accepts every entry. AND with one side missing
// is decided by the other, OR is then true, and NOT without an operand is false.
bool evaluateSearch(const SearchTerm* node, const BrowserEntry& entry)
{
    if (node == nullptr) return true;
    const bool left = evaluateSearch(node->left.get(), entry);
    const bool right = evaluateSearch(node->right.get(), entry);
    switch (node->kind)
    {
        case SearchNode::kOr: return left || right;
        case SearchNode::kAnd: return left && right;
        case SearchNode::kNot: return !right;
        case SearchNode::kRoot:
        case SearchNode::kClosedGroup: return right;
        case SearchNode::kOpenGroup: return false;
        case SearchNode::kText: return node->term.empty() || entry.searchText.find(node->term) != std::string::npos;
        default: return true;
    }
}

/** One pass of the cascade over every entry, with what each column saw. */
class QueryPass
{
public:
    // Keeps references to the set and the input, so both must outlive the pass. The marks are
    // indexed by the ids of this set.
    QueryPass(const BrowserEntrySet& setIn, const BrowserQueryInput& inputIn) : set(setIn), input(inputIn)
    {
        for (int i = 0; i < kBrowserColumnCount; ++i)
        {
            nameIds[i] = input.columnName[i].empty() ? -1 : set.findName(input.columnName[i]);
            seenNames[i].assign(static_cast<size_t>(set.getNameCount()), 0);
            seenValues[i].assign(static_cast<size_t>(set.getValueCount()), 0);
        }
    }

    // Comes once before run, and its tree serves every repetition. Quotes become blanks before
    // parsing. A parse message only fills an empty notice, and the search still goes on with the
    // tree as it was parsed.
    void prepareSearch(std::string& notice)
    {
        search.reset();
        const std::string& text = input.searchText;
        oneCharacter = text.size() == 1;
        active = isActiveSearchText(text);
        if (text == "Search") return;
        std::string cleaned(text);
        std::replace(cleaned.begin(), cleaned.end(), '"', ' ');
        std::replace(cleaned.begin(), cleaned.end(), '\'', ' ');
        SearchNode root;
        XjString message;
        parseSearchExpression(&root, cleaned.c_str(), message);
        if (message.getLength() > 0 && notice.empty())
            notice = std::string("Cannot parse search string: ") + message.getText();
        search = convertSearch(&root);
    }

    // Each repetition starts from cleared counts and marks, so those left at the end belong to the
    // last selection alone. passCount[i] is the number of entries that passed columns 0 to i. The
    // search is tested last and not counted, so a search text that matches nothing does not make
    // the filters relax.
    void run(const std::array<std::vector<std::string>, kBrowserColumnCount>& selected,
             std::vector<BrowserResultRow>& results)
    {
        setSelection(selected);
        results.clear();
        passCount.fill(0);
        for (auto& seen : seenNames)
            std::fill(seen.begin(), seen.end(), 0);
        for (auto& seen : seenValues)
            std::fill(seen.begin(), seen.end(), 0);
        const auto& entries = set.getEntries();
        for (size_t e = 0; e < entries.size(); ++e)
        {
            const BrowserEntry& entry = entries[e];
            int lastPassed = -1;
            // The loop stops after the first failure: an entry failing column 1 leaves lastPassed
            // at 0, which is not 2 - 1, so column 2 is not tested. The marks of a column therefore
            // cover just the entries that passed all columns before it.
            for (int i = 0; i < kBrowserColumnCount && lastPassed == i - 1; ++i)
                if (testColumn(i, entry))
                {
                    lastPassed = i;
                    ++passCount[i];
                }
            if (lastPassed == kBrowserColumnCount - 1 && matchesSearch(entry))
                results.push_back({static_cast<int>(e), 0});
        }
    }

    std::array<int, kBrowserColumnCount> passCount{};
    std::array<std::vector<char>, kBrowserColumnCount> seenNames;
    std::array<std::vector<char>, kBrowserColumnCount> seenValues;

private:
    void setSelection(const std::array<std::vector<std::string>, kBrowserColumnCount>& selected)
    {
        for (int i = 0; i < kBrowserColumnCount; ++i)
        {
            const auto& chosen = selected[i];
            // In the sound match tab columns 1 to 4 pass everything, whatever is chosen in them; a
            // column without an attribute name does the same.
            passThrough[i] = chosen.empty() || chosen.front() == "All" || input.columnName[i].empty() ||
                             (input.soundMatchTab && i >= 1 && i <= 4);
            installedOnly[i] = !chosen.empty() && chosen.front() == "All Halcyra";
            chosenIds[i].clear();
            for (const std::string& value : chosen)
                chosenIds[i].push_back(set.findFoldedValue(value));
        }
    }

    bool testColumn(int i, const BrowserEntry& entry)
    {
        const int nameId = nameIds[i];
        auto& names = seenNames[i];
        auto& values = seenValues[i];
        // Marking comes before the verdict, so the column's menu also offers values of entries it
        // rejects: with "Bass" chosen, "Pads" stays on offer as long as an entry that got this far
        // has it.
        for (const auto& [n, v] : entry.pairs)
        {
            names[static_cast<size_t>(n)] = 1;
            if (n == nameId) values[static_cast<size_t>(v)] = 1;
        }
        if (passThrough[i]) return true;
        if (installedOnly[i] && entry.underInstalledLibrary) return true;
        const auto has = [&](int folded)
        {
            // A negative id matches no pair: it fails the column under kColumnAnd and has no
            // effect under kColumnNot.
            if (folded < 0) return false;
            for (const auto& [n, v] : entry.pairs)
                if (n == nameId && set.foldedOf(v) == folded) return true;
            return false;
        };
        const auto& chosen = chosenIds[i];
        switch (input.mode[i])
        {
            case kColumnAnd: return std::all_of(chosen.begin(), chosen.end(), has);
            case kColumnNot: return std::none_of(chosen.begin(), chosen.end(), has);
            default: return std::any_of(chosen.begin(), chosen.end(), has);
        }
    }

    bool matchesSearch(const BrowserEntry& entry) const
    {
        if (!active) return true;
        if (oneCharacter)
            return !entry.name.empty() && browserUpperCase(entry.name.substr(0, 1)) == browserUpperCase(input.searchText);
        return evaluateSearch(search.get(), entry);
    }

    const BrowserEntrySet& set;
    const BrowserQueryInput& input;
    std::array<int, kBrowserColumnCount> nameIds{};
    std::array<bool, kBrowserColumnCount> passThrough{};
    std::array<bool, kBrowserColumnCount> installedOnly{};
    std::array<std::vector<int>, kBrowserColumnCount> chosenIds;
    std::unique_ptr<SearchTerm> search;
    bool active = false;
    bool oneCharacter = false;
};

/** Relaxes the first column that passed nothing; false when the list stays empty. */
bool relaxFilters(const std::array<int, kBrowserColumnCount>& passCount, const std::array<int, kBrowserColumnCount>& mode,
                  std::array<std::vector<std::string>, kBrowserColumnCount>& selected)
{
    // With counts 40, 5, 0 column 2 is the first empty one and its selection becomes "All"; the
    // next pass then shows whether a later column fails too. An empty set passes nothing even with
    // "All" everywhere, and that ends in false.
    int first = -1;
    for (int i = 0; i < kBrowserColumnCount && first < 0; ++i)
        if (passCount[i] <= 0) first = i;
    // If the column that emptied the list combines its values with kColumnAnd, the empty result
    // stands.
    if (first < 0 || mode[first] == kColumnAnd) return false;
    for (int c = first; c >= 0; --c)
        if (std::find(selected[c].begin(), selected[c].end(), "All") == selected[c].end())
        {
            selected[c].assign(1, "All");
            return true;
        }
    return false;
}

void sortNoCase(std::vector<std::string>& texts)
{
    std::stable_sort(texts.begin(), texts.end(),
                     [](const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) < 0; });
}

std::vector<std::string> seenTexts(const BrowserEntrySet& set, const std::vector<char>& seen)
{
    std::vector<std::string> texts;
    for (size_t v = 0; v < seen.size(); ++v)
        if (seen[v] != 0) texts.push_back(set.valueText(static_cast<int>(v)));
    sortNoCase(texts);
    return texts;
}

void fillColumnMenus(const BrowserEntrySet& set, const BrowserQueryInput& input, const QueryPass& pass,
                     BrowserQueryResult& result)
{
    std::vector<std::pair<std::string, int>> allNames;
    for (int id = 0; id < set.getNameCount(); ++id)
        allNames.emplace_back(set.nameText(id), id);
    std::stable_sort(allNames.begin(), allNames.end(), [](const auto& a, const auto& b)
                     { return strcasecmp(a.first.c_str(), b.first.c_str()) < 0; });

    for (int c = 0; c < kBrowserShownColumns; ++c)
    {
        if (input.attributeFixed[c]) continue;
        result.titleRebuilt[c] = true;
        bool found = false;
        for (const auto& [name, id] : allNames)
        {
            if (AttributeValueGroup::isHiddenAttributeName(name.c_str(), false)) continue;
            // A name is greyed, by the prefix "-G", when no entry reaching this column has it or a
            // column further left already uses it.
            bool greyed = pass.seenNames[c][static_cast<size_t>(id)] == 0;
            for (int j = 0; j < c && !greyed; ++j)
                greyed = input.columnName[j] == name;
            result.titleEntries[c].push_back(greyed ? "-G" + name : name);
            found = found || name == input.columnName[c];
        }
        result.titleDisplay[c] = found ? input.columnName[c] : std::string();
    }

    for (int c = 1; c < kBrowserShownColumns; ++c)
    {
        result.valueEntries[c].assign(1, "All");
        const auto values = seenTexts(set, pass.seenValues[c]);
        result.valueEntries[c].insert(result.valueEntries[c].end(), values.begin(), values.end());
    }

    BrowserLibraryMenu& menu = result.libraryMenu;
    menu.top = {"All", "All Halcyra"};
    std::vector<std::string> factory;
    // Column 0 is tested for each entry and marks before deciding, so the chosen library does not
    // shorten this menu.
    for (const std::string& library : seenTexts(set, pass.seenValues[0]))
    {
        const int kind = set.libraryKind(library);
        if (kind == SimpleProjectObjectIndex::kFactoryLibrary)
            factory.push_back(library);
        else if (kind == SimpleProjectObjectIndex::kOstrandLibrary)
            menu.ostrand.push_back(library);
        else if (kind == SimpleProjectObjectIndex::kOtherLibrary && library != "Sharing")
            menu.user.push_back(library);
    }
    if (!factory.empty())
    {
        menu.top.emplace_back("-");
        menu.top.insert(menu.top.end(), factory.begin(), factory.end());
    }
    menu.top.emplace_back("-");
    // This is the index of "Sharing", added next: 3 without factory libraries, 6 with two of them
    // (two fixed entries, a separator, two libraries, a separator).
    menu.userSectionStart = static_cast<int>(menu.top.size());
    menu.top.emplace_back("Sharing");
}
} // namespace

BrowserQueryResult BrowserQuery::run(const std::shared_ptr<const BrowserEntrySet>& entries, BrowserQueryInput input)
{
    BrowserQueryResult result;
    result.entries = entries;
    result.soundMatchTab = input.soundMatchTab;
    for (auto& chosen : input.selected)
        normaliseSelection(chosen);
    // Without entries there is nothing to filter, and selections, rows and menus stay at their
    // defaults.
    if (entries == nullptr) return result;
    const BrowserEntrySet& set = *entries;

    QueryPass pass(set, input);
    pass.prepareSearch(result.searchNotice);
    auto selected = input.selected;
    // At most one column is relaxed per repetition, so this ends after columns + 1 passes.
    for (;;)
    {
        pass.run(selected, result.rows);
        if (pass.passCount[kBrowserColumnCount - 1] > 0) break;
        if (!relaxFilters(pass.passCount, input.mode, selected)) break;
    }
    result.passCount = pass.passCount;
    // These are the selections after relaxing, which may differ from what the caller passed in.
    result.selected = selected;

    if (input.soundMatchTab && input.reference.isSet())
    {
        const auto words = soundMatchNameWords(input.reference.name);
        for (BrowserResultRow& row : result.rows)
        {
            row.score = scoreSoundMatch(set, set.getEntries()[static_cast<size_t>(row.entry)], input.reference, words);
            result.soundMatchMax = std::max(result.soundMatchMax, row.score);
        }
    }
    if (input.sort)
    {
        input.sortSettings.soundMatchTab = input.soundMatchTab;
        sortBrowserRows(set, result.rows, input.sortSettings);
    }
    fillColumnMenus(set, input, pass, result);
    return result;
}
