// The toolkit's text edit in a frame without a window: placeholder, one report
// per opening, colours while open, openAt and openOverControl.

#include "gui/toolkit/text/GOTextEdit.h"

#include "platform/gui/CDrawContext.h"
#include "platform/gui/CFrame.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
// Collects what the edit reports. Each report appends the text held at that moment, so the length
// of the list counts the reports and its entries show what was committed.
class Owner : public CControlListener
{
public:
    void valueChanged(CDrawContext*, CControl* control) override
    {
        // The unchecked cast holds because this listener is handed only to GOTextEdit objects.
        reports.push_back(static_cast<CTextEdit*>(control)->getText());
    }
    std::vector<std::string> reports;
};

// Keeps the states in the order they arrive, so a test can compare the whole sequence: 0 on
// opening, 1 on closing.
class FocusRecorder : public GOTextEditFocusListener
{
public:
    void textEditFocusChanged(GOTextEdit*, int state) override { states.push_back(state); }
    std::vector<int> states;
};

// Builds one key press: a printable key passes its character alone, a special key passes character
// 0 and a virtual code such as VKEY_RETURN.
VstKeyCode key(int32_t character, uint8_t virt = VKEY_NONE)
{
    VstKeyCode k;
    k.character = character;
    k.virt = virt;
    return k;
}
} // namespace

// The edit keeps pointers to owner and focus. Members are destroyed in reverse order, so declaring
// both before the frame keeps them alive until the frame and its views are gone.
class GOTextEditTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The magnification is static in CFrame and outlives a test, so it is set here before the
        // sizes and pixels are relied on.
        CFrame::setMagnification(1.0);
        frame = std::make_unique<CFrame>(CRect(0, 0, 400, 200), nullptr);
        edit = new GOTextEdit(CRect(10, 10, 210, 30), &owner, 3, "", nullptr, 0, 1, "Search");
        edit->setFocusListener(&focus);
        frame->addView(edit);
    }

    void type(const char* text)
    {
        // Sends one key per byte, so the text must be plain ASCII.
        for (const char* c = text; *c != 0; ++c) frame->injectKeyDown(key(*c));
    }

    Owner owner;
    FocusRecorder focus;
    std::unique_ptr<CFrame> frame;
    GOTextEdit* edit = nullptr;
};

TEST_F(GOTextEditTest, TheFirstClickClearsThePlaceholderAndALaterClickKeepsTypedText)
{
    EXPECT_STREQ("Search", edit->getText());
    frame->injectMouseDown(CPoint(50, 20), kLButton);
    ASSERT_TRUE(edit->isEditing());
    EXPECT_EQ("", edit->getEditBuffer()->getText());
    type("bass");
    // Return commits the typed text. It is no longer the placeholder, so the second click must
    // open the field with "bass" instead of an empty buffer.
    frame->injectKeyDown(key(0, VKEY_RETURN));
    EXPECT_STREQ("bass", edit->getText());

    frame->injectMouseDown(CPoint(50, 20), kLButton);
    EXPECT_EQ("bass", edit->getEditBuffer()->getText());
}

TEST_F(GOTextEditTest, EnterTwiceReportsOnceAndTheFocusListenerSeesOpenAndClose)
{
    frame->injectMouseDown(CPoint(50, 20), kLButton);
    EXPECT_FALSE(edit->isVisible()) << "the field stands in for the edit while open";
    EXPECT_FALSE(edit->isReported());
    type("pad");
    frame->injectKeyDown(key(0, VKEY_RETURN));
    // The first Return has already closed the field, so this one finds nothing open and must not
    // add a second report.
    frame->injectKeyDown(key(0, VKEY_RETURN));
    EXPECT_EQ(std::vector<std::string>{"pad"}, owner.reports);
    EXPECT_TRUE(edit->isReported());
    EXPECT_TRUE(edit->isVisible());
    EXPECT_EQ((std::vector<int>{0, 1}), focus.states);
    EXPECT_EQ(nullptr, frame->getFocusView());
}

TEST_F(GOTextEditTest, AWhiteTextFieldIsBlackWhileOpenAndGetsItsOldBackgroundBack)
{
    struct Case
    {
        CColor text;
        CColor whileOpen;
    };
    // White text would vanish on a white field, so it opens on black; the dark text of the second
    // case opens on white.
    for (const Case& c : {Case{kWhiteCColor, kBlackCColor}, Case{CColor(10, 20, 30), kWhiteCColor}})
    {
        edit->setFontColor(c.text);
        edit->setBackColor(CColor(1, 2, 3, 4));
        frame->injectMouseDown(CPoint(50, 20), kLButton);
        EXPECT_EQ(c.whileOpen, edit->getBackColor());
        EXPECT_FALSE(edit->getTransparency());
        // The open field shows that colour.
        auto image = frame->renderToImage();
        ASSERT_NE(image, nullptr);
        // Pixel (205, 27) lies 5 pixels from the right edge and 3 above the bottom of the edit,
        // where the empty field shows only its background.
        EXPECT_EQ(c.whileOpen, image->getPixel(205, 27));
        frame->injectKeyDown(key(0, VKEY_ESCAPE));
        EXPECT_EQ(CColor(1, 2, 3, 4), edit->getBackColor());
        EXPECT_TRUE(edit->getTransparency());
    }
}

TEST_F(GOTextEditTest, OpenAtSizesTheEditorConvertsBreaksAndPromptsForEmptyText)
{
    edit->openAt(20, 40, 150, 7, "one\ntwo", 3, false);
    // The width gives the right edge, 20 + 150 = 170. The height is 18 a line plus 2: three lines
    // make 56, so the bottom is at 96.
    EXPECT_EQ(CRect(20, 40, 170, 40 + 3 * 18 + 2), edit->getViewSize());
    EXPECT_STREQ("one\r\ntwo", edit->getText());
    EXPECT_EQ(7, edit->getUserValue());
    EXPECT_EQ(3, edit->getLineCount());
    EXPECT_TRUE(edit->isMultiLine());

    edit->openAt(20, 40, 150, 8, "", 1, true);
    EXPECT_STREQ(GOTextEdit::kNewTextPrompt, edit->getText());
    EXPECT_TRUE(edit->isEditing());
    EXPECT_EQ(CRect(20, 40, 170, 60), edit->getViewSize());

    struct Case
    {
        const char* in;
        const char* out;
    };
    // A mixed pair in either order counts as one break, while two line feeds are two breaks. A
    // line feed that ends the text stays as it is.
    for (const Case& c : {Case{"a\rb", "a\r\nb"}, Case{"a\n\rb", "a\r\nb"}, Case{"a\r\nb", "a\r\nb"},
                          Case{"a\n\nb", "a\r\n\r\nb"}, Case{"a\n", "a\n"}, Case{"", ""}})
        EXPECT_EQ(c.out, GOTextEdit::toCrLfBreaks(c.in)) << c.in;
}

TEST_F(GOTextEditTest, OpenOverAControlUsesItsCornerAndWidthPlusFive)
{
    CControl control(CRect(30, 60, 130, 80));
    GOTextEdit::openOverControl(edit, &control, 2, "x", 1, 0, false);
    // A width argument of 0 takes the control's 100 pixels plus 5, so the right edge is 30 + 105 =
    // 135. A width above 0, such as the 40 below, is used as given.
    EXPECT_EQ(CRect(30, 60, 135, 80), edit->getViewSize());
    GOTextEdit::openOverControl(edit, &control, 2, "x", 1, 40, false);
    EXPECT_EQ(40, edit->getViewSize().width());

    // An edit in no frame does not open.
    GOTextEdit loose(CRect(0, 0, 10, 10), &owner, 1, "t", nullptr, 0, 1, nullptr);
    loose.openAt(5, 5, 50, 1, "y", 1, true);
    EXPECT_STREQ("t", loose.getText());
}
