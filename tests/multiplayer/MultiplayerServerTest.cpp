// The server driven tick by tick without sockets: discovery, admission by code, slots,
// loss, the checks that keep a client to its own slot, split messages and the world
// state it sends (full copies, then deltas against what a client acknowledged).
#include "MultiplayerTestSupport.h"

#include "multiplayer/MultiplayerClient.h"
#include "multiplayer/MultiplayerServer.h"
#include "qeframework/qefilesystem/file/MemoryFile.h"
#include "statesync/IStateProcessor.h"
#include "statesync/StateProcessorRegister.h"
#include "statesync/WorldStateDecode.h"
#include "statesync/WorldStateFields.h"

#include <chrono>
#include <gtest/gtest.h>
#include <map>
#include <thread>

namespace
{
using namespace MultiplayerTest;
using B = StateSync::WorldStateBlock;
constexpr uint32_t k_alice = 0x0A000002u;
constexpr uint32_t k_bob = 0x0A000003u;
constexpr uint16_t k_port = 40000;

class ServerTicks : public ::testing::Test
{
protected:
    // The datagrams sent to one endpoint since the last call.
    std::vector<Bytes> SentTo(uint32_t address, uint16_t port = k_port)
    {
        std::vector<Bytes> sent;
        for (const Network::Packet& packet : server.TakeSentDatagrams())
            if (packet.GetAddress() == address && packet.GetPort() == port)
                sent.push_back(BytesOf(packet));
        return sent;
    }
    void Send(const Bytes& bytes, uint32_t address, uint16_t port = k_port)
    {
        server.ReceiveDatagram(From(bytes, address, port));
    }
    // One 'h' datagram of whole messages.
    void Update(const Bytes& messages, uint32_t address, uint32_t sequence = 1, uint32_t ack = 0)
    {
        Header h;
        h.type = StateUpdate;
        h.sequence = sequence;
        h.ack = ack;
        Send(MakeDatagram(h, messages), address);
    }
    // The 'g' datagrams of the last tick for one client, in order.
    std::vector<Bytes> WorldStateTo(uint32_t address)
    {
        std::vector<Bytes> g;
        for (Bytes& bytes : SentTo(address))
            if (ReadHeader(bytes).type == WorldStateDelta)
                g.push_back(std::move(bytes));
        return g;
    }

    MultiplayerServer server;
};

TEST_F(ServerTicks, DiscoveryTellsWhetherACodeIsNeededNeverTheCode)
{
    for (const std::string code : {"", "k7x2p9"})
    {
        server.SetAccessCode(code);
        Header e;
        e.type = DiscoveryRequest;
        Send(MakeDatagram(e), k_alice, 5000);
        const std::vector<Bytes> replies = SentTo(k_alice, 5000);
        ASSERT_EQ(replies.size(), 1u);
        EXPECT_EQ(ReadHeader(replies[0]).type, ServerInfoReply);
        ByteReader reader(replies[0].data(), replies[0].size(), 34);
        std::string name, mark, hash;
        ASSERT_TRUE(reader.GetString(name, 256) && reader.GetString(mark, 256) &&
                    reader.GetString(hash, 256));
        EXPECT_EQ(mark, code.empty() ? "" : "*");
        EXPECT_EQ(hash, StateProcessorRegister::GetProcessorHash());
        EXPECT_EQ(server.GetClientSlots(), 0u) << "a discovering peer takes no slot";
    }
}

TEST_F(ServerTicks, OnlyAJoinWithTheCodeTakesASlot)
{
    server.SetAccessCode("k7x2p9");
    Update({}, k_alice);           // no join: nothing
    Send(Join("wrong1"), k_alice); // wrong code: nothing
    Send(Join(""), k_alice);       // no code: nothing
    EXPECT_EQ(server.GetClientSlots(), 0u);
    EXPECT_TRUE(SentTo(k_alice).empty());

    Send(Join("k7x2p9", 7), k_alice);
    Send(Join("k7x2p9", 3), k_bob);
    EXPECT_EQ(server.GetClientSlots(), 0b110u);
    const std::vector<Bytes> replies = SentTo(k_alice);
    ASSERT_EQ(replies.size(), 1u);
    const Header reply = ReadHeader(replies[0]);
    EXPECT_EQ(reply.type, KeepAlive);
    EXPECT_EQ(reply.ack, 7u);
    EXPECT_EQ(reply.clientSlots, 0b10u);
    const auto clients = server.GetClientInfo();
    ASSERT_EQ(clients.size(), 2u);
    EXPECT_EQ(uint32_t(clients[0].ip), k_alice);
    EXPECT_EQ(clients[0].port, k_port);
}

TEST_F(ServerTicks, AThirtySecondClientIsRefusedAndLossCountsTheMissingBits)
{
    for (uint32_t i = 0; i < 31; ++i)
        Send(Join(""), k_alice + i);
    EXPECT_EQ(server.GetClientSlots(), 0xFFFFFFFEu);
    server.TakeSentDatagrams();
    Send(Join(""), k_alice + 31);
    EXPECT_TRUE(SentTo(k_alice + 31).empty());
    EXPECT_EQ(server.GetClientInfo().size(), 31u);

    Header d;
    d.type = KeepAlive;
    d.ack = 40;
    d.ackBitfield = 0x0000FFFFu;
    Send(MakeDatagram(d), k_alice);
    EXPECT_EQ(server.GetClientInfo()[0].loss, 50);
}

TEST_F(ServerTicks, AClientActsOnlyForItsOwnSlot)
{
    Send(Join(""), k_alice); // slot 1
    Send(Join(""), k_bob);   // slot 2
    glm::mat4 head(1.0f);
    head[3] = glm::vec4(1, 2, 3, 1);
    Bytes messages;
    Put(messages, int32_t(IStateProcessor::HeadTransform));
    Put(messages, int32_t(2)); // claims Bob's slot
    Put(messages, head);
    Put(messages, int32_t(IStateProcessor::AreMenusOpen));
    Put(messages, uint32_t(0xFFFFFFFFu)); // every user's bit
    Update(messages, k_alice);
    const StateSync::WorldState& world = server.GetWorldStateForTest();
    EXPECT_EQ(world.Get<glm::mat4>(B::HeadTransform + 64 * 1), head);
    EXPECT_EQ(world.Get<glm::mat4>(B::HeadTransform + 64 * 2), glm::mat4(0.0f));
    EXPECT_EQ(world.Get<uint32_t>(B::AreMenusOpen), 0b10u);
}

TEST_F(ServerTicks, TheNarrationMenuIsTakenInOnesOwnNameAndFreedByItsOwner)
{
    Send(Join(""), k_alice); // slot 1: leader mark 2
    Send(Join(""), k_bob);   // slot 2: leader mark 3
    const auto menu = [&](uint16_t value, uint32_t from)
    {
        Bytes m;
        Put(m, int32_t(IStateProcessor::NarrationMenuState));
        Put(m, value);
        Update(m, from);
        return server.GetWorldStateForTest().Get<uint16_t>(B::NarrationMenuState);
    };
    EXPECT_EQ(menu(uint16_t(3 << 8), k_alice), 0) << "not in another's name";
    EXPECT_EQ(menu(uint16_t(2 << 8 | 5), k_alice), uint16_t(2 << 8 | 5));
    EXPECT_EQ(menu(uint16_t(3 << 8), k_bob), uint16_t(2 << 8 | 5)) << "not while another leads";
    EXPECT_EQ(menu(0, k_bob), uint16_t(2 << 8 | 5)) << "only the owner frees it";

    // While Alice leads, Bob's room-wide states are read and thrown away.
    Bytes variant;
    Put(variant, int32_t(IStateProcessor::ShaderVariant));
    Put(variant, int32_t(9));
    Update(variant, k_bob);
    EXPECT_NE(server.GetWorldStateForTest().Get<int32_t>(B::ShaderVariant), 9);
    Update(variant, k_alice);
    EXPECT_EQ(server.GetWorldStateForTest().Get<int32_t>(B::ShaderVariant), 9);
    EXPECT_EQ(menu(0, k_alice), 0);
}

TEST_F(ServerTicks, ASplitMessageIsAppliedOnceWhenItsLastPartArrives)
{
    Send(Join(""), k_alice);
    StateSync::CountingPoints points(200);
    for (size_t i = 0; i < points.size(); ++i)
        points[i].position = glm::vec3(float(i), 1.0f, 2.0f);
    Qe::FileHandle encoded(std::make_unique<MemoryFileAppenable>(), "");
    QeSerialisation::Write(encoded, points);
    const auto* p = reinterpret_cast<const uint8_t*>(encoded.GetPointerConst());
    const Bytes body(p, p + encoded.GetSize());
    ASSERT_GT(body.size(), 1362u * 2);
    std::vector<Bytes> parts;
    for (size_t offset = 0; offset < body.size(); offset += 1362)
    {
        Header h;
        h.type = StateUpdate;
        h.sequence = 44;
        h.groupID = uint16_t(parts.size());
        h.groupSize = uint16_t((body.size() + 1361) / 1362);
        Bytes payload;
        Put(payload, int32_t(IStateProcessor::CountingPoints));
        payload.insert(payload.end(), body.begin() + long(offset),
                       body.begin() + long(std::min(body.size(), offset + 1362)));
        parts.push_back(MakeDatagram(h, payload));
    }
    const auto stored = [&]
    {
        StateSync::CountingPoints now;
        StateSync::WorldStateFields::GetCountingPointsField(
            server.GetWorldStateForTest().m_sections, StateSync::CountingPointsSection, now);
        return now.size();
    };
    Send(parts.back(), k_alice);
    Send(parts[0], k_alice);
    Send(parts.back(), k_alice); // a repeat does not complete the message
    EXPECT_EQ(stored(), 0u);
    for (size_t i = 1; i + 1 < parts.size(); ++i)
        Send(parts[i], k_alice);
    EXPECT_EQ(stored(), points.size());
}

TEST_F(ServerTicks, WorldStateIsFullUntilAcknowledgedThenADeltaThatGivesTheServersState)
{
    Send(Join(""), k_alice);
    server.Tick(0.02);
    std::vector<Bytes> first = WorldStateTo(k_alice);
    ASSERT_FALSE(first.empty());
    Bytes merged = MergeWorldState(first);
    EXPECT_EQ(At<int32_t>(merged, 0), 1) << "receiver slot";
    EXPECT_EQ(At<uint32_t>(merged, 8), 0u) << "base";
    EXPECT_EQ(At<int32_t>(merged, 12), int32_t(B::k_size));
    const auto sections = StateSync::SerialiseSections(server.GetWorldStateForTest().m_sections);
    EXPECT_EQ(At<int32_t>(merged, 16 + B::k_size), int32_t(sections.size()));
    for (size_t i = 0; i < first.size(); ++i)
    {
        const Header h = ReadHeader(first[i]);
        EXPECT_LE(first[i].size(), 1400u);
        EXPECT_EQ(h.sequence, ReadHeader(first[0]).sequence) << "one sequence per message";
        EXPECT_EQ(h.groupID, i);
        EXPECT_EQ(h.groupSize, first.size());
    }

    // Snapshot 1, full; the client keeps it and acknowledges its first datagram.
    server.Tick(0.02);
    const std::vector<Bytes> second = WorldStateTo(k_alice);
    merged = MergeWorldState(second);
    ASSERT_EQ(At<uint32_t>(merged, 4), 1u);
    ASSERT_EQ(At<uint32_t>(merged, 8), 0u);
    StateSync::WorldState held;
    held.Reset();
    std::memcpy(held.GetFieldData(), merged.data() + 16, B::k_size);
    const int32_t sectionBytes = At<int32_t>(merged, 16 + B::k_size);
    ASSERT_TRUE(StateSync::DecodeSectionedBuffer(merged.data() + 20 + B::k_size,
                                                 size_t(sectionBytes), held.m_sections));

    Bytes change;
    Put(change, int32_t(IStateProcessor::ShaderVariant));
    Put(change, int32_t(4));
    Put(change, int32_t(IStateProcessor::OpenedProject));
    PutText(change, "brain");
    Update(change, k_alice, 2, ReadHeader(second[0]).sequence);
    server.Tick(0.02);
    const std::vector<Bytes> third = WorldStateTo(k_alice);
    merged = MergeWorldState(third);
    EXPECT_EQ(At<uint32_t>(merged, 8), 1u) << "a delta against the acknowledged snapshot";
    const int32_t firstLength = At<int32_t>(merged, 12);
    const int32_t secondLength = At<int32_t>(merged, 16 + size_t(firstLength));
    StateSync::WorldState patched;
    ASSERT_TRUE(StateSync::ApplySnapshotDelta(held, merged.data() + 16, size_t(firstLength),
                                              merged.data() + 20 + size_t(firstLength),
                                              size_t(secondLength), patched));
    EXPECT_EQ(patched.Get<int32_t>(B::ShaderVariant), 4);
    std::string opened;
    StateSync::WorldStateFields::GetStringField(patched.m_sections, StateSync::OpenedProjectSection,
                                                opened);
    EXPECT_EQ(opened, "brain");
    EXPECT_EQ(patched.Get<uint32_t>(B::SnapshotNumber), 2u);
    EXPECT_LT(merged.size(), 1400u) << "a small change travels small";
}

TEST_F(ServerTicks, ALargeStateTravelsAsItsChangedBytes)
{
    Send(Join(""), k_alice);
    std::string text(300000, 'a');
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = char('a' + (i * 7919) % 26);
    StateSync::WorldState& world = server.GetWorldStateForTest();
    StateSync::WorldStateFields::SetStringField(world.m_sections, StateSync::ShaderUniformsSection,
                                                text);
    server.Tick(0.02); // snapshot 0, never a base
    server.TakeSentDatagrams();
    server.Tick(0.02);
    std::vector<Bytes> full = WorldStateTo(k_alice);
    Bytes merged = MergeWorldState(full);
    StateSync::WorldState held;
    held.Reset();
    std::memcpy(held.GetFieldData(), merged.data() + 16, B::k_size);
    ASSERT_TRUE(StateSync::DecodeSectionedBuffer(merged.data() + 20 + B::k_size,
                                                 size_t(At<int32_t>(merged, 16 + B::k_size)),
                                                 held.m_sections));
    Update({}, k_alice, 2, ReadHeader(full[0]).sequence);
    text.replace(150000, 5, "VWXYZ");
    StateSync::WorldStateFields::SetStringField(world.m_sections, StateSync::ShaderUniformsSection,
                                                text);
    server.Tick(0.02);
    merged = MergeWorldState(WorldStateTo(k_alice));
    ASSERT_EQ(At<uint32_t>(merged, 8), 1u);
    const int32_t firstLength = At<int32_t>(merged, 12);
    const int32_t secondLength = At<int32_t>(merged, 16 + size_t(firstLength));
    EXPECT_LT(secondLength, 64);
    StateSync::WorldState patched;
    ASSERT_TRUE(StateSync::ApplySnapshotDelta(held, merged.data() + 16, size_t(firstLength),
                                              merged.data() + 20 + size_t(firstLength),
                                              size_t(secondLength), patched));
    std::string shared;
    StateSync::WorldStateFields::GetStringField(patched.m_sections,
                                                StateSync::ShaderUniformsSection, shared);
    EXPECT_EQ(shared, text);
}

// A client keeps the snapshots it was sent: a delta against an older one (the client's
// acknowledgement of the newer was lost) is rebuilt from that one, and the state it
// shows is the server's, every time.
TEST_F(ServerTicks, AClientRebuildsEachDeltaFromTheSnapshotItWasMadeAgainst)
{
    constexpr uint32_t k_server = 0x0A000001u;
    StateSync::WorldState shown;
    shown.Reset();
    MultiplayerClient client(&shown);
    ServerInfo info;
    info.address = k_server;
    client.Connect(info, "");
    auto deliver = [&](const std::vector<Bytes>& datagrams)
    {
        for (const Bytes& bytes : datagrams)
            client.ProcessDatagram(From(bytes, k_server, 80));
    };
    auto change = [&](int32_t variant, const std::string& project)
    {
        Bytes messages;
        Put(messages, int32_t(IStateProcessor::ShaderVariant));
        Put(messages, variant);
        Put(messages, int32_t(IStateProcessor::OpenedProject));
        PutText(messages, project);
        return messages;
    };
    auto showsTheServersState = [&]
    {
        const StateSync::WorldState& world = server.GetWorldStateForTest();
        return shown.Get<int32_t>(B::ShaderVariant) == world.Get<int32_t>(B::ShaderVariant) &&
               StateSync::SerialiseSections(shown.m_sections) ==
                   StateSync::SerialiseSections(world.m_sections);
    };

    Send(Join(""), k_alice);
    server.Tick(0.02); // snapshot 0, never a base
    server.TakeSentDatagrams();
    server.Tick(0.02);
    const std::vector<Bytes> full = WorldStateTo(k_alice);
    ASSERT_EQ(At<uint32_t>(MergeWorldState(full), 8), 0u);
    deliver(full);
    EXPECT_TRUE(showsTheServersState());

    // Each change acknowledges snapshot 1 only: the second delta is against snapshot 1
    // again, which the client by then holds in its history, not as its base.
    const uint32_t acknowledged = ReadHeader(full[0]).sequence;
    const struct
    {
        int32_t variant;
        const char* project;
    } steps[] = {{4, "brain"}, {5, "liver"}};
    uint32_t sequence = 2;
    for (const auto& step : steps)
    {
        Update(change(step.variant, step.project), k_alice, sequence++, acknowledged);
        server.Tick(0.02);
        const std::vector<Bytes> delta = WorldStateTo(k_alice);
        ASSERT_EQ(At<uint32_t>(MergeWorldState(delta), 8), 1u) << step.project;
        deliver(delta);
        EXPECT_EQ(shown.Get<int32_t>(B::ShaderVariant), step.variant);
        std::string opened;
        StateSync::WorldStateFields::GetStringField(shown.m_sections,
                                                    StateSync::OpenedProjectSection, opened);
        EXPECT_EQ(opened, step.project);
        EXPECT_TRUE(showsTheServersState()) << step.project;
    }
}

TEST_F(ServerTicks, VoiceIsRelayedForSlotZeroAndEveryClient)
{
    Send(Join(""), k_alice);
    Send(Join(""), k_bob);
    server.Tick(0.02);
    std::map<int32_t, int> fragments;
    for (const Bytes& bytes : SentTo(k_alice))
    {
        const Header h = ReadHeader(bytes);
        if (h.type != StateUpdate)
            continue;
        EXPECT_EQ(At<int32_t>(bytes, 34), 400);
        ++fragments[At<int32_t>(bytes, 38)];
        EXPECT_EQ(h.groupSize, 3u);
    }
    EXPECT_EQ(fragments, (std::map<int32_t, int>{{0, 3}, {1, 3}, {2, 3}}));
}
TEST_F(ServerTicks, ASilentClientLeavesAndTheLastToLeaveEmptiesTheSession)
{
    using namespace std::chrono_literals;
    Send(Join(""), k_alice);
    Bytes messages;
    Put(messages, int32_t(IStateProcessor::OpenedProject));
    PutText(messages, "brain");
    Put(messages, int32_t(IStateProcessor::ShaderVariant));
    Put(messages, int32_t(4));
    Update(messages, k_alice);
    server.Tick(0.02);
    const StateSync::WorldState& world = server.GetWorldStateForTest();
    EXPECT_EQ(world.Get<uint8_t>(B::InactiveUsers + 1), 0);
    // More than 10 s of silence (whole seconds of the calendar clock).
    const auto start = std::chrono::steady_clock::now();
    while (server.GetClientSlots() != 0 && std::chrono::steady_clock::now() - start < 13s)
    {
        std::this_thread::sleep_for(100ms);
        server.Tick(0.02);
    }
    EXPECT_EQ(server.GetClientSlots(), 0u);
    EXPECT_TRUE(server.GetClientInfo().empty());
    std::string opened = "?";
    StateSync::WorldStateFields::GetStringField(world.m_sections, StateSync::OpenedProjectSection,
                                                opened);
    EXPECT_EQ(opened, "");
    EXPECT_EQ(world.Get<int32_t>(B::ShaderVariant), -1);
    EXPECT_EQ(world.Get<glm::ivec4>(B::ColorMatrix), glm::ivec4(-1));
    Send(Join(""), k_bob);
    EXPECT_EQ(server.GetClientSlots(), 0b10u) << "the freed slot is taken again";
}
} // namespace
