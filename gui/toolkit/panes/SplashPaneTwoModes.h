#pragma once

#include "gui/toolkit/panes/TabbedPane.h"

#include <string>

class GOKickButton;
class GOOnOffButton;
class GORadioButtonBar;
class GOSimpleTextLabel;
class MultiColumnTextScrollablePane;
class XjEngine;

/**
    The splash page of the main pane: a splash page with the update check's
    result, a button and a table that the main pane fills, and an information
    page with facts about the installation, gathered the first time it is shown.
    An information button switches between the two.
*/
class SplashPaneTwoModes : public TabbedPane
{
public:
    enum Page
    {
        kSplashPage = 0,
        kInformationPage = 1
    };

    /** The information button's bitmap. */
    static constexpr int kInformationButtonBitmap = 6376;

    /**
        Places the controls relative to (x, y); c to o are the offsets of the
        information table (c), the splash table (d, e), the state bar (f, g), the
        update label (h, l) and the splash button (m, o).
    */
    SplashPaneTwoModes(int x, int y, XjEngine* engine, GOControlListener* parent, CBitmap* backgroundBitmap,
                       CBitmap* stateBarBitmap, CBitmap* buttonBitmap, int c, int d, int e, int f, int g,
                       int h, int l, int m, int o);
    /** Deletes the buttons, tables, bar, label, pages and background. */
    ~SplashPaneTwoModes() override;

    /** The information button switches the pages; every change then goes to the parent. */
    void valueChanged(CDrawContext* context, CControl* control) override;
    /** Selects the splash page; the information button goes off. */
    virtual void showSplash();
    /** Shows the result of the update check: 2 up to date, 3 updates available, 4 checked, 5 no change. */
    virtual void setUpdateState(int state);
    /** Gathers the installation's facts into the information table (once per pane). */
    virtual void fillInformation();

    bool isFilled() const { return filled; }
    GOOnOffButton* getInformationButton() const { return informationButton; }
    MultiColumnTextScrollablePane* getInformationTable() const { return informationTable; }
    MultiColumnTextScrollablePane* getSplashTable() const { return splashTable; }
    GORadioButtonBar* getStateBar() const { return stateBar; }
    GOSimpleTextLabel* getUpdateLabel() const { return updateLabel; }
    GOKickButton* getSplashButton() const { return splashButton; }

    /** The extension of the product's patch files. */
    std::string patchExtension = "prt_nbr";

private:
    XjEngine* engine;
    bool filled = false;
    CControl* background = nullptr;
    GOPane* splashPage;
    GOPane* informationPage;
    GOOnOffButton* informationButton;
    MultiColumnTextScrollablePane* informationTable;
    GORadioButtonBar* stateBar;
    GOSimpleTextLabel* updateLabel;
    GOKickButton* splashButton;
    MultiColumnTextScrollablePane* splashTable;
};
