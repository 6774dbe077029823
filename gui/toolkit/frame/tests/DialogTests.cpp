// Alerts, confirmations and file choosers answered by a recording dialog
// service; the default service without a display; a confirmation under Xvfb
// answered by a key press.

#include "foundation/WellKnownFolders.h"
#include "foundation/XjString.h"
#include "foundation/XjStringList.h"
#include "foundation/testing/TempFolder.h"
#include "gui/toolkit/frame/ContextualMenuCFrame.h"
#include "gui/toolkit/frame/DialogService.h"
#include "gui/toolkit/frame/FileChooser.h"
#include "gui/toolkit/frame/GOFrame.h"
#include "gui/toolkit/frame/NotificationAlert.h"
#include "platform/gui/testing/X11TestInput.h"
#include "platform/gui/testing/XvfbDisplay.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <thread>

// Last: Xlib defines macros (None, Bool, Status) that clash with other headers.
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace fs = std::filesystem;

namespace
{
// Holds copies of the texts, so a record stays valid after the caller's strings are gone.
struct Shown
{
    std::string title, text;
    DialogButtons buttons;
};

// Makes itself the current service for as long as it lives. The destructor takes it out again, so
// later tests never reach a destroyed object.
class RecordingService : public DialogService
{
public:
    RecordingService() { DialogService::setCurrent(this); }
    ~RecordingService() override { DialogService::setCurrent(nullptr); }

    bool showMessageBox(GOFrame*, const char* title, const char* text, DialogButtons buttons) override
    {
        // Null texts are recorded as empty strings, because a std::string cannot be built from a
        // null pointer.
        boxes.push_back({title != nullptr ? title : "", text != nullptr ? text : "", buttons});
        return answer;
    }
    std::vector<std::string> runFileSelector(GOFrame*, const FileSelectorRequest& request) override
    {
        // Recorded before the answer is looked up, so a cancelled dialog counts as a request too.
        requests.push_back(request);
        // An empty queue plays the user who cancels.
        if (selections.empty()) return {};
        std::vector<std::string> next = selections.front();
        selections.pop_front();
        return next;
    }

    bool answer = true;
    std::vector<Shown> boxes;
    std::vector<FileSelectorRequest> requests;
    // One element per dialog, in the order in which they open; each holds all paths chosen in that
    // dialog.
    std::deque<std::vector<std::string>> selections;
};

// The service is a member, so every test starts with a fresh one that has no records and answers
// yes.
class Dialogs : public TempFolderTest
{
protected:
    void TearDown() override
    {
        // The switch outlives the test that turned it off, so it is set back here for the tests
        // that follow.
        setDialogsAllowed(true);
        TempFolderTest::TearDown();
    }
    RecordingService service;
};
} // namespace

TEST_F(Dialogs, NoticesAlertsAndErrorsShowOneOkBox)
{
    NotificationAlert alerts(nullptr);
    // An empty or null notice returns 0 like a shown one, so the box count is what tells them
    // apart.
    EXPECT_EQ(alerts.notice(""), 0);
    EXPECT_EQ(alerts.notice(static_cast<const char*>(nullptr)), 0);
    EXPECT_TRUE(service.boxes.empty());
    EXPECT_EQ(alerts.notice("Saved."), 0);
    EXPECT_EQ(alerts.alert("Title", "Text"), 0);
    EXPECT_EQ(alerts.error(XjString("Broken")), 0);
    ErrorAlert top(nullptr);
    EXPECT_EQ(top.showError(XjString("Worse")), 0);
    // Three boxes from the alerts object and one from ErrorAlert; the two empty notices added
    // none.
    ASSERT_EQ(service.boxes.size(), 4u);
    EXPECT_EQ(service.boxes[0].title, "Notice");
    EXPECT_EQ(service.boxes[0].text, "Saved.");
    EXPECT_EQ(service.boxes[1].title, "Title");
    EXPECT_EQ(service.boxes[2].title, "Error");
    EXPECT_EQ(service.boxes[3].text, "Worse");
    for (const Shown& box : service.boxes) EXPECT_EQ(box.buttons, DialogButtons::ok);
}

TEST_F(Dialogs, ConfirmationsOfferTheButtonsOfTheirKind)
{
    struct Case
    {
        int kind;
        bool answer;
        DialogButtons buttons;
    };
    // Kind 7 is none of the known kinds and falls back to OK and Cancel.
    for (const Case& c : {Case{kDialogKindYesNo, true, DialogButtons::yesNo}, Case{kDialogKindYesNo, false, DialogButtons::yesNo},
                          Case{kDialogKindOkCancel, false, DialogButtons::okCancel}, Case{7, true, DialogButtons::okCancel}})
    {
        // Emptied for each case, so that index 0 is the confirmation and index 1 the caution of
        // this case.
        service.boxes.clear();
        service.answer = c.answer;
        // Starts at a value that is none of the kinds used here, so the case depends on
        // makeDialogKind writing the result.
        int kind = -1;
        makeDialogKind(kind, c.kind);
        EXPECT_EQ(askConfirmation("Delete it?", kind, "Delete"), c.answer);
        ASSERT_EQ(service.boxes.size(), 1u);
        EXPECT_EQ(service.boxes[0].buttons, c.buttons);
        EXPECT_EQ(service.boxes[0].title, "Delete");
        EXPECT_EQ(confirmCaution(kind, XjString("Sure?")), c.answer);
        EXPECT_EQ(service.boxes[1].title, "Caution");
    }
}

TEST_F(Dialogs, WhileDialogsAreNotAllowedConfirmationsSayYesAndAlertsStaySilent)
{
    // The service would say no, so a yes below can come only from the switch and not from a box.
    service.answer = false;
    setDialogsAllowed(false);
    NotificationAlert alerts(nullptr);
    EXPECT_TRUE(askConfirmation("Delete it?", kDialogKindYesNo, "Delete"));
    EXPECT_TRUE(confirmCaution(kDialogKindOkCancel, "Sure?"));
    // A suppressed alert returns 1 where a shown one returns 0; a notice returns 0 either way.
    EXPECT_EQ(alerts.alert("Notice", "x"), 1);
    EXPECT_EQ(alerts.notice("x"), 0);
    EXPECT_TRUE(service.boxes.empty());
    // show and error still open a box.
    alerts.show("Title", "Text");
    alerts.error("Broken");
    EXPECT_EQ(service.boxes.size(), 2u);
}

TEST_F(Dialogs, SaveAppendsTheExtensionAndAsksBeforeOverwriting)
{
    FileChooser chooser(nullptr);
    XjString path;
    // The chosen name has no extension, so the chooser must add one: Patch becomes Patch.nkp.
    service.selections = {{folder + "/Patch"}};
    ASSERT_TRUE(chooser.chooseSaveFile(path, "nkp", (folder + "/Start.nkp").c_str(), nullptr, false));
    EXPECT_EQ(std::string(path.getText()), folder + "/Patch.nkp");
    ASSERT_EQ(service.requests.size(), 1u);
    const FileSelectorRequest& request = service.requests[0];
    EXPECT_EQ(request.kind, FileSelectorRequest::Kind::saveFile);
    EXPECT_EQ(request.title, "Choose a file, or type in a file name");
    // The start path is split in two: its folder becomes the initial folder and Start.nkp the
    // proposed name.
    EXPECT_EQ(request.initialFolder, folder);
    EXPECT_EQ(request.proposedName, "Start.nkp");
    EXPECT_EQ(request.defaultExtension, "nkp");
    EXPECT_TRUE(service.boxes.empty());

    // Over an existing file: Cancel there gives false without a second dialog.
    std::ofstream(folder + "/Old.nkp") << "x";
    service.answer = false;
    // The second choice is there as bait: if the chooser opened another dialog after the refusal,
    // it would be used up and the request count would be 2.
    service.selections = {{folder + "/Old.nkp"}, {folder + "/Other.nkp"}};
    service.requests.clear();
    EXPECT_FALSE(chooser.chooseSaveFile(path, "nkp", (folder + "/Start.nkp").c_str(), "Save", false));
    EXPECT_EQ(service.requests.size(), 1u);
    ASSERT_EQ(service.boxes.size(), 1u);
    EXPECT_EQ(service.boxes[0].title, "Caution");
    EXPECT_EQ(service.boxes[0].text, "Overwrite existing file Old.nkp?");
    EXPECT_EQ(service.boxes[0].buttons, DialogButtons::okCancel);
    // OK overwrites.
    service.answer = true;
    // Replaces the queue, dropping the unused choice from before. Old gets its extension and so
    // names the existing file, which is then accepted because the answer is now yes.
    service.selections = {{folder + "/Old"}};
    EXPECT_TRUE(chooser.chooseSaveFile(path, "nkp", (folder + "/Start.nkp").c_str(), "Save", false));
    EXPECT_EQ(std::string(path.getText()), folder + "/Old.nkp");

    // Cancelled at once.
    service.selections.clear();
    EXPECT_FALSE(chooser.chooseSaveFile(path, "nkp", (folder + "/Start.nkp").c_str(), "Save", false));
}

TEST_F(Dialogs, SaveRefusesDashesAndForbiddenCharactersAndOpensAgain)
{
    FileChooser chooser(nullptr);
    XjString path;
    // The first two names are refused with a notice each and the dialog opens again; the third is
    // accepted. That makes three requests and two boxes.
    service.selections = {{folder + "/-dash"}, {folder + "/star*"}, {folder + "/good"}};
    ASSERT_TRUE(chooser.chooseSaveFile(path, "nkm", (folder + "/x.nkm").c_str(), nullptr, false));
    EXPECT_EQ(std::string(path.getText()), folder + "/good.nkm");
    EXPECT_EQ(service.requests.size(), 3u);
    ASSERT_EQ(service.boxes.size(), 2u);
    EXPECT_EQ(service.boxes[0].title, "Notice");
    EXPECT_EQ(service.boxes[0].text, "File name cannot start with a - dash.");
    EXPECT_EQ(service.boxes[1].text, "File name cannot contain the following characters: ?|<*:>");
}

TEST_F(Dialogs, SaveCreatesMissingFoldersOnlyWhenAsked)
{
    FileChooser chooser(nullptr);
    XjString path;
    const std::string deep = folder + "/a/b/c";
    // No choice is queued in this test, so the chooser returns false each time. What counts is
    // whether the folders were made before the dialog opened.
    EXPECT_FALSE(chooser.chooseSaveFile(path, "nkp", (deep + "/x.nkp").c_str(), nullptr, false));
    EXPECT_FALSE(fs::exists(deep));
    // Three levels are missing here, a, b and c, which is within the limit of four.
    EXPECT_FALSE(chooser.chooseSaveFile(path, "nkp", (deep + "/x.nkp").c_str(), nullptr, true));
    EXPECT_TRUE(fs::is_directory(deep));
    // More than four missing levels are left alone.
    const std::string deeper = folder + "/1/2/3/4/5";
    // Five levels are missing, one too many. The result is ignored because only the disk matters.
    chooser.chooseSaveFile(path, "nkp", (deeper + "/x.nkp").c_str(), nullptr, true);
    // Looking at the topmost level shows that nothing was created halfway either.
    EXPECT_FALSE(fs::exists(folder + "/1"));
}

TEST_F(Dialogs, OpenDialogFiltersStartsAndCollectsEveryChoice)
{
    FileChooser chooser(nullptr);
    XjString path;
    XjStringList extensions;
    extensions.add("wav");
    extensions.add("aif");
    XjStringList chosen;
    service.selections = {{folder + "/a.wav", folder + "/b.aif"}};
    // The first choice goes to path and the full list to chosen. The missing folders of the start
    // path are created without a flag asking for it.
    ASSERT_TRUE(chooser.chooseFileOrFolder(path, "wav", false, (folder + "/new/inner/file.wav").c_str(), nullptr,
                                           &extensions, &chosen));
    EXPECT_TRUE(fs::is_directory(folder + "/new/inner"));
    EXPECT_EQ(std::string(path.getText()), folder + "/a.wav");
    ASSERT_EQ(chosen.count, 2);
    EXPECT_STREQ(chosen.at(1)->getText(), (folder + "/b.aif").c_str());
    const FileSelectorRequest& request = service.requests.back();
    EXPECT_EQ(request.kind, FileSelectorRequest::Kind::openFile);
    EXPECT_EQ(request.title, "Choose a file");
    EXPECT_EQ(request.extensions, (std::vector<std::string>{"wav", "aif"}));
    // With a list of extensions the single "wav" is not passed on as the default.
    EXPECT_TRUE(request.defaultExtension.empty());
    EXPECT_EQ(request.initialFolder, folder + "/new/inner");
    // Several files may be chosen because a list to receive them was given; the folder request
    // below passes null and gets a single choice.
    EXPECT_TRUE(request.multiple);

    // A folder: titled for folders, starting in the folder itself; a single extension is the default.
    EXPECT_FALSE(chooser.chooseFileOrFolder(path, "nki", true, folder.c_str(), nullptr, nullptr, nullptr));
    EXPECT_EQ(service.requests.back().kind, FileSelectorRequest::Kind::selectFolder);
    EXPECT_EQ(service.requests.back().title, "Choose a directory");
    // For a folder the start path is used whole, whereas for a file its last part is cut off.
    EXPECT_EQ(service.requests.back().initialFolder, folder);
    EXPECT_EQ(service.requests.back().defaultExtension, "nki");
    EXPECT_FALSE(service.requests.back().multiple);
}

TEST(DefaultDialogService, WithoutADisplayNoticesPassAndQuestionsAreRefused)
{
    const char* display = std::getenv("DISPLAY");
    // Copied because setenv may invalidate the pointer that getenv returned; afterwards that
    // pointer is only compared with null.
    const std::string saved = display != nullptr ? display : "";
    // Names a display that no server is expected to answer, so opening a window fails.
    setenv("DISPLAY", ":65000", 1);
    EXPECT_TRUE(DialogService::getCurrent().showMessageBox(nullptr, "Notice", "Text", DialogButtons::ok));
    // Without a way to ask, the answer is no, so nothing is overwritten or deleted unconfirmed.
    // The notice above returns true, as it has nothing to decide.
    EXPECT_FALSE(askConfirmation("Overwrite?", kDialogKindOkCancel, "Caution"));
    EXPECT_FALSE(askConfirmation("Delete?", kDialogKindYesNo, "Caution"));
    XjString path;
    EXPECT_FALSE(FileChooser(nullptr).chooseSaveFile(path, "nkp", "/tmp/x.nkp", nullptr, false));
    // A variable that was unset must be unset again; an empty value would not be the same state.
    if (display != nullptr)
        setenv("DISPLAY", saved.c_str(), 1);
    else
        unsetenv("DISPLAY");
}

TEST(DefaultDialogService, ANoticeOverAnEditorFrameIsABoxInsideIt)
{
    GOFrame frame(CRect(0, 0, 600, 400), nullptr);
    ASSERT_NE(frame.openWindow(0), nullptr);
    // Returns while the box is still showing, which is why the test can look at it afterwards.
    NotificationAlert(&frame).notice("Inside");
    AlertView* shown = AlertView::shownOn(frame);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->getText(), "Inside");
    // Takes the box out while its frame still exists.
    AlertView::closeAll(frame);
}

TEST(DialogWindows, QuestionsAndTheSaveDialogOverTheEditorAreAnsweredByKeys)
{
    XvfbDisplay xvfb;
    ASSERT_TRUE(xvfb.isRunning()) << xvfb.getError();
    Display* display = XOpenDisplay(xvfb.getName().c_str());
    ASSERT_NE(display, nullptr);
    const Window parent = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 600, 400, 0, 0, 0);
    XMapWindow(display, parent);
    // Waits until the server has handled the requests, because the parent window is used through
    // other connections next.
    XSync(display, False);
    // mkdtemp replaces the X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/nimbra-dialogs-XXXXXX";
    const std::string folder = mkdtemp(pattern);
    {
        GOFrame frame(CRect(0, 0, 600, 400), nullptr);
        ASSERT_NE(frame.openWindow(parent), nullptr);
        // askConfirmation takes no frame, so the dialog finds the editor window through the
        // default owner.
        DialogService::setDefaultOwner(&frame);
        // The user: waits for the dialog window and presses the keys.
        auto answerWith = [&](std::vector<KeySym> keys) {
            // The question blocks the calling thread until it is answered, so the keys come from
            // another thread with its own display connection. The keys are captured by copy
            // because the thread outlives the lambda's argument.
            return std::thread([&xvfb, parent, keys] {
                Display* own = XOpenDisplay(xvfb.getName().c_str());
                if (own == nullptr) return;
                if (const Window box = x11test::waitForTopLevel(own, false, parent))
                    for (const KeySym key : keys) x11test::sendKey(own, box, key);
                XCloseDisplay(own);
            });
        };

        // Yes has the focus at first, so Return alone accepts; Tab moves to No before Return
        // presses it.
        std::thread user = answerWith({XK_Tab, XK_Return}); // No
        EXPECT_FALSE(askConfirmation("Delete the patch?", kDialogKindYesNo, "Delete"));
        // The thread must be joined before user is assigned again: assigning to a std::thread that
        // is still joinable ends the process.
        user.join();
        user = answerWith({XK_Return}); // Yes
        EXPECT_TRUE(askConfirmation("Delete the patch?", kDialogKindYesNo, "Delete"));
        user.join();

        // The save dialog proposes "x.nkp"; the user types "pat" in its place.
        user = answerWith({XK_BackSpace, XK_BackSpace, XK_BackSpace, XK_BackSpace, XK_BackSpace, XK_p, XK_a, XK_t,
                           XK_Return});
        XjString path;
        // Five backspaces remove the five characters of "x.nkp"; "pat" is then typed without an
        // extension, and the chooser adds it to give pat.nkp.
        EXPECT_TRUE(FileChooser(&frame).chooseSaveFile(path, "nkp", (folder + "/x.nkp").c_str(), nullptr, false));
        user.join();
        EXPECT_EQ(std::string(path.getText() != nullptr ? path.getText() : ""), folder + "/pat.nkp");
        // No dialog window may be left behind once the last question has been answered.
        EXPECT_EQ(x11test::findTopLevel(display, false, parent), 0u);
        // Cleared while the frame still exists, because the service would otherwise keep a pointer
        // to a destroyed frame.
        DialogService::setDefaultOwner(nullptr);
    }
    fs::remove_all(folder);
    XDestroyWindow(display, parent);
    XCloseDisplay(display);
}
