#pragma once

#include "foundation/XjString.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

class TiXmlAttribute;
class TiXmlDocument;
class TiXmlElement;
class TiXmlNode;

/**
    A cursor on one element of an archive document.

    While writing it carries the output (a file or a memory text) and one cursor
    serves every element written through it: start tag, attributes, end of the
    start tag, children, end tag. While reading it stands for one node of the
    parsed tree and is valid only while that tree exists.
*/
class ArchiveElement
{
public:
    /** The element's tag name (set when reading). */
    XjString name;
    /** The node this cursor stands for while reading; null for a fresh cursor. Pointed through setNode. */
    TiXmlNode* node = nullptr;
    /** Where writing goes in file mode. */
    FILE* outputFile = nullptr;
    /** Where writing goes in memory mode; takes precedence over outputFile. */
    XjString* outputText = nullptr;

    ArchiveElement();
    /** Points the cursor at node (which may be null). */
    void setNode(TiXmlNode* node);

    //==============================================================================
    /** "<name ". */
    void writeStart(const char* tag);
    /** A text attribute; the value is escaped. Values of any length are written. */
    void writeAttribute(const char* attribute, const char* value);
    void writeInt(const char* attribute, int value);
    /** The float's 32-bit pattern as eight lower-case hexadecimal digits. */
    void writeFloat(const char* attribute, float value);
    void writeInt(const char* prefix, const char* attribute, int value);
    void writeFloat(const char* prefix, const char* attribute, float value);
    /** ">\n". */
    void endStartTag();
    /** "</name>\n ". */
    void writeEnd(const char* tag);

    //==============================================================================
    /**
        Moves cursor to this element's first child element (when the cursor's node
        is null) or to the cursor's next sibling element, and names it. False, with
        the cursor's node null, when there is none.
    */
    bool nextChild(ArchiveElement& cursor) const;

    /** Longest text, in bytes, that getAttribute hands out. */
    static constexpr size_t kMaxTextLength = 1024;

    /**
        The attribute's decoded text into out (true), cut to kMaxTextLength bytes; when absent out gets
        def when given (false).
    */
    bool getAttribute(const char* attribute, XjString& out, const char* def = nullptr) const;
    bool getAttribute(const XjString& attribute, XjString& out, const char* def = nullptr) const;
    /** As getAttribute, giving the parser's own text (valid while the tree exists). */
    bool findAttribute(const char* attribute, const char** outText, const char* def = nullptr) const;
    /**
        True when some attribute's name contains fragment: a reader that looks for a family of numbered names
        asks once per element instead of building and looking up each absent name. The answers for the
        element are kept until the cursor moves.
    */
    bool hasAttributeNameContaining(const char* fragment) const;

    /**
        A float attribute: decimal text with ".", eight hexadecimal digits of the bit pattern, else 0.0.
        A NaN or an infinity counts as absent (false; out keeps its value, or gets def when given).
    */
    bool getFloat(const char* attribute, float& out) const;
    bool getFloat(const char* attribute, float& out, float def) const;
    bool getFloat(const XjString& attribute, float& out, float def) const;
    bool getFloat(const char* prefix, const char* attribute, float& out) const;
    float getFloatOr(const char* attribute, float def) const;

    /** An integer attribute read like the C library's decimal conversion (clamped to 32 bits). */
    bool getInt(const char* attribute, int& out) const;
    bool getInt(const char* attribute, int& out, int def) const;
    bool getInt(const XjString& attribute, int& out, int def) const;
    bool getInt(const char* prefix, const char* attribute, int& out) const;
    int getIntOr(const char* attribute, int def) const;

    /** The i-th attribute in document order; both emptied and false when there is none. */
    bool getAttributeAt(int i, XjString& outName, XjString& outValue) const;
    bool getAttributeAt(int i, const char** outName, const char** outValue) const;

    /** The number of child elements whose tag is exactly tag. */
    int countChildren(const char* tag) const;

    /**
        Depth-first search for the element tag at nesting level targetDepth (this
        element's children are at level depth; callers pass 0). counter counts the
        matches passed (the caller sets it to 0); match number index goes to out.
        Never searches below level 7.
    */
    bool findElement(const char* tag, int& counter, int index, int targetDepth, int depth,
                     ArchiveElement& out) const;

private:
    void put(const char* text);
    void putAttribute(const char* attribute, const char* value);

    /** The attribute named attribute of element (the element of node), or null. */
    const TiXmlAttribute* lookUpAttribute(const TiXmlElement& element, const char* attribute) const;

    /** Look-ups of orderNode that walk its attributes before it gets an index of their names. */
    static constexpr int kScansBeforeIndex = 8;
    /** Elements with at least this many attributes get the index; smaller ones are always walked. */
    static constexpr size_t kIndexedAttributes = 16;
    /**
        The attributes of indexedNode sorted by name: readers that ask for many names of a patch element
        out of the written order, or absent, would otherwise compare each with every attribute.
    */
    mutable std::vector<const TiXmlAttribute*> sortedAttributes;
    mutable const TiXmlNode* indexedNode = nullptr;
    /** The attribute after the last one found of orderNode: the one a reader in written order asks next. */
    mutable const TiXmlAttribute* expectedAttribute = nullptr;
    mutable const TiXmlNode* orderNode = nullptr;
    /** Look-ups of orderNode that walked its attributes. */
    mutable int scansOfNode = 0;

    /** The answers of hasAttributeNameContaining for scannedNode. */
    struct FragmentAnswer
    {
        char fragment[24] = {};
        bool found = false;
    };
    static constexpr int kFragmentAnswers = 4;
    mutable FragmentAnswer fragmentAnswers[kFragmentAnswers];
    mutable int fragmentAnswerCount = 0;
    mutable const TiXmlNode* scannedNode = nullptr;
};

//==============================================================================
/**
    A document of the archive dialect, written by our own writer and read through
    TinyXML.

    Memory mode (a memory text given) writes into and parses that text; file mode
    writes the file at path, through a temporary file in the same folder that
    close() renames into place, so a failed write never destroys the old file.
*/
class ObjectArchive
{
public:
    /** The parsed tree after openForRead; deleted by close. */
    TiXmlDocument* document = nullptr;
    /** The output file of file mode (the temporary file while writing). */
    FILE* file = nullptr;
    /** The file path of file mode (empty in memory mode). */
    XjString path;
    /** The target or source text of memory mode (not owned); its presence selects memory mode. */
    XjString* memoryText = nullptr;

    /** Memory mode with a text, file mode with null. */
    explicit ObjectArchive(XjString* memoryText);
    /** Calls close. */
    virtual ~ObjectArchive();

    /** Starts a document: file mode writes the two header lines, memory mode empties the text. */
    virtual bool openForWrite(ArchiveElement& element);
    /** Parses the document; element becomes the document, whose first child is the root. */
    virtual bool openForRead(ArchiveElement& element);
    /**
        Finishes the document. In file mode the written file replaces the old one
        only when it is a complete document (every element closed) and every byte
        reached the disk; false otherwise (the old file stays). Deletes the parsed tree.
    */
    bool close();

    /** The parser's error text after a failed openForRead, or "". */
    const char* getErrorText() const;

    /** Deepest element nesting accepted when reading. */
    static constexpr int kMaxDepth = 200;

    /** Parses text of the given length into a new document (null on any error, with error filled). */
    static TiXmlDocument* parseText(const char* text, size_t length, const char* documentName,
                                    XjString& error);
    /**
        The parsed document of text, shared by every reader of the same text while any of them holds it
        (each instance reads the same starting multi): parsed once instead of once per reader. Readers
        only read it. Null on any error, with error filled.
    */
    static std::shared_ptr<TiXmlDocument> parseShared(const char* text, size_t length, XjString& error);
    /** As parseShared, keeping text itself beside its document instead of a copy of it. */
    static std::shared_ptr<TiXmlDocument> parseShared(std::shared_ptr<const std::string> text, XjString& error);

protected:
    /** Opens the temporary output beside path and writes the header lines. */
    bool beginFileWrite(ArchiveElement& element);
    /** Parses text into document and points element at it. */
    bool finishRead(const char* text, size_t length, const char* documentName, ArchiveElement& element);

    XjString tempPath;
    XjString errorText;
};

/**
    An archive bound to a file path; reads through the input stream, so
    symbolic-link files and members of packed archives read like plain files.
*/
class ObjectFileArchive : public ObjectArchive
{
public:
    XjString filePath;

    explicit ObjectFileArchive(const char* filePath);
    ~ObjectFileArchive() override;

    bool openForWrite(ArchiveElement& element) override;
    bool openForRead(ArchiveElement& element) override;
};

/** The float's 32-bit pattern. */
uint32_t floatToBits(float value);
