/*
 * Builds the top pane's picture and information pages when their tabs are first asked for, and
 * turns clicks on their buttons into tab changes. makePage creates a page together with its
 * buttons and fills the information page's table from the engine at that moment. showInformation
 * notes the current tab in returnTab before it switches, and handle goes back to that tab when the
 * back button or the picture's covering button is clicked.
 */
#include "gui/panes/common/MasterInfoPages.h"

#include "engine/part/XjEngine.h"
#include "foundation/LibraryProperties.h"
#include "foundation/XjArray.h"
#include "foundation/XjString.h"
#include "gui/panes/common/MasterPaneTab.h"
#include "gui/toolkit/controls/GOKickButton.h"
#include "gui/toolkit/text/GOScrollablePane.h"
#include "gui/toolkit/core/GuiBitmapCache.h"
#include "gui/toolkit/text/MultiColumnTextScrollablePane.h"
#include "gui/toolkit/panes/SplashPaneTwoModes.h"
#include "gui/toolkit/panes/TabbedPane.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

// Nothing is built here: pages and buttons stay null until makePage runs, which is why the other
// methods test for null.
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
    if (tab == MasterPaneTab::kPicture && picture == nullptr)
    {
        // The page reaches from top down to the window's bottom edge at 670, so a top of 40 gives
        // a height of 630.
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
        // The information member must be set by now, because fillInstruments writes into that
        // page's table.
        fillInstruments();
        return information;
    }
    // Also reached when the page exists already: each page is handed out once, as the caller's tab
    // area then owns it.
    return nullptr;
}

GOKickButton* MasterInfoPages::getBackButton() const
{
    // This button is the splash pane's own, so there is none before that page is made, and the
    // destructor does not forget it.
    return information != nullptr ? information->getSplashButton() : nullptr;
}

std::vector<std::string> MasterInfoPages::libraryLines (XjEngine* engine, int kind)
{
    std::vector<std::string> lines;
    // The element size has to match LibraryProperties, because each record is cast to that type
    // below.
    XjDynArray records (static_cast<int> (sizeof (LibraryProperties)));
    if (engine == nullptr || ! engine->getInstalledContent (kind, records))
        return lines;
    // The record's texts are fixed arrays: read no further than their own size.
    const auto text = [] (const char* field, size_t size) { return std::string (field, strnlen (field, size)); };
    for (int i = 0; i < records.count; ++i)
    {
        const auto* library = static_cast<const LibraryProperties*> (records.at (i));
        const std::string name = text (library->name, sizeof (library->name));
        const std::string version = text (library->version, sizeof (library->version));
        const std::string sources = text (library->soundsourceVersion, sizeof (library->soundsourceVersion));
        // Version "1.2" of library "X" gives "X Patches v1.2", while "beta" gives "X beta". An
        // empty version counts as not numbered.
        const bool numbered = ! version.empty() && version[0] >= '0' && version[0] <= '9';
        lines.push_back (name + " " + (numbered ? "Patches v" : "") + version);
        if (! sources.empty())
            lines.push_back (name + " Soundsources v" + sources);
    }
    return lines;
}

void MasterInfoPages::fillInstruments()
{
    // The product line heads the first column, above the product's own libraries; the add-on
    // libraries of the other two kinds have a column each, headed only when they have lines.
    MultiColumnTextScrollablePane* table = information->getSplashTable();
    XjString name, version;
    if (engine != nullptr)
        engine->getProductInfo (&name, &version, nullptr, nullptr, nullptr, nullptr, nullptr);
    // Without an engine both texts stay empty, and the line is made of the built-in name and no
    // version before the star.
    std::vector<std::string> instruments {std::string (name.getLength() > 0 ? name.getText() : "Nimbra") + " Software " +
                                          (version.getLength() > 0 ? version.getText() : "") + "*"};
    for (std::string& line : libraryLines (engine, 0))
        instruments.push_back (std::move (line));
    const std::pair<const char*, std::vector<std::string>> columns[] = {
        {"INSTRUMENTS", std::move (instruments)}, {"PENDANTS", libraryLines (engine, 1)}, {"OSTRAND", libraryLines (engine, 2)}};
    for (int column = 0; column < 3; ++column)
    {
        const auto& [heading, lines] = columns[column];
        // A column without lines is skipped but the others keep their places: with nothing of kind
        // 1, kind 2 still goes to column 2. The first column has at least the product line.
        if (lines.empty())
            continue;
        table->addText (0, column, heading, kLeftText);
        for (size_t row = 0; row < lines.size(); ++row)
            table->addText (int (row) + 1, column, lines[row].c_str(), kLeftText);
    }
}

void MasterInfoPages::showInformation()
{
    // Has to be read before selectTab, which changes the current index.
    returnTab = tabs.getCurrentIndex();
    tabs.selectTab (MasterPaneTab::kInformation, false);
    // Tested only after the switch, since selecting the tab for the first time is what gets the
    // page made.
    if (information != nullptr)
    {
        information->showSplash();
        if (pictureButton != nullptr)
            pictureButton->setVisible (true);
    }
}

bool MasterInfoPages::handle (CControl* control, bool browserShown)
{
    // The buttons are compared by address and are null until their page is made, so a null control
    // would otherwise match one of them.
    if (control == nullptr)
        return false;
    if (control->getTag() == kShowInformationTag)
    {
        // With a browser on screen the click still counts as handled, but no tab changes.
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
        // Selects the tab directly, because showInformation would record the picture page as the
        // tab to go back to.
        tabs.selectTab (MasterPaneTab::kInformation, false);
        // Puts back the value makePage gave the button.
        smallButton->setValue (1.0f);
        return true;
    }
    if (control == covering)
    {
        // If the information page was asked for from the picture page, going back there would
        // leave the user on the picture, so the first part is shown instead: 11 becomes 0, while 8
        // stays 8.
        tabs.selectTab (returnTab == MasterPaneTab::kPicture ? 0 : returnTab, false);
        return true;
    }
    return false;
}
