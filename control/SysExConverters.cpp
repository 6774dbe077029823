/*
 * Turns panel messages of hardware synthesizers into NRPN controller events. createMidiDevice
 * picks a converter from a name table; its convert recognises messages mainly by length and a few
 * fixed bytes, works out an id and a value, and hands them to buildNrpnEvents, which appends to
 * the caller's list. Unrecognised messages add nothing. Converters do not clear the list, so the
 * caller does that between messages. Some converters remember earlier messages, so one object has
 * to see a device's messages in order of arrival.
 */
#include "control/SysExConverters.h"

#include "foundation/DiagnosticsLog.h"

#include <strings.h>

void SysExEventList::add(int status, int data1, int data2)
{
    // A full list steps back one place: at 200 the count becomes 199, the last event is replaced
    // and the count is 200 again.
    if (count >= kCapacity) count = kCapacity - 1;
    events[count++] = {status, data1, data2};
}

void buildNrpnEvents(int id, int value, int channel, SysExEventList& out, bool with38)
{
    if (id == 98 || id == 99)
    {
        logMessage("buildNRPNmessagesFromSysEx forcing ID MSB from 98,99");
        id += 12000;
    }
    // Only the low four bits of the channel count, so 16 wraps to 0.
    const int status = 0xB0 | (channel & 0x0F);
    // The number (99, 98) goes out before the data (6, 38), since a receiver applies data to the
    // number selected last. Id 1000 with value 200 gives 7, 104, 1 and 72. Without 38 the low
    // seven bits of the value are lost, so such callers pass their data byte times 128.
    const int values[4][2] = {{99, id / 128}, {98, id % 128}, {6, value / 128}, {38, value % 128}};
    for (int i = 0; i < (with38 ? 4 : 3); ++i)
    {
        out.add(status, values[i][0], values[i][1] & 0x7F);
        logMessage("    SysEx: NRPN %d/%d v1=%d v2=%d eventNum=%d", id, value, values[i][0], values[i][1] & 0x7F,
                   out.count - 1);
    }
}

namespace
{
class VirusTi : public MidiDevice
{
    void convert(int n, const unsigned char* b, int channel, SysExEventList& out) override
    {
        // The length is tested first, so the bytes read after it are sure to exist. The value is a
        // single byte, which for 7-bit data lands in controller 38 and leaves 6 at zero.
        if (n == 11 && b[1] == 0x00 && b[2] == 0x20 && b[3] == 0x33) buildNrpnEvents(b[6] * 128 + b[8], b[9], channel, out, true);
    }
};

class Jd800 : public MidiDevice
{
    bool deviceFlag() const override { return false; }
    void convert(int n, const unsigned char* b, int channel, SysExEventList& out) override
    {
        logMessage("JD800 conversion: numBytes=%d", n);
        if ((n != 11 && n != 12) || b[1] != 0x41) return;
        // Two addresses, ids 111 and 183, carry their value one byte later than the others.
        const bool wide = (b[6] == 0 && b[7] == 0x6F) || (b[6] == 1 && b[7] == 0x37);
        buildNrpnEvents(b[6] * 128 + b[7], wide ? b[9] * 128 + b[10] : b[8] * 128 + b[9], channel, out, true);
    }
};

class Juno106 : public MidiDevice
{
public:
    bool deviceFlag() const override { return false; }
    // The channel comes from byte 3 of the message, not from the caller. A 7-byte message holds
    // one control; a 24-byte one holds controls 0 to 17 in bytes 5 to 22.
    void convert(int n, const unsigned char* b, int, SysExEventList& out) override
    {
        logMessage("Juno106 conversion: numBytes=%d", n);
        if (n == 7 && b[1] == 0x41)
            control(b[4], b[5], b[3], out, true);
        else if (n == 24 && b[1] == 0x41 && b[2] == 0x30)
        {
            logMessage("Juno106 patch msg ");
            for (int c = 0; c < 18; ++c) control(c, b[5 + c], b[3], out, false);
        }
    }

private:
    void control(int c, int v, int channel, SysExEventList& out, bool single)
    {
        logMessage("Juno106  single Control: %02x / %02x", c, v);
        if (c == 16)
        {
            // One byte packs several switches, so each gets its own id from 1000 up. The low three
            // bits share id 1004 and are spread out to 1, 4 and 16: v = 10 gives 8 for id 1000 and
            // 4 for id 1004.
            const int values[5] = {v & 8, v & 16, v & 32, v & 64, (v & 1) | ((v & 2) << 1) | ((v & 4) << 2)};
            switches(switch1, values, 5, 1000, channel, out, single);
        }
        else if (c == 17)
        {
            // Bits 8 and 16 share id 2003 and become 8 and 32, so v = 24 gives 40.
            const int values[4] = {v & 1, v & 2, v & 4, (v & 8) | ((v & 16) << 1)};
            switches(switch2, values, 4, 2000, channel, out, single);
        }
        else
            buildNrpnEvents(c, v, channel, out, true);
    }
    /** Sends the switch values that changed; the first single message after creation only remembers. */
    void switches(int* last, const int* values, int count, int firstId, int channel, SysExEventList& out, bool single)
    {
        for (int i = 0; i < count; ++i)
        {
            // Masked values are never negative, so -1 can only mean that nothing was received yet.
            // If the first single message has v = 8, it is stored silently; a following v = 0 then
            // sends just id 1000 with 0. A patch message sends its values even the first time.
            const bool first = last[i] == -1;
            if (values[i] == last[i]) continue;
            logMessage(firstId == 1000 ? "Juno Switch 1 val change  %d %d  " : "Juno Switch 2 val change  %d %d  ",
                       firstId + i, values[i]);
            last[i] = values[i];
            if (!(first && single)) buildNrpnEvents(firstId + i, values[i], channel, out, true);
        }
    }
    int switch1[5] = {-1, -1, -1, -1, -1};
    int switch2[4] = {-1, -1, -1, -1};
};

class Pg1000 : public MidiDevice
{
    bool deviceFlag() const override { return false; }
    void convert(int n, const unsigned char* b, int, SysExEventList& out) override
    {
        if (n != 11 || b[1] != 0x41) return;
        int id = b[6] * 128 + b[7];
        int value = b[8] * 128 + b[9];
        // These addresses split their range at 8192 into two ids. For id 16, value 8191 goes out
        // as id 559 with 8191, while 8200 goes out as id 16 with 8.
        const bool bipolar = (b[6] == 0 && (b[7] == 16 || b[7] == 37 || b[7] == 80 || b[7] == 101))
                             || (b[6] == 1 && (b[7] == 80 || b[7] == 101)) || (b[6] == 2 && (b[7] == 16 || b[7] == 37));
        if (bipolar)
        {
            if (value < 8192)
                id += 543;
            else
                value -= 8192;
        }
        buildNrpnEvents(id, value, b[2], out, true);
    }
};

class Sh201 : public MidiDevice
{
    bool deviceFlag() const override { return false; }
    void convert(int n, const unsigned char* b, int channel, SysExEventList& out) override
    {
        if (n != 14 || b[1] != 0x41) return;
        // A message with 8 here sends nothing and arms holding. If the next 14-byte message has 7,
        // it is dropped too; any other is converted. Either way holding ends, so 8, 7, 7 sends
        // only the last one.
        if (b[10] == 8)
        {
            holding = true;
            return;
        }
        const bool consumed = holding && b[10] == 7;
        holding = false;
        if (!consumed) buildNrpnEvents(b[9] * 128 + b[10], b[11] * 128 + b[12], channel, out, true);
    }
    bool holding = false;
};

class GaiaSh01 : public MidiDevice
{
    void convert(int n, const unsigned char* b, int channel, SysExEventList& out) override
    {
        logMessage("SH-01 conversion: numBytes=%d", n);
        if (n == 14 && b[1] == 0x41)
        {
            if (b[9] == 0 && (b[10] == 26 || b[10] == 28 || b[10] == 30))
            {
                logMessage("SH01 skipping toneSel message");
                return;
            }
            buildNrpnEvents(b[9] * 128 + b[10], b[11] * 128 + b[12], channel, out, true);
        }
        else if (n == 17)
            buildNrpnEvents(b[9] * 128 + b[10], b[13] * 128 + b[14], channel, out, true);
        else if (n == 18)
            buildNrpnEvents(b[8] * 128 + b[9], 0, channel, out, true);
        else if (n == 30)
            buildNrpnEvents(b[9] * 128 + b[11], 0, channel, out, true);
        else if (n == 34)
            buildNrpnEvents(b[11] + 987, 0, channel, out, true);
    }
};

class Jp8080 : public MidiDevice
{
    void convert(int n, const unsigned char* b, int channel, SysExEventList& out) override
    {
        if (n < 2 || b[1] != 0x41) return;
        if (n == 13)
        {
            // The second pair is dropped only directly after a 0x40 0x48 message, so skip has to
            // be worked out before afterSwitch is updated for the next one.
            const bool skip = (b[8] == 0x41 && b[9] == 0x71) || (b[8] == 0x40 && b[9] == 0x47 && afterSwitch);
            afterSwitch = b[8] == 0x40 && b[9] == 0x48;
            if (!skip) buildNrpnEvents(b[8] * 128 + b[9], b[10] * 128 + b[11], channel, out, true);
        }
        else if (n == 14)
            buildNrpnEvents(b[9], b[11] * 128 + b[12], channel, out, true);
    }
    bool afterSwitch = false;
};

class JdXi : public MidiDevice
{
    void convert(int n, const unsigned char* b, int channel, SysExEventList& out) override
    {
        logMessage("JD-Xi conversion: numBytes=%d", n);
        if (n < 2 || b[1] != 0x41) return;
        if (n == 15)
            buildNrpnEvents(b[10] * 128 + b[11], b[12] * 128, channel, out, false);
        else if (n >= 35 && n <= 75)
            buildNrpnEvents(b[10] + 456, ((n + b[12]) % 128) * 128, channel, out, false);
    }
};

class JdXa : public MidiDevice
{
    void convert(int n, const unsigned char* b, int channel, SysExEventList& out) override
    {
        logMessage("JD-XA conversion: numBytes=%d", n);
        if (n != 15 || b[1] != 0x41 || (b[10] == 0x20 && b[11] == 1)) return;
        int id = b[10] * 128 + b[11];
        // Ids 10 to 33 and 46 are moved up, so 10 is sent as 5427.
        if (id == 46 || (id >= 10 && id <= 33)) id += 5417;
        logMessage(" to %d", id);
        buildNrpnEvents(id, b[12] * 128, channel, out, false);
    }
};

class Radias : public MidiDevice
{
    void convert(int n, const unsigned char* b, int channel, SysExEventList& out) override
    {
        logMessage("Radias conversion: numBytes=%d", n);
        if (n == 12 && b[1] == 0x42) buildNrpnEvents(b[7] + 5678, b[9], channel, out, true);
    }
};

class Mks80 : public MidiDevice
{
    void convert(int n, const unsigned char* b, int, SysExEventList& out) override
    {
        logMessage("MKS-80 conversion: numBytes=%d", n);
        if (n == 10 && b[1] == 0x41) buildNrpnEvents(b[5] * 128 + b[7], b[8], b[3], out, true);
    }
};

class JupiterX : public MidiDevice
{
    void convert(int n, const unsigned char* b, int channel, SysExEventList& out) override
    {
        logMessage("Jupiter-X conversion: numBytes=%d", n);
        // The id is read only from 15 bytes up, because shorter messages may end before byte 11.
        const int id = n >= 15 ? b[10] * 128 + b[11] : 0;
        if (n == 15 && b[1] == 0x41)
        {
            logMessage(" to %d", id);
            buildNrpnEvents(id, b[12] * 128, channel, out, true);
        }
        else if (n == 16)
            buildNrpnEvents(id, b[12] * 16 + b[13], channel, out, true);
        else if (n == 18)
        {
            // The value is built from four-bit digits in bytes 13 to 15, but for id 57 in bytes 12
            // to 14. Bytes 0, 4, 0, 1 give 1025 normally and 64 for id 57.
            int value = (b[13] * 16 + b[14]) * 16 + b[15];
            if (id == 57)
            {
                logMessage(" OscMod ");
                value = b[12] * 256 + b[13] * 16 + b[14];
            }
            logMessage(" to ID=%d val=%d", id, value);
            buildNrpnEvents(id, value, channel, out, true);
        }
    }
};

template <typename T> std::unique_ptr<MidiDevice> make() { return std::make_unique<T>(); }

struct Model
{
    const char* name;
    std::unique_ptr<MidiDevice> (*make)();
};
const Model kModels[] = {{"Virus TI Synth", make<VirusTi>}, {"JD-800", make<Jd800>},   {"Juno 106", make<Juno106>},
                         {"PG-1000", make<Pg1000>},         {"SH-201", make<Sh201>},   {"SH-01", make<GaiaSh01>},
                         {"JP-8080", make<Jp8080>},         {"JD-Xi", make<JdXi>},     {"JD-XA", make<JdXa>},
                         {"Radias", make<Radias>},          {"MKS-80", make<Mks80>},   {"Jupiter-X", make<JupiterX>}};
} // namespace

std::unique_ptr<MidiDevice> createMidiDevice(const char* manufacturerCode, const char* deviceName)
{
    // A null name becomes an empty one, as strcasecmp must not get null.
    const char* wanted = deviceName != nullptr ? deviceName : "";
    int index = 0;
    for (const Model& model : kModels)
    {
        logMessage("    MD:constr test=%s", model.name);
        if (strcasecmp(model.name, wanted) != 0)
        {
            logMessage("           MD:constr failed match %d", index++);
            continue;
        }
        logMessage("           MD:constr  found match %d", index);
        std::unique_ptr<MidiDevice> device = model.make();
        // The name keeps the table's spelling whatever letter case was asked for. The manufacturer
        // code is only stored and plays no part in the choice.
        device->name = model.name;
        device->manufacturerCode = manufacturerCode != nullptr ? manufacturerCode : "";
        logMessage("               MD:constr DONE: success");
        return device;
    }
    logMessage("             MD:constr failed  ALL");
    return nullptr;
}
