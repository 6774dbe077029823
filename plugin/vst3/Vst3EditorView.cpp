#include "plugin/vst3/Vst3EditorView.h"

#include "foundation/SystemHelpers.h"
#include "gui/panes/master/KestrinMasterPane.h"
#include "gui/toolkit/core/GuiBitmapCache.h"
#include "gui/toolkit/core/GuiResources.h"
#include "plugin/vst3/Vst3Editor.h"
#include "plugin/vst3/Vst3EditController.h"
#include "platform/gui/CButtonState.h"

#include <chrono>
#include <cstring>

using namespace Steinberg;

namespace
{
// The host's key modifiers (IPlugView::onKeyDown).
constexpr int16 kHostShift = 1 << 0;
constexpr int16 kHostAlternate = 1 << 1;
constexpr int16 kHostCommand = 1 << 2;
constexpr int16 kHostControl = 1 << 3;

// The host's virtual key code of the space bar.
constexpr int16 kHostKeySpace = 7;

// The host's virtual key codes of the keys without a character that the editor knows, and the editor's own.
struct HostKey
{
    int16 host;
    VirtualKey own;
};
constexpr HostKey kHostKeys[] = {{1, VKEY_BACK},    {2, VKEY_TAB},       {4, VKEY_RETURN},  {6, VKEY_ESCAPE},
                                 {kHostKeySpace, VKEY_SPACE},            {9, VKEY_END},     {10, VKEY_HOME},
                                 {11, VKEY_LEFT},   {12, VKEY_UP},       {13, VKEY_RIGHT},  {14, VKEY_DOWN},
                                 {15, VKEY_PAGEUP}, {16, VKEY_PAGEDOWN}, {19, VKEY_ENTER},  {21, VKEY_INSERT},
                                 {22, VKEY_DELETE}};
// F1 to F12.
constexpr int16 kHostKeyF1 = 40, kHostKeyF12 = 51;

/** The editor's virtual key of a host's key code; VKEY_NONE for a key it has none for. */
uint8_t ownVirtualKey(int16 hostCode)
{
    if (hostCode >= kHostKeyF1 && hostCode <= kHostKeyF12) return uint8_t(VKEY_F1 + (hostCode - kHostKeyF1));
    for (const HostKey& k : kHostKeys)
        if (k.host == hostCode) return k.own;
    return VKEY_NONE;
}

// The product editor's magnification when the preferences keep none (its getDefaultMagnification); a
// float, as the editor sets it, so that the scaled copies match its drawing scale exactly.
constexpr float kProductMagnification = 1.2f;
} // namespace

/** Runs the view's tick and reads its X events on the host's run loop; detached when the view is removed. */
class VST3_EditorView::LoopHandler : public Linux::ITimerHandler, public Linux::IEventHandler
{
public:
    explicit LoopHandler(VST3_EditorView& owner) : view(&owner) { FUNKNOWN_CTOR }
    virtual ~LoopHandler() { FUNKNOWN_DTOR }

    void PLUGIN_API onTimer() SMTG_OVERRIDE
    {
        if (view == nullptr) return;
        std::lock_guard<std::recursive_mutex> guard(view->lock);
        view->tick();
    }
    void PLUGIN_API onFDIsSet(Linux::FileDescriptor) SMTG_OVERRIDE
    {
        if (view == nullptr) return;
        std::lock_guard<std::recursive_mutex> guard(view->lock);
        view->handleEvents();
    }
    void detach() { view = nullptr; }

    DECLARE_FUNKNOWN_METHODS

private:
    VST3_EditorView* view;
};

IMPLEMENT_REFCOUNT(VST3_EditorView::LoopHandler)

tresult PLUGIN_API VST3_EditorView::LoopHandler::queryInterface(const TUID iid, void** obj)
{
    QUERY_INTERFACE(iid, obj, FUnknown::iid, Linux::ITimerHandler)
    QUERY_INTERFACE(iid, obj, Linux::ITimerHandler::iid, Linux::ITimerHandler)
    QUERY_INTERFACE(iid, obj, Linux::IEventHandler::iid, Linux::IEventHandler)
    *obj = nullptr;
    return kNoInterface;
}

//==============================================================================
VST3_EditorView::VST3_EditorView(VST3_XjEditor* viewEditor, VST3_EditController* controller)
    : EditorView(controller), editor(viewEditor), owner(controller), creatorThread(std::this_thread::get_id())
{
    // Known to the editor, but it shows the editor only once attached: a view that a host makes
    // and releases while another one is shown leaves that one as it is.
    if (editor != nullptr) editor->addView(this);
}

VST3_EditorView::~VST3_EditorView()
{
    // A host may release an attached view without removing it first.
    if (isAttached()) removed();
    stopTicking();
    if (editor != nullptr) editor->removeView(this);
    editor = nullptr;
    owner = nullptr;
}

void VST3_EditorView::forgetEditor()
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    stopTicking();
    editor = nullptr;
}

tresult PLUGIN_API VST3_EditorView::isPlatformTypeSupported(FIDString type)
{
    return type != nullptr && std::strcmp(type, kPlatformTypeX11EmbedWindowID) == 0 ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API VST3_EditorView::attached(void* parent, FIDString type)
{
    if (parent == nullptr || isPlatformTypeSupported(type) != kResultTrue) return kResultFalse;
    {
        std::lock_guard<std::recursive_mutex> guard(lock);
        if (editor == nullptr) return kNotInitialized;
        if (isAttached()) return kResultFalse;
        // This view shows the editor from now on (a host may attach an older view again);
        // a window that another view of the editor still shows is closed first.
        if (editor->isOpen()) editor->close();
        editor->setView(this);
        if (!editor->open(parent)) return kResultFalse;
        resizeToEditor();
        startTicking();
    }
    if (owner != nullptr && (isHost(kHostLive) || isHost(kHostReaper) || isHost(kHostBitwig)))
        owner->postRestart(Vst::kParamTitlesChanged);
    return CPluginView::attached(parent, type);
}

tresult PLUGIN_API VST3_EditorView::removed()
{
    {
        std::lock_guard<std::recursive_mutex> guard(lock);
        stopTicking();
        if (editor != nullptr && editor->getView() == this && editor->isOpen()) editor->close();
    }
    return CPluginView::removed();
}

void VST3_EditorView::resizeToEditor()
{
    // Before attached returns the view is not marked attached yet, but the editor's window exists.
    if (hostFrame == nullptr || editor == nullptr || !editor->isFrameOpen()) return;
    ViewRect size = rect;
    if (getSize(&size) != kResultOk || size.getWidth() <= 0 || size.getHeight() <= 0) return;
    hostFrame->resizeView(this, &size);
}

tresult PLUGIN_API VST3_EditorView::getSize(ViewRect* size)
{
    if (size == nullptr) return kInvalidArgument;
    std::lock_guard<std::recursive_mutex> guard(lock);
    if (editor == nullptr) return kNotInitialized;
    tickWhenDue();
    size->left = size->top = 0;
    int width = 0, height = 0;
    if (editor->getWindowSize(width, height))
    {
        size->right = width;
        size->bottom = height;
    }
    else if (isHost(kHostCubase))
    {
        size->right = editor->getRequestedWidth();
        size->bottom = editor->getRequestedHeight();
    }
    return kResultOk;
}

tresult PLUGIN_API VST3_EditorView::onSize(ViewRect* newSize)
{
    // The editor sizes its window itself; the host's size is only kept.
    std::lock_guard<std::recursive_mutex> guard(lock);
    if (newSize != nullptr) rect = *newSize;
    tickWhenDue();
    return kResultOk;
}

tresult PLUGIN_API VST3_EditorView::setFrame(IPlugFrame* frame)
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    hostFrame = frame;
    plugFrame = frame;
    // A frame given while the editor shows: its run loop (or none) drives the ticks from now on.
    if (ticksWithoutRunLoop || runLoop != nullptr)
    {
        stopTicking();
        if (frame != nullptr && editor != nullptr && editor->isOpen()) startTicking();
    }
    return kResultOk;
}

tresult PLUGIN_API VST3_EditorView::onKeyDown(char16 key, int16 keyCode, int16 modifiers)
{
    return forwardKey(true, key, keyCode, modifiers);
}

tresult PLUGIN_API VST3_EditorView::onKeyUp(char16 key, int16 keyCode, int16 modifiers)
{
    return forwardKey(false, key, keyCode, modifiers);
}

tresult VST3_EditorView::forwardKey(bool down, char16 key, int16 keyCode, int16 modifiers)
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    if (editor == nullptr) return kResultFalse;
    tickWhenDue();
    // A key that some hosts send for their own shortcut: taken, never passed on.
    if (down && key == 26 && keyCode == 170) return kResultOk;

    VstKeyCode code{};
    if (key != 0)
    {
        // Only a key whose UTF-8 form is one byte long has a character.
        if (key < 0x80) code.character = key;
    }
    else if (keyCode == kHostKeySpace)
        code.character = ' ';
    else if (keyCode >= 128)
        code.character = keyCode - 80;
    code.virt = ownVirtualKey(keyCode);
    if ((modifiers & kHostShift) != 0) code.modifier |= MODIFIER_SHIFT;
    if ((modifiers & kHostAlternate) != 0) code.modifier |= MODIFIER_ALTERNATE;
    if ((modifiers & kHostCommand) != 0) code.modifier |= MODIFIER_CONTROL;
    if ((modifiers & kHostControl) != 0) code.modifier |= MODIFIER_COMMAND;

    const int handled = down ? editor->keyDown(code) : editor->keyUp(code);
    return handled == 1 ? kResultOk : kResultFalse;
}

//==============================================================================
void VST3_EditorView::prepareEditorImages()
{
    const float stored = XjEditor::readStoredMagnification();
    const float magnification = stored > 0.0f ? stored : kProductMagnification;
    GuiBitmapCache::instance().preload(
        {KestrinVST3_Editor::kBackgroundImage, KestrinMasterPane::kGainHandleImage, KestrinMasterPane::kWidthToggleImage},
        guiResourceImageIds(), magnification);
}

//==============================================================================
void VST3_EditorView::tick()
{
    if (editor == nullptr || !editor->isOpen()) return;
    editor->handleFrameEvents();
    editor->idle();
}

void VST3_EditorView::handleEvents()
{
    if (editor != nullptr && editor->isOpen()) editor->handleFrameEvents();
}

void VST3_EditorView::startTicking()
{
    Linux::IRunLoop* loop = nullptr;
    if (hostFrame != nullptr &&
        hostFrame->queryInterface(Linux::IRunLoop::iid, reinterpret_cast<void**>(&loop)) == kResultOk &&
        loop != nullptr)
    {
        runLoop = owned(loop);
        loopHandler = owned(new LoopHandler(*this));
        runLoop->registerTimer(loopHandler, kTickIntervalMs);
        const int fd = editor->getFrameFileDescriptor();
        if (fd >= 0) runLoop->registerEventHandler(loopHandler, fd);
        return;
    }
    // No run loop from the host: the ticks run on the host's own calls of the view, on its thread.
    ticksWithoutRunLoop = true;
    lastTick = std::chrono::steady_clock::now();
}

void VST3_EditorView::tickWhenDue()
{
    if (!ticksWithoutRunLoop || std::this_thread::get_id() != creatorThread) return;
    const auto now = std::chrono::steady_clock::now();
    if (now - lastTick < std::chrono::milliseconds(kTickIntervalMs)) return;
    lastTick = now;
    tick();
}

void VST3_EditorView::stopTicking()
{
    if (runLoop != nullptr && loopHandler != nullptr)
    {
        runLoop->unregisterTimer(loopHandler);
        runLoop->unregisterEventHandler(loopHandler);
    }
    if (loopHandler != nullptr) loopHandler->detach();
    loopHandler = nullptr;
    runLoop = nullptr;
    ticksWithoutRunLoop = false;
}
