// The sound browser pane in a window-less frame: typing a search, the sort menu,
// clicking rows, the details and notes panes, the settings mirror, the tabs and
// the compact layout, and loading through the engine's loader slot.

#include "BrowserTestSupport.h"

#include "content/index/ObjectLoader.h"
#include "gui/browser/BrowserDetailsPane.h"
#include "gui/browser/BrowserSettingsPane.h"
#include "gui/browser/NotesVsTagsPane.h"
#include "gui/browser/SimpleBrowserPane.h"
#include "gui/toolkit/frame/DialogService.h"
#include "gui/toolkit/images/GOCanvasWithBitmapFromDiskFile.h"
#include "gui/toolkit/controls/GOKickButton.h"
#include "gui/toolkit/controls/GOListControl.h"
#include "gui/toolkit/controls/GOOnOffButton.h"
#include "gui/toolkit/controls/GORadioButtons.h"
#include "gui/toolkit/text/GOTextDisplay.h"
#include "gui/toolkit/text/GOTextEdit.h"
#include "gui/toolkit/text/GOTextList.h"
#include "gui/toolkit/core/GuiBitmapCache.h"
#include "gui/toolkit/core/GOCanvas.h"
#include "gui/toolkit/menus/tests/MenuClickPresenter.h"
#include "gui/toolkit/tests/WidgetTestHelpers.h"
#include "foundation/ChoiceValues.h"
#include "foundation/PreferencesStore.h"
#include "foundation/WellKnownFolders.h"
#include "foundation/XjString.h"
#include "platform/gui/CFrame.h"

#include <fstream>
#include <set>
#include <filesystem>
#include <iterator>
#include <map>

using namespace browsertest;

namespace
{
/** The owner of the browsers as the tests see it: records what a load tells it. */
struct RecordingOwner : SiblingSimpleBrowserListener
{
    // Goes into the same list as the loads, so that a test can check which of the two came first.
    void setThinningEnabled(bool on) override { events.push_back(on ? "thinning on" : "thinning off"); }
    // Answered from a plain flag that a test may flip between two key presses.
    bool allowsCompactKeys() override { return compactKeys; }
    std::vector<std::string> events;
    bool compactKeys = false;
};

/** A patch browser that records the entries it loads and the ratings it is given. */
class RecordingBrowser : public SimpleBrowserPane
{
public:
    RecordingBrowser(GOControlListener* parent, const SimpleBrowserOptions& options, RecordingOwner& ownerIn)
        : SimpleBrowserPane(parent, options), recordingOwner(ownerIn)
    {
    }
    // Stands in for real loading: row -1 asks for the name of the selected row, which is noted in
    // both lists. The owner's list gives the order among its other events, loaded gives the names
    // alone.
    void loadSelection(CDrawContext*, int) override
    {
        XjString name;
        getRowName(-1, name);
        recordingOwner.events.push_back(std::string("load ") + name.getText());
        loaded.emplace_back(name.getText());
    }
    void setRating(int row, int rating) override { ratings.emplace_back(row, rating); }
    RecordingOwner& recordingOwner;
    Names loaded;
    std::vector<std::pair<int, int>> ratings;
};

// Typed letters come as character with no virtual key; Return and the arrows come as virt with
// character 0.
VstKeyCode key(int32_t character, uint8_t virt = VKEY_NONE)
{
    VstKeyCode k;
    k.character = character;
    k.virt = virt;
    return k;
}

/** The sound browser at (0, 0) in a 1200 x 700 frame over the fixture's index, with one sized entry added. */
class SoundBrowser : public PatchIndexFixture
{
protected:
    void SetUp() override
    {
        // The base fixture comes first because root, userFolder and index are used right below.
        PatchIndexFixture::SetUp();
        // The magnification is a static setting of CFrame, so a value left by an earlier test is
        // replaced before the frame is made.
        CFrame::setMagnification(1.0);
        // Only the path is set here. The file does not exist until a test writes it.
        defaultPicture = (root / "Defaults" / "default_picture.jpg").string();
        SimpleEntryDescriptor sized;
        sized.name = "Glass Pad";
        sized.library = "My Sounds";
        sized.folderPath = (userFolder / "Pad").c_str();
        // The size is 3 x 1024 x 1024 bytes, which the size display shows as 3.0mb. Keywords is
        // given twice to make one attribute with two values.
        sized.attributes.fromText(
            "Type=Synth;Mood=Airy;Genre=Ambient;size=3145728;Keywords=glass;Keywords=shimmer;"
            "Description=A pad of glass harmonics.;url=https://example.org/glass;",
            true);
        ASSERT_TRUE(index->addEntry(sized));
        frame = std::make_unique<CFrame>(CRect(0, 0, 1200, 700), nullptr);
        SimpleBrowserOptions options;
        options.index = index.get();
        options.defaultPicture = defaultPicture.c_str();
        options.owner = &owner;
        options.weighter = &weighter;
        browser = new RecordingBrowser(&parent, options, owner);
        frame->addView(browser);
        // The query runs on its own, so the wait is needed before the rows can be read. Each test
        // therefore starts with a complete, unfiltered list.
        browser->runQuery(0, true);
        ASSERT_TRUE(browser->waitForQuery(10000));
    }
    void TearDown() override
    {
        // The browser leaves the frame undeleted and is deleted by the test, then the frame goes,
        // and the base fixture comes last because the browser was given a bare pointer to its
        // index.
        frame->removeView(browser, false);
        delete browser;
        frame.reset();
        PatchIndexFixture::TearDown();
    }
    Names rows() const { return lineTexts(*browser->getList()->getList()); }
    // Searches the way a user does: a click into the field, one key press per character, then
    // Return. What was typed before is replaced, so tests may search for "bass" and then "pad".
    // The text has to be plain ASCII, as each char is sent as a key of its own.
    void typeSearch(const char* text)
    {
        const CRect field = browser->getSearchField()->getViewSize();
        frame->injectMouseDown(field.getCenter(), kLButton);
        frame->injectMouseUp(field.getCenter(), kLButton);
        for (const char* c = text; *c != 0; ++c)
            frame->injectKeyDown(key(*c));
        frame->injectKeyDown(key(0, VKEY_RETURN));
        // A failed assertion in this helper leaves only the helper; the calling test goes on.
        ASSERT_TRUE(browser->waitForQuery(10000));
    }
    /** Chooses entry of the sort menu by clicking it. */
    void chooseSort(int entry)
    {
        // Created before the press because the menu is answered while the click is handled.
        // Entries count from 0 in the order of the sort menu.
        widgettest::MenuClickPresenter presenter({entry});
        const CPoint at = browser->getSortMenu()->getViewSize().getCenter();
        frame->injectMouseDown(at, kLButton);
        frame->injectMouseUp(at, kLButton);
        ASSERT_TRUE(browser->waitForQuery(10000));
    }
    void clickRow(int row, CButtonState buttons = kLButton)
    {
        widgettest::renderInPlace(*browser); // the list learns where its mark column starts when drawn
        GOTextList* list = browser->getList()->getList();
        const CRect& box = list->getViewSize();
        const CPoint at(box.left + 40, box.top + row * list->getLineHeight() + list->getLineHeight() / 2 + 1);
        frame->injectMouseDown(at, buttons);
        frame->injectMouseUp(at, buttons);
    }
    // Collects the places of the browser's direct controls and of the lists inside the four value
    // columns and the result list, which are not reached by the first loop. The keys are the views
    // themselves, so two maps can be compared only while the same browser lives.
    std::map<const CView*, CRect> rectsOfAllViews() const
    {
        std::map<const CView*, CRect> rects;
        for (int i = 0; i < browser->getNumControls(); ++i)
            rects[browser->control(i)] = browser->control(i)->getViewSize();
        for (int c = 1; c <= 4; ++c)
            rects[browser->getValueList(c)->getList()] = browser->getValueList(c)->getList()->getViewSize();
        rects[browser->getList()->getList()] = browser->getList()->getList()->getViewSize();
        return rects;
    }

    std::string defaultPicture;
    widgettest::WidgetListener parent;
    // A member of the fixture, since the browser is given its address and calls it until TearDown
    // deletes the browser.
    RecordingOwner owner;
    StandardSoundMatchWeighter weighter;
    std::unique_ptr<CFrame> frame;
    // Several tests delete this browser and put another in its place; TearDown removes and deletes
    // whichever one is current.
    RecordingBrowser* browser = nullptr;
};
} // namespace

TEST_F(SoundBrowser, TypingASearchListsTheMatchesAndTheSortMenuReordersThem)
{
    // A fixed order comes first, so that the names can be compared as a list and not only as a
    // set.
    chooseSort(3); // "A-Z"
    EXPECT_EQ(browser->getSortMode(), kSortAToZ);
    typeSearch("bass");
    EXPECT_EQ(rows(), (Names{"Deep Bass", "Round Bass"}));
    EXPECT_EQ(browser->getSearchText(), "bass");

    chooseSort(4); // "Z-A"
    EXPECT_EQ(browser->getSortMode(), kSortZToA);
    EXPECT_EQ(rows(), (Names{"Round Bass", "Deep Bass"}));

    typeSearch("pad");
    chooseSort(1); // "Ratings": best first, the rating as the row's stars
    ASSERT_EQ(rows().size(), 3u);
    EXPECT_EQ(rows().front(), "Soft Pad");
    // While sorted by rating the row's mark holds its stars, here the full five. On the sound
    // match tab the same mark holds the match meter, up to 20.
    EXPECT_EQ(browser->getList()->getList()->getLineMark(0), 5);

    // The shuffle is a sort of its own; the indicator shows it.
    browser->getShuffleButton()->setValue(1.0f);
    // Setting the value does not tell the browser, so its listener method is called by hand as a
    // press would do.
    browser->valueChanged(nullptr, browser->getShuffleButton());
    ASSERT_TRUE(browser->waitForQuery(10000));
    EXPECT_EQ(browser->getSortMode(), kSortRandom);
    // Value 0 is the shuffled state, which goes with the upper frame of the indicator's image
    // strip.
    EXPECT_EQ(browser->getSortIndicator()->getValue(), 0.0f);
    EXPECT_EQ(rows().size(), 3u);
}

namespace
{
/** The sound browser drawn with the editor's own images. */
class SoundBrowserWithArt : public SoundBrowser
{
protected:
    void SetUp() override
    {
        // A store that has missed an image once is emptied first.
        savedImages = GuiBitmapCache::instance().getLoader().getArchivePath();
        GuiBitmapCache::instance().clear();
        // The archive has to be set before the browser is built in SoundBrowser::SetUp, because
        // the controls fetch their images from this cache.
        GuiBitmapCache::instance().getLoader().setArchivePath(NIMBRA_EDITOR_IMAGES_ARCHIVE);
        SoundBrowser::SetUp();
    }
    void TearDown() override
    {
        // Undone in reverse: the browser goes while its images are still cached, then the cache is
        // emptied and the old archive path returns, so that later tests do not find these images.
        SoundBrowser::TearDown();
        GuiBitmapCache::instance().clear();
        GuiBitmapCache::instance().getLoader().setArchivePath(savedImages);
    }
    std::string savedImages;
};
} // namespace

TEST_F(SoundBrowserWithArt, TheSortIndicatorShowsOneFrameTheShuffledOneWhileShuffled)
{
    // The strip holds two frames stacked: shuffled above, sorted below.
    GOCanvas* indicator = browser->getSortIndicator();
    ASSERT_NE(indicator->getBitmap(), nullptr);
    // One frame is half the strip. A strip 40 high has frames of 20, so the sorted frame starts at
    // offset 20 and the shuffled one at 0.
    const CCoord frame = indicator->getBitmap()->getHeight() / 2;
    ASSERT_GT(frame, 0);
    // The height shows that a single frame is visible, the offset shows which of the two it is.
    const auto shown = [&] { return std::make_pair(indicator->getViewSize().getHeight(), indicator->getSourceOffset().y); };
    EXPECT_EQ(shown(), std::make_pair(frame, frame)) << "sorted by the menu's first order";

    browser->getShuffleButton()->setValue(1.0f);
    browser->valueChanged(nullptr, browser->getShuffleButton());
    ASSERT_TRUE(browser->waitForQuery(10000));
    // The cast makes both members of the pair CCoord, so that it has the same type as the pair
    // from shown.
    EXPECT_EQ(shown(), std::make_pair(frame, CCoord(0))) << "shuffled";

    chooseSort(3); // "A-Z"
    EXPECT_EQ(shown(), std::make_pair(frame, frame)) << "sorted again";
}

TEST_F(SoundBrowser, ClickingARowLoadsItAndShowsItsNameSizeNotesTagsAndDetails)
{
    chooseSort(3);
    typeSearch("glass");
    // One single match, so that row 0 is sure to be Glass Pad.
    ASSERT_EQ(rows(), Names{"Glass Pad"});
    clickRow(0);
    EXPECT_EQ(browser->loaded, Names{"Glass Pad"});
    EXPECT_EQ(owner.events, (std::vector<std::string>{"thinning off", "load Glass Pad"}))
        << "the owner hears of thinning before the load starts";
    EXPECT_STREQ(browser->getEntryNameDisplay()->getTextPointer(), "Glass Pad");
    // 3145728 bytes divided by 1048576 give 3, written with one decimal place because it is below
    // ten.
    EXPECT_STREQ(browser->getSizeDisplay()->getTextPointer(), "3.0mb");

    NotesVsTagsPane* notes = browser->getNotesPane();
    XjString line;
    ASSERT_GT(notes->getNotesList()->getEntryCount(), 0);
    ASSERT_TRUE(notes->getNotesList()->getEntryText(0, line, true));
    EXPECT_NE(std::string(line.getText()).find("glass harmonics"), std::string::npos);
    ASSERT_GT(notes->getTagsText()->getLineCount(), 0);
    char tags[256];
    notes->getTagsText()->getLineText(0, tags, sizeof(tags));
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // text begins with "TAGS: ".
    EXPECT_EQ(std::string(tags).rfind("TAGS: ", 0), 0u) << tags;

    const std::string details = browser->getDetailsPane()->getDetailsText();
    EXPECT_STREQ(browser->getDetailsPane()->getNameDisplay()->getTextPointer(), "Glass Pad");
    EXPECT_NE(details.find("LIBRARY: My Sounds"), std::string::npos) << details;
    EXPECT_NE(details.find("MOOD: Airy"), std::string::npos) << details;
    // Both values of the doubled attribute are joined in one line, in the order in which they were
    // given.
    const size_t keywords = details.find("KEYWORDS: glass, shimmer");
    ASSERT_NE(keywords, std::string::npos) << details;
    EXPECT_GT(keywords, details.find("MOOD")) << "keywords come last";
    EXPECT_EQ(details.find("URL"), std::string::npos) << "hidden attributes stay out";
    EXPECT_TRUE(browser->getDetailsPane()->hasWebSite());
}

TEST_F(SoundBrowser, TheDetailsShowTheChosenEntrysPictureElseTheFallbackPicture)
{
    namespace fs = std::filesystem;
    // The pictures are written before any entry is shown, as the pane looks for its file when it
    // shows one.
    fs::create_directories(root / "Defaults");
    // Each picture is one flat colour, so the pixel at its centre is enough to tell which file was
    // loaded.
    const auto jpeg = [](const fs::path& path, uint8_t r, uint8_t g, uint8_t b)
    {
        ASSERT_TRUE(widgettest::writeJpegWithCjpeg(path.string(), 60, 60, r, g, b))
            << "cjpeg is needed (libjpeg-turbo-progs)";
    };
    jpeg(userFolder / "Pad" / "Glass Pad.jpg", 30, 200, 30);
    jpeg(userFolder / "Pad" / "default.jpg", 30, 30, 220);
    jpeg(root / "Defaults" / "Empty_300.jpg", 220, 30, 30);
    // This light grey is expected by no case. If the general default picture were taken where a
    // closer one exists, the colour would give it away.
    jpeg(defaultPicture, 240, 240, 240);

    SimpleEntryDescriptor plain;
    plain.name = "Plain Pad";
    plain.library = "My Sounds";
    plain.folderPath = (userFolder / "Pad").c_str();
    plain.attributes.fromText("Type=Synth;", true);
    ASSERT_TRUE(index->addEntry(plain));
    // Not in the index, but named, in a library and a folder: shown with its own attributes.
    SimpleEntryDescriptor empty = plain;
    // It shares the folder of the plain entry, yet gets Empty_300.jpg and not that folder's
    // default.jpg, so the name decides before the folder does.
    empty.name = "empty";

    struct Case
    {
        const char* what;
        const SimpleEntryDescriptor* shown; // null: the row "Glass Pad" is clicked
        fs::path file;
        CColor colour;
    };
    const Case cases[] = {
        {"a chosen row with a picture of its own", nullptr, userFolder / "Pad" / "Glass Pad.jpg", {30, 200, 30, 255}},
        {"an entry without one: its folder's default", &plain, userFolder / "Pad" / "default.jpg", {30, 30, 220, 255}},
        {"an unknown entry named Empty: the empty picture", &empty, root / "Defaults" / "Empty_300.jpg",
         {220, 30, 30, 255}},
    };
    BrowserDetailsPane* details = browser->getDetailsPane();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The first case goes through a search and a click and so covers the way from a row to the
        // pane; the others hand their entry straight to the pane.
        if (c.shown == nullptr)
        {
            typeSearch("glass");
            clickRow(0);
        }
        else
        {
            details->showEntry(c.shown, index.get());
        }
        GOCanvasWithBitmapFromDiskFile* picture = details->getPicture();
        EXPECT_EQ(std::string(picture->getImagePath().getText()), c.file.string());
        // The path alone proves little, since it could be set for a file that failed to load;
        // rendering needs the image itself.
        ASSERT_TRUE(picture->isLoaded());
        EXPECT_TRUE(details->getPictureButton()->isVisible());
        const auto image = widgettest::renderInPlace(*picture);
        const CPoint centre = picture->getViewSize().getCenter();
        // JPEG is lossy, so the colour is compared with a tolerance of 12 and not exactly.
        EXPECT_TRUE(widgettest::near(widgettest::pixelAt(*image, centre.x, centre.y), c.colour, 12))
            << describe(widgettest::pixelAt(*image, centre.x, centre.y));
    }
}

TEST_F(SoundBrowser, TheDetailsWebButtonStartsXdgOpenOnlyForWebAddresses)
{
    std::vector<std::vector<std::string>> started;
    // The launcher is shared by the whole program. This one keeps the arguments and answers true,
    // as if the program had started, so no browser opens during the test.
    setWebSiteLauncher(
        [&started](const std::vector<std::string>& argv)
        {
            started.push_back(argv);
            return true;
        });
    NoticeRecorder notices;
    typeSearch("glass");
    clickRow(0);
    BrowserDetailsPane* details = browser->getDetailsPane();
    details->openWebSite(); // what the web button runs
    ASSERT_EQ(started.size(), 1u);
    // The address is an argument of its own beside the program's name, not part of one command
    // line.
    EXPECT_EQ(started[0], (std::vector<std::string>{"xdg-open", "https://example.org/glass"}));

    // An entry whose address is not a web address: nothing starts, the notice tells.
    SimpleEntryDescriptor odd;
    odd.name = "Odd";
    odd.library = "My Sounds";
    odd.folderPath = (userFolder / "Pad").c_str();
    odd.attributes.fromText("Type=Synth;url=file:///etc/passwd;", true);
    ASSERT_TRUE(index->addEntry(odd));
    details->showEntry(&odd, index.get());
    details->openWebSite();
    // The count is still the one of the first entry: the address was refused before the launcher
    // was reached.
    EXPECT_EQ(started.size(), 1u);
    EXPECT_EQ(notices.shown, (std::vector<std::string>{"Notice|No web site available"}));
    // The launcher holds a reference to started, which ends with this test, so it has to be taken
    // out here.
    setWebSiteLauncher(nullptr);
}

TEST_F(SoundBrowser, TheDetailsWebLegalAndPictureButtonsAreDrawnAndEachPressOpensWhatItNames)
{
    namespace fs = std::filesystem;
    const fs::path jpeg = userFolder / "Pad" / "Glass Pad.jpg";
    // Written before the row is clicked, so that the details find the entry's own picture and the
    // picture button has a file to open.
    ASSERT_TRUE(widgettest::writeJpegWithCjpeg(jpeg.string(), 60, 60, 30, 200, 30))
        << "cjpeg is needed (libjpeg-turbo-progs)";
    std::vector<std::vector<std::string>> started;
    setWebSiteLauncher(
        [&started](const std::vector<std::string>& argv)
        {
            started.push_back(argv);
            return true;
        });
    // The file pages go through a redirect page that is written before the system's opener starts; with
    // no program on the path, nothing starts and the page tells what would have opened.
    const std::string savedPath = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    // This changes the whole process, hence the saved value that is put back at the end. The web
    // button is not affected, because its launcher is replaced above.
    setenv("PATH", (root / "no-programs").c_str(), 1);
    XjString redirectName;
    getLocalAppDataPath(redirectName, "xjurltemp.html");
    const fs::path redirect(redirectName.getText());
    // Reads the address between "Url=" and the next quote. With "Url=" at 10 and the quote at 30
    // it takes 30 - 10 - 4 = 16 characters from position 14. A page that does not exist reads as
    // empty and gives an empty address.
    const auto openedPage = [&]
    {
        std::ifstream in(redirect);
        const std::string page((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const size_t at = page.find("Url=");
        return at == std::string::npos ? std::string() : page.substr(at + 4, page.find('"', at) - at - 4);
    };
    NoticeRecorder notices;
    typeSearch("glass");
    clickRow(0);
    BrowserDetailsPane* details = browser->getDetailsPane();
    // The presses go through the frame, so the pane must be shown before its buttons can be hit.
    details->setShown(true, nullptr);
    // Press and release go to the frame at the button's centre and not to the button, so its place
    // and visibility are tested as well.
    const auto press = [&](CControl& button)
    {
        const CPoint centre = button.getViewSize().getCenter();
        frame->injectMouseDown(centre, kLButton);
        frame->injectMouseUp(centre, kLButton);
    };

    struct Case
    {
        const char* what;
        GOOnOffButton* button;
        std::string opens; // empty: the web site through its launcher
    };
    // The legal page is given only by the end of its address, as the folder in front depends on
    // the machine.
    const Case cases[] = {
        {"web site", details->getWebButton(), ""},
        {"legal information", details->getLegalButton(), "/Documentation/Soundsource Legal Info/index.html"},
        {"picture file", details->getPictureButton(), "file://" + jpeg.string()},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_NE(c.button, nullptr);
        // Drawn without their images: a size, a label on a lit button.
        EXPECT_TRUE(c.button->isVisible());
        EXPECT_GT(c.button->getViewSize().getWidth(), 30);
        EXPECT_GT(c.button->getViewSize().getHeight(), 12);
        EXPECT_FLOAT_EQ(c.button->getValue(), 1.0f);
        const auto image = widgettest::renderInPlace(*c.button);
        // Each colour is packed into one number, so the set's size is the number of different
        // colours. A plain filled box would give one; edges and lettering bring the others.
        std::set<uint32_t> colours;
        const CRect r = c.button->getViewSize();
        for (int y = int(r.top); y < int(r.bottom); ++y)
            for (int x = int(r.left); x < int(r.right); ++x)
            {
                const CColor p = image->getPixel(x, y);
                colours.insert(uint32_t(p.red) << 16 | uint32_t(p.green) << 8 | p.blue);
            }
        EXPECT_GT(colours.size(), 4u) << "a framed button with its label";

        // Without this, a press that wrote nothing would be judged by the page left from the case
        // before.
        fs::remove(redirect);
        press(*c.button);
        if (c.opens.empty())
        {
            // Compares the complete list, so a second start would fail as well as a wrong address.
            EXPECT_EQ(started, (std::vector<std::vector<std::string>>{{"xdg-open", "https://example.org/glass"}}));
        }
        else
        {
            const std::string opened = openedPage();
            EXPECT_EQ(opened.rfind("file://", 0), 0u) << opened;
            EXPECT_GE(opened.size(), c.opens.size()) << opened;
            // The size check above does not stop the test, and for a shorter address the unsigned
            // subtraction below would wrap round.
            if (opened.size() >= c.opens.size())
            {
                EXPECT_EQ(opened.substr(opened.size() - c.opens.size()), c.opens);
            }
        }
        // Released again after the press: each shows as it did.
        EXPECT_FLOAT_EQ(c.button->getValue(), 1.0f);
    }

    // An entry without a web site: the web button is dark and takes no press.
    SimpleEntryDescriptor plain;
    plain.name = "Plain Pad";
    plain.library = "My Sounds";
    plain.folderPath = (userFolder / "Pad").c_str();
    plain.attributes.fromText("Type=Synth;", true);
    ASSERT_TRUE(index->addEntry(plain));
    details->showEntry(&plain, index.get());
    GOOnOffButton& web = *details->getWebButton();
    // The same button was at 1 for Glass Pad, so its value follows the entry being shown.
    EXPECT_FLOAT_EQ(web.getValue(), 0.0f);
    press(web);
    // The one start is that of the web site case above; neither the dark button nor the file pages
    // added another.
    EXPECT_EQ(started.size(), 1u);
    EXPECT_TRUE(notices.shown.empty());
    // Put back for the tests that follow in this process, some of which run other programs.
    setenv("PATH", savedPath.c_str(), 1);
    setWebSiteLauncher(nullptr);
    fs::remove(redirect);
}

TEST(BrowserWebSite, OnlyHttpAndHttpsAddressesWithAHostAreAccepted)
{
    struct Case
    {
        const char* url;
        bool accepted;
    };
    // The refused ones cover a missing scheme, other schemes, an empty host, a blank or line break
    // inside the address, a dash in front, and empty and null text.
    const Case cases[] = {
        {"http://example.org", true},
        {"https://example.org/a/b?c=1#d", true},
        {"HTTPS://Example.org", true},
        {"example.org", false},
        {"ftp://example.org", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"https://", false},
        {"https:///path", false},
        {"https://exa mple.org", false},
        {"https://example.org/\n--help", false},
        {"-https://example.org", false},
        {"", false},
        {nullptr, false},
    };
    std::vector<std::vector<std::string>> started;
    setWebSiteLauncher(
        [&started](const std::vector<std::string>& argv)
        {
            started.push_back(argv);
            return true;
        });
    for (const Case& c : cases)
    {
        EXPECT_EQ(isWebSiteUrl(c.url), c.accepted) << (c.url != nullptr ? c.url : "null");
        // Opening must give the same verdict as the check alone, so a caller that did not check
        // first still starts nothing for a refused address.
        EXPECT_EQ(openWebSiteUrl(c.url), c.accepted) << (c.url != nullptr ? c.url : "null");
    }
    setWebSiteLauncher(nullptr);
    for (const auto& argv : started)
    {
        // Asserted because the next line reads the first element.
        ASSERT_EQ(argv.size(), 2u);
        EXPECT_EQ(argv[0], "xdg-open");
    }
    // Exactly the three accepted addresses reached the launcher, the one with capitals in its
    // scheme among them.
    EXPECT_EQ(started.size(), 3u);
}

TEST(BrowserSizeText, KilobytesBelowAMegabyteTenthsBelowTenAndThousandsAbove)
{
    struct Case
    {
        const char* attributes;
        const char* text; // null: nothing written
    };
    // Worked out with 1024: 512000 / 1024 = 500kb, 12582912 / 1048576 = 12mb, and 1073741824 /
    // 1048576 = 1024, written with a comma. Zero, negative, missing and unreadable sizes all count
    // as no size.
    const Case cases[] = {
        {"size=512000;", "500kb"},       {"size=3145728;", "3.0mb"}, {"size=12582912;", "12mb"},
        {"size=1073741824;", "1,024mb"}, {"size=0;", nullptr},       {"size=-5;", nullptr},
        {"Type=Synth;", nullptr},        {"size=junk;", nullptr},
    };
    for (const Case& c : cases)
    {
        AttributeValueGroup attributes;
        attributes.fromText(c.attributes, true);
        // The starting text shows that a false answer leaves the caller's text as it was.
        XjString out("unchanged");
        EXPECT_EQ(formatSizeText(attributes, out), c.text != nullptr) << c.attributes;
        EXPECT_STREQ(out.getText(), c.text != nullptr ? c.text : "unchanged") << c.attributes;
    }
}

TEST(BrowserSettings, TheAuditionNoteMenuNamesKeysFromCMinusOneAndStartsAtC4)
{
    widgettest::WidgetListener listener;
    // The caller owns the menu that makeNoteMenu returns.
    std::unique_ptr<GOPopupMenu> menu(makeNoteMenu(&listener, 0, 0, 5, 120, false));
    ASSERT_EQ(menu->getEntryCount(), 120);
    XjString text;
    ASSERT_TRUE(menu->getEntryText(0, text, true));
    EXPECT_STREQ(text.getText(), "C-1");
    ASSERT_TRUE(menu->getEntryText(119, text, true));
    // The entry's index is the key number: 119 = 9 x 12 + 11 is the B of octave 9 - 1 = 8, and 60
    // = 5 x 12 is the C of octave 4.
    EXPECT_STREQ(text.getText(), "B8");
    EXPECT_EQ(menu->getSelectedIndex(), 60);
    menu->getCurrentText(text);
    EXPECT_STREQ(text.getText(), "C4");
}

TEST_F(SoundBrowser, TheSettingsMirrorFollowsTheMasterParameters)
{
    // These settings are shared by all browsers of the process, so the test works on them and
    // writes the copy back at its end.
    BrowserSharedSettings saved = browserShared();
    // The master parameters are numbered from this base: an id is the base plus the setting's own
    // offset.
    browserShared().browserTagBase = 297;
    browser->setParameterValue(297 + BrowserSettingsPane::kAutoPlay, 1.0f);
    EXPECT_TRUE(browser->getAutoPlayMenu()->getItem(0)->isChecked()) << "Auto Play ticked";
    browser->setParameterValue(297 + BrowserSettingsPane::kAutoPlay, 0.0f);
    EXPECT_FALSE(browser->getAutoPlayMenu()->getItem(0)->isChecked());
    // The auto play button switches the master parameter, which reaches every browser through the engine.
    frame->removeView(browser, false);
    delete browser;
    SimpleBrowserOptions options;
    options.index = index.get();
    // This browser is built with the tag base already at 297, and its button reports under that
    // tag below.
    browser = new RecordingBrowser(&parent, options, owner);
    frame->addView(browser);
    // Drops what the listener heard so far, so that the entries read below come from the button
    // alone.
    parent.controls.clear();
    parent.values.clear();
    browser->getAutoPlayButton()->setValue(1.0f);
    browser->valueChanged(nullptr, browser->getAutoPlayButton());
    ASSERT_FALSE(parent.controls.empty());
    EXPECT_EQ(parent.controls.back()->getTag(), 297);
    // The button stands at 1 while 0 is sent, so what goes out is the new state of auto play and
    // not the button's value.
    EXPECT_EQ(parent.values.back(), 0.0f) << "auto play starts on: the button switches it off";
    EXPECT_FALSE(browser->getAutoPlayMenu()->getItem(0)->isChecked());
    browser->setParameterValue(297 + BrowserSettingsPane::kAuditionNote, intToParam(64));
    EXPECT_EQ(browserShared().auditionNote, 64);
    browser->setParameterValue(297 + BrowserSettingsPane::kAuditionLength, intToParam(2));
    // The parameter carries the number of a choice, not the seconds: choice 2 means 3 seconds.
    EXPECT_EQ(browserShared().auditionSeconds, 3);
    // Layout 2 needs a second layout button: this browser shows layout 0 while the shared mode stays 2.
    browser->setParameterValue(297 + BrowserSettingsPane::kListLayout, intToParam(2));
    EXPECT_EQ(browserShared().layoutMode, 2);
    EXPECT_EQ(browser->getInfoTabs()->getCurrentIndex(), 0);
    EXPECT_EQ(browser->getListLayoutButton()->getValue(), 0.0f);
    // Layout 1 is one this browser can show, so here the tabs and the button follow the shared
    // mode.
    browser->setParameterValue(297 + BrowserSettingsPane::kListLayout, intToParam(1));
    EXPECT_EQ(browser->getInfoTabs()->getCurrentIndex(), 1);
    EXPECT_EQ(browser->getListLayoutButton()->getValue(), 1.0f);
    browserShared() = saved;
}

TEST_F(SoundBrowser, TheSoundMatchTabListsOverAllLibrariesAndGivesTheLibraryBack)
{
    chooseSort(3);
    GOPopupMenu* libraries = browser->getValueWidget(0);
    // Selecting with false changes the menu without starting a query, which is why runQuery
    // follows.
    ASSERT_TRUE(libraries->selectEntryByText("My Sounds", false));
    browser->runQuery(0, true);
    ASSERT_TRUE(browser->waitForQuery(10000));
    // Kept to compare after the sound match tab, which turns the menu to "All" for as long as it
    // is active.
    const int mySounds = libraries->getSelectedIndex();
    EXPECT_EQ(rows(), (Names{"Deep Bass", "Glass Pad", "Warm Pad 2"}));
    clickRow(2); // "Warm Pad 2" becomes the reference
    // Only loads made on the sound match tab are to be counted below.
    browser->loaded.clear();

    browser->setActiveTab(SimpleBrowserPane::kTabSoundMatch);
    ASSERT_TRUE(browser->waitForQuery(10000));
    XjString shown;
    libraries->getCurrentText(shown);
    EXPECT_STREQ(shown.getText(), "All");
    EXPECT_STREQ(browser->getReferenceDisplay()->getTextPointer(), "Warm Pad 2");
    EXPECT_GT(rows().size(), 3u) << "matches over every library";
    // The reference is itself among the candidates and matches best, so it heads the list.
    EXPECT_EQ(rows().front(), "Warm Pad 2") << "the best match first";
    EXPECT_EQ(browser->getList()->getList()->getLineMark(0), 20) << "the best match fills the meter";

    // A later click loads the row and switches the sound-match button off; the reference stays.
    browser->getSoundMatchButton()->setValue(1.0f);
    // Row 1 and not row 0, because row 0 is the reference and clicking it could not show that the
    // reference stays.
    clickRow(1);
    EXPECT_EQ(browser->loaded.size(), 1u);
    EXPECT_EQ(browser->getSoundMatchButton()->getValue(), 0.0f);
    EXPECT_STREQ(browser->getReferenceDisplay()->getTextPointer(), "Warm Pad 2");

    browser->setActiveTab(SimpleBrowserPane::kTabAttr);
    ASSERT_TRUE(browser->waitForQuery(10000));
    // The library chosen before is selected again, though the tab had replaced it with "All".
    EXPECT_EQ(libraries->getSelectedIndex(), mySounds);
}

TEST_F(SoundBrowser, TheArrowKeysAndTheLoaderSlotStepThroughTheRowsWithWrapping)
{
    chooseSort(3);
    typeSearch("bass");
    ObjectLoaderSlot slot;
    browser->registerLoader(&slot);
    VstKeyCode down = key(0, VKEY_DOWN);
    // The answer is 1 for a key that was used and -1 for one that was not. With no row selected
    // yet, the first step down lands on the first row.
    EXPECT_EQ(browser->onKeyDown(down), 1);
    EXPECT_EQ(browser->loaded, Names{"Deep Bass"});
    EXPECT_STREQ(browser->getEntryNameDisplay()->getTextPointer(), "Deep Bass");
    ASSERT_TRUE(slot.stepAndLoad(true));
    // The search left two rows, so stepping from row 0 goes to 1 and then wraps to 0, which is why
    // "Deep Bass" is loaded twice.
    ASSERT_TRUE(slot.stepAndLoad(true)); // past the last row: the first again
    EXPECT_EQ(browser->loaded, (Names{"Deep Bass", "Round Bass", "Deep Bass"}));
    // Counts from 0 in the order shown, so 1 is the second row.
    ASSERT_TRUE(slot.loadEntryAt(1));
    EXPECT_EQ(browser->loaded.back(), "Round Bass");
    XjString name;
    ASSERT_TRUE(slot.getEntryName(0, name));
    EXPECT_STREQ(name.getText(), "Deep Bass");

    // In the compact layout the keys step only when the owner allows it.
    browser->setCompactLayout(true, nullptr);
    EXPECT_EQ(browser->onKeyDown(down), -1);
    owner.compactKeys = true;
    // The owner is asked at the key press and not when the layout changes, so the new answer
    // counts at once.
    EXPECT_EQ(browser->onKeyDown(down), 1);
    browser->setCompactLayout(false, nullptr);

    frame->removeView(browser, false);
    // The slot is still alive here, so the browser has to sign off while it is deleted; otherwise
    // the next step would call an object that is gone.
    delete browser;
    browser = new RecordingBrowser(&parent, SimpleBrowserOptions{}, owner);
    frame->addView(browser);
    EXPECT_FALSE(slot.isSet()) << "a closed browser leaves the part's slot";
    EXPECT_FALSE(slot.stepAndLoad(true));
}

TEST_F(SoundBrowser, TheCompactLayoutMovesTheControlsAndGivesEveryPlaceBack)
{
    // Taken before any change, as the reference for the last loop of this test.
    const auto before = rectsOfAllViews();
    CBitmap* background = browser->getBackground();
    // Browse mode has no Folder tab, so starting from it forces the compact layout to change the
    // tab.
    browser->setActiveTab(SimpleBrowserPane::kTabFolder);
    browser->setCompactLayout(true, nullptr);
    EXPECT_TRUE(browser->isCompact());
    EXPECT_EQ(browser->getActiveTab(), SimpleBrowserPane::kTabAttr)
        << "the Folder tab gives way to browse mode";
    EXPECT_TRUE(browser->getBrowseModeSwitch()->isVisible());
    EXPECT_TRUE(browser->getColumnSelector()->isVisible());
    EXPECT_FALSE(browser->getSettingsButton()->isVisible());
    EXPECT_FALSE(browser->getNotesPane()->isVisible());
    const CRect search = browser->getSearchField()->getViewSize();
    EXPECT_EQ(search.left, 42);
    EXPECT_EQ(search.top, 79);
    EXPECT_EQ(search.right, 232);
    // The area that takes the mouse reaches 60 further to the left than the field itself, here to
    // -18.
    EXPECT_EQ(browser->getSearchField()->getMouseableArea().left, 42 - 60);
    EXPECT_EQ(browser->getNextButton()->getViewSize().left, 103);
    EXPECT_EQ(browser->getNextButton()->getViewSize().top, 631);
    const CRect list = browser->getList()->getList()->getViewSize();
    // The corners are written as place plus size: 226 wide and 225 high at (19, 392), so the list
    // ends at (245, 617).
    EXPECT_EQ(CRect(list), CRect(19, 392, 19 + 226, 392 + 225)) << "the result list of browse mode";
    // The four column lists share one place; the selector shows one.
    for (int c = 1; c <= 4; ++c)
    {
        EXPECT_EQ(browser->getValueList(c)->getList()->getViewSize().left, 18);
        EXPECT_EQ(browser->getValueList(c)->getList()->isVisible(), c == 1) << c;
    }
    // highlightColumn counts the columns from 0 while getValueList counts them from 1, so column 2
    // shows list 3.
    browser->highlightColumn(2, true);
    EXPECT_TRUE(browser->getValueList(3)->getList()->isVisible());
    EXPECT_FALSE(browser->getValueList(1)->getList()->isVisible());
    EXPECT_EQ(browser->getTitleMenu(3)->getFontColor(), CColor(0, 0, 0, 255))
        << "the highlighted title is black";

    auto image = widgettest::renderInPlace(*browser);
    widgettest::savePicture(*image, "sound-browser-compact");

    // The second call must not store the compact places as the normal ones, or the way back would
    // lead to them.
    browser->setCompactLayout(true, nullptr); // twice the same way changes nothing
    browser->setBrowseMode(false);
    EXPECT_EQ(browser->getActiveTab(), SimpleBrowserPane::kTabSoundMatch);
    // Without the columns above it the result list starts at 255 instead of 392 and is 365 high,
    // so it ends at 620, about where it ended before.
    EXPECT_EQ(browser->getList()->getList()->getViewSize(), CRect(19, 255, 19 + 226, 255 + 365));
    browser->setCompactLayout(false, nullptr);
    EXPECT_FALSE(browser->isCompact());
    EXPECT_EQ(browser->getBackground(), background);
    EXPECT_EQ(browser->getActiveTab(), SimpleBrowserPane::kTabSoundMatch)
        << "the tab stays as compact left it";
    // Compact left the sound match tab active. Tab and list layout are set first, so that only
    // places the compact layout failed to give back can differ from the first map.
    browser->setActiveTab(SimpleBrowserPane::kTabAttr);
    browser->setListLayout(1);
    const auto after = rectsOfAllViews();
    for (const auto& [view, rect] : before)
        EXPECT_EQ(after.at(view), rect) << "a view moved by the compact layout did not come back";
}

TEST_F(SoundBrowser, RendersTheListWithTheSelectedRow)
{
    chooseSort(3);
    clickRow(1);
    auto image = widgettest::renderInPlace(*browser);
    ASSERT_NE(image, nullptr);
    widgettest::savePicture(*image, "sound-browser");
    const CRect list = browser->getList()->getList()->getViewSize();
    const int row = browser->getList()->getList()->getLineHeight();
    EXPECT_GT(widgettest::countPixels(*image,
                                      CRect(list.left, list.top + row, list.right, list.top + 2 * row + 4),
                                      CColor(64, 100, 193, 255), 1.0, 6),
              0)
        << "the selected row shows the selection colour";
}

TEST_F(SoundBrowser, HidingThePaneClosesItsPopupsAndClearsAnUnlockedSearch)
{
    typeSearch("bass");
    // Opened first, so that hiding the browser has a popup to close.
    browser->getSettingsPane()->setShown(true, nullptr);
    ASSERT_TRUE(browser->getSettingsPane()->isShown());
    browser->paneShown(false);
    EXPECT_FALSE(browser->isShownFlag());
    EXPECT_FALSE(browser->getSettingsPane()->isShown());
    EXPECT_EQ(browser->getSearchText(), ObjectIndexBrowser::kSearchPlaceholder);
    // No runQuery is called here: clearing the search has started a query by itself, which the
    // test only waits for.
    ASSERT_TRUE(browser->waitForQuery(10000));
    // The 12 are the fixture's factory and user patches together with Glass Pad from SetUp.
    EXPECT_EQ(rows().size(), 12u) << "the cleared search lists everything again";

    // A browser with a search-text lock keeps a locked search when hidden; clearing the part unlocks it.
    frame->removeView(browser, false);
    delete browser;
    SimpleBrowserOptions options;
    options.index = index.get();
    options.owner = &owner;
    // This option brings the lock button; the browser from SetUp was built without it.
    options.lockButtonBitmap = 6014;
    browser = new RecordingBrowser(&parent, options, owner);
    frame->addView(browser);
    browser->runQuery(0, true);
    ASSERT_TRUE(browser->waitForQuery(10000));
    typeSearch("pad");
    browser->getSearchTextLockButton()->setValue(1.0f);
    browser->paneShown(false);
    EXPECT_EQ(browser->getSearchText(), "pad");
    // The message takes off the lock, so the same hiding that kept "pad" a moment ago now clears
    // it.
    browser->broadcast(2);
    EXPECT_EQ(browser->getSearchTextLockButton()->getValue(), 0.0f);
    browser->paneShown(false);
    EXPECT_EQ(browser->getSearchText(), ObjectIndexBrowser::kSearchPlaceholder);
}

TEST(BrowserStartupFilters, TheStartupLibraryComesFromThePreferenceOrThePartsLastChoice)
{
    struct Case
    {
        const char* startup;
        const char* recalled; // "BrDir3", null: not set
        int slot;
        const char* library;
        bool answer;
    };
    // Only the exact text "Auto Recall" turns to the part's last choice, and it answers false even
    // without a slot; in small letters it is taken as a library's name. An empty preference and
    // "X" give the same library.
    const Case cases[] = {
        {"", nullptr, -1, "All Halcyra", true},
        {"X", nullptr, -1, "All Halcyra", true},
        {"My Sounds", nullptr, 3, "My Sounds", true},
        {"Auto Recall", "Core Library", 3, "Core Library", false},
        {"Auto Recall", "Core Library", -1, "Auto Recall", false},
        {"auto recall", nullptr, 3, "auto recall", true},
    };
    for (const Case& c : cases)
    {
        setPreference("General", "StartupBrowserDirectory_v2", c.startup, false);
        // Slot 3 reads the key "BrDir" followed by 3. Both preferences are written in every case,
        // so nothing is carried over from the one before.
        setPreference("General", "BrDir3", c.recalled != nullptr ? c.recalled : "", false);
        XjStringList filters;
        EXPECT_EQ(startupFilterList(c.slot, filters), c.answer) << c.startup;
        // One library followed by five filters of "All"; asserted because the loop below reads
        // every one of them.
        ASSERT_EQ(filters.count, 6) << c.startup;
        EXPECT_STREQ(filters.at(0)->getText(), c.library) << c.startup;
        for (int i = 1; i < 6; ++i)
            EXPECT_STREQ(filters.at(i)->getText(), "All");
    }
    // Preferences outlive the test. The recall key needs no reset, as the last case left it empty.
    setPreference("General", "StartupBrowserDirectory_v2", "", false);
}

TEST_F(SoundBrowser, AFirstShowingChoosesTheStartupLibraryOnceAndReQueries)
{
    // Set before the new browser is built and first shown, so the startup choice can already find
    // it.
    setPreference("General", "StartupBrowserDirectory_v2", "My Sounds", false);
    frame->removeView(browser, false);
    delete browser;
    SimpleBrowserOptions options;
    options.index = index.get();
    options.owner = &owner;
    options.requeryWhenShown = true;
    browser = new RecordingBrowser(&parent, options, owner);
    frame->addView(browser);
    // This query still runs without the startup library; the first showing then picks it and
    // starts a query of its own, hence the second wait.
    browser->runQuery(0, true);
    ASSERT_TRUE(browser->waitForQuery(10000));
    browser->paneShown(true);
    ASSERT_TRUE(browser->waitForQuery(10000));
    XjString library;
    browser->getValueWidget(0)->getCurrentText(library);
    EXPECT_STREQ(library.getText(), "My Sounds");
    EXPECT_EQ(rows().size(), 3u);
    // Chosen again by the user, the library stays on a later showing.
    ASSERT_TRUE(browser->getValueWidget(0)->selectEntryByText("Core Library", false));
    // Hidden and shown again with the preference unchanged: a startup choice made at each showing
    // would bring back "My Sounds" here.
    browser->paneShown(false);
    browser->paneShown(true);
    browser->getValueWidget(0)->getCurrentText(library);
    EXPECT_STREQ(library.getText(), "Core Library");
    setPreference("General", "StartupBrowserDirectory_v2", "", false);
}

TEST_F(SoundBrowser, ASiblingTakesTheSortSearchLockAndSettings)
{
    chooseSort(4); // "Z-A"
    typeSearch("pad");
    browser->getSettingsPane()->getNoteMenu()->setCurrentIndex(64, 1);
    // Both settings are moved away from what the sibling starts with, so that finding them there
    // shows they were handed over.
    browser->getSettingsPane()->getCategorySwitch()->setValue(0.0f);
    SimpleBrowserOptions options;
    options.index = index.get();
    auto* sibling = new RecordingBrowser(&parent, options, owner);
    frame->addView(sibling);
    ObjectIndexBrowser* siblings[] = {browser, sibling};
    // The list holds the giving browser as well, which has to come through its own sync unchanged.
    browser->syncSiblings(2, siblings);
    EXPECT_EQ(sibling->getSortMode(), kSortZToA);
    EXPECT_EQ(sibling->getSortMenu()->getSelectedIndex(), 4);
    EXPECT_EQ(sibling->getSearchText(), "pad");
    EXPECT_EQ(sibling->getSettingsPane()->getNoteMenu()->getSelectedIndex(), 64);
    EXPECT_EQ(sibling->getSettingsPane()->getCategorySwitch()->getValue(), 0.0f);
    // No query is run or waited for on the sibling, so its rows must be in place when syncSiblings
    // returns.
    EXPECT_EQ(lineTexts(*sibling->getList()->getList()), rows());
    // TearDown knows only the fixture's browser, so the sibling is removed and deleted here while
    // the frame still exists.
    frame->removeView(sibling, false);
    delete sibling;
}

TEST(NotesVsTags, TheNotesOrTagsChoiceOfLinkedBrowsersFollowsOneAnother)
{
    widgettest::WidgetListener listener;
    // Declared before the panes, so it is destroyed after them and they can still leave the links.
    TabbedPaneSyncManager links;
    links.setLinkingEnabled(true); // the owner switches linking on
    const auto noTags = [](const SimpleEntryDescriptor&, GOTextListParagraph&) {};
    NotesVsTagsPane first(&listener, &links, 10, 10, 368, noTags, kLeftText);
    {
        // Lives only in this block, so that its end shows whether a closed pane signs off.
        NotesVsTagsPane second(&listener, &links, 10, 200, 368, noTags, kLeftText);
        first.selectTab(1, false);
        EXPECT_EQ(second.getCurrentIndex(), 1);
        second.selectTab(0, false);
        EXPECT_EQ(first.getCurrentIndex(), 0);
    }
    // If the second pane were still linked, this choice would be passed on to a destroyed object.
    first.selectTab(1, false); // the closed browser's pane has left the links
    EXPECT_EQ(first.getCurrentIndex(), 1);

    SimpleEntryDescriptor entry;
    entry.attributes.fromText("Description=Warm and slow.;", true);
    first.showNotes(entry);
    XjString line;
    ASSERT_TRUE(first.getNotesList()->getEntryText(0, line, true));
    EXPECT_STREQ(line.getText(), "Warm and slow.");
}

TEST_F(SoundBrowser, TheFolderTabBrowsesTheFolderLevelsBelowTheCategory)
{
    // The two files lie at different depths below the category Pad, so one branch has a further
    // level and the other has none.
    writeObject("Pad/Analog/Warm/Velvet Pad.prt_nbr", "Type=Synth;", userFolder);
    writeObject("Pad/Digital/Crystal Pad.prt_nbr", "Type=Synth;", userFolder);
    // The files were written after the index was filled, so it has to be refreshed before the tab
    // can list their folders.
    browser->refreshIndex(false, true);
    ASSERT_TRUE(browser->waitForQuery(10000));

    browser->setActiveTab(SimpleBrowserPane::kTabFolder);
    ASSERT_TRUE(browser->waitForQuery(10000));
    const char* const levels[] = {"SubCategory", "SubSubCategory", "SubSubSubCategory"};
    for (int c = 2; c <= 4; ++c)
    {
        XjString title;
        browser->getTitleMenu(c)->getCurrentText(title);
        // Column 1 keeps the category, so the folder levels start at column 2 and the names are
        // read from c - 2.
        EXPECT_STREQ(title.getText(), levels[c - 2]);
        EXPECT_EQ(browser->getColumnState(c), ObjectIndexBrowser::kColumnAttributeFixed) << c;
        EXPECT_FALSE(browser->getTitleMenu(c)->isVisible()) << c;
    }
    const Names sub = lineTexts(*browser->getValueList(2)->getList());
    // Only the folders directly below the category appear; "Warm" lies one level deeper and has to
    // wait for the next column.
    EXPECT_EQ(sub, (Names{"All", "Analog", "Digital"}));

    // Choosing a folder level narrows the rows to what lies in it, and the next level lists its folders.
    GOListControl* column2 = browser->getValueList(2);
    // The row is looked up by its text, so the test does not depend on where the list puts it.
    column2->setCurrentIndex(column2->getList()->indexOfText("Analog"), 1);
    browser->runQuery(0, true);
    ASSERT_TRUE(browser->waitForQuery(10000));
    EXPECT_EQ(rows(), (Names{"Velvet Pad"}));
    EXPECT_EQ(lineTexts(*browser->getValueList(3)->getList()), (Names{"All", "Warm"}));

    // Back in the Attr tab the folder levels are gone: the library's attribute columns (here the default ones,
    // as it has no list of its own) show their titles.
    browser->setActiveTab(SimpleBrowserPane::kTabAttr);
    ASSERT_TRUE(browser->waitForQuery(10000));
    const char* const defaults[] = {"Type", "Genre", "Author"};
    for (int c = 2; c <= 4; ++c)
    {
        EXPECT_TRUE(browser->getTitleMenu(c)->isVisible()) << c;
        // The state is the same as on the Folder tab, so the title and its visibility are what
        // tell the two apart.
        EXPECT_EQ(browser->getColumnState(c), ObjectIndexBrowser::kColumnAttributeFixed) << c;
        XjString title;
        browser->getTitleMenu(c)->getCurrentText(title);
        EXPECT_STREQ(title.getText(), defaults[c - 2]);
    }
}

TEST_F(SoundBrowser, ShiftClicksMarkARangeOfRowsAndLoadNothing)
{
    chooseSort(3); // A-Z
    const Names listed = rows();
    // Row 7 is the last one clicked below, so eight rows are needed.
    ASSERT_GE(listed.size(), 8u);
    // The texts come in the order in which they were marked, not in the order of the list.
    const auto marked = [this] { return browser->getList()->getList()->getMarkedTexts(); };

    clickRow(1, kLButton | kShift);
    EXPECT_EQ(marked(), (Names{listed[1]}));
    clickRow(4, kLButton | kShift); // from the last marked row to this one
    EXPECT_EQ(marked(), (Names{listed[1], listed[2], listed[3], listed[4]}));
    clickRow(0, kLButton | kShift); // upwards from the new anchor
    // The range runs from row 4 up to row 0, but rows 1 to 4 are marked already, so only row 0 is
    // added and stands last.
    EXPECT_EQ(marked(), (Names{listed[1], listed[2], listed[3], listed[4], listed[0]}));
    clickRow(2, kLButton | kShift); // a marked row is unmarked and ends the range
    EXPECT_EQ(marked(), (Names{listed[1], listed[3], listed[4], listed[0]}));
    clickRow(7, kLButton | kShift);
    // Rows 5 and 6 stay unmarked: unmarking row 2 left no start for a range, so only the clicked
    // row is added.
    EXPECT_EQ(marked(), (Names{listed[1], listed[3], listed[4], listed[0], listed[7]}));
    EXPECT_TRUE(browser->loaded.empty()) << "marking loads nothing";

    // A plain click loads and keeps the marks; the next shift-click starts afresh.
    clickRow(5);
    EXPECT_EQ(browser->loaded, Names{listed[5]});
    clickRow(6, kLButton | kShift);
    EXPECT_EQ(marked().back(), listed[6]);
    // Five marks were there before the plain click, and row 6 makes the sixth.
    EXPECT_EQ(marked().size(), 6u);
    // The marks follow the names through a new order.
    chooseSort(4); // Z-A
    EXPECT_EQ(marked().size(), 6u);
}

TEST_F(SoundBrowser, WhileCuratingTheCountDisplayShowsTheListedRows)
{
    EXPECT_EQ(browser->getEntryCountDisplay(), nullptr) << "only while curating";
    struct Curating
    {
        // Switched on and off by an object, so the shared flag is cleared even when an assertion
        // ends the test early.
        Curating() { browserShared().curationMode = true; }
        ~Curating() { browserShared().curationMode = false; }
    } curating;
    frame->removeView(browser, false);
    delete browser;
    SimpleBrowserOptions options;
    options.index = index.get();
    options.owner = &owner;
    // Built anew with the mode switched on, since the browser from SetUp has no count display.
    browser = new RecordingBrowser(&parent, options, owner);
    frame->addView(browser);
    browser->runQuery(0, true);
    ASSERT_TRUE(browser->waitForQuery(10000));
    // The display is brought up to date in idle, so a finished query alone does not change the
    // number.
    browser->idle();
    ASSERT_NE(browser->getEntryCountDisplay(), nullptr);
    EXPECT_EQ(std::string(browser->getEntryCountDisplay()->getTextPointer()), std::to_string(rows().size()));
    // The one added is Glass Pad, which SetUp puts into the index beside the fixture's own
    // patches.
    EXPECT_EQ(rows().size(), factoryPatches().size() + userPatches().size() + 1);

    typeSearch("bass");
    browser->idle();
    EXPECT_EQ(rows().size(), 2u);
    EXPECT_STREQ(browser->getEntryCountDisplay()->getTextPointer(), "2");
}
