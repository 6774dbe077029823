/*
 * Specialises the sound browser for one layer of a part: choosing an entry loads that soundsource
 * into the layer. loadSelection fetches the selected entry and hands it to loadEntry, which first
 * makes sure the layer plays a sampled source, then asks the engine's loader for the soundsource
 * and, if auto-play is on, for an audition. The index a browser is built over can be found through
 * a process-wide source function, set with setIndexSource and called by findIndex.
 */
#include "gui/panes/SoundsourceBrowserPane.h"
#include "gui/panes/MasterSoundMatch.h"

#include "content/index/SimpleProjectObjectIndex.h"
#include "engine/part/SynthEngine.h"
#include "foundation/ChoiceValues.h"
#include "foundation/XjString.h"
#include "gui/browser/BrowserSettingsPane.h"
#include "gui/browser/BrowserTagsText.h"
#include "gui/toolkit/GOTextList.h"
#include "gui/panes/PartEditorIds.h"
#include "gui/toolkit/SignalControl.h"
#include "platform/gui/COnOffButton.h"

#include <atomic>

namespace ids = PartEditorIds;

namespace
{
std::atomic<SoundsourceBrowserPane::IndexSource> soundsourceIndexSource{nullptr};

SimpleBrowserOptions soundsourceBrowserOptions (SimpleProjectObjectIndex* index)
{
    SimpleBrowserOptions options;
    options.title = "Soundsource";
    options.index = index;
    options.weighter = masterSoundMatchWeights();
    // The lambda captures nothing, so the options can be copied and kept without tying them to
    // this function's locals.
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
    : SimpleBrowserPane (parent, soundsourceBrowserOptions (index)), listener (parent), engine (engineIn), part (partIn), layer (layerIn)
{
}

void SoundsourceBrowserPane::loadSelection (CDrawContext*, int)
{
    SimpleEntryDescriptor entry;
    if (getSelectedEntry (entry, nullptr))
        loadEntry (entry);
}

// False means nothing was asked of the loader: the engine is not a SynthEngine, it has no loader,
// or the entry has no name. True means the load was requested, not that it succeeded.
bool SoundsourceBrowserPane::loadEntry (const SimpleEntryDescriptor& entry)
{
    auto* synth = dynamic_cast<SynthEngine*> (engine);
    SoundsourceLoadController* loader = synth != nullptr ? synth->getSoundsourceLoader() : nullptr;
    if (loader == nullptr || entry.name.getLength() == 0)
        return false;
    // The layer's source goes to sampled through the editor, so that the host sees the change.
    const int sourceTag = ids::layerBase (part, layer);
    // The engine is read with the id relative to the part, but the change is sent with the full
    // tag. A layer already on the sampled source sends no change. Without a listener the type
    // stays as it is and the load still goes ahead.
    if (paramToInt (synth->getParameter (sourceTag - ids::partBase (part))) != kSampledSource)
    {
        // The control lives on the stack, so the listener may use it only during the call.
        SignalControl change (sourceTag, intToParam (kSampledSource));
        if (listener != nullptr)
            listener->valueChanged (nullptr, &change);
    }
    SoundsourceEntry chosen;
    chosen.name = entry.name;
    chosen.library = entry.library;
    XjString releaseName;
    loader->loadLayerSoundsource (layer, chosen, nullptr, false, true, releaseName);
    // The audition is requested after the load, so that it follows the new sound. A browser
    // without a settings pane or auto-play switch requests none.
    if (BrowserSettingsPane* settings = getSettingsPane())
        if (settings->getAutoPlaySwitch() != nullptr && settings->getAutoPlaySwitch()->getValue() > 0.5f)
            loader->scheduleAudition();
    return true;
}

void SoundsourceBrowserPane::writeDetailsText (const SimpleEntryDescriptor& entry, XjString& text)
{
    // Author, specs and tags are written into the same text, in this order.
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
    // The pointer is loaded once, so the null test and the call see the same function even if
    // setIndexSource runs in between.
    const IndexSource source = soundsourceIndexSource.load();
    return source != nullptr ? source() : nullptr;
}
