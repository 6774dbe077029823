#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class PluginGraph;

/**
    A row of numbered boxes, one per bus, followed by a "+" and a "-" box: a
    one-row table whose cells are buttons. The numbered boxes form a radio
    group; the listener hears which one was switched on and when "+" or "-"
    was pressed.
*/
class NumberedBoxes : public juce::TableListBox, private juce::TableListBoxModel, private juce::Button::Listener
{
public:
    /** Column ids of the "+" and "-" boxes; a bus box has the id bus index + 1. */
    static constexpr int kAddColumn = 128;
    static constexpr int kRemoveColumn = 129;

    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void addBoxPressed() = 0;
        virtual void removeBoxPressed() = 0;
        /** A numbered box was switched on; number is its text (bus index + 1). */
        virtual void boxChosen(int boxNumber) = 0;
    };

    explicit NumberedBoxes(Listener& listener);

    /** Replaces the columns by one box per bus (ids 1 to count) and the "+" and "-" boxes. */
    void setBusColumns(int count);
    /** Switches the numbered box on without telling the listener. */
    void setSelected(int boxNumber);
    void setCanAddBus(bool canAdd);
    void setCanRemoveBus(bool canRemove);
    /** The button of a column, null when it has none (yet). */
    juce::TextButton* getButton(int columnId);

private:
    int getNumRows() override { return 1; }
    void paintRowBackground(juce::Graphics& g, int, int, int, bool) override;
    void paintCell(juce::Graphics&, int, int, int, int, bool) override {}
    juce::Component* refreshComponentForCell(int row, int columnId, bool selected, juce::Component* existing) override;
    void buttonClicked(juce::Button* button) override;

    Listener& listener;
    bool canAddBus = false;
    bool canRemoveBus = false;
};

/**
    The bus layout of one processor of the graph: for its inputs and its
    outputs, choose a bus, add or remove buses, enable or disable the chosen
    bus and pick its channel layout among those the bus supports. Every change
    is offered to the processor, which may refuse it. While the window is open
    the processor is suspended; an accepted change disconnects its node from
    the others (its pins changed); on closing the processor and the graph are
    prepared again.
*/
class IOConfigurationWindow : public juce::AudioProcessorEditor
{
public:
    /** graph: the graph whose node shows the processor (null: no node is disconnected or prepared again). */
    IOConfigurationWindow(juce::AudioProcessor& processor, PluginGraph* graph);
    ~IOConfigurationWindow() override;

    /** Disconnects the processor's node from all others and lets the graph's views rebuild. */
    void refreshAfterLayoutChange();

    void paint(juce::Graphics& g) override;
    void resized() override;

    class InputOutputConfig;
    InputOutputConfig* getSection(bool isInput) const { return isInput ? inConfig.get() : outConfig.get(); }

private:
    juce::AudioProcessor& processor;
    juce::WeakReference<PluginGraph> graph;
    juce::Label title;
    std::unique_ptr<InputOutputConfig> inConfig;
    std::unique_ptr<InputOutputConfig> outConfig;
};

/** One direction's section of the bus layout window. */
class IOConfigurationWindow::InputOutputConfig : public juce::Component,
                                                 private juce::ComboBox::Listener,
                                                 private juce::Button::Listener,
                                                 private NumberedBoxes::Listener
{
public:
    InputOutputConfig(IOConfigurationWindow& owner, bool isInput);

    void refreshBusBoxes();
    void refreshBusDetails();

    void paint(juce::Graphics& g) override;
    void resized() override;

    int getCurrentBus() const { return currentBus; }
    NumberedBoxes& getBoxes() { return boxes; }
    juce::ComboBox& getLayoutChoice() { return layouts; }
    juce::ToggleButton& getEnabledToggle() { return enabledToggle; }
    const juce::Label& getBusName() const { return busName; }

    // The box operations, as the boxes call them.
    void addBoxPressed() override;
    void removeBoxPressed() override;
    void boxChosen(int boxNumber) override;

private:
    void comboBoxChanged(juce::ComboBox*) override;
    /** The enabled toggle changed state. */
    void buttonClicked(juce::Button*) override;
    juce::AudioProcessor::Bus* getBus() const;
    InputOutputConfig* getOther() const { return owner.getSection(!isInput); }
    void refreshOther();

    IOConfigurationWindow& owner;
    juce::Label ioTitle;
    juce::Label busName;
    juce::Label nameLabel;
    juce::Label layoutLabel;
    juce::ToggleButton enabledToggle{"Enabled"};
    juce::ComboBox layouts;
    NumberedBoxes boxes{*this};
    bool isInput;
    int currentBus = 0;
};
