/*
 * Keeps the connected clients in step with the engine and carries out their messages on it.
 * parameterChanged, on whatever thread, sets bits in each present session; idle, on the server's
 * thread, turns those bits into replies with values read from the host at that moment. Incoming
 * bytes go through dataReceived and the session's parser to handleMessage, which acts on the host.
 * A new client first gets the full state from connected. Apart from the atomic members, session
 * state belongs to the server's thread.
 */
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
    // sessions is declared after server and so would be destroyed before it, while the thread
    // could still call back into them; the thread is therefore joined first.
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
    for (Session& session : sessions)
    {
        if (!session.present.load(std::memory_order_relaxed)) continue;
        const int partBase = RemoteParamTable::kMasterParameterCount;
        if (flatId >= partBase)
        {
            const int perPart = table.paramsPerPart();
            const int part = (flatId - partBase) / perPart, local = (flatId - partBase) % perPart;
            if (part >= partCount()) return;
            if (local == kPartNameChangedId)
            {
                // One name change marks every part: with 4 parts the mask is (1 << 4) - 1 = 15.
                // The loop goes on because the other sessions need the mark too.
                session.partInfoDirty.fetch_or((1u << partCount()) - 1u);
                continue;
            }
            if (local == kPartListChangedId)
            {
                markAllListsFor(session, host.getParameter(kListAllPartsId) > 0.01f ? -1 : part);
                continue;
            }
        }
        else if (flatId == kMultiListChangedId)
        {
            session.listDirty.fetch_or(1u);
            continue;
        }
        // Index 130 sets bit 2 of word 2. The live switches are not in the table, so they end up
        // in the part info bits; other ids are ignored.
        const int index = table.tableIndex(flatId);
        if (index >= 0)
            session.paramDirty[index / 64].fetch_or(uint64_t{1} << (index % 64));
        else if (flatId >= kLiveSwitchId && flatId < kLiveSwitchId + partCount())
            session.partInfoDirty.fetch_or(1u << (flatId - kLiveSwitchId));
    }
}

void OrraLiveService::markAllListsFor(Session& session, int part)
{
    // Bit 0 belongs to the multi list and is left alone: with 4 parts, -1 gives 32 - 2 = 30, bits
    // 1 to 4, while part 2 alone gives 8, bit 3.
    session.listDirty.fetch_or(part < 0 ? ((2u << partCount()) - 2u) : (2u << part));
}

//==============================================================================
void OrraLiveService::connected(int client)
{
    Session& session = sessions[client];
    session.parser.reset();
    session.touched = false;
    // Everything goes out now; changes from here on are marked again.
    for (auto& word : session.paramDirty)
        word.store(0);
    session.partInfoDirty.store(0);
    session.listDirty.store(0);
    // Set before anything is read from the host: a change during the sends below then leaves a
    // mark for the next idle, where it would otherwise be lost.
    session.present.store(true);
    send(client, RemoteProtocol::greeting());
    for (int p = 0; p < partCount(); ++p)
        sendPartInfo(client, p);
    sendAllParams(client);
    sendList(client, -1);
    for (int p = 0; p < partCount(); ++p)
        sendList(client, p);
}

void OrraLiveService::disconnected(int client)
{
    Session& session = sessions[client];
    session.present.store(false);
    session.parser.reset();
    const bool wasTouched = session.touched;
    session.touched = false;
    // The parts are let go when the last client that held them goes.
    bool othersHold = false;
    for (const Session& other : sessions)
        othersHold = othersHold || (other.present.load() && other.touched);
    // Message 9 names no part, so touched covers them all and the touch parameter of every part
    // goes to 0 together.
    if (wasTouched && !othersHold)
        for (int p = 0; p < partCount(); ++p)
            host.reportParameterChange(table.partId(p, kTouchId), 0.0f);
}

void OrraLiveService::idle()
{
    for (int client = 0; client < TCPServer::kMaxClients; ++client)
        if (sessions[client].present.load()) sendPending(client);
}

void OrraLiveService::dataReceived(int client, const uint8_t* data, int count)
{
    // A negative count would become a huge size_t, hence the max. Messages completed before a
    // malformed one have already been handled.
    if (!sessions[client].parser.feed(data, static_cast<size_t>(std::max(count, 0)),
                                      [this, client](uint8_t type, const uint8_t* payload, int)
                                      { handleMessage(client, type, payload); }))
        logMessage("Remote control: malformed message, rest of the block dropped");
}

void OrraLiveService::handleMessage(int client, uint8_t type, const uint8_t* payload)
{
    switch (type)
    {
        case 1:
        {
            // Only the live switches of the parts (slots 1..parts) may be pressed from outside.
            const int slot = payload[0] & 0x7F;
            // Bit 7 must be set for a press: 0x83 is slot 3 and switches id 29, part 2, while 0x03
            // is ignored without a log entry.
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
            // clamp cannot order a NaN and would hand it on, so it is refused first.
            if (!std::isfinite(value))
            {
                logMessage("Remote control: non-finite value for index %d refused", index);
                break;
            }
            host.reportParameterChange(id, std::clamp(value, 0.0f, 1.0f));
            // Indexes 112 to 119 hold local id 2536 of parts 0 to 7, so index 114 means part 2.
            // Setting one also raises that part's touch parameter unless it is already up.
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
        case 9: sessions[client].touched = true; break;
        default: break;
    }
}

//==============================================================================
void OrraLiveService::send(int client, const RemoteProtocol::Reply& reply)
{
    server.send(client, reply.bytes, reply.length);
}

void OrraLiveService::sendPartInfo(int client, int part)
{
    const std::string name = host.getPatchName(part);
    send(client, RemoteProtocol::partInfo(part, host.getParameter(kLiveSwitchId + part) > 0.01f, name.c_str()));
}

void OrraLiveService::sendAllParams(int client)
{
    for (int i = 0; i < RemoteParamTable::kSize; ++i)
        send(client, RemoteProtocol::paramValue(i, host.getParameter(table.tableId(i))));
}

void OrraLiveService::sendList(int client, int part)
{
    std::vector<std::string> names;
    if (part < 0)
        host.collectMultiNames(names, RemoteProtocol::kMaxListEntries);
    else
        host.collectPartBrowserNames(part, names, RemoteProtocol::kMaxListEntries);
    // Caps the list even if the host returns more names than asked for; an empty list sends
    // nothing.
    const size_t count = std::min<size_t>(names.size(), RemoteProtocol::kMaxListEntries);
    for (size_t k = 0; k < count; ++k)
        send(client, part < 0 ? RemoteProtocol::multiEntry(k == 0, names[k].c_str())
                              : RemoteProtocol::partEntry(part, k == 0, names[k].c_str()));
}

void OrraLiveService::sendPending(int client)
{
    Session& session = sessions[client];
    for (int w = 0; w < kDirtyWords; ++w)
    {
        // Cleared before the values are read: a change that comes in between marks its bit again
        // and goes out next time. Several changes before one idle cost a single reply with the
        // latest value.
        uint64_t bits = session.paramDirty[w].exchange(0);
        while (bits != 0)
        {
            const int bit = __builtin_ctzll(bits);
            // Drops the lowest set bit: 1010 becomes 1000 after bit 1 is taken. In word 1, bit 5
            // is index 69.
            bits &= bits - 1;
            const int index = w * 64 + bit;
            send(client, RemoteProtocol::paramValue(index, host.getParameter(table.tableId(index))));
        }
    }
    const uint32_t info = session.partInfoDirty.exchange(0);
    for (int p = 0; p < partCount(); ++p)
        if (info & (1u << p)) sendPartInfo(client, p);
    const uint32_t lists = session.listDirty.exchange(0);
    if (lists & 1u) sendList(client, -1);
    for (int p = 0; p < partCount(); ++p)
        if (lists & (2u << p)) sendList(client, p);
}
