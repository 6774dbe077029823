/*
 * Checks index queries against a second answer: the same question goes to the project index and to
 * the attribute pairs scanned from the library folder, and the resulting names are compared. The
 * fixture writes the library, builds the index over it and scans it once, so both sides describe
 * the same files. On the scan side two predicates restate the filter and text rules, so a change
 * of those rules has to be made there too.
 */
#include "content/index/tests/IndexTestSupport.h"

#include "foundation/SearchNode.h"

#include <functional>
#include <strings.h>

using namespace indextest;

namespace
{
bool containsNoCase(const std::string& text, const std::string& part)
{
    return strcasestr(text.c_str(), part.c_str()) != nullptr;
}

/** A filter as the browser passes it: attribute names and, per name, the accepted values. */
struct Filter
{
    std::vector<std::string> names;
    // values[i] belongs to names[i]. There must be a list for each name, since run and
    // passesFilter index both vectors with the same i.
    std::vector<std::vector<std::string>> values;
};

class ObjectIndexQueries : public IndexFolderTest
{
protected:
    void SetUp() override
    {
        IndexFolderTest::SetUp();
        writeLibrary();
        LibraryIndexOptions options;
        options.libraryName = "Core";
        project = std::make_unique<SimpleProjectObjectIndex>(
            single(new SimpleLibraryObjectIndex(library.c_str(), "mlt_nbr", options)), -1);
        // Scanned once, after the index is built. A test that changes the files afterwards would
        // compare with a stale list.
        objects = scan(library, "mlt_nbr");
    }

    std::vector<std::string> run(const Filter& filter, const char* text, int mode)
    {
        XjStringList names;
        // query receives a plain array of lists. Six are enough for the longest filter here, which
        // has six names; a seventh name would write past the end.
        std::vector<XjStringList> values(6);
        for (size_t i = 0; i < filter.names.size(); ++i)
        {
            names.add(filter.names[i].c_str());
            for (const std::string& value : filter.values[i])
                values[i].add(value.c_str());
        }
        NameCollector collector;
        project->query(&names, values.data(), collector, text, mode);
        return collector.names;
    }

    std::vector<std::string> scanNames(const std::function<bool(const ScannedObject&)>& keep) const
    {
        std::vector<std::string> names;
        for (const ScannedObject& object : objects)
            if (keep(object)) names.push_back(object.name);
        return sorted(names);
    }

    // Filters are joined by AND, the accepted values of one filter by OR. One matching pair is
    // enough, so an object with Type=Pad passes {Pad, Keys}. With no accepted values met stays
    // false and the object fails. Filters after the fifth are not looked at.
    static bool passesFilter(const ScannedObject& object, const Filter& filter)
    {
        for (size_t i = 0; i < filter.names.size() && i < 5; ++i)
        {
            bool met = false;
            for (const auto& [name, value] : object.ownPairs)
                for (const std::string& accepted : filter.values[i])
                    met = met || (strcasecmp(name.c_str(), filter.names[i].c_str()) == 0 &&
                                  strcasecmp(value.c_str(), accepted.c_str()) == 0);
            if (!met) return false;
        }
        return true;
    }

    bool matchesText(const ScannedObject& object, const std::string& text) const
    {
        if (text.empty()) return true;
        // A single letter is compared with the first letter of the name only: "b" matches "bright
        // keys" but not "Deep Bass", and values are not looked at.
        if (text.size() == 1) return !object.name.empty() && toupper(object.name[0]) == toupper(text[0]);
        if (containsNoCase(object.name, text)) return true;
        // From two letters on, any part of a value counts. Attribute names are not searched, so
        // "Type" is found only if a name, value or location holds it.
        for (const auto& pair : object.ownPairs)
            if (containsNoCase(pair.second, text)) return true;
        // The location pairs are values too.
        return containsNoCase("Core", text) ||
               containsNoCase(fs::relative(object.folder, library).string(), text);
    }

    std::unique_ptr<SimpleProjectObjectIndex> project;
    std::vector<ScannedObject> objects;
};
} // namespace

TEST_F(ObjectIndexQueries, FiltersSelectWhatADirectScanSelects)
{
    const Filter filters[] = {
        {},                                                // every column at "All"
        {{"Type"}, {{"bass"}}},                            // any case
        {{"Type"}, {{"Pad", "Keys"}}},                     // any of the accepted values
        {{"TYPE", "Mood"}, {{"Bass"}, {"dark"}}},          // every filter must hold
        {{"Type"}, {{}}},                                  // an empty value list passes nothing
        {{"Mood"}, {{"Nowhere"}}},                         // no entry has the value
        {{"Type", "Type", "Type", "Type", "Type", "Mood"}, // a sixth filter is ignored
         {{"Pad"}, {"Pad"}, {"Pad"}, {"Pad"}, {"Pad"}, {"Nowhere"}}},
    };
    for (const Filter& filter : filters)
    {
        // The model gets at most five filters. In the last row these ask for Pad five times; if
        // the index applied the sixth, Mood=Nowhere, its result would be empty and differ.
        Filter effective = filter;
        if (effective.names.size() > 5)
        {
            effective.names.resize(5);
            effective.values.resize(5);
        }
        EXPECT_EQ(sorted(run(filter, nullptr, ObjectIndex::kSortStreamed)),
                  scanNames([&](const ScannedObject& o) { return passesFilter(o, effective); }))
            << filter.names.size();
    }
}

TEST_F(ObjectIndexQueries, TextSearchMatchesNamesAndValues)
{
    for (const char* text : {"b", "B", "as", "Glass", "deep", "Item 1", "zzz", ""})
    {
        EXPECT_EQ(sorted(run({}, text, ObjectIndex::kSortStreamed)),
                  scanNames([&](const ScannedObject& o) { return matchesText(o, text); }))
            << text;
    }
    // The examples: a first letter, and "as" in a name or in a value.
    const auto b = run({}, "b", ObjectIndex::kSortByName);
    EXPECT_NE(std::find(b.begin(), b.end(), "bright keys"), b.end());
    EXPECT_EQ(std::find(b.begin(), b.end(), "Deep Bass"), b.end());
    const auto as = run({}, "as", ObjectIndex::kSortByName);
    EXPECT_NE(std::find(as.begin(), as.end(), "Deep Bass"), as.end());
    // The name "bright keys" has no "as" in it, so this hit has to come from something other than
    // the name.
    EXPECT_NE(std::find(as.begin(), as.end(), "bright keys"), as.end());
}

TEST_F(ObjectIndexQueries, SearchExpressionsCombineTextQueries)
{
    // Each term of a parsed expression is one text query; the tree combines their results.
    std::function<std::set<std::string>(const SearchNode*)> viaIndex = [&](const SearchNode* node)
    {
        std::set<std::string> all;
        for (const std::string& name : run({}, nullptr, ObjectIndex::kSortStreamed))
            all.insert(name);
        // A missing node stands for the whole library. This ends the recursion, which visits the
        // children of a node before the switch looks at its kind.
        if (node == nullptr) return all;
        const std::set<std::string> left = viaIndex(node->left), right = viaIndex(node->right);
        std::set<std::string> out;
        switch (node->kind)
        {
        case SearchNode::kText:
            for (const std::string& name : run({}, node->text.getText(), ObjectIndex::kSortStreamed))
                out.insert(name);
            return out;
        case SearchNode::kAnd:
            std::set_intersection(left.begin(), left.end(), right.begin(), right.end(),
                                  std::inserter(out, out.end()));
            return out;
        case SearchNode::kOr:
            std::set_union(left.begin(), left.end(), right.begin(), right.end(),
                           std::inserter(out, out.end()));
            return out;
        // NOT has its operand on the right; the result is everything minus that set. For NOT (Gen
        // OR Bass) the union is built first and then taken from all.
        case SearchNode::kNot:
            std::set_difference(all.begin(), all.end(), right.begin(), right.end(),
                                std::inserter(out, out.end()));
            return out;
        // Another kind of node passes on the result of its right child. viaScan has the same
        // default, and the two must stay alike.
        default:
            return right;
        }
    };
    std::function<bool(const SearchNode*, const ScannedObject&)> viaScan =
        [&](const SearchNode* node, const ScannedObject& o)
    {
        if (node == nullptr) return true;
        switch (node->kind)
        {
        case SearchNode::kText:
            return matchesText(o, node->text.getText());
        case SearchNode::kAnd:
            return viaScan(node->left, o) && viaScan(node->right, o);
        case SearchNode::kOr:
            return viaScan(node->left, o) || viaScan(node->right, o);
        case SearchNode::kNot:
            return !viaScan(node->right, o);
        default:
            return viaScan(node->right, o);
        }
    };
    // Both evaluations walk the same parsed tree, so this compares how terms are combined and does
    // not pin down how the parser groups the words of "Deep Bass".
    for (const char* text : {"Bass AND NOT Dark", "(Pad OR Keys) AND Warm", "Deep Bass", "NOT (Gen OR Bass)"})
    {
        SearchNode tree;
        XjString error;
        parseSearchExpression(&tree, text, error);
        ASSERT_EQ(error.getLength(), 0u) << text;
        const std::set<std::string> found = viaIndex(&tree);
        // A set holds a name once while scanNames keeps duplicates, so the comparison relies on
        // names being unique in the library.
        EXPECT_EQ(std::vector<std::string>(found.begin(), found.end()),
                  scanNames([&](const ScannedObject& o) { return viaScan(&tree, o); }))
            << text;
    }
}

TEST_F(ObjectIndexQueries, SortOrders)
{
    const Filter all;
    const auto streamed = run(all, nullptr, ObjectIndex::kSortStreamed);
    ASSERT_EQ(streamed.size(), objects.size());
    EXPECT_EQ(run(all, nullptr, 99), streamed) << "any other mode keeps document order";
    // A strict less-than, as is_sorted requires; names differing only in case may come in either
    // order.
    auto noCaseLess = [](const std::string& a, const std::string& b)
    { return strcasecmp(a.c_str(), b.c_str()) < 0; };
    const auto ascending = run(all, nullptr, ObjectIndex::kSortByName);
    EXPECT_TRUE(std::is_sorted(ascending.begin(), ascending.end(), noCaseLess));
    const auto descending = run(all, nullptr, ObjectIndex::kSortByNameDescending);
    EXPECT_TRUE(std::is_sorted(descending.rbegin(), descending.rend(), noCaseLess));
    // No order is expected of these modes, so only the names themselves are compared.
    for (int mode : {ObjectIndex::kSortShuffled, ObjectIndex::kSortUnordered})
        EXPECT_EQ(sorted(run(all, nullptr, mode)), sorted(streamed)) << mode;
}

TEST_F(ObjectIndexQueries, ValueListsCountEntriesMeetingTheCondition)
{
    XjStringList values;
    std::vector<int> counts;
    AttributeValueCounts request;
    request.condition1Name = "Rtng";
    request.condition1Value = "5";
    // Filled in step with values: counts[i] is the number of entries with the i-th Type value that
    // also have Rtng=5.
    request.counts1 = &counts;
    XjStringList noFilter;
    project->getAttributeValues("Type", values, &noFilter, nullptr, request);
    ASSERT_EQ(static_cast<size_t>(values.count), counts.size());
    std::map<std::string, int> expected;
    for (const ScannedObject& object : objects)
    {
        bool rated = false;
        for (const auto& pair : object.ownPairs)
            rated = rated || pair == std::pair<std::string, std::string>("Rtng", "5");
        // Adding 0 still creates the key, so a value with no entry rated 5 is expected in the list
        // with count 0.
        for (const auto& pair : object.ownPairs)
            if (pair.first == "Type") expected[pair.second] += rated ? 1 : 0;
    }
    ASSERT_EQ(static_cast<size_t>(values.count), expected.size());
    for (int i = 0; i < values.count; ++i)
        EXPECT_EQ(counts[i], expected[values.at(i)->getText()]) << values.at(i)->getText();

    XjStringList names;
    names.add("left over");
    project->getAttributeNames(names);
    EXPECT_EQ(names.indexOfText("left over", false), -1) << "the project replaces the caller's list";
    for (const char* name : {"Type", "Mood", "Rtng", "Library", "Category", "SubCategory"})
        EXPECT_GE(names.indexOfText(name, false), 0) << name;
}
