/*
 * Pins down how string lists own, find, replace, remove, sort and split their strings, and how a
 * pool recycles string objects for the pooled kind of list. A typical test builds a list with add
 * or fill, changes it and compares the whole contents through textsOf, so order, count and text
 * are checked together. The pool tests touch state shared by the process: the switch
 * gStringPoolingEnabled and the pool behind XjStringPool::shared(). They therefore hold a
 * PoolingGuard, and counts taken from the shared pool are compared with a value read beforehand.
 */
#include "foundation/XjStringList.h"
#include "foundation/XjStringPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Takes a snapshot by value, so the result stays valid after the list changes or frees its
// strings. It dereferences at(i) unchecked, which relies on each index below count holding a
// string.
std::vector<std::string> textsOf(const XjStringList& list)
{
    std::vector<std::string> texts;
    for (int i = 0; i < list.count; ++i)
        texts.push_back(list.at(i)->getText());
    return texts;
}

// Each text goes through add, which keeps duplicates: {"x", "y", "x"} gives three entries. Tests
// of duplicate removal depend on that.
template <typename List = XjStringList> void fill(List& list, std::initializer_list<const char*> texts)
{
    for (const char* t : texts)
        list.add(t);
}

/** Restores the process-wide pooling switch after a test that flips it. */
struct PoolingGuard
{
    // Sets the switch to true instead of restoring a saved value, so it fits tests that start with
    // pooling on. As a destructor it also runs when a failed assertion leaves the test early.
    ~PoolingGuard() { gStringPoolingEnabled = true; }
};
} // namespace

TEST(XjStringListTest, OwnsCopiesOfItsStrings)
{
    XjStringList list;
    EXPECT_EQ(list.elementSize, 8);
    XjString source("alpha");
    list.addCopy(&source);
    // Changing the source after addCopy shows that the list holds a string of its own: the first
    // entry stays "alpha".
    source.assign("changed");
    list.add("beta");
    // append takes the address of an element, and the elements are pointers, hence a pointer to a
    // pointer.
    const XjString* element = &source;
    list.append(&element); // appends a copy of the pointed-to string
    EXPECT_EQ(textsOf(list), (std::vector<std::string>{"alpha", "beta", "changed"}));
    EXPECT_NE(list.at(2), &source);

    // With three strings the valid indexes are 0 to 2. An index on either side gives null, so
    // callers must test the result before using it.
    EXPECT_EQ(list.at(3), nullptr);
    EXPECT_EQ(list.at(-1), nullptr);
    EXPECT_EQ(list.stringAt(-1), nullptr);
    EXPECT_EQ(list.stringAt(1), list.data()[1]);
    EXPECT_EQ(*list.slot(2), list.at(2));

    XjStringList copy(list);
    EXPECT_EQ(textsOf(copy), textsOf(list));
    EXPECT_NE(copy.at(0), list.at(0));
    // Going through a reference makes this a self-assignment, which must not empty the list before
    // its strings are read.
    const XjStringList& self = copy;
    copy = self;
    EXPECT_EQ(copy.count, 3);

    XjStringList target;
    target.add("kept");
    target.copyFrom(list); // lists copy with assign only
    EXPECT_EQ(textsOf(target), (std::vector<std::string>{"kept"}));
    target = list;
    EXPECT_EQ(textsOf(target), textsOf(list));

    list.removeAt(1);
    // Index 5 is past the end and the call changes nothing.
    list.removeAt(5);
    EXPECT_EQ(textsOf(list), (std::vector<std::string>{"alpha", "changed"}));
    list.removeAll();
    EXPECT_EQ(list.count, 0);
    // removeAll gives up the pointer array as well as the strings, so capacity falls to 0.
    EXPECT_EQ(list.capacity, 0);
}

TEST(XjStringListTest, UniqueAdditions)
{
    XjStringList plain;
    plain.add("Soft Pad");
    XjString same("Soft Pad");
    // With false, a string equal to one already in the list is not added. With true it is added
    // regardless.
    plain.addString(&same, false);
    EXPECT_EQ(plain.count, 1);
    XjString upper("SOFT PAD");
    plain.addString(&upper, false); // plain lists compare exactly
    EXPECT_EQ(plain.count, 2);

    XjStringList loose;
    loose.add("Soft Pad");
    // The result is 1 when nothing was added and 0 when the text went in. The loose mode accepts a
    // shared word: "piano soft" counts as present because "soft" occurs in "Soft Pad", while
    // "piano" alone matches nothing and would be new. Null is refused with 1.
    EXPECT_EQ(loose.addUniqueText("piano soft", true), 1);
    EXPECT_EQ(loose.count, 1);
    EXPECT_EQ(loose.addUniqueText("piano", true), 0);
    // The count is still 1 here, because the exact mode finds no "piano" and returns 1.
    EXPECT_EQ(loose.addUniqueText("piano", false), 1);
    EXPECT_EQ(loose.addUniqueText(nullptr, false), 1);
    EXPECT_EQ(loose.addUniqueString(nullptr, false), 1);
    EXPECT_EQ(textsOf(loose), (std::vector<std::string>{"Soft Pad", "piano"}));

    XjStringListWithStringPool pooled;
    pooled.add("Soft Pad");
    pooled.addString(&upper, false); // pooled lists ignore ASCII case
    EXPECT_EQ(pooled.count, 1);
    EXPECT_EQ(pooled.addUniqueText("soft pad", false), 1);
    EXPECT_EQ(pooled.addUniqueText("piano soft", true), 0); // never loose
    pooled.addString(&upper, true);
    EXPECT_EQ(textsOf(pooled), (std::vector<std::string>{"Soft Pad", "piano soft", "SOFT PAD"}));
}

TEST(XjStringListTest, AssignAppendAndCompare)
{
    XjStringList a;
    fill(a, {"x", "y", "x"});
    // The list b goes from two strings to five by taking the three of a, then to ten by taking its
    // own five. Appending a list to itself has to fix the number to copy first, as the source
    // grows during the copy.
    XjStringList b;
    b.assign(a, false); // without copy: duplicates dropped
    EXPECT_EQ(textsOf(b), (std::vector<std::string>{"x", "y"}));
    b.appendAll(a, true);
    EXPECT_EQ(b.count, 5);
    b.appendAll(b, true); // from itself
    EXPECT_EQ(b.count, 10);

    // differs gives 0 for equal contents and 1 otherwise. A changed text ("z" for "x") and a
    // shorter list ("x", "y" against "x", "y", "x") both count as different.
    EXPECT_EQ(a.differs(a), 0);
    XjStringList c(a);
    EXPECT_EQ(a.differs(c), 0);
    c.setAt(2, "z");
    EXPECT_EQ(a.differs(c), 1);
    c.removeAt(2);
    EXPECT_EQ(a.differs(c), 1);

    XjStringList d;
    fill(d, {"y", "q", "x", "x"});
    // The count is of strings, not of matching pairs: x, y and x of a each occur in d, giving 3,
    // whereas pairs would give 2 * 2 + 1 = 5.
    EXPECT_EQ(a.countCommon(d), 3);
    // The second argument of indexOfText turns on matching without regard to case.
    EXPECT_EQ(a.indexOfText("Y", false), -1);
    EXPECT_EQ(a.indexOfText("Y", true), 1);
    XjString y("y");
    EXPECT_EQ(a.indexOf(&y, false), 1);
    EXPECT_EQ(a.indexOf(nullptr, false), -1);
    EXPECT_EQ(a.indexOfText(nullptr, true), -1);
}

TEST(XjStringListTest, SetAtPadsWithEmptyStrings)
{
    XjStringList list;
    // Writing at index 3 of an empty list first fills indexes 0 to 2 with empty strings, so the
    // count becomes 4 and no slot is left null.
    list.setAt(3, "text");
    EXPECT_EQ(textsOf(list), (std::vector<std::string>{"", "", "", "text"}));
    list.setAt(1, XjString("one"));
    list.setAt(3, *list.at(3)); // the string replaced is its own source
    list.setAt(-1, "ignored");
    EXPECT_EQ(textsOf(list), (std::vector<std::string>{"", "one", "", "text"}));
}

TEST(XjStringListTest, RemovingStrings)
{
    XjStringList list;
    fill(list, {"a", "b", "a", "c", "a"});
    // The result tells whether anything was removed. One call takes out the three "a" entries, so
    // the second finds none.
    EXPECT_TRUE(list.removeAllMatching("a"));
    EXPECT_FALSE(list.removeAllMatching("a"));
    EXPECT_FALSE(list.removeAllMatching(static_cast<const XjString*>(nullptr)));
    EXPECT_EQ(textsOf(list), (std::vector<std::string>{"b", "c"}));
    // The argument is freed by its own removal, so the list cannot go on comparing against it
    // afterwards.
    EXPECT_TRUE(list.removeAllMatching(list.at(0))); // a string of the list itself
    EXPECT_EQ(textsOf(list), (std::vector<std::string>{"c"}));

    XjStringList many;
    fill(many, {"p", "q", "r", "q"});
    XjStringList gone;
    fill(gone, {"q", "r", "s"});
    many.removeAllOf(gone);
    EXPECT_EQ(textsOf(many), (std::vector<std::string>{"p"}));
    // Here the list of strings to remove shrinks while it is being consulted, and the result must
    // still be empty.
    many.removeAllOf(many);
    EXPECT_EQ(many.count, 0);
}

TEST(XjStringListTest, RemoveDuplicates)
{
    XjStringList aba;
    fill(aba, {"A", "B", "A"});
    // With true, a string is compared with its neighbour alone, which suits sorted lists: the two
    // "A" entries here are kept apart by "B". With false, later repeats go wherever they stand and
    // the first occurrence keeps its place.
    aba.removeDuplicates(true);
    EXPECT_EQ(textsOf(aba), (std::vector<std::string>{"A", "B", "A"}));
    aba.removeDuplicates(false);
    EXPECT_EQ(textsOf(aba), (std::vector<std::string>{"A", "B"}));

    XjStringList sorted;
    fill(sorted, {"A", "A", "B", "b", "b", "c"});
    // The comparison is exact, so "B" and "b" both stay.
    sorted.removeDuplicates(true);
    EXPECT_EQ(textsOf(sorted), (std::vector<std::string>{"A", "B", "b", "c"}));

    XjStringList unsorted;
    fill(unsorted, {"z", "y", "z", "x", "y", "z"});
    unsorted.removeDuplicates(false);
    EXPECT_EQ(textsOf(unsorted), (std::vector<std::string>{"z", "y", "x"}));
}

TEST(XjStringListTest, SortNoCase)
{
    XjStringList list;
    fill(list, {"delta", "Bravo", "alpha", "Charlie"});
    // A plain byte comparison would put "Bravo" and "Charlie" before "alpha", since ASCII capitals
    // come before small letters.
    list.sortNoCase();
    EXPECT_EQ(textsOf(list), (std::vector<std::string>{"alpha", "Bravo", "Charlie", "delta"}));
}

TEST(XjStringListTest, SplitKeywords)
{
    XjStringList list;
    list.add("old");
    // Splitting replaces the old contents, so "old" disappears. With false, common words such as
    // "The" and pure numbers such as "88" are left out, but "2nd" stays because it has letters.
    list.splitKeywords("The Big, 2nd Piano; 88", " ,.;", false);
    EXPECT_EQ(textsOf(list), (std::vector<std::string>{"Big", "2nd", "Piano"}));

    list.splitKeywords("The Big, 2nd Piano; 88", " ,.;", true);
    EXPECT_EQ(textsOf(list), (std::vector<std::string>{"The", "Big", "2nd", "Piano", "88"}));

    // Common words are dropped in either case ("WITH", "and"), as is the signed number. The hyphen
    // is not among the separators, so "under-tone" stays whole, and ".." consists of separators
    // and yields no word.
    list.splitKeywords("strings WITH under-tone and -123 ..", " ,.;", false);
    EXPECT_EQ(textsOf(list), (std::vector<std::string>{"strings", "under-tone"}));

    // Null text still clears the previous words.
    list.splitKeywords(nullptr, " ", true);
    EXPECT_EQ(list.count, 0);
}

TEST(XjStringListTest, PathListIsAStringList)
{
    XjPathList paths;
    paths.add("/a");
    paths.add("/b");
    XjPathList copy(paths);
    EXPECT_EQ(textsOf(copy), (std::vector<std::string>{"/a", "/b"}));
    XjStringList* asList = &copy;
    asList->removeAt(0);
    EXPECT_EQ(textsOf(copy), (std::vector<std::string>{"/b"}));
}

TEST(XjStringPoolTest, ReusesShortStringsOnly)
{
    PoolingGuard guard;
    XjStringPool pool;
    // top is the index of the last pooled string, so -1 means an empty pool.
    EXPECT_EQ(pool.top, -1);
    EXPECT_EQ(pool.growBy, 4096);

    XjString* fresh = pool.acquire();
    EXPECT_EQ(fresh->capacity, 0u);
    fresh->assign("short");
    pool.release(fresh);
    EXPECT_EQ(pool.top, 0);
    EXPECT_EQ(pool.stack[0], fresh);

    // acquire pops the last string without clearing it, so whoever takes one must assign a text
    // before reading it.
    XjString* again = pool.acquire();
    EXPECT_EQ(again, fresh);
    EXPECT_STREQ(again->getText(), "short"); // still holds its old text
    EXPECT_EQ(pool.top, -1);

    again->assign("a text of twenty bytes or more");
    EXPECT_GE(again->capacity, XjStringPool::kMaxPooledCapacity);
    // The release deletes the string because its capacity has reached the limit, so again must not
    // be used below.
    pool.release(again); // deleted, not pooled
    EXPECT_EQ(pool.top, -1);

    gStringPoolingEnabled = false;
    pool.release(new XjString("x"));
    EXPECT_EQ(pool.top, -1);
    gStringPoolingEnabled = true;
    pool.release(nullptr);

    for (int i = 0; i < 5000; ++i) // past the first 4096-pointer growth
        pool.release(new XjString("s"));
    // 5000 strings fill indexes 0 to 4999. Starting from -1, this also shows that releasing null
    // pushed nothing.
    EXPECT_EQ(pool.top, 4999);
    // stack is a typed view of data and has to follow it when growth moves the block.
    EXPECT_EQ(pool.stack, reinterpret_cast<XjString**>(pool.data));
}

TEST(XjStringPoolTest, PooledListsReturnTheirStrings)
{
    PoolingGuard guard;
    XjStringPool& pool = XjStringPool::shared();
    {
        XjStringListWithStringPool list;
        list.add("abc");
        list.add("def");
        // Other tests may have left strings in the shared pool, so the checks are relative: two
        // released strings raise top by 2, and one add lowers it by 1.
        const int topBefore = pool.top;
        list.removeAll();
        EXPECT_EQ(pool.top, topBefore + 2);
        list.add("ghi"); // taken back from the pool
        EXPECT_EQ(pool.top, topBefore + 1);
        EXPECT_STREQ(list.at(0)->getText(), "ghi");

        XjStringListWithStringPool copy(list);
        EXPECT_EQ(textsOf(copy), (std::vector<std::string>{"ghi"}));
    }

    // Many threads taking and giving back at once.
    std::vector<std::thread> threads;
    // Counted atomically by the four threads and checked once after they are joined.
    std::atomic<int> mismatches{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [&mismatches, t]
            {
                for (int i = 0; i < 2000; ++i)
                {
                    XjStringListWithStringPool list;
                    // Each thread has its own range of numbers, for instance 10000 to 11999 for t
                    // = 1. A string handed to two threads at once could then show up as a foreign
                    // text.
                    const std::string text = std::to_string(t * 10000 + i);
                    list.add(text.c_str());
                    if (text != list.at(0)->getText()) ++mismatches;
                }
            });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches.load(), 0);
}
