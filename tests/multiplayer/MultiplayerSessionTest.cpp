// Client and server on loopback, each case in a network namespace of its own: what the
// client puts on the wire (joins, acknowledgements, fragments), what it refuses, and two
// clients and a server sharing a room.
#include "MultiplayerSessionSupport.h"

#include "multiplayer/MultiplayerClient.h"
#include "multiplayer/MultiplayerServer.h"
#include "network/NetworkTestSupport.h"
#include "qeframework/qefilesystem/file/MemoryFile.h"
#include "statesync/IStateProcessor.h"
#include "statesync/StateProcessorRegister.h"
#include "statesync/WorldStateDecode.h"
#include "statesync/WorldStateFields.h"
#include "support/LogCapture.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>

namespace
{
using namespace MultiplayerTest;
using NetworkTest::PlainSocket;
using NetworkTest::WaitFor;
using namespace std::chrono_literals;

constexpr uint32_t k_otherHost = 0x7F000002u;

TEST_F(Session, TheClientJoinsWithItsCodeAcknowledgesAndSplitsLargeMessages)
{
    FakeServer server;
    ASSERT_TRUE(server.Bound());
    StateSync::WorldState world;
    MultiplayerClient client(&world);
    client.Init();
    client.Connect(Loopback("*"), "k7x2p9");
    ASSERT_EQ(client.GetState(), MultiplayerClient::Connected);
    client.Update(0.02f);
    std::vector<Bytes> sent = server.Receive();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(ReadHeader(sent[0]).type, KeepAlive);
    ByteReader join(sent[0].data(), sent[0].size(), 34);
    std::string code;
    ASSERT_TRUE(join.GetString(code, 64));
    EXPECT_EQ(code, "k7x2p9");
    const uint16_t port = client.GetLocalPort();
    ASSERT_NE(port, 0);

    // Sequences 10, 12 and 13 heard: ack 13 with the bits of 12 and 10.
    for (uint32_t sequence : {10u, 12u, 13u})
    {
        Header d;
        d.type = KeepAlive;
        d.sequence = sequence;
        server.SendTo(port, MakeDatagram(d));
    }
    ASSERT_TRUE(WaitFor(
        [&]
        {
            client.Update(0.02f);
            for (const Bytes& bytes : server.Receive(200ms))
                if (ReadHeader(bytes).ack == 13)
                    return ReadHeader(bytes).ackBitfield == 0b101u;
            return false;
        },
        3s));

    // 3,000 bytes of message: three fragments of one sequence, each repeating the code.
    client.UpdateShaderUniforms(std::string(2990, 'x'));
    client.Update(0.02f);
    std::vector<Bytes> fragments;
    for (Bytes& bytes : server.Receive())
        if (ReadHeader(bytes).groupSize > 1)
            fragments.push_back(std::move(bytes));
    ASSERT_EQ(fragments.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
    {
        const Header h = ReadHeader(fragments[i]);
        EXPECT_EQ(h.sequence, ReadHeader(fragments[0]).sequence);
        EXPECT_EQ(h.groupID, i);
        EXPECT_EQ(h.groupSize, 3u);
        EXPECT_EQ(At<int32_t>(fragments[i], 34), int32_t(IStateProcessor::ShaderUniforms));
    }
    EXPECT_EQ(fragments[0].size(), 1400u);
    EXPECT_EQ(fragments[1].size(), 1400u);

    // A message handed over whole (a narration's relayed record), alone in its stream or
    // behind a copy of a datagram's magic and header: the same group, the body in order.
    Bytes message;
    Put(message, int32_t(IStateProcessor::UserAudioBuffer));
    for (int i = 0; i < 2724; ++i)
        message.push_back(uint8_t(i * 7));
    for (const bool fromStart : {true, false})
    {
        Qe::FileHandle stream(std::make_unique<MemoryFileAppenable>(), "");
        if (!fromStart)
            stream.Write(std::string(34, 'h').data(), 34);
        stream.Write(reinterpret_cast<const char*>(message.data()), message.size());
        client.WritePendingPacketFragments(stream, fromStart);
        client.Update(0.02f);
        Bytes body;
        int parts = 0;
        for (const Bytes& bytes : server.Receive())
            if (ReadHeader(bytes).groupSize > 1)
            {
                ++parts;
                EXPECT_EQ(At<int32_t>(bytes, 34), int32_t(IStateProcessor::UserAudioBuffer));
                body.insert(body.end(), bytes.begin() + 38, bytes.end());
            }
        EXPECT_EQ(parts, 2) << fromStart << ": 2,728 bytes fill two datagrams";
        EXPECT_EQ(body, Bytes(message.begin() + 4, message.end())) << fromStart;
    }
    client.Disconnect();
    EXPECT_EQ(client.GetState(), MultiplayerClient::None);
}

TEST_F(Session, ConnectedChangesGoToTheServerPausedOnesStayLocal)
{
    FakeServer server;
    ASSERT_TRUE(server.Bound());
    StateSync::WorldState world;
    MultiplayerClient client(&world);
    client.Init();
    client.Connect(Loopback(), "");
    using B = StateSync::WorldStateBlock;
    const int32_t before = world.Get<int32_t>(B::ShaderVariant);
    Bytes three, four;
    Put(three, int32_t(IStateProcessor::ShaderVariant));
    Put(three, int32_t(3));
    Put(four, int32_t(IStateProcessor::ShaderVariant));
    Put(four, int32_t(4));

    client.UpdateShaderVariant(3);
    EXPECT_EQ(world.Get<int32_t>(B::ShaderVariant), before) << "the server's snapshot decides";
    client.Update(0.02f);
    EXPECT_EQ(world.Get<int32_t>(B::ShaderVariant), 3) << "until acknowledged, re-applied";
    bool sent = false;
    for (const Bytes& datagram : server.Receive())
        sent = sent || (ReadHeader(datagram).type == StateUpdate && Carries(datagram, three));
    EXPECT_TRUE(sent);

    client.Pause();
    client.UpdateShaderVariant(4);
    client.Update(0.02f);
    EXPECT_EQ(world.Get<int32_t>(B::ShaderVariant), 4);
    for (const Bytes& datagram : server.Receive(300ms))
        EXPECT_FALSE(Carries(datagram, four));
    client.Disconnect();
}

TEST_F(Session, DatagramsFromAnotherHostChangeNothing)
{
    FakeServer server;
    FakeServer forger(k_otherHost);
    ASSERT_TRUE(server.Bound() && forger.Bound());
    StateSync::WorldState world;
    MultiplayerClient client(&world);
    client.Init();
    client.Connect(Loopback(), "");
    client.Update(0.02f); // the first send binds the socket
    ASSERT_FALSE(server.Receive().empty());
    const uint16_t port = client.GetLocalPort();
    ASSERT_NE(port, 0);

    // A complete snapshot naming slot 4, from the wrong host.
    world.Set<int32_t>(StateSync::WorldStateBlock::ShaderVariant, 1);
    StateSync::WorldState forged;
    forged.Reset();
    forged.Set<int32_t>(StateSync::WorldStateBlock::ShaderVariant, 77);
    const auto sections = StateSync::SerialiseSections(forged.m_sections);
    Bytes payload;
    Put(payload, int32_t(4));
    Put(payload, uint32_t(9));
    Put(payload, uint32_t(0));
    Put(payload, int32_t(StateSync::WorldStateBlock::k_size));
    payload.insert(payload.end(), forged.GetFieldData(),
                   forged.GetFieldData() + StateSync::WorldStateBlock::k_size);
    Put(payload, int32_t(sections.size()));
    payload.insert(payload.end(), sections.begin(), sections.end());
    Header g;
    g.type = WorldStateDelta;
    g.groupSize = 1;
    const Bytes first(payload.begin(), payload.begin() + 1366);
    g.groupSize = uint16_t((payload.size() - 8 + 1357) / 1358);
    forger.SendTo(port, MakeDatagram(g, first));
    Header f;
    f.type = ServerInfoReply;
    Bytes info;
    PutText(info, "fake");
    PutText(info, "");
    PutText(info, "00");
    forger.SendTo(port, MakeDatagram(f, info));
    Bytes badMagic = MakeDatagram(Header{});
    badMagic[3] = '2';
    server.SendTo(port, badMagic);
    for (int i = 0; i < 10; ++i)
    {
        client.Update(0.02f);
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_EQ(client.GetUserId(), -1);
    EXPECT_TRUE(client.GetLocalServerList().empty());
    EXPECT_EQ(client.GetClientSlots(), 0u);
    EXPECT_EQ(world.Get<int32_t>(StateSync::WorldStateBlock::ShaderVariant), 1);
    client.Disconnect();
}

TEST_F(Session, TheServersAddressIsHeardFromAnyPort)
{
    FakeServer server;
    FakeServer relay(NetTest::k_loopback, 0);
    ASSERT_TRUE(server.Bound() && relay.Bound());
    StateSync::WorldState world;
    MultiplayerClient client(&world);
    client.Init();
    client.Connect(Loopback(), "");
    client.Update(0.02f);
    ASSERT_FALSE(server.Receive().empty());
    const uint16_t port = client.GetLocalPort();
    ASSERT_NE(port, 0);

    // From the server's address through another port: taken, and acknowledged to the server.
    Header d;
    d.type = KeepAlive;
    d.sequence = 21;
    d.clientSlots = 0b110;
    relay.SendTo(port, MakeDatagram(d));
    ASSERT_TRUE(WaitFor(
        [&]
        {
            client.Update(0.02f);
            for (const Bytes& bytes : server.Receive(200ms))
                if (ReadHeader(bytes).ack == 21)
                    return true;
            return false;
        },
        3s));
    EXPECT_EQ(client.GetClientSlots(), 0b110u);
    client.Disconnect();
}

// A server behind the access code "k7x2p9" and three clients yet to join it, driven frame by
// frame; the clients leave and the server stops at the end.
struct CodedRoom
{
    CodedRoom()
    {
        server.SetAccessCode("k7x2p9");
        server.Run("room");
    }
    ~CodedRoom()
    {
        for (MultiplayerClient* client : {&a, &b, &c})
            client->Disconnect();
        server.Stop();
    }
    void Frame()
    {
        for (MultiplayerClient* client : {&a, &b, &c})
            client->Update(0.02f);
        std::this_thread::sleep_for(10ms);
    }
    // Frames until `done` holds, within the limit.
    bool FramesUntil(const std::function<bool()>& done, std::chrono::milliseconds limit)
    {
        return WaitFor(
            [&]
            {
                Frame();
                return done();
            },
            limit);
    }
    // The client joins with the code and is given the slot within three seconds.
    bool Join(MultiplayerClient& client, int slot)
    {
        client.Init();
        client.Connect(Loopback("k7x2p9"), "k7x2p9");
        return FramesUntil([&] { return client.GetUserId() == slot; }, 3s);
    }

    MultiplayerServer server;
    StateSync::WorldState worldA, worldB, worldC;
    MultiplayerClient a{&worldA}, b{&worldB}, c{&worldC};
};

// Bytes of a picture, a pattern that `salt` shifts.
std::string PictureBytes(size_t size, size_t salt = 0)
{
    std::string bytes(size, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = char((i * 7919u + salt) >> 3);
    return bytes;
}

// Whether the world holds the shared picture `name` with these bytes.
bool HoldsPicture(const StateSync::WorldState& world, const std::string& name,
                  const std::string& bytes)
{
    return world.m_supplementalImageName == name && world.m_supplementalImage.Valid() &&
           world.m_supplementalImage.GetSize() == bytes.size() &&
           std::memcmp(world.m_supplementalImage.GetPointerConst(), bytes.data(), bytes.size()) ==
               0;
}

// `client` shares the picture `name` of these bytes.
void SharePicture(MultiplayerClient& client, const std::string& name, const std::string& bytes)
{
    Qe::FileHandle picture(std::make_unique<MemoryFileAppenable>(), "");
    picture.Write(bytes.data(), bytes.size());
    client.UpdateSupplementalImage(name, picture);
}

TEST_F(Session, TwoClientsShareARoomAndAWrongCodeStaysOutside)
{
    CodedRoom room;
    MultiplayerServer& server = room.server;
    ASSERT_TRUE(server.IsRunning());
    StateSync::WorldState& worldB = room.worldB;
    MultiplayerClient &a = room.a, &b = room.b, &c = room.c;

    a.Init();
    a.DiscoverLocalServers();
    ASSERT_TRUE(room.FramesUntil([&] { return !a.GetLocalServerList().empty(); }, 3s));
    const ServerInfo found = a.GetLocalServerList()[0];
    EXPECT_EQ(found.name, "room");
    EXPECT_EQ(found.accessCode, "*");
    EXPECT_EQ(found.procHash, StateProcessorRegister::GetProcessorHash());

    a.Connect(found, "k7x2p9");
    ASSERT_TRUE(room.FramesUntil([&] { return a.GetUserId() == 1; }, 3s));
    b.Init();
    b.Connect(found, "k7x2p9");
    c.Init();
    c.Connect(found, "000000");
    ASSERT_TRUE(room.FramesUntil([&] { return b.GetUserId() == 2; }, 3s));

    StateSync::CountingPoints points(1);
    points[0].position = glm::vec3(1.5f, 2.5f, 3.5f);
    a.UpdateCountingPoints(points);
    ASSERT_TRUE(room.FramesUntil(
        [&]
        {
            StateSync::CountingPoints seen;
            return StateSync::WorldStateFields::GetCountingPointsField(
                       worldB.m_sections, StateSync::CountingPointsSection, seen) &&
                   seen.size() == 1 && seen[0].position == points[0].position;
        },
        3s));
    EXPECT_EQ(c.GetUserId(), -1);
    EXPECT_EQ(server.GetClientSlots(), 0b110u);
    EXPECT_EQ(b.GetClientSlots(), 0b110u);
    EXPECT_EQ(server.GetClientInfo().size(), 2u);

    for (MultiplayerClient* client : {&a, &b, &c})
        client->Disconnect();
    server.Stop();
    EXPECT_FALSE(server.IsRunning());
}
// A server and two joined clients, driven frame by frame.
struct Room
{
    Room()
    {
        server.Run("room");
        for (MultiplayerClient* client : {&a, &b})
        {
            client->Init();
            client->Connect(Loopback(), "");
        }
    }
    ~Room()
    {
        for (MultiplayerClient* client : {&a, &b})
            client->Disconnect();
        server.Stop();
    }
    void Frame()
    {
        a.Update(0.02f);
        b.Update(0.02f);
        std::this_thread::sleep_for(10ms);
    }
    bool Joined()
    {
        return WaitFor(
            [&]
            {
                Frame();
                return a.GetUserId() >= 1 && b.GetUserId() >= 1;
            },
            5s);
    }

    MultiplayerServer server;
    StateSync::WorldState worldA, worldB;
    MultiplayerClient a{&worldA}, b{&worldB};
};

// Strokes live in one snapshot each: a participant whose frames are slower than the server's
// ticks publishes several snapshots in one frame, and still finds every stroke made
// meanwhile, once each and in the order made.
TEST_F(Session, StrokesOfSnapshotsOvertakenWithinAFrameAreKept)
{
    Room room;
    ASSERT_TRUE(room.Joined());
    StateSync::MaskStrokes masks;
    StateSync::WhiteboardStrokes boards;
    // b's frame: an update, then its readers take the strokes and clear them.
    const auto frameOfB = [&]
    {
        room.b.Update(0.04f);
        using F = StateSync::WorldStateFields;
        StateSync::MaskStrokes newMasks;
        StateSync::WhiteboardStrokes newBoards;
        if (F::GetMaskListField(room.worldB.m_sections, StateSync::MaskStrokesSection, newMasks))
            masks.insert(masks.end(), newMasks.begin(), newMasks.end());
        if (F::GetStrokeListField(room.worldB.m_sections, StateSync::WhiteboardStrokesSection,
                                  newBoards))
            boards.insert(boards.end(), newBoards.begin(), newBoards.end());
        F::SetMaskListField(room.worldB.m_sections, StateSync::MaskStrokesSection, {});
        F::SetStrokeListField(room.worldB.m_sections, StateSync::WhiteboardStrokesSection, {});
    };
    // a's frames are 5 ms, b's 40 ms: about two of the server's ticks in each of b's.
    for (int i = 0; i < 3; ++i)
    {
        MaskStroke stroke;
        stroke.position = glm::vec3(float(i + 1), 2.0f, 3.0f);
        stroke.radius = 0.5f;
        stroke.flags = 7u;
        room.a.UpdateRoiMask(stroke);
        WhiteboardStroke board{};
        board.point1 = glm::ivec2(i + 1, 0);
        room.a.UpdateWhiteboardStrokes(board);
        for (int tick = 0; tick < 10; ++tick)
        {
            room.a.Update(0.005f);
            if (tick % 8 == 7)
                frameOfB();
            std::this_thread::sleep_for(5ms);
        }
    }
    WaitFor(
        [&]
        {
            room.a.Update(0.005f);
            frameOfB();
            std::this_thread::sleep_for(40ms);
            return masks.size() >= 3 && boards.size() >= 3;
        },
        2s);
    ASSERT_EQ(masks.size(), 3u);
    ASSERT_EQ(boards.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(masks[i].position.x, float(i + 1)) << i;
        EXPECT_EQ(boards[i].point1.x, int(i + 1)) << i;
    }
}

TEST_F(Session, StatesConvergeWhenAThirdOfTheDatagramsIsLost)
{
    Room room;
    ASSERT_TRUE(room.Joined());
    ASSERT_TRUE(m_namespace.AddRules("table inet loss {\n"
                                     " chain out { type filter hook output priority 0;\n"
                                     "  meta l4proto udp numgen random mod 10 < 3 drop\n"
                                     " }\n}\n"));
    using B = StateSync::WorldStateBlock;
    for (int variant = 1; variant <= 20; ++variant)
    {
        room.a.UpdateShaderVariant(variant);
        room.Frame();
    }
    // A lost update is not sent again: what converges is every participant's view of the
    // server's state, once the sender's own changes have left its window.
    for (int frame = 0; frame < 40; ++frame)
        room.Frame();
    ASSERT_TRUE(WaitFor(
        [&]
        {
            room.Frame();
            StateSync::WorldState server;
            room.server.CopyWorldState(server);
            const int32_t shared = server.Get<int32_t>(B::ShaderVariant);
            return shared >= 1 && room.worldA.Get<int32_t>(B::ShaderVariant) == shared &&
                   room.worldB.Get<int32_t>(B::ShaderVariant) == shared;
        },
        20s));
}

TEST_F(Session, AClientThatHearsNothingForMoreThanFiveSecondsLeaves)
{
    Room room;
    ASSERT_TRUE(room.Joined());
    VeTest::LogCapture log;
    ASSERT_TRUE(m_namespace.AddRules("table inet silence {\n"
                                     " chain in { type filter hook input priority 0;\n"
                                     "  meta l4proto udp drop\n"
                                     " }\n}\n"));
    ASSERT_TRUE(WaitFor(
        [&]
        {
            room.Frame();
            return room.a.GetState() == 0;
        },
        8s));
    EXPECT_TRUE(log.Contains("C: Lost connection with room (127.0.0.1)"));
    EXPECT_EQ(room.a.GetUserId(), -1);
    // Left, the client can start again.
    room.a.Init();
    EXPECT_EQ(room.a.GetState(), MultiplayerClient::Initialized);
}
} // namespace

// The picture one participant shows reaches the others over the streams byte for byte, a
// participant joining later too.
TEST_F(Session, APictureReachesEveryParticipantAndALateJoiner)
{
    CodedRoom room;
    ASSERT_TRUE(room.server.IsRunning());
    ASSERT_TRUE(room.Join(room.a, 1));
    ASSERT_TRUE(room.Join(room.b, 2));

    const std::string bytes = PictureBytes(100000);
    SharePicture(room.a, "slide.png", bytes);
    EXPECT_TRUE(
        room.FramesUntil([&] { return HoldsPicture(room.worldB, "slide.png", bytes); }, 5s));
    ASSERT_TRUE(room.Join(room.c, 3));
    EXPECT_TRUE(
        room.FramesUntil([&] { return HoldsPicture(room.worldC, "slide.png", bytes); }, 5s));
}

namespace
{
// A stream connection of a stranger to a slot's port (from the slot's own address, as
// another program of the client's host can), with what it sends.
PlainSocket StrangersStream(int slot, const Bytes& bytes)
{
    PlainSocket stream(SOCK_STREAM);
    const sockaddr_in to = Endpoint(NetTest::k_loopback, uint16_t(27028 + slot));
    EXPECT_EQ(connect(stream.Handle(), reinterpret_cast<const sockaddr*>(&to), sizeof to), 0);
    if (!bytes.empty())
    {
        EXPECT_EQ(send(stream.Handle(), bytes.data(), bytes.size(), MSG_NOSIGNAL),
                  ssize_t(bytes.size()));
    }
    return stream;
}
} // namespace

// Strangers on a slot's stream port (one leaving half a length there, one sending a length
// no frame may have, one rubbish) neither break into the frames of the slot's client nor
// get its stream closed: its next pictures still reach the room.
TEST_F(Session, StrangersOnASlotsStreamLeaveItsClientsPicturesWhole)
{
    CodedRoom room;
    ASSERT_TRUE(room.server.IsRunning());
    ASSERT_TRUE(room.Join(room.a, 1));
    ASSERT_TRUE(room.Join(room.b, 2));
    const auto share = [&](const std::string& name, size_t size)
    {
        const std::string bytes = PictureBytes(size, name.size());
        SharePicture(room.a, name, bytes);
        return room.FramesUntil([&] { return HoldsPicture(room.worldB, name, bytes); }, 5s);
    };
    ASSERT_TRUE(share("first.png", 3000));

    Bytes rubbish(700);
    for (size_t i = 0; i < rubbish.size(); ++i)
        rubbish[i] = uint8_t(i * 131u + 7u);
    PlainSocket half = StrangersStream(1, Values(uint32_t(4000)));
    PlainSocket impossible = StrangersStream(1, Values(uint64_t(1) << 40));
    PlainSocket noise = StrangersStream(1, rubbish);
    for (int i = 0; i < 20; ++i)
        room.Frame();
    EXPECT_TRUE(share("second.png", 40000)) << "a picture after the strangers";
    EXPECT_TRUE(share("third.png", 12)) << "and one more";
    EXPECT_EQ(room.server.GetClientSlots(), 0b110u);
}

namespace
{
// Empty datagrams sent to a port, as any host that reaches it can; paced, so that the
// system's receive buffer (which an empty datagram takes room of too) never overflows and
// every one of them reaches the receiver, and so that what follows is not dropped.
void SendEmptyDatagrams(uint16_t port, int count)
{
    PlainSocket sender(SOCK_DGRAM);
    const sockaddr_in to = Endpoint(NetTest::k_loopback, port);
    for (int i = 0; i < count; ++i)
    {
        sendto(sender.Handle(), nullptr, 0, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
        if (i % 50 == 49)
            std::this_thread::sleep_for(5ms);
    }
    std::this_thread::sleep_for(50ms);
}
} // namespace

// A burst of empty datagrams delays neither the server's answer to a discovery nor the
// client's reading of what the server sends after them.
TEST_F(Session, EmptyDatagramsStallNeitherTheServerNorTheClient)
{
    MultiplayerServer server;
    server.Run("room");
    ASSERT_TRUE(server.IsRunning());
    SendEmptyDatagrams(80, 1500);
    StateSync::WorldState world;
    MultiplayerClient client(&world);
    client.Init();
    client.DiscoverLocalServers();
    EXPECT_TRUE(WaitFor(
        [&]
        {
            client.Update(0.02f);
            std::this_thread::sleep_for(10ms);
            return !client.GetLocalServerList().empty();
        },
        3s));
    server.Stop();
    client.Disconnect();

    FakeServer fake;
    ASSERT_TRUE(fake.Bound());
    StateSync::WorldState joinedWorld;
    MultiplayerClient joined(&joinedWorld);
    joined.Init();
    joined.Connect(Loopback("*"), "k7x2p9");
    joined.Update(0.02f);
    ASSERT_FALSE(fake.Receive().empty());
    const uint16_t port = joined.GetLocalPort();
    SendEmptyDatagrams(port, 300);
    Header keepAlive;
    keepAlive.type = KeepAlive;
    keepAlive.sequence = 21;
    fake.SendTo(port, MakeDatagram(keepAlive));
    std::this_thread::sleep_for(100ms);
    // A frame reads all that waits: within a few frames the keep-alive is acknowledged.
    bool acknowledged = false;
    for (int frame = 0; frame < 4 && !acknowledged; ++frame)
    {
        joined.Update(0.02f);
        for (const Bytes& bytes : fake.Receive(200ms))
            acknowledged = acknowledged || ReadHeader(bytes).ack == 21;
    }
    EXPECT_TRUE(acknowledged);
    joined.Disconnect();
}
