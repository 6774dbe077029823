#pragma once

#include "foundation/XjString.h"

#include <cstdint>

/**
    One node of a parsed boolean search expression. The caller creates the root;
    the parser creates every other node below it, and a node deletes its children.
*/
class SearchNode
{
public:
    enum Kind
    {
        kRoot = 0,
        kNot = 1,
        /** A "(" not yet closed. */
        kOpenGroup = 2,
        kClosedGroup = 3,
        kOr = 4,
        kAnd = 5,
        kText = 6
    };

    explicit SearchNode(int kind = kRoot, SearchNode* parent = nullptr);
    ~SearchNode();

    SearchNode(const SearchNode&) = delete;
    SearchNode& operator=(const SearchNode&) = delete;

    int32_t kind;
    /** The phrase of a text node (empty for other kinds). */
    XjString text;
    /** Left operand of an AND or OR node. */
    SearchNode* left = nullptr;
    /** The operand that follows: of the root, NOT, a group, or the right operand of AND or OR. */
    SearchNode* right = nullptr;
    SearchNode* parent;
};

/** Token codes of nextSearchToken. */
enum SearchToken
{
    kSearchTokenWord = 0,
    kSearchTokenOpen = 1,
    kSearchTokenClose = 2,
    kSearchTokenAnd = 3,
    kSearchTokenOr = 4,
    kSearchTokenNot = 5,
    kSearchTokenEnd = 6
};

/** Reads the next token of text from byte position cursor (advanced past it); a word's bytes go to token. */
int nextSearchToken(const char* text, int& cursor, XjString& token);

/** Builds the tree below root; the first syntax error goes to message (unchanged when there is none). */
void parseSearchExpression(SearchNode* root, const char* text, XjString& message);

/** The C library's isspace for ASCII; bytes of 128 and above are never white space. */
bool isSpaceChar(int c);
