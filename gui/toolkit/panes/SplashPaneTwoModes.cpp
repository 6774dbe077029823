/*
 * Shows a splash page or an information page over a shared background, and switches between them
 * with one button. Controls on both pages report to this pane, which handles the information
 * button itself and then passes each change on through TabbedPane. The information page is filled
 * on demand by walking the factory folders on disk, once in the pane's life. The result of an
 * update check arrives through setUpdateState, which decides whether the label, the bar or neither
 * is visible and where the label sits.
 */
#include "gui/toolkit/panes/SplashPaneTwoModes.h"

#include "engine/part/XjEngine.h"
#include "foundation/SystemHelpers.h"
#include "foundation/TextHelpers.h"
#include "foundation/WellKnownFolders.h"
#include "foundation/XjString.h"
#include "gui/toolkit/controls/GOKickButton.h"
#include "gui/toolkit/controls/GOOnOffButton.h"
#include "gui/toolkit/controls/GORadioButtons.h"
#include "gui/toolkit/text/GOTextDisplay.h"
#include "gui/toolkit/core/GuiBitmapCache.h"
#include "gui/toolkit/text/MultiColumnTextScrollablePane.h"
#include "platform/gui/CBitmap.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

namespace
{
// Result of one folder walk: the number of matching files and the sum of their sizes in bytes.
struct FolderTally
{
    uint64_t count = 0;
    uint64_t bytes = 0;
};

// Compares the extension without its dot and without regard to case, so "Piano.ZMAP" matches
// "zmap". The extension argument must therefore come without a dot. A file without an extension
// does not match.
bool hasExtension(const std::filesystem::path& file, const std::string& extension)
{
    std::string own = file.extension().string();
    if (own.empty()) return false;
    own.erase(0, 1);
    if (own.size() != extension.size()) return false;
    // The casts matter because tolower is undefined for negative values, which a plain char above
    // 127 can be.
    for (size_t i = 0; i < own.size(); ++i)
        if (std::tolower((unsigned char)own[i]) != std::tolower((unsigned char)extension[i])) return false;
    return true;
}

/** Files below folder (at any depth) with the extension, and their summed size; 0 for a missing folder. */
FolderTally tally(const std::string& folder, const std::string& extension)
{
    FolderTally result;
    std::error_code error;
    // The error code forms report a failure in error instead of throwing. A missing folder sets it
    // at once, so the loop does not run; a failure while advancing ends the walk with the tally
    // gathered so far.
    std::filesystem::recursive_directory_iterator it(
        folder, std::filesystem::directory_options::skip_permission_denied, error);
    for (const std::filesystem::recursive_directory_iterator end; !error && it != end; it.increment(error))
    {
        std::error_code fileError;
        if (!it->is_regular_file(fileError) || !hasExtension(it->path(), extension)) continue;
        ++result.count;
        // A file whose size cannot be read still counts as a file but adds no bytes.
        const auto size = it->file_size(fileError);
        if (!fileError) result.bytes += size;
    }
    return result;
}

// Appends the names one by one with the platform's separator. A null base text is taken as an
// empty path, since a path cannot be built from a null pointer.
std::string joined(const XjString& base, std::initializer_list<const char*> names)
{
    std::filesystem::path path(base.getText() != nullptr ? base.getText() : "");
    for (const char* name : names)
        path /= name;
    return path.string();
}

// The format must hold exactly one %s. A result longer than 4095 characters is cut, and the
// returned string owns its text.
std::string formatted(const char* format, const char* value)
{
    char buffer[4096];
    std::snprintf(buffer, sizeof(buffer), format, value);
    return buffer;
}

const CColor kUpToDateGreen(52, 151, 46, 255);
const CColor kLabelGrey(192, 192, 192, 255);
} // namespace

// The arguments c to o are added to x or y as each control is placed. Controls created here stay
// owned by this pane, also those that sit on a page.
SplashPaneTwoModes::SplashPaneTwoModes(int x, int y, XjEngine* engineIn, GOControlListener* parentListener,
                                       CBitmap* backgroundBitmap, CBitmap* stateBarBitmap,
                                       CBitmap* buttonBitmap, int c, int d, int e, int f, int g, int h, int l,
                                       int m, int o)
    : TabbedPane(parentListener, -1, false), engine(engineIn), splashPage(new GOPane(this, -1)),
      informationPage(new GOPane(this, -1))
{
    // The pages go in front of the background image.
    setInsertBehind(false);
    if (backgroundBitmap != nullptr)
    {
        background =
            new CControl(CRect(x, y, x + backgroundBitmap->getWidth(), y + backgroundBitmap->getHeight()),
                         nullptr, -1, backgroundBitmap);
        addControlAndRegister(background);
    }
    // The order must match the Page enum, because selectTab takes positions: the first tab added
    // gets index 0 and is shown at once, the second gets index 1 and waits.
    addTab(splashPage, nullptr);
    addTab(informationPage, nullptr);

    // The button is added to this pane and not to a page, so it stays in view on both pages and
    // can switch back.
    informationButton =
        new GOOnOffButton(x + 29, y + 334, this, -1, getBitmap(kInformationButtonBitmap), false);
    addControlAndRegister(informationButton);

    const int tableWidth = backgroundBitmap != nullptr ? int(backgroundBitmap->getWidth()) : 892;
    informationTable = new MultiColumnTextScrollablePane(this, x + 17, y + c + 462, tableWidth, 188, 1, -1);
    informationTable->setMouseEnabled(false);
    informationPage->addPane(informationTable);

    stateBar = new GORadioButtonBar(x + f, y + g, 2, stateBarBitmap, this, -1, nullptr, 1, false, false);
    stateBar->setValue(1.0f);
    splashPage->addControlAndRegister(stateBar);

    const int labelWidth = stateBarBitmap != nullptr ? int(stateBarBitmap->getWidth()) : 0;
    updateLabel = new GOSimpleTextLabel(x + h, y + l, "", kLabelGrey, labelWidth, 30);
    // Stays hidden until setUpdateState has a text for it.
    updateLabel->setVisible(false);
    splashPage->addControlAndRegister(updateLabel);

    splashButton = new GOKickButton(x + m, y + o, this, -1, buttonBitmap, false);
    splashPage->addControlAndRegister(splashButton);

    splashTable = new MultiColumnTextScrollablePane(this, x + d, y + e, 892, 240, 3, -1);
    splashTable->setMouseEnabled(false);
    splashPage->addPane(splashTable);
}

SplashPaneTwoModes::~SplashPaneTwoModes()
{
    // Children go before their parents: tables and controls leave their pages first, then the
    // pages leave this pane. The tab list of the base class still holds the page pointers
    // afterwards, so nothing may select or look up a tab from here on.
    removeControl(informationButton, false);
    delete informationButton;
    informationPage->removePane(informationTable, true);
    delete informationTable;
    splashPage->removePane(splashTable, true);
    delete splashTable;
    for (CControl* control : {static_cast<CControl*>(stateBar), static_cast<CControl*>(updateLabel),
                              static_cast<CControl*>(splashButton)})
    {
        splashPage->removeControl(control, false);
        delete control;
    }
    for (GOPane* page : {splashPage, informationPage})
    {
        removePane(page, true);
        delete page;
    }
    if (background != nullptr)
    {
        removeControl(background, false);
        delete background;
    }
}

void SplashPaneTwoModes::valueChanged(CDrawContext* context, CControl* control)
{
    if (control != nullptr && control == informationButton)
    {
        // The page now shown decides the direction, not the button's value. The button is then set
        // from the resulting index, so the two agree even if the selection did not change.
        if (currentIndex == kInformationPage)
        {
            showSplash();
        }
        else
        {
            // Filled before the switch, so the rows are in place when the page appears.
            fillInformation();
            selectTab(kInformationPage, false);
        }
        informationButton->setValue(currentIndex == kInformationPage ? 1.0f : 0.0f);
        informationButton->setDirty(true);
    }
    TabbedPane::valueChanged(context, control);
}

// Also works when the splash page is already shown: selectTab then changes no page, and the button
// is still put in its off state.
void SplashPaneTwoModes::showSplash()
{
    selectTab(kSplashPage, false);
    informationButton->setValue(0.0f);
    informationButton->setDirty(true);
}

void SplashPaneTwoModes::fillInformation()
{
    // The flag is set before the work starts and is not reset here, so later changes on disk do
    // not show up. For the same reason patchExtension has to be set before the first call.
    if (filled) return;
    filled = true;
    setWaitCursor();

    XjString dataFolder;
    if (engine != nullptr) engine->getDataFolder(dataFolder);
    // The same folder is walked twice, once for each extension. The soundsource row shows the
    // count of the first walk, the database row the bytes of the second.
    const FolderTally soundsources = tally(joined(dataFolder, {"Soundsources", "Factory"}), "zmap");
    const FolderTally soundsourceDatabases = tally(joined(dataFolder, {"Soundsources", "Factory"}), "db");
    const std::string patchFolder = joined(dataFolder, {"Settings Library", "Patches", "Factory"});
    const FolderTally patches = tally(patchFolder, patchExtension);
    const FolderTally patchDatabases = tally(patchFolder, "db");

    XjString hoard;
    getSharedDataPath(hoard, kMakerFolderName, false);
    std::string hoardPath = joined(hoard, {"HOARD"});
    XjString resolved(hoardPath.c_str());
    resolveShortcutInPlace(resolved);
    XjString pluginPath;
    getCurrentPluginPath(pluginPath);

    const std::string rows[] = {
        formatted("Number of factory soundsources = %s  ", formatThousands(soundsources.count)),
        formatted("Total size of factory soundsource DBs = %s ", formatThousands(soundsourceDatabases.bytes)),
        formatted("Number of factory patches = %s  ", formatThousands(patches.count)),
        formatted("Total size of factory patch DBs = %s ", formatThousands(patchDatabases.bytes)),
        std::string(),
        formatted("HOARD folder is    %s ", resolved.getText() != nullptr ? resolved.getText() : ""),
        formatted("Plugin DLL file path is  %s ",
                  pluginPath.getText() != nullptr ? pluginPath.getText() : ""),
    };
    // The empty entry adds no text but still uses up its row number, which leaves row 4 blank and
    // puts the HOARD line on row 5.
    for (int row = 0; row < int(std::size(rows)); ++row)
        if (!rows[row].empty()) informationTable->addText(row, 0, rows[row].c_str(), kCenterText);

    informationTable->setMouseEnabled(false);
    setArrowCursor();
}

void SplashPaneTwoModes::setUpdateState(int state)
{
    // State 5 returns before anything is touched, so the last result stays on screen.
    if (state == 5) return;
    std::string text;
    CColor colour = kUpToDateGreen;
    CFontDesc font("ArialMT", 14, kBoldFace);
    bool barShown = false;
    // Starts from the present value so that states which do not set one leave the bar's selection
    // alone. A state without a case below hides both bar and label.
    float barValue = stateBar->getValue();
    int extraTop = 0;
    switch (state)
    {
    case 2:
        text = "You are up to date \xE2\x9C\x94";
        break;
    case 3:
        text = "Updates are available!";
        colour = kLabelGrey;
        font = CFontDesc("ArialMT", 12);
        barShown = true;
        barValue = 1.0f;
        extraTop = 38;
        break;
    case 4:
        barShown = true;
        barValue = 0.0f;
        break;
    default:
        break;
    }
    updateLabel->setText(text.c_str());
    updateLabel->setFontColor(colour);
    updateLabel->setFont(font);
    stateBar->setValue(barValue);
    stateBar->setVisible(barShown);
    stateBar->setDirty(true);

    updateLabel->setVisible(!text.empty());
    if (!text.empty())
    {
        const CRect old = updateLabel->getViewSize();
        // The top is worked out from the bar and not from the label's last place, so repeated
        // calls do not add up. With the bar's top at 300 and top() at 0, state 2 puts the label at
        // 300, where the hidden bar would be, and state 3 puts it at 338, clear of the visible
        // bar's top edge.
        const CCoord newTop = stateBar->getViewSize().top + top() + extraTop;
        moveView(updateLabel, old.left, newTop, false);
    }
    // The background lies behind the label and the bar, so it is redrawn to cover what a hidden or
    // moved one leaves behind.
    if (background != nullptr) background->setDirty(true);
    setDirty(true);
}
