/*
 * Keeps a name text and an optional picture in step with the soundsource in a layer's first slot.
 * Nothing is pushed to it: the owner calls follow(), which builds a string from the slot's name
 * and library and compares it with the one the last show() stored, so the widgets are touched only
 * after a change. makePicture() builds a picture of the kind the display can be given. The arrows
 * class is separate from this; it creates two buttons and turns a pressed control into a step.
 */
#include "gui/panes/layer/LayerSoundsourceDisplay.h"

#include "gui/panes/common/LayerPageArt.h"
#include "gui/panes/layer/SoundsourceBrowserPane.h"

#include "content/index/SimpleEntryDescriptor.h"
#include "engine/part/SoundsourceLoadController.h"
#include "engine/part/SynthEngine.h"
#include "engine/part/XjEngine.h"
#include "foundation/XjPath.h"
#include "gui/toolkit/images/GOCanvasWithBitmapFromDiskFile.h"
#include "gui/toolkit/controls/GOKickButton.h"
#include "gui/toolkit/core/GOPane.h"
#include "gui/toolkit/text/GOTextDisplay.h"
#include "gui/toolkit/core/GuiBitmapCache.h"
#include "platform/gui/CBitmap.h"

namespace
{
SoundsourceEntry layerSlot(XjEngine* engine, int layer)
{
    SoundsourceEntry playing;
    auto* synth = dynamic_cast<SynthEngine*>(engine);
    // An engine that is null or not a SynthEngine gives no loader, and the entry then comes back
    // as it was constructed.
    if (SoundsourceLoadController* loader = synth != nullptr ? synth->getSoundsourceLoader() : nullptr)
        loader->getSlotDescriptor(layer, playing, 0);
    return playing;
}

std::string textOf(const XjString& s) { return s.getText() != nullptr ? s.getText() : ""; }
} // namespace

LayerSoundsourceDisplay::LayerSoundsourceDisplay(XjEngine* engineIn, int layerIn, GOTextDisplay* nameIn,
                                                 GOCanvasWithBitmapFromDiskFile* pictureIn)
    : engine(engineIn), layer(layerIn), name(nameIn), picture(pictureIn)
{
}

std::string LayerSoundsourceDisplay::playing() const
{
    const SoundsourceEntry slot = layerSlot(engine, layer);
    return textOf(slot.name) + '\n' + textOf(slot.library);
}

void LayerSoundsourceDisplay::show()
{
    const SoundsourceEntry slot = layerSlot(engine, layer);
    // Stored before the empty check, so an empty slot is remembered too. The string holds at least
    // the newline while shown starts out empty, so the first follow() shows something in any case.
    shown = textOf(slot.name) + '\n' + textOf(slot.library);
    name->setDirty(true);
    if (!slot.isNamed())
    {
        name->setText("(empty)");
        if (picture != nullptr) picture->showEmptyImage();
        return;
    }
    name->setText(slot.name.getText());
    if (picture == nullptr) return;
    SimpleEntryDescriptor entry;
    entry.name = slot.name.getText();
    entry.library = slot.library.getText();
    picture->showEntryImage(entry, SoundsourceBrowserPane::findIndex());
}

bool LayerSoundsourceDisplay::follow()
{
    if (playing() == shown) return false;
    show();
    return true;
}

GOCanvasWithBitmapFromDiskFile* LayerSoundsourceDisplay::makePicture(XjEngine* engine, const CRect& area,
                                                                     const char* defaultImage)
{
    XjString folder, defaultPath;
    if (engine != nullptr)
    {
        // Without an engine both paths stay unfilled and are passed on like that.
        engine->getDataFolder(folder);
        appendPathComponent(folder, "SoundSources");
        engine->getImagesFolder(defaultPath);
        appendPathComponent(defaultPath, defaultImage);
    }
    auto* picture = new GOCanvasWithBitmapFromDiskFile(area, false, true, false, defaultPath.getText(), nullptr, nullptr,
                                                       folder.getText(), nullptr, false);
    picture->setMouseEnabled(false);
    return picture;
}

//==============================================================================
SoundsourceArrows::SoundsourceArrows(GOPane& page, int x, int y, int dx, int dy)
{
    const int images[2] = {kPreviousArrowImage, kNextArrowImage};
    const char* const texts[2] = {"<", ">"};
    GOKickButton* arrows[2] = {};
    for (int i = 0; i < 2; ++i)
    {
        CBitmap* image = getArchiveImage(images[i]);
        // Only images made here are kept in drawn; an archive image leaves its place null, so the
        // destructor does not forget it.
        if (image == nullptr) image = drawn[size_t(i)] = makeLayerPageButton(16, 16, texts[i]);
        // With dx = 20 and dy = 0 the next arrow stands 20 to the right of the previous one.
        arrows[i] = new GOKickButton(x + dx * i, y + dy * i, &page, -1, image, false);
        page.addControl(arrows[i]);
    }
    previous = arrows[0];
    next = arrows[1];
}

SoundsourceArrows::~SoundsourceArrows()
{
    for (CBitmap* b : drawn)
        if (b != nullptr) b->forget();
}

int SoundsourceArrows::stepOf(const CControl* control) const
{
    if (control == nullptr) return 0;
    // Compared by pointer, because both buttons carry the same tag, -1.
    return control == next ? 1 : control == previous ? -1 : 0;
}
