/*
 * Provides the source and target menus of a modulation routing, with the slider, marker and range
 * helpers of the pages that hold them. Both menus put off making their entries until they are
 * used, and until then work out the selected text from the matrix or from index lists. A target
 * choice goes from menu index to target key to the part's registered target, travels up on a
 * signal control and rebinds the value slider. The other way round, showTarget reads the routing
 * from the engine and looks for its menu entry, dimming the menu when the target belongs to
 * another layer.
 */
#include "gui/panes/layer/ModulationMenus.h"

#include "engine/modulation/ModMatrix.h"
#include "engine/modulation/ModTargetTable.h"
#include "engine/part/SynthEngine.h"
#include "engine/part/XjEngine.h"
#include "foundation/ChoiceValues.h"
#include "foundation/XjString.h"
#include "foundation/XjStringList.h"
#include "gui/panes/common/PartEditorIds.h"
#include "gui/toolkit/controls/GOSlider.h"
#include "gui/toolkit/core/GuiBitmapCache.h"
#include "gui/toolkit/core/SignalControl.h"
#include "platform/gui/CBitmap.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

namespace
{
// Shared by all source menus, but each copies it in fillSources, so a later change does not alter
// a menu that has already been given its sources.
std::atomic<bool> sourcesExtended{true};

/** Display names of sources that only the extended set lists. */
bool isExtendedSourceName(const char* name)
{
    // The words are found anywhere in the name, not only at its start.
    for (const char* word : {"Orb", "LFO7", "LFO8", "Envelope3", "Envelope4"})
        if (std::strstr(name, word) != nullptr) return true;
    return false;
}

/** The first display names of the target menu's groups and the titles of their submenus. */
struct TargetGroup
{
    const char* firstName;
    const char* title;
};
// The names must match the target table's exactly, as a submenu opens when its first name comes up
// in table order. A name that no longer matched would leave its entries in the group before.
constexpr TargetGroup kTargetGroups[] = {
    {"Pitch Coarse", "Oscillator"},     {"Cutoff", "Filter"},
    {"Amplitude", "Amp"},               {"LFO1 Rate", "LFO"},
    {"Layer Aux Send", "Aux Sends"},    {"Amp Env Attack Trim", "Envelope"},
    {"Morphing Input A", "Morphing Modulation"}, {"Arp Length", "Arpeggiator"},
};

const char* groupTitleStartingAt(const char* name)
{
    for (const TargetGroup& g : kTargetGroups)
        if (std::strcmp(g.firstName, name) == 0) return g.title;
    return nullptr;
}

/** A table key with its layer letter set to layer's. */
std::string keyForLayer(const char* key, int layer)
{
    std::string k = key != nullptr ? key : "";
    // Only the letter changes: for layer 2 a key starting with A starts with C afterwards. Keys
    // that are not a layer's stay as they are.
    if (ModTargetTable::isLayerKey(k.c_str())) k[0] = char('A' + layer);
    return k;
}

void writeLearnText(char* textOut, const std::string& text)
{
    if (textOut == nullptr) return;
    // Longer text is cut to the buffer's size and still ends with a null. The buffer must hold
    // kLearnTextSize characters.
    std::snprintf(textOut, GOHierMenu::kLearnTextSize, "%s", text.c_str());
}
} // namespace

//==============================================================================
GOHorizSlider* makeModulationSlider(int x, int y, GOControlListener* owner, int tag, int travel, bool large)
{
    // The stored images when the archive has them, else the small slider's.
    const auto imageOr = [](int id, int fallback) { return getArchiveImage(id) != nullptr ? id : fallback; };
    const int handle = imageOr(large ? 8418 : 8414, GOHorizSlider::kSmallHandle);
    const int track = imageOr(large ? 8419 : 8415, GOHorizSlider::kSmallTrack);
    return new GOHorizSlider(x, y, owner, tag, 0, 0, 0, nullptr, handle, track, 0, 0, 0, travel, nullptr, nullptr,
                             nullptr, nullptr, false, nullptr, nullptr, false);
}

void addPartRangeMarkers(GOPane& pane, int partBase, CControl* markers[2])
{
    // Two invisible controls that take no mouse hold the part's first and last tag, so the pane's
    // registered tags span the whole part. The caller keeps the pointers in order to remove and
    // delete them.
    markers[0] = new SignalControl(partBase);
    markers[1] = new SignalControl(partBase + PartEditorIds::kPartStride - 1);
    for (int i = 0; i < 2; ++i)
    {
        markers[i]->setVisible(false);
        markers[i]->setMouseEnabled(false);
        pane.addControlAndRegister(markers[i]);
    }
}

void showRoutingRange(GOHorizSlider& slider, const ModMatrix& matrix, int slot)
{
    const ModSlotRoute route = matrix.getSlotRoute(slot);
    // A range is shown only when the slot has both a source and a target and the slider is bound
    // to a parameter.
    const bool routed = route.source >= 0 && route.target >= 0 && slider.getTag() >= 0;
    float lower = 0.0f, upper = 0.0f;
    const float last = matrix.slotRange(slot, lower, upper);
    const float v = slider.getValue();
    // The range is relative to the slider's value and cut to 0..1: a value of 0.8 with lower -0.3
    // and upper 0.4 shows 0.5 to 1.0.
    slider.setRangeDisplay(routed, std::clamp(v + lower, 0.0f, 1.0f), std::clamp(v + upper, 0.0f, 1.0f),
                           std::clamp(v + last, 0.0f, 1.0f));
}

//==============================================================================
ModulationSourceMenu::ModulationSourceMenu(int x, int y, CControlListener* listener, int32_t tag, int width,
                                           int layerIn)
    : GOMappedPopupMenu(x, y, listener, tag, true, false, 0), layer(layerIn)
{
    resize(width, 21);
    // The title shown when the current key has no listed source, as for a source of another layer.
    setLabel("Other layer");
}

bool ModulationSourceMenu::extendedSet()
{
    return sourcesExtended.load();
}

void ModulationSourceMenu::setExtendedSet(bool on)
{
    sourcesExtended.store(on);
}

// Only notes what to list; makeEntries does the work on first use. The matrix is kept by pointer
// and has to stay alive until then.
void ModulationSourceMenu::fillSources(const ModMatrix& matrix, int forLayer, bool withOffEntry)
{
    layer = forLayer;
    removeAllEntry();
    // A source that is not null means that the entries are still to be made, and the other methods
    // test it for that.
    source = &matrix;
    withOff = withOffEntry;
    // The set listed is the one of the moment the sources are given, as when the entries were made at once.
    extended = extendedSet();
    const int key = paramToInt(getValue());
    // Remembers the current key if it exists, so makeEntries can select it before the value is put
    // back.
    lastListedKey = hasKey(key) ? key : kNoKey;
    setDirty();
}

bool ModulationSourceMenu::lists(int i) const
{
    if (source == nullptr || i < 0 || i >= source->getSourceCount()) return false;
    // The letter after "Layer " is compared with the menu's layer: layer 1 lists "Layer B" sources
    // and skips "Layer A". A negative layer lists none of them.
    const char* key = source->getSourceName(i);
    // A layer's own source is listed only on that layer's page.
    if (std::strncmp(key, "Layer ", 6) == 0 && (layer < 0 || key[6] != char('A' + layer))) return false;
    const char* name = ModMatrix::sourceDisplayName(key);
    // A source without a display name is not offered.
    if (name[0] == 0) return false;
    return extended || !isExtendedSourceName(name);
}

// Keys are source indices plus one, since 0 stands for OFF. It reads source, so it may be called
// only while the entries are pending.
int ModulationSourceMenu::firstKey() const
{
    if (withOff) return 0;
    for (int i = 0; i < source->getSourceCount(); ++i)
        if (lists(i)) return i + 1;
    return 0;
}

void ModulationSourceMenu::makeEntries()
{
    if (source == nullptr) return;
    const ModMatrix& matrix = *source;
    // Clearing, filling and selecting may move the value, so it is saved here and put back at the
    // end.
    const float kept = getValue();
    removeAllEntry();
    if (withOff) addEntryWithKey("OFF", 0);
    for (int i = 0; i < matrix.getSourceCount(); ++i)
        if (lists(i)) addEntryWithKey(ModMatrix::sourceDisplayName(matrix.getSourceName(i)), i + 1);
    // Cleared before setValue below, whose override calls makeEntries again for values from
    // 0.99999 up. With source still set, that call would start the work over without end.
    source = nullptr;
    // The current entry is the last one chosen that exists, as if the entries had been there all along.
    if (lastListedKey != kNoKey) GOMappedPopupMenu::setCurrentIndex(lastListedKey, 1);
    setValue(kept);
}

void ModulationSourceMenu::draw(CDrawContext* context)
{
    makeEntries();
    GOMappedPopupMenu::draw(context);
}

CMouseEventResult ModulationSourceMenu::onMouseDown(CPoint& where, const CButtonState& buttons)
{
    makeEntries();
    return GOMappedPopupMenu::onMouseDown(where, buttons);
}

void ModulationSourceMenu::step(bool forward)
{
    makeEntries();
    GOMappedPopupMenu::step(forward);
}

void ModulationSourceMenu::setValue(float x)
{
    // A position needs the entries; a key does not.
    if (x >= 0.99999f) makeEntries();
    GOMappedPopupMenu::setValue(x);
}

void ModulationSourceMenu::setCurrentIndex(int key, int flag)
{
    // While the entries are pending, a valid choice is noted for makeEntries to select later.
    if (source != nullptr && hasKey(key)) lastListedKey = key;
    GOMappedPopupMenu::setCurrentIndex(key, flag);
}

int ModulationSourceMenu::getEntryCount() const
{
    // Making the entries changes what the menu holds, not what it shows: the readers stay const.
    const_cast<ModulationSourceMenu*>(this)->makeEntries();
    return GOMappedPopupMenu::getEntryCount();
}

bool ModulationSourceMenu::getEntryText(int index, XjString& out, bool countSeparators) const
{
    const_cast<ModulationSourceMenu*>(this)->makeEntries();
    return GOMappedPopupMenu::getEntryText(index, out, countSeparators);
}

int ModulationSourceMenu::getSelectedIndex() const
{
    // Once the entries exist the base class knows the selection. Before that the key comes from
    // the value, and key 0 means OFF or, in a menu without OFF, the first listed source.
    if (source == nullptr) return GOMappedPopupMenu::getSelectedIndex();
    const int key = paramToInt(value);
    return key != 0 ? key : firstKey();
}

void ModulationSourceMenu::getCurrentText(XjString& out) const
{
    char title[256] = {};
    getEntryTitle(getSelectedIndex(), title);
    out = title;
}

// The buffer must hold 256 characters. Key 5 names source 4; a key that is not listed gives the
// label.
bool ModulationSourceMenu::getEntryTitle(int key, char* buffer) const
{
    if (source == nullptr || buffer == nullptr) return GOMappedPopupMenu::getEntryTitle(key, buffer);
    // The title the made menu would give: the entry with key, else the label.
    const char* title = getLabel();
    if (key == 0 && withOff)
        title = "OFF";
    else if (lists(key - 1))
        title = ModMatrix::sourceDisplayName(source->getSourceName(key - 1));
    std::snprintf(buffer, 256, "%s", title);
    return true;
}

int ModulationSourceMenu::getLearnChoiceCount(char* textOut)
{
    const int key = paramToInt(getValue());
    std::string text = "OFF";
    if (key != 0)
    {
        char title[256] = {};
        getEntryTitle(key, title);
        XjString sourceKey;
        // The title is turned back into the matrix's source key for this layer, a negative layer
        // counting as layer 0. If no key comes out, the text stays "OFF".
        ModMatrix::sourceKeyForLayer(title, layer < 0 ? 0 : layer, sourceKey);
        if (sourceKey.getText() != nullptr && sourceKey.getText()[0] != 0) text = sourceKey.getText();
    }
    writeLearnText(textOut, text);
    return GOHierMenu::kLearnedByText;
}

//==============================================================================
ModTargetHierMenu::ModTargetHierMenu(int x, int y, int width, ModTargetMenuPane& ownerPane)
    : GOHierMenu(x, y, &ownerPane, -1, true, 0), owner(ownerPane)
{
    resize(width, 21);
    setMouseableArea(getViewSize());
}

int ModTargetHierMenu::getLearnChoiceCount(char* textOut)
{
    // Entries that stand for no target, such as the all-layers switch, have an empty key and are
    // reported as "OFF".
    std::string key = owner.targetKeyForIndex(getSelectedIndex());
    writeLearnText(textOut, key.empty() ? std::string("OFF") : key);
    return kLearnedByText;
}

bool ModTargetHierMenu::onWheel(const CPoint& where, float distance, const CButtonState& buttons)
{
    // The wheel steps through entries without opening the menu, so they have to exist first.
    owner.makeMenuEntries();
    return GOHierMenu::onWheel(where, distance, buttons);
}

void ModTargetHierMenu::step(bool forward)
{
    owner.makeMenuEntries();
    GOHierMenu::step(forward);
}

//==============================================================================
ModTargetMenuPane::ModTargetMenuPane(int x, int y, int routingTargetTag, int partBaseTag, CControl* boundControl,
                                     int layerIn, XjEngine* partEngine, bool extendedSet, const CColor& normalColour,
                                     const CColor& dimmedColour, int menuWidth, GOControlListener* parent)
    : GOPane(parent, partBaseTag), layer(layerIn), partBase(partBaseTag), engine(partEngine),
      synth(dynamic_cast<SynthEngine*>(partEngine)), bound(boundControl), extended(extendedSet),
      normal(normalColour), dimmed(dimmedColour), targetTag(routingTargetTag)
{
    setViewSize(CRect(x, y, x + menuWidth, y + 21), false);
    setMouseableArea(getViewSize());
    menu = new ModTargetHierMenu(x, y, menuWidth, *this);
    menu->setFontColor(normal);
    menu->setOpenListener(this);
    addControl(menu);
    // Never added to the pane: it only carries the routing's tag and value up to the listener, and
    // the pane deletes it itself.
    signal = new SignalControl(routingTargetTag, 0.0f);
    // Needs the menu made above, whose selection it reads. With filled still false it sets up the
    // index lists but adds no entries.
    rebuildMenu(layer);
    menu->setCurrentIndex(0, 0);
    showSelectedText();
}

ModTargetMenuPane::~ModTargetMenuPane()
{
    // The menu is taken out of the pane before it is deleted. The bound control belongs to the
    // caller and is left alone.
    removeControl(menu, false);
    delete menu;
    delete signal;
}

float ModTargetMenuPane::parameter(int localId) const
{
    return engine != nullptr ? engine->getParameter(localId) : 0.0f;
}

const ModMatrix* ModTargetMenuPane::matrix() const
{
    return synth != nullptr ? &synth->getModMatrix() : nullptr;
}

void ModTargetMenuPane::rebuildMenu(int forLayer)
{
    layer = forLayer;
    // The open popup shows these entries: they are not replaced under it.
    if (menuOpen) return;
    const int selected = menu->getSelectedIndex();
    menuToTable.clear();
    // Menu index 0 is OFF and has no table entry. Later positions hold table indices, which skip
    // the flagged entries when the set is not extended.
    menuToTable.push_back(-1);
    for (int t = 0; t < ModTargetTable::count(); ++t)
        if (ModTargetTable::entry(t).flag == 0 || extended) menuToTable.push_back(t);
    listEffectEntries();
    // One separator stands between the last effect and the all-layers switch: with the first
    // effect at 40 and 5 effects, the separator is 45 and the switch 46.
    allIndex = firstEffectIndex() + int(effectKeys.size()) + 1;
    if (filled)
        fillEntries(selected);
    else
    {
        menu->setCurrentIndex(selected, 0);
        showSelectedText();
    }
}

void ModTargetMenuPane::makeMenuEntries()
{
    if (filled || menuOpen) return;
    // Set before the text is shown, because showSelectedText leaves the text to the menu once it
    // is filled.
    filled = true;
    fillEntries(menu->getSelectedIndex());
    showSelectedText();
}

void ModTargetMenuPane::selectIndex(int index)
{
    menu->setCurrentIndex(index, 0);
    if (!filled) showSelectedText();
}

ModTargetHierMenu* ModTargetMenuPane::getMenu()
{
    makeMenuEntries();
    return menu;
}

// Must add entries in the order that rebuildMenu counted them, since choices are looked up by
// index. Submenu titles take no index of their own.
void ModTargetMenuPane::fillEntries(int selected)
{
    menu->removeAllEntry();
    menu->addEntry("OFF");
    GOHierMenu* group = menu;
    for (int t = 0; t < ModTargetTable::count(); ++t)
    {
        const ModTargetTableEntry& e = ModTargetTable::entry(t);
        // Tested before the flag, so a group still gets its submenu when its first entry is one
        // that is not listed.
        if (const char* title = groupTitleStartingAt(e.name)) group = menu->addSubMenu(title);
        if (e.flag != 0 && !extended) continue;
        group->addEntry(e.name);
    }
    static const char* const kTitles[] = {"Layer Effects", "Part Effects", "Part Aux Effects"};
    size_t next = 0;
    for (const auto& [title, count] : effectGroups)
    {
        GOHierMenu* effects = menu->addSubMenu(kTitles[title]);
        for (int l = 0; l < count && next < effectTexts.size(); ++l) effects->addEntry(effectTexts[next++].c_str());
    }
    const int tableIndex = tableIndexOf(selected);
    const bool layerTarget = tableIndex >= 0 && ModTargetTable::isLayerKey(ModTargetTable::entry(tableIndex).key);
    menu->setCurrentIndex(selected, 0);
    menu->addEntry("-");
    // Switching all layers applies to layer targets; for others the text carries a mark, which
    // entryText strips.
    menu->addEntry(layerTarget ? "Modulate All Layers" : "-GModulate All Layers");
    // Goes from the target's tag back to the routing's first tag and on to its switch. The engine
    // takes part-local ids, so partBase is subtracted before reading it.
    const int allTag = targetTag - RoutingIds::kTarget + RoutingIds::kAllLayers;
    if (CMenuItem* item = menu->getItem(menu->getNbEntries() - 1))
        item->setChecked(targetTag >= 0 && routingSwitchOn(parameter(allTag - partBase)));
}

void ModTargetMenuPane::listEffectEntries()
{
    effectKeys.clear();
    effectTexts.clear();
    effectGroups.clear();
    if (synth == nullptr) return;
    // The layer's own rack comes first, then racks 4 and 5. The position in this list, not the
    // rack number, picks the title in fillEntries.
    const int racks[] = {std::clamp(layer, 0, 3), 4, 5};
    for (int i = 0; i < 3; ++i)
    {
        XjStringList texts, keys;
        synth->listEffectTargets(racks[i], texts, keys);
        if (texts.count == 0) continue; // a rack without units adds no submenu
        effectGroups.emplace_back(i, texts.count);
        for (int l = 0; l < texts.count; ++l)
        {
            const XjString* text = texts.at(l);
            effectTexts.emplace_back(text != nullptr && text->getText() != nullptr ? text->getText() : "");
            // A missing key becomes an empty string, which keeps keys and texts the same length.
            // Choosing such an entry does nothing, as valueChanged stops at an empty key.
            const XjString* key = l < keys.count ? keys.at(l) : nullptr;
            effectKeys.emplace_back(key != nullptr && key->getText() != nullptr ? key->getText() : "");
        }
    }
}

// Gives the text the filled menu would show at this index, following the same layout, so the
// selection can be displayed before any entry exists.
std::string ModTargetMenuPane::entryText(int index) const
{
    std::string text;
    const int effect = index - firstEffectIndex();
    if (index == 0)
        text = "OFF";
    else if (const int t = tableIndexOf(index); t >= 0)
        text = ModTargetTable::entry(t).name;
    else if (effect >= 0 && effect < int(effectTexts.size()))
        text = effectTexts[size_t(effect)];
    else if (index == allIndex - 1)
        text = "-";
    else if (index == allIndex)
        text = "Modulate All Layers";
    // An entry keeps its text without the markup prefix, and the menu shows it without one more.
    for (int pass = 0; pass < 2; ++pass)
        if (GOPopupMenu::isMarkedEntry(text.c_str())) text.erase(0, 2);
    return text;
}

void ModTargetMenuPane::showSelectedText()
{
    // The name of another layer's target goes first, as the menu has no entry for it. Otherwise a
    // filled menu shows its own selection and an unfilled one gets the text from the lists.
    if (showsOtherName)
        menu->setDisplayText(otherLayerName.c_str());
    else if (filled)
        menu->setDisplayText(nullptr);
    else
        menu->setDisplayText(entryText(menu->getSelectedIndex()).c_str());
}

int ModTargetMenuPane::tableIndexOf(int menuIndex) const
{
    return menuIndex > 0 && menuIndex < int(menuToTable.size()) ? menuToTable[size_t(menuIndex)] : -1;
}

// Called twice by showTarget: the first pass looks for a target this menu can select, the second
// only asks whether the key belongs to another layer.
int ModTargetMenuPane::menuIndexForTarget(const char* key, bool otherLayerPass) const
{
    if (key == nullptr || key[0] == 0) return kNotFound;
    if (std::strcmp(key, "OFF") == 0) return 0;
    int hidden = 0;
    for (int t = 0; t < ModTargetTable::count(); ++t)
    {
        const ModTargetTableEntry& e = ModTargetTable::entry(t);
        const bool shown = e.flag == 0 || extended;
        // On layer 1 a "C" key whose rest equals the table key's fails the first pass, as C is not
        // B, and matches in the second. A "B" key does the reverse.
        bool match = false;
        if (ModTargetTable::isLayerKey(e.key))
        {
            // The same parameter of some layer: the letter decides which pass it belongs to.
            if (ModTargetTable::isLayerKey(key) && std::strcmp(e.key + 1, key + 1) == 0)
                match = (key[0] == char('A' + layer)) != otherLayerPass;
        }
        else
            match = std::strcmp(e.key, key) == 0;
        // Unlisted entries before the match are taken off: table index 10 with 2 hidden before it
        // is menu index 9. A match that is itself hidden counts as not found.
        if (match) return shown ? t + 1 - hidden : kNotFound;
        if (!shown) ++hidden;
    }
    if (!otherLayerPass)
    {
        // An effect parameter of the racks this menu lists.
        for (size_t l = 0; l < effectKeys.size(); ++l)
            if (!effectKeys[l].empty() && effectKeys[l] == key) return firstEffectIndex() + int(l);
        return kNotFound;
    }
    // Another layer's key that the table does not list still belongs to another layer.
    return ModTargetTable::isLayerKey(key) && key[0] != char('A' + layer) ? 0 : kNotFound;
}

// The reverse of menuIndexForTarget. The separator, the all-layers switch and indices out of range
// give an empty key.
std::string ModTargetMenuPane::targetKeyForIndex(int index) const
{
    if (index == 0) return "OFF";
    const int t = tableIndexOf(index);
    if (t >= 0) return keyForLayer(ModTargetTable::entry(t).key, layer);
    const int l = index - firstEffectIndex();
    return l >= 0 && l < int(effectKeys.size()) ? effectKeys[size_t(l)] : std::string();
}

void ModTargetMenuPane::bindTarget(int registered)
{
    const ModMatrix* m = matrix();
    const int id = m != nullptr && registered >= 0 ? m->getTargetParamId(registered) : -1;
    if (bound == nullptr) return;
    // Parameter id 0 is treated like no target: the slider loses its tag and rests at 0.5.
    if (id > 0)
    {
        bound->setTag(partBase + id);
        bound->setValue(parameter(id));
    }
    else
    {
        bound->setTag(-1);
        bound->setValue(0.5f);
    }
    bound->setDirty(true);
}

void ModTargetMenuPane::showTarget(int routingTargetTag, bool notify)
{
    targetTag = routingTargetTag;
    signal->setTag(targetTag);
    // The engine stores the registered target's index plus one, with 0 for OFF, so n - 1 is the
    // index and -1 unbinds the slider.
    const int n = targetTag >= partBase ? paramToInt(parameter(targetTag - partBase)) : 0;
    const ModMatrix* m = matrix();
    const std::string key = n > 0 && m != nullptr ? std::string(m->getTargetName(n - 1)) : std::string("OFF");
    bindTarget(n - 1);
    if (notify && bound != nullptr && bound->getTag() >= 0) passUp(bound);

    // Comes before the lookup, because effect keys and hidden entries depend on the layer and on
    // the racks as they are now.
    rebuildMenu(layer);
    const int index = menuIndexForTarget(key.c_str(), false);
    if (index >= 0)
    {
        otherLayer = false;
        showsOtherName = false;
        menu->setCurrentIndex(index, 0);
        menu->setFontColor(normal);
        menu->setMouseEnabled(true);
        showSelectedText();
    }
    else if (menuIndexForTarget(key.c_str(), true) >= 0)
    {
        otherLayer = true;
        menu->setFontColor(dimmed);
        // Another layer's target cannot be changed from here; the menu takes the mouse again once
        // a target of its own is shown.
        menu->setMouseEnabled(false);
        // The other layer's target shows under its display name.
        std::string shown = "Other layer";
        if (ModTargetTable::isLayerKey(key.c_str()))
            for (int t = 0; t < ModTargetTable::count(); ++t)
                if (std::strcmp(ModTargetTable::entry(t).key + 1, key.c_str() + 1) == 0 &&
                    ModTargetTable::isLayerKey(ModTargetTable::entry(t).key))
                {
                    shown = ModTargetTable::entry(t).name;
                    break;
                }
        showsOtherName = true;
        otherLayerName = shown;
        showSelectedText();
    }
    else
    {
        showsOtherName = false; // an unknown key keeps the entry it had
        showSelectedText();
    }
    setDirty(true);
}

void ModTargetMenuPane::setParameterValue(int tag, float value)
{
    // The value passed in is not used here: showTarget reads the routing from the engine, which
    // must already hold the new target.
    if (tag == targetTag)
        showTarget(targetTag, false);
    else if (bound != nullptr && tag == bound->getTag())
    {
        bound->setValue(value);
        bound->setDirty(true);
    }
}

void ModTargetMenuPane::passUp(CControl* control)
{
    // Calls the base class directly, since this class's own valueChanged would hand the control
    // straight back to passUp.
    GOPane::valueChanged(nullptr, control);
}

void ModTargetMenuPane::valueChanged(CDrawContext*, CControl* control)
{
    if (control != menu)
    {
        passUp(control);
        return;
    }
    const int index = menu->getSelectedIndex();
    if (index == allIndex)
    {
        // The all-layers switch flips; the menu goes back to the routing's target.
        const int allTag = targetTag - RoutingIds::kTarget + RoutingIds::kAllLayers;
        // A temporary control that exists only for this call; it carries the opposite of the
        // switch's present state.
        SignalControl all(allTag, routingSwitchOn(parameter(allTag - partBase)) ? 0.0f : 1.0f);
        passUp(&all);
        // The click left the menu on the switch's entry, so the routing's real target is selected
        // again.
        showTarget(targetTag, false);
        return;
    }
    const std::string key = targetKeyForIndex(index);
    if (key.empty()) return;
    int registered = -1;
    if (key != "OFF")
    {
        const ModMatrix* m = matrix();
        registered = m != nullptr ? m->indexOfTargetName(key.c_str(), false) : -1;
        if (registered < 0) return; // the part has no such target
    }
    signal->setTag(targetTag);
    // Written as index plus one, the form showTarget reads back; OFF has index -1 and is sent as
    // 0.
    signal->setValue(intToParam(registered + 1));
    passUp(signal);
    // Follows the notification, so the slider takes the tag and value of the new target after the
    // change has gone up.
    bindTarget(registered);
    rebuildMenu(layer);
    // Selected again after the rebuild, which may have replaced the entries.
    menu->setCurrentIndex(index, 0);
    if (!filled) showSelectedText();
    setDirty(true);
}

void ModTargetMenuPane::mouseClicked(CControl* control, int, int phase, const CPoint&)
{
    if (control != menu) return;
    // Just before the menu opens it is rebuilt from the engine (its entries made the first time); while it
    // is open it stays as it is.
    if (phase == 0)
    {
        // Set first, so that the rebuild inside showTarget makes real entries and not just the
        // lists.
        filled = true;
        showTarget(targetTag, false);
    }
    // Set last: with menuOpen already true, rebuildMenu would return early and the popup would
    // open with old entries. Any phase other than 0 counts as closed.
    menuOpen = phase == 0;
}
