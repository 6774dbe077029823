/*
 * Builds the popup that shows one entry's picture, credit and attributes, and holds the helpers
 * that check and start web addresses. showEntry clears the pane, completes the entry from the
 * index, fills the text and picture, and records whether a web site exists. Clicks arrive in
 * valueChanged, which works from the entry, index and picture that the last showEntry left behind,
 * so showEntry has to run before the buttons have anything to open. Web addresses pass through
 * openWebSiteUrl, which checks them and hands them to a replaceable launcher kept behind a mutex.
 */
#include "gui/browser/BrowserDetailsPane.h"

#include "content/index/SimpleProjectObjectIndex.h"
#include "foundation/TextHelpers.h"
#include "foundation/XjStringList.h"
#include "gui/toolkit/core/GOCanvas.h"
#include "gui/toolkit/images/GOCanvasWithBitmapFromDiskFile.h"
#include "gui/toolkit/controls/GOKickButton.h"
#include "gui/toolkit/controls/GOListControl.h"
#include "gui/toolkit/controls/GOOnOffButton.h"
#include "gui/toolkit/text/GOTextDisplay.h"
#include "gui/toolkit/text/GOTextList.h"
#include "gui/toolkit/core/GuiBitmapCache.h"
#include "gui/toolkit/core/GuiColours.h"
#include "gui/toolkit/core/GuiFonts.h"
#include "gui/toolkit/frame/NotificationAlert.h"
#include "gui/toolkit/images/StandInPicture.h"
#include "platform/gui/CBitmap.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <spawn.h>
#include <strings.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace
{
constexpr int kDetailsBackground = 46240;
/** The web site, legal information and picture file buttons' images. */
constexpr int kWebImage = 6241, kLegalImage = 6242, kPictureImage = 45020;
/** The close area's place from the pane's origin. */
constexpr int kCloseX = 505, kCloseY = 11;
constexpr CColor kDetailsSlate{70, 73, 86, 255};
constexpr CColor kDetailsClear{255, 255, 255, 0};
/** The drawn background's size when the archive lacks the image: it holds every control of the pane. */
constexpr int kDrawnWidth = 880;
// The text panel reaches furthest right at 852, and the web and legal buttons furthest down at 392
// + 24 = 416, so both sizes leave a margin. A control placed beyond them would lie outside the
// pane.
constexpr int kDrawnHeight = 430;

/**
    The pane's background drawn without the image archive: a dark panel (the name shows white and the
    details light blue on it), a well for the picture, a light strip under it for the slate credit line,
    and the close area drawn as a "Close" button.
*/
std::vector<StandInShape> drawnDetailsBackground()
{
    // Coordinates count from the pane's origin and repeat the offsets used in the constructor; a
    // control moved there needs its shape moved here.
    const CColor edge{100, 110, 132, 255};
    const CColor light{235, 238, 245, 255};
    std::vector<StandInShape> shapes;
    shapes.push_back(StandInShape::panel(CRect(0, 0, kDrawnWidth, kDrawnHeight), {30, 33, 40, 255}, edge, 2));
    shapes.push_back(StandInShape::panel(CRect(2, 2, kDrawnWidth - 2, 48), {44, 48, 58, 255}));
    shapes.push_back(StandInShape::label(CRect(41, 11, 341, 43), "Details", light, kBoldFont14));
    // Covers the same rectangle as the invisible close area: 505 + 90 = 595 and 11 + 32 = 43.
    shapes.push_back(StandInShape::button(CRect(505, 11, 595, 43), {64, 70, 84, 255}, {140, 150, 170, 255},
                                          "Close", light, kBoldFont12));
    // One pixel larger on each side than the picture canvas (41, 54 to 341, 354), so the edge
    // stays visible around the picture.
    shapes.push_back(StandInShape::panel(CRect(40, 53, 342, 355), {18, 20, 25, 255}, edge));
    shapes.push_back(StandInShape::panel(CRect(40, 360, 378, 384), {214, 214, 221, 255}));
    shapes.push_back(StandInShape::panel(CRect(380, 95, 852, 385), {22, 25, 31, 255}, {60, 66, 80, 255}));
    return shapes;
}

/**
    The image of one of the pane's on/off buttons, from the archive, else drawn: a labelled button,
    dimmed when off (the web button without a web site), lit when on. The caller forgets it.
*/
CBitmap* detailsButtonImage(int id, int width, int height, const char* text)
{
    if (CBitmap* image = getArchiveImage(id))
    {
        // The archive lends its image, while a drawn one comes with a reference of its own. Taking
        // one here lets the caller call forget exactly once in either case.
        image->remember();
        return image;
    }
    const CRect box(0, 0, width, height);
    const CFontDesc font("ArialMT", 11, kBoldFace);
    return drawStandInStrip(
        width, height,
        {{StandInShape::button(box, {40, 44, 53, 255}, {70, 73, 86, 255}, text, {110, 116, 130, 255}, font)},
         {StandInShape::button(box, {64, 70, 84, 255}, {94, 182, 255, 255}, text, {232, 236, 244, 255}, font)}});
}

/** The pane's size: its image's, else the drawn background's. */
int paneWidth()
{
    // A free function because the constructor needs the size for its base class, before any member
    // exists.
    const CBitmap* image = getArchiveImage(kDetailsBackground);
    return image != nullptr ? static_cast<int>(image->getWidth()) : kDrawnWidth;
}

int paneHeight()
{
    const CBitmap* image = getArchiveImage(kDetailsBackground);
    return image != nullptr ? static_cast<int>(image->getHeight()) : kDrawnHeight;
}

// Guards the launcher that webLauncher returns; hold it whenever that reference is read or
// assigned.
std::mutex launcherLock;
ProgramLauncher& webLauncher()
{
    static ProgramLauncher launcher;
    return launcher;
}

/** Starts argv with posix_spawnp (no shell) and reaps the child in the background. */
bool spawnProgram(const std::vector<std::string>& args)
{
    // Without this check argv[0] would be the closing null pointer, which is no program name.
    if (args.empty()) return false;
    std::vector<char*> argv;
    // The pointers borrow the strings in args, which outlive the spawn call. The cast only meets
    // the signature of posix_spawnp.
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawnp searches PATH and returns an error number directly, so anything but 0 means
    // that no child was started.
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
    // An ended child stays a zombie until it is waited for, and waitpid blocks, hence the thread.
    // The exit status is dropped, so true means started, not succeeded.
    std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
    return true;
}

// Turns a null text into "" for the C functions and std::string, which do not accept null. The
// pointer belongs to the XjString and is valid only while that lives unchanged.
const char* textOf(const XjString& text)
{
    return text.getText() != nullptr ? text.getText() : "";
}
} // namespace

//==============================================================================
bool formatSizeText(const AttributeValueGroup& attributes, XjString& out)
{
    XjString value;
    if (attributes.getFirstValue("size", value) < 0 || value.getLength() == 0) return false;
    const float bytes = std::strtof(textOf(value), nullptr);
    // Written as a negation so that NaN is refused along with zero, negative numbers and text that
    // does not begin with a number.
    if (!(bytes > 0.0f)) return false;
    const float k = bytes / 1024.0f;
    const float m = k / 1024.0f;
    char text[64];
    // 524288 bytes give "512kb" and 1572864 give "1.5mb". From ten megabytes on the cast cuts the
    // fraction off, so 13000000 bytes (12.4) give 12.
    if (m < 1.0f)
        std::snprintf(text, sizeof(text), "%.0fkb", static_cast<double>(k));
    else if (m >= 10.0f)
        std::snprintf(text, sizeof(text), "%smb", formatThousands(static_cast<uint64_t>(m)));
    else
        std::snprintf(text, sizeof(text), "%.1fmb", static_cast<double>(m));
    out = text;
    return true;
}

bool isWebSiteUrl(const char* url)
{
    if (url == nullptr) return false;
    const std::string text(url);
    size_t start = 0;
    if (strncasecmp(url, "http://", 7) == 0)
        start = 7;
    else if (strncasecmp(url, "https://", 8) == 0)
        start = 8;
    else
        return false;
    // The unsigned type matters: as signed chars, the bytes of UTF-8 letters would be negative and
    // be refused as control characters.
    for (unsigned char c : text)
        if (c <= 0x20 || c == 0x7f) return false;
    // The host runs from the end of the scheme to the first slash, question mark or hash, or to
    // the end of the text. A further slash directly after the scheme therefore leaves it empty.
    const size_t hostEnd = text.find_first_of("/?#", start);
    const std::string host =
        text.substr(start, hostEnd == std::string::npos ? std::string::npos : hostEnd - start);
    return !host.empty() && host.front() != '@' && host.front() != ':';
}

void setWebSiteLauncher(ProgramLauncher launcher)
{
    std::lock_guard<std::mutex> guard(launcherLock);
    webLauncher() = std::move(launcher);
}

bool openWebSiteUrl(const char* url)
{
    // Checked before any launcher sees the text. As it must begin with the scheme, xdg-open cannot
    // take it for an option.
    if (!isWebSiteUrl(url)) return false;
    const std::vector<std::string> argv = {"xdg-open", url};
    ProgramLauncher launcher;
    {
        // The launcher is copied under the lock and called after its release, so a slow launcher
        // blocks nobody and one that calls setWebSiteLauncher does not deadlock.
        std::lock_guard<std::mutex> guard(launcherLock);
        launcher = webLauncher();
    }
    return launcher ? launcher(argv) : spawnProgram(argv);
}

//==============================================================================
BrowserDetailsPane::BrowserDetailsPane(int x, int y, GOControlListener* parent, const char* dataFolderIn,
                                       const char* defaultPicture, CBitmap* logo, bool emptyWhenNone)
    : GOPopupPane(getArchiveImage(kDetailsBackground), parent, x, y, paneWidth(), paneHeight(), 0, -1),
      dataFolder(dataFolderIn != nullptr ? dataFolderIn : ""), emptyPictureWhenNone(emptyWhenNone)
{
    CBitmap* background = getArchiveImage(kDetailsBackground);
    setBackground(background, x, y);
    if (background == nullptr)
    {
        // Without the image a drawn background covers what lies under the pane.
        drawnBackground = new StandInPicture(CRect(x, y, x + kDrawnWidth, y + kDrawnHeight),
                                             drawnDetailsBackground(), true);
        // It spans the whole pane, so it is added ahead of the other controls.
        addControlAndRegister(drawnBackground);
    }
    // Without a logo logoCanvas stays null, which the destructor allows for.
    if (logo != nullptr)
    {
        logoCanvas = new GOCanvas(x + 350, y + 17, logo, nullptr, -1);
        addControlAndRegister(logoCanvas);
    }
    // getOrigin derives the pane's position from this control, so its offset must remain kCloseX,
    // kCloseY.
    closeArea = new GOKickButtonInvisible(x + kCloseX, y + kCloseY, this, 90, 32);
    addControlAndRegister(closeArea);

    picture = new GOCanvasWithBitmapFromDiskFile(CRect(x + 41, y + 54, x + 341, y + 354), true, false, false,
                                                 defaultPicture, nullptr, this, nullptr, nullptr, false);
    addControlAndRegister(picture);

    nameDisplay = new GOTextDisplay(x + 369, y + 53, 477, 40, this, -1, 1, 0.0);
    nameDisplay->setBackColor(kDetailsClear);
    nameDisplay->setTransparency(true);
    nameDisplay->setFont(kBoldFont12);
    nameDisplay->setHoriAlign(kCenterText);
    addControlAndRegister(nameDisplay);

    // Without the image the list is transparent over the drawn background. The text lies within the list's
    // frame, its scroll bar right of it.
    detailsList = new GOListControl(x + 391, y + 95, this, -1, background, 419, 288, 14,
                                    0, 0, GOListControl::kParagraph, false, true);
    detailsList->setHoriAlign(kCenterText);
    // The list is a pane, not a plain control, so the destructor takes it out with removePane,
    // apart from the others.
    addPane(detailsList);

    webButton = makeDetailsButton(x + 488, y + 392, kWebImage, 100, 24, "Web Site");
    legalButton = makeDetailsButton(x + 605, y + 392, kLegalImage, 100, 24, "Legal Info");
    legalButton->setValue(1.0f);
    pictureButton = makeDetailsButton(x + 40, y + 365, kPictureImage, 46, 18, "Picture");
    pictureButton->setValue(1.0f);

    creditDisplay = new GOTextDisplay(x + 91, y + 364, 330, 16, this, -1, 1, 0.0);
    creditDisplay->setBackColor(kDetailsClear);
    creditDisplay->setTransparency(true);
    creditDisplay->setHoriAlign(kLeftText);
    creditDisplay->setFontColor(kDetailsSlate);
    creditDisplay->setFont(CFontDesc("ArialMT", 11));
    addControlAndRegister(creditDisplay);
}

BrowserDetailsPane::~BrowserDetailsPane()
{
    // Each child is detached before it is deleted, so that the base class, destroyed afterwards,
    // is not left with pointers to freed children.
    removePane(detailsList, true);
    delete detailsList;
    for (CControl* control :
         {static_cast<CControl*>(drawnBackground), static_cast<CControl*>(logoCanvas),
          static_cast<CControl*>(closeArea), static_cast<CControl*>(picture),
          static_cast<CControl*>(nameDisplay), static_cast<CControl*>(webButton),
          static_cast<CControl*>(legalButton), static_cast<CControl*>(pictureButton),
          static_cast<CControl*>(creditDisplay)})
    {
        // The drawn background and the logo are optional and may be null.
        if (control == nullptr) continue;
        removeControl(control, true);
        delete control;
    }
}

GOOnOffButton* BrowserDetailsPane::makeDetailsButton(int x, int y, int imageId, int width, int height,
                                                     const char* text)
{
    CBitmap* image = detailsButtonImage(imageId, width, height, text);
    auto* button = new GOOnOffButton(x, y, this, -1, image, false);
    // Gives back the reference that detailsButtonImage handed over, now that the button has been
    // built with the image.
    if (image != nullptr) image->forget();
    addControlAndRegister(button);
    return button;
}

CPoint BrowserDetailsPane::getOrigin() const
{
    // Built at (100, 50), the close area sits at (605, 61); taking off (505, 11) gives (100, 50)
    // again, also after the pane has moved.
    return closeArea->getViewSize().getTopLeft() - CPoint(kCloseX, kCloseY);
}

void BrowserDetailsPane::resetPicture()
{
    if (emptyPictureWhenNone)
        picture->showEmptyImage();
    else
        picture->loadImageFile(nullptr);
}

void BrowserDetailsPane::setButtons()
{
    // The value only selects the lit or dimmed image here. Setting it again after a click undoes
    // whatever the click did to it.
    pictureButton->setValue(1.0f);
    if (legalButton != nullptr) legalButton->setValue(1.0f);
    if (webButton != nullptr)
    {
        webButton->setValue(webSite ? 1.0f : 0.0f);
        webButton->setMouseEnabled(webSite);
    }
}

void BrowserDetailsPane::showEntry(const SimpleEntryDescriptor* shown, SimpleProjectObjectIndex* indexIn)
{
    // Everything of the previous entry is dropped first, so the early returns below leave
    // "(empty)" instead of a mix of two entries.
    index = nullptr;
    nameDisplay->setText("(empty)");
    detailsList->removeAllEntry();
    creditDisplay->setText("");
    entry.clear();
    webSite = false;
    pictureButton->setVisible(false);
    for (GOOnOffButton* button : {webButton, legalButton})
        if (button != nullptr) button->setVisible(true);
    if (indexIn == nullptr || shown == nullptr)
    {
        resetPicture();
        return;
    }
    index = indexIn;
    entry = *shown;
    XjStringList unused;
    // The lookup works on a copy, which replaces the entry only on success. The category values
    // themselves are not used; the call is made for the descriptor it completes.
    SimpleEntryDescriptor lookedUp(entry);
    if (index->getEntryAttributeValues(lookedUp, "Category", unused))
    {
        entry = lookedUp;
    }
    else if (entry.name.getLength() == 0 || entry.library.getLength() == 0 ||
             entry.folderPath.getLength() == 0)
    {
        // An entry the index does not know is given up only if its name, library or folder is
        // missing. With all three it is shown with the attributes it brought along.
        resetPicture();
        return;
    }

    nameDisplay->setText(entry.name.getLength() > 0 ? textOf(entry.name) : "(empty)");

    XjString description;
    entry.attributes.formatValues("description", nullptr, description, false, 2, false);
    detailsList->setParagraphText(textOf(description), nullptr, true);

    // The leading blank lines set the attributes apart from the description above them.
    XjString details("\n \n");
    static const char* const kLeading[] = {"AUTHOR", "LIBRARY", "SPECS", "CATEGORY", "SUBCATEGORY"};
    for (const char* name : kLeading)
        entry.attributes.formatValues(name, name, details, true, 1, false);
    XjStringList names;
    entry.attributes.getNames(names);
    XjStringList done;
    // The remaining attributes follow in the order of getNames, one line per name regardless of
    // case. With "Tempo", "Author", "tempo" and "keywords", only TEMPO is added here: the author
    // is among the leading ones, the second spelling is a repeat and the keywords come last.
    for (int i = 0; i < names.count; ++i)
    {
        const char* name = textOf(*names.at(i));
        const bool leading = std::any_of(std::begin(kLeading), std::end(kLeading),
                                         [name](const char* l) { return strcasecmp(l, name) == 0; });
        if (leading || strcasecmp(name, "keywords") == 0 || strcasecmp(name, "description") == 0 ||
            AttributeValueGroup::isHiddenAttributeName(name, false))
            continue;
        bool seen = false;
        for (int d = 0; d < done.count && !seen; ++d)
            seen = strcasecmp(textOf(*done.at(d)), name) == 0;
        if (seen) continue;
        done.add(name);
        std::string label(name);
        // toupper is undefined for negative values, hence the cast to unsigned char.
        for (char& c : label)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        entry.attributes.formatValues(name, label.c_str(), details, true, 1, false);
    }
    entry.attributes.formatValues("keywords", "KEYWORDS", details, true, 1, false);
    detailsList->setParagraphText(textOf(details), nullptr, false);
    detailsList->setCurrentIndex(-1, 1);

    // The entry's own picture when the index knows it, else the default picture near its folder.
    if (entry.name.getLength() > 0)
        picture->showEntryImage(entry, index);
    else
        resetPicture();
    // The credit belongs to the image just shown, so it can only be read after the picture has
    // been set.
    const XjString credit = picture->getByLine();
    if (credit.getLength() > 0)
    {
        XjString line("Image courtesy of ");
        line.append(textOf(credit));
        creditDisplay->setText(line);
    }
    pictureButton->setVisible(picture->hasImageSet() && picture->getImagePath().getLength() > 0);
    XjString url;
    // The presence of the attribute is enough to light the button; whether the address is usable
    // is decided when it is clicked.
    webSite = entry.attributes.getFirstValue("url", url) >= 0;
    setButtons();
}

void BrowserDetailsPane::openWebSite()
{
    // Asks the index again instead of reading the shown attributes, so an entry unknown to the
    // index ends in the notice even if it carries a url.
    SimpleEntryDescriptor lookedUp(entry);
    XjStringList urls;
    const bool found = index != nullptr && index->getEntryAttributeValues(lookedUp, "url", urls);
    XjString url;
    if (found) lookedUp.attributes.formatValues("url", nullptr, url, false, 2, false);
    // A missing address, a refused one and a launcher that did not start all give the same notice.
    if (url.getLength() == 0 || !openWebSiteUrl(textOf(url)))
        NotificationAlert(nullptr).alert("Notice", "No web site available");
}

void BrowserDetailsPane::valueChanged(CDrawContext* context, CControl* control)
{
    // Runs before the click is handled, so the images are right again whichever branch follows.
    setButtons();
    if (control != nullptr)
    {
        if (control == closeArea)
        {
            setShown(false, nullptr);
        }
        else if (control == legalButton)
        {
            // A copy, because append would otherwise lengthen dataFolder with every click.
            XjString page(dataFolder);
            page.append("/Documentation/Soundsource Legal Info/index.html");
            openFileUrl(textOf(page));
        }
        else if (control == webButton)
        {
            openWebSite();
        }
        else if (control == pictureButton && picture->getImagePath().getLength() > 0)
        {
            openFileUrl(textOf(picture->getImagePath()));
        }
    }
    GOPopupPane::valueChanged(context, control);
}

std::string BrowserDetailsPane::getDetailsText() const
{
    // Reads the lines back from the list itself. The line feed goes before every line but the
    // first, so the text has none at its end and is empty for an empty list.
    std::string text;
    GOTextList* list = detailsList->getList();
    char line[1024];
    for (int i = 0; i < list->getLineCount(); ++i)
    {
        list->getLineText(i, line, sizeof(line));
        if (i > 0) text += "\n";
        text += line;
    }
    return text;
}
