#include "plugin/HardwareSynthInput.h"

#include "foundation/DiagnosticsLog.h"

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
    if (PortOpener opener = portOpener.load()) opener(*this, nullptr);
    portOpen = false;
}

int HardwareSynthInput::open(const char* manufacturerIdCode, const char* name)
{
    logMessage("MP:open dev=%s", name != nullptr ? name : "");
    closeConverter();
    closePort();
    MidiDevice* made = nullptr;
    if (ConverterFactory factory = converterFactory.load())
        made = factory(manufacturerIdCode != nullptr ? manufacturerIdCode : "");
    {
        std::lock_guard<std::mutex> guard(lock);
        converter = made;
    }
    deviceName = name != nullptr ? name : "";
    PortOpener opener = portOpener.load();
    if (opener == nullptr || deviceName.getLength() == 0 || !opener(*this, deviceName.getText()))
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
    delete old;
}

bool HardwareSynthInput::hasConverter()
{
    std::lock_guard<std::mutex> guard(lock);
    return converter != nullptr;
}

bool HardwareSynthInput::convert(const unsigned char* bytes, int length, int frame, MasterEventList& out)
{
    std::unique_lock<std::mutex> guard(lock, std::try_to_lock);
    if (!guard.owns_lock() || converter == nullptr || bytes == nullptr || length <= 0) return false;
    converter->convert(bytes, length, frame, out);
    return true;
}
