#include "gui/panes/part/SynthEnginePane.h"

#include "engine/part/SynthEngine.h"
#include "foundation/PreferencesStore.h"
#include "foundation/XjString.h"
#include "gui/browser/BrowserDetailsPane.h"
#include "gui/panes/arp/ArpeggiatorPane.h"
#include "gui/panes/custom/CustomPane.h"
#include "gui/panes/effects/EffectsRackPane.h"
#include "gui/panes/layer/LayerModulationPage.h"
#include "gui/panes/layer/LayerPageGroups.h"
#include "gui/panes/layer/LayerPane.h"
#include "gui/panes/layer/ModMatrixPane.h"
#include "gui/panes/part/OrbPane.h"
#include "gui/panes/common/ParameterContextMenu.h"
#include "gui/panes/part/ParameterMenuDescription.h"
#include "gui/panes/part/PartBrowserPanes.h"
#include "gui/panes/common/PartEditorCommands.h"
#include "gui/panes/common/PartEditorIds.h"
#include "gui/panes/part/PartMainPage.h"
#include "gui/panes/part/PartMainPageLayerSources.h"
#include "gui/panes/arp/PatternEditorPane.h"
#include "gui/panes/layer/SingleModulationEditorPane.h"
#include "gui/panes/layer/SoundsourceBrowserPane.h"
#include "gui/panes/layer/SoundsourcePanes.h"
#include "gui/panes/layer/SynthEditLFOPane.h"
#include "gui/panes/layer/SynthVoicePane.h"
#include "gui/toolkit/controls/GOKickButton.h"
#include "gui/toolkit/controls/GOListControl.h"
#include "gui/toolkit/controls/GOOnOffButton.h"
#include "gui/toolkit/controls/GORadioButtons.h"
#include "gui/toolkit/text/GOTextList.h"
#include "gui/toolkit/frame/NotificationAlert.h"
#include "gui/toolkit/core/SignalControl.h"
#include "platform/gui/CBitmap.h"
#include "platform/gui/CFrame.h"

#include <cairo.h>
#include <algorithm>
#include <cstring>
#include <strings.h>

namespace
{
namespace ids = PartEditorIds;
} // namespace

//==============================================================================
void SynthEnginePane::passUp(CControl* control)
{
    TabbedPaneWithRadioBar::valueChanged(nullptr, control);
}

void SynthEnginePane::askForWideForm()
{
    ResizeSignal wide(getWideWidth(), getHeight());
    passUp(&wide);
}

void SynthEnginePane::setAndPassUp(CControl* control, float value)
{
    if (control == nullptr) return;
    control->setValue(value);
    control->setDirty(true);
    passUp(control);
}

bool SynthEnginePane::routeCustomGlide(CControl* control)
{
    auto* custom = isPageWaiting(kCustomPage) ? nullptr : dynamic_cast<CustomPane*>(pages[kCustomPage]);
    CustomSettingsControls* settings = custom != nullptr ? custom->getSettingsControls() : nullptr;
    auto* main = dynamic_cast<PerPartMainPane*>(pages[kMainPage]);
    if (settings == nullptr || main == nullptr || control != settings->getSwitch(CustomSettingsControls::kGlideSwitch))
        return false;
    // The Main page's all-layers button takes the value as its own change; the switch shows what it made of it.
    GOOnOffButton* all = main->getAllLayersGlideButton();
    all->setValue(control->getValue() > 0.5f ? 1.0f : 0.0f);
    all->setDirty(true);
    main->valueChanged(nullptr, all);
    control->setValue(all->getValue());
    control->setDirty(true);
    return true;
}

bool SynthEnginePane::routeCustomThinning(CControl* control)
{
    auto* custom = isPageWaiting(kCustomPage) ? nullptr : dynamic_cast<CustomPane*>(pages[kCustomPage]);
    CustomSettingsControls* settings = custom != nullptr ? custom->getSettingsControls() : nullptr;
    if (settings == nullptr) return false;
    GOOnOffButton* button = settings->getThinningButton();
    GOOnOffButton* lock = settings->getThinningLock();
    uint32_t* flags = settings->getLockFlags();
    if (control == lock && lock != nullptr)
    {
        // The lock keeps thinning across patch loads: locking an unlit thinning button also switches thinning on.
        passUp(lock);
        if (lock->getValue() > 0.5f && button != nullptr && button->getValue() < 0.5f)
        {
            if (flags != nullptr) *flags &= ~CustomSettingsControls::kThinningLockFlag;
            button->setValue(1.0f);
            button->setDirty(true);
            routeCustomThinning(button);
        }
        return true;
    }
    if (control == button && button != nullptr)
    {
        // Switching thinning off also releases its lock; either way all four layers follow the button.
        const bool on = button->getValue() > 0.5f;
        if (!on)
        {
            if (flags != nullptr) *flags |= CustomSettingsControls::kThinningLockFlag;
            if (lock != nullptr) setAndPassUp(lock, 0.0f);
        }
        settings->setLayerThinning(on ? 1.0f : 0.0f);
        passUp(button);
        return true;
    }
    return false;
}

int SynthEnginePane::layerOfButton(const CControl* control) const
{
    for (int l = 0; l < ids::kLayerCount; ++l)
        if (control == stripButtons[size_t(l)] || control == tabButtons[size_t(2 + l)]) return l;
    return -1;
}

int SynthEnginePane::layerOfLinkButton(const CControl* control) const
{
    for (int l = 0; l < ids::kLayerCount; ++l)
        if (control == linkButtons[size_t(l)]) return l;
    return -1;
}

void SynthEnginePane::valueChanged(CDrawContext* context, CControl* control)
{
    if (control == nullptr) return;
    if (control == getBar())
    {
        // A page chosen on the tab bar: remember where the user was, unless on the custom page.
        if (currentIndex != kCustomPage) rememberedPage = currentIndex == kBrowserPage ? kLayerAPage : currentIndex;
    }
    else if (control == tabButtons[6])
    {
        // Bypass turns on only over active units; the state shown is refreshed on the next idle either way.
        if (anyEffectUnitActive()) setAndPassUp(control, parameter(ids::kBypassAllEffects) <= 0.01f ? 1.0f : 0.0f);
        else
        {
            control->setValue(parameter(ids::kBypassAllEffects));
            control->setDirty(true);
        }
        effectsRefresh = true;
        return;
    }
    else if (const int layer = layerOfButton(control); layer >= 0)
    {
        if (routeLayerButton(layer, control)) return;
    }
    else if (const int linked = layerOfLinkButton(control); linked >= 0)
    {
        routeLinkButton(linked, control);
        return;
    }
    else if (stepMainPageSoundsource(control))
    {
        // A Main page soundsource arrow: its layer's browser stepped; the press goes on like any control's.
    }
    else if (routeLayerSourceControl(control))
    {
        // A layer row's browser or mode control, or a layer browser's back button: the change goes on too.
    }
    else if (routeTallPageButton(control))
    {
        // The press goes on like any control's.
    }
    else if (routeCustomThinning(control) || routeCustomPatchName(control))
    {
        return;
    }
    else if (routeCustomGlide(control))
    {
        return;
    }
    else if (control == tallClose)
    {
        if (control->getValue() > 0.5f) showSidePage(kSideBrowser);
        return;
    }
    else if (control == customButton)
    {
        // The custom-page button: the Custom page, with its inspector in the left column.
        if (control->getValue() > 0.5f)
        {
            showCustomPage();
            showCustomSidePage();
        }
    }
    else if (CustomPane* custom = builtCustomPane(); custom != nullptr && control == custom->getSidePageButton())
    {
        // The inspector's on/off button hands the left column back to the part browser.
        showSidePage(kSideBrowser);
    }
    else if (custom != nullptr && control == custom->getCommandButton(CustomPane::kAssignNext))
    {
        // The page armed a learn: the page shown before comes back for the user to touch its control.
        showRememberedPage();
    }
    else if (custom != nullptr && control == custom->getCloseButton())
    {
        // Closing the Custom page goes back to where the user was, and the side panel follows that page.
        if (control->getValue() > 0.5f)
        {
            showRememberedPage();
            sidePanelFollowsShownPage();
        }
    }
    else if (auto* velocityPage = dynamic_cast<PerPartMainPane*>(pages[kMainPage]);
             velocityPage != nullptr && control == velocityPage->getVelocityPageButton())
    {
        // The button over the Main page's velocity curve opens the Vel page, where the curve is drawn and edited.
        if (control->getValue() > 0.5f) selectTab(kVelPage, false);
        return;
    }
    else if (auto* main = dynamic_cast<PerPartMainPane*>(pages[kMainPage]); main != nullptr && main->isPatchImage(control))
    {
        // The patch's picture opens the patch browser.
        showSidePage(kSideBrowser);
        selectTab(kBrowserPage, false);
        return;
    }
    else if (main != nullptr && main->isDetailsButton(control))
    {
        if (control->getValue() > 0.5f) showPatchDetails();
        return;
    }
    else if (soundsourceOverlays != nullptr && soundsourceOverlays->isCloseArea(control))
    {
        // The overlay closed itself; the details shown with it close too, uncovering the page.
        returnLentDetails();
    }
    TabbedPaneWithRadioBar::valueChanged(context, control);
}

bool SynthEnginePane::routeTallPageButton(CControl* control)
{
    for (int l = 0; l < ids::kLayerCount; ++l)
    {
        const int j = tallEditors[size_t(l)] != nullptr ? tallEditors[size_t(l)]->pageButtonOf(control) : -1;
        if (j < 0) continue;
        // Kick buttons act on their press only.
        SynthVoicePane* layer = control->getValue() > 0.5f ? getBuiltLayerPage(l) : nullptr;
        if (layer != nullptr)
        {
            layer->getEnvelopeGroup()->selectTab(j, false);
            layer->showEnvelopePage(j);
            selectTab(kLayerAPage + l, false);
        }
        return true;
    }
    return false;
}

void SynthEnginePane::linkLfoPresetMenus()
{
    // The layers' groups edit the part's one set of LFOs: a preset chosen in any group shows in all of them
    // and in every tall editor; one chosen in a tall editor shows in the groups. Links are kept once however
    // often this runs.
    for (int l = 0; l < ids::kLayerCount; ++l)
    {
        auto* layer = dynamic_cast<SynthVoicePane*>(pages[size_t(kLayerAPage + l)]);
        if (layer == nullptr || !layer->isBuilt()) continue;
        SynthEditLFOPaneGroup* group = layer->getLfoGroup();
        for (int m = l + 1; m < ids::kLayerCount; ++m)
            if (auto* other = dynamic_cast<SynthVoicePane*>(pages[size_t(kLayerAPage + m)]);
                other && other->isBuilt())
                group->linkPresetMenus(*other->getLfoGroup());
        for (SingleModulationEditorTallPane* tall : tallEditors)
            if (tall != nullptr) tall->linkLfoPresetMenus(*group);
    }
}

bool SynthEnginePane::stepMainPageSoundsource(CControl* control)
{
    auto* main = dynamic_cast<PerPartMainPane*>(pages[kMainPage]);
    int layer = -1;
    const int step = main != nullptr && main->getLayerSources() != nullptr
                         ? main->getLayerSources()->soundsourceStep(control, layer)
                         : 0;
    if (step == 0) return false;
    // Kick buttons act on their press only.
    auto* layerPane = dynamic_cast<SynthVoicePane*>(pages[size_t(kLayerAPage + layer)]);
    if (control->getValue() > 0.5f && layerPane != nullptr)
        if (SoundsourceBrowserPane* browser = layerPane->getSoundsourceBrowser()) browser->stepLayerSoundsource(step > 0);
    return true;
}

bool SynthEnginePane::routeLayerSourceControl(CControl* control)
{
    auto* main = dynamic_cast<PerPartMainPane*>(pages[kMainPage]);
    MainPageLayerSources* sources = main != nullptr ? main->getLayerSources() : nullptr;
    // The row's picture and name report their click once; kick buttons act on their press only.
    if (const int layer = sources != nullptr ? sources->browserLayerOf(control) : -1; layer >= 0)
    {
        openLayerBrowser(layer, kMainPage);
        return true;
    }
    if (const int layer = sources != nullptr ? sources->modeLayerOf(control) : -1; layer >= 0)
    {
        if (control->getValue() > 0.5f) selectLayerSource(layer, 0);
        return true;
    }
    for (int l = 0; l < ids::kLayerCount; ++l)
    {
        auto* layerPane = dynamic_cast<SynthVoicePane*>(pages[size_t(kLayerAPage + l)]);
        if (layerPane == nullptr || control != layerPane->getBrowserBackButton()) continue;
        // The layer pane went back to its Edit page; a browser opened elsewhere returns there.
        if (control->getValue() > 0.5f && layerBrowserReturn >= 0) selectTab(layerBrowserReturn, false);
        layerBrowserReturn = -1;
        return true;
    }
    // A browser opened from the layer's own page comes back to it.
    for (int l = 0; l < ids::kLayerCount; ++l)
        if (auto* layerPane = dynamic_cast<SynthVoicePane*>(pages[size_t(kLayerAPage + l)]);
            layerPane != nullptr && layerPane->isBuilt() && control == layerPane->getOscillatorGroup()->getBrowserArea())
        {
            layerBrowserReturn = -1;
            return true;
        }
    return false;
}

void SynthEnginePane::openLayerBrowser(int layer, int returnPage)
{
    if (layer < 0 || layer >= ids::kLayerCount) return;
    selectTab(kLayerAPage + layer, false);
    auto* layerPane = dynamic_cast<SynthVoicePane*>(pages[size_t(kLayerAPage + layer)]);
    if (layerPane != nullptr && layerPane->openSoundsourceBrowser()) layerBrowserReturn = returnPage;
}

bool SynthEnginePane::routeLayerButton(int layer, CControl* control)
{
    const bool modifier = (getModifiers() & 0x70) != 0;
    const bool on = control->getValue() > 0.01f;
    bool handled = false;
    if (modifier && soloedLayer < 0)
    {
        if (!on)
        {
            // Shift-click on a layer that was on: solo it, remembering which layers were on.
            soloSet = 1u << layer;
            for (int l = 0; l < ids::kLayerCount; ++l)
                if (l != layer && stripButtons[size_t(l)]->getValue() > 0.01f) soloSet |= 1u << l;
            soloLayer(layer);
            handled = true;
        }
    }
    else if (modifier)
    {
        if (layer == soloedLayer || (soloSet & (1u << layer)) == 0)
            endSolo(true);
        else
            soloLayer(layer);
        handled = true;
    }
    else if (soloedLayer >= 0)
    {
        endSolo(true);
        handled = true;
    }
    if (handled)
    {
        // The solo's own changes replace the click: the clicked button shows its layer's new state.
        control->setValue(stripButtons[size_t(layer)]->getValue());
        control->setDirty(true);
    }
    else
        passUp(control);
    if (on && soloedLayer < 0 && !handled)
    {
        XjString switchOn;
        getPreference("General", "BrumeStyleSwitchLayerOnAct_v2", switchOn, "yes");
        if (strcasecmp(switchOn.getText() != nullptr ? switchOn.getText() : "", "yes") == 0)
            selectTab(kLayerAPage + layer, false);
    }
    return true;
}

void SynthEnginePane::soloLayer(int layer)
{
    soloedLayer = layer;
    for (int l = 0; l < ids::kLayerCount; ++l)
    {
        const float v = l == layer ? 1.0f : 0.0f;
        setAndPassUp(stripButtons[size_t(l)], v);
        tabButtons[size_t(2 + l)]->setValue(v);
        tabButtons[size_t(2 + l)]->setDirty(true);
    }
}

void SynthEnginePane::endSolo(bool notify)
{
    soloedLayer = -1;
    if (!notify) return;
    for (int l = 0; l < ids::kLayerCount; ++l)
    {
        const float v = (soloSet & (1u << l)) != 0 ? 1.0f : 0.0f;
        setAndPassUp(stripButtons[size_t(l)], v);
        tabButtons[size_t(2 + l)]->setValue(v);
        tabButtons[size_t(2 + l)]->setDirty(true);
    }
}

void SynthEnginePane::routeLinkButton(int layer, CControl* control)
{
    const float value = control->getValue();
    passUp(control);
    if ((getModifiers() & 0x70) != 0)
    {
        for (int l = 0; l < ids::kLayerCount; ++l)
            if (l != layer) setAndPassUp(linkButtons[size_t(l)], value > 0.01f ? 1.0f : 0.0f);
        return;
    }
    int count = 0, other = -1;
    for (int l = 0; l < ids::kLayerCount; ++l)
        if (linkButtons[size_t(l)]->getValue() > 0.01f)
        {
            ++count;
            if (l != layer) other = l;
        }
    if (value <= 0.01f && count == 1 && other >= 0)
        setAndPassUp(linkButtons[size_t(other)], value); // no layer stays linked alone
    else if (value > 0.01f && count == 1)
    {
        // A lone link takes the layer of the shown page as its partner (pages before A give A, after C give C).
        const int partner = std::clamp(currentIndex, 2, ids::kLayerCount) - 2;
        if (partner != layer) setAndPassUp(linkButtons[size_t(partner)], value);
    }
}
