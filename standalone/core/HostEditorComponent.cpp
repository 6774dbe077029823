/*
 * Shows the instrument's editor with an optional transport bar below it, and connects the
 * processor graph to the audio and MIDI devices. The constructor does that wiring and
 * shutDownAudio undoes it. showInstrumentEditor creates the editor and the bar, then updateLayout
 * sizes the window around them. A resize by the plug-in comes back through componentMovedOrResized
 * into updateLayout, so the window follows the editor.
 */
#include "standalone/core/HostEditorComponent.h"

#include "standalone/core/HostTransportBar.h"
#include "standalone/core/MainHostWindow.h"
#include "standalone/core/PluginGraph.h"

#include "platform/vst2/Vst2HostMessages.h"
#include "platform/vst2/Vst2Interface.h"

#include <algorithm>

HostEditorComponent::HostEditorComponent(juce::AudioPluginFormatManager& formatManager,
                                         juce::AudioDeviceManager& devices, MainHostWindow* mainWindow)
    : graph(std::make_unique<PluginGraph>(formatManager)), deviceManager(&devices), owner(mainWindow)
{
    // Without an open device the player leaves the graph with no channels, and the graph's audio output would
    // refuse the default connections to it for good: the graph starts with the two outputs the device is asked for.
    graph->getGraph().setPlayConfigDetails(0, 2, 0.0, 0);
    graph->setLiveMidiInput(&liveInput);
    player.setProcessor(&graph->getGraph());
    deviceManager->addAudioCallback(&player);
    // The empty identifier stands for all enabled MIDI inputs; removal has to pass the same one.
    deviceManager->addMidiInputDeviceCallback({}, &midiInputFilter);
    graph->setOwners(this, owner);
}

HostEditorComponent::~HostEditorComponent()
{
    // A null graph means that shutDownAudio has already run.
    if (graph != nullptr) shutDownAudio();
}

void HostEditorComponent::showInstrumentEditor(juce::AudioProcessorGraph::Node* node)
{
    if (node == nullptr || node->getProcessor() == nullptr) return;
    // Has to come before the assignment below, because it also clears instrumentNode.
    deleteInstrumentEditor();
    instrumentNode = node;
    instrumentEditor.reset(node->getProcessor()->createEditorIfNeeded());
    // A processor without an editor leaves its node held and the layout untouched.
    if (instrumentEditor == nullptr) return;
    instrumentEditor->addComponentListener(this);
    addAndMakeVisible(instrumentEditor.get());
    instrumentEditor->setTopLeftPosition(0, 0);
    // The bar is made once and stays when the editor is replaced; shutDownAudio deletes it.
    if (transportBar == nullptr && owner != nullptr)
    {
        transportBar = HostTransportBar::create(*owner);
        if (transportBar != nullptr) addAndMakeVisible(transportBar.get());
    }
    updateLayout();
    if (transportBar != nullptr) transportBar->loadState();
    fitInstrumentEditor(0);
}

int HostEditorComponent::chromeHeight() const
{
    int chrome = 0;
    if (auto* window = dynamic_cast<juce::DocumentWindow*>(getTopLevelComponent()))
    {
        chrome = window->getTitleBarHeight();
        if (auto* menuBar = window->getMenuBarComponent()) chrome += menuBar->getHeight();
    }
    return chrome;
}

bool HostEditorComponent::fitInstrumentEditor(int roomBelow)
{
    auto* top = getTopLevelComponent();
    // True here means there is nothing to fit: no editor, a fullscreen layout, or a component not
    // yet inside a window.
    if (instrumentEditor == nullptr || instrumentNode == nullptr || fullscreenLayout || top == this) return true;
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect(top->getScreenBounds());
    if (display == nullptr) return true;
    const auto area = display->userArea;
    // The bar comes off the editor's room along with the title and menu bars and roomBelow: a work
    // area of 1040 with 60 of chrome, a bar of 80 and nothing below leaves 900.
    const int bar = transportBar != nullptr ? transportBar->getBarHeight() : 0;
    // A smaller editor never gets a taller bar (its scale follows the editor's height down).
    Vst2::ERect room{0, 0, static_cast<Vst2::VstInt16>(std::max(0, area.getHeight() - chromeHeight() - bar - roomBelow)),
                     static_cast<Vst2::VstInt16>(area.getWidth())};
    const auto fits = [this, &room] {
        return instrumentEditor->getWidth() <= room.right && instrumentEditor->getHeight() <= room.bottom;
    };
    if (fits()) return true;
    // The instrument is hosted through its VST 2 entry, whose editor takes the room it is given.
    auto* plugin = dynamic_cast<juce::AudioPluginInstance*>(instrumentNode->getProcessor());
    if (plugin == nullptr) return false;
    // JUCE hands out format-specific handles through a visitor. For a plug-in that is not a VST
    // this method is not called, effect stays null and the fit is given up.
    struct EffectOf : juce::ExtensionsVisitor
    {
        // JUCE declares the interface's record in the global namespace; it is the very same record.
        void visitVSTClient(const VSTClient& client) override
        {
            effect = reinterpret_cast<Vst2::AEffect*>(client.getAEffectPtr());
        }
        Vst2::AEffect* effect = nullptr;
    } found;
    plugin->getExtensions(found);
    auto* effect = found.effect;
    if (effect == nullptr || effect->dispatcher == nullptr) return false;
    effect->dispatcher(effect, Vst2::effVendorSpecific, Vst2HostMessages::kFitIndex, 0, &room, 0.0f);
    // The editor's new size reached this component through the resize the plug-in asked of its host.
    updateLayout();
    // Measured again, since the plug-in may ignore the request or still be too large at its
    // smallest.
    return fits();
}

void HostEditorComponent::deleteInstrumentEditor()
{
    if (instrumentEditor != nullptr)
    {
        // Removed first, so that the dying editor no longer notifies this component.
        instrumentEditor->removeComponentListener(this);
        instrumentEditor.reset();
    }
    // Released last: the editor must be gone before its processor may be.
    instrumentNode = nullptr;
}

void HostEditorComponent::updateLayout()
{
    if (instrumentEditor == nullptr) return;
    const int w = instrumentEditor->getWidth();
    const int editorHeight = instrumentEditor->getHeight();
    transportScale = transportScaleForEditorHeight(editorHeight);
    // Scale and open state are settled before the bar's height is read below, so that the total
    // height matches.
    if (transportBar != nullptr)
    {
        transportBar->setScale(transportScale);
        if (collapseTransportOnLayout)
        {
            // The request is used up even when a running take keeps the bar open.
            collapseTransportOnLayout = false;
            if (transportBar->isOpen() && owner != nullptr
                && owner->getHostParameter(HostParameterIndex::kRecOnOff) < 0.5f)
                transportBar->setOpen(false);
        }
    }
    const int h = editorHeight + (transportBar != nullptr ? transportBar->getBarHeight() : 0);
    int x0 = 0;
    int y0 = 0;
    auto* top = getTopLevelComponent();
    if (fullscreenLayout)
    {
        if (const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect(top->getScreenBounds()))
        {
            // On a display 1920 wide, an editor 1200 wide starts at 960 - 600 = 360. In this
            // layout neither the window nor this component is resized here.
            x0 = display->totalArea.getWidth() / 2 - w / 2;
            y0 = display->totalArea.getHeight() / 2 - h / 2;
        }
    }
    else
    {
        if (top != this)
        {
            // The window keeps its position where it can; constrainedWithin moves it into the work
            // area and shrinks it only when it is larger than that.
            juce::Rectangle<int> bounds(top->getX(), top->getY(), w, chromeHeight() + h);
            if (const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect(top->getScreenBounds()))
                bounds = bounds.constrainedWithin(display->userArea);
            top->setBounds(bounds);
        }
        setSize(w, h);
    }
    instrumentEditor->setTopLeftPosition(x0, y0);
    if (transportBar != nullptr)
    {
        const juce::Rectangle<int> barBounds(x0, y0 + editorHeight, w, transportBar->getBarHeight());
        // A new scale or open state with the same size still needs the bar's own layout.
        if (transportBar->getBounds().getWidth() == barBounds.getWidth()
            && transportBar->getBounds().getHeight() == barBounds.getHeight())
            transportBar->resized();
        transportBar->setBounds(barBounds);
    }
}

// The steps fall between whole pixels: 670 gives 0.85, 671 to 870 give 1.0, 871 to 1005 give 1.5,
// and 1006 gives 1.7.
float HostEditorComponent::transportScaleForEditorHeight(int editorHeight)
{
    if (editorHeight < 671) return 0.85f;
    if (editorHeight <= 870) return 1.0f;
    if (editorHeight <= 1005) return 1.5f;
    return 1.7f;
}

void HostEditorComponent::setFullscreenLayout(bool on)
{
    // Set before updateLayout, which consumes it. Turning fullscreen off leaves a pending request
    // in place.
    if (on) collapseTransportOnLayout = true;
    fullscreenLayout = on;
    updateLayout();
}

void HostEditorComponent::shutDownAudio()
{
    // The device callbacks go first, so that no audio or MIDI arrives during the teardown. The
    // editor is deleted before the graph, and the player lets go of the graph before it is
    // destroyed.
    deviceManager->removeAudioCallback(&player);
    deviceManager->removeMidiInputDeviceCallback({}, &midiInputFilter);
    transportBar.reset();
    deleteInstrumentEditor();
    player.setProcessor(nullptr);
    graph.reset();
}

void HostEditorComponent::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xff000000));
}

void HostEditorComponent::componentMovedOrResized(juce::Component&, bool, bool wasResized)
{
    // Moves are ignored because updateLayout itself moves the editor, and reacting to that would
    // run the layout again from within.
    if (wasResized) updateLayout();
}
