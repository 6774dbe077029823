/*
 * Edits one modulation routing at a time with a single set of controls that is retagged whenever
 * another slot is shown. routingBase holds the slot on show: showRouting sets it, retags the
 * controls and loads the engine's values. Edits then go up the listener chain under those tags,
 * and setParameterValue brings values back. The tall pane hides the slot menu, is told which
 * routing to show, and adds smoothing, a title, an icon and sub-pages that follow the source. The
 * group wraps one plain editor as a pane of its own.
 */
#include "gui/panes/layer/SingleModulationEditorPane.h"

#include "gui/panes/layer/BiasCompactPane.h"
#include "gui/panes/common/LayerPageArt.h"
#include "gui/panes/layer/LayerPageGroups.h"
#include "gui/panes/layer/ModulationMenus.h"
#include "gui/panes/common/PageCaptionArt.h"
#include "gui/panes/common/PartEditorIds.h"
#include "gui/panes/layer/StepEnvelopePane.h"
#include "gui/panes/layer/SynthEditEnvelopePane.h"
#include "gui/panes/layer/SynthEditLFOPane.h"

#include "engine/modulation/ModMatrix.h"
#include "engine/part/SynthEngine.h"
#include "engine/part/UndoManager.h"
#include "engine/part/XjEngine.h"
#include "foundation/ChoiceValues.h"
#include "foundation/XjString.h"
#include "gui/toolkit/core/GOCanvas.h"
#include "gui/toolkit/controls/GOKickButton.h"
#include "gui/toolkit/controls/GOOnOffButton.h"
#include "gui/toolkit/controls/GOSlider.h"
#include "gui/toolkit/text/GOTextDisplay.h"
#include "gui/toolkit/core/GuiBitmapCache.h"
#include "gui/toolkit/menus/PresetMenu.h"
#include "gui/toolkit/core/SignalControl.h"
#include "gui/toolkit/panes/TabbedPane.h"
#include "platform/gui/CBitmap.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace
{
const CColor kEditorHighlight(94, 182, 255, 255);

GOHorizSlider* makeEditorSlider(int x, int y, GOControlListener* owner, int tag, int travel)
{
    // The last argument is true from a travel of 171 up: the tall pane's 174 sets it, the group's
    // 70 and the smoothing slider's 60 do not.
    return makeModulationSlider(x, y, owner, tag, travel, travel >= 171);
}

/** Which image shows a source: the first rule whose text occurs in the source's text. */
struct IconRule
{
    const char* text;
    // The id showSource hands to getBitmap.
    int image;
};
// Order matters because the first hit wins. "Constant Bipolar" must stand before "Constant", and a
// text holding both "Unipolar" and "Constant" gets 6375.
constexpr IconRule kIconRules[] = {
    {"Aftertouch", 6356}, {"Unipolar", 6375}, {"Alternate", 6357}, {"3-Step", 6403},
    {"4-Step", 6404},     {"Constant Bipolar", 48206}, {"Constant", 6384}, {"Breath", 6358},
    {"Env", 6359},        {"Expre", 6360},    {"Foot", 6361},      {"Tracking", 6362},
    {"Legato", 6363},     {"LFO", 6364},      {"Morph", 6365},     {"Orb", 6366},
    {"Bias", 6402},       {"Bender", 6367},   {"Random", 6368},    {"Soft", 6369},
    {"Sostenuto", 6370},  {"Sustain", 6371},  {"CC", 6372},        {"Velocity", 6373},
    {"Wheel", 6374},
};
} // namespace

//==============================================================================
SingleModulationEditorPane::SingleModulationEditorPane(int x, int y, int partBaseTag, GOControlListener* parent,
                                                       XjEngine* partEngine, int layerIn, bool extendedSet,
                                                       int sourceMenuWidth, const CColor& normalColour,
                                                       const CColor& dimmedColour, int travel)
    : GOPane(parent, partBaseTag), originX(x), originY(y), partBase(partBaseTag), engine(partEngine),
      synth(dynamic_cast<SynthEngine*>(partEngine)), layer(layerIn), normal(normalColour), dimmed(dimmedColour),
      routingBase(RoutingIds::kFirst)
{
    // Wide enough for the source and target menus.
    setViewSize(CRect(x, y, x + std::max(300, LayerEditPageArt::kSourceX + sourceMenuWidth), y + 360), false);
    setMouseableArea(getViewSize());
    buttonImage = makeLayerPageButton(20, 16, "");
    const int base = partBase + routingBase;
    // Tag -1, because the menu is no parameter: valueChanged reads its key as a command or a slot.
    routingMenu = new GOMappedPopupMenu(x + 147, y + 180, this, -1, true, false, 0);
    // One entry for slot 0 is enough at first, since mouseClicked builds the full list when the
    // menu is clicked.
    routingMenu->addEntryWithKey("1", kFirstSlotEntry);
    routingMenu->setOpenListener(this);
    sourceMenu = new ModulationSourceMenu(x + LayerEditPageArt::kSourceX, y + LayerEditPageArt::kSourceY, this, base + RoutingIds::kSource, sourceMenuWidth, layer);
    if (synth != nullptr) sourceMenu->fillSources(synth->getModMatrix(), layer, true);
    sourceMenu->setFontColor(normal);
    depth = makeEditorSlider(x + LayerEditPageArt::kModDepthX, y + LayerEditPageArt::kModDepthY, this, base + RoutingIds::kDepth, travel);
    // The slider starts without a parameter tag and is handed to the target pane, so it must exist
    // before that pane is made. setParameterValue serves it once its tag is 0 or more.
    value = makeEditorSlider(x + 167, y + 288, this, -1, travel);
    value->setDefaultValue(0.5f);
    value->setValue(0.5f);
    targetPane = new ModTargetMenuPane(x + 118, y + 263, base + RoutingIds::kTarget, partBase, value, layer, engine,
                                       extendedSet, normal, dimmed, sourceMenuWidth, this);
    mute = new GOOnOffButton(x + 116, y + 317, this, base + RoutingIds::kMute, buttonImage, false);
    invert = new GOOnOffButton(x + 253, y + 317, this, base + RoutingIds::kInvert, buttonImage, false);
    addControl(routingMenu);
    addControl(sourceMenu);
    addControl(depth);
    addControl(value);
    addControl(mute);
    addControl(invert);
    addPane(targetPane);
    addPartRangeMarkers(*this, partBase, rangeMarkers);
}

SingleModulationEditorPane::~SingleModulationEditorPane()
{
    // The target pane was given the value slider, so it goes before deleteControls. The button
    // image is released last, after the buttons that use it.
    removePane(targetPane, true);
    delete targetPane;
    deleteControls();
    buttonImage->forget();
}

float SingleModulationEditorPane::parameter(int localId) const
{
    // Without an engine everything reads as 0, which the callers take as no source and no target.
    return engine != nullptr ? engine->getParameter(localId) : 0.0f;
}

void SingleModulationEditorPane::passUp(CControl* control)
{
    // Calls the GOPane version by name, so neither the routing menu's handling nor an override in
    // a derived pane runs again.
    GOPane::valueChanged(nullptr, control);
}

void SingleModulationEditorPane::placeControl(CControl* control, int x, int y)
{
    // x and y count from the pane's origin. The rectangle is shifted, not rebuilt, so the control
    // keeps its size, and the mouse area moves along with the view.
    CRect r = control->getViewSize();
    r.offset(originX + x - r.left, originY + y - r.top);
    control->setViewSize(r, false);
    control->setMouseableArea(r);
}

bool SingleModulationEditorPane::hasTargetTag(int tag) const
{
    return targetPane->hasTargetTag(tag);
}

bool SingleModulationEditorPane::routingShowsHere(int base) const
{
    if (synth == nullptr) return false;
    const ModMatrix& matrix = synth->getModMatrix();
    // The stored target is one-based with 0 for none, so a value of 5 asks for target name 4. An
    // index of 0 or less means this pane's menu does not offer that target.
    const int n = paramToInt(parameter(base + RoutingIds::kTarget));
    if (n <= 0) return false;
    return targetPane->menuIndexForTarget(matrix.getTargetName(n - 1), false) > 0;
}

void SingleModulationEditorPane::showRouting(int base, bool notify)
{
    // Going through the slot number makes routingBase a value that RoutingIds::base gives, which
    // the tags below are built on.
    routingBase = RoutingIds::base(RoutingIds::slotOf(base));
    const int slot = RoutingIds::slotOf(routingBase);
    routingMenu->setCurrentIndex(slot + kFirstSlotEntry, 0);
    const int tag = partBase + routingBase;
    targetPane->showTarget(tag + RoutingIds::kTarget, notify);
    const std::pair<CControl*, int> controls[] = {
        {depth, RoutingIds::kDepth}, {sourceMenu, RoutingIds::kSource}, {mute, RoutingIds::kMute},
        {invert, RoutingIds::kInvert}};
    // Undoes what the previous routing may have left: setParameterValue disables this menu while
    // the target belongs to another layer.
    sourceMenu->setMouseEnabled(true);
    sourceMenu->setDisplayText(nullptr);
    for (const auto& [control, offset] : controls)
    {
        // The tag must be set before passUp, because listeners tell from it which parameter the
        // value belongs to. With notify set, each loaded value goes up like an edit.
        control->setTag(tag + offset);
        control->setValue(parameter(routingBase + offset));
        control->setDirty(true);
        if (notify) passUp(control);
    }
    // The controls now carry other tags, so the index made from the old ones no longer fits.
    rebuildTagIndex(false);
    setDirty(true);
}

void SingleModulationEditorPane::rebuildRoutingMenu()
{
    // Rebuilding empties the menu, so its value is saved here and put back at the end to keep the
    // shown slot selected.
    const float kept = routingMenu->getValue();
    routingMenu->removeAllEntry();
    routingMenu->addEntryWithKey("New Modulation Routing", kNewRouting);
    routingMenu->addEntryWithKey("Remove Modulation Routing", kRemoveRouting);
    routingMenu->addEntryWithKey("---------", kSeparator);
    if (synth != nullptr)
    {
        const ModMatrix& matrix = synth->getModMatrix();
        // Finds the last slot that has both a source and a target; the listing below stops there.
        // The parameter at a slot's base id is read as its source.
        int last = -1;
        for (int s = 0; s < RoutingIds::kSlotCount; ++s)
            if (paramToInt(parameter(RoutingIds::base(s))) != 0 &&
                paramToInt(parameter(RoutingIds::base(s) + RoutingIds::kTarget)) != 0)
                last = s;
        for (int s = 0; s <= last; ++s)
        {
            const int base = RoutingIds::base(s);
            // Slots whose target is missing from this pane's menu are left out, so an entry's
            // position in the list does not tell its slot.
            if (!routingShowsHere(base)) continue;
            char sourceText[256] = {};
            sourceMenu->getEntryTitle(paramToInt(parameter(base)), sourceText);
            const int n = paramToInt(parameter(base + RoutingIds::kTarget));
            const int index = targetPane->menuIndexForTarget(matrix.getTargetName(n - 1), false);
            XjString targetText;
            targetPane->getMenu()->getCurrentText(targetText); // placeholder text when the index has none
            char text[300];
            std::string name = index > 0 ? std::string() : std::string(targetText.getText() ? targetText.getText() : "");
            if (index > 0)
            {
                XjString entry;
                targetPane->getMenu()->getEntryText(index, entry, true);
                name = entry.getText() != nullptr ? entry.getText() : "";
            }
            // snprintf cuts a pair longer than 299 characters instead of overrunning the buffer.
            std::snprintf(text, sizeof(text), "%s -> %s", sourceText, name.c_str());
            // The key carries the slot number, so gaps in the list do no harm; valueChanged and
            // idle subtract kFirstSlotEntry to get it back.
            routingMenu->addEntryWithKey(text, s + kFirstSlotEntry);
        }
    }
    routingMenu->setValue(kept);
}

void SingleModulationEditorPane::mouseClicked(CControl* control, int, int phase, const CPoint&)
{
    // The list is made afresh on each such click, so it shows the routings as the engine has them
    // at that moment.
    if (control == routingMenu && phase == 0) rebuildRoutingMenu();
}

void SingleModulationEditorPane::valueChanged(CDrawContext* context, CControl* control)
{
    if (control != routingMenu)
    {
        passUp(control);
        return;
    }
    const int key = paramToInt(routingMenu->getValue());
    if (key == kNewRouting)
    {
        // Takes the first slot with neither source nor target. When every slot is in use, the
        // routing on show stays.
        for (int s = 0; s < RoutingIds::kSlotCount; ++s)
        {
            const int base = RoutingIds::base(s);
            if (paramToInt(parameter(base)) == 0 && paramToInt(parameter(base + RoutingIds::kTarget)) == 0)
            {
                showRouting(base, true);
                break;
            }
        }
    }
    else if (key == kRemoveRouting)
    {
        // The routing loses its source and target; the chain hears of both.
        SignalControl target(partBase + routingBase + RoutingIds::kTarget, 0.0f);
        SignalControl source(partBase + routingBase + RoutingIds::kSource, 0.0f);
        // The two signal controls live only until the end of this block, so a listener must use
        // them during the call and not keep them.
        passUp(&target);
        passUp(&source);
        // Loads the slot again from the engine without sending anything, so the controls show what
        // the removal left there.
        showRouting(routingBase, false);
    }
    else
        showRouting(RoutingIds::base(key - kFirstSlotEntry), true); // the separator shows slot 0
    GOPane::valueChanged(context, control);
}

void SingleModulationEditorPane::setParameterValue(int tag, float v)
{
    const int base = partBase + routingBase;
    // The target pane must take the value first, because showsOtherLayer is asked right after it.
    // A target in another layer dims the source menu and locks it.
    if (tag == base + RoutingIds::kTarget)
    {
        targetPane->setParameterValue(tag, v);
        sourceMenu->setMouseEnabled(!targetPane->showsOtherLayer());
        sourceMenu->setFontColor(targetPane->showsOtherLayer() ? dimmed : normal);
        sourceMenu->setDirty(true);
        return;
    }
    // The value slider can carry tag -1, so a negative tag must not count as a match.
    if (tag == value->getTag() && tag >= 0)
    {
        value->setValue(v);
        value->setDirty(true);
        depth->setDirty(true);
        return;
    }
    for (CControl* c : {static_cast<CControl*>(sourceMenu), static_cast<CControl*>(depth),
                        static_cast<CControl*>(mute), static_cast<CControl*>(invert)})
        if (c->getTag() == tag)
        {
            c->setValue(v);
            c->setDirty(true);
        }
    if (tag == base + RoutingIds::kSource)
    {
        sourceMenu->setDisplayText(nullptr);
        depth->setDirty(true);
    }
}

int SingleModulationEditorPane::idle()
{
    const int key = paramToInt(routingMenu->getValue());
    // A range can be shown only with a synth engine, a slot selected in the menu and a frame to
    // draw in. The result is 1 either way.
    if (synth == nullptr || key < kFirstSlotEntry || getPaneFrame() == nullptr) return 1;
    const int slot = key - kFirstSlotEntry;
    showRoutingRange(*value, synth->getModMatrix(), slot);
    return 1;
}

void SingleModulationEditorPane::broadcast(int code)
{
    UndoManager* undo = synth != nullptr ? synth->getUndoManager() : nullptr;
    // Suppression begins here only if none is running. Otherwise the endSuppress below could end
    // one that an outer caller still needs.
    const bool suppress = undo != nullptr && !undo->isSuppressed();
    if (suppress) undo->beginSuppress(kBroadcastUndoTag);
    GOPane::broadcast(code);
    if (suppress) undo->endSuppress(kBroadcastUndoTag);
}

//==============================================================================
SingleModulationEditorTallPane::SingleModulationEditorTallPane(int x, int y, int partBaseTag, GOControlListener* parent,
                                                               XjEngine* partEngine, int layerIn, bool extendedSet)
    : SingleModulationEditorPane(x, y, partBaseTag, parent, partEngine, layerIn, extendedSet, 186, kEditorHighlight,
                                 CColor(92, 92, 92, 255), 174)
{
    // Tall enough for the compact pages below the routing controls (from y + 430).
    setViewSize(CRect(x, y, x + 250, y + 615), false);
    setMouseableArea(getViewSize());
    // The menu is hidden but still needed: showRouting selects the slot in it, and idle reads the
    // slot from its value.
    routingMenu->setVisible(false);
    routingMenu->setMouseEnabled(false);
    placeControl(sourceMenu, 43, 142);
    placeControl(depth, 38, 174);
    targetPane->moveTo(x + 43, y + 243, true, true);
    placeControl(value, 38, 278);
    placeControl(mute, 42, 346);
    placeControl(invert, 186, 346);
    // The base class does not know this slider, so showRoutingWithSource has to retag it when the
    // slot changes.
    smooth = makeEditorSlider(x + 94, y + 340, this, partBase + routingBase + RoutingIds::kSmooth, 60);
    addControl(smooth);
    icon = new GOCanvas(CRect(x + 17, y + 430, x + 47, y + 460), nullptr, true, this, -1);
    icon->setVisible(false);
    addControl(icon);
    title = new GOTextDisplay(x + 60, y + 14, 170, 18, this, -1, 1, 0);
    title->setFontColor(kEditorHighlight);
    title->setText("---");
    addControl(title);

    subPages = new TabbedPane(this, partBase, false);
    for (int p = 0; p < kSubPages; ++p)
    {
        GOPane* page = nullptr;
        // The tests run from the highest page range down, so each needs only its lower bound. LFO
        // pages past the sixth need the extended set; without it they are plain panes and their
        // lfoPages entries stay null. Pages below the first LFO page are plain as well.
        if (p >= kFirstBiasPage)
            page = biasPages[size_t(p - kFirstBiasPage)] =
                new BiasCompactPane(partBase, p - kFirstBiasPage, x + 17, y + 430, subPages);
        else if (p >= kFirstEnvelopePage)
            page = envelopePages[size_t(p - kFirstEnvelopePage)] = new SynthEditEnvelopeCompactPane(
                p - kFirstEnvelopePage, x + 17, y + 430, partBase + PartEditorIds::kLayerOffset +
                PartEditorIds::kLayerStride * layer, partBase, subPages, engine, layer, false);
        else if (p >= kFirstLfoPage && (extendedSet || p < kFirstLfoPage + 6))
            page = lfoPages[size_t(p - kFirstLfoPage)] = new SynthEditLFOCompactPane(
                p - kFirstLfoPage, x + 17, y + 430, partBase + SynthEditLFOPane::kFirstLfoId, subPages, engine);
        else
            page = new GOPane(subPages, partBase);
        pages[size_t(p)] = page;
        subPages->addTab(page, nullptr);
    }
    // The button sits on the page of LFO 8, which exists even without the extended set, then as a
    // plain pane.
    polyButton = new GOOnOffButton(x + 168, y + 498, pages[kFirstLfoPage + 7], partBase + kPolyLfoId, buttonImage, false);
    pages[kFirstLfoPage + 7]->addControl(polyButton);
    subPages->selectTab(0, false);
    addPane(subPages);
}

SingleModulationEditorTallPane::~SingleModulationEditorTallPane()
{
    // The shown page is detached from the tabs before the loop deletes it, so the tabs are not
    // left holding a deleted page. The tabs themselves go last.
    if (GOPane* shown = subPages->getPage(subPages->getCurrentIndex())) subPages->removePane(shown, true);
    removePane(subPages, true);
    for (GOPane* page : pages)
    {
        // The LFO and envelope pages free their own controls.
        const bool ownsControls = std::find(lfoPages.begin(), lfoPages.end(), page) != lfoPages.end() ||
                                  std::find(envelopePages.begin(), envelopePages.end(), page) != envelopePages.end();
        // Plain and bias pages need their controls deleted from outside; doing so for the other
        // kinds as well would free the same controls twice.
        if (!ownsControls) page->deleteControls();
        delete page;
    }
    delete subPages;
}

const char* SingleModulationEditorTallPane::getTitle() const
{
    return title->getTextPointer();
}

void SingleModulationEditorTallPane::setTitle(const char* text)
{
    title->setText(text != nullptr ? text : "---");
    title->setDirty(true);
}

bool SingleModulationEditorTallPane::showsTag(int tag) const
{
    // Controls without a parameter, such as the icon and the title, carry -1, so negative tags are
    // turned away before any comparison.
    if (tag < 0) return false;
    for (const CControl* c :
         {static_cast<CControl*>(sourceMenu), static_cast<CControl*>(depth), static_cast<CControl*>(value),
          static_cast<CControl*>(mute), static_cast<CControl*>(invert), static_cast<CControl*>(smooth)})
        if (c->getTag() == tag) return true;
    if (targetPane->hasTargetTag(tag)) return true;
    // Of the sub-pages only the selected one counts, and only the controls placed directly on it.
    const GOPane* page = subPages->getPage(subPages->getCurrentIndex());
    for (int i = 0; page != nullptr && i < page->getNumControls(); ++i)
        if (page->control(i)->getTag() == tag) return true;
    return false;
}

CControl* SingleModulationEditorTallPane::getPageButton(int j) const
{
    SynthEditEnvelopeCompactPane* page = getEnvelopePage(j);
    return page != nullptr ? page->getClickArea() : nullptr;
}

int SingleModulationEditorTallPane::pageButtonOf(const CControl* control) const
{
    // getPageButton can return null, so a null control could otherwise match a page that has no
    // button.
    if (control == nullptr) return -1;
    for (int j = 0; j < int(envelopePages.size()); ++j)
        if (control == getPageButton(j)) return j;
    return -1;
}

void SingleModulationEditorTallPane::shareEnvelopePresets(StepEnvelopePane& envelopePage,
                                                          SynthEditEnvelopePaneGroup& group)
{
    // An envelope kind has the same index here and in the group. The step envelope page serves
    // each compact page's menu; the link to the group's menu is made only where the group has that
    // page.
    for (int kind = 0; kind < int(envelopePages.size()); ++kind)
    {
        PresetMenu* menu = envelopePages[size_t(kind)]->getPresetMenu();
        envelopePage.servePresetMenu(*menu);
        if (SynthEditEnvelopePane* simple = group.getEnvelopePane(kind))
            menu->linkWith(simple->getPresetMenu(), true);
    }
}

void SingleModulationEditorTallPane::linkLfoPresetMenus(SynthEditLFOPaneGroup& group)
{
    // Entries of lfoPages are null for LFOs outside the basic set, and the group may lack a page
    // too, so both sides are tested.
    for (int n = 0; n < int(lfoPages.size()); ++n)
        if (SynthEditLFOPane* other = group.getLfoPage(n); other != nullptr && lfoPages[size_t(n)] != nullptr)
            lfoPages[size_t(n)]->getPresetMenu()->linkWith(other->getPresetMenu(), true);
}

int SingleModulationEditorTallPane::iconForSource(const char* text)
{
    if (text == nullptr) return -1;
    // Returns the image of the first rule that occurs in the text: "LFO1" gives 6364. Text that
    // fits no rule gives -1, which showSource takes as no icon.
    for (const IconRule& rule : kIconRules)
        if (std::strstr(text, rule.text) != nullptr) return rule.image;
    return -1;
}

int SingleModulationEditorTallPane::subPageForSource(const char* text)
{
    if (text == nullptr) return 0;
    if (std::strstr(text, "LFO") != nullptr)
    {
        // "LFO3" gives the third LFO page. Text with "LFO" further in, or without a digit from 1
        // to 8 right after it, gets the first LFO page.
        if (std::strncmp(text, "LFO", 3) == 0 && text[3] >= '1' && text[3] <= '8') return kFirstLfoPage + (text[3] - '1');
        return kFirstLfoPage;
    }
    if (std::strstr(text, "Env") != nullptr)
    {
        // The position in this list is the page offset, so "Filt" gives 1 and "3" gives 4. The
        // names stand before the digits: a text with both goes by its name.
        static const char* const kinds[] = {"Amp", "Filt", "1", "2", "3", "4"};
        for (int k = 0; k < 6; ++k)
            if (std::strstr(text, kinds[k]) != nullptr) return kFirstEnvelopePage + k;
        return 0;
    }
    if (std::strstr(text, "Bias") != nullptr)
    {
        const size_t n = std::strlen(text);
        // The last character picks the page: "Bias 3" gives offset 2. An ending other than 1 to 8
        // gives page 0.
        const int j = n > 0 ? text[n - 1] - '1' : -1;
        return j >= 0 && j < 8 ? kFirstBiasPage + j : 0;
    }
    return 0;
}

void SingleModulationEditorTallPane::showSource()
{
    XjString text;
    sourceMenu->getCurrentText(text);
    // A source value of 0 counts as no source whatever text the menu shows, which leads to no icon
    // and sub-page 0.
    const char* source = paramToInt(sourceMenu->getValue()) != 0 ? text.getText() : nullptr;
    iconId = iconForSource(source);
    if (iconId >= 0)
    {
        CBitmap* image = getBitmap(iconId);
        // A missing or zero-width bitmap leaves the canvas without a picture.
        icon->setBitmap(image != nullptr && image->getWidth() > 0 ? image : nullptr);
    }
    icon->setVisible(iconId >= 0);
    subPages->selectTab(subPageForSource(source), false);
    setDirty(true);
}

void SingleModulationEditorTallPane::showRoutingWithSource(int base)
{
    // The controls take the engine's values; nothing goes back up, so a change on its way is not undone.
    showRouting(base, false);
    // These steps must follow showRouting, which has just set routingBase. The smoothing slider is
    // retagged and loaded by hand because it is not in that method's list.
    shownSlot = RoutingIds::slotOf(routingBase);
    smooth->setTag(partBase + routingBase + RoutingIds::kSmooth);
    smooth->setValue(parameter(routingBase + RoutingIds::kSmooth));
    showSource();
}

void SingleModulationEditorTallPane::reset()
{
    // -1 means no routing is shown; a source value arriving then leaves the title, icon and
    // sub-page alone.
    shownSlot = -1;
    setTitle("---");
    iconId = -1;
    icon->setVisible(false);
    sourceMenu->setValue(0.0f);
    targetPane->selectIndex(0);
    subPages->selectTab(0, false);
}

void SingleModulationEditorTallPane::showParameterRouting(int base)
{
    // The reset comes first because of the early return below. A slot without a source, without a
    // target, or with a target this pane does not offer leaves the title at "---" and shownSlot at
    // -1, though the controls already carry its tags.
    reset();
    showRouting(base, false);
    const int source = paramToInt(parameter(routingBase));
    const int target = paramToInt(parameter(routingBase + RoutingIds::kTarget));
    if (source == 0 || target == 0 || !routingShowsHere(routingBase)) return;
    // The routing is one of those that reach its target: its source names the editor.
    XjString text;
    sourceMenu->getCurrentText(text);
    setTitle(text.getText());
    // Shows the same slot again, this time with smoothing, icon and sub-page, and records it in
    // shownSlot.
    showRoutingWithSource(routingBase);
}

void SingleModulationEditorTallPane::valueChanged(CDrawContext* context, CControl* control)
{
    if (control == polyButton)
    {
        // The button names LFO 8 as the per-voice LFO, or none.
        SignalControl poly(partBase + kPolyLfoId, intToParam(control->getValue() > 0.5f ? 7 : 999));
        // Only this message goes up. Returning here keeps the button's own 0 or 1 from following
        // it under the same tag.
        passUp(&poly);
        return;
    }
    // The new source is passed up first; the icon and sub-page then follow what the menu shows.
    SingleModulationEditorPane::valueChanged(context, control);
    if (control == sourceMenu) showSource();
}

void SingleModulationEditorTallPane::setParameterValue(int tag, float v)
{
    if (tag == partBase + kPolyLfoId)
    {
        // Only a decoded 7 lights the button; 999 and any other LFO number show it as off.
        polyButton->setValue(paramToInt(v) == 7 ? 1.0f : 0.0f);
        polyButton->setDirty(true);
        return;
    }
    // The base class puts the value into the source menu, so it must run before showSource and the
    // title read the menu's text.
    SingleModulationEditorPane::setParameterValue(tag, v);
    if (tag == smooth->getTag())
    {
        smooth->setValue(v);
        smooth->setDirty(true);
    }
    if (tag == partBase + routingBase + RoutingIds::kSource && shownSlot >= 0)
    {
        showSource();
        XjString text;
        sourceMenu->getCurrentText(text);
        setTitle(paramToInt(v) != 0 ? text.getText() : "---");
    }
    // Values go to the sub-pages whether shown or hidden, so a page is up to date when its tab is
    // selected.
    for (BiasCompactPane* bias : biasPages) bias->setParameterValue(tag, v);
    for (SynthEditLFOPane* lfo : lfoPages)
        if (lfo != nullptr) lfo->setParameterValue(tag, v);
    for (SynthEditEnvelopePane* envelope : envelopePages) envelope->setParameterValue(tag, v);
}

void SingleModulationEditorTallPane::broadcast(int code)
{
    // On codes 1 and 2 the plain first page is selected before the broadcast goes out.
    if (code == 1 || code == 2) subPages->selectTab(0, false);
    SingleModulationEditorPane::broadcast(code);
}

//==============================================================================
SingleModulationEditorPaneGroup::SingleModulationEditorPaneGroup(int x, int y, int partBaseTag,
                                                                 GOControlListener* parent, XjEngine* engine,
                                                                 int layer)
    : GOPane(parent, partBaseTag),
      editor(new SingleModulationEditorPane(x, y, partBaseTag, this, engine, layer, true, 189, CColor(0, 0, 0, 255),
                                            CColor(70, 73, 86, 255), 70))
{
    addPane(editor);
    addPartRangeMarkers(*this, partBaseTag, rangeMarkers);
}

SingleModulationEditorPaneGroup::~SingleModulationEditorPaneGroup()
{
    // The editor is a child pane, so it is detached and deleted here before this pane's own
    // controls are.
    removePane(editor, true);
    delete editor;
    deleteControls();
}

int SingleModulationEditorPaneGroup::idle()
{
    return editor->idle();
}
