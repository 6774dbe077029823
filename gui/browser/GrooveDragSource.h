#pragma once

#include "content/groove/SliceSequence.h"
#include "foundation/XjString.h"
#include "gui/browser/XjDragSource.h"
#include "gui/toolkit/text/GOTextDisplay.h"

#include <string>

class GOControlListener;

/**
    The drag handle of the arpeggiator page: it holds a copy of the current
    pattern and, when pressed, writes it as a Standard MIDI File into a private
    temporary folder and drags that file out of the window, for example onto a
    track of the host.
*/
class GrooveDragSource : public GOTextDisplay, public XjDragSource
{
public:
    /** Answers of writeMidiFile. */
    enum WriteResult
    {
        kWritten = 0,
        kNoPattern = 1,
        kTooFewSteps = 2,
        kWriteFailed = 3
    };

    /** owner (may be null) is told of every press. */
    GrooveDragSource(int x, int y, int width, int height, GOControlListener* owner);
    ~GrooveDragSource() override;

    /**
        With a name the display's text becomes it; with a pattern the handle keeps a
        copy, without one it has no pattern. noteOffset is added to the keys of steps
        whose slice index is not negative.
    */
    void setGroove(const SliceSequence* pattern, const char* name, int noteOffset);
    /** The base name of the next file; empty: the display's text. */
    void setFileName(const char* text);
    /** The file offered by the next press; empty: the next press writes the file again. */
    void setFilePath(const char* text);
    const XjString& getFilePath() const { return filePath; }
    bool hasPattern() const { return hasGroove; }

    /** Tells the owner, writes the file when none is set, then drags the file out. Always handled. */
    CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;

    /**
        Writes the pattern as a MIDI file to path, or (null) to the drag folder under
        the file name; the path becomes the file offered. Every step but the pattern's
        end marker becomes a note; the last note ends 2 ticks early. When nothing is
        written the offered path is cleared.
    */
    int writeMidiFile(const char* path);

    /** name without path separators ("/", "\") and without "..", so that it stays one file name. */
    static std::string safeFileName(const char* name);
    /** The private folder (made once per process, readable only by the user) that dragged files go to;
        empty when it cannot be made. */
    static std::string dragFolder();

private:
    GOControlListener* owner;
    SliceSequence groove{1};
    bool hasGroove = false;
    int noteOffset = 0;
    XjString fileName;
    XjString filePath;
};
