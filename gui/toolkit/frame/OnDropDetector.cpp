/*
 * Brings two ways of choosing a file together in one handler call. A drop goes through
 * passDroppedFiles, while a click comes back to the object as its own listener and runs a
 * FileChooser. Only the click path depends on clickEnabled and updates the shared last chooser
 * path.
 */
#include "gui/toolkit/frame/OnDropDetector.h"

#include "foundation/WellKnownFolders.h"
#include "gui/toolkit/frame/DialogService.h"
#include "gui/toolkit/frame/FileChooser.h"
#include "gui/toolkit/frame/FileDropHandler.h"

OnDropDetector::OnDropDetector(FileDropHandler* handlerIn, GOPane* ownerIn, int x, int y, int width, int height,
                               bool clickEnabledIn, const char* extensionIn, const char* titleIn)
    : GOTextDisplayOnOff(x, y, width, height, nullptr, -1, false, false, false, kBlackCColor, kBlackCColor,
                         kTransparentCColor, kTransparentCColor, kTransparentCColor, kTransparentCColor, false, 1, 0,
                         false),
      handler(handlerIn), owner(ownerIn), clickEnabled(clickEnabledIn),
      extension(extensionIn != nullptr ? extensionIn : "mid"), title(titleIn != nullptr ? titleIn : "Select MIDI File")
{
    // Without this the control's own clicks would not reach valueChanged below.
    setListener(this);
    setBackColor(kTransparentCColor);
    setFrameColor(kTransparentCColor);
    setTransparency(true);
    setContextualMenuKind(4);
}

OnDropDetector::~OnDropDetector() = default;

bool OnDropDetector::onDrop(CDragContainer* drag, const CPoint&)
{
    // The drop counts as handled even with no handler or no file in it.
    if (handler != nullptr) passDroppedFiles(drag, *handler);
    return true;
}

void OnDropDetector::valueChanged(CDrawContext*, CControl* control)
{
    if (control != this || !clickEnabled) return;
    // Only the press opens the chooser; the release reports value 0 again.
    if (!isOn()) return;

    XjString& last = FileChooser::lastChooserPath();
    // An empty or one-character path counts as not set and is replaced by the shared data path.
    if (last.getLength() < 2) getSharedDataPath(last, kMakerFolderName, false);

    XjString chosen;
    FileChooser chooser(DialogService::getDefaultOwner());
    if (!chooser.chooseFileOrFolder(chosen, extension.getText(), false, last.getText(), title.getText(), nullptr,
                                    nullptr))
        return;
    // Written only after a choice, so cancelling keeps the earlier path. After /songs/a.mid the
    // next chooser opens in /songs.
    last = chosen;
    if (handler != nullptr) handler->fileDropped(chosen);
}
