#pragma once

// A message box of our own: a title, a wrapped text and a row of buttons,
// shown as a modal dialog window (ModalLoopWindow) over the owner frame.
// Return or Space presses the focused button (the first at the start), Tab
// and the arrow keys move the focus, Escape and closing the window press the
// cancel button. The same content draws into any context for tests.

#include "platform/gui/ModalLoopWindow.h"

#include <string>
#include <vector>

class CMessageBox : public ModalLoopWindow::Content
{
public:
    static constexpr CCoord kWidth = 420;
    static constexpr CCoord kButtonWidth = 84;
    static constexpr CCoord kButtonHeight = 26;

    /** cancelIndex is the answer of Escape and of closing the window. */
    CMessageBox (std::string title, std::string text, std::vector<std::string> buttons, int cancelIndex);

    /** Shows the box over owner (may be null) until a button is pressed; the button's index, or -1 when
        no window could be shown. */
    static int run (CFrame* owner, const char* title, const char* text, const std::vector<std::string>& buttons,
                    int cancelIndex);

    /** The index of the button pressed, -1 while none. */
    int getAnswer() const { return answer; }
    int getFocus() const { return focus; }
    const std::vector<std::string>& getButtons() const { return buttons; }
    /** The rectangle of button index. */
    CRect getButtonRect (int index) const;
    const std::string& getTitle() const { return title; }

    CPoint getContentSize() const override;
    bool needsRedraw() const override { return dirty; }
    void drawContent (CDrawContext& context) override;
    void contentMouseDown (const CPoint& where, CButtonState buttons) override;
    void contentMouseMoved (const CPoint&, CButtonState) override {}
    void contentMouseUp (const CPoint& where, CButtonState buttons) override;
    void contentKeyDown (const VstKeyCode& key) override;
    bool isFinished() const override { return answer >= 0; }
    void cancelContent() override { answer = cancelIndex; }

private:
    void layoutText();

    std::string title;
    std::string text;
    std::vector<std::string> buttons;
    std::vector<std::string> lines;
    int cancelIndex;
    int focus = 0;
    int pressed = -1;
    int answer = -1;
    bool dirty = true;
};
