/*
 * Builds the tuning-file menu on top of PresetMenu by handing it a folder derived from the engine
 * and the owner as preset handler. The shown text is read back from the engine, not from the
 * menu's selection, so showTuningFile must run again after the engine's tuning changes. Two peered
 * menus refresh together.
 */
#include "gui/toolkit/menus/ScaleMenu.h"

#include "engine/part/SynthEngine.h"
#include "foundation/XjPath.h"
#include "gui/toolkit/core/GOPane.h"

#include <memory>

namespace
{
XjString tuningFolder(XjEngine* part)
{
    XjString folder;
    if (part == nullptr) return folder;
    part->getDataFolder(folder);
    for (const char* name : {"Settings Library", "Presets", "Tuning File"}) appendPathComponent(folder, name);
    return folder;
}
} // namespace

ScaleMenu::ScaleMenu(XjEngine* partEngine, int x, int y, GOPane* owner, int tag, int context, int width)
    : PresetMenu(x, y, dynamic_cast<PresetMenuCallbackHandler*>(owner), owner, tuningFolder(partEngine).getText(), "tun",
                 false, false, false, "Tuning File", 1, context, width, false, nullptr, 0),
      part(partEngine)
{
    setTag(tag);
    setListener(owner);
    showTuningFile();
}

ScaleMenu::~ScaleMenu()
{
    setPeer(nullptr);
}

void ScaleMenu::setPeer(ScaleMenu* other)
{
    if (other == this || other == peer) return;
    if (peer != nullptr) peer->peer = nullptr;
    peer = other;
    if (other == nullptr) return;
    // With A linked to B and C to D, A.setPeer(C) clears B's link above and D's here, so neither
    // is left pointing at a menu that no longer points back.
    if (other->peer != nullptr) other->peer->peer = nullptr;
    other->peer = this;
}

void ScaleMenu::showTuningFile()
{
    showOwnTuningFile();
    if (peer != nullptr)
    {
        peer->showOwnTuningFile();
        peer->setDirty();
    }
}

void ScaleMenu::showOwnTuningFile()
{
    // Set first, so that the early returns below leave this text standing.
    setDisplayText("Equal Temperament");
    auto* synth = dynamic_cast<SynthEngine*>(part);
    if (synth == nullptr) return;
    const XjString& path = synth->getTuningFileName();
    // A name of one character or less counts as no tuning file.
    if (path.getText() == nullptr || path.getLength() <= 1) return;
    std::unique_ptr<XjString> name(newFileNameWithoutExtension(path.getText()));
    if (name != nullptr && name->getLength() > 0) setDisplayText(name->getText());
}

int ScaleMenu::valueText(XjString& text) const
{
    text = getDisplayText() != nullptr ? getDisplayText() : "";
    return kTextValue;
}
