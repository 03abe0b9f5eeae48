#pragma once
#include "common/VeApi.h"
#include "network/Packet.h"
#include "qeframework/qefilesystem/file/FileHandle.h"
#include "statesync/WorldState.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

class UDPPacketManager;
class TCPPacketManager;
struct UDPPacketHeader;

// Hosts one session: admits up to 31 clients that join with the access code, keeps the
// session's world state by applying their state messages (each sender acts only for its
// own slot), drops clients silent for more than 10 s and, every 20 ms tick, sends every
// client the world state as a delta against the newest snapshot it acknowledged, relays
// every slot's voice and sends the supplemental image over the slots' streams. All
// session work runs on the server's own thread; the host's thread only starts, stops and
// reads copies.
class VE_API MultiplayerServer
{
public:
    struct ClientInfo
    {
        int ip = 0; // first octet most significant
        int port = 0;
        int loss = 0;
        std::string name;
    };

    MultiplayerServer();
    ~MultiplayerServer();
    MultiplayerServer(const MultiplayerServer&) = delete;
    MultiplayerServer& operator=(const MultiplayerServer&) = delete;

    // Opens the datagram port (setting "multiplayerUDPPort") and the 32 slot streams,
    // resets the world state and starts the server thread. Nothing while one runs.
    void Run(const std::string& serverName);
    // As above, named after the user running the process.
    void Run();
    // Ends the server thread, then releases the sockets. Clients, slots and the world
    // state stay until the next Run.
    void Stop();
    bool IsRunning() const { return !m_stopped; }
    std::string GetServerName() const;
    std::string GetAccessCode() const;
    // The code joining clients must send; empty admits anyone.
    void SetAccessCode(const std::string& code);
    // Status reports to the room directory: the user count every 10 s of ticks.
    void SetUpdateSecretary(bool update) { m_updateSecretary = update; }
    bool GetUpdateSecretary() const { return m_updateSecretary; }
    // A copy of the client table, in client-key order.
    std::vector<ClientInfo> GetClientInfo() const;
    uint32_t GetClientSlots() const;
    // A copy of the session's world state (fields, sections, image).
    void CopyWorldState(StateSync::WorldState& destination) const;
    // The datagram port bound (0 while stopped).
    uint16_t GetUDPPort() const;

    // One tick with time step dt seconds on the calling thread, for a server that is not
    // running (benchmarks and tests drive it with ReceiveDatagram and take SentDatagrams).
    void Tick(double dt);
    void ReceiveDatagram(const Network::Packet& packet);
    std::vector<Network::Packet> TakeSentDatagrams();
    // The world state of a server that is not running.
    StateSync::WorldState& GetWorldStateForTest() { return m_worldState; }

private:
    struct ClientRecord
    {
        std::string name;
        uint64_t lastHeard = 0;
        uint32_t localSequence = 0;
        uint32_t remoteSequence = 0;
        std::deque<uint32_t> receivedSequences;
        uint32_t ackedSnapshot = 0;
        uint32_t loss = 0;
        uint8_t slot = 0;
    };
    struct PendingAck
    {
        uint64_t key = 0;
        uint32_t sequence = 0;
        uint32_t snapshot = 0;
    };
    struct Snapshot
    {
        uint32_t id = 0;
        std::vector<uint8_t> fields;
        std::vector<uint8_t> sections;
    };
    struct FragmentGroup
    {
        uint32_t sequence = 0;
        uint16_t size = 0;
        double arrival = 0.0;
        size_t bytes = 0;
        std::map<uint16_t, std::vector<uint8_t>> parts;
    };
    struct Delta
    {
        uint32_t base = 0;
        std::vector<uint8_t> fields;
        std::vector<uint8_t> sections;
        std::vector<uint8_t> message; // base, lengths and parts, built once
        size_t secondLength = 0;      // where the second length stands in message
    };

    void ThreadMain();
    void TickLocked(double dt);
    void ProcessDatagram(const Network::Packet& packet);
    ClientRecord* Admit(uint64_t key, const Network::Packet& packet, const UDPPacketHeader& header);
    void ProcessUpdates(uint64_t key, ClientRecord& client, const UDPPacketHeader& header,
                        const uint8_t* data, size_t size);
    // share: a stream frame's bytes, moved into the file the messages are read from so that
    // a picture among them keeps them instead of a copy (bytes is left empty).
    void ApplyClientMessages(uint8_t slot, std::vector<uint8_t>& frame, size_t start,
                             size_t maxMessages, bool share = false);
    void ProcessStreamChunk(int slot, const Network::Packet& chunk);
    // Takes what every slot's stream has received so far.
    void ProcessStreamsLocked();
    bool StreamBytesWaiting() const;
    // Closes the one connection of the slot's stream that sent an impossible frame.
    void CloseStream(int slot, uint32_t address, uint16_t port);
    // Forgets what the slot's connections had half sent.
    void DropStreamFrames(int slot);
    void RemoveClient(uint64_t key);
    void Spin(double dt);
    void Distribute();
    void SendWorldState(uint64_t key, ClientRecord& client, Delta& delta);
    void PrepareVoice();
    void SendVoice(uint64_t key, ClientRecord& client);
    // Sends body split over datagrams of one header, each continuation (and the first too,
    // with prefixOnFirst) beginning with the 8 prefix bytes.
    void SendSplit(UDPPacketHeader header, const uint8_t* prefix, bool prefixOnFirst,
                   const std::vector<uint8_t>& body, size_t keepWhole, uint64_t key);
    void DistributeImage(uint32_t slotsAtStart);
    void ResetSession();
    void KeepSnapshot();
    void Send(const uint8_t* bytes, size_t length, uint32_t address, uint16_t port);
    UDPPacketHeader HeaderFor(ClientRecord& client, uint8_t type, bool advance);
    uint8_t NarrationOwner() const;

    std::shared_ptr<UDPPacketManager> m_udpManager;
    std::array<std::shared_ptr<TCPPacketManager>, 32> m_tcpManagers;
    double m_statusTimer = 0.0;
    std::string m_serverName;
    std::string m_accessCode;
    std::map<uint64_t, ClientRecord> m_clients;
    uint32_t m_clientSlots = 0;
    std::deque<Snapshot> m_snapshots;
    StateSync::WorldState m_worldState;
    uint32_t m_snapshotCounter = 0;
    std::vector<uint8_t> m_packetBuffer;
    std::deque<PendingAck> m_pendingAcks;
    int64_t m_tickMilliseconds = 20;
    std::atomic<bool> m_stopped{true};
    std::shared_ptr<std::thread> m_thread;
    std::map<uint64_t, std::map<int32_t, FragmentGroup>> m_fragments;
    // The frame each connection of a slot's stream is sending, by slot and the connection's
    // address and port: what one sends never runs into another's frame. Only connections
    // with a frame under way have one, at most k_framesPerSlot a slot.
    struct PendingFrame
    {
        std::vector<uint8_t> bytes;
        uint64_t fed = 0; // m_streamChunks when bytes last came
    };
    static constexpr size_t k_framesPerSlot = 4;
    std::map<std::tuple<int, uint32_t, uint16_t>, PendingFrame> m_tcpFrames;
    uint64_t m_streamChunks = 0;
    mutable std::mutex m_mutex;
    std::mutex m_wakeMutex;
    std::condition_variable m_wake;
    std::string m_lastImageName;
    std::atomic<bool> m_updateSecretary{false};
    std::vector<uint8_t> m_sections;           // the current sections, serialised once per tick
    std::vector<std::vector<uint8_t>> m_voice; // this tick's voice messages
    std::vector<size_t> m_pieces;
    std::vector<Network::Packet> m_sentForTest;
    bool m_captureSends = false;
};
