#include "gui/panes/master/MultiBrowserPane.h"
#include "gui/panes/common/MasterSoundMatch.h"

#include "content/index/SimpleProjectObjectIndex.h"
#include "foundation/ThreadPool.h"
#include "foundation/XjString.h"
#include "gui/browser/BrowserSettingsPane.h"
#include "gui/browser/BrowserTagsText.h"
#include "gui/browser/SaveWithAttributesPane.h"
#include "gui/panes/layer/CollapsingLoad.h"
#include "gui/panes/master/MasterBrowserOwner.h"
#include "gui/panes/master/MultiBrowserServices.h"
#include "gui/toolkit/controls/GOOnOffButton.h"
#include "gui/toolkit/text/GOTextList.h"
#include "gui/toolkit/frame/NotificationAlert.h"

#include <string>

namespace
{
constexpr uint64_t kMultiLoadJobKey = 0x4d4c4f4144ull; // "MLOAD"

SimpleBrowserOptions multiBrowserOptions(GOControlListener* parent, SimpleProjectObjectIndex* index,
                                         MultiBrowserServices& services, const char* defaultPicture)
{
    SimpleBrowserOptions options;
    options.title = "Multi";
    options.index = index;
    // The main pane's browser owner, so that entry learns and project changes reach the other browsers.
    SiblingSimpleBrowserListener* owner = findBrowserOwner(parent);
    options.owner = owner != nullptr ? owner : &services;
    options.weighter = masterSoundMatchWeights();
    options.defaultPicture = defaultPicture != nullptr ? defaultPicture : "";
    options.lockButtonBitmap = 6416;
    options.withPicture = true;
    options.withDetailsPane = true;
    options.titleWithLibrary = true;
    options.prevNextViaParameters = true;
    options.requeryWhenShown = true;
    options.markedAndRecentSorts = true;
    // The author heads the multi's tags text.
    options.tagsText = [](const SimpleEntryDescriptor& entry, GOTextListParagraph& list)
    {
        XjString text;
        entry.formatAttributeValues("author", "AUTHOR", text, true, 1);
        formatTagsText(entry, text);
        list.setText(text.getText() != nullptr ? text.getText() : "", nullptr, true);
    };
    return options;
}

std::string textOf(const XjString& text)
{
    return text.getText() != nullptr ? text.getText() : "";
}
} // namespace

bool MultiBrowserServices::startJob(std::function<void()> work)
{
    auto* job = new std::function<void()>(std::move(work));
    const auto run = [](void* argument)
    {
        auto* j = static_cast<std::function<void()>*>(argument);
        (*j)();
        delete j;
    };
    if (ThreadPool::addJob(job, run, 2, 0, false, false, kMultiLoadJobKey) == 0)
    {
        delete job;
        return false;
    }
    return true;
}

/** What the pane shares with its load jobs; it outlives the pane while a job holds it. */
struct KestrinMultiBrowserPane::LoadState
{
    /** One chosen entry, taken on the editor thread. */
    struct Request
    {
        std::string path;
        std::string library;
        bool autoPlay = false;
    };

    explicit LoadState(MultiBrowserServices& s) : services(s) {}

    void run()
    {
        // A file the engine cannot read leaves the multi as it was; the engine reports it.
        bool loaded = false;
        loads.run([this, &loaded](const Request& next) { loaded = services.loadMulti(next.path.c_str(), next.library.c_str()); },
                  [this, &loaded](const Request& last)
                  {
                      if (loaded && last.autoPlay) services.auditionParts(0);
                  });
    }

    MultiBrowserServices& services;
    CollapsingLoad<Request> loads;
};

//==============================================================================
KestrinMultiBrowserPane::KestrinMultiBrowserPane(GOControlListener* parent, MultiBrowserServices& multiServices,
                                                 const char* defaultPicture)
    : MultiIndexHold{multiServices.getMultiIndex()},
      SimpleBrowserPane(parent, multiBrowserOptions(parent, multiIndex.get(), multiServices, defaultPicture)),
      services(multiServices), state(std::make_shared<LoadState>(multiServices))
{
    if (auto* browsers = dynamic_cast<MasterBrowserOwner*>(getOwner())) browsers->registerBrowser(this, -1, -1);
    savePane = new SaveWithAttributesPane(this, kMultiExtension, "Multi", getIndex(), 0, 0, this, true, "");
    addPane(savePane);
}

KestrinMultiBrowserPane::~KestrinMultiBrowserPane()
{
    if (auto* browsers = dynamic_cast<MasterBrowserOwner*>(getOwner())) browsers->forgetBrowser(this);
    savePaneHost->removePane(savePane, true);
    delete savePane;
    // A load in progress ends before the pane goes; queued jobs then find the closing flag.
    state->loads.close();
}

void KestrinMultiBrowserPane::hostSavePane(GOPane* host)
{
    if (host == nullptr) host = this;
    if (host == savePaneHost) return;
    savePaneHost->removePane(savePane, true);
    savePaneHost = host;
    host->addPane(savePane);
}

void KestrinMultiBrowserPane::paneShown(bool shown)
{
    confirmAsked = false;
    SimpleBrowserPane::paneShown(shown);
}

bool KestrinMultiBrowserPane::isLoadPending() const
{
    return state->loads.isPending();
}

void KestrinMultiBrowserPane::loadSelection(CDrawContext*, int reapplyThinning)
{
    // A row that names no multi is told before the caution, which would ask about a load that cannot come.
    SimpleEntryDescriptor entry;
    XjString extension;
    if (!getSelectedEntry(entry, &extension))
    {
        services.postNotice("Cannot find this Multi");
        return;
    }
    if (isCompact() && !confirmAsked)
    {
        confirmAsked = true;
        if (!showConfirmation(kDialogKindOkCancel, "Caution", kLoadQuestion)) return;
    }
    services.stopPartLoads();
    // Sample thinning has no per-layer rule in the engine yet: re-applying it loads nothing.
    if (reapplyThinning != 0) return;
    LoadState::Request request;
    XjString path;
    entry.getFilePath(extension.getText(), path);
    request.path = textOf(path);
    request.library = textOf(entry.library);
    BrowserSettingsPane* settings = getSettingsPane();
    request.autoPlay = settings != nullptr && settings->getAutoPlaySwitch() != nullptr
                       && settings->getAutoPlaySwitch()->getValue() > 0.01f;

    if (!state->loads.request(std::move(request))) return;
    std::shared_ptr<LoadState> shared = state;
    // A refused job never runs to clear the flag: the next choice must be able to start a load.
    if (!services.startJob([shared] { shared->run(); })) state->loads.refused();
}
