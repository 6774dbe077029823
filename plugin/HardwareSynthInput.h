#pragma once

#include "foundation/XjString.h"

#include <mutex>

class MasterEventList;

/** Turns the system-exclusive messages of one hardware synthesizer into MIDI events. */
class MidiDevice
{
public:
    virtual ~MidiDevice() = default;
    /** Appends the events of one message (bytes including F0 and F7) at frame to out. */
    virtual void convert(const unsigned char* bytes, int length, int frame, MasterEventList& out) = 0;
};

/**
    The master's MIDI input for a hardware-synth profile: the synthesizer's
    converter and its MIDI input port. The converters of the known models and
    the platform's MIDI input are installed as process-wide backends; without
    them no device opens. The converter is used on the audio thread, which only
    tries the device's lock.
*/
class HardwareSynthInput
{
public:
    /** Makes the converter for a manufacturer id code; null for an unknown synthesizer. */
    using ConverterFactory = MidiDevice* (*)(const char* manufacturerIdCode);
    /** Opens (true) the MIDI input port of a device name, or closes it with null. */
    using PortOpener = bool (*)(HardwareSynthInput& input, const char* deviceName);

    HardwareSynthInput() = default;
    ~HardwareSynthInput();
    HardwareSynthInput(const HardwareSynthInput&) = delete;
    HardwareSynthInput& operator=(const HardwareSynthInput&) = delete;

    /** Installs the process-wide converter factory and port opener (null for none). */
    static void setBackends(ConverterFactory factory, PortOpener opener);

    /**
        Replaces the converter by the one of the synthesizer and opens the input
        port deviceName; 0 (device name cleared, port closed) when either fails.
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
};
