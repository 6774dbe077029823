/*
 * Builds the groove of one layer, either from a file and a given loop or from its stored element,
 * and writes it back. Both ways check the layer first, then load the clip whole, and only then
 * make the loop, which is bound to that clip. A groove is handed out only when both clip and loop
 * exist, which is why writing uses them without a check.
 */
#include "content/groove/LayerGroove.h"

#include "foundation/ObjectArchive.h"

#include <cstring>

namespace
{
constexpr int kNoAudio = 9;
constexpr int kOutOfMemory = 7;

void setResult(int* result, int code)
{
    if (result != nullptr) *result = code;
}

/** The last component of a path: the name a clip is known by in its loop. */
XjString fileNameOf(const XjString& path)
{
    const char* text = path.getText();
    const char* slash = std::strrchr(text, '/');
    return XjString(slash != nullptr ? slash + 1 : text);
}
} // namespace

bool LayerGroove::loadClip(const XjString& path, const XjString& name, int* result)
{
    int code = 0;
    // An empty name falls back to the file name, as when create passes none.
    clip = std::make_unique<AudioClip>(path, name.getLength() > 0 ? name : fileNameOf(path), &code);
    if (code == 0 && clip->getFrameCount() <= 0) code = kNoAudio;
    if (code == 0)
    {
        // The code stays 0 through a failed load, so the clip itself is asked whether its audio
        // arrived.
        clip->loadAllChannels();
        if (!clip->isLoaded()) code = kOutOfMemory;
    }
    setResult(result, code);
    return code == 0;
}

std::unique_ptr<LayerGroove> LayerGroove::create(int layer, const XjString& path, const Loop& loop, int* result)
{
    if (layer < 0 || layer >= kLayers)
    {
        setResult(result, kBadLayer);
        return nullptr;
    }
    std::unique_ptr<LayerGroove> groove(new LayerGroove());
    groove->layer = layer;
    if (!groove->loadClip(path, XjString(), result)) return nullptr;
    // The copy is tied to the groove's own clip, not to the clip of the loop passed in.
    groove->loop = std::make_unique<Loop>(loop, groove->clip.get());
    return groove;
}

std::unique_ptr<LayerGroove> LayerGroove::read(const ArchiveElement& element, int* result)
{
    std::unique_ptr<LayerGroove> groove(new LayerGroove());
    if (!element.getInt("LAYER", groove->layer) || groove->layer < 0 || groove->layer >= kLayers)
    {
        setResult(result, kBadLayer);
        return nullptr;
    }
    XjString path;
    XjString name;
    element.getAttribute("PATH", path, "");
    element.getAttribute("CLIP", name, "");
    if (!groove->loadClip(path, name, result)) return nullptr;

    ArchiveElement child;
    while (element.nextChild(child))
    {
        // Children may come in either order; after one LOOP has been read successfully, further
        // ones are ignored.
        if (child.name.compare("EDITGROUP") == 0)
            groove->groupSettings.read(child);
        else if (child.name.compare("LOOP") == 0 && groove->loop == nullptr)
        {
            AudioClip* clips[1] = {groove->clip.get()};
            groove->loop = Loop::read(child, clips, 1);
        }
    }
    // loadClip has already reported 0 here, so a missing loop must overwrite that code.
    if (groove->loop == nullptr)
    {
        setResult(result, kNoAudio);
        return nullptr;
    }
    return groove;
}

void LayerGroove::write(ArchiveElement& element) const
{
    XjString path;
    clip->getPath(path);
    element.writeStart("GROOVE");
    element.writeInt("LAYER", layer);
    element.writeAttribute("PATH", path.getText());
    element.writeAttribute("CLIP", clip->getClipName().getText());
    element.endStartTag();
    element.writeStart("EDITGROUP");
    groupSettings.write(element);
    element.endStartTag();
    element.writeEnd("EDITGROUP");
    element.writeStart("LOOP");
    loop->write(element, -1, true);
    element.writeEnd("LOOP");
    element.writeEnd("GROOVE");
}
