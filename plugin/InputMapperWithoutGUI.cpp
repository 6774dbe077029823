#include "plugin/InputMapperWithoutGUI.h"

#include "engine/part/XjEngine.h"
#include "foundation/ChoiceValues.h"
#include "foundation/ObjectArchive.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace
{
struct NamedParameter
{
    int index;
    const char* key;
    const char* name;
};

// The mapper's own parameters; index 9 has no texts.
const NamedParameter generalNames[] = {
    {0, "liveOnOff_v2", "LiveOnOff"},   {1, "liveDualOnOff_v2", "LiveDualOnOff"},
    {2, "stackOnOff_v2", "StackOnOff"}, {3, "cyckleOnOff_v2", "CycleOnOff"},
    {4, "mapMode", "Live Mode"},        {5, "advSplit", "Stack Split"},
    {6, "cc", "Stack CC Choice"},       {7, "stackLabel", "Stack Label"},
    {8, "stackChan", "stackChan"},
};

// Offsets inside the Live, Dual left and Dual right behaviour blocks; 16..23 are the live switches.
const NamedParameter behaviourNames[] = {
    {0, "trig", "GUI Trigger"},
    {1, "moof", "Mouse On-Off"},
    {2, "ccof", "CC On-Off"},
    {3, "pcof", "Program Change On-Off"},
    {4, "noof", "Note On-Off"},
    {5, "stlv", "Use Stack During Live"},
    {6, "moac", "Mouse Mode"},
    {7, "ccac", "CC Mode"},
    {8, "pcac", "Program Change Mode"},
    {9, "noac", "Note Mode"},
    {10, "nxt", "Step Next"},
    {11, "prev", "Step Previous"},
    {12, "nodm", "Note Display Mode"},
    {13, "pcdm", "Program Change Display Mode"},
    {14, "MIDIch", "Channels Accepted"},
    {15, "sh", "Shortcut Display"},
    {24, "ooend", "OnOff End"},
};

constexpr int kNamedBlocks = 3;
constexpr int kZoneLimit = 128;
constexpr int kCycleBlock = 3;

int clampInt(int v, int lo, int hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

/** The attribute under which parameter index is archived: its key, else "k<index>". */
XjString archiveKey(int index)
{
    XjString key, name;
    InputMapperWithoutGUI::getParameterNames(index, key, name);
    if (key.getLength() > 0) return key;
    char buffer[16];
    std::snprintf(buffer, sizeof(buffer), "k%d", index);
    return XjString(buffer);
}

bool isNoteKind(int kind)
{
    return kind == 0x80 || kind == 0x90;
}
} // namespace

InputMapperWithoutGUI::InputMapperWithoutGUI(XjEngine* owner) : engine(owner)
{
    for (auto& value : selectedPart)
        value.store(-1);
    resetState();
}

void InputMapperWithoutGUI::getParameterNames(int index, XjString& key, XjString& name)
{
    key = "";
    name = "";
    if (index < 0 || index >= kParameterCount) return;
    for (const NamedParameter& row : generalNames)
        if (row.index == index)
        {
            key = row.key;
            name = row.name;
            return;
        }
    if (index < kBlockFirst[0] || index >= kBlockFirst[0] + kNamedBlocks * kBlockSize) return;
    const int offset = (index - kBlockFirst[0]) % kBlockSize;
    if (offset >= kLivePartOffset && offset < kLivePartOffset + kPartCount)
    {
        char buffer[16];
        std::snprintf(buffer, sizeof(buffer), "p%d", offset - kLivePartOffset);
        key = buffer;
        std::snprintf(buffer, sizeof(buffer), "LivePart%d", offset - kLivePartOffset + 1);
        name = buffer;
        return;
    }
    for (const NamedParameter& row : behaviourNames)
        if (row.index == offset)
        {
            key = row.key;
            name = row.name;
            return;
        }
}

float InputMapperWithoutGUI::parameter(int index) const
{
    return engine != nullptr ? engine->getParameter(1 + index) : 0.0f;
}

float InputMapperWithoutGUI::getMapperParameter(int k) const
{
    return engine != nullptr ? engine->getParameter(1 + clampInt(k, 0, kParameterCount - 1)) : 0.0f;
}

int InputMapperWithoutGUI::getMapMode() const
{
    const int mode = paramToInt(parameter(kLiveModeIndex));
    return mode >= kModeOff && mode <= kModeCycle ? mode : kModeOff;
}

int InputMapperWithoutGUI::getLiveMode() const
{
    switch (getMapMode())
    {
    case kModeLive:
    case kModeDual:
        return 1;
    case kModeStack:
        return 2;
    case kModeCycle:
        return 3;
    default:
        return 0;
    }
}

int InputMapperWithoutGUI::getStackCcChoice() const
{
    const int cc = paramToInt(parameter(kStackCcIndex));
    return cc <= 0 ? 1 : std::min(cc, 127);
}

//==============================================================================
bool InputMapperWithoutGUI::switchOn(int block, int part) const
{
    return parameter(kBlockFirst[block] + kLivePartOffset + part) > 0.01f;
}

int InputMapperWithoutGUI::channelSetting(int mode, int part) const
{
    int index = -1;
    switch (mode)
    {
    case kModeLive:
        index = kBlockFirst[0] + kChannelOffset;
        break;
    case kModeDual:
        index = kBlockFirst[part < 4 ? 1 : 2] + kChannelOffset;
        break;
    case kModeStack:
        index = kStackChannelIndex;
        break;
    case kModeCycle:
        index = kBlockFirst[kCycleBlock] + kChannelOffset;
        break;
    default:
        return 0;
    }
    return paramToInt(parameter(index));
}

float InputMapperWithoutGUI::zoneWeight(const StackZone& zone, int x)
{
    if (x < zone.low || x >= zone.high) return 0.0f;
    // t runs 0..1 over a ramp; the weight rises as 1 - (1 - t)^2, so both ends of a crossfade stay loud.
    float t = 1.0f;
    if (x <= zone.low + zone.lowRamp)
        t = zone.lowRamp > 0 ? static_cast<float>(x - zone.low) / static_cast<float>(zone.lowRamp) : 1.0f;
    else if (x >= zone.high - zone.highRamp)
        t = zone.highRamp > 0 ? static_cast<float>(zone.high - x) / static_cast<float>(zone.highRamp) : 1.0f;
    t = std::clamp(t, 0.0f, 1.0f);
    return 1.0f - (1.0f - t) * (1.0f - t);
}

int InputMapperWithoutGUI::stackValue(int kind, int data1, int velocity) const
{
    (void)kind;
    switch (paramToInt(parameter(kStackSplitIndex)))
    {
    case 1:
        return velocity;
    case 2:
        return std::max(getControllerValue(getStackCcChoice()), 0);
    default:
        return data1;
    }
}

void InputMapperWithoutGUI::routeEvent(int kind, int data1, int velocity, int part, int& accept, float& gain,
                                       int channel, int& channelFlag) const
{
    accept = 0;
    gain = 1.0f;
    channelFlag = 1;
    const int mode = getMapMode();
    const int setting = channelSetting(mode, part);
    if (setting > 0 && channel >= 0 && channel != setting - 1)
    {
        channelFlag = 0;
        return;
    }
    if (part < 0 || part >= kPartCount) return;

    bool useZone = false;
    switch (mode)
    {
    case kModeLive:
    case kModeDual:
    {
        const int block = mode == kModeLive ? 0 : (part < 4 ? 1 : 2);
        if (!switchOn(block, part)) return;
        // A live part that is also stacked plays its zone when the block uses the stack.
        useZone = parameter(kBlockFirst[block] + kUseStackOffset) > 0.01f && zones[part].row >= 0;
        break;
    }
    case kModeStack:
        if (zones[part].row < 0) return;
        useZone = true;
        break;
    case kModeCycle:
        if (!switchOn(kCycleBlock, part)) return;
        break;
    default:
        break;
    }
    if (useZone && isNoteKind(kind))
    {
        const StackZone zone = zones[part];
        const int x = stackValue(kind, data1, velocity);
        // Inside its zone a note is taken, at the very start of a ramp with weight 0.
        if (x < zone.low || x >= zone.high) return;
        gain = zoneWeight(zone, x);
    }
    accept = 1;
}

float InputMapperWithoutGUI::getPartGain(int part) const
{
    if (getMapMode() != kModeCycle) return 1.0f;
    if (part < 0 || part >= kPartCount) return 0.0f;
    return switchOn(kCycleBlock, part) ? 1.0f : 0.0f;
}

bool InputMapperWithoutGUI::isPartEnabled(int part) const
{
    if (part < 0 || part >= kPartCount) return false;
    if (getMapMode() == kModeLive) return switchOn(0, part);
    return switchOn(part < 4 ? 1 : 2, part);
}

bool InputMapperWithoutGUI::isPartLive(int part) const
{
    if (getMapMode() != kModeLive) return true;
    return part >= 0 && part == selectedPart[0].load(std::memory_order_relaxed);
}

//==============================================================================
bool InputMapperWithoutGUI::isLivePartId(int id)
{
    int block = 0, part = 0;
    return decodeLivePartId(id, block, part);
}

bool InputMapperWithoutGUI::decodeLivePartId(int id, int& block, int& part)
{
    for (int b = 0; b < 4; ++b)
    {
        const int first = livePartId(b, 0);
        if (id >= first && id < first + kPartCount)
        {
            block = b;
            part = id - first;
            return true;
        }
    }
    block = -1;
    part = -1;
    return false;
}

bool InputMapperWithoutGUI::acceptLiveSwitch(int id, float value)
{
    int block = 0, part = 0;
    if (!decodeLivePartId(id, block, part) || value <= 0.01f) return false;
    selectedPart[block].store(part, std::memory_order_relaxed);
    return true;
}

int InputMapperWithoutGUI::partAtPosition(int page, int position) const
{
    if (page < 0 || page > 2) return position;
    for (int p = 0; p < kPartCount; ++p)
        if (order[page][p] == position) return p;
    return position;
}

int InputMapperWithoutGUI::positionOfPart(int page, int part) const
{
    if (page < 0 || page > 2 || part < 0 || part >= kPartCount) return part;
    return order[page][part];
}

void InputMapperWithoutGUI::swapPositions(int page, int a, int b)
{
    if (page < 0 || page > 2 || a < 0 || a >= kPartCount || b < 0 || b >= kPartCount) return;
    const int partA = partAtPosition(page, a);
    const int partB = partAtPosition(page, b);
    std::swap(order[page][partA], order[page][partB]);
}

void InputMapperWithoutGUI::updateRouting()
{
    for (int b = 0; b < 4; ++b)
    {
        int selected = -1;
        for (int p = 0; p < kPartCount && selected < 0; ++p)
            if (switchOn(b, p)) selected = p;
        selectedPart[b].store(selected, std::memory_order_relaxed);
    }
}

//==============================================================================
int InputMapperWithoutGUI::getControllerValue(int number) const
{
    return number >= 0 && number < 128 ? controllerValues[number].load(std::memory_order_relaxed) : -1;
}

void InputMapperWithoutGUI::setControllerValue(int number, int value)
{
    if (number >= 0 && number < 128)
        controllerValues[number].store(clampInt(value, 0, 127), std::memory_order_relaxed);
}

StackZone InputMapperWithoutGUI::getZone(int part) const
{
    return part >= 0 && part < kPartCount ? zones[part] : StackZone();
}

void InputMapperWithoutGUI::setZone(int part, const StackZone& zone)
{
    if (part < 0 || part >= kPartCount) return;
    StackZone z;
    z.row = zone.row >= 0 && zone.row < kPartCount ? zone.row : -1;
    z.low = clampInt(zone.low, 0, kZoneLimit);
    z.high = clampInt(zone.high, 0, kZoneLimit);
    z.lowRamp = clampInt(zone.lowRamp, 0, kZoneLimit);
    z.highRamp = clampInt(zone.highRamp, 0, kZoneLimit);
    zones[part] = z;
}

void InputMapperWithoutGUI::normaliseZone(int part)
{
    if (part < 0 || part >= kPartCount || zones[part].row < 0) return;
    StackZone& z = zones[part];
    z.low = clampInt(z.low, 0, z.high - 1);
    z.lowRamp = clampInt(z.lowRamp, 0, z.high - z.low - 1);
    z.highRamp = clampInt(z.highRamp, 0, z.high - z.low - z.lowRamp - 1);
}

void InputMapperWithoutGUI::alignZones(int except)
{
    for (int i = 0; i < kPartCount; ++i)
    {
        if (i == except || zones[i].row < 0) continue;
        StackZone& a = zones[i];
        for (int j = 0; j < kPartCount; ++j)
        {
            if (j == i || zones[j].row != a.row) continue;
            const StackZone& b = zones[j];
            const bool highInside = b.high > a.low && b.high < a.high;
            const bool lowInside = b.low > a.low && b.low < a.high;
            if (highInside && !lowInside)
            {
                a.low = b.high - b.highRamp;
                a.lowRamp = b.highRamp;
            }
            else if (lowInside && !highInside)
            {
                a.high = b.low + b.lowRamp;
                a.highRamp = b.lowRamp;
            }
        }
        normaliseZone(i);
    }
}

//==============================================================================
void InputMapperWithoutGUI::resetState()
{
    for (StackZone& zone : zones)
        zone = StackZone();
    for (auto& page : order)
        for (int p = 0; p < kPartCount; ++p)
            page[p] = p;
    for (auto& value : controllerValues)
        value.store(-1, std::memory_order_relaxed);
    snapshotNumber = 0;
}

void InputMapperWithoutGUI::writeStackRamps(ArchiveElement& element, int snapshot, const char* name) const
{
    element.writeStart("StackRamps");
    element.writeInt("SnapshotNum", snapshot);
    element.writeAttribute("Name", name != nullptr ? name : "");
    element.endStartTag();
    for (int p = 0; p < kPartCount; ++p)
    {
        const StackZone& zone = zones[p];
        if (zone.row < 0) continue;
        element.writeStart("SplitPart");
        element.writeInt("Part", p);
        element.writeInt("Bar", zone.row);
        element.writeInt("Left", zone.low);
        element.writeInt("LeftRamp", zone.lowRamp);
        element.writeInt("Right", zone.high);
        element.writeInt("RightRamp", zone.highRamp);
        element.endStartTag();
        element.writeEnd("SplitPart");
    }
    element.writeEnd("StackRamps");
}

bool InputMapperWithoutGUI::readStackRamps(const ArchiveElement& element)
{
    if (std::strcmp(element.name.getText(), "StackRamps") != 0) return false;
    for (StackZone& zone : zones)
        zone = StackZone();
    ArchiveElement child;
    while (element.nextChild(child))
    {
        if (std::strcmp(child.name.getText(), "SplitPart") != 0) continue;
        // A part or row outside the stack is refused; the zone stays at its default.
        const int part = child.getIntOr("Part", -1);
        const int row = child.getIntOr("Bar", -1);
        if (part < 0 || part >= kPartCount || row < 0 || row >= kPartCount) continue;
        StackZone zone;
        zone.row = row;
        zone.low = child.getIntOr("Left", 0);
        zone.lowRamp = child.getIntOr("LeftRamp", 0);
        zone.high = child.getIntOr("Right", kZoneLimit);
        zone.highRamp = child.getIntOr("RightRamp", 0);
        setZone(part, zone);
        normaliseZone(part);
    }
    return true;
}

void InputMapperWithoutGUI::writeState(ArchiveElement& element) const
{
    element.writeStart("InputMapper");
    for (int k = 0; k < kBlockFirst[0]; ++k)
        element.writeFloat(archiveKey(k).getText(), parameter(k));
    element.endStartTag();

    // The behaviour blocks share their keys, so each has an element of its own.
    for (int b = 0; b < 4; ++b)
    {
        element.writeStart("Behaviour");
        element.writeInt("Block", b);
        for (int o = 0; o < kBlockSize; ++o)
        {
            const int k = kBlockFirst[b] + o;
            element.writeFloat(archiveKey(b < kNamedBlocks ? kBlockFirst[0] + o : k).getText(), parameter(k));
        }
        element.endStartTag();
        element.writeEnd("Behaviour");
    }

    element.writeStart("Snapshot");
    element.writeInt("Num", snapshotNumber);
    element.endStartTag();
    element.writeEnd("Snapshot");
    writeStackRamps(element, snapshotNumber, "Multi");
    for (int page = 0; page < 2; ++page)
    {
        element.writeStart(page == 0 ? "LiveSeq0" : "LiveSeq1");
        for (int p = 0; p < kPartCount; ++p)
        {
            char attribute[8];
            std::snprintf(attribute, sizeof(attribute), "P%d", p);
            element.writeInt(attribute, order[page][p]);
        }
        element.endStartTag();
        element.writeEnd(page == 0 ? "LiveSeq0" : "LiveSeq1");
    }
    element.writeEnd("InputMapper");
}

namespace
{
/** Reads an order table of eight row positions; false (nothing changed) unless it is a permutation. */
bool readOrder(const ArchiveElement& element, int* order)
{
    int read[InputMapperWithoutGUI::kPartCount];
    bool used[InputMapperWithoutGUI::kPartCount] = {};
    for (int p = 0; p < InputMapperWithoutGUI::kPartCount; ++p)
    {
        char attribute[8];
        std::snprintf(attribute, sizeof(attribute), "P%d", p);
        read[p] = element.getIntOr(attribute, -1);
        if (read[p] < 0 || read[p] >= InputMapperWithoutGUI::kPartCount || used[read[p]]) return false;
        used[read[p]] = true;
    }
    std::copy(read, read + InputMapperWithoutGUI::kPartCount, order);
    return true;
}
} // namespace

bool InputMapperWithoutGUI::readState(const ArchiveElement& element)
{
    if (std::strcmp(element.name.getText(), "InputMapper") != 0) return false;
    auto readParameter = [this](const ArchiveElement& from, const char* key, int k)
    {
        float value = 0.0f;
        if (engine != nullptr && from.getFloat(key, value)) engine->setParameter(1 + k, value);
    };
    for (int k = 0; k < kBlockFirst[0]; ++k)
        readParameter(element, archiveKey(k).getText(), k);

    for (auto& page : order)
        for (int p = 0; p < kPartCount; ++p)
            page[p] = p;
    for (StackZone& zone : zones)
        zone = StackZone();
    snapshotNumber = 0;

    ArchiveElement child;
    while (element.nextChild(child))
    {
        const char* tag = child.name.getText();
        if (std::strcmp(tag, "Behaviour") == 0)
        {
            const int b = child.getIntOr("Block", -1);
            if (b < 0 || b > 3) continue;
            for (int o = 0; o < kBlockSize; ++o)
            {
                const int k = kBlockFirst[b] + o;
                readParameter(child, archiveKey(b < kNamedBlocks ? kBlockFirst[0] + o : k).getText(), k);
            }
        }
        else if (std::strcmp(tag, "Snapshot") == 0)
            snapshotNumber = child.getIntOr("Num", 0);
        else if (std::strcmp(tag, "StackRamps") == 0)
            readStackRamps(child);
        else if (std::strcmp(tag, "LiveSeq0") == 0)
            readOrder(child, order[0]);
        else if (std::strcmp(tag, "LiveSeq1") == 0)
            readOrder(child, order[1]);
    }
    updateRouting();
    return true;
}
