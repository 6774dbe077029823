#pragma once

#include "platform/gui/CControl.h"

class CBitmap;
class GOKickButton;
class GOPane;
class TabbedPane;

/**
    The way between the arpeggiator page and the pattern editor page of a part editor: a "Pattern"
    button on the arpeggiator page shows the pattern page, an "Arp" button on the pattern page goes
    back. The link owns both buttons and takes them off their pages when it is destroyed.
*/
class PatternEditorPageLink : public CControlListener
{
public:
    /** Where the buttons stand in the editor area: at the right end under the arpeggiator's steps, below the clock menu. */
    static constexpr int kOpenX = 1077, kOpenY = 400;
    static constexpr int kBackX = 952, kBackY = 450;

    /** editor: the part editor's pages; arpPage and patternPage: its pages at arpIndex and patternIndex. */
    PatternEditorPageLink(TabbedPane& editor, GOPane& arpPage, int arpIndex, GOPane& patternPage, int patternIndex);
    ~PatternEditorPageLink() override;
    PatternEditorPageLink(const PatternEditorPageLink&) = delete;
    PatternEditorPageLink& operator=(const PatternEditorPageLink&) = delete;

    /** A press of either button shows the other page. */
    void valueChanged(CDrawContext* context, CControl* control) override;

    GOKickButton* getOpenButton() const { return openButton; }
    GOKickButton* getBackButton() const { return backButton; }

private:
    TabbedPane& editor;
    GOPane& arpPage;
    GOPane& patternPage;
    int arpIndex, patternIndex;
    CBitmap* openImage;
    CBitmap* backImage;
    GOKickButton* openButton;
    GOKickButton* backButton;
};
