/*
 * Turns search text into a tree of SearchNode objects and compares the tree and the error message
 * with a table of expected results. Each text is parsed below a fresh root, render() flattens the
 * tree to a string, and parentsConsistent() checks the upward links that the string cannot show. A
 * separate test steps through the tokenizer with a cursor that the caller keeps.
 */
#include "foundation/SearchNode.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// The tree below a node as text: AND(a,b), OR(a,b), NOT(x), (x) for a closed group,
// [x for an open group, and the phrase of a text node in quotes.
std::string render(const SearchNode* node)
{
    // A dash marks an operand that never came, as in AND('piano',-), while a root without a child
    // renders as an empty string.
    if (node == nullptr) return "-";
    switch (node->kind)
    {
    case SearchNode::kRoot:
        return node->right == nullptr ? "" : render(node->right);
    case SearchNode::kNot:
        return "NOT(" + render(node->right) + ")";
    // The missing closing bracket sets an unfinished group apart: "[-" is open and empty, "(-)" is
    // closed and empty.
    case SearchNode::kOpenGroup:
        return "[" + render(node->right);
    case SearchNode::kClosedGroup:
        return "(" + render(node->right) + ")";
    case SearchNode::kOr:
        return "OR(" + render(node->left) + "," + render(node->right) + ")";
    case SearchNode::kAnd:
        return "AND(" + render(node->left) + "," + render(node->right) + ")";
    default:
        return "'" + std::string(node->text.getText()) + "'";
    }
}

// Every node's parent link must point back at the node holding it.
bool parentsConsistent(const SearchNode* node)
{
    for (const SearchNode* child : {node->left, node->right})
        if (child != nullptr && (child->parent != node || !parentsConsistent(child))) return false;
    return true;
}

struct Case
{
    // The error text is compared exactly, including its leading and trailing blanks.
    const char* text;
    const char* tree;
    const char* error;
};
} // namespace

TEST(SearchParser, BuildsTreesAndReportsTheFirstError)
{
    // Operators have no precedence and nest to the right: "a AND b OR c" gives AND(a,OR(b,c)), and
    // NOT takes in everything after it. Neighbouring words join into one phrase, and a stray ")"
    // after a word is skipped, so "piano ) pad" becomes 'piano pad'. On an error the part built so
    // far stays in the tree.
    const Case cases[] = {
        {"piano", "'piano'", ""},
        {"soft piano AND pad", "AND('soft piano','pad')", ""},
        {"a AND b OR c", "AND('a',OR('b','c'))", ""},
        {"NOT a AND b", "NOT(AND('a','b'))", ""},
        {"(a OR b) AND c", "AND((OR('a','b')),'c')", ""},
        {"a and b Or c", "AND('a',OR('b','c'))", ""},
        {"ANDY", "'ANDY'", ""},
        {"   ", "", ""},
        {"", "", ""},
        {"( )", "(-)", ""},
        {"piano ) pad", "'piano pad'", ""},
        {"(piano", "['piano'", " unmatched (  "},
        {"(", "[-", " incomplete Left paren "},
        {"piano ( pad )", "'piano'", "  text  ( "},
        {"AND piano", "", " Root AND/OR  "},
        {"piano AND", "AND('piano',-)", " incomplete AND "},
        {"piano OR", "OR('piano',-)", " incomplete OR "},
        {"NOT", "NOT(-)", " incomplete NOT "},
        {"NOT )", "NOT(-)", " NOT )  "},
        {")", "", " root )  "},
        {"( AND", "[-", " ( AND/OR "},
        {"(a) b", "('a')", " ) text "},
        {"(a) (b)", "('a')", " ) ( "},
        {"(a) NOT b", "('a')", " ) NOT  "},
        {"a NOT b", "'a'", " text NOT  "},
        {"a OR AND b", "OR('a',-)", " OR AND/OR  "},
        {"a AND )", "AND('a',-)", " AND )  "},
        {"((a OR b)", "[(OR('a','b'))", " unmatched (  "},
        {"caf\xc3\xa9 au lait", "'caf\xc3\xa9 au lait'", ""},
    };
    for (const Case& c : cases)
    {
        SearchNode root;
        XjString message("");
        parseSearchExpression(&root, c.text, message);
        EXPECT_EQ(render(&root), c.tree) << "text: " << c.text;
        EXPECT_STREQ(message.getText(), c.error) << "text: " << c.text;
        EXPECT_TRUE(parentsConsistent(&root)) << "text: " << c.text;
    }
}

TEST(SearchParser, TokenizerSplitsAtBlanksAndParentheses)
{
    // The cursor carries the position from call to call. The text also has a tab between words and
    // a keyword directly behind ")", so parentheses must end a token without a blank.
    const char* text = " (Soft\tpiano)nOt x";
    int cursor = 0;
    XjString token(nullptr);
    EXPECT_EQ(nextSearchToken(text, cursor, token), kSearchTokenOpen);
    EXPECT_EQ(nextSearchToken(text, cursor, token), kSearchTokenWord);
    EXPECT_STREQ(token.getText(), "Soft");
    EXPECT_EQ(nextSearchToken(text, cursor, token), kSearchTokenWord);
    EXPECT_STREQ(token.getText(), "piano");
    EXPECT_EQ(nextSearchToken(text, cursor, token), kSearchTokenClose);
    // Keywords match in any letter case, whereas the word "Soft" above kept its capital.
    EXPECT_EQ(nextSearchToken(text, cursor, token), kSearchTokenNot);
    EXPECT_EQ(nextSearchToken(text, cursor, token), kSearchTokenWord);
    EXPECT_EQ(nextSearchToken(text, cursor, token), kSearchTokenEnd);
    // Asking again at the end of the text gives the end token again, so a caller may safely look
    // past it.
    EXPECT_EQ(nextSearchToken(text, cursor, token), kSearchTokenEnd);

    EXPECT_TRUE(isSpaceChar(' '));
    EXPECT_TRUE(isSpaceChar('\n'));
    // The byte 0xA0 is -96 as a signed char and 160 as an int. Both forms must be refused, so
    // bytes of non-ASCII text do not split words.
    EXPECT_FALSE(isSpaceChar(static_cast<signed char>(0xA0)));
    EXPECT_FALSE(isSpaceChar(0xA0));
}
