#pragma once

#include "control/SysExConverters.h"
#include "foundation/XjString.h"

#include <mutex>

class MasterEventList;

/**
    The master's MIDI input for a hardware-synth profile: the synthesizer's
    converter and its MIDI input port. The converters are the known models'
    (createMidiDevice) unless a process-wide factory is installed; a port
    opener may be installed too. Without one no port is opened: the port's
    input would never be started, so the converter alone serves the SysEx that
    arrives through the host. The converter is used on the audio thread, which
    only tries the device's lock.
*/
class HardwareSynthInput
{
public:
    /** Makes the converter of a synthesizer; null for an unknown one. */
    using ConverterFactory = MidiDevice* (*)(const char* manufacturerIdCode, const char* deviceName);
    /** Opens (true) the MIDI input port of a device name, or closes it with null. */
    using PortOpener = bool (*)(HardwareSynthInput& input, const char* deviceName);

    HardwareSynthInput() = default;
    ~HardwareSynthInput();
    HardwareSynthInput(const HardwareSynthInput&) = delete;
    HardwareSynthInput& operator=(const HardwareSynthInput&) = delete;

    /** Installs the process-wide converter factory and port opener (null for none). */
    static void setBackends(ConverterFactory factory, PortOpener opener);

    /**
        Replaces the converter by the one of the synthesizer and, with a port
        opener installed, opens the input port deviceName; 0 (device name
        cleared, port closed) when there is no converter or the port fails.
    */
    int open(const char* manufacturerIdCode, const char* deviceName);
    /** Deletes the converter. */
    void closeConverter();
    bool hasConverter();
    const XjString& getDeviceName() const { return deviceName; }
    /**
        Converts one message through the converter into out (audio thread: the
        lock is only tried). False when there is no converter or the device is busy.
    */
    bool convert(const unsigned char* bytes, int length, int frame, MasterEventList& out);

private:
    void closePort();

    std::mutex lock;
    MidiDevice* converter = nullptr;
    XjString deviceName;
    bool portOpen = false;
    /** The converter's events of one message (audio thread, under the lock). */
    SysExEventList converted;
};
