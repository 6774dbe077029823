/*
 * Lays out the graph editor with a tooltip bar below it and, on a touch screen, a title bar above
 * it and two side panels for settings and plug-ins. The title bar's buttons open the side panels,
 * and checkCrowding closes one when too little of the graph stays visible. A plug-in is added by
 * dragging a row of the list: the list model encodes the row number as text, and itemDropped
 * decodes it, looks up the plug-in and hands it to the graph panel. The title bar exists on touch
 * screens alone, so its pointer doubles as the test for that mode.
 */
#include "standalone/ui/GraphDocumentComponent.h"

#include "standalone/core/MainHostWindow.h"
#include "standalone/core/PluginGraph.h"

namespace
{

constexpr int kTitleBarHeight = 40;
constexpr int kTooltipHeight = 20;
constexpr int kCrowdedWidth = 150;

/** Three bars with round ends, 28 x 4 units each, their tops at 6, 14 and 22. */
juce::Path burgerIcon()
{
    juce::Path path;
    for (const float top : {6.0f, 14.0f, 22.0f})
        path.addRoundedRectangle(2.0f, top, 28.0f, 4.0f, 2.0f);
    path.setUsingNonZeroWinding(true);
    return path;
}

/** Three small isometric cubes (one above, two below), each a top rhombus and two side faces, in 22 x 21. */
juce::Path pluginIcon()
{
    juce::Path path;
    const auto cube = [&path](float x, float y)
    {
        // Each cube is w = 10 wide and 2q + h = 10 high: the top rhombus takes 5 and the side
        // faces reach down another 5. The offsets of 0.8 and 0.4 leave thin gaps that separate the
        // faces. The last cube, at (12, 10.5), therefore ends at (22, 20.5).
        const float w = 10.0f, q = 2.5f, h = 5.0f;
        path.addQuadrilateral(x, y + q, x + w / 2, y, x + w, y + q, x + w / 2, y + 2 * q);
        path.addQuadrilateral(x, y + q + 0.8f, x + w / 2 - 0.4f, y + 2 * q + 0.8f, x + w / 2 - 0.4f,
                              y + 2 * q + h, x, y + q + h);
        path.addQuadrilateral(x + w / 2 + 0.4f, y + 2 * q + 0.8f, x + w, y + q + 0.8f, x + w, y + q + h,
                              x + w / 2 + 0.4f, y + 2 * q + h);
    };
    cube(6.0f, 0.0f);
    cube(0.0f, 10.5f);
    cube(12.0f, 10.5f);
    return path;
}

} // namespace

//==============================================================================
GraphDocumentComponent::GraphDocumentComponent(PluginGraph& pluginGraph, MainHostWindow& window,
                                               juce::AudioDeviceManager& devices,
                                               juce::KnownPluginList& plugins, bool touchScreen)
    : graph(pluginGraph), mainWindow(window), deviceManager(devices), knownPlugins(plugins)
{
    panel = std::make_unique<GraphEditorPanel>(graph, this, touchScreen);
    addAndMakeVisible(panel.get());
    tooltipBar = std::make_unique<TooltipBar>();
    addAndMakeVisible(tooltipBar.get());
    panel->rebuildFromGraph();

    if (touchScreen)
    {
        titleBar = std::make_unique<TitleBarComponent>(*this);
        addAndMakeVisible(titleBar.get());
        pluginListModel = std::make_unique<PluginListBoxModel>(pluginListBox, knownPlugins);
        pluginListBox.setModel(pluginListModel.get());
        pluginListBox.setRowHeight(40);
        // The list box is a member, so the side panel must not delete it; the device selector
        // below is handed over and deleted by its panel.
        pluginsPanel.setContent(&pluginListBox, false);
        auto* selector =
            new juce::AudioDeviceSelectorComponent(deviceManager, 0, 2, 0, 2, true, true, true, true);
        selector->setItemHeight(24);
        settingsPanel.setContent(selector, true);
        // Added last, the side panels lie in front of the graph and the bars.
        addAndMakeVisible(settingsPanel);
        addAndMakeVisible(pluginsPanel);
    }

    // This calls resized at once, which uses panel and tooltipBar without a null check, so both
    // must exist by now.
    setSize(800, 600);
    deviceManager.addChangeListener(panel.get());
}

GraphDocumentComponent::~GraphDocumentComponent()
{
    // The device manager holds a plain pointer to the panel, so the registration has to end before
    // the panel is destroyed.
    deviceManager.removeChangeListener(panel.get());
    panel.reset();
    tooltipBar.reset();
    // The side panel lets go of the list box it borrowed, and the list box of its model, before
    // the members are destroyed.
    pluginsPanel.setContent(nullptr, false);
    pluginListBox.setModel(nullptr);
}

juce::Component* GraphDocumentComponent::getTooltipBar() const
{
    return tooltipBar.get();
}

juce::Component* GraphDocumentComponent::getTitleBar() const
{
    // Null unless the component was made for a touch screen.
    return titleBar.get();
}

void GraphDocumentComponent::resized()
{
    // Each bar cuts its strip off the area and the graph takes the rest: at 800 x 600 that is 800
    // x 540 from y = 40 with a title bar, or 800 x 580 from y = 0 without. A narrower window can
    // also bring the side panels too close, hence the check at the end.
    auto area = getLocalBounds();
    if (titleBar != nullptr) titleBar->setBounds(area.removeFromTop(kTitleBarHeight));
    tooltipBar->setBounds(area.removeFromBottom(kTooltipHeight));
    panel->setBounds(area);
    checkCrowding();
}

void GraphDocumentComponent::openSidePanel(SidePanel which)
{
    if (titleBar == nullptr) return; // side panels exist on touch screens only
    auto& chosen = which == SidePanel::settings ? settingsPanel : pluginsPanel;
    chosen.showOrHide(true);
    // The check runs before lastShownPanel changes, so with both panels open it is the earlier one
    // that gives way to the new one.
    checkCrowding();
    lastShownPanel = &chosen;
}

void GraphDocumentComponent::checkCrowding()
{
    if (titleBar == nullptr) return;
    if (!settingsPanel.isPanelShowing() || !pluginsPanel.isPanelShowing()) return;
    // With two panels of 300 each, a width of 800 leaves 200 and both stay; a width of 700 leaves
    // 100, below 150, and lastShownPanel is closed. After a resize that is the panel opened most
    // recently.
    if (getWidth() - settingsPanel.getWidth() - pluginsPanel.getWidth() >= kCrowdedWidth) return;
    if (lastShownPanel == nullptr)
    {
        lastShownPanel = &settingsPanel;
        return;
    }
    lastShownPanel->showOrHide(false);
    lastShownPanel = settingsPanel.isPanelShowing()  ? &settingsPanel
                     : pluginsPanel.isPanelShowing() ? &pluginsPanel
                                                     : nullptr;
}

int GraphDocumentComponent::pluginIndexFromDescription(const juce::String& description)
{
    // Reverses getDragSourceDescription: "PLUGIN: 12" gives 12. A text without the prefix, or
    // without a digit right after it, gives 0, the same as the first row. Nine digits make at most
    // 999999999, which an int holds.
    const int at = description.indexOf("PLUGIN: ");
    if (at < 0) return 0;
    const auto rest = description.substring(at + 8);
    if (!juce::CharacterFunctions::isDigit(rest[0])) return 0;
    // Digits only, and never more than fit: an index beyond the list names no plug-in either way.
    const auto digits = rest.initialSectionContainingOnly("0123456789").substring(0, 9);
    return digits.getIntValue();
}

bool GraphDocumentComponent::isInterestedInDragSource(const SourceDetails& details)
{
    // The source is held weakly; if it has been deleted meanwhile, the cast gives null and the
    // drag is refused.
    return dynamic_cast<juce::ListBox*>(details.sourceComponent.get()) != nullptr &&
           details.description.toString().startsWith("PLUGIN");
}

void GraphDocumentComponent::itemDropped(const SourceDetails& details)
{
    // A drop back onto the open plug-in list adds nothing, which lets the user abandon a drag.
    if (pluginsPanel.isPanelShowing() && pluginsPanel.getBounds().contains(details.localPosition)) return;
    const int index = pluginIndexFromDescription(details.description.toString());
    // The list may have changed during the drag, so the index is checked against its present
    // state; one out of range passes on an empty description.
    const auto types = knownPlugins.getTypes();
    const juce::PluginDescription description =
        juce::isPositiveAndBelow(index, types.size()) ? types[index] : juce::PluginDescription();
    // The panel places plug-ins in its own coordinates, which lie below the title bar on a touch screen.
    panel->addPluginAt(description, panel->getLocalPoint(this, details.localPosition));
}

//==============================================================================
GraphDocumentComponent::TitleBarComponent::TitleBarComponent(GraphDocumentComponent& document)
    : owner(document)
{
    // Opaque tells JUCE not to draw what lies behind, so paint has to keep filling the whole area.
    setOpaque(true);
    burgerButton.setShape(burgerIcon(), true, true, false);
    pluginButton.setShape(pluginIcon(), true, true, false);
    burgerButton.addListener(this);
    pluginButton.addListener(this);
    addAndMakeVisible(titleLabel);
    addAndMakeVisible(burgerButton);
    addAndMakeVisible(pluginButton);
}

GraphDocumentComponent::TitleBarComponent::~TitleBarComponent()
{
    burgerButton.removeListener(this);
    pluginButton.removeListener(this);
}

void GraphDocumentComponent::TitleBarComponent::paint(juce::Graphics& g)
{
    const auto background = getLookAndFeel().findColour(juce::ResizableWindow::backgroundColourId);
    g.fillAll(background.darker(0.4f));
}

void GraphDocumentComponent::TitleBarComponent::resized()
{
    auto area = getLocalBounds();
    // Each button sits centred in a 40 pixel strip at its end of the bar; at a height of 40 the
    // left one starts at (10, 10). The label gets what is left between them.
    burgerButton.setBounds(area.removeFromLeft(40).withSizeKeepingCentre(20, 20));
    pluginButton.setBounds(area.removeFromRight(40).withSizeKeepingCentre(20, 20));
    titleLabel.setFont(juce::Font(static_cast<float>(getHeight()) * 0.5f, juce::Font::plain));
    titleLabel.setJustificationType(juce::Justification::centredLeft);
    titleLabel.setBounds(area);
}

void GraphDocumentComponent::TitleBarComponent::buttonClicked(juce::Button* button)
{
    owner.openSidePanel(button == &burgerButton ? SidePanel::settings : SidePanel::plugins);
}

//==============================================================================
GraphDocumentComponent::PluginListBoxModel::PluginListBoxModel(juce::ListBox& box,
                                                               juce::KnownPluginList& plugins)
    : listBox(box), knownPlugins(plugins)
{
    knownPlugins.addChangeListener(this);
    // The true extends the listening to nested children. The rows cover the list box, so presses
    // on them would otherwise not reach mouseDown here.
    listBox.addMouseListener(this, true);
}

GraphDocumentComponent::PluginListBoxModel::~PluginListBoxModel()
{
    // The mouse-listener registration ends with the list box, which goes before this model.
    knownPlugins.removeChangeListener(this);
}

int GraphDocumentComponent::PluginListBoxModel::getNumRows()
{
    return knownPlugins.getNumTypes();
}

void GraphDocumentComponent::PluginListBoxModel::paintListBoxItem(int row, juce::Graphics& g, int width,
                                                                  int height, bool selected)
{
    g.fillAll(selected ? juce::Colour(0xff42a2c8) : juce::Colour(0xff263238));
    g.setColour(selected ? juce::Colours::black : juce::Colours::white);
    const auto types = knownPlugins.getTypes();
    // A list box may ask for a row past the end of the list; such a row gets its background and
    // line but no name.
    if (juce::isPositiveAndBelow(row, types.size()))
        g.drawFittedText(types[row].name, 0, 0, width, height - 2, juce::Justification::centred, 1);
    g.setColour(juce::Colours::black.withAlpha(static_cast<juce::uint8>(0x66)));
    g.fillRect(0, height - 1, width, 1);
}

juce::var
GraphDocumentComponent::PluginListBoxModel::getDragSourceDescription(const juce::SparseSet<int>& selectedRows)
{
    // An empty value tells the list box to start no drag. The flag comes from the last mouseDown,
    // so a drag needs a press that landed on the selected row.
    if (!pressOnSelectedRow || selectedRows.isEmpty()) return {};
    return "PLUGIN: " + juce::String(selectedRows[0]);
}

void GraphDocumentComponent::PluginListBoxModel::mouseDown(const juce::MouseEvent& event)
{
    // Cleared first, so that each early return below also rules out a drag.
    pressOnSelectedRow = false;
    auto* viewport = listBox.getViewport();
    const int row = listBox.getSelectedRow();
    if (viewport == nullptr || row < 0 || viewport->getViewedComponent() == nullptr) return;
    // The event may come from a row, with coordinates relative to that row; it is converted to the
    // list box, where the band is measured. With rows 40 high, row 3 selected, the viewport at 0
    // and scrolled by 50, the band starts at 120 - 50 = 70 and ends at 110.
    const auto point = event.getEventRelativeTo(&listBox).getPosition();
    const juce::Rectangle<int> band(
        viewport->getX(), listBox.getRowHeight() * row + viewport->getY() - viewport->getViewPositionY(),
        viewport->getViewedComponent()->getWidth(), listBox.getRowHeight());
    pressOnSelectedRow = band.contains(point);
}

//==============================================================================
GraphDocumentComponent::TooltipBar::TooltipBar()
{
    startTimer(100);
}

void GraphDocumentComponent::TooltipBar::updateTip()
{
    // Stays empty, which clears the bar, unless the component under the pointer offers tips, no
    // button is held and no modal dialog blocks it.
    juce::String newTip;
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    if (auto* under = source.getComponentUnderMouse())
        if (auto* client = dynamic_cast<juce::TooltipClient*>(under))
            if (!under->isMouseButtonDown(true) && !under->isCurrentlyBlockedByAnotherModalComponent())
                newTip = client->getTooltip();
    // Returning on an unchanged tip avoids needless repaints.
    if (newTip == tip) return;
    tip = newTip;
    repaint();
}

void GraphDocumentComponent::TooltipBar::paint(juce::Graphics& g)
{
    // A bar 20 high gives a font height of 14; the lower limit keeps the height above zero when
    // the bar has no size yet.
    g.setFont(
        juce::Font(juce::jlimit(0.1f, 10000.0f, static_cast<float>(getHeight()) * 0.7f), juce::Font::bold));
    g.setColour(juce::Colours::black);
    g.drawFittedText(tip, 10, 0, getWidth() - 12, getHeight(), juce::Justification::centredLeft, 1);
}
