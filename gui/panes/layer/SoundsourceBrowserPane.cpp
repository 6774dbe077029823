/*
 * Lets the user pick a soundsource for one layer of one part and has the engine load it there. A
 * selection goes to loadEntry, which first makes the layer a sampled one and then hands the name
 * and library to the synth's loader. Stepping first lines the list up with what the layer holds,
 * then moves on from there. Edited tags are written only while the layer's finished load is the
 * very entry being edited. The index comes from one function shared by all these panes, so
 * findIndex gives null until setIndexSource has been called.
 */
#include "gui/panes/layer/SoundsourceBrowserPane.h"
#include "gui/panes/common/MasterSoundMatch.h"

#include "content/index/SimpleProjectObjectIndex.h"
#include "engine/part/SynthEngine.h"
#include "content/samples/InstrumentMultisample.h"
#include "foundation/ChoiceValues.h"
#include "foundation/XjFileOps.h"
#include "foundation/XjString.h"
#include "gui/browser/BrowserSettingsPane.h"
#include "gui/browser/BrowserTagsText.h"
#include "gui/toolkit/controls/GOListControl.h"
#include "gui/toolkit/controls/GOOnOffButton.h"
#include "gui/toolkit/text/GOTextList.h"
#include "gui/panes/common/BrowserHost.h"
#include "gui/toolkit/frame/NotificationAlert.h"
#include "gui/panes/common/PartEditorIds.h"
#include "gui/toolkit/core/SignalControl.h"
#include "platform/gui/COnOffButton.h"

#include <atomic>

namespace ids = PartEditorIds;

namespace
{
std::atomic<SoundsourceBrowserPane::IndexSource> soundsourceIndexSource{nullptr};

// Runs while the base class's constructor arguments are being built, before any member of the pane
// is set, so everything it needs comes in as parameters.
SimpleBrowserOptions soundsourceBrowserOptions (GOControlListener* parent, int layer, SimpleProjectObjectIndex* index)
{
    // The title ends in the layer's letter: the learn menu reads the layer from it.
    static const char* const titles[] = {"Soundsource A", "Soundsource B", "Soundsource C", "Soundsource D"};
    SimpleBrowserOptions options;
    // Layer 2 gives "Soundsource C"; a layer outside 0 to 3 gets the bare title, without a letter.
    options.title = layer >= 0 && layer < 4 ? titles[layer] : "Soundsource";
    options.owner = findBrowserOwner (parent);
    options.index = index;
    options.weighter = masterSoundMatchWeights();
    options.tagsText = [] (const SimpleEntryDescriptor& entry, GOTextListParagraph& list)
    {
        XjString text;
        SoundsourceBrowserPane::writeDetailsText (entry, text);
        list.setText (text.getText() != nullptr ? text.getText() : "", nullptr, true);
    };
    return options;
}
} // namespace

SoundsourceBrowserPane::SoundsourceBrowserPane (GOControlListener* parent, XjEngine* engineIn, int partIn, int layerIn,
                                                SimpleProjectObjectIndex* index)
    : SimpleBrowserPane (parent, soundsourceBrowserOptions (parent, layerIn, index)), listener (parent), engine (engineIn),
      part (partIn), layer (layerIn)
{
    // The owner may be null or no registry; the cast then yields null and the pane goes
    // unregistered.
    if (auto* browsers = dynamic_cast<BrowserRegistry*> (getOwner()))
        browsers->registerBrowser (this, part, layer);
}

SoundsourceBrowserPane::~SoundsourceBrowserPane()
{
    // The registry was given this pane's pointer, so it has to drop it before the pane is gone.
    if (auto* browsers = dynamic_cast<BrowserRegistry*> (getOwner()))
        browsers->forgetBrowser (this);
}

void SoundsourceBrowserPane::loadSelection (CDrawContext*, int)
{
    SimpleEntryDescriptor entry;
    if (getSelectedEntry (entry, nullptr))
        loadEntry (entry);
}

// True means the load was handed to the loader, not that it has finished. False comes back before
// anything has changed.
bool SoundsourceBrowserPane::loadEntry (const SimpleEntryDescriptor& entry)
{
    auto* synth = dynamic_cast<SynthEngine*> (engine);
    SoundsourceLoadController* loader = synth != nullptr ? synth->getSoundsourceLoader() : nullptr;
    if (loader == nullptr || entry.name.getLength() == 0)
        return false;
    // The layer's source goes to sampled through the editor, so that the host sees the change.
    const int sourceTag = ids::layerBase (part, layer);
    // The engine is asked by part-local id, hence the subtraction of the part's base, while the
    // listener gets the full tag. A layer that is already sampled sends no change.
    if (paramToInt (synth->getParameter (sourceTag - ids::partBase (part))) != kSampledSource)
    {
        // This control lives only for the duration of the call and just carries the tag and value.
        SignalControl change (sourceTag, intToParam (kSampledSource));
        if (listener != nullptr)
            listener->valueChanged (nullptr, &change);
    }
    SoundsourceEntry chosen;
    chosen.name = entry.name;
    chosen.library = entry.library;
    XjString releaseName;
    loader->loadLayerSoundsource (layer, chosen, nullptr, false, true, releaseName);
    if (BrowserSettingsPane* settings = getSettingsPane())
        if (settings->getAutoPlaySwitch() != nullptr && settings->getAutoPlaySwitch()->getValue() > 0.5f)
            loader->scheduleAudition();
    return true;
}

void SoundsourceBrowserPane::stepLayerSoundsource (bool forward)
{
    // A browser never shown has not asked for its list yet.
    constexpr int kListWaitMs = 5000;
    // Blocks the caller for up to five seconds, because selecting and stepping need lines in the
    // list.
    if (getCurrentList() != nullptr && getCurrentList()->getList()->getLineCount() == 0)
    {
        runQuery (0, true);
        waitForQuery (kListWaitMs);
    }
    // The step starts from what the layer plays (or is loading), selected in the list.
    auto* synth = dynamic_cast<SynthEngine*> (engine);
    SoundsourceLoadController* loader = synth != nullptr ? synth->getSoundsourceLoader() : nullptr;
    SoundsourceEntry playing;
    if (loader != nullptr)
        loader->getSlotDescriptor (layer, playing, 0);
    // With nothing named in the slot, the list's own selection stays the starting point.
    if (playing.isNamed())
    {
        SimpleEntryDescriptor entry;
        entry.name = playing.name;
        entry.library = playing.library;
        entry.folderPath = playing.folder;
        showEntry (&entry, false);
    }
    stepAndLoad (forward);
}

bool SoundsourceBrowserPane::saveEntryAttributes (const SimpleEntryDescriptor& entry)
{
    auto* synth = dynamic_cast<SynthEngine*> (engine);
    SoundsourceLoadController* loader = synth != nullptr ? synth->getSoundsourceLoader() : nullptr;
    InstrumentMultisample* loaded = nullptr;
    // Matching names are not enough during a load: the slot can already describe the incoming
    // soundsource.
    if (loader != nullptr && loader->getLoadsQueued() == 0 && loader->getLoadsInFlight() == 0)
    {
        // Only the soundsource the layer has finished loading: the tags never land on another one.
        SoundsourceEntry playing;
        loader->getSlotDescriptor (layer, playing, 0);
        // The library is compared too, since two libraries may hold the same name.
        if (playing.name.compare (entry.name) == 0 && playing.library.compare (entry.library) == 0)
            loaded = loader->getSlotMultisample (layer, 0);
    }
    NotificationAlert alerts (nullptr);
    if (loaded == nullptr)
    {
        alerts.alert ("Notice", "Cannot save attributes: Sound Source not yet loaded");
        return false;
    }
    // The loaded multisample's folder takes precedence and the entry's path fills in when it is
    // empty; an archive path in either one refuses the save.
    const XjString& folder = loaded->folder.getLength() > 0 ? loaded->folder : entry.folderPath;
    if (isArchivePath (folder.getText()) || isArchivePath (entry.folderPath.getText()))
    {
        alerts.alert ("Notice", "Cannot change these tags because the Soundsource is inside a packed DB archive");
        return false;
    }
    // The document's attribute text is rewritten in place, so its zones stay byte for byte.
    if (!SimpleBrowserPane::saveEntryAttributes (entry))
        return false;
    // Reached only after the base class has saved, so the multisample in memory takes on the new
    // tags and a failed save leaves it as it was.
    XjString text;
    entry.attributes.toText (text, false);
    loaded->attributeText = text;
    return true;
}

void SoundsourceBrowserPane::writeDetailsText (const SimpleEntryDescriptor& entry, XjString& text)
{
    entry.attributes.formatValues ("author", "AUTHOR", text, true, 1, false);
    entry.attributes.formatValues ("specs", "SPECS", text, true, 1, false);
    formatTagsText (entry, text);
}

void SoundsourceBrowserPane::setIndexSource (IndexSource source)
{
    soundsourceIndexSource.store (source);
}

SimpleProjectObjectIndex* SoundsourceBrowserPane::findIndex()
{
    // Read once into a local, so the null test and the call use the same function even if another
    // is set in between.
    const IndexSource source = soundsourceIndexSource.load();
    return source != nullptr ? source() : nullptr;
}
