// The text field: its editing model (insert, delete, selection, Home and End,
// UTF-8 kept whole) and the field a CTextEdit opens in a frame without a
// window, driven by injected clicks and keys, with a fake clipboard.

#include "platform/gui/CDrawContext.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/CTextEdit.h"
#include "platform/gui/CTextEditField.h"
#include "platform/gui/TextClipboard.h"
#include "platform/gui/TextEditBuffer.h"

#include "GuiTestViews.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
/** One editing step of the table below. */
enum class Op { type, back, del, left, right, shiftLeft, shiftRight, home, end, shiftHome, shiftEnd, all };

// One row of the table: the steps run in order on a buffer holding start. An empty
// expectedSelection is itself a check, as it demands that nothing is selected after the last step.
struct EditCase
{
    const char* name;
    std::string start;
    std::vector<std::pair<Op, std::string>> steps;
    std::string expectedText;
    std::string expectedSelection;
};

void apply (TextEditBuffer& b, Op op, const std::string& arg)
{
    // Only typing reads arg, so the other steps carry an empty string. The bool given to the moves
    // tells whether the selection is extended: with false the cursor moves and the selection
    // collapses, with true the anchor stays behind.
    switch (op)
    {
        case Op::type: b.insert (arg); break;
        case Op::back: b.backspace(); break;
        case Op::del: b.deleteForward(); break;
        case Op::left: b.moveLeft (false); break;
        case Op::right: b.moveRight (false); break;
        case Op::shiftLeft: b.moveLeft (true); break;
        case Op::shiftRight: b.moveRight (true); break;
        case Op::home: b.moveHome (false); break;
        case Op::end: b.moveEnd (false); break;
        case Op::shiftHome: b.moveHome (true); break;
        case Op::shiftEnd: b.moveEnd (true); break;
        case Op::all: b.selectAll(); break;
    }
}

/** True when every byte offset the buffer reports lies on a character start of the text. */
bool onBoundary (const std::string& text, size_t position)
{
    // The comparison with the size comes first because the end of the text is a valid cursor place
    // with no byte to look at. UTF-8 continuation bytes have the form 10xxxxxx, so in "a\xc3\xa9"
    // the offsets 0, 1 and 3 pass, while 2 fails because 0xa9 & 0xc0 is 0x80. The position must
    // not exceed the size.
    return position == text.size() || ((unsigned char) text[position] & 0xc0) != 0x80;
}
} // namespace

TEST (TextEditBuffer, EditingTable)
{
    const std::string e = "\xc3\xa9";          // é, two bytes
    const std::string euro = "\xe2\x82\xac";   // €, three bytes
    const std::string clef = "\xf0\x9d\x84\x9e"; // U+1D11E, four bytes
    // The rows rely on setText leaving the cursor at the end. In "hello" two shift-lefts therefore
    // select "lo", and typing "p!" over it gives "help!". In the control character row the literal
    // is split before the b, since a hex escape takes in all hex digits that follow and would read
    // \x7fb as one number. In the last row CR LF becomes one space, not two.
    const std::vector<EditCase> cases {
        { "typing appends", "", { { Op::type, "ab" }, { Op::type, "c" } }, "abc", "" },
        { "backspace at end", "abc", { { Op::back, "" } }, "ab", "" },
        { "delete after home", "abc", { { Op::home, "" }, { Op::del, "" } }, "bc", "" },
        { "typing replaces a shift selection", "hello", { { Op::shiftLeft, "" }, { Op::shiftLeft, "" }, { Op::type, "p!" } }, "help!", "" },
        { "shift home selects the line", "one two", { { Op::left, "" }, { Op::shiftHome, "" } }, "one two", "one tw" },
        { "shift end from home", "one two", { { Op::home, "" }, { Op::right, "" }, { Op::shiftEnd, "" } }, "one two", "ne two" },
        { "left collapses a selection to its start", "abcd", { { Op::all, "" }, { Op::left, "" }, { Op::type, "X" } }, "Xabcd", "" },
        { "backspace removes a whole two-byte character", "a" + e, { { Op::back, "" } }, "a", "" },
        { "backspace removes a whole four-byte character", "x" + clef, { { Op::back, "" } }, "x", "" },
        { "delete removes a whole three-byte character", euro + "z", { { Op::home, "" }, { Op::del, "" } }, "z", "" },
        { "shift right selects one character of three bytes", euro + euro, { { Op::home, "" }, { Op::shiftRight, "" } }, euro + euro, euro },
        { "left then insert lands between characters", e + clef, { { Op::left, "" }, { Op::type, "-" } }, e + "-" + clef, "" },
        { "a Latin-1 byte counts as one character", "ab\xe9", { { Op::back, "" } }, "ab", "" },
        { "a broken sequence is removed byte by byte", "a\xe2\x82", { { Op::back, "" } }, "a\xe2", "" },
        { "control characters are not typed", "", { { Op::type, "a\x01\x7f" "b" } }, "ab", "" },
        { "a single line turns breaks into spaces", "", { { Op::type, "one\r\ntwo\nthree" } }, "one two three", "" },
    };
    for (const auto& c : cases)
    {
        // Adds the row's name to any failure below, as the checks themselves show just texts and
        // offsets.
        SCOPED_TRACE (c.name);
        TextEditBuffer b;
        b.setText (c.start);
        // The boundaries are checked after each step, not just at the end, so a cursor that splits
        // a character for a moment is caught at the step that caused it. ASSERT leaves the test at
        // once, so later rows do not run after such a failure.
        for (const auto& [op, arg] : c.steps)
        {
            apply (b, op, arg);
            ASSERT_TRUE (onBoundary (b.getText(), b.getCursor()));
            ASSERT_TRUE (onBoundary (b.getText(), b.getAnchor()));
        }
        EXPECT_EQ (c.expectedText, b.getText());
        EXPECT_EQ (c.expectedSelection, b.selectedText());
    }
}

TEST (TextEditBuffer, MultiLineKeepsCrLfAsOneCharacterAndHomeEndStayOnTheLine)
{
    TextEditBuffer b;
    // Has to come before the insert: a single-line buffer would turn the break into a space.
    b.setMultiLine (true);
    b.insert ("ab\ncd");
    // The lone LF is stored as CR LF, which makes the text six bytes: the break takes offsets 2
    // and 3, and "cd" begins at 4. That is where Home must stop, instead of going on to 0.
    EXPECT_EQ ("ab\r\ncd", b.getText());
    b.moveHome (false);
    EXPECT_EQ (4u, b.getCursor());
    b.backspace(); // the whole break
    EXPECT_EQ ("abcd", b.getText());

    b.setText ("ab\r\ncd");
    b.setCursor (1);
    // From offset 1 the selection runs to offset 2, in front of the CR. Going further would put a
    // part of the break into the selected text.
    b.moveEnd (true);
    EXPECT_EQ ("b", b.selectedText());
    // A cursor placed inside a CR LF pair or a character snaps back to its start.
    b.setCursor (3);
    // Offset 3 lies between the CR at 2 and the LF at 3, so the cursor goes back to 2. Left there,
    // a later edit could tear the pair apart.
    EXPECT_EQ (2u, b.getCursor());
}

TEST (TextEditBuffer, CodePointsAreEncodedAndInvalidOnesRefused)
{
    TextEditBuffer b;
    // The first four values need one, two, three and four bytes and make up the whole expected
    // text. The others must add nothing: a surrogate half, a value just past the last code point
    // 0x10ffff, and two control characters, one of them above ASCII.
    for (uint32_t cp : { 0x41u, 0xe9u, 0x20acu, 0x1d11eu, 0xd800u, 0x110000u, 0x07u, 0x85u })
        b.insertCodePoint (cp);
    EXPECT_EQ ("A\xc3\xa9\xe2\x82\xac\xf0\x9d\x84\x9e", b.getText());
    // Here the lone byte 0xe9 is taken as Latin-1 and comes out as the two bytes c3 a9. The buffer
    // itself keeps such bytes as they are, as the table's broken sequences show.
    EXPECT_EQ ("ab\xc3\xa9", TextEditBuffer::displayable ("ab\xe9"));
}

//==============================================================================
namespace
{
// Takes a code point and not a char, so that values such as 0xe9 can be sent as one key. The virt
// member stays as VstKeyCode leaves it, just as virtualKey leaves character.
VstKeyCode character (int32_t c, uint8_t modifier = 0)
{
    VstKeyCode key;
    key.character = c;
    key.modifier = modifier;
    return key;
}

VstKeyCode virtualKey (uint8_t virt, uint8_t modifier = 0)
{
    VstKeyCode key;
    key.virt = virt;
    key.modifier = modifier;
    return key;
}
} // namespace

// Sets up a frame without a parent window and one edit in it. The tests drive the edit through the
// frame's inject calls, so focus, the modal view and key routing take part as well.
class TextEditInFrame : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The magnification is a static setting shared by all frames. At 1.0 the click positions
        // and image pixels below equal view coordinates.
        CFrame::setMagnification (1.0);
        frame = std::make_unique<CFrame> (CRect (0, 0, 300, 100), nullptr);
        // A plain pointer is enough, because the frame takes the view over in addView and releases
        // it when it is destroyed. Deleting it in a test as well would release it twice.
        edit = new CTextEdit (CRect (10, 10, 210, 40), &listener, 7, "start");
        edit->setClipboard (&clipboard);
        edit->setFontColor (kBlackCColor);
        edit->setBackColor (kWhiteCColor);
        frame->addView (edit);
    }

    // Sends one key per byte, so the text has to be ASCII. A two-byte character would arrive as
    // two wrong code points, which is why é is injected with character (0xe9) instead.
    void type (const std::string& ascii)
    {
        for (char c : ascii)
            frame->injectKeyDown (character (c));
    }

    std::string clipboardText()
    {
        std::string text;
        clipboard.getText (text);
        return text;
    }

    // Declared before the frame on purpose of lifetime: members are destroyed in reverse order, so
    // the frame and the edit inside it go first, while the listener and clipboard they point to
    // still exist.
    TextReportListener listener;
    MemoryClipboard clipboard;
    std::unique_ptr<CFrame> frame;
    CTextEdit* edit = nullptr;
};

TEST_F (TextEditInFrame, ClickOpensTheFieldWithAllSelectedAndEnterReportsOnce)
{
    // The point lies within the edit's 10 to 210 by 10 to 40. Opening makes the edit the focus
    // view but its inner field the modal view, and these are two different objects.
    frame->injectMouseDown (CPoint (50, 20), kLButton);
    ASSERT_TRUE (edit->isEditing());
    EXPECT_EQ (edit, frame->getFocusView());
    EXPECT_EQ (edit->getField(), frame->getModalView());
    EXPECT_EQ ("start", edit->getEditBuffer()->selectedText());

    // All of "start" is selected, so the first letter replaces it and the rest is appended.
    type ("new");
    frame->injectKeyDown (character (0xe9)); // a composed character arrives as its code point
    // The result 1 means the key was used. With no field open the same key gives -1, as checked
    // further down.
    EXPECT_EQ (1, frame->injectKeyDown (virtualKey (VKEY_RETURN)));
    EXPECT_FALSE (edit->isEditing());
    EXPECT_EQ (nullptr, frame->getFocusView());
    EXPECT_EQ (nullptr, frame->getModalView());
    EXPECT_STREQ ("new\xc3\xa9", edit->getText());
    // A second Enter finds no field.
    EXPECT_EQ (-1, frame->injectKeyDown (virtualKey (VKEY_RETURN)));
    // Comparing the whole list shows that there was exactly one report: typing sent none, and the
    // second Enter added none.
    EXPECT_EQ (std::vector<std::string> { "new\xc3\xa9" }, listener.reports);
}

TEST_F (TextEditInFrame, EscapeRestoresAndAClickOutsideKeepsTheTypedText)
{
    frame->injectMouseDown (CPoint (50, 20), kLButton);
    type ("abc");
    frame->injectKeyDown (virtualKey (VKEY_ESCAPE));
    EXPECT_STREQ ("start", edit->getText());

    frame->injectMouseDown (CPoint (50, 20), kLButton);
    // Opening selects everything again, so without End the typed "ed" would replace "start"
    // instead of extending it to "started".
    frame->injectKeyDown (virtualKey (VKEY_END));
    type ("ed");
    // Inside the 300 by 100 frame but outside the edit, so the press ends the editing without
    // opening anything else.
    frame->injectMouseDown (CPoint (280, 90), kLButton);
    EXPECT_FALSE (edit->isEditing());
    EXPECT_STREQ ("started", edit->getText());
    // Escape reports too, and with the restored text: the first entry is "start", and the
    // abandoned "abc" never reaches the listener.
    EXPECT_EQ ((std::vector<std::string> { "start", "started" }), listener.reports);
}

TEST_F (TextEditInFrame, AClickOnAnotherControlEndsTheEditingAndReachesThatControl)
{
    TextReportListener other;
    auto* second = new CTextEdit (CRect (10, 50, 210, 80), &other, 8, "second");
    second->setClipboard (&clipboard);
    frame->addView (second);

    frame->injectMouseDown (CPoint (50, 20), kLButton);
    type ("one");
    // One press has two effects: it closes the first field, which reports "one", and it still
    // reaches the view below it. If the modal field swallowed the press, the user would have to
    // click twice.
    frame->injectMouseDown (CPoint (50, 60), kLButton);
    EXPECT_FALSE (edit->isEditing());
    EXPECT_EQ (std::vector<std::string> { "one" }, listener.reports);
    EXPECT_TRUE (second->isEditing()) << "the same click opened the other field";
    EXPECT_EQ (second, frame->getFocusView());
    EXPECT_EQ (second->getField(), frame->getModalView());
}

TEST_F (TextEditInFrame, ShiftArrowsSelectAndTheClipboardCopiesCutsAndPastes)
{
    edit->setText ("one two");
    frame->injectMouseDown (CPoint (50, 20), kLButton);
    // End drops the selection made on opening and puts the cursor at 7. Three shift-lefts then
    // cover offsets 4 to 7, which is "two".
    frame->injectKeyDown (virtualKey (VKEY_END));
    for (int i = 0; i < 3; ++i)
        frame->injectKeyDown (virtualKey (VKEY_LEFT, MODIFIER_SHIFT));
    frame->injectKeyDown (character ('c', MODIFIER_CONTROL));
    EXPECT_EQ ("two", clipboardText());

    // Copying left "two" selected, and a paste would have replaced it. Home collapses the
    // selection at 0, so the paste goes in front.
    frame->injectKeyDown (virtualKey (VKEY_HOME));
    frame->injectKeyDown (character ('v', MODIFIER_CONTROL));
    EXPECT_EQ ("twoone two", edit->getEditBuffer()->getText());

    // After the paste the cursor stands behind the inserted text, at 3, so shift-Home selects
    // exactly the pasted "two" and the cut brings the earlier text back.
    frame->injectKeyDown (virtualKey (VKEY_HOME, MODIFIER_SHIFT));
    frame->injectKeyDown (character ('x', MODIFIER_CONTROL));
    EXPECT_EQ ("two", clipboardText());
    EXPECT_EQ ("one two", edit->getEditBuffer()->getText());

    // Pasted text with a line break and a control character stays one clean line.
    clipboard.setText ("a\r\nb\x07");
    // Selecting all makes the paste replace "one two". CR LF becomes one space and the 0x07 is
    // dropped, which leaves "a b".
    frame->injectKeyDown (character ('a', MODIFIER_CONTROL));
    frame->injectKeyDown (character ('v', MODIFIER_CONTROL));
    EXPECT_EQ ("a b", edit->getEditBuffer()->getText());
}

TEST_F (TextEditInFrame, TheFieldDrawsTextSelectionAndCursorAndClicksPlaceTheCursor)
{
    edit->setText ("WWWW");
    frame->injectMouseDown (CPoint (50, 20), kLButton);
    auto image = frame->renderToImage();
    ASSERT_NE (image, nullptr);
    // Everything selected: the selection colour lies behind the text.
    bool sawSelection = false;
    // Scans a row near the middle of the field and stops at the first hit. One pixel is enough,
    // since glyphs and their soft edges cover part of the selection colour.
    for (int x = 12; x < 60 && ! sawSelection; ++x)
        sawSelection = image->getPixel (x, 25) == CTextEditField::kSelectionColour;
    EXPECT_TRUE (sawSelection);

    // A click far right of the text puts the cursor at its end; one at the left edge at its start.
    frame->injectMouseDown (CPoint (200, 20), kLButton);
    frame->injectMouseUp (CPoint (200, 20), kLButton);
    EXPECT_EQ (4u, edit->getEditBuffer()->getCursor());
    EXPECT_FALSE (edit->getEditBuffer()->hasSelection());
    // A drag: the press near the left edge sets the anchor at 0, and the move with the button held
    // carries the cursor to 4, which selects all four letters.
    frame->injectMouseDown (CPoint (11, 20), kLButton);
    frame->injectMouseMoved (CPoint (200, 20), kLButton);
    frame->injectMouseUp (CPoint (200, 20), kLButton);
    EXPECT_EQ ("WWWW", edit->getEditBuffer()->selectedText());

    image = frame->renderToImage();
    ASSERT_NE (image, nullptr);
    // Written for looking at by eye; the result is not checked, so a failed write does not fail
    // the test.
    image->savePng (::testing::TempDir() + "text-edit-field.png");
    // Unselected white field: some dark text pixels, no selection colour.
    frame->injectKeyDown (virtualKey (VKEY_END));
    image = frame->renderToImage();
    int dark = 0, selected = 0;
    // The ranges leave out a one-pixel rim of the edit's 10 to 210 by 10 to 40, so whatever is
    // drawn at the border does not count as text. Each comparison adds 0 or 1 to its counter.
    for (int x = 11; x < 209; ++x)
        for (int y = 11; y < 39; ++y)
        {
            const CColor p = image->getPixel (x, y);
            dark += p.red < 100 && p.green < 100 && p.blue < 100;
            selected += p == CTextEditField::kSelectionColour;
        }
    EXPECT_GT (dark, 20);
    EXPECT_EQ (0, selected);
}

TEST_F (TextEditInFrame, RemovingTheEditOrTheFrameWhileOpenReleasesEachOnce)
{
    frame->injectMouseDown (CPoint (50, 20), kLButton);
    ASSERT_TRUE (edit->isEditing());
    const int32_t viewsWhileOpen = frame->getNbViews();
    // The open field is a view of the frame in its own right, beside the edit. Removing the edit
    // must take the field along, or it would stay behind as modal view of an edit that is gone.
    EXPECT_EQ (2, viewsWhileOpen);
    frame->removeView (edit, true);
    EXPECT_EQ (0, frame->getNbViews());
    EXPECT_EQ (nullptr, frame->getModalView());
    EXPECT_EQ (nullptr, frame->getFocusView());

    // A frame going away with a field open releases the field (its front view) before the edit.
    edit = new CTextEdit (CRect (10, 10, 210, 40), &listener, 7, "again");
    frame->addView (edit);
    frame->injectMouseDown (CPoint (50, 20), kLButton);
    ASSERT_TRUE (edit->isEditing());
    // No check follows, since the test here is that the destruction itself succeeds with a field
    // open. The fixture is left with an empty frame pointer, so nothing is released again at the
    // end.
    frame.reset();
}
