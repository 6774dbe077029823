/*
 * Runs the product's editor for the VST 3 plug-in: builds the master pane on the first open, puts
 * it back on later ones, and moves values between controls, engine and host. A changed control
 * goes through valueChanged to the engine's host callback, while begin and end of an edit reach
 * the host only for parameters bound to an automation slot. Changes from the engine come back
 * through updateControl, and full refreshes copy the engine's values into the pane by parameter
 * id. Editor and views keep track of each other so that either can go first.
 */
#include "plugin/vst3/Vst3Editor.h"

#include "foundation/DiagnosticsLog.h"
#include "gui/panes/master/KestrinMasterPane.h"
#include "gui/panes/part/PartBrowserPanes.h"
#include "gui/panes/layer/SoundsourceBrowserPane.h"
#include "content/samples/SampleDatabaseWithSpigots.h"
#include "gui/toolkit/frame/GOFrame.h"
#include "gui/toolkit/core/GOPane.h"
#include "gui/toolkit/core/GuiBitmapCache.h"
#include "gui/toolkit/core/GuiResources.h"
#include "gui/toolkit/params/PartUpdateRouting.h"
#include "gui/toolkit/core/SignalControl.h"
#include "gui/toolkit/core/ViewAttributes.h"
#include "engine/part/SynthEngine.h"
#include "plugin/ZuzavUvivurEngine.h"
#include "plugin/vst3/Vst3EditController.h"
#include "plugin/vst3/Vst3EditorView.h"
#include "plugin/vst3/Vst3Processor.h"

#include "platform/gui/CFrame.h"
#include "platform/gui/COnOffButton.h"

#include <algorithm>

namespace
{
// Part parameters whose change shows nothing in the status display.
constexpr int kMasterParameterCount = 662;
// Ids run through the 662 master parameters, then one block of 2936 per part. Local parameter 10
// of part 1 is 662 + 2936 + 10 = 3608.
constexpr int kPartStride = 2936;
// The leading parameters of a part block that a refresh leaves out unless asked.
constexpr int kPartLeadingParameters = 6;
bool isQuietPartParameter(int tag)
{
    // Master ids have no place in a part block. For a part id the remainder drops the part number:
    // 6134 - 662 = 5472, and 5472 % 2936 = 2536, a quiet one in part 1.
    if (tag < kMasterParameterCount) return false;
    const int local = (tag - kMasterParameterCount) % kPartStride;
    return local == 2536 || local == 2537;
}

/**
    Parameters that only tell listeners what changed (the full refresh after a multi was loaded or
    restored, a part's state, patch and identity signals): they carry no value for the status line.
*/
bool isSignalParameter(int id)
{
    // Compared as a whole id, before the arithmetic that turns an id into a position within its
    // part.
    if (id == PartUpdateRouting::kFullRefreshTag) return true;
    if (id < kMasterParameterCount) return false;
    const int local = (id - kMasterParameterCount) % kPartStride;
    return local == SynthEngine::kStateChangedSignalId || local == SynthEngine::kPatchReadSignalId ||
           local == SynthEngine::kControlsPendingId || local == SynthEngine::kIdentityChangedSignalId ||
           local == SynthEngine::kRefreshSignalId;
}
} // namespace

// The engine pointer is read once here and not fetched again, so the editor must be deleted before
// that engine. A null processor gives a null engine, which the methods below check for.
VST3_XjEditor::VST3_XjEditor(VST3_Processor* editorProcessor, VST3_EditController* editorController, int width,
                             int height)
    : XjEditor(editorProcessor, width, height),
      processor(editorProcessor),
      controller(editorController),
      engine(editorProcessor != nullptr ? editorProcessor->getEngine() : nullptr)
{
}

VST3_XjEditor::~VST3_XjEditor()
{
    forgetViews();
}

void VST3_XjEditor::forgetViews()
{
    // Views may outlive the editor (a host keeps them): each forgets it and stops its ticks.
    for (VST3_EditorView* each : views)
        each->forgetEditor();
    views.clear();
    view = nullptr;
}

void VST3_XjEditor::addView(VST3_EditorView* newView)
{
    // A view is listed once, so forgetViews tells it once; null is kept out because that loop
    // calls through each entry unchecked.
    if (newView != nullptr && std::find(views.begin(), views.end(), newView) == views.end())
        views.push_back(newView);
}

void VST3_XjEditor::removeView(VST3_EditorView* oldView)
{
    // A view that is not listed changes nothing. The active view pointer is cleared only when it
    // is the one leaving.
    views.erase(std::remove(views.begin(), views.end(), oldView), views.end());
    if (view == oldView) view = nullptr;
}

void VST3_XjEditor::applyWindowSize(int& width, int& height)
{
    XjEditor::applyWindowSize(width, height);
    // While the window is built the host is asked once, by the view, when the open is done.
    if (view != nullptr && !sizingHeld) view->resizeToEditor();
}

void VST3_XjEditor::paramTitlesChanged()
{
    // Goes through postRestart, so a call from another thread is queued for the controller's
    // thread.
    if (controller != nullptr) controller->postRestart(Steinberg::Vst::kParamTitlesChanged);
}

void VST3_XjEditor::beginEdit(int32_t tag)
{
    editGesture(HostNotificationQueue::kBeginEdit, tag, true);
}

void VST3_XjEditor::endEdit(int32_t tag)
{
    editGesture(HostNotificationQueue::kEndEdit, tag, false);
}

void VST3_XjEditor::editGesture(HostNotificationQueue::Kind kind, int tag, bool inProgress)
{
    auto* master = dynamic_cast<ZuzavUvivurEngine*>(engine);
    // With any other kind of engine there are no automation slots to look up, and editInProgress
    // stays as it was.
    if (master == nullptr) return;
    // Only a parameter bound to a host automation slot reaches the host.
    const int slot = master->getHostAutomationIdForParam(tag);
    // The host knows slots, not engine ids, so the slot is sent in place of the tag. The 0.0 is a
    // filler that begin and end do not use.
    if (slot >= 0 && controller != nullptr) controller->postEdit(kind, slot, 0.0);
    // Set for unbound parameters too: the gesture is under way in the editor even when the host
    // hears nothing of it.
    editInProgress = inProgress;
}

//==============================================================================
KestrinVST3_Editor::KestrinVST3_Editor(VST3_Processor* editorProcessor, VST3_EditController* editorController)
    : VST3_XjEditor(editorProcessor, editorController, kWidth, kHeight)
{
}

KestrinVST3_Editor::~KestrinVST3_Editor()
{
    // This body runs before the members and the base class are destroyed, so the background jobs
    // end while the whole editor still exists.
    if (auto* master = dynamic_cast<ZuzavUvivurEngine*>(engine)) master->waitForBackgroundJobs();
}

bool KestrinVST3_Editor::open(void* parentWindow)
{
    // While opening is set, valueChanged runs no tick and updateAll_PC asks the host for no
    // re-read; sizingHeld keeps applyWindowSize from resizing the view. Both are cleared at the
    // single exit, so a failed open clears them too.
    opening = true;
    sizingHeld = true;
    setupGuiResources();
    // An archive without the background leaves an empty bitmap: the frame shows a plain panel then.
    CBitmap* background = getBitmap(kBackgroundImage);
    bool opened = openFrame(parentWindow, background);
    bool created = false;
    if (opened && topPane == nullptr)
    {
        // The part editors' Browser pages browse the instance's process-wide patch index.
        SynthPartBrowserPane::setPatchIndexSource(&ZuzavUvivurEngine::getPatchBrowserIndex);
        // The layers' Browser pages browse the process's soundsource index.
        if (auto* master = dynamic_cast<ZuzavUvivurEngine*>(engine); master != nullptr && master->getSampleDatabase() != nullptr)
            SoundsourceBrowserPane::setIndexSource([]() -> SimpleProjectObjectIndex*
                                                   { return SampleDatabaseWithSpigots::getInstance()->getMultisampleIndex(nullptr); });
        auto* pane = new KestrinMasterPane(this, engine, background, frame.get());
        pane->setMeterSource(this);
        if (auto* master = dynamic_cast<ZuzavUvivurEngine*>(engine))
        {
            // The editor owns the access object because the pane gets only a plain pointer to it.
            if (paneAccess == nullptr) paneAccess = std::make_unique<MasterPaneAccess>(*master);
            pane->setEngineAccess(paneAccess.get());
            pane->runStartupChecks();
        }
        setTopPane(pane);
        topPane->rebuildTagIndex(true);
        created = true;
    }
    if (opened && topPane != nullptr)
    {
        frame->addPane(topPane);
        // openedBefore turns true only after finishOpen succeeds, so an open following a failed
        // one still broadcasts 0; after the first success it is 4.
        topPane->broadcast(openedBefore ? 4 : 0);
        // The window opens at full width: a pane closed in its compact layout shows the full one again.
        showContentWidth(kWidth);
    }
    // Only a newly built pane is filled from the engine here. Part -1 with no continuation copies
    // everything in one call, including the first six parameters of each part.
    if (opened && created) updateAll_PC(-1, 1, -1, nullptr);
    // finishOpen is skipped when the frame did not open.
    opened = opened && finishOpen(parentWindow);
    openedBefore = openedBefore || opened;
    opening = false;
    sizingHeld = false;
    return opened;
}

void KestrinVST3_Editor::valueChanged(CDrawContext* context, CControl* control)
{
    // A null control gets -1, which sends it past the parameter branch to the hook and tick at the
    // end.
    const int tag = control != nullptr ? control->getTag() : -1;
    if (control != nullptr && tag >= 0)
    {
        // Asks for the host to be notified but marks no gesture; beginEdit and endEdit send those
        // marks separately.
        if (host != nullptr) host->engineParamChanged(tag, control->getValue(), 1, 0);
        control->setDirty(true);
        statusTag = tag;
        // Zero keeps quiet part parameters from starting the status countdown.
        statusCountdown = isQuietPartParameter(tag) ? 0 : 2;
        afterChangeHook();
        return;
    }
    if (control != nullptr)
    {
        switch (tag)
        {
        case kSignalTagRefreshPart:
        {
            int part = -1, layer = -1;
            // Without a master pane, part keeps its -1.
            if (KestrinMasterPane* master = getMasterPane()) master->getCurrentPartAndLayer(part, layer);
            postUpdate(ParameterUpdateQueue::kRefreshPart, 0.0f, nullptr, part);
            break;
        }
        case kSignalTagRescale:
        {
            float newScale = 0.0f;
            // A control without the scale attribute leaves the magnification alone.
            if (control->getAttributeValue(kAttrScaleFactor, newScale)) setMagnification(newScale, true);
            break;
        }
        default:
            XjEditor::valueChanged(context, control);
            break;
        }
    }
    afterChangeHook();
    // Tags below zero are signals, not parameters. Their effect is handled at once by a tick,
    // unless redraw is deferred or the window is still being built.
    if (deferredRedraw == 0 && !opening) editorTick();
}

void KestrinVST3_Editor::updateControl(int tag, float value)
{
    // Built on the first call and shared by all editors in the process. A true result from the
    // routing means the tag still needs the ordinary control update.
    static const PartUpdateRouting routing(ZuzavUvivurEngine::kPartCountMax);
    if (routing.routeControlUpdate(updates, *this, tag)) XjEditor::updateControl(tag, value);
}

void KestrinVST3_Editor::showContentWidth(int width)
{
    VST3_XjEditor::showContentWidth(width);
    KestrinMasterPane* master = getMasterPane();
    if (master == nullptr) return;
    // Asked after the base call, so it reflects the width now shown. Nothing hidden on the left
    // means full width: the toggle shows 0 and the header takes its full layout; otherwise the
    // toggle shows 1.
    const bool full = getHiddenLeft() == 0;
    master->getWidthToggle()->setValue(full ? 0.0f : 1.0f);
    master->getWidthToggle()->setDirty(true);
    master->placeHeader(!full);
}

KestrinMasterPane* KestrinVST3_Editor::getMasterPane() const
{
    // Null when there is no top pane or it is of another kind, so callers must check.
    return dynamic_cast<KestrinMasterPane*>(topPane);
}

void KestrinVST3_Editor::checkVersions()
{
    for (int kind = 0; kind < 3; ++kind)
        showVersionWarning(kind);
}

void KestrinVST3_Editor::setTopPaneRefreshing(int flag)
{
    if (KestrinMasterPane* master = getMasterPane()) master->setRefreshing(flag != 0);
}

// Part -1 refreshes the master block and every part; a part number refreshes that part alone. With
// a continuation and a part number, one call does just a slice: the pointed-to value is the local
// parameter to start from and comes back as the next start, or -1 when the part is done.
void KestrinVST3_Editor::updateAll_PC(int part, int withFirstSix, int, int* continuation)
{
    logMessage("  Before Editor::updateAll_PC");
    const bool everything = part == -1 && getMasterPane() != nullptr;
    // Paired with the call near the end; there is no return in between, so the refreshing state
    // cannot stay on.
    if (everything) setTopPaneRefreshing(1);
    if (topPane != nullptr && engine != nullptr)
    {
        if (continuation != nullptr && part >= 0 && getMasterPane() != nullptr)
            getMasterPane()->updatePartControls(part, withFirstSix != 0, kPartStride, continuation);
        else if (continuation != nullptr && part >= 0)
            *continuation = refreshPartControls(part, withFirstSix != 0, *continuation, kPartSliceSize);
        else
        {
            if (part == -1)
                for (int id = 0; id < kMasterParameterCount; ++id)
                    topPane->setParameterValue(id, engine->getParameter(id));
            // For part -1 the loop covers 0 up to kPartCountMax; for part 3 it runs from 3 to
            // below 4, that is once.
            for (int p = part == -1 ? 0 : part; p < (part == -1 ? ZuzavUvivurEngine::kPartCountMax : part + 1); ++p)
                refreshPartControls(p, withFirstSix != 0, 0, kPartStride);
            topPane->clearHighlights();
            topPane->setDirty(true);
            // Every part's controller sources reach their targets as its stored routes say.
            if (auto* master = dynamic_cast<ZuzavUvivurEngine*>(engine))
                for (int p = 0; p < ZuzavUvivurEngine::kPartCountMax; ++p)
                    if (XjEngine* each = master->getPart(p)) each->reapplyControllerSources();
        }
    }
    // A refresh that cannot be sliced, or has nothing to show or read, reports -1, so a caller
    // repeating until -1 stops.
    if (continuation != nullptr && (part < 0 || topPane == nullptr || engine == nullptr)) *continuation = -1;
    // The host reads every automated value again (not while the editor opens).
    if (controller != nullptr && !opening) controller->postRestart(Steinberg::Vst::kParamValuesChanged);
    if (everything) setTopPaneRefreshing(0);
    logMessage("  After Editor::updateAll_PC");
}

int KestrinVST3_Editor::refreshPartControls(int part, bool withFirstSix, int start, int count)
{
    if (part < 0 || part >= ZuzavUvivurEngine::kPartCountMax || start < 0 || start >= kPartStride) return -1;
    // Only a slice starting below 6 is affected. The skipped parameters still count toward the
    // slice: start 0 with count 100 copies locals 6 to 99 and returns 100.
    const int first = withFirstSix ? start : std::max(start, kPartLeadingParameters);
    const int end = std::min(kPartStride, start + count);
    const int base = kMasterParameterCount + part * kPartStride;
    for (int local = first; local < end; ++local)
        topPane->setParameterValue(base + local, engine->getParameter(base + local));
    // The next start, or -1 once the block's end is reached; a count of 2936 from 0 finishes in
    // one call.
    return end < kPartStride ? end : -1;
}

void KestrinVST3_Editor::parameterChanged(int id, float value, XjEngine* changed, int flag)
{
    // Signals still reach the base class, but with flag 0, because their value means nothing to
    // the status line.
    VST3_XjEditor::parameterChanged(id, value, changed, isSignalParameter(id) ? 0 : flag);
}

void KestrinVST3_Editor::takeMasterLevels(float& left, float& right)
{
    // Cleared first, so an engine of another kind reads as silence.
    left = right = 0.0f;
    if (auto* master = dynamic_cast<ZuzavUvivurEngine*>(engine)) master->takeMasterMeters(left, right);
}
