/*
 * Owns a synthesizer's SysEx converter and its MIDI port, and turns incoming messages into events
 * of the master's list. open drops the old converter and port, installs a new converter and then
 * asks the port opener, if there is one, to open the port. The lock guards the converter pointer
 * between open, closeConverter and convert, while the factory and opener are process-wide and
 * shared by all instances.
 */
#include "plugin/HardwareSynthInput.h"

#include "foundation/DiagnosticsLog.h"
#include "plugin/MasterEventList.h"

#include <atomic>

namespace
{
std::atomic<HardwareSynthInput::ConverterFactory> converterFactory{nullptr};
std::atomic<HardwareSynthInput::PortOpener> portOpener{nullptr};
} // namespace

HardwareSynthInput::~HardwareSynthInput()
{
    closeConverter();
    closePort();
}

void HardwareSynthInput::setBackends(ConverterFactory factory, PortOpener opener)
{
    converterFactory.store(factory);
    portOpener.store(opener);
}

void HardwareSynthInput::closePort()
{
    if (!portOpen) return;
    // A null name tells the opener to close the port.
    if (PortOpener opener = portOpener.load()) opener(*this, nullptr);
    portOpen = false;
}

int HardwareSynthInput::open(const char* manufacturerIdCode, const char* name)
{
    logMessage("MP:open dev=%s", name != nullptr ? name : "");
    closeConverter();
    closePort();
    const char* code = manufacturerIdCode != nullptr ? manufacturerIdCode : "";
    MidiDevice* made = nullptr;
    if (ConverterFactory factory = converterFactory.load())
        made = factory(code, name != nullptr ? name : "");
    else
        made = createMidiDevice(code, name).release();
    {
        // The converter is built before the lock is taken, so the audio thread is shut out only
        // for the pointer store.
        std::lock_guard<std::mutex> guard(lock);
        converter = made;
    }
    deviceName = name != nullptr ? name : "";
    PortOpener opener = portOpener.load();
    if (opener == nullptr)
    {
        // Without an opener, success depends on the converter alone.
        if (made != nullptr) return 1;
        deviceName = "";
        return 0;
    }
    // An empty name counts as a port that fails to open, and the opener is not called for it.
    if (deviceName.getLength() == 0 || !opener(*this, deviceName.getText()))
    {
        deviceName = "";
        return 0;
    }
    portOpen = true;
    return 1;
}

void HardwareSynthInput::closeConverter()
{
    MidiDevice* old = nullptr;
    {
        std::lock_guard<std::mutex> guard(lock);
        old = converter;
        converter = nullptr;
    }
    // The pointer is detached under the lock but deleted outside it, so a slow destructor does not
    // make convert fail to get the lock.
    delete old;
}

bool HardwareSynthInput::hasConverter()
{
    std::lock_guard<std::mutex> guard(lock);
    return converter != nullptr;
}

bool HardwareSynthInput::convert(const unsigned char* bytes, int length, int frame, MasterEventList& out)
{
    // The audio thread must not wait, so a busy lock means false and the message is not converted.
    // Once taken, the lock is held to the end, which keeps the converter from being deleted during
    // use.
    std::unique_lock<std::mutex> guard(lock, std::try_to_lock);
    if (!guard.owns_lock() || converter == nullptr || bytes == nullptr || length <= 0) return false;
    converted.clear();
    converter->convert(length, bytes, 0, converted);
    for (int i = 0; i < converted.count; ++i)
        out.addMidi(converted.events[i].status, converted.events[i].data1, converted.events[i].data2, frame);
    // True means the converter ran, even if it produced no events.
    return true;
}
