#pragma once

#include "foundation/XjString.h"

#include <cstdint>
#include <cstdio>
#include <string>

/**
    The one input-stream interface: a reader does not care whether the bytes
    come from a file on disk or from a member of a packed archive.
    Positions are 64-bit.
*/
class XjIFStreamAPI
{
public:
    virtual ~XjIFStreamAPI() = default;

    /** Reads up to n bytes; returns the number read, which becomes the last count. */
    virtual int64_t read(void* buffer, int64_t n) = 0;
    /** The current position (relative to the member for archive members). */
    virtual uint64_t tell() = 0;
    /** whence 0 from the start, 1 from the current position, 2 from the end. 0 on success, -1 when refused.
     */
    virtual int seek(int64_t offset, int whence) = 0;
    /** True while the source is available. */
    virtual bool isOpen() const = 0;
    /** Releases the source. */
    virtual void close() = 0;
    /** Opens the source again after close; returns isOpen(). */
    virtual bool reopen() = 0;
    /** For archive members: the archive file's path and the member's start. Does nothing by default. */
    virtual void getArchivePath(XjString& archivePath, uint64_t& offset);
};

/**
    An input stream on a path: symbolic-link files in the path are followed, then
    the path is found on disk or as a member of a packed archive, which then reads,
    seeks and tells relative to the member and never past its end.
*/
class XjIFStream : public XjIFStreamAPI
{
public:
    /** Bytes delivered by the last read or line read. */
    int64_t lastCount = 0;
    /** Size of the archive member. */
    uint64_t memberSize = 0;
    /** The open file, or null. */
    FILE* file = nullptr;
    /** The opened file; for a member, the archive file. */
    XjString path;
    /** Absolute position of the member's first byte in the archive file; 0 for a plain file. */
    uint64_t memberOffset = 0;
    /** 1 when the stream reads an archive member. */
    int32_t inArchive = 0;

    /** Kind for the second constructor: resolve symbolic-link files first. */
    static constexpr int kResolveLinks = 1;

    /** Resolves symbolic-link files in the path, then opens it. An empty path leaves the stream closed. */
    explicit XjIFStream(const char* path);
    /** Kind 1 resolves links as above; kinds 0 and 2 open the path unchanged. */
    XjIFStream(const char* path, int kind);
    ~XjIFStream() override;

    XjIFStream(const XjIFStream&) = delete;
    XjIFStream& operator=(const XjIFStream&) = delete;

    /** Closes any open file and opens path (no link resolution); isOpen tells the result. */
    void open(const char* path);

    int64_t read(void* buffer, int64_t n) override;
    uint64_t tell() override;
    int seek(int64_t offset, int whence) override;
    bool isOpen() const override;
    void close() override;
    bool reopen() override;
    void getArchivePath(XjString& archivePath, uint64_t& offset) override;

    /**
        Reads one line (at most size - 1 bytes) into buffer; a final line feed is
        replaced by the terminator (a carriage return before it stays). Returns the
        bytes read including the line feed; 0 and an empty buffer at the end.
    */
    int readLine(char* buffer, int size);
    /** Replaces text by the whole content, every byte kept; false when not open or empty. */
    bool readAll(XjString& text);
    /** The whole content from the start as raw bytes; false when not open or on a read error. */
    bool readAllBytes(std::string& out);
    /** The size of the file or member in bytes (0 when closed). */
    uint64_t getSize();
    /** lastCount while open, else 0. */
    int64_t gcount() const;

private:
    uint64_t absolutePosition() const;
    uint64_t bytesLeftInMember() const;
};

/**
    A small output stream. Files opened for writing ("w" modes) are written to a
    temporary file beside the path and renamed into place by close, so a failed
    write never destroys the old file; other modes open the path itself.
*/
class XjOFStream
{
public:
    /** The open file, or null. */
    FILE* file = nullptr;
    /** The path (at most 2047 bytes). */
    char path[2048] = {};

    explicit XjOFStream(const char* path);
    /** Closes a file that is still open. */
    virtual ~XjOFStream();

    XjOFStream(const XjOFStream&) = delete;
    XjOFStream& operator=(const XjOFStream&) = delete;

    /** Opens the path with the C library mode; null on failure. */
    virtual FILE* open(const char* mode);
    /** Closes the file; for "w" modes puts it in place. False when writing failed (the old file stays). */
    virtual bool close();

private:
    XjString tempPath;
};
