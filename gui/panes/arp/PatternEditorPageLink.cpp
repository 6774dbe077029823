/*
 * Two kick buttons, one on each page, report to this object as their listener, and a press selects
 * the other page's tab. The constructor makes images and buttons and hands the buttons to the
 * pages. The destructor takes them back, so both pages must outlive the link.
 */
#include "gui/panes/arp/PatternEditorPageLink.h"

#include "gui/panes/common/ButtonStrip.h"
#include "gui/toolkit/controls/GOKickButton.h"
#include "gui/toolkit/core/GOPane.h"
#include "gui/toolkit/panes/TabbedPane.h"
#include "platform/gui/CBitmap.h"

namespace
{
GOKickButton* makeLinkButton(int x, int y, CControlListener* listener, CBitmap* image)
{
    auto* button = new GOKickButton(x, y, listener, -1, image, true);
    button->setFrameColour(CColor(90, 96, 110, 255));
    return button;
}
} // namespace

PatternEditorPageLink::PatternEditorPageLink(TabbedPane& editorPages, GOPane& arp, int arpPageIndex, GOPane& pattern,
                                             int patternPageIndex)
    : editor(editorPages), arpPage(arp), patternPage(pattern), arpIndex(arpPageIndex), patternIndex(patternPageIndex)
{
    static const char* const kOpenText[] = {"Pattern"};
    static const char* const kBackText[] = {"Arp"};
    openImage = makeStrip(60, 18, 2, 1, kOpenText);
    backImage = makeStrip(60, 18, 2, 1, kBackText);
    openButton = makeLinkButton(kOpenX, kOpenY, this, openImage);
    backButton = makeLinkButton(kBackX, kBackY, this, backImage);
    arpPage.addControl(openButton);
    patternPage.addControl(backButton);
}

PatternEditorPageLink::~PatternEditorPageLink()
{
    // The buttons leave their pages before they are deleted, so that neither page is left holding
    // a deleted control. The images are released last, after the buttons that were given them.
    arpPage.removeControl(openButton, false);
    patternPage.removeControl(backButton, false);
    delete openButton;
    delete backButton;
    openImage->forget();
    backImage->forget();
}

void PatternEditorPageLink::valueChanged(CDrawContext*, CControl* control)
{
    // Values below 0.5 do not count as a press and change no tab.
    if (control == nullptr || control->getValue() < 0.5f) return;
    if (control == openButton)
        editor.selectTab(patternIndex, false);
    else if (control == backButton)
        editor.selectTab(arpIndex, false);
}
