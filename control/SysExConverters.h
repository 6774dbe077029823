#pragma once

#include "foundation/XjString.h"

#include <memory>

/** Controller events made from one system-exclusive message: at most 200, the last one overwritten. */
struct SysExEventList
{
    static constexpr int kCapacity = 200;
    struct Event
    {
        int status;
        int data1;
        int data2;
    };
    Event events[kCapacity];
    int count = 0;

    void clear() { count = 0; }
    void add(int status, int data1, int data2);
};

/**
    Turns one hardware synthesizer's system-exclusive panel messages into NRPN
    controller events (99, 98, 6 and usually 38), one subclass per model.
*/
class MidiDevice
{
public:
    virtual ~MidiDevice() = default;
    /** Converts one message (bytes including F0 and F7) into events on channel unless it names one. */
    virtual void convert(int length, const unsigned char* bytes, int channel, SysExEventList& out) = 0;
    /** A yes/no trait of the model that nothing here asks. */
    virtual bool deviceFlag() const { return true; }

    const XjString& getName() const { return name; }
    const XjString& getManufacturerCode() const { return manufacturerCode; }

protected:
    friend std::unique_ptr<MidiDevice> createMidiDevice(const char*, const char*);
    XjString name;
    XjString manufacturerCode;
};

/** The converter of the model named deviceName (any letter case), null when no model has that name. */
std::unique_ptr<MidiDevice> createMidiDevice(const char* manufacturerCode, const char* deviceName);

/**
    Appends CC 99 = id / 128, 98 = id % 128, 6 = value / 128 and, with with38,
    38 = value % 128; ids 98 and 99 are sent as 12098 and 12099.
*/
void buildNrpnEvents(int id, int value, int channel, SysExEventList& out, bool with38);
