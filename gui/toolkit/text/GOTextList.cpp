/*
 * Keeps, draws and edits a scrolling list of text lines, with optional mark frames in a parallel
 * vector; one recursive lock guards both. Text arrives line by line or as a block that setText
 * wraps to the view width, and draw paints whole rows from firstVisible on. Selection is an index
 * plus, with multi-select, a list of texts. A mouse press becomes an inline edit, a mark click, a
 * highlight change or a selection that may turn into a drag; the details are stored in fields
 * before the listener is called.
 */
#include "gui/toolkit/text/GOTextList.h"

#include "foundation/ChoiceValues.h"
#include "foundation/XjArray.h"
#include "foundation/XjString.h"
#include "foundation/XjStringList.h"
#include "gui/toolkit/text/GOTextDisplay.h"
#include "gui/toolkit/text/GOTextEdit.h"
#include "gui/toolkit/core/GuiBitmapCache.h"
#include "gui/toolkit/core/GuiColours.h"
#include "gui/toolkit/core/GuiResources.h"
#include "gui/toolkit/core/WheelState.h"
#include "platform/gui/CBitmap.h"
#include "platform/gui/CDrawContext.h"
#include "platform/gui/CFrame.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <strings.h>

namespace
{
constexpr size_t kMaxPieceBytes = 511;
constexpr int kAlternateMarkedIcon = 6094;
constexpr int kAlternateSelectedIcon = 6095;
constexpr CColor kSecondaryGrey{127, 127, 127, 255};

std::vector<std::string> toVector(const XjStringList& list)
{
    // A null entry becomes an empty string instead of being skipped, so that positions in a key
    // list and its value list still correspond.
    std::vector<std::string> out;
    for (int i = 0; i < list.count; ++i)
    {
        const XjString* s = list.at(i);
        out.emplace_back(s != nullptr && s->getText() != nullptr ? s->getText() : "");
    }
    return out;
}

bool contains(const std::vector<std::string>& list, const std::string& text)
{
    return std::find(list.begin(), list.end(), text) != list.end();
}

bool isLineBreak(char c)
{
    return c == '\r' || c == '\n';
}

/** The text with its line breaks shown as spaces. */
std::string withSpaces(std::string text)
{
    std::replace_if(text.begin(), text.end(), isLineBreak, ' ');
    return text;
}

CHoriTxtAlign alignOf(int textAlign)
{
    return textAlign == 1 ? kCenterText : (textAlign == 2 ? kRightText : kLeftText);
}
} // namespace

//==============================================================================
GOTextList::GOTextList(int x, int y, CControlListener* listenerIn, int32_t tagIn, CBitmap* backgroundIn,
                       int width, int height, int fontSizeIn, int backOffsetX, int backOffsetY,
                       bool multiSelectIn, int textAlignIn, const CFontDesc& fontIn, int lineHeightIn,
                       bool ellipsisOnOverflowIn, int indentIn)
    : GOCanvas(CRect(x, y, x + width, y + height), nullptr, true, listenerIn, tagIn),
      lineHeight(std::max(1, lineHeightIn)), baseLineHeight(std::max(1, lineHeightIn)), fontSize(fontSizeIn),
      font(fontIn), textAlign(textAlignIn), indent(indentIn), ellipsisOnOverflow(ellipsisOnOverflowIn),
      multiSelect(multiSelectIn)
{
    setBackground(backgroundIn);
    if (backgroundIn != nullptr) backOffset = CPoint(backOffsetX, backOffsetY);
    selectionColour = guiResources().listSelectionColour;
    // Whole rows only: a height of 100 with 18 pixel lines gives 5. The line height was raised to
    // at least 1 above, which keeps this division valid.
    visibleRows = static_cast<int>(size.height()) / lineHeight;
    setContextualMenuKind(4);
    // The rectangle is provisional, as openAt sets the real one. The list is the editor's owner,
    // so its result arrives in valueChanged below.
    inlineEditor = new GOTextEdit(CRect(-80, -15, 80, 15), this, kInlineEditorTag, "", nullptr, 0, 1, nullptr);
    inlineEditor->setHoriAlign(kLeftText);
    inlineEditor->setFont(CFontDesc("ArialMT", 12));
    // Serves as the sender in onWheel, which lets a listener tell a wheel turn from a click on the
    // list.
    wheelSignal = new GOCanvas(CRect(0, 0, 0, 0), nullptr, false, nullptr, -1);
    select(-1, true);
}

GOTextList::~GOTextList()
{
    // An editor still open reports as it closes: that report has no one left to go to.
    destroying = true;
    closeInlineEditor();
    // Gives up the list's own reference; the frame's one, if the editor was attached, went with
    // closeInlineEditor.
    inlineEditor->forget();
    wheelSignal->forget();
}

//==============================================================================
void GOTextList::openInlineEditor(CCoord x, CCoord y, CCoord width, const char* text, int32_t lines)
{
    // The editor becomes a child of the frame and not of the list, so without a frame there is
    // nothing to open it in.
    CFrame* frame = getFrame();
    if (frame == nullptr) return;
    if (!inlineEditor->isAttached())
    {
        // The frame gets a reference of its own, so that whichever of the two goes first, the editor stays
        // valid for the other.
        inlineEditor->remember();
        if (!frame->addView(inlineEditor))
        {
            // Takes back the reference added for the frame, which did not accept the view.
            inlineEditor->forget();
            return;
        }
    }
    // The selected index travels as the editor's user value, so the line being edited can still be
    // identified when the result comes in.
    inlineEditor->openAt(x, y, width, selectedIndex, text, lines, true);
}

void GOTextList::closeInlineEditor()
{
    // Also ends a nested call: dropping the focus below can make the editor report, and
    // valueChanged then calls this method again.
    if (!inlineEditor->isAttached()) return;
    if (CFrame* frame = inlineEditor->getFrame(); frame != nullptr && frame->getFocusView() == inlineEditor)
        frame->setFocusView(nullptr);
    // The parent is looked up only after the focus change, because a nested call may already have
    // removed the editor. The true argument releases the reference taken in openInlineEditor.
    if (CView* parent = inlineEditor->getParentView())
        if (CViewContainer* container = parent->asViewContainer()) container->removeView(inlineEditor, true);
}

void GOTextList::valueChanged(CDrawContext* context, CControl* control)
{
    // The listener receives the editor as the control, not the list. The new text is not written
    // into the lines here; it stays in the editor for the listener to read.
    if (control != inlineEditor) return;
    closeInlineEditor();
    if (destroying) return;
    setDirty();
    if (listener != nullptr) listener->valueChanged(context, control);
}

//==============================================================================
void GOTextList::addLine(const char* text)
{
    std::lock_guard<std::recursive_mutex> guard(listLock);
    lines.emplace_back(text != nullptr ? text : "");
    setDirty();
}

void GOTextList::addLineWithMark(const char* text, int mark)
{
    // Held across both steps, so that no other thread can add a line between reading the index and
    // using it. addLine locks again, which the recursive mutex permits.
    std::lock_guard<std::recursive_mutex> guard(listLock);
    const size_t at = lines.size();
    // The mark vector may be shorter than the lines. After three unmarked lines a marked fourth
    // one grows it to 4 entries, the first three being -1 for no mark.
    if (lineMarks.size() <= at) lineMarks.resize(at + 1, -1);
    lineMarks[at] = mark;
    addLine(text);
}

void GOTextList::clearLines()
{
    {
        std::lock_guard<std::recursive_mutex> guard(listLock);
        lines.clear();
        // Marks belong to line numbers and would otherwise show up on the next lines added.
        // Highlighted and marked texts stay, since they are matched by content.
        lineMarks.clear();
    }
    select(-1, true);
    setDirty();
}

// Splits the text into pieces that fit the width and appends them as lines. Each piece keeps its
// trailing space or line break, which is why getAllText can join lines without a separator. A null
// or empty text still clears the list when clearFirst is set.
void GOTextList::setText(const char* text, CDrawContext* context, bool clearFirst)
{
    if (clearFirst) clearLines();
    if (text == nullptr || text[0] == 0) return;
    measuredWithoutContext = context == nullptr;
    // The indent counts by its size, whatever its sign: a view 200 wide with indent -10 leaves 184
    // for text.
    const int available = static_cast<int>(size.width()) - (std::abs(indent) + 6);
    // Both ends are included, so widthOf(g, g) measures one byte.
    auto widthOf = [&](size_t from, size_t to)
    {
        const std::string piece(text + from, text + to + 1);
        return measureTextWidth(piece.c_str(), font, fontSize, context, nullptr);
    };

    std::vector<std::string> pieces;
    const size_t n = std::strlen(text);
    size_t g = 0;
    while (g < n)
    {
        size_t end = g;
        if (text[g] != '\n')
        {
            bool tooWide = false;
            // Leaves end on the first line break, on the first byte that makes the piece too wide,
            // or on the last byte of the text.
            for (size_t e = g; e < n; ++e)
            {
                end = e;
                if (isLineBreak(text[e])) break;
                if (widthOf(g, e) >= available)
                {
                    tooWide = true;
                    break;
                }
            }
            if (tooWide)
            {
                // Searches back for a space. If "hello world" gets too wide at the "r" (index 8),
                // k stops at 5, the piece is "hello " and the next one starts at "w". A space
                // among the first two bytes of the piece does not count.
                size_t k = end;
                while (k >= g + 2 && text[k] != ' ')
                    --k;
                if (k >= g + 2 && text[k] == ' ')
                    end = k;
                else
                {
                    // No space to break at: break inside the word, after what still fits.
                    end = std::min(g + 2, n - 1);
                    while (end + 1 < n && !isLineBreak(text[end + 1]) && widthOf(g, end + 1) < available)
                        ++end;
                }
            }
        }
        // CR LF and LF CR are one break.
        if (isLineBreak(text[end]) && end + 1 < n && isLineBreak(text[end + 1]) && text[end + 1] != text[end])
            ++end;
        std::string piece(text + g, text + end + 1);
        // The excess is dropped and not carried over, as g moves past the uncut piece.
        if (piece.size() > kMaxPieceBytes) piece.resize(kMaxPieceBytes);
        pieces.push_back(std::move(piece));
        g = end + 1;
    }

    // Taken only now, so other threads can use the list while the text is being measured.
    std::lock_guard<std::recursive_mutex> guard(listLock);
    for (auto& piece : pieces)
        lines.push_back(std::move(piece));
    const int count = static_cast<int>(lines.size());
    // With 3 visible rows and 4 lines, the third line gets the dots only if the fourth starts with
    // a printable byte; a lone line break there does not count as hidden text. From 5 lines on it
    // gets them regardless.
    if (ellipsisOnOverflow && context != nullptr && visibleRows > 0 && count > visibleRows)
    {
        const std::string& firstHidden = lines[size_t(visibleRows)];
        const bool printable = !firstHidden.empty() && static_cast<unsigned char>(firstHidden[0]) >= 0x20;
        if (printable || count - visibleRows >= 2)
        {
            std::string& last = lines[size_t(visibleRows - 1)];
            // Long lines give up their last three bytes so that they do not grow; shorter ones are
            // extended instead.
            if (last.size() >= 20)
                last.replace(last.size() - 3, 3, "...");
            else
                last += "...";
        }
    }
    if (centreVertically && count < visibleRows)
        lines.insert(lines.begin(), size_t((visibleRows - count + 1) / 2), std::string());
    setDirty();
}

// Hands out a copy made under the lock, so the caller can go on using it when the lines change. An
// index outside the list gives an empty string.
void GOTextList::lineText(int index, std::string& out) const
{
    std::lock_guard<std::recursive_mutex> guard(listLock);
    out = index >= 0 && index < static_cast<int>(lines.size()) ? lines[size_t(index)] : std::string();
}

void GOTextList::getLineText(int index, char* buffer, int bufferSize) const
{
    if (buffer == nullptr || bufferSize <= 0) return;
    std::string text;
    lineText(index, text);
    // One byte is kept for the terminator: a buffer of 8 receives at most 7 bytes of text.
    const size_t n = std::min(text.size(), size_t(bufferSize - 1));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = 0;
}

int GOTextList::getLineCount() const
{
    std::lock_guard<std::recursive_mutex> guard(listLock);
    return static_cast<int>(lines.size());
}

void GOTextList::getAllText(XjString& out) const
{
    std::lock_guard<std::recursive_mutex> guard(listLock);
    std::string all;
    for (const auto& line : lines)
        all += line;
    out = all.c_str();
}

// The two modes differ in case handling: a prefix must match exactly, a whole line matches
// regardless of case. An empty prefix finds the first line, if there is one.
int GOTextList::findLine(const char* text, bool byPrefix) const
{
    if (text == nullptr) return -1;
    std::lock_guard<std::recursive_mutex> guard(listLock);
    const size_t n = std::strlen(text);
    for (size_t i = 0; i < lines.size(); ++i)
        if (byPrefix ? lines[i].compare(0, n, text) == 0 : strcasecmp(lines[i].c_str(), text) == 0)
            return static_cast<int>(i);
    return -1;
}

// Unlike findLine this respects case, which select needs to get from a stored text back to its own
// line.
int GOTextList::indexOfText(const char* text) const
{
    if (text == nullptr) return -1;
    std::lock_guard<std::recursive_mutex> guard(listLock);
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i] == text) return static_cast<int>(i);
    return -1;
}

void GOTextList::copyLinesFrom(const GOTextList& other)
{
    if (&other == this) return;
    // Acquires both locks without risk of deadlock, even when two lists copy from each other at
    // the same time.
    std::scoped_lock guard(listLock, other.listLock);
    lines = other.lines;
    lineMarks = other.lineMarks;
    setDirty();
}

void GOTextList::copyFrom(const GOTextList& other)
{
    if (&other == this) return;
    copyLinesFrom(other);
    for (const auto& text : other.selectedTexts)
        selectByText(text.c_str(), false);
    // The calls above serve to set selectedIndex. They also toggle texts, and clear them all when
    // one is not found, so the exact list is copied over the result.
    selectedTexts = other.selectedTexts;
    highlightedTexts = other.highlightedTexts;
    markedIcon = other.markedIcon;
    markedTexts = other.markedTexts;
    markStrip = other.markStrip;
    markFrameCount = other.markFrameCount;
    marksShown = other.marksShown;
    markX = other.markX;
    setDirty();
}

//==============================================================================
void GOTextList::select(int index, bool replace)
{
    selectedIndex = index;
    if (multiSelect)
    {
        std::string text;
        const bool valid = index >= 0 && index < getLineCount();
        if (valid) lineText(index, text);
        if (index == -1)
            selectedTexts.clear();
        else if (valid && replace)
            selectedTexts.assign(1, text);
        else if (valid)
        {
            if (!contains(selectedTexts, text))
                selectedTexts.push_back(text);
            else
            {
                // Selecting a selected text again without replace removes it, and the index moves
                // to the first text that remains. With "A" and "B" selected, toggling "A" off
                // makes "B" the current line; with nothing left the index becomes 0.
                std::erase(selectedTexts, text);
                selectedIndex =
                    selectedTexts.empty() ? 0 : std::max(0, indexOfText(selectedTexts.front().c_str()));
            }
        }
    }
    setDirty();
}

bool GOTextList::selectByText(const char* text, bool replace)
{
    // Matches whole lines regardless of case. A miss yields -1, so it also clears the current
    // selection.
    const int index = findLine(text, false);
    select(index, replace);
    return index >= 0;
}

void GOTextList::setValue(float v)
{
    select(paramToInt(v), true);
    value = v;
}

float GOTextList::getValue() const
{
    // Derived from the index and not from the stored value, because select changes only the index.
    return intToParam(selectedIndex);
}

int GOTextList::getSelectedRowOnScreen() const
{
    if (selectedIndex < firstVisible || selectedIndex >= firstVisible + visibleRows) return -1;
    return selectedIndex - firstVisible;
}

bool GOTextList::isSelectedText(const std::string& text) const
{
    return contains(selectedTexts, text);
}

//==============================================================================
bool GOTextList::setMarkedTexts(const XjStringList& texts)
{
    auto next = toVector(texts);
    // An unchanged list costs no redraw, and the result tells the caller whether anything changed.
    if (next == markedTexts) return false;
    markedTexts = std::move(next);
    setDirty();
    return true;
}

void GOTextList::setHighlightedTexts(const XjStringList& texts)
{
    highlightedTexts = toVector(texts);
    setDirty();
}

void GOTextList::setLineMark(int index, int frame)
{
    // Ignored until setLineMarks has supplied a strip. The index may lie beyond the present lines;
    // the gap is filled with -1.
    if (!marksShown || index < 0) return;
    std::lock_guard<std::recursive_mutex> guard(listLock);
    if (lineMarks.size() <= size_t(index)) lineMarks.resize(size_t(index) + 1, -1);
    lineMarks[size_t(index)] = frame;
    setDirty();
}

int GOTextList::getLineMark(int index) const
{
    std::lock_guard<std::recursive_mutex> guard(listLock);
    return index >= 0 && size_t(index) < lineMarks.size() ? lineMarks[size_t(index)] : -1;
}

// The strip holds its frames one below the other, and a line's mark selects one of them. A null
// strip hides the marks but keeps the stored numbers.
void GOTextList::setLineMarks(CBitmap* strip, int frameCount)
{
    markStrip = strip;
    markFrameCount = frameCount;
    marksShown = strip != nullptr;
    setDirty();
}

void GOTextList::setSecondaryTexts(const XjStringList* keys, const XjStringList* values, CBitmap* icon,
                                   const char* defaultText)
{
    secondaryKeys.clear();
    secondaryValues.clear();
    secondaryIcon = icon;
    secondaryDefault = defaultText != nullptr ? defaultText : "";
    // Lists of unequal length are rejected as a whole: drawLine uses a position found in the keys
    // directly as an index into the values.
    if (keys != nullptr && values != nullptr && keys->count > 0 && keys->count == values->count)
    {
        secondaryKeys = toVector(*keys);
        secondaryValues = toVector(*values);
    }
    setDirty();
}

void GOTextList::setSelectedRightIcon(CBitmap* bitmap)
{
    selectedRightIcon = bitmap;
    setDirty();
}

void GOTextList::setSelectedLeftIcon(CBitmap* bitmap)
{
    selectedLeftIcon = bitmap;
    setDirty();
}

void GOTextList::setHighlightIcon(CBitmap* bitmap)
{
    highlightIcon = bitmap;
    setDirty();
}

void GOTextList::setMarkedIcon(CBitmap* bitmap)
{
    markedIcon = bitmap;
    setDirty();
}

void GOTextList::setScrollBackground(CBitmap* bitmap)
{
    scrollBackground = bitmap;
    setDirty();
}

void GOTextList::setTwoLineMode(bool on, int rowHeight)
{
    if (on == twoLineMode) return;
    twoLineMode = on;
    if (on)
        lineHeight = rowHeight >= 1 ? rowHeight : 2 * baseLineHeight;
    else
        lineHeight = baseLineHeight;
    firstVisible = 99999;
    visibleRows = static_cast<int>(size.height()) / lineHeight;
    showSelection(-1);
}

void GOTextList::setAlternateLook(bool on)
{
    if (on)
    {
        textColour = CColor(225, 225, 225, 255);
        selectionColour = guiResources().listAlternateSelectionColour;
        markedIcon = ::getBitmap(kAlternateMarkedIcon);
        selectedRightIcon = ::getBitmap(kAlternateSelectedIcon);
    }
    else
    {
        textColour = kToolkitBlue;
        selectionColour = guiResources().listSelectionColour;
        selectedRightIcon = nullptr;
    }
    // In this look drawLine puts the marked icon on each line except the one reading "All".
    allLineLook = on;
    setDirty();
}

void GOTextList::setIndent(int indentIn)
{
    indent = indentIn;
    setDirty();
}

//==============================================================================
void GOTextList::draw(CDrawContext* context)
{
    if (getBackground() != nullptr)
        getBackground()->draw(context, size, backOffset);
    else if (!transparent)
    {
        context->setFillColor(kWhiteCColor);
        context->drawRect(size, kDrawFilled);
    }
    context->setFont(CFontDesc(font.getName(), fontSize, font.getStyle()));
    if (scrollBackground != nullptr)
        scrollBackground->draw(
            context, CRect(size.left, size.top, size.left + scrollBackground->getWidth(), size.bottom),
            CPoint(0, firstVisible * lineHeight));
    // Becomes negative when firstVisible lies beyond the last line; the loop then draws nothing.
    const int rows = std::min(visibleRows, getLineCount() - firstVisible);
    for (int r = 0; r < rows; ++r)
        drawLine(context, firstVisible + r, size.top + r * lineHeight, size.left, size.right);
    setDirty(false);
}

void GOTextList::drawLine(CDrawContext* context, int index, CCoord rowTop, CCoord left, CCoord right)
{
    // Held to the end of the method, since text below refers directly into the lines.
    std::lock_guard<std::recursive_mutex> guard(listLock);
    if (index < 0 || index >= static_cast<int>(lines.size())) return;
    const std::string& text = lines[size_t(index)];
    const CCoord rowBottom = rowTop + lineHeight;
    // Sits lower than the row itself: a row from 0 to 18 gets a band from 3 to 22.
    const CRect band(left, rowTop + 3, right - 3, rowBottom + 4);
    CColor colour = textColour;

    if (index == selectedIndex)
    {
        // Style 0 fills the band, style 1 outlines it in the selection colour and other values
        // outline it in red.
        if (selectionStyle == 0)
        {
            context->setFillColor(selectedLeftIcon != nullptr ? kToolkitBlue : selectionColour);
            context->drawRect(band, kDrawFilled);
        }
        else
        {
            context->setFrameColor(selectionStyle == 1 ? selectionColour : kRedCColor);
            context->setLineWidth(1);
            context->drawRect(band, kDrawStroked);
        }
        auto iconTop = [&](const CBitmap* icon)
        {
            CCoord top = rowTop + 2;
            // An icon 10 high in an 18 pixel row starts 2 + 4 + 2 = 8 below the row's top; one at
            // least as high as the row starts at 2.
            if (icon->getHeight() < lineHeight) top += (lineHeight - icon->getHeight()) / 2 + 2;
            return top;
        };
        if (selectedRightIcon != nullptr)
        {
            // Leaves one icon width free between the icon and the right edge.
            const CCoord x = right - 2 * selectedRightIcon->getWidth();
            const CCoord top = iconTop(selectedRightIcon);
            selectedRightIcon->draw(context, CRect(x, top, x + selectedRightIcon->getWidth(),
                                                   top + selectedRightIcon->getHeight()));
        }
        if (selectedLeftIcon != nullptr)
        {
            const CCoord top = iconTop(selectedLeftIcon);
            selectedLeftIcon->draw(context, CRect(left + 2, top, left + 2 + selectedLeftIcon->getWidth(),
                                                  top + selectedLeftIcon->getHeight()));
        }
        colour = kWhiteCColor;
    }
    else if (multiSelect && isSelectedText(text))
    {
        // Matched by text, so lines with equal texts light up together.
        context->setFillColor(selectionColour);
        context->drawRect(band, kDrawFilled);
        colour = kWhiteCColor;
    }

    CCoord textRight = right - 3;
    const bool highlighted = contains(highlightedTexts, text);
    if (highlighted)
    {
        // The colour source, if set, can override this default with the first colour it returns
        // for the line.
        CColor fillColour = highlightColour;
        if (highlighting != nullptr)
        {
            XjIntArray colours;
            highlighting->appendLineColours(text.c_str(), colours);
            if (colours.count > 0)
            {
                const auto packed = static_cast<uint32_t>(colours.get(0));
                // Red is in the lowest byte and alpha in the highest: 0xFF0080FF is red 255, green
                // 128, blue 0, alpha 255.
                fillColour = CColor(uint8_t(packed), uint8_t(packed >> 8), uint8_t(packed >> 16),
                                    uint8_t(packed >> 24));
            }
        }
        context->setFillColor(fillColour);
        context->drawRect(band, kDrawFilled);
        colour = kToolkitBlue;
        // The highlight fill has just covered the selection outline drawn earlier, so it is drawn
        // again, thicker and slightly larger.
        if (index == selectedIndex && selectionStyle == 1)
        {
            context->setFrameColor(selectionColour);
            context->setLineWidth(2);
            context->drawRect(CRect(left, rowTop + 2, right - 1, rowBottom + 2), kDrawStroked);
        }
        if (highlightIcon != nullptr)
        {
            const CCoord w = marksShown && markStrip != nullptr ? markStrip->getWidth() : 10;
            const CCoord iconRight = right + 5 - w;
            const CCoord iconLeft = iconRight - highlightIcon->getWidth();
            const CCoord top = rowTop + (lineHeight - highlightIcon->getHeight()) / 2 + 2;
            highlightIcon->draw(context, CRect(iconLeft, top, iconRight, top + highlightIcon->getHeight()));
            // Ends the text at the icon's left edge so the two do not overlap.
            textRight = std::min(textRight, iconLeft);
        }
    }

    if (marksShown && markStrip != nullptr && markFrameCount > 0)
    {
        // onMouseDown tests clicks against markX, which makes drawing a precondition for mark
        // clicks. This is the value for a line without a valid mark.
        markX = right - 10;
        const int frame = size_t(index) < lineMarks.size() ? lineMarks[size_t(index)] : -1;
        if (frame >= 0 && frame < markFrameCount)
        {
            // A strip 48 high with 3 frames has frames of 16, and frame 2 is taken from offset 32.
            const CCoord frameHeight = markStrip->getHeight() / markFrameCount;
            const CCoord w = markStrip->getWidth();
            CRect r;
            if (twoLineMode)
                r = CRect(left - 5, rowBottom - frameHeight, left - 5 + w, rowBottom);
            else
            {
                const CCoord top = rowTop + (lineHeight - frameHeight) / 2 + 2;
                r = CRect(right - 10 - w, top, right - 10, top + frameHeight);
            }
            markStrip->draw(context, r, CPoint(0, frame * frameHeight));
            markX = r.left;
        }
    }

    const bool isAll = text == "All";
    bool markedIconDrawn = false;
    if (markedIcon != nullptr && ((allLineLook && !isAll) || contains(markedTexts, text)))
    {
        const CCoord top = rowTop + (lineHeight - markedIcon->getHeight()) / 2 + 2;
        markedIcon->draw(
            context, CRect(left + 2, top, left + 2 + markedIcon->getWidth(), top + markedIcon->getHeight()));
        // Remembered for a negative indent, where the text moves right only if the icon is really
        // there.
        markedIconDrawn = true;
    }

    // Secondary text.
    const auto found = std::find(secondaryKeys.begin(), secondaryKeys.end(), text);
    const bool hasSecondary = found != secondaryKeys.end();
    const std::string secondary =
        hasSecondary ? secondaryValues[size_t(found - secondaryKeys.begin())] : std::string();
    const CCoord absIndent = std::abs(indent);
    if (twoLineMode)
    {
        const CCoord half = rowTop + lineHeight / 2.0;
        // In two-line mode the secondary text fills the lower half of the row. Lines without an
        // entry show the default text at a fixed 20 pixels from the left instead.
        CCoord x = left + absIndent - 2;
        if (secondaryIcon != nullptr)
        {
            secondaryIcon->draw(
                context, CRect(x, half, x + secondaryIcon->getWidth(), half + secondaryIcon->getHeight()));
            x += secondaryIcon->getWidth() + 4;
        }
        const std::string& shown = hasSecondary ? secondary : secondaryDefault;
        if (!hasSecondary) x = left + 20;
        const CCoord boxHeight = secondaryIcon != nullptr ? secondaryIcon->getHeight() : lineHeight;
        context->setFont(CFontDesc("ArialMT", 11));
        context->setFontColor(kSecondaryGrey);
        context->drawString(withSpaces(shown), CRect(x, half, right, half + boxHeight), kLeftText);
        // The context is shared by the line's own text and the rows that follow, so the small grey
        // font must not stay set.
        context->setFont(CFontDesc(font.getName(), fontSize, font.getStyle()));
    }
    else if (hasSecondary)
    {
        const CCoord x = left + absIndent - 3;
        // With single-line rows the icon replaces the secondary text, which otherwise gets a
        // column 38 pixels wide.
        if (secondaryIcon != nullptr)
            secondaryIcon->draw(context, CRect(x, rowTop + 6, x + secondaryIcon->getWidth(),
                                               rowTop + 6 + secondaryIcon->getHeight()));
        else
        {
            context->setFontColor(kSecondaryGrey);
            context->drawString(withSpaces(secondary), CRect(x, rowTop + 6, left + absIndent + 35, rowBottom),
                                kLeftText);
        }
    }

    // The line's text.
    CCoord textLeft = left + indent;
    // A negative indent of -10 with an icon 12 wide puts the text at 22 when the icon was drawn
    // and at 10 when it was not.
    if (indent < 0) textLeft = left + absIndent + (markedIconDrawn ? markedIcon->getWidth() : 0);
    if (hasSecondary && !twoLineMode)
        textLeft = left + (secondaryIcon != nullptr ? secondaryIcon->getWidth() + 9 : 47);
    // Cancels a positive indent, which places "All" 3 pixels from the left edge if it has no
    // secondary text.
    if (allLineLook && isAll) textLeft += 3 - indent;
    if (marksShown && markStrip != nullptr && !twoLineMode)
        textRight = std::min(textRight, right - 3 - markStrip->getWidth());
    // In a 36 pixel two-line row the text box ends 2 + 38 / 2 = 21 below the row's top, leaving
    // the rest to the secondary text.
    const CCoord textBottom = twoLineMode ? rowTop + 2 + (rowBottom + 2 - rowTop) / 2 : rowBottom + 4;
    // Icons and marks may leave no room at all; the maximum keeps the width from going negative.
    const CRect box(textLeft, rowTop + 2, std::max(textLeft, textRight), textBottom);
    const std::string shown = withSpaces(text);
    context->setFontColor(colour);
    context->drawString(" ", box, alignOf(textAlign));
    if (auto shortened = abbreviateToWidth(context, shown.c_str(), box.width()))
        context->drawString(*shortened, box, alignOf(textAlign));
    else
        context->drawString(shown, box, alignOf(textAlign));
}

//==============================================================================
int64_t GOTextList::nowMilliseconds() const
{
    using namespace std::chrono;
    // A steady clock, so that a change of the system time cannot disturb the drag delay.
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Tries the possible meanings of a press in a fixed order, the first match ending it: inline edit,
// mark click, highlight mode, then selection with the start of a drag.
CMouseEventResult GOTextList::onMouseDown(CPoint& where, const CButtonState& buttons)
{
    if ((buttons & (kLButton | kRButton)) == 0) return kMouseEventNotHandled;
    const int count = getLineCount();
    // Edits the line that is already selected, wherever the pointer is; without a valid selection
    // the press is treated as usual.
    if (editable && selectedIndex >= 0 && selectedIndex < count && (buttons & (kShift | kDoubleClick)) != 0)
    {
        std::string text;
        lineText(selectedIndex, text);
        openInlineEditor(getSelectedLineX() + indent, getSelectedLineY(), 240, text.c_str(), 1);
        return kMouseEventHandled;
    }
    if (marksShown && markStrip != nullptr && where.x > markX)
    {
        bool onMark = true;
        if (twoLineMode)
        {
            const CCoord inRow = std::fmod(where.y - size.top, lineHeight);
            // In two-line mode the mark occupies the lower half only. With 36 pixel rows, 80 below
            // the top is 8 into its row and misses, while 90 is 18 into it and can hit.
            onMark = inRow >= lineHeight / 2.0 && where.x <= markX + markStrip->getWidth() + 3;
        }
        if (onMark)
        {
            // Zero or more after a mark click and -1 after an ordinary press, so a listener can
            // tell the two apart.
            markClickOffset = static_cast<int>(where.x - markX);
            markClickLine = count > 0 ? lineAt(where) : 0;
            lineText(count > 0 ? markClickLine : -1, markClickText);
            notifyValueChanged();
            return kMouseEventHandled;
        }
    }
    // In this mode a press never selects or notifies: Shift toggles the line's text, Alt clears
    // the highlights and a plain press only redraws.
    if (clickToHighlight)
    {
        if ((buttons & kShift) != 0 && count > 0)
        {
            std::string text;
            lineText(lineAt(where), text);
            if (contains(highlightedTexts, text))
                std::erase(highlightedTexts, text);
            else
                highlightedTexts.push_back(text);
        }
        else if ((buttons & kAlt) != 0)
            highlightedTexts.clear();
        setDirty();
        return kMouseEventHandled;
    }
    markClickOffset = -1;
    const int line = lineAt(where);
    // Control passes replace as false, which with multi-select adds the line or takes it out
    // again.
    select(count > 0 ? line : -1, (buttons & kControl) == 0);
    pressedButtons = buttons;
    // Counted from the top of the view without regard to scrolling: 40 pixels down with 18 pixel
    // lines is row 2, even if no line is there.
    pressedRow = static_cast<int>(std::floor((where.y - size.top) / lineHeight));
    notifyValueChanged();
    dragStart = dragCurrent = dragTarget = line;
    // Taken after the listener has returned, so the time it needs does not count towards the drag
    // delay.
    pressTime = nowMilliseconds();
    return kMouseEventHandled;
}

CMouseEventResult GOTextList::onMouseMoved(CPoint& where, const CButtonState& buttons)
{
    if ((buttons & kLButton) == 0 || !reorderable || dragStart < 0) return kMouseEventHandled;
    // Small movements during a quick click must not reorder lines.
    if (nowMilliseconds() - pressTime <= 50) return kMouseEventHandled;
    const int count = getLineCount();
    if (count == 0) return kMouseEventHandled;
    const int under = lineAt(where);
    const int target = std::clamp(std::clamp(under, dragCurrent - 1, dragCurrent + 1), 0, count - 1);
    if (target != dragCurrent)
    {
        {
            std::lock_guard<std::recursive_mutex> guard(listLock);
            std::swap(lines[size_t(target)], lines[size_t(dragCurrent)]);
        }
        // Keeps the selection on the dragged line.
        select(target, true);
    }
    bool scrolled = false;
    // Outside the test above, so that moving within the first or last visible row goes on
    // scrolling. With firstVisible 5 and 10 rows, target 5 or less scrolls up and 14 or more
    // scrolls down.
    if (target <= firstVisible && firstVisible > 0)
    {
        lineUp();
        scrolled = true;
    }
    else if (target >= firstVisible + visibleRows - 1 && firstVisible < count - visibleRows)
    {
        lineDown();
        scrolled = true;
    }
    if (scrolled) notifyScrollBar();
    dragTarget = target;
    dragCurrent = target;
    setDirty();
    return kMouseEventHandled;
}

CMouseEventResult GOTextList::onMouseUp(CPoint&, const CButtonState&)
{
    // The lines were already swapped during the drag; this only announces the move from start to
    // end. A line dragged back to where it began is not reported.
    if (reorderable && dragStart >= 0 && dragTarget >= 0 && dragStart != dragTarget)
    {
        movePending = true;
        moveFrom = dragStart;
        moveTo = dragTarget;
        notifyValueChanged();
    }
    // A negative dragStart makes onMouseMoved ignore movements until the next press.
    dragStart = dragCurrent = dragTarget = -1;
    return kMouseEventHandled;
}

bool GOTextList::onWheel(const CPoint&, float distance, const CButtonState& buttons)
{
    if (listener == nullptr) return false;
    // Stored before the call, because the listener gets only the signal control and no wheel data.
    // Without a listener the event is returned as unhandled.
    storeWheelEvent(distance, buttons);
    listener->valueChanged(nullptr, wheelSignal);
    return true;
}
