#pragma once

// A file selector of our own, shown as a modal dialog window: a path line
// that takes typed text, and below it the entries of the folder the line
// names (folders first, files filtered by extension). Up and Down pick an
// entry into the line, Return on a folder (or a click on its name) opens it,
// Return otherwise accepts the line and Escape cancels. The same content
// draws into any context for tests.

#include "platform/gui/ModalLoopWindow.h"

#include <string>
#include <vector>

class CFileSelectorBox : public ModalLoopWindow::Content
{
public:
    enum class Mode
    {
        openFile,
        selectFolder,
        saveFile
    };

    static constexpr CCoord kWidth = 520;
    static constexpr CCoord kRowHeight = 18;
    static constexpr int kVisibleRows = 16;

    /** Starts in folder with name proposed in the line; extensions (without the dot) filter the files. */
    CFileSelectorBox (Mode mode, std::string title, const std::string& folder, const std::string& name,
                      std::vector<std::string> extensions);

    /** Shows the selector over owner (may be null); the accepted path, empty when cancelled or when no window
        could be shown. */
    static std::string run (CFrame* owner, Mode mode, const char* title, const std::string& folder,
                            const std::string& name, const std::vector<std::string>& extensions);

    const std::string& getPath() const { return line; }
    const std::vector<std::string>& getEntries() const { return entries; }
    int getSelectedEntry() const { return selected; }
    bool isAccepted() const { return state == State::accepted; }
    CRect getEntryRect (int index) const;

    CPoint getContentSize() const override;
    bool needsRedraw() const override { return dirty; }
    void drawContent (CDrawContext& context) override;
    void contentMouseDown (const CPoint& where, CButtonState buttons) override;
    void contentMouseMoved (const CPoint&, CButtonState) override {}
    void contentMouseUp (const CPoint&, CButtonState) override {}
    void contentKeyDown (const VstKeyCode& key) override;
    bool isFinished() const override { return state != State::open; }
    void cancelContent() override { state = State::cancelled; }

private:
    enum class State
    {
        open,
        accepted,
        cancelled
    };
    void openFolder (const std::string& folder);
    void pick (int index);
    void accept();

    Mode mode;
    std::string title;
    std::vector<std::string> extensions;
    std::string folder;
    std::string line;
    std::vector<std::string> entries; // folder names end with "/"
    int selected = -1;
    int firstShown = 0;
    State state = State::open;
    bool dirty = true;
};
