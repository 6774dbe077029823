#pragma once

// The clipboard that text fields copy to and paste from. The frame's X11
// clipboard serves open windows; a process-wide memory clipboard serves
// frames without a window.

#include <string>

class TextClipboard
{
public:
    virtual ~TextClipboard() = default;
    /** Puts UTF-8 text on the clipboard. */
    virtual void setText (const std::string& text) = 0;
    /** The clipboard's text (UTF-8); false when it holds none. */
    virtual bool getText (std::string& text) = 0;
};

/** A clipboard held in memory. */
class MemoryClipboard : public TextClipboard
{
public:
    void setText (const std::string& t) override { text = t; holds = true; }
    bool getText (std::string& t) override
    {
        if (holds)
            t = text;
        return holds;
    }

    /** The process-wide one. */
    static MemoryClipboard& shared();

private:
    std::string text;
    bool holds = false;
};
