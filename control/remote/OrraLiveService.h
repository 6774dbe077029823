#pragma once

#include "control/remote/RemoteControlHost.h"
#include "control/remote/RemoteParamTable.h"
#include "control/remote/RemoteProtocol.h"
#include "control/remote/TCPServer.h"

#include <atomic>
#include <cstdint>

/**
    The remote-control service: lets its clients (up to TCPServer::kMaxClients,
    served side by side) switch live parts, set the 406 table parameters, step
    the multi and part browsers, and mirrors changes of those parameters and
    lists back to each of them.

    Changes reported through parameterChanged (from any thread, the audio
    thread included) only mark what is stale in fixed sets of flags, one set per
    client; the server's thread reads the current values and sends them, so no
    sender ever waits on a client.
*/
class OrraLiveService : public TCPServerCallback
{
public:
    /** Master id of the live switch of part 0; part p's is kLiveSwitchId + p. */
    static constexpr int kLiveSwitchId = 27;
    /** Part-local id set while the client holds a part ("touched"). */
    static constexpr int kTouchId = 2546;
    /** Master id whose change resends the multi browser's list. */
    static constexpr int kMultiListChangedId = 120;
    /** Part-local id whose change resends the part's browser list (every part's while master 302 is on). */
    static constexpr int kPartListChangedId = 2691;

    /** registrar: announces the service; null for none. */
    OrraLiveService(RemoteControlHost& host, std::unique_ptr<DnsSdRegistrar> registrar);
    /** Stops the server and joins its thread (a subclass overriding the callbacks stops it first). */
    ~OrraLiveService() override;

    /** Starts listening; false when the address cannot be bound. */
    bool start(const TCPServerSettings& settings);
    /** Disconnects the client and stops listening. */
    void stop();
    bool isRunning() const { return server.isRunning(); }
    int getPort() const { return server.getPort(); }

    /** A parameter (flat id) changed. Any thread; never blocks, locks or allocates. */
    void parameterChanged(int flatId, float value);

    void dataReceived(int client, const uint8_t* data, int count) override;
    void connected(int client) override;
    void disconnected(int client) override;
    void idle() override;

private:
    static constexpr int kDirtyWords = (RemoteParamTable::kSize + 63) / 64;

    /** What the service keeps of one client: its message parser, whether it holds a part, what is stale. */
    struct Session
    {
        RemoteMessageParser parser;
        bool touched = false;
        std::atomic<bool> present{false};
        std::atomic<uint64_t> paramDirty[kDirtyWords] = {};
        std::atomic<uint32_t> partInfoDirty{0};
        /** Bit 0 the multi list, bit p + 1 part p's list. */
        std::atomic<uint32_t> listDirty{0};
    };

    void handleMessage(int client, uint8_t type, const uint8_t* payload);
    void send(int client, const RemoteProtocol::Reply& reply);
    void sendPartInfo(int client, int part);
    void sendAllParams(int client);
    void sendList(int client, int part);
    void sendPending(int client);
    void markAllListsFor(Session& session, int part);
    int partCount() const { return parts; }

    RemoteControlHost& host;
    const int parts;
    const RemoteParamTable table;
    TCPServer server;
    Session sessions[TCPServer::kMaxClients];
};
