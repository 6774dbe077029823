/*
 * Turns a search text with AND, OR, NOT and parentheses into a binary tree below a root node given
 * by the caller. parseSearchExpression pulls tokens one at a time and keeps a current node; that
 * node's kind decides through errorsOf whether a token is accepted. Operands are attached as right
 * children, while an AND or OR is slipped in above the operand just read. The first error ends the
 * parse with a message and leaves the tree built so far under the root.
 */
#include "foundation/SearchNode.h"

#include <cctype>
#include <strings.h>

SearchNode::SearchNode(int kind_, SearchNode* parent_) : kind(kind_), text(nullptr), parent(parent_) {}

SearchNode::~SearchNode()
{
    // Children are owned and parent is not, so deleting the root frees the whole tree.
    delete left;
    delete right;
}

bool isSpaceChar(int c)
{
    // isspace is undefined for most negative values, so the range is tested first. Bytes above 127
    // arrive as negative numbers and therefore stay part of words.
    return c >= 0 && c < 128 && std::isspace(c) != 0;
}

// The cursor moves past the token returned, so repeated calls walk the text: "cat AND(dog" yields
// a word, AND, an opening parenthesis, a word and the end. At the end the cursor stays on the zero
// byte.
int nextSearchToken(const char* text, int& cursor, XjString& token)
{
    token = "";
    if (text == nullptr) return kSearchTokenEnd;

    auto byteAt = [text](int i) { return static_cast<int>(static_cast<signed char>(text[i])); };
    while (text[cursor] != 0 && isSpaceChar(byteAt(cursor)))
        ++cursor;
    if (text[cursor] == 0) return kSearchTokenEnd;
    if (text[cursor] == '(')
    {
        ++cursor;
        return kSearchTokenOpen;
    }
    if (text[cursor] == ')')
    {
        ++cursor;
        return kSearchTokenClose;
    }

    const int start = cursor;
    while (text[cursor] != 0 && !isSpaceChar(byteAt(cursor)) && text[cursor] != '(' && text[cursor] != ')')
        ++cursor;
    token.appendN(text + start, cursor - start);

    const char* word = token.getText();
    // Only a whole word counts as an operator, in either case: "and" is AND, while "android" is a
    // word.
    if (strcasecmp(word, "NOT") == 0) return kSearchTokenNot;
    if (strcasecmp(word, "AND") == 0) return kSearchTokenAnd;
    if (strcasecmp(word, "OR") == 0) return kSearchTokenOr;
    return kSearchTokenWord;
}

namespace
{
SearchNode* newChild(SearchNode* current, int kind)
{
    auto* node = new SearchNode(kind, current);
    current->right = node;
    return node;
}

// Replaces current in its parent by a new AND or OR node whose left operand it becomes.
SearchNode* insertOperator(SearchNode* current, int token)
{
    // Operators have no precedence. Only the operand just read moves down, so "a AND b OR c"
    // becomes a AND (b OR c), and "NOT a AND b" becomes NOT (a AND b). The current node is a text
    // or a closed group here, never the root, so it has a parent.
    SearchNode* parent = current->parent;
    auto* op = new SearchNode(token == kSearchTokenAnd ? SearchNode::kAnd : SearchNode::kOr, parent);
    if (parent->left == current)
        parent->left = op;
    else
        parent->right = op;
    op->left = current;
    current->parent = op;
    return op;
}

SearchNode* findOpenGroup(SearchNode* node)
{
    // The search starts at the node itself and passes closed groups, so in "((a) b" the inner
    // group is not found a second time.
    for (; node != nullptr; node = node->parent)
        if (node->kind == SearchNode::kOpenGroup) return node;
    return nullptr;
}

// ")" closes the nearest open group at or above current; without one it is ignored.
SearchNode* closeGroup(SearchNode* current)
{
    SearchNode* group = findOpenGroup(current);
    if (group == nullptr) return current;
    // Changing the kind makes the next ")" look further out, and lets the group act as a finished
    // operand.
    group->kind = SearchNode::kClosedGroup;
    return group;
}

// The error texts of the tokens that a node kind does not accept.
struct KindErrors
{
    const char* word;
    const char* open;
    const char* close;
    const char* andOr;
    const char* notToken;
    const char* end;
};

// What each node kind does with a token (null: the token's normal action).
KindErrors errorsOf(int kind)
{
    switch (kind)
    {
    // At the root a missing operand is no error at the end, so an empty text parses without a
    // message.
    case SearchNode::kRoot:
        return {nullptr, nullptr, " root )  ", " Root AND/OR  ", nullptr, nullptr};
    case SearchNode::kNot:
        return {nullptr, nullptr, " NOT )  ", " NOT AND/OR  ", nullptr, " incomplete NOT "};
    case SearchNode::kOpenGroup:
        return {nullptr, nullptr, nullptr, " ( AND/OR ", nullptr, " incomplete Left paren "};
    case SearchNode::kClosedGroup:
        return {" ) text ", " ) ( ", nullptr, nullptr, " ) NOT  ", nullptr};
    case SearchNode::kOr:
        return {nullptr, nullptr, " OR )  ", " OR AND/OR  ", nullptr, " incomplete OR "};
    case SearchNode::kAnd:
        return {nullptr, nullptr, " AND )  ", " AND AND/OR  ", nullptr, " incomplete AND "};
    default: // text
        return {nullptr, "  text  ( ", nullptr, nullptr, " text NOT  ", nullptr};
    }
}
} // namespace

void parseSearchExpression(SearchNode* root, const char* text, XjString& message)
{
    if (root == nullptr || text == nullptr) return;

    SearchNode* current = root;
    XjString token(nullptr);
    int cursor = 0;
    for (;;)
    {
        const int t = nextSearchToken(text, cursor, token);
        const KindErrors errors = errorsOf(current->kind);
        const bool operand = current->kind == SearchNode::kClosedGroup || current->kind == SearchNode::kText;

        const char* error = nullptr;
        switch (t)
        {
        case kSearchTokenWord:
            error = errors.word;
            if (error == nullptr)
            {
                // Neighbouring words share one node, joined by a single space whatever the spacing
                // in the text: "big   cat" is stored as "big cat".
                if (current->kind == SearchNode::kText)
                    current->text.appendFormat(" %s", token.getText());
                else
                {
                    current = newChild(current, SearchNode::kText);
                    current->text = token;
                }
            }
            break;
        case kSearchTokenOpen:
            error = errors.open;
            if (error == nullptr) current = newChild(current, SearchNode::kOpenGroup);
            break;
        case kSearchTokenClose:
            error = errors.close;
            if (error == nullptr) current = closeGroup(current);
            break;
        case kSearchTokenAnd:
        case kSearchTokenOr:
            error = errors.andOr;
            if (error == nullptr) current = insertOperator(current, t);
            break;
        case kSearchTokenNot:
            error = errors.notToken;
            if (error == nullptr) current = newChild(current, SearchNode::kNot);
            break;
        default: // end of text
            error = errors.end;
            // Kinds still waiting for an operand have their own end error. This covers a finished
            // operand inside a group left open: "(cat" is unmatched, while "(" alone is an
            // incomplete parenthesis.
            if (error == nullptr && operand && findOpenGroup(current) != nullptr) error = " unmatched (  ";
            // Success leaves message untouched, so a caller that tests it has to pass it in empty.
            if (error != nullptr) message = error;
            return;
        }
        if (error != nullptr)
        {
            message = error;
            return;
        }
    }
}
