#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class MainHostWindow;

/**
    The bar below the instrument's editor (tempo, record, metronome, tap). The
    program's interface library builds it and registers its factory here, so
    that the host editor component can place a bar without knowing its class.
    Message thread only.
*/
class HostTransportBar : public juce::Component
{
public:
    using Factory = std::function<std::unique_ptr<HostTransportBar>(MainHostWindow& owner)>;

    /** Registers the factory that create uses (an empty one: no bar). */
    static void setFactory(Factory factory);
    /** A new bar from the registered factory; null when none is registered. */
    static std::unique_ptr<HostTransportBar> create(MainHostWindow& owner);

    /** Reads the host parameters and the learned controls once the bar has been placed. */
    virtual void loadState() = 0;
    /** Starts or stops a take; forceStop ends it whatever the record button shows. */
    virtual void updateRecording(bool forceStop) = 0;

    bool isOpen() const { return open; }
    /** Opens or closes the bar's controls (the open/close button follows, without a notification). */
    virtual void setOpen(bool shouldBeOpen) { open = shouldBeOpen; }
    float getScale() const { return scale; }
    void setScale(float newScale) { scale = newScale; }
    /** round(69 x scale) while open, round(18 x scale) while closed. */
    int getBarHeight() const;

protected:
    bool open = true;
    float scale = 1.0f;
};
