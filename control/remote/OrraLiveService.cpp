#include "control/remote/OrraLiveService.h"

#include "foundation/DiagnosticsLog.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace
{
constexpr int kListAllPartsId = 302;
constexpr int kPartNameChangedId = 1;
constexpr int kMaxParts = 8;
} // namespace

OrraLiveService::OrraLiveService(RemoteControlHost& h, std::unique_ptr<DnsSdRegistrar> registrar)
    : host(h), parts(std::clamp(h.getPartCount(), 0, kMaxParts)), table(h.getParamsPerPart()),
      server(*this, std::move(registrar))
{
}

OrraLiveService::~OrraLiveService()
{
    server.stop();
}

bool OrraLiveService::start(const TCPServerSettings& settings)
{
    return server.start(settings);
}

void OrraLiveService::stop()
{
    server.stop();
}

//==============================================================================
void OrraLiveService::parameterChanged(int flatId, float)
{
    if (!clientPresent.load(std::memory_order_relaxed)) return;
    const int partBase = RemoteParamTable::kMasterParameterCount;
    if (flatId >= partBase)
    {
        const int perPart = table.paramsPerPart();
        const int part = (flatId - partBase) / perPart, local = (flatId - partBase) % perPart;
        if (part >= partCount()) return;
        if (local == kPartNameChangedId)
        {
            partInfoDirty.fetch_or((1u << partCount()) - 1u);
            return;
        }
        if (local == kPartListChangedId)
        {
            markAllListsFor(host.getParameter(kListAllPartsId) > 0.01f ? -1 : part);
            return;
        }
    }
    else if (flatId == kMultiListChangedId)
    {
        listDirty.fetch_or(1u);
        return;
    }
    const int index = table.tableIndex(flatId);
    if (index >= 0)
        paramDirty[index / 64].fetch_or(uint64_t{1} << (index % 64));
    else if (flatId >= kLiveSwitchId && flatId < kLiveSwitchId + partCount())
        partInfoDirty.fetch_or(1u << (flatId - kLiveSwitchId));
}

void OrraLiveService::markAllListsFor(int part)
{
    listDirty.fetch_or(part < 0 ? ((2u << partCount()) - 2u) : (2u << part));
}

//==============================================================================
void OrraLiveService::connected()
{
    parser.reset();
    touched = false;
    // Everything goes out now; changes from here on are marked again.
    for (auto& word : paramDirty)
        word.store(0);
    partInfoDirty.store(0);
    listDirty.store(0);
    clientPresent.store(true);
    send(RemoteProtocol::greeting());
    for (int p = 0; p < partCount(); ++p)
        sendPartInfo(p);
    sendAllParams();
    sendList(-1);
    for (int p = 0; p < partCount(); ++p)
        sendList(p);
}

void OrraLiveService::disconnected()
{
    clientPresent.store(false);
    parser.reset();
    if (touched)
        for (int p = 0; p < partCount(); ++p)
            host.reportParameterChange(table.partId(p, kTouchId), 0.0f);
    touched = false;
}

void OrraLiveService::idle()
{
    sendPending();
}

void OrraLiveService::dataReceived(const uint8_t* data, int count)
{
    if (!parser.feed(data, static_cast<size_t>(std::max(count, 0)),
                     [this](uint8_t type, const uint8_t* payload, int) { handleMessage(type, payload); }))
        logMessage("Remote control: malformed message, rest of the block dropped");
}

void OrraLiveService::handleMessage(uint8_t type, const uint8_t* payload)
{
    switch (type)
    {
        case 1:
        {
            // Only the live switches of the parts (slots 1..parts) may be pressed from outside.
            const int slot = payload[0] & 0x7F;
            if ((payload[0] & 0x80) == 0) break;
            if (slot >= 1 && slot <= partCount())
                host.applyControlChange(kLiveSwitchId - 1 + slot, 1.0f);
            else
                logMessage("Remote control: live switch %d refused", slot);
            break;
        }
        case 2:
        {
            const int index = RemoteProtocol::readInt32(payload);
            const float value = RemoteProtocol::readFloat32(payload + 4);
            const int id = table.tableId(index);
            if (id < 0) break;
            if (!std::isfinite(value))
            {
                logMessage("Remote control: non-finite value for index %d refused", index);
                break;
            }
            host.reportParameterChange(id, std::clamp(value, 0.0f, 1.0f));
            const int part = index - 112;
            if (part >= 0 && part < partCount() && host.getParameter(table.partId(part, kTouchId)) <= 0.01f)
                host.reportParameterChange(table.partId(part, kTouchId), 1.0f);
            break;
        }
        case 3: host.stepMultiBrowser(-1); break;
        case 4: host.stepMultiBrowser(-2); break;
        case 5: host.stepMultiBrowser(payload[0]); break;
        case 6:
        case 7:
            if (payload[0] < partCount()) host.stepPartBrowser(payload[0], type == 6 ? -1 : -2);
            break;
        case 8:
            if (payload[0] < partCount()) host.stepPartBrowser(payload[0], payload[1]);
            break;
        case 9: touched = true; break;
        default: break;
    }
}

//==============================================================================
void OrraLiveService::send(const RemoteProtocol::Reply& reply)
{
    server.send(reply.bytes, reply.length);
}

void OrraLiveService::sendPartInfo(int part)
{
    const std::string name = host.getPatchName(part);
    send(RemoteProtocol::partInfo(part, host.getParameter(kLiveSwitchId + part) > 0.01f, name.c_str()));
}

void OrraLiveService::sendAllParams()
{
    for (int i = 0; i < RemoteParamTable::kSize; ++i)
        send(RemoteProtocol::paramValue(i, host.getParameter(table.tableId(i))));
}

void OrraLiveService::sendList(int part)
{
    std::vector<std::string> names;
    if (part < 0)
        host.collectMultiNames(names, RemoteProtocol::kMaxListEntries);
    else
        host.collectPartBrowserNames(part, names, RemoteProtocol::kMaxListEntries);
    const size_t count = std::min<size_t>(names.size(), RemoteProtocol::kMaxListEntries);
    for (size_t k = 0; k < count; ++k)
        send(part < 0 ? RemoteProtocol::multiEntry(k == 0, names[k].c_str())
                      : RemoteProtocol::partEntry(part, k == 0, names[k].c_str()));
}

void OrraLiveService::sendPending()
{
    for (int w = 0; w < kDirtyWords; ++w)
    {
        uint64_t bits = paramDirty[w].exchange(0);
        while (bits != 0)
        {
            const int bit = __builtin_ctzll(bits);
            bits &= bits - 1;
            const int index = w * 64 + bit;
            send(RemoteProtocol::paramValue(index, host.getParameter(table.tableId(index))));
        }
    }
    const uint32_t info = partInfoDirty.exchange(0);
    for (int p = 0; p < partCount(); ++p)
        if (info & (1u << p)) sendPartInfo(p);
    const uint32_t lists = listDirty.exchange(0);
    if (lists & 1u) sendList(-1);
    for (int p = 0; p < partCount(); ++p)
        if (lists & (2u << p)) sendList(p);
}
