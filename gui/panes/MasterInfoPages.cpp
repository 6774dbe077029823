/*
 * Makes the picture and information pages of the tab area on demand and steers the clicks that
 * lead between them. The tab on show when the information page is called up is stored in
 * returnTab, and the ways back out read it. handle() tells the buttons apart by pointer, apart
 * from the one command known by its tag, and returns whether it used the click.
 */
#include "gui/panes/MasterInfoPages.h"

#include "engine/part/XjEngine.h"
#include "foundation/XjString.h"
#include "gui/panes/MasterPaneTab.h"
#include "gui/toolkit/GOKickButton.h"
#include "gui/toolkit/GOScrollablePane.h"
#include "gui/toolkit/GuiBitmapCache.h"
#include "gui/toolkit/MultiColumnTextScrollablePane.h"
#include "gui/toolkit/SplashPaneTwoModes.h"
#include "gui/toolkit/TabbedPane.h"

#include <string>

MasterInfoPages::MasterInfoPages (TabbedPane& tabsIn, GOControlListener* listenerIn, XjEngine* engineIn, int topIn)
    : tabs (tabsIn), listener (listenerIn), engine (engineIn), top (topIn)
{
}

MasterInfoPages::~MasterInfoPages()
{
    // A pane lets go of the controls added to it without freeing them: they are the maker's.
    for (CControl* button : {static_cast<CControl*> (covering), static_cast<CControl*> (smallButton),
                             static_cast<CControl*> (pictureButton)})
        if (button != nullptr)
            button->forget();
}

GOPane* MasterInfoPages::makePage (int tab)
{
    // A page is made on the first request only. A second request for it, or one for a different
    // tab, ends at the null below.
    if (tab == MasterPaneTab::kPicture && picture == nullptr)
    {
        // The page ends at y 670 wherever it starts: a top of 40 leaves a height of 630, for the
        // covering button as well.
        picture = new GORectangularPane (getBitmap (kPictureImage), listener, 0, top, 1160, 670 - top, false, -1, false);
        // The whole page is a button back; its small button leads to the information page.
        covering = new GOKickButtonInvisible (0, top, listener, 1160, 670 - top);
        picture->addControl (covering);
        CBitmap* buttonImage = getBitmap (kButtonImage);
        smallButton = new GOKickButton (kSmallButtonX, top + kSmallButtonY, listener, -1, buttonImage, false);
        smallButton->setValue (1.0f);
        picture->addControl (smallButton);
        return picture;
    }
    if (tab == MasterPaneTab::kInformation && information == nullptr)
    {
        CBitmap* buttonImage = getBitmap (kButtonImage);
        information = new SplashPaneTwoModes (0, top, engine, listener, nullptr, buttonImage, buttonImage, 0, 248, 402, 30,
                                              407, 30, 397, 30, 300);
        pictureButton = new GOKickButton (70, top + 334, listener, -1, buttonImage, false);
        information->addControl (pictureButton);
        // This has to wait until information is set, because the table is fetched through it.
        fillInstruments();
        return information;
    }
    return nullptr;
}

GOKickButton* MasterInfoPages::getBackButton() const
{
    return information != nullptr ? information->getSplashButton() : nullptr;
}

void MasterInfoPages::fillInstruments()
{
    // The product line heads the first column.
    MultiColumnTextScrollablePane* table = information->getSplashTable();
    table->addText (0, 0, "INSTRUMENTS", kLeftText);
    XjString name, version;
    if (engine != nullptr)
        engine->getProductInfo (&name, &version, nullptr, nullptr, nullptr, nullptr, nullptr);
    // Name "A" and version "1.2" give "A Software 1.2*". Without an engine both strings stay
    // empty, so the built-in name is used and only the star follows "Software ".
    const std::string line = std::string (name.getLength() > 0 ? name.getText() : "Nimbra") + " Software " +
                             (version.getLength() > 0 ? version.getText() : "") + "*";
    table->addText (1, 0, line.c_str(), kLeftText);
}

void MasterInfoPages::showInformation()
{
    // The tab has to be read before the switch; afterwards it would be the information page itself
    // and the way back would lead nowhere.
    returnTab = tabs.getCurrentIndex();
    tabs.selectTab (MasterPaneTab::kInformation, false);
    if (information != nullptr)
    {
        information->showSplash();
        if (pictureButton != nullptr)
            pictureButton->setVisible (true);
    }
}

bool MasterInfoPages::handle (CControl* control, bool browserShown)
{
    // Null must be refused first: the button members are null until their pages exist, and a null
    // control would match them.
    if (control == nullptr)
        return false;
    // The command counts as handled even while the browser is shown; it just does not change the
    // page.
    if (control->getTag() == kShowInformationTag)
    {
        if (! browserShown)
            showInformation();
        return true;
    }
    if (information != nullptr && control == getBackButton())
    {
        tabs.selectTab (returnTab, false);
        return true;
    }
    if (control == pictureButton)
    {
        tabs.selectTab (MasterPaneTab::kPicture, false);
        return true;
    }
    if (control == smallButton)
    {
        // This bypasses showInformation(), so returnTab survives a detour: from tab 3 to
        // information, picture and information again, the back button still leads to tab 3.
        tabs.selectTab (MasterPaneTab::kInformation, false);
        // The button goes back to the value it was given when made, ready for the next visit.
        smallButton->setValue (1.0f);
        return true;
    }
    if (control == covering)
    {
        // Returning to the picture page would leave the user where they are, so that case goes to
        // the first part's tab instead. A returnTab of 8 is used as it is.
        tabs.selectTab (returnTab == MasterPaneTab::kPicture ? 0 : returnTab, false);
        return true;
    }
    return false;
}
